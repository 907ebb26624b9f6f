// SPDX-License-Identifier: MIT
// The one door from the DOS programs to BIOS, DOS and driver code.
//
// Every interrupt call and every far call into a driver (the XMS entry
// point) from the C++ code goes through glove_box_call with a
// CallRegisters, in the manner of the Linux kernel's real-mode boot code,
// and each service is a short named function over this call
// (dos_services.h).  Interrupt instructions appear elsewhere only in 8086
// code that runs without the C++ runtime: the early exits of crt0.S,
// before the CPU and the memory are known to serve, and the cursor tools,
// cursor/cursor_bios_dos.S, whole programs of two calls.
#pragma once

#include <cstdint>

// The registers going into a call and coming back from it.  The layout is
// known to glove_box.S.
struct CallRegisters {
    std::uint32_t eax, ebx, ecx, edx, esi, edi;
    std::uint16_t es, ds;
    std::uint16_t flags;    // out only: the carry flag is set going in
    std::uint16_t unused;
};

constexpr std::uint16_t CARRY_FLAG = 0x0001;

extern "C" {

// With far_entry 0, issues interrupt vector; otherwise calls the far
// address far_entry (segment in the high word).  The carry flag is set going
// in, so that a service the firmware does not know reads as failed.  SS:SP,
// EBX, ESI, EDI, EBP, DS and ES of the caller are kept.
void glove_box_call(std::uint32_t vector, std::uint32_t far_entry, CallRegisters* registers);

// The segment that DS, ES, SS and CS hold in a .COM program.
std::uint16_t program_segment();

}
