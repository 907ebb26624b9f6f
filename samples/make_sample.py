#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes SAMPLE.ART, a small made-up article file, and SAMPLE.TXT, the text
MIRELDOX must give for it.

Each record holds a skip-marked header field, a headline and body lines with
CR LF, and ends with a closing line that MIRELDOX keeps.  Some closing lines
carry double-byte text (bytes 0x80-0xFF) that vanishes from the output; some
records end with a line end or a single character and give no line."""

import random
from pathlib import Path

PLACES = ["Harbour district", "North valley", "City hall", "The old mill", "Riverside",
          "Station square", "Hill road", "East market"]
EVENTS = ["council votes on new bridge", "library reopens after repairs",
          "spring fair draws record crowds", "ferry timetable changes",
          "school choir wins regional prize", "storm closes coastal road",
          "bakery celebrates fifty years", "new bus line opens"]
DOUBLE_BYTE = [b"\x93\x8c\x8b\x9e", b"\x90\x56\x95\xb7", b"\x8b\x4c\x8e\x96", b"\xff\xfe"]


def main():
    rng = random.Random(19970817)
    article = bytearray(b"QUORVEL ARCHIVE DISC 1\r\n")  # before the first separator: dropped
    expected = []
    article += b"\x01"
    for number in range(1, 37):
        place, event = rng.choice(PLACES), rng.choice(EVENTS)
        record = bytearray()
        record += b"\x07No.%04d 1997-%02d-%02d\r\n" % (number, rng.randint(1, 12), rng.randint(1, 28))
        record += ("%s: %s\r\n" % (place, event)).encode()
        for line in range(rng.randint(1, 3)):
            record += ("  Body line %d of article %d, kept only in the archive.\r\n" % (line + 1, number)).encode()
        kind = number % 6
        if kind == 0:
            record += b"Page %d\r\n" % number  # ends with a line end: no final run
        elif kind == 3:
            record += b"-- %d\r\nx" % number  # final run of one character: not written
        else:
            if kind == 4:
                closing = b"Reported from %s (%s) by the desk." % (place.encode(), rng.choice(DOUBLE_BYTE))
            else:
                closing = b"(c) Quorvel 1997, article %d, %s." % (number, place.lower().encode())
            if kind == 5:
                # A double-byte word inside the line joins the text around it.
                closing = closing.replace(b"article", b"art" + rng.choice(DOUBLE_BYTE) + b"icle")
            record += closing
            expected.append(bytes(b for b in closing if b < 0x80))
        article += record + b"\x01"
    article += b"END OF DISC\r\n"  # after the last separator: dropped

    here = Path(__file__).resolve().parent
    (here / "SAMPLE.ART").write_bytes(bytes(article))
    (here / "SAMPLE.TXT").write_bytes(b"".join(line + b"\r\n" for line in expected))


if __name__ == "__main__":
    main()
