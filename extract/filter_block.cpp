// SPDX-License-Identifier: MIT
// The fast form of the record filter: whole read blocks instead of bytes.
//
// Only record separators and skip marks need handling one by one.  Of the
// other control bytes between two marks, only the last matters: it ends the
// skip state and starts the run that the next mark sees.  So the block is
// searched forward for marks only, like memchr for two values, and from
// each mark backward for the last control byte, which lies just before it
// in text made of lines: the vector forms take it from the very compare
// that found the mark, and search further back only when those bytes hold
// none.  A run is not copied while it grows: it is kept as
// where it starts in the block, and copied into the record buffer only when
// its record ends with bytes 0x80-0xFF to drop, or when the block ends.

#include "filter.h"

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

// The 386 form, for MIRELDOX.COM, is built on every x86 machine, so that
// the tests of the build machine run it too.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define USE_386 1
#endif

namespace {

constexpr std::size_t NONE = ~std::size_t{0};

bool is_mark(unsigned char byte) { return byte == RECORD_SEPARATOR || byte == SKIP_MARK; }
bool is_control(unsigned char byte)
{
    return byte_role[byte] != ROLE_TEXT && byte_role[byte] != ROLE_IGNORED;
}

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

// The first mark in [from, to), or to, and in control the last control
// byte before it, or NONE: the plain form, each search on its own.
template <ScanFunction find_mark, ScanFunction find_last_control>
std::size_t find_mark_and_control(const unsigned char* data, std::size_t from, std::size_t to,
                                  std::size_t& control)
{
    std::size_t mark = find_mark(data, from, to);
    control = find_last_control(data, from, mark);
    return mark;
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

// Control bytes, as controls_in.
AVX2 unsigned controls_in_32(__m256i bytes)
{
    __m256i low = _mm256_cmpeq_epi8(_mm256_subs_epu8(bytes, _mm256_set1_epi8(0x1F)),
                                    _mm256_setzero_si256());
    __m256i del = _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(0x7F));
    return static_cast<unsigned>(_mm256_movemask_epi8(_mm256_or_si256(low, del)));
}

// The mark found at bit of the 32 bytes at chunk: its place, and the last
// control byte before it, from the same bytes where they hold one.
AVX2 __attribute__((always_inline)) inline std::size_t mark_in_chunk(const unsigned char* data, std::size_t from, std::size_t chunk,
                               __m256i bytes, unsigned found, std::size_t& control)
{
    unsigned bit = static_cast<unsigned>(__builtin_ctz(found));
    unsigned before = controls_in_32(bytes) & ((1u << bit) - 1);
    control = before != 0 ? chunk + static_cast<std::size_t>(31 - __builtin_clz(before))
                          : find_last_control_sse2(data, from, chunk);
    return chunk + bit;
}

// As find_mark_sse2, 32 bytes to a compare: the search for marks is most
// of the filter's own time, since marks are a few in every few thousand
// bytes.  The last control byte before the mark lies close to it: it is
// taken from the 32 bytes that hold the mark while they are at hand, and
// only where they hold none searched for further back, in SSE2.
AVX2 std::size_t find_mark_and_control_avx2(const unsigned char* data, std::size_t from,
                                            std::size_t to, std::size_t& control)
{
    const std::size_t start = from;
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
            return mark_in_chunk(data, start, from, a, found, control);
        if (unsigned found = marks_in_32(b))
            return mark_in_chunk(data, start, from + 32, b, found, control);
        if (unsigned found = marks_in_32(c))
            return mark_in_chunk(data, start, from + 64, c, found, control);
        if (unsigned found = marks_in_32(d))
            return mark_in_chunk(data, start, from + 96, d, found, control);
    }
    for (; from + 32 <= to; from += 32) {
        __m256i bytes = load_32(data + from);
        if (unsigned found = marks_in_32(bytes))
            return mark_in_chunk(data, start, from, bytes, found, control);
    }
    std::size_t mark = find_mark_sse2(data, from, to);
    control = find_last_control_sse2(data, start, mark);
    return mark;
}

