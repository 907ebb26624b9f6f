// SPDX-License-Identifier: MIT
// Reads the file tree of a CD-ROM image: ISO 9660 (ECMA-119) with its
// Joliet and Rock Ridge names, in 2,048-byte sectors or in raw CD sectors
// (2,352 bytes, mode 1 or mode 2 form 1; 2,336 bytes, mode 2 without the
// sync and header; 2,448 bytes, 2,352 with 96 of subchannel after them).
// The layout is found from the bytes, or given by the image's sheet
// (disc_sheet.h), never by the name.
//
// The image is reached only through the caller's read function, and only
// inside its size.  Every listed extent lies inside the image.  One bad
// file or folder (a loop, a branch too deep, an extent past the end) is
// left out with a note and the rest of the tree is listed; the image is
// refused only when no tree can be read at all, after work bounded by the
// image's size.
//
// A file's bytes are reached through its plan (disc_plan): the pieces of
// the image to read, in order, and what each becomes.  The command-line
// program and the browser page both carry out that one plan.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "disc_reason.h"

// Reads size bytes at offset into buffer; false if they cannot be read.
// The reader asks only for bytes inside the image.
struct DiscSource {
    bool (*read)(void* context, std::uint64_t offset, unsigned char* buffer, std::size_t size);
    void* context;
    std::uint64_t image_size;
};

constexpr unsigned DISC_BLOCK_SIZE = 2048;

// Where each logical block's 2,048 bytes lie in the image: block b's
// payload starts at track_offset + (b - track_block) * sector_size +
// data_offset.  An image made of one whole track has track_offset and
// track_block 0; a data track that is not the disc's first (after audio,
// or behind a header) starts later in its file.
struct DiscLayout {
    unsigned sector_size = DISC_BLOCK_SIZE;  // 2048, 2352, 2336 or 2448
    unsigned data_offset = 0;                // 0; 16 (mode 1), 24 (mode 2 form 1), 8 (2336)
    std::uint64_t track_offset = 0;          // where block track_block's sector starts
    std::uint32_t track_block = 0;           // the first logical block the image holds
    std::uint32_t session_block = 0;         // where the last session starts: its descriptors 16 blocks on
};

// Of one piece of a file as the disc stores it: where its first sector
// starts in the image, and how many stored bytes it holds (the first
// length bytes of the payloads of its sectors, one after another).
struct DiscExtent {
    std::uint64_t start;
    std::uint64_t length;
};

struct DiscFile {
    std::string path;                 // UTF-8, folders joined by '/'
    std::uint64_t size;               // the file's bytes, inflated where it is compressed
    std::vector<DiscExtent> extents;  // the stored bytes; none for an empty file
    std::uint64_t stored_size = 0;    // bytes in the extents
    unsigned zisofs_version = 0;      // 1 (zisofs) or 2 (zisofs2) where compressed, else 0
    unsigned zisofs_block_log2 = 0;   // 15-17 (zisofs2: to 20)
    unsigned zisofs_header_size = 0;  // bytes of the zisofs header, in the stored bytes
    DiscReason unreadable;            // why its bytes cannot be read; none if they can
};

enum DiscStatus {
    DISC_OK,
    DISC_NOT_AN_IMAGE,   // no volume descriptor where an image has one
    DISC_REFUSED,        // an image this reader cannot list; see refusal
};

enum DiscNames { DISC_NAMES_ISO9660, DISC_NAMES_JOLIET, DISC_NAMES_ROCK_RIDGE };

struct DiscImage {
    DiscLayout layout;
    DiscNames names = DISC_NAMES_ISO9660;
    std::vector<DiscFile> files;     // regular files, in directory order, folder by folder
    std::vector<DiscReason> notes;   // what was left out of the listing, and why
    DiscReason refusal;              // why the image was refused
};

// Lists the image.  With layout null the layout is found from the bytes;
// else it is the one a sheet gave, and earlier_tracks may name the data
// tracks of earlier sessions (DiscSheet::data_tracks), whose files the
// last session's folders may list.
DiscStatus disc_open(const DiscSource& source, DiscImage& image, const DiscLayout* layout = nullptr,
                     const std::vector<DiscLayout>* earlier_tracks = nullptr);

// Whether the path's last name ends in ".ART", in any case.
bool disc_is_article_name(const std::string& path);

// One step of a file's plan.  COPY: the payload bytes are the file's next
// bytes.  INFLATE: the payload bytes, after those of the INFLATE pieces
// marked more just before it, are one zlib stream that inflates to size
// bytes, the file's next.  ZEROS: size zero bytes, with nothing read.
enum DiscPieceKind : unsigned char { DISC_PIECE_COPY, DISC_PIECE_INFLATE, DISC_PIECE_ZEROS };

struct DiscPiece {
    DiscPieceKind kind;
    bool more;              // INFLATE: the stream goes on in the next piece
    std::uint64_t sector;   // where the sector holding the first byte starts in the image
    std::uint32_t skip;     // payload bytes of that sector before the first byte
    std::uint64_t length;   // payload bytes read, sector after sector (0 for ZEROS)
    std::uint64_t size;     // bytes the file gets: length for COPY; the stream's for INFLATE
};

struct DiscPlan {
    unsigned sector_size;
    unsigned data_offset;
    std::uint64_t size;             // the file's bytes: the sum of the pieces' sizes
    std::vector<DiscPiece> pieces;
};

// The plan that reads file; false, with why, if it has none:
// the file is unreadable, or its compressed form is damaged.
bool disc_plan(const DiscSource& source, const DiscImage& image, const DiscFile& file, DiscPlan& plan,
               DiscReason& why);

// Reads the payload bytes of one COPY or INFLATE piece into buffer
// (piece.length bytes): the plain form every faster reader must equal.
bool disc_read_piece(const DiscSource& source, unsigned sector_size, unsigned data_offset, const DiscPiece& piece,
                     unsigned char* buffer);

// Calls write with the file's bytes, in order, as its plan gives them, in
// large reads; false, with why, if a read, an inflate or a
// write fails.  Native builds only: it inflates with zlib.
bool disc_read_file(const DiscSource& source, const DiscImage& image, const DiscFile& file,
                    bool (*write)(void* context, const unsigned char* data, std::size_t size),
                    void* context, DiscReason& why);
