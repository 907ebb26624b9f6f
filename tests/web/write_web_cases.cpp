// SPDX-License-Identifier: MIT
// write_web_cases: writes the article files that the browser page's test
// gives to the page, into a folder:
//
//   write_web_cases DIR
//
// each case of the table that the page can run, as C<n>.ART, with what
// MIRELDOX must write for it in C<n>.OUT and C<n>.ERR; and seeded generated
// archives that cross the page's chunk of 1 MiB (R1.ART, ...) and one of
// 64 MiB (BIG64.ART), which the test compares with MIRELDOX's output.

#include <algorithm>
#include <cstdio>
#include <string>

#include "article_generator.h"
#include "mireldox_cases.h"
#include "process.h"

namespace {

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
    for (const ProgramCase& c : program_cases()) {
        if ((c.not_on & NOT_ON_PAGE) != 0)
            continue;
        // The page reads the file of the first argument and has no status
        // but done or an error.
        auto file = std::find_if(c.files.begin(), c.files.end(),
                                 [&](const CaseFile& f) { return f.name == c.args.at(0); });
        if (file == c.files.end() || file->folder || c.status != 0) {
            std::fprintf(stderr, "write_web_cases: the page cannot run \"%s\"\n", c.name.c_str());
            return 1;
        }
        const std::string stem = dir + "/C" + std::to_string(number++);
        write_file(stem + ".ART", file->bytes);
        write_file(stem + ".OUT", c.out);
        write_file(stem + ".ERR", c.err);
    }
    // Under one chunk, and across one to several chunk boundaries, which
    // records of up to 8 KB straddle.
    const std::uint64_t sizes[] = {70000, 1048576 + 3, 1572864, 3 * 1048576 + 4321};
    for (std::uint64_t seed = 1; seed <= sizeof sizes / sizeof sizes[0]; ++seed) {
        if (!write_generated(dir + "/R" + std::to_string(seed) + ".ART", sizes[seed - 1], seed))
            return 1;
    }
    return write_generated(dir + "/BIG64.ART", 64 << 20, 64) ? 0 : 1;
}
