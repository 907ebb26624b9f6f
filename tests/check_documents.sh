#!/bin/sh
# SPDX-License-Identifier: MIT
# Checks that every document a user gets states the same facts: README.md,
# the manual pages of MIRELDOX and DISCART, and the read-mes of the DOS and Windows
# archives (made from packaging/README.txt.in). Each document is read as one
# line of words, its mark-up taken off, so that the facts below do not
# depend on where a line is wrapped. The exit statuses are compared as sets:
# each read-me lists the statuses of the manual page, and its platform's own
# for Ctrl-C.
#
#     sh tests/check_documents.sh SOURCE_DIR
set -eu
source_dir=${1:-.}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Markdown: the code marks and emphasis taken off.
tr -d '`*' < "$source_dir/README.md" > "$work/md.text"
# roff: comments and requests dropped; the font macros' words kept, the
# alternating ones (.BR, .RB, ...) joined as they print; escapes taken off.
roff_text() {
    sed -e '/^\.\\"/d' \
        -e 's/^\.\(BR\|RB\|IR\|RI\|BI\|IB\) //' -e 't joined' \
        -e 's/^\.[BI] //' -e 't' -e 's/^\..*//' -e 'b' \
        -e ':joined' -e 's/ //g' \
        "$1" \
        | sed -e 's/\\-/-/g' -e 's/\\[|&]//g' -e 's/\\(aq/'"'"'/g' -e 's/\\(bu//g' -e 's/"//g'
}
roff_text "$source_dir/man/MIRELDOX.1.in" > "$work/man.text"
# DISCART's page, whose facts README.md's DISCART section states.
roff_text "$source_dir/man/DISCART.1.in" > "$work/discart.text"
for platform in dos windows; do
    sh "$source_dir/packaging/render-text.sh" "$platform" VERSION < "$source_dir/packaging/README.txt.in" \
        > "$work/$platform.text"
done
for document in md man discart dos windows; do
    tr '\n' ' ' < "$work/$document.text" | tr -s ' ' > "$work/$document.line"
done

# document(s) | extended regular expression every one of them must match
# (a blank stands for any run of blanks) | the fact
while IFS='|' read -r documents pattern fact; do
    for document in $documents; do
        grep -qE -- "$pattern" "$work/$document.line" || fail "$document does not say $fact: /$pattern/"
    done
