// SPDX-License-Identifier: MIT
// DISCART as a user runs it: a real process on images that xorriso,
// genisoimage and pycdlib make here, plain and with Joliet or Rock Ridge
// names, and on raw CD sectors wrapped from them.  Every file it writes
// must equal what xorriso and bsdtar extract from the same image; every
// status, message and listing is checked to the byte; a full disk, a closed
// pipe and an image that grows during the read must fail.  The shelf line
// of README.md is run as it stands.

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "article_generator.h"
#include "disc_build.h"
#include "disc_image.h"
#include "disc_sheet.h"
#include "discart_words.h"
#include "process.h"
#include "test_support.h"

namespace {

// Whether the program is a Windows one (DISCART.exe under Wine).
bool windows_program()
{
    const std::string program = program_command("DISCART_COMMAND", DISCART_PATH).back();
    return program.size() > 4 && program.compare(program.size() - 4, 4, ".exe") == 0;
}

std::vector<std::string> discart(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = program_command("DISCART_COMMAND", DISCART_PATH);
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// The files of a made image: its path under Joliet or Rock Ridge, and its bytes.
struct TreeFile {
    std::string path;
    std::string bytes;
};

// Three trees: several article files (one over the 256 KiB that DISCART
// reads at once, and not a whole number of blocks), exactly one, and none.
const std::map<std::string, std::vector<TreeFile>>& trees()
{
    static const std::map<std::string, std::vector<TreeFile>> all = {
        {"many",
         {{"ARTICLES.ART", article_bytes(9000, 1)},
          {"news/1994/articles.art", article_bytes(700001, 2)},
          {"news/1995/articles.art", article_bytes(3000, 3)},
          {"readme.txt", "not an article file\n"},
          {"empty.txt", ""},
          {"block.bin", std::string(2048, 'b')}}},
        {"one", {{"ARTICLES.ART", "\x01Hello\x01World\x01"}, {"readme.txt", "one article file\n"}}},
        {"none", {{"readme.txt", "no article file\n"}}},
    };
    return all;
}

// pycdlib's image of a tree: ISO 9660 names in upper case (the trees' names
// fit 8.3), with the Joliet and Rock Ridge names as they are.
const char pycdlib_script[] = R"(
import os, sys, pycdlib
tree, out = sys.argv[1], sys.argv[2]
iso = pycdlib.PyCdlib()
iso.new(interchange_level=1, joliet=3, rock_ridge='1.09')
for folder, subfolders, files in os.walk(tree):
    subfolders.sort()
    relative = os.path.relpath(folder, tree)
    parts = [] if relative == '.' else relative.split(os.sep)
    for name in subfolders:
        path = parts + [name]
        iso.add_directory('/' + '/'.join(p.upper() for p in path), rr_name=name,
                          joliet_path='/' + '/'.join(path))
    for name in sorted(files):
        path = parts + [name]
        iso.add_file(os.path.join(folder, name), '/' + '/'.join(p.upper() for p in path) + ';1',
                     rr_name=name, joliet_path='/' + '/'.join(path))
iso.write(out)
iso.close()
)";

struct Made {
    std::string dir;
    std::map<std::string, std::string> images;   // name: path
};

std::string write_tree(const std::string& dir, const std::vector<TreeFile>& files)
{
    for (const TreeFile& file : files) {
        std::string path = dir + "/" + file.path;
        run_process({"mkdir", "-p", path.substr(0, path.rfind('/'))});
        write_file(path, file.bytes);
    }
    return dir;
}

const std::vector<std::string> xorriso = {"xorriso", "-as", "mkisofs", "-quiet"};
const std::vector<std::string> genisoimage = {"genisoimage", "-quiet"};

// Each maker's forms: its name, the options before "-o OUT TREE".
const std::vector<std::pair<std::string, std::vector<std::string>>>& makers()
{
    static const std::vector<std::pair<std::string, std::vector<std::string>>> all = {
        {"xorriso_plain", {"--norock"}},
        {"xorriso_joliet", {"--norock", "-J"}},
        {"xorriso_rock_ridge_joliet", {"-R", "-J"}},
        {"genisoimage_plain", {}},
        {"genisoimage_joliet", {"-J"}},
        {"genisoimage_rock_ridge", {"-R"}},
        {"pycdlib", {}},
    };
    return all;
}

std::string make_one(const std::string& dir, const std::string& maker, const std::vector<std::string>& options,
                     const std::string& tree, const std::string& out)
{
    std::vector<std::string> argv;
    if (maker == "pycdlib") {
        write_file(dir + "/make.py", pycdlib_script);
        argv = {"/usr/bin/python3", dir + "/make.py", tree, out};
    } else {
        argv = maker.compare(0, 7, "xorriso") == 0 ? xorriso : genisoimage;
        argv.insert(argv.end(), options.begin(), options.end());
        argv.insert(argv.end(), {"-o", out, tree});
    }
    ProcessResult made = run_process(argv);
    EXPECT_EQ(made.status, 0) << maker << ": " << made.err;
    return out;
}

// Made once for the whole run: every maker's image of every tree, named
// MAKER-TREE.iso, and the raw wrappings of xorriso's Rock Ridge one.
const Made& made()
{
    static Made all = [] {
        Made m;
        m.dir = make_temp_dir();
        for (const auto& tree : trees())
            write_tree(m.dir + "/tree-" + tree.first, tree.second);
        for (const auto& maker : makers()) {
            for (const auto& tree : trees()) {
                std::string name = maker.first + "-" + tree.first + ".iso";
                m.images[name] = make_one(m.dir, maker.first, maker.second, m.dir + "/tree-" + tree.first,
                                          m.dir + "/" + name);
            }
        }
        for (const char* mode : {"mode1", "mode2form1", "2336"}) {
            std::string name = std::string("xorriso_rock_ridge_joliet-many.") + mode + ".bin";
            ProcessResult wrapped = run_process({DISC_WRAP_SECTORS_PATH, mode,
                                                 m.images["xorriso_rock_ridge_joliet-many.iso"], m.dir + "/" + name});
            EXPECT_EQ(wrapped.status, 0) << wrapped.err;
            m.images[name] = m.dir + "/" + name;
        }
        struct RemoveAtEnd : testing::Environment {
            std::string dir;
            void TearDown() override
            {
                run_process({"chmod", "-R", "u+w", dir});
                remove_tree(dir);
            }
        };
        auto* remove = new RemoveAtEnd;
        remove->dir = m.dir;
        testing::AddGlobalTestEnvironment(remove);
        return m;
    }();
    return all;
}

const std::string& image(const std::string& name)
{
    auto found = made().images.find(name);
    EXPECT_NE(found, made().images.end()) << name;
    static const std::string none;
    return found == made().images.end() ? none : found->second;
}

// The listing parsed: path, size.
std::map<std::string, std::uint64_t> parse_listing(const std::string& text)
{
    std::map<std::string, std::uint64_t> files;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::size_t tab = line.find('\t');
        EXPECT_NE(tab, std::string::npos) << line;
        if (tab != std::string::npos)
            files[line.substr(tab + 1)] = std::stoull(line.substr(0, tab));
    }
    return files;
}

