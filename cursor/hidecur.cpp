// SPDX-License-Identifier: MIT
// HIDECUR: switches the text cursor off.  Arguments are ignored.

#include "cursor_type.h"

int main()
{
    set_cursor_type(CURSOR_OFF_BIT, 0x00);
    return 0;
}
