// SPDX-License-Identifier: MIT
// Feeds the same bytes to the fast and the plain form of the block filter and
// tells where they differ: the bytes written to each stream, the bytes each
// call took, and the filter state after the last block.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct FilterRun {
    std::string input;
    std::vector<std::size_t> block_sizes;  // cut the input into these, the rest as one block
    bool line_buffered = false;
    std::size_t out_fails_after = ~std::size_t{0};  // standard output takes this many bytes
    // Each block copied first into one buffer, as the program reads each
    // into its one block: the same place holds other bytes at each call.
    bool one_read_block = false;
};

// Empty when the fast form, with each scan that this build and CPU have,
// agrees with the plain one; else what differs, and with which scan.
std::string compare_block_forms(const FilterRun& run);

// What the plain form gives for the whole input on each stream, standard
// output flushed at the end: the model that a run of the program must equal.
struct StreamBytes {
    std::string out;
    std::string err;
};
StreamBytes reference_streams(const std::string& input);

// The input as a C++ string literal, to paste into a test.
std::string as_literal(const std::string& bytes);