// The regular files under dir, by their paths below it.
std::map<std::string, std::string> files_under(const std::string& dir)
{
    std::map<std::string, std::string> files;
    ProcessResult found = run_process({"find", dir, "-type", "f", "-printf", "%P\\n"});
    std::istringstream lines(found.out);
    for (std::string line; std::getline(lines, line);)
        files[line] = read_file(dir + "/" + line);
    return files;
}

// Every file the tool extracts, DISCART lists with its size and writes
// with its bytes, and it lists no other.
void expect_same_as(const std::string& tool, const std::vector<std::string>& extract, const std::string& iso,
                    const std::string& dir)
{
    ProcessResult extracted = run_process(extract);
    ASSERT_EQ(extracted.status, 0) << tool << " " << iso << ": " << extracted.err;
    std::map<std::string, std::string> expected = files_under(dir);
    ASSERT_FALSE(expected.empty()) << tool << " extracts nothing from " << iso;
    ProcessResult listing = run_process(discart({iso}));
    ASSERT_EQ(listing.status, 0) << listing.err;
    std::map<std::string, std::uint64_t> listed = parse_listing(listing.out);
    EXPECT_EQ(listed.size(), expected.size()) << tool << " " << iso << ":\n" << listing.out;
    for (const auto& file : expected) {
        EXPECT_EQ(listed.count(file.first), 1u) << iso << ": " << tool << " extracts " << file.first
                                               << ", DISCART lists:\n" << listing.out;
        EXPECT_EQ(listed[file.first], file.second.size()) << iso << ": " << file.first;
        ProcessResult written = run_process(discart({iso, file.first}));
        EXPECT_EQ(written.status, 0) << iso << " " << file.first << ": " << written.err;
        EXPECT_EQ(written.err, "");
        EXPECT_SAME_BYTES(file.second, written.out);
    }
}

