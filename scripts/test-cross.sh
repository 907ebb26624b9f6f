#!/bin/sh
# SPDX-License-Identifier: MIT
# Cross-builds the three programs for two other Debian architectures with
# Debian's cross compilers, i386 (32-bit, so large-file support matters) and
# s390x (big-endian), and runs the process-level tests against them under
# qemu-user: the same cases and expected bytes as for the amd64 build (the
# statuses, a full disk, the signals, a sparse file over 4 GiB), and the
# cursor tools on a pseudo-terminal. The emulator is named in the command
# (MIRELDOX_COMMAND and the like, as the Windows tests name Wine), so no
# binfmt_misc registration is needed, as in a container.
#
# The programs are linked statically: the foreign terminfo and zlib libraries
# come from the architecture's libncurses-dev and zlib1g-dev, fetched with
# apt-get download and
# unpacked into a folder of its own, so this machine's dpkg never sees a
# foreign package and no foreign architecture is added to it.
set -eu
cd "$(dirname "$0")/.."
. scripts/common.sh
sh scripts/install-packages.sh g++ cmake make pkg-config libgtest-dev libncurses-dev zlib1g-dev libvterm-dev \
    ncurses-bin file g++-i686-linux-gnu g++-s390x-linux-gnu qemu-user-static \
    xorriso genisoimage python3-pycdlib libarchive-tools
architectures="i386 s390x"

# The foreign packages' indices, in apt state of this script's own.
apt_state="$PWD/build-cross/apt"
mkdir -p "$apt_state/lists/partial" "$apt_state/cache/archives/partial"
set -- -o Dir::State::Lists="$apt_state/lists" -o Dir::Cache="$apt_state/cache" \
    -o APT::Sandbox::User=root
for architecture in $architectures; do
    set -- "$@" -o APT::Architectures::="$architecture"
done
apt-get "$@" -qq update

# The host's tests, which start the foreign programs.
cmake -S . -B build-cross/host -DBUILD_TESTING=ON >/dev/null
cmake --build build-cross/host -j "$jobs" --target mireldox_test discart_test cursor_test

for architecture in $architectures; do
    case $architecture in
        i386) triplet=i686-linux-gnu multiarch=i386-linux-gnu emulator=qemu-i386-static ;;
        s390x) triplet=s390x-linux-gnu multiarch=s390x-linux-gnu emulator=qemu-s390x-static ;;
    esac
    build="$PWD/build-cross/$architecture"
    sysroot="$build/sysroot"
    mkdir -p "$build/packages"
    (cd "$build/packages" && rm -f ./*.deb &&
        apt-get "$@" -qq download "libncurses-dev:$architecture" "zlib1g-dev:$architecture")
    rm -rf "$sysroot"
    for package in libncurses-dev zlib1g-dev; do
        dpkg-deb -x "$build/packages/${package}"_*_"$architecture".deb "$sysroot"
    done

    cmake -S . -B "$build" -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR="${triplet%%-*}" \
        -DCMAKE_CXX_COMPILER="$triplet-g++" -DCMAKE_EXE_LINKER_FLAGS=-static \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
        -DTERMINFO_INCLUDE_DIR="$sysroot/usr/include" \
        -DTERMINFO_LIBRARY="$sysroot/usr/lib/$multiarch/libtinfo.a" \
        -DZLIB_INCLUDE_DIR="$sysroot/usr/include" -DZLIB_LIBRARY="$sysroot/usr/lib/$multiarch/libz.a" >/dev/null
    cmake --build "$build" -j "$jobs" --target $programs
    file "$build/MIRELDOX" | grep -q 'statically linked' || fail "$build/MIRELDOX is not a static program"

    echo "Process-level tests on $architecture, under $emulator:"
    MIRELDOX_COMMAND="$emulator $build/MIRELDOX" \
    DISCART_COMMAND="$emulator $build/DISCART" \
    HIDECUR_COMMAND="$emulator $build/HIDECUR" \
    SHOWCUR_COMMAND="$emulator $build/SHOWCUR" \
        run_tests build-cross/host process
done
