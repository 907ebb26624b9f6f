// SPDX-License-Identifier: MIT
// The fast form of the record filter: whole read blocks instead of bytes.
//
// Only record separators and skip marks need handling one by one.  Of the
// other control bytes between two marks, only the last matters: it ends the
// skip state and starts the run that the next mark sees.  So the block is
// searched forward for marks only, like memchr for two values, and from
// each mark backward for the last control byte, which lies just before it
// in text made of lines.  A run is not copied while it grows: it is kept as
// where it starts in the block, and copied into the record buffer only when
// its record ends with bytes 0x80-0xFF to drop, or when the block ends.

#include <cstring>

#include "filter.h"
#include "record_buffer.h"

// QUORVEL_PORTABLE_SCAN builds the form for machines without SSE2, so
// that it is tested on machines with it too.  Where SSE2 is there, an AVX2
// form of the search for marks is built beside it and chosen at run time
// on a CPU that has AVX2.
#if defined(__SSE2__) && !defined(QUORVEL_PORTABLE_SCAN)
#define USE_SSE2 1
#include <emmintrin.h>
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define USE_AVX2 1
#include <immintrin.h>
#endif
#endif

namespace {

constexpr std::size_t NONE = ~std::size_t{0};

bool is_mark(unsigned char byte) { return byte == RECORD_SEPARATOR || byte == SKIP_MARK; }
bool is_control(unsigned char byte) { return byte_class[byte] & CLASS_CONTROL; }

std::size_t find_mark_plain(const unsigned char* data, std::size_t from, std::size_t to)
{
    while (from < to && !is_mark(data[from]))
        ++from;
    return from;
}

std::size_t find_last_control_plain(const unsigned char* data, std::size_t from, std::size_t to)
{
    while (to > from) {
        if (is_control(data[--to]))
            return to;
    }
    return NONE;
}

#if USE_SSE2
__m128i load(const unsigned char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }

__m128i marks_in(__m128i bytes)
{
    return _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(RECORD_SEPARATOR)),
                        _mm_cmpeq_epi8(bytes, _mm_set1_epi8(SKIP_MARK)));
}

// Control bytes: at most 0x1F (the saturating subtraction leaves 0), or 0x7F.
__m128i controls_in(__m128i bytes)
{
    __m128i low = _mm_cmpeq_epi8(_mm_subs_epu8(bytes, _mm_set1_epi8(0x1F)), _mm_setzero_si128());
    return _mm_or_si128(low, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x7F)));
}

unsigned bits(__m128i mask) { return static_cast<unsigned>(_mm_movemask_epi8(mask)); }

// Whether any of the 128 bytes at data may be a mark.  Both marks are at
// most 0x07, so the smallest of the bytes tells with a single compare; the
// rare other bytes up to 0x07 are sorted out by the exact test after it.
bool may_hold_mark(const unsigned char* data)
{
    __m128i smallest = load(data);
    for (int at = 16; at < 128; at += 16)
        smallest = _mm_min_epu8(smallest, load(data + at));
    __m128i at_most_mark = _mm_subs_epu8(smallest, _mm_set1_epi8(SKIP_MARK));
    return bits(_mm_cmpeq_epi8(at_most_mark, _mm_setzero_si128())) != 0;
}

std::uint64_t marks_in_64(const unsigned char* data)
{
    return bits(marks_in(load(data))) | std::uint64_t{bits(marks_in(load(data + 16)))} << 16 |
           std::uint64_t{bits(marks_in(load(data + 32)))} << 32 |
           std::uint64_t{bits(marks_in(load(data + 48)))} << 48;
}

// The first record separator or skip mark in [from, to), or to.
std::size_t find_mark_sse2(const unsigned char* data, std::size_t from, std::size_t to)
{
    while (from + 64 <= to) {
        if (from + 128 <= to && !may_hold_mark(data + from)) {
            from += 128;
            continue;
        }
        if (std::uint64_t found = marks_in_64(data + from))
            return from + static_cast<std::size_t>(__builtin_ctzll(found));
        from += 64;
    }
    for (; from + 16 <= to; from += 16) {
        if (unsigned found = bits(marks_in(load(data + from))))
            return from + static_cast<std::size_t>(__builtin_ctz(found));
    }
    return find_mark_plain(data, from, to);
}

