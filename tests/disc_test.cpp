// SPDX-License-Identifier: MIT
// The disc-image reader over images that xorriso and genisoimage make here
// from one folder tree, plain and with Joliet or Rock Ridge names, and over
// raw CD sectors wrapped from them by disc_wrap_sectors: every file found
// under its expected name, with its bytes.  Then small images built here
// byte by byte, for what those tools never write: multi-extent files,
// folders that loop, extents past the end.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "article_generator.h"
#include "disc_build.h"
#include "disc_image.h"
#include "discart_words.h"
#include "filter_compare.h"
#include "iso9660.h"
#include "process.h"

using namespace iso9660;

namespace {

// An image in memory; every read is checked to lie inside it.
struct MemoryImage {
    std::string bytes;
    unsigned reads = 0;
    bool read_outside = false;
    // Reads after this many fail, as when the file changes or goes away.
    unsigned reads_that_work = ~0u;
};

bool read_memory(void* context, std::uint64_t offset, unsigned char* buffer, std::size_t size)
{
    auto& image = *static_cast<MemoryImage*>(context);
    if (++image.reads > image.reads_that_work)
        return false;
    if (offset > image.bytes.size() || size > image.bytes.size() - offset) {
        image.read_outside = true;
        return false;
    }
    std::copy_n(image.bytes.data() + offset, size, buffer);
    return true;
}

DiscSource source_of(MemoryImage& image)
{
    return {read_memory, &image, image.bytes.size()};
}

bool append(void* context, const unsigned char* data, std::size_t size)
{
    static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(data), size);
    return true;
}

std::string file_bytes(MemoryImage& image, const DiscImage& disc, const DiscFile& file)
{
    std::string bytes;
    DiscReason why;
    EXPECT_TRUE(disc_read_file(source_of(image), disc, file, append, &bytes, why)) << file.path << ": " << reason_words(why);
    return bytes;
}

// The folder tree every made image holds: its path there, the path an
// image without Joliet or Rock Ridge gives it (upper case, 8.3), its bytes.
struct TreeFile {
    std::string path;
    std::string iso_path;
    std::string bytes;
};

const std::vector<TreeFile>& tree()
{
    static const std::vector<TreeFile> files = {
        // Over 4 blocks, and not a whole number of them.
        {"ARTICLES.ART", "ARTICLES.ART", article_bytes(9000, 1)},
        {"news/1994/articles.art", "NEWS/1994/ARTICLES.ART", article_bytes(70000, 2)},
        {"news/1995/articles.art", "NEWS/1995/ARTICLES.ART", article_bytes(3000, 3)},
        // Nine folders deep: past the eight levels ISO 9660 allows, so
        // genisoimage's Rock Ridge moves it and links it back.
        {"a/b/c/d/e/f/g/h/i/deep.art", "A/B/C/D/E/F/G/H/I/DEEP.ART", "\x01" "deep text\x01"},
        {"readme.txt", "README.TXT", "not an article file\n"},
        {"empty.txt", "EMPTY.TXT", ""},
        {"news/block.bin", "NEWS/BLOCK.BIN", std::string(2048, 'b')},
        {"\xC3\x9C" "bersicht Nr. 2.art", "_BERSICH.ART", "\x01" "Uebersicht\x01"},
    };
    return files;
}

// The made images, in one folder for the whole run of the tests.
struct Images {
    std::string dir;
    std::string tree_dir;
};

const Images& images()
{
    static Images made = [] {
        struct RemoveAtEnd : testing::Environment {
            std::string dir;
            void TearDown() override { remove_tree(dir); }
        };
        Images images;
        images.dir = make_temp_dir();
        images.tree_dir = images.dir + "/tree";
        run_process({"mkdir", images.tree_dir});
        for (const TreeFile& file : tree()) {
            std::string path = images.tree_dir + "/" + file.path;
            for (std::size_t slash = path.find('/', images.tree_dir.size() + 1); slash != std::string::npos;
                 slash = path.find('/', slash + 1))
                run_process({"mkdir", "-p", path.substr(0, slash)});
            write_file(path, file.bytes);
        }
        auto* remove = new RemoveAtEnd;
        remove->dir = images.dir;
        testing::AddGlobalTestEnvironment(remove);
        return images;
    }();
    return made;
}

// Makes the image once: the tool's command with the output path and the
// tree appended, then, for a raw layout, disc_wrap_sectors over it.
std::string make_image(const std::string& name, const std::vector<std::string>& command,
                       const std::string& wrap_mode)
{
    static std::map<std::string, std::string> made;
    std::string key = name + "/" + wrap_mode;
    auto found = made.find(key);
    if (found != made.end())
        return found->second;
    const Images& all = images();
    std::string iso = all.dir + "/" + name + ".iso";
    // Made once for all its wrappings, since each making dates it anew.
    if (!made.count(name + "/")) {
        std::vector<std::string> argv = command;
        argv.insert(argv.end(), {"-o", iso, all.tree_dir});
        ProcessResult made_iso = run_process(argv);
        EXPECT_EQ(made_iso.status, 0) << made_iso.err;
        made[name + "/"] = iso;
    }
    std::string path = iso;
    if (!wrap_mode.empty()) {
        path = all.dir + "/" + name + "." + wrap_mode + ".bin";
        ProcessResult wrapped = run_process({DISC_WRAP_SECTORS_PATH, wrap_mode, iso, path});
        EXPECT_EQ(wrapped.status, 0) << wrapped.err;
    }
    made[key] = path;
    return path;
}

struct MadeCase {
    const char* name;
    std::vector<std::string> command;
    const char* wrap_mode;   // "" for the tool's own 2,048-byte blocks
    DiscNames names;
    DiscLayout layout;
};

const std::vector<std::string> xorriso = {"xorriso", "-as", "mkisofs", "-quiet"};
const std::vector<std::string> genisoimage = {"genisoimage", "-quiet"};

std::vector<std::string> with(std::vector<std::string> command, std::vector<std::string> options)
{
    command.insert(command.end(), options.begin(), options.end());
    return command;
}

const MadeCase made_cases[] = {
    {"xorriso_plain", with(xorriso, {"--norock"}), "", DISC_NAMES_ISO9660, {2048, 0}},
    {"xorriso_joliet", with(xorriso, {"--norock", "-J"}), "", DISC_NAMES_JOLIET, {2048, 0}},
    {"xorriso_rock_ridge", with(xorriso, {"-R"}), "", DISC_NAMES_ROCK_RIDGE, {2048, 0}},
    {"xorriso_rock_ridge_joliet", with(xorriso, {"-R", "-J"}), "", DISC_NAMES_ROCK_RIDGE, {2048, 0}},
    {"genisoimage_rock_ridge_moved", with(genisoimage, {"-R"}), "", DISC_NAMES_ROCK_RIDGE, {2048, 0}},
    {"genisoimage_joliet_deep", with(genisoimage, {"-J", "-D"}), "", DISC_NAMES_JOLIET, {2048, 0}},
    {"xorriso_plain", with(xorriso, {"--norock"}), "mode1", DISC_NAMES_ISO9660, {2352, 16}},
    {"xorriso_joliet", with(xorriso, {"--norock", "-J"}), "mode1", DISC_NAMES_JOLIET, {2352, 16}},
    {"xorriso_rock_ridge_joliet", with(xorriso, {"-R", "-J"}), "mode1", DISC_NAMES_ROCK_RIDGE, {2352, 16}},
    {"xorriso_rock_ridge_joliet", with(xorriso, {"-R", "-J"}), "mode2form1", DISC_NAMES_ROCK_RIDGE, {2352, 24}},
    {"xorriso_joliet", with(xorriso, {"--norock", "-J"}), "mode2form1", DISC_NAMES_JOLIET, {2352, 24}},
    {"xorriso_rock_ridge_joliet", with(xorriso, {"-R", "-J"}), "2336", DISC_NAMES_ROCK_RIDGE, {2336, 8}},
    {"genisoimage_rock_ridge_moved", with(genisoimage, {"-R"}), "2336", DISC_NAMES_ROCK_RIDGE, {2336, 8}},
};

