// SPDX-License-Identifier: MIT
// DOS file and console services for MIRELDOX, through DOS's handle calls
// (INT 21h), which never translate bytes: the program writes each CR itself.
//
// The record buffer comes from std::malloc, which the DOS runtime serves
// from extended memory (dos/xms_memory.cpp).

#include "platform.h"

#include "dos_services.h"

void platform_setup_streams()
{
    // DOS handles are raw already.
}

int platform_open_article(const char* path)
{
    // DOS opens a directory on some drives (DOSBox's mounted folders):
    // its attributes tell it apart first.
    int attributes = dos_file_attributes(path);
    if (attributes < 0 || (attributes & DOS_ATTRIBUTE_DIRECTORY) != 0)
        return -1;
    return dos_open_for_reading(path);
}

long platform_read(int handle, unsigned char* buffer, std::size_t size)
{
    if (size > 0xFFFF)
        size = 0xFFFF;
    return dos_read(handle, buffer, static_cast<std::uint16_t>(size));
}

void platform_close(int handle)
{
    dos_close(handle);
}

// DOS reports a full disk by writing fewer bytes than asked, without an
// error; a write of 0 bytes would cut the file off, so none is made.
bool platform_write(void* context, const char* data, std::size_t size)
{
    int handle = *static_cast<const int*>(context);
    while (size > 0) {
        std::uint16_t chunk = size > 0x8000 ? 0x8000 : static_cast<std::uint16_t>(size);
        long put = dos_write(handle, data, chunk);
        if (put != chunk)
            return false;
        data += chunk;
        size -= chunk;
    }
    return true;
}

// A character device: the console, but also NUL, AUX or PRN.
bool platform_is_interactive(int handle)
{
    int information = dos_device_information(handle);
    return information >= 0 && (information & DOS_DEVICE_IS_CHARACTER) != 0;
}

// Ctrl-C and Ctrl-Break keep DOS's own handling, which ends the program at
// once (the runtime's INT 23h hook gives the XMS block back first); no stop
// is ever noted here.
void platform_catch_stop_signals() {}

int platform_stop_signal()
{
    return 0;
}

// Not reached, since no stop is noted; DOS gives 0 after a Ctrl-C, too.
void platform_end_by_signal(int)
{
    dos_exit(0);
}
