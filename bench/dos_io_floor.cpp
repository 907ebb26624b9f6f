// SPDX-License-Identifier: MIT
// IOFLOOR.COM: only the I/O that every MIRELDOX.COM run must do, for the
// DOS benchmark (bench/run-dos.sh): the file read through DOS in blocks of
// MIRELDOX.COM's size, and one 16-byte write to handle 2 per record
// separator after the first.  It finds the separators with REPNE SCASB,
// the cheapest search the 386 has; it writes no text.
//
//   IOFLOOR FILE

#include <cstdint>

#include "dos_services.h"

namespace {

constexpr std::uint16_t BLOCK_SIZE = 32768;  // ARTICLE_BLOCK_SIZE of the DOS build

// The first separator in [at, end), or end.
const unsigned char* find_separator(const unsigned char* at, const unsigned char* end)
{
    if (at >= end)
        return end;
    std::uint32_t left = static_cast<std::uint32_t>(end - at);
    bool found;
    asm volatile("addr32 repne scasb" : "+D"(at), "+c"(left), "=@ccz"(found) : "a"(0x01) : "memory");
    return found ? at - 1 : end;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    int file = dos_open_for_reading(argv[1]);
    if (file < 0)
        return 1;
    static unsigned char block[BLOCK_SIZE];
    static const char line[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                  ' ', ' ', ' ', ' ', ' ', ' ', '0', '\r'};
    bool started = false;
    for (long got; (got = dos_read(file, block, BLOCK_SIZE)) > 0;) {
        const unsigned char* end = block + got;
        for (const unsigned char* at = find_separator(block, end); at != end;
             at = find_separator(at + 1, end)) {
            if (started && dos_write(2, line, sizeof line) != sizeof line)
                return 3;
            started = true;
        }
    }
    dos_close(file);
    return 0;
}
