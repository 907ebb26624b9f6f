// SPDX-License-Identifier: MIT
// The cursor shape on a Windows console, in place of the PC video BIOS.
//
// The console's own cursor is reached through "CONOUT$", so redirected
// standard streams do not matter.  Its size is the share of the cell that
// the shape's scan lines cover; a hidden cursor keeps the size it had.

#include "cursor_type.h"

#include <windows.h>

void set_cursor_type(unsigned char start, unsigned char end)
{
    HANDLE console = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                 nullptr);
    if (console == INVALID_HANDLE_VALUE)
        return;
    CONSOLE_CURSOR_INFO cursor;
    if (GetConsoleCursorInfo(console, &cursor)) {
        CursorLook look = cursor_look(start, end);
        cursor.bVisible = look.style != CURSOR_HIDDEN;
        if (cursor.bVisible)
            cursor.dwSize = static_cast<DWORD>(look.share_percent);
        SetConsoleCursorInfo(console, &cursor);
    }
    CloseHandle(console);
}
