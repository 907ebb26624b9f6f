// SPDX-License-Identifier: MIT
// Test program for unreal_mode_enter, booted from a floppy image under an
// emulator that enforces real-mode segment limits (bochs).  It shows that a
// 32-bit offset above 1 MiB faults before the call and works after it,
// through each data segment register, that the bytes land at the linear
// address they should (a BIOS copy reads them back), and that the call
// works again after a BIOS service has switched modes itself.
//
// It reports on the emulator's debug port (0E9h), one line per check, then
// "PASS" or "FAIL", and asks the emulator to shut down.

#include <stdint.h>

#include "dos/far_memory.h"
#include "dos/glove_box.h"
#include "dos/unreal_mode.h"
#include "harness.h"

namespace {

const uint16_t debug_port = 0xe9;
const uint16_t shutdown_port = 0x8900;

// Each segment register gets a region of its own above 1 MiB.
const uint32_t region_linear = 0x00200000;
const uint32_t region_spacing = 0x10000;
const uint32_t region_bytes = 8 * 1024;
// How much of each region the BIOS copies back below 1 MiB.
const uint32_t copy_bytes = 512;

struct SegmentAccess {
    const char *name;
    uint32_t (*read)(uint32_t offset);
    void (*write)(uint32_t offset, uint32_t value);
    uint32_t limit_fault;  // the vector of the fault past its limit
};

const SegmentAccess segments[] = {
    {"DS", read_ds, write_ds, 0x0d},
    {"ES", read_es, write_es, 0x0d},
    {"FS", read_fs, write_fs, 0x0d},
    {"GS", read_gs, write_gs, 0x0d},
    {"SS", read_ss, write_ss, 0x0c},
};
const int segment_count = sizeof segments / sizeof segments[0];

bool failed;
// Linear address of this program's segment, which every data segment
// register holds.
uint32_t segment_base;

void out8(uint16_t port, uint8_t value) {
    asm volatile("outb %0, %1" : : "a"(value), "Nd"(port));
}

uint8_t in8(uint16_t port) {
    uint8_t value;
    asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

void print(const char *text) {
    while (*text)
        out8(debug_port, *text++);
}

void print_hex(uint32_t value, int digits) {
    while (digits-- > 0)
        out8(debug_port, "0123456789ABCDEF"[(value >> (digits * 4)) & 15]);
}

void print_fault(uint32_t vector) {
    print("fault ");
    print_hex(vector, 2);
    print("h");
}

uint32_t region_of(int segment) {
    return region_linear + segment * region_spacing;
}

// Depends on the address and on the round, so that a word that reaches the
// wrong place, or is left from an earlier round, does not match.
uint32_t pattern_word(uint32_t linear, uint32_t round) {
    uint32_t x = (linear + round * 0x9e3779b9u) * 0x85ebca6bu;
    return x ^ (x >> 13);
}

uint8_t far_peek(uint16_t segment, uint16_t offset) {
    uint8_t value;
    far_read(segment, offset, &value, 1);
    return value;
}

void far_poke(uint16_t segment, uint16_t offset, uint8_t value) {
    far_write(segment, offset, &value, 1);
}

bool a20_enabled() {
    // 0000:0600 and FFFF:0610 are the same byte while A20 is off.
    uint8_t low = far_peek(0x0000, 0x0600), high = far_peek(0xffff, 0x0610);
    far_poke(0x0000, 0x0600, 0x5a);
    far_poke(0xffff, 0x0610, 0xa5);
    bool enabled = far_peek(0x0000, 0x0600) == 0x5a;
    far_poke(0xffff, 0x0610, high);
    far_poke(0x0000, 0x0600, low);
    return enabled;
}

// Registers for a BIOS call whose pointers are into this program's segment.
CallRegisters bios_registers() {
    CallRegisters registers = {};
    registers.ds = registers.es = program_segment();
    return registers;
}

bool enable_a20() {
    if (a20_enabled())
        return true;
    CallRegisters registers = bios_registers();
    registers.eax = 0x2401;
    glove_box_call(0x15, 0, &registers);
    if (a20_enabled())
        return true;
    // The fast A20 gate; bit 0 would reset the machine.
    out8(0x92, (in8(0x92) | 0x02) & ~0x01);
    return a20_enabled();
}

struct Probe {
    const SegmentAccess *segment;
    uint32_t linear;
    uint32_t round;
    // The first word that read back wrong, if any.
    bool mismatch;
    uint32_t mismatch_linear, read, expected;
};

void read_one_word(void *context) {
    Probe *probe = static_cast<Probe *>(context);
    probe->segment->read(probe->linear - segment_base);
}

void write_and_read_back(void *context) {
    Probe *probe = static_cast<Probe *>(context);
    uint32_t offset = probe->linear - segment_base;
    for (uint32_t i = 0; i < region_bytes; i += 4)
        probe->segment->write(offset + i, pattern_word(probe->linear + i, probe->round));
    for (uint32_t i = 0; i < region_bytes; i += 4) {
        uint32_t read = probe->segment->read(offset + i);
        uint32_t expected = pattern_word(probe->linear + i, probe->round);
        if (read != expected) {
            probe->mismatch = true;
            probe->mismatch_linear = probe->linear + i;
            probe->read = read;
            probe->expected = expected;
            return;
        }
    }
}

void fail() {
    failed = true;
}

void print_stage(const char *stage, const SegmentAccess &segment) {
    print(stage);
    print(": ");
    print(segment.name);
    print(" ");
}

// Reads one word above 1 MiB; returns the vector of the fault, or 0.
uint32_t probe_limit(const SegmentAccess &segment) {
    Probe probe = {&segment, region_linear, 0, false, 0, 0, 0};
    return run_guarded(read_one_word, &probe);
}

// Before unreal mode every segment register must fault past 64 KiB.
void expect_faults(const char *stage) {
    for (const SegmentAccess &segment : segments) {
        uint32_t vector = probe_limit(segment);
        print_stage(stage, segment);
        if (vector == 0) {
            print("no fault");
            fail();
        } else {
            print_fault(vector);
            if (vector != segment.limit_fault)
                fail();
        }
        print("\n");
    }
}

// Which limits a BIOS service has put back to 64 KiB: what it does is up to
// the BIOS, so this only reports.  It shows that the entry after it has
// work to do.
void report_limits(const char *stage) {
    for (const SegmentAccess &segment : segments) {
        uint32_t vector = probe_limit(segment);
        print_stage(stage, segment);
        if (vector == 0)
            print("ok");
        else
            print_fault(vector);
        print("\n");
    }
}

// In unreal mode every segment register reaches its region above 1 MiB.
void expect_access(const char *stage, uint32_t round) {
    for (int s = 0; s < segment_count; ++s) {
        Probe probe = {&segments[s], region_of(s), round, false, 0, 0, 0};
        uint32_t vector = run_guarded(write_and_read_back, &probe);
        print_stage(stage, segments[s]);
        if (vector != 0) {
            print_fault(vector);
            fail();
        } else if (probe.mismatch) {
            print("read ");
            print_hex(probe.read, 8);
            print(" at ");
            print_hex(probe.mismatch_linear, 8);
            print(", wrote ");
            print_hex(probe.expected, 8);
            fail();
        } else {
            print("ok");
        }
        print("\n");
    }
}

void expect_enter(const char *stage) {
    uint16_t before[SEGMENT_REGISTER_COUNT], after[SEGMENT_REGISTER_COUNT];
    read_segment_registers(before);
    uint32_t flags_before = read_eflags();
    int entered = unreal_mode_enter();
    uint32_t flags_after = read_eflags();
    read_segment_registers(after);
    print(stage);
    print(": unreal_mode_enter returned ");
    print_hex(entered, 1);
    if (entered != 1)
        fail();
    for (int i = 0; i < SEGMENT_REGISTER_COUNT; ++i) {
        if (before[i] != after[i]) {
            print(", changed a segment register");
            fail();
            break;
        }
    }
    const uint32_t interrupt_flag = 0x200;
    if ((flags_before ^ flags_after) & interrupt_flag) {
        print(", changed the interrupt flag");
        fail();
    }
    print("\n");
}

// Has the BIOS copy each region's first bytes below 1 MiB (INT 15h AH=87h,
// which runs in protected mode), to show that the words written through
// each segment register are at the linear address meant.
void expect_bios_copies(uint32_t round) {
    static uint32_t copy[copy_bytes / 4];
    for (int s = 0; s < segment_count; ++s) {
        uint32_t source = region_of(s), target = segment_base + uint32_t(uintptr_t(copy));
        // Dummy, GDT, source, target, BIOS code, BIOS stack: the BIOS fills
        // all but the two data descriptors.
        uint8_t table[48] = {};
        for (int d = 0; d < 2; ++d) {
            uint8_t *descriptor = table + 16 + d * 8;
            uint32_t base = d == 0 ? source : target;
            descriptor[0] = 0xff;
            descriptor[1] = 0xff;
            descriptor[2] = base;
            descriptor[3] = base >> 8;
            descriptor[4] = base >> 16;
            descriptor[5] = 0x93;
            descriptor[7] = base >> 24;
        }
        for (uint32_t &word : copy)
            word = 0;
        CallRegisters registers = bios_registers();
        registers.eax = 0x8700;
        registers.ecx = copy_bytes / 2;
        registers.esi = uint32_t(uintptr_t(table));
        glove_box_call(0x15, 0, &registers);
        print("BIOS copy of ");
        print_hex(source, 8);
        print(": ");
        if ((registers.flags & CARRY_FLAG) || (registers.eax & 0xff00)) {
            print("failed, AH=");
            print_hex(registers.eax >> 8, 2);
            fail();
        } else {
            uint32_t i = 0;
            while (i < copy_bytes / 4 && copy[i] == pattern_word(source + i * 4, round))
                ++i;
            if (i < copy_bytes / 4) {
                print("differs at ");
                print_hex(source + i * 4, 8);
                fail();
            } else {
                print("what ");
                print(segments[s].name);
                print(" wrote");
            }
        }
        print("\n");
    }
}

}  // namespace

extern "C" [[noreturn]] void power_off() {
    // Bochs ends when this word is written to its shutdown port; anything
    // else just halts.
    for (const char *c = "Shutdown"; *c; ++c)
        out8(shutdown_port, *c);
    for (;;)
        asm volatile("cli; hlt");
}

extern "C" void unexpected_fault(uint32_t vector) {
    print("unexpected ");
    print_fault(vector);
    print("\nFAIL\n");
    power_off();
}

extern "C" void test_main() {
    uint16_t registers[SEGMENT_REGISTER_COUNT];
    read_segment_registers(registers);
    segment_base = uint32_t(registers[5]) << 4;
    print("unreal mode test\n");

    bool a20 = enable_a20();
    print(a20 ? "A20 on\n" : "A20 cannot be enabled\nFAIL\n");
    if (!a20)
        return;
    install_fault_handlers();

    expect_faults("before unreal mode");
    expect_enter("first entry");
    expect_access("after unreal mode", 1);
    expect_bios_copies(1);
    // The BIOS copy has switched to protected mode and back; enter again.
    report_limits("after the BIOS copies");
    expect_enter("second entry");
    expect_access("after entering again", 2);

    restore_fault_handlers();
    print(failed ? "FAIL\n" : "PASS\n");
}
