// SPDX-License-Identifier: MIT
// Start-up of a .COM program: DOS has loaded the image at offset 100h of
// one segment, which CS, DS, ES and SS all hold.  The CPU is checked, the
// stack is moved to the top of the image's own memory (see com.ld), .bss
// is cleared, and dos_start (start.cpp) splits the command tail and runs
// main.
//
// Everything after the check is 386 code (gcc -m16), which an 8086, 8088
// or 286 would run as other instructions.  So the code up to
// cpu_and_memory_checked is 8086 code, which the assembler holds it to
// (with one 286 instruction, run once an 8086 is ruled out), and a CPU
// below the 386 ends the program at once with status 2, writing nothing:
// the program cannot have what it needs there.  These early exits call
// DOS themselves, as the glove box (glove_box.h) is 386 code that needs
// the stack set up below.

// The C preprocessor would make the architecture's name "1".
#undef i386

    .code16
    .arch i8086
    .section .start, "ax"
    .globl _start
_start:
    cld
    // FLAGS bits 12-15 on a POPF: an 8086 or 8088 (and an 80186) keeps
    // them all set, a 286 in real mode keeps them all clear, and a 386
    // takes bits 12-14 as given (IOPL and NT).
    pushfw
    popw %bx
    movw %bx, %ax
    andw $0x0fff, %ax
    pushw %ax
    popfw
    pushfw
    popw %ax
    andw $0xf000, %ax
    cmpw $0xf000, %ax
    je below_386
    // A 286 or later, which has SMSW.  Its PE bit set is virtual-8086 mode
    // under a memory manager, which only a 386 or later has; there POPF
    // may not change IOPL, or may trap to the manager, so the test below
    // is for real mode only.
    .arch i286
    smsw %ax
    .arch i8086
    testb $1, %al
    jnz 1f
    movw %bx, %ax
    orw $0x7000, %ax
    pushw %ax
    popfw
    pushfw
    popw %ax
    pushw %bx
    popfw
    testw $0x7000, %ax
    jz below_386

    // The paragraphs that DOS gave the program: the PSP's top-of-memory
    // segment less the program's own.  Too few for the stack: status 2.
1:  movw 2, %ax
    movw %cs, %bx
    subw %bx, %ax
    cmpw $__memory_paragraphs, %ax
    jae cpu_and_memory_checked
below_386:
    movw $0x4c02, %ax
    int $0x21

    .globl cpu_and_memory_checked
    .arch i386
cpu_and_memory_checked:
    movl $__stack_top, %esp
    xorl %eax, %eax
    movl $__bss_start, %edi
    movl $__bss_end, %ecx
    subl %edi, %ecx
    addr32 rep stosb
    calll dos_start
    hlt
