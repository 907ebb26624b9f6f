// SPDX-License-Identifier: MIT
// The record buffer where the program addresses all of its memory: one
// block from the heap, which is its own window.

#include "record_buffer.h"

#include <cstdlib>

RecordBuffer record_buffer_allocate()
{
    RecordBuffer record = {static_cast<char*>(std::malloc(RECORD_BUFFER_SIZE)), RECORD_BUFFER_SIZE,
                           0, 0, false};
    if (record.window != nullptr)
        record_empty(record);
    return record;
}

void record_buffer_free(RecordBuffer& record)
{
    std::free(record.window);
    record.window = nullptr;
}

// A window as large as the block never fills, so nothing is ever moved.
bool record_block_put(const RecordBuffer&, std::size_t, std::size_t) { return false; }
bool record_block_get(RecordBuffer&, std::size_t, std::size_t) { return false; }
