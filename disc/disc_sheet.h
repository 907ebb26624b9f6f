// SPDX-License-Identifier: MIT
// What the files that come with a disc image say about it: a cue sheet
// (.cue), CloneCD's control file (.ccd, beside its .img), Alcohol's
// descriptor (.mds, beside its .mdf), or the footer of a Nero image (.nrg,
// in the image file itself).  Each is known by its bytes, never by its
// name alone.  What it gives is the file that holds the disc's data track
// and where that track's blocks lie in it (disc_image.h's DiscLayout),
// for the last session where the disc has several.
//
// Compressed containers (CHD and the like) are named, so that a user is
// told what the file is; they are not read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "disc_image.h"

enum DiscSheetKind {
    DISC_SHEET_NONE,       // none of these: an image or an article file by itself
    DISC_SHEET_CUE,
    DISC_SHEET_CCD,
    DISC_SHEET_MDS,
    DISC_SHEET_NRG,        // the footer of the image file itself
    DISC_SHEET_CONTAINER,  // a compressed container this reader does not read
};

struct DiscSheet {
    DiscSheetKind kind = DISC_SHEET_NONE;
    // The file holding the data track, as the sheet names it (a name, not
    // a path: it is looked for beside the sheet); empty for DISC_SHEET_NRG,
    // whose track is in the file read.
    std::string data_file;
    DiscLayout layout;       // where the data track's blocks lie in data_file
    // The sheet does not say at which logical block the data track starts
    // (a cue sheet whose data track is in a later FILE, whose length before
    // it only the earlier files' sizes give): layout.track_block and
    // session_block are 0 until disc_sheet_find_track_block sets them.
    bool track_block_guessed = false;
    // Every data track in data_file whose block is known, in the disc's
    // order, the chosen one among them.  A later session's folders may
    // name files of an earlier session's track; their blocks lie in the
    // last of these tracks whose track_block is not past them.
    std::vector<DiscLayout> data_tracks;
    std::string container;   // DISC_SHEET_CONTAINER: what it is, e.g. "CHD"
    DiscReason refusal;      // why the sheet leads to no data track; none if it leads to one
};

// Reads what file, whose own name is name, says of a disc image.  A sheet
// is small: only its first 1 MiB is read.  A .ccd names no file: its data
// file is name with .img for .ccd, and the same for .mds and .mdf.
DiscSheetKind disc_read_sheet(const DiscSource& file, const std::string& name, DiscSheet& sheet);

// Sets layout.track_block and session_block from the data track's own
// primary volume descriptor (at its 16th block): its root folder's record
// gives the root's logical block, and the sector of the track that holds
// that folder (its "." record naming that block) says where the track
// starts.  False if the track holds no such descriptor and folder; the
// layout is then left as it was.  Reads only inside data, a bounded
// number of times.
bool disc_sheet_find_track_block(const DiscSource& data, DiscLayout& layout);
