#!/bin/sh
# SPDX-License-Identifier: MIT
# The failure path of the project's scripts (scripts/common.sh): fail() ends
# a script with status 1 and its reason, so no script passes when what it
# checks fails; project_version fails without a version; run_tests fails
# when a label runs no test; and, given "lintian", lintian_findings reports
# what lintian finds only at its pedantic level.
#
#     sh tests/scripts_test.sh SOURCE_DIR [lintian]
set -u
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

failed() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Runs the shell commands $1 after sourcing common.sh, in the source tree;
# the status in $status, the streams in $work/out and $work/err.
in_scripts() {
    (cd "$source_dir" && sh -c ". scripts/common.sh && $1" sh) > "$work/out" 2> "$work/err"
    status=$?
}

in_scripts 'fail "the reason"; echo after'
[ "$status" -eq 1 ] || failed "fail() ends with status $status, not 1"
[ "$(cat "$work/err")" = "the reason" ] || failed "fail() says '$(cat "$work/err")', not 'the reason'"
[ ! -s "$work/out" ] || failed "the script went on after fail(): $(cat "$work/out")"

# A script run with set -e stops at a failed check with fail's status.
printf 'set -eu\n. scripts/common.sh\n[ 1 -eq 2 ] || fail "no match"\necho after\n' > "$work/check.sh"
(cd "$source_dir" && sh "$work/check.sh") > "$work/out" 2> "$work/err"
status=$?
[ "$status" -eq 1 ] && [ ! -s "$work/out" ] || failed "a script's failed check ends with status $status"

mkdir "$work/empty"
in_scripts "project_version '$work/empty'"
[ "$status" -ne 0 ] && [ ! -s "$work/out" ] || failed "project_version of a folder without CMakeLists.txt: status $status"

# A build folder of two tests by hand, one labelled process, one windows.
mkdir "$work/build"
cat > "$work/build/CTestTestfile.cmake" <<'TESTS'
add_test(one "true")
set_tests_properties(one PROPERTIES LABELS "process")
add_test(two "true")
set_tests_properties(two PROPERTIES LABELS "windows")
TESTS
# label | the status run_tests must end with (0 or "not 0")
while IFS='|' read -r label expected; do
    in_scripts "run_tests '$work/build' '$label'"
    case $expected in
        0) [ "$status" -eq 0 ] || failed "run_tests with label '$label': status $status: $(cat "$work/out" "$work/err")" ;;
        *) [ "$status" -ne 0 ] || failed "run_tests with label '$label', which runs no test, ends with status 0" ;;
    esac
done <<'LABELS'
process|0
windows|0
|0
web|not 0
proc|not 0
process windows|not 0
LABELS

if [ "${2:-}" = lintian ]; then
    # A package in which lintian's pedantic level finds a Homepage over
    # plain HTTP.
    mkdir -p "$work/deb/DEBIAN" "$work/deb/usr/share/doc/probe"
    cat > "$work/deb/DEBIAN/control" <<'CONTROL'
Package: probe
Version: 1.0
Architecture: all
Homepage: http://www.debian.org/
Maintainer: Probe <probe@example.com>
Section: misc
Priority: optional
Description: probe for the lintian level
 A package made by the tests.
CONTROL
    dpkg-deb --root-owner-group -b "$work/deb" "$work/probe.deb" > /dev/null
    in_scripts "lintian_findings '$work/probe.deb'"
    grep -q '^P: probe: homepage-field-uses-insecure-uri' "$work/out" \
        || failed "lintian_findings does not report a pedantic finding: $(cat "$work/out")"
fi

[ "$failures" -eq 0 ] || exit 1
echo "fail() ends with status 1; project_version and run_tests fail where they must${2:+; lintian_findings is pedantic}"
