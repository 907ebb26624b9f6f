#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the browser page, build-web/quorvel.html, with Debian's emscripten,
# and tests it in headless Chromium against the Linux build's MIRELDOX
# (ctest -L web), and its worker under Node; the finished page's screenshot
# is left in build-web/.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-packages.sh g++ cmake make pkg-config libgtest-dev libncurses-dev libvterm-dev \
    emscripten chromium chromium-driver python3-selenium nodejs xorriso
jobs=$(nproc)

# emscripten's JavaScript tools need acorn, which a node other than
# Debian's finds only here.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"
cmake -S . -B build-web -DCMAKE_TOOLCHAIN_FILE=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-web -j "$jobs"
echo "quorvel.html: $(wc -c < build-web/quorvel.html) bytes"

cmake -S . -B build -DBUILD_TESTING=ON -DQUORVEL_WEB_PAGE="$PWD/build-web/quorvel.html" >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -L web