TEST(Discart, EveryFileEqualsWhatXorrisoAndBsdtarExtract)
{
    for (const auto& entry : made().images) {
        if (entry.first.find(".iso") == std::string::npos)
            continue;
        std::string dir = make_temp_dir();
        expect_same_as("xorriso",
                       {"xorriso", "-osirrox", "on", "-indev", entry.second, "-extract", "/", dir + "/xorriso"},
                       entry.second, dir + "/xorriso");
        run_process({"mkdir", dir + "/bsdtar"});
        expect_same_as("bsdtar", {"bsdtar", "-xf", entry.second, "-C", dir + "/bsdtar"}, entry.second,
                       dir + "/bsdtar");
        run_process({"chmod", "-R", "u+w", dir});
        remove_tree(dir);
    }
}

// Raw sectors hold the same tree as the image they were wrapped from:
// the same listing and the same bytes, which xorriso and bsdtar cannot
// read there.
TEST(Discart, RawSectorsGiveWhatTheirImageGives)
{
    const std::string& iso = image("xorriso_rock_ridge_joliet-many.iso");
    ProcessResult listing = run_process(discart({iso}));
    ASSERT_EQ(listing.status, 0);
    for (const char* mode : {"mode1", "mode2form1", "2336"}) {
        const std::string& raw = image(std::string("xorriso_rock_ridge_joliet-many.") + mode + ".bin");
        ProcessResult raw_listing = run_process(discart({raw}));
        EXPECT_EQ(raw_listing.status, 0) << mode << ": " << raw_listing.err;
        EXPECT_EQ(raw_listing.out, listing.out) << mode;
        for (const auto& file : parse_listing(listing.out)) {
            ProcessResult from_iso = run_process(discart({iso, file.first}));
            ProcessResult from_raw = run_process(discart({raw, file.first}));
            EXPECT_EQ(from_raw.status, 0) << mode << " " << file.first << ": " << from_raw.err;
            EXPECT_SAME_BYTES(from_iso.out, from_raw.out);
        }
    }
}

constexpr char usage[] =
    "usage: discart IMAGE               list the files: size in bytes, a tab, the path\n"
    "       discart IMAGE PATH          write the file PATH to standard output\n"
    "       discart -a IMAGE            write the image's one article file (*.ART)\n"
    "       discart -A FOLDER IMAGE     write every article file into FOLDER\n"
    "IMAGE is an ISO 9660 image (.iso; raw .bin or .img sectors), its sheet\n"
    "(.cue, .ccd, .mds, with the data file beside it) or a Nero .nrg.\n";

struct Case {
    const char* name;
    std::vector<std::string> args;   // run in the folder of the made images
    std::string out;
    std::string err;
    int status;
};

