// SPDX-License-Identifier: MIT
// HIDECUR.exe and SHOWCUR.exe under Wine: status 0 and empty streams, and,
// where Wine's console lets the cursor be read back, the shape they set.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process.h"

namespace {

const std::string PROGRAMS = WINDOWS_PROGRAMS;

// Wine's drive Z: is the Unix root.
std::string windows_path(const std::string& unix_path)
{
    std::string path = "Z:" + unix_path;
    for (char& c : path) {
        if (c == '/')
            c = '\\';
    }
    return path;
}

// Under Wine, a program gets a console when it starts on a terminal.
ProcessResult wine(std::vector<std::string> argv, bool with_console = true)
{
    argv.insert(argv.begin(), WINE);
    return with_console ? run_on_terminal(argv, false) : run_process(argv);
}

TEST(CursorToolsOnWindows, EndWithStatusZeroAndWriteNothing)
{
    for (bool with_console : {true, false}) {
        for (const char* tool : {"HIDECUR.exe", "SHOWCUR.exe"}) {
            SCOPED_TRACE(std::string(tool) + (with_console ? " on a console" : " without a console"));
            ProcessResult run = wine({PROGRAMS + "/" + tool, "NOTES.TXT", "*.ART", "/?"}, with_console);
            EXPECT_EQ(0, run.status);
            EXPECT_EQ("", run.out);
            EXPECT_EQ("", run.err);
        }
    }
}

TEST(CursorToolsOnWindows, SetTheConsoleCursor)
{
    const std::string probe = PROGRAMS + "/cursor_probe.exe";
    const std::string hide = windows_path(PROGRAMS + "/HIDECUR.exe");
    const std::string show = windows_path(PROGRAMS + "/SHOWCUR.exe");
    ProcessResult check = wine({probe});
    if (check.status != 0 || check.out.rfind("visible=", 0) != 0)
        GTEST_SKIP() << "Wine's console does not let the cursor be read back: " << check.out;

    struct Case {
        const char* name;
        std::vector<std::string> tools;
        std::string cursor;
    } cases[] = {
        {"the probe's own full block", {}, "visible=1 size=100"},
        {"hide", {hide}, "visible=0"},
        {"show", {show}, "visible=1 size=25"},
        {"show over a full block, and after hide", {hide, show}, "visible=1 size=25"},
        {"hide twice", {hide, hide}, "visible=0"},
        {"show twice", {show, show}, "visible=1 size=25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> argv = {probe};
        argv.insert(argv.end(), c.tools.begin(), c.tools.end());
        ProcessResult run = wine(argv);
        EXPECT_EQ(0, run.status) << run.out;
        // A hidden cursor keeps whatever size it had.
        EXPECT_EQ(c.cursor, run.out.substr(0, c.cursor.size())) << run.out;
    }
}

}  // namespace
