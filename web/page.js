// SPDX-License-Identifier: MIT
// The page: takes the file, starts a worker on it (made from a build of the
// filter and the worker's text, both held in this page) and shows what the
// worker reports.  The words are words.js's.
"use strict";
const $ = (id) => document.getElementById(id);
const input = $("article");
const progress = $("progress");
const state = $("state");
const save = $("save");
const cancel = $("cancel");

// Whether this browser runs WebAssembly SIMD: a module of one function
// that returns a v128 constant validates only where it does.  ?scan=portable
// asks for the portable scan anyway.
const SIMD_PROBE = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0,
  10, 22, 1, 20, 0, 253, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 11]);
const scan = new URLSearchParams(location.search).get("scan") === "portable" ||
  !WebAssembly.validate(SIMD_PROBE) ? "portable" : "simd";
// The worker shares words.js's names of its messages, so its text comes first.
const workerUrl = URL.createObjectURL(new Blob(
  [$("filter-" + scan).textContent, $("words").textContent, $("worker-code").textContent],
  {type: "text/javascript"}));

let worker = null;
let parts = [];
let totals = null;
let previewLines = [];
let saveUrl = null;
// How far the file had been read when a wait for it began.
let waitingAt = Infinity;

function showFigures(finished) {
  const figures = $("figures");
  figures.textContent = totals.read === 0 && !finished ? "" :
    reading.size === 0 ? emptyText() : figuresText(totals);
  // The counts as numbers, for the tests.
  figures.dataset.records = totals.records;
  figures.dataset.lines = totals.lines;
  figures.dataset.count = totals.count || "-";
}

function showRead(size) {
  progress.max = Math.max(size, 1);
  // An empty file has nothing to read: its bar stays empty.
  progress.value = size === 0 ? 0 : totals.read;
  $("bytes").textContent = bytesReadText(totals.read, size);
}

function showPreview(finished) {
  $("preview").textContent = previewLines.join("\n");
  $("preview-title").textContent = previewTitle(previewLines.length, totals.lines, finished);
}

// The files chosen, their worker and what it said of them: the worker
// lives on after a run on a disc image, so that another pick reads from
// the listing it holds.
let chosenFiles = null;
let listing = null;
// Whether the worker is past its listing and reading (Cancel asks it to
// stop), and whether it is idle, waiting for a pick.
let readingStarted = false;
let idle = false;
// The file being read: an article file, or one inside a disc image.
let reading = null;
// At most this many options at once; a filter on the names finds the rest.
const ENTRY_LIMIT = 500;

function showEntries() {
  const entry = $("entry");
  const filter = $("entry-filter").value.toLowerCase();
  entry.replaceChildren();
  if (listing.chosen < 0) {
    const ask = new Option(askText(listing.files.length, listing.all), "");
    ask.disabled = true;
    entry.append(ask);
  }
  let shown = 0;
  let matching = 0;
  listing.files.forEach((f, i) => {
    if (filter && !f.name.toLowerCase().includes(filter))
      return;
    ++matching;
    if (shown < ENTRY_LIMIT || i === listing.chosen) {
      const option = new Option(entryText(f), String(i));
      // Why it cannot be read, where it is offered; picking it says so too.
      option.title = f.unreadable ? reasonText(f.unreadable) : "";
      entry.append(option);
      ++shown;
    }
  });
  entry.value = listing.chosen >= 0 && shown > 0 ? String(listing.chosen) : "";
  $("entry-shown").textContent = matching > shown ? shownText(shown, matching) : "";
}

function showDisc(m) {
  listing = {files: m.files, all: m.all, chosen: -1};
  $("disc-text").textContent = discText(m);
  $("entry-filter").value = "";
  $("entry-filter-box").hidden = m.files.length <= ENTRY_LIMIT;
  // The first notes, as the first names: a disc damaged all over could
  // have thousands.
  const items = m.notes.slice(0, ENTRY_LIMIT).map((note) => {
    const item = document.createElement("li");
    item.textContent = noteText(note);
    return item;
  });
  if (m.notes.length > items.length) {
    items.push(document.createElement("li"));
    items[items.length - 1].textContent = moreNotesText(m.notes.length - ENTRY_LIMIT);
  }
  $("disc-notes-list").replaceChildren(...items);
  $("disc-notes-title").textContent = notesTitle(m.notes.length);
  $("disc-notes").hidden = m.notes.length === 0;
  showEntries();
  // A list only where there is a choice: the one article file is named
  // in the sentence above, and the notes say why there is none.
  $("entry-box").hidden = !(m.files.length > 1 || (m.all && m.files.length > 0));
  $("disc").hidden = m.files.length === 0 && m.notes.length === 0;
}

