// SPDX-License-Identifier: MIT
// What the page says about a run, in words: pure functions of the worker's
// totals and messages, shared by the page and its tests under Node; and
// the names of those messages, which the worker shares too.
"use strict";

// The messages between the page and its worker, how a run ends, and what
// the worker says a file is: named once, here, for both (the page puts
// this text before the worker's when it makes the worker).
const MESSAGE = Object.freeze({
  START: "start", PICK: "pick", CANCEL: "cancel", INPUT: "input", LISTING: "listing", DISC: "disc",
  CHOSEN: "chosen", READING: "reading", PROGRESS: "progress", PREVIEW: "preview", PART: "part",
  NOTE: "note", WAITING: "waiting", END: "end", WANT: "want", SLICE: "slice"
});
const ENDING = Object.freeze({
  DONE: "done", CANCELLED: "cancelled", STOPPED: "stopped", CHANGED: "changed", DAMAGED: "damaged",
  MEMORY: "memory", FAILED: "failed", CHOOSE: "choose", UNREADABLE: "unreadable", NO_FILES: "no-files",
  CONTAINER: "container", SHEET_ALONE: "sheet-alone", SHEET_REFUSED: "sheet-refused",
  OUT_OF_REACH: "out-of-reach"
});
// What the disc reader's web_disc_open returns short of a count of files
// (disc_web.cpp names the same numbers).
const OPENED = Object.freeze({NOT_AN_IMAGE: -1, REFUSED: -2});
const INPUT = Object.freeze({
  NOT_AN_IMAGE: "not-an-image", REFUSED: "refused", FIRST_ONLY: "first-only", NO_SEPARATOR: "no-separator"
});

// The one word or two beside the bar that say where a run stands.
const STATE_WORDS = Object.freeze({
  READING: "reading", DONE: "done", CHOOSE: "choose an article file", STOPPED: "stopped",
  CANCELLED: "cancelled", CHANGED: "changed",
});
// What a failure of the worker itself says when the browser gives no words.
const WORKER_FAILED = "the worker failed";

const number = (n) => n.toLocaleString("en-US");
const plural = (n, one, many) => number(n) + " " + (n === 1 ? one : many);

// How a sentence about a sheet names it, at its start.
const THE_SHEET = Object.freeze({cue: "The cue sheet", ccd: "The CloneCD control file",
  mds: "The Alcohol descriptor (.mds)", nrg: "The Nero image"});
const quoted = (path) => "\u201c" + path + "\u201d";
const folderWords = (path) => (path ? "the folder " + quoted(path) : "the top folder");

