// SPDX-License-Identifier: MIT
// The page's worker: reads the chosen file chunk by chunk, runs the record
// filter (compiled to WebAssembly, put before this text) on each chunk and
// hands the text to the page.  A page opened from file:// cannot start a
// worker from a file of its own, so the page makes it from this text.
//
// Messages carry a type.  From the page: {type: "start", file} and
// {type: "cancel"}.  To the page: "progress" (running totals), "preview"
// (the first lines), "part" (a Blob of text), "note" and, last, "end".
//
// Under Node (the tests) nothing starts: the functions are exported, and
// what they need from the browser comes in through env.
"use strict";

// The text is handed over in Blobs of about this size, which the browser
// can keep outside the page's memory.
const PART_SIZE = 1 << 20;
const PREVIEW_LINES = 12;
const PREVIEW_LINE_CHARS = 200;
const REPORT_INTERVAL_MS = 50;
// A file whose first MiB holds no 0x01 gets a note; it is read anyway.
const NOTE_SPAN = 1 << 20;

// Chromium's stream of a file can stop giving bytes for good some GiB in,
// and now and then fails with a "network error" on a file that is still
// there; so the file is read as one stream per GiB (each new stream costs a
// few milliseconds), and a read that fails so, or waits far longer than the
// slowest read so far, is given up and the segment opened again from there.
// A slow medium (a CD drive spinning up, a network share) must never fail
// the run: each wait in a row is twice as long, and only the user's Cancel
// ends one for good.  A failure is retried a few times in a row, and only
// while the file can still be read where the stream stopped: a file that
// changed or is gone is not read further.
const SEGMENT_SIZE = 1024 << 20;
const STALL_MIN_MS = 20000;
const STALL_FACTOR = 5;
const FAILURES_ALLOWED = 3;

const NOTHING = new Uint8Array(0);

// A read that cannot go on: the file changed, is gone or fails for good.
function readStopped(offset, cause) {
  const error = new Error("the file could not be read after " + offset + " bytes");
  error.name = "ReadStopped";
  error.offset = offset;
  error.cause = cause;
  return error;
}

// Reads a Blob from its start: each call gives the next bytes, at most
// size of them, or an empty array at its end.  A byte stream read into a
// buffer of our own is the fastest way; a browser without one gets the
// stream's own chunks.
function streamReader(blob, size) {
  const stream = blob.stream();
  let byob = null;
  try {
    byob = stream.getReader({mode: "byob"});
  } catch (error) {
    byob = null;
  }
  if (byob) {
    let buffer = new ArrayBuffer(size);
    return {
      read: async () => {
        const {done, value} = await byob.read(new Uint8Array(buffer, 0, size));
        if (done)
          return NOTHING;
        buffer = value.buffer;
        return value;
      },
      cancel: () => { byob.cancel().catch(() => {}); },
    };
  }
  const reader = stream.getReader();
  let rest = NOTHING;
  return {
    read: async () => {
      while (rest.length === 0) {
        const {done, value} = await reader.read();
        if (done)
          return NOTHING;
        rest = value;
      }
      const piece = rest.subarray(0, size);
      rest = rest.subarray(piece.length);
      return piece;
    },
    cancel: () => { reader.cancel().catch(() => {}); },
  };
}

// Reads file from its start, as streamReader does, over segments reopened
// as the comment above says.  env gives now(), setTimeout, clearTimeout and
// onWait(ms), told when a wait for bytes is given up and how long the next
// will be.
function fileReader(file, size, env) {
  let closed = false;
  let offset = 0;
  let segment = null;
  let segmentEnd = 0;
  // Since the last read that gave bytes.
  let stalls = 0;
  let failures = 0;
  let slowest = 0;
  // Ends the wait under way at once, on Cancel.
  let wake = () => {};
  const stalled = {};
  const waitAtMost = (promise, ms) => {
    let timer;
    const timeout = new Promise((resolve) => {
      timer = env.setTimeout(() => resolve(stalled), ms);
      wake = () => resolve(stalled);
    });
    return Promise.race([promise, timeout]).finally(() => env.clearTimeout(timer));
  };
  const stallLimit = () => Math.max(STALL_MIN_MS, STALL_FACTOR * slowest) * 2 ** stalls;
  // Whether the byte where the stream failed can still be read: a file
  // that changed or is gone fails here too.
  const stillReadable = async () => {
    try {
      const probe = file.slice(offset, offset + 1).arrayBuffer();
      probe.catch(() => {});
      return (await waitAtMost(probe, stallLimit())) !== undefined;
    } catch (error) {
      return false;
    }
  };
  const reopen = () => {
    segment.cancel();
    segment = null;
  };
  return {
    read: async () => {
      for (;;) {
        if (closed || offset >= file.size)
          return NOTHING;
        if (!segment) {
          segmentEnd = Math.min(file.size, offset + SEGMENT_SIZE);
          segment = streamReader(file.slice(offset, segmentEnd), size);
        }
        const began = env.now();
        let bytes;
        try {
          bytes = await waitAtMost(segment.read(), stallLimit());
        } catch (error) {
          if (closed)
            return NOTHING;
          if (error.name !== "TypeError" || failures >= FAILURES_ALLOWED || !(await stillReadable()))
            throw readStopped(offset, error);
          if (closed)
            return NOTHING;
          ++failures;
          reopen();
          continue;
        }
        if (closed)
          return NOTHING;
        if (bytes === stalled) {
          reopen();
          ++stalls;
          if (env.onWait)
            env.onWait(stallLimit());
          continue;
        }
        stalls = 0;
        failures = 0;
        slowest = Math.max(slowest, env.now() - began);
        if (bytes.length > 0) {
          offset += bytes.length;
          return bytes;
        }
        segment = null;
        // A segment that ends early: the file is shorter than it was.
        if (offset < segmentEnd)
          throw readStopped(offset, null);
      }
    },
    cancel: () => {
      closed = true;
      if (segment)
        segment.cancel();
      wake();
    },
  };
}