std::string case_name(const MadeCase& c)
{
    return std::string(c.name) + (*c.wrap_mode ? std::string(" as ") + c.wrap_mode : "");
}

MemoryImage load(const MadeCase& c)
{
    return {read_file(make_image(c.name, c.command, c.wrap_mode))};
}

TEST(DiscImage, MadeImagesListEveryFileUnderItsNameWithItsBytes)
{
    for (const MadeCase& c : made_cases) {
        SCOPED_TRACE(case_name(c));
        MemoryImage image = load(c);
        DiscImage disc;
        ASSERT_EQ(disc_open(source_of(image), disc), DISC_OK) << reason_words(disc.refusal);
        EXPECT_EQ(disc.names, c.names);
        EXPECT_EQ(disc.layout.sector_size, c.layout.sector_size);
        EXPECT_EQ(disc.layout.data_offset, c.layout.data_offset);
        std::map<std::string, std::string> expected, found;
        for (const TreeFile& file : tree())
            expected[c.names == DISC_NAMES_ISO9660 ? file.iso_path : file.path] = file.bytes;
        for (const DiscFile& file : disc.files) {
            std::string bytes = file_bytes(image, disc, file);
            EXPECT_EQ(file.size, bytes.size()) << file.path;
            EXPECT_TRUE(found.emplace(file.path, bytes).second) << "listed twice: " << file.path;
        }
        for (const auto& [path, bytes] : expected) {
            auto it = found.find(path);
            if (it == found.end())
                ADD_FAILURE() << "not listed: " << path;
            else
                EXPECT_TRUE(it->second == bytes) << "bytes differ: " << path;
        }
        for (const auto& entry : found)
            EXPECT_TRUE(expected.count(entry.first)) << "listed but not in the tree: " << entry.first;
        EXPECT_FALSE(image.read_outside);
    }
}

// The wrapped sectors, checked against the sector formats themselves, not
// only against the reader: block 16 (the volume descriptor) as sector 16,
// its address 150 sectors on (00:02:16), the mode, the subheader's data
// submode, and the descriptor's bytes at the payload's start.
TEST(DiscImage, WrappedSectorsHoldTheBlockWhereTheFormatPutsIt)
{
    const struct {
        const char* mode;
        std::size_t sector_size;
        std::string head;   // the sector's bytes before its payload
    } cases[] = {
        {"mode1", 2352, from_hex("00 FF FF FF FF FF FF FF FF FF FF 00  00 02 16 01")},
        {"mode2form1", 2352, from_hex("00 FF FF FF FF FF FF FF FF FF FF 00  00 02 16 02  00 00 08 00 00 00 08 00")},
        {"2336", 2336, from_hex("00 00 08 00 00 00 08 00")},
    };
    const MadeCase& plain = made_cases[0];
    std::string iso = read_file(make_image(plain.name, plain.command, ""));
    for (const auto& c : cases) {
        std::string raw = read_file(make_image(plain.name, plain.command, c.mode));
        EXPECT_EQ(raw.size(), iso.size() / 2048 * c.sector_size) << c.mode;
        std::string sector = raw.substr(16 * c.sector_size, c.sector_size);
        EXPECT_EQ(to_hex(sector.substr(0, c.head.size())), to_hex(c.head)) << c.mode;
        EXPECT_TRUE(sector.substr(c.head.size(), 2048) == iso.substr(16 * 2048, 2048)) << c.mode;
    }
}

// What the page runs the filter over, the bytes read out of the image,
// gives what MIRELDOX gives on the article file taken out of the image by
// xorriso itself.  xorriso writes Rock Ridge unless told not to.
TEST(DiscImage, FilterOverTheImagesBytesEqualsMireldoxOnTheExtractedFile)
{
    const MadeCase& plain = made_cases[0];
    std::string iso = make_image(plain.name, plain.command, plain.wrap_mode);
    std::string extracted = images().dir + "/extracted.art";
    ProcessResult extract = run_process({"xorriso", "-osirrox", "on", "-indev", iso,
                                         "-extract", "/NEWS/1994/ARTICLES.ART", extracted});
    ASSERT_EQ(extract.status, 0) << extract.err;
    ProcessResult mireldox = run_process({MIRELDOX_PATH, extracted});
    ASSERT_EQ(mireldox.status, 0);
    ASSERT_FALSE(mireldox.out.empty());
    for (const MadeCase& c : made_cases) {
        SCOPED_TRACE(case_name(c));
        MemoryImage image = load(c);
        DiscImage disc;
        ASSERT_EQ(disc_open(source_of(image), disc), DISC_OK) << reason_words(disc.refusal);
        const std::string wanted = c.names == DISC_NAMES_ISO9660 ? "NEWS/1994/ARTICLES.ART" : "news/1994/articles.art";
        auto file = std::find_if(disc.files.begin(), disc.files.end(),
                                 [&](const DiscFile& f) { return f.path == wanted; });
        ASSERT_NE(file, disc.files.end());
        StreamBytes streams = reference_streams(file_bytes(image, disc, *file));
        EXPECT_TRUE(streams.out == mireldox.out) << to_hex(streams.out.substr(0, 64));
        EXPECT_TRUE(streams.err == mireldox.err);
    }
}

TEST(DiscImage, ArticleNamesEndInArtInAnyCase)
{
    const struct {
        const char* path;
        bool article;
    } cases[] = {
        {"ARTICLES.ART", true}, {"news/1994/articles.art", true}, {"Mixed.Art", true},
        {".ART", true}, {"ART", false}, {"articles.arts", false}, {"articles.art/readme", false},
        {"articlesart", false}, {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(disc_is_article_name(c.path), c.article) << c.path;
}

TEST(DiscImage, FilesThatAreNoImageAreSaidToBeNone)
{
    std::string descriptor_elsewhere(40000, '\0');
    descriptor_elsewhere.replace(16 * 2048 + 100, 7, "\x01" "CD001\x01");
    std::string sync_without_descriptor(18 * 2352, '\0');
    sync_without_descriptor.replace(16 * 2352, 16, from_hex("00 FF FF FF FF FF FF FF FF FF FF 00 00 02 16 01"));
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"an article file", article_bytes(100000, 4)},
        {"an empty file", ""},
        {"shorter than block 16", std::string(16 * 2048 + 6, '\0') + "\x01" "CD00"},
        {"zeros", std::string(40000, '\0')},
        {"a descriptor's bytes off their place", descriptor_elsewhere},
        {"raw sectors without a descriptor", sync_without_descriptor},
    };
    for (const auto& c : cases) {
        MemoryImage image{c.bytes};
        DiscImage disc;
        EXPECT_EQ(disc_open(source_of(image), disc), DISC_NOT_AN_IMAGE) << c.name;
        EXPECT_FALSE(image.read_outside) << c.name;
    }
}

