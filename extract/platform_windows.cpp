// SPDX-License-Identifier: MIT
// Windows file and console services for MIRELDOX.  Both standard handles go
// into binary mode, since the CR of each CR LF is written by the program:
// in text mode the C runtime would add another and put out CR CR LF.
//
// The program is linked with -municode: the start-up calls wmain with the
// words of the UTF-16 command line, and the article is opened with _wopen,
// so that no name passes through the ANSI code page.  A name is passed on
// exactly as Windows holds it, an unpaired surrogate included: nothing is
// converted, so nothing can be lost or replaced.

#include "platform.h"

#include <csignal>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace {

// SIGINT for Ctrl-C, SIGBREAK for Ctrl-Break, once one has come.
volatile LONG stop_signal = 0;
// Set while the main thread is in a read of the article, which may wait for
// ever on a pipe or the console; the console's handler runs on a thread of
// its own and cuts such a read short.
volatile LONG reading = 0;
HANDLE main_thread = nullptr;

BOOL WINAPI note_stop_event(DWORD event)
{
    LONG signal = event == CTRL_C_EVENT ? SIGINT : event == CTRL_BREAK_EVENT ? SIGBREAK : 0;
    if (signal == 0)
        return FALSE;
    // Another one while the output is still being written ends the process
    // at once: a reader that never reads must not make it unstoppable.
    if (InterlockedCompareExchange(&stop_signal, signal, 0) != 0)
        TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    // Tried again while the read goes on, since it may not have begun
    // waiting yet; for a second at most, so that a read that cannot be cut
    // short (Wine's on a Unix FIFO) leaves the next event free to end the
    // process.
    for (int tries = 0; tries < 1000 && InterlockedCompareExchange(&reading, 0, 0) != 0; ++tries) {
        CancelSynchronousIo(main_thread);
        Sleep(1);
    }
    return TRUE;
}

}  // namespace

void platform_setup_streams()
{
    _setmode(STANDARD_OUTPUT, _O_BINARY);
    _setmode(STANDARD_ERROR, _O_BINARY);
}

int platform_open_article(const PathChar* path)
{
    int fd = _wopen(path, _O_RDONLY | _O_BINARY);
    if (fd < 0)
        return -1;
    struct _stat64 info;
    if (_fstat64(fd, &info) != 0 || (info.st_mode & _S_IFMT) == _S_IFDIR) {
        _close(fd);
        return -1;
    }
    return fd;
}

long platform_read(int handle, unsigned char* buffer, std::size_t size)
{
    // Marked as reading before the test of the flag, so that an event that
    // comes after the test finds the read to cut short.
    InterlockedExchange(&reading, 1);
    long got = -1;
    if (InterlockedCompareExchange(&stop_signal, 0, 0) == 0)
        got = _read(handle, buffer, static_cast<unsigned>(size));
    InterlockedExchange(&reading, 0);
    return got;
}

void platform_close(int handle)
{
    _close(handle);
}

bool platform_write(void* context, const char* data, std::size_t size)
{
    int handle = *static_cast<const int*>(context);
    while (size > 0) {
        int put = _write(handle, data, static_cast<unsigned>(size));
        if (put <= 0)
            return false;
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

// Interactive means a console: _isatty is also true for the NUL device.
bool platform_is_interactive(int handle)
{
    DWORD mode = 0;
    HANDLE os_handle = reinterpret_cast<HANDLE>(_get_osfhandle(handle));
    return os_handle != INVALID_HANDLE_VALUE && GetConsoleMode(os_handle, &mode) != 0;
}

// A process started with Ctrl-C ignored gets no Ctrl-C here either.
void platform_catch_stop_signals()
{
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &main_thread, 0,
                    FALSE, DUPLICATE_SAME_ACCESS);
    SetConsoleCtrlHandler(note_stop_event, TRUE);
}

int platform_stop_signal()
{
    return static_cast<int>(InterlockedCompareExchange(&stop_signal, 0, 0));
}

// The status that the console's own handling gives a process it ends.
void platform_end_by_signal(int)
{
    ExitProcess(STATUS_CONTROL_C_EXIT);
}

int wmain(int argc, wchar_t** argv)
{
    return mireldox_main(argc, argv);
}
