// SPDX-License-Identifier: MIT
// Disc images built byte by byte, for what image-making tools never write
// (multi-extent files without 4 GiB of data, folders that loop, extents past
// the end): a primary volume descriptor at block 16, an optional Joliet
// descriptor at 17, the set's terminator after them, the root folder, and
// whatever blocks a case adds.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A directory record (ECMA-119 9.1), its numbers in both byte orders.
std::string disc_record(std::uint32_t block, std::uint32_t length, unsigned char flags,
                        const std::string& name, const std::string& system_use = "");

// A folder's block: its "." and ".." records, then records.
std::string disc_folder(std::uint32_t self, std::uint32_t parent, const std::vector<std::string>& records,
                        const std::string& self_system_use = "");

// A number in both byte orders, as volume descriptors and records hold them.
std::string disc_both_32(std::uint32_t value);
std::string disc_both_16(std::uint16_t value);

struct DiscBuild {
    std::uint32_t root_block = 18;
    std::vector<std::string> root;             // the root folder's records
    std::string root_system_use;               // of its "." record, e.g. an SP entry
    std::uint32_t joliet_root_block = 0;       // 0: no Joliet descriptor
    std::uint16_t block_size = 2048;
    std::map<std::uint32_t, std::string> blocks;  // more blocks, each padded to 2,048 bytes
};

// The image in 2,048-byte blocks.
std::string disc_build(const DiscBuild& build);

// The blocks wrapped as raw sectors of sector_size bytes with each block's
// payload at data_offset: sync and header (mode 1 or 2 by data_offset)
// where the sector has them, the mode 2 subheader where it has one, and
// zeros for the error codes and the subchannel.
std::string disc_wrap(const std::string& blocks, unsigned sector_size, unsigned data_offset);
