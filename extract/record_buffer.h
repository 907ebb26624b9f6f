// SPDX-License-Identifier: MIT
// The record buffer of MIRELDOX: where the filter collects the run of text
// that may become a record line, and how it writes that text out.
//
// The text lives in one block of RECORD_BUFFER_SIZE bytes, and the filter
// reaches it only through a window: the text from window_start on, and
// the NUL after it.  Everywhere but DOS the window is the whole block, so
// window_start stays 0 and the block moves below are never called.
// MIRELDOX.COM's block is extended memory that the program cannot address
// itself; its window is a small array in its own segment, each window that
// fills is moved into the block, and a line longer than the window is
// brought back through it piece by piece when it is written
// (record_buffer_dos.cpp).
#pragma once

#include <cstddef>

#include "streams.h"

// One block holding NUL-terminated text, so at most one byte less of it.
constexpr std::size_t RECORD_BUFFER_SIZE = 1048576;
constexpr std::size_t RECORD_CAPACITY = RECORD_BUFFER_SIZE - 1;

struct RecordBuffer {
    char* window;               // the text from window_start on, then a NUL
    std::size_t window_size;    // divides RECORD_BUFFER_SIZE
    std::size_t window_start;   // a multiple of window_size
    std::size_t length;         // characters in the whole text
    bool lost;                  // a full window could not be moved into the block
};

// Each platform's allocation (record_buffer_memory.cpp, record_buffer_dos.cpp):
// a buffer with an empty text, or one whose window is nullptr when the
// block cannot be had.
RecordBuffer record_buffer_allocate();
void record_buffer_free(RecordBuffer& record);

// Each platform's two block moves: the window's first size bytes to the
// block at offset, and back; false when they could not be moved.
bool record_block_put(const RecordBuffer& record, std::size_t offset, std::size_t size);
bool record_block_get(RecordBuffer& record, std::size_t offset, std::size_t size);

// The rest is the same on every platform (record_buffer.cpp).

void record_empty(RecordBuffer& record);

// Appends data to the text, dropping bytes 0x80-0xFF; a run longer than
// the buffer keeps its first RECORD_CAPACITY characters.
void record_append(RecordBuffer& record, const unsigned char* data, std::size_t size);

// Stores the bytes of data below 0x80 at at, as record_append keeps them,
// and returns how many; every byte of data may be written, so at needs
// room for size bytes.
std::size_t store_text(char* at, const unsigned char* data, std::size_t size);

// Whether any byte of data is 0x80-0xFF, which record_append would drop.
bool has_high_byte(const unsigned char* data, std::size_t size);

// The text, then CR LF, to standard output.  False when the text could not
// be brought back whole from the block; the pieces before the one that
// failed may have been written.
bool record_write_line(RecordBuffer& record, OutStream& out);
