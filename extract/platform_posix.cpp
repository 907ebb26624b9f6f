// POSIX file and console services for MIRELDOX.

#include "platform.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void platform_setup_streams()
{
    // POSIX streams never translate line ends.
}

int platform_open_article(const char* path)
{
    int fd = open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // open() succeeds on a directory, but it holds no bytes to read.
    struct stat info;
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

long platform_read(int handle, unsigned char* buffer, std::size_t size)
{
    for (;;) {
        ssize_t got = read(handle, buffer, size);
        if (got >= 0)
            return static_cast<long>(got);
        if (errno != EINTR)
            return -1;
    }
}

void platform_close(int handle)
{
    close(handle);
}

bool platform_write(void* context, const char* data, std::size_t size)
{
    int handle = *static_cast<const int*>(context);
    while (size > 0) {
        ssize_t put = write(handle, data, size);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

bool platform_is_interactive(int handle)
{
    return isatty(handle) == 1;
}