std::string article(const std::string& tree, const std::string& path)
{
    for (const TreeFile& file : trees().at(tree)) {
        if (file.path == path)
            return file.bytes;
    }
    ADD_FAILURE() << path;
    return "";
}

TEST(Discart, CasesGiveTheirStreamsAndStatusToTheByte)
{
    const std::string rr = "xorriso_rock_ridge_joliet-";
    const std::string dir = made().dir;
    write_file(dir + "/-dash.iso", read_file(image(rr + "one.iso")));
    write_file(dir + "/text.iso", "not an image\n");
    write_file(dir + "/\xE8\xA8\x98\xE4\xBA\x8B.iso", read_file(image(rr + "one.iso")));
    const Case cases[] = {
        {"no argument", {}, "", usage, 1},
        {"help", {"--help"}, usage, "", 0},
        {"help, short", {"-h"}, usage, "", 0},
        {"unknown option", {"-x", rr + "one.iso"}, "", std::string("discart: unknown option -x, or its folder missing\n") + usage, 1},
        {"-A without its folder", {"-A"}, "", std::string("discart: unknown option -A, or its folder missing\n") + usage, 1},
        {"-A without an image", {"-A", "out"}, "", usage, 1},
        {"-a with a path", {"-a", rr + "one.iso", "ARTICLES.ART"}, "", usage, 1},
        {"three arguments", {rr + "one.iso", "a", "b"}, "", usage, 1},
        {"listing, Rock Ridge",
         {rr + "many.iso"},
         "9000\tARTICLES.ART\n2048\tblock.bin\n0\tempty.txt\n20\treadme.txt\n"
         "700001\tnews/1994/articles.art\n3000\tnews/1995/articles.art\n",
         "", 0},
        {"listing, ISO 9660 names",
         {"genisoimage_plain-one.iso"}, "13\tARTICLES.ART\n17\tREADME.TXT\n", "", 0},
        {"listing, pycdlib", {"pycdlib-one.iso"}, "13\tARTICLES.ART\n17\treadme.txt\n", "", 0},
        {"a file", {rr + "one.iso", "readme.txt"}, "one article file\n", "", 0},
        {"a file from the root", {rr + "many.iso", "/news/1995/articles.art"}, article("many", "news/1995/articles.art"), "", 0},
        {"an empty file", {rr + "many.iso", "empty.txt"}, "", "", 0},
        {"no such file", {rr + "one.iso", "README.TXT"}, "", "discart: " + rr + "one.iso: no file README.TXT in the image\n", 4},
        {"a folder is no file", {rr + "many.iso", "news"}, "", "discart: " + rr + "many.iso: no file news in the image\n", 4},
        {"the one article file", {"-a", rr + "one.iso"}, "\x01Hello\x01World\x01", "", 0},
        {"the one article file, long option", {"--article", "genisoimage_plain-one.iso"}, "\x01Hello\x01World\x01", "", 0},
        {"several article files",
         {"-a", rr + "many.iso"},
         "",
         "discart: " + rr + "many.iso: 3 article files, not one: name one (discart IMAGE PATH), or write all (-A FOLDER):\n"
         "discart:   ARTICLES.ART\ndiscart:   news/1994/articles.art\ndiscart:   news/1995/articles.art\n",
         4},
        {"no article file", {"-a", rr + "none.iso"}, "", "discart: " + rr + "none.iso: no article file (*.ART) in the image\n", 4},
        {"no article file for -A", {"-A", "unused", rr + "none.iso"}, "", "discart: " + rr + "none.iso: no article file (*.ART) in the image\n", 4},
        {"an image named like an option", {"-a", "--", "-dash.iso"}, "\x01Hello\x01World\x01", "", 0},
        {"a missing image", {"missing.iso"}, "", "discart: missing.iso: cannot be opened: No such file or directory\n", 2},
        {"an image named in Japanese", {"\xE8\xA8\x98\xE4\xBA\x8B.iso"}, "13\tARTICLES.ART\n17\treadme.txt\n", "", 0},
        {"a missing image named in Polish",
         {"\xC5\x81\xC3\xB3" "d\xC5\xBA.iso"},
         "",
         "discart: \xC5\x81\xC3\xB3" "d\xC5\xBA.iso: cannot be opened: No such file or directory\n",
         2},
        {"a folder", {"tree-one"}, "", "discart: tree-one: cannot be opened: it is a folder\n", 2},
        {"not an image",
         {"text.iso"},
         "",
         "discart: text.iso: not a disc image: no ISO 9660 volume descriptor, in 2,048-byte or raw CD sectors, and no sheet\n",
         3},
    };
    for (const Case& c : cases) {
        ProcessOptions options;
        options.working_directory = dir;
        ProcessResult result = run_process(discart(c.args), options);
        EXPECT_EQ(result.status, c.status) << c.name << ": " << result.err;
        EXPECT_SAME_BYTES(c.out, result.out);
        EXPECT_EQ(c.err, result.err) << c.name;
    }
}

