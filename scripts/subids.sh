#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a command with subordinate user and group ids for root, which the
# unshare modes of mmdebstrap, sbuild and autopkgtest map into their user
# namespace (through newuidmap, which reads /etc/subuid and /etc/subgid). A
# machine gives them to the users that adduser makes, not to root. Run it
# inside scripts/overlaid.sh, so that the change to /etc goes with the
# namespace.
#
#     sh scripts/overlaid.sh SCRATCH sh scripts/subids.sh COMMAND [ARGUMENTS...]
set -eu
user=$(id -un)
for file in /etc/subuid /etc/subgid; do
    if ! grep -q "^$user:" "$file" 2>/dev/null; then
        echo "$user:1879048192:65536" >> "$file"
    fi
done
exec "$@"
