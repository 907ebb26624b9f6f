// SPDX-License-Identifier: MIT
// Handlers that DOS calls while the program holds extended memory.
//
// dos_break_handler (INT 23h, Ctrl-C and Ctrl-Break): gives the XMS block
// back, then returns with RETF and the carry flag set, which tells DOS to
// end the program as Ctrl-C always does.  DOS calls it from within one of
// the program's DOS calls, on the program's own stack.
//
// dos_critical_error_handler (INT 24h): answers "fail", so that a disk
// error ends the DOS call with the carry flag set, which the program
// reports by its status, instead of DOS's "Abort" ending the program with
// the block still held.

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
    calll release_extended_memory
    popw %es
    popw %ds
    popal
    stc
    lretw

    .globl dos_critical_error_handler
dos_critical_error_handler:
    movb $3, %al
    iretw
