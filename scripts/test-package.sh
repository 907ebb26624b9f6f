#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the Debian package and checks it as a Debian maintainer would:
# lintian finds nothing beyond the package's own overrides; the copyright file
# holds LICENSE; the manual pages are gzip'd; the lowercase names are there.
# Then it installs the package into a root of its own (dpkg --root), runs the
# installed programs, shows the installed manual pages, and removes it again.
# This machine's dpkg database and files are never touched. That a copy of
# the package installed before the test is still installed after it is
# tested too, in a throwaway overlay of this machine's /usr and /var.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-packages.sh g++ cmake make libncurses-dev dpkg-dev file lintian man-db groff-base \
    util-linux mount
if [ "$(id -u)" -eq 0 ]; then as_root=""; else as_root="sudo"; fi
name=quorvel-text-tools

fail() {
    echo "$*" >&2
    exit 1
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
    for page in MIRELDOX HIDECUR SHOWCUR mireldox hidecur showcur; do
        warnings=$(MANWIDTH=80 man --warnings -M "$root/usr/share/man" "$page" 2>&1 >/dev/null)
        [ -z "$warnings" ] || fail "man $page: $warnings"
    done
    echo "man mireldox shows the page; every installed page shows without warnings"

    $as_root dpkg --root="$root" --log="$root/dpkg.log" -P "$name" >/dev/null
    left=$(cd "$root" && find . ! -type d ! -path './var/lib/dpkg/*' ! -name 'dpkg.*' ! -name SAMPLE.TXT)
    [ -z "$left" ] || fail "left behind after removal: $left"
    echo "package removed, nothing left behind"
}

# Run in a mount namespace of its own, with /usr and /var overlaid so that
# nothing written there outlives it: installs the package build $2 as this
# "machine's" copy, runs the installed-package test of build $3 as above,
# and checks that the first copy is still installed, intact. The overlays'
# scratch space is folder $4, which the caller removes once the namespace,
# and with it the overlays, has gone.
if [ "${1:-}" = --keeps-installed-copy ]; then
    scratch=$4
    for dir in /usr /var; do
        mkdir -p "$scratch/upper$dir" "$scratch/work$dir"
        mount -t overlay overlay -o "lowerdir=$dir,upperdir=$scratch/upper$dir,workdir=$scratch/work$dir" "$dir"
    done
    dpkg -i "$2" >/dev/null
    before=$(dpkg-query -W -f='${Version} ${Status}' "$name")
    root="$scratch/root"
    install_into_root "$3" "$root"
    try_installed "$root" >/dev/null
    after=$(dpkg-query -W -f='${Version} ${Status}' "$name" 2>&1) || true
    [ "$after" = "$before" ] || fail "the copy installed before the test was '$before', after it '$after'"
    dpkg --verify "$name" || fail "the files of the copy installed before the test have changed"
    [ "$(readlink /usr/bin/mireldox)" = MIRELDOX ] || fail "the installed copy's mireldox link is gone"
    exit 0
fi

cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build build-package -j "$(nproc)" >/dev/null
work=$(mktemp -d)
trap '$as_root rm -rf "$work"' EXIT
root="$work/root"

# Where dpkg-shlibdeps cannot be found (here: no search path at all),
# packaging stops with a message instead of building a package without
# dependencies.
status=0
(cd build-package && cpack -G DEB -B "$work/no-shlibdeps" -D CMAKE_FIND_USE_SYSTEM_ENVIRONMENT_PATH=OFF \
    -D CMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF) > "$work/no-shlibdeps.log" 2>&1 || status=$?
if [ "$status" -eq 0 ] || ! grep -q 'dpkg-shlibdeps not found: install dpkg-dev' "$work/no-shlibdeps.log" \
        || ls "$work/no-shlibdeps"/*.deb >/dev/null 2>&1; then
    cat "$work/no-shlibdeps.log"
    fail "packaging without dpkg-shlibdeps did not stop with its message"
fi
echo "without dpkg-shlibdeps, packaging stops with a message"

# cmake --install honours another prefix and DESTDIR alike.
DESTDIR="$work/stage" cmake --install build-package --prefix /opt/quorvel > /dev/null
stage="$work/stage/opt/quorvel"
for program in MIRELDOX HIDECUR SHOWCUR; do
    lower=$(echo "$program" | tr '[:upper:]' '[:lower:]')
    [ -x "$stage/bin/$lower" ] && [ -f "$stage/share/man/man1/$lower.1.gz" ] \
        || fail "cmake --install with DESTDIR and --prefix: no $lower or its page under $stage"
    ! readelf -S "$stage/bin/$program" | grep -q '\.comment' || fail "$program keeps its .comment section"
done
echo "cmake --install with DESTDIR and a prefix: programs and pages under both names"

rm -f build-package/${name}_*.deb
(cd build-package && cpack -G DEB >/dev/null)
package=$(ls build-package/${name}_*.deb)
echo "built $package"
dpkg-deb --field "$package" Package Version Section Depends
dpkg-deb --field "$package" Depends | grep -q 'libc6' || fail "no dependency on libc6: was dpkg-shlibdeps run?"

# lintian tells when it runs as root; that line is about the run, not the
# package.
findings=$(lintian --pedantic --display-info --display-experimental "$package" 2>&1 \
    | grep -vx 'running with root privileges is not recommended!') || true
[ -z "$findings" ] || fail "lintian:
$findings"
echo "lintian --pedantic --display-info: nothing beyond the package's overrides"

install_into_root "$package" "$root"

doc="$root/usr/share/doc/$name"
# The licence is the continuation lines of the License field: one blank
# taken off each, and " ." for a blank line.
sed -n '/^License: Expat$/,$p' "$doc/copyright" | tail -n +2 | sed -e 's/^ //' -e 's/^\.$//' \
    | cmp - LICENSE || fail "the copyright file does not hold LICENSE"
gzip -t "$doc/changelog.gz"
echo "the copyright file holds LICENSE; the changelog is gzip'd"
for program in MIRELDOX HIDECUR SHOWCUR; do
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
$as_root unshare --mount --propagation private \
    sh scripts/test-package.sh --keeps-installed-copy "$work/prior/${name}_0~prior.deb" "$package" \
    "$work/prior" \
    || fail "the package test disturbs a copy installed before it (or no private mount namespace could be made)"
echo "a copy of the package installed before the test is still installed after it"
