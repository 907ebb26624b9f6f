// SPDX-License-Identifier: MIT
// The DOS programs in DOSBox, run headless: MIRELDOX.COM on the table of
// cases, both streams to the byte and the status, and the same for
// MIRELW16.COM, its build with a tiny record window; its
// status without extended memory and on a full drive; and the shape that
// HIDECUR.COM and SHOWCUR.COM leave, read back by a probe.
//
// One DOSBox run costs most of a second, so each test makes one run with a
// batch file for all its cases.  DOS's command interpreter cannot redirect
// handle 2: RUNERR.COM sends it to a file and ends with the program's
// status, which the batch file records through IF ERRORLEVEL.

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "article_generator.h"
#include "filter_compare.h"
#include "mireldox_cases.h"
#include "process.h"
#include "test_support.h"

namespace {

const std::string PROGRAMS = DOS_PROGRAMS;

struct DosboxOptions {
    bool xms = true;
    int memory_megabytes = 16;
    // A folder of the host mounted as drive D:, when not empty.
    std::string drive_d;
    // Words put before DOSBox's command, such as a namespace wrapper.
    std::vector<std::string> wrapper;
};

// Writes the configuration and the batch file into dir, which becomes
// drive C: with the DOS programs in it, and runs DOSBox once.
ProcessResult run_dosbox(const std::string& dir, const std::string& batch,
                         const DosboxOptions& options = {})
{
    for (const char* program : {"MIRELDOX.COM", "MIRELW16.COM", "HIDECUR.COM", "SHOWCUR.COM", "RUNERR.COM",
                                "CURPROBE.COM", "SCRDUMP.COM"})
        write_file(dir + "/" + program, read_file(PROGRAMS + "/" + program));
    std::string batch_dos;
    for (char c : batch) {
        if (c == '\n')
            batch_dos += '\r';
        batch_dos += c;
    }
    write_file(dir + "/TEST.BAT", batch_dos);
    std::string config =
        "[sdl]\noutput=surface\n"
        "[dosbox]\nmachine=svga_s3\nmemsize=" + std::to_string(options.memory_megabytes) + "\n"
        "[cpu]\ncore=auto\ncycles=max\n"
        "[dos]\nxms=" + std::string(options.xms ? "true" : "false") + "\nems=false\numb=false\n"
        "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n"
        "[autoexec]\nmount c \"" + dir + "\"\n";
    if (!options.drive_d.empty())
        config += "mount d \"" + options.drive_d + "\"\n";
    // "call" makes the closing "exit" run after the batch file.
    config += "c:\ncall TEST.BAT\nexit\n";
    write_file(dir + "/dosbox.conf", config);

    std::vector<std::string> argv = options.wrapper;
    for (const char* word : {"timeout", "-k", "5", "120", DOSBOX, "-conf"})
        argv.push_back(word);
    argv.push_back(dir + "/dosbox.conf");
    argv.push_back("-noconsole");
    ProcessOptions environment;
    // DOSBox keeps a configuration of its own under HOME: one per run here.
    environment.set_env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "HOME=" + dir};
    return run_process(argv, environment);
}

// The lines that record a case's status: DOS's IF ERRORLEVEL k holds for
// any status of k or more, so the status is the number of lines (4: more).
std::string record_status(int index)
{
    std::string lines;
    for (int k = 1; k <= 4; ++k)
        lines += "IF ERRORLEVEL " + std::to_string(k) + " ECHO " + std::to_string(index) +
                 " >> STATUS.TXT\n";
    return lines;
}

// How many lines of the file name each case; STATUS.TXT by default.
std::vector<int> recorded_statuses(const std::string& dir, std::size_t cases,
                                   const std::string& file = "STATUS.TXT")
{
    std::vector<int> statuses(cases, 0);
    std::string text;
    struct stat info;
    if (stat((dir + "/" + file).c_str(), &info) == 0)
        text = read_file(dir + "/" + file);
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (line.empty())
            continue;
        std::size_t index = std::stoul(line);
        if (index < cases)
            ++statuses[index];
    }
    return statuses;
}

