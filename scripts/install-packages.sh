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
# Another apt-get at work (an unattended upgrade, a second build) holds
# dpkg's lock for a while: wait for it rather than fail.
wait_for_lock="-o DPkg::Lock::Timeout=900"
$as_root apt-get $wait_for_lock update -qq
DEBIAN_FRONTEND=noninteractive $as_root apt-get $wait_for_lock install -y -qq --no-install-recommends $missing
