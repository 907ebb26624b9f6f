// SPDX-License-Identifier: MIT
// The sheet reader over cue sheets, CloneCD and Alcohol descriptors and
// Nero images built from their layouts (disc_sheet_build.h): the data
// track each names and where its blocks lie, for one track and many, one
// session and several, every sector size; what it says of sheets that
// name no data track or are damaged; and that files which are no sheet
// stay none.  Then, end to end, images that xorriso makes here, wrapped
// into raw sectors and described by a sheet, read back through the layout
// the sheet gave.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "article_generator.h"
#include "disc_build.h"
#include "disc_image.h"
#include "disc_sheet.h"
#include "discart_words.h"
#include "disc_sheet_build.h"
#include "process.h"

namespace {

// A file in memory; every read is checked to lie inside it.
struct MemoryFile {
    std::string bytes;
    bool read_outside = false;
    std::uint64_t bytes_read = 0;
};

bool read_memory(void* context, std::uint64_t offset, unsigned char* buffer, std::size_t size)
{
    auto& file = *static_cast<MemoryFile*>(context);
    if (offset > file.bytes.size() || size > file.bytes.size() - offset) {
        file.read_outside = true;
        return false;
    }
    std::copy_n(file.bytes.data() + offset, size, buffer);
    file.bytes_read += size;
    return true;
}

DiscSource source_of(MemoryFile& file) { return {read_memory, &file, file.bytes.size()}; }

constexpr std::uint64_t RAW = 2352;

struct Expected {
    DiscSheetKind kind;
    std::string data_file;
    DiscLayout layout;
    bool guessed = false;
    std::string message;
};

Expected found(DiscSheetKind kind, const std::string& data_file, unsigned sector_size, unsigned data_offset,
               std::uint64_t track_offset, std::uint32_t track_block, bool guessed = false)
{
    return {kind, data_file, {sector_size, data_offset, track_offset, track_block, track_block}, guessed, ""};
}

Expected refused(DiscSheetKind kind, const std::string& message) { return {kind, "", {}, false, message}; }

struct SheetCase {
    const char* name;
    std::string file_name;
    std::string bytes;
    Expected expected;
};

void check(const SheetCase& c)
{
    SCOPED_TRACE(c.name);
    MemoryFile file{c.bytes};
    DiscSheet sheet;
    EXPECT_EQ(disc_read_sheet(source_of(file), c.file_name, sheet), c.expected.kind);
    EXPECT_EQ(sheet.kind, c.expected.kind);
    EXPECT_EQ(reason_words(sheet.refusal, sheet.kind), c.expected.message);
    EXPECT_EQ(sheet.data_file, c.expected.data_file);
    EXPECT_EQ(sheet.layout.sector_size, c.expected.layout.sector_size);
    EXPECT_EQ(sheet.layout.data_offset, c.expected.layout.data_offset);
    EXPECT_EQ(sheet.layout.track_offset, c.expected.layout.track_offset);
    EXPECT_EQ(sheet.layout.track_block, c.expected.layout.track_block);
    EXPECT_EQ(sheet.layout.session_block, c.expected.layout.session_block);
    EXPECT_EQ(sheet.track_block_guessed, c.expected.guessed);
    EXPECT_FALSE(file.read_outside);
}

TEST(DiscSheet, CueSheetsGiveTheirDataTrack)
{
    const SheetCase cases[] = {
        {"one mode 1 track", "disc.cue", "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n",
         found(DISC_SHEET_CUE, "disc.bin", 2352, 16, 0, 0)},
        {"2,048-byte sectors, CR LF, a byte order mark, lower case", "disc.cue",
         "\xEF\xBB\xBFREM made by hand\r\nfile disc.iso binary\r\ntrack 1 mode1/2048\r\nindex 1 00:00:00\r\n",
         found(DISC_SHEET_CUE, "disc.iso", 2048, 0, 0, 0)},
        {"mode 2, 2,336 bytes", "disc.cue", "FILE \"disc.bin\" BINARY\nTRACK 01 MODE2/2336\nINDEX 01 00:00:00\n",
         found(DISC_SHEET_CUE, "disc.bin", 2336, 8, 0, 0)},
        {"mode 2 form 1, raw", "disc.cue", "FILE \"disc.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n",
         found(DISC_SHEET_CUE, "disc.bin", 2352, 24, 0, 0)},
        {"audio first, then data in the same file", "disc.cue",
         "FILE \"disc.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 MODE1/2352\n"
         "INDEX 00 03:00:00\nINDEX 01 03:02:00\n",
         found(DISC_SHEET_CUE, "disc.bin", 2352, 16, 13650 * RAW, 13650)},
        // The file's bytes before the data track are 750 sectors of 2,352
        // bytes and 750 of 2,448: each track's sectors are of its own size.
        {"tracks of other sizes before it", "disc.cue",
         "FILE \"disc.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 CDG\nINDEX 01 00:10:00\n"
         "TRACK 03 MODE1/2048\nINDEX 01 00:20:00\n",
         found(DISC_SHEET_CUE, "disc.bin", 2048, 0, 750 * RAW + 750 * 2448, 1500)},
        {"a PREGAP, which the file does not hold", "disc.cue",
         "FILE \"disc.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 MODE1/2352\nPREGAP 00:02:00\n"
         "INDEX 01 01:00:00\n",
         found(DISC_SHEET_CUE, "disc.bin", 2352, 16, 4500 * RAW, 4650)},
        {"the first index past the file's start", "disc.cue",
         "FILE \"disc.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:02:00\n",
         found(DISC_SHEET_CUE, "disc.bin", 2352, 16, 150 * RAW, 0)},
        {"the first track's pregap in the file", "disc.cue",
         "FILE \"disc.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 00 00:00:00\nINDEX 01 00:02:00\n",
         found(DISC_SHEET_CUE, "disc.bin", 2352, 16, 150 * RAW, 0)},
        // Session 1 ends at block 9000; the second starts 11,400 on.
        {"two sessions in one file", "disc.cue",
         "REM SESSION 01\nFILE \"disc.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\n"
         "INDEX 01 01:00:00\nREM SESSION 02\nTRACK 03 MODE1/2352\nINDEX 00 02:00:00\nINDEX 01 02:02:00\n",
         found(DISC_SHEET_CUE, "disc.bin", 2352, 16, 9150 * RAW, 20400)},
        {"data in both sessions: the last one's", "disc.cue",
         "REM SESSION 01\nFILE \"disc.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n"
         "REM SESSION 02\nTRACK 02 MODE1/2352\nINDEX 01 01:00:00\n",
         found(DISC_SHEET_CUE, "disc.bin", 2352, 16, 4500 * RAW, 4500 + 11400)},
        // CD-Extra as dumped, a file a track: the blocks before the data
        // track are the earlier files' length, which the sheet does not give.
        {"CD-Extra, a file a track", "game.cue",
         "REM SESSION 01\nFILE \"game (Track 1).bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
         "FILE \"game (Track 2).bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:02:00\n"
         "REM SESSION 02\nFILE \"game (Track 3).bin\" BINARY\n  TRACK 03 MODE1/2352\n    INDEX 00 00:00:00\n"
         "    INDEX 01 00:02:00\n",
         found(DISC_SHEET_CUE, "game (Track 3).bin", 2352, 16, 150 * RAW, 0, true)},
        {"data after audio, in a file of its own", "disc.cue",
         "FILE \"a.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nFILE \"b.bin\" BINARY\nTRACK 02 MODE2/2352\n"
         "INDEX 01 00:00:00\n",
         found(DISC_SHEET_CUE, "b.bin", 2352, 24, 0, 0, true)},
        {"a name with folders keeps only its last step", "disc.cue",
         "FILE \"../../etc/disc.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n",
         found(DISC_SHEET_CUE, "disc.bin", 2352, 16, 0, 0)},
        {"a DOS path", "disc.cue", "FILE \"C:\\CD\\DISC.BIN\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n",
         found(DISC_SHEET_CUE, "DISC.BIN", 2352, 16, 0, 0)},
        {"a DOS end-of-file mark", "DISC.CUE", "FILE DISC.BIN BINARY\r\nTRACK 01 MODE1/2352\r\nINDEX 01 00:00:00\r\n\x1A",
         found(DISC_SHEET_CUE, "DISC.BIN", 2352, 16, 0, 0)},
        {"audio only", "disc.cue", "FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 04:00:00\n",
         refused(DISC_SHEET_CUE, "The cue sheet lists only audio tracks, and no data track.")},
        {"data in a WAVE file", "disc.cue", "FILE \"a.wav\" WAVE\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n",
         refused(DISC_SHEET_CUE, "The cue sheet's track 1 is data in a file that is not BINARY, which this reader cannot read.")},
        {"form 2", "disc.cue", "FILE \"a.bin\" BINARY\nTRACK 01 MODE2/2324\nINDEX 01 00:00:00\n",
         refused(DISC_SHEET_CUE, "The cue sheet's track 1 is mode 2 form 2, which holds no ISO 9660 blocks.")},
        {"a time out of range", "disc.cue", "FILE \"a.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:75\n",
         refused(DISC_SHEET_CUE, "The cue sheet's line 3 gives no time of the form mm:ss:ff.")},
        {"no INDEX 01", "disc.cue", "FILE \"a.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 00 00:00:00\n",
         refused(DISC_SHEET_CUE, "The cue sheet's track 1 has no INDEX 01, or one before its INDEX 00.")},
        {"an unknown mode", "disc.cue", "FILE \"a.bin\" BINARY\nTRACK 01 MODE3/2352\nINDEX 01 00:00:00\n",
         refused(DISC_SHEET_CUE, "The cue sheet's line 2 is not a track this reader knows.")},
        {"a track before any file", "disc.cue", "TRACK 01 MODE1/2352\nFILE \"a.bin\" BINARY\nINDEX 01 00:00:00\n",
         refused(DISC_SHEET_CUE, "The cue sheet's line 1 starts a track before any FILE line.")},
        {"tracks going back in their file", "disc.cue",
         "FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 01:00:00\nTRACK 02 MODE1/2352\nINDEX 01 00:30:00\n",
         refused(DISC_SHEET_CUE, "The cue sheet's track 2 starts before the track before it.")},
    };
    for (const SheetCase& c : cases)
        check(c);
}

TEST(DiscSheet, CloneCdFilesGiveTheirDataTrack)
{
    // The .img holds each session's tracks one after another, without the
    // blocks between sessions: the second session's track is 20,000
    // sectors into it, at block 31,400.
    const SheetCase cases[] = {
        {"one mode 1 track", "disc.ccd", ccd_sheet({sheet_track(1, 1, true, 1, 2352, 0, 0)}, {30000}),
         found(DISC_SHEET_CCD, "disc.img", 2352, 16, 0, 0)},
        {"mode 2, a name in capitals", "DISC.CCD", ccd_sheet({sheet_track(1, 1, true, 2, 2352, 0, 0)}, {30000}),
         found(DISC_SHEET_CCD, "DISC.IMG", 2352, 24, 0, 0)},
        {"audio first", "disc.ccd",
         ccd_sheet({sheet_track(1, 1, false, 0, 2352, 0, 0), sheet_track(1, 2, true, 1, 2352, 20000, 0)}, {30000}),
         found(DISC_SHEET_CCD, "disc.img", 2352, 16, 20000 * RAW, 20000)},
        {"CD-Extra", "disc.ccd",
         ccd_sheet({sheet_track(1, 1, false, 0, 2352, 0, 0), sheet_track(1, 2, false, 0, 2352, 10000, 0),
                    sheet_track(2, 3, true, 1, 2352, 31400, 0)}, {20000, 40000}),
         found(DISC_SHEET_CCD, "disc.img", 2352, 16, 20000 * RAW, 31400)},
        {"audio only", "disc.ccd", ccd_sheet({sheet_track(1, 1, false, 0, 2352, 0, 0)}, {30000}),
         refused(DISC_SHEET_CCD, "The CloneCD file lists only audio tracks, and no data track.")},
        {"an unknown mode", "disc.ccd", ccd_sheet({sheet_track(1, 1, true, 3, 2352, 0, 0)}, {30000}),
         refused(DISC_SHEET_CCD, "The CloneCD file's track 1 is of a mode, 3, that this reader does not know.")},
        {"scrambled", "disc.ccd",
         [] {
             std::string ccd = ccd_sheet({sheet_track(1, 1, true, 1, 2352, 0, 0)}, {30000});
             ccd.replace(ccd.find("DataTracksScrambled=0"), 21, "DataTracksScrambled=1");
             return ccd;
         }(),
         refused(DISC_SHEET_CCD, "The CloneCD file says its data tracks are stored scrambled, which this reader cannot read.")},
        {"no tracks", "disc.ccd", "[CloneCD]\nVersion=3\n[Disc]\nSessions=1\n",
         refused(DISC_SHEET_CCD, "The CloneCD file lists no tracks.")},
    };
    for (const SheetCase& c : cases)
        check(c);
}

TEST(DiscSheet, AlcoholDescriptorsGiveTheirDataTrack)
{
    std::string sessions_past_end = mds_sheet({sheet_track(1, 1, true, 0xAA, 2352, 0, 0)}, "*.mdf");
    sessions_past_end.replace(80, 4, std::string("\xF0\xFF\x00\x00", 4));
    std::string tracks_past_end = mds_sheet({sheet_track(1, 1, true, 0xAA, 2352, 0, 0)}, "*.mdf");
    tracks_past_end.resize(88 + 24 + 80 * 2);
    const SheetCase cases[] = {
        {"mode 1, the image named *.mdf", "disc.mds", mds_sheet({sheet_track(1, 1, true, 0xAA, 2352, 0, 0)}, "*.mdf"),
         found(DISC_SHEET_MDS, "disc.mdf", 2352, 16, 0, 0)},
        {"mode 2 form 1 with subchannel", "disc.mds", mds_sheet({sheet_track(1, 1, true, 0xEC, 2448, 0, 0)}, "*.mdf"),
         found(DISC_SHEET_MDS, "disc.mdf", 2448, 24, 0, 0)},
        {"2,048 bytes, the image named", "disc.mds", mds_sheet({sheet_track(1, 1, true, 0xAA, 2048, 0, 0)}, "other.mdf"),
         found(DISC_SHEET_MDS, "other.mdf", 2048, 0, 0, 0)},
        {"mode 2, 2,336 bytes, a wide name", "disc.mds", mds_sheet({sheet_track(1, 1, true, 0xAB, 2336, 0, 0)}, "wide.mdf", true),
         found(DISC_SHEET_MDS, "wide.mdf", 2336, 8, 0, 0)},
        {"a pattern with a path falls back to the same name", "disc.mds",
         mds_sheet({sheet_track(1, 1, true, 0xAA, 2352, 0, 0)}, "*.x/../../etc"),
         found(DISC_SHEET_MDS, "disc.mdf", 2352, 16, 0, 0)},
        {"a name with a path keeps its last step", "disc.mds",
         mds_sheet({sheet_track(1, 1, true, 0xAA, 2352, 0, 0)}, "D:\\IMAGES\\DISC.MDF"),
         found(DISC_SHEET_MDS, "DISC.MDF", 2352, 16, 0, 0)},
        {"CD-Extra", "disc.mds",
         mds_sheet({sheet_track(1, 1, false, 0xA9, 2352, 0, 0), sheet_track(2, 2, true, 0xAA, 2352, 31400, 20000 * RAW)}, "*.mdf"),
         found(DISC_SHEET_MDS, "disc.mdf", 2352, 16, 20000 * RAW, 31400)},
        {"audio only", "disc.mds", mds_sheet({sheet_track(1, 1, false, 0xA9, 2352, 0, 0)}, "*.mdf"),
         refused(DISC_SHEET_MDS, "The MDS file lists only audio tracks, and no data track.")},
        {"a sector size no data track has", "disc.mds", mds_sheet({sheet_track(1, 1, true, 0xAA, 2340, 0, 0)}, "*.mdf"),
         refused(DISC_SHEET_MDS, "The MDS file's track 1 has sectors of 2340 bytes, which this reader cannot read.")},
        {"sessions past its end", "disc.mds", sessions_past_end,
         refused(DISC_SHEET_MDS, "The MDS file is cut short or damaged: its sessions lie past its end.")},
        {"tracks past its end", "disc.mds", tracks_past_end,
         refused(DISC_SHEET_MDS, "The MDS file is cut short or damaged: its tracks lie past its end.")},
        {"the signature alone", "disc.mds", "MEDIA DESCRIPTOR", refused(DISC_SHEET_MDS, "The MDS file is cut short.")},
    };
    for (const SheetCase& c : cases)
        check(c);
}

TEST(DiscSheet, NeroImagesGiveTheirDataTrack)
{
    // The tracks' bytes, as far as the last track of these cases starts.
    const std::string data(1400 * RAW, '\0');
    // Disc at once: the pregap of track 1 in the file, INDEX 01 150 sectors on.
    const SheetTrack mode1 = sheet_track(1, 1, true, 0x05, 2352, 0, 150 * RAW);
    const SheetTrack audio = sheet_track(1, 1, false, 0x07, 2352, 0, 150 * RAW);
    const SheetTrack after_audio = sheet_track(1, 2, true, 0x06, 2352, 1150, 1300 * RAW, 1150 * RAW);
    const SheetTrack audio_sub = sheet_track(1, 1, false, 0x10, 2448, 0, 0);
    const SheetTrack form1_sub = sheet_track(1, 2, true, 0x11, 2448, 1150, 1150 * 2448);
    const SheetTrack tao_2048 = sheet_track(1, 1, true, 0x00, 2048, 0, 0);
    const SheetTrack tao_audio = sheet_track(1, 1, false, 0x07, 2352, 0, 0);
    const SheetTrack tao_2336 = sheet_track(2, 2, true, 0x03, 2336, 31400, 1000 * RAW);

    std::string too_many;
    for (int i = 0; i < 300; ++i)
        too_many += nrg_chunk("MTYP", std::string(4, '\0'));
    std::string past_end = data + std::string("CUEX\x00\x01\x00\x00", 8) + nrg_footer(data.size(), true);
    std::string footer_past_end = data + nrg_footer(1u << 30, false);
    const SheetCase cases[] = {
        {"DAOI and CUES, old footer", "disc.nrg", nrg_image(data, nrg_cue({mode1}, false) + nrg_dao({mode1}, false), false),
         found(DISC_SHEET_NRG, "", 2352, 16, 150 * RAW, 0)},
        {"DAOX and CUEX, new footer, data after audio", "disc.nrg",
         nrg_image(data, nrg_cue({audio, after_audio}, true) + nrg_dao({audio, after_audio}, true) +
                             nrg_chunk("SINF", std::string("\0\0\0\2", 4)) + nrg_chunk("MTYP", std::string(4, '\0')), true),
         found(DISC_SHEET_NRG, "", 2352, 24, 1300 * RAW, 1150)},
        {"2,448 bytes with subchannel", "disc.nrg",
         nrg_image(data, nrg_cue({audio_sub, form1_sub}, true) + nrg_dao({audio_sub, form1_sub}, true), true),
         found(DISC_SHEET_NRG, "", 2448, 24, 1150 * 2448, 1150)},
        // Without a cue chunk, the blocks follow on in the file.
        {"DAO without a cue chunk", "disc.nrg", nrg_image(data, nrg_dao({audio_sub, form1_sub}, true), true),
         found(DISC_SHEET_NRG, "", 2448, 24, 1150 * 2448, 1150)},
        {"ETNF, old footer", "disc.nrg", nrg_image(data, nrg_tao({tao_2048}, false), false),
         found(DISC_SHEET_NRG, "", 2048, 0, 0, 0)},
        {"ETN2 in two sessions", "disc.nrg",
         nrg_image(data, nrg_tao({tao_audio}, true) + nrg_chunk("SINF", std::string("\0\0\0\1", 4)) +
                             nrg_tao({tao_2336}, true) + nrg_chunk("SINF", std::string("\0\0\0\1", 4)), true),
         found(DISC_SHEET_NRG, "", 2336, 8, 1000 * RAW, 31400)},
        {"audio only", "disc.nrg", nrg_image(data, nrg_tao({tao_audio}, false), false),
         refused(DISC_SHEET_NRG, "The Nero image lists only audio tracks, and no data track.")},
        {"a chunk past the end", "disc.nrg", past_end,
         refused(DISC_SHEET_NRG, "The Nero image's chunks are damaged: they run past its end.")},
        {"no END! in 256 chunks", "disc.nrg", data + too_many + nrg_footer(data.size(), false),
         refused(DISC_SHEET_NRG, "The Nero image's chunks are damaged: they run past its end.")},
        {"a chain with no END!", "disc.nrg", data + nrg_tao({tao_2048}, false) + nrg_footer(data.size(), true),
         refused(DISC_SHEET_NRG, "The Nero image's chunks are damaged: they run past its end.")},
        {"a data track past the tracks' end", "disc.nrg",
         nrg_image(std::string(100 * RAW, '\0'), nrg_cue({audio, after_audio}, true) + nrg_dao({audio, after_audio}, true), true),
         refused(DISC_SHEET_NRG, "The Nero image's data track lies past the end of its tracks.")},
        {"a DAO chunk cut short", "disc.nrg", nrg_image(data, nrg_chunk("DAOX", std::string(10, '\0')), true),
         refused(DISC_SHEET_NRG, "The Nero image's disc-at-once chunk is cut short.")},
        // A file that merely ends in "NERO" and a number is no Nero image.
        {"a footer pointing at no chunk", "disc.iso", data + nrg_footer(100, false), found(DISC_SHEET_NONE, "", 2048, 0, 0, 0)},
        {"a footer past the end", "disc.iso", footer_past_end, found(DISC_SHEET_NONE, "", 2048, 0, 0, 0)},
    };
    for (const SheetCase& c : cases)
        check(c);
}

TEST(DiscSheet, ContainersAreNamedAndOtherFilesAreNone)
{
    DiscBuild iso;
    iso.root = {disc_record(19, 5, 0, "ARTICLES.ART;1")};
    iso.blocks = {{19, "\x01" "abc\x01"}};
    auto container = [](const char* name) {
        return refused(DISC_SHEET_CONTAINER,
                       std::string("The file is a compressed ") + name + " image, which this reader cannot read.");
    };
    const Expected none = found(DISC_SHEET_NONE, "", 2048, 0, 0, 0);
    std::string big_cue = "FILE \"a.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n";
    big_cue += std::string((1u << 20) - big_cue.size() + 1, ' ');
    const SheetCase cases[] = {
        {"CHD", "disc.chd", std::string("MComprHD\0\0\0\x7c\0\0\0\5", 16) + std::string(200, '\0'), container("CHD")},
        {"CISO", "disc.cso", std::string("CISO\0\0\0\0", 8), container("CISO")},
        {"ZISO", "disc.zso", std::string("ZISO\0\0\0\0", 8), container("ZISO")},
        {"ECM", "disc.ecm", std::string("ECM\0\x01", 5), container("ECM")},
        {"DAA", "disc.daa", std::string("DAA\0\0\0\0\0\0\0\0\0\0\0\0\0", 16), container("DAA")},
        {"ISZ", "disc.isz", std::string("IsZ!\x40\x01\x01\x00", 8), container("ISZ")},
        {"a plain ISO 9660 image", "disc.iso", disc_build(iso), none},
        {"a plain ISO named like a cue sheet", "disc.cue", disc_build(iso), none},
        {"an article file", "ARTICLES.ART", article_bytes(20000, 1), none},
        {"an empty file", "disc.cue", "", none},
        {"text whose first line is a cue command", "notes.txt",
         "FILE \"a.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\nand then some prose\n", none},
        {"a cue sheet with no TRACK", "disc.cue", "FILE \"a.bin\" BINARY\n", none},
        {"a cue sheet's lines in an article file", "ARTICLES.ART",
         "\x01" "FILE \"a.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n\x01", none},
        {"a cue sheet's lines past 1 MiB", "disc.cue", big_cue, none},
        {"[CloneCD] not first", "disc.ccd", "hello\n[CloneCD]\nVersion=3\n", none},
    };
    for (const SheetCase& c : cases)
        check(c);
}

// A later session's folders may name files in an earlier session's data
// track: the sheet lists every data track of the data file whose block
// it knows.
TEST(DiscSheet, EveryDataTrackOfTheDataFileIsListed)
{
    std::vector<SheetTrack> two_sessions = {sheet_track(1, 1, true, 1, 2352, 0, 0),
                                            sheet_track(2, 2, true, 1, 2352, 31400, 0)};
    const struct {
        const char* name;
        std::string file_name;
        std::string bytes;
        std::vector<DiscLayout> data_tracks;
    } cases[] = {
        {"CloneCD", "disc.ccd", ccd_sheet(two_sessions, {20000, 40000}),
         {{2352, 16, 0, 0, 0}, {2352, 16, 20000 * RAW, 31400, 31400}}},
        {"Alcohol", "disc.mds",
         mds_sheet({sheet_track(1, 1, true, 0xAA, 2352, 0, 0), sheet_track(1, 2, false, 0xA9, 2352, 5000, 5000 * RAW),
                    sheet_track(2, 3, true, 0xAA, 2352, 31400, 20000 * RAW)}, "*.mdf"),
         {{2352, 16, 0, 0, 0}, {2352, 16, 20000 * RAW, 31400, 31400}}},
        {"a cue sheet, one file", "disc.cue",
         "REM SESSION 01\nFILE \"disc.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n"
         "REM SESSION 02\nTRACK 02 MODE1/2352\nINDEX 01 01:00:00\n",
         {{2352, 16, 0, 0, 0}, {2352, 16, 4500 * RAW, 15900, 15900}}},
        {"a cue sheet, a file a session: none whose block is known", "disc.cue",
         "FILE \"a.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n"
         "REM SESSION 02\nFILE \"b.bin\" BINARY\nTRACK 02 MODE1/2352\nINDEX 01 00:00:00\n",
         {}},
    };
    for (const auto& c : cases) {
        MemoryFile file{c.bytes};
        DiscSheet sheet;
        disc_read_sheet(source_of(file), c.file_name, sheet);
        EXPECT_FALSE(disc_reason_given(sheet.refusal)) << c.name;
        ASSERT_EQ(sheet.data_tracks.size(), c.data_tracks.size()) << c.name;
        for (std::size_t i = 0; i < c.data_tracks.size(); ++i) {
            const DiscLayout& got = sheet.data_tracks[i];
            const DiscLayout& want = c.data_tracks[i];
            EXPECT_EQ(got.sector_size, want.sector_size) << c.name << ", track " << i;
            EXPECT_EQ(got.data_offset, want.data_offset) << c.name << ", track " << i;
            EXPECT_EQ(got.track_offset, want.track_offset) << c.name << ", track " << i;
            EXPECT_EQ(got.track_block, want.track_block) << c.name << ", track " << i;
            EXPECT_EQ(got.session_block, want.session_block) << c.name << ", track " << i;
        }
    }
}

// Every image the reader is given is asked for its sheet first: one over
// 1 MiB is read only where a container's name, an MDS signature or a
// Nero footer and its chunks would be.
TEST(DiscSheet, ALargeFileIsReadOnlyAtItsStartAndItsFooter)
{
    const std::string megabytes(4u << 20, '\0');
    std::string big_mds = mds_sheet({sheet_track(1, 1, true, 0xAA, 2352, 0, 0)}, "*.mdf") + megabytes;
    const struct {
        const char* name;
        std::string bytes;
        DiscSheetKind kind;
        std::uint64_t most_read;
    } cases[] = {
        {"an image", megabytes, DISC_SHEET_NONE, 16 + 12},
        {"a Nero image", nrg_image(megabytes, nrg_tao({sheet_track(1, 1, true, 0, 2048, 0, 0)}, true), true),
         DISC_SHEET_NRG, 16 + 12 + 8 + 32 + 8},
        {"an MDS file padded past 1 MiB", big_mds, DISC_SHEET_MDS, 16 + (1u << 20)},
    };
    for (const auto& c : cases) {
        MemoryFile file{c.bytes};
        DiscSheet sheet;
        EXPECT_EQ(disc_read_sheet(source_of(file), "disc.iso", sheet), c.kind) << c.name;
        EXPECT_FALSE(disc_reason_given(sheet.refusal)) << c.name;
        EXPECT_LE(file.bytes_read, c.most_read) << c.name;
    }
}

// A data track that starts at block start: its root folder at block
// start + 18, which its volume descriptor (at its 16th block) names.
std::string track_starting_at(std::uint32_t start)
{
    DiscBuild b;
    std::string image = disc_build(b);
    image.replace(16 * 2048 + 156, 34, disc_record(start + 18, 2048, 2, std::string(1, '\0')));
    image.replace(18 * 2048, 34, disc_record(start + 18, 2048, 2, std::string(1, '\0')));
    return image;
}

TEST(DiscSheet, TheTrackBlockIsFoundFromTheVolumeDescriptor)
{
    const struct {
        const char* name;
        std::string bytes;
        DiscLayout given;
        bool found;
        std::uint32_t track_block;
    } cases[] = {
        {"a guess of 0", track_starting_at(12400), {2048, 0, 0, 0, 0}, true, 12400},
        {"a right guess is kept", track_starting_at(12400), {2048, 0, 0, 12400, 12400}, true, 12400},
        {"a track at block 0", track_starting_at(0), {2048, 0, 0, 0, 0}, true, 0},
        {"a track behind 100 bytes", std::string(100, 'x') + track_starting_at(500), {2048, 0, 100, 0, 0}, true, 500},
        {"no descriptor", std::string(40 * 2048, '\0'), {2048, 0, 0, 7, 7}, false, 7},
        {"a root that is not where it says", disc_build(DiscBuild{}).replace(18 * 2048, 34, std::string(34, '\0')),
         {2048, 0, 0, 7, 7}, false, 7},
        {"shorter than its descriptor", track_starting_at(5).substr(0, 16 * 2048 + 100), {2048, 0, 0, 7, 7}, false, 7},
    };
    for (const auto& c : cases) {
        MemoryFile file{c.bytes};
        DiscLayout layout = c.given;
        EXPECT_EQ(disc_sheet_find_track_block(source_of(file), layout), c.found) << c.name;
        EXPECT_EQ(layout.track_block, c.track_block) << c.name;
        EXPECT_EQ(layout.session_block, c.track_block) << c.name;
        EXPECT_FALSE(file.read_outside) << c.name;
    }
}

// End to end: the tree xorriso makes into an image.
struct TreeFile {
    std::string path;
    std::string bytes;
};

const std::vector<TreeFile>& tree()
{
    static const std::vector<TreeFile> files = {
        {"ARTICLES.ART", article_bytes(9000, 1)},
        {"NEWS/1994/ARTICLES.ART", article_bytes(70000, 2)},
        {"README.TXT", "not an article file\n"},
    };
    return files;
}

struct Made {
    std::string dir;
    std::string tree_dir;
};

const Made& made()
{
    static Made m = [] {
        struct RemoveAtEnd : testing::Environment {
            std::string dir;
            void TearDown() override { remove_tree(dir); }
        };
        Made made;
        made.dir = make_temp_dir();
        made.tree_dir = made.dir + "/tree";
        for (const TreeFile& file : tree()) {
            std::string path = made.tree_dir + "/" + file.path;
            run_process({"mkdir", "-p", path.substr(0, path.rfind('/'))});
            write_file(path, file.bytes);
        }
        auto* remove = new RemoveAtEnd;
        remove->dir = made.dir;
        testing::AddGlobalTestEnvironment(remove);
        return made;
    }();
    return m;
}

// The tree as an image whose first block is block start of the disc (as
// a later session's is), wrapped as wrap_mode gives ("" for 2,048 bytes).
std::string made_track(std::uint32_t start, const std::string& wrap_mode)
{
    const Made& m = made();
    std::string name = m.dir + "/track" + std::to_string(start);
    std::vector<std::string> command = {"xorriso", "-as", "mkisofs", "-quiet", "--norock", "-o", name + ".iso"};
    if (start != 0)
        command.insert(command.end(), {"-C", "0," + std::to_string(start)});
    command.push_back(m.tree_dir);
    ProcessResult iso = run_process(command);
    EXPECT_EQ(iso.status, 0) << iso.err;
    if (wrap_mode.empty())
        return read_file(name + ".iso");
    ProcessResult wrapped = run_process({DISC_WRAP_SECTORS_PATH, wrap_mode, name + ".iso", name + ".bin",
                                         std::to_string(start)});
    EXPECT_EQ(wrapped.status, 0) << wrapped.err;
    return read_file(name + ".bin");
}

bool append(void* context, const unsigned char* data, std::size_t size)
{
    static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(data), size);
    return true;
}

