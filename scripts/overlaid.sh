#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a command as root in a mount namespace of its own, in which this
# machine's /usr, /var and /etc are overlays: the command can install and
# remove packages, add an architecture to dpkg, change apt's configuration,
# and nothing of it outlives the namespace. The overlays' upper layers go in
# the folder SCRATCH, which the caller removes afterwards.
#
#     sh scripts/overlaid.sh SCRATCH COMMAND [ARGUMENTS...]
set -eu
if [ "${OVERLAID_INSIDE:-}" != yes ]; then
    . "$(dirname "$0")/common.sh"
    exec $as_root env OVERLAID_INSIDE=yes unshare --mount --propagation private sh "$0" "$@"
fi
unset OVERLAID_INSIDE
scratch=$1
shift
for dir in /usr /var /etc; do
    mkdir -p "$scratch/upper$dir" "$scratch/work$dir"
    mount -t overlay overlay -o "lowerdir=$dir,upperdir=$scratch/upper$dir,workdir=$scratch/work$dir" "$dir"
done
exec "$@"