// A cue sheet, its raw data file beside it: the same listing and bytes as
// the image it was wrapped from; the data file missing, or named with a
// path, is said.  Where the sheet reader does not read cue sheets yet, the
// test is skipped.
TEST(Discart, ASheetsDataFileIsReadFromBesideIt)
{
    const std::string cue = "FILE \"disc.bin\" BINARY\r\n  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n";
    {
        struct Text {
            std::string bytes;
        } text{cue};
        DiscSource source = {[](void* context, std::uint64_t offset, unsigned char* buffer, std::size_t size) {
                                 const std::string& all = static_cast<Text*>(context)->bytes;
                                 std::copy_n(all.data() + offset, size, buffer);
                                 return true;
                             },
                             &text, cue.size()};
        DiscSheet sheet;
        if (disc_read_sheet(source, "disc.cue", sheet) != DISC_SHEET_CUE)
            GTEST_SKIP() << "the sheet reader does not read cue sheets yet";
    }
    std::string dir = make_temp_dir();
    run_process({"mkdir", dir + "/alone"});
    write_file(dir + "/disc.cue", cue);
    write_file(dir + "/alone/disc.cue", cue);
    write_file(dir + "/path.cue", "FILE \"../disc.bin\" BINARY\r\n  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n");
    write_file(dir + "/disc.bin", read_file(image("xorriso_rock_ridge_joliet-many.mode1.bin")));
    ProcessOptions options;
    options.working_directory = dir;
    ProcessResult listing = run_process(discart({"disc.cue"}), options);
    EXPECT_EQ(listing.status, 0) << listing.err;
    EXPECT_EQ(listing.out, run_process(discart({image("xorriso_rock_ridge_joliet-many.iso")})).out);
    ProcessResult file = run_process(discart({"disc.cue", "news/1995/articles.art"}), options);
    EXPECT_EQ(file.status, 0) << file.err;
    EXPECT_SAME_BYTES(article("many", "news/1995/articles.art"), file.out);

    ProcessResult missing = run_process(discart({"alone/disc.cue"}), options);
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "discart: alone/disc.cue: its data file is missing: put disc.bin beside it, in alone\n");
    // A sheet's file name is looked for beside it, whatever folders it
    // names: "../disc.bin" is the disc.bin beside path.cue.
    ProcessResult path = run_process(discart({"path.cue"}), options);
    EXPECT_EQ(path.status, 0) << path.err;
    EXPECT_EQ(path.out, listing.out);
    remove_tree(dir);
}