// Lists the data file through the sheet's layout: every file of the tree
// with its bytes.
void expect_tree(MemoryFile& data, const DiscLayout& layout)
{
    DiscImage image;
    DiscSource source = source_of(data);
    ASSERT_EQ(disc_open(source, image, &layout), DISC_OK) << reason_words(image.refusal);
    std::map<std::string, std::string> listed;
    for (const DiscFile& file : image.files) {
        std::string bytes;
        DiscReason why;
        EXPECT_TRUE(disc_read_file(source, image, file, append, &bytes, why)) << file.path << ": " << reason_words(why);
        listed[file.path] = bytes;
    }
    EXPECT_EQ(listed.size(), tree().size());
    for (const TreeFile& file : tree())
        EXPECT_TRUE(listed[file.path] == file.bytes) << "bytes differ: " << file.path;
    EXPECT_FALSE(data.read_outside);
}

DiscSheet read_sheet(const std::string& name, const std::string& bytes)
{
    MemoryFile file{bytes};
    DiscSheet sheet;
    disc_read_sheet(source_of(file), name, sheet);
    EXPECT_FALSE(disc_reason_given(sheet.refusal)) << name;
    EXPECT_FALSE(file.read_outside);
    return sheet;
}

TEST(DiscSheet, ACueSheetsDataFileListsTheTree)
{
    MemoryFile data{made_track(0, "mode1")};
    DiscSheet sheet = read_sheet("disc.cue", "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
                                             "  TRACK 02 AUDIO\n    INDEX 01 10:00:00\n");
    ASSERT_EQ(sheet.kind, DISC_SHEET_CUE);
    EXPECT_EQ(sheet.data_file, "disc.bin");
    expect_tree(data, sheet.layout);
}

