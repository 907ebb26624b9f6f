# SPDX-License-Identifier: MIT
"""The browser page, quorvel.html, in headless Chromium, opened from file://.

Each case sets the page's file input (or drops a file on the page), waits
until #state leaves "reading", reads the bytes behind a#save from its blob
URL and compares them with what MIRELDOX must write to standard output for
the same file, from the table of cases or else from a run of MIRELDOX; the
counts on the page with its progress lines.

  /usr/bin/python3 page_test.py --page build-web/quorvel.html \\
      --mireldox build/MIRELDOX --write-cases build/tests/write_web_cases \\
      --samples samples --version 0.1.0 --wrap-sectors build/tests/disc_wrap_sectors

Chromium and chromedriver are found on PATH, or named by the environment
variables CHROMIUM and CHROMEDRIVER.  With --browser firefox the tests named
run in Firefox ESR (FIREFOX, else firefox-esr on PATH), driven through
Marionette by marionette.py.  AXE_CORE names axe-core's axe.min.js, which
scripts/test-web.sh installs.  A screenshot of the finished page is
left beside the page, quorvel-screenshot.png.
"""

import argparse
import base64
import functools
import http.server
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.select import Select

ARGS = None
WORK = None
BROWSER = None
SERVICE = None

MIB = 1 << 20
NOT_AN_IMAGE = "This file is not a disc image: it is read as an article file, as MIRELDOX reads it."
# The text of a prefix of real records, then a hole of zeros as long as
# this: the page reads it for a while, long enough to act on it midway.
HOLE = 4 << 30


def find_program(variable, names):
    path = os.environ.get(variable) or next(filter(None, map(shutil.which, names)), None)
    if not path:
        raise SystemExit(f"{names[0]} not found: install it or name it in {variable}")
    return path


def start_browser():
    global BROWSER, SERVICE
    if ARGS.browser == "firefox":
        import marionette
        BROWSER = marionette.Firefox(find_program("FIREFOX", ["firefox-esr", "firefox"]), WORK)
        return
    if ARGS.browser == "webkit":
        # Debian's WebKitGTK, through its own WebKitWebDriver, with its
        # MiniBrowser on the X display the caller gives (Xvfb).
        options = webdriver.WebKitGTKOptions()
        options.binary_location = os.environ.get("MINIBROWSER") or next(
            filter(os.path.exists, ["/usr/lib/%s/webkit2gtk-4.1/MiniBrowser" % arch
                                    for arch in ["x86_64-linux-gnu", "aarch64-linux-gnu"]]), "MiniBrowser")
        options.add_argument("--automation")
        BROWSER = webdriver.WebKitGTK(executable_path=find_program("WEBKITWEBDRIVER", ["WebKitWebDriver"]),
                                      options=options)
        BROWSER.set_script_timeout(600)
        return
    options = webdriver.ChromeOptions()
    options.binary_location = find_program("CHROMIUM", ["chromium", "chromium-browser"])
    # The console, where the browser tells of what its policy refused.
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    for flag in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--window-size=800,900",
                 # A desktop with a mouse, which headless Chromium is not by default.
                 "--blink-settings=primaryPointerType=4,availablePointerTypes=4,primaryHoverType=2,availableHoverTypes=2",
                 "--user-data-dir=" + tempfile.mkdtemp(dir=WORK, prefix="profile-")]:
        options.add_argument(flag)
    # Chromium's sandbox refuses to run as root.
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    SERVICE = Service(find_program("CHROMEDRIVER", ["chromedriver"]))
    BROWSER = webdriver.Chrome(service=SERVICE, options=options)
    BROWSER.set_script_timeout(600)


def browser_log():
    """What the browser wrote to its console since it was last asked:
    Chromium's only; Marionette gives none."""
    return BROWSER.get_log("browser") if ARGS.browser == "chromium" else []


# Where the page is opened from: file://, or with --over-http a server of
# the test's own on the page's folder.
PAGE_URL = None


def open_page(query=""):
    BROWSER.get(PAGE_URL + query)


def element(name):
    return BROWSER.find_element(By.ID, name)


def mireldox(path):
    run = subprocess.run([ARGS.mireldox, path], capture_output=True, check=True)
    return run.stdout, run.stderr


def last_count(err):
    """The count of the last progress line, as the page shows it."""
    return err[-16:].decode().strip() if err else "-"


# One call that returns once #state leaves "reading", instead of polling,
# which would keep the page's main thread busy.
WAIT_SCRIPT = """
const done = arguments[arguments.length - 1];
const state = document.getElementById("state");
const check = () => {
  if (state.textContent === "reading")
    return false;
  done(state.textContent);
  return true;
};
if (!check()) {
  const watch = new MutationObserver(() => { if (check()) watch.disconnect(); });
  watch.observe(state, {childList: true, characterData: true, subtree: true});
}
"""


def choose(*paths):
    """Chooses the files through the page's file input, in place of those
    chosen before (the input takes several, and chromedriver adds to them)."""
    BROWSER.execute_script('document.getElementById("article").value = "";')
    element("article").send_keys("\n".join(os.path.abspath(path) for path in paths))


def run_page(*paths):
    choose(*paths)
    return BROWSER.execute_async_script(WAIT_SCRIPT)


def wait_for_read(at_least):
    """Waits until the page has read at_least bytes, watching the progress
    bar from within the page."""
    BROWSER.execute_async_script("""
        const done = arguments[arguments.length - 1];
        const progress = document.getElementById("progress");
        const check = () => {
          if (progress.value < arguments[0] && document.getElementById("state").textContent === "reading")
            return false;
          done();
          return true;
        };
        if (!check()) {
          const watch = new MutationObserver(() => { if (check()) watch.disconnect(); });
          watch.observe(document.body, {attributes: true, childList: true, characterData: true, subtree: true});
        }
    """, at_least)
    if element("state").text != "reading":
        raise AssertionError("the page stopped before reading %d bytes" % at_least)


def saved_bytes():
    """The bytes behind a#save, read from its blob URL in the page."""
    text = BROWSER.execute_async_script("""
        const done = arguments[arguments.length - 1];
        const save = document.getElementById("save");
        if (!save.href)
          return done("no href");
        fetch(save.href).then((response) => response.arrayBuffer()).then((buffer) => {
          const bytes = new Uint8Array(buffer);
          let text = "";
          for (let i = 0; i < bytes.length; i += 8192)
            text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
          done("ok " + btoa(text));
        }).catch((error) => done(String(error)));
    """)
    if not text.startswith("ok "):
        raise AssertionError("a#save: " + text)
    return base64.b64decode(text[3:])


def first_difference(want, got):
    return next((i for i, (a, b) in enumerate(zip(want, got)) if a != b), min(len(want), len(got)))


class PageTestCase(unittest.TestCase):
    def assertSameBytes(self, want, got, what):
        if want != got:
            self.fail("%s: %d bytes expected, %d saved, first difference at byte %d: %r / %r" % (
                what, len(want), len(got), first_difference(want, got),
                want[:200] if len(want) < 200 else "...", got[:200] if len(got) < 200 else "..."))

    def assertPageMatches(self, path, name=None, streams=None):
        """The page's saved text and counts for path are those of streams,
        the bytes of standard output and of the error stream: by default
        what MIRELDOX writes for path."""
        name = name or os.path.basename(path)
        out, err = streams or mireldox(path)
        if out:
            self.assertSameBytes(out, saved_bytes(), name)
        else:
            # Nothing to save: the link stays off.
            self.assertEqual("true", element("save").get_attribute("aria-disabled"), name)
            self.assertIsNone(element("save").get_attribute("href"), name)
        figures = element("figures")
        self.assertEqual(str(err.count(b"\r")), figures.get_attribute("data-records"), name)
        self.assertEqual(str(out.count(b"\n")), figures.get_attribute("data-lines"), name)
        self.assertEqual(last_count(err), figures.get_attribute("data-count"), name)
        if not err:
            self.assertRegex(figures.text, "^(No records|The file is empty)", name)
        # Every kind of message the worker sent is one the page knows.
        self.assertIsNone(BROWSER.find_element(By.TAG_NAME, "body").get_attribute("data-unheard"), name)


