#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds everything and runs every test: once with g++ (the benchmarks are
# built too, so that they keep compiling), once with clang under
# AddressSanitizer and UndefinedBehaviorSanitizer, and then the block
# filter's fuzz target for a bounded time (FUZZ_SECONDS, default 60); then
# the Debian package, built natively and cross-built for arm64, the release
# archives (built twice, to the same bytes), the builds for other Debian
# architectures under qemu-user, the Windows build under Wine, the DOS build
# in DOSBox, and the browser page in headless Chromium.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-packages.sh g++ cmake make pkg-config libgtest-dev libbenchmark-dev \
    libncurses-dev libvterm-dev clang libclang-rt-14-dev groff-base xorriso genisoimage
jobs=$(nproc)

cmake -S . -B build -DBUILD_TESTING=ON -DQUORVEL_BENCH=ON -DQUORVEL_WINDOWS_PROGRAMS= -DQUORVEL_WEB_PAGE= \
    -DQUORVEL_DOS_PROGRAMS= >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

CXX=clang++ cmake -S . -B build-sanitize -DBUILD_TESTING=ON -DQUORVEL_SANITIZE=ON -DQUORVEL_FUZZ=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-sanitize -j "$jobs"
ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus"
status=0
./build-sanitize/tests/fuzz_filter_block -max_total_time="${FUZZ_SECONDS:-60}" -max_len=8192 \
    -print_final_stats=1 -artifact_prefix="$work/" "$work/corpus" tests/fuzz_corpus \
    > "$work/fuzz.log" 2>&1 || status=$?
grep -E '^Done|number_of_executed_units' "$work/fuzz.log" || true
if [ "$status" -ne 0 ]; then
    tail -40 "$work/fuzz.log"
    echo "fuzz target failed with status $status"
    exit 1
fi
echo "fuzz target: the block filter equals the step filter on every input tried"

sh scripts/test-package.sh
sh scripts/test-cross-package.sh
sh scripts/test-release.sh
sh scripts/test-cross.sh
sh scripts/test-windows.sh
sh scripts/test-dos.sh
sh scripts/test-web.sh
