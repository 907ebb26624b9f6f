// SPDX-License-Identifier: MIT
// MIRELDOX as a user runs it: a real process with real files, pipes and a
// pseudo-terminal, every stream checked to the byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <regex>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "article_generator.h"
#include "filter_compare.h"
#include "mireldox_cases.h"
#include "platform.h"
#include "process.h"
#include "test_support.h"

namespace {

// Whether the program runs through a wrapper, such as Wine or an emulator of
// another architecture (qemu-user), not as itself.
bool wrapped()
{
    return program_command("MIRELDOX_COMMAND", MIRELDOX_PATH).size() > 1;
}

// Whether the program is a Windows one (MIRELDOX.exe under Wine): it meets
// no POSIX signals and no non-blocking pipes.
bool windows_program()
{
    const std::string program = program_command("MIRELDOX_COMMAND", MIRELDOX_PATH).back();
    const std::string suffix = ".exe";
    return program.size() >= suffix.size() &&
           program.compare(program.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// What the terminal received from the program.  Wine's console host hides
// the terminal's cursor while it draws each write, and shows it again.
std::string terminal_text(std::string bytes)
{
    if (!windows_program())
        return bytes;
    for (const char* wrapping : {"\033[?25l", "\033[?25h"}) {
        for (std::size_t at; (at = bytes.find(wrapping)) != std::string::npos;)
            bytes.erase(at, std::strlen(wrapping));
    }
    return bytes;
}

std::vector<std::string> mireldox(std::vector<std::string> args = {})
{
    std::vector<std::string> argv = program_command("MIRELDOX_COMMAND", MIRELDOX_PATH);
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

class MireldoxTest : public ::testing::Test {
protected:
    void SetUp() override { dir = make_temp_dir(); }
    void TearDown() override { remove_tree(dir); }

    std::string article(const std::string& bytes, const std::string& name = "ARTICLES.ART")
    {
        std::string path = dir + "/" + name;
        write_file(path, bytes);
        return path;
    }

    std::string dir;
};

// Every row of the table of cases, each in a folder of its own that the
// program is started in.
TEST_F(MireldoxTest, EachCaseGivesItsBytesAndStatus)
{
    int number = 0;
    for (const ProgramCase& c : program_cases()) {
        if (windows_program() && (c.not_on & NOT_ON_WINDOWS) != 0)
            continue;
        SCOPED_TRACE(c.name);
        ProcessOptions in_folder;
        in_folder.working_directory = dir + "/case" + std::to_string(number++);
        ASSERT_EQ(0, mkdir(in_folder.working_directory.c_str(), 0700));
        for (const CaseFile& file : c.files) {
            const std::string path = in_folder.working_directory + "/" + file.name;
            if (file.folder)
                ASSERT_EQ(0, mkdir(path.c_str(), 0700));
            else
                write_file(path, file.bytes);
        }
        ProcessResult run = run_process(mireldox(c.args), in_folder);
        EXPECT_EQ(c.status, run.status);
        EXPECT_SAME_BYTES(c.out, run.out);
        EXPECT_SAME_BYTES(c.err, run.err);
    }
}

// File names in many scripts, each file holding a record of its own.  On
// Windows the name must reach the open as it stands: through the ANSI code
// page a name it cannot hold fails to open, and a look-alike ("best fit")
// may name another file, such as the decoys here.  The Unix argv that Wine
// is given is UTF-8, which it turns into the wide command line.
TEST_F(MireldoxTest, AnyFileNameOpensExactlyThatFile)
{
    ASSERT_EQ(0, mkdir((dir + "/a").c_str(), 0700));
    ASSERT_EQ(0, mkdir((dir + "/sub").c_str(), 0700));
    struct Case {
        const char* name;   // under dir
        const char* decoy;  // its look-alike through code page 1252, or ""
    } cases[] = {
        {"記事.ART", ""},                   // Japanese
        {"Привет.art", ""},               // Cyrillic
        {"Łódź.art", "Lódz.art"},         // Polish
        {"Ωmega.art", ""},                // Greek
        {"ｶﾀｶﾅ.art", ""},                 // half-width katakana
        {"ｃａｆｅ.art", "cafe.art"},         // full-width Latin
        {"😀.art", ""},                    // emoji, a surrogate pair
        {"a＼b.art", "a/b.art"},           // a\b.art through 1252: a/b.art
        {"sub/．．＼x.art", "x.art"},        // ..\x.art through 1252: x.art
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = "Named" + std::to_string(++number);
        std::string path = article("\x01" + text + "\x01", c.name);
        if (*c.decoy != '\0')
            article("\x01" "Decoy\x01", c.decoy);
        ProcessResult run = run_process(mireldox({path}));
        EXPECT_EQ(0, run.status);
        EXPECT_BYTES(text + "\r\n", run.out);
        EXPECT_BYTES(progress(static_cast<std::uint32_t>(text.size() + 2)), run.err);
    }
}

// A name that does not exist gives 1 in any script, even where its
// look-alike does.
TEST_F(MireldoxTest, AMissingNameInAnyScriptGivesStatusOne)
{
    article("\x01" "Decoy\x01", "cafe.art");
    article("\x01" "Decoy\x01", "Lódz.art");
    article("\x01" "Decoy\x01", "x.art");
    ASSERT_EQ(0, mkdir((dir + "/sub").c_str(), 0700));
    for (const char* name : {"記事.ART", "Нет.art", "Łódź.art", "Ωmega.art", "ｶﾅ.art", "ｃａｆｅ.art",
                             "😀.art", "sub/．．＼x.art"}) {
        SCOPED_TRACE(name);
        ProcessResult run = run_process(mireldox({dir + "/" + name}));
        EXPECT_EQ(1, run.status);
        EXPECT_BYTES("", run.out);
        EXPECT_BYTES("", run.err);
    }
}

TEST_F(MireldoxTest, FullDiskOnStandardOutputGivesStatusThree)
{
    std::string path = article(from_hex("01 48 65 6C 6C 6F 01"));
    ProcessOptions to_full;
    to_full.stdout_path = "/dev/full";
    ProcessResult run = run_process(mireldox({path}), to_full);
    // The failure shows only at the final flush here.
    EXPECT_EQ(3, run.status);
    EXPECT_BYTES(progress(7), run.err);
}

TEST_F(MireldoxTest, FailedWriteMidFileStopsTheRunAndKeepsEarlierRecords)
{
    // Records of growing length, so that lines cross many 4,096-byte blocks.
    const HeadedRecords records = headed_records(40, 100, 3000, 20260817);
    std::string path = article(records.bytes);
    ProcessOptions limited;
    limited.stdout_path = dir + "/out.txt";
    limited.file_size_limit = 2 * 4096;
    // The program makes a write past the limit fail instead of being killed
    // for it; Wine, a process of its own around the Windows program, does not.
    if (windows_program())
        limited.ignored_signals = {SIGXFSZ};
    ProcessResult run = run_process(mireldox({path}), limited);
    EXPECT_EQ(3, run.status);
    std::string written = read_file(limited.stdout_path);
    EXPECT_EQ(records.lines.substr(0, 2 * 4096), written);
    // Reading stopped at the record whose line could not be written.
    EXPECT_LT(run.err.size(), records.separators.size() * 16);
    EXPECT_EQ(0u, run.err.size() % 16) << to_hex(run.err);
}

TEST_F(MireldoxTest, BothStreamsToOneFileInterleaveByTheBufferingRules)
{
    // Records of growing length, so that lines cross many 4,096-byte blocks.
    const HeadedRecords records = headed_records(40, 100, 3000, 20260817);
    const std::string& lines = records.lines;
    std::string path = article(records.bytes);
    ASSERT_GT(lines.size(), 10 * 4096u);

    // Standard output reaches the file in whole 4,096-byte blocks as its
    // buffer fills, the rest at exit; each progress line is written at once,
    // after its record line has entered the buffer.
    std::string expected;
    std::string pending;
    std::size_t line_start = 0;
    for (std::uint32_t separator : records.separators) {
        std::size_t line_end = lines.find("\r\n", line_start) + 2;
        pending += lines.substr(line_start, line_end - line_start);
        line_start = line_end;
        while (pending.size() >= 4096) {
            expected += pending.substr(0, 4096);
            pending.erase(0, 4096);
        }
        expected += progress(separator);
    }
    expected += pending;

    ProcessOptions combined;
    combined.stdout_path = dir + "/out.txt";
    combined.err_to_out = true;
    ProcessResult run = run_process(mireldox({path}), combined);
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("", first_difference(expected, read_file(combined.stdout_path)));
}

// A record line that leaves the buffer one byte short of a full block is
// not written yet: it follows its progress line into the file at the exit.
TEST_F(MireldoxTest, ARecordLineOneByteShortOfABlockWaitsForTheExit)
{
    const std::string text(4093, 'a');
    ProcessOptions combined;
    combined.stdout_path = dir + "/out.txt";
    combined.err_to_out = true;
    ProcessResult run = run_process(mireldox({article("\x01" + text + "\x01")}), combined);
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("", first_difference(progress(4095) + text + "\r\n", read_file(combined.stdout_path)));
}

// A sparse file of more than 4 GiB: a record at each end, a hole between
// that takes no room on the disc.  A 32-bit build reads it to its end as a
// 64-bit one does, and the counts past 4 GiB wrap at 2^32.
TEST_F(MireldoxTest, AFileOverFourGibibytesIsReadToItsEndAndItsCountWraps)
{
    const std::string head = "\x01Hello\x01";
    const std::string tail = "\x01World\x01";
    const std::uint64_t tail_start = (std::uint64_t{1} << 32) + 100;
    std::string path = dir + "/LARGE.ART";
    write_file(path, head);
    ASSERT_EQ(0, truncate(path.c_str(), static_cast<off_t>(tail_start)));
    int file = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(file, 0);
    ASSERT_EQ(static_cast<ssize_t>(tail.size()),
              pwrite(file, tail.data(), tail.size(), static_cast<off_t>(tail_start)));
    struct stat info;
    ASSERT_EQ(0, fstat(file, &info));
    close(file);
    if (static_cast<std::uint64_t>(info.st_blocks) * 512 > (std::uint64_t{1} << 20))
        GTEST_SKIP() << "this file system has no sparse files";

    ProcessResult run = run_process(mireldox({path}));
    EXPECT_EQ(0, run.status);
    EXPECT_BYTES("Hello\r\nWorld\r\n", run.out);
    const std::uint64_t separators[] = {head.size(), tail_start + 1, tail_start + tail.size()};
    std::string counts;
    for (std::uint64_t separator : separators)
        counts += progress(static_cast<std::uint32_t>(separator));
    EXPECT_BYTES(counts, run.err);
    EXPECT_EQ(progress(101), run.err.substr(16, 16));
}

TEST_F(MireldoxTest, RecordBufferThatCannotBeAllocatedGivesStatusTwo)
{
#if defined(__SANITIZE_ADDRESS__) || defined(QUORVEL_SANITIZED)
    GTEST_SKIP() << "the sanitizer runtime reserves more address space than any limit here";
#endif
    if (wrapped())
        GTEST_SKIP() << "the wrapper itself needs more address space than any limit here";
    std::string path = article(from_hex("01 48 65 6C 6C 6F 01"));
    // Raise the address-space limit step by step: the program first fails to
    // load at all, then loads but cannot have its record buffer, then runs.
    bool saw_status_two = false;
    for (rlim_t limit = 1 << 20; limit < (256u << 20); limit += 128 << 10) {
        ProcessOptions limited;
        limited.address_space_limit = limit;
        ProcessResult run = run_process(mireldox({path}), limited);
        if (run.status == 2) {
            saw_status_two = true;
            EXPECT_EQ("", run.out);
            EXPECT_EQ("", run.err);
        }
        if (run.status == 0) {
            EXPECT_BYTES("Hello\r\n", run.out);
            break;
        }
    }
    EXPECT_TRUE(saw_status_two);
}

// On a terminal, standard output is line-buffered: each record line reaches
// the terminal before the progress line of its separator.
TEST_F(MireldoxTest, OnATerminalEachRecordLineArrivesBeforeItsProgressLine)
{
    std::string path = article(from_hex("01 48 65 6C 6C 6F 01 57 6F 72 6C 64 01 01 41 42 01"));
    ProcessResult run = run_on_terminal(mireldox({path}), true);
    EXPECT_EQ(0, run.status);
    EXPECT_BYTES("Hello\r\n" + progress(7) + "World\r\n" + progress(13) + progress(14) +
                     "AB\r\n" + progress(17),
                 terminal_text(run.terminal));
}

// Many short records, so that each stream carries far more than a pipe holds.
std::string many_records(int count)
{
    return headed_records(count, 2, 60, 20261220).bytes;
}

constexpr std::size_t PIPE_CAPACITY = 65536;
constexpr std::size_t UNLIMITED = ~std::size_t{0};

TEST_F(MireldoxTest, AClosedErrorStreamIsIgnoredAndAClosedStandardOutputGivesStatusThree)
{
    std::string path = article(many_records(10000));
    ProcessResult normal = run_process(mireldox({path}));
    ASSERT_EQ(0, normal.status);
    // More than a pipe holds beyond what is read, so the program is still
    // writing to each pipe when it is closed.
    ASSERT_GT(normal.out.size(), 2 * PIPE_CAPACITY);
    ASSERT_GT(normal.err.size(), 2 * PIPE_CAPACITY);
    struct Case {
        const char* name;
        std::size_t out_limit;
        std::size_t err_limit;
        int status;
    } cases[] = {
        {"error stream closed after a few bytes", UNLIMITED, 40, 0},
        {"error stream closed at once", UNLIMITED, 0, 0},
        {"both closed after a few bytes", 100, 40, 3},
        {"standard output closed after a few bytes", 100, UNLIMITED, 3},
        {"standard output closed at once", 0, UNLIMITED, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessOptions closing;
        closing.out_read_limit = c.out_limit;
        closing.err_read_limit = c.err_limit;
        ProcessResult run = run_process(mireldox({path}), closing);
        EXPECT_EQ(c.status, run.status);
        if (c.out_limit == UNLIMITED) {
            EXPECT_EQ("", first_difference(normal.out, run.out));
        } else {
            EXPECT_BYTES(normal.out.substr(0, c.out_limit), run.out);
        }
        if (c.err_limit != UNLIMITED) {
            EXPECT_BYTES(normal.err.substr(0, c.err_limit), run.err);
        } else {
            // The run stopped at the record whose line could not be written.
            EXPECT_LT(run.err.size(), normal.err.size());
            EXPECT_EQ("", first_difference(normal.err.substr(0, run.err.size()), run.err));
        }
    }
}

TEST_F(MireldoxTest, TheBannerToAClosedErrorStreamStillGivesStatusZero)
{
    ProcessOptions closed;
    closed.err_read_limit = 0;
    ProcessResult run = run_process(mireldox(), closed);
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("", run.out);
}

TEST_F(MireldoxTest, NonBlockingPipesReadSlowlyGetEveryByteOfBothStreams)
{
    if (windows_program())
        GTEST_SKIP() << "non-blocking pipes are a POSIX parent's doing";
    std::string path = article(many_records(10000));
    ProcessResult normal = run_process(mireldox({path}));
    ASSERT_EQ(0, normal.status);
    ProcessOptions slow;
    slow.nonblocking_pipes = true;
    slow.read_slowly = true;
    ProcessResult run = run_process(mireldox({path}), slow);
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("", first_difference(normal.out, run.out));
    EXPECT_EQ("", first_difference(normal.err, run.err));
}

// Writes all the bytes into the FIFO, then waits until the program has read
// them all out of it.
void feed_and_wait_until_read(int fifo, const std::string& bytes)
{
    ASSERT_EQ(static_cast<ssize_t>(bytes.size()), write(fifo, bytes.data(), bytes.size()));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (int unread = 1; unread > 0;) {
        ASSERT_EQ(0, ioctl(fifo, FIONREAD, &unread));
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the program never read its input";
        if (unread > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The input that a stop signal follows: it ends inside a record, and some of
// the records it finishes are still in the program's buffer when it comes.
const std::string& input_before_stop()
{
    static const std::string fed = [] {
        std::string bytes = many_records(600);
        return bytes.substr(0, bytes.size() * 3 / 4);
    }();
    return fed;
}

TEST_F(MireldoxTest, AStopSignalWritesEveryFinishedRecordAndEndsAsTheSignalWould)
{
    if (windows_program())
        GTEST_SKIP() << "POSIX signals";
    const std::string& fed = input_before_stop();
    // Three pieces, the last one ending inside a record.
    const std::size_t cuts[] = {0, 7001, 13002, fed.size()};
    ASSERT_NE('\x01', fed.back());
    const StreamBytes expected = reference_streams(fed);
    ASSERT_GT(expected.out.size(), 4096u);
    ASSERT_NE(0u, expected.out.size() % 4096);

    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        std::string fifo = dir + "/ARTICLES." + std::to_string(signal);
        ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
        // Opened for writing and reading here, so that the program's open
        // does not wait for a writer and its reads never reach an end.
        int feed = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(feed, 0);
        ProcessOptions to_file;
        to_file.stdout_path = dir + "/out.txt";
        RunningProcess running = start_process(mireldox({fifo}), to_file);
        for (int piece = 0; piece < 3; ++piece)
            feed_and_wait_until_read(feed, fed.substr(cuts[piece], cuts[piece + 1] - cuts[piece]));
        // The program now waits in a read for more.
        kill(running.pid, signal);
        ProcessResult run = wait_process(running);
        close(feed);
        EXPECT_EQ(128 + signal, run.status);
        EXPECT_EQ(signal, run.signal) << "ended with status " << run.status << ", not by the signal";
        EXPECT_EQ("", first_difference(expected.out, read_file(to_file.stdout_path)));
        EXPECT_BYTES(expected.err, run.err);
    }
}

// Started with SIGHUP ignored, as under nohup, the program leaves it
// ignored: a hangup while it waits for input does not end the run.
TEST_F(MireldoxTest, AStopSignalIgnoredFromTheStartStaysIgnored)
{
    if (windows_program())
        GTEST_SKIP() << "POSIX signals";
    std::string fifo = dir + "/ARTICLES.ART";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    int feed = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(feed, 0);
    ProcessOptions under_nohup;
    under_nohup.ignored_signals = {SIGHUP};
    RunningProcess running = start_process(mireldox({fifo}), under_nohup);
    feed_and_wait_until_read(feed, from_hex("01 61 62 01"));
    kill(running.pid, SIGHUP);
    // The last writer's close ends the input once the rest has been read.
    const std::string rest = from_hex("63 64 01");
    EXPECT_EQ(static_cast<ssize_t>(rest.size()), write(feed, rest.data(), rest.size()));
    close(feed);
    ProcessResult run = wait_process(running);
    EXPECT_EQ(0, run.status);
    EXPECT_BYTES("ab\r\ncd\r\n", run.out);
    EXPECT_BYTES(progress(4) + progress(7), run.err);
}

// Standard output is a pipe that is never read: the program is still
// writing its records when the stop signals come, and the second one ends
// it at once.
TEST_F(MireldoxTest, ASecondStopSignalWhileTheRecordsAreWrittenEndsTheProgramAtOnce)
{
    if (windows_program())
        GTEST_SKIP() << "POSIX signals";
    RunningProcess running = start_process(mireldox({article(many_records(10000))}));
    // Once the pipe is full, the program waits in a write that never ends.
    const int capacity = fcntl(running.out_pipe[0], F_GETPIPE_SZ);
    ASSERT_GT(capacity, 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (int unread = 0; unread < capacity;) {
        ASSERT_EQ(0, ioctl(running.out_pipe[0], FIONREAD, &unread));
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the pipe never filled";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // SIGINT first: were both pending at once, the lower number would be
    // taken first all the same, so SIGTERM is always the second.
    kill(running.pid, SIGINT);
    kill(running.pid, SIGTERM);
    bool ended = wait_unread(running, std::chrono::seconds(30));
    ProcessResult run = wait_process(running);
    EXPECT_TRUE(ended) << "still writing 30 s after the second signal";
    EXPECT_EQ(SIGTERM, run.signal) << "status " << run.status;
}

// Windows: ctrl_c_probe.exe, built beside MIRELDOX.exe, runs the program on
// its console, on a pipe that holds the input and then waits for more, and
// presses Ctrl-C or Ctrl-Break once the program has written err_bytes bytes
// of progress.  Its own output says how the program ended; empty when there
// is no such probe.
ProcessResult run_ctrl_c_probe(const std::string& event, const std::string& input,
                               const std::string& out, std::size_t err_bytes)
{
    std::vector<std::string> probe = mireldox();
    const std::string program = probe.back();
    const std::string name = "MIRELDOX.exe";
    if (!wrapped() || program.size() < name.size() ||
        program.compare(program.size() - name.size(), name.size(), name) != 0)
        return {};
    probe.back() = program.substr(0, program.size() - name.size()) + "ctrl_c_probe.exe";
    if (access(probe.back().c_str(), F_OK) != 0)
        return {};
    std::string windows_program = "Z:" + program;
    std::replace(windows_program.begin(), windows_program.end(), '/', '\\');
    probe.insert(probe.end(), {event, input, out, std::to_string(err_bytes), windows_program});
    return run_on_terminal(probe, false);
}

#define SKIP_WITHOUT_CONSOLE_EVENT(run)                                          \
    do {                                                                         \
        if ((run).out.empty())                                                   \
            GTEST_SKIP() << "Windows console events, through ctrl_c_probe.exe";  \
        if ((run).out.rfind("cannot send the event", 0) == 0)                    \
            GTEST_SKIP() << "this console does not send the event: " << (run).out; \
    } while (false)

// The status of a process that the console's Ctrl-C ended.
const std::string CTRL_C_EXIT = "exit code C000013A\r\n";

void expect_event_writes_every_finished_record(const char* event, const std::string& input,
                                               const std::string& out)
{
    const StreamBytes expected = reference_streams(input_before_stop());
    ProcessResult run = run_ctrl_c_probe(event, input, out, expected.err.size());
    SKIP_WITHOUT_CONSOLE_EVENT(run);
    EXPECT_EQ(CTRL_C_EXIT, run.out);
    EXPECT_EQ("", first_difference(expected.out, read_file(out)));
    EXPECT_BYTES(expected.err, run.err);
}

TEST_F(MireldoxTest, CtrlCWritesEveryFinishedRecordAndEndsAsCtrlCWould)
{
    expect_event_writes_every_finished_record("c", article(input_before_stop()), dir + "/out.txt");
}

// Skipped under Wine 8, which does not send Ctrl-Break.
TEST_F(MireldoxTest, CtrlBreakWritesEveryFinishedRecordAndEndsAsCtrlCWould)
{
    expect_event_writes_every_finished_record("break", article(input_before_stop()),
                                              dir + "/out.txt");
}

// Standard output is a pipe that is never read: the program is still
// writing its records when the second Ctrl-C comes.
TEST_F(MireldoxTest, ASecondCtrlCWhileTheRecordsAreWrittenEndsTheProgramAtOnce)
{
    const StreamBytes expected = reference_streams(input_before_stop());
    ProcessResult run = run_ctrl_c_probe("c-twice", article(input_before_stop()), "-", 16);
    SKIP_WITHOUT_CONSOLE_EVENT(run);
    EXPECT_EQ(CTRL_C_EXIT, run.out);
    EXPECT_EQ(expected.err.substr(0, run.err.size()), run.err);
}

// Letters, with the given bytes put in at the given places.
struct PlacedByte {
    std::size_t at;
    char byte;
};

std::string letters_with(std::size_t size, const std::vector<PlacedByte>& placed)
{
    std::string bytes(size, 'a');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>('a' + i / 7 % 26);
    for (const PlacedByte& p : placed)
        bytes[p.at] = p.byte;
    return bytes;
}

// The article file is read in blocks of ARTICLE_BLOCK_SIZE: records, skip
// marks and the file's end on either side of a block's end give what the
// plain filter gives for the whole file.
TEST_F(MireldoxTest, RecordsAroundTheEndOfAReadBlockGiveThePlainFiltersBytes)
{
    const std::size_t block = ARTICLE_BLOCK_SIZE;
    struct Case {
        const char* name;
        std::size_t size;
        std::vector<PlacedByte> placed;
    } cases[] = {
        {"a record's text straddles two blocks", 2 * block,
         {{0, '\x01'}, {block - 100, '\x01'}, {block + 100, '\x01'}, {2 * block - 1, '\x01'}}},
        {"a separator as a block's last byte", block + 50, {{0, '\x01'}, {block - 1, '\x01'}, {block + 49, '\x01'}}},
        {"a separator as a block's first byte", block + 50, {{0, '\x01'}, {block, '\x01'}, {block + 49, '\x01'}}},
        {"a skip mark at a block's end, its control byte in the next", block + 50,
         {{0, '\x01'}, {block - 1, '\a'}, {block + 10, '\r'}, {block + 40, '\x01'}}},
        {"a record longer than a block, a high byte in the next", 2 * block + 10,
         {{5, '\x01'}, {block + 1, '\x82'}, {2 * block + 5, '\x01'}}},
        {"a file a few bytes longer than a block", block + 3,
         {{0, '\x01'}, {block - 2, '\x01'}, {block + 2, '\x01'}}},
        {"a file a few bytes longer than a block, a record cut off", block + 3,
         {{0, '\x01'}, {block - 2, '\x01'}}},
        {"a file of one block", block, {{0, '\x01'}, {block - 1, '\x01'}}},
        {"a file one byte longer than a block, the separator last", block + 1,
         {{0, '\x01'}, {block - 5, '\x01'}, {block, '\x01'}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = letters_with(c.size, c.placed);
        StreamBytes expected = reference_streams(bytes);
        ASSERT_FALSE(expected.err.empty());
        ProcessResult run = run_process(mireldox({article(bytes)}));
        EXPECT_EQ(0, run.status);
        EXPECT_EQ("", first_difference(expected.out, run.out));
        EXPECT_BYTES(expected.err, run.err);
    }
}

// The read size the documentation promises: every read of the article file
// asks for 128 KiB, as strace shows the system calls.
TEST_F(MireldoxTest, TheArticleFileIsReadIn128KiBBlocks)
{
    if (wrapped())
        GTEST_SKIP() << "strace would trace the wrapper's reads";
    if (run_process({"strace", "-o", "/dev/null", "true"}).status != 0)
        GTEST_SKIP() << "strace cannot trace here";
    const std::string path = article(letters_with(300 * 1024, {{0, '\x01'}, {200 * 1024, '\x01'}}));
    const std::string trace = dir + "/trace";
    // LeakSanitizer cannot run under a tracer, and reads nothing of the file.
    ProcessOptions options;
    options.set_env = {"ASAN_OPTIONS=detect_leaks=0"};
    ProcessResult run = run_process({"strace", "-o", trace, "-e", "trace=openat,read", "-e", "signal=none",
                                     MIRELDOX_PATH, path},
                                    options);
    ASSERT_EQ(0, run.status);
    // openat(AT_FDCWD, "<path>", O_RDONLY...) = 3, then read(3, "..."..., 131072) = 131072
    const std::string text = read_file(trace);
    const std::regex opened("^openat\\(.*\"" + path + "\".*\\) += ([0-9]+)$");
    const std::regex read_call("^read\\(([0-9]+), .*, ([0-9]+)\\) += .*$");
    std::string article_handle;
    std::vector<std::string> sizes;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = text.substr(start, end - start);
        std::smatch match;
        if (article_handle.empty() && std::regex_match(line, match, opened))
            article_handle = match[1];
        else if (!article_handle.empty() && std::regex_match(line, match, read_call) &&
                 match[1] == article_handle)
            sizes.push_back(match[2]);
    }
    // Three reads of data and the one that finds the end.
    EXPECT_EQ((std::vector<std::string>{"131072", "131072", "131072", "131072"}), sizes) << text;
}

// A pseudo-terminal in raw mode, so that its bytes are the program's.
struct Terminal {
    int master = -1;
    std::string slave_path;
};

Terminal open_raw_terminal()
{
    Terminal terminal;
    int slave = -1;
    struct termios raw_mode;
    cfmakeraw(&raw_mode);
    if (openpty(&terminal.master, &slave, nullptr, &raw_mode, nullptr) != 0)
        return terminal;
    terminal.slave_path = ttyname(slave);
    close(slave);
    return terminal;
}

// A FIFO fed one byte at a time: whatever the size of the read block, each
// progress line is on the error stream before the next byte is fed, and so
// is each record line where standard output is a terminal.  Each expected
// line is waited for (10 s at most) before the next byte is written.  Under
// Wine the FIFO is read through Wine's own file layer and the terminal
// through its console.
TEST_F(MireldoxTest, AFifoFedByteByByteGivesEachLineBeforeTheNextByte)
{
    const std::string input = from_hex("01 48 65 6C 6C 6F 01 07 4E 6F 0D 0A 57 6F 72 6C 64 01"
                                       "78 01 01 41 82 42 01 43 44");
    for (bool on_terminal : {false, true}) {
        SCOPED_TRACE(on_terminal ? "standard output on a terminal" : "standard output to a file");
        std::string fifo = dir + (on_terminal ? "/TERMINAL.ART" : "/FILE.ART");
        ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
        int feed = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(feed, 0);
        Terminal terminal;
        ProcessOptions options;
        options.stdout_path = dir + "/out.txt";
        if (on_terminal) {
            terminal = open_raw_terminal();
            ASSERT_GE(terminal.master, 0);
            options.stdout_path = terminal.slave_path;
        }
        RunningProcess running = start_process(mireldox({fifo}), options);
        StreamBytes before;
        std::string shown, counted;
        for (std::size_t fed = 1; fed <= input.size(); ++fed) {
            SCOPED_TRACE("byte " + std::to_string(fed));
            EXPECT_EQ(1, write(feed, &input[fed - 1], 1));
            StreamBytes after = reference_streams(input.substr(0, fed));
            std::size_t new_err = after.err.size() - before.err.size();
            counted += read_waiting(running.err_pipe[0], new_err, 10000);
            EXPECT_BYTES(after.err, counted);
            if (on_terminal) {
                // A wrapper's console may put escapes around the text.
                while (terminal_text(shown) != after.out) {
                    std::string more = read_waiting(terminal.master, 1, 10000);
                    if (more.empty())
                        break;
                    shown += more;
                }
                EXPECT_BYTES(after.out, terminal_text(shown));
            }
            before = after;
            if (HasFailure())
                break;
        }
        close(feed);  // the program reads the end of the input
        ProcessResult run = wait_process(running);
        EXPECT_EQ(0, run.status);
        EXPECT_BYTES(before.err, counted + run.err);
        if (on_terminal) {
            shown += read_waiting(terminal.master, 1 << 20, 200);
            EXPECT_BYTES(before.out, terminal_text(shown));
            close(terminal.master);
        } else {
            EXPECT_BYTES(before.out, read_file(options.stdout_path));
        }
    }
}

}  // namespace
