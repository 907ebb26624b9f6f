#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds MIRELDOX and turns the shipped sample article file into SAMPLE.TXT.
set -eu
cd "$(dirname "$0")/.."
. scripts/common.sh
sh scripts/install-packages.sh g++ cmake make libncurses-dev zlib1g-dev
cmake -S . -B build-sample -DBUILD_TESTING=OFF >/dev/null
cmake --build build-sample --target MIRELDOX -j "$jobs"
status=0
./build-sample/MIRELDOX samples/SAMPLE.ART > SAMPLE.TXT || status=$?
# The progress count ends with a lone CR: start a new line after it.
echo
echo "MIRELDOX ended with status $status; SAMPLE.TXT holds:"
cat SAMPLE.TXT
exit "$status"
