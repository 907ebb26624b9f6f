// SPDX-License-Identifier: MIT
// Real mode with 4 GiB data segment limits ("unreal mode"), so that plain
// 32-bit offsets reach memory above 1 MiB, such as an XMS block.
#pragma once

extern "C" {

// Raises the limits of DS, ES, FS, GS and SS to 4 GiB and keeps their
// values, so that near pointers go on working.  Returns 0, and changes
// nothing, when the CPU is in virtual-8086 mode (under EMM386 or a Windows
// DOS box), where the switch to protected mode that it needs is not
// allowed; 1 otherwise.
//
// BIOS, DOS and driver code may switch modes itself and leave the limits at
// 64 KiB again, so call this after every such call before memory above
// 64 KiB is touched.
int unreal_mode_enter();

}
