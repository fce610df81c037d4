#!/usr/bin/env python3
"""Times velkor whole-process on the benchmark workloads, beside z80dasm.

Builds the release binary, writes the workloads (bench/write_workloads.cpp)
into a temporary folder and runs every program there several times, side by
side. Prints the median wall time of each, the ratios against the targets,
the peak resident memory and, for W1, W1H and W2, the instructions per input
byte that callgrind counts (repeatable where wall times are noisy). W5 and W5T
are a game of about 3 KB (examples/delve.asm, assembled here by velkor-asm,
which needs binutils-z80) listed plain and with --trace: callgrind counts
their instructions, since the trace costs most on real programs. The 16 MiB
image W3 is also timed against GNU objdump for the Z80, and W1's instruction
count against z80dasm's. W1H is W1 with its page (--html), W3V the 16 MiB
image with all three views, W1V the 64 KiB random image with them (its
instructions against W1's), W1M W1T with a map of a million names at one
address (its cost beyond W1T, which a quadratic reader would make minutes), W3SL and W3SO the 1 MiB image in the L and O
layouts (their instructions against W3S's). W3- writes W3's listing on
standard output (fileout -): its peak memory is the figure. The floor
(bench/floor.cpp: the same items by 256-entry length tables, as many output
bytes, one line per item, in 64 KiB blocks) runs beside velkor on W1, W3S and W3: velkor's ratio to it, in wall
time and on W3S in instructions, is what velkor costs beyond decoding and
writing. Every run writes fresh output files (see remove_outputs).

  bench/run.py                 full run (z80dasm -l alone takes ~15 s a run)
  bench/run.py --smoke         one run each, no z80dasm -l, no W3 nor W3V (W3- on W3S): checks
                               that it works
  bench/run.py --build-dir DIR use (and build) another build folder
  bench/run.py --velkor PATH   time another velkor binary (an older build, say)
"""

import argparse
import os
import pty
import re
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
Z80DASM = "/usr/bin/z80dasm"
OBJDUMP = "z80-unknown-coff-objdump"
GNU_TIME = "/usr/bin/time"


def build(build_dir):
    subprocess.run(["cmake", "-S", ROOT, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release",
                    "-DVELKOR_BENCH=ON"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build_dir, "-j", str(os.cpu_count() or 2), "--target",
                    "velkor", "velkor_write_workloads", "velkor-asm", "velkor_floor"], check=True,
                   stdout=subprocess.DEVNULL)
    return (os.path.join(build_dir, "src", "velkor"),
            os.path.join(build_dir, "bench", "velkor_write_workloads"),
            os.path.join(build_dir, "tools", "velkor-asm"),
            os.path.join(build_dir, "bench", "velkor_floor"))


def read_manifest(folder):
    workloads = []
    with open(os.path.join(folder, "workloads.txt")) as manifest:
        for line in manifest:
            name, file_name, z80dasm, options = line.rstrip("\n").split("\t")
            workloads.append({"name": name, "file": file_name, "z80dasm": z80dasm == "1",
                              "options": options.split()})
    return workloads


OUTPUTS = ("OUT.ASM", "OUT.INC", "p.html", "g.dot", "m.map", "z.asm", "objdump.txt", "floor.asm")
# The workloads whose instructions callgrind counts (W3S is counted beside the
# floor); a smoke run leaves out the slower ones.
COUNTED = ("W1", "W1H", "W1V", "W2", "W3SL", "W3SO", "W5", "W5T")
SMOKE_UNCOUNTED = ("W2", "W3SL", "W3SO")
FLOOR_WORKLOADS = ("W1", "W3S", "W3")

GAME = os.path.join(ROOT, "examples", "delve.asm")
GAME_FILE = "W5.85S"


def add_game(assembler, folder, workloads):
    """W5 and W5T: the example game, plain and traced, when GNU as for the
    Z80 is there to assemble it."""
    if shutil.which("z80-unknown-coff-as") is None:
        print("W5, W5T skipped: binutils-z80 (z80-unknown-coff-as) is missing")
        return
    subprocess.run([assembler, "--85s", "-o", os.path.join(folder, GAME_FILE), GAME], check=True,
                   stdout=subprocess.DEVNULL)
    for name, options in (("W5", []), ("W5T", ["--trace"])):
        workloads.append({"name": name, "file": GAME_FILE, "z80dasm": False, "options": options})


