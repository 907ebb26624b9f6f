#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds every release archive into dist/ (or the folder given): the Debian
# package, the Windows zip, the FreeDOS package (QUORVEL.ZIP), the browser
# page, the source tarball and SHA256SUMS, side by side in one folder, as a
# browser saves them when a user downloads them: SHA256SUMS names them
# without a folder.
#
# Everything is built from `git archive` of the commit checked out, never
# from the work tree, so uncommitted changes are left out.  The archives are
# reproducible: the same bytes from the same commit, their timestamps taken
# from the commit (SOURCE_DATE_EPOCH), their entries sorted, their
# permissions fixed, whoever builds them, in whatever folder, time zone or
# umask.
set -eu
cd "$(dirname "$0")/.."
. scripts/common.sh
sh scripts/install-packages.sh git build-essential g++ cmake make libncurses-dev zlib1g-dev dpkg-dev debhelper file \
    g++-mingw-w64-x86-64 libz-mingw-w64-dev binutils binutils-mingw-w64-x86-64 zip gzip coreutils emscripten
dist=${1:-dist}
name=$package_name
commit=$(git rev-parse HEAD)
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct "$commit")
export SOURCE_DATE_EPOCH
# Zip keeps local time: UTC, so that the stored times do not depend on the
# machine.  And one sort order for every list.
export TZ=UTC LC_ALL=C.UTF-8
umask 022
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
    echo "release.sh: uncommitted changes are not in the archives, which are built from $commit" >&2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
src="$work/src"
mkdir "$src"
git archive --format=tar "$commit" | tar -x -C "$src"
version=$(project_version "$src")
# Only the archives of an earlier run are replaced; nothing else in the
# folder is touched.
mkdir -p "$dist"
dist=$(cd "$dist" && pwd)
rm -rf "$dist/SHA256SUMS" "$dist/QUORVEL.ZIP" "$dist/$name-"*.zip "$dist/$name-"*.tar.gz "$dist/${name}_"*.deb \
    "$dist/$name-"*.html

# Copies text file $1 to $2 with CR LF line ends and the version filled in.
dos_text() {
    sed -e "s/@VERSION@/$version/g" -e 's/\r$//' -e 's/$/\r/' "$1" > "$2"
}

# The read-me of platform $1 into $2, in CR LF.
platform_readme() {
    sh "$src/packaging/render-text.sh" "$1" "$version" < "$src/packaging/README.txt.in" > "$work/README.$1"
    dos_text "$work/README.$1" "$2"
}

# Zips the files and folders named after the zip $1 (paths relative to the
# current folder; a folder stands for its own entry alone) in that order,
# with the commit's time and fixed permissions; -X leaves out the Unix owner
# and times, which differ between machines. Further options for zip come
# first in ZIP_OPTIONS.
reproducible_zip() {
    zip_file=$1
    shift
    for file in "$@"; do
        case $file in
            */) chmod 0755 "$file" ;;
            *.exe | *.EXE | *.COM) chmod 0755 "$file" ;;
            *) chmod 0644 "$file" ;;
        esac
        touch -d "@$SOURCE_DATE_EPOCH" "$file"
    done
    rm -f "$zip_file"
    zip -q -X -9 ${ZIP_OPTIONS:-} "$zip_file" "$@"
}

# --- The Debian package ----------------------------------------------------
# Built the Debian way (debian/) by build-package.sh, from the archived
# tree, without the tests (nocheck), which the test command runs.
# debian/rules sets every file's time to SOURCE_DATE_EPOCH, and
# dh_builddeb makes root the owner.
DEB_BUILD_OPTIONS=nocheck sh "$src/scripts/build-package.sh" "$work/build-package" -b -Pnocheck
cp "$work/build-package/${name}_${version}_$(dpkg --print-architecture).deb" "$dist/"

# --- Windows ----------------------------------------------------------------
# One folder, as Windows tools ship, with the programs stripped of the cross
# toolchain's debugging information (which names build paths); their
# manifest and version information are resources, which stay.
cmake -S "$src" -B "$work/build-windows" -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$work/build-windows" -j "$jobs" >/dev/null
windows_folder=$name-$version-windows-x86_64
windows="$work/windows/$windows_folder"
mkdir -p "$windows"
for program in $programs; do
    x86_64-w64-mingw32-strip --strip-all -o "$windows/$program.exe" "$work/build-windows/$program.exe"
