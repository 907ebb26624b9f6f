// SPDX-License-Identifier: MIT
// The cursor shape on DOS: the video BIOS's own "set cursor type" call,
// INT 10h function 01h, which takes the shape exactly as given.

#include "cursor_type.h"
#include "dos_services.h"

void set_cursor_type(unsigned char start, unsigned char end)
{
    bios_set_cursor_type(start, end);
}