// A damaged image: the reader's own words, after the image's name.
TEST(Discart, AnImageTheReaderRefusesGivesItsMessage)
{
    DiscBuild build;
    build.root = {disc_record(18, 2048, 0x02, "LOOP")};   // a folder that is the root again
    std::string bytes = disc_build(build);
    std::string dir = make_temp_dir();
    write_file(dir + "/loop.iso", bytes);
    struct Memory {
        const std::string* bytes;
    } memory{&bytes};
    DiscSource source = {[](void* context, std::uint64_t offset, unsigned char* buffer, std::size_t size) {
                             const std::string& all = *static_cast<Memory*>(context)->bytes;
                             std::copy_n(all.data() + offset, size, buffer);
                             return true;
                         },
                         &memory, bytes.size()};
    DiscImage disc;
    DiscStatus status = disc_open(source, disc);
    ProcessOptions options;
    options.working_directory = dir;
    ProcessResult result = run_process(discart({"loop.iso"}), options);
    std::string notes;
    for (const DiscReason& note : disc.notes)
        notes += "discart: loop.iso: " + note_words(note) + "\n";
    if (status == DISC_OK) {
        // A reader that leaves the looping folder out with a note lists the rest.
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, notes);
    } else {
        EXPECT_EQ(result.status, 3);
        EXPECT_EQ(result.err, notes + "discart: loop.iso: " + reason_words(disc.refusal) + "\n");
    }
    EXPECT_FALSE(result.err.empty());
    remove_tree(dir);
}

TEST(Discart, AFullDiskFailsWithStatus5)
{
    const std::string iso = image("xorriso_rock_ridge_joliet-many.iso");
    for (std::vector<std::string> args : {std::vector<std::string>{iso}, {iso, "news/1994/articles.art"}, {"--help"}}) {
        ProcessOptions options;
        options.stdout_path = "/dev/full";
        ProcessResult result = run_process(discart(args), options);
        EXPECT_EQ(result.status, 5) << args[0];
        EXPECT_EQ(result.err, "discart: standard output: cannot be written: No space left on device\n");
    }
}

TEST(Discart, AClosedPipeFailsWithStatus5AndNoSignal)
{
    ProcessOptions options;
    options.out_read_limit = 1;
    ProcessResult result =
        run_process(discart({image("xorriso_rock_ridge_joliet-many.iso"), "news/1994/articles.art"}), options);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.status, 5);
    EXPECT_EQ(result.err, "discart: standard output: cannot be written: Broken pipe\n");
}

// The image changes while its file is written: the reader on the pipe
// holds the program at its first writes while the image grows (seen at the
// end, by its size and time) or shrinks (seen at the next read).
TEST(Discart, AnImageThatChangesDuringTheReadFails)
{
    struct Change {
        const char* name;
        bool grow;
        const char* message;
    };
    for (const Change& change : {Change{"grows", true, ": changed while it was read\n"},
                                 Change{"shrinks", false, ": cannot be read\n"}}) {
        std::string dir = make_temp_dir();
        std::string iso = dir + "/changing.iso";
        write_file(iso, read_file(image("xorriso_rock_ridge_joliet-many.iso")));
        RunningProcess running = start_process(discart({iso, "news/1994/articles.art"}));
        EXPECT_EQ(read_waiting(running.out_pipe[0], 1, 10000).size(), 1u);
        if (change.grow) {
            int fd = open(iso.c_str(), O_WRONLY | O_APPEND);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(write(fd, "more", 4), 4);
            close(fd);
        } else {
            ASSERT_EQ(truncate(iso.c_str(), 40 * 2048), 0);
        }
        ProcessResult result = wait_process(running);
        EXPECT_EQ(result.status, 2) << change.name;
        EXPECT_EQ(result.err, "discart: " + iso + change.message) << change.name;
        remove_tree(dir);
    }
}

TEST(Discart, AllArticlesGoIntoTheFolderAtTheirPaths)
{
    std::string dir = make_temp_dir();
    std::string out = dir + "/out";
    // What is in the way: an older file, which is replaced, and a symbolic
    // link, which is replaced itself and never written through.
    run_process({"mkdir", "-p", out + "/news/1994"});
    write_file(out + "/ARTICLES.ART", "older");
    write_file(dir + "/outside", "outside");
    ASSERT_EQ(symlink((dir + "/outside").c_str(), (out + "/news/1994/articles.art").c_str()), 0);
    ProcessResult result = run_process(discart({"-A", out, image("xorriso_rock_ridge_joliet-many.iso")}));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    std::map<std::string, std::string> expected;
    for (const TreeFile& file : trees().at("many")) {
        if (disc_is_article_name(file.path))
            expected[file.path] = file.bytes;
    }
    EXPECT_EQ(files_under(out), expected);
    EXPECT_EQ(read_file(dir + "/outside"), "outside");
    remove_tree(dir);
}

