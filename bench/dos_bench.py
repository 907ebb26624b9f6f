#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Times MIRELDOX.COM and IOFLOOR.COM in DOSBox at fixed cycles.

For each file, one DOSBox run holds every round: in each, an empty run
(IOFLOOR.COM without a file, which ends at once), IOFLOOR.COM and
MIRELDOX.COM, in that order, each started by TIMER.COM, which counts the
emulated time it took, and by RUNERR.COM, which sends its error stream to
a file; standard output goes to a file.  At fixed cycles, emulated time
follows the cycles run, whatever the host's load.  A program's time is
its run's less the empty run's of the same round; the ratio is the
median of the per-round ratios, with their range.  MIRELDOX.COM's output
is checked against the Linux build's.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import tempfile

CONFIG = """[sdl]
output=surface
[dosbox]
machine=svga_s3
memsize=16
[cpu]
core=normal
cputype=386
cycles=fixed {cycles}
[dos]
xms=true
ems=false
umb=false
[mixer]
nosound=true
[speaker]
pcspeaker=false
[autoexec]
mount c "{dir}"
c:
call RUN.BAT
exit
"""

PROGRAMS = {
    "empty": "IOFLOOR.COM",
    "IOFLOOR": "IOFLOOR.COM A.ART",
    "MIRELDOX": "MIRELDOX.COM A.ART",
}
TIMER_HZ = 1193182


def run_rounds(dosbox, folder, rounds):
    """The emulated seconds of each program in each round."""
    batch = ["@ECHO OFF"]
    for r in range(rounds):
        for p, command in enumerate(PROGRAMS.values()):
            batch.append(f"TIMER T{r}_{p}.TXT RUNERR.COM E.ERR {command} > O{p}.OUT")
    with open(os.path.join(folder, "RUN.BAT"), "w", newline="\r\n") as file:
        file.write("\n".join(batch) + "\n")
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=folder)
    subprocess.run([dosbox, "-conf", os.path.join(folder, "dosbox.conf"), "-noconsole"],
                   env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=3600)
    times = {name: [] for name in PROGRAMS}
    for r in range(rounds):
        for p, name in enumerate(PROGRAMS):
            with open(os.path.join(folder, f"T{r}_{p}.TXT")) as file:
                times[name].append(int(file.read()) / TIMER_HZ)
    return times


def spread(values):
    return f"{min(values):.4f}-{max(values):.4f}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dosbox", required=True)
    parser.add_argument("--programs", required=True)
    parser.add_argument("--cycles", type=int, default=100000)
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--work", required=True)
    parser.add_argument("sizes", nargs="+")
    args = parser.parse_args()

    print(f"DOSBox core=normal cycles=fixed {args.cycles}, {args.rounds} rounds, emulated time")
    print(f"{'file':>6} {'program':>9} {'median s':>9} {'spread s':>15} {'cycles/byte':>12}"
          f" {'x IOFLOOR':>20}")
    for size in args.sizes:
        article = os.path.join(args.work, f"article-{size}.art")
        expected = os.path.join(args.work, f"article-{size}.txt")
        file_size = os.path.getsize(article)
        folder = tempfile.mkdtemp(prefix="quorvel-dos-bench-")
        for program in ("MIRELDOX.COM", "IOFLOOR.COM", "RUNERR.COM", "TIMER.COM"):
            shutil.copy(os.path.join(args.programs, program), folder)
        shutil.copy(article, os.path.join(folder, "A.ART"))
        with open(os.path.join(folder, "dosbox.conf"), "w") as config:
            config.write(CONFIG.format(cycles=args.cycles, dir=folder))
        times = run_rounds(args.dosbox, folder, args.rounds)
        with open(os.path.join(folder, "O2.OUT"), "rb") as got, open(expected, "rb") as want:
            if got.read() != want.read():
                raise SystemExit(f"MIRELDOX.COM's output differs on {article}")
        own = {name: [t - e for t, e in zip(times[name], times["empty"])]
               for name in ("IOFLOOR", "MIRELDOX")}
        print(f"{size:>6} {'empty':>9} {statistics.median(times['empty']):9.4f}"
              f" {spread(times['empty']):>15}")
        ratios = [m / f for m, f in zip(own["MIRELDOX"], own["IOFLOOR"])]
        for name in ("IOFLOOR", "MIRELDOX"):
            seconds = statistics.median(own[name])
            per_byte = seconds * args.cycles * 1000 / file_size
            ratio = (f"{statistics.median(ratios):.2f} [{min(ratios):.2f}-{max(ratios):.2f}]"
                     if name == "MIRELDOX" else "1.00")
            print(f"{size:>6} {name:>9} {seconds:9.4f} {spread(own[name]):>15} {per_byte:12.1f}"
                  f" {ratio:>20}")
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
