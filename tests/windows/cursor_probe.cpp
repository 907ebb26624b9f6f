// SPDX-License-Identifier: MIT
// cursor_probe: sets this console's cursor to a full block, runs each
// program named on its command line in the console, one after the other,
// then prints what the console's cursor is: "visible=V size=S".  Lets a test read back what the cursor
// tools did, since each Windows process under test would otherwise get a
// console of its own.

#include <cstdio>
#include <string>
#include <windows.h>

static bool cursor_info(CONSOLE_CURSOR_INFO& cursor)
{
    HANDLE console = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                 nullptr);
    if (console == INVALID_HANDLE_VALUE)
        return false;
    bool ok = GetConsoleCursorInfo(console, &cursor) != 0;
    CloseHandle(console);
    return ok;
}

int main(int argc, char** argv)
{
    CONSOLE_CURSOR_INFO cursor;
    if (!cursor_info(cursor) && !AllocConsole()) {
        std::printf("no console\n");
        return 1;
    }
    HANDLE console = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                 nullptr);
    CONSOLE_CURSOR_INFO full_block = {100, TRUE};
    if (console == INVALID_HANDLE_VALUE || !SetConsoleCursorInfo(console, &full_block)) {
        std::printf("cannot set the cursor\n");
        return 1;
    }
    CloseHandle(console);
    for (int i = 1; i < argc; ++i) {
        std::string command = std::string("\"") + argv[i] + "\" NOTES.TXT *.ART /?";
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process = {};
        if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &process)) {
            std::printf("cannot start %s\n", argv[i]);
            return 1;
        }
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD status = 1;
        GetExitCodeProcess(process.hProcess, &status);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        if (status != 0) {
            std::printf("%s ended with status %lu\n", argv[i], status);
            return 1;
        }
    }
    if (!cursor_info(cursor)) {
        std::printf("no cursor\n");
        return 1;
    }
    std::printf("visible=%d size=%lu\n", cursor.bVisible ? 1 : 0, cursor.dwSize);
    return 0;
}
