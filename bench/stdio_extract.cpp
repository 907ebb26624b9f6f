// SPDX-License-Identifier: MIT
// stdio_extract: the straightforward form of MIRELDOX, with getc per byte and
// printf per record, as the yardstick the fast form is measured against.

#include <cctype>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 0;
    std::FILE* in = std::fopen(argv[1], "rb");
    if (in == nullptr)
        return 1;
    char* record = static_cast<char*>(std::malloc(1048576));
    if (record == nullptr)
        return 2;
    static char in_buffer[4096], out_buffer[4096];
    std::setvbuf(in, in_buffer, _IOFBF, sizeof in_buffer);
    std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    std::size_t length = 0;
    bool started = false, skipping = false;
    unsigned long count = 0;
    for (int c; (c = std::getc(in)) != EOF;) {
        count = (count + 1) & 0xFFFFFFFFul;
        if (c == 0x01) {
            if (started) {
                record[length] = '\0';
                if (length > 1)
                    std::printf("%s\r\n", record);
                std::fprintf(stderr, "%15lu\r", count);
            }
            started = true;
            length = 0;
        } else if (c == 0x07) {
            skipping = true;
            length = 0;
        } else if (c < 0x80 && std::iscntrl(c)) {
            skipping = false;
            length = 0;
        } else if (!skipping && c < 0x80 && length < 1048575) {
            record[length++] = static_cast<char>(c);
        }
    }
    std::free(record);
    std::fclose(in);
    return 0;
}
