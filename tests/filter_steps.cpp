// SPDX-License-Identifier: MIT
#include "filter_steps.h"

void filter_step(FilterState& state, Streams& streams, unsigned char byte)
{
    ++state.byte_count;
    switch (byte_role[byte]) {
    case ROLE_SEPARATOR:
        // The first separator only opens the first record.
        if (state.started) {
            if (state.record.length > 1 && !record_write_line(state.record, streams.out))
                out_fail(streams.out);
            write_progress_line(streams, state.byte_count);
        }
        state.started = true;
        record_empty(state.record);
        break;
    case ROLE_SKIP_MARK:
        state.skipping = true;
        record_empty(state.record);
        break;
    case ROLE_CONTROL:
        state.skipping = false;
        record_empty(state.record);
        break;
    case ROLE_TEXT:
        if (!state.skipping)
            record_append(state.record, &byte, 1);
        break;
    case ROLE_IGNORED:
        break;
    }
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
