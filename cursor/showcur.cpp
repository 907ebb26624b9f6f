// SPDX-License-Identifier: MIT
// SHOWCUR: switches the text cursor on as an underline in the two bottom
// scan lines of the cell.  Arguments are ignored.

#include "cursor_type.h"

int main()
{
    set_cursor_type(UNDERLINE_CURSOR_START, UNDERLINE_CURSOR_END);
    return 0;
}
