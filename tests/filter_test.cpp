// SPDX-License-Identifier: MIT
// The record filter and the stream layer, in memory.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "filter.h"
#include "filter_steps.h"
#include "streams.h"
#include "test_support.h"

namespace {

// Records every write as one piece, to check how the bytes were cut.
bool record_write(void* context, const char* data, std::size_t size)
{
    static_cast<std::vector<std::string>*>(context)->emplace_back(data, size);
    return true;
}

// The roles follow the C locale's classes: control bytes end a run,
// printable ones join it, and no byte from 0x80 up is either.
TEST(ByteRole, MatchesTheCLocaleClassesForAsciiAndNothingAbove)
{
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        ByteRole expected = ROLE_IGNORED;
        if (b == 0x01)
            expected = ROLE_SEPARATOR;
        else if (b == 0x07)
            expected = ROLE_SKIP_MARK;
        else if (b < 0x80 && std::iscntrl(b))
            expected = ROLE_CONTROL;
        else if (b < 0x80 && std::isprint(b))
            expected = ROLE_TEXT;
        EXPECT_EQ(expected, byte_role[b]);
    }
}

// Every state of the filter against every byte role: what happens to the
// record buffer, what each stream gets, and the state that follows.  The
// buffer holds "ab" going in wherever the skip is off (under a skip it is
// always empty), and the count is 41 before the byte.
TEST(FilterStep, FollowsTheStateTableForEveryStateAndRole)
{
    struct {
        bool started, skipping;
        unsigned char byte;
        const char* record;     // after the byte
        const char* out;
        const char* err;
        bool next_started, next_skipping;
    } rows[] = {
        // Not started, skip off.
        {false, false, 0x01, "", "", "", true, false},
        {false, false, 0x07, "", "", "", false, true},
        {false, false, 0x0A, "", "", "", false, false},
        {false, false, 'c', "abc", "", "", false, false},
        {false, false, 0x82, "ab", "", "", false, false},
        // Not started, skip on: a separator keeps the skip.
        {false, true, 0x01, "", "", "", true, true},
        {false, true, 0x07, "", "", "", false, true},
        {false, true, 0x0A, "", "", "", false, false},
        {false, true, 'c', "", "", "", false, true},
        {false, true, 0x82, "", "", "", false, true},
        // Started, skip off.
        {true, false, 0x01, "", "ab\r\n", "             42\r", true, false},
        {true, false, 0x07, "", "", "", true, true},
        {true, false, 0x0A, "", "", "", true, false},
        {true, false, 'c', "abc", "", "", true, false},
        {true, false, 0x82, "ab", "", "", true, false},
        // Started, skip on: a separator writes only the count, and keeps the skip.
        {true, true, 0x01, "", "", "             42\r", true, true},
        {true, true, 0x07, "", "", "", true, true},
        {true, true, 0x0A, "", "", "", true, false},
        {true, true, 'c', "", "", "", true, true},
        {true, true, 0x82, "", "", "", true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "started " << row.started << ", skipping " << row.skipping
                                        << ", byte 0x" << std::hex << int{row.byte});
        FilterState state;
        filter_init(state, record_buffer_allocate());
        if (!row.skipping)
            record_append(state.record, reinterpret_cast<const unsigned char*>("ab"), 2);
        state.started = row.started;
        state.skipping = row.skipping;
        state.byte_count = 41;
        std::string out, err;
        Streams streams;
        out_init(streams.out, append_to, &out, false);
        streams.err = {append_to, &err};
        filter_step(state, streams, row.byte);
        ASSERT_TRUE(out_flush(streams.out));
        EXPECT_EQ(row.record, std::string(state.record.window));
        EXPECT_EQ(std::strlen(row.record), state.record.length);
        EXPECT_EQ(row.out, out);
        EXPECT_EQ(row.err, err);
        EXPECT_EQ(row.next_started, state.started);
        EXPECT_EQ(row.next_skipping, state.skipping);
        EXPECT_EQ(42u, state.byte_count);
        record_buffer_free(state.record);
    }
}

TEST(ProgressLine, IsTheCountRightAlignedInFifteenThenCarriageReturn)
{
    struct {
        std::uint32_t count;
        const char* line;
    } cases[] = {
        {0, "              0\r"},
        {7, "              7\r"},
        {1048576, "        1048576\r"},
        {4294967295u, "     4294967295\r"},
    };
    for (const auto& c : cases) {
        char line[PROGRESS_LINE_SIZE];
        format_progress_line(c.count, line);
        EXPECT_EQ(std::string(c.line), std::string(line, sizeof line));
    }
}

// The plain form of the progress line, a digit at a time.
std::string plain_progress_line(std::uint32_t count)
{
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + count % 10));
        count /= 10;
    } while (count != 0);
    return std::string(PROGRESS_LINE_SIZE - 1 - digits.size(), ' ') + digits + "\r";
}

TEST(ProgressLine, EqualsThePlainFormAtEveryNumberOfDigitsAndOnSeededCounts)
{
    std::vector<std::uint32_t> counts = {0, 4294967295u};
    for (std::uint64_t power = 1; power <= 4294967295u; power *= 10) {
        for (std::uint64_t near : {power - 1, power, power + 1, 2 * power, 99 * power / 10})
            counts.push_back(static_cast<std::uint32_t>(near));
    }
    std::mt19937 random(1997);
    for (int i = 0; i < 100000; ++i)
        counts.push_back(static_cast<std::uint32_t>(random()) >> (random() % 32));
    for (std::uint32_t count : counts) {
        char line[PROGRESS_LINE_SIZE];
        format_progress_line(count, line);
        ASSERT_EQ(plain_progress_line(count), std::string(line, sizeof line)) << count;
    }
}

