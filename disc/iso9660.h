// SPDX-License-Identifier: MIT
// The on-disc fields the disc reader reads, each named once: their offsets
// and lengths in a volume descriptor, a directory record and a System Use
// entry (ECMA-119, the Joliet extension, SUSP and RRIP), and in a zisofs
// file header.  The tests that build images byte by byte use the same names.
#pragma once

#include <cstddef>

namespace iso9660 {

// Volume descriptors, one per logical block from 16 blocks into the session.
constexpr unsigned DESCRIPTORS_BLOCK = 16;
constexpr std::size_t VD_TYPE = 0;
constexpr std::size_t VD_ID = 1;          // "CD001"
constexpr std::size_t VD_ID_LENGTH = 5;
constexpr std::size_t VD_VERSION = 6;
constexpr std::size_t SVD_ESCAPES = 88;   // Joliet's "%/@", "%/C" or "%/E"
constexpr std::size_t PVD_VOLUME_SPACE_SIZE = 80;  // both byte orders, 32 bits each
constexpr std::size_t PVD_BLOCK_SIZE = 128;      // both byte orders, 16 bits each
constexpr std::size_t PVD_ROOT_RECORD = 156;     // the root folder's directory record
constexpr unsigned char VD_TYPE_PRIMARY = 1;
constexpr unsigned char VD_TYPE_SUPPLEMENTARY = 2;   // Joliet; version 2 is ISO 9660:1999's
constexpr unsigned char VD_TYPE_TERMINATOR = 255;

// Directory records.
constexpr std::size_t DR_LENGTH = 0;
constexpr std::size_t DR_EXTENDED_LENGTH = 1;    // blocks of extended attributes before the data
constexpr std::size_t DR_EXTENT = 2;             // both byte orders, 32 bits each
constexpr std::size_t DR_DATA_LENGTH = 10;       // both byte orders, 32 bits each
constexpr std::size_t DR_FLAGS = 25;
constexpr std::size_t DR_UNIT_SIZE = 26;         // interleaved: blocks in each unit
constexpr std::size_t DR_GAP_SIZE = 27;          // interleaved: blocks skipped after each unit
constexpr std::size_t DR_VOLUME_SEQUENCE = 28;   // both byte orders, 16 bits each
constexpr std::size_t DR_NAME_LENGTH = 32;
constexpr std::size_t DR_NAME = 33;
constexpr std::size_t DR_MIN_LENGTH = 33;
constexpr std::size_t ROOT_RECORD_LENGTH = 34;
constexpr unsigned char DR_FLAG_DIRECTORY = 0x02;
constexpr unsigned char DR_FLAG_ASSOCIATED = 0x04;
constexpr unsigned char DR_FLAG_MULTI_EXTENT = 0x80;

// System Use entries: a two-letter signature, a length, a version.
constexpr std::size_t SUE_SIGNATURE = 0;
constexpr std::size_t SUE_LENGTH = 2;
constexpr std::size_t SUE_DATA = 4;
constexpr std::size_t SUE_MIN_LENGTH = 4;
constexpr std::size_t SP_CHECK = 4;          // 0xBE 0xEF
constexpr std::size_t SP_SKIP = 6;           // bytes to skip in every other record's area
constexpr std::size_t SP_LENGTH = 7;
constexpr std::size_t CE_BLOCK = 4;          // both byte orders, 32 bits each
constexpr std::size_t CE_OFFSET = 12;
constexpr std::size_t CE_AREA_LENGTH = 20;
constexpr std::size_t CE_LENGTH = 28;
constexpr std::size_t NM_FLAGS = 4;
constexpr std::size_t NM_NAME = 5;
constexpr unsigned char NM_CONTINUE = 0x01;
constexpr unsigned char NM_CURRENT = 0x02;
constexpr unsigned char NM_PARENT = 0x04;
constexpr std::size_t PX_MODE = 4;
constexpr std::size_t PX_MIN_LENGTH = 12;
constexpr std::size_t CL_BLOCK = 4;
constexpr std::size_t CL_LENGTH = 12;
constexpr std::size_t ZF_ALGORITHM = 4;      // "pz": zisofs; "PZ": zisofs2 with zlib
constexpr std::size_t ZF_HEADER_SIZE = 6;    // in units of 4 bytes
constexpr std::size_t ZF_BLOCK_LOG2 = 7;
constexpr std::size_t ZF_SIZE = 8;           // zisofs: both byte orders, 32 bits; zisofs2: 64 bits, little-endian
constexpr std::size_t ZF_LENGTH = 16;

// zisofs: a header, a table of block pointers (32 bits each), then each
// block's zlib stream.
constexpr unsigned char ZISOFS_MAGIC[8] = {0x37, 0xE4, 0x53, 0x96, 0xC9, 0xDB, 0xD6, 0x07};
constexpr std::size_t ZISOFS_SIZE = 8;         // 32 bits, little-endian
constexpr std::size_t ZISOFS_HEADER_SIZE = 12; // in units of 4 bytes
constexpr std::size_t ZISOFS_BLOCK_LOG2 = 13;
constexpr std::size_t ZISOFS_HEADER_LENGTH = 16;
// zisofs2: the same with a header of its own and pointers of 64 bits.
constexpr unsigned char ZISOFS2_MAGIC[8] = {0xEF, 0x22, 0x55, 0xA1, 0xBC, 0x1B, 0x95, 0xA0};
constexpr std::size_t ZISOFS2_HEADER_SIZE = 9;  // in units of 4 bytes
constexpr std::size_t ZISOFS2_ALGORITHM = 10;   // 1: zlib
constexpr std::size_t ZISOFS2_BLOCK_LOG2 = 11;
constexpr std::size_t ZISOFS2_SIZE = 12;        // 64 bits, little-endian
constexpr std::size_t ZISOFS2_HEADER_LENGTH = 24;

}  // namespace iso9660
