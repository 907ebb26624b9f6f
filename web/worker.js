// SPDX-License-Identifier: MIT
// The page's worker: reads the chosen file chunk by chunk, runs the record
// filter (compiled to WebAssembly, put before this text) on each chunk and
// hands the text to the page.  A page opened from file:// cannot start a
// worker from a file of its own, so the page makes it from this text.
//
// The file is an article file, or a CD-ROM image (found by its bytes, by
// the disc-image reader in the WebAssembly) whose article file is read
// straight out of it.
//
// Messages carry a type.  From the page: {type: "start", file, entry} (entry:
// which article file of a disc image, when it holds several) and {type:
// "cancel"}.  To the page: "disc" (the image's article files, and the one
// read), "progress" (running totals), "preview" (the first lines), "part" (a
// Blob of text), "note", "waiting" and, last, "end".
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

// Reads an article file out of a disc image: extent after extent, the
// first `length` bytes of the payloads of the extent's sectors, each
// payload being DISC_PAYLOAD bytes from layout.dataOffset in its sector.
// Each extent is a stream of its own over the image (fileReader's, with its
// reopening), and the payloads are copied out of raw sectors read by read;
// the image itself is never copied.
const DISC_PAYLOAD = 2048;

function discReader(image, layout, extents, size, env) {
  let closed = false;
  let next = 0;
  let extent = null;
  let remaining = 0;
  let given = 0;
  // Where the next raw byte falls in its sector.
  let inSector = 0;
  const out = new Uint8Array(size);
  const payloads = (raw) => {
    if (layout.sectorSize === DISC_PAYLOAD)
      return raw.subarray(0, remaining);
    let n = 0;
    for (let i = 0; i < raw.length && n < remaining;) {
      const take = Math.min(layout.sectorSize - inSector, raw.length - i);
      const from = Math.max(inSector, layout.dataOffset);
      const to = Math.min(inSector + take, layout.dataOffset + DISC_PAYLOAD);
      if (to > from) {
        const count = Math.min(to - from, remaining - n);
        const at = i + from - inSector;
        out.set(raw.subarray(at, at + count), n);
        n += count;
      }
      inSector = (inSector + take) % layout.sectorSize;
      i += take;
    }
    return out.subarray(0, n);
  };
  return {
    read: async () => {
      for (;;) {
        if (closed)
          return NOTHING;
        if (remaining === 0) {
          if (extent)
            extent.cancel();
          extent = null;
          if (next >= extents.length)
            return NOTHING;
          const {start, length} = extents[next++];
          const sectors = Math.ceil(length / DISC_PAYLOAD);
          extent = fileReader(image.slice(start, Math.min(image.size, start + sectors * layout.sectorSize)),
            size, env);
          remaining = length;
          inSector = 0;
          continue;
        }
        let raw;
        try {
          raw = await extent.read();
        } catch (error) {
          throw error.name === "ReadStopped" ? readStopped(given, error.cause) : error;
        }
        if (closed)
          return NOTHING;
        // The image ends inside the file: it is shorter than it was.
        if (raw.length === 0)
          throw readStopped(given, null);
        const bytes = payloads(raw);
        remaining -= bytes.length;
        given += bytes.length;
        if (bytes.length > 0)
          return bytes;
      }
    },
    cancel: () => {
      closed = true;
      if (extent)
        extent.cancel();
    },
  };
}

// What to read in file: the file itself, or, when it is a disc image, the
// article file chosen in it.  Tells the page of the image's article files;
// returns null when there is nothing to read (the run has ended then).
function openInput(file, entry, filter, chunkSize, env) {
  const whole = {name: file.name, size: file.size, open: (readerEnv) => fileReader(file, chunkSize, readerEnv)};
  if (!env.readSync || typeof filter._web_disc_open !== "function")
    return whole;
  filter.discRead = (offset, size) => env.readSync(file, offset, size);
  const count = filter._web_disc_open(file.size);
  if (count === -1)
    return whole;
  if (count === -2) {
    env.post({type: "end", how: "refused", message: filter.UTF8ToString(filter._web_disc_message())});
    return null;
  }
  const files = [];
  for (let i = 0; i < count; ++i)
    files.push({name: filter.UTF8ToString(filter._web_disc_name(i)), size: filter._web_disc_size(i)});
  const chosen = count === 1 ? 0 : Number.isInteger(entry) && entry >= 0 && entry < count ? entry : -1;
  env.post({type: "disc", files: files, chosen: chosen});
  if (chosen < 0) {
    env.post({type: "end", how: count === 0 ? "no-articles" : "choose"});
    return null;
  }
  const layout = {sectorSize: filter._web_disc_sector_size(), dataOffset: filter._web_disc_data_offset()};
  const extents = [];
  for (let k = 0; k < filter._web_disc_extent_count(chosen); ++k)
    extents.push({start: filter._web_disc_extent_start(chosen, k), length: filter._web_disc_extent_length(chosen, k)});
  return {name: files[chosen].name, size: files[chosen].size,
    open: (readerEnv) => discReader(file, layout, extents, chunkSize, readerEnv)};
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

// Runs the filter over file (or the entry'th article file in it, when it
// is a disc image) for job ({cancelled, reader}), posting what it finds
// through env.post; env.createFilter makes the filter's module, and
// env.readSync(file, offset, size) reads the bytes a disc image's listing
// needs.
async function run(file, entry, job, env) {
  const filter = await env.createFilter();
  if (filter._web_start() !== 0) {
    env.post({type: "end", how: "memory"});
    return;
  }
  const chunkAt = filter._web_chunk();
  const chunkSize = filter._web_chunk_size();
  const input = openInput(file, entry, filter, chunkSize, env);
  if (!input)
    return;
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

  const reader = input.open({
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
      if (!separatorSeen && totals.read + bytes.length >= Math.min(NOTE_SPAN, input.size))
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
    FAILURES_ALLOWED, SEGMENT_SIZE, streamReader, fileReader, discReader, previewAdd, run, cancel};
} else {
  const job = {cancelled: false, reader: null};
  const env = {
    now: () => performance.now(),
    setTimeout: (f, ms) => setTimeout(f, ms),
    clearTimeout: (timer) => clearTimeout(timer),
    post: (message) => self.postMessage(message),
    createFilter: () => createFilter(),
    readSync: (file, offset, size) =>
      new Uint8Array(new FileReaderSync().readAsArrayBuffer(file.slice(offset, offset + size))),
  };
  self.onmessage = (event) => {
    const m = event.data;
    if (m.type === "cancel")
      cancel(job);
    else if (m.type === "start")
      run(m.file, m.entry, job, env).catch((error) => env.post({type: "end", how: "failed", message: String(error)}));
  };
}
