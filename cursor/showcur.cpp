// SPDX-License-Identifier: MIT
// SHOWCUR: switches the text cursor on as an underline in the two bottom
// scan lines of the cell.  Arguments are ignored.

#include "cursor_type.h"

int main()
{
    set_cursor_type(0x06, 0x07);
    return 0;
}
