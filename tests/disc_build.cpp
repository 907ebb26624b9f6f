// SPDX-License-Identifier: MIT
#include "disc_build.h"

#include <algorithm>

#include "iso9660.h"

using namespace iso9660;

std::string disc_both_32(std::uint32_t value)
{
    std::string bytes(8, '\0');
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<char>(value >> 8 * i);
        bytes[7 - i] = static_cast<char>(value >> 8 * i);
    }
    return bytes;
}

std::string disc_both_16(std::uint16_t value)
{
    return {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

std::string disc_record(std::uint32_t block, std::uint32_t length, unsigned char flags,
                        const std::string& name, const std::string& system_use)
{
    std::string r(DR_MIN_LENGTH, '\0');
    r.replace(DR_EXTENT, 8, disc_both_32(block));
    r.replace(DR_DATA_LENGTH, 8, disc_both_32(length));
    r[DR_FLAGS] = static_cast<char>(flags);
    r.replace(DR_VOLUME_SEQUENCE, 4, disc_both_16(1));
    r[DR_NAME_LENGTH] = static_cast<char>(name.size());
    r += name;
    if (name.size() % 2 == 0)
        r += '\0';
    r += system_use;
    if (r.size() % 2)
        r += '\0';
    r[DR_LENGTH] = static_cast<char>(r.size());
    return r;
}

std::string disc_folder(std::uint32_t self, std::uint32_t parent, const std::vector<std::string>& records,
                        const std::string& self_system_use)
{
    std::string bytes = disc_record(self, 2048, DR_FLAG_DIRECTORY, std::string(1, '\0'), self_system_use) +
                        disc_record(parent, 2048, DR_FLAG_DIRECTORY, std::string(1, '\1'));
    for (const std::string& r : records)
        bytes += r;
    bytes.resize(2048, '\0');
    return bytes;
}

static std::string descriptor(unsigned char type, std::uint32_t blocks, std::uint16_t block_size,
                              std::uint32_t root_block)
{
    std::string d(2048, '\0');
    d[VD_TYPE] = static_cast<char>(type);
    d.replace(VD_ID, VD_ID_LENGTH, "CD001");
    d[VD_VERSION] = 1;
    d.replace(PVD_VOLUME_SPACE_SIZE, 8, disc_both_32(blocks));
    d.replace(PVD_BLOCK_SIZE, 4, disc_both_16(block_size));
    d.replace(PVD_ROOT_RECORD, ROOT_RECORD_LENGTH, disc_record(root_block, 2048, DR_FLAG_DIRECTORY, std::string(1, '\0')));
    return d;
}

std::string disc_build(const DiscBuild& b)
{
    std::uint32_t last = std::max(b.root_block, b.joliet_root_block);
    for (const auto& block : b.blocks)
        last = std::max(last, block.first);
    std::string image((last + 1) * 2048, '\0');
    image.replace(DESCRIPTORS_BLOCK * 2048, 2048, descriptor(VD_TYPE_PRIMARY, last + 1, b.block_size, b.root_block));
    std::uint32_t terminator = 17;
    if (b.joliet_root_block != 0) {
        std::string joliet = descriptor(VD_TYPE_SUPPLEMENTARY, last + 1, b.block_size, b.joliet_root_block);
        joliet.replace(SVD_ESCAPES, 3, "%/E");
        image.replace(17 * 2048, 2048, joliet);
        terminator = 18;
    }
    image.replace(terminator * 2048, 7, "\xFF" "CD001\x01");
    image.replace(b.root_block * 2048, 2048, disc_folder(b.root_block, b.root_block, b.root, b.root_system_use));
    for (const auto& block : b.blocks) {
        std::string bytes = block.second;
        bytes.resize(2048, '\0');
        image.replace(block.first * 2048, 2048, bytes);
    }
    return image;
}

std::string disc_wrap(const std::string& blocks, unsigned sector_size, unsigned data_offset)
{
    if (sector_size == 2048)
        return blocks;
    std::string image;
    for (std::size_t at = 0; at < blocks.size(); at += 2048) {
        std::string sector(sector_size, '\0');
        if (data_offset >= 16) {
            sector.replace(0, 12, "\x00\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x00", 12);
            sector[15] = static_cast<char>(data_offset == 16 ? 1 : 2);
        }
        if (data_offset == 24 || data_offset == 8) {
            sector[data_offset - 6] = '\x08';
            sector[data_offset - 2] = '\x08';
        }
        std::string block = blocks.substr(at, 2048);
        block.resize(2048, '\0');
        sector.replace(data_offset, 2048, block);
        image += sector;
    }
    return image;
}
