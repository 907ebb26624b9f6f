// SPDX-License-Identifier: MIT
#include "discart_words.h"

namespace {

std::string quoted(const std::string& path) { return "\"" + path + "\""; }

std::string folder_words(const std::string& path)
{
    return path.empty() ? "the root folder" : "the folder " + quoted(path);
}

// How a sentence names the sheet, at its start.
std::string sheet_words(DiscSheetKind sheet)
{
    switch (sheet) {
    case DISC_SHEET_CUE:
        return "The cue sheet";
    case DISC_SHEET_CCD:
        return "The CloneCD file";
    case DISC_SHEET_MDS:
        return "The MDS file";
    case DISC_SHEET_NRG:
        return "The Nero image";
    case DISC_SHEET_NONE:
    case DISC_SHEET_CONTAINER:
        break;
    }
    return "The sheet";
}

}  // namespace

std::string reason_words(const DiscReason& reason, DiscSheetKind sheet)
{
    const std::string where = folder_words(reason.path);
    const std::string number = std::to_string(reason.number);
    const std::string value = std::to_string(reason.value);
    const std::string line = sheet_words(sheet) + "'s line " + number;
    const std::string track = sheet_words(sheet) + "'s track " + number;
    switch (reason.code) {
    case DISC_REASON_NONE:
        return "";
    case DISC_FILE_PAST_END:
        return "The file lies past the image's end: the image is cut short or damaged.";
    case DISC_FILE_OVER_DESCRIPTORS:
        return "The file's data overlaps the image's volume descriptors: the image is damaged.";
    case DISC_FILE_LARGER_THAN_IMAGE:
        return "The file is larger than the whole image: the image is damaged.";
    case DISC_FILE_PIECES_OVERLAP:
        return "The file's pieces overlap each other: the image is damaged.";
    case DISC_FILE_LACKS_LAST_PIECE:
        return "The image is damaged: the file lacks its last piece.";
    case DISC_FILE_UNKNOWN_COMPRESSION:
        return "The file is compressed in a way this reader does not know (" + quoted(reason.text) + ").";
    case DISC_FILE_COMPRESSION_DAMAGED:
        return "The file's compressed form is damaged.";
    case DISC_READ_FAILED:
        return "The image could not be read.";
    case DISC_WRITE_FAILED:
        return "The bytes could not be written.";
    case DISC_NO_SUCH_FILE:
        return "There is no such file in the image.";
    case DISC_FOLDER_LOOPS:
        return "The image is damaged: " + where + " leads back to a folder above it, and was left out.";
    case DISC_FOLDER_SHARES_BLOCKS:
        return "The image is damaged: " + where + " holds the same blocks as " + folder_words(reason.other) +
               ", and was left out.";
    case DISC_FOLDER_PAST_END:
        return "The image is cut short or damaged: " + where + " lies past its end, and was left out.";
    case DISC_FOLDER_HAS_NO_SELF:
        return "The image is damaged: " + where + " has no record of itself, and was left out.";
    case DISC_FOLDER_TOO_DEEP:
        return "The folder " + quoted(reason.path) + " lies deeper than " + number + " levels, and was left out.";
    case DISC_FOLDERS_TOO_LARGE:
        return "The image is damaged: its folders hold more than the whole image; " + where +
               " and what follows it were left out.";
    case DISC_RECORD_NAME_TOO_LONG:
        return "The image is damaged: a record in " + where + " has a name longer than itself, and was left out.";
    case DISC_RECORD_DOES_NOT_FIT:
        return "The image is damaged: a record in " + where +
               " does not fit its block; the rest of that block was left out.";
    case DISC_RECORD_HAS_NO_NAME:
        return "A record in " + where + " has no name that can be used, and was left out.";
    case DISC_ROCK_RIDGE_NAME_LOST:
        return "The Rock Ridge name of " + quoted(reason.path) + " could not be read whole; its ISO 9660 name is used.";
    case DISC_TOO_MANY_FILES:
        return "The image lists more files than this reader can hold; the rest were left out.";
    case DISC_MORE_LEFT_OUT:
        return "More of the image was left out than is listed here.";
    case DISC_NO_PRIMARY_DESCRIPTOR:
        return "The image has no readable primary volume descriptor.";
    case DISC_BLOCK_SIZE_UNREAD:
        return "The image's blocks are " + number + " bytes long; this reader reads only blocks of 2048 bytes.";
    case DISC_ROOT_PAST_END:
        return "The image is cut short or damaged: its root folder lies past its end.";
    case DISC_SHEET_LINE_EARLIER_SESSION:
        return line + " goes back to an earlier session.";
    case DISC_SHEET_LINE_NAMES_NO_FILE:
        return line + " names no file.";
    case DISC_SHEET_LINE_TRACK_BEFORE_FILE:
        return line + " starts a track before any FILE line.";
    case DISC_SHEET_LINE_UNKNOWN_TRACK:
        return line + " is not a track this reader knows.";
    case DISC_SHEET_LINE_INDEX_BEFORE_TRACK:
        return line + " comes before any TRACK line.";
    case DISC_SHEET_LINE_UNKNOWN_INDEX:
        return line + " is not an index this reader knows.";
    case DISC_SHEET_LINE_NO_TIME:
        return line + " gives no time of the form mm:ss:ff.";
    case DISC_SHEET_TRACK_NO_INDEX:
        return track + " has no INDEX 01, or one before its INDEX 00.";
    case DISC_SHEET_TRACK_BEFORE_PREVIOUS:
        return track + " starts before the track before it.";
    case DISC_SHEET_TRACK_NOT_BINARY:
        return track + " is data in a file that is not BINARY, which this reader cannot read.";
    case DISC_SHEET_TRACK_MODE2_FORM2:
        return track + " is mode 2 form 2, which holds no ISO 9660 blocks.";
    case DISC_SHEET_TRACK_FILE_UNNAMED:
        return track + "'s file has no name.";
    case DISC_SHEET_TRACK_UNKNOWN_MODE:
        return track + " is of a mode, " + value + ", that this reader does not know.";
    case DISC_SHEET_TRACK_SECTOR_SIZE:
        return track + " has sectors of " + value + " bytes, which this reader cannot read.";
    case DISC_SHEET_TRACK_ENDS_BEFORE_START:
        return track + " ends before it starts.";
    case DISC_SHEET_TRACKS_SCRAMBLED:
        return sheet_words(sheet) + " says its data tracks are stored scrambled, which this reader cannot read.";
    case DISC_SHEET_NO_TRACKS:
        return sheet_words(sheet) + " lists no tracks.";
    case DISC_SHEET_ONLY_AUDIO:
        return sheet_words(sheet) + " lists only audio tracks, and no data track.";
    case DISC_SHEET_BLOCK_OUT_OF_RANGE:
        return sheet_words(sheet) + " puts its data track at a block no disc has.";
    case DISC_SHEET_CUT_SHORT:
        return sheet_words(sheet) + " is cut short.";
    case DISC_SHEET_SESSIONS_PAST_END:
        return sheet_words(sheet) + " is cut short or damaged: its sessions lie past its end.";
    case DISC_SHEET_TRACKS_PAST_END:
        return sheet_words(sheet) + " is cut short or damaged: its tracks lie past its end.";
    case DISC_SHEET_CHUNKS_PAST_END:
        return sheet_words(sheet) + "'s chunks are damaged: they run past its end.";
    case DISC_SHEET_DAO_CUT_SHORT:
        return sheet_words(sheet) + "'s disc-at-once chunk is cut short.";
    case DISC_SHEET_TRACK_PAST_CHAIN:
        return sheet_words(sheet) + "'s data track lies past the end of its tracks.";
    case DISC_SHEET_UNREADABLE:
        return sheet_words(sheet) + " could not be read.";
    case DISC_COMPRESSED_CONTAINER:
        return "The file is a compressed " + reason.text + " image, which this reader cannot read.";
    case DISC_REASON_COUNT:
        break;
    }
    return "";
}

std::string note_words(const DiscReason& note)
{
    if (disc_reason_is_file(note.code))
        return "The file " + quoted(note.path) + " cannot be read: " + reason_words(note);
    return reason_words(note);
}