TEST(DiscImage, MultiExtentFilesAreReadPieceAfterPiece)
{
    DiscBuild b;
    // Three pieces, the first two flagged as followed by more.
    b.root = {disc_record(19, 2048, 0x80, "BIG.ART;1"), disc_record(21, 4096, 0x80, "BIG.ART;1"),
              disc_record(20, 5, 0, "BIG.ART;1"), disc_record(25, 3, 0, "AFTER.TXT;1")};
    b.blocks = {{19, std::string(2048, 'x')}, {20, "tail!"}, {21, std::string(2048, 'y')},
                {22, std::string(2048, 'z')}, {25, "end"}};
    MemoryImage image{disc_build(b)};
    DiscImage disc;
    ASSERT_EQ(disc_open(source_of(image), disc), DISC_OK) << reason_words(disc.refusal);
    ASSERT_EQ(disc.files.size(), 2u);
    const DiscFile& big = disc.files[0];
    EXPECT_EQ(big.path, "BIG.ART");
    EXPECT_EQ(big.size, 2048u + 4096 + 5);
    ASSERT_EQ(big.extents.size(), 3u);
    EXPECT_EQ(big.extents[1].start, 21u * 2048);
    EXPECT_EQ(big.extents[1].length, 4096u);
    EXPECT_TRUE(file_bytes(image, disc, big) ==
                std::string(2048, 'x') + std::string(2048, 'y') + std::string(2048, 'z') + "tail!");
    EXPECT_EQ(disc.files[1].path, "AFTER.TXT");
}

TEST(DiscImage, NamesLoseTheirVersionAndTrailingDot)
{
    DiscBuild b;
    b.root = {disc_record(19, 1, 0, "ARTICLES.ART;1"), disc_record(19, 1, 0, "README.;1"), disc_record(19, 1, 0, "NOVERSION"),
              disc_record(19, 1, 0, "TWO.ART;12"), disc_record(19, 1, 0, ";1"), disc_record(19, 1, 0, ""),
              disc_record(19, 1, 0, "ISSUE;2.ART"), disc_record(19, 1, 0, "A;B;3")};
    b.blocks = {{19, "x"}};
    MemoryImage image{disc_build(b)};
    DiscImage disc;
    ASSERT_EQ(disc_open(source_of(image), disc), DISC_OK) << reason_words(disc.refusal);
    std::vector<std::string> paths;
    for (const DiscFile& file : disc.files)
        paths.push_back(file.path);
    // The nameless records are left out.
    EXPECT_EQ(paths, (std::vector<std::string>{"ARTICLES.ART", "README", "NOVERSION", "TWO.ART", "ISSUE;2.ART", "A;B"}));
    EXPECT_EQ(disc.notes.size(), 2u);
}

// Names come out as UTF-8 whatever the tree holds: Joliet's UCS-2 with
// its surrogate pairs, and bytes that are not UTF-8 taken as Latin-1.
TEST(DiscImage, NamesBecomeUtf8)
{
    const std::string sp("SP\x07\x01\xBE\xEF\x00", 7);
    const struct {
        const char* name;
        bool joliet;
        bool rock_ridge;
        std::string stored;
        std::string path;
    } cases[] = {
        {"Joliet, Latin-1 range", true, false, std::string("\0\xC9\0t\0\xE9\0.\0a\0r\0t\0;\0" "1", 18), "\xC3\x89t\xC3\xA9.art"},
        {"Joliet, beyond the BMP", true, false, std::string("\xD8\x3D\xDE\x00\0.\0a\0r\0t", 12), "\xF0\x9F\x98\x80.art"},
        {"Joliet, a lone surrogate", true, false, std::string("\xDC\x00\0x", 4), "\xEF\xBF\xBDx"},
        {"Joliet, a slash", true, false, std::string("\0a\0/\0b", 6), "a_b"},
        {"Joliet, a trailing dot", true, false, std::string("\0a\0.\0;\0" "1", 8), "a."},
        {"Joliet, a ';' before no version", true, false, std::string("\0a\0;\0b", 6), "a;b"},
        {"Rock Ridge, \"..\"", false, true, "..", "NAME"},
        {"Rock Ridge, \".\"", false, true, ".", "NAME"},
        {"Rock Ridge, empty", false, true, "", "NAME"},
        {"ISO 9660, a Latin-1 byte", false, false, "CAF\xC9.ART;1", "CAF\xC3\x89.ART"},
        {"Rock Ridge, UTF-8 kept", false, true, "\xC3\xA9t\xC3\xA9.art", "\xC3\xA9t\xC3\xA9.art"},
        {"Rock Ridge, not UTF-8", false, true, "\xE9t\xE9.art", "\xC3\xA9t\xC3\xA9.art"},
    };
    for (const auto& c : cases) {
        DiscBuild b;
        if (c.joliet) {
            b.root_block = 19;
            b.joliet_root_block = 20;
            b.blocks = {{20, disc_folder(20, 20, {disc_record(21, 1, 0, c.stored)})}, {21, "x"}};
        } else if (c.rock_ridge) {
            b.root_system_use = sp;
            std::string nm = "NM" + std::string(1, static_cast<char>(5 + c.stored.size())) + "\x01" + '\0' + c.stored;
            b.root = {disc_record(21, 1, 0, "NAME.;1", nm)};
            b.blocks = {{21, "x"}};
        } else {
            b.root = {disc_record(21, 1, 0, c.stored)};
            b.blocks = {{21, "x"}};
        }
        MemoryImage image{disc_build(b)};
        DiscImage disc;
        ASSERT_EQ(disc_open(source_of(image), disc), DISC_OK) << c.name << ": " << reason_words(disc.refusal);
        ASSERT_EQ(disc.files.size(), 1u) << c.name;
        EXPECT_EQ(disc.files[0].path, c.path) << c.name;
    }
}

std::vector<std::string> paths_of(const DiscImage& disc)
{
    std::vector<std::string> paths;
    for (const DiscFile& file : disc.files)
        paths.push_back(file.path + (disc_reason_given(file.unreadable) ? " (unreadable)" : ""));
    return paths;
}

// The notes as a user reads them.
std::vector<std::string> notes_of(const DiscImage& disc)
{
    std::vector<std::string> notes;
    for (const DiscReason& note : disc.notes)
        notes.push_back(note_words(note));
    return notes;
}

std::string with_byte(std::string bytes, std::size_t at, unsigned char value)
{
    bytes[at] = static_cast<char>(value);
    return bytes;
}

