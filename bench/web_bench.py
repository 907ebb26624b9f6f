# SPDX-License-Identifier: MIT
"""Times the browser page, quorvel.html, in headless Chromium on an article
file held in memory: the page's whole road (its worker reads the file as a
stream, the filter runs in WebAssembly, the text is kept as Blobs), from
the file's choice until #state reads "done".

  /usr/bin/python3 bench/web_bench.py PAGE ARTICLE [ROUNDS]

Each scan (SIMD, portable) is timed ROUNDS times (default 7) on the same
in-memory copy of ARTICLE; the median is printed in GB/s (10^9 bytes per
second), with the time of the first run, from the file on disk, beside it.
Then the SIMD scan reads the same article file out of disc images made
here beside it, an ISO (2,048-byte sectors) and raw mode 1 sectors (2,352
bytes), from the choice of the image (its listing included) until "done";
the rate is of the article file's bytes.  Each is also timed from disk
(the page cache), round by round beside Chromium's own read of the plain
article file (File.stream() to its end), the floor; the median per-round
ratio to it is printed, with its range.
"""

import os
import shutil
import statistics
import struct
import sys
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

TIME_RUNS = """
const [rounds, done] = [arguments[0], arguments[arguments.length - 1]];
(async () => {
  const input = document.getElementById("article");
  const state = document.getElementById("state");
  const finished = () => new Promise((resolve) => {
    const watch = new MutationObserver(() => {
      if (state.textContent !== "reading") {
        watch.disconnect();
        resolve(state.textContent);
      }
    });
    watch.observe(state, {childList: true, characterData: true, subtree: true});
  });
  const run = async (file) => {
    const choice = new DataTransfer();
    choice.items.add(file);
    const end = finished();
    const start = performance.now();
    input.files = choice.files;
    input.dispatchEvent(new Event("change"));
    const how = await end;
    if (how !== "done")
      throw new Error(how);
    return performance.now() - start;
  };
  // Chromium's own read of a file, the floor: File.stream() to its end,
  // each chunk touched and dropped.
  const floor = async (file) => {
    const start = performance.now();
    const reader = file.stream().getReader();
    let bytes = 0;
    for (;;) {
      const {done, value} = await reader.read();
      if (done)
        break;
      bytes += value[value.length - 1] >= 0 ? value.length : 0;
    }
    if (bytes !== file.size)
      throw new Error("the floor read " + bytes + " bytes");
    return performance.now() - start;
  };
  const onDisk = input.files[0];
  const plain = document.getElementById("floor-file").files[0];
  const fromDisk = await run(onDisk);
  // From disk (the page cache), round by round: the floor on the plain
  // article file, then the page on the file chosen.
  const diskTimes = [], floorTimes = [];
  for (let round = 0; round < rounds; ++round) {
    floorTimes.push(await floor(plain));
    diskTimes.push(await run(onDisk));
  }
  const inMemory = new File([await onDisk.arrayBuffer()], onDisk.name);
  const times = [];
  for (let round = 0; round < rounds; ++round)
    times.push(await run(inMemory));
  done({size: onDisk.size, fromDisk: fromDisk, times: times, diskTimes: diskTimes, floorTimes: floorTimes});
})().catch((error) => done({error: String(error)}));
"""

# A second file input, outside the page's own, that holds the plain article
# file for the floor.
ADD_FLOOR_INPUT = """
const input = document.createElement("input");
input.type = "file";
input.id = "floor-file";
document.body.append(input);
"""


def both(fmt, value):
    return struct.pack("<" + fmt, value) + struct.pack(">" + fmt, value)


def record(block, length, flags, name):
    """A directory record of ISO 9660."""
    body = (both("I", block) + both("I", length) + bytes(7) + bytes([flags, 0, 0]) + both("H", 1) +
            bytes([len(name)]) + name)
    return bytes([len(body) + 2, 0]) + body + bytes(len(body) % 2)


