#!/bin/sh
# SPDX-License-Identifier: MIT
# Boots a test program for dos/unreal_mode.S under bochs, which enforces
# real-mode segment limits (DOSBox does not), and checks its report on the
# debug port to the byte: offsets above 1 MiB fault before unreal_mode_enter
# and reach memory after it, through DS, ES, FS, GS and SS.
#
# UNREAL_MODE_SOURCE names another source for unreal_mode_enter, to see the
# test fail on a broken one.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-packages.sh gcc g++ binutils bochs bochsbios vgabios bochs-term bsdutils
source="${UNREAL_MODE_SOURCE:-dos/unreal_mode.S}"
out=build-unreal-mode
mkdir -p "$out"

cxxflags="-m16 -march=i386 -ffreestanding -fno-pic -fno-pie -fno-exceptions -fno-rtti
    -fno-asynchronous-unwind-tables -fno-stack-protector -fno-threadsafe-statics
    -mstringop-strategy=loop -nostdlib -nostdinc++ -isystem dos/include -O2 -std=c++17 -Wall -Wextra -Werror -I. -Itests/emulator"
gcc -m16 -c "$source" -o "$out/unreal_mode.o"
gcc -m16 -c tests/emulator/boot_sector.S -o "$out/boot_sector.o"
gcc -m16 -c tests/emulator/harness.S -o "$out/harness.o"
gcc -m16 -c dos/glove_box.S -o "$out/glove_box.o"
gcc -m16 -c dos/far_memory.S -o "$out/far_memory.o"
# shellcheck disable=SC2086
g++ $cxxflags -c tests/emulator/unreal_mode_test.cpp -o "$out/unreal_mode_test.o"
ld -m elf_i386 -nostdlib -z noexecstack --no-warn-rwx-segments -T tests/emulator/disk_image.ld \
    -o "$out/unreal_mode_test.elf" "$out/boot_sector.o" "$out/harness.o" \
    "$out/unreal_mode_test.o" "$out/unreal_mode.o" "$out/glove_box.o" "$out/far_memory.o"
objcopy -O binary "$out/unreal_mode_test.elf" "$out/unreal_mode_test.img"
truncate -s 1474560 "$out/unreal_mode_test.img"

# The term display needs a terminal: script gives bochs a pseudo-terminal,
# while its standard output, where the debug port writes, goes to a file.
# The debugger that Debian's bochs is built with is told to run.  The
# display needs a terminal type, which CI may not set; vt100 is in
# ncurses-base on every Debian system.
export TERM=vt100
export UNREAL_TEST_IMAGE="$PWD/$out/unreal_mode_test.img" UNREAL_TEST_LOG="$PWD/$out/bochs.log"
rm -f "$out/bochs.out" "$out/bochs.log"
status=0
timeout 60 script -q -e -c "bochs -f tests/emulator/bochsrc -rc tests/emulator/bochs_commands \
    >'$out/bochs.out' 2>'$out/bochs.err'" /dev/null </dev/null >"$out/script.out" 2>&1 || status=$?
sed -n '/^unreal mode test$/,/^\(PASS\|FAIL\)$/p' "$out/bochs.out" >"$out/report.txt"
# Which limits the BIOS's block move leaves raised is the BIOS's own affair:
# those lines are shown but not compared.
bios_lines='^after the BIOS copies:'
grep -v "$bios_lines" tests/emulator/unreal_mode_test.expected >"$out/expected.txt" || true
grep -v "$bios_lines" "$out/report.txt" >"$out/compared.txt" || true

if cmp -s "$out/expected.txt" "$out/compared.txt"; then
    cat "$out/report.txt"
    echo "unreal mode under bochs: the report is as expected"
    exit 0
fi
[ "$status" -eq 124 ] && echo "bochs did not finish within 60 s"
echo "unreal mode under bochs: the report differs from tests/emulator/unreal_mode_test.expected:"
# A program gone astray can write megabytes to the debug port: every part is
# cut short.
diff -u "$out/expected.txt" "$out/compared.txt" | head -c 4000 || true
echo
echo "--- end of bochs's output:"
tail -c 2000 "$out/bochs.out" 2>/dev/null || true
echo
tail -n 10 "$out/bochs.err" 2>/dev/null || true
echo "--- end of bochs's log:"
tail -n 30 "$out/bochs.log" 2>/dev/null || true
exit 1
