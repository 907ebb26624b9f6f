// SPDX-License-Identifier: MIT
#include "dos_services.h"

#include <cstring>

CallRegisters new_registers()
{
    CallRegisters registers;
    std::memset(&registers, 0, sizeof registers);
    registers.ds = registers.es = program_segment();
    return registers;
}

bool carry_set(const CallRegisters& registers)
{
    return (registers.flags & CARRY_FLAG) != 0;
}

void call_interrupt(std::uint8_t vector, CallRegisters& registers)
{
    glove_box_call(vector, 0, &registers);
}

void call_far(std::uint32_t entry, CallRegisters& registers)
{
    glove_box_call(0, entry, &registers);
}

std::uint32_t near_offset(const void* pointer)
{
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

std::uint32_t far_address(const void* pointer)
{
    return static_cast<std::uint32_t>(program_segment()) << 16 | near_offset(pointer);
}

namespace {

constexpr std::uint8_t DOS = 0x21;
constexpr std::uint8_t VIDEO_BIOS = 0x10;
constexpr std::uint8_t MULTIPLEX = 0x2F;

// A DOS call whose result is AX, or -1 when it sets the carry flag.
long dos_result(CallRegisters& registers)
{
    call_interrupt(DOS, registers);
    return carry_set(registers) ? -1 : static_cast<long>(registers.eax & 0xFFFF);
}

long dos_path_call(std::uint16_t function, const char* path)
{
    CallRegisters registers = new_registers();
    registers.eax = function;
    registers.edx = near_offset(path);
    return dos_result(registers);
}

long dos_transfer(std::uint16_t function, int handle, const void* data, std::uint16_t size)
{
    CallRegisters registers = new_registers();
    registers.eax = function;
    registers.ebx = static_cast<std::uint32_t>(handle);
    registers.ecx = size;
    registers.edx = near_offset(data);
    return dos_result(registers);
}

}  // namespace

int dos_open_for_reading(const char* path)
{
    return static_cast<int>(dos_path_call(0x3D00, path));
}

int dos_create(const char* path)
{
    CallRegisters registers = new_registers();
    registers.eax = 0x3C00;
    registers.ecx = 0;  // no attributes: a plain file
    registers.edx = near_offset(path);
    return static_cast<int>(dos_result(registers));
}

int dos_file_attributes(const char* path)
{
    CallRegisters registers = new_registers();
    registers.eax = 0x4300;
    registers.edx = near_offset(path);
    if (dos_result(registers) < 0)
        return -1;
    return static_cast<int>(registers.ecx & 0xFFFF);
}

long dos_read(int handle, void* buffer, std::uint16_t size)
{
    return dos_transfer(0x3F00, handle, buffer, size);
}

long dos_write(int handle, const void* data, std::uint16_t size)
{
    return dos_transfer(0x4000, handle, data, size);
}

void dos_close(int handle)
{
    CallRegisters registers = new_registers();
    registers.eax = 0x3E00;
    registers.ebx = static_cast<std::uint32_t>(handle);
    dos_result(registers);
}

int dos_device_information(int handle)
{
    CallRegisters registers = new_registers();
    registers.eax = 0x4400;
    registers.ebx = static_cast<std::uint32_t>(handle);
    if (dos_result(registers) < 0)
        return -1;
    return static_cast<int>(registers.edx & 0xFFFF);
}

bool dos_force_duplicate(int handle, int target)
{
    CallRegisters registers = new_registers();
    registers.eax = 0x4600;
    registers.ebx = static_cast<std::uint32_t>(handle);
    registers.ecx = static_cast<std::uint32_t>(target);
    return dos_result(registers) >= 0;
}

void dos_set_interrupt_vector(std::uint8_t vector, void (*handler)())
{
    // The handler's segment is the program's, which is also its CS.
    dos_set_far_interrupt_vector(vector, static_cast<std::uint32_t>(program_segment()) << 16 |
                                             near_offset(reinterpret_cast<const void*>(handler)));
}

void dos_set_far_interrupt_vector(std::uint8_t vector, std::uint32_t handler)
{
    CallRegisters registers = new_registers();
    registers.eax = 0x2500u | vector;
    registers.ds = static_cast<std::uint16_t>(handler >> 16);
    registers.edx = handler & 0xFFFF;
    call_interrupt(DOS, registers);
}

std::uint32_t dos_interrupt_vector(std::uint8_t vector)
{
    CallRegisters registers = new_registers();
    registers.eax = 0x3500u | vector;
    call_interrupt(DOS, registers);
    return static_cast<std::uint32_t>(registers.es) << 16 | (registers.ebx & 0xFFFF);
}

bool dos_resize_program_memory(std::uint16_t paragraphs)
{
    // The program's block starts at its program segment prefix.
    return dos_resize(program_segment(), paragraphs);
}

std::uint16_t dos_allocate(std::uint16_t paragraphs, std::uint16_t& largest)
{
    CallRegisters registers = new_registers();
    registers.eax = 0x4800;
    registers.ebx = paragraphs;
    long segment = dos_result(registers);
    largest = static_cast<std::uint16_t>(registers.ebx);
    return segment < 0 ? 0 : static_cast<std::uint16_t>(segment);
}

bool dos_free(std::uint16_t segment)
{
    CallRegisters registers = new_registers();
    registers.eax = 0x4900;
    registers.es = segment;
    return dos_result(registers) >= 0;
}

bool dos_resize(std::uint16_t segment, std::uint16_t paragraphs)
{
    CallRegisters registers = new_registers();
    registers.eax = 0x4A00;
    registers.ebx = paragraphs;
    registers.es = segment;
    return dos_result(registers) >= 0;
}

bool dos_execute(const char* program, const char* arguments)
{
    // The command tail: a length byte, the text, a CR.
    static unsigned char tail[128];
    std::size_t length = std::strlen(arguments);
    if (length > 126)
        length = 126;
    tail[0] = static_cast<unsigned char>(length);
    std::memcpy(tail + 1, arguments, length);
    tail[1 + length] = '\r';

    // The parameter block: environment segment (0: a copy of ours), then
    // far pointers to the tail and to the two FCBs, for which the ones in
    // our own program segment prefix serve.
    static std::uint16_t parameters[7];
    std::uint16_t segment = program_segment();
    parameters[0] = 0;
    parameters[1] = static_cast<std::uint16_t>(near_offset(tail));
    parameters[2] = segment;
    parameters[3] = 0x5C;
    parameters[4] = segment;
    parameters[5] = 0x6C;
    parameters[6] = segment;

    CallRegisters registers = new_registers();
    registers.eax = 0x4B00;
    registers.edx = near_offset(program);
    registers.ebx = near_offset(parameters);
    return dos_result(registers) >= 0;
}

int dos_child_status()
{
    CallRegisters registers = new_registers();
    registers.eax = 0x4D00;
    call_interrupt(DOS, registers);
    return static_cast<int>(registers.eax & 0xFF);
}

void dos_terminate(int status)
{
    CallRegisters registers = new_registers();
    registers.eax = 0x4C00u | (static_cast<unsigned>(status) & 0xFF);
    call_interrupt(DOS, registers);
    for (;;) {
    }
}

void bios_set_cursor_type(std::uint8_t start, std::uint8_t end)
{
    CallRegisters registers = new_registers();
    registers.eax = 0x0100;
    registers.ecx = static_cast<std::uint32_t>(start) << 8 | end;
    call_interrupt(VIDEO_BIOS, registers);
}

CursorState bios_cursor_state(std::uint8_t page)
{
    CallRegisters registers = new_registers();
    registers.eax = 0x0300;
    registers.ebx = static_cast<std::uint32_t>(page) << 8;
    call_interrupt(VIDEO_BIOS, registers);
    return {static_cast<std::uint8_t>(registers.ecx >> 8), static_cast<std::uint8_t>(registers.ecx),
            static_cast<std::uint8_t>(registers.edx >> 8), static_cast<std::uint8_t>(registers.edx)};
}

VideoMode bios_video_mode()
{
    CallRegisters registers = new_registers();
    registers.eax = 0x0F00;
    call_interrupt(VIDEO_BIOS, registers);
    return {static_cast<std::uint8_t>(registers.eax), static_cast<std::uint8_t>(registers.eax >> 8),
            static_cast<std::uint8_t>(registers.ebx >> 8)};
}

std::uint32_t xms_driver_entry()
{
    CallRegisters registers = new_registers();
    registers.eax = 0x4300;
    call_interrupt(MULTIPLEX, registers);
    if ((registers.eax & 0xFF) != 0x80)
        return 0;
    registers = new_registers();
    registers.eax = 0x4310;
    call_interrupt(MULTIPLEX, registers);
    return static_cast<std::uint32_t>(registers.es) << 16 | (registers.ebx & 0xFFFF);
}
