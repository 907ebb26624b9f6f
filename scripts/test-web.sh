#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the browser page, build-web/quorvel.html, with Debian's emscripten,
# and tests it in headless Chromium against the Linux build's MIRELDOX
# (ctest -L web), with axe-core for WCAG 2.2 AA, its worker under Node, and
# then the page in headless Firefox ESR and in WebKitGTK; the finished
# page's screenshot is left in build-web/.
set -eu
cd "$(dirname "$0")/.."
. scripts/common.sh
sh scripts/install-packages.sh g++ cmake make pkg-config libgtest-dev libncurses-dev zlib1g-dev libvterm-dev \
    emscripten chromium chromium-driver python3-selenium nodejs xorriso firefox-esr \
    webkit2gtk-driver xvfb
build_web_page
echo "quorvel.html: $(wc -c < build-web/quorvel.html) bytes"

# The test, and the Linux build it compares with, in a folder of their own.
cmake -S . -B build-web-tests -DBUILD_TESTING=ON -DQUORVEL_WEB_PAGE="$PWD/build-web/quorvel.html" >/dev/null
cmake --build build-web-tests -j "$jobs" --target MIRELDOX write_web_cases write_disc_forms disc_wrap_sectors

# axe-core, which checks the page against WCAG 2.2 AA in the Chromium
# tests: one pinned version from the npm registry, beside the tests.
AXE_CORE_VERSION=4.14.1
# Debian's npm where the machine has none (a Node.js of another origin
# brings its own).
command -v npm >/dev/null || sh scripts/install-packages.sh npm
command -v npm >/dev/null || fail "npm, which installs axe-core, is missing: install Node.js's npm"
if [ ! -f build-web-tests/npm/node_modules/axe-core/package.json ] ||
   ! grep -q "\"version\": \"$AXE_CORE_VERSION\"" build-web-tests/npm/node_modules/axe-core/package.json; then
    npm install --prefix build-web-tests/npm --no-save --no-audit --no-fund --ignore-scripts \
        "axe-core@$AXE_CORE_VERSION" >/dev/null || fail "npm could not install axe-core $AXE_CORE_VERSION"
fi
export AXE_CORE="$PWD/build-web-tests/npm/node_modules/axe-core/axe.min.js"
run_tests build-web-tests web

# The same page in Firefox ESR, driven through Marionette (Debian has no
# geckodriver): the cases, Save's name, Cancel, the messages, an image, a
# file cut short while it is read, and the policy, from file:// and over
# HTTP.
page_test() {
    /usr/bin/python3 tests/web/page_test.py --page build-web/quorvel.html \
        --mireldox build-web-tests/MIRELDOX --write-cases build-web-tests/tests/write_web_cases \
        --write-disc-forms build-web-tests/tests/write_disc_forms --samples samples \
        --version "$(project_version)" --wrap-sectors build-web-tests/tests/disc_wrap_sectors "$@"
}
BOTH="SavedTextEqualsMireldox.test_simd_scan SavedTextEqualsMireldox.test_portable_scan
    SavedTextEqualsMireldox.test_save_is_named_after_the_article_file
    Interruptions.test_cancel_keeps_the_text_finished_before Messages NothingLeavesTheMachine.test_from_file
    NothingLeavesTheMachine.test_from_a_web_server NothingLeavesTheMachine.test_the_policy"
# The page's image tests: WebKit's runs all of them.
IMAGES="DiscImages SheetsAndCompression WideDiscs FarApartFolders"
# shellcheck disable=SC2086
for where in "" --over-http; do
    page_test --browser firefox $where $BOTH DiscImages.test_the_article_file_inside_an_image \
        Interruptions.test_a_file_changed_while_read_keeps_the_text_finished_before ||
        fail "the page's tests failed in Firefox ESR${where:+, over HTTP}"
done

# And in WebKitGTK (Safari's engine), through Debian's WebKitWebDriver, on
# an X server of its own. From file:// its worker cannot read the file, so
# the page hands it over in slices, and the disc reader's synchronous reads
# are served from slices the page gave before: every image test, sheets and
# zisofs included, runs there (over HTTP too, where the worker reads the
# file itself).
start_xvfb
# shellcheck disable=SC2086
for where in "" --over-http; do
    DISPLAY="$xvfb_display" page_test --browser webkit $where $BOTH $IMAGES ||
        fail "the page's tests failed in WebKitGTK${where:+, over HTTP}"
done
# And Chromium over HTTP, beside ctest's run from file://.
page_test --over-http $BOTH Accessible || fail "the page's tests failed in Chromium, over HTTP"
