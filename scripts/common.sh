# SPDX-License-Identifier: MIT
# What the project's scripts share.  Each sources it from the top of the
# source tree, after changing there:
#
#     . scripts/common.sh
#
# It sets as_root (the prefix that runs a command as root: nothing as root,
# else sudo), package_name (the Debian package's), programs (the four
# programs' names), dos_programs (the three built for DOS: DISCART is not,
# since DOS mounts images itself) and jobs (the builds' and tests' parallel
# jobs).  Where the machine's locale is not UTF-8, it sets LC_ALL to
# C.UTF-8 (see below).
if [ "$(id -u)" -eq 0 ]; then as_root=""; else as_root="sudo"; fi
package_name=quorvel-text-tools
programs="MIRELDOX DISCART HIDECUR SHOWCUR"
dos_programs="MIRELDOX HIDECUR SHOWCUR"
jobs=$(nproc)
# The tests make disc images with xorriso and genisoimage from files whose
# names are UTF-8, and both read names in the locale's character set: a
# machine that sets no locale (a minimal install, a container) has ASCII's,
# and the names would come out as underscores.  C.UTF-8 is always there, and
# is what dh_auto_test runs the tests in.
if [ "$(locale charmap 2>/dev/null)" != UTF-8 ]; then
    LC_ALL=C.UTF-8
    export LC_ALL
fi

# Says why on the error stream and ends the script with status 1.
fail() {
    echo "$*" >&2
    exit 1
}

# The project's version, from the project() line of the CMakeLists.txt in
# folder $1 (default: this one), where every build takes it from.
project_version() (
    version=$(sed -n 's/^project(quorvel VERSION \([0-9.]*\)[ )].*/\1/p' "${1:-.}/CMakeLists.txt")
    [ -n "$version" ] || fail "no version in the project() line of ${1:-.}/CMakeLists.txt"
    echo "$version"
)

# Prints what lintian finds in the packages, .changes or .dsc files named,
# checking as a Debian maintainer would, beyond the overrides in debian/;
# nothing when it finds nothing.  Its warning that it runs as root is about
# the run, not the package.
lintian_findings() {
    lintian --pedantic --display-info --display-experimental "$@" 2>&1 \
        | grep -vx 'running with root privileges is not recommended!' || true
}

# Runs the tests of build folder $1, or only those with the CTest label $2:
# process (the programs' process-level tests, which MIRELDOX_COMMAND and
# the like point at other builds), windows, dos or web.  No test to run is
# a failure: a label misspelt or lost must not pass as success.
run_tests() {
    if [ -n "${2:-}" ]; then
        ctest --test-dir "$1" --output-on-failure --no-tests=error -j "$jobs" -L "^$2\$"
    else
        ctest --test-dir "$1" --output-on-failure --no-tests=error -j "$jobs"
    fi
}

# Builds the browser page, build-web/quorvel.html, with Debian's emscripten.
# Starts an X server of the script's own (Xvfb), for WebKitGTK, ended
# when the script exits; xvfb_display names it.
start_xvfb() {
    display_file=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
    xvfb=$!
    trap 'kill "$xvfb" 2>/dev/null; rm -f "$display_file"' EXIT
    for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
    [ -s "$display_file" ] || fail "Xvfb, the X server WebKitGTK runs on, did not start"
    xvfb_display=":$(cat "$display_file")"
}

build_web_page() (
    # emscripten's JavaScript tools need acorn, which a node other than
    # Debian's finds only here.
    export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"
    cmake -S . -B build-web -DCMAKE_TOOLCHAIN_FILE=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake \
        -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build-web -j "$jobs" >/dev/null
)
