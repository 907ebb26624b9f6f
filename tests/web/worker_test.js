// SPDX-License-Identifier: MIT
// The page's worker (web/worker.js) and its words (web/words.js) under
// Node: the reader driven with fake Files whose reads end early, stall,
// fail, change or never come back, on a clock of the test's own, so that a
// read of minutes takes none; the run's totals, text parts and preview with
// a record filter written here in its plain form.
//
//   node --test tests/web/worker_test.js
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");

const web = path.join(__dirname, "..", "..", "web");
const worker = require(path.join(web, "worker.js"));
const words = require(path.join(web, "words.js"));

const MIB = 1 << 20;

// A clock that moves only when the test drives it: timers fire in order of
// their time, each after every promise that can settle has settled.
function fakeClock() {
  let now = 0;
  let timers = [];
  let made = 0;
  const settle = () => new Promise((resolve) => setImmediate(resolve));
  return {
    now: () => now,
    setTimeout: (f, ms) => {
      timers.push({at: now + Math.max(0, ms), f: f, id: ++made});
      return made;
    },
    clearTimeout: (id) => { timers = timers.filter((t) => t.id !== id); },
    // Runs until promise settles; a run that waits on nothing, or goes on
    // for ever, fails.
    drive: async (promise) => {
      let settled = false;
      promise.then(() => { settled = true; }, () => { settled = true; });
      for (let steps = 0; ; ++steps) {
        await settle();
        await settle();
        if (settled)
          return promise;
        if (timers.length === 0)
          throw new Error("the run waits on something that never comes, at " + now + " ms");
        if (steps > 200000)
          throw new Error("the run goes on for ever");
        timers.sort((a, b) => a.at - b.at || a.id - b.id);
        const timer = timers.shift();
        now = timer.at;
        timer.f();
      }
    },
  };
}

// A File over bytes whose stream reads do what behave({offset, read,
// stream}) says: {give: n, after: ms} (the default gives up to `piece`
// bytes at once), {end: true} (the stream ends there), {fail: true} (the
// "network error" Chromium gives), or {never: true} (no answer ever).
// changed makes the one-byte read that checks the file fail as Chromium's
// does on a file that changed.
function fakeFile(bytes, clock, options = {}) {
  const behave = options.behave || (() => ({}));
  const piece = options.piece || MIB;
  const file = {size: bytes.length, streams: 0, reads: 0, changed: false, cancels: 0};
  const later = (ms, f) => new Promise((resolve, reject) => {
    clock.setTimeout(() => { try { resolve(f()); } catch (error) { reject(error); } }, ms);
  });
  // The bytes from start to end, as a Blob of them; slices of slices too.
  const blob = (start, end) => ({
    size: end - start,
    slice: (from, to) => blob(start + Math.min(from, end - start), start + Math.min(to, end - start)),
    arrayBuffer: () => later(0, () => {
      if (file.changed) {
        const error = new Error("The requested file could not be read");
        error.name = "NotReadableError";
        throw error;
      }
      return bytes.slice(start, end).buffer;
    }),
    stream: () => {
      const stream = file.streams++;
      let at = start;
      return {
        getReader: (how) => {
          if (how)
            throw new TypeError("no byte streams here");
          return {
            read: () => {
              const what = behave({offset: at, read: file.reads++, stream: stream});
              if (what.never)
                return new Promise(() => {});
              return later(what.after || 0, () => {
                if (what.fail)
                  throw new TypeError("network error");
                if (what.end || at >= end)
                  return {done: true, value: undefined};
                const value = bytes.slice(at, Math.min(end, at + (what.give || piece)));
                at += value.length;
                return {done: false, value: value};
              });
            },
            cancel: () => { ++file.cancels; return Promise.resolve(); },
          };
        },
      };
    },
  });
  const whole = blob(0, bytes.length);
  Object.defineProperties(whole, {
    streams: {get: () => file.streams},
    reads: {get: () => file.reads},
    changed: {set: (value) => { file.changed = value; }},
  });
  return whole;
}

