// SPDX-License-Identifier: MIT
// The terminal's nearest match for a cursor shape given in scan lines.

#include "cursor_type.h"

constexpr int CELL_LINES = 8;

CursorLook cursor_look(unsigned char start, unsigned char end)
{
    if (start & CURSOR_OFF_BIT)
        return {CURSOR_HIDDEN, 0, 1};
    int first = start & SCAN_LINE_BITS;
    int last = end & SCAN_LINE_BITS;
    if (first >= CELL_LINES)
        first = CELL_LINES - 1;
    if (last >= CELL_LINES)
        last = CELL_LINES - 1;
    // A start below the end wraps round from the bottom to the top of the
    // cell, so it covers the top like a block.
    int lines = first <= last ? last - first + 1 : CELL_LINES;
    bool reaches_top = first == 0 || first > last;
    int share = lines * 100 / CELL_LINES;
    if (reaches_top)
        return {CURSOR_BLOCK, share, 6};
    // Console sizes: 2 underline, 3 lower third, 4 lower half, 5 two thirds, 6 block.
    int console_size = lines <= 2 ? 2 : lines == 3 ? 3 : lines == 4 ? 4 : lines <= 6 ? 5 : 6;
    return {lines <= CELL_LINES / 2 ? CURSOR_UNDERLINE : CURSOR_BLOCK, share, console_size};
}
