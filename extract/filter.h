// SPDX-License-Identifier: MIT
// Record filter of MIRELDOX: turns the bytes of an article file into record
// lines and progress lines.  Shared by the entry and the tests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "streams.h"

// Byte class bits.  The control bit decides before the others.
enum : unsigned char {
    CLASS_CONTROL = 0x01,
    CLASS_SPACE = 0x02,
    CLASS_PUNCTUATION = 0x04,
    CLASS_PRINTABLE = 0x08,
};

extern const unsigned char byte_class[256];

constexpr unsigned char RECORD_SEPARATOR = 0x01;
constexpr unsigned char SKIP_MARK = 0x07;

// One block holding NUL-terminated text, so at most one byte less of it.
constexpr std::size_t RECORD_BUFFER_SIZE = 1048576;
constexpr std::size_t RECORD_CAPACITY = RECORD_BUFFER_SIZE - 1;

// The filter reaches the text in record through record_buffer.h, since on
// DOS record is only a window onto it.
struct FilterState {
    char* record;           // RECORD_BUFFER_SIZE bytes, owned by the entry
    std::size_t length;     // characters in the text, followed by a NUL
    bool started;           // a record separator has been seen
    bool skipping;          // a skip mark has been seen since the last control byte
    std::uint32_t byte_count;  // bytes read so far, modulo 2^32
};

// Sets up the state before the first byte, over a record buffer of
// RECORD_BUFFER_SIZE bytes (on DOS, over the window that
// record_buffer_allocate gives).
void filter_init(FilterState& state, char* record_buffer);

// Reference form: takes one byte of the article file.
void filter_step(FilterState& state, Streams& streams, unsigned char byte);

// Takes a whole read block, as filter_step takes each of its bytes in turn.
// Once standard output has failed, it stops after the record separator whose
// line could not be written.  Returns the number of bytes taken.
std::size_t filter_block(FilterState& state, Streams& streams,
                         const unsigned char* data, std::size_t size);

// The forms of filter_block's search for marks and control bytes: a byte
// at a time, or 16 or 32 bytes to a compare.  filter_block uses the
// fastest that this build and CPU have, unless told otherwise; the tests
// run it with each.
enum ScanForm { SCAN_PORTABLE, SCAN_SSE2, SCAN_AVX2 };
ScanForm fastest_scan_form();
// Makes filter_block use the form from here on; false, with nothing
// changed, where this build or CPU has not got it.
bool filter_use_scan(ScanForm form);

// The plain form of filter_block, a filter_step per byte, which the fast
// form must equal byte for byte and state for state.
std::size_t filter_block_by_steps(FilterState& state, Streams& streams,
                                  const unsigned char* data, std::size_t size);
