// SPDX-License-Identifier: MIT
// Named DOS and BIOS services over the glove box (glove_box.h).
//
// Pointers passed here are near pointers into the program's own segment.
#pragma once

#include <cstddef>
#include <cstdint>

#include "glove_box.h"

// Registers for a call: all zero, DS and ES at the program's segment.
CallRegisters new_registers();
bool carry_set(const CallRegisters& registers);

void call_interrupt(std::uint8_t vector, CallRegisters& registers);
void call_far(std::uint32_t entry, CallRegisters& registers);

// A pointer as a service takes it: its offset in the program's segment, or
// a far address (segment in the high word).  Every such conversion is made
// here, so that a test can stand in for the services and the driver.
std::uint32_t near_offset(const void* pointer);
std::uint32_t far_address(const void* pointer);

// INT 21h.  Handles are DOS file handles; -1 reports a failure.
int dos_open_for_reading(const char* path);
int dos_create(const char* path);
int dos_file_attributes(const char* path);
constexpr int DOS_ATTRIBUTE_DIRECTORY = 0x10;
long dos_read(int handle, void* buffer, std::uint16_t size);
long dos_write(int handle, const void* data, std::uint16_t size);
void dos_close(int handle);
int dos_device_information(int handle);
constexpr int DOS_DEVICE_IS_CHARACTER = 0x80;
bool dos_force_duplicate(int handle, int target);
void dos_set_interrupt_vector(std::uint8_t vector, void (*handler)());
// Far addresses: segment in the high word, offset in the low one.
void dos_set_far_interrupt_vector(std::uint8_t vector, std::uint32_t handler);
std::uint32_t dos_interrupt_vector(std::uint8_t vector);
bool dos_resize_program_memory(std::uint16_t paragraphs);
// DOS's memory blocks, by segment.  dos_allocate gives the new block's
// segment, or 0 with the largest free block's size in largest.
std::uint16_t dos_allocate(std::uint16_t paragraphs, std::uint16_t& largest);
bool dos_free(std::uint16_t segment);
bool dos_resize(std::uint16_t segment, std::uint16_t paragraphs);
// Runs a program with a command tail (at most 126 characters) and waits
// for it; false if it could not be started.
bool dos_execute(const char* program, const char* arguments);
int dos_child_status();
// Ends the program at once; dos_exit (stopping.h) gives back what it holds
// first.
[[noreturn]] void dos_terminate(int status);

// INT 10h.
void bios_set_cursor_type(std::uint8_t start, std::uint8_t end);
struct CursorState {
    std::uint8_t start, end, row, column;
};
CursorState bios_cursor_state(std::uint8_t page);
struct VideoMode {
    std::uint8_t mode, columns, page;
};
VideoMode bios_video_mode();

// INT 2Fh: the XMS driver's far entry point, or 0 when there is none.
std::uint32_t xms_driver_entry();
