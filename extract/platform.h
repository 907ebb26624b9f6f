// What MIRELDOX needs of the operating system: raw file reading, raw writes
// to the two standard handles, and whether standard output is interactive.
#pragma once

#include <cstddef>

constexpr int STANDARD_OUTPUT = 1;
constexpr int STANDARD_ERROR = 2;

// Puts both standard handles into raw mode, where the platform has another.
void platform_setup_streams();

// Opens an existing file for reading raw bytes; -1 if it cannot be opened
// or names a directory.
int platform_open_article(const char* path);

// Reads up to size bytes: the count read, 0 at the end of the file, -1 on a
// read error.
long platform_read(int handle, unsigned char* buffer, std::size_t size);

void platform_close(int handle);

// A WriteFunction for a standard handle; context points at the handle number.
bool platform_write(void* context, const char* data, std::size_t size);

bool platform_is_interactive(int handle);
