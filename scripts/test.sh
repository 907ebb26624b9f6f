#!/bin/sh
# Builds everything and runs every test: once with g++, once with clang
# under AddressSanitizer and UndefinedBehaviorSanitizer.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-packages.sh g++ cmake make pkg-config libgtest-dev libncurses-dev libvterm-dev \
    clang libclang-rt-14-dev
jobs=$(nproc)

cmake -S . -B build -DBUILD_TESTING=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

CXX=clang++ cmake -S . -B build-sanitize -DBUILD_TESTING=ON -DQUORVEL_SANITIZE=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-sanitize -j "$jobs"
ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
