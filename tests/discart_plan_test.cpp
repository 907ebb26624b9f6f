// SPDX-License-Identifier: MIT
// DISCART's plan executor, which reads many sectors at once, against the
// plain forms: a byte-by-byte walk of hand-made plans in every layout and
// piece shape (COPY with and without skip, across its read size, ZEROS),
// and disc_read_file on whole images built here, wrapped in raw sectors.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "disc_build.h"
#include "disc_image.h"
#include "plan_write.h"
#include "test_support.h"

namespace {

struct Memory {
    std::string bytes;
    unsigned reads = 0;
    unsigned reads_that_work = ~0u;
};

bool read_memory(void* context, std::uint64_t offset, unsigned char* buffer, std::size_t size)
{
    auto& memory = *static_cast<Memory*>(context);
    if (++memory.reads > memory.reads_that_work)
        return false;
    EXPECT_LE(offset + size, memory.bytes.size()) << "a read past the image";
    std::memcpy(buffer, memory.bytes.data() + offset, size);
    return true;
}

DiscSource source_of(Memory& memory)
{
    return {read_memory, &memory, memory.bytes.size()};
}

bool append(void* context, const unsigned char* data, std::size_t size)
{
    static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(data), size);
    return true;
}

// The plain form: each byte of each piece found from its definition.
std::string plain_bytes(const std::string& image, const DiscPlan& plan)
{
    std::string out;
    for (const DiscPiece& piece : plan.pieces) {
        if (piece.kind == DISC_PIECE_ZEROS) {
            out.append(piece.size, '\0');
            continue;
        }
        for (std::uint64_t i = 0; i < piece.length; ++i) {
            std::uint64_t at = piece.skip + i;
            out += image[piece.sector + at / DISC_BLOCK_SIZE * plan.sector_size + plan.data_offset +
                         at % DISC_BLOCK_SIZE];
        }
    }
    return out;
}

struct Layout {
    unsigned sector_size;
    unsigned data_offset;
};
const Layout layouts[] = {{2048, 0}, {2352, 16}, {2352, 24}, {2336, 8}, {2448, 16}};

TEST(PlanWrite, EqualsThePlainFormOnEveryLayoutAndPieceShape)
{
    std::mt19937 random(7);
    for (const Layout& layout : layouts) {
        Memory memory;
        const std::uint64_t sectors = 400;   // over the read size of every layout
        for (std::uint64_t i = 0; i < sectors * layout.sector_size; ++i)
            memory.bytes += static_cast<char>(random());
        // A payload that ends the image exactly: no byte of the last sector's
        // tail (EDC, ECC, subchannel) may be asked for.
        memory.bytes.resize((sectors - 1) * layout.sector_size + layout.data_offset + DISC_BLOCK_SIZE);
        auto sector = [&](std::uint64_t n) { return n * layout.sector_size; };
        const std::uint64_t batch = PLAN_READ_SIZE / layout.sector_size * DISC_BLOCK_SIZE;
        const std::vector<std::vector<DiscPiece>> plans = {
            {{DISC_PIECE_COPY, false, sector(0), 0, 1, 1}},
            {{DISC_PIECE_COPY, false, sector(3), 0, DISC_BLOCK_SIZE, DISC_BLOCK_SIZE}},
            {{DISC_PIECE_COPY, false, sector(3), 100, DISC_BLOCK_SIZE - 100, DISC_BLOCK_SIZE - 100}},
            {{DISC_PIECE_COPY, false, sector(3), 2047, 2, 2}},
            {{DISC_PIECE_COPY, false, sector(5), 300, batch, batch}},
            {{DISC_PIECE_COPY, false, sector(5), 0, batch + 1, batch + 1}},
            {{DISC_PIECE_COPY, false, sector(1), 5, 3 * batch - 7, 3 * batch - 7}},
            // To the last byte of the image.
            {{DISC_PIECE_COPY, false, sector(sectors - 150), 0, 150 * DISC_BLOCK_SIZE, 150 * DISC_BLOCK_SIZE}},
            {{DISC_PIECE_ZEROS, false, 0, 0, 0, 70000}},
            {{DISC_PIECE_COPY, false, sector(9), 10, 5000, 5000},
             {DISC_PIECE_ZEROS, false, 0, 0, 0, 3},
             {DISC_PIECE_COPY, false, sector(2), 0, 2048, 2048},
             {DISC_PIECE_COPY, false, sector(200), 1000, 1, 1}},
        };
        for (const auto& pieces : plans) {
            DiscPlan plan{layout.sector_size, layout.data_offset, 0, pieces};
            for (const DiscPiece& piece : pieces)
                plan.size += piece.size;
            std::string out;
            EXPECT_EQ(plan_write(source_of(memory), plan, append, &out), PLAN_DONE);
            EXPECT_EQ(out.size(), plan.size);
            EXPECT_SAME_BYTES(plain_bytes(memory.bytes, plan), out);
        }
    }
}

