// SPDX-License-Identifier: MIT
// io_floor: only the I/O that any conforming MIRELDOX run must do: read the
// file in 4,096-byte blocks and write one 16-byte progress line per record
// separator after the first.  No filtering, no output.

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    int fd = open(argv[1], O_RDONLY);
    if (fd < 0)
        return 1;
    static char block[4096];
    const char line[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', '0', '\r'};
    bool started = false;
    for (ssize_t got; (got = read(fd, block, sizeof block)) > 0;) {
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