// The search for marks alone, for the scan table.
AVX2 std::size_t find_mark_avx2(const unsigned char* data, std::size_t from, std::size_t to)
{
    std::size_t control;
    return find_mark_and_control_avx2(data, from, to, control);
}
#undef AVX2
#endif

#if USE_386
// The first byte value in [from, to), or to, by REPNE SCASB: one
// instruction for the whole search, where the byte loop takes five per
// byte.  gcc -m16 code addresses with 32-bit registers, so the DOS build
// gives the instruction the address-size prefix, which makes it take EDI
// and ECX whole; ES is the program's one segment there.
std::size_t find_byte_386(const unsigned char* data, std::size_t from, std::size_t to,
                          unsigned char value)
{
    if (from >= to)
        return to;
    const unsigned char* at = data + from;
    std::size_t left = to - from;
    bool found;
#if defined(QUORVEL_DOS)
    asm volatile("addr32 repne scasb" : "+D"(at), "+c"(left), "=@ccz"(found) : "a"(value) : "memory");
#else
    asm volatile("repne scasb" : "+D"(at), "+c"(left), "=@ccz"(found) : "a"(value) : "memory");
#endif
    // It stops just past the byte that matched.
    return found ? static_cast<std::size_t>(at - data) - 1 : to;
}

// The next separator of the block, found once for all the skip marks
// before it: each skip mark's search then only covers the bytes up to it.
// filter_block searches each block from its start first, which starts
// the block afresh here.
struct SeparatorAhead {
    const unsigned char* data;
    std::size_t from, to;   // the search it answers: from its start on
    std::size_t at;         // the separator, or to
};
SeparatorAhead separator_ahead;

std::size_t find_mark_386(const unsigned char* data, std::size_t from, std::size_t to)
{
    SeparatorAhead& ahead = separator_ahead;
    if (from == 0 || data != ahead.data || to != ahead.to || from < ahead.from || from > ahead.at)
        ahead = {data, from, to, find_byte_386(data, from, to, RECORD_SEPARATOR)};
    return find_byte_386(data, from, ahead.at, SKIP_MARK);
}
#endif

struct Scan {
    ScanForm form;
    ScanFunction find_mark;          // the first mark in [from, to), or to
    // The first mark in [from, to), or to, and the last control byte
    // before it, or NONE.
    std::size_t (*find_mark_and_control)(const unsigned char* data, std::size_t from,
                                         std::size_t to, std::size_t& control);
};

// Every form this build has, each entry named by the instructions it runs:
// the tests prove that the AVX2 entry dies on a CPU without AVX2.
constexpr Scan scans[] = {
    {SCAN_PORTABLE, find_mark_plain, find_mark_and_control<find_mark_plain, find_last_control_plain>},
#if USE_SSE2
    {SCAN_SSE2, find_mark_sse2, find_mark_and_control<find_mark_sse2, find_last_control_sse2>},
#endif
#if USE_AVX2
    {SCAN_AVX2, find_mark_avx2, find_mark_and_control_avx2},
#endif
#if USE_386
    // The last control byte before a mark lies just before it in text made
    // of lines, and is one of 34 values, which a string scan cannot look
    // for at once: the byte loop finds it.
    {SCAN_386, find_mark_386, find_mark_and_control<find_mark_386, find_last_control_plain>},
#endif
};

const Scan* scan_entry(ScanForm form)
{
    for (const Scan& scan : scans) {
        if (scan.form == form)
            return &scan;
    }
    return nullptr;
}

// The scan in use: the fastest form that the CPU has, until a test picks
// another.  It is chosen at the first block, not by a static constructor,
// which the DOS build does not run.
const Scan* scan_in_use = nullptr;

const Scan& current_scan()
{
    if (scan_in_use == nullptr)
        filter_use_scan(fastest_scan_form());
    return *scan_in_use;
}

// One call of filter_block: where the run open in the block starts.
struct BlockPass {
    FilterState& state;
    Streams& streams;
    const unsigned char* data;
    std::size_t run_start;        // where the current run starts in the block
    std::uint32_t count_before;   // the byte count before the block
};

