#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs scripts/release.sh twice on the commit checked out and checks what it
# makes: the same bytes both times, the second time built by another user,
# in another time zone, with another umask, in a clone of its own that
# holds uncommitted changes (which it must leave out, and say so); in each
# archive the files expected, with CR LF where the read-mes and licences
# promise it and the commit's time; stripped Windows programs with their
# version information; a valid FreeDOS LSM; the page with its version; a
# Debian package that lintian passes, every file in it with the commit's
# time; SHA256SUMS that list every file of dist/ by the name it has when
# downloaded, and match when the files are saved side by side.  The second
# build runs with the clock its programs read set a day before the commit
# (faketime), and a package built with SOURCE_DATE_EPOCH a day ahead of the
# clock (a commit made on a fast clock) has every file at that time too.
set -eu
cd "$(dirname "$0")/.."
. scripts/common.sh
sh scripts/install-packages.sh unzip zip lintian dpkg-dev binutils-mingw-w64-x86-64 git coreutils util-linux faketime \
    python3 curl
name=$package_name
version=$(project_version)
epoch=$(git log -1 --format=%ct HEAD)

work=$(mktemp -d)
trap '$as_root rm -rf "$work"' EXIT
sh scripts/release.sh "$work/first" > "$work/first.log" 2>&1 || { cat "$work/first.log"; fail "release.sh failed"; }
dist="$work/first"

# The second builder: a user id of no one here, with a home of its own, a
# zone fourteen hours ahead of UTC and a umask that lets no one else read,
# in a clone of the commit where README.md, the read-mes' text, LICENSE and
# the page's template have changes not committed.
builder=$(( $(id -u) + 4242 ))
mkdir "$work/builder" "$work/builder/home" "$work/second"
chmod 0755 "$work"
git clone -q --no-local . "$work/builder/clone"
git -C "$work/builder/clone" checkout -q "$(git rev-parse HEAD)"
for file in README.md packaging/README.txt.in LICENSE web/quorvel.html.in; do
    echo "uncommitted" >> "$work/builder/clone/$file"
done
$as_root chown -R "$builder:$builder" "$work/builder" "$work/second"
if ! $as_root setpriv --reuid="$builder" --regid="$builder" --clear-groups \
        env NO_FAKE_STAT=1 faketime "@$((epoch - 86400))" env HOME="$work/builder/home" TZ=QRV-14 sh -c 'umask 077 && cd "$1" && sh scripts/release.sh "$2"' \
        sh "$work/builder/clone" "$work/second/dist" > "$work/second.log" 2>&1; then
    cat "$work/second.log"
    fail "release.sh failed as user $builder"
fi
grep -q "^release.sh: uncommitted changes are not in the archives" "$work/second.log" \
    || fail "release.sh did not say that the uncommitted changes are left out"

expected="QUORVEL.ZIP
SHA256SUMS
$name-$version-windows-x86_64.zip
$name-$version.html
$name-$version.tar.gz
${name}_${version}_$(dpkg --print-architecture).deb"
files=$(cd "$dist" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$files" = "$expected" ] || fail "dist holds:
$files
instead of:
$expected"
second_files=$(cd "$work/second/dist" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$second_files" = "$files" ] || fail "the second build's dist holds:
$second_files"
differ=""
for file in $expected; do
    cmp -s "$dist/$file" "$work/second/dist/$file" || differ="$differ $file"
done
if [ -n "$differ" ]; then
    # Say which files inside a Debian package differ, so that a rare
    # difference can be traced from the log alone.
    for file in $differ; do
        case "$file" in
        *.deb)
            for side in first second; do
                mkdir -p "$work/unpacked-$side"
                [ $side = first ] && deb="$dist/$file" || deb="$work/second/dist/$file"
                dpkg-deb -R "$deb" "$work/unpacked-$side"
                dpkg-deb -c "$deb" > "$work/unpacked-$side.list"
            done
            diff "$work/unpacked-first.list" "$work/unpacked-second.list" || true
            diff -rq "$work/unpacked-first" "$work/unpacked-second" || true
            ;;
        esac
    done
    fail "another user, in another zone, umask and folder, gets other bytes in:$differ"
fi
echo "user $builder, in another zone, umask and folder, with uncommitted changes, gets the same bytes: $(echo $expected)"
# Every file is readable by all, whatever the builder's umask (077 for the
# second), as a web server that hands them out needs.
modes=$(cd "$work/second/dist" && stat -c '%a %n' $expected | grep -v '^644 ') || true
[ -z "$modes" ] || fail "files of the second build that not everyone can read:
$modes"
(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match"
# As a user gets them: each file downloaded over HTTP into an empty folder,
# side by side as a browser saves them, and checked without --ignore-missing.
port_file="$work/http.port"
python3 -c 'import http.server, functools, sys
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0),
    functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1]))
