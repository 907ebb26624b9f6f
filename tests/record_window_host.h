// SPDX-License-Identifier: MIT
// For the tests of the record window (record_buffer_dos.cpp) on the build
// machine: the XMS driver's block and moves in plain memory, held to the
// driver's rules.
#pragma once

#include <cstddef>

// Makes the driver refuse the move with this number, counting from 0 at
// the block's allocation; ~0 refuses none.
void xms_refuse_move(std::size_t number);
