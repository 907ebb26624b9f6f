#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the browser page, build-web/quorvel.html, with Debian's emscripten,
# and tests it in headless Chromium against the Linux build's MIRELDOX
# (ctest -L web), and its worker under Node; the finished page's screenshot
# is left in build-web/.
set -eu
cd "$(dirname "$0")/.."
. scripts/common.sh
sh scripts/install-packages.sh g++ cmake make pkg-config libgtest-dev libncurses-dev zlib1g-dev libvterm-dev \
    emscripten chromium chromium-driver python3-selenium nodejs xorriso
build_web_page
echo "quorvel.html: $(wc -c < build-web/quorvel.html) bytes"

# The test, and the Linux build it compares with, in a folder of their own.
cmake -S . -B build-web-tests -DBUILD_TESTING=ON -DQUORVEL_WEB_PAGE="$PWD/build-web/quorvel.html" >/dev/null
cmake --build build-web-tests -j "$jobs" --target MIRELDOX write_web_cases write_disc_forms disc_wrap_sectors
run_tests build-web-tests web
