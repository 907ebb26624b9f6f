#!/bin/sh
# SPDX-License-Identifier: MIT
# Writes the read-me of one platform's archive from packaging/README.txt.in:
# the lines between "#if PLATFORM" and "#endif" for that platform only, the
# rest for all, with the version filled in and a title's underline of "="
# as long as the title. Line ends are left as they are.
#
#     sh packaging/render-text.sh PLATFORM VERSION < README.txt.in > README.txt
set -eu
[ $# -eq 2 ] || { echo "usage: render-text.sh PLATFORM VERSION" >&2; exit 64; }
awk -v platform="$1" -v version="$2" '
    /^#if / { if (block != "") { print "nested #if at line " NR > "/dev/stderr"; exit 1 }
              block = $2; next }
    /^#endif$/ { if (block == "") { print "#endif without #if at line " NR > "/dev/stderr"; exit 1 }
                 block = ""; next }
    block != "" && block != platform { next }
    /^=+$/ && previous != "" { $0 = previous; gsub(/./, "=") }
    { gsub(/@VERSION@/, version); print; previous = $0 }
    END { if (block != "") { print "#if " block " not closed" > "/dev/stderr"; exit 1 } }
'