class SavedTextEqualsMireldox(PageTestCase):
    def cases(self):
        """Each article file with the streams it must give: the table's
        cases (C<n>.ART) with theirs, the generated archives with None, for
        MIRELDOX's."""
        folder = WORK + "/cases/"
        cases = []
        for name in sorted(os.listdir(folder)):
            stem, extension = os.path.splitext(name)
            if extension != ".ART" or name == "BIG64.ART":
                continue
            streams = None
            if stem.startswith("C"):
                with open(folder + stem + ".OUT", "rb") as out, open(folder + stem + ".ERR", "rb") as err:
                    streams = (out.read(), err.read())
            cases.append((folder + name, streams))
        return cases

    def check_all(self, query):
        open_page(query)
        for path, streams in self.cases():
            with self.subTest(case=os.path.basename(path), scan=query or "simd"):
                self.assertEqual("done", run_page(path))
                self.assertPageMatches(path, streams=streams)
                # Full once read; an empty file's bar stays empty.
                self.assertEqual(element("progress").get_attribute("max") if os.path.getsize(path) else "0",
                                 element("progress").get_attribute("value"))

    def test_simd_scan(self):
        self.check_all("")

    def test_portable_scan(self):
        self.check_all("?scan=portable")

    def test_save_is_named_after_the_article_file(self):
        open_page()
        for name, text_name in [("ARTICLES.ART", "ARTICLES.TXT"), ("news.art", "news.txt"),
                                ("DISC1", "DISC1.TXT"), ("Vol.2.Art", "Vol.2.TXT")]:
            path = WORK + "/" + name
            with open(path, "wb") as file:
                file.write(b"\x01Hello\x01")
            self.assertEqual("done", run_page(path))
            self.assertEqual(text_name, element("save").get_attribute("download"))

    def test_several_files_without_a_sheet_read_the_first(self):
        open_page()
        first, other = os.path.join(ARGS.samples, "SAMPLE.ART"), WORK + "/cases/C0.ART"
        self.assertEqual("done", run_page(first, other))
        self.assertPageMatches(first)
        self.assertEqual("Only SAMPLE.ART is read: none of the files chosen is a sheet that names another, and "
                         "1 other file is left alone. " + NOT_AN_IMAGE, element("input-note").text)
        # Dropped together, too.
        state = BROWSER.execute_async_script("""
            const done = arguments[arguments.length - 1];
            const drop = new DataTransfer();
            for (const name of ["ONE.ART", "TWO.ART", "THREE.ART"])
              drop.items.add(new File([document.getElementById("article").files[0]], name));
            document.body.dispatchEvent(new DragEvent("drop", {dataTransfer: drop, bubbles: true}));
        """ + WAIT_SCRIPT.replace("const done = arguments[arguments.length - 1];", ""))
        self.assertEqual("done", state)
        self.assertPageMatches(first)
        self.assertEqual("ONE.TXT", element("save").get_attribute("download"))
        self.assertEqual("Only ONE.ART is read: none of the files chosen is a sheet that names another, and "
                         "2 other files are left alone. " + NOT_AN_IMAGE, element("input-note").text)

    def test_dragging_a_file_over_the_page_lets_it_be_dropped(self):
        open_page()
        # Unless dragover is prevented the browser opens the dropped file itself.
        prevented = BROWSER.execute_script("""
            const drag = new DragEvent("dragover", {dataTransfer: new DataTransfer(), bubbles: true, cancelable: true});
            document.getElementById("drop-zone").dispatchEvent(drag);
            return [drag.defaultPrevented, document.getElementById("drop-zone").classList.contains("dragging")];
        """)
        self.assertEqual([True, True], prevented)

    def test_a_dropped_file_is_read_too(self):
        open_page()
        sample = os.path.join(ARGS.samples, "SAMPLE.ART")
        self.assertEqual("done", run_page(sample))
        # The chosen file again, as a file of another name dropped on the page.
        state = BROWSER.execute_async_script("""
            const done = arguments[arguments.length - 1];
            const drop = new DataTransfer();
            drop.items.add(new File([document.getElementById("article").files[0]], "DROPPED.ART"));
            document.body.dispatchEvent(new DragEvent("drop", {dataTransfer: drop, bubbles: true}));
        """ + WAIT_SCRIPT.replace("const done = arguments[arguments.length - 1];", ""))
        self.assertEqual("done", state)
        self.assertPageMatches(sample)
        self.assertEqual("DROPPED.TXT", element("save").get_attribute("download"))


def renderer_memory_kib():
    """The resident memory of Chromium's renderer processes, which hold the
    page and its worker."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as stat:
                    parent = int(stat.read().rsplit(")", 1)[1].split()[1])
                children.setdefault(parent, []).append(entry)
            except (OSError, ValueError):
                pass
    total = 0
    todo = [str(SERVICE.process.pid)]
    while todo:
        pid = todo.pop()
        todo += children.get(int(pid), [])
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as cmdline:
                if b"--type=renderer" not in cmdline.read():
                    continue
            with open("/proc/%s/status" % pid) as status:
                total += next(int(line.split()[1]) for line in status if line.startswith("VmRSS"))
        except (OSError, StopIteration):
            pass
    return total


class LargeFiles(PageTestCase):
    def run_measured(self, path):
        """Runs the page on path; returns its state and how far the
        renderers' resident memory grew meanwhile, in MiB."""
        open_page()
        base = renderer_memory_kib()
        peak = [base]
        running = [True]

        def sample():
            while running[0]:
                peak[0] = max(peak[0], renderer_memory_kib())
                time.sleep(0.02)

        sampler = threading.Thread(target=sample)
        sampler.start()
        try:
            state = run_page(path)
        finally:
            running[0] = False
            sampler.join()
        return state, (peak[0] - base) / 1024

    def assertBoundedMemory(self, growth_mib, bound_mib):
        # The filter allocates nothing per chunk: its WebAssembly memory
        # keeps the size it starts with.
        self.assertEqual(str(8 * MIB), element("save").get_attribute("data-memory"))
        self.assertLess(growth_mib, bound_mib, "the tab's memory grew by %.1f MiB" % growth_mib)

    def test_64_mib(self):
        path = WORK + "/cases/BIG64.ART"
        state, growth = self.run_measured(path)
        self.assertEqual("done", state)
        self.assertEqual(str(64 * MIB), element("progress").get_attribute("value"))
        self.assertEqual(str(64 * MIB), element("progress").get_attribute("max"))
        self.assertPageMatches(path)
        # Garbage collection lags behind the reads, so the growth is of the
        # order of the file here; the 4 GiB case below shows the bound.
        self.assertBoundedMemory(growth, 128)
        print("64 MiB: the tab's memory grew by %.1f MiB" % growth, file=sys.stderr)

    def test_a_file_past_4_gib_wraps_the_count(self):
        path = WORK + "/hole/WRAP.ART"
        with open(path, "wb") as file:
            file.write(b"\x01Hello\x01")
            file.seek((1 << 32) + 100)
            file.write(b"\x01World\x01")
        try:
            state, growth = self.run_measured(path)
            self.assertEqual("done", state)
            size = str(os.path.getsize(path))
            self.assertEqual(size, element("progress").get_attribute("value"))
            self.assertEqual(size, element("progress").get_attribute("max"))
            self.assertPageMatches(path)
            self.assertEqual("107", element("figures").get_attribute("data-count"))
            self.assertIn("would read 107: the number of bytes from the start of the file to the end of the last "
                          "record. It goes up to 4,294,967,295 and then starts again from 0", element("figures").text)
            # A sixteenth of the file: it is never held whole.
            self.assertBoundedMemory(growth, 256)
            print("4 GiB: the tab's memory grew by %.1f MiB" % growth, file=sys.stderr)
        finally:
            os.unlink(path)

    def test_an_article_file_of_2_gib_in_a_disc_image(self):
        # Past the reader's segment of 1 GiB, inside one extent.
        article = WORK + "/hole/BIG.ART"
        image = WORK + "/hole/BIG.ISO"
        write_prefix_and_hole(article, (2 << 30) - 2 * MIB + 4321)
        try:
            write_sparse_image(image, article)
            state, growth = self.run_measured(image)
            self.assertEqual("done", state)
            self.assertPageMatches(article)
            self.assertEqual("ARTICLES.TXT", element("save").get_attribute("download"))
            self.assertEqual(str(os.path.getsize(article)), element("progress").get_attribute("value"))
            # The image is never held whole.
            self.assertBoundedMemory(growth, 256)
            print("2 GiB in an image: the tab's memory grew by %.1f MiB" % growth, file=sys.stderr)
        finally:
            os.unlink(article)
            os.unlink(image)


def iso9660_fields():
    """The on-disc fields' offsets and flags, as disc/iso9660.h names them
    for the reader itself."""
    header = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "disc", "iso9660.h")
    with open(header) as text:
        found = re.findall(r"constexpr (?:std::size_t|unsigned char|unsigned) (\w+) = (0x[0-9A-Fa-f]+|[0-9]+);",
                           text.read())
    return {name: int(value, 0) for name, value in found}


ISO = iso9660_fields()


def both_32(value):
    return struct.pack("<I", value) + struct.pack(">I", value)


def both_16(value):
    return struct.pack("<H", value) + struct.pack(">H", value)


def iso_record(block, length, flags, name):
    """A directory record of ISO 9660, padded to an even length."""
    record = bytearray(ISO["DR_MIN_LENGTH"])
    record[ISO["DR_EXTENT"]:ISO["DR_EXTENT"] + 8] = both_32(block)
    record[ISO["DR_DATA_LENGTH"]:ISO["DR_DATA_LENGTH"] + 8] = both_32(length)
    record[ISO["DR_FLAGS"]] = flags
    record[ISO["DR_VOLUME_SEQUENCE"]:ISO["DR_VOLUME_SEQUENCE"] + 4] = both_16(1)
    record[ISO["DR_NAME_LENGTH"]] = len(name)
    record += name + bytes((len(name) + 1) % 2)
    record[ISO["DR_LENGTH"]] = len(record)
    return bytes(record)


