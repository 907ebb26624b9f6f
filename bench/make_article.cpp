// SPDX-License-Identifier: MIT
// make_article: writes a synthetic article file of the given size to
// standard output, the same for the same seed.
//
//   make_article SIZE [SEED]      SIZE in bytes, or with K, M or G

#include <cstdio>
#include <cstdlib>

#include "article_generator.h"

namespace {

bool parse_size(const char* text, std::uint64_t& size)
{
    char* end = nullptr;
    size = std::strtoull(text, &end, 10);
    if (end == text)
        return false;
    switch (*end) {
    case 'G': size <<= 10; [[fallthrough]];
    case 'M': size <<= 10; [[fallthrough]];
    case 'K': size <<= 10; ++end; break;
    default: break;
    }
    return *end == '\0';
}

}  // namespace

int main(int argc, char** argv)
{
    std::uint64_t size = 0;
    if (argc < 2 || !parse_size(argv[1], size)) {
        std::fprintf(stderr, "usage: make_article SIZE[K|M|G] [SEED]\n");
        return 2;
    }
    std::uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 19970817;
    bool ok = true;
    generate_article(size, seed, [](const std::string& piece, void* context) {
        if (std::fwrite(piece.data(), 1, piece.size(), stdout) != piece.size())
            *static_cast<bool*>(context) = false;
    }, &ok);
    return ok && std::fflush(stdout) == 0 ? 0 : 1;
}
