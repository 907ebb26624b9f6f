// SPDX-License-Identifier: MIT
// What the page says about a run, in words: pure functions of the worker's
// totals, shared by the page and its tests under Node.
"use strict";

const number = (n) => n.toLocaleString("en-US");
const plural = (n, one, many) => number(n) + " " + (n === 1 ? one : many);

// The counts of a run: its records (the separators after the first, which
// is what MIRELDOX's progress lines count) and how many of them held text
// of 2 or more characters, each of which became a line.
function figuresText(totals) {
  if (totals.records === 0)
    return "No records: the file holds fewer than two 0x01 separators.";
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
  return words + ". MIRELDOX's last count would read " + totals.count +
    ": the byte at which the last record ended, counted from 1 (modulo 2^32).";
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

if (typeof module !== "undefined")
  module.exports = {number, figuresText, previewTitle, textName, readStoppedText};