// The record filter in its plain form, one byte at a time, behind the
// entry points the worker calls.
function plainFilter(options = {}) {
  const chunkSize = options.chunkSize || MIB;
  let heap = new Uint8Array(chunkSize);
  let started = false;
  let skip = false;
  let count = 0;
  let run = [];
  let out = [];
  let lines = 0;
  let progressLines = 0;
  let lastProgress = "";
  const filter = {
    get HEAPU8() { return heap; },
    _web_start: () => (options.noMemory ? 2 : 0),
    _web_chunk: () => 0,
    _web_chunk_size: () => chunkSize,
    _web_feed: (size) => {
      out = [];
      lines = 0;
      progressLines = 0;
      for (const b of heap.subarray(0, size)) {
        count = (count + 1) % 2 ** 32;
        if (b === 0x01) {
          if (started && run.length > 1) {
            out.push(...run, 0x0D, 0x0A);
            ++lines;
          }
          if (started) {
            lastProgress = String(count).padStart(15) + "\r";
            ++progressLines;
          }
          started = true;
          run = [];
        } else if (b === 0x07) {
          skip = true;
          run = [];
        } else if (b < 0x20 || b === 0x7F) {
          skip = false;
          run = [];
        } else if (b < 0x7F && !skip) {
          run.push(b);
        }
      }
      if (heap.length < chunkSize + out.length) {
        const grown = new Uint8Array(chunkSize + out.length);
        grown.set(heap);
        heap = grown;
      }
      heap.set(out, chunkSize);
    },
    _web_output: () => chunkSize,
    _web_output_size: () => out.length,
    _web_lines: () => lines,
    _web_progress_lines: () => progressLines,
    _web_last_progress_line: () => "last progress line",
    UTF8ToString: (pointer) => (pointer === "last progress line" ? lastProgress : pointer),
    _web_failed: () => 0,
  };
  // A disc image's listing, as the disc-image reader would give it.
  const disc = options.disc;
  if (disc) {
    Object.assign(filter, {
      _web_disc_open: () => (disc.refused ? -2 : disc.files.length),
      _web_disc_message: () => disc.refused,
      _web_disc_name: (i) => disc.files[i].name,
      _web_disc_size: (i) => disc.files[i].extents.reduce((sum, e) => sum + e.length, 0),
      _web_disc_sector_size: () => disc.sectorSize,
      _web_disc_data_offset: () => disc.dataOffset,
      _web_disc_extent_count: (i) => disc.files[i].extents.length,
      _web_disc_extent_start: (i, k) => disc.files[i].extents[k].start,
      _web_disc_extent_length: (i, k) => disc.files[i].extents[k].length,
    });
  }
  return filter;
}

const bytesOf = (text) => Uint8Array.from(text, (c) => c.charCodeAt(0));
const textOf = (bytes) => Buffer.from(bytes).toString("latin1");

// Runs the worker on file and returns what it posted, each message with the
// clock's time, and the text of its parts.
async function runWorker(clock, file, options = {}) {
  const messages = [];
  const job = {cancelled: false, reader: null};
  const env = {
    now: clock.now, setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout,
    post: (m) => messages.push(Object.assign({at: clock.now(), readsSoFar: file.reads}, m)),
    createFilter: async () => plainFilter(options.filter),
    readSync: () => { throw new Error("the fake listing reads nothing"); },
  };
  if (options.cancelAt !== undefined)
    clock.setTimeout(() => worker.cancel(job), options.cancelAt);
  await clock.drive(worker.run(file, options.entry, job, env));
  const parts = messages.filter((m) => m.type === "part");
  const texts = await Promise.all(parts.map((m) => m.blob.arrayBuffer()));
  const end = messages[messages.length - 1];
  assert.equal(end.type, "end");
  const progress = messages.filter((m) => m.type === "progress");
  return {
    messages, parts, end,
    text: textOf(Buffer.concat(texts.map((b) => Buffer.from(b)))),
    totals: progress[progress.length - 1],
    of: (type) => messages.filter((m) => m.type === type),
  };
}

const WORLD = bytesOf("\x01Hello\x01World\x01");

test("a whole file gives the filter's text and totals, read in any pieces", async (t) => {
  for (const piece of [1, 2, 5, 13, MIB]) {
    await t.test("pieces of " + piece, async () => {
      const clock = fakeClock();
      const got = await runWorker(clock, fakeFile(WORLD, clock, {piece}));
      assert.equal(got.end.how, "done");
      assert.equal(got.text, "Hello\r\nWorld\r\n");
      assert.deepEqual([got.totals.read, got.totals.records, got.totals.lines, got.totals.text, got.totals.count],
        [13, 2, 2, 14, "13"]);
    });
  }
});

