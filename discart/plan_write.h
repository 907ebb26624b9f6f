// SPDX-License-Identifier: MIT
// Carries out a file's plan (disc_image.h) in large reads: the bytes that
// disc_read_file gives, in a few hundred system calls where it would make
// one read and one write for every 2,048-byte block.
#pragma once

#include <cstddef>

#include "disc_image.h"

// Bytes read at once: many sectors, so that an image in the page cache is
// read as fast as cat reads it.
constexpr std::size_t PLAN_READ_SIZE = 256 * 1024;

enum PlanResult {
    PLAN_DONE,
    PLAN_READ_FAILED,    // the source's read failed
    PLAN_WRITE_FAILED,   // write returned false
    PLAN_COMPRESSED,     // the plan inflates: nothing was done, disc_read_file reads it
};

using PlanWrite = bool (*)(void* context, const unsigned char* data, std::size_t size);

// Calls write with the plan's bytes in order, in pieces of up to
// PLAN_READ_SIZE: where the sectors are 2,048 bytes, straight from the
// read; for raw sectors, the payloads copied out of a read of many.
PlanResult plan_write(const DiscSource& source, const DiscPlan& plan, PlanWrite write, void* context);