// CD-Extra: audio in the first session, the files in the second, in a
// file of its own whose first 150 sectors are the pregap.  The sheet
// cannot say where the track starts; its volume descriptor does.
TEST(DiscSheet, ACdExtraCueSheetsTrackIsFoundAndListsTheTree)
{
    const std::uint32_t start = 20000 + 11400;
    MemoryFile data{std::string(150 * RAW, '\0') + made_track(start, "mode1")};
    DiscSheet sheet = read_sheet(
        "game.cue", "REM SESSION 01\nFILE \"game (Track 1).bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                    "REM SESSION 02\nFILE \"game (Track 2).bin\" BINARY\n  TRACK 02 MODE1/2352\n"
                    "    INDEX 00 00:00:00\n    INDEX 01 00:02:00\n");
    ASSERT_EQ(sheet.kind, DISC_SHEET_CUE);
    EXPECT_EQ(sheet.data_file, "game (Track 2).bin");
    EXPECT_TRUE(sheet.track_block_guessed);
    ASSERT_TRUE(disc_sheet_find_track_block(source_of(data), sheet.layout));
    EXPECT_EQ(sheet.layout.track_block, start);
    EXPECT_EQ(sheet.layout.session_block, start);
    expect_tree(data, sheet.layout);
}

// A Nero image holds its tracks and its chunks: audio first, then the
// data track in 2,448-byte sectors, at block 1,150.
TEST(DiscSheet, ANeroImageListsTheTree)
{
    const std::uint32_t start = 1150;
    std::string track_bytes = made_track(start, "mode1sub");
    SheetTrack audio = sheet_track(1, 1, false, 0x10, 2448, 0, 0, 0, 1000 * 2448);
    SheetTrack data_track = sheet_track(1, 2, true, 0x0F, 2448, start, 1150 * 2448, 1000 * 2448, 1150 * 2448 + track_bytes.size());
    std::string tracks = std::string(1150 * 2448, '\0') + track_bytes;
    for (bool ner5 : {false, true}) {
        SCOPED_TRACE(ner5 ? "NER5" : "NERO");
        std::string chunks = ner5 ? nrg_cue({audio, data_track}, true) + nrg_dao({audio, data_track}, true)
                                  : nrg_cue({audio, data_track}, false) + nrg_dao({audio, data_track}, false);
        MemoryFile image{nrg_image(tracks, chunks, ner5)};
        DiscSheet sheet = read_sheet("disc.nrg", image.bytes);
        ASSERT_EQ(sheet.kind, DISC_SHEET_NRG);
        EXPECT_EQ(sheet.data_file, "");
        EXPECT_EQ(sheet.layout.track_offset, 1150u * 2448);
        EXPECT_EQ(sheet.layout.track_block, start);
        expect_tree(image, sheet.layout);
    }
}