def primary_descriptor(blocks, root_length=2048, block_size=2048):
    """A primary volume descriptor of an image of blocks blocks, whose root
    folder of root_length bytes is at block 18; and the set's terminator."""
    primary = bytearray(2048)
    primary[ISO["VD_TYPE"]] = ISO["VD_TYPE_PRIMARY"]
    primary[ISO["VD_ID"]:ISO["VD_ID"] + ISO["VD_ID_LENGTH"]] = b"CD001"
    primary[ISO["VD_VERSION"]] = 1
    primary[ISO["PVD_VOLUME_SPACE_SIZE"]:ISO["PVD_VOLUME_SPACE_SIZE"] + 8] = both_32(blocks)
    primary[ISO["PVD_BLOCK_SIZE"]:ISO["PVD_BLOCK_SIZE"] + 4] = both_16(block_size)
    root = ISO["PVD_ROOT_RECORD"]
    primary[root:root + ISO["ROOT_RECORD_LENGTH"]] = iso_record(18, root_length, ISO["DR_FLAG_DIRECTORY"], b"\x00")
    terminator = bytearray(2048)
    terminator[0:7] = bytes([ISO["VD_TYPE_TERMINATOR"]]) + b"CD001\x01"
    return bytes(primary) + bytes(terminator)


def write_sparse_image(path, article_path, article_block=20, block_size=2048):
    """A plain ISO 9660 image, made here so that it can be sparse: the
    descriptors, a root folder holding ARTICLES.ART;1 and the article file's
    bytes, copied from article_path with its holes kept."""
    size = os.path.getsize(article_path)
    blocks = article_block + (size + 2047) // 2048
    root = (iso_record(18, 2048, 2, b"\x00") + iso_record(18, 2048, 2, b"\x01") +
            iso_record(article_block, size, 0, b"ARTICLES.ART;1")).ljust(2048, b"\x00")
    with open(path, "wb") as image, open(article_path, "rb") as article:
        image.seek(16 * 2048)
        image.write(primary_descriptor(blocks, block_size=block_size) + root)
        at = 0
        # The article's data, skipping its holes (SEEK_DATA), so the image
        # stays as sparse as the file.
        while at < size:
            try:
                at = os.lseek(article.fileno(), at, os.SEEK_DATA)
            except OSError:
                break
            end = os.lseek(article.fileno(), at, os.SEEK_HOLE)
            article.seek(at)
            image.seek(article_block * 2048 + at)
            image.write(article.read(end - at))
            at = end
        image.truncate(blocks * 2048)


def write_wide_image(path, count, data):
    """A plain ISO 9660 image whose root folder holds count files,
    F000000.ART;1 and on, all of them the bytes of data, in one block."""
    records = [iso_record(18, 0, 2, b"\x00"), iso_record(18, 0, 2, b"\x01")]
    records += [iso_record(0, len(data), 0, b"F%06d.ART;1" % i) for i in range(count)]
    # A record never straddles two blocks: each block is padded.
    blocks = [bytearray()]
    for record in records:
        if len(blocks[-1]) + len(record) > 2048:
            blocks.append(bytearray())
        blocks[-1] += record
    folder_size = len(blocks) * 2048
    data_block = 18 + len(blocks)
    folder = b"".join(bytes(block).ljust(2048, b"\x00") for block in blocks)
    # Every record now knows where the folder and the data are.
    folder = folder.replace(both_32(18) + both_32(0) + bytes(7) + b"\x02",
                            both_32(18) + both_32(folder_size) + bytes(7) + b"\x02")
    folder = folder.replace(both_32(0) + both_32(len(data)), both_32(data_block) + both_32(len(data)))
    with open(path, "wb") as image:
        image.write(bytes(16 * 2048) + primary_descriptor(data_block + 1, folder_size) + folder +
                    data.ljust(2048, b"\x00"))