test("the totals run from the start, not from the last report", async () => {
  const clock = fakeClock();
  // Pieces far apart in time, so that each gets a report of its own.
  const file = fakeFile(bytesOf("\x01ab\x01cd\x01ef\x01"), clock, {piece: 3, behave: () => ({after: 1000})});
  const got = await runWorker(clock, file);
  assert.deepEqual(got.of("progress").map((m) => m.records), [0, 1, 2, 3, 3]);
  assert.deepEqual(got.of("progress").map((m) => m.read), [3, 6, 9, 10, 10]);
});

// A read that cannot go on ends the run "stopped" with the text of the
// records finished before it; a passing failure does not.
test("reads that fail", async (t) => {
  const bytes = bytesOf("\x01Hello\x01World\x01" + "x".repeat(50) + "\x01tail\x01");
  const cases = [
    {name: "a stream that ends early: the file is shorter than it was",
      behave: (r) => (r.offset >= 13 ? {end: true} : {give: 13}), how: "stopped", read: 13},
    {name: "a network error on a file that changed is not tried again",
      behave: (r) => (r.offset >= 13 ? {fail: true} : {give: 13}), changed: true, how: "stopped", read: 13,
      streams: 1},
    {name: "a network error on a file still there is tried again from where it stopped",
      behave: (r) => (r.offset >= 13 && r.stream === 0 ? {fail: true} : {give: 13}), how: "done",
      read: bytes.length, streams: 2},
    {name: "failures in a row, up to the number allowed",
      behave: (r) => (r.offset >= 13 && r.stream <= worker.FAILURES_ALLOWED - 1 ? {fail: true} : {give: 13}),
      how: "done", read: bytes.length},
    {name: "one failure in a row more than allowed",
      behave: (r) => (r.offset >= 13 && r.stream <= worker.FAILURES_ALLOWED ? {fail: true} : {give: 13}),
      how: "stopped", read: 13},
    {name: "a failure after every good read, more in all than allowed in a row",
      behave: (r) => (r.read % 2 === 1 ? {fail: true} : {give: 7}), how: "done", read: bytes.length},
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const clock = fakeClock();
      const file = fakeFile(bytes, clock, {behave: c.behave});
      file.changed = Boolean(c.changed);
      const got = await runWorker(clock, file);
      assert.equal(got.end.how, c.how);
      assert.equal(got.totals.read, c.read);
      assert.equal(got.text, c.how === "done" ? "Hello\r\nWorld\r\n" + "x".repeat(50) + "\r\ntail\r\n"
        : "Hello\r\nWorld\r\n");
      if (c.streams !== undefined)
        assert.equal(file.streams, c.streams);
    });
  }
});

// Each read takes `each` ms, a few bytes at a time: a slow medium gives
// its bytes in the end, and the run never fails on it.  A wait is given up
// (and the stream opened again) only when it is far longer than the
// slowest read so far; the first waits, before any read, from the least.
test("slow media", async (t) => {
  const cases = [
    {each: 1, waits: 0},
    {each: 12000, waits: 0},
    {each: 30000, waits: 1},
    {each: 100000, waits: 3},
    {each: 3600 * 1000, waits: 8},
  ];
  for (const c of cases) {
    await t.test("every read takes " + c.each + " ms", async () => {
      const clock = fakeClock();
      const file = fakeFile(WORLD, clock, {behave: () => ({give: 4, after: c.each})});
      const got = await runWorker(clock, file);
      assert.equal(got.end.how, "done");
      assert.equal(got.text, "Hello\r\nWorld\r\n");
      assert.equal(got.of("waiting").length, c.waits);
    });
  }
  await t.test("a stall after good reads waits from the least again", async () => {
    const clock = fakeClock();
    // Two stalls far apart, each of one read that never answers.
    const stalls = new Set([2, 9]);
    const file = fakeFile(WORLD, clock, {behave: (r) => (stalls.has(r.read) ? {never: true} : {give: 1})});
    const got = await runWorker(clock, file);
    assert.equal(got.end.how, "done");
    assert.equal(got.text, "Hello\r\nWorld\r\n");
    const waits = got.of("waiting");
    assert.equal(waits.length, 2);
    assert.equal(waits[0].nextWaitMs, waits[1].nextWaitMs);
    assert.equal(waits[0].nextWaitMs, 2 * worker.STALL_MIN_MS);
  });
  await t.test("a stream that stops for good is opened again where it stopped", async () => {
    const clock = fakeClock();
    const file = fakeFile(WORLD, clock, {behave: (r) => (r.stream === 0 && r.offset >= 7 ? {never: true} : {give: 3})});
    const got = await runWorker(clock, file);
    assert.equal(got.end.how, "done");
    assert.equal(got.text, "Hello\r\nWorld\r\n");
    assert.equal(file.streams, 2);
    assert.equal(got.end.at, worker.STALL_MIN_MS);
  });
});

