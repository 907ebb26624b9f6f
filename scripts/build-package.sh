#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the Debian package the Debian way: copies the project's files (those
# git tracks, and new ones it does not ignore; no build folders) into
# OUTDIR/quorvel-text-tools-VERSION and runs dpkg-buildpackage -us -uc there,
# with any further arguments (-b for the binary package alone, -S for the
# source package alone, -a arm64 to cross-build). The .dsc, the source
# tarball, the .deb, the .buildinfo and the .changes land in OUTDIR (default
# build-debian), the build's log in OUTDIR/build.log.
#
#     sh scripts/build-package.sh [OUTDIR [dpkg-buildpackage options...]]
set -eu
cd "$(dirname "$0")/.."
. scripts/common.sh
out=${1:-build-debian}
[ $# -gt 0 ] && shift
sh scripts/install-packages.sh build-essential dpkg-dev debhelper g++ cmake make libncurses-dev zlib1g-dev \
    groff-base libgtest-dev libvterm-dev pkg-config xorriso genisoimage python3-pycdlib libarchive-tools mandoc

source="$out/$package_name-$(project_version)"
rm -rf "$out"
mkdir -p "$source"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    # A file deleted but not yet staged is listed too: left out here.
    git ls-files --cached --others --exclude-standard | while IFS= read -r file; do
        if [ -e "$file" ]; then printf '%s\n' "$file"; fi
    done | tar --verbatim-files-from -T - -cf - | tar -xf - -C "$source"
else
    tar --exclude='./build*' --exclude=./SAMPLE.TXT -cf - . | tar -xf - -C "$source"
fi

# -jauto: the build and its tests on every core, as a packager's
# DEB_BUILD_OPTIONS=parallel=N would.
echo "dpkg-buildpackage -us -uc -jauto $* in $source"
if ! (cd "$source" && dpkg-buildpackage -us -uc -jauto "$@") > "$out/build.log" 2>&1; then
    tail -60 "$out/build.log"
    fail "dpkg-buildpackage failed: the whole log is $out/build.log"
fi
grep -E '^dpkg-deb: building package|^dpkg-source: info: building' "$out/build.log" || true
