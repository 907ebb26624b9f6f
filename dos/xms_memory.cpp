// SPDX-License-Identifier: MIT
// malloc and free for the DOS programs: one block at a time, from extended
// memory through the XMS driver (HIMEM.SYS or DOSBox's own).
//
// Memory model: the program runs in real mode with DS = ES = SS = its own
// segment.  The block lies above 1 MiB, at a linear address that the
// driver gives when the block is locked; with the A20 line enabled and the
// data segment limits raised to 4 GiB (unreal mode, unreal_mode.h), the
// near pointer (linear address - segment * 16) reaches it like any other.
// Every call through the glove box raises the limits again afterwards,
// since BIOS and driver code may leave them at 64 KiB.
//
// A block not given back stays lost until the machine restarts, so it is
// freed on every way out: free, the program's exit, and Ctrl-C or
// Ctrl-Break (INT 23h).  In virtual-8086 mode (EMM386, a Windows DOS box)
// unreal mode cannot be entered, and malloc gives nothing.

#include <cstdlib>

#include "dos_services.h"
#include "unreal_mode.h"

extern "C" void dos_break_handler();
extern "C" void dos_critical_error_handler();
extern "C" void release_extended_memory();

namespace {

enum : std::uint8_t {
    XMS_LOCAL_ENABLE_A20 = 0x05,
    XMS_LOCAL_DISABLE_A20 = 0x06,
    XMS_ALLOCATE = 0x09,
    XMS_FREE = 0x0A,
    XMS_LOCK = 0x0C,
    XMS_UNLOCK = 0x0D,
};

struct ExtendedBlock {
    std::uint32_t driver;   // the driver's far entry point
    std::uint16_t handle;
    bool allocated;
    bool locked;
    bool a20_enabled;
    char* pointer;
};

ExtendedBlock block;

// An XMS function; true when the driver reports success (AX = 1).
bool xms_call(std::uint8_t function, CallRegisters& registers)
{
    registers.eax = static_cast<std::uint32_t>(function) << 8;
    call_far(block.driver, registers);
    return (registers.eax & 0xFFFF) == 1;
}

bool xms_handle_call(std::uint8_t function)
{
    CallRegisters registers = new_registers();
    registers.edx = block.handle;
    return xms_call(function, registers);
}

void raise_segment_limits()
{
    unreal_mode_enter();
}

}  // namespace

extern "C" void release_extended_memory()
{
    after_system_call = nullptr;
    before_exit = nullptr;
    if (block.a20_enabled) {
        CallRegisters registers = new_registers();
        xms_call(XMS_LOCAL_DISABLE_A20, registers);
    }
    if (block.locked)
        xms_handle_call(XMS_UNLOCK);
    if (block.allocated)
        xms_handle_call(XMS_FREE);
    block = ExtendedBlock{};
}

void* malloc(std::size_t size)
{
    if (block.allocated || size == 0)
        return nullptr;
    std::uint32_t kilobytes = (size + 1023) / 1024;
    if (kilobytes > 0xFFFF)
        return nullptr;
    block.driver = xms_driver_entry();
    if (block.driver == 0 || !unreal_mode_enter())
        return nullptr;

    // The handlers are in place before the block exists; DOS restores the
    // vectors by itself when the program ends.
    dos_set_interrupt_vector(0x23, dos_break_handler);
    dos_set_interrupt_vector(0x24, dos_critical_error_handler);
    before_exit = release_extended_memory;

    CallRegisters registers = new_registers();
    registers.edx = kilobytes;
    if (!xms_call(XMS_ALLOCATE, registers)) {
        release_extended_memory();
        return nullptr;
    }
    block.allocated = true;
    block.handle = static_cast<std::uint16_t>(registers.edx);

    registers = new_registers();
    registers.edx = block.handle;
    if (!xms_call(XMS_LOCK, registers)) {
        release_extended_memory();
        return nullptr;
    }
    block.locked = true;
    std::uint32_t linear = (registers.edx & 0xFFFF) << 16 | (registers.ebx & 0xFFFF);

    registers = new_registers();
    if (!xms_call(XMS_LOCAL_ENABLE_A20, registers)) {
        release_extended_memory();
        return nullptr;
    }
    block.a20_enabled = true;

    after_system_call = raise_segment_limits;
    raise_segment_limits();
    std::uint32_t segment_base = static_cast<std::uint32_t>(program_segment()) * 16;
    block.pointer = reinterpret_cast<char*>(static_cast<std::uintptr_t>(linear - segment_base));
    return block.pointer;
}

void free(void* pointer)
{
    if (pointer != nullptr && pointer == block.pointer)
        release_extended_memory();
}
