// SPDX-License-Identifier: MIT
// The files that come with disc images, built byte by byte from each
// format's published layout, for the sheet reader's tests and fuzz target:
// cue sheets, CloneCD control files, Alcohol descriptors, and the chunks
// and footer of Nero images.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One track as every form describes it.
struct SheetTrack {
    unsigned session = 1;
    unsigned number = 1;
    bool data = true;
    unsigned mode = 0;             // the form's own code (CloneCD MODE, MDS mode byte, Nero mode)
    unsigned sector_size = 2352;
    std::int32_t block = 0;        // INDEX 01's logical block
    std::uint64_t pregap = 0;      // Nero: where INDEX 00 starts in the file
    std::uint64_t offset = 0;      // where INDEX 01's sector starts in the data file
    std::uint64_t end = 0;         // Nero: where the track ends in the file
};

// A track; where a Nero track's INDEX 00 starts (pregap) and where it ends
// (end, by default 1,000 sectors past INDEX 01) matter only to Nero.
SheetTrack sheet_track(unsigned session, unsigned number, bool data, unsigned mode, unsigned sector_size,
                       std::int32_t block, std::uint64_t offset, std::uint64_t pregap = 0, std::uint64_t end = 0);

// CloneCD's .ccd: [CloneCD], [Disc], each session's lead-in entries
// (Point 0xA0, 0xA1, and 0xA2 at lead_outs[session - 1]), an [Entry] per
// track and a [TRACK] with its MODE.
std::string ccd_sheet(const std::vector<SheetTrack>& tracks, const std::vector<std::int32_t>& lead_outs);

// Alcohol's .mds: its header, a session block per session, the lead-in's
// track blocks (0xA0-0xA2) and one per track, and a footer naming
// image_name (as UTF-16 where wide) for every track.
std::string mds_sheet(const std::vector<SheetTrack>& tracks, const std::string& image_name, bool wide = false);

// A Nero chunk: its name, its size (32 bits, big-endian), its bytes.
std::string nrg_chunk(const char* id, const std::string& body);
// The cue chunk: INDEX 00 and 01 of each track, then the lead-out; CUEX
// gives blocks, CUES minutes, seconds and frames.
std::string nrg_cue(const std::vector<SheetTrack>& tracks, bool cuex);
// A disc-at-once chunk for one session's tracks (DAOX with 64-bit offsets).
std::string nrg_dao(const std::vector<SheetTrack>& tracks, bool daox);
// A track-at-once chunk (ETN2 with 64-bit offsets).
std::string nrg_tao(const std::vector<SheetTrack>& tracks, bool etn2);
// The footer pointing at chunks that start at chain: "NER5" and 64 bits,
// or "NERO" and 32.
std::string nrg_footer(std::uint64_t chain, bool ner5);
// An image: data, then chunks (END! added), then the footer.
std::string nrg_image(const std::string& data, const std::string& chunks, bool ner5);