// Why the disc-image reader left something out, cannot read a file, or
// refuses an image or a sheet: a sentence for each reason it gives, by
// the reason's name (disc_reason.cpp names them).  r is the reason: its
// path, other (a second folder), text, number and value; s names the
// sheet, for a sheet's reasons.
const REASON_WORDS = Object.freeze({
  "file-past-end": () => "The file lies past the end of the image: the image is cut short or damaged.",
  "file-over-descriptors": () => "The file's bytes overlap the part of the image that describes the disc " +
    "(its volume descriptors): the image is damaged.",
  "file-larger-than-image": () => "The file is said to be larger than the whole image: the image is damaged.",
  "file-pieces-overlap": () => "The file's pieces overlap each other: the image is damaged.",
  "file-lacks-last-piece": () => "The file's last piece is missing: the image is damaged.",
  "file-unknown-compression": (r) => "The file is compressed in a way this page does not know (" +
    quoted(r.text) + ").",
  "file-compression-damaged": () => "The file is stored compressed, and its compressed bytes are damaged.",
  "read-failed": () => "The image could not be read: it may have changed or gone.",
  "write-failed": () => "The bytes could not be written.",
  "no-such-file": () => "There is no such file in the image.",
  "folder-loops": (r) => "The image is damaged: " + folderWords(r.path) + " leads back to a folder above it, " +
    "and was left out.",
  "folder-shares-blocks": (r) => "The image is damaged: " + folderWords(r.path) + " holds the same bytes as " +
    folderWords(r.other) + ", and was left out.",
  "folder-past-end": (r) => "The image is cut short or damaged: " + folderWords(r.path) +
    " lies past its end, and was left out.",
  "folder-has-no-self": (r) => "The image is damaged: " + folderWords(r.path) +
    " does not start as a folder does, and was left out.",
  "folder-too-deep": (r) => "The folder " + quoted(r.path) + " lies more than " + number(r.number) +
    " folders deep, and was left out.",
  "folders-too-large": (r) => "The image is damaged: its folders add up to more than the whole image; " +
    folderWords(r.path) + " and the folders after it were left out.",
  "record-name-too-long": (r) => "The image is damaged: an entry in " + folderWords(r.path) +
    " has a name longer than itself, and was left out.",
  "record-does-not-fit": (r) => "The image is damaged: an entry in " + folderWords(r.path) +
    " does not fit where it is stored; the entries after it there were left out.",
  "record-has-no-name": (r) => "An entry in " + folderWords(r.path) + " has no usable name, and was left out.",
  "rock-ridge-name-lost": (r) => "The long name of " + quoted(r.path) + " could not be read whole; " +
    "its short name is shown instead.",
  "too-many-files": () => "The image lists more files than this page can hold; the rest were left out.",
  "more-left-out": () => "More of the image was left out than is listed here.",
  "no-primary-descriptor": () => "The image lacks the description of the disc that every CD-ROM carries " +
    "(its primary volume descriptor), or it cannot be read.",
  "block-size-unread": (r) => "The image's blocks are " + number(r.number) + " bytes long; this page reads " +
    "only the 2,048-byte blocks of CD-ROMs.",
  "root-past-end": () => "The image is cut short or damaged: its top folder lies past its end.",
  "sheet-line-earlier-session": (r, s) => s + "'s line " + r.number + " goes back to an earlier session.",
  "sheet-line-names-no-file": (r, s) => s + "'s line " + r.number + " names no file.",
  "sheet-line-track-before-file": (r, s) => s + "'s line " + r.number + " starts a track before any FILE line.",
  "sheet-line-unknown-track": (r, s) => s + "'s line " + r.number + " is a kind of TRACK this page does not know.",
  "sheet-line-index-before-track": (r, s) => s + "'s line " + r.number + " comes before any TRACK line.",
  "sheet-line-unknown-index": (r, s) => s + "'s line " + r.number + " is a kind of INDEX this page does not know.",
  "sheet-line-no-time": (r, s) => s + "'s line " + r.number + " gives no time of the form mm:ss:ff " +
    "(minutes, seconds, frames).",
  "sheet-track-no-index": (r, s) => s + "'s track " + r.number + " has no INDEX 01, or one before its INDEX 00.",
  "sheet-track-before-previous": (r, s) => s + "'s track " + r.number + " starts before the track before it.",
  "sheet-track-not-binary": (r, s) => s + "'s track " + r.number + " is data in a file that is not BINARY, " +
    "which this page cannot read.",
  "sheet-track-mode2-form2": (r, s) => s + "'s track " + r.number + " is of a kind (mode 2 form 2) that " +
    "holds no files.",
  "sheet-track-file-unnamed": (r, s) => s + "'s track " + r.number + " is in a file that has no name.",
  "sheet-track-unknown-mode": (r, s) => s + "'s track " + r.number + " is of a kind (mode " + r.value +
    ") this page does not know.",
  "sheet-track-sector-size": (r, s) => s + "'s track " + r.number + " has sectors of " + number(r.value) +
    " bytes, which this page cannot read.",
  "sheet-track-ends-before-start": (r, s) => s + "'s track " + r.number + " ends before it starts.",
  "sheet-tracks-scrambled": (r, s) => s + " says its data tracks are stored scrambled, as they lie on the " +
    "disc, which this page cannot read.",
  "sheet-no-tracks": (r, s) => s + " lists no tracks.",
  "sheet-only-audio": (r, s) => s + " lists only audio tracks, and no track of files.",
  "sheet-block-out-of-range": (r, s) => s + " puts its track of files at a place no disc has.",
  "sheet-cut-short": (r, s) => s + " is cut short.",
  "sheet-sessions-past-end": (r, s) => s + " is cut short or damaged: its sessions lie past its end.",
  "sheet-tracks-past-end": (r, s) => s + " is cut short or damaged: its tracks lie past its end.",
  "sheet-chunks-past-end": (r, s) => s + "'s description of its tracks is damaged: it runs past its end.",
  "sheet-dao-cut-short": (r, s) => s + "'s description of its tracks is cut short.",
  "sheet-track-past-chain": (r, s) => s + "'s track of files lies past the end of its tracks.",
  "sheet-unreadable": (r, s) => s + " could not be read.",
  "compressed-container": (r) => "The file is a compressed " + r.text + " image, which this page cannot read.",
});

// The reason in words; sheet is the sheet's kind (SHEET_WORDS's keys),
// for a sheet's reasons.
function reasonText(reason, sheet) {
  const words = reason && REASON_WORDS[reason.code];
  if (!words)
    return "The disc reader gave a reason this page has no words for (" + (reason ? reason.code : "none") + ").";
  return words(reason, THE_SHEET[sheet] || "The sheet");
}

