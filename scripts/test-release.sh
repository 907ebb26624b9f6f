#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs scripts/release.sh twice on the commit checked out and checks what it
# makes: the same bytes both times; in each archive the files expected,
# with CR LF where the read-mes and licences promise it and the commit's
# time; a valid FreeDOS LSM; the version information in the .exe files; a
# Debian package that lintian passes; SHA256SUMS that match.
set -eu
cd "$(dirname "$0")/.."
. scripts/common.sh
sh scripts/install-packages.sh unzip zip lintian dpkg-dev binutils-mingw-w64-x86-64 git coreutils
name=$package_name
version=$(project_version)
epoch=$(git log -1 --format=%ct HEAD)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sh scripts/release.sh "$work/first" > "$work/first.log" 2>&1 || { cat "$work/first.log"; fail "release.sh failed"; }
sh scripts/release.sh "$work/second" > "$work/second.log" 2>&1 || { cat "$work/second.log"; fail "release.sh failed"; }
dist="$work/first"

expected="SHA256SUMS
$name-$version-dos.zip
$name-$version-windows-x86_64.zip
$name-$version.tar.gz
${name}_${version}_$(dpkg --print-architecture).deb"
[ "$(ls "$dist")" = "$expected" ] || fail "dist holds:
$(ls "$dist")
instead of:
$expected"
for file in $expected; do
    cmp "$dist/$file" "$work/second/$file" || fail "two runs on one commit give different $file"
done
echo "two runs on one commit give the same bytes: $(echo $expected)"
(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match"
echo "SHA256SUMS matches"

# Zip $1 holds exactly the entries $2 (one a line, in that order), each with
# the commit's time: zip keeps even seconds, rounded up.
check_entries() {
    entries=$(unzip -Z1 "$1")
    [ "$entries" = "$2" ] || fail "$1 holds:
$entries
instead of:
$2"
    times=$(unzip -Z -T "$1" | awk '/^[-d]/ { print $7 }' | sort -u)
    rounded=$(( (epoch + 1) / 2 * 2 ))
    [ "$times" = "$(date -u -d "@$rounded" +%Y%m%d.%H%M%S)" ] \
        || fail "$1: entry times $times, not the commit's ($(date -u -d "@$epoch"))"
}

# Every line of text file $2 in zip $1 ends in CR LF, the last one too.
check_crlf() {
    unzip -p "$1" "$2" > "$work/text"
    [ -s "$work/text" ] || fail "$1: $2 is empty"
    [ "$(tail -c 2 "$work/text" | od -An -tx1 | tr -d ' ')" = 0d0a ] || fail "$1: $2 does not end in CR LF"
    # Every line feed ends a line that ends in CR, and there is no other CR.
    line_feeds=$(tr -cd '\n' < "$work/text" | wc -c)
    [ "$(grep -c "$(printf '\r')\$" "$work/text")" -eq "$line_feeds" ] \
        && [ "$(tr -cd '\r' < "$work/text" | wc -c)" -eq "$line_feeds" ] \
        || fail "$1: $2 has a line without CR LF"
}

windows="$dist/$name-$version-windows-x86_64.zip"
check_entries "$windows" "HIDECUR.exe
LICENSE.txt
MIRELDOX.exe
README.txt
SHOWCUR.exe"
check_crlf "$windows" README.txt
check_crlf "$windows" LICENSE.txt
unzip -p "$windows" LICENSE.txt | tr -d '\r' | cmp - LICENSE || fail "$windows: LICENSE.txt is not LICENSE"
unzip -q "$windows" -d "$work/windows"
sh tests/windows/check_resources.sh x86_64-w64-mingw32-windres "$version" \
    "$work/windows/MIRELDOX.exe" "$work/windows/HIDECUR.exe" "$work/windows/SHOWCUR.exe" >/dev/null \
    || fail "the .exe files in $windows lack their manifest or version information"
echo "$windows: the three programs with their version information, README.txt and LICENSE.txt in CR LF"

dos="$dist/$name-$version-dos.zip"
check_entries "$dos" "APPINFO/QUORVEL.LSM
BIN/HIDECUR.COM
BIN/MIRELDOX.COM
BIN/SHOWCUR.COM
DOC/QUORVEL/LICENSE.TXT
DOC/QUORVEL/README.TXT"
for text in APPINFO/QUORVEL.LSM DOC/QUORVEL/README.TXT DOC/QUORVEL/LICENSE.TXT; do
    check_crlf "$dos" "$text"
done
unzip -Z "$dos" | grep -q ' fat ' || fail "$dos: entries not marked as made under DOS"

# The LSM: Begin3, one "Field: value" a line, End; the fields FreeDOS's
# package tools and listings read, the version and the commit's date.
lsm=$(unzip -p "$dos" APPINFO/QUORVEL.LSM | tr -d '\r')
[ "$(printf '%s\n' "$lsm" | head -1)" = Begin3 ] || fail "LSM: the first line is not Begin3"
[ "$(printf '%s\n' "$lsm" | tail -1)" = End ] || fail "LSM: the last line is not End"
printf '%s\n' "$lsm" | sed '1d;$d' | grep -vqE '^[A-Z][A-Za-z-]*: +[^ ].*$' \
    && fail "LSM: a line that is not 'Field: value':
$lsm"
printf '%s\n' "$lsm" | awk 'length > 80 { exit 1 }' || fail "LSM: a line longer than 80 characters"
field() {
    printf '%s\n' "$lsm" | sed -n "s/^$1: *//p"
}
for required in Title Version Entered-date Description Keywords Author Platforms Copying-policy; do
    [ "$(printf '%s\n' "$lsm" | grep -c "^$required:")" -eq 1 ] || fail "LSM: not one $required field"
done
[ "$(field Version)" = "$version" ] || fail "LSM: version $(field Version), not $version"
[ "$(field Entered-date)" = "$(date -u -d "@$epoch" +%Y-%m-%d)" ] || fail "LSM: entered $(field Entered-date)"
[ "$(field Platforms)" = DOS ] || fail "LSM: platforms $(field Platforms)"
[ "$(field Copying-policy)" = MIT ] || fail "LSM: copying policy $(field Copying-policy)"
echo "$dos: the FreeDOS layout, a valid LSM, the texts in CR LF"

source="$dist/$name-$version.tar.gz"
gzip -t "$source"
tar -tzf "$source" | grep -qx "$name-$version/CMakeLists.txt" || fail "$source: no $name-$version/CMakeLists.txt"
[ "$(tar -tzf "$source" | grep -cv "^$name-$version/")" -eq 0 ] || fail "$source: entries outside $name-$version/"
git archive --format=tar --prefix="$name-$version/" HEAD > "$work/source.tar"
gzip -dc "$source" | cmp - "$work/source.tar" || fail "$source is not the commit's tree"
echo "$source: the commit's tree"

package="$dist/${name}_${version}_$(dpkg --print-architecture).deb"
[ "$(dpkg-deb --field "$package" Version)" = "$version" ] || fail "$package: version $(dpkg-deb --field "$package" Version)"
dpkg-deb -c "$package" > "$work/package.list"
grep -q ' \./usr/bin/MIRELDOX$' "$work/package.list" || fail "$package: no /usr/bin/MIRELDOX"
newer=$(dpkg-deb --fsys-tarfile "$package" | tar -t --full-time -v | awk -v when="$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M:%S')" '$4 " " $5 > when')
[ -z "$newer" ] || fail "$package: files newer than the commit:
$newer"
findings=$(lintian_findings "$package")
[ -z "$findings" ] || fail "lintian $package:
$findings"
echo "$package: version $version, no file newer than the commit, lintian finds nothing"
