// SPDX-License-Identifier: MIT
// Windows file services for DISCART.  Both standard handles go into binary
// mode, so that a file's bytes and the listing's line feeds pass untouched.
//
// The program is linked with -municode: the start-up calls wmain with the
// words of the UTF-16 command line, and every file is opened with the wide
// API, so that no name passes through the ANSI code page, where a character
// it lacks would become a look-alike ("best fit") that may name another
// file.  Names from an image or a sheet, UTF-8, are made UTF-16 here.

#include "platform.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <vector>
#include <windows.h>

namespace {

int write_errno = 0;

// The folders of --all-articles: a handle is an index here.
std::vector<std::wstring> folders;

std::string system_words(int error) { return std::strerror(error); }

bool to_utf16(const std::string& text, std::wstring& wide)
{
    wide.clear();
    if (text.empty())
        return true;
    int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                    nullptr, 0);
    if (units <= 0)
        return false;
    wide.resize(static_cast<std::size_t>(units));
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), &wide[0], units);
    return true;
}

bool to_utf8(const std::wstring& wide, std::string& text, DWORD flags)
{
    text.clear();
    if (wide.empty())
        return true;
    int bytes = WideCharToMultiByte(CP_UTF8, flags, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                    nullptr, nullptr);
    if (bytes <= 0)
        return false;
    text.resize(static_cast<std::size_t>(bytes));
    WideCharToMultiByte(CP_UTF8, flags, wide.data(), static_cast<int>(wide.size()), &text[0], bytes, nullptr,
                        nullptr);
    return true;
}

OpenResult open_wide(const wchar_t* path, ImageFile& file, std::string& why)
{
    int fd = _wopen(path, _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        int error = errno;
        // Windows opens no folder as a file, and says only "permission denied".
        DWORD attributes = GetFileAttributesW(path);
        bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
        why = folder ? "it is a folder" : system_words(error);
        return error == ENOENT ? OPEN_MISSING : OPEN_FAILED;
    }
    struct _stat64 info;
    if (_fstat64(fd, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) {
        why = (info.st_mode & _S_IFMT) == _S_IFDIR ? "it is a folder" : "it is not a file that can be read at any place";
        _close(fd);
        return OPEN_FAILED;
    }
    file.handle = fd;
    file.size = static_cast<std::uint64_t>(info.st_size);
    file.changed = static_cast<std::int64_t>(info.st_mtime);
    return OPEN_DONE;
}

}  // namespace

void platform_setup_streams()
{
    _setmode(STANDARD_OUTPUT, _O_BINARY);
    _setmode(STANDARD_ERROR, _O_BINARY);
}

bool platform_path_text(const PathChar* path, std::string& text)
{
    if (to_utf8(path, text, WC_ERR_INVALID_CHARS))
        return true;
    // An unpaired surrogate: U+FFFD stands for it in a message.
    to_utf8(path, text, 0);
    return false;
}

OpenResult platform_open_image(const PathChar* path, ImageFile& file, std::string& why)
{
    return open_wide(path, file, why);
}

