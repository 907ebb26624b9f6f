// SPDX-License-Identifier: MIT
// unreal_mode_enter: see unreal_mode.h.
//
// It switches to protected mode just long enough to load each data segment
// register with a descriptor of 4 GiB limit, and switches back.  Back in
// real mode the segment values are loaded again, which sets each base to
// value * 16 as usual but keeps the large limit in the descriptor cache.
// The descriptor has its B bit clear, so that SS still uses the 16-bit SP.
// CS is never reloaded: the code keeps running with its real-mode
// descriptor throughout.
//
// Called from code built with gcc -m16: 32-bit return address, result in
// EAX; EBX, ESI, EDI and EBP are kept.

    .code16
    .text
    .globl unreal_mode_enter
unreal_mode_enter:
    smsw %ax
    testb $1, %al                  // PE set while running real-mode code: virtual-8086 mode
    jnz 9f

    pushfl
    cli
    pushw %ds
    pushw %es
    pushw %fs
    pushw %gs
    movw %ss, %cx                  // SS cannot come back from the stack: see below

    // The GDT's linear address: this code's segment base plus its offset.
    xorl %eax, %eax
    movw %cs, %ax
    shll $4, %eax
    addl $gdt, %eax
    movl %eax, %cs:gdt_pointer + 2
    lgdtl %cs:gdt_pointer

    movl %cr0, %eax
    orb $1, %al
    movl %eax, %cr0
    jmp 1f                         // a 386 wants its prefetch queue flushed here
1:  movw $flat_data - gdt, %dx
    movw %dx, %ds
    movw %dx, %es
    movw %dx, %fs
    movw %dx, %gs
    movw %dx, %ss
    andb $0xfe, %al
    movl %eax, %cr0
    jmp 2f
    // The stack segment's cached base is 0 until SS is loaded again, so it
    // is set from CX before anything is popped.
2:  movw %cx, %ss
    popw %gs
    popw %fs
    popw %es
    popw %ds
    popfl
    movl $1, %eax
    retl

9:  xorl %eax, %eax
    retl

    .section .rodata
    .balign 8
gdt:
    .quad 0
    // Base 0, limit 0xFFFFF in 4 KiB units, present, ring 0, read/write
    // data, B bit clear.
flat_data:
    .quad 0x008f92000000ffff

    .data
    .balign 4
gdt_pointer:
    .word flat_data - gdt + 7
    .long 0
