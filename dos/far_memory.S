// SPDX-License-Identifier: MIT
// far_read: copies bytes from another segment (the video memory, the BIOS
// data area) into the program's own.
//
// void far_read(uint16_t segment, uint16_t offset, void* destination, uint32_t size)

    .code16
    .text
    .globl far_read
far_read:
    pushl %esi
    pushl %edi
    pushw %ds
    // 0 DS, 2 EDI, 6 ESI, 10 return, 14 segment, 18 offset, 22 destination, 26 size
    movzwl 18(%esp), %esi
    movl 22(%esp), %edi
    movl 26(%esp), %ecx
    movw 14(%esp), %ds
    addr32 rep movsb
    popw %ds
    popl %edi
    popl %esi
    retl
