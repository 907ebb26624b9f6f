// SPDX-License-Identifier: MIT
// Record filter of MIRELDOX: turns the bytes of an article file into record
// lines and progress lines.  Shared by the entry and the tests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "record_buffer.h"
#include "streams.h"

// What each byte value does to the filter (byte_role in filter.cpp).
enum ByteRole : unsigned char {
    ROLE_TEXT,        // 0x20-0x7E: added to the run
    ROLE_CONTROL,     // every other byte below 0x80: ends the run and the skip
    ROLE_SEPARATOR,   // 0x01: ends the record
    ROLE_SKIP_MARK,   // 0x07: drops text up to the next ROLE_CONTROL byte
    ROLE_IGNORED,     // 0x80-0xFF: dropped, the run goes on around it
};

extern const ByteRole byte_role[256];

constexpr unsigned char RECORD_SEPARATOR = 0x01;
constexpr unsigned char SKIP_MARK = 0x07;

struct FilterState {
    RecordBuffer record;    // the entry's, emptied by filter_init
    bool started;           // a record separator has been seen
    bool skipping;          // a skip mark has been seen since the last control byte
    std::uint32_t byte_count;  // bytes read so far, modulo 2^32
};

// Sets up the state before the first byte, over a buffer from
// record_buffer_allocate.
void filter_init(FilterState& state, const RecordBuffer& record);

// Takes a whole read block, as the filter takes each of its bytes in turn.
// Once standard output has failed, it stops after the record separator whose
// line could not be written.  Returns the number of bytes taken.
std::size_t filter_block(FilterState& state, Streams& streams,
                         const unsigned char* data, std::size_t size);

// The forms of filter_block's scan for marks and control bytes: a byte
// at a time, the 386's string scan (REPNE SCASB), or 16 or 32 bytes to a
// compare.  filter_block uses the fastest that this build and CPU have,
// unless told otherwise; the tests run it with each.
enum ScanForm { SCAN_PORTABLE, SCAN_SSE2, SCAN_AVX2, SCAN_386 };
ScanForm fastest_scan_form();
// Makes filter_block use the form from here on; false, with nothing
// changed, where this build or CPU has not got it.
bool filter_use_scan(ScanForm form);

// Whether this build has the form and the CPU runs its instructions.
bool cpu_has_scan(ScanForm form);
// The form's search for record separators and skip marks: the first in
// [from, to), or to.  It is handed out whatever the CPU, or nullptr where
// the build has not got the form, for the tests that prove each form runs
// the instructions it is named after.
using ScanFunction = std::size_t (*)(const unsigned char* data, std::size_t from, std::size_t to);
ScanFunction scan_find_mark(ScanForm form);
