// SPDX-License-Identifier: MIT
// For the tests of the record window (record_buffer_dos.cpp) on the build
// machine: the DOS services that dos/xms_memory.cpp calls (dos_services.h,
// and the release at exit of stopping.h), and behind them an XMS driver
// over plain memory, held to the driver's rules.  Its handle is above 255,
// as some drivers' are, so that a handle cut to a byte shows.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::uint16_t FAKE_XMS_HANDLE = 0x1234;

// Makes the driver refuse the move with this number, counting from 0 at
// the block's allocation; ~0 refuses none.
void xms_refuse_move(std::size_t number);

// What the driver has been asked since the program started.
struct FakeXmsDriver {
    std::size_t moves;           // moves taken
    std::size_t wrong_handles;   // moves and frees refused for a handle it never gave
    std::size_t empty_moves;     // moves of 0 bytes, refused
    std::size_t frees;           // blocks given back
    bool block_held;
};
FakeXmsDriver fake_xms_driver();
