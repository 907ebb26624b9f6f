#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the Debian package the Debian way (scripts/build-package.sh:
# dpkg-buildpackage -us -uc, which runs the tests through dh_auto_test and
# makes the .dsc and the source tarball as well as the .deb) and checks it as
# a Debian maintainer would: lintian finds nothing in the .dsc or the .deb
# beyond the overrides in debian/, each with its reason; the source package
# unpacks and configures; the copyright file holds LICENSE; the manual pages
# are gzip'd; the lowercase names are there. Then it installs the package
# into a root of its own (dpkg --root), runs the installed programs, shows the
# installed manual pages, and removes it again. A source package built in a
# working copy that holds build folders carries none of them. Then, as
# Debian's build daemons and CI do: the package is built (sbuild, tests
# included) in a clean root that holds only build-essential and what the
# Build-Depends name, and its autopkgtests (debian/tests) run in a clean
# test bed that installs only their Depends; each test that debian/tests
# holds must be named in debian/tests/control, run and pass, and fail on
# programs that do nothing. The roots are made by mmdebstrap from Debian's
# archive (scripts/clean-root.sh, which keeps them for the day) and used
# in unshare mode. This machine's dpkg database and files are never
# touched: sbuild, autopkgtest, and the test that a copy of the package
# installed before the test is still installed after it, run in a
# throwaway overlay of this machine's /usr, /var and /etc.
set -eu
cd "$(dirname "$0")/.."
. scripts/common.sh
sh scripts/install-packages.sh build-essential g++ cmake make libncurses-dev zlib1g-dev dpkg-dev debhelper file lintian man-db \
    groff-base util-linux mount autopkgtest sbuild mmdebstrap uidmap
name=$package_name
# The logs of sbuild and autopkgtest are kept here when they fail.
logs=build-debian-logs

# What the clean roots need, checked before the long build: sbuild,
# mmdebstrap and autopkgtest in unshare mode enter a user namespace as root,
# and map root's subordinate ids into it through newuidmap (scripts/subids.sh
# gives root its ids).  Tried the same way, in a throwaway overlay.
check_clean_root_needs() {
    if ! $as_root unshare --user --map-root-user true 2>/dev/null; then
        fail "this machine does not allow user namespaces, which sbuild, mmdebstrap and autopkgtest need in unshare mode: \
a plain chroot or a default Docker container does not; run on a machine or VM, or in a container started with \
--privileged (and check that sysctl user.max_user_namespaces is above 0)"
    fi
    command -v newuidmap >/dev/null 2>&1 \
        || fail "newuidmap is missing, which maps the subordinate ids: install the uidmap package"
    probe=$(mktemp -d)
    if ! sh scripts/overlaid.sh "$probe" sh scripts/subids.sh unshare --user --map-root-user --map-auto true \
            > "$probe.log" 2>&1; then
        cat "$probe.log" >&2
        $as_root rm -rf "$probe" "$probe.log"
        fail "root's subordinate ids (/etc/subuid, /etc/subgid) cannot be mapped into a user namespace: \
newuidmap must be setuid root (reinstall the uidmap package), and a container must allow it (--privileged)"
    fi
    $as_root rm -rf "$probe" "$probe.log"
}

# Shows the last lines of the log $1 of tool $2, keeps it in $logs, and
# fails saying $3.
fail_with_log() {
    mkdir -p "$logs"
    cp "$1" "$logs/"
    tail -60 "$1" >&2
    fail "$3 (the whole log of $2: $logs/$(basename "$1"))"
}

# Installs the package into the empty root $2 with dpkg's own database there;
# its dependencies are this machine's libraries, not the root's.
install_into_root() {
    mkdir -p "$2/var/lib/dpkg/info" "$2/var/lib/dpkg/updates"
    touch "$2/var/lib/dpkg/status" "$2/var/lib/dpkg/available"
    # dpkg says that the root lacks the dependencies: shown only on failure.
    $as_root dpkg --root="$2" --log="$2/dpkg.log" --force-depends -i "$1" > "$2/dpkg.out" 2>&1 \
        || fail "dpkg could not install $1 into $2: $(cat "$2/dpkg.out")"
}

