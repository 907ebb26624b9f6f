// SPDX-License-Identifier: MIT
// What the tests of every build share: byte comparisons that show where
// streams part, and the inputs they are built from.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "process.h"

// Short streams compared in hex, since CR LF faults are invisible otherwise.
#define EXPECT_BYTES(expected, actual) \
    EXPECT_EQ(to_hex(expected), to_hex(actual))

// Streams of any length: in hex while short, else only where they part.
#define EXPECT_SAME_BYTES(expected, actual)                                          \
    do {                                                                             \
        const std::string& want_ = (expected);                                       \
        const std::string& got_ = (actual);                                          \
        if (want_.size() + got_.size() < 400) {                                      \
            EXPECT_BYTES(want_, got_);                                               \
        } else {                                                                     \
            EXPECT_EQ("", first_difference(want_, got_));                            \
        }                                                                            \
    } while (false)

// For outputs too long to show in hex: where they part, or "" when equal.
std::string first_difference(const std::string& expected, const std::string& actual);

// A stream sink that appends each write to the std::string behind context.
bool append_to(void* context, const char* data, std::size_t size);

// "ABC...XYZABC...", count letters.
std::string letters(std::size_t count);
// times copies of text, one after another.
std::string repeated(const std::string& text, int times);
// k blanks, in hex.
std::string blanks(int k);

// The progress line of a count: right-aligned in 15 characters, then CR.
std::string progress(std::uint32_t count);

// An article file of count records of seeded lengths: each a skip-marked
// header line, then one letter repeated (the record's line), so that the
// lines cross block ends wherever the lengths put them.
struct HeadedRecords {
    std::string bytes;
    std::string lines;                     // what MIRELDOX writes to standard output
    std::vector<std::uint32_t> separators; // the count after each record's separator
};
HeadedRecords headed_records(int count, std::size_t shortest, std::size_t spread,
                             std::uint32_t seed);
