// SPDX-License-Identifier: MIT
// Start-up of a .COM program: DOS has loaded the image at offset 100h of
// one segment, which CS, DS, ES and SS all hold.  The stack is moved to the
// top of the image's own memory (see com.ld), .bss is cleared, and
// dos_start (start.cpp) splits the command tail and runs main.

    .code16
    .section .start, "ax"
    .globl _start
_start:
    cld
    // The paragraphs that DOS gave the program: the PSP's top-of-memory
    // segment less the program's own.  Too few for the stack: status 2.
    movw 2, %ax
    movw %cs, %bx
    subw %bx, %ax
    cmpw $__memory_paragraphs, %ax
    jae 1f
    movw $0x4c02, %ax
    int $0x21
1:  movl $__stack_top, %esp
    xorl %eax, %eax
    movl $__bss_start, %edi
    movl $__bss_end, %ecx
    subl %edi, %ecx
    addr32 rep stosb
    calll dos_start
    hlt
