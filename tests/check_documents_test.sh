#!/bin/sh
# SPDX-License-Identifier: MIT
# Tries tests/check_documents.sh, and the read-me renderer it runs, on
# copies of the documents each with one fault put in: every fault must make
# the checker fail, saying which.  The documents unchanged must pass.
#
#     sh tests/check_documents_test.sh SOURCE_DIR
set -eu
source_dir=${1:-.}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# Copies the documents and the two scripts into folder $1.
copy_documents() {
    mkdir -p "$1/man" "$1/packaging" "$1/tests"
    cp "$source_dir/README.md" "$1/"
    cp "$source_dir/man/"*.in "$1/man/"
    cp "$source_dir/packaging/README.txt.in" "$source_dir/packaging/render-text.sh" "$1/packaging/"
    cp "$source_dir/tests/check_documents.sh" "$1/tests/"
}

copy_documents "$work/clean"
sh "$work/clean/tests/check_documents.sh" "$work/clean" > /dev/null 2>&1 \
    || { echo "FAIL: the checker fails on the documents unchanged" >&2; failures=$((failures + 1)); }

# file ~ sed script that puts the fault in ~ what the checker must say
number=0
while IFS='~' read -r file script message; do
    number=$((number + 1))
    copy=$work/case$number
    copy_documents "$copy"
    sed -i -e "$script" "$copy/$file"
    if cmp -s "$copy/$file" "$source_dir/$file"; then
        echo "FAIL: case $number: '$script' changes nothing in $file" >&2
        failures=$((failures + 1))
    elif sh "$copy/tests/check_documents.sh" "$copy" > "$copy.log" 2>&1; then
        echo "FAIL: case $number: the checker passes $file with '$script'" >&2
        failures=$((failures + 1))
    elif ! grep -qF -- "$message" "$copy.log"; then
        echo "FAIL: case $number: with '$script' in $file the checker does not say '$message':" >&2
        cat "$copy.log" >&2
        failures=$((failures + 1))
    fi
done <<'CASES'
README.md~/^| 3 | /d~README.md lists statuses 0 1 2
man/MIRELDOX.1.in~/^\.TP/{N;s/^\.TP\n\.B 2$/.TP\n.B 4/}~README.md lists statuses 0 1 2 3 , the manual page 0 1 3 4
packaging/README.txt.in~s/^  3    a read error/  4    a read error/~the dos read-me lists statuses
packaging/README.txt.in~s/^  3  a read error/  4  a read error/~the windows read-me lists statuses
packaging/README.txt.in~s/^  -1073741510 /  -1073741511 /~the windows read-me does not list status -1073741510
man/DISCART.1.in~/^\.SH EXIT STATUS/,/^\.SH /{s/^\.B 5$/.B 6/}~README.md lists DISCART's statuses
packaging/README.txt.in~s/FDINST REMOVE QUORVEL /FDINST REMOVE QUORVEL.ZIP /~how to remove the package
packaging/README.txt.in~s/land in C:\\BIN/land in C:\\QUORVEL/~which folder the programs land in
packaging/render-text.sh~/gsub(\/\.\/, "=")/d~read-me's title is not underlined to its length
packaging/README.txt.in~$a #if dos~#if dos not closed
packaging/README.txt.in~0,/^#endif$/{/^#endif$/d}~nested #if
CASES

[ "$failures" -eq 0 ] || exit 1
echo "the document checker fails on each of $number faults put in, and passes the documents as they are"
