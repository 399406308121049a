#!/usr/bin/env python3
"""Instructions of every page's console and paint floor in 10 s idle, counted with callgrind.

usage: bench/rt63/work.py [BIN_DIR]   (default: build/bin; needs valgrind)

Each page's floor (rt63_idle_bench --floor) and console (--console) run offscreen under
valgrind's callgrind, counting from 60 s after the start (the windows up and polling,
at valgrind's pace) for 10 s. The sum over all threads, and the GUI thread's, in
millions; the ratio is the console's sum over the floor's.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from callgrind_idle import instructions, print_page_row, print_pages_header  # noqa: E402

PAGES = ("Setup", "Link Analysis", "History")


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    bench = os.path.join(os.path.abspath(args[0] if args else "build/bin"), "rt63_idle_bench")
    print_pages_header("Rt60P")
    for page, name in enumerate(PAGES):
        # Long enough to outlast the count at valgrind's pace; stopped after it.
        floor = instructions([bench, "--floor", "600", str(page)], warmup=60)
        console = instructions([bench, "--console", "600", str(page)], warmup=60)
        print_page_row(name, floor, console)


if __name__ == "__main__":
    main()