function clearRun() {
  if (saveUrl)
    URL.revokeObjectURL(saveUrl);
  saveUrl = null;
  save.removeAttribute("href");
  save.removeAttribute("download");
  save.setAttribute("aria-disabled", "true");
  parts = [];
  totals = {read: 0, records: 0, lines: 0, text: 0, count: ""};
  previewLines = [];
  $("note").textContent = "";
  $("waiting").textContent = "";
  waitingAt = Infinity;
  $("message").textContent = "";
  $("outcome").textContent = "";
  state.textContent = STATE_WORDS.READING;
  cancel.disabled = false;
  readingStarted = false;
  idle = false;
  showRead(reading.size);
  showFigures(false);
  showPreview(false);
}

// Starts a worker on files; entry is the file of their disc image to read,
// or undefined.
function start(files, entry) {
  if (worker)
    worker.terminate();
  worker = null;
  chosenFiles = files;
  if (entry === undefined) {
    listing = null;
    $("disc").hidden = true;
    $("input-note").textContent = "";
  }
  reading = {name: files[0].name, size: files[0].size};
  clearRun();

  const run = new Worker(workerUrl);
  worker = run;
  run.onmessage = (event) => {
    // A worker that was replaced may still have said something on its way out.
    if (run !== worker)
      return;
    const m = event.data;
    if (m.type === MESSAGE.PART) {
      parts.push(m.blob);
    } else if (m.type === MESSAGE.INPUT) {
      // What the files are, a sentence each.
      const note = $("input-note");
      note.textContent = (note.textContent ? note.textContent + " " : "") + inputText(m);
    } else if (m.type === MESSAGE.LISTING) {
      reading = {name: m.name, size: 0};
      $("bytes").textContent = listingText(m.name);
      // How many listings this page made, for the tests.
      document.body.dataset.listings = Number(document.body.dataset.listings || 0) + 1;
    } else if (m.type === MESSAGE.DISC) {
      showDisc(m);
    } else if (m.type === MESSAGE.CHOSEN) {
      listing.chosen = m.chosen;
      showEntries();
    } else if (m.type === MESSAGE.READING) {
      reading = {name: m.name, size: m.size};
      readingStarted = true;
      showRead(reading.size);
    } else if (m.type === MESSAGE.PREVIEW) {
      previewLines = m.lines;
      showPreview(false);
    } else if (m.type === MESSAGE.PROGRESS) {
      totals = m;
      if (m.read > waitingAt)
        $("waiting").textContent = "";
      showRead(reading.size);
      showFigures(false);
      showPreview(false);
    } else if (m.type === MESSAGE.NOTE && m.what === INPUT.NO_SEPARATOR) {
      $("note").textContent = noSeparatorText();
    } else if (m.type === MESSAGE.WAITING) {
      $("waiting").textContent = waitingText(m.read);
      waitingAt = m.read;
    } else if (m.type === MESSAGE.WANT) {
      // A slice of a file the worker cannot read itself.
      files[m.file].slice(m.from, m.to).arrayBuffer().then(
        (buffer) => run.postMessage({type: MESSAGE.SLICE, id: m.id, bytes: new Uint8Array(buffer)}, [buffer]),
        (error) => run.postMessage({type: MESSAGE.SLICE, id: m.id, error: error.name || "NotReadableError"}));
    } else if (m.type === MESSAGE.END) {
      finish(m);
    } else {
      // A kind this page does not know, for the tests to find.
      document.body.dataset.unheard = (document.body.dataset.unheard || "") + " " + m.type;
    }
  };
  run.onerror = (event) => {
    event.preventDefault();
    if (run === worker)
      finish({type: MESSAGE.END, how: ENDING.FAILED, message: event.message || WORKER_FAILED});
  };
  run.postMessage({type: MESSAGE.START, files: files, entry: entry});
}