# Runs the programs and shows the manual pages installed in root $1, under
# the names a user types, and removes the package from that root again.
try_installed() {
    root=$1
    PATH="$root/usr/bin:$PATH" mireldox samples/SAMPLE.ART > "$root/SAMPLE.TXT" 2>/dev/null
    cmp "$root/SAMPLE.TXT" samples/SAMPLE.TXT
    echo "installed mireldox gives the sample's text"
    for tool in HIDECUR SHOWCUR hidecur showcur; do
        # No controlling terminal here: nothing is written and the status is 0.
        output=$(PATH="$root/usr/bin:$PATH" setsid "$tool" < /dev/null 2>&1) \
            || fail "$tool ended with status $?"
        [ -z "$output" ] || fail "$tool wrote: $output"
    done
    echo "installed HIDECUR, SHOWCUR, hidecur and showcur end with status 0 and print nothing"
    MANWIDTH=80 man -M "$root/usr/share/man" mireldox 2>&1 | grep -q '^ *MIRELDOX, *mireldox  *-  *turn  *the  *article' \
        || fail "man mireldox does not show the MIRELDOX page"
    for tool in DISCART discart; do
        PATH="$root/usr/bin:$PATH" "$tool" --help | grep -q '^usage: discart IMAGE ' \
            || fail "$tool --help does not show the usage"
    done
    echo "installed DISCART and discart show their usage"
    for page in MIRELDOX DISCART HIDECUR SHOWCUR mireldox discart hidecur showcur; do
        warnings=$(MANWIDTH=80 man --warnings -M "$root/usr/share/man" "$page" 2>&1 >/dev/null)
        [ -z "$warnings" ] || fail "man $page: $warnings"
    done
    echo "man mireldox shows the page; every installed page shows without warnings"

    $as_root dpkg --root="$root" --log="$root/dpkg.log" -P "$name" >/dev/null
    left=$(cd "$root" && find . ! -type d ! -path './var/lib/dpkg/*' ! -name 'dpkg.*' ! -name SAMPLE.TXT)
    [ -z "$left" ] || fail "left behind after removal: $left"
    echo "package removed, nothing left behind"
}

# Run through scripts/overlaid.sh: installs the package build $2 as this
# "machine's" copy, runs the installed-package test of build $3 as above in
# root $4, and checks that the first copy is still installed, intact.
if [ "${1:-}" = --keeps-installed-copy ]; then
    dpkg -i "$2" >/dev/null
    before=$(dpkg-query -W -f='${Version} ${Status}' "$name")
    root=$4
    install_into_root "$3" "$root"
    try_installed "$root" >/dev/null
    after=$(dpkg-query -W -f='${Version} ${Status}' "$name" 2>&1) || true
    [ "$after" = "$before" ] || fail "the copy installed before the test was '$before', after it '$after'"
    dpkg --verify "$name" || fail "the files of the copy installed before the test have changed"
    [ "$(readlink /usr/bin/mireldox)" = MIRELDOX ] || fail "the installed copy's mireldox link is gone"
    exit 0
fi

check_clean_root_needs
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build build-package -j "$jobs" >/dev/null
work=$(mktemp -d)
trap '$as_root rm -rf "$work"' EXIT
root="$work/root"

# cmake --install honours another prefix and DESTDIR alike.
DESTDIR="$work/stage" cmake --install build-package --prefix /opt/quorvel > /dev/null
stage="$work/stage/opt/quorvel"
for program in $programs; do
    lower=$(echo "$program" | tr '[:upper:]' '[:lower:]')
    [ -x "$stage/bin/$lower" ] && [ -f "$stage/share/man/man1/$lower.1.gz" ] \
        || fail "cmake --install with DESTDIR and --prefix: no $lower or its page under $stage"
    ! readelf -S "$stage/bin/$program" | grep -q '\.comment' || fail "$program keeps its .comment section"
done
echo "cmake --install with DESTDIR and a prefix: programs and pages under both names"