def write_deep_image(path, depth, gap, data):
    """A plain ISO 9660 image, sparse, whose root holds a folder that holds
    a folder, depth of them, each gap bytes after the one above it, the
    last holding ARTICLES.ART;1 with the bytes of data."""
    gap_blocks = gap // 2048
    blocks = [18 + k * gap_blocks for k in range(depth + 1)]
    data_block = blocks[-1] + 1
    with open(path, "wb") as image:
        image.write(bytes(16 * 2048) + primary_descriptor(data_block + (len(data) + 2047) // 2048))
        for k, block in enumerate(blocks):
            parent = blocks[max(k - 1, 0)]
            inner = (iso_record(blocks[k + 1], 2048, 2, b"D%02d" % k) if k < depth else
                     iso_record(data_block, len(data), 0, b"ARTICLES.ART;1"))
            image.seek(block * 2048)
            image.write((iso_record(block, 2048, 2, b"\x00") + iso_record(parent, 2048, 2, b"\x01") +
                         inner).ljust(2048, b"\x00"))
        image.seek(data_block * 2048)
        image.write(data + bytes(-len(data) % 2048))


def write_prefix_and_hole(path, hole=HOLE):
    """A file of 2 MiB of generated records, then hole bytes of zeros (a
    sparse file, read quickly), then one more record; returns the prefix."""
    with open(WORK + "/cases/R4.ART", "rb") as generated:
        prefix = generated.read(2 * MIB)
    with open(path, "wb") as file:
        file.write(prefix)
        file.seek(len(prefix) + hole)
        file.write(b"\x01Never read\x01")
    with open(WORK + "/PREFIX.ART", "wb") as file:
        file.write(prefix)
    return WORK + "/PREFIX.ART"


class Interruptions(PageTestCase):
    def interrupt(self, name, action):
        """Starts the page on a prefix of records and a long hole, does
        action once it has read past the prefix, checks that what it saved is
        the prefix's text, and returns the page's state."""
        path = WORK + "/hole/" + name
        prefix = write_prefix_and_hole(path)
        try:
            open_page()
            choose(path)
            wait_for_read(3 * MIB)
            size = os.path.getsize(path)
            action(path)
            state = BROWSER.execute_async_script(WAIT_SCRIPT)
            # The zeros after the prefix end its last record and add nothing.
            self.assertPageMatches(prefix, name)
            self.assertLess(float(element("progress").get_attribute("value")), size)
            return state
        finally:
            os.unlink(path)

    def test_cancel_keeps_the_text_finished_before(self):
        state = self.interrupt("CANCEL.ART", lambda path: element("cancel").click())
        self.assertEqual("cancelled", state)
        self.assertTrue(element("message").text.startswith("Cancelled after "), element("message").text)

    def test_a_file_changed_while_read_keeps_the_text_finished_before(self):
        def append_a_byte(path):
            with open(path, "ab") as file:
                file.write(b"\x01")

        cases = [("CUT.ART", lambda path: os.truncate(path, 3 * MIB)), ("GROWN.ART", append_a_byte)]
        # Firefox keeps the size and time a file had when it was chosen and
        # reads nothing past that size: a file grown since reads as it was.
        if ARGS.browser == "firefox":
            cases = cases[:1]
        for name, change in cases:
            with self.subTest(name=name):
                self.assertEqual("changed", self.interrupt(name, change))
                self.assertRegex(element("message").text, "^The file changed while it was read, after [0-9,]+ "
                                 "bytes; the text of the records finished before is kept[.]$")
                # Not taken for a file that is slow: no wait, and no note of one.
                self.assertEqual("", element("note").text)

    def test_a_replaced_worker_is_not_heard(self):
        # A worker that still speaks after it was replaced (here, one that
        # is never ended) must not change what the page shows.
        path = WORK + "/hole/REPLACED.ART"
        write_prefix_and_hole(path)
        try:
            open_page()
            BROWSER.execute_script("Worker.prototype.terminate = function () {};")
            choose(path)
            wait_for_read(3 * MIB)
            sample = os.path.join(ARGS.samples, "SAMPLE.ART")
            self.assertEqual("done", run_page(sample))
            time.sleep(1)
            self.assertEqual("done", element("state").text)
            self.assertPageMatches(sample)
            self.assertEqual(str(os.path.getsize(sample)), element("progress").get_attribute("value"))
        finally:
            os.unlink(path)

    def test_a_file_removed_after_it_was_chosen(self):
        path = WORK + "/REMOVED.ART"
        with open(path, "wb") as file:
            file.write(b"\x01Hello\x01World\x01")
        open_page()
        self.assertEqual("done", run_page(path))
        os.unlink(path)
        # The same choice again, now that its file is gone.
        state = BROWSER.execute_async_script("""
            const input = document.getElementById("article");
            const again = new DataTransfer();
            again.items.add(input.files[0]);
            input.files = again.files;
            input.dispatchEvent(new Event("change"));
        """ + WAIT_SCRIPT)
        self.assertEqual("stopped", state)
        self.assertEqual("The file changed or could not be read further after 0 bytes; "
                         "the text of the records finished so far is kept.", element("message").text)
        self.assertIsNone(element("save").get_attribute("href"))


class Messages(PageTestCase):
    def test_the_figures_in_words(self):
        cases = [
            (os.path.join(ARGS.samples, "SAMPLE.ART"),
             "36 records; 24 of them held text of 2 or more characters, saved as 24 lines (1,064 bytes "
             "of text). MIRELDOX's last count would read 7219: the number of bytes from the start of "
             "the file to the end of the last record.", "First 12 of 24 lines", 12),
            ("ONE.ART:01 41 01", "1 record, which held no text of 2 or more characters. MIRELDOX's last "
             "count would read 3: the number of bytes from the start of the file to the end of the last record.",
             "No lines", 0),
            ("TWO.ART:01 48 65 6C 6C 6F 01 57 6F 72 6C 64 01", "2 records; 2 of them held text of 2 or more "
             "characters, saved as 2 lines (14 bytes of text). MIRELDOX's last count would read 13: the "
             "number of bytes from the start of the file to the end of the last record.", "All 2 lines", 2),
            (WORK + "/EMPTY.ART", "The file is empty: there is nothing in it to read or save.", "No lines", 0),
            (WORK + "/NOSEP.ART", "No records: an article file is a run of records, each ending in a separator "
             "byte (0x01, where MIRELDOX cuts one record from the next), and this file holds fewer than two of "
             "them, so it has no text to give.", "No lines", 0),
        ]
        open_page()
        for path, figures, title, shown in cases:
            if ":" in path:
                name, hex_bytes = path.split(":")
                path = WORK + "/" + name
                with open(path, "wb") as file:
                    file.write(bytes.fromhex(hex_bytes))
            with self.subTest(path=os.path.basename(path)):
                self.assertEqual("done", run_page(path))
                self.assertPageMatches(path)
                self.assertEqual(figures, element("figures").text)
                self.assertEqual(title, element("preview-title").text)
                preview = element("preview").text
                self.assertEqual(shown, len(preview.split("\n")) if preview else 0)
                # Save only when there is text to save.
                self.assertEqual("false" if shown else "true", element("save").get_attribute("aria-disabled"))
                self.assertEqual("", element("message").text)

    def test_a_file_without_separators_gets_a_note_and_is_read(self):
        png = WORK + "/PICTURE.PNG"
        with open(png, "wb") as file:
            file.write(b"\x89PNG\r\n\x1a\n" + b"\x00\x02" * MIB)
        cases = [(WORK + "/NOSEP.ART", True), (png, True), (os.path.join(ARGS.samples, "SAMPLE.ART"), False)]
        open_page()
        for path, noted in cases:
            with self.subTest(path=os.path.basename(path)):
                self.assertEqual("done", run_page(path))
                self.assertPageMatches(path)
                note = element("note").text
                if noted:
                    self.assertEqual("The first megabyte of this file holds no separator byte (0x01), which "
                                     "ends every record of an article file: it does not look like one. It is "
                                     "read to the end all the same.", note)
                else:
                    self.assertEqual("", note)
                self.assertEqual(element("progress").get_attribute("max"), element("progress").get_attribute("value"))

    def test_the_version(self):
        open_page()
        self.assertEqual("Quorvel text tools " + ARGS.version, element("version").text)


def make_tree(folder, files):
    for name, data in files.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as file:
            file.write(data)


def make_image(kind, tree, output):
    """An image of tree: "iso", "joliet" or "rock-ridge" by xorriso, or raw
    sectors ("mode1", "mode2form1", "2336") wrapped from the first."""
    options = {"iso": ["--norock"], "joliet": ["--norock", "-J"], "rock-ridge": ["-R"]}
    if kind in options:
        made = subprocess.run(["xorriso", "-as", "mkisofs", "-quiet", *options[kind], "-o", output, tree],
                              capture_output=True, text=True)
        if made.returncode != 0:
            raise AssertionError("xorriso: " + made.stderr)
    else:
        make_image("iso", tree, output + ".iso")
        subprocess.run([ARGS.wrap_sectors, kind, output + ".iso", output], check=True)


class DiscImages(PageTestCase):
    def article_bytes(self, name):
        with open(WORK + "/cases/" + name, "rb") as file:
            return file.read()

    def run_image(self, kind, files, name):
        tree = tempfile.mkdtemp(dir=WORK, prefix="tree-")
        make_tree(tree, files)
        image = os.path.join(WORK, name)
        make_image(kind, tree, image)
        return image, run_page(image)

    def test_the_article_file_inside_an_image(self):
        article = self.article_bytes("R2.ART")
        files = {"News/1994/Articles.ART": article, "README.TXT": b"\x01Not this\x01one\x01",
                 "Pictures/COVER.DAT": bytes(range(256)) * 64}
        path = WORK + "/ARTICLES.ART"
        with open(path, "wb") as file:
            file.write(article)
        cases = [("iso", "NEWS/1994/ARTICLES.ART", "ARTICLES.TXT"),
                 ("joliet", "News/1994/Articles.ART", "Articles.TXT"),
                 ("rock-ridge", "News/1994/Articles.ART", "Articles.TXT"),
                 ("mode1", "NEWS/1994/ARTICLES.ART", "ARTICLES.TXT"),
                 ("mode2form1", "NEWS/1994/ARTICLES.ART", "ARTICLES.TXT"),
                 ("2336", "NEWS/1994/ARTICLES.ART", "ARTICLES.TXT")]
        open_page()
        for kind, inside, text_name in cases:
            with self.subTest(kind=kind):
                image, state = self.run_image(kind, files, "DISC-%s.BIN" % kind)
                self.assertEqual("done", state)
                self.assertPageMatches(path, kind)
                self.assertEqual(text_name, element("save").get_attribute("download"))
                # Nothing to choose: the one file is named, and no list is shown.
                self.assertEqual("This disc image holds one article file, %s (%s bytes)." % (
                    inside, format(len(article), ",")), element("disc-text").text)
                self.assertFalse(element("entry").is_displayed())
                self.assertEqual(str(len(article)), element("progress").get_attribute("max"))
                self.assertEqual(str(len(article)), element("progress").get_attribute("value"))
                os.unlink(image)

    def test_an_image_with_several_article_files_asks_which(self):
        files = {"DISC1/ARTICLES.ART": self.article_bytes("C0.ART"), "DISC2/ARTICLES.ART": self.article_bytes("R1.ART")}
        open_page()
        image, state = self.run_image("joliet", files, "TWO.ISO")
        self.assertEqual("choose an article file", state)
        self.assertIsNone(element("save").get_attribute("href"))
        entry = Select(element("entry"))
        self.assertEqual(["Choose one of the 2 article files", "DISC1/ARTICLES.ART (13 bytes)",
                          "DISC2/ARTICLES.ART (70,000 bytes)"], [o.text for o in entry.options])
        for inside, name in [("DISC2/ARTICLES.ART (70,000 bytes)", "R1.ART"), ("DISC1/ARTICLES.ART (13 bytes)", "C0.ART")]:
            with self.subTest(name=name):
                Select(element("entry")).select_by_visible_text(inside)
                self.assertEqual("done", BROWSER.execute_async_script(WAIT_SCRIPT))
                self.assertPageMatches(WORK + "/cases/" + name)
                self.assertEqual("ARTICLES.TXT", element("save").get_attribute("download"))
        # A new file is not read with the last disc's list in view.
        self.assertEqual("done", run_page(WORK + "/cases/C0.ART"))
        self.assertFalse(element("disc").is_displayed())
        self.assertEqual(NOT_AN_IMAGE, element("input-note").text)

    def test_an_image_the_reader_refuses_is_read_as_an_article_file(self):
        image = WORK + "/SMALL.ISO"
        write_sparse_image(image, os.path.join(ARGS.samples, "SAMPLE.ART"), block_size=512)
        open_page()
        self.assertEqual("done", run_page(image))
        self.assertEqual("The disc image is refused: The image's blocks are 512 bytes long; this page reads "
                         "only the 2,048-byte blocks of CD-ROMs. The file is read as an article file instead, "
                         "as MIRELDOX would read it.", element("input-note").text)
        self.assertPageMatches(image)
        self.assertFalse(element("disc").is_displayed())

    def test_an_image_without_an_article_file_offers_its_files(self):
        readme = WORK + "/README.TXT"
        with open(readme, "wb") as file:
            file.write(b"\x01Hello\x01World\x01")
        open_page()
        image, state = self.run_image("iso", {"README.TXT": b"\x01Hello\x01World\x01", "DATA/NEWS.DAT": b"\x01A\x01"},
                                      "NONE.ISO")
        self.assertEqual("choose an article file", state)
        self.assertEqual("None of the 2 files in this disc image is named .ART; an archive may name its article "
                         "file otherwise: choose the one to read.", element("disc-text").text)
        self.assertIsNone(element("save").get_attribute("href"))
        Select(element("entry")).select_by_visible_text("README.TXT (13 bytes)")
        self.assertEqual("done", BROWSER.execute_async_script(WAIT_SCRIPT))
        self.assertPageMatches(readme)
        self.assertEqual("README.TXT", element("save").get_attribute("download"))


class FarApartFolders(PageTestCase):
    def test_a_tree_spread_over_the_image(self):
        # Folders 6 MiB apart, 20 deep: in WebKit from file:// the page
        # hands its disc reader slices of the image, up to 64 MiB, and this
        # tree needs more, which the page says; where the worker reads the
        # file itself the article file inside is read.
        article = os.path.join(ARGS.samples, "SAMPLE.ART")
        with open(article, "rb") as file:
            data = file.read()
        image = WORK + "/hole/DEEP.ISO"
        depth = 20
        write_deep_image(image, depth, 6 * MIB, data)
        try:
            open_page()
            state = run_page(image)
            if ARGS.browser == "webkit" and not ARGS.over_http:
                self.assertEqual("stopped", state)
                self.assertEqual(
                    "DEEP.ISO cannot be read as a disc image here: this browser lets the page's worker read no "
                    "file itself when the page is opened from a file (file://), so the page hands the disc reader "
                    "pieces of it, at most 64 MiB in at most 32 rounds, and this image needs more. Open the page "
                    "from a web server, or in another browser, to read it.", element("message").text)
                self.assertIsNone(element("save").get_attribute("href"))
            else:
                self.assertEqual("done", state)
                self.assertPageMatches(article)
                folders = "".join("D%02d/" % level for level in range(depth))
                self.assertEqual("This disc image holds one article file, %sARTICLES.ART (%s bytes)."
                                 % (folders, format(len(data), ",")), element("disc-text").text)
        finally:
            os.unlink(image)


class WideDiscs(PageTestCase):
    COUNT = 100000

    @classmethod
    def setUpClass(cls):
        cls.image = WORK + "/WIDE.ISO"
        write_wide_image(cls.image, cls.COUNT, b"\x01Hello\x01World\x01")
        cls.plain = WORK + "/HELLO.ART"
        with open(cls.plain, "wb") as file:
            file.write(b"\x01Hello\x01World\x01")

    def pick(self, part):
        """Finds the file whose name holds part through the filter, and reads it."""
        names = element("entry-filter")
        names.clear()
        names.send_keys(part)
        entry = Select(element("entry"))
        self.assertEqual(["F%s.ART (13 bytes)" % part], [o.text for o in entry.options if o.get_attribute("value")])
        entry.select_by_visible_text("F%s.ART (13 bytes)" % part)
        return BROWSER.execute_async_script(WAIT_SCRIPT)

    def test_a_disc_of_100000_files_lists_once_and_reads_each_pick(self):
        open_page()
        began = time.monotonic()
        self.assertEqual("choose an article file", run_page(self.image))
        print("%d files listed in %.2f s" % (self.COUNT, time.monotonic() - began), file=sys.stderr)
        entry = Select(element("entry"))
        # Not every name at once: the first of them and a filter for the rest.
        self.assertEqual(501, len(entry.options))
        self.assertEqual("Choose one of the 100,000 article files", entry.options[0].text)
        self.assertEqual("The first 500 of 100,000 names are listed; type part of a name to find the others.",
                         element("entry-shown").text)
        for part in ["099999", "000007"]:
            with self.subTest(part=part):
                self.assertEqual("done", self.pick(part))
                self.assertPageMatches(self.plain)
                self.assertEqual("F%s.TXT" % part, element("save").get_attribute("download"))
        # Each pick read from the listing made once.
        self.assertEqual("1", BROWSER.execute_script("return document.body.dataset.listings"))

    def test_cancel_while_listing(self):
        open_page()
        BROWSER.execute_script("""
            const bytes = document.getElementById("bytes");
            // The main thread answers while the worker lists: Cancel is
            // pressed as soon as the listing is said to begin.
            window.cancelledWhileListing = new Promise((resolve) => {
              const watch = new MutationObserver(() => {
                if (bytes.textContent.startsWith("listing")) {
                  watch.disconnect();
                  document.getElementById("cancel").click();
                  resolve([document.getElementById("state").textContent, document.getElementById("disc").hidden]);
                }
              });
              watch.observe(bytes, {childList: true, characterData: true, subtree: true});
            });
        """)
        choose(self.image)
        state = BROWSER.execute_async_script("window.cancelledWhileListing.then(arguments[arguments.length - 1]);")
        self.assertEqual(["cancelled", True], state)
        self.assertEqual("Cancelled after 0 bytes.", element("message").text)
        # The page goes on to the next file.
        self.assertEqual("done", run_page(self.plain))
        self.assertPageMatches(self.plain)


# The worker's executor of the disc reader's plans, run in a worker of the
# page's own text, on an image made here in the browser: COPY with a skip,
# zlib streams made by Chromium's CompressionStream and inflated by its
# DecompressionStream (one of them stored in two pieces), ZEROS; and
# streams that do not give the size planned.
PLAN_SCRIPT = """
const done = arguments[arguments.length - 1];
const test = `
(async () => {
  const deflate = async (bytes) => new Uint8Array(await new Response(
    new Blob([bytes]).stream().pipeThrough(new CompressionStream("deflate"))).arrayBuffer());
  const text = new Uint8Array(70000).map((_, i) => (i % 97 === 0 ? 1 : 32 + (i * 7) % 95));
  const [a, b] = [text.subarray(1000, 33768), text.subarray(33768, 70000)];
  const [sa, sb] = [await deflate(a), await deflate(b)];
  const sectorSize = 2352, dataOffset = 16;
  const image = new Uint8Array(200 * sectorSize).fill(1);
  // Stored bytes from payload byte skip of block on, sector after sector.
  const put = (bytes, block, skip) => {
    for (let done = 0; done < bytes.length; ++block, skip = 0) {
      const count = Math.min(2048 - skip, bytes.length - done);
      image.set(bytes.subarray(done, done + count), block * sectorSize + dataOffset + skip);
      done += count;
    }
  };
  put(text.subarray(0, 1000), 20, 700);
  put(sa, 30, 0);
  put(sb.subarray(0, 100), 60, 2000);
  put(sb.subarray(100), 80, 0);
  const piece = (kind, block, skip, length, size, more) =>
    ({kind, more: Boolean(more), sector: block * sectorSize, skip, length, size});
  const pieces = [piece(PIECE.COPY, 20, 700, 1000, 1000), piece(PIECE.INFLATE, 30, 0, sa.length, a.length),
    piece(PIECE.ZEROS, 0, 0, 0, 5000), piece(PIECE.INFLATE, 60, 2000, 100, 0, true),
    piece(PIECE.INFLATE, 80, 0, sb.length - 100, b.length)];
  const env = {now: () => performance.now(), setTimeout: (f, ms) => setTimeout(f, ms),
    clearTimeout: (timer) => clearTimeout(timer)};
  const read = async (pieces) => {
    const reader = planReader(new Blob([image]), {sectorSize, dataOffset, pieces}, 1 << 20, env);
    const parts = [];
    try {
      for (let bytes; (bytes = await reader.read()).length > 0;)
        parts.push(bytes.slice());
    } catch (error) {
      return error.name + (error.cause ? ": " + error.cause : "");
    }
    return new Uint8Array(await new Blob(parts).arrayBuffer());
  };
  const want = new Uint8Array(text.length + 5000);
  want.set(text.subarray(0, 33768));
  want.set(b, 33768 + 5000);
  const got = await read(pieces);
  const same = got.length === want.length && got.every((x, i) => x === want[i]);
  const short = await read([piece(PIECE.INFLATE, 30, 0, sa.length, a.length + 1)]);
  const long = await read([piece(PIECE.INFLATE, 30, 0, sa.length, a.length - 1)]);
  const junk = await read([piece(PIECE.INFLATE, 20, 0, 500, 500)]);
  postMessage([same, typeof got === "string" ? got : got.length, short, long, junk]);
})().catch((error) => postMessage(String(error)));`;
const worker = new Worker(URL.createObjectURL(new Blob(
  [document.getElementById("words").textContent, document.getElementById("worker-code").textContent, test],
  {type: "text/javascript"})));
worker.onmessage = (event) => done(event.data);
worker.onerror = (event) => done("worker error: " + event.message);
"""


class PlansInChromium(PageTestCase):
    def test_the_worker_carries_out_plans_with_the_browsers_own_inflate(self):
        open_page()
        self.assertEqual([True, 75000, "Damaged", "Damaged", "Damaged"], BROWSER.execute_async_script(PLAN_SCRIPT))


def ccd_sheet():
    """A CloneCD control file for one session of one mode 1 data track from
    the disc's first block."""
    entries = ""
    for number, (point, plba) in enumerate([(0xA0, 4500), (0xA1, 4500), (0xA2, 0), (0x01, 0)]):
        entries += ("[Entry %d]\r\nSession=1\r\nPoint=0x%02x\r\nADR=0x01\r\nControl=0x04\r\nTrackNo=0\r\n"
                    "ALBA=0\r\nZero=0\r\nPLBA=%d\r\n" % (number, point, plba))
    return ("[CloneCD]\r\nVersion=3\r\n[Disc]\r\nTocEntries=4\r\nSessions=1\r\nDataTracksScrambled=0\r\n"
            "CDTextLength=0\r\n[Session 1]\r\nPreGapMode=1\r\nPreGapSubC=0\r\n" + entries +
            "[TRACK 1]\r\nMODE=1\r\nINDEX 1=0\r\n").encode()


class SheetsAndCompression(PageTestCase):
    """A sheet chosen with its data file, or alone; a compressed container;
    an article file stored compressed (zisofs), which the page inflates
    with the browser's own DecompressionStream."""

    def setUp(self):
        with open(WORK + "/cases/R2.ART", "rb") as file:
            self.article = file.read()
        self.tree = tempfile.mkdtemp(dir=WORK, prefix="tree-")
        make_tree(self.tree, {"NEWS/ARTICLES.ART": self.article, "README.TXT": b"\x01Not this\x01one\x01"})
        self.plain = WORK + "/ARTICLES.ART"
        with open(self.plain, "wb") as file:
            file.write(self.article)

    def test_a_sheet_with_its_data_file_and_alone(self):
        folder = tempfile.mkdtemp(dir=WORK, prefix="sheets-")
        cases = [("DISC.CUE", b'FILE "DISC.BIN" BINARY\r\n  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n',
                  "DISC.BIN", "This is a cue sheet. Choose it together with DISC.BIN."),
                 ("DISC.CCD", ccd_sheet(), "DISC.IMG", "This is a CloneCD control file. Choose it together with DISC.IMG.")]
        open_page()
        for sheet, text, data, alone in cases:
            with self.subTest(sheet=sheet):
                make_image("mode1", self.tree, os.path.join(folder, data))
                with open(os.path.join(folder, sheet), "wb") as file:
                    file.write(text)
                for order in [(sheet, data), (data, sheet)]:
                    self.assertEqual("done", run_page(*[os.path.join(folder, name) for name in order]), order)
                    self.assertPageMatches(self.plain, sheet)
                    self.assertEqual("ARTICLES.TXT", element("save").get_attribute("download"))
                    self.assertEqual("", element("input-note").text)
                self.assertEqual("stopped", run_page(os.path.join(folder, sheet)))
                self.assertEqual(alone, element("message").text)
                self.assertIsNone(element("save").get_attribute("href"))

    def test_a_file_cut_off_is_offered_as_unreadable_with_the_notes(self):
        image = WORK + "/CUT.ISO"
        make_image("iso", self.tree, image + ".whole")
        with open(image + ".whole", "rb") as whole, open(image, "wb") as cut:
            data = whole.read()
            # Inside the article file (xorriso pads an image by 150 blocks):
            # its end lies past the image's.
            cut.write(data[:len(data) - 400 * 2048])
        open_page()
        self.assertEqual("stopped", run_page(image))
        self.assertEqual("This disc image holds one article file, NEWS/ARTICLES.ART (cannot be read).",
                         element("disc-text").text)
        self.assertFalse(element("entry").is_displayed())
        self.assertTrue(element("disc-notes").is_displayed())
        self.assertRegex(element("disc-notes-title").text, "^Noted while listing the image [(][0-9]+ notes?[)]:$")
        self.assertRegex(element("message").text, '^NEWS/ARTICLES.ART cannot be read out of the image: .+')
        self.assertIsNone(element("save").get_attribute("href"))

    def test_an_image_whose_only_folder_is_left_out_says_why(self):
        # The root holds one folder, whose extent lies past the image's end.
        image = WORK + "/LEFT-OUT.ISO"
        root = (iso_record(18, 2048, 2, b"\x00") + iso_record(18, 2048, 2, b"\x01") +
                iso_record(9999, 2048, 2, b"NEWS")).ljust(2048, b"\x00")
        with open(image, "wb") as file:
            file.write(bytes(16 * 2048) + primary_descriptor(19) + root)
        open_page()
        self.assertEqual("stopped", run_page(image))
        self.assertEqual("This disc image holds no files.", element("message").text)
        self.assertTrue(element("disc-notes").is_displayed())
        self.assertFalse(element("entry").is_displayed())
        self.assertRegex(element("disc-notes-list").text, "NEWS")

    def test_every_form_an_image_comes_in(self):
        # Each form written by write_disc_forms, chosen as a user holds it:
        # a Nero image alone, Alcohol's pair, a CD-Extra set whose data
        # track is its cue sheet's second FILE, raw 2,448-byte sectors alone.
        forms = tempfile.mkdtemp(dir=WORK, prefix="forms-")
        subprocess.run([ARGS.write_disc_forms, self.tree, forms, ARGS.wrap_sectors], check=True)
        cases = [("nrg", ["DISC.NRG"]), ("mds", ["DISC.MDS", "DISC.MDF"]), ("mds", ["DISC.MDF", "DISC.MDS"]),
                 ("extra", ["DISC.CUE", "DATA.BIN"]), ("raw2448", ["DISC.IMG"])]
        open_page()
        for form, names in cases:
            with self.subTest(form=form, chosen=names):
                self.assertEqual("done", run_page(*[os.path.join(forms, form, name) for name in names]))
                self.assertPageMatches(self.plain, form)
                self.assertEqual("ARTICLES.TXT", element("save").get_attribute("download"))

    def test_a_compressed_container_is_named_and_not_read(self):
        path = WORK + "/DISC.CHD"
        with open(path, "wb") as file:
            file.write(b"MComprHD" + bytes(4096))
        open_page()
        self.assertEqual("stopped", run_page(path))
        self.assertEqual("This is a CHD file, a compressed container of a disc image, which this page does not "
                         "read. Convert it to an image (.iso, or .bin with its .cue) first.", element("message").text)

    def test_an_article_file_stored_compressed(self):
        for version in ["level=6", "version_2=on"]:
            with self.subTest(zisofs=version):
                image = WORK + "/ZISOFS.ISO"
                if os.path.exists(image):
                    os.unlink(image)
                made = subprocess.run(["xorriso", "-outdev", image, "-map", self.tree, "/", "-zisofs", version,
                                       "-set_filter_r", "--zisofs", "/", "--", "-commit"], capture_output=True, text=True)
                self.assertEqual(0, made.returncode, made.stderr)
                # Stored in fewer bytes than the file has.
                self.assertLess(os.path.getsize(image), len(self.article))
                open_page()
                self.assertEqual("done", run_page(image))
                self.assertPageMatches(self.plain, version)
                self.assertEqual(str(len(self.article)), element("progress").get_attribute("max"))


# The rules axe-core checks: WCAG 2.0, 2.1 and 2.2 at levels A and AA.
AXE_TAGS = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "wcag22aa"]


def axe_violations():
    """What axe-core finds on the page as it is, one line per rule and element."""
    if not BROWSER.execute_script("return typeof axe !== 'undefined'"):
        with open(os.environ["AXE_CORE"], encoding="utf-8") as file:
            BROWSER.execute_script(file.read())
    return BROWSER.execute_async_script("""
        const done = arguments[arguments.length - 1];
        axe.run(document, {runOnly: {type: "tag", values: arguments[0]}, resultTypes: ["violations"]})
          .then((result) => done(result.violations.flatMap((v) => v.nodes.map((n) => v.id + ": " + n.target.join(" ")))),
                (error) => done(["axe failed: " + error]));
    """, AXE_TAGS)


def color_scheme(scheme):
    BROWSER.execute_cdp_cmd("Emulation.setEmulatedMedia",
                            {"features": [{"name": "prefers-color-scheme", "value": scheme}]})


def spoken():
    """What the accessibility tree gives a screen reader to announce: each
    live region's role and text, as (role, text), from the DevTools
    protocol's full tree."""
    nodes = BROWSER.execute_cdp_cmd("Accessibility.getFullAXTree", {})["nodes"]
    by_id = {node["nodeId"]: node for node in nodes}

    def text(node):
        if node.get("role", {}).get("value") in ("StaticText", "text"):
            return node.get("name", {}).get("value", "")
        return "".join(text(by_id[child]) for child in node.get("childIds", []) if child in by_id)

    regions = []
    for node in nodes:
        if node.get("ignored"):
            continue
        live = {p["name"]: p["value"].get("value") for p in node.get("properties", [])}.get("live")
        if live in ("polite", "assertive"):
            regions.append((node["role"]["value"], text(node).strip()))
    return regions


def ax_nodes(role):
    nodes = BROWSER.execute_cdp_cmd("Accessibility.getFullAXTree", {})["nodes"]
    return [n for n in nodes if not n.get("ignored") and n.get("role", {}).get("value") == role]


def contrast(first, second):
    """WCAG's contrast ratio of two CSS rgb() colours."""
    def luminance(color):
        channels = [int(c) / 255 for c in re.findall(r"[0-9.]+", color)[:3]]
        linear = [c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4 for c in channels]
        return 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2]
    high, low = sorted([luminance(first), luminance(second)], reverse=True)
    return (high + 0.05) / (low + 0.05)


