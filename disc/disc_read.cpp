// SPDX-License-Identifier: MIT
// Carries out a file's plan natively: the payloads of many sectors taken
// from one large read, and zisofs blocks inflated with zlib.  The page's
// worker carries out the same plan in JavaScript.

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "disc_image.h"

namespace {

// Payload bytes handed to write at a time, and so read at a time.
constexpr std::size_t CHUNK_PAYLOAD = 128u << 10;

struct Output {
    bool (*write)(void* context, const unsigned char* data, std::size_t size);
    void* context;
};

// A COPY piece in large reads: whole runs of sectors at once, their
// payloads copied together (for 2,048-byte sectors, the read is the
// payload).  Equals disc_read_piece over the same piece.
bool copy_piece(const DiscSource& source, const DiscPlan& plan, const DiscPiece& piece, Output out,
                std::vector<unsigned char>& raw, std::vector<unsigned char>& payload, bool& write_failed)
{
    const std::uint64_t ss = plan.sector_size;
    std::uint64_t done = 0;
    std::uint64_t sector = piece.sector;
    std::uint32_t skip = piece.skip;
    while (done < piece.length) {
        std::uint64_t want = std::min<std::uint64_t>(CHUNK_PAYLOAD, piece.length - done);
        // The sectors holding want payload bytes from skip on.
        std::uint64_t sectors = (skip + want + DISC_BLOCK_SIZE - 1) / DISC_BLOCK_SIZE;
        const unsigned char* bytes;
        if (ss == DISC_BLOCK_SIZE) {
            raw.resize(want);
            if (!source.read(source.context, sector + plan.data_offset + skip, raw.data(), want))
                return false;
            bytes = raw.data();
        } else {
            // From the first payload byte wanted to the last, in one read.
            std::uint64_t first = sector + plan.data_offset + skip;
            std::uint64_t last_end = sector + (sectors - 1) * ss + plan.data_offset +
                                     (skip + want - (sectors - 1) * DISC_BLOCK_SIZE);
            raw.resize(last_end - first);
            if (last_end > source.image_size || !source.read(source.context, first, raw.data(), raw.size()))
                return false;
            payload.resize(want);
            std::uint64_t at = 0, got = 0;
            std::uint32_t in_sector = skip;
            while (got < want) {
                std::uint64_t take = std::min<std::uint64_t>(DISC_BLOCK_SIZE - in_sector, want - got);
                std::memcpy(payload.data() + got, raw.data() + at, take);
                got += take;
                at += take + (ss - DISC_BLOCK_SIZE);
                in_sector = 0;
            }
            bytes = payload.data();
        }
        if (!out.write(out.context, bytes, want)) {
            write_failed = true;
            return false;
        }
        done += want;
        std::uint64_t end = skip + want;
        sector += end / DISC_BLOCK_SIZE * ss;
        skip = end % DISC_BLOCK_SIZE;
    }
    return true;
}

bool inflate_block(const std::vector<unsigned char>& stream, std::vector<unsigned char>& block, std::uint64_t size)
{
    block.resize(size);
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    z.next_in = const_cast<unsigned char*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = block.data();
    z.avail_out = static_cast<uInt>(size);
    int status = inflate(&z, Z_FINISH);
    bool whole = status == Z_STREAM_END && z.total_out == size;
    inflateEnd(&z);
    return whole;
}

}  // namespace

bool disc_read_file(const DiscSource& source, const DiscImage& image, const DiscFile& file,
                    bool (*write)(void* context, const unsigned char* data, std::size_t size),
                    void* context, DiscReason& why)
{
    DiscPlan plan;
    if (!disc_plan(source, image, file, plan, why))
        return false;
    const Output out{write, context};
    std::vector<unsigned char> raw, payload, stream, block;
    bool write_failed = false;
    for (const DiscPiece& piece : plan.pieces) {
        bool ok = true;
        if (piece.kind == DISC_PIECE_COPY) {
            ok = copy_piece(source, plan, piece, out, raw, payload, write_failed);
        } else if (piece.kind == DISC_PIECE_ZEROS) {
            block.assign(std::min<std::uint64_t>(piece.size, CHUNK_PAYLOAD), 0);
            for (std::uint64_t done = 0; !write_failed && done < piece.size; done += block.size())
                write_failed = !write(context, block.data(), std::min<std::uint64_t>(block.size(), piece.size - done));
            ok = !write_failed;
        } else {
            std::size_t at = stream.size();
            stream.resize(at + piece.length);
            ok = disc_read_piece(source, plan.sector_size, plan.data_offset, piece, stream.data() + at);
            if (ok && !piece.more) {
                if (!inflate_block(stream, block, piece.size)) {
                    why = disc_reason(DISC_FILE_COMPRESSION_DAMAGED, file.path);
                    return false;
                }
                stream.clear();
                write_failed = !write(context, block.data(), block.size());
                ok = !write_failed;
            }
        }
        if (!ok) {
            why = disc_reason(write_failed ? DISC_WRITE_FAILED : DISC_READ_FAILED, file.path);
            return false;
        }
    }
    return true;
}
