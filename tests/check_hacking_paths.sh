#!/bin/sh
# SPDX-License-Identifier: MIT
# Checks that every source file and folder HACKING.md names in `code`
# marks is there: a name with a folder must be that path from the top of
# the tree; a bare name (which the text places in the folder it speaks of)
# must be the name of some file there. Built files (.exe, .COM, build
# folders, dist/) are left out: they exist only after a build.
#
#     sh tests/check_hacking_paths.sh SOURCE_DIR
set -eu
source_dir=${1:-.}
cd "$source_dir"
names=$(grep -o '`[^`]*`' HACKING.md | tr -d '`' | grep -E '^[A-Za-z0-9_./-]+$' \
    | grep -E '\.(cpp|h|S|sh|py|cmake|js|mjs|css|in|md|ld|json)$|^[A-Za-z0-9_.-]+(/[A-Za-z0-9_.-]+)*/$' \
    | grep -vE '^(build[^/]*|dist)/' | LC_ALL=C sort -u)
files=$(find . -type d \( -name '.git' -o -name 'build*' -o -name node_modules \) -prune -o -print | sed 's|^\./||')
missing=""
for name in $names; do
    case $name in
        */*/ | [!/]*/*[!/]) [ -e "$name" ] || missing="$missing $name" ;;
        *) # A bare name, of a file or (with its /) a folder.
           bare=$(printf '%s' "${name%/}" | sed 's/\./\\./g')
           printf '%s\n' "$files" | grep -q "\(^\|/\)$bare\$" || missing="$missing $name" ;;
    esac
done
[ -z "$missing" ] || { echo "HACKING.md names what is not in the tree:$missing" >&2; exit 1; }
echo "every one of the $(printf '%s\n' "$names" | wc -l) source files and folders HACKING.md names is there"
