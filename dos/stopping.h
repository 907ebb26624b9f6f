// SPDX-License-Identifier: MIT
// Every way a DOS program ends, in one place: its own exit, Ctrl-C and
// Ctrl-Break (INT 23h), and a critical error (INT 24h).  What the program
// holds that DOS does not take back by itself (an XMS block) is given back
// on each of them by the one release function registered here.
//
// The interrupt handlers are in break_handlers.S.  DOS puts the INT 23h
// and INT 24h vectors back by itself when the program ends.
#pragma once

// From now on, release gives back what the program holds: it runs once,
// at the first of dos_exit, a Ctrl-C or Ctrl-Break that ends the program,
// and dos_release_now.  A critical error is answered "fail" from now on,
// so that the DOS call reports it as failed instead of DOS's "Abort"
// ending the program without the release.
void dos_release_at_exit(void (*release)());

// Runs the registered release now, if it has not run yet.  Also called by
// dos_break_handler, from within a DOS call on the program's own stack.
extern "C" void dos_release_now();

// From now on the first Ctrl-C or Ctrl-Break is only noted and the DOS
// call that saw it goes on, so that the program can write what it has
// finished and end by itself; a second one ends the program at once,
// after the release.
void dos_note_breaks();
bool dos_break_noted();

// Ends the program with status (its low 8 bits), after the release.
[[noreturn]] void dos_exit(int status);