test("Cancel ends the read under way at once and keeps the text before it", async (t) => {
  for (const read of [{never: true}, {give: 6, after: 3600 * 1000}]) {
    await t.test(JSON.stringify(read), async () => {
      const clock = fakeClock();
      const file = fakeFile(WORLD, clock, {behave: (r) => (r.read === 0 ? {give: 7} : read)});
      const got = await runWorker(clock, file, {cancelAt: 5000});
      assert.equal(got.end.how, "cancelled");
      assert.equal(got.end.at, 5000);
      assert.equal(got.text, "Hello\r\n");
      assert.equal(got.totals.read, 7);
    });
  }
});

test("text that outgrows the input is handed over in parts of 1 MiB as it comes", async () => {
  const clock = fakeClock();
  // Records of two characters: 3 bytes in, 4 bytes of text out.
  const bytes = bytesOf("\x01ab".repeat(MIB) + "\x01");
  const file = fakeFile(bytes, clock, {piece: 64 * 1024});
  const got = await runWorker(clock, file);
  assert.equal(got.end.how, "done");
  assert.equal(got.text.length, 4 * MIB);
  assert.equal(got.text, "ab\r\n".repeat(MIB));
  const sizes = got.parts.map((m) => m.blob.size);
  // Each part but the last holds 1 MiB and at most one read's text more.
  for (const size of sizes.slice(0, -1)) {
    assert.ok(size >= worker.PART_SIZE && size < worker.PART_SIZE + 128 * 1024, String(size));
  }
  assert.ok(sizes.length >= 4, String(sizes));
  // The first part goes to the page long before the file is read.
  assert.ok(got.parts[0].readsSoFar < file.reads / 2, got.parts[0].readsSoFar + " of " + file.reads);
});

test("the preview holds the first lines, each cut short", async (t) => {
  const long = "L".repeat(1000);
  const cases = [
    {name: "few short lines", text: "\x01ab\x01cd\x01", lines: ["ab", "cd"]},
    {name: "more lines than shown",
      text: Array.from({length: 40}, (_, i) => "\x01line " + i).join("") + "\x01",
      lines: Array.from({length: worker.PREVIEW_LINES}, (_, i) => "line " + i)},
    {name: "long lines",
      text: ("\x01" + long).repeat(30) + "\x01",
      lines: Array(worker.PREVIEW_LINES).fill("L".repeat(worker.PREVIEW_LINE_CHARS) + "\u2026")},
    {name: "a line of exactly the length kept",
      text: "\x01" + "M".repeat(worker.PREVIEW_LINE_CHARS) + "\x01",
      lines: ["M".repeat(worker.PREVIEW_LINE_CHARS)]},
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      for (const piece of [1, 7, MIB]) {
        const clock = fakeClock();
        const got = await runWorker(clock, fakeFile(bytesOf(c.text), clock, {piece}));
        const previews = got.of("preview");
        assert.deepEqual(previews[previews.length - 1].lines, c.lines, "pieces of " + piece);
      }
    });
  }
});

