// SPDX-License-Identifier: MIT
// The DOS services of dos/xms_memory.cpp and an XMS driver behind them, in
// plain memory, for the record window's tests on the build machine.
//
// A pointer handed to a service becomes a small number, as a near pointer
// is in the program's segment, and the driver turns it back: the code
// under test builds its requests as it does on DOS.  A move that breaks
// the driver's rules on counts and ranges ends the test program at once,
// since a real driver would refuse it or move other bytes; a handle the
// driver never gave is refused, as a real driver refuses it.

#include "record_window_host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dos_services.h"
#include "stopping.h"

namespace {

constexpr std::uint32_t DRIVER_ENTRY = 0xC800'0010;
constexpr std::uint16_t PROGRAM_SEGMENT = 0x0FF0;

// The driver's move request, as the driver reads it.
struct __attribute__((packed)) MoveRequest {
    std::uint32_t length;
    std::uint16_t source_handle;
    std::uint32_t source_offset;
    std::uint16_t destination_handle;
    std::uint32_t destination_offset;
};

// The pointers handed out as offsets, each at its number less OFFSET_BASE.
constexpr std::uint32_t OFFSET_BASE = 0x100;
const void* pointers[64];
std::size_t next_pointer;

const void* pointer_at(std::uint32_t offset)
{
    if (offset < OFFSET_BASE || offset >= OFFSET_BASE + 64) {
        std::fprintf(stderr, "XMS driver: offset %#lx names no pointer\n", static_cast<unsigned long>(offset));
        std::abort();
    }
    return pointers[offset - OFFSET_BASE];
}

std::vector<char> block;
FakeXmsDriver driver;
std::size_t moves_since_allocation;
std::size_t refused_move = ~std::size_t{0};

void fail(CallRegisters& registers, std::uint8_t error)
{
    registers.eax = 0;
    registers.ebx = error;
}

// One side of a move: the block, by the driver's handle, or the program's
// memory, by a far address.
char* side(std::uint16_t handle, std::uint32_t offset, std::uint32_t length)
{
    if (handle == 0) {
        if (offset >> 16 != PROGRAM_SEGMENT) {
            std::fprintf(stderr, "XMS move from segment %#lx\n", static_cast<unsigned long>(offset >> 16));
            std::abort();
        }
        return static_cast<char*>(const_cast<void*>(pointer_at(offset & 0xFFFF)));
    }
    if (handle != FAKE_XMS_HANDLE || !driver.block_held)
        return nullptr;
    if (length % 2 != 0 || offset > block.size() || length > block.size() - offset) {
        std::fprintf(stderr, "XMS move the driver would refuse: offset %lu, %lu bytes, block of %zu\n",
                     static_cast<unsigned long>(offset), static_cast<unsigned long>(length), block.size());
        std::abort();
    }
    return block.data() + offset;
}

void move(CallRegisters& registers)
{
    MoveRequest request;
    std::memcpy(&request, pointer_at(registers.esi & 0xFFFF), sizeof request);
    char* source = side(request.source_handle, request.source_offset, request.length);
    char* destination = side(request.destination_handle, request.destination_offset, request.length);
    if (source == nullptr || destination == nullptr) {
        ++driver.wrong_handles;
        return fail(registers, source == nullptr ? 0xA3 : 0xA5);
    }
    // A move of nothing: some drivers take it, others refuse it, so the
    // program must never ask for one.
    if (request.length == 0) {
        ++driver.empty_moves;
        return fail(registers, 0xA7);
    }
    if (moves_since_allocation++ == refused_move)
        return fail(registers, 0xA7);
    std::memmove(destination, source, request.length);
    ++driver.moves;
    registers.eax = 1;
}

// What stopping.h keeps for the exit: the release runs when the code under
// test asks for it, as on DOS; nothing here ends the test program.
void (*pending_release)() = nullptr;

}  // namespace

void dos_release_at_exit(void (*release)())
{
    pending_release = release;
}

void dos_release_now()
{
    void (*release)() = pending_release;
    pending_release = nullptr;
    if (release != nullptr)
        release();
}

CallRegisters new_registers()
{
    CallRegisters registers;
    std::memset(&registers, 0, sizeof registers);
    registers.ds = registers.es = PROGRAM_SEGMENT;
    return registers;
}

std::uint32_t near_offset(const void* pointer)
{
    std::size_t slot = next_pointer++ % 64;
    pointers[slot] = pointer;
    return OFFSET_BASE + static_cast<std::uint32_t>(slot);
}

std::uint32_t far_address(const void* pointer)
{
    return std::uint32_t{PROGRAM_SEGMENT} << 16 | near_offset(pointer);
}

std::uint32_t xms_driver_entry()
{
    return DRIVER_ENTRY;
}

// The driver's functions 09h (allocate), 0Ah (free) and 0Bh (move).
void call_far(std::uint32_t entry, CallRegisters& registers)
{
    if (entry != DRIVER_ENTRY) {
        std::fprintf(stderr, "far call to %#lx, not the XMS driver\n", static_cast<unsigned long>(entry));
        std::abort();
    }
    switch ((registers.eax >> 8) & 0xFF) {
    case 0x09:
        if (driver.block_held)
            return fail(registers, 0xA1);
        // Not what the program wrote: bytes it reads back unwritten show.
        block.assign((registers.edx & 0xFFFF) * std::size_t{1024}, '\x7F');
        driver.block_held = true;
        moves_since_allocation = 0;
        registers.eax = 1;
        registers.edx = FAKE_XMS_HANDLE;
        return;
    case 0x0A:
        if ((registers.edx & 0xFFFF) != FAKE_XMS_HANDLE || !driver.block_held) {
            ++driver.wrong_handles;
            return fail(registers, 0xA2);
        }
        block.clear();
        driver.block_held = false;
        ++driver.frees;
        registers.eax = 1;
        return;
    case 0x0B:
        return move(registers);
    default:
        return fail(registers, 0x80);
    }
}

void xms_refuse_move(std::size_t number)
{
    refused_move = number;
}

FakeXmsDriver fake_xms_driver()
{
    return driver;
}
