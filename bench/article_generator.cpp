// SPDX-License-Identifier: MIT
#include "article_generator.h"

#include <cstdio>

namespace {

// splitmix64: the same numbers on every platform and library.
struct Random {
    std::uint64_t state;
};

std::uint64_t next(Random& r)
{
    std::uint64_t z = (r.state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

unsigned below(Random& r, unsigned bound) { return static_cast<unsigned>(next(r) % bound); }

const char* const WORDS[] = {"the", "council", "harbour", "market", "report", "said", "on",
                             "new", "bridge", "school", "year", "city", "of", "and", "train",
                             "weather", "minister", "festival", "prices", "river", "north"};

void add_word(std::string& out, Random& r)
{
    if (below(r, 8) == 0) {
        // A double-byte word: lead bytes 0x81-0x9F, trail bytes 0x40-0xFC.
        for (unsigned i = 1 + below(r, 4); i > 0; --i) {
            out += static_cast<char>(0x81 + below(r, 0x1F));
            unsigned trail = 0x40 + below(r, 0xBC);
            out += static_cast<char>(trail == 0x7F ? 0xFC : trail);  // 0x7F is never a trail byte
        }
    } else {
        out += WORDS[below(r, sizeof WORDS / sizeof WORDS[0])];
    }
}

void add_line(std::string& out, Random& r, unsigned length)
{
    std::size_t start = out.size();
    while (out.size() - start < length) {
        add_word(out, r);
        out += below(r, 12) == 0 ? ", " : " ";
    }
    out.pop_back();
}

void make_record(std::string& out, Random& r, unsigned number)
{
    unsigned target = 200 + below(r, 7800);
    std::size_t start = out.size();
    char field[64];
    std::snprintf(field, sizeof field, "\aNo.%08u 1997-%02u-%02u\r\n", number, 1 + below(r, 12),
                  1 + below(r, 28));
    out += field;
    add_line(out, r, 20 + below(r, 40));
    out += "\r\n";
    while (out.size() - start < target) {
        add_line(out, r, 40 + below(r, 40));
        out += "\r\n";
    }
    switch (below(r, 8)) {
    case 0:
        break;  // ends with a line end: nothing to write
    case 1:
        out += "x";  // one character: nothing to write
        break;
    default:
        add_line(out, r, 20 + below(r, 60));
    }
    out += '\x01';
}

}  // namespace

void generate_article(std::uint64_t size, std::uint64_t seed,
                      void (*emit)(const std::string& piece, void* context), void* context)
{
    Random random{seed};
    std::string piece = "QUORVEL ARCHIVE\r\n\x01";
    std::uint64_t written = 0;
    for (unsigned number = 1; written < size; ++number) {
        make_record(piece, random, number);
        if (piece.size() >= (1u << 20) || written + piece.size() >= size) {
            if (written + piece.size() > size)
                piece.resize(static_cast<std::size_t>(size - written));
            emit(piece, context);
            written += piece.size();
            piece.clear();
        }
    }
}

std::string article_bytes(std::uint64_t size, std::uint64_t seed)
{
    std::string all;
    all.reserve(static_cast<std::size_t>(size));
    generate_article(size, seed, [](const std::string& piece, void* context) {
        static_cast<std::string*>(context)->append(piece);
    }, &all);
    return all;
}
