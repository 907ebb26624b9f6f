// SPDX-License-Identifier: MIT
// Why the disc reader left something out of a listing, cannot read a
// file, refuses an image or finds no data track in a sheet: a code and the
// figures that go with it.  The words are the caller's: the command-line
// program and the page each say them in their own way (the page's are in
// web/words.js), from these codes and their names.
#pragma once

#include <cstdint>
#include <string>

enum DiscReasonCode : unsigned char {
    DISC_REASON_NONE,

    // A file's bytes cannot be read (DiscFile::unreadable, disc_plan,
    // disc_read_file); in a note, path names the file.
    DISC_FILE_PAST_END,            // the file lies past the image's end
    DISC_FILE_OVER_DESCRIPTORS,    // its data overlaps the volume descriptors
    DISC_FILE_LARGER_THAN_IMAGE,
    DISC_FILE_PIECES_OVERLAP,
    DISC_FILE_LACKS_LAST_PIECE,
    DISC_FILE_UNKNOWN_COMPRESSION, // text: the two letters that name the compression
    DISC_FILE_COMPRESSION_DAMAGED,
    DISC_READ_FAILED,              // a read of the image failed (also a refusal)
    DISC_WRITE_FAILED,             // the caller's write failed
    DISC_NO_SUCH_FILE,             // the caller asked for a file the listing lacks

    // What was left out of a listing (DiscImage::notes).  path is a
    // folder's ("" for the root) or, for a name, the file's.
    DISC_FOLDER_LOOPS,             // leads back to a folder above it
    DISC_FOLDER_SHARES_BLOCKS,     // other: the folder whose blocks it holds
    DISC_FOLDER_PAST_END,
    DISC_FOLDER_HAS_NO_SELF,       // a moved folder without its own "." record
    DISC_FOLDER_TOO_DEEP,          // number: the levels a branch may have
    DISC_FOLDERS_TOO_LARGE,        // the folders hold more than the image: path and the rest left out
    DISC_RECORD_NAME_TOO_LONG,     // a record in folder path
    DISC_RECORD_DOES_NOT_FIT,      // a record in folder path; the rest of its block left out
    DISC_RECORD_HAS_NO_NAME,       // a record in folder path
    DISC_ROCK_RIDGE_NAME_LOST,     // path: the file, named by its ISO 9660 name instead
    DISC_TOO_MANY_FILES,           // the names pass what the reader holds; the rest left out
    DISC_MORE_LEFT_OUT,            // more notes than are kept

    // Why an image is refused (DiscImage::refusal), besides DISC_READ_FAILED.
    DISC_NO_PRIMARY_DESCRIPTOR,
    DISC_BLOCK_SIZE_UNREAD,        // number: the image's block size, not 2048
    DISC_ROOT_PAST_END,

    // Why a sheet leads to no data track (DiscSheet::refusal); the sheet's
    // kind says which sheet.  number is the line or track, value a figure.
    DISC_SHEET_LINE_EARLIER_SESSION,
    DISC_SHEET_LINE_NAMES_NO_FILE,
    DISC_SHEET_LINE_TRACK_BEFORE_FILE,
    DISC_SHEET_LINE_UNKNOWN_TRACK,
    DISC_SHEET_LINE_INDEX_BEFORE_TRACK,
    DISC_SHEET_LINE_UNKNOWN_INDEX,
    DISC_SHEET_LINE_NO_TIME,
    DISC_SHEET_TRACK_NO_INDEX,         // no INDEX 01, or one before its INDEX 00
    DISC_SHEET_TRACK_BEFORE_PREVIOUS,
    DISC_SHEET_TRACK_NOT_BINARY,       // data in a FILE that is not BINARY
    DISC_SHEET_TRACK_MODE2_FORM2,
    DISC_SHEET_TRACK_FILE_UNNAMED,
    DISC_SHEET_TRACK_UNKNOWN_MODE,     // value: the mode
    DISC_SHEET_TRACK_SECTOR_SIZE,      // value: the sector size
    DISC_SHEET_TRACK_ENDS_BEFORE_START,
    DISC_SHEET_TRACKS_SCRAMBLED,
    DISC_SHEET_NO_TRACKS,
    DISC_SHEET_ONLY_AUDIO,
    DISC_SHEET_BLOCK_OUT_OF_RANGE,     // the data track at a block no disc has
    DISC_SHEET_CUT_SHORT,
    DISC_SHEET_SESSIONS_PAST_END,
    DISC_SHEET_TRACKS_PAST_END,
    DISC_SHEET_CHUNKS_PAST_END,
    DISC_SHEET_DAO_CUT_SHORT,
    DISC_SHEET_TRACK_PAST_CHAIN,       // the data track lies past the end of the tracks
    DISC_SHEET_UNREADABLE,
    DISC_COMPRESSED_CONTAINER,         // text: what container, e.g. "CHD"

    DISC_REASON_COUNT
};

struct DiscReason {
    DiscReasonCode code = DISC_REASON_NONE;
    std::string path;            // UTF-8; a folder's without its last '/'
    std::string other;           // a second folder's path
    std::string text;            // letters from the image or the sheet, as they stand
    std::uint64_t number = 0;
    std::uint64_t value = 0;
};

// A reason about the file or folder at path.
inline DiscReason disc_reason(DiscReasonCode code, const std::string& path = std::string())
{
    DiscReason reason;
    reason.code = code;
    reason.path = path;
    return reason;
}

inline bool disc_reason_given(const DiscReason& reason) { return reason.code != DISC_REASON_NONE; }

// Whether the code says why a file's bytes cannot be read.
inline bool disc_reason_is_file(DiscReasonCode code)
{
    return code >= DISC_FILE_PAST_END && code <= DISC_WRITE_FAILED;
}

// The code's name, as the page's words know it: lowercase, with '-'.
const char* disc_reason_name(DiscReasonCode code);
