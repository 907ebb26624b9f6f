#!/bin/sh
# SPDX-License-Identifier: MIT
# Times MIRELDOX against two I/O floors, the plain stdio form and strings -n 2
# on one generated article file, and checks that MIRELDOX's output equals
# the stdio form's.  Then runs the in-memory filter benchmark.
#
#   sh bench/run.sh [SIZE] [ROUNDS]      SIZE as for make_article (default 1G)
#
# The floors: io_floor, the DOS build's 4,096-byte reads; page_cache_floor, the
# same with MIRELDOX's own read size, the limit for a file in the page cache.
# BENCH_BEFORE names another build of MIRELDOX to time beside this one
# (an earlier commit's, say), in the same rounds.  BENCH_ERR=file sends every program's error stream to a file instead of
# /dev/null.  BENCH_CPUS pins every program to those CPUs (taskset -c), BENCH_QUICK=1
# leaves out the slow yardsticks (stdio_extract, strings) and the filter
# benchmark.
set -eu
cd "$(dirname "$0")/.."
size=${1:-1G}
rounds=${2:-7}
work=${BENCH_DIR:-/tmp/quorvel-bench}
sh scripts/install-packages.sh g++ cmake make libncurses-dev zlib1g-dev libbenchmark-dev binutils util-linux
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DQUORVEL_BENCH=ON >/dev/null
cmake --build build-bench -j "$(nproc)" >/dev/null
mkdir -p "$work"
article="$work/article-$size.art"
[ -f "$article" ] || ./build-bench/bench/make_article "$size" > "$article"
echo "$(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), file $article ($(stat -c %s "$article") bytes)"
cat "$article" > /dev/null  # into the page cache, for every program alike
b=build-bench
block=$(./$b/bench/article_block_size)
pin=""
[ -z "${BENCH_CPUS:-}" ] || pin="taskset -c $BENCH_CPUS "
set -- "io_floor=$pin$b/bench/io_floor 4096" "page_cache_floor=$pin$b/bench/io_floor $block" \
    "MIRELDOX=$pin$b/MIRELDOX"
[ -z "${BENCH_BEFORE:-}" ] || set -- "$@" "MIRELDOX_before=$pin$BENCH_BEFORE"
[ "${BENCH_QUICK:-0}" = 1 ] || set -- "$@" "stdio_extract=$pin$b/bench/stdio_extract" \
    "strings=${pin}strings -n 2"
echo "MIRELDOX reads $block-byte blocks; page_cache_floor reads the same"
err=""
[ "${BENCH_ERR:-null}" = null ] || err=-e
echo "error streams to ${BENCH_ERR:-null}"
./$b/bench/time_programs -f 2 $err "$rounds" "$article" "$work" "$@"
[ "${BENCH_QUICK:-0}" = 1 ] && exit 0
cmp "$work/MIRELDOX.out" "$work/stdio_extract.out" && echo "MIRELDOX output equals stdio_extract output"
./$b/bench/filter_bench --benchmark_min_time=1
