// SPDX-License-Identifier: MIT
// The C++ side of the start-up: the command tail in the program segment
// prefix becomes argc and argv, and main's status ends the program.
//
// DOS passes the tail as typed after the program name, with redirections
// already taken out: words are separated by blanks and tabs, and DOS has
// no quoting.

#include "stopping.h"

int main(int argc, char** argv);

extern "C" unsigned char __psp_command_tail[128];

namespace {

constexpr int MAX_ARGUMENTS = 64;  // a tail of 127 characters holds at most 64 words

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

extern "C" [[noreturn]] void dos_start()
{
    static char words[128];
    static char* argv[MAX_ARGUMENTS + 2];
    static char program_name[] = "";

    unsigned length = __psp_command_tail[0];
    if (length > 126)
        length = 126;
    for (unsigned i = 0; i < length; ++i) {
        char c = static_cast<char>(__psp_command_tail[1 + i]);
        if (c == '\r')
            break;
        words[i] = c;
    }

    int argc = 0;
    argv[argc++] = program_name;
    for (char* at = words; *at != '\0' && argc <= MAX_ARGUMENTS;) {
        if (is_blank(*at)) {
            *at++ = '\0';
            continue;
        }
        argv[argc++] = at;
        while (*at != '\0' && !is_blank(*at))
            ++at;
    }
    argv[argc] = nullptr;
    dos_exit(main(argc, argv));
}
