// SPDX-License-Identifier: MIT
// Reads the file tree of a CD-ROM image: ISO 9660 (ECMA-119) with its
// Joliet and Rock Ridge names, in 2,048-byte sectors or in raw CD sectors
// (2,352 bytes, mode 1 or mode 2 form 1; or 2,336 bytes, mode 2 without the
// sync and header).  The layout is found from the bytes, never the name.
//
// The image is reached only through the caller's read function, and only
// inside its size.  Every listed extent lies inside the image; damaged or
// hostile trees (folders that loop, extents past the end, absurd sizes)
// end in a refusal with a reason, after work bounded by the image's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads size bytes at offset into buffer; false if they cannot be read.
// The reader asks only for bytes inside the image.
struct DiscSource {
    bool (*read)(void* context, std::uint64_t offset, unsigned char* buffer, std::size_t size);
    void* context;
    std::uint64_t image_size;
};

constexpr unsigned DISC_BLOCK_SIZE = 2048;

// Where each logical block's 2,048 bytes lie in the image's sectors.
struct DiscLayout {
    unsigned sector_size;   // 2048, 2352 or 2336
    unsigned data_offset;   // 0, 16 (mode 1), 24 (mode 2 form 1) or 8 (2336)
};

// Of one piece of a file: where its first sector starts in the image, and
// how many of the file's bytes it holds (the first length bytes of the
// payloads of its sectors, one after another).
struct DiscExtent {
    std::uint64_t start;
    std::uint64_t length;
};

struct DiscFile {
    std::string path;                 // UTF-8, folders joined by '/'
    std::uint64_t size;
    std::vector<DiscExtent> extents;  // none for an empty file
};

enum DiscStatus {
    DISC_OK,
    DISC_NOT_AN_IMAGE,   // no volume descriptor where an image has one
    DISC_REFUSED,        // an image this reader cannot list; see message
};

enum DiscNames { DISC_NAMES_ISO9660, DISC_NAMES_JOLIET, DISC_NAMES_ROCK_RIDGE };

struct DiscImage {
    DiscLayout layout;
    DiscNames names;
    std::vector<DiscFile> files;   // regular files, in directory order, folder by folder
    std::string message;           // why the image was refused: a sentence, UTF-8
};

DiscStatus disc_open(const DiscSource& source, DiscImage& image);

// Whether the path's last name ends in ".ART", in any case.
bool disc_is_article_name(const std::string& path);

// Calls write with the file's bytes, in order, a logical block at most at a
// time; false if a read or a write fails.
bool disc_read_file(const DiscSource& source, const DiscLayout& layout, const DiscFile& file,
                    bool (*write)(void* context, const unsigned char* data, std::size_t size),
                    void* context);