def add_standard_output(workloads, smoke):
    """W3-: W3 with its listing on standard output (fileout -), which the
    run holds back until the include file is known; a smoke run takes W3S."""
    name, file_name = ("W3S-", "W3S.BIN") if smoke else ("W3-", "W3.BIN")
    workloads.append({"name": name, "file": file_name, "z80dasm": False, "options": ["/D"],
                      "output": "-"})


def remove_outputs(cwd):
    """Every run writes fresh files: the outputs of the run before are removed
    first (untimed), or truncating them could wait for their writeback."""
    for name in OUTPUTS:
        path = os.path.join(cwd, name)
        if os.path.exists(path):
            os.remove(path)


def run_once(argv, cwd):
    """Wall seconds of one run, its output discarded. A command given as a
    string runs through the shell (objdump writes its listing to stdout,
    which goes to a file as velkor's does)."""
    remove_outputs(cwd)
    start = time.perf_counter()
    code = subprocess.call(argv, cwd=cwd, stdin=subprocess.DEVNULL, shell=isinstance(argv, str),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    seconds = time.perf_counter() - start
    if code != 0:
        sys.exit(f"{' '.join(argv)} failed with {code}")
    return seconds


def peak_memory(argv, cwd):
    """Peak resident KiB of one run, by GNU time: the rusage of a child of this
    script would include the script's own memory, which survives the exec."""
    if not os.access(GNU_TIME, os.X_OK):
        return None
    report = os.path.join(cwd, "time.txt")
    subprocess.run([GNU_TIME, "-f", "%M", "-o", report] + argv, cwd=cwd, check=True,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(report) as f:
        return int(f.read().split()[-1])


def run_on_pty(argv, cwd):
    """Wall seconds of one run with stdin, stdout and stderr on a pseudo-terminal."""
    remove_outputs(cwd)
    master, slave = pty.openpty()
    start = time.perf_counter()
    proc = subprocess.Popen(argv, cwd=cwd, stdin=slave, stdout=slave, stderr=slave)
    os.close(slave)
    while True:  # drain what the program draws so that it never blocks
        ready, _, _ = select.select([master], [], [], 0.1)
        if ready:
            try:
                if not os.read(master, 65536):
                    break
            except OSError:  # EIO: the last writer closed the terminal
                break
        elif proc.poll() is not None:
            break
    proc.wait()
    seconds = time.perf_counter() - start
    os.close(master)
    if proc.returncode != 0:
        sys.exit(f"{' '.join(argv)} on a terminal failed with {proc.returncode}")
    return seconds


class Series:
    """The runs of one command: median time, peak memory."""

    def __init__(self):
        self.times = []
        self.rss = None
        self.instructions = None  # (velkor's, z80dasm's) for W1
        self.count = None  # velkor's instructions, where callgrind counted them

    def add(self, seconds):
        self.times.append(seconds)

    @property
    def median(self):
        return statistics.median(self.times)

    def ratio(self, other):
        """The median of velkor's time over the other's, run by run: each
        pair ran side by side, under the same load."""
        return statistics.median(mine / theirs for mine, theirs in zip(self.times, other.times))


def instructions(argv, cwd):
    """The instructions callgrind counts for the whole process."""
    result = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] +
                            argv, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            text=True, check=True)
    match = re.search(r"Collected\s*:\s*(\d+)", result.stderr)
    return int(match.group(1)) if match else None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build", "bench"))
    parser.add_argument("--runs", type=int, default=11)
    parser.add_argument("--velkor", help="time this velkor binary instead of the one built")
    parser.add_argument("--smoke", action="store_true",
                        help="one run each, no z80dasm -l, no W3: only checks that it runs")
    args = parser.parse_args()
    runs = 1 if args.smoke else args.runs
    velkor, writer, assembler, floor = build(os.path.abspath(args.build_dir))
    if args.velkor:
        velkor = os.path.abspath(args.velkor)
    have_z80dasm = os.access(Z80DASM, os.X_OK)
    have_objdump = shutil.which(OBJDUMP) is not None
    have_valgrind = shutil.which("valgrind") is not None

    with tempfile.TemporaryDirectory(prefix="velkor-bench-") as folder:
        subprocess.run([writer, folder], check=True)
        workloads = read_manifest(folder)
        add_game(assembler, folder, workloads)
        add_standard_output(workloads, args.smoke)
        rows = []
        if args.smoke:  # the 16 MiB image alone takes seconds
            workloads = [w for w in workloads if w["name"] not in ("W3", "W3V")]
        for w in workloads:
            size = os.path.getsize(os.path.join(folder, w["file"]))
            cmd = [velkor, w["file"], w.get("output", "OUT")] + w["options"]
            series = {"velkor": Series()}
            others = {}
            if w["z80dasm"] and have_z80dasm:
                others["z80dasm -g 0"] = [Z80DASM, "-g", "0", "-o", "z.asm", w["file"]]
                if not args.smoke:
                    others["z80dasm -l -g 0"] = [Z80DASM, "-l", "-g", "0", "-o", "z.asm", w["file"]]
            if w["name"] == "W3" and have_objdump:
                others["objdump -D"] = (f"{OBJDUMP} -D -b binary -m z80 {w['file']} "
                                        "> objdump.txt")
            if w["name"] in FLOOR_WORKLOADS:
                run_once(cmd, folder)  # the floor writes as many bytes as velkor's listing
                listing_size = os.path.getsize(os.path.join(folder, "OUT.ASM"))
                others["floor"] = [floor, w["file"], "floor.asm", str(listing_size)]
            for label in others:
                series[label] = Series()
            for i in range(runs):  # side by side, so that load changes hit both
                series["velkor"].add(run_once(cmd, folder))
                for label, other in others.items():
                    if (label.startswith("z80dasm -l") or label == "objdump -D") and i >= 3:
                        continue  # seconds a run: three runs are enough
                    series[label].add(run_once(other, folder))
            series["velkor"].rss = peak_memory(cmd, folder)
            per_byte = None
            counted = [n for n in COUNTED if not (args.smoke and n in SMOKE_UNCOUNTED)]
            if have_valgrind and w["name"] in counted:
                count = instructions(cmd, folder)
                series["velkor"].count = count
                per_byte = count / size if count else None
                if w["name"] == "W1" and have_z80dasm and count:
                    theirs = instructions(others["z80dasm -g 0"], folder)
                    if theirs:
                        series["velkor"].instructions = (count, theirs)
            if have_valgrind and w["name"] == "W3S":
                ours, theirs = instructions(cmd, folder), instructions(others["floor"], folder)
                series["velkor"].count = ours
                if ours and theirs:
                    series["velkor"].instructions = (ours, theirs)
            rows.append((w, size, series, per_byte))
            sys.stdout.write(".")
            sys.stdout.flush()
        print()
        report(rows)
        report_pty(workloads, velkor, folder, runs)


