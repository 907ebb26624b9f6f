#!/bin/sh
# SPDX-License-Identifier: MIT
# Cross-builds the Windows programs with mingw-w64 and runs their tests under
# Wine: the same process-level tests as for the Linux build, pointed at
# MIRELDOX.exe and DISCART.exe, and the cursor tools on Wine's console.
set -eu
cd "$(dirname "$0")/.."
. scripts/common.sh
sh scripts/install-packages.sh g++ cmake make pkg-config libgtest-dev libncurses-dev zlib1g-dev libvterm-dev \
    g++-mingw-w64-x86-64 libz-mingw-w64-dev wine wine64 xorriso genisoimage python3-pycdlib libarchive-tools

cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DQUORVEL_WINDOWS_PROBE=ON >/dev/null
cmake --build build-windows -j "$jobs"

# A Wine prefix of its own, made before the tests so that its first-run
# messages are not mistaken for the programs' output.
export WINEPREFIX="${WINEPREFIX:-$PWD/build-windows/wine}"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine turns file names into Unix ones by the locale's character set: UTF-8,
# also where the machine sets no locale, so that names in any script arrive.
export LC_ALL=C.UTF-8
wineserver -k 2>/dev/null || true  # a server left by an earlier run
wine wineboot --init >/dev/null 2>&1 || true
wineserver -w
# One server for all the tests, and Wine's services started under it here:
# started by a test's process instead, they would run under its lowered
# file-size limit and hold its pipes open.
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
wine wineboot </dev/null >/dev/null 2>&1 || true

# The tests, built for Linux, in a folder of their own.
cmake -S . -B build-windows-tests -DBUILD_TESTING=ON -DQUORVEL_WINDOWS_PROGRAMS="$PWD/build-windows" >/dev/null
cmake --build build-windows-tests -j "$jobs" --target mireldox_test discart_test cursor_windows_test
run_tests build-windows-tests windows
