#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds every release archive into dist/ (or the folder given): the Debian
# package, the Windows zip, the DOS zip in the FreeDOS package layout, the
# source tarball and SHA256SUMS.
#
# Everything is built from `git archive` of the commit checked out, never
# from the work tree, so uncommitted changes are left out.  The archives are
# reproducible: the same bytes from the same commit, their timestamps taken
# from the commit (SOURCE_DATE_EPOCH), their entries sorted, their
# permissions fixed.
set -eu
cd "$(dirname "$0")/.."
. scripts/common.sh
sh scripts/install-packages.sh git build-essential g++ cmake make libncurses-dev dpkg-dev debhelper file \
    g++-mingw-w64-x86-64 binutils zip gzip coreutils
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
rm -f "$dist/SHA256SUMS" "$dist/$name-"*.zip "$dist/$name-"*.tar.gz "$dist/${name}_"*.deb

# Copies text file $1 to $2 with CR LF line ends and the version filled in.
dos_text() {
    sed -e "s/@VERSION@/$version/g" -e 's/\r$//' -e 's/$/\r/' "$1" > "$2"
}

# Zips the files named after the zip $1 (paths relative to the current
# folder) in that order, with the commit's time and fixed permissions; -X
# leaves out the Unix owner and times, which differ between machines.
# Further options for zip come first in ZIP_OPTIONS.
reproducible_zip() {
    zip_file=$1
    shift
    for file in "$@"; do
        case $file in
            *.exe | *.EXE) chmod 0755 "$file" ;;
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
# dh_builddeb clamps the timestamps to SOURCE_DATE_EPOCH and makes root the
# owner.
DEB_BUILD_OPTIONS=nocheck sh "$src/scripts/build-package.sh" "$work/build-package" -b -Pnocheck
cp "$work/build-package/${name}_${version}_$(dpkg --print-architecture).deb" "$dist/"

# --- Windows ----------------------------------------------------------------
cmake -S "$src" -B "$work/build-windows" -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$work/build-windows" -j "$jobs" >/dev/null
windows="$work/windows"
mkdir "$windows"
for program in $programs; do
    cp "$work/build-windows/$program.exe" "$windows/"
done
dos_text "$src/packaging/windows/README.txt" "$windows/README.txt"
dos_text "$src/LICENSE" "$windows/LICENSE.txt"
(cd "$windows" && reproducible_zip "$dist/$name-$version-windows-x86_64.zip" \
    HIDECUR.exe LICENSE.txt MIRELDOX.exe README.txt SHOWCUR.exe)

# --- DOS: a FreeDOS package -------------------------------------------------
cmake -S "$src" -B "$work/build-dos" -DCMAKE_TOOLCHAIN_FILE="$src/cmake/dos-i386-real-mode.cmake" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/build-dos" -j "$jobs" >/dev/null
dos="$work/dos"
mkdir -p "$dos/APPINFO" "$dos/BIN" "$dos/DOC/QUORVEL"
for program in $programs; do
    cp "$work/build-dos/$program.COM" "$dos/BIN/"
done
entered=$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y-%m-%d)
sed -e "s/@ENTERED_DATE@/$entered/" "$src/packaging/dos/QUORVEL.LSM.in" > "$work/QUORVEL.LSM"
dos_text "$work/QUORVEL.LSM" "$dos/APPINFO/QUORVEL.LSM"
dos_text "$src/packaging/dos/README.TXT" "$dos/DOC/QUORVEL/README.TXT"
dos_text "$src/LICENSE" "$dos/DOC/QUORVEL/LICENSE.TXT"
# -k: DOS names and attributes, the entries marked as made under DOS, as
# FreeDOS makes its packages.
(cd "$dos" && ZIP_OPTIONS=-k reproducible_zip "$dist/$name-$version-dos.zip" \
    APPINFO/QUORVEL.LSM BIN/HIDECUR.COM BIN/MIRELDOX.COM BIN/SHOWCUR.COM \
    DOC/QUORVEL/LICENSE.TXT DOC/QUORVEL/README.TXT)

# --- Source ----------------------------------------------------------------
# git archive takes each entry's time from the commit; gzip -n leaves out
# its own name and time.
git archive --format=tar --prefix="$name-$version/" "$commit" | gzip -n -9 > "$dist/$name-$version.tar.gz"

archives="$name-$version-dos.zip $name-$version-windows-x86_64.zip $name-$version.tar.gz \
${name}_${version}_$(dpkg --print-architecture).deb"
(cd "$dist" && sha256sum -- $archives > SHA256SUMS)
echo "release $version of $commit in $dist:"
(cd "$dist" && ls -l --time-style=+ SHA256SUMS $archives)
