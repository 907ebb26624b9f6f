// SPDX-License-Identifier: MIT
// ctrl_c_probe EVENT ARTICLE OUT_FILE ERR_BYTES PROGRAM: runs the program
// in this console on a named pipe that it feeds with the bytes of the file
// ARTICLE and then keeps open, with standard output on OUT_FILE and the
// error stream passed through to this one's.  Once the program has written
// ERR_BYTES bytes to its error stream, the probe presses Ctrl-C (EVENT "c")
// or Ctrl-Break ("break") on the console, and prints how the program ended:
// "exit code XXXXXXXX" in hex.  So a test can stop the program at a known
// point of its input while it waits in a read, as a user's Ctrl-C would.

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
    if (argc != 6 || (std::strcmp(argv[1], "c") != 0 && std::strcmp(argv[1], "break") != 0)) {
        std::printf("usage: ctrl_c_probe c|break ARTICLE OUT_FILE ERR_BYTES PROGRAM\n");
        return 1;
    }
    DWORD event = std::strcmp(argv[1], "c") == 0 ? CTRL_C_EVENT : CTRL_BREAK_EVENT;
    unsigned long err_bytes = std::strtoul(argv[4], nullptr, 10);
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
    HANDLE out = CreateFileA(argv[3], GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE err_read = nullptr;
    HANDLE err_write = nullptr;
    if (out == INVALID_HANDLE_VALUE || !CreatePipe(&err_read, &err_write, &inherit, 0))
        return fail("cannot make the program's streams");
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

    HANDLE err_out = GetStdHandle(STD_ERROR_HANDLE);
    unsigned long seen = 0;
    bool sent = false;
    char chunk[4096];
    DWORD got = 0;
    for (;;) {
        if (!sent && seen >= err_bytes) {
            if (!GenerateConsoleCtrlEvent(event, 0)) {
                TerminateProcess(process.hProcess, 1);
                return fail("cannot send the event");
            }
            sent = true;
        }
        if (!ReadFile(err_read, chunk, sizeof chunk, &got, nullptr) || got == 0)
            break;
        DWORD put = 0;
        WriteFile(err_out, chunk, got, &put, nullptr);
        seen += got;
    }
    if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        std::printf("still running a minute after the event\n");
        return 1;
    }
    if (!sent) {
        std::printf("ended before the event\n");
        return 1;
    }
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    std::printf("exit code %08lX\n", status);
    return 0;
}
