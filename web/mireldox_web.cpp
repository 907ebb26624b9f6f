// SPDX-License-Identifier: MIT
// MIRELDOX's entry for the browser page.  The page's worker copies the
// article file into the chunk area a chunk at a time and calls
// web_feed; the shared record filter writes through the two streams as on
// every other platform, and their write functions collect here what the
// worker picks up after each chunk: the bytes of standard output, how many
// record lines and progress lines were written, and the last progress line.
//
// There is no file to open, so there is no status 1; the record buffer that
// cannot be allocated gives status 2 as elsewhere.

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <emscripten/emscripten.h>

#include "filter.h"

namespace {

// Big enough that the cost of one call from JavaScript and one read of the
// file is small beside the filter's work on it.
constexpr std::size_t CHUNK_SIZE = 1 << 20;

struct WebRun {
    FilterState state;
    Streams streams;
    // Standard output's bytes since the last web_feed began.
    char* output;
    std::size_t output_size;
    std::size_t output_capacity;
    unsigned lines;
    unsigned progress_lines;
    char last_progress_line[PROGRESS_LINE_SIZE + 1];  // NUL-terminated
};

WebRun run;
unsigned char chunk[CHUNK_SIZE];
RecordBuffer record_buffer;

bool collect_output(void*, const char* data, std::size_t size)
{
    if (size > run.output_capacity - run.output_size) {
        std::size_t capacity = std::max(2 * run.output_capacity, run.output_size + size);
        char* grown = static_cast<char*>(std::realloc(run.output, capacity));
        if (grown == nullptr)
            return false;
        run.output = grown;
        run.output_capacity = capacity;
    }
    std::memcpy(run.output + run.output_size, data, size);
    run.output_size += size;
    // Record text is 0x20-0x7E, so every line feed ends a record line.
    run.lines += static_cast<unsigned>(std::count(data, data + size, '\n'));
    return true;
}

bool collect_progress_line(void*, const char* data, std::size_t size)
{
    if (size == PROGRESS_LINE_SIZE) {
        std::copy(data, data + size, run.last_progress_line);
        ++run.progress_lines;
    }
    return true;
}

}  // namespace

extern "C" {

// Sets up a run: 0, or 2 when the record buffer cannot be allocated.
EMSCRIPTEN_KEEPALIVE int web_start()
{
    if (record_buffer.window == nullptr)
        record_buffer = record_buffer_allocate();
    if (record_buffer.window == nullptr)
        return 2;
    filter_init(run.state, record_buffer);
    out_init(run.streams.out, collect_output, nullptr, false);
    run.streams.err = {collect_progress_line, nullptr};
    run.output_size = 0;
    run.lines = 0;
    run.progress_lines = 0;
    run.last_progress_line[0] = '\0';
    return 0;
}

EMSCRIPTEN_KEEPALIVE unsigned char* web_chunk() { return chunk; }
EMSCRIPTEN_KEEPALIVE unsigned web_chunk_size() { return CHUNK_SIZE; }

// Filters the first size bytes of the chunk area.  All standard output
// they complete is handed over at once, so that what the page can save is
// always every record finished so far.
EMSCRIPTEN_KEEPALIVE void web_feed(unsigned size)
{
    run.output_size = 0;
    run.lines = 0;
    run.progress_lines = 0;
    filter_block(run.state, run.streams, chunk, std::min<std::size_t>(size, CHUNK_SIZE));
    out_flush(run.streams.out);
}

// Whether standard output's bytes could not all be kept (memory ran out).
EMSCRIPTEN_KEEPALIVE int web_failed() { return run.streams.out.failed; }

EMSCRIPTEN_KEEPALIVE const char* web_output() { return run.output; }
EMSCRIPTEN_KEEPALIVE unsigned web_output_size() { return run.output_size; }
EMSCRIPTEN_KEEPALIVE unsigned web_lines() { return run.lines; }
EMSCRIPTEN_KEEPALIVE unsigned web_progress_lines() { return run.progress_lines; }
EMSCRIPTEN_KEEPALIVE const char* web_last_progress_line() { return run.last_progress_line; }

}  // extern "C"