done <<'FACTS'
md man dos|386 or later|which CPU the DOS programs need
md man dos|DOS 3\.1 or later|which DOS they need
md man dos|[Oo]n an 8086, 8088 or 286 it ends at once with status 2|that MIRELDOX.COM refuses a CPU below the 386
md dos|HIDECUR(\.COM)? and SHOWCUR(\.COM)? run on any PC|that the cursor tools run on any PC
md man dos|XMS driver|that MIRELDOX.COM needs an XMS driver
md man dos|HIMEM\.SYS|the XMS driver to use
md man dos|1 MiB of extended memory free|how much extended memory MIRELDOX.COM needs
md man dos|real mode and under EMM386, (JEMM \()?JEMMEX, JEMM386|the memory managers it runs under
md dos|real mode and under EMM386, JEMM.{0,20}JEMM386\)? and in Windows DOS boxes|that it runs in Windows DOS boxes
man|EMM386, JEMM \(JEMMEX, JEMM386\) and in Windows DOS boxes|that it runs in Windows DOS boxes
md man dos|no XMS driver, or too little extended memory free|what status 2 means on DOS
md man dos|move that the XMS driver refuses|that a refused XMS move gives status 3
md man|status 130|the status after Ctrl-C on DOS
md man windows|0xC000013A|the status after Ctrl-C on Windows
md man dos|NUL, CON, COM1|the DOS device names refused
md man|device name \(NUL, CON, COM1\).{0,40} status 1|the status for a DOS device name
md man windows|NUL reads as an empty file \(status 0\)|what NUL gives on Windows
md man windows|COM1 waits for input|what COM1 does on Windows
md dos|FDINST INSTALL QUORVEL\.ZIP|how to install with FDINST
md dos|FDNPKG INSTALL QUORVEL\.ZIP|how to install with FDNPKG
md dos|FDINST REMOVE QUORVEL[^.A-Z]|how to remove the package (by its id, not the zip's name)
md dos|UNZIP QUORVEL\.ZIP -d C:\\|how to unzip the package
md dos|the programs (land )?in C:\\BIN[,;]|which folder the programs land in
md windows|quorvel-text-tools-VERSION-windows-x86_64|the folder the Windows zip makes
md dos windows|MIRELDOX H:\\ARTICLES\.ART > |the example command line
man dos windows|no options|that MIRELDOX has no options
md discart|MSCDEX|that DOS needs no DISCART: MSCDEX reads a disc
md discart|imgmount d [a-z.]+ -t iso|that DOSBox's imgmount mounts an image
md discart|line feed alone|the listing's line end on every platform
md discart|by its name only|that a sheet's data file is looked for by its name alone
md discart|replaced.{0,20}never written through|that -A never writes through a link
md discart|in UTF-16 and opens the names unchanged|how DISCART.exe takes its arguments
md discart|never cut short with status 0|that standard output is never partial with status 0
FACTS

# Each read-me's title is underlined by as many "=" as it has characters.
for platform in dos windows; do
    title=$(sed -n 1p "$work/$platform.text")
    underline=$(sed -n 2p "$work/$platform.text")
    [ "$underline" = "$(printf '%s\n' "$title" | sed 's/./=/g')" ] \
        || fail "the $platform read-me's title is not underlined to its length: '$title' / '$underline'"
done

# Claims once made that the programs no longer bear out.
while IFS='|' read -r pattern claim; do
    for document in md man dos windows; do
        ! grep -qiE -- "$pattern" "$work/$document.line" || fail "$document still says $claim: /$pattern/"
    done
done <<'STALE'
virtual-8086 mode|that MIRELDOX.COM refuses virtual-8086 mode
not under EMM386|that MIRELDOX.COM does not run under EMM386
rename it to QUORVEL\.ZIP|that the DOS package must be renamed
STALE

# The statuses: the manual page's EXIT STATUS items, README.md's table, and
# each read-me's table (its lines that begin with a status), each read-me
# with its platform's Ctrl-C status besides.
man_statuses=$(sed -n '/^\.SH EXIT STATUS/,/^\.SH /p' "$source_dir/man/MIRELDOX.1.in" \
    | sed -n '/^\.TP/{n;s/^\.B \([0-9]*\)$/\1/p}' | sort -n | tr '\n' ' ')
[ -n "$man_statuses" ] || fail "no statuses found in the manual page"
md_statuses=$(sed -n 's/^| \([0-9]*\) |.*/\1/p' "$work/md.text" | sort -n | tr '\n' ' ')
[ "$md_statuses" = "$man_statuses" ] || fail "README.md lists statuses $md_statuses, the manual page $man_statuses"
for platform in dos:130 windows:-1073741510; do
    interrupt=${platform#*:}
    platform=${platform%:*}
    statuses=$(sed -n 's/^  \(-*[0-9][0-9]*\) .*/\1/p' "$work/$platform.text" | grep -vx -- "$interrupt" \
        | sort -n | tr '\n' ' ')
    [ "$statuses" = "$man_statuses" ] || fail "the $platform read-me lists statuses $statuses, the manual page $man_statuses"
    grep -q "^  $interrupt " "$work/$platform.text" || fail "the $platform read-me does not list status $interrupt"
done

# DISCART's statuses: its manual page's EXIT STATUS items, and the list in
# README.md's DISCART section.
discart_man_statuses=$(sed -n '/^\.SH EXIT STATUS/,/^\.SH /p' "$source_dir/man/DISCART.1.in" \
    | sed -n '/^\.TP/{n;s/^\.B \([0-9]*\)$/\1/p}' | sort -n | tr '\n' ' ')
discart_md_statuses=$(sed -n '/^## DISCART$/,/^## /p' "$source_dir/README.md" \
    | sed -n 's/^- \([0-9]\): .*/\1/p' | sort -n | tr '\n' ' ')
[ -n "$discart_man_statuses" ] || fail "no statuses found in DISCART's manual page"
[ "$discart_md_statuses" = "$discart_man_statuses" ] \
    || fail "README.md lists DISCART's statuses $discart_md_statuses, its manual page $discart_man_statuses"

[ "$failures" -eq 0 ] || exit 1
echo "README.md, the manual page and the DOS and Windows read-mes state the same facts"
