#!/bin/sh
# Builds the Debian package, installs it on this machine, runs each installed
# program once and shows each installed manual page, then removes the
# package and checks that none of its files is left behind.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-packages.sh g++ cmake make libncurses-dev dpkg-dev man-db groff-base
if [ "$(id -u)" -eq 0 ]; then as_root=""; else as_root="sudo"; fi

cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build build-package -j "$(nproc)" >/dev/null
(cd build-package && cpack -G DEB >/dev/null)
package=$(ls build-package/quorvel-text-tools_*.deb)
echo "built $package"
dpkg-deb --field "$package" Package Version Section Depends

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb --fsys-tarfile "$package" | tar -t | sed 's|^\./|/|' | grep -v '/$' > "$work/files"
$as_root dpkg -i "$package" >/dev/null

/usr/bin/MIRELDOX samples/SAMPLE.ART > "$work/SAMPLE.TXT" 2>/dev/null
cmp "$work/SAMPLE.TXT" samples/SAMPLE.TXT
echo "installed MIRELDOX gives the sample's text"
for tool in HIDECUR SHOWCUR; do
    # No controlling terminal here: nothing is written and the status is 0.
    output=$(setsid "/usr/bin/$tool" < /dev/null 2>&1)
    [ -z "$output" ]
done
echo "installed HIDECUR and SHOWCUR end with status 0 and print nothing"
for page in MIRELDOX HIDECUR SHOWCUR; do
    warnings=$(MANWIDTH=80 man --warnings -l "/usr/share/man/man1/$page.1" 2>&1 >/dev/null)
    if [ -n "$warnings" ]; then
        echo "$warnings"
        exit 1
    fi
done
echo "installed manual pages show without warnings"

$as_root dpkg -P quorvel-text-tools >/dev/null
left=""
while read -r file; do
    [ -e "$file" ] && left="$left $file"
done < "$work/files"
if [ -n "$left" ] || dpkg-query -W quorvel-text-tools >/dev/null 2>&1; then
    echo "left behind after removal:$left"
    exit 1
fi
echo "package removed, nothing left behind"