sh scripts/build-package.sh build-debian
version=$(project_version)
package=build-debian/${name}_${version}_$(dpkg --print-architecture).deb
changes=build-debian/${name}_${version}_$(dpkg --print-architecture).changes
dsc=build-debian/${name}_${version}.dsc
grep -E 'tests passed|tests failed' build-debian/build.log || fail "dh_auto_test ran no test"
dpkg-deb --field "$package" Package Version Section Depends
dpkg-deb --field "$package" Depends | grep -q 'libc6' || fail "no dependency on libc6: was dpkg-shlibdeps run?"
[ "$(dpkg-deb --field "$package" Version)" = "$version" ] \
    || fail "the package's version is not the project's, $version"

# The .changes names the .dsc, the .deb and its debug symbols' package:
# lintian checks them all.
findings=$(lintian_findings "$changes")
[ -z "$findings" ] || fail "lintian:
$findings"
echo "lintian --pedantic --display-info on the .dsc and the .deb: nothing beyond the overrides in debian/"

# The source package holds all that the build needs; a changelog whose
# newest entry is another version than the project's stops it at once.
dpkg-source -x "$dsc" "$work/unpacked" >/dev/null 2>&1 || fail "the source package does not unpack"
cmake -S "$work/unpacked" -B "$work/unpacked-build" -DBUILD_TESTING=OFF >/dev/null \
    || fail "the source package does not configure"
sed -i "1s/($version)/(9.9.9)/" "$work/unpacked/debian/changelog"
if cmake -S "$work/unpacked" -B "$work/mismatch" -DBUILD_TESTING=OFF > "$work/mismatch.log" 2>&1 \
        || ! grep -q "newest entry is version 9.9.9, the project's $version" "$work/mismatch.log"; then
    cat "$work/mismatch.log"
    fail "a changelog of another version did not stop the build"
fi
echo "the source package unpacks and configures; a changelog of another version than the project's stops it"

install_into_root "$package" "$root"

doc="$root/usr/share/doc/$name"
# The licence is the continuation lines of the License field: one blank
# taken off each, and " ." for a blank line.
sed -n '/^License: Expat$/,$p' "$doc/copyright" | tail -n +2 | sed -e 's/^ //' -e 's/^\.$//' \
    | cmp - LICENSE || fail "the copyright file does not hold LICENSE"
gzip -t "$doc/changelog.gz"
gzip -dc "$doc/README.md.gz" | cmp - README.md || fail "the package's documentation is not README.md"
echo "the copyright file holds LICENSE; the changelog is gzip'd; README.md is the documentation"
for program in $programs; do
    lower=$(echo "$program" | tr '[:upper:]' '[:lower:]')
    [ -x "$root/usr/bin/$program" ] || fail "no /usr/bin/$program"
    [ "$(readlink "$root/usr/bin/$lower")" = "$program" ] || fail "/usr/bin/$lower is not a link to $program"
    gzip -t "$root/usr/share/man/man1/$program.1.gz"
    [ "$(readlink "$root/usr/share/man/man1/$lower.1.gz")" = "$program.1.gz" ] \
        || fail "$lower.1.gz is not a link to $program.1.gz"
done
uncompressed=$(find "$root/usr/share/man" -type f ! -name '*.gz')
[ -z "$uncompressed" ] || fail "manual pages not gzip'd: $uncompressed"
echo "programs and gzip'd manual pages under both names"

try_installed "$root"

# Another build of the package, as a user may have installed: the same files
# under another version.
mkdir "$work/prior"
dpkg-deb -R "$package" "$work/prior/tree"
sed -i 's/^Version: .*/Version: 0~prior/' "$work/prior/tree/DEBIAN/control"
dpkg-deb --root-owner-group -b "$work/prior/tree" "$work/prior/${name}_0~prior.deb" >/dev/null
sh scripts/overlaid.sh "$work/prior/overlay" \
    sh scripts/test-package.sh --keeps-installed-copy "$work/prior/${name}_0~prior.deb" "$package" \
    "$work/prior/root" \
    || fail "the package test disturbs a copy installed before it (or no private mount namespace could be made)"
echo "a copy of the package installed before the test is still installed after it"

# A packager's working copy holds build folders; the source package built
# there carries none of them.
mkdir "$work/packager"
dpkg-source -x "$dsc" "$work/packager/$name-$version" >/dev/null 2>&1 || fail "the source package does not unpack"
for folder in build build-debian build-web build-dos; do
    mkdir "$work/packager/$name-$version/$folder"
    echo "built" > "$work/packager/$name-$version/$folder/CMakeCache.txt"
