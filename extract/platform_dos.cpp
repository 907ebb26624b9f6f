// SPDX-License-Identifier: MIT
// DOS file and console services for MIRELDOX, through DOS's handle calls
// (INT 21h), which never translate bytes: the program writes each CR itself.
//
// The record buffer is in extended memory (record_buffer_dos.cpp).

#include "platform.h"

#include "dos_services.h"
#include "stopping.h"

void platform_setup_streams()
{
    // DOS handles are raw already.
}

int platform_open_article(const PathChar* path)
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

// Ctrl-C and Ctrl-Break are DOS's stop signals.  From the read loop on,
// the first one is only noted (dos/stopping.h), so that the records
// finished so far are written before the program ends.

// The status that a POSIX shell shows for an interrupt, so that a batch
// file sees the same status from every build.
constexpr int EXIT_INTERRUPTED = 130;
// What platform_stop_signal reports for a Ctrl-C: its interrupt's number.
constexpr int DOS_BREAK = 0x23;

void platform_catch_stop_signals()
{
    dos_note_breaks();
}

int platform_stop_signal()
{
    return dos_break_noted() ? DOS_BREAK : 0;
}

// The record buffer has been given back by then.
void platform_end_by_signal(int)
{
    dos_exit(EXIT_INTERRUPTED);
}

// Called by the start-up (dos/start.cpp) with the words of the command tail.
int main(int argc, char** argv)
{
    return mireldox_main(argc, argv);
}
