// SPDX-License-Identifier: MIT
// Extended memory for the DOS programs: one block from the XMS driver
// (HIMEM.SYS, DOSBox's own, or the one of a virtual-8086 memory manager
// such as EMM386 or JEMMEX), reached only through the driver's "move
// extended memory block" function (0Bh).
//
// The memory model of the DOS programs, told here once:
// - The CPU runs in real mode, or in virtual-8086 mode under a memory
//   manager (EMM386, JEMMEX, a Windows DOS box).  MIRELDOX.COM and the
//   test programs are 386 code (gcc -m16) and need a 386 (crt0.S checks);
//   HIDECUR.COM and SHOWCUR.COM are 8086 code.
// - A .COM program is one segment of at most 64 KiB: CS = DS = ES = SS,
//   the image at offset 100h, then .bss and the stack (com.ld).  Every
//   pointer in the C++ code is a near pointer into it.
// - Memory in another segment (the video memory, the BIOS data area) is
//   only read, through far_read (far_memory.h), named at each call.
// - Extended memory is never addressed by the program: the XMS driver
//   copies between the block and the program's segment.  So the program
//   needs neither the A20 line nor segment limits beyond 64 KiB, and runs
//   alike under HIMEM.SYS alone, under a memory manager, and in DOSBox.
//   MIRELDOX's record buffer is such a block behind a window in its segment
//   (extract/record_buffer_dos.cpp).
//
// A block not given back stays lost until the machine restarts, so it is
// freed on every way out: xms_free, the program's exit, Ctrl-C or
// Ctrl-Break, and a critical error (stopping.h).
#pragma once

#include <cstdint>

// Allocates the program's one block, of size bytes rounded up to whole
// KiB; false when there is no XMS driver, too little free extended memory,
// or a block is held already.
bool xms_allocate(std::uint32_t size);

// Copy size bytes between the block at offset and the program's own
// segment; size must be even, as the driver moves words.  False when the
// driver refuses the move.
bool xms_put(std::uint32_t offset, const void* source, std::uint32_t size);
bool xms_get(std::uint32_t offset, void* destination, std::uint32_t size);

// Gives the block back; nothing happens when none is held.
void xms_free();
