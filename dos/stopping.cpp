// SPDX-License-Identifier: MIT
// The ways a DOS program ends: see stopping.h.

#include "stopping.h"

#include <cstdint>

#include "dos_services.h"

extern "C" void dos_break_handler();
extern "C" void dos_stop_handler();
extern "C" void dos_critical_error_handler();
extern "C" volatile std::uint8_t dos_stop_noted;

namespace {

constexpr std::uint8_t BREAK_VECTOR = 0x23;
constexpr std::uint8_t CRITICAL_ERROR_VECTOR = 0x24;

void (*pending_release)() = nullptr;

}  // namespace

void dos_release_now()
{
    void (*release)() = pending_release;
    pending_release = nullptr;
    if (release != nullptr)
        release();
}

void dos_release_at_exit(void (*release)())
{
    // The handlers are in place before there is anything to give back.
    dos_set_interrupt_vector(BREAK_VECTOR, dos_break_handler);
    dos_set_interrupt_vector(CRITICAL_ERROR_VECTOR, dos_critical_error_handler);
    pending_release = release;
}

void dos_note_breaks()
{
    dos_set_interrupt_vector(BREAK_VECTOR, dos_stop_handler);
}

bool dos_break_noted()
{
    return dos_stop_noted != 0;
}

void dos_exit(int status)
{
    dos_release_now();
    dos_terminate(status);
}