// The last control byte in [from, to), or NONE.
std::size_t find_last_control_sse2(const unsigned char* data, std::size_t from, std::size_t to)
{
    for (; to >= from + 16; to -= 16) {
        if (unsigned found = bits(controls_in(load(data + to - 16))))
            return to - 16 + static_cast<std::size_t>(31 - __builtin_clz(found));
    }
    return find_last_control_plain(data, from, to);
}
#endif

#if USE_AVX2
#define AVX2 __attribute__((target("avx2")))

AVX2 __m256i load_32(const unsigned char* at)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

AVX2 unsigned marks_in_32(__m256i bytes)
{
    __m256i marks = _mm256_or_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(RECORD_SEPARATOR)),
                                    _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(SKIP_MARK)));
    return static_cast<unsigned>(_mm256_movemask_epi8(marks));
}

// As find_mark_sse2, 32 bytes to a compare: the search for marks is most
// of the filter's own time, since marks are a few in every few thousand
// bytes.  The last control byte before a mark lies close to it, so its
// backward search stays the SSE2 one.
AVX2 std::size_t find_mark_avx2(const unsigned char* data, std::size_t from, std::size_t to)
{
    for (; from + 128 <= to; from += 128) {
        const unsigned char* at = data + from;
        __m256i a = load_32(at), b = load_32(at + 32), c = load_32(at + 64), d = load_32(at + 96);
        // Both marks are at most 0x07: the smallest byte tells whether any
        // of the 128 may be one, and the exact test sorts out the rest.
        __m256i smallest = _mm256_min_epu8(_mm256_min_epu8(a, b), _mm256_min_epu8(c, d));
        __m256i at_most_mark = _mm256_cmpeq_epi8(
            _mm256_subs_epu8(smallest, _mm256_set1_epi8(SKIP_MARK)), _mm256_setzero_si256());
        if (_mm256_testz_si256(at_most_mark, at_most_mark))
            continue;
        if (unsigned found = marks_in_32(a))
            return from + static_cast<std::size_t>(__builtin_ctz(found));
        if (unsigned found = marks_in_32(b))
            return from + 32 + static_cast<std::size_t>(__builtin_ctz(found));
        if (unsigned found = marks_in_32(c))
            return from + 64 + static_cast<std::size_t>(__builtin_ctz(found));
        if (unsigned found = marks_in_32(d))
            return from + 96 + static_cast<std::size_t>(__builtin_ctz(found));
    }
    for (; from + 32 <= to; from += 32) {
        if (unsigned found = marks_in_32(load_32(data + from)))
            return from + static_cast<std::size_t>(__builtin_ctz(found));
    }
    return find_mark_sse2(data, from, to);
}
#undef AVX2
#endif

using FindMark = std::size_t (*)(const unsigned char*, std::size_t, std::size_t);
using FindLastControl = std::size_t (*)(const unsigned char*, std::size_t, std::size_t);

struct Scan {
    FindMark find_mark;
    FindLastControl find_last_control;
};

// The scan in use: the fastest form that the CPU has, until a test picks
// another.  It is chosen at the first block, not by a static constructor,
// which the DOS build does not run.
Scan scan_in_use = {nullptr, nullptr};

bool scan_of(ScanForm form, Scan& scan)
{
    switch (form) {
    case SCAN_PORTABLE:
        scan = {find_mark_plain, find_last_control_plain};
        return true;
#if USE_SSE2
    case SCAN_SSE2:
        scan = {find_mark_sse2, find_last_control_sse2};
        return true;
#endif
#if USE_AVX2
    case SCAN_AVX2:
        if (!__builtin_cpu_supports("avx2"))
            return false;
        scan = {find_mark_avx2, find_last_control_sse2};
        return true;
#endif
    default:
        return false;
    }
}

const Scan& current_scan()
{
    if (scan_in_use.find_mark == nullptr)
        filter_use_scan(fastest_scan_form());
    return scan_in_use;
}

// Whether any of the 8 bytes at data is 0x80-0xFF.
bool group_has_high_byte(const unsigned char* data)
{
    std::uint64_t group;
    std::memcpy(&group, data, 8);
    return (group & 0x8080808080808080ull) != 0;
}