class Accessible(PageTestCase):
    """The page at each way a run can end, as axe-core and a screen reader
    find it, and worked with the keyboard alone."""
    article_bytes = DiscImages.article_bytes
    run_image = DiscImages.run_image

    def end_states(self):
        """Each end state: its name, how to reach it from a fresh page, the
        state word, and what is announced: ("status", start of its text) for
        an outcome, ("alert", the message) for a failure."""
        sample = os.path.join(ARGS.samples, "SAMPLE.ART")
        chd = WORK + "/DISC.CHD"
        with open(chd, "wb") as file:
            file.write(b"MComprHD" + bytes(4096))
        removed = WORK + "/GONE.ART"

        def stopped():
            with open(removed, "wb") as file:
                file.write(b"\x01Hello\x01World\x01")
            self.assertEqual("done", run_page(removed))
            os.unlink(removed)
            return BROWSER.execute_async_script("""
                const input = document.getElementById("article");
                const again = new DataTransfer();
                again.items.add(input.files[0]);
                input.files = again.files;
                input.dispatchEvent(new Event("change"));
            """ + WAIT_SCRIPT)

        def cancelled():
            path = WORK + "/hole/A11Y.ART"
            write_prefix_and_hole(path)
            try:
                choose(path)
                wait_for_read(3 * MIB)
                element("cancel").click()
                return BROWSER.execute_async_script(WAIT_SCRIPT)
            finally:
                os.unlink(path)

        two = {"DISC1/ARTICLES.ART": self.article_bytes("C0.ART"), "DISC2/ARTICLES.ART": self.article_bytes("R1.ART")}
        return [
            ("done", lambda: run_page(sample), "done", ("status", "Done. " + NOT_AN_IMAGE + " 36 records; 24 of them")),
            ("choice", lambda: self.run_image("joliet", two, "A11Y.ISO")[1], "choose an article file",
             ("status", "Choose an article file. This disc image holds 2 article files.")),
            ("refused", lambda: run_page(chd), "stopped", ("alert", "This is a CHD file, a compressed container")),
            ("stopped", stopped, "stopped", ("alert", "The file changed or could not be read further after 0 bytes")),
            ("cancelled", cancelled, "cancelled", ("alert", "Cancelled after ")),
            ("empty", lambda: run_page(WORK + "/EMPTY.ART"), "done",
             ("status", "Done. " + NOT_AN_IMAGE + " The file is empty: there is nothing in it to read or save.")),
        ]

    def test_each_end_state_meets_wcag_22_aa_and_is_announced_once(self):
        if not os.environ.get("AXE_CORE"):
            self.fail("AXE_CORE names no axe.min.js: scripts/test-web.sh installs it")
        try:
            for name, reach, word, (role, said) in self.end_states():
                with self.subTest(state=name):
                    open_page()
                    self.assertEqual(word, reach())
                    # One live region speaks, once: the outcome or the failure.
                    heard = [(r, t) for r, t in spoken() if t]
                    self.assertEqual(1, len(heard), heard)
                    self.assertEqual(role, heard[0][0])
                    self.assertTrue(heard[0][1].startswith(said), heard[0][1])
                    if role == "alert":
                        self.assertEqual(element("message").text, heard[0][1])
                    # No list offered with nothing in it to choose.
                    for box in ax_nodes("combobox"):
                        disabled = {p["name"]: p["value"].get("value") for p in box.get("properties", [])}
                        self.assertNotIn("disabled", disabled, box.get("name"))
                    save = [n for n in ax_nodes("button") if n.get("name", {}).get("value") == "Save text"]
                    self.assertEqual(1, len(save))
                    for width, scheme in [(1280, "light"), (1280, "dark"), (390, "light"), (390, "dark")]:
                        BROWSER.set_window_size(width, 900)
                        color_scheme(scheme)
                        self.assertEqual([], axe_violations(), "%d px, %s" % (width, scheme))
        finally:
            color_scheme("")
            BROWSER.set_window_size(800, 900)

    def test_the_focus_ring_stands_out_on_either_background(self):
        try:
            for scheme in ["light", "dark"]:
                with self.subTest(scheme=scheme):
                    color_scheme(scheme)
                    open_page()
                    ActionChains(BROWSER).send_keys(Keys.TAB).perform()
                    ring, page, width = BROWSER.execute_script("""
                        const style = getComputedStyle(document.activeElement);
                        return [style.outlineColor, getComputedStyle(document.body).backgroundColor, style.outlineWidth];
                    """)
                    self.assertEqual("article", BROWSER.switch_to.active_element.get_attribute("id"))
                    self.assertEqual("3px", width)
                    self.assertGreaterEqual(contrast(ring, page), 3, (ring, page))
        finally:
            color_scheme("")

    def test_the_keyboard_alone(self):
        """Tab to the list of article files, open it and pick one, Save with
        Space and with Enter, and Cancel a read."""
        two = {"DISC1/ARTICLES.ART": self.article_bytes("C0.ART"), "DISC2/ARTICLES.ART": self.article_bytes("R1.ART")}
        open_page()
        # Choosing the file is the browser's own dialog: the test sets it.
        self.assertEqual("choose an article file", self.run_image("joliet", two, "KEYS.ISO")[1])
        # From the top of the page, the file input and then the list.
        BROWSER.execute_script("document.activeElement.blur(); window.scrollTo(0, 0);")
        tabs = []
        while BROWSER.switch_to.active_element.get_attribute("id") != "entry" and len(tabs) < 6:
            ActionChains(BROWSER).send_keys(Keys.TAB).perform()
            tabs.append(BROWSER.switch_to.active_element.get_attribute("id"))
        self.assertEqual(["article", "entry"], tabs[-2:])
        # Alt+Down opens the list; Down and Enter pick the first file.
        ActionChains(BROWSER).key_down(Keys.ALT).send_keys(Keys.ARROW_DOWN).key_up(Keys.ALT).perform()
        ActionChains(BROWSER).send_keys(Keys.ARROW_DOWN).perform()
        ActionChains(BROWSER).send_keys(Keys.ENTER).perform()
        self.assertEqual("done", BROWSER.execute_async_script(WAIT_SCRIPT))
        self.assertPageMatches(WORK + "/cases/C0.ART")
        # Each activation of the link is counted, and no file is downloaded.
        BROWSER.execute_script("""
            const save = document.getElementById("save");
            save.dataset.clicks = 0;
            save.addEventListener("click", (event) => { event.preventDefault(); ++save.dataset.clicks; });
        """)
        while BROWSER.switch_to.active_element.get_attribute("id") != "save" and len(tabs) < 10:
            ActionChains(BROWSER).send_keys(Keys.TAB).perform()
            tabs.append(BROWSER.switch_to.active_element.get_attribute("id"))
        self.assertEqual("save", tabs[-1])
        for key, clicks in [(Keys.SPACE, "1"), (Keys.ENTER, "2")]:
            ActionChains(BROWSER).send_keys(key).perform()
            self.assertEqual(clicks, element("save").get_attribute("data-clicks"), repr(key))
        # Cancel, reached with Tab from the file input while a read goes on.
        path = WORK + "/hole/KEYS.ART"
        write_prefix_and_hole(path)
        try:
            choose(path)
            # Where the browser's file dialog leaves the focus.
            BROWSER.execute_script("document.getElementById('article').focus();")
            wait_for_read(3 * MIB)
            ActionChains(BROWSER).send_keys(Keys.TAB).perform()
            self.assertEqual("cancel", BROWSER.switch_to.active_element.get_attribute("id"))
            ActionChains(BROWSER).send_keys(Keys.ENTER).perform()
            self.assertEqual("cancelled", BROWSER.execute_async_script(WAIT_SCRIPT))
        finally:
            os.unlink(path)