done
platform_readme windows "$windows/README.txt"
dos_text "$src/LICENSE" "$windows/LICENSE.txt"
dos_text "$src/packaging/CHANGELOG.txt" "$windows/CHANGELOG.txt"
(cd "$work/windows" && reproducible_zip "$dist/$windows_folder.zip" "$windows_folder/" \
    "$windows_folder/CHANGELOG.txt" "$windows_folder/DISCART.exe" "$windows_folder/HIDECUR.exe" "$windows_folder/LICENSE.txt" \
    "$windows_folder/MIRELDOX.exe" "$windows_folder/README.txt" "$windows_folder/SHOWCUR.exe")

# --- DOS: a FreeDOS package -------------------------------------------------
# Named by its package id, QUORVEL.ZIP, as FreeDOS names packages (FDINST
# takes the id from the file's name); the version is in its LSM.  An entry
# for every folder, and the sources in SOURCE\QUORVEL\SOURCES.ZIP.
cmake -S "$src" -B "$work/build-dos" -DCMAKE_TOOLCHAIN_FILE="$src/cmake/dos-i386-real-mode.cmake" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/build-dos" -j "$jobs" >/dev/null
dos="$work/dos"
mkdir -p "$dos/APPINFO" "$dos/BIN" "$dos/DOC/QUORVEL" "$dos/SOURCE/QUORVEL"
for program in $dos_programs; do
    cp "$work/build-dos/$program.COM" "$dos/BIN/"
done
entered=$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y-%m-%d)
sed -e "s/@ENTERED_DATE@/$entered/" "$src/packaging/dos/QUORVEL.LSM.in" > "$work/QUORVEL.LSM"
dos_text "$work/QUORVEL.LSM" "$dos/APPINFO/QUORVEL.LSM"
platform_readme dos "$dos/DOC/QUORVEL/README.TXT"
dos_text "$src/LICENSE" "$dos/DOC/QUORVEL/LICENSE.TXT"
dos_text "$src/packaging/CHANGELOG.txt" "$dos/DOC/QUORVEL/CHANGES.TXT"
# git archive takes each entry's time from the commit (in the zone set above).
git archive --format=zip -9 --prefix="$name-$version/" "$commit" > "$dos/SOURCE/QUORVEL/SOURCES.ZIP"
# -k: DOS names and attributes, the entries marked as made under DOS, as
# FreeDOS makes its packages.
(cd "$dos" && ZIP_OPTIONS=-k reproducible_zip "$dist/QUORVEL.ZIP" \
    APPINFO/ APPINFO/QUORVEL.LSM BIN/ BIN/HIDECUR.COM BIN/MIRELDOX.COM BIN/SHOWCUR.COM \
    DOC/ DOC/QUORVEL/ DOC/QUORVEL/CHANGES.TXT DOC/QUORVEL/LICENSE.TXT DOC/QUORVEL/README.TXT \
    SOURCE/ SOURCE/QUORVEL/ SOURCE/QUORVEL/SOURCES.ZIP)

# --- The browser page -------------------------------------------------------
# Built with Debian's emscripten as scripts/test-web.sh builds it.
(cd "$src" && build_web_page)
cp "$src/build-web/quorvel.html" "$dist/$name-$version.html"
touch -d "@$SOURCE_DATE_EPOCH" "$dist/$name-$version.html"

# --- Source ----------------------------------------------------------------
# git archive takes each entry's time from the commit; gzip -n leaves out
# its own name and time.
git archive --format=tar --prefix="$name-$version/" "$commit" | gzip -n -9 > "$dist/$name-$version.tar.gz"

archives="QUORVEL.ZIP $windows_folder.zip $name-$version.html $name-$version.tar.gz \
${name}_${version}_$(dpkg --print-architecture).deb"
(cd "$dist" && sha256sum -- $archives > SHA256SUMS)
echo "release $version of $commit in $dist:"
(cd "$dist" && ls -l --time-style=+ SHA256SUMS $archives)
