// SPDX-License-Identifier: MIT
// The record filter and the stream layer, in memory.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "filter.h"
#include "streams.h"
#include "test_support.h"

namespace {

// Records every write as one piece, to check how the bytes were cut.
bool record_write(void* context, const char* data, std::size_t size)
{
    static_cast<std::vector<std::string>*>(context)->emplace_back(data, size);
    return true;
}

TEST(ByteClass, MatchesTheCLocaleClassesForAsciiAndNothingAbove)
{
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        unsigned char expected = 0;
        if (b < 0x80) {
            if (std::iscntrl(b))
                expected |= CLASS_CONTROL;
            if (std::isspace(b))
                expected |= CLASS_SPACE;
            if (std::ispunct(b))
                expected |= CLASS_PUNCTUATION;
            if (std::isprint(b))
                expected |= CLASS_PRINTABLE;
        }
        EXPECT_EQ(expected, byte_class[b]);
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

TEST(ByteCount, WrapsModuloTwoToThe32)
{
    std::vector<char> buffer(RECORD_BUFFER_SIZE);
    FilterState state;
    filter_init(state, buffer.data());
    state.started = true;
    state.byte_count = 4294967295u;
    std::string out, err;
    Streams streams;
    out_init(streams.out, append_to, &out, false);
    streams.err = {append_to, &err};
    filter_step(state, streams, RECORD_SEPARATOR);
    EXPECT_EQ("              0\r", err);
}

TEST(RecordBuffer, RunStopsAtCapacityAndStaysTerminated)
{
    std::vector<char> buffer(RECORD_BUFFER_SIZE, '\x7F');
    FilterState state;
    filter_init(state, buffer.data());
    std::string out, err;
    Streams streams;
    out_init(streams.out, append_to, &out, false);
    streams.err = {append_to, &err};
    filter_step(state, streams, RECORD_SEPARATOR);
    for (std::size_t i = 0; i < RECORD_CAPACITY + 10; ++i)
        filter_step(state, streams, 'x');
    EXPECT_EQ(RECORD_CAPACITY, state.length);
    EXPECT_EQ('\0', buffer[RECORD_BUFFER_SIZE - 1]);
    filter_step(state, streams, RECORD_SEPARATOR);
    ASSERT_TRUE(out_flush(streams.out));
    EXPECT_EQ(std::string(RECORD_CAPACITY, 'x') + "\r\n", out);
}

TEST(OutStream, FullyBufferedWritesWholeBlocksThenTheRestAtFlush)
{
    std::vector<std::string> writes;
    Streams streams;
    out_init(streams.out, record_write, &writes, false);
    std::string text(5000, 'q');
    write_record_line(streams, text.data(), text.size());
    write_record_line(streams, text.data(), text.size());
    ASSERT_EQ(2u, writes.size());
    EXPECT_EQ(4096u, writes[0].size());
    EXPECT_EQ(4096u, writes[1].size());
    ASSERT_TRUE(out_flush(streams.out));
    ASSERT_EQ(3u, writes.size());
    EXPECT_EQ(2 * 5002u - 2 * 4096u, writes[2].size());
    EXPECT_EQ("q\r\n", writes[2].substr(writes[2].size() - 3));
}

TEST(OutStream, LineBufferedWritesEachLineAsItEnds)
{
    std::vector<std::string> writes;
    Streams streams;
    out_init(streams.out, record_write, &writes, true);
    write_record_line(streams, "ab", 2);
    write_record_line(streams, "cde", 3);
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
    write_record_line(streams, "ab", 2);
    write_record_line(streams, "cd", 2);
    EXPECT_TRUE(streams.out.failed);
    EXPECT_FALSE(out_flush(streams.out));
    EXPECT_EQ(1, calls);
}

}  // namespace
