// SPDX-License-Identifier: MIT
// break_at_read_hook: an INT 21h handler for RUNERR's -B option.  At the
// start of the child's read number break_at_read (INT 21h AH=3Fh, counting
// from 1) it raises INT 23h, as DOS does when it finds a Ctrl-C waiting at
// the start of a call, and acts on the handler's answer as DOS does: IRET,
// or RETF with the carry flag clear, goes on with the call; RETF with the
// carry flag set ends the program (with status 0, as DOS gives).  With
// break_again set, it raises INT 23h once more at the start of the first
// write (AH=40h) after that read, as a second Ctrl-C.  Every call then
// goes on to the vector that was in force before.
//
// DOSBox never raises INT 23h by itself, so this is how the tests press
// Ctrl-C.

    .code16
    .text
    .globl break_at_read_hook
break_at_read_hook:
    cmpb $0x40, %ah
    jne 1f
    cmpb $2, %cs:break_again
    jne 2f
    movb $0, %cs:break_again
    jmp 3f
1:  cmpb $0x3f, %ah
    jne 2f
    cmpw $0, %cs:break_at_read
    je 2f
    decw %cs:break_at_read
    jnz 2f
    // From now on the next write is the one to break, if any.
    shlb %cs:break_again
    // A RETF leaves the flags on the stack: SP is put back either way.
3:  movw %sp, %cs:saved_sp
    clc
    int $0x23
    movw %cs:saved_sp, %sp
    jnc 2f
    movw $0x4c00, %ax
2:  ljmpw *%cs:previous_dos_vector

    .data
    .balign 4
    .globl previous_dos_vector
previous_dos_vector:
    .long 0
    .globl break_at_read
break_at_read:
    .word 0
    // 1: break again at the next write, 2: that write is now the one.
    .globl break_again
break_again:
    .byte 0
saved_sp:
    .word 0
