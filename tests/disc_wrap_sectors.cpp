// SPDX-License-Identifier: MIT
// Test helper: turns an image of 2,048-byte blocks into the raw sectors a
// CD image file of another kind holds, each block wrapped as a data sector:
//   mode1       2,352 bytes: sync, header (MSF address, mode 1), data, EDC/ECC
//   mode2form1  2,352 bytes: sync, header (mode 2), subheader twice, data, EDC/ECC
//   2336        2,336 bytes: subheader twice, data, EDC/ECC (mode 2 without sync and header)
//   mode1sub, mode2form1sub
//               2,448 bytes: the 2,352 of mode1 or mode2form1, then 96 of
//               subchannel (left zero, as the EDC and ECC are)
// The EDC and ECC are left zero: readers of image files do not check them.
//
// disc_wrap_sectors MODE INPUT.iso OUTPUT.bin [START]
//
// START, a block number, is the address the first block's header gives
// (0 unless told): a track that starts later on the disc.

#include <cstdio>
#include <cstdlib>
#include <cstring>

static unsigned char bcd(unsigned value) { return static_cast<unsigned char>(value / 10 << 4 | value % 10); }

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: disc_wrap_sectors mode1|mode2form1|2336|mode1sub|mode2form1sub INPUT OUTPUT [START]\n");
        return 2;
    }
    const char* mode = argv[1];
    bool subchannel = std::strcmp(mode, "mode1sub") == 0 || std::strcmp(mode, "mode2form1sub") == 0;
    bool mode1 = std::strcmp(mode, "mode1") == 0 || std::strcmp(mode, "mode1sub") == 0;
    bool form1 = std::strcmp(mode, "mode2form1") == 0 || std::strcmp(mode, "mode2form1sub") == 0;
    bool bare = std::strcmp(mode, "2336") == 0;
    unsigned long start = argc == 5 ? std::strtoul(argv[4], nullptr, 10) : 0;
    if (!mode1 && !form1 && !bare) {
        std::fprintf(stderr, "disc_wrap_sectors: unknown mode %s\n", mode);
        return 2;
    }
    std::FILE* in = std::fopen(argv[2], "rb");
    std::FILE* out = in ? std::fopen(argv[3], "wb") : nullptr;
    if (out == nullptr) {
        std::perror("disc_wrap_sectors");
        return 1;
    }
    unsigned char data[2048];
    for (unsigned long block = 0;; ++block) {
        std::size_t got = std::fread(data, 1, sizeof data, in);
        if (got == 0)
            break;
        std::memset(data + got, 0, sizeof data - got);
        unsigned char sector[2448] = {};
        std::size_t size = 0;
        if (!bare) {
            std::memset(sector + 1, 0xFF, 10);
            // The address counts from the disc's start, 150 sectors (2 s) before block 0.
            unsigned long address = start + block + 150;
            sector[12] = bcd(static_cast<unsigned>(address / 75 / 60));
            sector[13] = bcd(static_cast<unsigned>(address / 75 % 60));
            sector[14] = bcd(static_cast<unsigned>(address % 75));
            sector[15] = mode1 ? 1 : 2;
            size = 16;
        }
        if (!mode1) {
            // File 0, channel 0, submode "data", coding 0; twice.
            sector[size + 2] = sector[size + 6] = 0x08;
            size += 8;
        }
        std::memcpy(sector + size, data, sizeof data);
        size += sizeof data + (mode1 ? 4 + 8 + 276 : 4 + 276) + (subchannel ? 96 : 0);
        if (std::fwrite(sector, 1, size, out) != size) {
            std::perror("disc_wrap_sectors");
            return 1;
        }
        if (got < sizeof data)
            break;
    }
    if (std::ferror(in) || std::fclose(out) != 0) {
        std::perror("disc_wrap_sectors");
        return 1;
    }
    std::fclose(in);
    return 0;
}
