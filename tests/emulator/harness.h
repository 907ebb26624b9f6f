// SPDX-License-Identifier: MIT
// The assembler side of the unreal-mode test program (harness.S): entry,
// a guard that turns a segment limit fault into a return value, 32-bit
// accesses through each data segment register.  BIOS calls go through the
// DOS programs' own glove box (dos/glove_box.h).
#pragma once

#include <stdint.h>

extern "C" {

// Points the #GP (0Dh) and #SS (0Ch) vectors of the interrupt table at the
// guard's handler; IRQ 5 and IRQ 4, which share them, still reach their old
// handlers.
void install_fault_handlers();
void restore_fault_handlers();

// Calls body(context); returns 0 when it returns, or the vector (0Ch or 0Dh)
// of the fault that stopped it, with the stack and registers as before the
// call.  A fault outside a guarded call ends the test.
int run_guarded(void (*body)(void *), void *context);

// A 32-bit access at a 32-bit offset through one segment register.  The SS
// forms address through EBP, as compiled code does for the stack.
uint32_t read_ds(uint32_t offset);
uint32_t read_es(uint32_t offset);
uint32_t read_fs(uint32_t offset);
uint32_t read_gs(uint32_t offset);
uint32_t read_ss(uint32_t offset);
void write_ds(uint32_t offset, uint32_t value);
void write_es(uint32_t offset, uint32_t value);
void write_fs(uint32_t offset, uint32_t value);
void write_gs(uint32_t offset, uint32_t value);
void write_ss(uint32_t offset, uint32_t value);

// DS, ES, FS, GS, SS and CS, in that order.
enum { SEGMENT_REGISTER_COUNT = 6 };
void read_segment_registers(uint16_t values[SEGMENT_REGISTER_COUNT]);
uint32_t read_eflags();

// Called by the guard's handler for a fault outside run_guarded.
[[noreturn]] void unexpected_fault(uint32_t vector);

}
