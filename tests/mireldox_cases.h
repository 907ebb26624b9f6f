// SPDX-License-Identifier: MIT
// Cases of MIRELDOX shared by the tests of every build: the Linux and
// Windows process tests, and the DOS build's tests in DOSBox.
#pragma once

#include <string>
#include <vector>

// k times the byte given in hex, in hex.
std::string repeated(int k, const std::string& byte);
// k blanks, in hex.
std::string blanks(int k);

// An article file and what MIRELDOX writes for it, all in hex.
struct WorkedExample {
    const char* name;
    std::string article;
    std::string out;
    std::string err;
};

const std::vector<WorkedExample>& worked_examples();