// A new run starts at next, in the block; the one in the record buffer is
// dropped.
void start_run(BlockPass& pass, std::size_t next)
{
    // Most runs never reach the record buffer, which is then empty already.
    if (pass.state.record.length != 0)
        record_empty(pass.state.record);
    pass.run_start = next;
}

// Ends the record at the separator at position at.
void end_record(BlockPass& pass, std::size_t at)
{
    FilterState& state = pass.state;
    if (state.started) {
        const unsigned char* run = pass.data + pass.run_start;
        std::size_t run_size = state.skipping ? 0 : at - pass.run_start;
        char* room = state.record.length == 0 ? out_line_room(pass.streams.out, run_size) : nullptr;
        if (room != nullptr) {
            // The line goes straight into standard output's buffer, its
            // bytes 0x80-0xFF dropped in the same copy.
            std::size_t length = store_text(room, run, run_size);
            if (length > 1)
                out_end_line(pass.streams.out, length);
        } else if (state.record.length == 0 && !has_high_byte(run, run_size)) {
            // The whole line stands in the block as it is.
            std::size_t length = run_size < RECORD_CAPACITY ? run_size : RECORD_CAPACITY;
            if (length > 1)
                out_put_line(pass.streams.out, reinterpret_cast<const char*>(run), length);
        } else {
            record_append(state.record, run, run_size);
            // A line that cannot be brought back whole ends standard
            // output, as a failed write would.
            if (state.record.length > 1 && !record_write_line(state.record, pass.streams.out))
                out_fail(pass.streams.out);
        }
        write_progress_line(pass.streams, pass.count_before + static_cast<std::uint32_t>(at) + 1);
    }
    state.started = true;
    start_run(pass, at + 1);
}

}  // namespace

bool cpu_has_scan(ScanForm form)
{
    switch (form) {
#if USE_AVX2
    case SCAN_AVX2:
        return __builtin_cpu_supports("avx2");
#endif
    default:
        // The other forms need nothing beyond what this build assumes.
        return scan_entry(form) != nullptr;
    }
}

ScanFunction scan_find_mark(ScanForm form)
{
    const Scan* scan = scan_entry(form);
    return scan != nullptr ? scan->find_mark : nullptr;
}

ScanForm fastest_scan_form()
{
    if (cpu_has_scan(SCAN_AVX2))
        return SCAN_AVX2;
    if (cpu_has_scan(SCAN_SSE2))
        return SCAN_SSE2;
#if defined(QUORVEL_DOS)
    // MIRELDOX.COM runs on a 386 or later: its start-up (dos/crt0.S) ends
    // the program on any other CPU.
    return SCAN_386;
#else
    return SCAN_PORTABLE;
#endif
}

bool filter_use_scan(ScanForm form)
{
    if (!cpu_has_scan(form))
        return false;
    scan_in_use = scan_entry(form);
    return true;
}

std::size_t filter_block(FilterState& state, Streams& streams,
                         const unsigned char* data, std::size_t size)
{
    const Scan& scan = current_scan();
    BlockPass pass = {state, streams, data, 0, state.byte_count};
    std::size_t from = 0;
    for (;;) {
        // Between two marks lie only other control bytes; the last one counts.
        std::size_t control;
        std::size_t mark = scan.find_mark_and_control(data, from, size, control);
        if (control != NONE) {
            state.skipping = false;
            start_run(pass, control + 1);
        }
        if (mark == size)
            break;
        if (data[mark] == SKIP_MARK) {
            state.skipping = true;
            start_run(pass, mark + 1);
        } else {
            end_record(pass, mark);
            if (streams.out.failed) {
                state.byte_count = pass.count_before + static_cast<std::uint32_t>(mark + 1);
                return mark + 1;
            }
        }
        from = mark + 1;
    }
    // The run still open at the end of the block carries over to the next.
    // This copy is where a run that straddles two reads is lost or doubled
    // if anything is off; the tests cut blocks at every place for it.
    if (!state.skipping)
        record_append(state.record, data + pass.run_start, size - pass.run_start);
    state.byte_count = pass.count_before + static_cast<std::uint32_t>(size);
    return size;
}
