// SPDX-License-Identifier: MIT
// Test helper for the page's tests: writes a folder tree as a disc image in
// each form users hold one, with its sheet built by disc_sheet_build from
// the form's published layout.  In OUTPUT:
//   nrg/DISC.NRG                 Nero, new footer: an audio track, then the
//                                data in 2,448-byte sectors at block 1,150
//   mds/DISC.MDS, DISC.MDF       Alcohol: mode 2 form 1 in 2,448-byte sectors
//   extra/DISC.CUE, AUDIO.BIN,   CD-Extra: audio in the first session, the
//   DATA.BIN                     files in the second, in a FILE of its own
//   raw2448/DISC.IMG             2,448-byte mode 1 sectors and no sheet
//
// write_disc_forms TREE OUTPUT DISC_WRAP_SECTORS

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "disc_sheet_build.h"
#include "process.h"

namespace {

std::string tree_dir, output, wrap_sectors;

// The tree as an image whose first block is block start of the disc,
// wrapped as mode gives ("" for 2,048-byte blocks).
std::string track(std::uint32_t start, const std::string& mode)
{
    std::string iso = output + "/track.iso";
    std::vector<std::string> command = {"xorriso", "-as", "mkisofs", "-quiet", "-R", "-J", "-o", iso};
    if (start != 0)
        command.insert(command.end(), {"-C", "0," + std::to_string(start)});
    command.push_back(tree_dir);
    if (run_process(command).status != 0)
        throw std::runtime_error("xorriso failed");
    if (mode.empty())
        return read_file(iso);
    std::string raw = output + "/track.bin";
    if (run_process({wrap_sectors, mode, iso, raw, std::to_string(start)}).status != 0)
        throw std::runtime_error("disc_wrap_sectors failed");
    return read_file(raw);
}

void write_form(const std::string& form, const std::vector<std::pair<std::string, std::string>>& files)
{
    run_process({"mkdir", "-p", output + "/" + form});
    for (const auto& [name, bytes] : files)
        write_file(output + "/" + form + "/" + name, bytes);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: write_disc_forms TREE OUTPUT DISC_WRAP_SECTORS\n");
        return 2;
    }
    tree_dir = argv[1];
    output = argv[2];
    wrap_sectors = argv[3];
    try {
        const std::uint32_t nero_start = 1150;
        std::string data = track(nero_start, "mode1sub");
        SheetTrack audio = sheet_track(1, 1, false, 0x10, 2448, 0, 0, 0, 1000 * 2448);
        SheetTrack nero_data = sheet_track(1, 2, true, 0x0F, 2448, nero_start, nero_start * 2448, 1000 * 2448,
                                           nero_start * 2448 + data.size());
        std::string tracks = std::string(nero_start * 2448, '\0') + data;
        write_form("nrg", {{"DISC.NRG", nrg_image(tracks, nrg_cue({audio, nero_data}, true) +
                                                            nrg_dao({audio, nero_data}, true), true)}});

        write_form("mds", {{"DISC.MDF", track(0, "mode2form1sub")},
                           {"DISC.MDS", mds_sheet({sheet_track(1, 1, true, 0xEC, 2448, 0, 0)}, "*.mdf")}});

        const std::uint32_t extra_start = 20000 + 11400;
        write_form("extra", {{"AUDIO.BIN", std::string(300 * 2352, '\x55')},
                             {"DATA.BIN", std::string(150 * 2352, '\0') + track(extra_start, "mode1")},
                             {"DISC.CUE", "REM SESSION 01\r\nFILE \"AUDIO.BIN\" BINARY\r\n  TRACK 01 AUDIO\r\n"
                                          "    INDEX 01 00:00:00\r\nREM SESSION 02\r\nFILE \"DATA.BIN\" BINARY\r\n"
                                          "  TRACK 02 MODE1/2352\r\n    INDEX 00 00:00:00\r\n    INDEX 01 00:02:00\r\n"}});

        write_form("raw2448", {{"DISC.IMG", track(0, "mode1sub")}});
    } catch (const std::exception& error) {
        std::fprintf(stderr, "write_disc_forms: %s\n", error.what());
        return 1;
    }
    return 0;
}
