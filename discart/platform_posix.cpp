// SPDX-License-Identifier: MIT
// POSIX file services for DISCART.

#include "platform.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

static_assert(sizeof(off_t) >= 8, "an image's offsets need 64 bits");

namespace {

std::int64_t change_time(const struct stat& info)
{
    return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

std::string system_words(int error) { return std::strerror(error); }

int write_errno = 0;

// The file being written under its temporary name, for the stop signals:
// an interrupt, a termination or a hangup removes it before the process
// ends as that signal would, so that nothing half-written is left in the
// folder.  The files already renamed into place stay.
volatile std::sig_atomic_t temporary_folder = -1;
char temporary_path[64];

extern "C" void remove_temporary_and_stop(int signal)
{
    if (temporary_folder >= 0)
        unlinkat(temporary_folder, temporary_path, 0);
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigaction(signal, &action, nullptr);
    raise(signal);
}

void catch_stop_signals()
{
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction before;
        // A signal ignored from the start stays ignored.
        if (sigaction(signal, nullptr, &before) != 0 || before.sa_handler == SIG_IGN)
            continue;
        struct sigaction action = {};
        action.sa_handler = remove_temporary_and_stop;
        sigfillset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
}

OpenResult open_at(int folder, const char* path, ImageFile& file, std::string& why)
{
    int fd = openat(folder, path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        why = system_words(errno);
        return errno == ENOENT ? OPEN_MISSING : OPEN_FAILED;
    }
    struct stat info;
    if (fstat(fd, &info) != 0) {
        why = system_words(errno);
        close(fd);
        return OPEN_FAILED;
    }
    file.handle = fd;
    file.changed = change_time(info);
    if (S_ISREG(info.st_mode)) {
        file.size = static_cast<std::uint64_t>(info.st_size);
        return OPEN_DONE;
    }
    // A block device (a disc in its drive) tells its size by its end.
    off_t end = S_ISBLK(info.st_mode) ? lseek(fd, 0, SEEK_END) : -1;
    if (end >= 0) {
        file.size = static_cast<std::uint64_t>(end);
        return OPEN_DONE;
    }
    why = S_ISDIR(info.st_mode) ? "it is a folder" : "it is not a file that can be read at any place";
    close(fd);
    file.handle = -1;
    return OPEN_FAILED;
}

}  // namespace

void platform_setup_streams()
{
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

bool platform_path_text(const PathChar* path, std::string& text)
{
    text = path;
    return true;
}

OpenResult platform_open_image(const PathChar* path, ImageFile& file, std::string& why)
{
    return open_at(AT_FDCWD, path, file, why);
}

OpenResult platform_open_beside(const PathChar* sheet_path, const std::string& name, ImageFile& file,
                                std::string& folder, std::string& why)
{
    std::string path = sheet_path;
    std::size_t slash = path.rfind('/');
    folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    return open_at(AT_FDCWD, (folder + "/" + name).c_str(), file, why);
}

bool platform_read_at(const ImageFile& file, std::uint64_t offset, unsigned char* buffer, std::size_t size)
{
    while (size > 0) {
        ssize_t got = pread(file.handle, buffer, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        // The end of the file before the bytes asked for: it has shrunk.
        if (got <= 0)
            return false;
        buffer += got;
        offset += static_cast<std::uint64_t>(got);
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

bool platform_unchanged(const ImageFile& file)
{
    struct stat info;
    if (fstat(file.handle, &info) != 0 || change_time(info) != file.changed)
        return false;
    return !S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_size) == file.size;
}

void platform_close(ImageFile& file)
{
    if (file.handle >= 0)
        close(file.handle);
    file.handle = -1;
}

bool platform_write(int handle, const unsigned char* data, std::size_t size)
{
    while (size > 0) {
        ssize_t put = write(handle, data, size);
        if (put > 0) {
            data += put;
            size -= static_cast<std::size_t>(put);
        } else if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A handle left non-blocking by whoever made it is waited on,
            // as a blocking write would wait.
            struct pollfd ready = {handle, POLLOUT, 0};
            if (poll(&ready, 1, -1) < 0 && errno != EINTR)
                return false;
        } else if (put == 0 || errno != EINTR) {
            // A full disk, a closed pipe (EPIPE, SIGPIPE being ignored), a
            // file-size limit, or nothing written and no error.
            write_errno = put == 0 ? EIO : errno;
            return false;
        }
    }
    return true;
}

std::string platform_write_error()
{
    return system_words(write_errno);
}

int platform_open_folder(const PathChar* path, std::string& why)
{
    catch_stop_signals();
    if (mkdir(path, 0777) != 0 && errno != EEXIST) {
        why = system_words(errno);
        return -1;
    }
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        why = system_words(errno);
    return fd;
}

bool platform_name_fits(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

int platform_enter_folder(int folder, const std::string& name, std::string& why)
{
    if (mkdirat(folder, name.c_str(), 0777) != 0 && errno != EEXIST) {
        why = system_words(errno);
        return -1;
    }
    int fd = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0)
        return fd;
    why = system_words(errno);
    struct stat info;
    if ((errno == ENOTDIR || errno == ELOOP) && fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
        why = S_ISLNK(info.st_mode) ? "a link stands in its place" : "a file stands in its place";
    return -1;
}

void platform_close_folder(int folder)
{
    close(folder);
}

int platform_create_file(int folder, std::string& temporary_name, std::string& why)
{
    static unsigned made = 0;
    // The stop signals wait while the file is made and marked as ours, so
    // that none can come between the two and leave it behind.
    sigset_t stops, before;
    sigemptyset(&stops);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&stops, signal);
    sigprocmask(SIG_BLOCK, &stops, &before);
    int fd = -1;
    for (int tries = 0; tries < 100; ++tries) {
        temporary_name = ".discart-" + std::to_string(getpid()) + "-" + std::to_string(made++) + ".part";
        std::snprintf(temporary_path, sizeof temporary_path, "%s", temporary_name.c_str());
        fd = openat(folder, temporary_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        // Marked only once it is ours: a name that another file held is
        // never removed.
        if (fd >= 0) {
            temporary_folder = folder;
            break;
        }
        if (errno != EEXIST)
            break;
    }
    int error = errno;
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (fd < 0)
        why = system_words(error);
    return fd;
}

bool platform_finish_file(int folder, int handle, const std::string& temporary_name, const std::string& name,
                          std::string& why)
{
    // close reports the last write's failure on some file systems (NFS).
    bool closed = close(handle) == 0;
    bool renamed = closed && renameat(folder, temporary_name.c_str(), folder, name.c_str()) == 0;
    if (!renamed) {
        why = system_words(errno);
        unlinkat(folder, temporary_name.c_str(), 0);
    }
    temporary_folder = -1;
    return renamed;
}

void platform_discard_file(int folder, int handle, const std::string& temporary_name)
{
    close(handle);
    unlinkat(folder, temporary_name.c_str(), 0);
    temporary_folder = -1;
}

int main(int argc, char** argv)
{
    return discart_main(argc, argv);
}