// Track at once, one track of 2,048-byte blocks: the image's own bytes,
// chunks after them.
TEST(DiscSheet, ATrackAtOnceNeroImageListsTheTree)
{
    std::string iso = made_track(0, "");
    SheetTrack data_track = sheet_track(1, 1, true, 0x00, 2048, 0, 0, 0, iso.size());
    MemoryFile image{nrg_image(iso, nrg_tao({data_track}, false), false)};
    DiscSheet sheet = read_sheet("disc.nrg", image.bytes);
    ASSERT_EQ(sheet.kind, DISC_SHEET_NRG);
    expect_tree(image, sheet.layout);
}

TEST(DiscSheet, AnAlcoholAndACloneCdImageListTheTree)
{
    MemoryFile mdf{made_track(0, "mode2form1sub")};
    DiscSheet mds = read_sheet("disc.mds", mds_sheet({sheet_track(1, 1, true, 0xEC, 2448, 0, 0)}, "*.mdf"));
    ASSERT_EQ(mds.kind, DISC_SHEET_MDS);
    EXPECT_EQ(mds.data_file, "disc.mdf");
    expect_tree(mdf, mds.layout);

    const std::uint32_t audio_sectors = 3000;
    MemoryFile img{std::string(audio_sectors * RAW, '\0') + made_track(audio_sectors, "mode2form1")};
    DiscSheet ccd = read_sheet("disc.ccd", ccd_sheet({sheet_track(1, 1, false, 0, 2352, 0, 0),
                                                      sheet_track(1, 2, true, 2, 2352, audio_sectors, 0)},
                                                     {static_cast<std::int32_t>(img.bytes.size() / RAW)}));
    ASSERT_EQ(ccd.kind, DISC_SHEET_CCD);
    EXPECT_EQ(ccd.data_file, "disc.img");
    expect_tree(img, ccd.layout);
}

}  // namespace
