// SPDX-License-Identifier: MIT
// Fuzz target: arbitrary bytes, cut into blocks at arbitrary places, must
// give the same stream bytes and state from the fast block filter as from
// the plain step-per-byte form.  What they give must also have the shape
// that needs no second form to check: record lines of at least two
// characters 0x20-0x7E, each ended by CR LF, and progress lines of 16 bytes
// whose counts are the places of separators in the input, rising.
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

// Why the streams of the whole input are not of that shape, or "".
static std::string shape_fault(const std::string& input, const StreamBytes& streams)
{
    for (std::size_t at = 0; at < streams.out.size();) {
        std::size_t end = streams.out.find("\r\n", at);
        if (end == std::string::npos)
            return "standard output does not end with CR LF";
        if (end - at < 2)
            return "a record line shorter than two characters";
        for (std::size_t i = at; i < end; ++i) {
            if (streams.out[i] < 0x20 || streams.out[i] > 0x7E)
                return "a record line with a byte outside 0x20-0x7E";
        }
        at = end + 2;
    }
    if (streams.err.size() % PROGRESS_LINE_SIZE != 0)
        return "the error stream is not made of 16-byte lines";
    unsigned long last = 0;
    for (std::size_t at = 0; at < streams.err.size(); at += PROGRESS_LINE_SIZE) {
        const std::string line = streams.err.substr(at, PROGRESS_LINE_SIZE);
        std::size_t digits = line.find_first_not_of(' ');
        if (digits == 0 || line.back() != '\r' ||
            line.find_first_not_of("0123456789", digits) != PROGRESS_LINE_SIZE - 1)
            return "a progress line that is not a count right-aligned in 15, then CR";
        unsigned long count = std::strtoul(line.c_str() + digits, nullptr, 10);
        if (count <= last)
            return "progress counts that do not rise";
        if (count > input.size() || input[count - 1] != '\x01')
            return "a progress count that is not the place of a separator";
        last = count;
    }
    return "";
}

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
    std::string fault = shape_fault(run.input, reference_streams(run.input));
    if (!fault.empty()) {
        std::fprintf(stderr, "%s\ninput: %s\n", fault.c_str(),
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