// One bad place is left out with a note saying so, and the rest of the
// disc is listed; a file whose bytes cannot be had is listed as
// unreadable, with its reason.  OK.ART, at the root's end, must always be
// there.
TEST(DiscImage, DamagedPartsAreLeftOutWithANote)
{
    const std::string ok = disc_record(30, 2, 0, "OK.ART;1");
    const std::map<std::uint32_t, std::string> ok_block = {{30, "ok"}};
    auto build = [&](std::vector<std::string> root, std::map<std::uint32_t, std::string> blocks = {}) {
        DiscBuild b;
        b.root = std::move(root);
        b.root.push_back(ok);
        b.blocks = std::move(blocks);
        b.blocks.insert(ok_block.begin(), ok_block.end());
        return b;
    };
    std::string interleaved_record = disc_record(19, 1, 0, "SPLIT.ART;1");
    const std::string unfinished = disc_record(19, 2048, DR_FLAG_MULTI_EXTENT, "BIG.ART;1");
    std::string long_name = disc_record(19, 1, 0, "NAME.ART;1");
    long_name[32] = static_cast<char>(long_name.size() - 33 + 1);   // one byte more than the record holds
    std::string short_record = disc_record(19, 1, 0, "SHORT.ART;1");
    short_record[0] = 20;
    const struct {
        const char* name;
        DiscBuild build;
        std::vector<std::string> paths;
        std::vector<std::string> notes;
    } cases[] = {
        {"a folder holding its parent",
         build({disc_record(19, 2048, 2, "A")},
               {{19, disc_folder(19, 18, {disc_record(18, 2048, 2, "BACK"), disc_record(20, 2048, 2, "B")})},
                {20, disc_folder(20, 19, {disc_record(30, 2, 0, "IN.ART;1")})}}),
         {"OK.ART", "A/B/IN.ART"}, {"The image is damaged: the folder \"A/BACK\" leads back to a folder above it, and was left out."}},
        {"a folder holding itself", build({disc_record(18, 2048, 2, "SELF")}), {"OK.ART"},
         {"The image is damaged: the folder \"SELF\" leads back to a folder above it, and was left out."}},
        {"two folders sharing their blocks",
         build({disc_record(19, 2048, 2, "ONE"), disc_record(19, 2048, 2, "TWO")},
               {{19, disc_folder(19, 18, {disc_record(30, 2, 0, "IN.ART;1")})}}),
         {"OK.ART", "ONE/IN.ART"},
         {"The image is damaged: the folder \"TWO\" holds the same blocks as the folder \"ONE\", and was left out."}},
        {"a file one byte past the end", build({disc_record(30, 2049, 0, "PAST.ART;1")}),
         {"PAST.ART (unreadable)", "OK.ART"},
         {"The file \"PAST.ART\" cannot be read: The file lies past the image's end: the image is cut short or damaged."}},
        {"a file of 4 GiB in a small image", build({disc_record(19, 0xFFFFFFFF, 0, "HUGE.ART;1")}),
         {"HUGE.ART (unreadable)", "OK.ART"},
         {"The file \"HUGE.ART\" cannot be read: The file lies past the image's end: the image is cut short or damaged."}},
        {"a folder far past the end", build({disc_record(0xFFFFFFF0, 2048, 2, "FAR")}), {"OK.ART"},
         {"The image is cut short or damaged: the folder \"FAR\" lies past its end, and was left out."}},
        {"a file's pieces without the last", build({unfinished, disc_record(19, 2048, 2, "DIR")},
                                                   {{19, disc_folder(19, 18, {})}}),
         {"BIG.ART (unreadable)", "OK.ART"},
         {"The file \"BIG.ART\" cannot be read: The image is damaged: the file lacks its last piece."}},
        {"pieces that overlap each other",
         build({disc_record(19, 2048, DR_FLAG_MULTI_EXTENT, "TWICE.ART;1"), disc_record(19, 2048, 0, "TWICE.ART;1")}),
         {"TWICE.ART (unreadable)", "OK.ART"},
         {"The file \"TWICE.ART\" cannot be read: The file's pieces overlap each other: the image is damaged."}},
        {"a file over the descriptors", build({disc_record(16, 2048, 0, "DESC.ART;1")}),
         {"DESC.ART (unreadable)", "OK.ART"},
         {"The file \"DESC.ART\" cannot be read: The file's data overlaps the image's volume descriptors: the image is damaged."}},
        {"a name one byte longer than its record", build({long_name}), {"OK.ART"},
         {"The image is damaged: a record in the root folder has a name longer than itself, and was left out."}},
        {"a record shorter than a record can be", build({short_record}), {},
         {"The image is damaged: a record in the root folder does not fit its block; the rest of that block was left out."}},
    };
    for (const auto& c : cases) {
        MemoryImage image{disc_build(c.build)};
        DiscImage disc;
        ASSERT_EQ(disc_open(source_of(image), disc), DISC_OK) << c.name << ": " << reason_words(disc.refusal);
        EXPECT_EQ(paths_of(disc), c.paths) << c.name;
        EXPECT_EQ(notes_of(disc), c.notes) << c.name;
        EXPECT_FALSE(image.read_outside) << c.name;
    }
}

// A record whose length runs past its block's end, and records past the
// folder's length in its last block, are not read.
TEST(DiscImage, RecordsAreReadOnlyInsideTheirBlockAndTheirFolder)
{
    DiscBuild past_block;
    std::string records;
    std::vector<std::string> pads;
    // Enough records before it to leave it between 60 and 254 bytes.
    for (int i = 0; 2048 - 2 * 34 - records.size() >= 60 + 194; ++i) {
        std::string name = "PAD" + std::to_string(i) + ".ART;1";
        records += disc_record(30, 2, 0, name, std::string(150, ' '));
        pads.push_back(name.substr(0, name.size() - 2));
    }
    // The block's last record, its length byte saying more than the block
    // has left.
    std::string last = disc_record(30, 2, 0, "LAST.ART;1");
    std::size_t room = 2048 - 2 * 34 - records.size();
    past_block.root = {records + with_byte(last, 0, static_cast<unsigned char>(room + 1))};
    past_block.blocks = {{30, "ok"}};
    MemoryImage image{disc_build(past_block)};
    DiscImage disc;
    ASSERT_EQ(disc_open(source_of(image), disc), DISC_OK);
    EXPECT_EQ(paths_of(disc), pads);
    EXPECT_EQ(disc.notes.size(), 1u);

    // A folder of 100 bytes whose block holds a record after them.
    DiscBuild short_folder;
    short_folder.root = {disc_record(19, 100, 2, "DIR")};
    std::string dir = disc_folder(19, 18, {disc_record(30, 2, 0, "AFTER.ART;1")});
    short_folder.blocks = {{19, dir}, {30, "ok"}};
    MemoryImage image2{disc_build(short_folder)};
    ASSERT_EQ(disc_open(source_of(image2), disc), DISC_OK);
    EXPECT_EQ(paths_of(disc), std::vector<std::string>{});
}

// Folders nest up to 64 levels below the root; a deeper branch is left
// out and the rest of the disc listed.
TEST(DiscImage, BranchesDeeperThan64LevelsAreLeftOut)
{
    for (unsigned depth : {64u, 65u}) {
        DiscBuild b;
        b.root = {disc_record(100, 2, 0, "TOP.ART;1"), disc_record(19, 2048, 2, "D")};
        b.blocks[100] = "ok";
        // Levels 1 to depth - 1 each hold the next; the one above the
        // deepest holds it and then a file, read after it.
        for (unsigned level = 1; level < depth; ++level) {
            std::vector<std::string> records{disc_record(19 + level, 2048, 2, "D")};
            if (level == depth - 1)
                records.push_back(disc_record(100, 2, 0, "AFTER.ART;1"));
            b.blocks[18 + level] = disc_folder(18 + level, 17 + level, records);
        }
        b.blocks[18 + depth] = disc_folder(18 + depth, 17 + depth, {disc_record(100, 2, 0, "DEEP.ART;1")});
        MemoryImage image{disc_build(b)};
        DiscImage disc;
        ASSERT_EQ(disc_open(source_of(image), disc), DISC_OK);
        std::vector<std::string> paths;
        for (const DiscFile& file : disc.files)
            paths.push_back(file.path.substr(file.path.rfind('/') + 1));
        const std::vector<std::string> all{"TOP.ART", "AFTER.ART", "DEEP.ART"};
        EXPECT_EQ(paths, std::vector<std::string>(all.begin(), all.begin() + (depth == 64 ? 3 : 2))) << depth;
        EXPECT_EQ(disc.notes.size(), depth == 64 ? 0u : 1u) << depth;
    }
}

