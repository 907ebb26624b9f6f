// SPDX-License-Identifier: MIT
// A synthetic article file, shaped like a real archive and the same for the
// same seed on every platform.
//
// Records of 0.2 to 8 KB: a skip-marked header field, header lines, body
// lines with CR LF and double-byte words (bytes 0x80-0xFF), and a closing
// line; some records end with a line end or one character, so give no line.
#pragma once

#include <cstdint>
#include <string>

// Calls emit with the file's bytes, in pieces of about 1 MiB, size bytes in all.
void generate_article(std::uint64_t size, std::uint64_t seed,
                      void (*emit)(const std::string& piece, void* context), void* context);

std::string article_bytes(std::uint64_t size, std::uint64_t seed);
