#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Times MIRELDOX.COM and IOFLOOR.COM in DOSBox at fixed cycles.

Each round runs, for each file, DOSBox three times: with an empty batch
(its own start and end), with IOFLOOR.COM and with MIRELDOX.COM, each
with its error stream sent to a file by RUNERR.COM and standard output to
a file.  At fixed cycles DOSBox runs at a set pace of emulated cycles, so
the host's wall time less the empty run's is the program's emulated time.
The ratio is the median of the per-round ratios, with their range; the
output of each MIRELDOX.COM run is checked against the Linux build's.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import tempfile
import time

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

COMMANDS = {
    "empty": "REM",
    "IOFLOOR": "RUNERR E.ERR IOFLOOR.COM A.ART > O.OUT",
    "MIRELDOX": "RUNERR E.ERR MIRELDOX.COM A.ART > O.OUT",
}


def run_dosbox(dosbox, folder, command):
    with open(os.path.join(folder, "RUN.BAT"), "w", newline="\r\n") as batch:
        batch.write("@ECHO OFF\n" + command + "\n")
    for name in ("O.OUT", "E.ERR"):
        if os.path.exists(os.path.join(folder, name)):
            os.unlink(os.path.join(folder, name))
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=folder)
    start = time.monotonic()
    subprocess.run([dosbox, "-conf", os.path.join(folder, "dosbox.conf"), "-noconsole"],
                   env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=600)
    return time.monotonic() - start


def spread(values):
    return f"{min(values):.3f}-{max(values):.3f}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dosbox", required=True)
    parser.add_argument("--programs", required=True)
    parser.add_argument("--cycles", type=int, default=100000)
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--work", required=True)
    parser.add_argument("sizes", nargs="+")
    args = parser.parse_args()

    print(f"DOSBox core=normal cycles=fixed {args.cycles}, {args.rounds} rounds")
    print(f"{'file':>6} {'program':>9} {'median s':>9} {'spread s':>13} {'cycles/byte':>12}"
          f" {'x IOFLOOR':>20}")
    for size in args.sizes:
        article = os.path.join(args.work, f"article-{size}.art")
        expected = os.path.join(args.work, f"article-{size}.txt")
        file_size = os.path.getsize(article)
        folder = tempfile.mkdtemp(prefix="quorvel-dos-bench-")
        for program in ("MIRELDOX.COM", "IOFLOOR.COM", "RUNERR.COM"):
            shutil.copy(os.path.join(args.programs, program), folder)
        shutil.copy(article, os.path.join(folder, "A.ART"))
        with open(os.path.join(folder, "dosbox.conf"), "w") as config:
            config.write(CONFIG.format(cycles=args.cycles, dir=folder))
        times = {name: [] for name in COMMANDS}
        for _ in range(args.rounds):
            for name, command in COMMANDS.items():
                times[name].append(run_dosbox(args.dosbox, folder, command))
                if name == "MIRELDOX":
                    with open(os.path.join(folder, "O.OUT"), "rb") as got, open(expected, "rb") as want:
                        if got.read() != want.read():
                            raise SystemExit(f"MIRELDOX.COM's output differs on {article}")
        own = {name: [t - e for t, e in zip(times[name], times["empty"])]
               for name in ("IOFLOOR", "MIRELDOX")}
        print(f"{size:>6} {'empty':>9} {statistics.median(times['empty']):9.3f}"
              f" {spread(times['empty']):>13}")
        ratios = [m / f for m, f in zip(own["MIRELDOX"], own["IOFLOOR"])]
        for name in ("IOFLOOR", "MIRELDOX"):
            seconds = statistics.median(own[name])
            per_byte = seconds * args.cycles * 1000 / file_size
            ratio = (f"{statistics.median(ratios):.2f} [{min(ratios):.2f}-{max(ratios):.2f}]"
                     if name == "MIRELDOX" else "1.00")
            print(f"{size:>6} {name:>9} {seconds:9.3f} {spread(own[name]):>13} {per_byte:12.1f} {ratio:>20}")
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