// What the reader cannot list at all refuses the image, with the reason.
TEST(DiscImage, ImagesWithNoTreeToReadAreRefused)
{
    DiscBuild small_blocks;
    small_blocks.block_size = 512;
    MemoryImage image{disc_build(small_blocks)};
    DiscImage disc;
    EXPECT_EQ(disc_open(source_of(image), disc), DISC_REFUSED);
    EXPECT_EQ(reason_words(disc.refusal), "The image's blocks are 512 bytes long; this reader reads only blocks of 2048 bytes.");
}

// An interleaved file's units are read and the gaps between them skipped;
// an extended attribute record before a file's data is skipped too.
TEST(DiscImage, InterleavedFilesAndExtendedAttributesAreReadAsStored)
{
    DiscBuild b;
    std::string split = disc_record(20, 3 * 2048 - 1, 0, "SPLIT.ART;1");
    split[26] = 1;   // units of one block
    split[27] = 2;   // two blocks skipped after each
    std::string attributes = with_byte(disc_record(30, 3, 0, "ATTR.ART;1"), 1, 1);
    b.root = {split, attributes};
    for (unsigned i = 0; i < 9; ++i)
        b.blocks[20 + i] = std::string(2048, static_cast<char>('a' + i));
    b.blocks[30] = "extended attributes";
    b.blocks[31] = "abc";
    MemoryImage image{disc_build(b)};
    DiscImage disc;
    ASSERT_EQ(disc_open(source_of(image), disc), DISC_OK);
    ASSERT_EQ(paths_of(disc), (std::vector<std::string>{"SPLIT.ART", "ATTR.ART"}));
    EXPECT_TRUE(file_bytes(image, disc, disc.files[0]) ==
                std::string(2048, 'a') + std::string(2048, 'd') + std::string(2047, 'g'));
    EXPECT_EQ(file_bytes(image, disc, disc.files[1]), "abc");
}

// A read that fails part of the way (the file changed or went away) is
// said to be one, not taken for the end of a folder or of the image.
TEST(DiscImage, AReadThatFailsRefusesTheImage)
{
    for (const MadeCase& c : made_cases) {
        SCOPED_TRACE(case_name(c));
        MemoryImage whole = load(c);
        DiscImage disc;
        ASSERT_EQ(disc_open(source_of(whole), disc), DISC_OK);
        // Failing while the layout is sought, the bytes are no image that
        // can be read; after that, the image is refused for it.
        for (unsigned works = 0; works < whole.reads; ++works) {
            MemoryImage image{whole.bytes};
            image.reads_that_work = works;
            DiscStatus status = disc_open(source_of(image), disc);
            EXPECT_NE(status, DISC_OK) << "after " << works << " reads";
            if (status == DISC_REFUSED) {
                EXPECT_EQ(reason_words(disc.refusal), "The image could not be read.") << "after " << works << " reads";
            }
        }
    }
}

// A Rock Ridge name may be split over NM entries and continue in another
// block (CE); the one in use wins over the ISO 9660 name.  A symbolic link
// (PX says so) has no bytes of its own and is left out.
TEST(DiscImage, RockRidgeNamesFollowContinuationAreas)
{
    std::string sp = std::string("SP\x07\x01\xBE\xEF\x00", 7);
    std::string ce = "CE\x1C\x01" + disc_both_32(19) + disc_both_32(100) + disc_both_32(17);
    DiscBuild b;
    b.root_system_use = sp;
    std::string link_mode = "PX\x2C\x01" + disc_both_32(0120777) + std::string(32, '\0');
    b.root = {disc_record(20, 3, 0, "ARTICLE.ART;1", std::string("NM\x0A\x01\x01long-", 10) + ce),
              disc_record(0, 0, 0, "LINK.ART;1", link_mode + std::string("NM\x0D\x01\x00" "link.art", 13))};
    std::string continuation(100, '\0');
    continuation += std::string("NM\x0D\x01\x00" "name.art", 13) + "ST\x04\x01";
    b.blocks = {{19, continuation}, {20, "abc"}};
    MemoryImage image{disc_build(b)};
    DiscImage disc;
    ASSERT_EQ(disc_open(source_of(image), disc), DISC_OK) << reason_words(disc.refusal);
    EXPECT_EQ(disc.names, DISC_NAMES_ROCK_RIDGE);
    ASSERT_EQ(disc.files.size(), 1u);
    EXPECT_EQ(disc.files[0].path, "long-name.art");
}

}  // namespace

// The System Use entries of a record, as RRIP reads them.
TEST(DiscImage, SystemUseEntriesAreReadAsSuspSays)
{
    auto nm = [](unsigned char flags, const std::string& name) {
        return "NM" + std::string(1, static_cast<char>(5 + name.size())) + "\x01" + std::string(1, static_cast<char>(flags)) + name;
    };
    auto ce = [](std::uint32_t block, std::uint32_t offset, std::uint32_t length) {
        return "CE\x1C\x01" + disc_both_32(block) + disc_both_32(offset) + disc_both_32(length);
    };
    const std::string st("ST\x04\x01", 4);
    auto sp = [](unsigned char skip) { return std::string("SP\x07\x01\xBE\xEF", 6) + static_cast<char>(skip); };
    // A chain of 20 areas in block 19, each a piece of the name and a CE
    // to the next.
    std::string chain(2048, '\0');
    for (unsigned i = 0; i < 20; ++i) {
        std::string area = nm(NM_CONTINUE, "p" + std::to_string(i)) + (i + 1 < 20 ? ce(19, (i + 1) * 100, 80) : "");
        chain.replace(i * 100, area.size(), area);
    }
    std::string loop(2048, '\0');
    std::string looping = nm(NM_CONTINUE, "again") + ce(19, 0, 80);
    loop.replace(0, looping.size(), looping);
    const struct {
        const char* name;
        unsigned char skip;
        std::string system_use;
        std::string block19;
        std::string path;
        std::size_t notes;
    } cases[] = {
        {"entries after ST", 0, nm(0, "a.art") + st + nm(0, "b"), "", "a.art", 0},
        {"the SP skip count", 8, std::string("NM\x08\x01\x00" "BAD", 8) + nm(0, "good.art"), "", "good.art", 0},
        {"an NM naming the parent", 0, nm(NM_PARENT, "PARENT") + nm(0, "real.art"), "", "real.art", 0},
        {"a continuation in limits", 0, nm(NM_CONTINUE, "long-") + ce(19, 1900, 13), std::string(1900, '\0') + nm(0, "name.art"),
         "long-name.art", 0},
        {"more continuation areas than the limit", 0, ce(19, 0, 80), chain, "NAME.ART", 1},
        {"a continuation running past its block", 0, nm(NM_CONTINUE, "x") + ce(19, 2000, 100), "", "NAME.ART", 1},
        {"a continuation leading back to itself", 0, ce(19, 0, 80), loop, "NAME.ART", 1},
    };
    for (const auto& c : cases) {
        DiscBuild b;
        b.root_system_use = sp(c.skip);
        b.root = {disc_record(21, 1, 0, "NAME.ART;1", std::string(c.skip ? 0 : 0, '\0') + c.system_use)};
        b.blocks = {{21, "x"}};
        if (!c.block19.empty())
            b.blocks[19] = c.block19;
        MemoryImage image{disc_build(b)};
        DiscImage disc;
        ASSERT_EQ(disc_open(source_of(image), disc), DISC_OK) << c.name;
        EXPECT_EQ(disc.names, DISC_NAMES_ROCK_RIDGE) << c.name;
        ASSERT_EQ(disc.files.size(), 1u) << c.name;
        EXPECT_EQ(disc.files[0].path, c.path) << c.name;
        EXPECT_EQ(disc.notes.size(), c.notes) << c.name;
    }
}

