#!/bin/sh
# SPDX-License-Identifier: MIT
# Cross-builds the Debian package for arm64 as Debian does
# (dpkg-buildpackage -a arm64 -Pcross,nocheck, with DEB_BUILD_OPTIONS=nocheck,
# since the tests cannot run on this machine), checks it with lintian, and
# runs the packaged MIRELDOX on the sample under qemu-user. The arm64 -dev
# packages must install beside this machine's own (dpkg --add-architecture),
# which needs this machine's Multi-Arch: same libraries at the very versions
# the archive has for arm64, so they may be upgraded too: all of that happens
# in a throwaway overlay of /usr, /var and /etc (scripts/overlaid.sh), and
# this machine's dpkg never learns of arm64. Where the archive cannot give
# the arm64 packages beside this machine's (a library not yet built for
# arm64 at the version that amd64 has, say), the test says why and is
# skipped; a failure of the build or of lintian fails it.
set -eu
cd "$(dirname "$0")/.."
. scripts/common.sh
architecture=${CROSS_ARCHITECTURE:-arm64}
out=build-debian-$architecture
name=$package_name

if [ "${1:-}" != --overlaid ]; then
    sh scripts/install-packages.sh build-essential dpkg-dev debhelper lintian file qemu-user-static util-linux mount
    work=$(mktemp -d)
    trap '$as_root rm -rf "$work"' EXIT
    status=0
    sh scripts/overlaid.sh "$work" sh scripts/test-cross-package.sh --overlaid || status=$?
    # 77: the archive's packages could not be installed; said why already.
    [ "$status" -eq 77 ] && exit 0
    exit "$status"
fi

export DEBIAN_FRONTEND=noninteractive
log=$(mktemp)
dpkg --add-architecture "$architecture"
apt-get update -qq
# What sbuild installs for a cross build besides the Build-Depends: the
# cross compilers, and the C and C++ libraries of the host architecture.
gcc_major=$(g++ -dumpversion | cut -d. -f1)
if ! apt-get install -y -qq --no-install-recommends "crossbuild-essential-$architecture" \
        "libc6-dev:$architecture" "libstdc++-$gcc_major-dev:$architecture" > "$log" 2>&1 \
    || ! apt-get build-dep -y -qq -a "$architecture" -P cross,nocheck ./ >> "$log" 2>&1; then
    grep -E '^(E:| [^ ].*: Depends|.*Breaks)' "$log" || tail -20 "$log"
    echo "skipped: the archive's $architecture -dev packages do not install beside this machine's packages"
    exit 77
fi

DEB_BUILD_OPTIONS=nocheck sh scripts/build-package.sh "$out" -a "$architecture" -Pcross,nocheck
version=$(project_version)
package=$out/${name}_${version}_$architecture.deb
dpkg-deb --field "$package" Package Version Architecture Depends

findings=$(lintian_findings "$out/${name}_${version}_$architecture.changes")
[ -z "$findings" ] || fail "lintian on the $architecture package:
$findings"
echo "lintian --pedantic --display-info on the $architecture .dsc and .deb: nothing beyond the overrides in debian/"

# The packaged program, run under qemu-user with the architecture's
# libraries that the cross build installed (the emulator named in the
# command: no binfmt_misc is needed).
unpacked=$(mktemp -d)
dpkg-deb -x "$package" "$unpacked"
file -L "$unpacked/usr/bin/mireldox"
case $architecture in
    arm64) emulator=qemu-aarch64-static ;;
    *) emulator=qemu-$architecture-static ;;
esac
"$emulator" "$unpacked/usr/bin/mireldox" samples/SAMPLE.ART 2>/dev/null | cmp - samples/SAMPLE.TXT
echo "the $architecture package's mireldox, under $emulator, gives the sample's text"
rm -rf "$unpacked" "$log"