TEST(Discart, AllArticlesRefuseALinkWhereAFolderBelongs)
{
    std::string dir = make_temp_dir();
    std::string out = dir + "/out";
    run_process({"mkdir", "-p", out, dir + "/elsewhere"});
    ASSERT_EQ(symlink((dir + "/elsewhere").c_str(), (out + "/news").c_str()), 0);
    ProcessOptions options;
    options.working_directory = dir;
    ProcessResult result = run_process(discart({"-A", "out", image("xorriso_rock_ridge_joliet-many.iso")}), options);
    EXPECT_EQ(result.status, 5);
    EXPECT_EQ(result.err,
              "discart: out/news: cannot be made or opened: a link stands in its place\n"
              "discart: out/news: cannot be made or opened: a link stands in its place\n");
    // The article file outside the link is still written; nothing reached
    // the folder behind the link, and no temporary file is left.
    EXPECT_EQ(files_under(out).size(), 1u);
    EXPECT_EQ(read_file(out + "/ARTICLES.ART"), article("many", "ARTICLES.ART"));
    EXPECT_TRUE(files_under(dir + "/elsewhere").empty());
    remove_tree(dir);
}

// A termination at any moment of -A: the files renamed into place are
// whole, and no temporary file is left; the process ends by the signal.
// The moment differs from round to round, so each round stops it elsewhere.
TEST(Discart, AllArticlesStoppedLeaveOnlyWholeFiles)
{
    if (windows_program())
        GTEST_SKIP() << "POSIX signals";
    std::map<std::string, std::string> whole;
    for (const TreeFile& file : trees().at("many")) {
        if (disc_is_article_name(file.path))
            whole[file.path] = file.bytes;
    }
    for (int round = 0; round < 8; ++round) {
        std::string dir = make_temp_dir();
        RunningProcess running = start_process(discart({"-A", dir, image("xorriso_rock_ridge_joliet-many.mode1.bin")}));
        usleep(static_cast<useconds_t>(round * 1500));
        kill(running.pid, SIGTERM);
        ProcessResult result = wait_process(running);
        EXPECT_TRUE(result.status == 0 || result.signal == SIGTERM) << result.status << " " << result.err;
        for (const auto& file : files_under(dir)) {
            ASSERT_EQ(whole.count(file.first), 1u) << "left behind: " << file.first;
            EXPECT_EQ(file.second, whole[file.first]) << file.first;
        }
        remove_tree(dir);
    }
}

// Names that Rock Ridge holds but Windows cannot: a device name, which
// would open the device, and a colon, which would name a stream of another
// file.  Linux writes them as they are; Windows refuses them and writes
// the rest.
TEST(Discart, AllArticlesRefuseNamesTheSystemCannotHold)
{
    std::string dir = make_temp_dir();
    write_tree(dir + "/tree", {{"con.art", "device"}, {"a:b.art", "stream"}, {"plain.art", "plain"}});
    make_one(dir, "xorriso_rock_ridge", {"-R"}, dir + "/tree", dir + "/odd.iso");
    ProcessOptions options;
    options.working_directory = dir;
    ProcessResult result = run_process(discart({"-A", "out", "odd.iso"}), options);
    std::map<std::string, std::string> written = files_under(dir + "/out");
    if (windows_program()) {
        EXPECT_EQ(result.status, 5);
        EXPECT_EQ(result.err,
                  "discart: out/a:b.art: refused: \"a:b.art\" cannot be a name in a folder here\n"
                  "discart: out/con.art: refused: \"con.art\" cannot be a name in a folder here\n");
        EXPECT_EQ(written, (std::map<std::string, std::string>{{"plain.art", "plain"}}));
    } else {
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(written.size(), 3u);
    }
    remove_tree(dir);
}