// A hostile tree cannot make the reader work more than the image's size
// allows: folders whose blocks overlap one another, and continuation
// areas that hop between two blocks, each read is counted.
TEST(DiscImage, WorkIsBoundedByTheImagesSize)
{
    const unsigned folders = 60;
    DiscBuild overlapping;
    for (unsigned i = 0; i < folders; ++i)
        overlapping.root.push_back(disc_record(19 + i, folders * 2048, 2, "F" + std::to_string(i)));
    overlapping.blocks[19 + 2 * folders] = "";

    DiscBuild hopping;
    hopping.root_system_use = std::string("SP\x07\x01\xBE\xEF\x00", 7);
    std::string a(2048, '\0'), b(2048, '\0');
    for (unsigned i = 0; i < 15; ++i) {
        std::string to_b = "CE\x1C\x01" + disc_both_32(20) + disc_both_32(i * 28) + disc_both_32(28);
        std::string to_a = "CE\x1C\x01" + disc_both_32(19) + disc_both_32((i + 1) * 28) + disc_both_32(28);
        a.replace(i * 28, 28, to_b);
        b.replace(i * 28, 28, to_a);
    }
    hopping.blocks = {{19, a}, {20, b}, {21, "x"}};
    std::string start = "CE\x1C\x01" + disc_both_32(19) + disc_both_32(0) + disc_both_32(28);
    for (unsigned i = 0; i < 60; ++i)
        hopping.root.push_back(disc_record(21, 1, 0, "F" + std::to_string(i) + ".;1", start));
    // The root holds more than one block of those records.
    std::vector<std::string> first(hopping.root.begin(), hopping.root.begin() + 30);
    std::vector<std::string> second(hopping.root.begin() + 30, hopping.root.end());
    hopping.root = first;
    hopping.blocks[22] = "";
    for (const auto* c : {&overlapping, &hopping}) {
        MemoryImage image{disc_build(*c)};
        DiscImage disc;
        disc_open(source_of(image), disc);
        std::uint64_t blocks = image.bytes.size() / 2048;
        EXPECT_LE(image.reads, 2 * blocks + 200) << (c == &overlapping ? "overlapping folders" : "hopping areas");
    }
}

// Every volume descriptor up to the terminator is read, and a root record
// whose length byte says more than 34 is read from its first 34 bytes.
TEST(DiscImage, DescriptorsAreReadUpToTheirTerminator)
{
    DiscBuild b;
    b.root_block = 20;
    b.joliet_root_block = 21;
    b.root = {disc_record(22, 1, 0, "ISO.ART;1")};
    b.blocks = {{21, disc_folder(21, 21, {disc_record(22, 1, 0, std::string("\0j\0o\0l\0.\0a\0r\0t", 14))})}, {22, "x"}};
    const std::string built = disc_build(b);
    // The Joliet descriptor at 18, after an ISO 9660:1999 one at 17.
    std::string after_version_2 = built;
    after_version_2.replace(18 * 2048, 2048, built, 17 * 2048, 2048);
    after_version_2.replace(17 * 2048, 7, std::string("\x02" "CD001\x02", 7));
    after_version_2.replace(19 * 2048, 7, std::string("\xFF" "CD001\x01", 7));
    std::string long_root = with_byte(built, 16 * 2048 + 156, 68);
    // A boot record before the primary descriptor.
    std::string boot_first = built;
    boot_first.replace(17 * 2048, 2048, built, 16 * 2048, 2048);
    boot_first.replace(16 * 2048, 2048, std::string("\x00" "CD001\x01", 7) + std::string(2041, '\x7F'));
    boot_first.replace(18 * 2048, 7, std::string("\xFF" "CD001\x01", 7));
    // The image ends with its primary descriptor: no terminator, nothing
    // after it, its root before it.
    DiscBuild bare;
    bare.root_block = 15;
    bare.root = {disc_record(15, 0, 0, "EMPTY.ART;1")};
    std::string cut = disc_build(bare).substr(0, 17 * 2048);
    const struct {
        const char* name;
        std::string bytes;
        DiscNames names;
        std::string path;
    } cases[] = {
        {"a version-2 descriptor before Joliet's", after_version_2, DISC_NAMES_JOLIET, "jol.art"},
        {"a root record of 68 bytes", long_root, DISC_NAMES_JOLIET, "jol.art"},
        {"a boot record first", boot_first, DISC_NAMES_ISO9660, "ISO.ART"},
    };
    for (const auto& c : cases) {
        MemoryImage image{c.bytes};
        DiscImage disc;
        ASSERT_EQ(disc_open(source_of(image), disc), DISC_OK) << c.name << ": " << reason_words(disc.refusal);
        EXPECT_EQ(disc.names, c.names) << c.name;
        EXPECT_EQ(paths_of(disc), std::vector<std::string>{c.path}) << c.name;
    }
    MemoryImage image{cut};
    DiscImage disc;
    EXPECT_EQ(disc_open(source_of(image), disc), DISC_OK) << reason_words(disc.refusal);
    EXPECT_FALSE(image.read_outside);
}

// The layout is found by reading a whole volume, in every kind of sector,
// at the file's start or behind a header; bytes that only look like a
// descriptor make no image.
TEST(DiscImage, TheLayoutIsFoundByReadingAVolume)
{
    DiscBuild b;
    b.root = {disc_record(19, 5, 0, "A.ART;1")};
    b.blocks = {{19, "\x01" "ab" "\x01" "x"}};
    const std::string blocks = disc_build(b);
    std::string damaged_sync = disc_wrap(blocks, 2352, 16);
    damaged_sync[16 * 2352 + 3] = 0x7F;
    damaged_sync[16 * 2352 + 15] = 0x05;
    std::string look_alike = disc_wrap(blocks, 2336, 8);
    look_alike.replace(32768, 7, "\x01" "CD001\x01");
    const struct {
        const char* name;
        std::string bytes;
        unsigned sector_size, data_offset;
        std::uint64_t track_offset;
    } cases[] = {
        {"2,048", blocks, 2048, 0, 0},
        {"2,352 mode 1", disc_wrap(blocks, 2352, 16), 2352, 16, 0},
        {"2,352 mode 2", disc_wrap(blocks, 2352, 24), 2352, 24, 0},
        {"2,448 mode 1", disc_wrap(blocks, 2448, 16), 2448, 16, 0},
        {"2,448 mode 2", disc_wrap(blocks, 2448, 24), 2448, 24, 0},
        {"2,336", disc_wrap(blocks, 2336, 8), 2336, 8, 0},
        {"2,352 with a damaged sync and mode at 16", damaged_sync, 2352, 16, 0},
        {"2,336 with a look-alike at 32,768", look_alike, 2336, 8, 0},
        {"behind a header of 307,200 bytes", std::string(307200, '\0') + blocks, 2048, 0, 307200},
        {"2,352 behind a header of 1,000 bytes", std::string(1000, 'h') + disc_wrap(blocks, 2352, 16), 2352, 16, 1000},
    };
    for (const auto& c : cases) {
        MemoryImage image{c.bytes};
        DiscImage disc;
        ASSERT_EQ(disc_open(source_of(image), disc), DISC_OK) << c.name << ": " << reason_words(disc.refusal);
        EXPECT_EQ(disc.layout.sector_size, c.sector_size) << c.name;
        EXPECT_EQ(disc.layout.data_offset, c.data_offset) << c.name;
        EXPECT_EQ(disc.layout.track_offset, c.track_offset) << c.name;
        ASSERT_EQ(paths_of(disc), std::vector<std::string>{"A.ART"}) << c.name;
        EXPECT_EQ(file_bytes(image, disc, disc.files[0]), "\x01" "ab" "\x01" "x") << c.name;
    }
    // A record of an article file ending in "CD001", its separator after.
    std::string article = article_bytes(70000, 9);
    article.replace(32768, 7, "\x01" "CD001\x01");
    MemoryImage image{article};
    DiscImage disc;
    EXPECT_EQ(disc_open(source_of(image), disc), DISC_NOT_AN_IMAGE);
}