// Words that run a command with a tmpfs of size bytes mounted on folder,
// in a mount namespace of its own (a user namespace too, when not root).
std::vector<std::string> tmpfs_wrapper(const std::string& folder, std::size_t size)
{
    std::vector<std::string> words = {"unshare", "--mount", "--propagation", "private"};
    if (geteuid() != 0)
        words.push_back("--map-root-user");
    words.push_back("sh");
    words.push_back("-c");
    words.push_back("mount -t tmpfs -o size=" + std::to_string(size) +
                    " quorvel-full \"$0\" && exec \"$@\"");
    words.push_back(folder);
    return words;
}

// Whether tmpfs_wrapper works here.  As root it must; others need
// unprivileged user namespaces, which some machines turn off.
bool tmpfs_mountable(const std::string& folder)
{
    if (geteuid() == 0)
        return true;
    std::vector<std::string> argv = tmpfs_wrapper(folder, 4096);
    argv.push_back("true");
    return run_process(argv).status == 0;
}

// What a file on a DOS drive holds; a file that is missing reads as
// "(none)", so that it never equals an expected output.
std::string dos_file(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? read_file(path) : "(none)";
}

// A run of MIRELDOX in DOSBox, and the bytes and status it must give.
struct DosRun {
    std::string name;
    std::vector<std::string> args;   // as typed at the prompt in C:
    bool one_file;                   // both streams to one file, as with 2>&1
    std::string out;                 // with one_file, both streams
    std::string err;
    int status;
};

// Writes the files of the table's cases into dir (C:), and returns the
// runs: every case that DOS can run, and two with both streams in one
// file, which show the buffering (standard output in whole blocks, each
// progress line at once) and must equal the Linux build's.
std::vector<DosRun> table_runs(const std::string& dir)
{
    std::vector<DosRun> runs;
    for (const ProgramCase& c : program_cases()) {
        if ((c.not_on & NOT_ON_DOS) != 0)
            continue;
        for (const CaseFile& file : c.files) {
            if (file.folder)
                mkdir((dir + "/" + file.name).c_str(), 0755);
            else
                write_file(dir + "/" + file.name, file.bytes);
        }
        runs.push_back({c.name, c.args, false, c.out, c.err, c.status});
    }
    for (const char* file : {"SAMPLE.ART", "G4.ART"}) {
        ProcessOptions both;
        both.stdout_path = dir + "/both.out";
        both.err_to_out = true;
        ProcessResult linux_run = run_process({MIRELDOX_PATH, dir + "/" + file}, both);
        runs.push_back({std::string("both streams to one file, ") + file, {file}, true,
                        read_file(both.stdout_path), "", linux_run.status});
    }
    return runs;
}

class DosTest : public ::testing::Test {
protected:
    void SetUp() override { dir = make_temp_dir(); }
    void TearDown() override
    {
        if (!HasFailure())
            remove_tree(dir);
        else
            std::printf("DOSBox's folder kept: %s\n", dir.c_str());
    }

    std::string dir;
};

// Runs the program (MIRELDOX.COM or a test build of it) on every run in
// one DOSBox run.
void expect_table_bytes_and_status(const std::string& dir, const std::string& program)
{
    const std::vector<DosRun> runs = table_runs(dir);
    std::string batch;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        std::string errors = runs[i].one_file ? "-" : "E" + std::to_string(i) + ".ERR";
        batch += "RUNERR " + errors + " " + program;
        for (const std::string& arg : runs[i].args)
            batch += " " + arg;
        batch += " > O" + std::to_string(i) + ".OUT\n" + record_status(static_cast<int>(i));
    }
    ProcessResult dosbox = run_dosbox(dir, batch);
    ASSERT_EQ(0, dosbox.status) << dosbox.out << dosbox.err;
    std::vector<int> statuses = recorded_statuses(dir, runs.size());

    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(runs[i].name);
        // Statuses of 4 and more are recorded as 4.
        EXPECT_EQ(std::min(runs[i].status, 4), statuses[i]);
        EXPECT_SAME_BYTES(runs[i].out, dos_file(dir + "/O" + std::to_string(i) + ".OUT"));
        if (!runs[i].one_file)
            EXPECT_SAME_BYTES(runs[i].err, dos_file(dir + "/E" + std::to_string(i) + ".ERR"));
    }
}

// MIRELDOX.COM keeps its record buffer in extended memory and reaches it
// through moves by the XMS driver alone, as under a virtual-8086 memory
// manager.
TEST_F(DosTest, MireldoxGivesEachCasesBytesAndStatus)
{
    expect_table_bytes_and_status(dir, "MIRELDOX.COM");
}

