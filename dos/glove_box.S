// SPDX-License-Identifier: MIT
// glove_box_call: see glove_box.h.
//
// Called from code built with gcc -m16: 32-bit return address and
// arguments, EBX, ESI, EDI and EBP kept.  SS:SP is saved in the code
// segment and restored after the call, since some DOS calls (EXEC in DOS 2)
// do not keep it.

    .code16
    .text

    REG_EAX = 0
    REG_EBX = 4
    REG_ECX = 8
    REG_EDX = 12
    REG_ESI = 16
    REG_EDI = 20
    REG_ES = 24
    REG_DS = 26
    REG_FLAGS = 28

    .globl glove_box_call
glove_box_call:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    pushw %ds
    pushw %es
    movzwl %sp, %esp
    // 0 ES, 2 DS, 4 EDI, 8 ESI, 12 EBX, 16 EBP, 20 return, 24 vector,
    // 28 far_entry, 32 registers
    movb 24(%esp), %al
    movb %al, %cs:interrupt_number
    movl 28(%esp), %eax
    movl %eax, %cs:far_entry
    movl 32(%esp), %edi
    pushl %edi
    movw %sp, %cs:saved_sp
    movw %ss, %cs:saved_ss

    movw REG_ES(%edi), %es
    pushw REG_DS(%edi)
    movl REG_EAX(%edi), %eax
    movl REG_EBX(%edi), %ebx
    movl REG_ECX(%edi), %ecx
    movl REG_EDX(%edi), %edx
    movl REG_ESI(%edi), %esi
    movl REG_EDI(%edi), %edi
    popw %ds
    cmpl $0, %cs:far_entry
    jne 1f
    stc
    // The interrupt number was patched in above; the jump makes a 386
    // fetch the patched byte, not an old copy in its prefetch queue.
    jmp 2f
2:  .byte 0xcd                     // int imm8
interrupt_number:
    .byte 0
    jmp 3f
1:  stc
    lcallw *%cs:far_entry

    // Moving to SS holds off interrupts until SP is loaded too.
3:  movw %cs:saved_ss, %ss
    movw %cs:saved_sp, %sp
    movzwl %sp, %esp
    pushfw
    pushw %ds
    pushw %es
    pushl %edi
    pushl %esi
    pushl %edx
    pushl %ecx
    pushl %ebx
    pushl %eax
    // 0 EAX .. 20 EDI, 24 ES, 26 DS, 28 flags, 30 registers, 34 caller's ES,
    // 36 caller's DS
    movl 30(%esp), %edi
    movw 36(%esp), %ds
    popl %eax
    movl %eax, REG_EAX(%edi)
    popl %eax
    movl %eax, REG_EBX(%edi)
    popl %eax
    movl %eax, REG_ECX(%edi)
    popl %eax
    movl %eax, REG_EDX(%edi)
    popl %eax
    movl %eax, REG_ESI(%edi)
    popl %eax
    movl %eax, REG_EDI(%edi)
    popw %ax
    movw %ax, REG_ES(%edi)
    popw %ax
    movw %ax, REG_DS(%edi)
    popw %ax
    movw %ax, REG_FLAGS(%edi)
    addw $4, %sp
    popw %es
    popw %ds
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    cld
    retl

    .globl program_segment
program_segment:
    xorl %eax, %eax
    movw %cs, %ax
    retl

    .data
    .balign 4
far_entry:
    .long 0
saved_sp:
    .word 0
saved_ss:
    .word 0