OpenResult platform_open_beside(const PathChar* sheet_path, const std::string& name, ImageFile& file,
                                std::string& folder, std::string& why)
{
    std::wstring path = sheet_path;
    std::size_t end = path.find_last_of(L"\\/:");
    std::wstring wide_folder = end == std::wstring::npos ? L"" : path.substr(0, end + 1);
    platform_path_text(wide_folder.empty() ? L"." : wide_folder.c_str(), folder);
    if (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
    std::wstring wide_name;
    if (!to_utf16(name, wide_name)) {
        why = "its name is not UTF-8";
        return OPEN_FAILED;
    }
    return open_wide((wide_folder + wide_name).c_str(), file, why);
}

bool platform_read_at(const ImageFile& file, std::uint64_t offset, unsigned char* buffer, std::size_t size)
{
    if (_lseeki64(file.handle, static_cast<__int64>(offset), SEEK_SET) < 0)
        return false;
    while (size > 0) {
        int got = _read(file.handle, buffer, static_cast<unsigned>(size < (1u << 30) ? size : (1u << 30)));
        if (got <= 0)
            return false;
        buffer += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

bool platform_unchanged(const ImageFile& file)
{
    struct _stat64 info;
    return _fstat64(file.handle, &info) == 0 && static_cast<std::uint64_t>(info.st_size) == file.size &&
           static_cast<std::int64_t>(info.st_mtime) == file.changed;
}

void platform_close(ImageFile& file)
{
    if (file.handle >= 0)
        _close(file.handle);
    file.handle = -1;
}

// Written with WriteFile, not the C runtime's _write, which calls a pipe
// whose reader has gone EINVAL: the system's own error tells that and a
// full disk apart.  The handle is binary, so nothing is lost by going round
// the runtime.
bool platform_write(int handle, const unsigned char* data, std::size_t size)
{
    HANDLE os_handle = reinterpret_cast<HANDLE>(_get_osfhandle(handle));
    while (size > 0) {
        DWORD put = 0;
        DWORD chunk = static_cast<DWORD>(size < (1u << 30) ? size : (1u << 30));
        if (os_handle == INVALID_HANDLE_VALUE || !WriteFile(os_handle, data, chunk, &put, nullptr) || put == 0) {
            DWORD error = os_handle == INVALID_HANDLE_VALUE ? ERROR_INVALID_HANDLE : GetLastError();
            write_errno = error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA || error == ERROR_PIPE_NOT_CONNECTED ? EPIPE
                        : error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ? ENOSPC : EIO;
            return false;
        }
        data += put;
        size -= put;
    }
    return true;
}

std::string platform_write_error()
{
    return system_words(write_errno);
}

int platform_open_folder(const PathChar* path, std::string& why)
{
    if (_wmkdir(path) != 0 && errno != EEXIST) {
        why = system_words(errno);
        return -1;
    }
    DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        why = "it is not a folder";
        return -1;
    }
    folders.push_back(path);
    return static_cast<int>(folders.size() - 1);
}

// A name Windows holds as one file: none of its reserved characters, no
// control character, no dot or blank at the end (which Windows drops),
// and no device name (CON, NUL.ART, COM1.TXT), which opens the device.
bool platform_name_fits(const std::string& name)
{
    if (name.empty() || name == "." || name == ".." || name.back() == '.' || name.back() == ' ')
        return false;
    for (unsigned char c : name) {
        if (c < 0x20 || std::strchr("<>:\"/\\|?*", c) != nullptr)
            return false;
    }
    std::string stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ')
        stem.pop_back();
    for (char& c : stem)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    static const char* const devices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* device : devices) {
        if (stem == device)
            return false;
    }
    return !(stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
             stem[3] >= '0' && stem[3] <= '9');
}

int platform_enter_folder(int folder, const std::string& name, std::string& why)
{
    std::wstring wide_name;
    if (!to_utf16(name, wide_name)) {
        why = "its name is not UTF-8";
        return -1;
    }
    std::wstring path = folders[static_cast<std::size_t>(folder)] + L"\\" + wide_name;
    if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        why = "the system refuses to make it";
        return -1;
    }
    // A junction or a symbolic link to a folder would lead out of the folder.
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        why = attributes & FILE_ATTRIBUTE_REPARSE_POINT ? "a link stands in its place" : "a file stands in its place";
        return -1;
    }
    folders.push_back(path);
    return static_cast<int>(folders.size() - 1);
}

void platform_close_folder(int) {}

int platform_create_file(int folder, std::string& temporary_name, std::string& why)
{
    static unsigned made = 0;
    for (int tries = 0; tries < 100; ++tries) {
        temporary_name = ".discart-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(made++) + ".part";
        std::wstring wide_name;
        to_utf16(temporary_name, wide_name);
        std::wstring path = folders[static_cast<std::size_t>(folder)] + L"\\" + wide_name;
        int fd = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            break;
    }
    why = system_words(errno);
    return -1;
}

bool platform_finish_file(int folder, int handle, const std::string& temporary_name, const std::string& name,
                          std::string& why)
{
    std::wstring wide_temporary, wide_name;
    to_utf16(temporary_name, wide_temporary);
    const std::wstring& where = folders[static_cast<std::size_t>(folder)];
    std::wstring temporary = where + L"\\" + wide_temporary;
    bool closed = _close(handle) == 0;
    if (!closed)
        why = system_words(errno);
    // MoveFileEx replaces a link that holds the name, never its target.
    if (closed && to_utf16(name, wide_name) &&
        MoveFileExW(temporary.c_str(), (where + L"\\" + wide_name).c_str(), MOVEFILE_REPLACE_EXISTING))
        return true;
    if (closed)
        why = "the system refuses to give it its name";
    _wunlink(temporary.c_str());
    return false;
}

void platform_discard_file(int folder, int handle, const std::string& temporary_name)
{
    std::wstring wide_temporary;
    to_utf16(temporary_name, wide_temporary);
    _close(handle);
    _wunlink((folders[static_cast<std::size_t>(folder)] + L"\\" + wide_temporary).c_str());
}

int wmain(int argc, wchar_t** argv)
{
    return discart_main(argc, argv);
}
