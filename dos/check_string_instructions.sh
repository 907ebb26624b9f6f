#!/bin/sh
# SPDX-License-Identifier: MIT
# Fails when a DOS program holds a string instruction without the
# address-size prefix (0x67), which objdump shows as operands in ESI and
# EDI instead of SI and DI: in 16-bit code such an instruction steps SI, DI and
# CX, which wrap at 64 KiB, and would corrupt the record buffer in extended
# memory.  The whole program is checked, since any of its functions may be
# handed a pointer into that buffer.
#
#   check_string_instructions.sh OBJDUMP PROGRAM.elf
set -eu
found=$("$1" -d -mi8086 "$2" |
    grep -E '[[:space:]](rep[a-z]* +)?(movs|stos|lods|scas|cmps)[bwl]?([[:space:]]|$)' |
    grep -v -E '%e(si|di)' || true)
if [ -n "$found" ]; then
    echo "$2: string instructions with 16-bit addressing:" >&2
    echo "$found" >&2
    exit 1
fi