// MIRELW16.COM, MIRELDOX with a record window of 16 bytes: nearly every
// run in the record buffer crosses the window, and one at the capacity
// takes 65,536 moves each way.
TEST_F(DosTest, MireldoxWithATinyRecordWindowGivesEachCasesBytesAndStatus)
{
    expect_table_bytes_and_status(dir, "MIRELW16.COM");
}

// Seeded random files against the plain filter, a step per byte, on the
// build machine: MIRELDOX.COM's 386 scan, its 32 KiB reads and its record
// window of 2,048 bytes must give the very bytes of each stream.  Half the
// files are mostly the bytes with roles of their own, half mostly text,
// whose long runs cross the window, the read blocks and the record lines'
// 4,096-byte output blocks.
TEST_F(DosTest, MireldoxGivesThePlainFiltersBytesOnSeededRandomFiles)
{
    static const unsigned char roles[] = {0x01, 0x07, 0x0D, 0x0A, 0x00, 0x09, 0x1A, 0x7F,
                                          0x1F, 0x20, 0x7E, 0x80, 0xFF, 0x82, 'a', 'b'};
    std::mt19937_64 random(19970817);
    const int files = 24;
    std::vector<StreamBytes> expected;
    std::string batch;
    for (int i = 0; i < files; ++i) {
        std::string bytes(random() % 90000, '\0');
        bool mostly_text = i % 2 == 1;
        for (char& c : bytes) {
            unsigned pick = random() % (mostly_text ? 2000 : 24);
            c = static_cast<char>(pick < sizeof roles ? roles[pick] : 'A' + pick % 58);
        }
        const std::string name = "R" + std::to_string(i) + ".ART";
        write_file(dir + "/" + name, bytes);
        expected.push_back(reference_streams(bytes));
        batch += "RUNERR E" + std::to_string(i) + ".ERR MIRELDOX.COM " + name + " > O" +
                 std::to_string(i) + ".OUT\n" + record_status(i);
    }
    ProcessResult dosbox = run_dosbox(dir, batch);
    ASSERT_EQ(0, dosbox.status) << dosbox.out << dosbox.err;
    std::vector<int> statuses = recorded_statuses(dir, files);
    for (int i = 0; i < files; ++i) {
        SCOPED_TRACE("R" + std::to_string(i) + ".ART");
        EXPECT_EQ(0, statuses[i]);
        EXPECT_SAME_BYTES(expected[i].out, dos_file(dir + "/O" + std::to_string(i) + ".OUT"));
        EXPECT_SAME_BYTES(expected[i].err, dos_file(dir + "/E" + std::to_string(i) + ".ERR"));
    }
}

TEST_F(DosTest, MireldoxWithoutEnoughExtendedMemoryEndsWithStatusTwoAndWritesNothing)
{
    write_file(dir + "/A.ART", from_hex("01 48 65 6C 6C 6F 01"));
    DosboxOptions no_xms;
    no_xms.xms = false;
    // 2 MiB in all leave less than 1 MiB of extended memory.
    DosboxOptions too_little;
    too_little.memory_megabytes = 2;
    for (const DosboxOptions& options : {no_xms, too_little}) {
        SCOPED_TRACE(options.xms ? "too little extended memory" : "no XMS driver");
        ProcessResult dosbox =
            run_dosbox(dir, "RUNERR E0.ERR MIRELDOX.COM A.ART > O0.OUT\n" + record_status(0), options);
        ASSERT_EQ(0, dosbox.status) << dosbox.out << dosbox.err;
        EXPECT_EQ(2, recorded_statuses(dir, 1)[0]);
        EXPECT_BYTES("", dos_file(dir + "/O0.OUT"));
        EXPECT_BYTES("", dos_file(dir + "/E0.ERR"));
        unlink((dir + "/STATUS.TXT").c_str());
    }
}

// The paragraphs that MIRELDOX.COM needs from the start of its program
// segment prefix to the top of its stack, which its start-up checks
// (dos/crt0.S, dos/com.ld), read from the linked program; 0 if not found.
unsigned memory_paragraphs()
{
    ProcessResult symbols = run_process({NM, PROGRAMS + "/dos/MIRELDOX.elf"});
    std::size_t at = symbols.out.find(" __memory_paragraphs");
    if (symbols.status != 0 || at == std::string::npos || at < 8)
        return 0;
    return static_cast<unsigned>(std::stoul(symbols.out.substr(at - 10, 8), nullptr, 16));
}

