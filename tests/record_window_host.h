// SPDX-License-Identifier: MIT
// For the tests of the record window (record_buffer.h) on the build
// machine: the XMS driver's block and moves in plain memory, held to the
// driver's rules, and the record's whole text read back from the block
// and the window.
#pragma once

#include <cstddef>
#include <string>

#include "filter.h"

// Makes the driver refuse the move with this number, counting from 0 at
// the block's allocation; ~0 refuses none.
void xms_refuse_move(std::size_t number);

// The text [0, length) of the record, and "<...>" notes where the window
// or the block do not hold what they should (a missing NUL after it).
std::string record_window_text(const FilterState& state);
