// SPDX-License-Identifier: MIT
// The interrupt handlers of stopping.cpp, which installs them: see
// stopping.h.
//
// dos_break_handler (INT 23h, Ctrl-C and Ctrl-Break): runs the release
// (dos_release_now), then returns with RETF and the carry flag set, which
// tells DOS to end the program as Ctrl-C always does.  DOS calls it from within one of
// the program's DOS calls, on the program's own stack.
//
// dos_stop_handler (INT 23h while MIRELDOX reads the article file): only
// notes the stop in dos_stop_noted and returns with IRET, so that DOS goes
// on with the call; the program then writes the records it has finished
// and ends by itself.  A second Ctrl-C before it has ended is taken by
// dos_break_handler, so that a device that never takes the output cannot
// keep the program from stopping.
//
// dos_critical_error_handler (INT 24h): answers "fail", so that a disk
// error ends the DOS call with the carry flag set, which the program
// reports by its status, instead of DOS's "Abort" ending the program
// without the release.

    .code16
    .text
    .globl dos_break_handler
dos_break_handler:
    pushal
    pushw %ds
    pushw %es
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    movzwl %sp, %esp
    cld
    calll dos_release_now
    popw %es
    popw %ds
    popal
    stc
    lretw

    .globl dos_stop_handler
dos_stop_handler:
    cmpb $0, %cs:dos_stop_noted
    jne dos_break_handler
    movb $1, %cs:dos_stop_noted
    iretw

    .globl dos_critical_error_handler
dos_critical_error_handler:
    movb $3, %al
    iretw

    .data
    .globl dos_stop_noted
dos_stop_noted:
    .byte 0
