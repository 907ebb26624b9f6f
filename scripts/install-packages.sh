#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs those of the named Debian packages that are missing, through
# apt-get as root or through sudo.
set -eu
. "$(dirname "$0")/common.sh"
missing=""
for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $package"
    fi
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
# A minimal Debian has no sudo: say what to do rather than "sudo: not found".
[ -z "$as_root" ] || command -v sudo >/dev/null 2>&1 \
    || fail "installing Debian packages needs root: run this as root, or install sudo and let $(id -un) use it"
# Another apt-get at work (an unattended upgrade, a second build) holds
# dpkg's lock for a while: wait for it rather than fail.
wait_for_lock="-o DPkg::Lock::Timeout=900"
$as_root apt-get $wait_for_lock update -qq
DEBIAN_FRONTEND=noninteractive $as_root apt-get $wait_for_lock install -y -qq --no-install-recommends $missing
