/* SPDX-License-Identifier: MIT */
/* A DOS .COM program: one 64 KiB segment, loaded at offset 100h after the
   program segment prefix.  The image is .text, .rodata and .data; .bss and
   the stack follow it in the memory that DOS gives the program. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

STACK_SIZE = 8192;

SECTIONS
{
    . = 0x100;
    .text : { KEEP(*(.start)) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    /* The start-up code runs no static constructors. */
    .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
    __image_end = .;
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.*) *(COMMON)
        __bss_end = .;
    }
    . = ALIGN(16);
    . += STACK_SIZE;
    __stack_top = .;
    __memory_paragraphs = __stack_top / 16;
    /DISCARD/ : { *(.eh_frame .eh_frame.* .comment .note .note.*) }
}

ASSERT(SIZEOF(.init_array) == 0, "static constructors are not run in a .COM program")
ASSERT(__stack_top <= 0xFFFE, "the program, its data and stack must fit in one 64 KiB segment")

/* The command tail in the program segment prefix: a length byte, the text
   and a CR. */
__psp_command_tail = 0x80;