// Stores the text bytes of data at the record's end, dropping bytes
// 0x80-0xFF, and returns how many it kept; size is at most record_room, so
// that they fit.  Groups of 8 without a high byte are copied whole; in the
// others every byte is stored and only text bytes are kept, with no branch
// on the mix of text and double-byte bytes.
std::size_t store_text(FilterState& state, const unsigned char* data, std::size_t size)
{
    char* record = record_end(state);
    std::size_t length = 0;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        if (!group_has_high_byte(data + i)) {
            std::memcpy(record + length, data + i, 8);
            length += 8;
            continue;
        }
        for (std::size_t j = i; j < i + 8; ++j) {
            record[length] = static_cast<char>(data[j]);
            length += data[j] < 0x80;
        }
    }
    for (; i < size; ++i) {
        record[length] = static_cast<char>(data[i]);
        length += data[i] < 0x80;
    }
    state.length += length;
    return length;
}

// Appends the text bytes of data to the record, dropping bytes 0x80-0xFF,
// up to the record buffer's capacity: in one piece, or, where the buffer
// takes less at a time (record_buffer.h), in as many as it needs.
void append_text(FilterState& state, const unsigned char* data, std::size_t size)
{
    while (size > 0 && state.length < RECORD_CAPACITY) {
        std::size_t room = record_room(state);
        std::size_t piece = size < room ? size : room;
        record_stored(state, store_text(state, data, piece));
        data += piece;
        size -= piece;
    }
    *record_end(state) = '\0';
}

bool has_high_byte(const unsigned char* data, std::size_t size)
{
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        if (group_has_high_byte(data + i))
            return true;
    }
    for (; i < size; ++i) {
        if (data[i] >= 0x80)
            return true;
    }
    return false;
}

struct BlockScan {
    FilterState& state;
    Streams& streams;
    const unsigned char* data;
    std::size_t run_start;        // where the current run starts in the block
    std::uint32_t count_before;   // the byte count before the block
};

void empty_record(BlockScan& scan, std::size_t next)
{
    scan.state.length = 0;
    scan.run_start = next;
}

// Ends the record at the separator at position at.
void end_record(BlockScan& scan, std::size_t at)
{
    FilterState& state = scan.state;
    if (state.started) {
        const unsigned char* run = scan.data + scan.run_start;
        std::size_t run_size = state.skipping ? 0 : at - scan.run_start;
        if (state.length == 0 && !has_high_byte(run, run_size)) {
            // The whole line stands in the block as it is.
            std::size_t length = run_size < RECORD_CAPACITY ? run_size : RECORD_CAPACITY;
            if (length > 1)
                write_record_line(scan.streams, reinterpret_cast<const char*>(run), length);
        } else {
            append_text(state, run, run_size);
            if (state.length > 1)
                record_write_line(scan.streams, state);
        }
        write_progress_line(scan.streams, scan.count_before + static_cast<std::uint32_t>(at) + 1);
    }
    state.started = true;
    empty_record(scan, at + 1);
}

}  // namespace

ScanForm fastest_scan_form()
{
    Scan scan;
    if (scan_of(SCAN_AVX2, scan))
        return SCAN_AVX2;
    return scan_of(SCAN_SSE2, scan) ? SCAN_SSE2 : SCAN_PORTABLE;
}

bool filter_use_scan(ScanForm form)
{
    Scan scan;
    if (!scan_of(form, scan))
        return false;
    scan_in_use = scan;
    return true;
}

std::size_t filter_block(FilterState& state, Streams& streams,
                         const unsigned char* data, std::size_t size)
{
    const Scan& search = current_scan();
    BlockScan scan = {state, streams, data, 0, state.byte_count};
    std::size_t from = 0;
    for (;;) {
        std::size_t mark = search.find_mark(data, from, size);
        // Between two marks lie only other control bytes; the last one counts.
        std::size_t control = search.find_last_control(data, from, mark);
        if (control != NONE) {
            state.skipping = false;
            empty_record(scan, control + 1);
        }
        if (mark == size)
            break;
        if (data[mark] == SKIP_MARK) {
            state.skipping = true;
            empty_record(scan, mark + 1);
        } else {
            end_record(scan, mark);
            if (streams.out.failed) {
                state.record[0] = '\0';
                state.byte_count = scan.count_before + static_cast<std::uint32_t>(mark + 1);
                return mark + 1;
            }
        }
        from = mark + 1;
    }
    // The run still open at the end of the block carries over to the next.
    // This copy is where a run that straddles two reads is lost or doubled
    // if anything is off; the tests cut blocks at every place for it.
    if (!state.skipping)
        append_text(state, data + scan.run_start, size - scan.run_start);
    *record_end(state) = '\0';
    state.byte_count = scan.count_before + static_cast<std::uint32_t>(size);
    return size;
}
