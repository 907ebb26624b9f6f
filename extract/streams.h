// SPDX-License-Identifier: MIT
// The two output streams of MIRELDOX and the exact bytes they carry.
//
// Neither stream translates anything: the CR of each CR LF is written here,
// so that every platform gets the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::size_t STREAM_BLOCK_SIZE = 4096;

// Hands bytes to their destination; false when they could not all be written.
using WriteFunction = bool (*)(void* context, const char* data, std::size_t size);

// Standard output: fully buffered in blocks of STREAM_BLOCK_SIZE, or
// flushed after every line end when line_buffered.
struct OutStream {
    WriteFunction write;
    void* context;
    bool line_buffered;
    bool failed;            // a write failed; everything after it is dropped
    std::size_t used;
    char buffer[STREAM_BLOCK_SIZE];
};

// The error stream: unbuffered, every call is one write.  Its failures are
// ignored, since it only serves as a display.
struct ErrStream {
    WriteFunction write;
    void* context;
};

struct Streams {
    OutStream out;
    ErrStream err;
};

constexpr std::size_t PROGRESS_LINE_SIZE = 16;

void out_init(OutStream& out, WriteFunction write, void* context, bool line_buffered);
void out_put(OutStream& out, const char* data, std::size_t size);
// Writes what is buffered; false if this or any earlier write failed.
bool out_flush(OutStream& out);
// Ends the stream as a failed write would: what is buffered is written,
// everything after it dropped, and out_flush reports the failure.
void out_fail(OutStream& out);

// The characters, then CR LF; written at once when line-buffered.
void out_put_line(OutStream& out, const char* text, std::size_t length);
// Where a line of at most size characters can be put straight into the
// buffer, with room for its CR LF and a byte to spare, so that the buffer
// never fills there; nullptr where it cannot, or once the stream failed.
char* out_line_room(OutStream& out, std::size_t size);
// Ends the line of length characters put at out_line_room, as out_put_line.
void out_end_line(OutStream& out, std::size_t length);

// The count right-aligned in 15 characters, then one CR: one write of 16 bytes.
void write_progress_line(Streams& streams, std::uint32_t count);
void format_progress_line(std::uint32_t count, char line[PROGRESS_LINE_SIZE]);

void write_error_text(Streams& streams, const char* text, std::size_t size);
