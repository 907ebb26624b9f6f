// SPDX-License-Identifier: MIT
// What DISCART needs of the operating system: image files read at an
// offset, raw writes to the standard handles, and files made safely inside
// a folder the user names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A path as the system's start-up hands it to the program: on Windows the
// UTF-16 of the wide command line, opened as it stands, so that no name
// passes through the ANSI code page; elsewhere the bytes given.
#if defined(_WIN32)
using PathChar = wchar_t;
#else
using PathChar = char;
#endif

// The program's one entry (discart/discart.cpp), called by each platform's
// start-up with the arguments as that platform gives them.
int discart_main(int argc, PathChar** argv);

constexpr int STANDARD_OUTPUT = 1;
constexpr int STANDARD_ERROR = 2;

// Puts both standard handles into binary mode, where the platform has
// another, and makes a write to a closed pipe or past a file-size limit
// fail instead of ending the process.
void platform_setup_streams();

// The path as UTF-8, for messages and for matching a path in the image;
// false where it has no UTF-8 form (an unpaired surrogate on Windows),
// text then holding a stand-in for messages.
bool platform_path_text(const PathChar* path, std::string& text);

// An image, sheet or data file opened for reading.  Its size and time of
// change are taken at the open, so that a file that changes while it is
// read is noticed.
struct ImageFile {
    int handle = -1;
    std::uint64_t size = 0;
    std::int64_t changed = 0;    // the time of its last change, in the platform's units
};

enum OpenResult { OPEN_DONE, OPEN_MISSING, OPEN_FAILED };

// Opens an existing regular file or block device; why holds the reason
// (the system's words) when it cannot be opened or is anything else.
OpenResult platform_open_image(const PathChar* path, ImageFile& file, std::string& why);

// Opens the file called name (one name, no folder) in the folder that
// holds sheet_path; folder gets that folder as UTF-8, for a message.
OpenResult platform_open_beside(const PathChar* sheet_path, const std::string& name, ImageFile& file,
                                std::string& folder, std::string& why);

// Reads exactly size bytes at offset; false if they cannot all be read.
bool platform_read_at(const ImageFile& file, std::uint64_t offset, unsigned char* buffer, std::size_t size);

// Whether the file still has the size and time of change it had when opened.
bool platform_unchanged(const ImageFile& file);

void platform_close(ImageFile& file);

// Writes all the bytes to the handle (a standard one or one of
// platform_create_file's); false if they cannot all be written.
bool platform_write(int handle, const unsigned char* data, std::size_t size);

// Why the last platform_write that failed did, in the system's words.
std::string platform_write_error();

// The files of --all-articles go into a folder that the user names, made
// if missing, and into folders under it named after the image's; each is
// written under a temporary name and then renamed into place, so that a
// file that fails is never left under its own name, and a symbolic link or
// another file in the way is replaced, never written through.  A folder in
// the way that is a symbolic link is refused.  Folders are handles of the
// platform's own (a number >= 0).

// Opens the folder path, made if it is missing; -1 with why if it cannot be.
int platform_open_folder(const PathChar* path, std::string& why);

// Whether name can be one step of a path here: never "", "." or "..", nor
// anything the system would read as more than one name or as a device.
bool platform_name_fits(const std::string& name);

// Opens the folder name inside folder, made if it is missing, never
// through a symbolic link; -1 with why if it cannot be.
int platform_enter_folder(int folder, const std::string& name, std::string& why);

void platform_close_folder(int folder);

// Makes a new, empty file inside folder under a temporary name of its own;
// its handle, or -1 with why.
int platform_create_file(int folder, std::string& temporary_name, std::string& why);

// Closes the file made by platform_create_file and gives it the name,
// replacing what held that name; false with why if either fails.
bool platform_finish_file(int folder, int handle, const std::string& temporary_name,
                          const std::string& name, std::string& why);

// Closes and removes a file that failed.
void platform_discard_file(int folder, int handle, const std::string& temporary_name);
