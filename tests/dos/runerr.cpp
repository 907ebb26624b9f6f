// SPDX-License-Identifier: MIT
// RUNERR: runs a DOS program with its error stream (handle 2) sent to a
// file, and ends with that program's status.  DOS's command interpreter
// can redirect standard input and output, but not handle 2.
//
//   RUNERR ERRFILE PROGRAM.COM [ARGUMENTS...]
//
// ERRFILE "-" sends handle 2 where standard output goes, like "2>&1": both
// handles then share one file position.
//
// Its own failures end it with status 250 and up, which no program under
// test gives.

#include "dos_services.h"
#include "program_memory.h"

int main(int argc, char** argv)
{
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
    static char tail[128];
    join_arguments(argc, argv, 3, tail, sizeof tail);
    if (!dos_execute(argv[2], tail))
        return 254;
    return dos_child_status();
}
