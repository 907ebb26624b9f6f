# SPDX-License-Identifier: MIT
"""Times the listing of two disc images in WebKitGTK, from file:// (where
the worker reads no file itself and the disc reader's reads are served
from slices the page hands over) and over HTTP from a server of its own on
127.0.0.1 (where the worker reads the file itself): from the choice of the
image until its list of files is shown.

  DISPLAY=:N /usr/bin/python3 bench/webkit_listing.py build-web/quorvel.html ROUNDS

The images, written in a folder of their own: a CD's worth (xorriso,
Rock Ridge and Joliet, 200 folders of 30 files and an article file of
650 MiB) and a byte-built disc of 100,000 files in one folder.
"""

import functools
import http.server
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import page_test  # noqa: E402  (its image writers)
from selenium import webdriver  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402

SHOWN = """
const done = arguments[arguments.length - 1];
const shown = () => !document.getElementById("disc").hidden ||
  document.getElementById("state").textContent !== "reading";
if (shown())
  return done();
const watch = new MutationObserver(() => { if (shown()) { watch.disconnect(); done(); } });
watch.observe(document.body, {attributes: true, childList: true, characterData: true, subtree: true});
"""


def cd_image(folder):
    tree = os.path.join(folder, "tree")
    for d in range(200):
        os.makedirs(os.path.join(tree, "VOL%03d" % d))
        for f in range(30):
            with open(os.path.join(tree, "VOL%03d" % d, "ITEM%03d.DAT" % f), "wb") as file:
                file.write(b"\x01x\x01" * 100)
    record = b"\x01Record text of the archive " * 1000
    with open(os.path.join(tree, "ARTICLES.ART"), "wb") as file:
        for _ in range((650 << 20) // len(record)):
            file.write(record)
    image = os.path.join(folder, "CD.ISO")
    subprocess.run(["xorriso", "-as", "mkisofs", "-quiet", "-R", "-J", "-o", image, tree], check=True,
                   capture_output=True)
    shutil.rmtree(tree)
    return image


def wide_image(folder):
    image = os.path.join(folder, "WIDE.ISO")
    page_test.write_wide_image(image, 100000, b"\x01Hello\x01World\x01")
    return image


def browser():
    options = webdriver.WebKitGTKOptions()
    options.binary_location = os.environ.get("MINIBROWSER") or next(
        filter(os.path.exists, ["/usr/lib/%s/webkit2gtk-4.1/MiniBrowser" % arch
                                for arch in ["x86_64-linux-gnu", "aarch64-linux-gnu"]]), "MiniBrowser")
    options.add_argument("--automation")
    driver = webdriver.WebKitGTK(executable_path=shutil.which("WebKitWebDriver"), options=options)
    driver.set_script_timeout(600)
    return driver


def listing_seconds(driver, url, image):
    driver.get(url)
    began = time.monotonic()
    driver.find_element(By.ID, "article").send_keys(image)
    driver.execute_async_script(SHOWN)
    took = time.monotonic() - began
    if not driver.find_element(By.ID, "disc-text").text.startswith("This disc image holds"):
        raise SystemExit("%s was not listed from %s: %s" % (image, url, driver.find_element(By.ID, "message").text))
    return took


class QuietFiles(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def main():
    page, rounds = os.path.abspath(sys.argv[1]), int(sys.argv[2])
    folder = tempfile.mkdtemp(prefix="quorvel-listing-")
    images = [("a CD of 650 MiB, 6,000 files", cd_image(folder)), ("100,000 files in one folder", wide_image(folder))]
    handler = functools.partial(QuietFiles, directory=os.path.dirname(page))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    urls = [("file://", "file://" + page),
            ("HTTP", "http://127.0.0.1:%d/%s" % (server.server_address[1], os.path.basename(page)))]
    driver = browser()
    try:
        print("| image | from | median s | range s |")
        print("|---|---|---|---|")
        for name, image in images:
            for where, url in urls:
                times = [listing_seconds(driver, url, image) for _ in range(rounds)]
                print("| %s | %s | %.2f | %.2f-%.2f |" % (name, where, statistics.median(times), min(times), max(times)))
    finally:
        driver.quit()
        server.shutdown()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