def blocks_of_image(article):
    """The 2,048-byte blocks of a plain ISO 9660 image whose root folder
    holds article as ARTICLES.ART;1, from block 20 on."""
    size = os.path.getsize(article)
    primary = bytearray(2048)
    primary[0:7] = b"\x01CD001\x01"
    primary[80:88] = both("I", 20 + (size + 2047) // 2048)
    primary[120:124] = both("H", 1)
    primary[128:132] = both("H", 2048)
    primary[156:190] = record(18, 2048, 2, b"\x00")
    yield from [bytes(2048)] * 16
    yield bytes(primary)
    yield b"\xffCD001\x01".ljust(2048, b"\x00")
    yield (record(18, 2048, 2, b"\x00") + record(18, 2048, 2, b"\x01") +
           record(20, size, 0, b"ARTICLES.ART;1")).ljust(2048, b"\x00")
    yield bytes(2048)
    with open(article, "rb") as file:
        while True:
            block = file.read(2048)
            if not block:
                break
            yield block.ljust(2048, b"\x00")


SYNC = b"\x00" + b"\xff" * 10 + b"\x00"


def write_images(article):
    """ARTICLE.iso and ARTICLE.mode1.bin beside article, unless there."""
    iso, raw = article + ".iso", article + ".mode1.bin"
    if not os.path.exists(iso):
        with open(iso + ".part", "wb") as out:
            for block in blocks_of_image(article):
                out.write(block)
        os.rename(iso + ".part", iso)
    if not os.path.exists(raw):
        with open(raw + ".part", "wb") as out:
            for number, block in enumerate(blocks_of_image(article)):
                # The header's address is in minutes, seconds and frames
                # (BCD), 150 frames on; the error codes are left zero.
                frame = number + 150
                address = bytes(int(str(v), 16) for v in (frame // 4500, frame // 75 % 60, frame % 75))
                out.write(SYNC + address + b"\x01" + block + bytes(288))
        os.rename(raw + ".part", raw)
    return iso, raw


def start_browser():
    options = webdriver.ChromeOptions()
    options.binary_location = os.environ.get("CHROMIUM") or shutil.which("chromium")
    profile = tempfile.mkdtemp(prefix="quorvel-bench-profile-")
    for flag in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--user-data-dir=" + profile]:
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    driver = os.environ.get("CHROMEDRIVER") or shutil.which("chromedriver")
    browser = webdriver.Chrome(service=Service(driver), options=options)
    browser.set_script_timeout(3600)
    return browser, profile


def measure(url, path, plain, rounds):
    """Times the page at url on path ROUNDS times, in a browser of its own:
    the in-memory copies and the text of earlier runs, which Chromium frees
    only in time, would otherwise fill its memory for blobs."""
    browser, profile = start_browser()
    try:
        browser.get(url)
        browser.execute_script(ADD_FLOOR_INPUT)
        browser.find_element(By.ID, "floor-file").send_keys(plain)
        browser.find_element(By.ID, "article").send_keys(path)
        result = browser.execute_async_script(TIME_RUNS, rounds)
        result["version"] = browser.capabilities.get("browserVersion")
    finally:
        browser.quit()
        shutil.rmtree(profile, ignore_errors=True)
    if "error" in result:
        raise SystemExit("the page failed on %s: %s" % (path, result["error"]))
    return result


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    page, article = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 7
    size = os.path.getsize(article)
    runs = [("simd", "", article), ("portable", "?scan=portable", article)]
    runs += [(kind, "", image) for kind, image in zip(["iso", "mode1"], write_images(article))]
    for number, (what, query, path) in enumerate(runs):
        result = measure("file://" + page + query, path, article, rounds)
        if number == 0:
            print("file %s (%d bytes), %d rounds, Chromium %s" % (article, size, rounds, result["version"]))
        median = statistics.median(result["times"])
        # The rate is of the article file's bytes, in an image or not.
        print("%-8s in memory: median %7.1f ms, %5.2f GB/s (best %5.2f); from disk, first run: %5.2f GB/s" % (
            what, median, size / median / 1e6, size / min(result["times"]) / 1e6, size / result["fromDisk"] / 1e6))
        ratios = sorted(d / f for d, f in zip(result["diskTimes"], result["floorTimes"]))
        print("%-8s from disk: median %7.1f ms against %7.1f ms for File.stream() of the article file: "
              "%.2fx the floor [%.2f-%.2f]" % (
                  what, statistics.median(result["diskTimes"]), statistics.median(result["floorTimes"]),
                  statistics.median(ratios), ratios[0], ratios[-1]))

if __name__ == "__main__":
    main()