// A note of the listing in words: a file's reason names the file.
function noteText(reason) {
  return reason && reason.code && reason.code.startsWith("file-") ?
    "The file " + quoted(reason.path) + " cannot be read: " + reasonText(reason) : reasonText(reason);
}

// The counts of a run: its records (the separators after the first, which
// is what MIRELDOX's progress lines count) and how many of them held text
// of 2 or more characters, each of which became a line.
function figuresText(totals) {
  if (totals.records === 0)
    return "No records: an article file is a run of records, each ending in a separator byte (0x01, " +
      "where MIRELDOX cuts one record from the next), and this file holds fewer than two of them, " +
      "so it has no text to give.";
  let words;
  if (totals.records === 1)
    words = "1 record, which held " + (totals.lines === 1 ? "" : "no ") + "text of 2 or more characters";
  else if (totals.lines === 0)
    words = number(totals.records) + " records; none of them held text of 2 or more characters";
  else
    words = number(totals.records) + " records; " + number(totals.lines) +
      " of them held text of 2 or more characters";
  if (totals.lines > 0)
    words += ", saved as " + plural(totals.lines, "line", "lines") + " (" +
      plural(totals.text, "byte", "bytes") + " of text)";
  // MIRELDOX's count wraps where a 32-bit number does, which only a file
  // of 4 GiB or more reaches.
  const wraps = totals.read > 0xffffffff ? " It goes up to 4,294,967,295 and then starts again from 0, " +
    "as the program's does, so for a file this large it is less than the bytes read." : "";
  return words + ". MIRELDOX's last count would read " + totals.count +
    ": the number of bytes from the start of the file to the end of the last record." + wraps;
}

// The heading over the preview of the first lines.
function previewTitle(shown, total, finished) {
  if (total === 0)
    return finished ? "No lines" : "First lines";
  const so = finished ? "" : " so far";
  if (shown === total)
    return (total === 1 ? "The one line" : "All " + number(total) + " lines") + so;
  return "First " + number(shown) + " of " + number(total) + " lines" + so;
}

// ARTICLES.ART -> ARTICLES.TXT; a lower-case name gets .txt.  Only the last
// part of a path inside a disc image counts.
function textName(name) {
  const base = name.slice(name.lastIndexOf("/") + 1);
  const dot = base.lastIndexOf(".");
  const stem = dot > 0 ? base.slice(0, dot) : base;
  return stem + (/[a-z]/.test(stem) && !/[A-Z]/.test(stem) ? ".txt" : ".TXT");
}

// Why a read stopped, for a person: the file changed under the page, or
// the browser could no longer read it.
function readStoppedText(offset) {
  return "The file changed or could not be read further after " + number(offset) +
    " bytes; the text of the records finished so far is kept.";
}

// The file read is no longer the one chosen: its size or time changed, or
// the browser will not read it as it was.
function changedText(offset) {
  return "The file changed while it was read, after " + number(offset) +
    " bytes; the text of the records finished before is kept.";
}

// What a file is, when the page reads it otherwise than its name suggests.
function inputText(m) {
  if (m.what === INPUT.NOT_AN_IMAGE)
    return m.sheet ? "The file the sheet names, " + m.name + ", is not a disc image: it is read as an article file."
      : "This file is not a disc image: it is read as an article file, as MIRELDOX reads it.";
  if (m.what === INPUT.REFUSED)
    return "The disc image is refused: " + reasonText(m.reason) + " The file is read as an article file instead, " +
      "as MIRELDOX would read it.";
  if (m.what === INPUT.FIRST_ONLY)
    return "Only " + m.name + " is read: none of the files chosen is a sheet that names another, and " +
      plural(m.others, "other file is", "other files are") + " left alone.";
  return "";
}

const SHEET_WORDS = {cue: "a cue sheet", ccd: "a CloneCD control file", mds: "an Alcohol descriptor",
  nrg: "a Nero image"};

// Why a run ended before reading anything, for the endings that are not
// of a read.
function endText(m) {
  if (m.how === ENDING.NO_FILES)
    return "This disc image holds no files.";
  if (m.how === ENDING.UNREADABLE)
    return m.name + " cannot be read out of the image: " + reasonText(m.reason);
  if (m.how === ENDING.CONTAINER)
    return "This is a " + m.container + " file, a compressed container of a disc image, which this page does " +
      "not read. Convert it to an image (.iso, or .bin with its .cue) first.";
  if (m.how === ENDING.SHEET_ALONE) {
    const what = SHEET_WORDS[m.sheet];
    return "This is " + what + ". Choose it together with " + m.dataFile + ".";
  }
  if (m.how === ENDING.SHEET_REFUSED)
    return m.name + " is " + SHEET_WORDS[m.sheet] + " that leads to no track of files: " +
      reasonText(m.reason, m.sheet);
  if (m.how === ENDING.OUT_OF_REACH)
    return outOfReachText(m);
  return "";
}

