// SPDX-License-Identifier: MIT
// io_floor: only the I/O that every MIRELDOX run must do: read the
// file in blocks and write one 16-byte progress line per record separator
// after the first.  No filtering, no output.
//
//   io_floor [BLOCK_SIZE] FILE      BLOCK_SIZE in bytes, 4,096 unless given
//
// With 4,096-byte blocks, the DOS build's read size, it is the floor of a
// run that reads in blocks that small; with a large block (bench/run.sh
// gives MIRELDOX's own) it is the floor of a file in the page cache, where
// the time left is the copying and the progress writes.

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    static char block[1 << 20];
    std::size_t block_size = 4096;
    if (argc > 2) {
        block_size = std::strtoul(argv[1], nullptr, 10);
        if (block_size == 0 || block_size > sizeof block)
            return 2;
    }
    int fd = open(argv[argc - 1], O_RDONLY);
    if (fd < 0)
        return 1;
    const char line[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', '0', '\r'};
    bool started = false;
    for (ssize_t got; (got = read(fd, block, block_size)) > 0;) {
        const char* at = block;
        const char* end = block + got;
        while ((at = static_cast<const char*>(std::memchr(at, 0x01, static_cast<std::size_t>(end - at))))) {
            if (started && write(2, line, sizeof line) < 0)
                return 3;
            started = true;
            ++at;
        }
    }
    close(fd);
    return 0;
}
