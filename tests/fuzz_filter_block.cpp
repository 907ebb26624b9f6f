// SPDX-License-Identifier: MIT
// Fuzz target: arbitrary bytes, cut into blocks at arbitrary places, must
// give the same stream bytes and state from the fast block filter as from
// the plain step-per-byte form.
//
// Input: a 4-byte header, then the article bytes.  Header byte 0, bit 0:
// line-buffered standard output; bit 1: standard output fails after header
// byte 1 bytes; bit 2: blocks of up to 4,096 bytes, else of up to 96, so
// that runs straddle many cuts.  Bytes 2 and 3 seed the block cuts.  The
// large blocks let a short input reach the scan's 128-byte windows and the
// 64-byte steps inside them, which need that many bytes in one block.
//
// Built without libFuzzer, main replays the files or folders it is given.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "filter_compare.h"
#include "fuzz_replay.h"
#include "streams.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    FilterRun run;
    run.line_buffered = data[0] & 1;
    if (data[0] & 2)
        run.out_fails_after = data[1];
    const std::size_t largest_block = data[0] & 4 ? STREAM_BLOCK_SIZE : 96;
    std::uint32_t cuts = data[2] << 8 | data[3];
    run.input.assign(reinterpret_cast<const char*>(data + 4), size - 4);
    for (std::size_t covered = 0; covered < run.input.size() && run.block_sizes.size() < 64;) {
        cuts = cuts * 1103515245u + 12345u;
        std::size_t block = (cuts >> 16) % (largest_block + 1);  // empty blocks too
        run.block_sizes.push_back(block);
        covered += block;
    }
    std::string differences = compare_block_forms(run);
    if (!differences.empty()) {
        std::fprintf(stderr, "forms differ: %s\ninput: %s\n", differences.c_str(),
                     as_literal(std::string(reinterpret_cast<const char*>(data), size)).c_str());
        std::abort();
    }
    return 0;
}

#ifndef QUORVEL_LIBFUZZER
int main(int argc, char** argv)
{
    int replayed = fuzz_replay(argc - 1, argv + 1);
    if (replayed < 0)
        return 1;
    std::printf("replayed %d inputs, all forms agree\n", replayed);
    return replayed > 0 ? 0 : 1;
}
#endif