// DOS gives the program a block of exactly the paragraphs it needs, and
// one fewer (RUNERR -M): with the one it runs, with the other it must end
// with status 2 before it writes anything, even its banner.
TEST_F(DosTest, MireldoxRunsInTheConventionalMemoryItNeedsAndEndsWithStatusTwoInOneParagraphLess)
{
    const unsigned needed = memory_paragraphs();
    ASSERT_GT(needed, 256u);
    write_file(dir + "/A.ART", from_hex("01 48 65 6C 6C 6F 01"));
    const struct {
        unsigned paragraphs;
        std::string args;
        int status;
        std::string out, err;
    } cases[] = {
        {needed, " A.ART", 0, "Hello\r\n", "              7\r"},
        {needed - 1, " A.ART", 2, "", ""},
        {needed - 1, "", 2, "", ""},
        {needed - 16, " A.ART", 2, "", ""},
    };
    std::string batch;
    int index = 0;
    for (const auto& c : cases) {
        std::string i = std::to_string(index);
        batch += "RUNERR -M" + std::to_string(c.paragraphs) + " E" + i + ".ERR MIRELDOX.COM" + c.args +
                 " > O" + i + ".OUT\n" + record_status(index);
        ++index;
    }
    ProcessResult dosbox = run_dosbox(dir, batch);
    ASSERT_EQ(0, dosbox.status) << dosbox.out << dosbox.err;
    std::vector<int> statuses = recorded_statuses(dir, index);
    index = 0;
    for (const auto& c : cases) {
        std::string i = std::to_string(index);
        SCOPED_TRACE(std::to_string(c.paragraphs) + " paragraphs," + c.args);
        EXPECT_EQ(c.status, statuses[index]);
        EXPECT_BYTES(c.out, dos_file(dir + "/O" + i + ".OUT"));
        EXPECT_BYTES(c.err, dos_file(dir + "/E" + i + ".ERR"));
        ++index;
    }
}

// With room for one record buffer only, every run after the first needs
// the block that the one before gave back, at its end or on a failure.
TEST_F(DosTest, MireldoxGivesItsExtendedMemoryBackAtEveryExit)
{
    write_file(dir + "/A.ART", from_hex("01 48 65 6C 6C 6F 01"));
    write_file(dir + "/FULL.ART", std::string(70000, 'x') + "\x01" + std::string(70000, 'y') + "\x01");
    DosboxOptions one_block;
    one_block.memory_megabytes = 3;
    std::string batch;
    for (int i = 0; i < 3; ++i) {
        batch += "RUNERR E.ERR MIRELDOX.COM A.ART > O" + std::to_string(2 * i) + ".OUT\n" +
                 record_status(2 * i);
        // A full drive ends the run with status 3.
        batch += "RUNERR E.ERR MIRELDOX.COM FULL.ART > D:\\O.OUT\n" + record_status(2 * i + 1);
    }
    one_block.drive_d = dir + "/full";
    mkdir(one_block.drive_d.c_str(), 0755);
    if (!tmpfs_mountable(one_block.drive_d))
        GTEST_SKIP() << "no tmpfs can be mounted here for a full drive";
    one_block.wrapper = tmpfs_wrapper(one_block.drive_d, 16 * 4096);
    ProcessResult dosbox = run_dosbox(dir, batch, one_block);
    ASSERT_EQ(0, dosbox.status) << dosbox.out << dosbox.err;
    std::vector<int> statuses = recorded_statuses(dir, 6);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("round " + std::to_string(i + 1));
        EXPECT_EQ(0, statuses[2 * i]);
        EXPECT_EQ("Hello\r\n", dos_file(dir + "/O" + std::to_string(2 * i) + ".OUT"));
        EXPECT_EQ(3, statuses[2 * i + 1]);
    }
}

