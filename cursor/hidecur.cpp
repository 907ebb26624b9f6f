// SPDX-License-Identifier: MIT
// HIDECUR: switches the text cursor off.  Arguments are ignored.

#include "cursor_type.h"

int main()
{
    set_cursor_type(HIDDEN_CURSOR_START, HIDDEN_CURSOR_END);
    return 0;
}
