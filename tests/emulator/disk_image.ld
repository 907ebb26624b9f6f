/* SPDX-License-Identifier: MIT */
/* The unreal-mode test disk: a boot sector at 0000:7C00 and behind it, from
   the second sector on, the test program, linked to run at offset 0 of its
   own segment with CS = DS = ES = SS.  objcopy -O binary makes the image
   from the load addresses. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(boot)

PROGRAM_SEGMENT = 0x1000;
/* The boot sector reads the rest of track 0 of a 1.44 MB floppy at most. */
MAX_PROGRAM_SECTORS = 17;

SECTIONS
{
    .boot 0x7c00 : AT(0)
    {
        *(.boot)
        . = 510;
        SHORT(0xaa55)
    }

    .program 0 : AT(512)
    {
        *(.text.start)
        *(.text .text.*)
        *(.rodata .rodata.*)
        *(.data .data.*)
        . = ALIGN(512);
    }
    program_sectors = SIZEOF(.program) / 512;

    .bss (NOLOAD) : ALIGN(4)
    {
        __bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        . = ALIGN(4);
        __bss_end = .;
    }

    /* The stack grows down from 0xFFF0 in the same 64 KiB segment. */
    ASSERT(__bss_end <= 0xc000, "the test program leaves too little room for its stack")
    ASSERT(program_sectors <= MAX_PROGRAM_SECTORS, "the test program does not fit on track 0")

    /DISCARD/ : { *(.eh_frame*) *(.comment) *(.note*) }
}