// Drive D: is a small tmpfs, mounted in a mount namespace of DOSBox's own.
TEST_F(DosTest, MireldoxOnAFullDriveEndsWithStatusThreeAndKeepsTheWholeBlocks)
{
    std::string full = dir + "/full";
    mkdir(full.c_str(), 0755);
    if (!tmpfs_mountable(full))
        GTEST_SKIP() << "no tmpfs can be mounted here for a full drive";
    // Records of seeded lengths, so that the lines cross many blocks.
    write_file(dir + "/A.ART", headed_records(100, 100, 3000, 20260817).bytes);
    ProcessResult linux_run = run_process({MIRELDOX_PATH, dir + "/A.ART"});
    ASSERT_EQ(0, linux_run.status);
    const std::size_t drive_size = 8 * 4096;
    ASSERT_GT(linux_run.out.size(), 2 * drive_size);

    DosboxOptions on_full_drive;
    on_full_drive.drive_d = full;
    on_full_drive.wrapper = tmpfs_wrapper(full, drive_size);

    // The tmpfs goes with DOSBox's namespace: what it kept is copied to C:.
    ProcessResult dosbox = run_dosbox(dir,
        "RUNERR E0.ERR MIRELDOX.COM A.ART > D:\\O0.OUT\n" + record_status(0) +
        "COPY D:\\O0.OUT KEPT.OUT\n",
        on_full_drive);
    ASSERT_EQ(0, dosbox.status) << dosbox.out << dosbox.err;
    EXPECT_EQ(3, recorded_statuses(dir, 1)[0]);
    std::string kept = dos_file(dir + "/KEPT.OUT");
    EXPECT_GT(kept.size(), 0u);
    EXPECT_LE(kept.size(), drive_size);
    EXPECT_EQ(0u, kept.size() % 4096) << kept.size();
    EXPECT_TRUE(linux_run.out.compare(0, kept.size(), kept) == 0);
    // Reading stopped at the record whose line could not be written.
    std::string err = dos_file(dir + "/E0.ERR");
    EXPECT_EQ(0u, err.size() % 16);
    EXPECT_LT(err.size(), linux_run.err.size());
    EXPECT_TRUE(linux_run.err.compare(0, err.size(), err) == 0);
}

// Ctrl-C, pressed by RUNERR as the third read starts: the run goes on to
// filter the bytes of that read, writes every record that they finish,
// gives its block back and ends with 130, as the Linux build's status for an
// interrupt.  A second Ctrl-C, at the first write after that read, ends
// the run at once, and DOS gives status 0.  With room for one block only,
// the run after each shows that the block came back.
TEST_F(DosTest, MireldoxOnCtrlCWritesTheFinishedRecordsAndGivesItsBlockBack)
{
    const std::size_t reads = 3;
    const std::size_t read_size = 32768;  // MIRELDOX.COM's read block
    const std::string article = headed_records(1600, 20, 400, 20261220).bytes;
    ASSERT_GT(article.size(), 5 * read_size);
    write_file(dir + "/A.ART", article);
    write_file(dir + "/READ.ART", article.substr(0, reads * read_size));
    ProcessResult whole = run_process({MIRELDOX_PATH, dir + "/A.ART"});
    ProcessResult until_stop = run_process({MIRELDOX_PATH, dir + "/READ.ART"});
    ASSERT_EQ(0, whole.status);
    ASSERT_GT(until_stop.out.size(), 4096u);
    ASSERT_LT(until_stop.out.size(), whole.out.size());

    DosboxOptions one_block;
    one_block.memory_megabytes = 3;
    std::string batch = "RUNERR -B" + std::to_string(reads) + " E0.ERR MIRELDOX.COM A.ART > O0.OUT\n" +
                        record_status(0) +
                        "IF ERRORLEVEL 130 ECHO 0 >> STOP.TXT\n"
                        "IF ERRORLEVEL 131 ECHO 0 >> STOP.TXT\n"
                        "RUNERR E1.ERR MIRELDOX.COM A.ART > O1.OUT\n" + record_status(1) +
                        "RUNERR -BB" + std::to_string(reads) + " E2.ERR MIRELDOX.COM A.ART > O2.OUT\n" +
                        record_status(2) +
                        "RUNERR E3.ERR MIRELDOX.COM A.ART > O3.OUT\n" + record_status(3);
    ProcessResult dosbox = run_dosbox(dir, batch, one_block);
    ASSERT_EQ(0, dosbox.status) << dosbox.out << dosbox.err;
    std::vector<int> statuses = recorded_statuses(dir, 4);
    // Status 130 and not 131: the first line of STOP.TXT only.
    EXPECT_EQ(4, statuses[0]);
    EXPECT_EQ(1, recorded_statuses(dir, 1, "STOP.TXT")[0]);
    EXPECT_SAME_BYTES(until_stop.out, dos_file(dir + "/O0.OUT"));
    EXPECT_SAME_BYTES(until_stop.err, dos_file(dir + "/E0.ERR"));
    EXPECT_EQ(0, statuses[1]);
    EXPECT_SAME_BYTES(whole.out, dos_file(dir + "/O1.OUT"));

    // Ended at once: what had been written before, whole 4,096-byte blocks
    // of standard output, and not the records that the third read finishes.
    EXPECT_EQ(0, statuses[2]);
    std::string cut = dos_file(dir + "/O2.OUT");
    EXPECT_LT(cut.size(), until_stop.out.size());
    EXPECT_EQ(0u, cut.size() % 4096) << cut.size();
    EXPECT_TRUE(whole.out.compare(0, cut.size(), cut) == 0);
    EXPECT_EQ(0, statuses[3]);
    EXPECT_SAME_BYTES(whole.out, dos_file(dir + "/O3.OUT"));
}

