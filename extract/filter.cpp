// SPDX-License-Identifier: MIT
#include "filter.h"

#define TX ROLE_TEXT
#define CT ROLE_CONTROL
#define RS ROLE_SEPARATOR
#define SK ROLE_SKIP_MARK
#define IG ROLE_IGNORED

// One row per 16 byte values: 0x01 the separator, 0x07 the skip mark,
// 0x7F (DEL) a control byte.  Tab, line feed, form feed and carriage
// return are control bytes like the rest: they end a run, never join it.
const ByteRole byte_role[256] = {
    /* 0x00 */ CT, RS, CT, CT, CT, CT, CT, SK, CT, CT, CT, CT, CT, CT, CT, CT,
    /* 0x10 */ CT, CT, CT, CT, CT, CT, CT, CT, CT, CT, CT, CT, CT, CT, CT, CT,
    /* 0x20 */ TX, TX, TX, TX, TX, TX, TX, TX, TX, TX, TX, TX, TX, TX, TX, TX,
    /* 0x30 */ TX, TX, TX, TX, TX, TX, TX, TX, TX, TX, TX, TX, TX, TX, TX, TX,
    /* 0x40 */ TX, TX, TX, TX, TX, TX, TX, TX, TX, TX, TX, TX, TX, TX, TX, TX,
    /* 0x50 */ TX, TX, TX, TX, TX, TX, TX, TX, TX, TX, TX, TX, TX, TX, TX, TX,
    /* 0x60 */ TX, TX, TX, TX, TX, TX, TX, TX, TX, TX, TX, TX, TX, TX, TX, TX,
    /* 0x70 */ TX, TX, TX, TX, TX, TX, TX, TX, TX, TX, TX, TX, TX, TX, TX, CT,
    /* 0x80 */ IG, IG, IG, IG, IG, IG, IG, IG, IG, IG, IG, IG, IG, IG, IG, IG,
    /* 0x90 */ IG, IG, IG, IG, IG, IG, IG, IG, IG, IG, IG, IG, IG, IG, IG, IG,
    /* 0xA0 */ IG, IG, IG, IG, IG, IG, IG, IG, IG, IG, IG, IG, IG, IG, IG, IG,
    /* 0xB0 */ IG, IG, IG, IG, IG, IG, IG, IG, IG, IG, IG, IG, IG, IG, IG, IG,
    /* 0xC0 */ IG, IG, IG, IG, IG, IG, IG, IG, IG, IG, IG, IG, IG, IG, IG, IG,
    /* 0xD0 */ IG, IG, IG, IG, IG, IG, IG, IG, IG, IG, IG, IG, IG, IG, IG, IG,
    /* 0xE0 */ IG, IG, IG, IG, IG, IG, IG, IG, IG, IG, IG, IG, IG, IG, IG, IG,
    /* 0xF0 */ IG, IG, IG, IG, IG, IG, IG, IG, IG, IG, IG, IG, IG, IG, IG, IG,
};

#undef TX
#undef CT
#undef RS
#undef SK
#undef IG

void filter_init(FilterState& state, const RecordBuffer& record)
{
    state.record = record;
    record_empty(state.record);
    state.started = false;
    state.skipping = false;
    state.byte_count = 0;
}
