#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs the x86-64 build's tests on older CPUs, under qemu-user with a CPU
# model of each kind: Nehalem (SSE4.2, no AVX2) and Conroe (SSSE3, no
# SSE4). The filter must choose a scan that the CPU has, and an AVX2 scan
# called there anyway must stop at its first instruction (SIGILL), which
# proves that the scan table's AVX2 entry runs AVX2. The filter's unit
# tests run under the emulator themselves; the process-level tests run
# MIRELDOX under it.
set -eu
cd "$(dirname "$0")/.."
. scripts/common.sh
case $(uname -m) in
    x86_64) ;;
    *) echo "test-cpu-models.sh: for x86-64 machines only, skipped"; exit 0 ;;
esac
sh scripts/install-packages.sh g++ cmake make pkg-config libgtest-dev libncurses-dev zlib1g-dev libvterm-dev \
    qemu-user-static
build=build-cpu-models

cmake -S . -B $build -DBUILD_TESTING=ON >/dev/null
cmake --build $build -j "$jobs" --target MIRELDOX mireldox_test cursor_test filter_test filter_block_test \
    filter_block_portable_test filter_block_window_test record_window_test

for cpu in Nehalem Conroe; do
    emulator="qemu-x86_64-static -cpu $cpu"
    echo "Tests on a $cpu CPU, under qemu-user:"
    for test in filter_test filter_block_test filter_block_portable_test filter_block_window_test \
        record_window_test; do
        $emulator "$build/tests/$test" --gtest_brief=1 || fail "$test failed on a $cpu CPU"
    done
    MIRELDOX_COMMAND="$emulator $PWD/$build/MIRELDOX" run_tests $build process
done
