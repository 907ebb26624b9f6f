// SPDX-License-Identifier: MIT
// The fast block filter against the plain one, a filter step per byte.

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

#include "article_generator.h"
#include "filter.h"
#include "filter_compare.h"

namespace {

void expect_same(const FilterRun& run)
{
    std::string differences = compare_block_forms(run);
    EXPECT_EQ("", differences) << "input " << (run.input.size() <= 4096 ? as_literal(run.input) : "(long)");
}

// Bytes drawn mostly from the values that have a role of their own.
std::string random_input(std::mt19937_64& random, std::size_t size)
{
    static const unsigned char alphabet[] = {0x01, 0x07, 0x0D, 0x0A, 0x00, 0x09, 0x1A, 0x7F,
                                             0x1F, 0x20, 0x7E, 0x80, 0xFF, 0x82, 'a', 'b'};
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        unsigned pick = random() % 24;
        c = static_cast<char>(pick < sizeof alphabet ? alphabet[pick] : 'A' + pick);
    }
    return bytes;
}

TEST(FilterBlock, EqualsTheStepFormOnRandomBytesCutAnywhere)
{
    std::mt19937_64 random(1997);
    for (int round = 0; round < 3000; ++round) {
        FilterRun run;
        run.input = random_input(random, random() % 600);
        for (int cut = random() % 6; cut > 0; --cut)
            run.block_sizes.push_back(random() % 200);
        run.line_buffered = random() % 2;
        if (random() % 3 == 0)
            run.out_fails_after = random() % 200;
        expect_same(run);
        // Blocks of one size, each read into the same buffer.
        run.block_sizes.assign(run.input.size() / 64 + 1, 1 + random() % 64);
        run.one_read_block = true;
        expect_same(run);
        if (HasFailure())
            return;
    }
}

TEST(FilterBlock, EqualsTheStepFormOnAGeneratedArchive)
{
    FilterRun run;
    run.input = article_bytes(4u << 20, 7);
    run.block_sizes.assign(run.input.size() / STREAM_BLOCK_SIZE, STREAM_BLOCK_SIZE);
    expect_same(run);
    run.block_sizes.clear();  // one block for the whole file
    expect_same(run);
}

TEST(FilterBlock, EqualsTheStepFormWhereARunOutgrowsTheRecordBuffer)
{
    std::string around_capacity[] = {
        std::string(RECORD_CAPACITY - 1, 'a'), std::string(RECORD_CAPACITY, 'b'),
        std::string(RECORD_CAPACITY + 1, 'c'), std::string(RECORD_CAPACITY + 300, 'd'),
        // High bytes inside: more input bytes than characters kept.
        std::string(RECORD_CAPACITY - 2, 'e') + "\x81\x82\x83" + "fgh",
    };
    for (const std::string& text : around_capacity) {
        FilterRun run;
        run.input = "\x01" + text + "\x01" + "xy\x01" + text;
        expect_same(run);  // one block: the run lies whole in it
        run.block_sizes.assign(run.input.size() / STREAM_BLOCK_SIZE + 1, STREAM_BLOCK_SIZE);
        expect_same(run);
    }
}

// The vector scans step 16, 32 or 128 bytes at a time: one mark, or one
// control byte before a mark, at every place of blocks around those sizes,
// where a step that reads one byte too few or too many would show.
TEST(FilterBlock, EqualsTheStepFormWithOneMarkAtEveryPlaceOfABlock)
{
    for (std::size_t size : {15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 255, 256, 257, 300}) {
        for (std::size_t at = 0; at < size; ++at) {
            for (const char* mark : {"\x01", "\x07", "\x0D"}) {
                FilterRun run;
                run.input = "\x01" + std::string(size, 'a') + "\x01";
                run.input[1 + at] = *mark;
                run.block_sizes = {1, size + 1};  // the long block starts at the text
                expect_same(run);
                if (HasFailure())
                    return;
            }
        }
    }
}

// A skip mark lasts until a control byte other than a separator: cases
// where a skip that a separator ended would let text through.
TEST(FilterBlock, ASkipMarkLastsAcrossSeparatorsInEveryForm)
{
    struct {
        const char* input;
        const char* out;
        const char* err;
    } cases[] = {
        {"\x01\x07" "ab\x01" "cd\x01", "", "              5\r              8\r"},
        {"\x07" "ab\x01" "cd\x01" "ef\x01", "", "              7\r             10\r"},
        {"\x01\x07" "ab\x01" "cd\x0A" "ef\x01", "ef\r\n", "              5\r             11\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(as_literal(c.input));
        StreamBytes plain = reference_streams(c.input);
        EXPECT_EQ(c.out, plain.out);
        EXPECT_EQ(c.err, plain.err);
        FilterRun run;
        run.input = c.input;
        expect_same(run);
        run.block_sizes = {3};  // the separator after the skip mark in a block of its own
        expect_same(run);
    }
}

// The program takes the fastest scan there is, and the comparisons above,
// which try every form, cover the AVX2 one only where the build has it.
TEST(FilterBlock, TheFastestScanOfThisBuildAndCpuIsChosen)
{
#if defined(QUORVEL_PORTABLE_SCAN) || !defined(__SSE2__)
    const ScanForm expected = SCAN_PORTABLE;
#else
    const ScanForm expected = __builtin_cpu_supports("avx2") ? SCAN_AVX2 : SCAN_SSE2;
#endif
    EXPECT_EQ(expected, fastest_scan_form());
}

#if defined(__x86_64__) || defined(__i386__)
// Whether this CPU runs the instructions a scan is named after, asked here
// of the CPU itself rather than of the filter.
bool cpu_runs(ScanForm form)
{
    switch (form) {
    case SCAN_AVX2:
        return __builtin_cpu_supports("avx2");
    case SCAN_SSE2:
        return __builtin_cpu_supports("sse2");
    default:
        return true;
    }
}

// How a search for marks ends in a process of its own: "found" where it
// found the mark, "SIGILL" where the CPU refused an instruction.
std::string run_apart(ScanFunction find_mark)
{
    pid_t child = fork();
    if (child == 0) {
        unsigned char bytes[512];
        std::memset(bytes, 'a', sizeof bytes);
        bytes[300] = RECORD_SEPARATOR;
        _exit(find_mark(bytes, 0, sizeof bytes) == 300 ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return "not run";
    if (WIFSIGNALED(status))
        return WTERMSIG(status) == SIGILL ? "SIGILL" : "signal " + std::to_string(WTERMSIG(status));
    return WEXITSTATUS(status) == 0 ? "found" : "wrong place";
}

// Each entry of the scan table is the form it names: no two share a
// search, and on a CPU without an entry's instructions (as under qemu with
// an older CPU model, scripts/test-cpu-models.sh) calling it ends the
// process with SIGILL, while the forms the CPU has find the mark.  The
// filter itself must never choose such a form.
TEST(ScanTable, EachFormRunsTheInstructionsItIsNamedAfter)
{
    const ScanForm forms[] = {SCAN_PORTABLE, SCAN_SSE2, SCAN_AVX2, SCAN_386};
    for (ScanForm form : forms) {
        SCOPED_TRACE(form);
        ScanFunction find_mark = scan_find_mark(form);
        if (find_mark == nullptr)
            continue;
        for (ScanForm other : forms) {
            if (other != form) {
                EXPECT_NE(find_mark, scan_find_mark(other)) << "form " << other;
            }
        }
        EXPECT_EQ(cpu_runs(form), cpu_has_scan(form));
        EXPECT_EQ(cpu_runs(form) ? "found" : "SIGILL", run_apart(find_mark));
    }
}
#endif

}  // namespace
