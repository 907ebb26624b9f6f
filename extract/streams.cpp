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

void out_put_line(OutStream& out, const char* text, std::size_t length)
{
    out_put(out, text, length);
    out_put(out, "\r\n", 2);
    if (out.line_buffered)
        out_write_buffer(out);
}

void format_progress_line(std::uint32_t count, char line[PROGRESS_LINE_SIZE])
{
    std::memset(line, ' ', PROGRESS_LINE_SIZE - 1);
    line[PROGRESS_LINE_SIZE - 1] = '\r';
    std::size_t at = PROGRESS_LINE_SIZE - 1;
    do {
        line[--at] = static_cast<char>('0' + count % 10);
        count /= 10;
    } while (count != 0);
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
