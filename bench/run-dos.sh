#!/bin/sh
# SPDX-License-Identifier: MIT
# Times MIRELDOX.COM against IOFLOOR.COM, a program of the same I/O alone
# (bench/dos_io_floor.cpp), in DOSBox at fixed cycles, on generated article
# files, interleaved round by round, and prints each one's emulated time and
# MIRELDOX.COM's ratio to the floor (bench/dos_bench.py).
#
#   sh bench/run-dos.sh [ROUNDS] [SIZE...]    SIZE as for make_article (default 1M 4M)
#
# DOSBOX_CYCLES (default 100000) sets the fixed cycles per millisecond.
set -eu
cd "$(dirname "$0")/.."
. scripts/common.sh
rounds=${1:-7}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] || set -- 1M 4M
work=${BENCH_DIR:-/tmp/quorvel-bench}/dos
sh scripts/install-packages.sh g++ cmake make libncurses-dev libbenchmark-dev binutils dosbox python3
cmake -S . -B build-dos -DCMAKE_TOOLCHAIN_FILE=cmake/dos-i386-real-mode.cmake \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-dos -j "$jobs" >/dev/null
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DQUORVEL_BENCH=ON >/dev/null
cmake --build build-bench -j "$jobs" >/dev/null
mkdir -p "$work"
for size in "$@"; do
    [ -f "$work/article-$size.art" ] || ./build-bench/bench/make_article "$size" > "$work/article-$size.art"
    # What MIRELDOX.COM must give, from the Linux build.
    ./build-bench/MIRELDOX "$work/article-$size.art" > "$work/article-$size.txt" 2>/dev/null
done
python3 bench/dos_bench.py --dosbox "$(command -v dosbox)" --programs build-dos \
    --cycles "${DOSBOX_CYCLES:-100000}" --rounds "$rounds" --work "$work" "$@"
