// SPDX-License-Identifier: MIT
// Sets the text cursor's shape, as the PC video BIOS's "set cursor type"
// call does: the start byte holds the start scan line in bits 0-4 and the
// cursor-off bit in bit 5, the end byte the end scan line in bits 0-4, in a
// character cell of 8 scan lines counted from 0 at the top.
#pragma once

// The two shapes that the tools set, as plain macros, since the DOS tools'
// 8086 assembly (cursor_bios_dos.S) takes them from here too.
#define HIDDEN_CURSOR_START 0x20    /* the cursor-off bit alone */
#define HIDDEN_CURSOR_END 0x00
#define UNDERLINE_CURSOR_START 0x06 /* the cell's two bottom scan lines */
#define UNDERLINE_CURSOR_END 0x07

#ifndef __ASSEMBLER__

constexpr unsigned char CURSOR_OFF_BIT = 0x20;
constexpr unsigned char SCAN_LINE_BITS = 0x1F;

// How a terminal shows a cursor shape.
enum CursorStyle { CURSOR_HIDDEN, CURSOR_UNDERLINE, CURSOR_BLOCK };

struct CursorLook {
    CursorStyle style;
    int share_percent;     // of the cell's height that the scan lines cover
    int console_size;      // the Linux console's "ESC [ ? n c" cursor size
};

CursorLook cursor_look(unsigned char start, unsigned char end);

// Shows the shape on the controlling terminal.  Without one, or on a
// terminal that cannot show it, nothing happens.
void set_cursor_type(unsigned char start, unsigned char end);

#endif  // __ASSEMBLER__
