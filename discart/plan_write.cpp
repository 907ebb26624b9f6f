// SPDX-License-Identifier: MIT
#include "plan_write.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

unsigned char read_buffer[PLAN_READ_SIZE];
unsigned char payloads[PLAN_READ_SIZE];
const unsigned char zeros[64 * 1024] = {};

bool read_bytes(const DiscSource& source, std::uint64_t offset, unsigned char* buffer, std::size_t size)
{
    if (offset > source.image_size || size > source.image_size - offset)
        return false;
    return source.read(source.context, offset, buffer, size);
}

PlanResult write_zeros(std::uint64_t size, PlanWrite write, void* context)
{
    while (size > 0) {
        std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(size, sizeof zeros));
        if (!write(context, zeros, chunk))
            return PLAN_WRITE_FAILED;
        size -= chunk;
    }
    return PLAN_DONE;
}

// One COPY piece.  The next byte is skip bytes into the payload of the
// sector that starts at sector.
PlanResult copy_piece(const DiscSource& source, const DiscPlan& plan, const DiscPiece& piece, PlanWrite write,
                      void* context)
{
    const std::uint64_t sector_size = plan.sector_size;
    std::uint64_t sector = piece.sector + piece.skip / DISC_BLOCK_SIZE * sector_size;
    std::uint64_t skip = piece.skip % DISC_BLOCK_SIZE;
    // Where the payloads lie end to end, they are written from the read itself.
    const bool contiguous = sector_size == DISC_BLOCK_SIZE && plan.data_offset == 0;
    const std::uint64_t batch_sectors = PLAN_READ_SIZE / sector_size;
    for (std::uint64_t left = piece.length; left > 0;) {
        std::uint64_t want = std::min<std::uint64_t>(left, batch_sectors * DISC_BLOCK_SIZE - skip);
        std::uint64_t first = sector + plan.data_offset + skip;
        const unsigned char* bytes = read_buffer;
        if (contiguous) {
            if (!read_bytes(source, first, read_buffer, static_cast<std::size_t>(want)))
                return PLAN_READ_FAILED;
        } else {
            // From the first byte wanted to the last, which ends the
            // payload of the last sector touched, partly or wholly.
            std::uint64_t touched = (skip + want + DISC_BLOCK_SIZE - 1) / DISC_BLOCK_SIZE;
            std::uint64_t last_end = skip + want - (touched - 1) * DISC_BLOCK_SIZE;
            std::uint64_t span = (touched - 1) * sector_size + last_end - skip;
            if (!read_bytes(source, first, read_buffer, static_cast<std::size_t>(span)))
                return PLAN_READ_FAILED;
            std::uint64_t out = 0;
            for (std::uint64_t i = 0; i < touched; ++i) {
                std::uint64_t from = i == 0 ? 0 : i * sector_size - skip;
                std::uint64_t count = std::min<std::uint64_t>(DISC_BLOCK_SIZE - (i == 0 ? skip : 0), want - out);
                std::memcpy(payloads + out, read_buffer + from, static_cast<std::size_t>(count));
                out += count;
            }
            bytes = payloads;
        }
        if (!write(context, bytes, static_cast<std::size_t>(want)))
            return PLAN_WRITE_FAILED;
        std::uint64_t at = skip + want;
        sector += at / DISC_BLOCK_SIZE * sector_size;
        skip = at % DISC_BLOCK_SIZE;
        left -= want;
    }
    return PLAN_DONE;
}

}  // namespace

PlanResult plan_write(const DiscSource& source, const DiscPlan& plan, PlanWrite write, void* context)
{
    for (const DiscPiece& piece : plan.pieces) {
        if (piece.kind == DISC_PIECE_INFLATE)
            return PLAN_COMPRESSED;
    }
    for (const DiscPiece& piece : plan.pieces) {
        PlanResult result = piece.kind == DISC_PIECE_ZEROS ? write_zeros(piece.size, write, context)
                                                          : copy_piece(source, plan, piece, write, context);
        if (result != PLAN_DONE)
            return result;
    }
    return PLAN_DONE;
}
