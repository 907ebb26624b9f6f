// SPDX-License-Identifier: MIT
// The record buffer of MIRELDOX.COM: a block of extended memory, which the
// program never addresses itself, behind a window in its own segment (see
// record_buffer.h for what the window holds).
//
// The filter stores text in the window only; the XMS driver moves each
// full window into the block at the window's place in the text, and moves
// a line longer than the window back, piece by piece, through the window
// when it is written (dos/xms_memory.h, which tells the memory model).

#include "record_buffer.h"

#include "xms_memory.h"

namespace {

alignas(4) char window[RECORD_WINDOW_SIZE];

// A full window that the driver would not move: the text in the block is
// no longer the record's.
bool window_lost;

// The driver moves words: an odd count is rounded up, which the window and
// the block always have room for, as both end at a multiple of 2.
std::uint32_t even_count(std::size_t size)
{
    return static_cast<std::uint32_t>((size + 1) & ~std::size_t{1});
}

// The window's first size bytes to the block at offset, and back.
bool put_window(std::size_t offset, std::size_t size)
{
    return size == 0 || xms_put(static_cast<std::uint32_t>(offset), window, even_count(size));
}

bool get_window(std::size_t offset, std::size_t size)
{
    return size == 0 || xms_get(static_cast<std::uint32_t>(offset), window, even_count(size));
}

}  // namespace

char* record_buffer_allocate()
{
    return xms_allocate(RECORD_BUFFER_SIZE) ? window : nullptr;
}

void record_buffer_free(char*)
{
    xms_free();
}

void record_window_full(const FilterState& state)
{
    std::size_t start = state.length - RECORD_WINDOW_SIZE;
    // The first window of a run starts its text in the block afresh.
    if (start == 0)
        window_lost = false;
    if (!put_window(start, RECORD_WINDOW_SIZE))
        window_lost = true;
}

// The window's own text goes into the block first, so that the window can
// bring back each piece in turn; the last piece is that text again, and
// leaves the window as it was.  A move that fails ends standard output as
// a failed write would: what was written before it is kept, and the run
// ends with the status of a failed write.
void record_write_line(Streams& streams, const FilterState& state)
{
    std::size_t start = record_window_start(state.length);
    std::size_t in_window = state.length - start;
    if (start == 0) {
        write_record_line(streams, window, in_window);
        return;
    }
    bool moved = !window_lost && put_window(start, in_window);
    for (std::size_t at = 0; moved && at < start; at += RECORD_WINDOW_SIZE) {
        moved = get_window(at, RECORD_WINDOW_SIZE);
        if (moved)
            out_put(streams.out, window, RECORD_WINDOW_SIZE);
    }
    moved = moved && get_window(start, in_window);
    window[in_window] = '\0';
    if (!moved) {
        out_flush(streams.out);
        streams.out.failed = true;
        return;
    }
    write_record_line(streams, window, in_window);
}
