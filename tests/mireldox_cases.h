// SPDX-License-Identifier: MIT
// The cases of MIRELDOX that every runner runs: the Linux and Windows
// process tests, the DOS build's tests in DOSBox and the browser page's.
#pragma once

#include <string>
#include <vector>

// An article file and what MIRELDOX writes for it, all in hex.
struct WorkedExample {
    const char* name;
    std::string article;
    std::string out;
    std::string err;
};

const std::vector<WorkedExample>& worked_examples();

// The runners that a case's row can leave out, when it asks for something
// that runner has not: DOS has no host paths, the page takes one file and
// has no arguments or exit status.
enum CaseRunner : unsigned {
    NOT_ON_WINDOWS = 1,
    NOT_ON_DOS = 2,
    NOT_ON_PAGE = 4,
};

struct CaseFile {
    std::string name;     // an 8.3 name, one file of the whole table: DOS runs every case in one folder
    std::string bytes;
    bool folder = false;  // a folder of that name, not a file
};

// MIRELDOX started in a folder that holds the case's files, with the
// arguments as typed there; what it must write to each stream, and its
// exit status.
struct ProgramCase {
    std::string name;
    std::vector<CaseFile> files;
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status = 0;
    unsigned not_on = 0;  // CaseRunner bits
};

const std::vector<ProgramCase>& program_cases();

// What MIRELDOX writes to the error stream when started without arguments.
std::string banner();