// A small image with files of 0, 1, 2,048 and 600,001 bytes, in 2,048-byte
// blocks, wrapped into a layout's sectors.
std::string wrap(const std::string& blocks, const Layout& layout)
{
    std::string out;
    for (std::size_t at = 0; at < blocks.size(); at += DISC_BLOCK_SIZE) {
        std::string sector(layout.sector_size, '\x55');
        if (layout.sector_size == 2352) {
            std::memset(&sector[0], 0, 12);
            std::memset(&sector[1], 0xFF, 10);
            sector[15] = layout.data_offset == 16 ? 1 : 2;
        }
        sector.replace(layout.data_offset, DISC_BLOCK_SIZE, blocks.substr(at, DISC_BLOCK_SIZE));
        out += sector;
    }
    return out;
}

TEST(PlanWrite, EqualsDiscReadFileOnEveryFileOfAnImage)
{
    std::mt19937 random(11);
    DiscBuild build;
    const std::uint32_t sizes[] = {0, 1, 2048, 600001};
    std::uint32_t block = 30;
    for (std::uint32_t size : sizes) {
        std::string bytes;
        for (std::uint32_t i = 0; i < size; ++i)
            bytes += static_cast<char>(random());
        std::string name = "F" + std::to_string(size) + ".ART;1";
        build.root.push_back(disc_record(size ? block : 0, size, 0, name));
        for (std::uint32_t at = 0; at < size; at += DISC_BLOCK_SIZE, ++block)
            build.blocks[block] = bytes.substr(at, DISC_BLOCK_SIZE);
    }
    std::string blocks = disc_build(build);
    for (const Layout& layout : {Layout{2048, 0}, Layout{2352, 16}, Layout{2352, 24}, Layout{2336, 8}}) {
        Memory memory{layout.sector_size == 2048 ? blocks : wrap(blocks, layout)};
        DiscImage disc;
        DiscLayout given;
        given.sector_size = layout.sector_size;
        given.data_offset = layout.data_offset;
        ASSERT_EQ(disc_open(source_of(memory), disc, &given), DISC_OK) << disc.message;
        ASSERT_EQ(disc.files.size(), 4u);
        for (const DiscFile& file : disc.files) {
            std::string plain, fast, why;
            ASSERT_TRUE(disc_read_file(source_of(memory), disc, file, append, &plain, why)) << why;
            DiscPlan plan;
            ASSERT_TRUE(disc_plan(source_of(memory), disc, file, plan, why)) << why;
            EXPECT_EQ(plan_write(source_of(memory), plan, append, &fast), PLAN_DONE);
            EXPECT_SAME_BYTES(plain, fast);
        }
    }
}

TEST(PlanWrite, SaysWhichSideFailedAndLeavesAnInflatePlanAlone)
{
    Memory memory{std::string(40 * DISC_BLOCK_SIZE, 'x')};
    DiscPlan plan{2048, 0, 3 * PLAN_READ_SIZE, {{DISC_PIECE_COPY, false, 0, 0, 3 * PLAN_READ_SIZE / 8, 3 * PLAN_READ_SIZE / 8}}};
    memory.bytes.resize(2 * PLAN_READ_SIZE);
    plan.pieces[0].length = plan.pieces[0].size = 2 * PLAN_READ_SIZE;
    memory.reads_that_work = 1;
    std::string out;
    EXPECT_EQ(plan_write(source_of(memory), plan, append, &out), PLAN_READ_FAILED);
    EXPECT_EQ(out.size(), PLAN_READ_SIZE);

    memory.reads = 0;
    memory.reads_that_work = ~0u;
    auto refuse = [](void*, const unsigned char*, std::size_t) { return false; };
    EXPECT_EQ(plan_write(source_of(memory), plan, refuse, nullptr), PLAN_WRITE_FAILED);

    plan.pieces.push_back({DISC_PIECE_INFLATE, false, 0, 0, 100, 200});
    out.clear();
    EXPECT_EQ(plan_write(source_of(memory), plan, append, &out), PLAN_COMPRESSED);
    EXPECT_EQ(out, "");
}

}  // namespace