def report(rows):
    print(f"{'workload':<9} {'options':<10} {'bytes':>9} {'velkor ms':>10} {'peak KiB':>9} "
          f"{'instr/byte':>10}   comparison")
    medians = {}
    counts = {}
    for w, size, series, per_byte in rows:
        v = series["velkor"]
        medians[w["name"]] = v.median
        counts[w["name"]] = v.count
        ipb = f"{per_byte:10.0f}" if per_byte else f"{'':>10}"
        compare = []
        for label, s in series.items():
            if label != "velkor":
                compare.append(f"{label}: {s.median * 1000:.1f} ms, ratio {v.ratio(s):.4f}")
        rss = f"{v.rss:9d}" if v.rss else f"{'n/a':>9}"
        options = ([w["output"]] if "output" in w else []) + w["options"]
        print(f"{w['name']:<9} {' '.join(options):<10} {size:>9} {v.median * 1000:10.2f} "
              f"{rss} {ipb}   {'; '.join(compare)}")
        if w["name"] == "W3" and v.rss:
            print(f"W3 peak memory {v.rss / 1024:.1f} MiB, target at most 16 MiB")
        if w["name"] == "W3V" and v.rss:
            print(f"W3V peak memory {v.rss / 1024:.0f} MiB, target at most 64 MiB")
    if "W1" in medians and "W1T" in medians:
        print(f"W1T / W1 (--trace): {medians['W1T'] / medians['W1']:.2f}x the time, target at most 3x")
    if "W1M" in medians and "W1T" in medians:
        print(f"W1M - W1T (a map of a million names at one address): "
              f"{(medians['W1M'] - medians['W1T']) * 1000:.0f} ms")
    if counts.get("W1") and counts.get("W1H"):
        print(f"W1H / W1 (--html) instructions: {counts['W1H'] / counts['W1']:.2f}x, "
              "target at most 4x")
    if "W1" in medians and "W1H" in medians:
        print(f"W1H / W1 (--html): {medians['W1H'] / medians['W1']:.2f}x the time")
    if "W3" in medians and "W3S" in medians:
        ratio = medians["W3"] / medians["W3S"]
        print(f"W3 / W3S (16x the input): {ratio:.2f}x the time, target at most 18x")
    print("Ratios against the targets:")
    for numerator, denominator, what, target in (
            ("W5T", "W5", "--trace on delve", 2.5),
            ("W3SL", "W3S", "the L layout on 1 MiB", 1.3),
            ("W3SO", "W3S", "the O layout on 1 MiB", 1.3),
            ("W1V", "W1", "--html --graph --write-map on 64 KiB random", 3.0)):
        if counts.get(numerator) and counts.get(denominator):
            print(f"  {numerator} / {denominator} instructions ({what}): "
                  f"{counts[numerator] / 1e6:.2f} M / {counts[denominator] / 1e6:.2f} M = "
                  f"{counts[numerator] / counts[denominator]:.2f}x, target at most {target}x")
    for w, _, series, _ in rows:
        v = series["velkor"]
        if w["name"] == "W1" and v.instructions:
            ours, theirs = v.instructions
            print(f"  W1 instructions against z80dasm -g 0: {ours / 1e6:.2f} M / {theirs / 1e6:.2f} M"
                  f" = {ours / theirs:.4f}, target at most 0.055")
        if w["name"] == "W3S" and v.instructions:
            ours, theirs = v.instructions
            print(f"  W3S instructions against the floor: {ours / 1e6:.1f} M / {theirs / 1e6:.1f} M"
                  f" = {ours / theirs:.2f}x, target at most 1.8x")
        if w["name"] in ("W3-", "W3S-") and v.rss:
            print(f"  {w['name']} (fileout -, {size >> 20} MiB) peak memory: "
                  f"{v.rss / 1024:.1f} MiB, target at most 8 MiB")
        for name, label, target in (("W1", "z80dasm -g 0", 0.18), ("W1", "z80dasm -l -g 0", 0.01),
                                    ("W3", "objdump -D", 0.08), ("W3", "floor", None)):
            if w["name"] == name and label in series:
                ratio = v.ratio(series[label])
                goal = f", target at most {target}" if target is not None else ""
                print(f"  {name} wall time against {label}: {ratio:.4f}{goal}")


def report_pty(workloads, velkor, folder, runs):
    """Progress display and key poll on: the same run on a pseudo-terminal."""
    for w in workloads:
        if w["name"] != "W3S":
            continue
        cmd = [velkor, w["file"], "OUT"] + w["options"]
        redirected, on_pty = Series(), Series()
        for _ in range(runs):
            redirected.add(run_once(cmd, folder))
            on_pty.add(run_on_pty(cmd, folder))
        print(f"W3S on a pseudo-terminal: {on_pty.median * 1000:.1f} ms against "
              f"{redirected.median * 1000:.1f} ms redirected, ratio "
              f"{on_pty.median / redirected.median:.3f}, target at most 1.1")


if __name__ == "__main__":
    main()