// The disc reader needed more of a file than the page hands it where the
// worker cannot read the file itself (WebKit with the page opened from a
// file): the page gives it slices, up to a bound.
function outOfReachText(m) {
  return m.name + " cannot be read as a disc image here: this browser lets the page's worker read no file " +
    "itself when the page is opened from a file (file://), so the page hands the disc reader pieces of it, " +
    "at most " + number(m.limit / (1 << 20)) + " MiB in at most " + plural(m.runs, "round", "rounds") +
    ", and this image needs more. Open the page from a web server, or in another browser, to read it.";
}

// The sentence above the files a disc image offers.
function discText(m) {
  if (m.all && m.files.length === 1)
    return "The one file in this disc image is not named .ART; an archive may name its article file " +
      "otherwise: choose it to read it as one.";
  if (m.all)
    return "None of the " + number(m.files.length) + " files in this disc image is named .ART; an archive " +
      "may name its article file otherwise: choose the one to read.";
  return m.files.length === 1 ? "This disc image holds one article file, " + entryText(m.files[0]) + "." :
    "This disc image holds " + number(m.files.length) + " article files.";
}

// Over what the disc-image reader noted: what it left out of its
// listing, or could not read, and why.
function notesTitle(count) {
  return "Noted while listing the image (" + plural(count, "note", "notes") + "):";
}

function damagedText(name, offset) {
  return "The compressed bytes of " + name + " are damaged after " + number(offset) +
    " bytes; the text of the records finished before is kept.";
}

// One option of the files a disc image offers.
function entryText(f) {
  return f.name + (f.unreadable ? " (cannot be read)" : " (" + number(f.size) + " bytes)");
}

// The line beside the bar.
function bytesReadText(read, size) {
  return number(read) + " of " + number(size) + " bytes read";
}

function listingText(name) {
  return "listing the files of " + name;
}

function emptyText() {
  return "The file is empty: there is nothing in it to read or save.";
}

function noSeparatorText() {
  return "The first megabyte of this file holds no separator byte (0x01), which ends every record " +
    "of an article file: it does not look like one. It is read to the end all the same.";
}

function waitingText(read) {
  return "The file gives its bytes slowly: waiting for it after " + number(read) +
    " bytes. Cancel stops here and keeps the text finished so far.";
}

// The first option of the list of files, which asks for a pick.
function askText(count, all) {
  return count === 1 ? "Choose the file" : "Choose one of the " + number(count) + (all ? " files" : " article files");
}

function shownText(shown, matching) {
  return "The first " + number(shown) + " of " + number(matching) +
    " names are listed; type part of a name to find the others.";
}

function moreNotesText(more) {
  return "and " + number(more) + " more.";
}

const KEPT = " The text of the records finished so far is kept.";

function cancelledText(read, kept) {
  return "Cancelled after " + number(read) + " bytes." + (kept ? KEPT : "");
}

function memoryText(read, kept) {
  return "There was not enough memory to go on after " + number(read) + " bytes." + (kept ? KEPT : "");
}

function failedText(read, message, kept) {
  return "The page failed after " + number(read) + " bytes (" + message + ")." + (kept ? KEPT : "");
}

// What a screen reader is told, once, when a run ends well: the page shows
// the same in its parts.
function doneText(inputNote, figures, saveName) {
  return ["Done.", inputNote, figures, saveName ? "Save text saves it as " + saveName + "." : ""]
    .filter(Boolean).join(" ");
}

function chooseText(discSentence) {
  return ["Choose an article file.", discSentence].filter(Boolean).join(" ");
}

if (typeof module !== "undefined")
  module.exports = {MESSAGE, ENDING, INPUT, OPENED, STATE_WORDS, WORKER_FAILED, REASON_WORDS, reasonText, noteText,
    number, figuresText, previewTitle, textName, readStoppedText, changedText, inputText, endText, outOfReachText,
    discText, notesTitle, damagedText, entryText, bytesReadText, listingText,
    emptyText, noSeparatorText, waitingText, askText, shownText, moreNotesText, cancelledText, memoryText,
    failedText, doneText, chooseText};