open(sys.argv[2], "w").write(str(server.server_port))
server.serve_forever()' "$dist" "$port_file" 2>/dev/null &
server=$!
trap 'kill $server 2>/dev/null || true; $as_root rm -rf "$work"' EXIT
for wait in $(seq 50); do [ -s "$port_file" ] && break; sleep 0.1; done
mkdir "$work/downloads"
for file in $expected; do
    (cd "$work/downloads" && curl -sSfO "http://127.0.0.1:$(cat "$port_file")/$file") || fail "could not download $file"
done
kill $server
(cd "$work/downloads" && sha256sum -c SHA256SUMS) > "$work/downloads.log" 2>&1 || {
    cat "$work/downloads.log"
    fail "sha256sum -c SHA256SUMS fails on the files downloaded into one folder"
}
listed=$(sed 's/^[0-9a-f]\{64\}  //' "$dist/SHA256SUMS" | LC_ALL=C sort)
[ "$listed" = "$(printf '%s\n' "$files" | grep -vx SHA256SUMS)" ] || fail "SHA256SUMS lists:
$listed
not every other file of dist:
$files"
echo "SHA256SUMS lists every other file of dist by its own name, and matches them downloaded into one folder"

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

# The check itself: a text with one line feed alone, not the last, fails.
printf 'one\ntwo\r\n' > "$work/lf-text"
(cd "$work" && zip -q lf.zip lf-text)
if (check_crlf "$work/lf.zip" lf-text) 2>/dev/null; then
    fail "check_crlf passes a text whose first line ends in a line feed alone"
fi

windows="$dist/$name-$version-windows-x86_64.zip"
folder=$name-$version-windows-x86_64
check_entries "$windows" "$folder/
$folder/CHANGELOG.txt
$folder/DISCART.exe
$folder/HIDECUR.exe
$folder/LICENSE.txt
$folder/MIRELDOX.exe
$folder/README.txt
$folder/SHOWCUR.exe"
for text in README.txt LICENSE.txt CHANGELOG.txt; do
    check_crlf "$windows" "$folder/$text"
done
unzip -p "$windows" "$folder/LICENSE.txt" | tr -d '\r' | cmp - LICENSE || fail "$windows: LICENSE.txt is not LICENSE"
unzip -p "$windows" "$folder/CHANGELOG.txt" | tr -d '\r' | cmp - packaging/CHANGELOG.txt \
    || fail "$windows: CHANGELOG.txt is not packaging/CHANGELOG.txt"
grep -q "^$version " packaging/CHANGELOG.txt || fail "packaging/CHANGELOG.txt has no entry for version $version"
unzip -q "$windows" -d "$work/windows"
for program in $programs; do
    sections=$(x86_64-w64-mingw32-objdump -h "$work/windows/$folder/$program.exe" | awk '$2 ~ /^\./ { print $2 }')
    [ -n "$sections" ] || fail "$program.exe: objdump reads no sections"
    ! printf '%s\n' "$sections" | grep -q '^\.debug' || fail "$program.exe is not stripped: $(echo $sections)"
    # The COFF symbol table, which names every function, goes as well.
    x86_64-w64-mingw32-objdump -t "$work/windows/$folder/$program.exe" | grep -qx 'no symbols' \
        || fail "$program.exe keeps its symbol table"
done
sh tests/windows/check_resources.sh x86_64-w64-mingw32-windres "$version" \
    "$work/windows/$folder/MIRELDOX.exe" "$work/windows/$folder/DISCART.exe" "$work/windows/$folder/HIDECUR.exe" \
    "$work/windows/$folder/SHOWCUR.exe" >/dev/null \
    || fail "the .exe files in $windows lack their manifest or version information"
