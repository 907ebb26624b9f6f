// SPDX-License-Identifier: MIT
// The record buffer of MIRELDOX.COM: a block of extended memory, which the
// program never addresses itself, behind a window of RECORD_WINDOW bytes
// in its own segment (record_buffer.h says what the window holds).
//
// The filter stores text in the window only; the XMS driver moves each
// full window into the block at the window's place in the text, and moves
// a line longer than the window back, piece by piece, through the window
// when it is written (dos/xms_memory.h, which tells the memory model).

#include "record_buffer.h"

#include <cstdint>

#include "xms_memory.h"

#ifndef RECORD_WINDOW
#error "RECORD_WINDOW: the size of the record window"
#endif

namespace {

constexpr std::size_t WINDOW_SIZE = RECORD_WINDOW;
// The driver moves words, and the window's places in the block end at its end.
static_assert(WINDOW_SIZE % 2 == 0 && RECORD_BUFFER_SIZE % WINDOW_SIZE == 0,
              "the record window is an even divisor of the record buffer");

alignas(4) char window[WINDOW_SIZE];

// The driver moves words: an odd count is rounded up, which the window and
// the block always have room for, as both end at a multiple of 2.
std::uint32_t even_count(std::size_t size)
{
    return static_cast<std::uint32_t>((size + 1) & ~std::size_t{1});
}

}  // namespace

RecordBuffer record_buffer_allocate()
{
    RecordBuffer record = {nullptr, WINDOW_SIZE, 0, 0, false};
    if (xms_allocate(RECORD_BUFFER_SIZE)) {
        record.window = window;
        record_empty(record);
    }
    return record;
}

void record_buffer_free(RecordBuffer& record)
{
    xms_free();
    record.window = nullptr;
}

bool record_block_put(const RecordBuffer& record, std::size_t offset, std::size_t size)
{
    return size == 0 || xms_put(static_cast<std::uint32_t>(offset), record.window, even_count(size));
}

bool record_block_get(RecordBuffer& record, std::size_t offset, std::size_t size)
{
    return size == 0 || xms_get(static_cast<std::uint32_t>(offset), record.window, even_count(size));
}
