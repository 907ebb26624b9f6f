// SPDX-License-Identifier: MIT
// HIDECUR and SHOWCUR as a user runs them: each on a pseudo-terminal that is
// its controlling terminal, its standard streams on pipes, and what reached
// the terminal played into a terminal emulator (libvterm).

#include <gtest/gtest.h>

#include <string>
#include <vector>

extern "C" {
#include <vterm.h>
}

#include "cursor_type.h"
#include "process.h"
#include "test_support.h"

namespace {

const std::vector<std::string> ODD_WORDS = {"NOTES.TXT", "*.ART", "/?"};

// A tool is started by its built path, or by the words of its variable
// (an emulator and a build for another architecture, say).
struct Tool {
    const char* variable;
    const char* path;
};
constexpr Tool HIDECUR = {"HIDECUR_COMMAND", HIDECUR_PATH};
constexpr Tool SHOWCUR = {"SHOWCUR_COMMAND", SHOWCUR_PATH};

std::vector<std::string> command(const Tool& tool, const std::vector<std::string>& args = {})
{
    std::vector<std::string> argv = program_command(tool.variable, tool.path);
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

std::string run_tool(const Tool& tool, const std::string& term)
{
    ProcessResult run = run_on_terminal(command(tool, ODD_WORDS), false, {"TERM=" + term});
    EXPECT_EQ(0, run.status) << tool.path;
    EXPECT_EQ("", run.out) << tool.path;
    EXPECT_EQ("", run.err) << tool.path;
    return run.terminal;
}

std::string hidecur(const std::string& term) { return run_tool(HIDECUR, term); }
std::string showcur(const std::string& term) { return run_tool(SHOWCUR, term); }

// What a terminal emulator shows after the given bytes.
struct Emulated {
    bool visible = true;
    bool blink = true;
    int shape = VTERM_PROP_CURSORSHAPE_BLOCK;
    int glyphs = 0;
    int cursor_moves = 0;
};

Emulated emulate(const std::string& bytes)
{
    static const VTermStateCallbacks callbacks = [] {
        VTermStateCallbacks c{};
        c.putglyph = [](VTermGlyphInfo*, VTermPos, void* user) {
            ++static_cast<Emulated*>(user)->glyphs;
            return 1;
        };
        c.movecursor = [](VTermPos pos, VTermPos old, int, void* user) {
            if (pos.row != old.row || pos.col != old.col)
                ++static_cast<Emulated*>(user)->cursor_moves;
            return 1;
        };
        c.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
            Emulated& e = *static_cast<Emulated*>(user);
            if (prop == VTERM_PROP_CURSORVISIBLE)
                e.visible = value->boolean;
            else if (prop == VTERM_PROP_CURSORBLINK)
                e.blink = value->boolean;
            else if (prop == VTERM_PROP_CURSORSHAPE)
                e.shape = value->number;
            return 1;
        };
        return c;
    }();
    Emulated shown;
    VTerm* terminal = vterm_new(25, 80);
    vterm_set_utf8(terminal, 1);
    VTermState* state = vterm_obtain_state(terminal);
    vterm_state_set_callbacks(state, &callbacks, &shown);
    vterm_state_reset(state, 1);
    shown = Emulated{};
    vterm_input_write(terminal, bytes.data(), bytes.size());
    vterm_free(terminal);
    return shown;
}

TEST(CursorTools, OnATerminalWithCursorStylesTheEmulatorShowsTheShape)
{
    const std::string term = "xterm-256color";
    const std::string steady_block = "\033[2 q";
    struct Case {
        const char* name;
        std::string bytes;
        bool visible;
        int shape;
    } cases[] = {
        {"hide", hidecur(term), false, VTERM_PROP_CURSORSHAPE_BLOCK},
        {"hide twice", hidecur(term) + hidecur(term), false, VTERM_PROP_CURSORSHAPE_BLOCK},
        {"show", showcur(term), true, VTERM_PROP_CURSORSHAPE_UNDERLINE},
        {"show after hide", hidecur(term) + showcur(term), true, VTERM_PROP_CURSORSHAPE_UNDERLINE},
        {"show over a full block", steady_block + showcur(term), true,
         VTERM_PROP_CURSORSHAPE_UNDERLINE},
        {"show twice", showcur(term) + showcur(term), true, VTERM_PROP_CURSORSHAPE_UNDERLINE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Emulated shown = emulate(c.bytes);
        EXPECT_EQ(c.visible, shown.visible);
        EXPECT_EQ(c.shape, shown.shape);
        if (c.visible) {
            EXPECT_TRUE(shown.blink);
        }
        // Only the cursor's shape changes: nothing drawn, nothing moved.
        EXPECT_EQ(0, shown.glyphs);
        EXPECT_EQ(0, shown.cursor_moves);
    }
}

// What each tool sends on a terminal type.
struct TerminalBytes {
    const char* term;
    std::string hide;
    std::string show;
};

TEST(CursorTools, RunningATimeMoreSendsTheSameBytes)
{
    EXPECT_EQ(showcur("xterm-256color"), showcur("xterm-256color"));
    EXPECT_EQ(hidecur("xterm-256color"), hidecur("xterm-256color"));
}

TEST(CursorTools, EachTerminalGetsItsOwnSequencesOrNone)
{
    const TerminalBytes cases[] = {
        // The Linux console sets its cursor size with CSI ? n c; 2 is underline.
        {"linux", "\033[?25l\033[?1c", "\033[?25h\033[?0c\033[?2c"},
        {"xterm-256color", "\033[?25l", "\033[?12l\033[?25h\033[3 q"},
        // Visibility but no cursor style.
        {"screen", "\033[?25l", "\033[34h\033[?25h"},
        {"dumb", "", ""},
        {"no-such-terminal", "", ""},
        // Only "linux" and its "linux-" variants are the Linux console.
        {"linuxfoo", "", ""},
    };
    for (const TerminalBytes& c : cases) {
        SCOPED_TRACE(c.term);
        EXPECT_EQ(c.hide, hidecur(c.term));
        EXPECT_EQ(c.show, showcur(c.term));
    }
}

// Terminfo entries compiled with tic into a directory of their own.
class OddTerminfo : public ::testing::Test {
protected:
    void SetUp() override { dir = make_temp_dir(); }
    void TearDown() override { remove_tree(dir); }

    void compile(const std::string& source)
    {
        write_file(dir + "/entries.src", source);
        ProcessResult tic = run_process({"tic", "-x", "-o", dir, dir + "/entries.src"});
        ASSERT_EQ(0, tic.status) << tic.err;
    }

    std::string run(const Tool& tool, const std::string& term)
    {
        ProcessResult run = run_on_terminal(command(tool), false, {"TERM=" + term, "TERMINFO=" + dir});
        EXPECT_EQ(0, run.status) << tool.path << " on " << term;
        EXPECT_EQ("", run.out + run.err) << tool.path << " on " << term;
        return run.terminal;
    }

    std::string dir;
};

TEST_F(OddTerminfo, AStyleWhoseParametersDoNotFitIsSkippedAndLongSequencesGoWhole)
{
    // Several kilobytes each, longer than any fixed buffer would hold.
    const std::string long_hide = repeated("\033[?25l", 700);
    const std::string long_show = repeated("\033[?25h", 700);
    compile("qv-string|style with a string parameter,\n"
            "\tcivis=\\E[?25l, cnorm=\\E[?25h, Ss=\\E[%p1%s q,\n"
            "qv-printf-string|style with a printf-like string output,\n"
            "\tcivis=\\E[?25l, cnorm=\\E[?25h, Ss=\\E[%p1%:-10s q,\n"
            "qv-length|style with the length of a string parameter,\n"
            "\tcivis=\\E[?25l, cnorm=\\E[?25h, Ss=\\E[%p1%l%d q,\n"
            "qv-two|style with two parameters,\n"
            "\tcivis=\\E[?25l, cnorm=\\E[?25h, Ss=\\E[%p1%d;%p2%d q,\n"
            "qv-sum|style with arithmetic on its one parameter,\n"
            "\tcivis=\\E[?25l, cnorm=\\E[?25h, Ss=\\E[%p1%{1}%+%d q,\n"
            "qv-long|cursor sequences of several kilobytes,\n"
            "\tcivis=" + repeated("\\E[?25l", 700) + ",\n"
            "\tcnorm=" + repeated("\\E[?25h", 700) + ", Ss=\\E[%p1%d q,\n"
            "linuxfoo|not the Linux console,\n"
            "\tcivis=\\E[?25l, cnorm=\\E[?25h,\n"
            "linux-quorvel|a variant of the Linux console,\n"
            "\tcivis=\\E[?25l\\E[?1c, cnorm=\\E[?25h\\E[?0c,\n");
    ASSERT_GT(long_hide.size(), 4096u);
    const TerminalBytes cases[] = {
        {"qv-string", "\033[?25l", "\033[?25h"},
        {"qv-printf-string", "\033[?25l", "\033[?25h"},
        {"qv-length", "\033[?25l", "\033[?25h"},
        {"qv-two", "\033[?25l", "\033[?25h"},
        {"qv-sum", "\033[?25l", "\033[?25h\033[4 q"},
        {"qv-long", long_hide, long_show + "\033[3 q"},
        {"linuxfoo", "\033[?25l", "\033[?25h"},
        {"linux-quorvel", "\033[?25l\033[?1c", "\033[?25h\033[?0c\033[?2c"},
    };
    for (const TerminalBytes& c : cases) {
        SCOPED_TRACE(c.term);
        EXPECT_BYTES(c.hide, run(HIDECUR, c.term));
        EXPECT_BYTES(c.show, run(SHOWCUR, c.term));
    }
}

TEST(CursorTools, WithoutAControllingTerminalNothingIsWrittenAndStatusIsZero)
{
    for (const Tool& tool : {HIDECUR, SHOWCUR}) {
        SCOPED_TRACE(tool.path);
        ProcessOptions detached;
        detached.new_session = true;
        detached.set_env = {"TERM=xterm-256color"};
        ProcessResult run = run_process(command(tool, ODD_WORDS), detached);
        EXPECT_EQ(0, run.status);
        EXPECT_EQ("", run.out);
        EXPECT_EQ("", run.err);
    }
}

TEST(CursorLook, ScanLinesGiveTheNearestStyle)
{
    struct Case {
        unsigned char start, end;
        CursorStyle style;
        int share_percent;
        int console_size;
    } cases[] = {
        {0x20, 0x00, CURSOR_HIDDEN, 0, 1},
        {0x26, 0x07, CURSOR_HIDDEN, 0, 1},  // the off bit wins over any lines
        {0x06, 0x07, CURSOR_UNDERLINE, 25, 2},
        {0x07, 0x07, CURSOR_UNDERLINE, 12, 2},
        {0x05, 0x07, CURSOR_UNDERLINE, 37, 3},
        {0x04, 0x07, CURSOR_UNDERLINE, 50, 4},
        {0x02, 0x07, CURSOR_BLOCK, 75, 5},
        {0x00, 0x07, CURSOR_BLOCK, 100, 6},
        {0x00, 0x01, CURSOR_BLOCK, 25, 6},  // reaches the top of the cell
        {0x07, 0x01, CURSOR_BLOCK, 100, 6}, // wraps round past the top
        {0x0E, 0x0F, CURSOR_UNDERLINE, 12, 2}, // lines below the cell: its bottom line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.start) << " " << int(c.end));
        CursorLook look = cursor_look(c.start, c.end);
        EXPECT_EQ(c.style, look.style);
        EXPECT_EQ(c.share_percent, look.share_percent);
        EXPECT_EQ(c.console_size, look.console_size);
    }
}

}  // namespace