TEST(ByteCount, WrapsModuloTwoToThe32)
{
    FilterState state;
    filter_init(state, record_buffer_allocate());
    state.started = true;
    state.byte_count = 4294967295u;
    std::string out, err;
    Streams streams;
    out_init(streams.out, append_to, &out, false);
    streams.err = {append_to, &err};
    filter_step(state, streams, RECORD_SEPARATOR);
    EXPECT_EQ("              0\r", err);
    record_buffer_free(state.record);
}

TEST(RecordBuffer, RunStopsAtCapacityAndStaysTerminated)
{
    FilterState state;
    filter_init(state, record_buffer_allocate());
    std::memset(state.record.window, '\x7F', RECORD_BUFFER_SIZE);
    std::string out, err;
    Streams streams;
    out_init(streams.out, append_to, &out, false);
    streams.err = {append_to, &err};
    filter_step(state, streams, RECORD_SEPARATOR);
    for (std::size_t i = 0; i < RECORD_CAPACITY + 10; ++i)
        filter_step(state, streams, 'x');
    EXPECT_EQ(RECORD_CAPACITY, state.record.length);
    EXPECT_EQ('\0', state.record.window[RECORD_BUFFER_SIZE - 1]);
    filter_step(state, streams, RECORD_SEPARATOR);
    ASSERT_TRUE(out_flush(streams.out));
    EXPECT_EQ(std::string(RECORD_CAPACITY, 'x') + "\r\n", out);
    record_buffer_free(state.record);
}

TEST(OutStream, FullyBufferedWritesWholeBlocksThenTheRestAtFlush)
{
    std::vector<std::string> writes;
    Streams streams;
    out_init(streams.out, record_write, &writes, false);
    std::string text(5000, 'q');
    out_put_line(streams.out, text.data(), text.size());
    out_put_line(streams.out, text.data(), text.size());
    ASSERT_EQ(2u, writes.size());
    EXPECT_EQ(4096u, writes[0].size());
    EXPECT_EQ(4096u, writes[1].size());
    ASSERT_TRUE(out_flush(streams.out));
    ASSERT_EQ(3u, writes.size());
    EXPECT_EQ(2 * 5002u - 2 * 4096u, writes[2].size());
    EXPECT_EQ("q\r\n", writes[2].substr(writes[2].size() - 3));
}

// A line, or its line end, that ends short of the block, at its end or
// past it, after a buffer filled up to its last byte or less: each block
// is written as it fills and no sooner, as byte by byte.
TEST(OutStream, ALineAroundTheBlocksEndFillsItAndGoesOutWhole)
{
    for (std::size_t first : {0, 1, 100, 4000, 4093, 4094, 4095}) {
        std::vector<std::size_t> lengths = {0, 1, 2, 3};
        const std::size_t room = STREAM_BLOCK_SIZE - first;
        for (std::size_t near = room < 4 ? 0 : room - 4; near <= room + 2; ++near)
            lengths.push_back(near);
        for (std::size_t length : lengths) {
            SCOPED_TRACE(std::to_string(first) + " then " + std::to_string(length));
            std::vector<std::string> writes;
            Streams streams;
            out_init(streams.out, record_write, &writes, false);
            std::string before(first, 'a'), line(length, 'b');
            out_put(streams.out, before.data(), before.size());
            out_put_line(streams.out, line.data(), line.size());
            const std::string expected = before + line + "\r\n";
            const std::size_t blocks = expected.size() / STREAM_BLOCK_SIZE;
            ASSERT_EQ(blocks, writes.size());
            ASSERT_TRUE(out_flush(streams.out));
            std::string written;
            for (std::size_t i = 0; i < writes.size(); ++i) {
                if (i < blocks) {
                    EXPECT_EQ(STREAM_BLOCK_SIZE, writes[i].size());
                }
                written += writes[i];
            }
            EXPECT_EQ(expected, written);
        }
    }
}

TEST(OutStream, LineBufferedWritesEachLineAsItEnds)
{
    std::vector<std::string> writes;
    Streams streams;
    out_init(streams.out, record_write, &writes, true);
    out_put_line(streams.out, "ab", 2);
    out_put_line(streams.out, "cde", 3);
    EXPECT_EQ((std::vector<std::string>{"ab\r\n", "cde\r\n"}), writes);
    ASSERT_TRUE(out_flush(streams.out));
    EXPECT_EQ(2u, writes.size());
}

TEST(OutStream, FailedWriteIsKeptAndLaterBytesAreDropped)
{
    int calls = 0;
    Streams streams;
    out_init(
        streams.out,
        [](void* context, const char*, std::size_t) {
            ++*static_cast<int*>(context);
            return false;
        },
        &calls, true);
    out_put_line(streams.out, "ab", 2);
    out_put_line(streams.out, "cd", 2);
    EXPECT_TRUE(streams.out.failed);
    EXPECT_FALSE(out_flush(streams.out));
    EXPECT_EQ(1, calls);
}

}  // namespace
