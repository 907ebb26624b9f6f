#!/bin/sh
# SPDX-License-Identifier: MIT
# Checks that the code which must run on any PC holds only instructions
# that the 8086 and 8088 have: HIDECUR.COM and SHOWCUR.COM whole, each
# under 1 KiB, and MIRELDOX.COM's start-up up to cpu_and_memory_checked,
# where its CPU check has let only a 386 or later through.  The start-up
# may hold one SMSW, a 286 instruction that it runs once the FLAGS test
# has ruled out an 8086.
#
#   check_8086_code.sh OBJDUMP NM DOS_BUILD
#
# The assembler already refuses other instructions in that code
# (.arch i8086); this reads what was built, so that a build that lost the
# directive, or code moved in front of the check, fails too.
set -eu
objdump=$1 nm=$2 build=$3
failed=0

# The first opcode byte of each instruction, past the segment, LOCK and
# REP prefixes, is checked against those that the 8086 lacks or runs as
# something else: 0F (the 286's and 386's two-byte opcodes; POP CS on an
# 8086), 60-6F (PUSHA, BOUND, ARPL, the FS/GS and size prefixes, PUSH and
# IMUL with immediates, INS, OUTS), C0, C1 (shifts by an immediate),
# C8, C9 (ENTER, LEAVE), D6 and F1.
check_range() {
    what=$1 file=$2 allowed=$3
    shift 3
    listing=$("$objdump" -w -D -b binary -m i8086 --adjust-vma=0x100 "$@" "$file" |
              awk -F '\t' 'NF >= 3 && $1 ~ /^ *[0-9a-f]+:$/')
    if [ -z "$listing" ]; then
        echo "$what: no code found"
        failed=1
        return
    fi
    bad=$(printf '%s\n' "$listing" | awk -F '\t' -v allowed="$allowed" '
        {
            split($3, words, " ")
            if (allowed != "" && words[1] == allowed && !allowed_seen) {
                allowed_seen = 1
                next
            }
            n = split($2, bytes, " ")
            i = 1
            while (i < n && bytes[i] ~ /^(26|2e|36|3e|f0|f2|f3)$/)
                i++
            if (bytes[i] ~ /^(0f|6[0-9a-f]|c0|c1|c8|c9|d6|f1)$/ || $3 ~ /bad/)
                print
        }')
    if [ -n "$bad" ]; then
        echo "$what: instructions that an 8086 lacks:"
        printf '%s\n' "$bad"
        failed=1
    fi
}

for tool in HIDECUR SHOWCUR; do
    check_range "$tool.COM" "$build/$tool.COM" ""
    size=$(wc -c < "$build/$tool.COM")
    if [ "$size" -ge 1024 ]; then
        echo "$tool.COM: $size bytes, not under 1 KiB"
        failed=1
    fi
done

checked=$("$nm" "$build/dos/MIRELDOX.elf" | awk '$3 == "cpu_and_memory_checked" { print $1 }')
if [ -z "$checked" ]; then
    echo "MIRELDOX.elf: no symbol cpu_and_memory_checked"
    failed=1
else
    check_range "MIRELDOX.COM's start-up" "$build/MIRELDOX.COM" smsw --stop-address="0x$checked"
    # The range holds the FLAGS test, not only the memory check.
    first=$("$objdump" -D -b binary -m i8086 --adjust-vma=0x100 --stop-address="0x$checked" \
            "$build/MIRELDOX.COM" | grep -c pushf || true)
    if [ "$first" -lt 2 ]; then
        echo "MIRELDOX.COM's start-up: no FLAGS test before cpu_and_memory_checked"
        failed=1
    fi
fi

[ "$failed" -eq 0 ] && echo "8086 code: HIDECUR.COM, SHOWCUR.COM, MIRELDOX.COM's start-up"
exit "$failed"
