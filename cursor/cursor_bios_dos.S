// SPDX-License-Identifier: MIT
// HIDECUR.COM and SHOWCUR.COM, each the whole program: built once for each
// tool with CURSOR_START and CURSOR_END naming its shape from cursor_type.h
// (dos/CMakeLists.txt).  The shape goes to the video BIOS's own "set cursor
// type" call, INT 10h function 01h, which takes it exactly as given; the
// program then ends with status 0.  The command tail is never read.
//
// 8086 code, which the assembler holds it to: the tools run on every PC,
// the 8088 PC/XT and the 286 AT included.  They need no start-up code, no
// stack of their own and no runtime, so none is linked.

#include "cursor_type.h"

    .code16
    .arch i8086
    .section .start, "ax"
    .globl _start
_start:
    movb $0x01, %ah
    movb $CURSOR_START, %ch
    movb $CURSOR_END, %cl
    int $0x10
    movw $0x4c00, %ax
    int $0x21
