#!/bin/sh
# SPDX-License-Identifier: MIT
# Reads back the resources of each Windows program with windres: the
# application manifest (run as the invoker, long paths, the supported
# Windows versions) and the version information with the project's version.
# Usage: check_resources.sh WINDRES VERSION PROGRAM.exe...
set -eu
windres=$1 expected_version=$2
shift 2
status=0
for program in "$@"; do
    name=$(basename "$program" .exe)
    resources=$("$windres" -i "$program" -O rc) || { echo "$program: no resources"; status=1; continue; }
    # Each resource as windres writes it out: its first line, to the END in
    # the first column.
    manifest=$(printf '%s\n' "$resources" | sed -n '/^1 24 /,/^END$/p')
    version=$(printf '%s\n' "$resources" | sed -n '/^1 VERSIONINFO$/,/^END$/p')
    # What each must hold, one check a line: the resource, the text, how often.
    while IFS='|' read -r what pattern count; do
        case $what in
            manifest) text=$manifest ;;
            version) text=$version ;;
        esac
        found=$(printf '%s\n' "$text" | grep -c -F -e "$pattern") || true
        if [ "$found" -ne "$count" ]; then
            echo "$program: $what has $pattern $found times, not $count"
            status=1
        fi
    done <<CHECKS
manifest|requestedExecutionLevel level=""asInvoker""|1
manifest|longPathAware>true<|1
manifest|<supportedOS Id=|4
manifest|{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}|1
manifest|requireAdministrator|0
version|FILEVERSION $(echo "$expected_version" | sed 's/\./, /g'), 0|1
version|PRODUCTVERSION $(echo "$expected_version" | sed 's/\./, /g'), 0|1
version|VALUE "ProductName", "Quorvel text tools"|1
version|VALUE "FileVersion", "$expected_version"|1
version|VALUE "ProductVersion", "$expected_version"|1
version|VALUE "OriginalFilename", "$name.exe"|1
version|VALUE "FileDescription", "|1
version|MIT License.|1
CHECKS
done
[ "$status" -eq 0 ] && echo "manifest and version information $expected_version in: $*"
exit "$status"
