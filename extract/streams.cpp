// SPDX-License-Identifier: MIT
#include "streams.h"

#include <cstring>

void out_init(OutStream& out, WriteFunction write, void* context, bool line_buffered)
{
    out.write = write;
    out.context = context;
    out.line_buffered = line_buffered;
    out.failed = false;
    out.used = 0;
}

static void out_write_buffer(OutStream& out)
{
    if (out.used > 0 && !out.failed && !out.write(out.context, out.buffer, out.used))
        out.failed = true;
    out.used = 0;
}

void out_put(OutStream& out, const char* data, std::size_t size)
{
    while (size > 0 && !out.failed) {
        std::size_t room = STREAM_BLOCK_SIZE - out.used;
        std::size_t chunk = size < room ? size : room;
        std::memcpy(out.buffer + out.used, data, chunk);
        out.used += chunk;
        data += chunk;
        size -= chunk;
        // A full buffer goes out at once, so that a file grows in whole blocks.
        if (out.used == STREAM_BLOCK_SIZE)
            out_write_buffer(out);
    }
}

bool out_flush(OutStream& out)
{
    out_write_buffer(out);
    return !out.failed;
}

void out_fail(OutStream& out)
{
    out_write_buffer(out);
    out.failed = true;
}

char* out_line_room(OutStream& out, std::size_t size)
{
    return !out.failed && out.used + size + 2 < STREAM_BLOCK_SIZE ? out.buffer + out.used : nullptr;
}

void out_end_line(OutStream& out, std::size_t length)
{
    char* end = out.buffer + out.used + length;
    end[0] = '\r';
    end[1] = '\n';
    out.used += length + 2;
    if (out.line_buffered)
        out_write_buffer(out);
}

void out_put_line(OutStream& out, const char* text, std::size_t length)
{
    // Most lines leave room in the buffer: one copy, and the line end after
    // it.  A line that fills the buffer goes through out_put, which writes
    // each full block at once.
    if (char* at = out_line_room(out, length)) {
        std::memcpy(at, text, length);
        out_end_line(out, length);
        return;
    }
    out_put(out, text, length);
    out_put(out, "\r\n", 2);
    if (out.line_buffered)
        out_write_buffer(out);
}

void format_progress_line(std::uint32_t count, char line[PROGRESS_LINE_SIZE])
{
    // Two digits at a time: a line per record, and the error stream's write
    // of it is the only other work that a record costs.
    static const char pairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    std::memcpy(line, "               \r", PROGRESS_LINE_SIZE);
    char* at = line + PROGRESS_LINE_SIZE - 1;
    while (count >= 100) {
        at -= 2;
        std::memcpy(at, pairs + 2 * (count % 100), 2);
        count /= 100;
    }
    if (count >= 10) {
        at -= 2;
        std::memcpy(at, pairs + 2 * count, 2);
    } else {
        at[-1] = static_cast<char>('0' + count);
    }
}

void write_progress_line(Streams& streams, std::uint32_t count)
{
    char line[PROGRESS_LINE_SIZE];
    format_progress_line(count, line);
    streams.err.write(streams.err.context, line, sizeof line);
}

void write_error_text(Streams& streams, const char* text, std::size_t size)
{
    streams.err.write(streams.err.context, text, size);
}