test("a file whose first MiB holds no 0x01 gets a note and is read all the same", async (t) => {
  const cases = [
    {name: "records", text: "\x01ab\x01", notes: 0},
    {name: "a short file without a separator", text: "PNG\r\n\x1a\n", notes: 1},
    {name: "a separator only after the first MiB", text: "x".repeat(MIB) + "\x01ab\x01cd\x01", notes: 1},
    {name: "a separator as the last byte of the first MiB", text: "x".repeat(MIB - 1) + "\x01ab\x01", notes: 0},
    {name: "an empty file", text: "", notes: 0},
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const clock = fakeClock();
      const got = await runWorker(clock, fakeFile(bytesOf(c.text), clock, {piece: 300000}));
      assert.equal(got.of("note").length, c.notes);
      assert.equal(got.end.how, "done");
      assert.equal(got.totals.read, c.text.length);
    });
  }
});

test("a record buffer that cannot be had ends the run at once", async () => {
  const clock = fakeClock();
  const got = await runWorker(clock, fakeFile(WORLD, clock), {filter: {noMemory: true}});
  assert.equal(got.end.how, "memory");
  assert.equal(got.messages.length, 1);
});

test("the figures in words", () => {
  const cases = [
    [{records: 0, lines: 0, text: 0, count: ""}, /^No records: the file holds fewer than two 0x01 separators[.]$/],
    [{records: 1, lines: 0, text: 0, count: "3"}, /^1 record, which held no text of 2 or more characters[.] .* 3: /],
    [{records: 1, lines: 1, text: 7, count: "7"},
      /^1 record, which held text of 2 or more characters, saved as 1 line [(]7 bytes of text[)][.]/],
    [{records: 36, lines: 0, text: 0, count: "40"}, /^36 records; none of them held text of 2 or more characters[.]/],
    [{records: 36, lines: 24, text: 1064, count: "7219"},
      /^36 records; 24 of them held text of 2 or more characters, saved as 24 lines [(]1,064 bytes of text[)][.] MIRELDOX's last count would read 7219: /],
    [{records: 1234567, lines: 2, text: 8, count: "1"}, /^1,234,567 records; 2 of them/],
  ];
  for (const [totals, want] of cases)
    assert.match(words.figuresText(totals), want, JSON.stringify(totals));
});

test("the preview's heading", () => {
  const cases = [
    [0, 0, false, "First lines"], [0, 0, true, "No lines"],
    [1, 1, true, "The one line"], [3, 3, true, "All 3 lines"], [3, 3, false, "All 3 lines so far"],
    [12, 24, true, "First 12 of 24 lines"], [12, 1500, false, "First 12 of 1,500 lines so far"],
  ];
  for (const [shown, total, finished, want] of cases)
    assert.equal(words.previewTitle(shown, total, finished), want);
});

test("the saved text's name", () => {
  const cases = [
    ["ARTICLES.ART", "ARTICLES.TXT"], ["news.art", "news.txt"], ["DISC1", "DISC1.TXT"],
    ["Vol.2.Art", "Vol.2.TXT"], ["NEWS/1994/ARTICLES.ART", "ARTICLES.TXT"], [".art", ".art.txt"],
  ];
  for (const [name, want] of cases)
    assert.equal(words.textName(name), want, name);
});

// A disc image holding article files at the sectors given: each file's
// bytes in the payloads of its extents' sectors, and everything else (sync,
// headers, the unused end of a last sector, the sectors between) records of
// their own, which would show in the text if any of it were read.
function discImage(layout, files) {
  const sectors = Math.max(...files.flatMap((f) => f.extents.map((e) => e.sector + Math.ceil(e.length / 2048)))) + 2;
  const image = bytesOf("\x01LEAK".repeat(Math.ceil(sectors * layout.sectorSize / 5))).subarray(0, sectors * layout.sectorSize);
  const listed = files.map((f) => {
    let at = 0;
    for (const e of f.extents) {
      for (let done = 0; done < e.length; done += 2048) {
        const start = (e.sector + done / 2048) * layout.sectorSize + layout.dataOffset;
        image.set(f.bytes.subarray(at + done, at + Math.min(e.length, done + 2048)), start);
      }
      at += e.length;
    }
    return {name: f.name, extents: f.extents.map((e) => ({start: e.sector * layout.sectorSize, length: e.length}))};
  });
  return {image, disc: Object.assign({files: listed}, layout)};
}

const LAYOUTS = [
  {sectorSize: 2048, dataOffset: 0}, {sectorSize: 2352, dataOffset: 16},
  {sectorSize: 2352, dataOffset: 24}, {sectorSize: 2336, dataOffset: 8},
];

// Generated records, as an article file holds them.
function article(size, seed) {
  let text = "";
  for (let i = 0; text.length < size; ++i)
    text += "\x01" + "Record " + seed + "." + i + " " + "abcdefghij".repeat(i % 7) + (i % 5 === 0 ? "\x07skipped\r" : "");
  return bytesOf(text.slice(0, size));
}

async function plainText(bytes) {
  const clock = fakeClock();
  return (await runWorker(clock, fakeFile(bytes, clock))).text;
}

test("an article file read out of a disc image gives the text of the file itself", async (t) => {
  const bytes = article(3 * 2048 + 700, 1);
  const want = await plainText(bytes);
  assert.ok(want.length > 1000);
  // In one extent, and in two apart from each other (a multi-extent file).
  const plans = [
    [{sector: 20, length: bytes.length}],
    [{sector: 20, length: 2 * 2048}, {sector: 30, length: bytes.length - 2 * 2048}],
  ];
  for (const layout of LAYOUTS) {
    for (const extents of plans) {
      for (const piece of [1, 1000, 2352 * 3 + 5, MIB]) {
        await t.test(JSON.stringify(layout) + ", " + extents.length + " extents, pieces of " + piece, async () => {
          const {image, disc} = discImage(layout, [{name: "NEWS/ARTICLES.ART", bytes, extents}]);
          const clock = fakeClock();
          const got = await runWorker(clock, fakeFile(image, clock, {piece}), {filter: {disc}});
          assert.equal(got.end.how, "done");
          assert.equal(got.text, want);
          assert.equal(got.totals.read, bytes.length);
          const listing = got.of("disc")[0];
          assert.deepEqual([listing.files, listing.chosen], [[{name: "NEWS/ARTICLES.ART", size: bytes.length}], 0]);
        });
      }
    }
  }
});

test("a disc image's listing decides what is read", async (t) => {
  const one = article(5000, 1);
  const two = article(3000, 2);
  const layout = LAYOUTS[1];
  const {image, disc} = discImage(layout, [
    {name: "A/ONE.ART", bytes: one, extents: [{sector: 20, length: one.length}]},
    {name: "B/TWO.ART", bytes: two, extents: [{sector: 40, length: two.length}]},
  ]);
  const run = async (options) => {
    const clock = fakeClock();
    return runWorker(clock, fakeFile(image, clock), options);
  };
  await t.test("several article files and none chosen: the page is asked", async () => {
    const got = await run({filter: {disc}});
    assert.equal(got.end.how, "choose");
    assert.deepEqual(got.of("disc")[0].files, [{name: "A/ONE.ART", size: 5000}, {name: "B/TWO.ART", size: 3000}]);
    assert.equal(got.of("disc")[0].chosen, -1);
    assert.equal(got.of("part").length, 0);
  });
  await t.test("the one chosen", async () => {
    const got = await run({filter: {disc}, entry: 1});
    assert.equal(got.end.how, "done");
    assert.equal(got.text, await plainText(two));
  });
  await t.test("none", async () => {
    const got = await run({filter: {disc: {files: [], sectorSize: 2048, dataOffset: 0}}});
    assert.equal(got.end.how, "no-articles");
  });
  await t.test("an image the reader refuses", async () => {
    const got = await run({filter: {disc: {refused: "A folder of this image holds itself.", files: []}}});
    assert.deepEqual([got.end.how, got.end.message], ["refused", "A folder of this image holds itself."]);
  });
  await t.test("an image that ends inside the file", async () => {
    const clock = fakeClock();
    const cut = fakeFile(image.subarray(0, 40 * layout.sectorSize + 1000), clock);
    const got = await runWorker(clock, cut, {filter: {disc}, entry: 1});
    assert.equal(got.end.how, "stopped");
    assert.equal(got.totals.read, 1000 - layout.dataOffset);
  });
  await t.test("Cancel during a read out of the image", async () => {
    const clock = fakeClock();
    const file = fakeFile(image, clock, {behave: (r) => (r.offset > 20 * layout.sectorSize ? {never: true} : {give: 2352})});
    const got = await runWorker(clock, file, {filter: {disc}, entry: 0, cancelAt: 7000});
    assert.deepEqual([got.end.how, got.end.at], ["cancelled", 7000]);
  });
});