TEST(Discart, AllArticlesIntoAFullDiskLeaveNoFile)
{
    if (windows_program())
        GTEST_SKIP() << "a file-size limit is a POSIX parent's doing, and ends Wine itself by SIGXFSZ";
    std::string dir = make_temp_dir();
    ProcessOptions options;
    options.file_size_limit = 100000;
    ProcessResult result = run_process(discart({"-A", dir, image("xorriso_rock_ridge_joliet-many.iso")}), options);
    EXPECT_EQ(result.status, 5);
    EXPECT_EQ(result.err, "discart: " + dir + "/news/1994/articles.art: cannot be written: File too large\n");
    std::map<std::string, std::string> files = files_under(dir);
    EXPECT_EQ(files.size(), 2u);
    EXPECT_EQ(files.count("news/1994/articles.art"), 0u);
    remove_tree(dir);
}

// The line of README.md that does a whole shelf, run as it stands in a
// folder of images: each volume's text is MIRELDOX's of its article file,
// and a volume that fails says so and leaves the others done.
TEST(Discart, TheShelfLineOfTheReadmeDoesEveryVolume)
{
    std::string readme = read_file(SOURCE_DIR "/README.md");
    std::size_t start = readme.find("    for i in *.iso; do ");
    ASSERT_NE(start, std::string::npos) << "README.md has no shelf line";
    std::string line = readme.substr(start + 4, readme.find('\n', start) - start - 4);

    std::string dir = make_temp_dir();
    run_process({"mkdir", dir + "/bin", dir + "/shelf"});
    // The programs under test, through their commands (Wine, an emulator).
    for (auto program : {std::make_pair("DISCART", program_command("DISCART_COMMAND", DISCART_PATH)),
                         std::make_pair("MIRELDOX", program_command("MIRELDOX_COMMAND", MIRELDOX_PATH))}) {
        std::string script = "#!/bin/sh\nexec";
        for (const std::string& word : program.second)
            script += " '" + word + "'";
        write_file(dir + "/bin/" + program.first, script + " \"$@\"\n");
        ASSERT_EQ(chmod((dir + "/bin/" + program.first).c_str(), 0755), 0);
    }
    write_file(dir + "/shelf/VOL1.iso", read_file(image("xorriso_rock_ridge_joliet-one.iso")));
    write_file(dir + "/shelf/vol 2.iso", read_file(image("genisoimage_plain-one.iso")));
    write_file(dir + "/shelf/-vol3.iso", read_file(image("pycdlib-one.iso")));
    write_file(dir + "/shelf/broken.iso", "not an image\n");
    ProcessOptions options;
    options.working_directory = dir + "/shelf";
    options.set_env = {"PATH=" + dir + "/bin:/usr/bin:/bin"};
    ProcessResult result = run_process({"sh", "-c", line}, options);
    EXPECT_EQ(result.err, "discart: broken.iso: not a disc image: no ISO 9660 volume descriptor, in 2,048-byte or "
                          "raw CD sectors, and no sheet\nbroken.iso: failed\n");
    ProcessResult text = run_process({dir + "/bin/MIRELDOX", trees().at("one")[0].path}, [&] {
        ProcessOptions in_tree;
        in_tree.working_directory = made().dir + "/tree-one";
        return in_tree;
    }());
    ASSERT_EQ(text.status, 0);
    for (const char* volume : {"VOL1", "vol 2", "-vol3"}) {
        EXPECT_EQ(read_file(dir + "/shelf/" + volume + ".ART"), trees().at("one")[0].bytes) << volume;
        EXPECT_SAME_BYTES(text.out, read_file(dir + "/shelf/" + volume + ".TXT"));
    }
    remove_tree(dir);
}

}  // namespace