// On the console, standard output is line-buffered: each record line is
// shown before the progress count of its separator, which the next line
// then overwrites from the left.  Fully buffered, the counts would come
// first and the lines over them at the end.
TEST_F(DosTest, MireldoxOnTheConsoleShowsEachLineBeforeItsCount)
{
    write_file(dir + "/A.ART", from_hex("01 48 65 6C 6C 6F 01 57 6F 72 6C 64 01"));
    ProcessResult dosbox = run_dosbox(dir, "@ECHO OFF\nCLS\nMIRELDOX.COM A.ART\nSCRDUMP 4 > SCREEN.TXT\n");
    ASSERT_EQ(0, dosbox.status) << dosbox.out << dosbox.err;
    EXPECT_EQ("Hello\r\n"
              "World         7\r\n"
              "             13\r\n"
              "\r\n",
              dos_file(dir + "/SCREEN.TXT"));
}

TEST_F(DosTest, CursorToolsSetTheShapeAndChangeNothingElse)
{
    struct ToolCase {
        const char* name;
        std::string command;
        std::string shape;   // the probe's report of it, after each of two runs
    } cases[] = {
        {"HIDECUR", "HIDECUR.COM", "shape 20 00 word 2000"},
        {"HIDECUR with words", "HIDECUR.COM NOTES.TXT now", "shape 20 00 word 2000"},
        {"HIDECUR with a wildcard", "HIDECUR.COM *.ART", "shape 20 00 word 2000"},
        {"HIDECUR /?", "HIDECUR.COM /?", "shape 20 00 word 2000"},
        {"SHOWCUR", "SHOWCUR.COM", "shape 06 07 word 0607"},
        {"SHOWCUR with words", "SHOWCUR.COM NOTES.TXT now", "shape 06 07 word 0607"},
        {"SHOWCUR with a wildcard", "SHOWCUR.COM *.ART", "shape 06 07 word 0607"},
        {"SHOWCUR /?", "SHOWCUR.COM /?", "shape 06 07 word 0607"},
    };
    std::string batch;
    int index = 0;
    for (const ToolCase& c : cases)
        batch += "CURPROBE 2 " + c.command + " > P" + std::to_string(index++) + ".TXT\n";
    // The underline comes back after HIDECUR, and the cursor goes off after SHOWCUR.
    batch += "HIDECUR\nCURPROBE 1K SHOWCUR.COM > AFTERHID.TXT\n";
    batch += "SHOWCUR\nCURPROBE 1K HIDECUR.COM > AFTERSHO.TXT\n";
    ProcessResult dosbox = run_dosbox(dir, batch);
    ASSERT_EQ(0, dosbox.status) << dosbox.out << dosbox.err;

    index = 0;
    for (const ToolCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string line = "status 00 " + c.shape + " mode same position same screen same\r\n";
        EXPECT_EQ(line + line, dos_file(dir + "/P" + std::to_string(index++) + ".TXT"));
    }
    EXPECT_EQ("status 00 shape 06 07 word 0607 mode same position same screen same\r\n",
              dos_file(dir + "/AFTERHID.TXT"));
    EXPECT_EQ("status 00 shape 20 00 word 2000 mode same position same screen same\r\n",
              dos_file(dir + "/AFTERSHO.TXT"));
}

}  // namespace
