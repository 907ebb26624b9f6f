// SPDX-License-Identifier: MIT
// CURPROBE: runs a cursor tool one or more times, with a full-block cursor
// set first, and reports after each run the shape that the BIOS reports
// (INT 10h function 03h) and the one its data area holds (the word at
// 0040:0060), and whether the video mode, the cursor's position and the
// screen's text stayed as they were.
//
//   CURPROBE TIMES PROGRAM.COM [ARGUMENTS...]
//
// TIMES followed by K ("1K") keeps the shape in force instead of the full
// block, to see a tool run after another.
//
// Each run gives one line on standard output, for example
//   "status 00 shape 20 00 word 2000 mode same position same screen same"
// The tool's own output, if any, goes to the same standard output before
// the probe's lines.

#include <cstring>

#include "dos_services.h"
#include "far_memory.h"
#include "program_memory.h"

namespace {

constexpr std::uint16_t BIOS_DATA_SEGMENT = 0x0040;
constexpr std::uint16_t BIOS_CURSOR_TYPE = 0x0060;
constexpr std::uint16_t BIOS_PAGE_START = 0x004E;
constexpr std::uint16_t TEXT_SEGMENT = 0xB800;
constexpr std::uint32_t SCREEN_BYTES = 80 * 25 * 2;

struct Display {
    VideoMode mode;
    CursorState cursor;
    std::uint16_t page_start;
    unsigned char text[SCREEN_BYTES];
};

void look(Display& display)
{
    display.mode = bios_video_mode();
    display.cursor = bios_cursor_state(display.mode.page);
    far_read(BIOS_DATA_SEGMENT, BIOS_PAGE_START, &display.page_start, 2);
    far_read(TEXT_SEGMENT, display.page_start, display.text, SCREEN_BYTES);
}

struct Line {
    char text[96];
    std::size_t used;
};

void put(Line& line, const char* text)
{
    while (*text != '\0')
        line.text[line.used++] = *text++;
}

void put_hex(Line& line, unsigned value, int digits)
{
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        line.text[line.used++] = "0123456789ABCDEF"[(value >> shift) & 0xF];
}

const char* same(bool equal)
{
    return equal ? "same" : "changed";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argv[1][0] < '1' || argv[1][0] > '9')
        return 250;
    int times = argv[1][0] - '0';
    bool keep_shape = argv[1][1] == 'K';
    if (!keep_only_own_memory())
        return 253;
    static char tail[128];
    join_arguments(argc, argv, 3, tail, sizeof tail);

    if (!keep_shape)
        bios_set_cursor_type(0x00, 0x07);
    static Display before, after;
    look(before);
    static Line lines[9];
    for (int run = 0; run < times; ++run) {
        if (!dos_execute(argv[2], tail))
            return 254;
        int status = dos_child_status();
        look(after);
        std::uint16_t word;
        far_read(BIOS_DATA_SEGMENT, BIOS_CURSOR_TYPE, &word, 2);

        Line& line = lines[run];
        put(line, "status ");
        put_hex(line, static_cast<unsigned>(status), 2);
        put(line, " shape ");
        put_hex(line, after.cursor.start, 2);
        put(line, " ");
        put_hex(line, after.cursor.end, 2);
        put(line, " word ");
        put_hex(line, word, 4);
        put(line, " mode ");
        put(line, same(after.mode.mode == before.mode.mode && after.mode.columns == before.mode.columns &&
                       after.mode.page == before.mode.page));
        put(line, " position ");
        put(line, same(after.cursor.row == before.cursor.row &&
                       after.cursor.column == before.cursor.column));
        put(line, " screen ");
        put(line, same(after.page_start == before.page_start &&
                       std::memcmp(after.text, before.text, SCREEN_BYTES) == 0));
        put(line, "\r\n");
    }
    for (int run = 0; run < times; ++run)
        dos_write(1, lines[run].text, static_cast<std::uint16_t>(lines[run].used));
    return 0;
}
