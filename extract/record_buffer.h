// SPDX-License-Identifier: MIT
// How MIRELDOX reaches its record buffer: where the filter stores the next
// characters of a run, and how it writes the collected text out as a
// record line.
//
// Everywhere but DOS the buffer is one block of RECORD_BUFFER_SIZE bytes
// in the program's memory, FilterState::record points at it, and these are
// inline functions over it that cost nothing.
//
// MIRELDOX.COM is built with QUORVEL_RECORD_WINDOW set to a window size.
// Its buffer is a block of extended memory, out of reach of a DOS
// program's segments (and of any address at all in virtual-8086 mode), and
// FilterState::record points at a window of that many bytes in the
// program's own segment.  The window holds the text from the last multiple
// of its size up to the end of the text, and the NUL after it; the text
// before that lies in the block, where the XMS driver moves each window
// that fills (record_buffer_dos.cpp).  Emptying the text (length 0, a NUL
// at record[0]) and testing its length work alike in both forms.
#pragma once

#include "filter.h"

#ifndef QUORVEL_RECORD_WINDOW

#include <cstdlib>

// The buffer for filter_init; nullptr when it cannot be allocated.
inline char* record_buffer_allocate() { return static_cast<char*>(std::malloc(RECORD_BUFFER_SIZE)); }
inline void record_buffer_free(char* buffer) { std::free(buffer); }

// Where the record's next character goes.
inline char* record_end(FilterState& state) { return state.record + state.length; }

// How many characters may be stored from record_end on, and added to
// length, before record_stored is called.
inline std::size_t record_room(const FilterState& state) { return RECORD_CAPACITY - state.length; }

// Called once the added characters stored at record_end are counted in
// length.
inline void record_stored(FilterState&, std::size_t) {}

// The record's text as a record line.
inline void record_write_line(Streams& streams, const FilterState& state)
{
    write_record_line(streams, state.record, state.length);
}

#else

constexpr std::size_t RECORD_WINDOW_SIZE = QUORVEL_RECORD_WINDOW;
// The driver moves words, and the window's places in the block end at its end.
static_assert(RECORD_WINDOW_SIZE % 2 == 0 && RECORD_BUFFER_SIZE % RECORD_WINDOW_SIZE == 0,
              "the record window is an even divisor of the record buffer");

char* record_buffer_allocate();
void record_buffer_free(char* buffer);

// Where the text in the window starts.
inline std::size_t record_window_start(std::size_t length)
{
    return length - length % RECORD_WINDOW_SIZE;
}

inline char* record_end(FilterState& state)
{
    return state.record + state.length % RECORD_WINDOW_SIZE;
}

inline std::size_t record_room(const FilterState& state)
{
    std::size_t in_window = RECORD_WINDOW_SIZE - state.length % RECORD_WINDOW_SIZE;
    std::size_t in_buffer = RECORD_CAPACITY - state.length;
    return in_window < in_buffer ? in_window : in_buffer;
}

// Moves the full window into the block, which leaves it free for the text
// that follows.
void record_window_full(const FilterState& state);

// Only characters added can fill the window: bytes stored past the end
// and not counted (as the filter stores bytes 0x80-0xFF it drops) may
// overwrite a window that has been moved already.
inline void record_stored(FilterState& state, std::size_t added)
{
    if (added != 0 && state.length % RECORD_WINDOW_SIZE == 0)
        record_window_full(state);
}

void record_write_line(Streams& streams, const FilterState& state);

#endif
