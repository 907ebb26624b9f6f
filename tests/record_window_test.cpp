// SPDX-License-Identifier: MIT
// The record window of MIRELDOX.COM (16 bytes here) when the XMS driver
// refuses a move: the line that needed it is not written whole, and
// standard output ends as after a failed write, which the program reports
// by its status; a refused move in a run that is never written harms
// nothing.

#include <gtest/gtest.h>

#include <string>

#include "filter.h"
#include "record_window_host.h"
#include "test_support.h"

namespace {

// 40 letters and a byte 0x82: two full windows moved out, then 8
// characters in the window.
const std::string LONG_RUN = "abcdefghijklmnopqrst\x82uvwxyzABCDEFGHIJKLMN";

struct Outcome {
    std::string out;
    bool failed;
};

Outcome filter_with_refused_move(const std::string& input, std::size_t refused)
{
    RecordBuffer record = record_buffer_allocate();
    xms_refuse_move(refused);
    FilterState state;
    filter_init(state, record);
    Outcome outcome;
    std::string err;
    static Streams streams;
    out_init(streams.out, append_to, &outcome.out, false);
    streams.err = {append_to, &err};
    // A byte at a time, so that every run is collected in the record
    // buffer as it straddles the blocks.
    for (std::size_t at = 0; at < input.size() && !streams.out.failed; ++at)
        filter_block(state, streams, reinterpret_cast<const unsigned char*>(input.data()) + at, 1);
    outcome.failed = !out_flush(streams.out);
    xms_refuse_move(~std::size_t{0});
    record_buffer_free(state.record);
    return outcome;
}

TEST(RecordWindow, ARefusedMoveEndsStandardOutputAfterTheLinesBeforeIt)
{
    const std::string input = "\x01" "ab\x01" + LONG_RUN + "\x01" "cd\x01";
    const std::string whole = "ab\r\n" + LONG_RUN.substr(0, 20) + LONG_RUN.substr(21) + "\r\ncd\r\n";
    struct {
        const char* name;
        std::size_t refused;
        std::string out;
        bool failed;
    } cases[] = {
        {"no move refused", ~std::size_t{0}, whole, false},
        {"the first window moved out", 0, "ab\r\n", true},
        {"the window's own text, moved out to write the line", 2, "ab\r\n", true},
        {"the first piece, moved back", 3, "ab\r\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcome = filter_with_refused_move(input, c.refused);
        EXPECT_EQ(c.out, outcome.out);
        EXPECT_EQ(c.failed, outcome.failed);
    }
}

// The driver's handle is a word: every move and the free must name the
// block by all of it, or the driver refuses them and the block stays lost.
TEST(RecordWindow, TheDriversWholeHandleReachesEveryMoveAndTheFree)
{
    const FakeXmsDriver before = fake_xms_driver();
    Outcome outcome = filter_with_refused_move("\x01" + LONG_RUN + "\x01" + LONG_RUN + "\x01", ~std::size_t{0});
    const FakeXmsDriver after = fake_xms_driver();
    const std::string line = LONG_RUN.substr(0, 20) + LONG_RUN.substr(21) + "\r\n";
    EXPECT_EQ(line + line, outcome.out);
    EXPECT_FALSE(outcome.failed);
    EXPECT_EQ(0u, after.wrong_handles - before.wrong_handles);
    // Per line: two windows out, the window's own part out, three pieces back.
    EXPECT_EQ(12u, after.moves - before.moves);
    EXPECT_EQ(1u, after.frees - before.frees);
    EXPECT_FALSE(after.block_held);
}

// A line that fills its last window exactly leaves nothing in the window
// to move out and back: no move of 0 bytes goes to the driver, which may
// refuse it (the stand-in one does).
TEST(RecordWindow, ALineOfWholeWindowsAsksForNoMoveOfNothing)
{
    for (std::size_t length : {16, 32, 48}) {
        SCOPED_TRACE(length);
        const std::string text(length, 'w');
        const FakeXmsDriver before = fake_xms_driver();
        Outcome outcome = filter_with_refused_move("\x01" + text + "\x01", ~std::size_t{0});
        const FakeXmsDriver after = fake_xms_driver();
        EXPECT_EQ(text + "\r\n", outcome.out);
        EXPECT_FALSE(outcome.failed);
        EXPECT_EQ(0u, after.empty_moves - before.empty_moves);
        // Each window out as it fills, and back as the line is written.
        EXPECT_EQ(2 * length / 16, after.moves - before.moves);
    }
}

TEST(RecordWindow, ARefusedMoveInARunThatIsDroppedHarmsTheNextRunNot)
{
    // The CR drops the first long run, whose first window was refused.
    Outcome outcome = filter_with_refused_move("\x01" + LONG_RUN + "\r" + LONG_RUN + "\x01", 0);
    EXPECT_EQ(LONG_RUN.substr(0, 20) + LONG_RUN.substr(21) + "\r\n", outcome.out);
    EXPECT_FALSE(outcome.failed);
}

}  // namespace
