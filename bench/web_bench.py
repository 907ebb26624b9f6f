# SPDX-License-Identifier: MIT
"""Times the browser page, quorvel.html, in headless Chromium on an article
file held in memory: the page's whole road (its worker reads the file as a
stream, the filter runs in WebAssembly, the text is kept as Blobs), from
the file's choice until #state reads "done".

  /usr/bin/python3 bench/web_bench.py PAGE ARTICLE [ROUNDS]

Each scan (SIMD, portable) is timed ROUNDS times (default 7) on the same
in-memory copy of ARTICLE; the median is printed in GB/s (10^9 bytes per
second), with the time of the first run, from the file on disk, beside it.
"""

import os
import shutil
import statistics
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
  const onDisk = input.files[0];
  const fromDisk = await run(onDisk);
  const inMemory = new File([await onDisk.arrayBuffer()], onDisk.name);
  const times = [];
  for (let round = 0; round < rounds; ++round)
    times.push(await run(inMemory));
  done({size: onDisk.size, fromDisk: fromDisk, times: times});
})().catch((error) => done({error: String(error)}));
"""


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    page, article = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 7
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
    try:
        print("file %s (%d bytes), %d rounds, Chromium %s" % (
            article, os.path.getsize(article), rounds, browser.capabilities.get("browserVersion")))
        for scan, query in [("simd", ""), ("portable", "?scan=portable")]:
            browser.get("file://" + page + query)
            browser.find_element(By.ID, "article").send_keys(article)
            result = browser.execute_async_script(TIME_RUNS, rounds)
            if "error" in result:
                raise SystemExit("the page failed: " + result["error"])
            median = statistics.median(result["times"])
            print("%-8s in memory: median %7.1f ms, %5.2f GB/s (best %5.2f); from disk, first run: %5.2f GB/s" % (
                scan, median, result["size"] / median / 1e6, result["size"] / min(result["times"]) / 1e6,
                result["size"] / result["fromDisk"] / 1e6))
    finally:
        browser.quit()
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    main()