// The first lines of the text, each cut at PREVIEW_LINE_CHARS.
function previewAdd(preview, text) {
  let at = 0;
  let added = false;
  while (preview.lines.length < PREVIEW_LINES && at < text.length) {
    const end = text.indexOf(0x0A, at);
    const stop = end < 0 ? text.length : end;
    // One character more than is kept, to tell a cut line; and the CR.
    const room = PREVIEW_LINE_CHARS + 2 - preview.partial.length;
    if (room > 0)
      preview.partial += String.fromCharCode.apply(null, text.subarray(at, Math.min(stop, at + room)));
    if (end < 0)
      break;
    let line = preview.partial.replace(/\r$/, "");
    if (line.length > PREVIEW_LINE_CHARS)
      line = line.slice(0, PREVIEW_LINE_CHARS) + "\u2026";
    preview.lines.push(line);
    preview.partial = "";
    added = true;
    at = end + 1;
  }
  return added;
}

// Runs the filter over file for job ({cancelled, reader}), posting what it
// finds through env.post; env.createFilter makes the filter's module.
async function run(file, job, env) {
  const filter = await env.createFilter();
  if (filter._web_start() !== 0) {
    env.post({type: "end", how: "memory"});
    return;
  }
  const chunkAt = filter._web_chunk();
  const chunkSize = filter._web_chunk_size();
  let pending = [];
  let pendingSize = 0;
  const handOver = () => {
    if (pendingSize > 0)
      env.post({type: "part", blob: new Blob(pending)});
    pending = [];
    pendingSize = 0;
  };
  const preview = {lines: [], partial: ""};
  // Running totals since the start.
  const totals = {read: 0, records: 0, lines: 0, text: 0, count: ""};
  let nextReport = 0;
  const report = () => {
    totals.count = filter.UTF8ToString(filter._web_last_progress_line()).trim();
    env.post(Object.assign({type: "progress"}, totals));
  };
  let separatorSeen = false;

  const reader = fileReader(file, chunkSize, {
    now: env.now, setTimeout: env.setTimeout, clearTimeout: env.clearTimeout,
    onWait: (ms) => env.post({type: "waiting", read: totals.read, nextWaitMs: ms}),
  });
  job.reader = reader;
  let how = "done";
  while (!job.cancelled) {
    let bytes;
    try {
      bytes = await reader.read();
    } catch (error) {
      if (error.name !== "ReadStopped")
        throw error;
      how = "stopped";
      break;
    }
    if (bytes.length === 0)
      break;
    // The bytes already read are filtered even when Cancel came during the
    // read, so that every record they complete can be saved.
    filter.HEAPU8.set(bytes, chunkAt);
    filter._web_feed(bytes.length);
    if (!separatorSeen && totals.read < NOTE_SPAN) {
      separatorSeen = bytes.subarray(0, NOTE_SPAN - totals.read).indexOf(1) >= 0;
      if (!separatorSeen && totals.read + bytes.length >= Math.min(NOTE_SPAN, file.size))
        env.post({type: "note", what: "no-separator"});
    }
    totals.read += bytes.length;
    const size = filter._web_output_size();
    if (size > 0) {
      const at = filter._web_output();
      const text = filter.HEAPU8.slice(at, at + size);
      pending.push(text);
      pendingSize += size;
      totals.text += size;
      if (preview.lines.length < PREVIEW_LINES && previewAdd(preview, text))
        env.post({type: "preview", lines: preview.lines.slice()});
      if (pendingSize >= PART_SIZE)
        handOver();
    }
    totals.lines += filter._web_lines();
    totals.records += filter._web_progress_lines();
    if (filter._web_failed()) {
      how = "memory";
      break;
    }
    // A few reports a second keep the page up to date without flooding it.
    if (env.now() >= nextReport) {
      report();
      nextReport = env.now() + REPORT_INTERVAL_MS;
    }
  }
  if (job.cancelled && how === "done")
    how = "cancelled";
  if (how !== "done")
    reader.cancel();
  handOver();
  report();
  env.post({type: "end", how: how, memory: filter.HEAPU8.buffer.byteLength});
}

function cancel(job) {
  job.cancelled = true;
  if (job.reader)
    job.reader.cancel();
}

if (typeof module !== "undefined") {
  module.exports = {PART_SIZE, PREVIEW_LINES, PREVIEW_LINE_CHARS, STALL_MIN_MS, STALL_FACTOR,
    FAILURES_ALLOWED, SEGMENT_SIZE, streamReader, fileReader, previewAdd, run, cancel};
} else {
  const job = {cancelled: false, reader: null};
  const env = {
    now: () => performance.now(),
    setTimeout: (f, ms) => setTimeout(f, ms),
    clearTimeout: (timer) => clearTimeout(timer),
    post: (message) => self.postMessage(message),
    createFilter: () => createFilter(),
  };
  self.onmessage = (event) => {
    const m = event.data;
    if (m.type === "cancel")
      cancel(job);
    else if (m.type === "start")
      run(m.file, job, env).catch((error) => env.post({type: "end", how: "failed", message: String(error)}));
  };
}
