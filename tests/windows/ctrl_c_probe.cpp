// SPDX-License-Identifier: MIT
// ctrl_c_probe EVENT ARTICLE OUT_FILE ERR_BYTES PROGRAM: runs the program
// in this console on a named pipe that it feeds with the bytes of the file
// ARTICLE and then keeps open, with standard output on OUT_FILE and the
// error stream passed through to this one's.  Once the program has written
// ERR_BYTES bytes to its error stream, the probe presses Ctrl-C (EVENT "c"),
// Ctrl-Break ("break") or Ctrl-C at least twice ("c-twice": again every
// quarter of a second until the program ends) on the console, and
// prints how the program ended: "exit code XXXXXXXX" in hex.  So a test can
// stop the program at a known point of its input while it waits in a read,
// as a user's Ctrl-C would.  With OUT_FILE "-", standard output is a pipe
// that is never read, so that the program is still writing when the later
// Ctrl-Cs come.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <windows.h>

namespace {

struct Feed {
    HANDLE pipe;
    HANDLE article;
};

DWORD WINAPI feed_article(void* context)
{
    Feed* feed = static_cast<Feed*>(context);
    if (!ConnectNamedPipe(feed->pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED)
        return 1;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(feed->article, chunk, sizeof chunk, &got, nullptr) && got > 0) {
        DWORD put = 0;
        if (!WriteFile(feed->pipe, chunk, got, &put, nullptr))
            return 1;
    }
    return 0;
}

// Passes the program's error stream through to this one's, and tells when
// the given count of bytes has come.
struct Errors {
    HANDLE pipe;
    unsigned long count;
    HANDLE reached;
};

DWORD WINAPI copy_errors(void* context)
{
    Errors* errors = static_cast<Errors*>(context);
    HANDLE err_out = GetStdHandle(STD_ERROR_HANDLE);
    unsigned long seen = 0;
    char chunk[4096];
    DWORD got = 0;
    for (;;) {
        if (seen >= errors->count)
            SetEvent(errors->reached);
        if (!ReadFile(errors->pipe, chunk, sizeof chunk, &got, nullptr) || got == 0)
            return 0;
        DWORD put = 0;
        WriteFile(err_out, chunk, got, &put, nullptr);
        seen += got;
    }
}

// This probe stays to report, whatever the console is sent.
BOOL WINAPI stay(DWORD)
{
    return TRUE;
}

int fail(const char* what)
{
    std::printf("%s: error %lu\n", what, GetLastError());
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    bool twice = argc == 6 && std::strcmp(argv[1], "c-twice") == 0;
    bool once = argc == 6 && (std::strcmp(argv[1], "c") == 0 || std::strcmp(argv[1], "break") == 0);
    if (!once && !twice) {
        std::printf("usage: ctrl_c_probe c|break|c-twice ARTICLE OUT_FILE|- ERR_BYTES PROGRAM\n");
        return 1;
    }
    DWORD event = std::strcmp(argv[1], "break") == 0 ? CTRL_BREAK_EVENT : CTRL_C_EVENT;
    SetConsoleCtrlHandler(stay, TRUE);

    std::string pipe_name = "\\\\.\\pipe\\quorvel-ctrl-c-" + std::to_string(GetCurrentProcessId());
    Feed feed;
    feed.pipe = CreateNamedPipeA(pipe_name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT,
                                 1, 4096, 4096, 0, nullptr);
    feed.article = CreateFileA(argv[2], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (feed.pipe == INVALID_HANDLE_VALUE || feed.article == INVALID_HANDLE_VALUE)
        return fail("cannot make the article pipe");

    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE out = INVALID_HANDLE_VALUE;
    HANDLE never_read = nullptr;
    if (std::strcmp(argv[3], "-") == 0) {
        if (!CreatePipe(&never_read, &out, &inherit, 1))
            out = INVALID_HANDLE_VALUE;
    } else {
        out = CreateFileA(argv[3], GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    HANDLE err_read = nullptr;
    HANDLE err_write = nullptr;
    if (out == INVALID_HANDLE_VALUE || !CreatePipe(&err_read, &err_write, &inherit, 0))
        return fail("cannot make the program's streams");
    if (never_read != nullptr)
        SetHandleInformation(never_read, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = out;
    startup.hStdError = err_write;
    PROCESS_INFORMATION process = {};
    std::string command = std::string("\"") + argv[5] + "\" " + pipe_name;
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process))
        return fail("cannot start the program");
    CloseHandle(out);
    CloseHandle(err_write);
    CloseHandle(CreateThread(nullptr, 0, feed_article, &feed, 0, nullptr));

    Errors errors = {err_read, std::strtoul(argv[4], nullptr, 10),
                     CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    HANDLE copier = CreateThread(nullptr, 0, copy_errors, &errors, 0, nullptr);
    HANDLE waits[] = {errors.reached, process.hProcess};
    if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
        std::printf("ended before the event\n");
        return 1;
    }
    if (!GenerateConsoleCtrlEvent(event, 0)) {
        TerminateProcess(process.hProcess, 1);
        return fail("cannot send the event");
    }
    // For "c-twice" the event is sent again until the program ends: two
    // events sent back to back can reach it as one under load, and a
    // program that ignores the later ones still never ends.
    DWORD waited = 0;
    const DWORD step = twice ? 250 : 60000;
    while (waited < 60000 && WaitForSingleObject(process.hProcess, step) != WAIT_OBJECT_0) {
        waited += step;
        if (twice)
            GenerateConsoleCtrlEvent(event, 0);
    }
    if (WaitForSingleObject(process.hProcess, 0) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        std::printf("still running a minute after the event\n");
        return 1;
    }
    WaitForSingleObject(copier, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    std::printf("exit code %08lX\n", status);
    return 0;
}
