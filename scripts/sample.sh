#!/bin/sh
# Builds MIRELDOX and turns the shipped sample article file into SAMPLE.TXT.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-packages.sh g++ cmake make libncurses-dev
cmake -S . -B build -DBUILD_TESTING=OFF >/dev/null
cmake --build build --target MIRELDOX -j "$(nproc)"
./build/MIRELDOX samples/SAMPLE.ART > SAMPLE.TXT
echo
echo "SAMPLE.TXT (exit status $?):"
cat SAMPLE.TXT