// Reads another of the files a disc image offers: from the listing the
// worker holds when it is waiting, else with a new worker.
function pickEntry(entry) {
  if (!worker || !idle) {
    start(chosenFiles, entry);
    return;
  }
  const f = listing.files[entry];
  reading = {name: f.name, size: f.size};
  clearRun();
  worker.postMessage({type: MESSAGE.PICK, entry: entry});
}

function finish(m) {
  // A worker that holds a listing stays for the next pick.
  if (listing && worker && m.how !== ENDING.FAILED) {
    idle = true;
  } else if (worker) {
    worker.terminate();
    worker = null;
  }
  cancel.disabled = true;
  const text = new Blob(parts, {type: "text/plain"});
  // The size the filter's WebAssembly memory ended with, for the tests.
  save.dataset.memory = m.memory || "";
  if (text.size > 0) {
    saveUrl = URL.createObjectURL(text);
    save.href = saveUrl;
    save.download = textName(reading.name);
    save.setAttribute("aria-disabled", "false");
  }
  $("waiting").textContent = "";
  showRead(reading.size);
  showFigures(true);
  showPreview(true);
  const kept = text.size > 0;
  const before = endText(m);
  if (m.how === ENDING.DONE) {
    state.textContent = STATE_WORDS.DONE;
    // Said once, as a status: the state, what the file was and the figures.
    $("outcome").textContent = doneText($("input-note").textContent, $("figures").textContent,
      text.size > 0 ? save.download : "");
  } else if (m.how === ENDING.CHOOSE) {
    state.textContent = STATE_WORDS.CHOOSE;
    $("figures").textContent = "";
    $("preview-title").textContent = previewTitle(0, 0, false);
    $("outcome").textContent = chooseText($("disc-text").textContent);
    $("entry").focus();
  } else if (before) {
    state.textContent = STATE_WORDS.STOPPED;
    $("figures").textContent = "";
    $("preview-title").textContent = previewTitle(0, 0, false);
    $("message").textContent = before;
  } else if (m.how === ENDING.CANCELLED) {
    state.textContent = STATE_WORDS.CANCELLED;
    $("message").textContent = cancelledText(totals.read, kept);
  } else if (m.how === ENDING.CHANGED) {
    state.textContent = STATE_WORDS.CHANGED;
    $("message").textContent = changedText(totals.read);
  } else {
    state.textContent = STATE_WORDS.STOPPED;
    $("message").textContent = m.how === ENDING.STOPPED ? readStoppedText(totals.read) :
      m.how === ENDING.DAMAGED ? damagedText(m.name, totals.read) :
      m.how === ENDING.MEMORY ? memoryText(totals.read, kept) : failedText(totals.read, m.message, kept);
  }
}

input.addEventListener("change", () => {
  if (input.files.length > 0)
    start([...input.files]);
});
$("entry").addEventListener("change", () => {
  if (chosenFiles && $("entry").value !== "")
    pickEntry(Number($("entry").value));
});
$("entry-filter").addEventListener("input", () => {
  if (listing)
    showEntries();
});
cancel.addEventListener("click", () => {
  if (!worker)
    return;
  // Before its reading starts the worker is listing, in one call that no
  // message reaches: it is ended instead, with nothing read to keep.
  if (readingStarted) {
    worker.postMessage({type: MESSAGE.CANCEL});
  } else {
    worker.terminate();
    worker = null;
    listing = null;
    $("disc").hidden = true;
    finish({type: MESSAGE.END, how: ENDING.CANCELLED});
  }
});
// The link is a button to keyboard users too: Space saves as Enter does.
save.addEventListener("keydown", (event) => {
  if (event.key === " " && save.href) {
    event.preventDefault();
    save.click();
  }
});

const zone = document.body;
zone.addEventListener("dragover", (event) => {
  event.preventDefault();
  $("drop-zone").classList.add("dragging");
});
zone.addEventListener("dragleave", () => $("drop-zone").classList.remove("dragging"));
zone.addEventListener("drop", (event) => {
  event.preventDefault();
  $("drop-zone").classList.remove("dragging");
  const files = event.dataTransfer && event.dataTransfer.files;
  if (files && files.length > 0)
    start([...files]);
});
