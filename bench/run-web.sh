#!/bin/sh
# SPDX-License-Identifier: MIT
# Times the browser page in headless Chromium on a generated article file
# held in memory (bench/web_bench.py), beside the native filter alone on a
# 64 MiB in-memory file (bench/filter_bench); then the listing of two disc
# images in WebKitGTK, from file:// and over HTTP (bench/webkit_listing.py),
# on an Xvfb of its own.
#
#   sh bench/run-web.sh [SIZE] [ROUNDS]      SIZE as for make_article (default 256M)
set -eu
cd "$(dirname "$0")/.."
. scripts/common.sh
size=${1:-256M}
rounds=${2:-7}
work=${BENCH_DIR:-/tmp/quorvel-bench}
sh scripts/install-packages.sh g++ cmake make libncurses-dev zlib1g-dev libbenchmark-dev \
    emscripten chromium chromium-driver python3-selenium webkit2gtk-driver xvfb xorriso
build_web_page
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DQUORVEL_BENCH=ON >/dev/null
cmake --build build-bench -j "$(nproc)" >/dev/null
mkdir -p "$work"
article="$work/article-$size.art"
[ -f "$article" ] || ./build-bench/bench/make_article "$size" > "$article"
/usr/bin/python3 bench/web_bench.py build-web/quorvel.html "$article" "$rounds"
./build-bench/bench/filter_bench --benchmark_filter=BM_FilterBlock --benchmark_min_time=1
start_xvfb
DISPLAY="$xvfb_display" /usr/bin/python3 bench/webkit_listing.py build-web/quorvel.html "$rounds"
