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
const workerUrl = URL.createObjectURL(new Blob(
  [$("filter-" + scan).textContent, $("worker-code").textContent], {type: "text/javascript"}));

let worker = null;
let parts = [];
let totals = null;
let previewLines = [];
let saveUrl = null;
// How far the file had been read when a wait for it began.
let waitingAt = Infinity;

function showFigures(finished) {
  const figures = $("figures");
  figures.textContent = totals.read === 0 && !finished ? "" : figuresText(totals);
  // The counts as numbers, for the tests.
  figures.dataset.records = totals.records;
  figures.dataset.lines = totals.lines;
  figures.dataset.count = totals.count || "-";
}

function showRead(size) {
  progress.max = Math.max(size, 1);
  progress.value = size === 0 ? progress.max : totals.read;
  $("bytes").textContent = number(totals.read) + " of " + number(size) + " bytes read";
}

function showPreview(finished) {
  $("preview").textContent = previewLines.join("\n");
  $("preview-title").textContent = previewTitle(previewLines.length, totals.lines, finished);
}

// The file being read: an article file, or one inside a disc image.
let reading = null;

function showDisc(file, m) {
  const entry = $("entry");
  entry.replaceChildren();
  if (m.chosen < 0) {
    const ask = new Option("Choose one of the " + number(m.files.length) + " article files", "");
    ask.disabled = true;
    entry.append(ask);
  }
  m.files.forEach((f, i) => entry.append(new Option(f.name + " (" + number(f.size) + " bytes)", String(i))));
  entry.value = m.chosen < 0 ? "" : String(m.chosen);
  entry.disabled = m.files.length < 2;
  $("disc").hidden = false;
  if (m.chosen >= 0)
    reading = {name: m.files[m.chosen].name, size: m.files[m.chosen].size};
}

function start(file, entry) {
  if (worker)
    worker.terminate();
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
  if (entry === undefined)
    $("disc").hidden = true;
  reading = {name: file.name, size: file.size};
  state.textContent = "reading";
  cancel.disabled = false;
  showRead(file.size);
  showFigures(false);
  showPreview(false);

  const run = new Worker(workerUrl);
  worker = run;
  run.onmessage = (event) => {
    if (run !== worker)
      return;
    const m = event.data;
    if (m.type === "part") {
      parts.push(m.blob);
    } else if (m.type === "disc") {
      showDisc(file, m);
      showRead(reading.size);
    } else if (m.type === "preview") {
      previewLines = m.lines;
      showPreview(false);
    } else if (m.type === "progress") {
      totals = m;
      if (m.read > waitingAt)
        $("waiting").textContent = "";
      showRead(reading.size);
      showFigures(false);
      showPreview(false);
    } else if (m.type === "note") {
      $("note").textContent = "The first MiB holds no 0x01 separator: this does not look like an " +
        "article file. It is read to the end all the same.";
    } else if (m.type === "waiting") {
      $("waiting").textContent = "The file gives its bytes slowly: waiting for it after " +
        number(m.read) + " bytes. Cancel stops here and keeps the text finished so far.";
      waitingAt = m.read;
    } else if (m.type === "end") {
      finish(file, m);
    }
  };
  run.onerror = (event) => {
    event.preventDefault();
    if (run === worker)
      finish(file, {type: "end", how: "failed", message: event.message || "the worker failed"});
  };
  run.postMessage({type: "start", file: file, entry: entry});
}

function finish(file, m) {
  worker.terminate();
  worker = null;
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
  const kept = text.size > 0 ? " The text of the records finished so far is kept." : "";
  if (m.how === "done") {
    state.textContent = "done";
  } else if (m.how === "choose") {
    state.textContent = "choose an article file";
    $("figures").textContent = "";
    $("preview-title").textContent = "First lines";
    $("entry").focus();
  } else if (m.how === "no-articles" || m.how === "refused") {
    state.textContent = "stopped";
    $("figures").textContent = "";
    $("preview-title").textContent = "First lines";
    $("message").textContent = m.how === "refused" ? "This disc image cannot be read. " + m.message :
      "This disc image holds no file whose name ends in .ART.";
  } else if (m.how === "cancelled") {
    state.textContent = "cancelled";
    $("message").textContent = "Cancelled after " + number(totals.read) + " bytes." + kept;
  } else {
    state.textContent = "stopped";
    $("message").textContent = m.how === "stopped" ? readStoppedText(totals.read) :
      m.how === "memory" ? "There was not enough memory to go on after " + number(totals.read) +
        " bytes." + kept :
      "The page failed after " + number(totals.read) + " bytes (" + m.message + ")." + kept;
  }
}

let chosenFile = null;
input.addEventListener("change", () => {
  if (input.files.length > 0)
    start(chosenFile = input.files[0]);
});
$("entry").addEventListener("change", () => {
  if (chosenFile && $("entry").value !== "")
    start(chosenFile, Number($("entry").value));
});
cancel.addEventListener("click", () => {
  if (worker)
    worker.postMessage({type: "cancel"});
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
    start(chosenFile = files[0]);
});
