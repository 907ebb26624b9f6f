// SPDX-License-Identifier: MIT
// RUNERR: runs a DOS program with its error stream (handle 2) sent to a
// file, and ends with that program's status.  DOS's command interpreter
// can redirect standard input and output, but not handle 2.
//
//   RUNERR [-Bn] [-Mn] ERRFILE PROGRAM.COM [ARGUMENTS...]
//
// -Bn presses Ctrl-C as the program starts its n-th read from a file or
// device, and -BBn presses it again at the first write after that read
// (break_at_read.S).
//
// -Mn holds memory back so that DOS gives the program a block of exactly
// n paragraphs, its program segment prefix included: the rest of memory
// is taken, but for n paragraphs at its top and a hole below, where DOS
// puts the copy of the environment that it makes first.
//
// ERRFILE "-" sends handle 2 where standard output goes, like "2>&1": both
// handles then share one file position.
//
// Its own failures end it with status 249 and up, which no program under
// test gives.

#include <cstdint>

#include "dos_services.h"
#include "program_memory.h"

extern "C" void break_at_read_hook();
extern "C" std::uint32_t previous_dos_vector;
extern "C" std::uint16_t break_at_read;
extern "C" std::uint8_t break_again;

namespace {

constexpr std::uint8_t DOS = 0x21;

// Leaves a free block of exactly paragraphs at the top of memory, and a
// free hole below for the environment; false where memory is too short.
bool hold_back_all_but(std::uint16_t paragraphs)
{
    constexpr std::uint16_t HOLE = 256;   // more than any environment here
    std::uint16_t largest = 0;
    std::uint16_t hole = dos_allocate(HOLE, largest);
    if (hole == 0)
        return false;
    dos_allocate(0xFFFF, largest);
    std::uint16_t rest = dos_allocate(largest, largest);
    // The free block after the rest has a paragraph of its own for DOS's
    // header (its memory control block).
    if (rest == 0 || largest < paragraphs + 1u || !dos_resize(rest, largest - paragraphs - 1))
        return false;
    return dos_free(hole);
}

int run(const char* program, const char* tail)
{
    // The hook counts break_at_read down to 0, so whether it is in place is
    // decided once, before the program runs.
    bool hooked = break_at_read != 0;
    if (hooked) {
        previous_dos_vector = dos_interrupt_vector(DOS);
        dos_set_interrupt_vector(DOS, break_at_read_hook);
    }
    bool started = dos_execute(program, tail);
    if (hooked)
        dos_set_far_interrupt_vector(DOS, previous_dos_vector);
    return started ? dos_child_status() : 254;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && argv[1][0] == '-' && argv[1][1] == 'B') {
        const char* digit = argv[1] + 2;
        if (*digit == 'B') {
            break_again = 1;
            ++digit;
        }
        for (; *digit >= '0' && *digit <= '9'; ++digit)
            break_at_read = static_cast<std::uint16_t>(break_at_read * 10 + (*digit - '0'));
        ++argv;
        --argc;
    }
    std::uint16_t held = 0;
    if (argc > 1 && argv[1][0] == '-' && argv[1][1] == 'M') {
        for (const char* digit = argv[1] + 2; *digit >= '0' && *digit <= '9'; ++digit)
            held = static_cast<std::uint16_t>(held * 10 + (*digit - '0'));
        ++argv;
        --argc;
    }
    if (argc < 3)
        return 250;
    bool to_standard_output = argv[1][0] == '-' && argv[1][1] == '\0';
    int file = to_standard_output ? 1 : dos_create(argv[1]);
    if (file < 0)
        return 251;
    if (!dos_force_duplicate(file, 2))
        return 252;
    if (!to_standard_output)
        dos_close(file);
    if (!keep_only_own_memory())
        return 253;
    if (held != 0 && !hold_back_all_but(held))
        return 249;
    static char tail[128];
    join_arguments(argc, argv, 3, tail, sizeof tail);
    return run(argv[2], tail);
}
