#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds everything and runs every test: once with g++ (the benchmarks are
# built too, so that they keep compiling), once with clang under
# AddressSanitizer and UndefinedBehaviorSanitizer, and then the block
# filter's fuzz target for a bounded time (FUZZ_SECONDS, default 60) and the
# disc-image reader's and the sheet reader's (DISC_FUZZ_SECONDS each,
# default 30); then
# the Debian package, built natively and cross-built for arm64, the release
# archives (built twice, to the same bytes), the builds for other Debian
# architectures under qemu-user, the x86-64 build on older CPU models, the
# Windows build under Wine, the DOS build in DOSBox, and the browser page in
# headless Chromium.
set -eu
cd "$(dirname "$0")/.."
. scripts/common.sh
sh scripts/install-packages.sh g++ cmake make pkg-config libgtest-dev libbenchmark-dev \
    libncurses-dev zlib1g-dev libvterm-dev clang libclang-rt-14-dev groff-base strace xorriso genisoimage \
    python3-pycdlib libarchive-tools mandoc

cmake -S . -B build -DBUILD_TESTING=ON -DQUORVEL_BENCH=ON -DQUORVEL_WINDOWS_PROGRAMS= -DQUORVEL_WEB_PAGE= \
    -DQUORVEL_DOS_PROGRAMS= >/dev/null
cmake --build build -j "$jobs"
run_tests build

CXX=clang++ cmake -S . -B build-sanitize -DBUILD_TESTING=ON -DQUORVEL_SANITIZE=ON -DQUORVEL_FUZZ=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-sanitize -j "$jobs"
run_tests build-sanitize

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Runs a fuzz target for SECONDS on inputs up to MAX_LEN bytes, from the
# corpus folders given; what it showed is said when it finds nothing.
fuzz() {
    target=$1 seconds=$2 max_len=$3 shown=$4
    shift 4
    status=0
    "./build-sanitize/tests/$target" -max_total_time="$seconds" -max_len="$max_len" \
        -print_final_stats=1 -artifact_prefix="$work/" "$@" > "$work/$target.log" 2>&1 || status=$?
    grep -E '^Done|number_of_executed_units' "$work/$target.log" || true
    if [ "$status" -ne 0 ]; then
        tail -40 "$work/$target.log"
        fail "fuzz target $target failed with status $status"
    fi
    echo "fuzz target $target: $shown"
}
mkdir "$work/corpus"
fuzz fuzz_filter_block "${FUZZ_SECONDS:-60}" 8192 "the block filter equals the step filter on every input tried" \
    "$work/corpus" tests/fuzz_corpus
# The disc-image reader's, from the seed images its replay builds.
mkdir "$work/disc-corpus" "$work/disc-seeds"
./build-sanitize/tests/fuzz_disc_image_replay --write-seeds "$work/disc-seeds"
fuzz fuzz_disc_image "${DISC_FUZZ_SECONDS:-30}" 20000 "every read and extent inside the image, on every input tried" \
    "$work/disc-corpus" "$work/disc-seeds"
# The sheet reader's, from the sheets its replay builds, as long.
mkdir "$work/sheet-corpus" "$work/sheet-seeds"
./build-sanitize/tests/fuzz_disc_sheet_replay --write-seeds "$work/sheet-seeds"
fuzz fuzz_disc_sheet "${DISC_FUZZ_SECONDS:-30}" 20000 "every read inside the file and bounded, on every input tried" \
    "$work/sheet-corpus" "$work/sheet-seeds"

sh scripts/test-package.sh
sh scripts/test-cross-package.sh
sh scripts/test-release.sh
sh scripts/test-cross.sh
sh scripts/test-cpu-models.sh
sh scripts/test-windows.sh
sh scripts/test-dos.sh
sh scripts/test-web.sh
