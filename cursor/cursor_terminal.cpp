// The cursor shape on a terminal, in place of the PC video BIOS.
//
// The sequences come from the terminfo entry for $TERM: "civis" hides the
// cursor, "cnorm" shows it, and the extended "Ss" (DECSCUSR, CSI n SP q)
// sets its style where the terminal has one.  The Linux console has no Ss
// and takes its own cursor size, CSI ? n c (man 4 console_codes).  Shapes go
// to the controlling terminal, never to standard output or the error stream.

#include "cursor_type.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <curses.h>
#include <fcntl.h>
#include <term.h>
#include <unistd.h>

namespace {

// DECSCUSR styles; a PC text cursor blinks.
constexpr int BLINKING_BLOCK = 1;
constexpr int BLINKING_UNDERLINE = 3;

struct Sequence {
    char bytes[256];
    std::size_t used;
};

Sequence sequence;

int put_byte(int c)
{
    if (sequence.used < sizeof sequence.bytes)
        sequence.bytes[sequence.used++] = static_cast<char>(c);
    return c;
}

// A string capability of the entry, or null where it has none.
const char* capability(const char* name)
{
    char* value = tigetstr(name);
    return value == nullptr || value == reinterpret_cast<char*>(-1) ? nullptr : value;
}

void add(const char* text)
{
    if (text != nullptr)
        tputs(text, 1, put_byte);
}

bool is_linux_console()
{
    const char* term = std::getenv("TERM");
    return term != nullptr && std::strncmp(term, "linux", 5) == 0;
}

}  // namespace

void set_cursor_type(unsigned char start, unsigned char end)
{
    int tty = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (tty < 0)
        return;
    int status = 0;
    if (setupterm(nullptr, tty, &status) != OK) {
        close(tty);
        return;
    }

    CursorLook look = cursor_look(start, end);
    sequence.used = 0;
    if (look.style == CURSOR_HIDDEN) {
        add(capability("civis"));
    } else {
        add(capability("cnorm"));
        const char* set_style = capability("Ss");
        if (set_style != nullptr) {
            int style = look.style == CURSOR_UNDERLINE ? BLINKING_UNDERLINE : BLINKING_BLOCK;
            add(tiparm(set_style, style));
        } else if (is_linux_console()) {
            char size[16];
            std::snprintf(size, sizeof size, "\033[?%dc", look.console_size);
            add(size);
        }
    }
    if (sequence.used > 0 && write(tty, sequence.bytes, sequence.used) < 0) {
        // Nothing to report: the BIOS call this stands in for has no failure.
    }
    del_curterm(cur_term);
    close(tty);
}
