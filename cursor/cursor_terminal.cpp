// SPDX-License-Identifier: MIT
// The cursor shape on a terminal, in place of the PC video BIOS.
//
// The sequences come from the terminfo entry for $TERM: "civis" hides the
// cursor, "cnorm" shows it, and the extended "Ss" (DECSCUSR, CSI n SP q)
// sets its style where the terminal has one.  The Linux console has no Ss
// and takes its own cursor size, CSI ? n c (man 4 console_codes).  Shapes go
// to the controlling terminal, never to standard output or the error stream.

#include "cursor_type.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <curses.h>
#include <fcntl.h>
#include <string>
#include <term.h>
#include <unistd.h>

namespace {

// DECSCUSR styles; a PC text cursor blinks.
constexpr int BLINKING_BLOCK = 1;
constexpr int BLINKING_UNDERLINE = 3;

// The bytes for the terminal, gathered whole however long the entry's
// strings are: a sequence cut short could leave the terminal inside an
// unfinished escape string.
std::string sequence;

int put_byte(int c)
{
    sequence += static_cast<char>(c);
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

// Whether a parameterised capability takes at most one parameter, a number,
// as the style is passed.  tiparm reads its arguments as the string asks: a
// second parameter would be read from nothing, and a number used as a string
// (%s, %l) would be followed as a pointer.
bool takes_one_number(const char* format)
{
    for (const char* at = format; *at != '\0'; ++at) {
        if (*at != '%')
            continue;
        char op = *++at;
        if (op == '\0')
            return true;
        if (op == 'p') {
            if (at[1] != '1')
                return false;
            ++at;
        } else if (op == 'P' || op == 'g') {
            if (at[1] != '\0')
                ++at;  // a variable's name, which may be any letter
        } else if (op == '\'') {
            at = std::strchr(at + 1, '\'');  // a character constant
            if (at == nullptr)
                return true;
        } else if (op == '{') {
            at = std::strchr(at, '}');  // an integer constant
            if (at == nullptr)
                return true;
        } else if (op == 'l') {
            return false;
        } else {
            // A printf-like output, %[[:]flags][width[.precision]]conversion;
            // without the colon, - and + are the operators instead.
            const char* flags = "# ";
            if (op == ':') {
                flags = "-+# ";
                op = *++at;
            }
            while (op != '\0' && std::strchr(flags, op) != nullptr)
                op = *++at;
            while (op == '.' || std::isdigit(static_cast<unsigned char>(op)))
                op = *++at;
            if (op == 's')
                return false;
            if (op == '\0')
                return true;
        }
    }
    return true;
}

// The Linux console and its variants ("linux-16color", ...), not any name
// that merely starts with the same letters.
bool is_linux_console()
{
    const char* term = std::getenv("TERM");
    return term != nullptr && (std::strcmp(term, "linux") == 0 || std::strncmp(term, "linux-", 6) == 0);
}

// Writes the whole sequence, in as many writes as the terminal takes.
void write_whole(int tty, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t put = write(tty, bytes.data() + done, bytes.size() - done);
        if (put > 0)
            done += static_cast<std::size_t>(put);
        else if (put == 0 || errno != EINTR)
            return;  // nothing to report: the BIOS call this stands in for has no failure
    }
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
    sequence.clear();
    if (look.style == CURSOR_HIDDEN) {
        add(capability("civis"));
    } else {
        add(capability("cnorm"));
        // An Ss whose parameters do not fit is skipped like a missing one.
        const char* set_style = capability("Ss");
        if (set_style != nullptr && !takes_one_number(set_style))
            set_style = nullptr;
        if (set_style != nullptr) {
            int style = look.style == CURSOR_UNDERLINE ? BLINKING_UNDERLINE : BLINKING_BLOCK;
            add(tiparm(set_style, style));
        } else if (is_linux_console()) {
            char size[16];
            std::snprintf(size, sizeof size, "\033[?%dc", look.console_size);
            add(size);
        }
    }
    write_whole(tty, sequence);
    del_curterm(cur_term);
    close(tty);
}
