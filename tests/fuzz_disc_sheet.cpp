// SPDX-License-Identifier: MIT
// Fuzz target: on any bytes the sheet reader reads only inside the file,
// a bounded number of times and bytes (a chunk chain that loops or runs
// on ends), and gives either nothing, a container's name, a reason, or a
// data track whose layout is one the disc reader knows and whose file is
// a bare name.  disc_sheet_find_track_block, given the same bytes as the
// data file, reads only inside them too, and a bounded number of times.
//
// Input: one header byte, then the file's bytes.  Header bits 0-1 give
// the file's own name: disc.cue, DISC.CCD, disc.mds, or none.
//
// Built without libFuzzer, main replays the files or folders it is given
// and the seeds that seed_sheets() builds; with --write-seeds DIR it
// writes those seeds there, as a corpus for libFuzzer to start from.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "disc_sheet.h"
#include "disc_sheet_build.h"
#include "fuzz_replay.h"

namespace {

struct FuzzFile {
    std::string bytes;
    std::uint64_t reads = 0;
    std::uint64_t read_limit = 0;
    std::uint64_t bytes_read = 0;
    std::uint64_t bytes_limit = 0;
};

void fail(const char* what)
{
    std::fprintf(stderr, "sheet reader: %s\n", what);
    std::abort();
}

bool read_checked(void* context, std::uint64_t offset, unsigned char* buffer, std::size_t size)
{
    auto& file = *static_cast<FuzzFile*>(context);
    if (offset > file.bytes.size() || size > file.bytes.size() - offset)
        fail("read outside the file");
    if (++file.reads > file.read_limit)
        fail("more reads than a sheet needs");
    file.bytes_read += size;
    if (file.bytes_read > file.bytes_limit)
        fail("more bytes read than a sheet needs");
    std::memcpy(buffer, file.bytes.data() + offset, size);
    return true;
}

bool is_known_layout(const DiscLayout& layout)
{
    static const unsigned layouts[][2] = {{2048, 0}, {2336, 8}, {2352, 16}, {2352, 24}, {2448, 16}, {2448, 24}};
    for (const auto& known : layouts)
        if (layout.sector_size == known[0] && layout.data_offset == known[1])
            return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    static const char* const names[] = {"disc.cue", "DISC.CCD", "disc.mds", ""};
    FuzzFile file;
    file.bytes.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    // The head (1 MiB), the footer, and 256 chunks' heads and 1 MiB of
    // their bytes.
    file.read_limit = 2 + 2 * 256;
    file.bytes_limit = (2u << 20) + 12 + 8 * 256;
    DiscSource source{read_checked, &file, file.bytes.size()};
    DiscSheet sheet;
    DiscSheetKind kind = disc_read_sheet(source, names[data[0] & 3], sheet);
    if (kind != sheet.kind)
        fail("a kind returned that is not the sheet's");
    const DiscSheet none;
    if (kind == DISC_SHEET_NONE &&
        (disc_reason_given(sheet.refusal) || !sheet.data_file.empty() || !sheet.container.empty() || !sheet.data_tracks.empty() ||
         sheet.layout.sector_size != none.layout.sector_size || sheet.layout.track_offset != 0))
        fail("no sheet, yet something said of it");
    if (kind == DISC_SHEET_CONTAINER && (sheet.container.empty() || !disc_reason_given(sheet.refusal)))
        fail("a container without its name");
    if (kind != DISC_SHEET_NONE && kind != DISC_SHEET_CONTAINER) {
        if (!disc_reason_given(sheet.refusal)) {
            if (!is_known_layout(sheet.layout))
                fail("a layout the disc reader does not know");
            if (sheet.layout.session_block < sheet.layout.track_block)
                fail("a session that starts before its track");
            if ((kind == DISC_SHEET_NRG) != sheet.data_file.empty())
                fail("a data file where there is none, or none where there is one");
            bool listed = false;
            for (const DiscLayout& track : sheet.data_tracks) {
                if (!is_known_layout(track))
                    fail("a data track in a layout the disc reader does not know");
                listed |= track.track_offset == sheet.layout.track_offset && track.track_block == sheet.layout.track_block;
            }
            if (listed == sheet.track_block_guessed)
                fail("the data track not among the data tracks, or a guessed one among them");
            const std::string& name = sheet.data_file;
            if (name.find_first_of("/\\:") != std::string::npos || name == "." || name == ".." ||
                name.find('\0') != std::string::npos)
                fail("a data file that is more than a name");
        } else if (!sheet.data_file.empty()) {
            fail("a reason, and a data file");
        }
    }

    // The same bytes as a data track, at the layout the sheet gave.
    DiscLayout layout = !disc_reason_given(sheet.refusal) && kind != DISC_SHEET_NONE && kind != DISC_SHEET_CONTAINER
                            ? sheet.layout : DiscLayout{};
    file.reads = 0;
    file.bytes_read = 0;
    file.read_limit = 2 + (1u << 16) + 16;
    file.bytes_limit = 190 + 34 * file.read_limit;
    DiscLayout before = layout;
    if (!disc_sheet_find_track_block(source, layout) &&
        (layout.track_block != before.track_block || layout.session_block != before.session_block))
        fail("a layout changed by a search that found nothing");
    return 0;
}

namespace {

// A sheet of each form, each way of laying out its tracks.
[[maybe_unused]] std::vector<std::string> seed_sheets()
{
    auto t = [](unsigned session, unsigned number, bool data, unsigned mode, unsigned sector_size, std::int32_t block,
                std::uint64_t offset) {
        return sheet_track(session, number, data, mode, sector_size, block, offset, offset, offset + 8 * sector_size);
    };
    const std::string data(3 * 2448, '\0');
    const SheetTrack audio = t(1, 1, false, 0x07, 2352, 0, 0);
    const SheetTrack mode1 = t(1, 2, true, 0x05, 2352, 300, 2352);
    const SheetTrack later = t(2, 2, true, 0x11, 2448, 11700, 2448);
    std::vector<std::string> seeds = {
        std::string(1, 0) + "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n",
        std::string(1, 0) + "REM SESSION 01\nFILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
                            "TRACK 02 CDG\nPREGAP 00:02:00\nINDEX 01 01:00:00\nPOSTGAP 00:02:00\nREM SESSION 02\n"
                            "TRACK 03 MODE2/2352\nINDEX 00 02:00:00\nINDEX 01 02:02:00\n"
                            "FILE \"b.bin\" BINARY\nTRACK 04 MODE1/2048\nINDEX 01 00:00:00\n",
        std::string(1, 1) + ccd_sheet({t(1, 1, false, 0, 2352, 0, 0), t(2, 2, true, 2, 2352, 31400, 0)}, {20000, 40000}),
        std::string(1, 2) + mds_sheet({t(1, 1, false, 0xA9, 2352, 0, 0), t(2, 2, true, 0xEC, 2448, 31400, 0)}, "*.mdf"),
        std::string(1, 2) + mds_sheet({t(1, 1, true, 0xAB, 2336, 0, 0)}, "wide.mdf", true),
        std::string(1, 3) + nrg_image(data, nrg_cue({audio, mode1}, true) + nrg_dao({audio, mode1}, true), true),
        std::string(1, 3) + nrg_image(data, nrg_cue({audio, mode1}, false) + nrg_dao({audio, mode1}, false), false),
        std::string(1, 3) + nrg_image(data, nrg_tao({audio}, true) + nrg_tao({later}, true), true),
        std::string(1, 3) + nrg_image(data, nrg_tao({t(1, 1, true, 0, 2048, 0, 0)}, false), false),
        std::string(1, 3) + std::string("MComprHD", 8),
    };
    return seeds;
}

}  // namespace

#ifndef QUORVEL_LIBFUZZER
int main(int argc, char** argv)
{
    return fuzz_replay_main(argc, argv, seed_sheets(), "every read inside the file and bounded");
}
#endif
