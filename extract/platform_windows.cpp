// SPDX-License-Identifier: MIT
// Windows file and console services for MIRELDOX.  Both standard handles go
// into binary mode, since the CR of each CR LF is written by the program:
// in text mode the C runtime would add another and put out CR CR LF.

#include "platform.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

void platform_setup_streams()
{
    _setmode(STANDARD_OUTPUT, _O_BINARY);
    _setmode(STANDARD_ERROR, _O_BINARY);
}

int platform_open_article(const char* path)
{
    int fd = _open(path, _O_RDONLY | _O_BINARY);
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
    return _read(handle, buffer, static_cast<unsigned>(size));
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

// Ctrl-C and Ctrl-Break keep the console's default handling, which ends the
// process at once; no signal is ever noted here.
void platform_catch_stop_signals() {}

int platform_stop_signal()
{
    return 0;
}

void platform_end_by_signal(int)
{
    ExitProcess(STATUS_CONTROL_C_EXIT);
}
