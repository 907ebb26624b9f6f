// SPDX-License-Identifier: MIT
// Fuzz target: on any bytes the disc-image reader reads only inside the
// image, does work bounded by the image's size (its reads are counted),
// lists only extents that lie inside the image and names that are UTF-8
// steps of a path, and gives a reason whenever it refuses.
//
// Input: one header byte, then the image's bytes from block 16 on (the 16
// blocks before it are zeros).  Header bits 0-2: 0 and 7 the bytes as they
// stand; 1 each 2,048 bytes wrapped as a raw mode 1 sector; 2 as mode 2
// form 1; 3 as a 2,336-byte sector; 4 and 5 as 2,448-byte sectors of mode
// 1 and 2; 6 the bytes behind a header of 1,000 bytes.  Bits 3-7: that
// many times 64 bytes are cut from the image's end, so that it can end
// inside a sector.
//
// Built without libFuzzer, main replays the files or folders it is given
// and the seed images that seed_images() builds; with --write-seeds DIR it
// writes those seeds there, as a corpus for libFuzzer to start from.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

#include "disc_build.h"
#include "disc_image.h"
#include "fuzz_replay.h"
#include "iso9660.h"

namespace {

struct FuzzImage {
    std::string bytes;
    std::uint64_t reads = 0;
    // Every block read once as a folder or continuation, twice at most, and
    // a few dozen reads for the layout and the volume descriptors.  Checked
    // at each read, so that a reader that loops is caught in the loop.
    std::uint64_t read_limit = 0;
};

void fail(const char* what)
{
    std::fprintf(stderr, "disc reader: %s\n", what);
    std::abort();
}

bool read_checked(void* context, std::uint64_t offset, unsigned char* buffer, std::size_t size)
{
    auto& image = *static_cast<FuzzImage*>(context);
    if (offset > image.bytes.size() || size > image.bytes.size() - offset)
        fail("read outside the image");
    if (++image.reads > image.read_limit)
        fail("more reads than the image's size allows");
    std::memcpy(buffer, image.bytes.data() + offset, size);
    return true;
}

bool discard(void*, const unsigned char*, std::size_t) { return true; }

std::string wrap(const std::string& blocks, unsigned mode)
{
    static const unsigned layouts[8][2] = {{2048, 0}, {2352, 16}, {2352, 24}, {2336, 8},
                                           {2448, 16}, {2448, 24}, {2048, 0}, {2048, 0}};
    std::string padded = std::string(16 * 2048, '\0') + blocks;
    if (mode == 6)
        return std::string(1000, 'h') + padded;
    if (layouts[mode][0] != 2048)
        padded.resize((padded.size() + 2047) / 2048 * 2048, '\0');
    return disc_wrap(padded, layouts[mode][0], layouts[mode][1]);
}

bool is_utf8(const std::string& text)
{
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = text[i];
        std::size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((text[i + k] & 0xC0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    FuzzImage image;
    image.bytes = wrap(std::string(reinterpret_cast<const char*>(data + 1), size - 1), data[0] & 7);
    image.bytes.resize(image.bytes.size() - std::min<std::size_t>(image.bytes.size(), (data[0] >> 3) * 64u));
    // The layout is sought once in each kind of sector and behind a few
    // headers; the tree then reads each block at most twice.
    image.read_limit = 8 * (image.bytes.size() / 2048 + 1) + 512;
    DiscSource source{read_checked, &image, image.bytes.size()};
    DiscImage disc;
    DiscStatus status = disc_open(source, disc);
    if (status == DISC_REFUSED && (!disc_reason_given(disc.refusal) || !disc.files.empty()))
        fail("refused without a reason, or with files");
    if (status != DISC_REFUSED && disc_reason_given(disc.refusal))
        fail("a reason without a refusal");

    std::uint64_t read_bytes = 0;
    const DiscLayout& layout = disc.layout;
    for (const DiscFile& file : disc.files) {
        if (file.path.empty() || file.path.front() == '/' || file.path.back() == '/' ||
            file.path.find("//") != std::string::npos || file.path.find('\0') != std::string::npos ||
            !is_utf8(file.path))
            fail("a path with an empty step, a NUL or bytes that are not UTF-8");
        if (disc_reason_given(file.unreadable)) {
            if (!file.extents.empty())
                fail("an unreadable file with extents");
            continue;
        }
        std::uint64_t total = 0;
        for (const DiscExtent& extent : file.extents) {
            if (extent.length == 0)
                fail("an empty extent");
            std::uint64_t sectors = (extent.length + 2047) / 2048;
            std::uint64_t last_payload_end = extent.start + (sectors - 1) * layout.sector_size + layout.data_offset + 2048;
            if (extent.start < layout.track_offset || (extent.start - layout.track_offset) % layout.sector_size != 0 ||
                last_payload_end > image.bytes.size())
                fail("an extent outside the image");
            total += extent.length;
        }
        if (total != file.stored_size || (file.zisofs_version == 0 && file.size != file.stored_size))
            fail("a size that is not the sum of its extents");
        // Reading the files back goes through the same checked reads; a few
        // MiB of them, since a hostile image may list one extent many times.
        if (read_bytes < (4u << 20) && file.size < (4u << 20)) {
            read_bytes += file.size;
            image.reads = 0;
            image.read_limit = 4 * (file.stored_size / 2048 + 1) + 64;
            DiscPlan plan;
            DiscReason why;
            bool planned = disc_plan(source, disc, file, plan, why);
            if (planned && plan.size != file.size)
                fail("a plan whose size is not the file's");
            image.reads = 0;
            image.read_limit = 4 * (file.stored_size / 2048 + 1) + 2 * (plan.pieces.size() + file.extents.size()) + 64;
            // Only a compressed file may fail to read: its compressed form
            // may be damaged.
            if (!disc_read_file(source, disc, file, discard, nullptr, why) && file.zisofs_version == 0)
                fail("a listed file cannot be read");
        }
    }
    return 0;
}

namespace {

// Small images that reach each part of the reader: Rock Ridge names with a
// continuation area, a relocated folder, a multi-extent file, a Joliet
// tree, and a folder that loops.
[[maybe_unused]] std::vector<std::string> seed_images()
{
    const std::string sp("SP\x07\x01\xBE\xEF\x00", 7);
    const std::string ce = "CE\x1C\x01" + disc_both_32(22) + disc_both_32(0) + disc_both_32(17);
    DiscBuild rock_ridge;
    rock_ridge.root_system_use = sp;
    rock_ridge.root = {
        disc_record(19, 2048, 2, "NEWS", std::string("NM\x09\x01\x00news", 9)),
        disc_record(23, 2048, 0x80, "BIG.ART;1", std::string("NM\x0C\x01\x00" "big.art", 12)),
        disc_record(24, 10, 0, "BIG.ART;1"),
        disc_record(0, 0, 0, "EMPTY.;1"),
        disc_record(21, 0, 0, "MOVED", std::string("CL\x0C\x01", 4) + disc_both_32(21)),
    };
    rock_ridge.blocks = {
        {19, disc_folder(19, 18, {disc_record(20, 5, 0, "ARTICLES.ART;1", std::string("NM\x05\x01\x01", 5) + ce)})},
        {20, "\x01" "abc\x01"},
        {21, disc_folder(21, 18, {disc_record(20, 5, 0, "DEEP.ART;1")})},
        {22, std::string("NM\x11\x01\x00" "articles.art", 17)},
        {23, std::string(2048, 'x')},
        {24, "0123456789"},
    };
    DiscBuild joliet;
    joliet.root_block = 19;
    joliet.joliet_root_block = 20;
    joliet.root = {disc_record(21, 3, 0, "A.ART;1")};
    joliet.blocks = {
        {20, disc_folder(20, 20, {disc_record(21, 3, 0, std::string("\0a\0.\0a\0r\0t\xD8\x3D\xDE\x00\0;\0001", 18))})},
        {21, "abc"},
    };
    DiscBuild loop;
    loop.root = {disc_record(19, 2048, 2, "A")};
    loop.blocks = {{19, disc_folder(19, 18, {disc_record(18, 2048, 2, "BACK"), disc_record(19, 2048, 2, "SELF")})}};

    // A zisofs file of one 32 KiB block, its stream from zlib.
    std::string text(30000, 'z');
    uLongf packed_size = compressBound(text.size());
    std::string packed(packed_size, '\0');
    compress2(reinterpret_cast<Bytef*>(&packed[0]), &packed_size, reinterpret_cast<const Bytef*>(text.data()),
              text.size(), 9);
    packed.resize(packed_size);
    std::string zisofs(reinterpret_cast<const char*>(iso9660::ZISOFS_MAGIC), 8);
    auto le32 = [](std::uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    const std::uint32_t table_end = 16 + 3 * 4;
    zisofs += le32(text.size()) + std::string("\x04\x0F\0\0", 4) + le32(table_end) + le32(table_end) +
              le32(table_end + packed.size()) + packed;
    DiscBuild compressed;
    compressed.root_system_use = sp;
    compressed.root = {disc_record(19, zisofs.size(), 0, "Z.ART;1",
                                   std::string("ZF\x10\x01pz\x04\x0F", 8) + disc_both_32(text.size()))};
    compressed.blocks = {{19, zisofs}};

    std::vector<std::string> seeds;
    for (const DiscBuild* build : {&rock_ridge, &joliet, &loop, &compressed}) {
        std::string blocks = disc_build(*build).substr(16 * 2048);
        for (char mode = 0; mode < 7; ++mode)
            seeds.push_back(mode + blocks);
    }
    return seeds;
}

}  // namespace

#ifndef QUORVEL_LIBFUZZER
int main(int argc, char** argv)
{
    return fuzz_replay_main(argc, argv, seed_images(), "every read and extent inside the image");
}
#endif
