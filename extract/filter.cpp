// SPDX-License-Identifier: MIT
#include "filter.h"

#include "record_buffer.h"

#define C CLASS_CONTROL
#define CS (CLASS_CONTROL | CLASS_SPACE)
#define SP (CLASS_SPACE | CLASS_PRINTABLE)
#define PU (CLASS_PUNCTUATION | CLASS_PRINTABLE)
#define PR CLASS_PRINTABLE

// One row per 16 byte values.  0x09-0x0D are control bytes that also count
// as space; 0x80-0xFF belong to no class.
const unsigned char byte_class[256] = {
    /* 0x00 */ C,  C,  C,  C,  C,  C,  C,  C,  C,  CS, CS, CS, CS, CS, C,  C,
    /* 0x10 */ C,  C,  C,  C,  C,  C,  C,  C,  C,  C,  C,  C,  C,  C,  C,  C,
    /* 0x20 */ SP, PU, PU, PU, PU, PU, PU, PU, PU, PU, PU, PU, PU, PU, PU, PU,
    /* 0x30 */ PR, PR, PR, PR, PR, PR, PR, PR, PR, PR, PU, PU, PU, PU, PU, PU,
    /* 0x40 */ PU, PR, PR, PR, PR, PR, PR, PR, PR, PR, PR, PR, PR, PR, PR, PR,
    /* 0x50 */ PR, PR, PR, PR, PR, PR, PR, PR, PR, PR, PR, PU, PU, PU, PU, PU,
    /* 0x60 */ PU, PR, PR, PR, PR, PR, PR, PR, PR, PR, PR, PR, PR, PR, PR, PR,
    /* 0x70 */ PR, PR, PR, PR, PR, PR, PR, PR, PR, PR, PR, PU, PU, PU, PU, C,
    /* 0x80-0xFF: none */
};

#undef C
#undef CS
#undef SP
#undef PU
#undef PR

void filter_init(FilterState& state, char* record_buffer)
{
    state.record = record_buffer;
    state.length = 0;
    state.record[0] = '\0';
    state.started = false;
    state.skipping = false;
    state.byte_count = 0;
}

static void empty_record(FilterState& state)
{
    state.length = 0;
    state.record[0] = '\0';
}

void filter_step(FilterState& state, Streams& streams, unsigned char byte)
{
    ++state.byte_count;
    unsigned char cls = byte_class[byte];

    if (byte == RECORD_SEPARATOR) {
        // The first separator only opens the first record.
        if (state.started) {
            if (state.length > 1)
                record_write_line(streams, state);
            write_progress_line(streams, state.byte_count);
        }
        state.started = true;
        empty_record(state);
    } else if (byte == SKIP_MARK) {
        state.skipping = true;
        empty_record(state);
    } else if (cls & CLASS_CONTROL) {
        state.skipping = false;
        empty_record(state);
    } else if (state.skipping) {
        // Text under a skip mark is dropped.
    } else if (cls & (CLASS_PRINTABLE | CLASS_PUNCTUATION | CLASS_SPACE)) {
        // A run longer than the buffer keeps its first RECORD_CAPACITY characters.
        if (state.length < RECORD_CAPACITY) {
            *record_end(state) = static_cast<char>(byte);
            ++state.length;
            record_stored(state, 1);
            *record_end(state) = '\0';
        }
    }
    // Bytes 0x80-0xFF change nothing.
}

std::size_t filter_block_by_steps(FilterState& state, Streams& streams,
                                  const unsigned char* data, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        filter_step(state, streams, data[i]);
        if (streams.out.failed)
            return i + 1;
    }
    return size;
}
