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
        // Inflating takes a real while (zlib works in a thread of its own).
        for (let idle = 0; timers.length === 0 && !settled && idle < 100; ++idle)
          await new Promise((resolve) => setTimeout(resolve, 5));
        if (settled)
          continue;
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
// "network error" Chromium gives; {fail: "NotReadableError"} an error of
// that name), or {never: true} (no answer ever).
// changed makes the one-byte read that checks the file fail as Chromium's
// does on a file that changed; cut, a number, ends its reads there, as
// Firefox reads a file cut short since it was chosen (keeping its size).
function fakeFile(bytes, clock, options = {}) {
  const behave = options.behave || (() => ({}));
  const piece = options.piece || MIB;
  const file = {size: bytes.length, streams: 0, reads: 0, changed: false, cancels: 0, windows: 0, cut: Infinity};
  const later = (ms, f) => new Promise((resolve, reject) => {
    clock.setTimeout(() => { try { resolve(f()); } catch (error) { reject(error); } }, ms);
  });
  // The bytes from start to end, as a Blob of them; slices of slices too.
  const blob = (start, end) => ({
    size: end - start,
    slice: (from, to) => blob(start + Math.min(from, end - start), start + Math.min(to, end - start)),
    arrayBuffer: () => later(0, () => {
      ++file.windows;
      if (file.changed) {
        const error = new Error("The requested file could not be read");
        error.name = "NotReadableError";
        throw error;
      }
      return bytes.slice(start, Math.max(start, Math.min(end, file.cut))).buffer;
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
                if (what.fail === true)
                  throw new TypeError("network error");
                if (what.fail) {
                  const error = new Error("the stream failed");
                  error.name = what.fail;
                  throw error;
                }
                if (what.end || at >= Math.min(end, file.cut))
                  return {done: true, value: undefined};
                const value = bytes.slice(at, Math.min(end, file.cut, at + (what.give || piece)));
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
  whole.name = options.name || "ARTICLES.ART";
  whole.lastModified = 1000;
  Object.defineProperties(whole, {
    streams: {get: () => file.streams},
    reads: {get: () => file.reads},
    cancels: {get: () => file.cancels},
    windows: {get: () => file.windows},
    changed: {set: (value) => { file.changed = value; }},
    cut: {set: (value) => { file.cut = value; }},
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
  let feeds = 0;
  const filter = {
    get HEAPU8() { return heap; },
    // Each run starts from the first byte's state, as filter_init's.
    _web_start: () => {
      [started, skip, count, run, lastProgress] = [false, false, 0, [], ""];
      return options.noMemory ? 2 : 0;
    },
    _web_chunk: () => 0,
    _web_chunk_size: () => chunkSize,
    _web_feed: (size) => {
      ++feeds;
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
    // options.failAt: the text of that many chunks and more cannot be kept.
    _web_failed: () => (options.failAt !== undefined && feeds >= options.failAt ? 1 : 0),
  };
  // Memory of the module's own, past the chunk and the text after it, for
  // the strings the worker hands in and the plans it reads back.
  let top = 0;
  const allocate = (size) => {
    const at = Math.max(heap.length, top) + 7 & ~7;
    top = at + size;
    const grown = new Uint8Array(top);
    grown.set(heap);
    heap = grown;
    return at;
  };
  const stringAt = (at) => Buffer.from(heap.subarray(at, heap.indexOf(0, at))).toString("utf8");
  // A disc image's listing and plans, as the disc-image reader would give
  // them: disc.files [{name, size, unreadable, plan: {pieces, size} or
  // why}], the image's layout, and what disc.sheets (by file name) say.
  // disc.reads.open and .plan: where the listing and each plan read 8
  // bytes of disc.image through discRead, one after another, as the real
  // reader follows a tree; a read that fails, or gives other bytes, fails
  // the call as the real reader's does (the listing: not an image).
  const disc = options.disc;
  const follow = (offsets) => (offsets || []).every((offset) => {
    const bytes = filter.discRead(offset, 8);
    return bytes.length === 8 && bytes.every((b, i) => b === disc.image[offset + i]);
  });
  if (disc) {
    disc.opened = [];
    disc.planned = [];
    let sheet = {};
    let plan = null;
    let why = "";
    let planAt = 0;
    const sizeOf = (f) => (f.plan && f.plan.size !== undefined ? f.plan.size :
      f.plan ? f.plan.pieces.reduce((sum, p) => sum + p.size, 0) : f.size || 0);
    Object.assign(filter, {
      _malloc: allocate,
      _free: () => {},
      _web_disc_read_sheet: (size, name) => {
        sheet = (disc.sheets || {})[stringAt(name)] || {kind: worker.SHEET.NONE};
        return sheet.kind;
      },
      _web_disc_sheet_data_file: () => sheet.dataFile || "",
      _web_disc_sheet_container: () => sheet.container || "",
      _web_disc_sheet_refusal: () => (sheet.reason ? JSON.stringify(sheet.reason) : ""),
      _web_disc_open: (size, withSheet) => {
        disc.opened.push({size, withSheet});
        if (disc.reads && !follow(disc.reads.open))
          return words.OPENED.NOT_AN_IMAGE;
        return disc.notImage ? words.OPENED.NOT_AN_IMAGE : disc.refused ? words.OPENED.REFUSED : disc.files.length;
      },
      _web_disc_offered_all: () => (disc.all ? 1 : 0),
      _web_disc_refusal: () => JSON.stringify(disc.refused),
      _web_disc_note_count: () => (disc.notes || []).length,
      _web_disc_note: (k) => JSON.stringify(disc.notes[k]),
      _web_disc_name: (i) => disc.files[i].name,
      _web_disc_size: (i) => sizeOf(disc.files[i]),
      _web_disc_unreadable: (i) => (disc.files[i].unreadable ? JSON.stringify(disc.files[i].unreadable) : ""),
      _web_disc_plan: (i) => {
        disc.planned.push(i);
        const f = disc.files[i];
        if (disc.reads && !follow(disc.reads.plan)) {
          why = "The reader could not read the image.";
          return -1;
        }
        if (!f.plan) {
          why = f.why;
          return -1;
        }
        plan = f.plan;
        const numbers = plan.pieces.flatMap((p) => [p.kind, p.more ? 1 : 0, p.sector, p.skip || 0, p.length || 0, p.size]);
        planAt = allocate(numbers.length * 8);
        new Float64Array(heap.buffer, planAt, numbers.length).set(numbers);
        return plan.pieces.length;
      },
      _web_disc_plan_pieces: () => planAt,
      _web_disc_plan_sector_size: () => disc.sectorSize,
      _web_disc_plan_data_offset: () => disc.dataOffset,
      _web_disc_plan_size: () => sizeOf({plan}),
      _web_disc_plan_why: () => (why ? JSON.stringify(why) : ""),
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
  Object.assign(env, options.env);
  if (options.cancelAt !== undefined)
    clock.setTimeout(() => worker.cancel(job), options.cancelAt);
  const session = await clock.drive(worker.run(options.files || file, options.entry, job, env));
  // Further picks from the same listing, as the page asks for them.
  for (const entry of options.picks || []) {
    if (options.beforePick)
      options.beforePick(entry);
    await clock.drive(worker.pick(session, entry, {cancelled: false, reader: null}, env));
  }
  // The text and totals are the last run's, after any other's end.
  const ends = messages.map((m, i) => (m.type === "end" ? i : -1)).filter((i) => i >= 0);
  const last = messages.slice(ends.length > 1 ? ends[ends.length - 2] + 1 : 0);
  const parts = last.filter((m) => m.type === "part");
  const texts = await Promise.all(parts.map((m) => m.blob.arrayBuffer()));
  const end = messages[messages.length - 1];
  assert.equal(end.type, "end");
  const progress = last.filter((m) => m.type === "progress");
  return {
    messages, parts, end, ends: ends.map((i) => messages[i]), session,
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

// A byte stream reads only when asked: the reader asks for the next bytes
// as it hands bytes over, into a buffer of its own, so that the browser
// reads while the worker filters, and never into the bytes handed over.
test("a byte stream is read one read ahead, into a second buffer", async () => {
  const bytes = Uint8Array.from({length: 10000}, (_, i) => (i * 7 + (i >> 8)) & 0xff);
  let at = 0;
  let pending = 0;
  let cancelled = false;
  const blob = {
    stream: () => ({
      getReader: (how) => {
        assert.deepEqual(how, {mode: "byob"});
        return {
          read: (view) => {
            ++pending;
            return new Promise((resolve) => setImmediate(() => {
              --pending;
              const n = Math.min(view.byteLength, bytes.length - at);
              if (n === 0)
                return resolve({done: true, value: undefined});
              // As a browser does, the bytes come back in the buffer given.
              view.set(bytes.subarray(at, at + n));
              at += n;
              resolve({done: false, value: new Uint8Array(view.buffer, view.byteOffset, n)});
            }));
          },
          cancel: () => { cancelled = true; return Promise.resolve(); },
        };
      },
    }),
  };
  const reader = worker.streamReader(blob, 4096);
  const got = [];
  for (;;) {
    const value = await reader.read();
    if (value.length === 0)
      break;
    const copy = value.slice();
    // The next read is under way before the caller asks for it, and does
    // not land in the bytes the caller holds.
    assert.ok(pending === 1 || at === bytes.length, "no read ahead after " + at + " bytes");
    await new Promise((resolve) => setImmediate(resolve));
    await new Promise((resolve) => setImmediate(resolve));
    assert.deepEqual(value, copy);
    got.push(copy);
  }
  assert.deepEqual(Buffer.concat(got), Buffer.from(bytes));
  reader.cancel();
  assert.ok(cancelled);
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
      behave: (r) => (r.offset >= 13 ? {fail: true} : {give: 13}), changed: true, how: "changed", read: 13,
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

// A stream whose every read is answered at once, with no task between,
// as WebKit's is: Cancel comes as a message, a task, which the read loop
// must let in long before the end.
test("Cancel is let in by a stream that never makes the worker wait", async () => {
  const atOnce = {setTimeout: (f) => { queueMicrotask(f); return 0; }, clearTimeout: () => {}};
  const size = 16 * MIB;
  const file = fakeFile(new Uint8Array(size).fill(1), atOnce, {piece: 64 << 10});
  const messages = [];
  const job = {cancelled: false, reader: null};
  const env = {
    now: () => performance.now(), setTimeout: (f, ms) => setTimeout(f, ms), clearTimeout: (t) => clearTimeout(t),
    post: (m) => messages.push(m), createFilter: async () => plainFilter(),
    readSync: () => { throw new Error("the fake listing reads nothing"); },
  };
  setTimeout(() => worker.cancel(job), 0);
  await worker.run(file, undefined, job, env);
  const end = messages[messages.length - 1];
  assert.equal(end.how, "cancelled");
  const progress = messages.filter((m) => m.type === "progress");
  assert.ok(progress[progress.length - 1].read < size / 4, String(progress[progress.length - 1].read));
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
    [{records: 0, lines: 0, text: 0, count: ""}, /^No records: an article file is a run of records, each ending in a separator byte [(]0x01, .*fewer than two of them, so it has no text to give[.]$/],
    // The count's wrap is explained only where a file reaches it.
    [{read: 7219, records: 36, lines: 24, text: 1064, count: "7219"}, /the end of the last record[.]$/],
    [{read: 2 ** 32 + 107, records: 2, lines: 1, text: 4, count: "107"},
      /would read 107: .* It goes up to 4,294,967,295 and then starts again from 0, .*less than the bytes read[.]$/],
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

// The reader's reasons in the page's words: a note names the file it is
// about, a folder is named (the root as the top folder), a sheet's reason
// names the sheet, and a reason the page has no words for still says so.
test("the disc reader's reasons", () => {
  const cases = [
    [words.noteText({code: "file-past-end", path: "NEWS/A.ART"}),
      "The file \u201cNEWS/A.ART\u201d cannot be read: The file lies past the end of the image: " +
      "the image is cut short or damaged."],
    [words.noteText({code: "folder-loops", path: ""}),
      "The image is damaged: the top folder leads back to a folder above it, and was left out."],
    [words.noteText({code: "folder-shares-blocks", path: "B", other: "A/C"}),
      "The image is damaged: the folder \u201cB\u201d holds the same bytes as the folder \u201cA/C\u201d, " +
      "and was left out."],
    [words.reasonText({code: "block-size-unread", number: 512}),
      "The image's blocks are 512 bytes long; this page reads only the 2,048-byte blocks of CD-ROMs."],
    [words.reasonText({code: "sheet-track-unknown-mode", number: 3, value: 7}, "ccd"),
      "The CloneCD control file's track 3 is of a kind (mode 7) this page does not know."],
    [words.endText({how: "sheet-refused", name: "X.CUE", sheet: "cue", reason: {code: "sheet-line-names-no-file", number: 4}}),
      "X.CUE is a cue sheet that leads to no track of files: The cue sheet's line 4 names no file."],
    [words.reasonText({code: "compressed-container", text: "CHD"}),
      "The file is a compressed CHD image, which this page cannot read."],
    [words.reasonText({code: "some-new-reason"}),
      "The disc reader gave a reason this page has no words for (some-new-reason)."],
  ];
  for (const [got, want] of cases)
    assert.equal(got, want);
});

test("the saved text's name", () => {
  const cases = [
    ["ARTICLES.ART", "ARTICLES.TXT"], ["news.art", "news.txt"], ["DISC1", "DISC1.TXT"],
    ["Vol.2.Art", "Vol.2.TXT"], ["NEWS/1994/ARTICLES.ART", "ARTICLES.TXT"], [".art", ".art.txt"],
  ];
  for (const [name, want] of cases)
    assert.equal(words.textName(name), want, name);
});

// A disc image holding files at the sectors given: each piece's stored
// bytes in the payloads of its sectors from block `sector` on (the first
// `skip` payload bytes left alone), and everything else (sync, headers, the
// unused end of a last sector, the sectors between) records of their own,
// which would show in the text if any of it were read.  Gives the image
// and the fake reader's listing, each file with its plan.
function discImage(layout, files) {
  const ends = files.flatMap((f) => (f.pieces || []).filter((p) => p.stored)
    .map((p) => p.sector + Math.ceil(((p.skip || 0) + p.stored.length) / 2048)));
  const sectors = Math.max(20, ...ends) + 2;
  const image = bytesOf("\x01LEAK".repeat(Math.ceil(sectors * layout.sectorSize / 5))).subarray(0, sectors * layout.sectorSize);
  const listed = files.map((f) => {
    const pieces = (f.pieces || []).map((p) => {
      if (p.stored) {
        let skip = p.skip || 0;
        for (let done = 0, block = p.sector; done < p.stored.length; ++block) {
          const count = Math.min(2048 - skip, p.stored.length - done);
          image.set(p.stored.subarray(done, done + count), block * layout.sectorSize + layout.dataOffset + skip);
          done += count;
          skip = 0;
        }
      }
      return {kind: p.kind, more: Boolean(p.more), sector: (p.sector || 0) * layout.sectorSize, skip: p.skip || 0,
        length: p.stored ? p.stored.length : 0, size: p.size !== undefined ? p.size : p.stored.length};
    });
    return {name: f.name, unreadable: f.unreadable, why: f.why, size: f.size, plan: f.pieces ? {pieces} : null};
  });
  return {image, disc: Object.assign({files: listed}, layout)};
}

// The pieces that copy bytes from the extents given, one after another.
function copies(bytes, extents) {
  let at = 0;
  return extents.map((e) => {
    const stored = bytes.subarray(at, at + e.length);
    at += e.length;
    return {kind: worker.PIECE.COPY, sector: e.sector, skip: e.skip, stored};
  });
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

// Runs the worker on an image of the files given, in the layout given.
async function runImage(layout, files, options = {}) {
  const {image, disc} = discImage(layout, files);
  Object.assign(disc, options.disc || {});
  const clock = fakeClock();
  const file = fakeFile(image, clock, Object.assign({name: "DISC.BIN"}, options.file));
  if (options.beforeRun)
    options.beforeRun(file);
  const got = await runWorker(clock, file, Object.assign({filter: {disc}}, options));
  return Object.assign(got, {disc, file, image});
}

test("an article file read out of a disc image gives the text of the file itself", async (t) => {
  const bytes = article(3 * 2048 + 700, 1);
  const want = await plainText(bytes);
  assert.ok(want.length > 1000);
  // In one extent, in two apart from each other (a multi-extent file), and
  // in one that starts inside its first sector.
  const plans = [
    [{sector: 20, length: bytes.length}],
    [{sector: 20, length: 2 * 2048}, {sector: 30, length: bytes.length - 2 * 2048}],
    [{sector: 20, length: 100, skip: 1948}, {sector: 25, length: bytes.length - 100, skip: 700}],
  ];
  for (const layout of LAYOUTS) {
    for (const extents of plans) {
      for (const piece of [1, 1000, 2352 * 3 + 5, MIB]) {
        await t.test(JSON.stringify(layout) + ", " + JSON.stringify(extents.map((e) => e.skip || 0)) +
          ", pieces of " + piece, async () => {
          const got = await runImage(layout, [{name: "NEWS/ARTICLES.ART", pieces: copies(bytes, extents)}],
            {file: {piece}});
          assert.equal(got.end.how, "done");
          assert.equal(got.text, want);
          assert.equal(got.totals.read, bytes.length);
          const listing = got.of("disc")[0];
          assert.deepEqual([listing.files, listing.all, got.of("chosen")[0].chosen],
            [[{name: "NEWS/ARTICLES.ART", size: bytes.length, unreadable: null}], false, 0]);
        });
      }
    }
  }
});

// zisofs as the reader plans it: blocks of 32 KiB, each a zlib stream of
// its own, a block of zeros that is not stored, and a stream stored in two
// pieces (more) that inflate as one.
test("compressed pieces are inflated, and zeros given, as the plan says", async (t) => {
  const zlib = require("node:zlib");
  const block = 32768;
  const bytes = article(3 * block + 5000, 3);
  bytes.fill(0, block, 2 * block);
  const want = await plainText(bytes);
  const stored = [0, 2, 3].map((b) => zlib.deflateSync(bytes.subarray(b * block, (b + 1) * block)));
  const {INFLATE, ZEROS} = worker.PIECE;
  const pieces = [
    {kind: INFLATE, sector: 30, skip: 64, stored: stored[0], size: block},
    {kind: ZEROS, size: block},
    {kind: INFLATE, sector: 60, stored: stored[1].subarray(0, 777), size: 0, more: true},
    {kind: INFLATE, sector: 70, skip: 5, stored: stored[1].subarray(777), size: block},
    {kind: INFLATE, sector: 90, stored: stored[2], size: 5000},
  ];
  for (const layout of LAYOUTS) {
    await t.test(JSON.stringify(layout), async () => {
      const got = await runImage(layout, [{name: "ARTICLES.ART", pieces}]);
      assert.equal(got.end.how, "done");
      assert.equal(got.text, want);
      assert.equal(got.totals.read, bytes.length);
      // The compressed pieces lie in one window of the image: one read.
      assert.equal(got.file.windows, 2);
    });
  }
  const damage = [
    {name: "a stream that inflates to fewer bytes than planned", pieces: [{kind: INFLATE, sector: 30, stored: stored[2], size: 5001}]},
    {name: "a stream that inflates to more bytes than planned", pieces: [{kind: INFLATE, sector: 30, stored: stored[0], size: block - 1}]},
    {name: "bytes that are no zlib stream", pieces: [{kind: INFLATE, sector: 30, stored: bytesOf("\x01Hello\x01World\x01"), size: 13}]},
    {name: "a stream cut short", pieces: [{kind: INFLATE, sector: 30, stored: stored[0].subarray(0, 100), size: block}]},
    {name: "a stream whose last piece says more follows", pieces: [{kind: INFLATE, sector: 30, stored: stored[2], size: 5000, more: true}]},
  ];
  for (const c of damage) {
    await t.test(c.name, async () => {
      const good = {kind: worker.PIECE.COPY, sector: 20, stored: bytesOf("\x01Kept\x01")};
      const got = await runImage(LAYOUTS[1], [{name: "ARTICLES.ART", pieces: [good, ...c.pieces]}]);
      assert.deepEqual([got.end.how, got.end.name], ["damaged", "ARTICLES.ART"]);
      assert.equal(got.text, "Kept\r\n");
    });
  }
});

test("a disc image's listing decides what is read", async (t) => {
  const one = article(5000, 1);
  const two = article(3000, 2);
  const layout = LAYOUTS[1];
  const files = [
    {name: "A/ONE.ART", pieces: copies(one, [{sector: 20, length: one.length}])},
    {name: "B/TWO.ART", pieces: copies(two, [{sector: 40, length: two.length}])},
  ];
  await t.test("several article files and none chosen: the page is asked", async () => {
    const got = await runImage(layout, files);
    assert.equal(got.end.how, "choose");
    assert.deepEqual(got.of("disc")[0].files.map((f) => [f.name, f.size]), [["A/ONE.ART", 5000], ["B/TWO.ART", 3000]]);
    assert.equal(got.of("chosen")[0].chosen, -1);
    assert.equal(got.of("part").length, 0);
    assert.equal(got.file.streams, 0);
  });
  await t.test("the one chosen", async () => {
    const got = await runImage(layout, files, {entry: 1});
    assert.equal(got.end.how, "done");
    assert.equal(got.text, await plainText(two));
  });
  for (const entry of [2, -1, 0.5, "1"]) {
    await t.test("an entry that is not one of them: " + JSON.stringify(entry), async () => {
      const got = await runImage(layout, files, {entry});
      assert.equal(got.end.how, "choose");
      assert.deepEqual(got.disc.planned, []);
    });
  }
  await t.test("one article file is read without asking", async () => {
    const got = await runImage(layout, files.slice(0, 1));
    assert.equal(got.end.how, "done");
    assert.equal(got.of("chosen")[0].chosen, 0);
    assert.equal(got.text, await plainText(one));
  });
  await t.test("a pick reads from the same listing", async () => {
    const got = await runImage(layout, files, {picks: [1, 0]});
    assert.deepEqual(got.ends.map((m) => m.how), ["choose", "done", "done"]);
    assert.equal(got.disc.opened.length, 1);
    assert.deepEqual(got.disc.planned, [1, 0]);
    assert.equal(got.text, await plainText(one));
  });
  await t.test("an image holding no file named .ART offers all its files, and reads none unasked", async () => {
    const got = await runImage(layout, [files[0]], {disc: {all: true}, picks: [0]});
    assert.equal(got.of("disc")[0].all, true);
    assert.deepEqual(got.ends.map((m) => m.how), ["choose", "done"]);
    assert.equal(got.text, await plainText(one));
  });
  await t.test("none", async () => {
    const got = await runImage(layout, [], {disc: {all: true}});
    assert.equal(got.end.how, "no-files");
  });
  await t.test("the reader's notes go to the page", async () => {
    const notes = ["The folder \"A\" leads back to a folder above it."];
    const got = await runImage(layout, files, {disc: {notes}});
    assert.deepEqual(got.of("disc")[0].notes, notes);
  });
  await t.test("an image that ends inside the file", async () => {
    const {image, disc} = discImage(layout, files);
    const clock = fakeClock();
    const cut = fakeFile(image.subarray(0, 40 * layout.sectorSize + 1000), clock);
    const got = await runWorker(clock, cut, {filter: {disc}, entry: 1});
    assert.equal(got.end.how, "stopped");
    assert.equal(got.totals.read, 1000 - layout.dataOffset);
  });
  await t.test("Cancel during a read out of the image", async () => {
    const got = await runImage(layout, files, {entry: 0, cancelAt: 7000,
      file: {behave: (r) => (r.offset > 20 * layout.sectorSize ? {never: true} : {give: 2352})}});
    assert.deepEqual([got.end.how, got.end.at], ["cancelled", 7000]);
  });
});

// A file the reader cannot read is offered with its reason, and no byte of
// the image is served in its place.
test("a file the reader lists as unreadable, or plans no bytes for", async (t) => {
  const one = article(5000, 1);
  const cases = [
    {name: "unreadable", file: {unreadable: {code: "file-unknown-compression", path: "ONE.ART", text: "xz"}}},
    {name: "no plan", file: {why: {code: "file-compression-damaged", path: "ONE.ART"}}},
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const f = Object.assign({name: "ONE.ART", size: one.length}, c.file);
      const got = await runImage(LAYOUTS[0], [f]);
      assert.deepEqual([got.end.how, got.end.name, got.end.reason],
        ["unreadable", "ONE.ART", c.file.unreadable || c.file.why]);
      assert.deepEqual(got.of("disc")[0].files[0].unreadable, c.file.unreadable || null);
      assert.deepEqual([got.file.streams, got.file.windows, got.of("part").length], [0, 0, 0]);
    });
  }
});

// Never worse than the plain file: bytes that are no image, and an image
// the reader refuses, are read as an article file, and the page is told.
test("a file that is no disc image, or an image refused, is read as an article file", async (t) => {
  const cases = [
    {name: "not an image", disc: {notImage: true}, input: {what: "not-an-image"}},
    {name: "refused", disc: {refused: {code: "block-size-unread", number: 512}},
      input: {what: "refused", reason: {code: "block-size-unread", number: 512}}},
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const clock = fakeClock();
      const got = await runWorker(clock, fakeFile(WORLD, clock), {filter: {disc: Object.assign({files: []}, c.disc)}});
      assert.equal(got.end.how, "done");
      assert.equal(got.text, "Hello\r\nWorld\r\n");
      const input = got.of("input");
      assert.equal(input.length, 1);
      for (const [key, value] of Object.entries(c.input))
        assert.deepEqual(input[0][key], value);
      assert.equal(got.of("disc").length, 0);
    });
  }
});

// Where the worker cannot read the file itself (WebKit from file://), the
// reader's synchronous reads come from slices the page gave, asked for
// after each run that missed some; the runs that missed post nothing.
test("the reader's reads served from slices the page gives", async (t) => {
  const one = article(5000, 1);
  const slice = 4096;
  // Where the reads fall: in the 4 KiB slice of that number.
  const at = (n) => n * slice + 100;
  const run = async (reads, bounds, options = {}) => {
    const {image, disc} = discImage(LAYOUTS[0], [{name: "ONE.ART", pieces: copies(one, [{sector: 20, length: one.length}])}]);
    Object.assign(disc, {image, reads});
    const clock = fakeClock();
    const file = fakeFile(image, clock, {name: "DISC.ISO"});
    const given = worker.givenSlices(Object.assign({slice}, bounds));
    const got = await runWorker(clock, file, Object.assign({filter: {disc}, env: {readSync: given.read, settle: given.settle}},
      options));
    // Said once each, from the run that read everything.
    assert.equal(got.of("listing").length, 1);
    assert.equal(got.of("input").length, 0);
    return Object.assign(got, {disc, file});
  };
  const read = async (got) => {
    assert.deepEqual([got.end.how, got.text], ["done", await plainText(one)]);
    assert.equal(got.of("disc").length, 1);
  };
  const cases = [
    {name: "a read that misses is asked for and the call run again", reads: {open: [at(8)]}, opened: 2, planned: 1},
    {name: "reads that follow one another take a run each", reads: {open: [at(8), at(9), at(0)], plan: [at(10)]},
      opened: 4, planned: 2},
    {name: "a read across two slices asks for both at once", reads: {open: [2 * slice - 4]}, opened: 2, planned: 1},
    {name: "slices given serve the next calls", reads: {open: [at(8), at(9)], plan: [at(9), at(8)]}, opened: 3, planned: 1},
    // The listing's slices make room for the plan's, which the plan's
    // runs do not read.
    {name: "a plan makes room by dropping slices its runs do not read", bounds: {limit: 2 * slice},
      reads: {open: [at(8), at(9)], plan: [at(10), at(11)]}, opened: 3, planned: 3},
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const got = await run(c.reads, c.bounds);
      await read(got);
      assert.deepEqual([got.disc.opened.length, got.disc.planned.length], [c.opened, c.planned]);
    });
  }
  const tooFar = [
    {name: "more runs than the bound", bounds: {runs: 3}, opened: 3, bound: "64 MiB in at most 3 rounds"},
    {name: "more slices at once than the bound", bounds: {limit: 2 * slice}, opened: 3,
      bound: "0.008 MiB in at most " + worker.GIVEN_RUNS + " rounds"},
  ];
  for (const c of tooFar) {
    await t.test(c.name + ": the listing ends, out of reach", async () => {
      const got = await run({open: [at(8), at(9), at(10)]}, c.bounds);
      assert.deepEqual([got.end.how, got.end.name], ["out-of-reach", "DISC.ISO"]);
      assert.deepEqual(got.messages.map((m) => m.type), ["listing", "end"]);
      assert.equal(got.disc.opened.length, c.opened);
      assert.match(words.endText(got.end), /^DISC[.]ISO cannot be read as a disc image here: /);
      assert.ok(words.endText(got.end).includes(" at most " + c.bound + ", and this image needs more."));
    });
  }
  await t.test("a plan out of reach ends its pick, and the next pick is read", async () => {
    const got = await run({open: [at(8)], plan: [at(9), at(10), at(11)]}, {runs: 3}, {picks: [0]});
    assert.deepEqual(got.ends.map((m) => m.how), ["out-of-reach", "done"]);
  });
  await t.test("a slice the page cannot give fails the read, as the file's own read would", async () => {
    const {image, disc} = discImage(LAYOUTS[0], []);
    Object.assign(disc, {image, reads: {open: [at(8)]}});
    const clock = fakeClock();
    const file = fakeFile(WORLD, clock);
    file.size = image.length;
    file.changed = true;
    const given = worker.givenSlices({slice});
    const got = await runWorker(clock, file, {filter: {disc}, env: {readSync: given.read, settle: given.settle}});
    assert.equal(disc.opened.length, 2);
    assert.equal(got.of("input")[0].what, "not-an-image");
  });
});

// A sheet and its data file, chosen together in any order: the data file is
// listed with the sheet's layout.
test("sheets", async (t) => {
  const one = article(5000, 1);
  const {CUE, CCD, MDS, NRG, CONTAINER} = worker.SHEET;
  const run = async (names, sheets) => {
    const {image, disc} = discImage(LAYOUTS[1], [{name: "ONE.ART", pieces: copies(one, [{sector: 20, length: one.length}])}]);
    disc.sheets = sheets;
    const clock = fakeClock();
    const files = names.map((name) => fakeFile(/[.](bin|nrg)$/i.test(name) ? image : bytesOf("FILE"), clock, {name}));
    const got = await runWorker(clock, files[0], {files, filter: {disc}});
    return Object.assign(got, {disc});
  };
  const cue = {"DISC.CUE": {kind: CUE, dataFile: "DISC.BIN"}};
  await t.test("a cue sheet with its data file, in either order", async () => {
    for (const names of [["DISC.CUE", "DISC.BIN"], ["DISC.BIN", "DISC.CUE"]]) {
      const got = await run(names, cue);
      assert.equal(got.end.how, "done", names.join());
      assert.equal(got.text, await plainText(one));
      assert.deepEqual(got.disc.opened.map((o) => o.withSheet), [1]);
    }
  });
  await t.test("the data file named in another case", async () => {
    const got = await run(["disc.cue", "Disc.Bin"], {"disc.cue": {kind: CUE, dataFile: "DISC.BIN"}});
    assert.equal(got.end.how, "done");
  });
  const alone = [
    [["DISC.CUE"], cue, "cue"],
    [["DISC.CCD"], {"DISC.CCD": {kind: CCD, dataFile: "DISC.IMG"}}, "ccd"],
    [["DISC.MDS", "OTHER.BIN"], {"DISC.MDS": {kind: MDS, dataFile: "DISC.MDF"}}, "mds"],
  ];
  for (const [names, sheets, kind] of alone) {
    await t.test("a " + kind + " sheet without its data file", async () => {
      const got = await run(names, sheets);
      assert.deepEqual([got.end.how, got.end.sheet, got.end.dataFile], ["sheet-alone", kind, sheets[names[0]].dataFile]);
      assert.deepEqual(got.disc.opened, []);
      assert.match(words.endText(got.end), new RegExp("^This is an? [A-Za-z ]+[.] Choose it together with " +
        sheets[names[0]].dataFile.replace(".", "[.]") + "[.]$"));
    });
  }
  await t.test("the words for a cue sheet alone", () => {
    assert.equal(words.endText({how: "sheet-alone", sheet: "cue", dataFile: "DISC.BIN"}),
      "This is a cue sheet. Choose it together with DISC.BIN.");
  });
  await t.test("a Nero image: its own footer gives the layout", async () => {
    const got = await run(["DISC.nrg"], {"DISC.nrg": {kind: NRG}});
    assert.equal(got.end.how, "done");
    assert.deepEqual(got.disc.opened.map((o) => o.withSheet), [1]);
  });
  await t.test("a compressed container is named and not read", async () => {
    const got = await run(["DISC.CHD"], {"DISC.CHD": {kind: CONTAINER, container: "CHD"}});
    assert.deepEqual([got.end.how, got.end.container], ["container", "CHD"]);
    assert.deepEqual(got.disc.opened, []);
  });
  await t.test("a sheet that leads to no data track", async () => {
    const got = await run(["DISC.CUE", "DISC.BIN"], {"DISC.CUE": {kind: CUE, reason: {code: "sheet-only-audio"}}});
    assert.deepEqual([got.end.how, got.end.reason], ["sheet-refused", {code: "sheet-only-audio"}]);
  });
  await t.test("several files without a sheet: the first is read, and the page told", async () => {
    const got = await run(["DISC.BIN", "OTHER.BIN"], {});
    assert.equal(got.end.how, "done");
    assert.deepEqual(got.of("input").map((m) => [m.what, m.name, m.others]), [["first-only", "DISC.BIN", 1]]);
  });
});

// A file whose size or time is no longer what it was when the read began
// ends "changed", with the text of the records finished before.
test("a file changed during the read", async (t) => {
  const bytes = bytesOf("\x01Hello\x01World\x01" + "x".repeat(50) + "\x01tail\x01");
  const change = (file) => { file.lastModified = 2000; };
  await t.test("a plain file changed after its last read", async () => {
    const clock = fakeClock();
    const file = fakeFile(bytes, clock, {behave: (r) => { if (r.offset + 13 >= bytes.length) change(file); return {give: 13}; }});
    const got = await runWorker(clock, file);
    assert.equal(got.end.how, "changed");
    assert.equal(got.text, "Hello\r\nWorld\r\n" + "x".repeat(50) + "\r\ntail\r\n");
  });
  await t.test("a plain file changed, and its read failing", async () => {
    const clock = fakeClock();
    const file = fakeFile(bytes, clock, {behave: (r) => {
      if (r.offset < 13)
        return {give: 13};
      change(file);
      return {end: true};
    }});
    const got = await runWorker(clock, file);
    assert.deepEqual([got.end.how, got.totals.read, got.text], ["changed", 13, "Hello\r\nWorld\r\n"]);
  });
  await t.test("a plain file the browser no longer reads as it was", async () => {
    const clock = fakeClock();
    const file = fakeFile(bytes, clock, {behave: (r) => { if (r.offset >= 13) file.changed = true; return {give: 13}; }});
    const got = await runWorker(clock, file);
    assert.equal(got.end.how, "changed");
  });
  await t.test("a plain file cut short, whose size the browser keeps as it was chosen", async () => {
    const clock = fakeClock();
    const file = fakeFile(bytes, clock, {behave: (r) => { if (r.offset >= 13) file.cut = 30; return {give: 13}; }});
    const got = await runWorker(clock, file);
    assert.deepEqual([got.end.how, got.totals.read], ["changed", 30]);
  });
  await t.test("a file read unchanged is done", async () => {
    const clock = fakeClock();
    const got = await runWorker(clock, fakeFile(bytes, clock));
    assert.equal(got.end.how, "done");
  });
  await t.test("an image changed during the read of a file in it", async () => {
    const one = article(5000, 1);
    let image = null;
    const got = await runImage(LAYOUTS[1], [{name: "ONE.ART", pieces: copies(one, [{sector: 20, length: one.length}])}],
      {file: {behave: (r) => { if (r.offset > 20 * 2352 + 3000) change(image); return {give: 2352}; }},
        beforeRun: (file) => { image = file; }});
    assert.equal(got.end.how, "changed");
    assert.ok(got.text.length > 0 && (await plainText(one)).startsWith(got.text));
  });
});

// Faults in the worker that would let bad bytes through or keep a stream
// open.
test("the worker's checks", async (t) => {
  await t.test("an error other than a network error is not tried again", async () => {
    const clock = fakeClock();
    const file = fakeFile(WORLD, clock, {behave: (r) => (r.offset >= 7 ? {fail: "NotReadableError"} : {give: 7})});
    const got = await runWorker(clock, file);
    assert.deepEqual([got.end.how, got.totals.read, file.streams], ["stopped", 7, 1]);
  });
  await t.test("the filter's memory failure ends the run and closes the stream", async () => {
    const clock = fakeClock();
    const file = fakeFile(WORLD, clock, {piece: 7});
    const got = await runWorker(clock, file, {filter: {failAt: 1}});
    assert.deepEqual([got.end.how, got.totals.read], ["memory", 7]);
    assert.equal(file.cancels, 1);
  });
  await t.test("a short window read of the image is not taken for the bytes", async () => {
    const zlib = require("node:zlib");
    const stored = zlib.deflateSync(bytesOf("\x01Hello\x01"));
    const {image, disc} = discImage(LAYOUTS[0], [{name: "Z.ART", pieces: [{kind: worker.PIECE.INFLATE, sector: 20, stored, size: 7}]}]);
    const clock = fakeClock();
    const file = fakeFile(image, clock);
    const slice = file.slice;
    // The slice the window reads gives a byte less than asked (and the
    // one-byte checks of the file after the read theirs).
    file.slice = (from, to) => slice(from, to - from > 1 ? to - 1 : to);
    const got = await runWorker(clock, file, {filter: {disc}});
    assert.equal(got.end.how, "stopped");
  });
});

// The worker names what it sends by words.js's kinds (as KIND, HOW and
// IS); the page must name each of them where it reads a message, or a
// kind added to the worker alone would be dropped without a word.
test("every kind the worker sends is one words.js names and the page handles", () => {
  const fs = require("node:fs");
  const read = (name) => fs.readFileSync(path.join(web, name), "utf8");
  const workerText = read("worker.js");
  const pageText = read("page.js") + read("words.js").replace(/^const (MESSAGE|ENDING|INPUT) = [^;]*;/gm, "");
  const lists = {KIND: "MESSAGE", HOW: "ENDING", IS: "INPUT"};
  const sent = new Set();
  for (const [, alias, name] of workerText.matchAll(/\b(KIND|HOW|IS)\.([A-Z_]+)\b/g))
    sent.add(lists[alias] + "." + name);
  assert.ok(sent.size > 20, [...sent].join(" "));
  for (const kind of sent) {
    const [list, name] = kind.split(".");
    assert.equal(typeof words[list][name], "string", kind + " is not in words.js");
    assert.match(pageText, new RegExp("\\b" + list + "\\." + name + "\\b"), kind + " is sent but not handled");
  }
  // And the page names no kind that words.js lacks.
  for (const [, list, name] of pageText.matchAll(/\b(MESSAGE|ENDING|INPUT)\.([A-Z_]+)\b/g))
    assert.equal(typeof words[list][name], "string", list + "." + name);
});
