#!/usr/bin/env python3
"""Instructions an idle program runs, counted with valgrind's callgrind.

usage: bench/callgrind_idle.py [--ready-file PATH --ready-text TEXT] [--warmup S] [--seconds S] -- COMMAND...

Runs COMMAND (offscreen) under callgrind with counting off; once it is ready (TEXT in
PATH, when given) and WARMUP more seconds have passed, counts for SECONDS and prints the
instructions of every thread and their sum.

On a shared or virtual machine an idle program's processor time scatters by tens of per
cent between runs of one binary, while the instructions it runs in the same number of
timer passes do not: with the wake-ups (counted exactly by the benches), they are what
an idle program's processor time is made of.
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from benchlib import has_text, wait_for


def control(*args):
    subprocess.run(["callgrind_control", *map(str, args)], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def instructions(command, cwd=None, env=None, ready=None, warmup=20.0, seconds=10.0):
    """Per-thread instruction counts of `seconds` of `command`, after it is ready and warmed up.

    ready: (path, text) that shows the program has started, or None.
    """
    if not shutil.which("valgrind") or not shutil.which("callgrind_control"):
        sys.exit("valgrind is needed (apt-get install valgrind)")
    out = tempfile.mkdtemp(prefix="callgrind-idle-")
    env = dict(env or os.environ, QT_QPA_PLATFORM="offscreen")
    proc = subprocess.Popen(["valgrind", "--tool=callgrind", "--instr-atstart=no", "--separate-threads=yes",
                             f"--callgrind-out-file={out}/cg.out", *command],
                            cwd=cwd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        if ready and not wait_for(lambda: has_text(*ready), 300, step=0.2):
            sys.exit(f"{command[0]} did not start under valgrind")
        time.sleep(warmup)
        if proc.poll() is not None:
            sys.exit(f"{command[0]} ended before it was counted")
        control("-i", "on", proc.pid)
        time.sleep(seconds)
        control("-d", proc.pid)
        # The dump is written by the program's own threads as they next run.
        wait_for(lambda: glob.glob(f"{out}/cg.out.1-*"), 60, step=0.2)
        time.sleep(1)
    finally:
        proc.kill()
        proc.wait()
    counts = []
    for path in sorted(glob.glob(f"{out}/cg.out.1-*")):
        with open(path) as f:
            m = re.search(r"^(?:summary|totals): (\d+)", f.read(), re.M)
        counts.append(int(m.group(1)) if m else 0)
    shutil.rmtree(out, ignore_errors=True)
    if not counts:
        sys.exit(f"callgrind wrote no counts for {command[0]}")
    return counts


def print_pages_header(program):
    """The table the idle benches print for every page's floor and console."""
    print("instructions in 10 s idle under callgrind, millions, all threads (the GUI thread's in brackets)")
    print(f"{'page':16} {'floor':>16} {program:>16} {'ratio':>6}")


def print_page_row(page, floor, console):
    f, c = sum(floor) / 1e6, sum(console) / 1e6
    print(f"{page:16} {f:7.2f} ({floor[0] / 1e6:6.2f}) {c:7.2f} ({console[0] / 1e6:6.2f}) {c / f:6.2f}", flush=True)


def main():
    args = sys.argv[1:]
    if "--" not in args:
        sys.exit(__doc__)
    at = args.index("--")
    options, command = args[:at], args[at + 1:]

    def option(name, default):
        return options[options.index(name) + 1] if name in options else default

    ready_file = option("--ready-file", None)
    ready = (ready_file, option("--ready-text", "")) if ready_file else None
    counts = instructions(command, ready=ready, warmup=float(option("--warmup", 20)),
                          seconds=float(option("--seconds", 10)))
    print("instructions per thread: " + " ".join(f"{c / 1e6:.2f}M" for c in counts))
    print(f"sum: {sum(counts) / 1e6:.2f}M")


if __name__ == "__main__":
    main()
