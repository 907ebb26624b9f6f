// SPDX-License-Identifier: MIT
// What a test program needs before it starts another: DOS gives a .COM
// program all free memory, so it gives back what lies past its own stack.
#pragma once

#include <cstdint>

#include "dos_services.h"

extern "C" char __memory_paragraphs[];  // from com.ld

inline bool keep_only_own_memory()
{
    return dos_resize_program_memory(
        static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(__memory_paragraphs)));
}

// The words from argv[first] on, joined by blanks, as a command tail.
inline void join_arguments(int argc, char** argv, int first, char* tail, std::size_t room)
{
    std::size_t used = 0;
    for (int i = first; i < argc; ++i) {
        for (const char* c = argv[i]; *c != '\0' && used + 2 < room; ++c) {
            if (c == argv[i])
                tail[used++] = ' ';
            tail[used++] = *c;
        }
    }
    tail[used] = '\0';
}
