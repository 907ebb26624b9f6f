// SPDX-License-Identifier: MIT
// POSIX file and console services for MIRELDOX.

#include "platform.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

// Without large-file support a 32-bit build refuses files over 2 GiB:
// fstat fails with EOVERFLOW (CMakeLists.txt sets _FILE_OFFSET_BITS=64).
static_assert(sizeof(off_t) >= 8, "the article file's offsets need 64 bits");

namespace {

constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int STOP_SIGNAL_COUNT = sizeof STOP_SIGNALS / sizeof STOP_SIGNALS[0];

volatile std::sig_atomic_t stop_signal = 0;
// Which stop signals are caught here; one ignored from the start stays ignored.
bool caught[STOP_SIGNAL_COUNT];
sigset_t caught_set;

// The article handle when a read from it can wait for ever: a pipe, a FIFO,
// a terminal or a socket.  A regular file or a disc never keeps a read waiting.
int waiting_handle = -1;

void set_default_action(int signal)
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigaction(signal, &action, nullptr);
}

extern "C" void note_stop_signal(int signal)
{
    if (stop_signal == 0)
        stop_signal = signal;
    // Another stop signal while the output is still being written ends the
    // process at once: a reader that never reads must not make it unstoppable.
    for (int i = 0; i < STOP_SIGNAL_COUNT; ++i) {
        if (caught[i])
            set_default_action(STOP_SIGNALS[i]);
    }
}

// Waits until the handle has input or a stop signal has come; false for the
// signal.  The stop signals stay blocked from the test of the flag until
// ppoll lets them in while it waits, so one that comes just before the wait
// cannot be missed.
bool wait_for_input(int handle)
{
    sigset_t before;
    sigprocmask(SIG_BLOCK, &caught_set, &before);
    while (stop_signal == 0) {
        struct pollfd ready = {handle, POLLIN, 0};
        if (ppoll(&ready, 1, nullptr, &before) >= 0 || errno != EINTR)
            break;
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return stop_signal == 0;
}

// Whether a write cut short by a signal goes on.  After a stop signal the
// error stream, only a display, is given up rather than waited on; standard
// output still gets its records.
bool write_goes_on_after_signal(int handle)
{
    return errno == EINTR && !(stop_signal != 0 && handle == STANDARD_ERROR);
}

// Waits until the handle, left non-blocking by whoever made it, takes bytes
// again, as a blocking write would; false if it never will.
bool wait_until_writable(int handle)
{
    struct pollfd ready = {handle, POLLOUT, 0};
    return poll(&ready, 1, -1) >= 0 || write_goes_on_after_signal(handle);
}

}  // namespace

void platform_setup_streams()
{
    // POSIX streams never translate line ends.  A closed pipe and a
    // file-size limit make the write fail (EPIPE, EFBIG) instead of killing
    // the process, so that finished output and the exit status are kept.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

int platform_open_article(const PathChar* path)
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
    if (!S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode))
        waiting_handle = fd;
    return fd;
}

long platform_read(int handle, unsigned char* buffer, std::size_t size)
{
    for (;;) {
        if (handle == waiting_handle && !wait_for_input(handle))
            return -1;
        ssize_t got = read(handle, buffer, size);
        if (got >= 0)
            return static_cast<long>(got);
        // A read cut short by a stop signal ends the input; only another
        // interruption is tried again.
        if (errno != EINTR || stop_signal != 0)
            return -1;
    }
}

void platform_close(int handle)
{
    if (handle == waiting_handle)
        waiting_handle = -1;
    close(handle);
}

bool platform_write(void* context, const char* data, std::size_t size)
{
    int handle = *static_cast<const int*>(context);
    while (size > 0) {
        ssize_t put = write(handle, data, size);
        if (put > 0) {
            data += put;
            size -= static_cast<std::size_t>(put);
            continue;
        }
        // Nothing written and no error: trying again would never end.
        if (put == 0)
            return false;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!wait_until_writable(handle))
                return false;
            continue;
        }
        if (write_goes_on_after_signal(handle))
            continue;
        return false;
    }
    return true;
}

bool platform_is_interactive(int handle)
{
    return isatty(handle) == 1;
}

void platform_catch_stop_signals()
{
    sigemptyset(&caught_set);
    for (int i = 0; i < STOP_SIGNAL_COUNT; ++i) {
        struct sigaction before;
        if (sigaction(STOP_SIGNALS[i], nullptr, &before) != 0 || before.sa_handler == SIG_IGN)
            continue;
        caught[i] = true;
        sigaddset(&caught_set, STOP_SIGNALS[i]);
    }
    for (int i = 0; i < STOP_SIGNAL_COUNT; ++i) {
        if (!caught[i])
            continue;
        // No SA_RESTART: a read that waits on a pipe returns at the signal.
        struct sigaction action = {};
        action.sa_handler = note_stop_signal;
        action.sa_mask = caught_set;
        sigaction(STOP_SIGNALS[i], &action, nullptr);
    }
}

int platform_stop_signal()
{
    return stop_signal;
}

void platform_end_by_signal(int signal)
{
    set_default_action(signal);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(signal);
    _exit(128 + signal);  // not reached: the signal's default action ends the process
}

int main(int argc, char** argv)
{
    return mireldox_main(argc, argv);
}
