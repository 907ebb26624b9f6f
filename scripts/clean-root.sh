#!/bin/sh
# SPDX-License-Identifier: MIT
# Prints the path of a tarball of a minimal Debian root made by mmdebstrap
# from Debian's archive: "buildd" (the essential packages, apt and
# build-essential) for a clean build, "minbase" (the essential packages and
# apt) for a clean test bed. A tarball is made at most once a day and kept
# in QUORVEL_ROOT_CACHE (default ~/.cache/quorvel-text-tools), where the
# older ones of its kind are removed: what is installed in it is brought up
# to date at each use (sbuild, autopkgtest -U), so the cache saves the
# download of the root, not its freshness.
#
#     sh scripts/clean-root.sh buildd|minbase
set -eu
variant=$1
case $variant in
    buildd | minbase) ;;
    *) echo "clean-root.sh: buildd or minbase, not $variant" >&2; exit 64 ;;
esac
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
architecture=$(dpkg --print-architecture)
cache=${QUORVEL_ROOT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quorvel-text-tools}
kind="$suite-$architecture-$variant"
tarball="$cache/$kind-$(date -u +%Y%m%d).tar"
if [ ! -s "$tarball" ]; then
    mkdir -p "$cache"
    # Made under another name and renamed, so that a run stopped halfway
    # leaves no tarball that a later run would take for whole.
    partial="$cache/$kind.partial-$$.tar"
    if ! mmdebstrap --quiet --mode=unshare --variant="$variant" --architectures="$architecture" "$suite" "$partial" \
            "deb http://deb.debian.org/debian $suite main" \
            "deb http://deb.debian.org/debian $suite-updates main" \
            "deb http://deb.debian.org/debian-security $suite-security main" >&2; then
        rm -f "$partial"
        echo "clean-root.sh: mmdebstrap could not make the $variant root" >&2
        exit 1
    fi
    chmod 0644 "$partial"
    find "$cache" -maxdepth 1 -name "$kind-*.tar" ! -path "$tarball" -delete
    mv "$partial" "$tarball"
fi
echo "$tarball"
