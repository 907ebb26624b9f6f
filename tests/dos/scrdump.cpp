// SPDX-License-Identifier: MIT
// SCRDUMP: writes the text of the screen's rows to standard output, each
// without its trailing blanks and ended by CR LF, so that a test can see
// what programs before it showed on the console.
//
//   SCRDUMP ROWS

#include "dos_services.h"
#include "far_memory.h"

namespace {

constexpr std::uint16_t BIOS_DATA_SEGMENT = 0x0040;
constexpr std::uint16_t BIOS_PAGE_START = 0x004E;
constexpr std::uint16_t TEXT_SEGMENT = 0xB800;

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argv[1][0] < '1' || argv[1][0] > '9')
        return 250;
    int rows = argv[1][0] - '0';
    VideoMode mode = bios_video_mode();
    std::uint16_t page_start;
    far_read(BIOS_DATA_SEGMENT, BIOS_PAGE_START, &page_start, 2);
    static unsigned char cells[2 * 132];
    static char line[134];
    for (int row = 0; row < rows; ++row) {
        far_read(TEXT_SEGMENT, static_cast<std::uint16_t>(page_start + row * mode.columns * 2), cells,
                 2u * mode.columns);
        std::uint16_t used = 0;
        for (int column = 0; column < mode.columns; ++column) {
            line[column] = static_cast<char>(cells[2 * column]);
            if (line[column] != ' ')
                used = static_cast<std::uint16_t>(column + 1);
        }
        line[used] = '\r';
        line[used + 1] = '\n';
        dos_write(1, line, static_cast<std::uint16_t>(used + 2));
    }
    return 0;
}
