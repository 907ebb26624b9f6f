// SPDX-License-Identifier: MIT
// The page's worker: reads the chosen file chunk by chunk, runs the record
// filter (compiled to WebAssembly, put before this text) on each chunk and
// hands the text to the page.  A page opened from file:// cannot start a
// worker from a file of its own, so the page makes it from this text.
//
// The file is an article file, or a CD-ROM image (found by its bytes, by
// the disc-image reader in the WebAssembly), or a sheet that names one,
// whose files are listed by that reader; the one chosen is read straight
// out of the image as the reader's plan for it says.  The worker lives as
// long as the files chosen, so that another pick reads from the same
// listing.
//
// Messages carry a type, which words.js's MESSAGE names.  From the page:
// {type: "start", files, entry} (entry: which of the files a disc image
// offers, when it offers several), {type: "pick", entry} (another of them)
// and {type: "cancel"}.  To the page: "input" (what the file is, when that changes how it is read:
// not-an-image, refused, first-only), "listing" (a disc image's listing
// has begun: until "reading", only ending the worker stops it), "disc" (the
// files it offers, whether they are all its files, and its notes),
// "chosen", "reading" (the name and size of what is read), "progress"
// (running totals), "preview" (the first lines), "part" (a Blob of text),
// "note", "waiting" and, last, "end" (how: done, cancelled, stopped,
// changed, damaged, memory, failed; choose, unreadable, no-files,
// container, sheet-alone, sheet-refused, out-of-reach).
//
// Under Node (the tests) nothing starts: the functions are exported, and
// what they need from the browser comes in through env.
"use strict";

