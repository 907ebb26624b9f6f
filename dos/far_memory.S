// SPDX-License-Identifier: MIT
// far_read and far_write: copy bytes between another segment (the video
// memory, the BIOS data area, or low memory in the unreal-mode test) and the
// program's own.
//
// void far_read(uint16_t segment, uint16_t offset, void* destination, uint32_t size)
// void far_write(uint16_t segment, uint16_t offset, const void* source, uint32_t size)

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

    .globl far_write
far_write:
    pushl %esi
    pushl %edi
    pushw %es
    // 0 ES, 2 EDI, 6 ESI, 10 return, 14 segment, 18 offset, 22 source, 26 size
    movzwl 18(%esp), %edi
    movl 22(%esp), %esi
    movl 26(%esp), %ecx
    movw 14(%esp), %es
    addr32 rep movsb
    popw %es
    popl %edi
    popl %esi
    retl
