// SPDX-License-Identifier: MIT
// write_web_cases: writes the article files that the browser page's test
// gives to the page and to MIRELDOX alike, into a folder:
//
//   write_web_cases DIR
//
// the worked examples (W0.ART, ...), seeded generated archives that cross
// the page's chunk of 1 MiB (R1.ART, ...), a run past the record buffer's
// capacity (LONG.ART), and a generated archive of 64 MiB (BIG64.ART).

#include <cstdio>
#include <string>

#include "article_generator.h"
#include "mireldox_cases.h"
#include "process.h"

namespace {

std::string letters(std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += static_cast<char>('A' + i % 26);
    return text;
}

bool write_generated(const std::string& path, std::uint64_t size, std::uint64_t seed)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    bool ok = true;
    struct Sink {
        std::FILE* file;
        bool* ok;
    } sink = {file, &ok};
    generate_article(size, seed, [](const std::string& piece, void* context) {
        Sink* to = static_cast<Sink*>(context);
        if (std::fwrite(piece.data(), 1, piece.size(), to->file) != piece.size())
            *to->ok = false;
    }, &sink);
    return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_web_cases DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    int number = 0;
    for (const WorkedExample& example : worked_examples())
        write_file(dir + "/W" + std::to_string(number++) + ".ART", from_hex(example.article));
    // Under one chunk, and across one to several chunk boundaries, which
    // records of up to 8 KB straddle.
    const std::uint64_t sizes[] = {70000, 1048576 + 3, 1572864, 3 * 1048576 + 4321};
    for (std::uint64_t seed = 1; seed <= sizeof sizes / sizeof sizes[0]; ++seed) {
        if (!write_generated(dir + "/R" + std::to_string(seed) + ".ART", sizes[seed - 1], seed))
            return 1;
    }
    write_file(dir + "/LONG.ART", "\x01" + letters(1048575 + 5000) + "\x01ok\x01");
    return write_generated(dir + "/BIG64.ART", 64 << 20, 64) ? 0 : 1;
}
