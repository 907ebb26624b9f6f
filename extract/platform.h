// SPDX-License-Identifier: MIT
// What MIRELDOX needs of the operating system: raw file reading, raw writes
// to the two standard handles, whether standard output is interactive, and
// the stop signals (an interrupt, a termination, a hangup) that must not
// lose finished output.
#pragma once

#include <cstddef>

// A path as the system's start-up hands it to the program.  On Windows it is
// the UTF-16 of the wide command line, opened as it stands: converted to the
// ANSI code page, a character that page lacks would become a look-alike
// ("best fit") that may name another file.  Elsewhere it is the bytes given.
#if defined(_WIN32)
using PathChar = wchar_t;
#else
using PathChar = char;
#endif

// The program's one entry (extract/mireldox.cpp), called by each platform's
// start-up with the arguments as that platform gives them.
int mireldox_main(int argc, PathChar** argv);

constexpr int STANDARD_OUTPUT = 1;
constexpr int STANDARD_ERROR = 2;

// The article file is read into one static block of this size.  Each read
// is a system call, so a large block halves the run time of a file in the
// page cache (bench/); 64 KiB to 1 MiB measure alike.  DOS reads 32 KiB
// at a time, half the program's 64 KiB segment, which the block shares
// with its code, data and stack: every DOS call (and MSCDEX's, from a
// disc) costs much on a period machine.  What is read and in which order does not change with it:
// a read of a pipe or a terminal returns what is there, however much is
// asked for.
#if defined(QUORVEL_DOS)
constexpr std::size_t ARTICLE_BLOCK_SIZE = 32768;
#else
constexpr std::size_t ARTICLE_BLOCK_SIZE = 128 * 1024;
#endif

// Puts both standard handles into raw mode, where the platform has another,
// and makes a write that cannot be done fail instead of ending the process
// (a closed pipe, a file-size limit).
void platform_setup_streams();

// Opens an existing file for reading raw bytes; -1 if it cannot be opened
// or names a directory.
int platform_open_article(const PathChar* path);

// Reads up to size bytes: the count read, 0 at the end of the file, -1 on a
// read error or when a stop signal came while the read waited for input
// (platform_stop_signal tells which).
long platform_read(int handle, unsigned char* buffer, std::size_t size);

void platform_close(int handle);

// A WriteFunction for a standard handle; context points at the handle number.
// A handle that would block is waited on until it takes the bytes.
bool platform_write(void* context, const char* data, std::size_t size);

bool platform_is_interactive(int handle);

// From here on a stop signal only is noted, so that the run can write what
// it has finished before it ends; a second one ends the process at once.
// Where the platform has no such signals, nothing happens.
void platform_catch_stop_signals();

// The stop signal noted since platform_catch_stop_signals, or 0.
int platform_stop_signal();

// Ends the process as the stop signal would have, had it not been caught,
// so that the caller sees the usual status.
[[noreturn]] void platform_end_by_signal(int signal);
