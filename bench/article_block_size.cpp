// SPDX-License-Identifier: MIT
// article_block_size: prints the read size of this build's MIRELDOX, so
// that the page-cache floor reads the same blocks.

#include <cstdio>

#include "platform.h"

int main()
{
    std::printf("%zu\n", ARTICLE_BLOCK_SIZE);
    return 0;
}
