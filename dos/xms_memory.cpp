// SPDX-License-Identifier: MIT
// The XMS block of the DOS programs: see xms_memory.h.

#include "xms_memory.h"

#include "dos_services.h"
#include "stopping.h"

namespace {

enum : std::uint8_t {
    XMS_ALLOCATE = 0x09,
    XMS_FREE = 0x0A,
    XMS_MOVE = 0x0B,
};

// The driver's description of a move.  Handle 0 stands for conventional
// memory, whose offset is then a far address (segment in the high word).
struct __attribute__((packed)) XmsMove {
    std::uint32_t length;
    std::uint16_t source_handle;
    std::uint32_t source_offset;
    std::uint16_t destination_handle;
    std::uint32_t destination_offset;
};
static_assert(sizeof(XmsMove) == 16, "the layout of the XMS move structure");

struct ExtendedBlock {
    std::uint32_t driver;   // the driver's far entry point
    std::uint16_t handle;
    bool allocated;
};

ExtendedBlock block;

// An XMS function; true when the driver reports success (AX = 1).
bool xms_call(std::uint8_t function, CallRegisters& registers)
{
    registers.eax = static_cast<std::uint32_t>(function) << 8;
    call_far(block.driver, registers);
    return (registers.eax & 0xFFFF) == 1;
}

bool xms_move(const XmsMove& move)
{
    if (!block.allocated)
        return false;
    CallRegisters registers = new_registers();
    // DS:SI, DS being the program's segment, which also holds the stack.
    registers.esi = near_offset(&move);
    return xms_call(XMS_MOVE, registers);
}

// Registered with dos_release_at_exit, so that it also runs at the exit
// and at a Ctrl-C that ends the program.
void release_extended_memory()
{
    if (block.allocated) {
        CallRegisters registers = new_registers();
        registers.edx = block.handle;
        xms_call(XMS_FREE, registers);
    }
    block = ExtendedBlock{};
}

}  // namespace

bool xms_allocate(std::uint32_t size)
{
    std::uint32_t kilobytes = (size + 1023) / 1024;
    if (block.allocated || kilobytes == 0 || kilobytes > 0xFFFF)
        return false;
    block.driver = xms_driver_entry();
    if (block.driver == 0)
        return false;

    // Registered before the block exists, so that no way out can leave it
    // held.
    dos_release_at_exit(release_extended_memory);

    CallRegisters registers = new_registers();
    registers.edx = kilobytes;
    if (!xms_call(XMS_ALLOCATE, registers)) {
        dos_release_now();
        return false;
    }
    block.handle = static_cast<std::uint16_t>(registers.edx);
    block.allocated = true;
    return true;
}

bool xms_put(std::uint32_t offset, const void* source, std::uint32_t size)
{
    XmsMove move = {size, 0, far_address(source), block.handle, offset};
    return xms_move(move);
}

bool xms_get(std::uint32_t offset, void* destination, std::uint32_t size)
{
    XmsMove move = {size, block.handle, offset, 0, far_address(destination)};
    return xms_move(move);
}

void xms_free()
{
    dos_release_now();
}
