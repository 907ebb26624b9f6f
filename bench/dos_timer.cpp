// SPDX-License-Identifier: MIT
// TIMER.COM: runs a DOS program and writes the emulated time it took, in
// periods of the PC's timer clock (1,193,182 per second), to a file: the
// DOS benchmark's clock (bench/dos_bench.py).  In DOSBox at fixed cycles,
// emulated time follows the cycles run, whatever the host's load.
//
//   TIMER RESULTFILE PROGRAM.COM [ARGUMENTS...]
//
// Channel 0 of the timer is set to count down by one per period (mode 2)
// from 65,536, as often as the BIOS's 18.2 Hz tick, so that the tick count
// and the channel's count together give the time to one period.

#include <cstdint>

#include "dos_services.h"
#include "far_memory.h"
#include "program_memory.h"

namespace {

void out_byte(std::uint16_t port, std::uint8_t value)
{
    asm volatile("outb %0, %1" : : "a"(value), "Nd"(port));
}

std::uint8_t in_byte(std::uint16_t port)
{
    std::uint8_t value;
    asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

std::uint32_t ticks()
{
    std::uint32_t count;
    far_read(0x0040, 0x006C, &count, 4);
    return count;
}

// Periods since midnight, modulo 2^32: whole ticks, and the part of the
// one under way from channel 0's count, read again until no tick falls
// between the two reads.
std::uint32_t now()
{
    for (;;) {
        std::uint32_t before = ticks();
        out_byte(0x43, 0x00);  // latch channel 0
        std::uint32_t low = in_byte(0x40);
        std::uint32_t count = low | std::uint32_t{in_byte(0x40)} << 8;
        if (ticks() == before)
            return before * 65536 + (65536 - (count == 0 ? 65536 : count));
    }
}

void write_number(int file, std::uint32_t number)
{
    char text[12];
    int at = sizeof text;
    text[--at] = '\n';
    text[--at] = '\r';
    do {
        text[--at] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number != 0);
    dos_write(file, text + at, static_cast<std::uint16_t>(sizeof text - at));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 250;
    if (!keep_only_own_memory())
        return 253;
    // Mode 2, both bytes, count 0 (65,536).
    out_byte(0x43, 0x34);
    out_byte(0x40, 0);
    out_byte(0x40, 0);
    static char tail[128];
    join_arguments(argc, argv, 3, tail, sizeof tail);
    std::uint32_t start = now();
    bool started = dos_execute(argv[2], tail);
    std::uint32_t elapsed = now() - start;
    if (!started)
        return 254;
    int file = dos_create(argv[1]);
    if (file < 0)
        return 251;
    write_number(file, elapsed);
    dos_close(file);
    return dos_child_status();
}
