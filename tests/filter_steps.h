// SPDX-License-Identifier: MIT
// The plain form of the record filter, a byte at a time, straight from its
// rules: the model that filter_block must equal byte for byte and state
// for state.
#pragma once

#include <cstddef>

#include "filter.h"

// Takes one byte of the article file.
void filter_step(FilterState& state, Streams& streams, unsigned char byte);

// A filter_step per byte, with filter_block's stop after the separator
// whose line could not be written.
std::size_t filter_block_by_steps(FilterState& state, Streams& streams,
                                  const unsigned char* data, std::size_t size);
