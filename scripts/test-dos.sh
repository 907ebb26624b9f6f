#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the DOS programs with the host's g++ (cmake/dos-i386-real-mode.cmake)
# and runs their tests in DOSBox, headless: MIRELDOX.COM on the table of
# cases, and again built with a record window of 16 bytes (MIRELW16.COM);
# on seeded random files against the plain filter; without extended
# memory, in one paragraph of conventional memory less than it needs, and
# on a full drive; the cursor tools through a
# probe; and the code that must run on an 8086 read back for other
# instructions (ctest -L dos).
set -eu
cd "$(dirname "$0")/.."
. scripts/common.sh
sh scripts/install-packages.sh g++ cmake make pkg-config libgtest-dev libncurses-dev zlib1g-dev libvterm-dev \
    binutils dosbox util-linux coreutils

cmake -S . -B build-dos -DCMAKE_TOOLCHAIN_FILE=cmake/dos-i386-real-mode.cmake \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-dos -j "$jobs"
for program in $dos_programs; do
    echo "$program.COM: $(wc -c < "build-dos/$program.COM") bytes"
done

# The tests, and the Linux build they compare with, in a folder of their own.
cmake -S . -B build-dos-tests -DBUILD_TESTING=ON -DQUORVEL_DOS_PROGRAMS="$PWD/build-dos" >/dev/null
cmake --build build-dos-tests -j "$jobs" --target dos_test
run_tests build-dos-tests dos