// The fast reads that carry out a plan give what the plain piece reader
// gives, for every layout and every shape of piece.
TEST(DiscImage, LargeReadsEqualThePlainPieceReader)
{
    std::string blocks(300 * 2048, '\0');
    for (std::size_t i = 0; i < blocks.size(); ++i)
        blocks[i] = static_cast<char>(i * 7 + i / 2048);
    for (const auto& layout : std::vector<std::pair<unsigned, unsigned>>{{2048, 0}, {2352, 16}, {2448, 24}, {2336, 8}}) {
        MemoryImage image{disc_wrap(blocks, layout.first, layout.second)};
        DiscImage disc;
        disc.layout.sector_size = layout.first;
        disc.layout.data_offset = layout.second;
        for (std::uint64_t skip_blocks : {0u, 3u})
            for (std::uint64_t within : {0u, 1u, 2047u})
                for (std::uint64_t length : {1u, 2048u, 131071u, 131072u, 131073u, 200000u}) {
                    DiscFile file;
                    file.path = "F";
                    std::uint64_t from = skip_blocks * 2048 + within;
                    file.extents = {{0, 300 * 2048}};
                    file.stored_size = from + length;
                    file.size = file.stored_size;
                    std::string all = file_bytes(image, disc, file);
                    DiscPiece piece{DISC_PIECE_COPY, false, skip_blocks * layout.first,
                                    static_cast<std::uint32_t>(within), length, length};
                    std::string plain(length, '\0');
                    ASSERT_TRUE(disc_read_piece(source_of(image), layout.first, layout.second, piece,
                                                reinterpret_cast<unsigned char*>(&plain[0])));
                    EXPECT_TRUE(all.substr(from) == plain) << layout.first << " " << from << " " << length;
                    EXPECT_TRUE(plain == blocks.substr(from, length)) << layout.first << " " << from << " " << length;
                }
    }
}

// Images made here by xorriso and pycdlib in the forms that once misled
// the reader: compressed files (zisofs, zisofs2), names holding ';', ISO
// 9660:1999 descriptors, a branch deeper than the reader goes, a long root
// record, an image cut short inside a file it does not need.  Each must
// list the files named, with their bytes, and leave out what it says.
TEST(DiscImage, MadeImagesOfOddKindsListWhatTheyHold)
{
    std::string compressible;
    for (int i = 0; compressible.size() < 600000; ++i)
        compressible += "\x01Record " + std::to_string(i) + " of the news " + std::string(i % 40, 'x');
    std::string deep_path;
    for (int level = 0; level < 70; ++level)
        deep_path += "d/";
    const std::string pycdlib_script =
        "import sys, pycdlib\n"
        "iso = pycdlib.PyCdlib()\n"
        "iso.new(interchange_level=3, rock_ridge='1.09', joliet=3)\n"
        "iso.add_directory('/NEWS', rr_name='news', joliet_path='/news')\n"
        "data = open(sys.argv[1] + '/news/articles.art', 'rb').read()\n"
        "iso.add_fp(open(sys.argv[1] + '/news/articles.art', 'rb'), len(data), '/NEWS/ARTICLES.ART;1',"
        " rr_name='articles.art', joliet_path='/news/articles.art')\n"
        "iso.write(sys.argv[2])\n";
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;   // path, bytes
        std::vector<std::string> command;   // "TREE" and "IMAGE" stand for the paths
        std::vector<std::string> listed;    // the paths expected, readable
        std::vector<std::string> unreadable;
        std::size_t notes;
        std::size_t cut;                    // bytes cut from the image's end
        bool long_root_record;
    } cases[] = {
        {"zisofs", {{"ARTICLES.ART", compressible}, {"sub/zeros.bin", std::string(300000, '\0')}},
         {"xorriso", "-outdev", "IMAGE", "-map", "TREE", "/", "-zisofs", "level=6", "-set_filter_r", "--zisofs", "/", "--",
          "-commit"},
         {"ARTICLES.ART", "sub/zeros.bin"}, {}, 0, 0, false},
        {"zisofs2", {{"ARTICLES.ART", compressible}, {"sub/zeros.bin", std::string(300000, '\0')}},
         {"xorriso", "-outdev", "IMAGE", "-map", "TREE", "/", "-zisofs", "version_2=on", "-set_filter_r", "--zisofs", "/",
          "--", "-commit"},
         {"ARTICLES.ART", "sub/zeros.bin"}, {}, 0, 0, false},
        {"a ';' in an ISO 9660 name", {{"ISSUE;2.ART", "\x01" "a;b\x01"}, {"PLAIN.ART", "x"}},
         {"xorriso", "-as", "mkisofs", "-quiet", "--norock", "-N", "-untranslated-filenames", "-o", "IMAGE", "TREE"},
         {"ISSUE;2.ART", "PLAIN.ART"}, {}, 0, 0, false},
        {"ISO 9660:1999 with Joliet", {{"news/Articles.art", compressible}},
         {"xorriso", "-as", "mkisofs", "-quiet", "--norock", "-iso-level", "4", "-J", "-o", "IMAGE", "TREE"},
         {"news/Articles.art"}, {}, 0, 0, false},
        {"a branch 70 folders deep", {{"ARTICLES.ART", "\x01top\x01"}, {deep_path + "DEEP.ART", "\x01" "deep\x01"}},
         {"xorriso", "-as", "mkisofs", "-quiet", "-R", "-o", "IMAGE", "TREE"}, {"ARTICLES.ART"}, {}, 1, 0, false},
        {"a root record of 68 bytes", {{"ARTICLES.ART", compressible}},
         {"xorriso", "-as", "mkisofs", "-quiet", "-R", "-o", "IMAGE", "TREE"}, {"ARTICLES.ART"}, {}, 0, 0, true},
        {"cut short inside another file", {{"ARTICLES.ART", compressible}, {"VIDEO/INTRO.MPG", std::string(1 << 20, 'v')}},
         {"xorriso", "-as", "mkisofs", "-quiet", "-R", "-o", "IMAGE", "TREE"},
         {"ARTICLES.ART"}, {"VIDEO/INTRO.MPG"}, 1, (300 << 10) + 200000, false},
        {"pycdlib, Rock Ridge and Joliet", {{"news/articles.art", compressible}},
         {"/usr/bin/python3", "-c", pycdlib_script, "TREE", "IMAGE"}, {"news/articles.art"}, {}, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string dir = make_temp_dir();
        std::map<std::string, std::string> bytes_of;
        for (const auto& [path, bytes] : c.files) {
            std::string full = dir + "/tree/" + path;
            run_process({"mkdir", "-p", full.substr(0, full.rfind('/'))});
            write_file(full, bytes);
            bytes_of[path] = bytes;
        }
        std::vector<std::string> command = c.command;
        for (std::string& arg : command)
            arg = arg == "TREE" ? dir + "/tree" : arg == "IMAGE" ? dir + "/image.iso" : arg;
        ProcessResult made = run_process(command);
        ASSERT_EQ(made.status, 0) << made.err;
        MemoryImage image{read_file(dir + "/image.iso")};
        remove_tree(dir);
        ASSERT_GT(image.bytes.size(), c.cut);
        image.bytes.resize(image.bytes.size() - c.cut);
        if (c.long_root_record)
            image.bytes[16 * 2048 + 156] = 68;
        DiscImage disc;
        ASSERT_EQ(disc_open(source_of(image), disc), DISC_OK) << reason_words(disc.refusal);
        std::vector<std::string> listed, unreadable;
        for (const DiscFile& file : disc.files) {
            if (disc_reason_given(file.unreadable)) {
                unreadable.push_back(file.path);
                continue;
            }
            listed.push_back(file.path);
            EXPECT_TRUE(file_bytes(image, disc, file) == bytes_of[file.path]) << file.path;
            EXPECT_EQ(file.size, bytes_of[file.path].size()) << file.path;
        }
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, c.listed);
        EXPECT_EQ(unreadable, c.unreadable);
        EXPECT_EQ(disc.notes.size(), c.notes);
        EXPECT_FALSE(image.read_outside);
    }
}