// The names of the messages, endings and kinds of input, words.js's: under
// Node from its module, in the browser from its text, which the page puts
// before this one.
const NAMES = typeof module !== "undefined" ? require("./words.js") : {MESSAGE, ENDING, INPUT, OPENED};
const KIND = NAMES.MESSAGE;
const HOW = NAMES.ENDING;
const IS = NAMES.INPUT;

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
//
// A byte stream reads only when asked, so the next read is asked for as
// each one is handed over, into a second buffer: the browser reads the
// file while the caller filters what it was given, which it must be done
// with when it asks again.
function streamReader(blob, size) {
  const stream = blob.stream();
  let byob = null;
  try {
    byob = stream.getReader({mode: "byob"});
  } catch (error) {
    byob = null;
  }
  if (byob) {
    let spare = new ArrayBuffer(size);
    const ask = (buffer) => {
      const asked = byob.read(new Uint8Array(buffer, 0, size));
      // A read ahead that fails after a Cancel is nobody's error.
      asked.catch(() => {});
      return asked;
    };
    let ahead = ask(new ArrayBuffer(size));
    let ended = false;
    return {
      read: async () => {
        if (ended)
          return NOTHING;
        const {done, value} = await ahead;
        if (done) {
          ended = true;
          return NOTHING;
        }
        ahead = ask(spare);
        spare = value.buffer;
        return value;
      },
      cancel: () => {
        ended = true;
        byob.cancel().catch(() => {});
      },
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

// A file's bytes out of a disc image, as the disc-image reader's plan
// gives them (disc_image.h's DiscPlan): piece after piece, in order.
// COPY: the payload bytes of the piece's sectors, each payload being
// DISC_PAYLOAD bytes from plan.dataOffset in its sector, the first skip of
// them left out; each COPY is a stream of its own over the image
// (fileReader's, with its reopening), and the image itself is never
// copied.  INFLATE: the payload bytes of the piece and of the pieces
// before it marked more, one zlib stream, inflated by the browser's own
// DecompressionStream("deflate"); it must give exactly the pieces' sizes.
// ZEROS: size zero bytes, with nothing read.
const DISC_PAYLOAD = 2048;
const PIECE = Object.freeze({COPY: 0, INFLATE: 1, ZEROS: 2});
// The compressed pieces are small (a zisofs block is at most 128 KiB):
// the image is read for them a window of this size at a time.
const INFLATE_WINDOW = 4 << 20;

// A compressed stream that does not give what its plan says.
function damaged(offset) {
  const error = new Error("the compressed bytes after " + offset + " bytes are damaged");
  error.name = "Damaged";
  error.offset = offset;
  return error;
}

// The bytes that stream inflates to, which must be exactly expected of
// them; throws damaged(offset) otherwise.
async function inflate(stream, expected, offset) {
  const inflater = new DecompressionStream("deflate");
  const writer = inflater.writable.getWriter();
  writer.write(stream).catch(() => {});
  writer.close().catch(() => {});
  const reader = inflater.readable.getReader();
  const out = new Uint8Array(expected);
  let n = 0;
  try {
    for (;;) {
      const {done, value} = await reader.read();
      if (done)
        break;
      if (value.length > expected - n)
        throw damaged(offset);
      out.set(value, n);
      n += value.length;
    }
  } catch (error) {
    reader.cancel().catch(() => {});
    throw error.name === "Damaged" ? error : damaged(offset);
  }
  if (n !== expected)
    throw damaged(offset);
  return out;
}

// The plan web_disc_plan made, of count pieces: six numbers each in the
// WebAssembly's memory, in the order DiscPiece has them.
function wasmPlan(filter, count) {
  const numbers = new Float64Array(filter.HEAPU8.buffer, filter._web_disc_plan_pieces(), count * 6);
  const pieces = [];
  for (let i = 0; i < numbers.length; i += 6)
    pieces.push({kind: numbers[i], more: numbers[i + 1] !== 0, sector: numbers[i + 2], skip: numbers[i + 3],
      length: numbers[i + 4], size: numbers[i + 5]});
  return {sectorSize: filter._web_disc_plan_sector_size(), dataOffset: filter._web_disc_plan_data_offset(),
    size: filter._web_disc_plan_size(), pieces};
}

function planReader(image, plan, size, env) {
  const {sectorSize, dataOffset, pieces} = plan;
  let closed = false;
  let wake = () => {};
  const woken = new Promise((resolve) => { wake = () => resolve(null); });
  let next = 0;
  let given = 0;
  // The COPY under way: its stream, the payload bytes still to give and to
  // leave out, and where the next raw byte falls in its sector.
  let copy = null;
  // Bytes made but not yet given: inflated or zero.
  let rest = NOTHING;
  let zeros = 0;
  const out = new Uint8Array(size);
  let window = {start: 0, bytes: NOTHING};

  const payloads = (raw) => {
    if (sectorSize === DISC_PAYLOAD) {
      const skip = Math.min(copy.skip, raw.length);
      copy.skip -= skip;
      return raw.subarray(skip, skip + Math.min(copy.remaining, raw.length - skip));
    }
    let n = 0;
    for (let i = 0; i < raw.length && n < copy.remaining;) {
      const take = Math.min(sectorSize - copy.inSector, raw.length - i);
      let from = Math.max(copy.inSector, dataOffset);
      const to = Math.min(copy.inSector + take, dataOffset + DISC_PAYLOAD);
      if (to > from && copy.skip > 0) {
        const skip = Math.min(copy.skip, to - from);
        from += skip;
        copy.skip -= skip;
      }
      if (to > from) {
        const count = Math.min(to - from, copy.remaining - n);
        const at = i + from - copy.inSector;
        out.set(raw.subarray(at, at + count), n);
        n += count;
      }
      copy.inSector = (copy.inSector + take) % sectorSize;
      i += take;
    }
    return out.subarray(0, n);
  };
  // Where a piece's sectors end in the image.
  const piecesEnd = (piece) => piece.sector + Math.ceil((piece.skip + piece.length) / DISC_PAYLOAD) * sectorSize;
  // The image's bytes from start to end, out of the window, which is read
  // again from start when they are not all in it; a short read means the
  // image is shorter than it was.
  const imageBytes = async (start, end) => {
    if (start < window.start || end > window.start + window.bytes.length) {
      const stop = Math.min(image.size, Math.max(end, start + INFLATE_WINDOW));
      let buffer;
      try {
        const read = image.slice(start, stop).arrayBuffer();
        read.catch(() => {});
        buffer = await Promise.race([read, woken]);
      } catch (error) {
        throw readStopped(given, error);
      }
      if (closed)
        return null;
      window = {start, bytes: new Uint8Array(buffer)};
      if (window.bytes.length !== stop - start || end > stop)
        throw readStopped(given, null);
    }
    return window.bytes.subarray(start - window.start, end - window.start);
  };
  // The payload bytes of a piece, gathered for inflating.
  const gather = async (piece, into, at) => {
    let left = piece.length;
    let skip = piece.skip;
    for (let sector = piece.sector; left > 0; sector += sectorSize) {
      const count = Math.min(DISC_PAYLOAD - skip, left);
      const start = sector + dataOffset + skip;
      const bytes = await imageBytes(start, start + count);
      if (!bytes)
        return -1;
      into.set(bytes, at);
      at += count;
      left -= count;
      skip = 0;
    }
    return at;
  };
  const inflateGroup = async () => {
    const group = [pieces[next++]];
    while (group[group.length - 1].more && next < pieces.length && pieces[next].kind === PIECE.INFLATE)
      group.push(pieces[next++]);
    if (group[group.length - 1].more)
      throw damaged(given);
    const stream = new Uint8Array(group.reduce((sum, p) => sum + p.length, 0));
    let at = 0;
    for (const piece of group) {
      at = await gather(piece, stream, at);
      if (at < 0)
        return;
    }
    const inflated = await Promise.race([inflate(stream, group.reduce((sum, p) => sum + p.size, 0), given), woken]);
    if (!closed)
      rest = inflated;
  };

  return {
    read: async () => {
      for (;;) {
        if (closed)
          return NOTHING;
        if (rest.length > 0) {
          const bytes = rest.subarray(0, size);
          rest = rest.subarray(bytes.length);
          given += bytes.length;
          return bytes;
        }
        if (zeros > 0) {
          const count = Math.min(zeros, size);
          zeros -= count;
          given += count;
          return out.fill(0, 0, count).subarray(0, count);
        }
        if (copy && copy.remaining > 0) {
          let raw;
          try {
            raw = await copy.reader.read();
          } catch (error) {
            throw error.name === "ReadStopped" ? readStopped(given, error.cause) : error;
          }
          if (closed)
            return NOTHING;
          // The image ends inside the piece: it is shorter than it was.
          if (raw.length === 0)
            throw readStopped(given, null);
          const bytes = payloads(raw);
          copy.remaining -= bytes.length;
          given += bytes.length;
          if (bytes.length > 0)
            return bytes;
          continue;
        }
        if (copy) {
          copy.reader.cancel();
          copy = null;
        }
        if (next >= pieces.length)
          return NOTHING;
        const piece = pieces[next];
        if (piece.kind === PIECE.COPY) {
          ++next;
          const end = Math.min(image.size, piecesEnd(piece));
          copy = {reader: fileReader(image.slice(piece.sector, end), size, env), remaining: piece.length,
            skip: piece.skip, inSector: 0};
        } else if (piece.kind === PIECE.ZEROS) {
          ++next;
          zeros = piece.size;
        } else if (piece.kind === PIECE.INFLATE) {
          await inflateGroup();
        } else {
          throw damaged(given);
        }
      }
    },
    cancel: () => {
      closed = true;
      if (copy)
        copy.reader.cancel();
      wake();
    },
  };
}

// Where the worker cannot read the chosen files itself (WebKit from
// file://), the disc reader's synchronous reads are served from slices of
// them that the page gave: a read of bytes not given yet fails, and the
// slices it wanted are noted; once the reader's call returns, they are
// asked for and the call is run again, until a run misses nothing.  An
// image's tree lies near its start, so a few slices serve its listing.
// The reader reads a window of 4 MiB at a time (disc_web.cpp), from any
// offset: slices of 1 MiB hold one in 5 MiB, where 4 MiB slices would
// take 8.  The slices held are bounded (an image may be of a GiB and
// more), the least recently used making room once a run no longer needs
// them, and so are the runs of one call: past either the call fails, out
// of reach.
const GIVEN_SLICE = 1 << 20;
const GIVEN_LIMIT = 64 << 20;
const GIVEN_RUNS = 32;

function outOfReach(file, limit, runs) {
  const error = new Error("the file is out of reach of the reader's reads");
  error.name = "OutOfReach";
  error.file = file.name;
  error.limit = limit;
  error.runs = runs;
  return error;
}

// read(file, offset, size) for env.readSync, from the slices held, and
// settle(call) for env.settle: call's result from its first run that
// missed no byte.  Slices are asked for by file.slice(from,
// to).arrayBuffer(); a slice the page cannot give fails its reads as the
// file's own read would.
function givenSlices(bounds = {}) {
  const sliceSize = bounds.slice || GIVEN_SLICE;
  const limit = bounds.limit || GIVEN_LIMIT;
  const maxRuns = bounds.runs || GIVEN_RUNS;
  const ids = new Map();
  // By file and slice, in order of last use: {bytes}, bytes null where
  // the page could not give them.
  const held = new Map();
  let heldSize = 0;
  let wanted = new Map();
  let used = new Set();
  const keyOf = (file, index) => {
    if (!ids.has(file))
      ids.set(file, ids.size);
    return ids.get(file) + ":" + index;
  };
  const read = (file, offset, size) => {
    const end = Math.min(file.size, offset + size);
    const out = new Uint8Array(Math.max(0, end - offset));
    let missed = false;
    for (let index = Math.floor(offset / sliceSize); index * sliceSize < end; ++index) {
      const key = keyOf(file, index);
      const slice = held.get(key);
      if (!slice) {
        wanted.set(key, {file, index});
        missed = true;
        continue;
      }
      held.delete(key);
      held.set(key, slice);
      used.add(key);
      const start = index * sliceSize;
      const from = Math.max(offset, start);
      const to = Math.min(end, start + sliceSize);
      if (!slice.bytes || to - start > slice.bytes.length)
        missed = true;
      else
        out.set(slice.bytes.subarray(from - start, to - start), from - offset);
    }
    return missed ? NOTHING : out;
  };
  const give = async ({file, index}) => {
    const start = index * sliceSize;
    try {
      return new Uint8Array(await file.slice(start, Math.min(file.size, start + sliceSize)).arrayBuffer());
    } catch (error) {
      return null;
    }
  };
  const settle = async (call) => {
    for (let runs = 1; ; ++runs) {
      wanted = new Map();
      used = new Set();
      const result = call();
      if (wanted.size === 0)
        return result;
      const need = wanted.size * sliceSize;
      for (const [key, slice] of held) {
        if (heldSize + need <= limit)
          break;
        if (!used.has(key)) {
          held.delete(key);
          heldSize -= slice.bytes ? slice.bytes.length : 0;
        }
      }
      const asked = [...wanted];
      if (runs >= maxRuns || heldSize + need > limit)
        throw outOfReach(asked[0][1].file, limit, maxRuns);
      const given = await Promise.all(asked.map(([, slice]) => give(slice)));
      asked.forEach(([key], i) => {
        held.set(key, {bytes: given[i]});
        heldSize += given[i] ? given[i].length : 0;
      });
    }
  };
  return {read, settle};
}

// The result of the disc reader's call, which reads the file through
// env.readSync: at once, or, where env.settle serves those reads from
// slices the page gives, from the run that found all its bytes.  Nothing
// is posted from call: it may run more than once.
const settled = (env, call) => (env.settle ? env.settle(call) : call());

// Where env.settle found a file out of reach: the run ends, saying so.
function endOutOfReach(error, env) {
  if (error.name !== "OutOfReach")
    throw error;
  env.post({type: KIND.END, how: HOW.OUT_OF_REACH, name: error.file, limit: error.limit, runs: error.runs});
  return null;
}

// What disc_sheet.h's disc_read_sheet says a file is.
const SHEET = Object.freeze({NONE: 0, CUE: 1, CCD: 2, MDS: 3, NRG: 4, CONTAINER: 5});
const SHEET_NAMES = ["", "cue", "ccd", "mds", "nrg", "container"];

// A reason of the disc reader (disc_reason.h): an object of its code's
// name and figures, which words.js puts in words; null for none.
function reasonOf(filter, json) {
  const text = filter.UTF8ToString(json);
  return text ? JSON.parse(text) : null;
}

// A string for the WebAssembly, NUL-terminated, in memory of its own that
// the caller frees.
function wasmString(filter, text) {
  const bytes = new TextEncoder().encode(text);
  const at = filter._malloc(bytes.length + 1);
  filter.HEAPU8.set(bytes, at);
  filter.HEAPU8[at + bytes.length] = 0;
  return at;
}

// The file among files that a sheet names: its own name, else the same
// name in another case (a sheet written on a system that ignores case).
function namedFile(files, name) {
  const base = name.slice(Math.max(name.lastIndexOf("/"), name.lastIndexOf("\\")) + 1);
  return files.find((f) => f.name === base) ||
    files.find((f) => f.name.toLowerCase() === base.toLowerCase()) || null;
}

// Looks at the chosen files: a sheet among them leads to its data file,
// which is listed with the sheet's layout; a disc image is listed; any
// other file is an article file.  Returns the session the reads work
// from ({filter, file, was, listing}), or null when the run has ended.
async function openSession(files, filter, env) {
  const ended = (m) => { env.post(Object.assign({type: KIND.END}, m)); return null; };
  let file = files[0];
  let withSheet = 0;
  const reader = env.readSync && typeof filter._web_disc_open === "function";
  if (reader && typeof filter._web_disc_read_sheet === "function") {
    for (const candidate of files) {
      filter.discRead = (offset, size) => env.readSync(candidate, offset, size);
      const name = wasmString(filter, candidate.name);
      const kind = await settled(env, () => filter._web_disc_read_sheet(candidate.size, name));
      filter._free(name);
      if (kind === SHEET.NONE)
        continue;
      const reason = reasonOf(filter, filter._web_disc_sheet_refusal());
      if (kind === SHEET.CONTAINER)
        return ended({how: HOW.CONTAINER, name: candidate.name,
          container: filter.UTF8ToString(filter._web_disc_sheet_container())});
      if (reason)
        return ended({how: HOW.SHEET_REFUSED, name: candidate.name, sheet: SHEET_NAMES[kind], reason});
      if (kind === SHEET.NRG) {
        file = candidate;
      } else {
        const dataName = filter.UTF8ToString(filter._web_disc_sheet_data_file());
        file = namedFile(files, dataName);
        if (!file)
          return ended({how: HOW.SHEET_ALONE, name: candidate.name, sheet: SHEET_NAMES[kind], dataFile: dataName});
      }
      withSheet = 1;
      break;
    }
  }
  if (!withSheet && files.length > 1)
    env.post({type: KIND.INPUT, what: IS.FIRST_ONLY, name: file.name, others: files.length - 1});
  const session = {filter, file, was: {size: file.size, lastModified: file.lastModified}, listing: null};
  if (!reader)
    return session;
  filter.discRead = (offset, size) => env.readSync(file, offset, size);
  env.post({type: KIND.LISTING, name: file.name});
  const count = await settled(env, () => filter._web_disc_open(file.size, withSheet));
  if (count === NAMES.OPENED.NOT_AN_IMAGE) {
    env.post({type: KIND.INPUT, what: IS.NOT_AN_IMAGE, name: file.name, sheet: withSheet === 1});
    return session;
  }
  if (count === NAMES.OPENED.REFUSED) {
    env.post({type: KIND.INPUT, what: IS.REFUSED, name: file.name,
      reason: reasonOf(filter, filter._web_disc_refusal())});
    return session;
  }
  const listing = {files: [], all: filter._web_disc_offered_all() === 1, notes: []};
  for (let i = 0; i < count; ++i)
    listing.files.push({name: filter.UTF8ToString(filter._web_disc_name(i)), size: filter._web_disc_size(i),
      unreadable: reasonOf(filter, filter._web_disc_unreadable(i))});
  for (let k = 0; k < filter._web_disc_note_count(); ++k)
    listing.notes.push(reasonOf(filter, filter._web_disc_note(k)));
  env.post(Object.assign({type: KIND.DISC, name: file.name}, listing));
  session.listing = listing;
  return session;
}

// What to read for entry: the session's file itself, or the entry'th file
// offered in its disc image, by its plan.  Returns null when there is
// nothing to read (the run has ended then).
async function openInput(session, entry, chunkSize, env) {
  const {filter, file, listing} = session;
  if (!listing)
    return {name: file.name, size: file.size, open: (readerEnv) => fileReader(file, chunkSize, readerEnv)};
  const count = listing.files.length;
  if (count === 0) {
    env.post({type: KIND.END, how: HOW.NO_FILES});
    return null;
  }
  // One article file is read at once; a file not named .ART only when chosen.
  const chosen = Number.isInteger(entry) && entry >= 0 && entry < count ? entry :
    count === 1 && !listing.all ? 0 : -1;
  env.post({type: KIND.CHOSEN, chosen});
  if (chosen < 0) {
    env.post({type: KIND.END, how: HOW.CHOOSE});
    return null;
  }
  const {name, unreadable} = listing.files[chosen];
  if (unreadable) {
    env.post({type: KIND.END, how: HOW.UNREADABLE, name, reason: unreadable});
    return null;
  }
  filter.discRead = (offset, size) => env.readSync(file, offset, size);
  const pieces = await settled(env, () => filter._web_disc_plan(chosen, file.size));
  if (pieces < 0) {
    env.post({type: KIND.END, how: HOW.UNREADABLE, name, reason: reasonOf(filter, filter._web_disc_plan_why())});
    return null;
  }
  const plan = wasmPlan(filter, pieces);
  return {name, size: plan.size, open: (readerEnv) => planReader(file, plan, chunkSize, readerEnv)};
}

// Whether the file is no longer the one chosen: its size or time differs
// from what it was at the start, or the browser refuses to read it as it
// does a file that changed since it was chosen.
async function fileChanged(file, was) {
  if (file.size !== was.size || file.lastModified !== was.lastModified)
    return true;
  try {
    await file.slice(0, 1).arrayBuffer();
    return false;
  } catch (error) {
    return error.name === "NotReadableError";
  }
}

// Whether a read stopped because the file is shorter than it was: a
// browser that keeps the size and time a file had when chosen (Firefox)
// reads one cut short since to its new end, and its last byte then reads
// as none.  A read that fails says nothing: the file may be gone.
async function cutShort(file, was) {
  try {
    return was.size > 0 && (await file.slice(was.size - 1, was.size).arrayBuffer()).byteLength === 0;
  } catch (error) {
    return false;
  }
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

// Runs the filter over the chosen files (the entry'th file offered, when
// they are a disc image) for job ({cancelled, reader}), posting what it
// finds through env.post; env.createFilter makes the filter's module, and
// env.readSync(file, offset, size) reads the bytes a disc image's listing
// needs.  Returns the session, whose listing pick reads from again.
async function run(files, entry, job, env) {
  const filter = await env.createFilter();
  const session = await openSession(Array.isArray(files) ? files : [files], filter, env)
    .catch((error) => endOutOfReach(error, env));
  if (session)
    await pick(session, entry, job, env);
  return session;
}

// Reads the entry'th file offered in the session's image (or its file) for
// job, with the listing made when the session began.
async function pick(session, entry, job, env) {
  const filter = session.filter;
  if (filter._web_start() !== 0) {
    env.post({type: KIND.END, how: HOW.MEMORY});
    return;
  }
  const chunkAt = filter._web_chunk();
  const chunkSize = filter._web_chunk_size();
  const input = await openInput(session, entry, chunkSize, env).catch((error) => endOutOfReach(error, env));
  if (!input)
    return;
  let pending = [];
  let pendingSize = 0;
  const handOver = () => {
    if (pendingSize > 0)
      env.post({type: KIND.PART, blob: new Blob(pending)});
    pending = [];
    pendingSize = 0;
  };
  const preview = {lines: [], partial: ""};
  // Running totals since the start.
  const totals = {read: 0, records: 0, lines: 0, text: 0, count: ""};
  let nextReport = 0;
  const report = () => {
    totals.count = filter.UTF8ToString(filter._web_last_progress_line()).trim();
    env.post(Object.assign({type: KIND.PROGRESS}, totals));
  };
  let separatorSeen = false;

  env.post({type: KIND.READING, name: input.name, size: input.size});
  const reader = input.open({
    now: env.now, setTimeout: env.setTimeout, clearTimeout: env.clearTimeout,
    onWait: (ms) => env.post({type: KIND.WAITING, read: totals.read, nextWaitMs: ms}),
  });
  job.reader = reader;
  let how = HOW.DONE;
  while (!job.cancelled) {
    let bytes;
    try {
      bytes = await reader.read();
    } catch (error) {
      if (error.name === "Damaged") {
        how = HOW.DAMAGED;
      } else if (error.name === "ReadStopped") {
        how = HOW.STOPPED;
      } else {
        reader.cancel();
        throw error;
      }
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
        env.post({type: KIND.NOTE, what: IS.NO_SEPARATOR});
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
        env.post({type: KIND.PREVIEW, lines: preview.lines.slice()});
      if (pendingSize >= PART_SIZE)
        handOver();
    }
    totals.lines += filter._web_lines();
    totals.records += filter._web_progress_lines();
    if (filter._web_failed()) {
      how = HOW.MEMORY;
      break;
    }
    // A few reports a second keep the page up to date without flooding it.
    if (env.now() >= nextReport) {
      report();
      nextReport = env.now() + REPORT_INTERVAL_MS;
      // A stream that answers each read at once (WebKit's does) would keep
      // the loop in promise callbacks, where no message reaches the worker:
      // a pause for a task at each report lets Cancel in.
      await (env.pause ? env.pause() : new Promise((resolve) => env.setTimeout(resolve, 0)));
    }
  }
  if (job.cancelled && how === HOW.DONE)
    how = HOW.CANCELLED;
  if (how !== HOW.DONE)
    reader.cancel();
  handOver();
  report();
  // A read that ended, or failed, on a file that is no longer the one
  // chosen: its text is of neither file.
  if ((how === HOW.DONE || how === HOW.STOPPED || how === HOW.DAMAGED) && await fileChanged(session.file, session.was))
    how = HOW.CHANGED;
  else if (how === HOW.STOPPED && await cutShort(session.file, session.was))
    how = HOW.CHANGED;
  env.post({type: KIND.END, how, name: input.name, memory: filter.HEAPU8.buffer.byteLength});
}

function cancel(job) {
  job.cancelled = true;
  if (job.reader)
    job.reader.cancel();
}

if (typeof module !== "undefined") {
  module.exports = {PART_SIZE, PREVIEW_LINES, PREVIEW_LINE_CHARS, STALL_MIN_MS, STALL_FACTOR,
    FAILURES_ALLOWED, SEGMENT_SIZE, PIECE, SHEET, GIVEN_SLICE, GIVEN_LIMIT, GIVEN_RUNS, streamReader, fileReader,
    wasmPlan, planReader, inflate, givenSlices, previewAdd, run, pick, cancel};
} else {
  let job = {cancelled: false, reader: null};
  let session = null;
  // WebKit opened from file:// lets its worker read no Blob of the page's
  // files, though the page can: such a file is read through the page, a
  // slice at a time, by a stand-in with the Blob calls the reader makes.
  // The disc reader's synchronous reads of it are served from slices the
  // page gave before (givenSlices).
  const asked = new Map();
  let lastAsk = 0;
  const askPage = (index, from, to) => new Promise((resolve, reject) => {
    asked.set(++lastAsk, {resolve, reject});
    self.postMessage({type: KIND.WANT, id: lastAsk, file: index, from, to});
  });
  const workerReads = (file) => {
    try {
      new FileReaderSync().readAsArrayBuffer(file.slice(0, 1));
      return true;
    } catch (error) {
      return false;
    }
  };
  const SLICE_SIZE = 4 << 20;
  const throughPage = (file, index) => {
    const part = (start, end) => ({
      size: end - start,
      slice: (from, to) => part(start + Math.min(from, end - start), start + Math.min(to, end - start)),
      arrayBuffer: () => askPage(index, start, end).then((bytes) => bytes.buffer),
      stream: () => {
        let at = start;
        return new ReadableStream({
          pull: async (controller) => {
            if (at >= end) {
              controller.close();
              return;
            }
            const bytes = await askPage(index, at, Math.min(end, at + SLICE_SIZE));
            at += bytes.length;
            if (bytes.length === 0)
              controller.close();
            else
              controller.enqueue(bytes);
          },
        });
      },
    });
    return Object.assign(part(0, file.size), {name: file.name, lastModified: file.lastModified, fromPage: true});
  };
  // A message to the worker itself comes after those the page sent it
  // before, where a timer of 0 ms can come first (WebKit's do): waiting
  // for one lets the page's Cancel in.
  const selfChannel = new MessageChannel();
  let resume = () => {};
  selfChannel.port1.onmessage = () => resume();
  const given = givenSlices();
  const env = {
    pause: () => new Promise((resolve) => { resume = resolve; selfChannel.port2.postMessage(null); }),
    now: () => performance.now(),
    setTimeout: (f, ms) => setTimeout(f, ms),
    clearTimeout: (timer) => clearTimeout(timer),
    post: (message) => self.postMessage(message),
    createFilter: () => createFilter(),
    readSync: (file, offset, size) => (file.fromPage ? given.read(file, offset, size) :
      new Uint8Array(new FileReaderSync().readAsArrayBuffer(file.slice(offset, offset + size)))),
    settle: given.settle,
  };
  const failed = (error) => env.post({type: KIND.END, how: HOW.FAILED, message: String(error)});
  self.onmessage = (event) => {
    const m = event.data;
    if (m.type === KIND.CANCEL) {
      cancel(job);
    } else if (m.type === KIND.SLICE) {
      const ask = asked.get(m.id);
      asked.delete(m.id);
      if (ask && m.bytes)
        ask.resolve(m.bytes);
      else if (ask)
        ask.reject(Object.assign(new Error(m.error), {name: m.error}));
    } else if (m.type === KIND.START) {
      const files = m.files.map((file, i) => (workerReads(file) ? file : throughPage(file, i)));
      run(files, m.entry, job, env).then((made) => { session = made; }, failed);
    } else if (m.type === KIND.PICK && session) {
      job = {cancelled: false, reader: null};
      pick(session, m.entry, job, env).catch(failed);
    }
  };
}