class RequestLog(http.server.BaseHTTPRequestHandler):
    """Answers every request with a few bytes and notes its path."""
    seen = []

    def do_GET(self):
        RequestLog.seen.append(self.path)
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Access-Control-Allow-Origin", "*")
        self.end_headers()
        self.wfile.write(b"answer")

    do_POST = do_GET

    def log_message(self, *args):
        pass


class QuietFiles(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve(handler):
    """An HTTP server on 127.0.0.1, in a thread; returns it and its URL."""
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, "http://127.0.0.1:%d" % server.server_address[1]


# Every way for the page, or a worker it starts, to reach the network:
# each reports how it ended, and none may reach the server.
REQUESTS_SCRIPT = """
const done = arguments[arguments.length - 1];
const url = arguments[0];
const outcome = (promise) => promise.then(() => "answered", (error) => "refused: " + error.name);
const loaded = (element, attribute) => new Promise((resolve) => {
  element.onload = () => resolve("answered");
  element.onerror = () => resolve("refused");
  element[attribute] = url + "/" + element.tagName.toLowerCase();
  document.body.append(element);
  setTimeout(() => resolve("refused"), 3000);
});
const inWorker = () => new Promise((resolve) => {
  const worker = new Worker(URL.createObjectURL(new Blob([
    "fetch(" + JSON.stringify(url + "/worker") + ").then(() => postMessage('answered'), " +
    "(error) => postMessage('refused: ' + error.name));"], {type: "text/javascript"})));
  worker.onmessage = (event) => resolve(event.data);
  worker.onerror = () => resolve("no worker");
});
Promise.all([
  outcome(fetch(url + "/fetch")),
  outcome(fetch(url + "/post", {method: "POST", body: "text", mode: "no-cors"})),
  loaded(new Image(), "src"),
  loaded(document.createElement("script"), "src"),
  loaded(document.createElement("iframe"), "src"),
  Promise.resolve(navigator.sendBeacon(url + "/beacon", "text") ? "queued" : "refused"),
  inWorker(),
]).then(done);
"""


class NothingLeavesTheMachine(PageTestCase):
    @classmethod
    def setUpClass(cls):
        cls.watched, cls.watched_url = serve(RequestLog)
        # The page itself, from a server of its own.
        folder = os.path.dirname(os.path.abspath(ARGS.page))
        cls.pages, cls.pages_url = serve(functools.partial(QuietFiles, directory=folder))

    @classmethod
    def tearDownClass(cls):
        for server in [cls.watched, cls.pages]:
            server.shutdown()
            server.server_close()

    def check_refused(self):
        RequestLog.seen.clear()
        outcomes = BROWSER.execute_async_script(REQUESTS_SCRIPT, self.watched_url)
        # A frame "loads" the browser's own error page, and a beacon is
        # queued before it is refused: only the server can tell of those.
        self.assertEqual(["refused: TypeError"] * 3, [outcomes[0], outcomes[1], outcomes[-1]])
        time.sleep(1)
        self.assertEqual([], RequestLog.seen)

    def check_reads_sample(self):
        sample = os.path.join(ARGS.samples, "SAMPLE.ART")
        self.assertEqual("done", run_page(sample))
        self.assertPageMatches(sample)
        violations = [entry["message"] for entry in browser_log()
                      if "Content Security Policy" in entry["message"]]
        self.assertEqual([], violations)

    def test_from_file(self):
        open_page()
        browser_log()
        self.check_reads_sample()
        self.check_refused()

    def test_from_a_web_server(self):
        BROWSER.get(self.pages_url + "/" + os.path.basename(ARGS.page))
        browser_log()
        self.check_reads_sample()
        self.check_refused()

    def test_the_policy(self):
        open_page()
        policy = BROWSER.execute_script(
            "return document.querySelector('meta[http-equiv=Content-Security-Policy]').content")
        directives = {d.split()[0]: d.split()[1:] for d in policy.split(";") if d.strip()}
        # Every directive, so that one dropped is missed: scripts and
        # styles by their hashes, and nothing else to fetch, post or base
        # a link on.
        self.assertEqual({"default-src", "script-src", "style-src", "worker-src", "connect-src", "base-uri",
                          "form-action"}, set(directives))
        self.assertEqual(["'none'"], directives["default-src"])
        self.assertEqual(["blob:", "data:"], directives["connect-src"])
        self.assertEqual(["blob:"], directives["worker-src"])
        self.assertEqual(["'none'"], directives["base-uri"])
        self.assertEqual(["'none'"], directives["form-action"])
        self.assertEqual("'wasm-unsafe-eval'", directives["script-src"][-1])
        for source in directives["script-src"][:-1] + directives["style-src"]:
            self.assertRegex(source, "^'sha256-[A-Za-z0-9+/]{43}='$")
        # The browser holds the page to both: a base and a form put in by
        # a script are refused.
        browser_log()
        RequestLog.seen.clear()
        held = BROWSER.execute_async_script("""
            const done = arguments[arguments.length - 1];
            const base = document.createElement("base");
            base.href = arguments[0] + "/base/";
            document.head.append(base);
            const link = document.createElement("a");
            link.href = "relative";
            const frame = document.createElement("iframe");
            frame.name = "sink";
            document.body.append(frame);
            const form = document.createElement("form");
            form.action = arguments[0] + "/form";
            form.method = "post";
            form.target = "sink";
            document.body.append(form);
            // Firefox refuses by throwing; Chromium by not sending.
            try { form.submit(); } catch (error) {}
            setTimeout(() => done(link.href), 1500);
        """, self.watched_url)
        self.assertFalse(held.startswith(self.watched_url), held)
        self.assertEqual([], RequestLog.seen)
        if ARGS.browser == "chromium":
            refused = " ".join(entry["message"] for entry in browser_log())
            self.assertIn("base-uri", refused)
            self.assertIn("form-action", refused)

    def test_no_file_content_runs_script_or_navigates(self):
        """Markup in the name of a file, in the names inside a disc image and
        in an article file's text is shown as text: no element is made of
        it, no script runs and the page stays where it is."""
        markup = "<img src=x onerror=ran=1><meta http-equiv=refresh content=0;url=about:blank>"
        text = ("\x01<script>ran=1</script>\x01<a href=javascript:ran=1>go</a>\x01"
                "<meta http-equiv=refresh content=0;url=about:blank>\x01").encode()
        named = WORK + "/" + markup + ".ART"
        with open(named, "wb") as file:
            file.write(text)
        tree = tempfile.mkdtemp(dir=WORK, prefix="tree-")
        make_tree(tree, {markup + ".ART": text, "B" + markup + ".ART": text, markup + ".DAT": text})
        image = WORK + "/MARKUP.ISO"
        make_image("rock-ridge", tree, image)
        open_page()
        page = BROWSER.current_url
        elements = "return [...document.querySelectorAll('*')].map((e) => e.tagName)" \
                   ".filter((t) => t !== 'OPTION' && t !== 'LI').join(' ')"
        made = BROWSER.execute_script(elements)
        self.assertEqual("done", run_page(named))
        self.assertIn("<script>ran=1</script>", element("preview").text)
        self.assertEqual("choose an article file", run_page(image))
        self.assertIn(markup + ".ART (%d bytes)" % len(text), [o.text for o in Select(element("entry")).options])
        Select(element("entry")).select_by_index(1)
        self.assertEqual("done", BROWSER.execute_async_script(WAIT_SCRIPT))
        time.sleep(1.5)
        self.assertEqual(page, BROWSER.current_url)
        self.assertEqual(1, len(BROWSER.window_handles))
        self.assertEqual(made, BROWSER.execute_script(elements))
        self.assertEqual("undefined", BROWSER.execute_script("return typeof ran"))


class Layout(PageTestCase):
    def test_labelled_and_keyboard_operable(self):
        open_page()
        unlabelled = BROWSER.execute_script("""
            return [...document.querySelectorAll("input, progress")]
              .filter((e) => e.labels.length === 0).map((e) => e.id);""")
        self.assertEqual([], unlabelled)
        # From the top of the page, Tab reaches the file input and then the
        # save link (Cancel is off once done).
        open_page()
        self.assertEqual("done", run_page(os.path.join(ARGS.samples, "SAMPLE.ART")))
        BROWSER.execute_script("document.activeElement.blur();")
        focused = []
        for _ in range(2):
            ActionChains(BROWSER).send_keys(Keys.TAB).perform()
            focused.append(BROWSER.switch_to.active_element.get_attribute("id"))
        self.assertEqual(["article", "save"], focused)

    def test_the_drop_hint_only_where_a_file_can_be_dropped(self):
        open_page()
        hint = BROWSER.find_element(By.CSS_SELECTOR, "#drop-hint .drop-only")
        self.assertTrue(hint.is_displayed())
        self.assertEqual("Choose the file, or drop it on this page.", element("drop-hint").text)
        BROWSER.set_window_size(360, 740)
        try:
            self.assertFalse(hint.is_displayed())
            self.assertEqual("Choose the file.", element("drop-hint").text)
        finally:
            BROWSER.set_window_size(800, 900)
        # A touch screen at a desktop's width.
        BROWSER.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 1})
        try:
            open_page()
            self.assertEqual("Choose the file.", element("drop-hint").text)
        finally:
            BROWSER.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": False})

    def test_phone_width_has_no_sideways_scrolling(self):
        open_page()
        self.assertEqual("done", run_page(os.path.join(ARGS.samples, "SAMPLE.ART")))
        BROWSER.set_window_size(360, 740)
        try:
            wide = BROWSER.execute_script(
                "return document.documentElement.scrollWidth - document.documentElement.clientWidth")
            self.assertLessEqual(wide, 0)
        finally:
            BROWSER.set_window_size(800, 900)

    def test_screenshot(self):
        open_page()
        self.assertEqual("done", run_page(os.path.join(ARGS.samples, "SAMPLE.ART")))
        BROWSER.set_window_size(640, 900)
        shot = os.path.join(os.path.dirname(os.path.abspath(ARGS.page)), "quorvel-screenshot.png")
        self.assertTrue(BROWSER.save_screenshot(shot))
        BROWSER.set_window_size(800, 900)