// A compressed file whose compression is unknown or damaged is listed as
// unreadable, or fails to read with the reason; its stored bytes are never
// given as its bytes.
TEST(DiscImage, CompressedFilesAreNeverServedRaw)
{
    std::string text;
    for (int i = 0; text.size() < 200000; ++i)
        text += "\x01Record " + std::to_string(i) + std::string(i % 30, 'y');
    std::string dir = make_temp_dir();
    run_process({"mkdir", dir + "/tree"});
    write_file(dir + "/tree/ARTICLES.ART", text);
    ProcessResult made = run_process({"xorriso", "-outdev", dir + "/z.iso", "-map", dir + "/tree", "/", "-zisofs",
                                      "level=6", "-set_filter_r", "--zisofs", "/", "--", "-commit"});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string built = read_file(dir + "/z.iso");
    remove_tree(dir);
    MemoryImage whole{built};
    DiscImage disc;
    ASSERT_EQ(disc_open(source_of(whole), disc), DISC_OK);
    ASSERT_EQ(disc.files.size(), 1u);
    ASSERT_EQ(disc.files[0].zisofs_version, 1u);
    const std::uint64_t data = disc.files[0].extents[0].start;

    std::string unknown = built;
    std::size_t zf = unknown.find(std::string("ZF\x10\x01pz", 6));
    ASSERT_NE(zf, std::string::npos);
    unknown.replace(zf + 4, 2, "xz");
    MemoryImage image{unknown};
    ASSERT_EQ(disc_open(source_of(image), disc), DISC_OK);
    EXPECT_EQ(reason_words(disc.files[0].unreadable), "The file is compressed in a way this reader does not know (\"xz\").");
    std::string out;
    DiscReason why;
    EXPECT_FALSE(disc_read_file(source_of(image), disc, disc.files[0], append, &out, why));
    EXPECT_TRUE(out.empty());

    const struct {
        const char* name;
        std::size_t at;
        char value;
    } damages[] = {
        {"the first block pointer", data + 16, 0},
        {"the header's size", data + 8, 1},
        {"a block's stream", data + 16 + 8 * 4 + 100, 0x55},
    };
    for (const auto& d : damages) {
        MemoryImage damaged{built};
        damaged.bytes[d.at] = static_cast<char>(damaged.bytes[d.at] ^ (d.value ? d.value : 0x7F));
        ASSERT_EQ(disc_open(source_of(damaged), disc), DISC_OK) << d.name;
        std::string out;
        DiscReason reason;
        EXPECT_FALSE(disc_read_file(source_of(damaged), disc, disc.files[0], append, &out, reason)) << d.name;
        EXPECT_EQ(reason_words(reason), "The file's compressed form is damaged.") << d.name;
    }
}

// A disc of two sessions, as a CloneCD or Alcohol image holds it: each
// track in the file one after the other, the gap between the sessions
// left out.  The last session's tree names a file of the first session's
// track too, which is read where that track lies.
TEST(DiscImage, ALastSessionReadsFilesOfEarlierTracks)
{
    const std::uint32_t second = 30 + 11400;
    std::string first_track(30 * 2048, '\0');
    first_track.replace(20 * 2048, 5, "first");
    DiscBuild shape;
    const std::string built = disc_build(shape);
    std::string pvd = built.substr(16 * 2048, 2048);
    pvd.replace(156, 34, disc_record(second + 18, 2048, 2, std::string(1, '\0')));
    std::string second_track(16 * 2048, '\0');
    second_track += pvd + built.substr(17 * 2048, 2048) +
                    disc_folder(second + 18, second + 18,
                                {disc_record(20, 5, 0, "OLD.ART;1"), disc_record(second + 19, 3, 0, "NEW.ART;1")});
    second_track += std::string("new") + std::string(2045, '\0');
    MemoryImage image{first_track + second_track};
    DiscLayout last;
    last.track_offset = first_track.size();
    last.track_block = second;
    last.session_block = second;
    DiscLayout earlier;
    const std::vector<DiscLayout> tracks{earlier, last};
    DiscImage disc;
    ASSERT_EQ(disc_open(source_of(image), disc, &last, &tracks), DISC_OK) << reason_words(disc.refusal);
    ASSERT_EQ(paths_of(disc), (std::vector<std::string>{"OLD.ART", "NEW.ART"}));
    EXPECT_EQ(file_bytes(image, disc, disc.files[0]), "first");
    EXPECT_EQ(file_bytes(image, disc, disc.files[1]), "new");
    // Without the earlier track, its file lies outside the image.
    ASSERT_EQ(disc_open(source_of(image), disc, &last), DISC_OK);
    EXPECT_EQ(paths_of(disc), (std::vector<std::string>{"OLD.ART (unreadable)", "NEW.ART"}));
}

// Every reason the reader can give has a name the page's words are found
// by, one of its own, and a sentence of DISCART's.
TEST(DiscReason, EveryCodeHasANameAndASentence)
{
    std::set<std::string> names;
    for (unsigned code = DISC_REASON_NONE + 1; code < DISC_REASON_COUNT; ++code) {
        DiscReason reason = disc_reason(static_cast<DiscReasonCode>(code), "A/B.ART");
        const std::string name = disc_reason_name(reason.code);
        EXPECT_TRUE(!name.empty() && name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") == std::string::npos)
            << code << ": " << name;
        EXPECT_TRUE(names.insert(name).second) << name;
        const std::string words = reason_words(reason, DISC_SHEET_CUE);
        EXPECT_TRUE(words.size() > 1 && words.back() == '.') << name << ": " << words;
    }
    EXPECT_EQ(disc_reason_name(DISC_REASON_NONE), std::string("none"));
}