done
(cd "$work/packager" && dpkg-source -b "$name-$version" >/dev/null 2>&1) || fail "dpkg-source -b fails in a working copy"
carried=$(tar -tf "$work/packager/${name}_$version.tar.xz" | grep "^$name-$version/build") || true
[ -z "$carried" ] || fail "the source package built in a working copy carries its build folders:
$carried"
echo "a source package built in a working copy with build folders carries none of them"

# Each autopkgtest fails when the installed programs are wrong: here
# programs that write nothing and end with 0.
mkdir -p "$work/wrong/bin" "$work/wrong/tmp"
for program in MIRELDOX DISCART HIDECUR SHOWCUR mireldox discart hidecur showcur; do
    printf '#!/bin/sh\nexit 0\n' > "$work/wrong/bin/$program"
    chmod +x "$work/wrong/bin/$program"
done
if PATH="$work/wrong/bin:$PATH" AUTOPKGTEST_TMP="$work/wrong/tmp" sh debian/tests/sample-and-example \
        > "$work/wrong/log" 2>&1; then
    fail "the sample-and-example autopkgtest passes on programs that do nothing"
fi
echo "the sample-and-example autopkgtest fails on programs that do nothing"

# The build and the autopkgtests as Debian runs them, each in a clean root.
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
build_root=$(sh scripts/clean-root.sh buildd)
test_bed=$(sh scripts/clean-root.sh minbase)
mkdir -p "$work/sbuild/home/.cache/sbuild" "$work/sbuild/out"
ln -s "$build_root" "$work/sbuild/home/.cache/sbuild/$suite-$(dpkg --print-architecture).tar"
if ! sh scripts/overlaid.sh "$work/sbuild/overlay" sh scripts/subids.sh \
        env HOME="$work/sbuild/home" sbuild --chroot-mode=unshare --dist="$suite" --build-dir="$work/sbuild/out" \
        --no-run-lintian --no-run-autopkgtest --no-run-piuparts --no-source-only-changes "$PWD/$dsc" \
        > "$work/sbuild.log" 2>&1; then
    # sbuild writes what went wrong in its own log, the .build file; its
    # output says only that it failed.
    mkdir -p "$logs"
    cp "$work/sbuild.log" "$logs/"
    own_log=$(ls "$work/sbuild/out/"*.build 2>/dev/null | head -1) || true
    [ -n "$own_log" ] || own_log="$work/sbuild.log"
    fail_with_log "$own_log" sbuild "sbuild could not build the package in a clean root with only build-essential and the Build-Depends"
fi
clean_package="$work/sbuild/out/$(basename "$package")"
grep -E 'tests passed|tests failed' "$work/sbuild/out/${name}_${version}_$(dpkg --print-architecture).build" \
    || fail "the clean build ran no test"
echo "sbuild builds the package and passes its tests in a clean root with only build-essential and the Build-Depends"

if ! sh scripts/overlaid.sh "$work/autopkgtest/overlay" sh scripts/subids.sh \
        autopkgtest -U --output-dir "$work/autopkgtest/out" "$clean_package" "$PWD/$dsc" \
        -- unshare --tarball "$test_bed" > "$work/autopkgtest.log" 2>&1; then
    mkdir -p "$logs"
    [ ! -f "$work/autopkgtest/out/log" ] || cp "$work/autopkgtest/out/log" "$logs/autopkgtest-own.log"
    fail_with_log "$work/autopkgtest.log" autopkgtest "autopkgtest failed in a clean test bed"
fi
cat "$work/autopkgtest/out/summary"
held=$(cd debian/tests && ls | grep -vx control | LC_ALL=C sort)
named=$(sed -n 's/^Tests: *//p' debian/tests/control | tr ', ' '\n\n' | sed '/^$/d' | LC_ALL=C sort)
[ "$named" = "$held" ] || fail "debian/tests/control names:
$named
but debian/tests holds:
$held"
for test in $held; do
    grep -qE "^$test +PASS" "$work/autopkgtest/out/summary" || fail "the autopkgtest $test did not run and pass"
done
echo "every autopkgtest in debian/tests ran and passed in a clean test bed that installs only their Depends"