# Unix modes: the programs runnable, the texts and the folder readable.
zip_modes=$(unzip -Z "$windows" | awk '/^[-d]/ { print $1, $NF }')
expected_modes=$(unzip -Z1 "$windows" | awk '/\/$/ { print "drwxr-xr-x", $0; next }
    /\.exe$/ { print "-rwxr-xr-x", $0; next } { print "-rw-r--r--", $0 }')
[ "$zip_modes" = "$expected_modes" ] || fail "$windows: entries' modes:
$zip_modes"
echo "$windows: one folder, the four programs stripped with their version information, README.txt, LICENSE.txt and CHANGELOG.txt in CR LF"

dos="$dist/QUORVEL.ZIP"
check_entries "$dos" "APPINFO/
APPINFO/QUORVEL.LSM
BIN/
BIN/HIDECUR.COM
BIN/MIRELDOX.COM
BIN/SHOWCUR.COM
DOC/
DOC/QUORVEL/
DOC/QUORVEL/CHANGES.TXT
DOC/QUORVEL/LICENSE.TXT
DOC/QUORVEL/README.TXT
SOURCE/
SOURCE/QUORVEL/
SOURCE/QUORVEL/SOURCES.ZIP"
for text in APPINFO/QUORVEL.LSM DOC/QUORVEL/README.TXT DOC/QUORVEL/LICENSE.TXT DOC/QUORVEL/CHANGES.TXT; do
    check_crlf "$dos" "$text"
done
unzip -Z "$dos" | grep -q ' fat ' || fail "$dos: entries not marked as made under DOS"
unzip -p "$dos" DOC/QUORVEL/CHANGES.TXT | tr -d '\r' | cmp - packaging/CHANGELOG.txt \
    || fail "$dos: CHANGES.TXT is not packaging/CHANGELOG.txt"
# DOS attributes: the folders' alone, none read-only, hidden or system.
attributes=$(unzip -Z -v "$dos" | sed -n 's/^ *MS-DOS file attributes ([0-9A-F]* hex): *//p' | awk '{ $1 = $1 } 1' | sort -u \
    | tr '\n' ' ')
[ "$attributes" = "dir none " ] || fail "$dos: entries with DOS attributes $attributes"
# The read-me sends the user to the folder that holds the programs.
com_folder=$(unzip -Z1 "$dos" | sed -n 's|^\(.*\)/MIRELDOX\.COM$|\1|p')
unzip -p "$dos" DOC/QUORVEL/README.TXT | tr -d '\r' | tr '\n' ' ' | grep -qF "the programs land in C:\\$com_folder," \
    || fail "$dos: README.TXT does not say that the programs land in C:\\$com_folder"
git archive --format=zip -9 --prefix="$name-$version/" HEAD > "$work/sources.zip"
unzip -p "$dos" SOURCE/QUORVEL/SOURCES.ZIP | cmp - "$work/sources.zip" || fail "$dos: SOURCES.ZIP is not the commit's tree"

# The LSM: Begin3, one "Field: value" a line, End; the fields FreeDOS's
# package tools and listings read, the version and the commit's date.
lsm=$(unzip -p "$dos" APPINFO/QUORVEL.LSM | tr -d '\r')
[ "$(printf '%s\n' "$lsm" | head -1)" = Begin3 ] || fail "LSM: the first line is not Begin3"
[ "$(printf '%s\n' "$lsm" | tail -1)" = End ] || fail "LSM: the last line is not End"
printf '%s\n' "$lsm" | sed '1d;$d' | grep -vqE '^[A-Z][A-Za-z-]*: +[^ ].*$' \
    && fail "LSM: a line that is not 'Field: value':
$lsm"
printf '%s\n' "$lsm" | awk 'length > 79 { exit 1 }' || fail "LSM: a line longer than 79 characters"
field() {
    printf '%s\n' "$lsm" | sed -n "s/^$1: *//p"
}
for required in Title Version Entered-date Description Summary Keywords Author Maintained-by Primary-site \
        Platforms Copying-policy; do
    [ "$(printf '%s\n' "$lsm" | grep -c "^$required:")" -eq 1 ] || fail "LSM: not one $required field"
done
[ "$(field Version)" = "$version" ] || fail "LSM: version $(field Version), not $version"
[ "$(field Entered-date)" = "$(date -u -d "@$epoch" +%Y-%m-%d)" ] || fail "LSM: entered $(field Entered-date)"
[ "$(field Platforms)" = DOS ] || fail "LSM: platforms $(field Platforms)"
[ "$(field Copying-policy)" = MIT ] || fail "LSM: copying policy $(field Copying-policy)"
echo "$dos: the FreeDOS layout with an entry for every folder, a valid LSM, the texts in CR LF, the sources"

page="$dist/$name-$version.html"
grep -q "Quorvel text tools $version<" "$page" || fail "$page does not show version $version"
grep -q '@[A-Z_]*@' "$page" && fail "$page holds a placeholder: $(grep -o '@[A-Z_]*@' "$page" | sort -u)"
echo "$page: shows version $version, no placeholder left"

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
# Every file of Debian package $1 has the time $2.
check_package_times() {
    other=$(dpkg-deb --fsys-tarfile "$1" | TZ=UTC tar -t --full-time -v \
        | awk -v when="$(date -u -d "@$2" '+%Y-%m-%d %H:%M:%S')" '$4 " " $5 != when')
    [ -z "$other" ] || fail "$1: files with other times than $(date -u -d "@$2"):
$other"
}
check_package_times "$package" "$epoch"
# A builder whose clock is behind SOURCE_DATE_EPOCH (skew, or a commit made
# on a fast clock) writes files older than it, which dpkg would keep.
ahead=$(( $(date +%s) + 86400 ))
SOURCE_DATE_EPOCH=$ahead DEB_BUILD_OPTIONS=nocheck sh scripts/build-package.sh "$work/ahead" -b -Pnocheck \
    > "$work/ahead.log" 2>&1 || { tail -30 "$work/ahead.log"; fail "the package did not build with SOURCE_DATE_EPOCH ahead"; }
check_package_times "$work/ahead/$(basename "$package")" "$ahead"
findings=$(lintian_findings "$package")
[ -z "$findings" ] || fail "lintian $package:
$findings"
[ "$(dpkg-deb --field "$package" Multi-Arch)" = foreign ] || fail "$package: not Multi-Arch: foreign"
echo "$package: version $version, Multi-Arch: foreign, every file with the commit's time, lintian finds nothing"
