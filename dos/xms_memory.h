// SPDX-License-Identifier: MIT
// Extended memory for the DOS programs: one block from the XMS driver
// (HIMEM.SYS, DOSBox's own, or the one of a virtual-8086 memory manager
// such as EMM386 or JEMMEX), reached only through the driver's "move
// extended memory block" function (0Bh).
//
// Memory model: the program runs in real mode or in virtual-8086 mode with
// DS = ES = SS = its own segment, and never addresses extended memory
// itself; the driver copies between the block and the program's segment.
// So the program needs neither the A20 line nor segment limits beyond
// 64 KiB, and runs alike under HIMEM.SYS alone, under EMM386 or JEMMEX,
// and in a Windows DOS box.
//
// A block not given back stays lost until the machine restarts, so it is
// freed on every way out: xms_free, the program's exit, Ctrl-C or
// Ctrl-Break (INT 23h), and a critical error, answered "fail" (INT 24h)
// instead of DOS's abort.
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
