#!/bin/sh
# SPDX-License-Identifier: MIT
# Times MIRELDOX against the I/O floor, the plain stdio form and strings -n 2
# on one generated article file, and checks that MIRELDOX's output equals
# the stdio form's.  Then runs the in-memory filter benchmark.
#
#   sh bench/run.sh [SIZE] [ROUNDS]      SIZE as for make_article (default 1G)
set -eu
cd "$(dirname "$0")/.."
size=${1:-1G}
rounds=${2:-7}
work=${BENCH_DIR:-/tmp/quorvel-bench}
sh scripts/install-packages.sh g++ cmake make libncurses-dev libbenchmark-dev binutils
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DQUORVEL_BENCH=ON >/dev/null
cmake --build build-bench -j "$(nproc)" >/dev/null
mkdir -p "$work"
article="$work/article-$size.art"
[ -f "$article" ] || ./build-bench/bench/make_article "$size" > "$article"
echo "$(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), file $article ($(stat -c %s "$article") bytes)"
cat "$article" > /dev/null  # into the page cache, for every program alike
b=build-bench
./$b/bench/time_programs "$rounds" "$article" "$work" \
    "io_floor=$b/bench/io_floor" "MIRELDOX=$b/MIRELDOX" \
    "stdio_extract=$b/bench/stdio_extract" "strings=strings -n 2"
cmp "$work/MIRELDOX.out" "$work/stdio_extract.out" && echo "MIRELDOX output equals stdio_extract output"
./$b/bench/filter_bench --benchmark_min_time=1
