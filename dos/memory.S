// SPDX-License-Identifier: MIT
// memcpy and memset for code built with gcc -m16, whose pointers and sizes
// are 32-bit: each string instruction carries the address-size prefix
// (addr32), so that it takes ESI, EDI and ECX whole rather than the 16-bit
// SI, DI and CX.
//
// Called from code built with gcc -m16: arguments on the stack, result in
// EAX, ESI and EDI kept.

    .code16
    .text

// void* memcpy(void* destination, const void* source, size_t size)
    .globl memcpy
memcpy:
    pushl %esi
    pushl %edi
    movl 12(%esp), %edi
    movl 16(%esp), %esi
    movl 20(%esp), %ecx
    movl %edi, %eax
    movl %ecx, %edx
    shrl $2, %ecx
    addr32 rep movsl
    movl %edx, %ecx
    andl $3, %ecx
    addr32 rep movsb
    popl %edi
    popl %esi
    retl

// void* memset(void* destination, int value, size_t size)
    .globl memset
memset:
    pushl %edi
    movl 8(%esp), %edi
    movzbl 12(%esp), %eax
    movl 16(%esp), %ecx
    movl %ecx, %edx
    imull $0x01010101, %eax, %eax
    shrl $2, %ecx
    addr32 rep stosl
    movl %edx, %ecx
    andl $3, %ecx
    addr32 rep stosb
    movl 8(%esp), %eax
    popl %edi
    retl