def main():
    global ARGS, WORK
    parser = argparse.ArgumentParser()
    for option in ["--page", "--mireldox", "--write-cases", "--write-disc-forms", "--samples", "--version",
                   "--wrap-sectors"]:
        parser.add_argument(option, required=True)
    # Firefox runs the tests that need no DevTools protocol and no Select
    # (scripts/test-web.sh names them).
    parser.add_argument("--browser", choices=["chromium", "firefox", "webkit"], default="chromium")
    parser.add_argument("--over-http", action="store_true", help="open the page from a local web server")
    ARGS, rest = parser.parse_known_args()
    WORK = tempfile.mkdtemp(prefix="quorvel-web-")
    os.makedirs(WORK + "/cases")
    # The sparse files go on a tmpfs where there is one, whose holes read fast.
    hole = tempfile.mkdtemp(prefix="quorvel-web-", dir="/dev/shm" if os.access("/dev/shm", os.W_OK) else WORK)
    os.symlink(hole, WORK + "/hole")
    subprocess.run([ARGS.write_cases, WORK + "/cases"], check=True)
    # Files for the page's messages, beside the table's cases.
    open(WORK + "/EMPTY.ART", "wb").close()
    with open(WORK + "/NOSEP.ART", "wb") as file:
        file.write(b"No separator\r\nin this file\x07\x00")
    global PAGE_URL
    PAGE_URL = "file://" + os.path.abspath(ARGS.page)
    if ARGS.over_http:
        server, url = serve(functools.partial(QuietFiles, directory=os.path.dirname(os.path.abspath(ARGS.page))))
        PAGE_URL = url + "/" + os.path.basename(ARGS.page)
    start_browser()
    try:
        result = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2).result
    finally:
        BROWSER.quit()
        shutil.rmtree(hole, ignore_errors=True)
        shutil.rmtree(WORK, ignore_errors=True)
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
