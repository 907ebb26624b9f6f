// SPDX-License-Identifier: MIT
// xms_memory.h over plain memory, for the record window's tests on the
// build machine.  A move that breaks the driver's rules (an odd count, a
// range outside the block, no block held) ends the test program at once,
// since a real driver would refuse it or move other bytes.

#include "record_window_host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "xms_memory.h"

namespace {

std::vector<char> block;
std::size_t moves;
std::size_t refused_move = ~std::size_t{0};

void check_move(std::uint32_t offset, std::uint32_t size)
{
    if (block.empty() || size % 2 != 0 || offset > block.size() || size > block.size() - offset) {
        std::fprintf(stderr, "XMS move the driver would refuse: offset %lu, %lu bytes, block of %zu\n",
                     static_cast<unsigned long>(offset), static_cast<unsigned long>(size), block.size());
        std::abort();
    }
}

bool move_taken()
{
    return moves++ != refused_move;
}

}  // namespace

bool xms_allocate(std::uint32_t size)
{
    if (!block.empty())
        return false;
    // Not what the program wrote: bytes it reads back unwritten show.
    block.assign((size + 1023) / 1024 * 1024, '\x7F');
    moves = 0;
    return true;
}

bool xms_put(std::uint32_t offset, const void* source, std::uint32_t size)
{
    check_move(offset, size);
    if (!move_taken())
        return false;
    std::memcpy(block.data() + offset, source, size);
    return true;
}

bool xms_get(std::uint32_t offset, void* destination, std::uint32_t size)
{
    check_move(offset, size);
    if (!move_taken())
        return false;
    std::memcpy(destination, block.data() + offset, size);
    return true;
}

void xms_free()
{
    block.clear();
}

void xms_refuse_move(std::size_t number)
{
    refused_move = number;
}
