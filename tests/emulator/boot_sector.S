// SPDX-License-Identifier: MIT
// Boot sector of the unreal-mode test disk: loads the test program from the
// sectors that follow it on the floppy (track 0, head 0, sectors 2 onwards)
// to PROGRAM_SEGMENT:0000, points every segment register at that segment
// and jumps to its first byte.  program_sectors comes from the linker
// script, which checks that the program fits on the one track.

    .code16
    .section .boot, "ax"
    .globl boot
boot:
    cli
    xorw %ax, %ax
    movw %ax, %ds
    movw %ax, %ss
    movw $0x7c00, %sp
    sti
    cld
    movw $PROGRAM_SEGMENT, %ax
    movw %ax, %es
    movw $3, %bp                    // floppy reads may fail while the motor spins up
1:  xorw %bx, %bx
    movb $2, %ah                    // read sectors to ES:BX; DL is the boot drive
    movb $program_sectors, %al
    movw $0x0002, %cx               // cylinder 0, sector 2
    xorb %dh, %dh
    int $0x13
    jnc 2f
    xorb %ah, %ah                   // reset the drive, then try again
    int $0x13
    decw %bp
    jnz 1b
    movw $read_failed, %si
    jmp report_and_stop

2:  cli
    movw $PROGRAM_SEGMENT, %ax
    movw %ax, %ds
    movw %ax, %es
    movw %ax, %fs
    movw %ax, %gs
    movw %ax, %ss
    movw $0xfff0, %sp
    sti
    ljmp $PROGRAM_SEGMENT, $0

// Writes the text at DS:SI to the emulator's debug port and asks it to end.
report_and_stop:
    movw $0xe9, %dx
1:  lodsb
    testb %al, %al
    jz 2f
    outb %al, %dx
    jmp 1b
2:  movw $shutdown_word, %si
    movw $0x8900, %dx
3:  lodsb
    testb %al, %al
    jz 4f
    outb %al, %dx
    jmp 3b
4:  cli
    hlt
    jmp 4b

read_failed:
    .asciz "boot: cannot read the test program\nFAIL\n"
shutdown_word:
    .asciz "Shutdown"
