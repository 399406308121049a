#!/usr/bin/env python3
"""Idle cost and start-up time of Rt61P, side by side with bare Qt baselines.

usage: bench/rt61/run_bench.py [BIN_DIR] [--tabs | --pages [ROUNDS] | --work | --startup]   (default: build/bin)

--pages [ROUNDS] (default 5): every page of the card windows against its paint floor,
rt61_bench_floor PAGE (the same windows and the same refresh passes, painting only what
the page shows changing, without card library, model or recording), alternated, ROUNDS
runs each; medians of CPU and voluntary switches and their ratios. Goal: at most 1.0.

--work counts, with valgrind's callgrind (bench/callgrind_idle.py), the instructions every
page's console and floor run in 10 s idle: processor time that does not scatter with the
machine. With the wake-ups of --pages, it is what an idle program's processor time is
made of.

--tabs adds the same idle figure for the program's forms with every card window on its
first tab and on its last (rt61_bench_console first|last).

Idle: Rt61P with four card windows open on the simulated cards, against a bare Qt
program whose thread hands a tick to the GUI thread every 2 ms and waits. Each runs
offscreen; after it settles, CPU time and voluntary context switches (all threads,
from /proc) are sampled over 10 s. Goal: the console costs at most half the baseline
in both figures.

--startup measures only the start-up, on a real X display with openbox (the one in
DISPLAY, else an Xvfb and openbox of its own): process start to the main window's first
paint for rt61_bench_startup (Rt61P's forms on four simulated cards, four card windows)
and for the bare window, alternated, 7 runs each, medians; and the longest time the GUI
thread was kept from its event loop during the first 3 s, beside the bare window's own
longest gap in the 3 s after its first paint (the machine's part). Goals: at most 1.5
times the bare window, no stall over 50 ms.

Start-up: time from process start to the first window being shown (Rt61P: its log's
first line, written as the main window is shown; the baseline: a bare Qt window noting
its first show). Goal: at most 1.5 times the bare window, median of 5 runs each.
"""
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from benchlib import has_text, wait_for  # noqa: E402
from callgrind_idle import instructions, print_page_row, print_pages_header  # noqa: E402

POSITIONAL = [a for a in sys.argv[1:] if not a.startswith("--") and not a.isdigit()]
BIN = os.path.abspath(POSITIONAL[0] if POSITIONAL else os.path.join(os.path.dirname(__file__), "../../build/bin"))
ENV = dict(os.environ, QT_QPA_PLATFORM="offscreen", SUITE_AUTO_DIALOGS="1")


def thread_usage(pid):
    """Per thread: nanoseconds on a CPU (schedstat: clock-tick counts are too coarse for a
    program that idles below 1 % of a core) and voluntary context switches."""
    usage = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                cpu = int(f.read().split()[0])
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                switches = next(int(line.split()[1]) for line in f if line.startswith("voluntary_ctxt_switches"))
            usage[tid] = (cpu, switches)
        except FileNotFoundError:
            pass  # a thread that ended meanwhile
    return usage


def sample(pid, seconds=10.0):
    # Summed per thread alive at the end: a thread that ends meanwhile (Qt's pooled threads
    # do) must not take its whole history out of the sum.
    a, t0 = thread_usage(pid), time.monotonic()
    time.sleep(seconds)
    b, t1 = thread_usage(pid), time.monotonic()
    span = t1 - t0
    cpu = sum(c - a.get(tid, (0, 0))[0] for tid, (c, _) in b.items())
    switches = sum(s - a.get(tid, (0, 0))[1] for tid, (_, s) in b.items())
    return cpu / 1e9 / span * 100.0, switches / span


def console_folder():
    folder = tempfile.mkdtemp(prefix="rt61bench-")
    os.makedirs(os.path.join(folder, "SYSTEM", "ERLOGS"))
    for name in ("Rt61P", "RT61DLL.so", "rt61_bench_console", "rt61_bench_startup"):
        shutil.copy(os.path.join(BIN, name), folder)
    with open(os.path.join(folder, "RT61SIM.INI"), "w") as f:
        f.write("[Simulator]\r\nCards=4\r\nSeed=1\r\n")
    with open(os.path.join(folder, "Rt61Last.pos"), "w") as f:
        for card in range(4):
            f.write(f"[Card Position Area CardNum_{card}]\r\nCard {card + 1}_left={100 + 40 * card}\r\n"
                    f"Card {card + 1}_top={100 + 30 * card}\r\nCard {card + 1}_WasVisible=YES\r\n")
    return folder


def log_path(folder):
    return os.path.join(folder, "SYSTEM", "ERLOGS", "Rt61App.Log")


def log_has(folder, text):
    return has_text(log_path(folder), text)


def idle_console(command=("./Rt61P",)):
    folder = console_folder()
    proc = subprocess.Popen(list(command), cwd=folder, env=ENV, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        if not wait_for(lambda: log_has(folder, "Found 4 in the machine.")):
            sys.exit("Rt61P did not start")
        time.sleep(3)  # start-up done, windows open, loops locked
        return sample(proc.pid)
    finally:
        proc.send_signal(signal.SIGTERM)
        proc.wait(timeout=60)
        shutil.rmtree(folder, ignore_errors=True)


def idle_baseline(command=("rt61_bench_baseline",)):
    proc = subprocess.Popen([os.path.join(BIN, command[0]), *command[1:]], env=ENV, stderr=subprocess.DEVNULL)
    try:
        time.sleep(3)
        return sample(proc.pid)
    finally:
        proc.kill()
        proc.wait()


def startup_console():
    folder = console_folder()
    start = time.monotonic()
    proc = subprocess.Popen(["./Rt61P"], cwd=folder, env=ENV, stderr=subprocess.DEVNULL)
    ok = wait_for(lambda: os.path.exists(log_path(folder)) and os.path.getsize(log_path(folder)) > 0)
    elapsed = time.monotonic() - start
    proc.send_signal(signal.SIGTERM)
    proc.wait(timeout=60)
    shutil.rmtree(folder, ignore_errors=True)
    if not ok:
        sys.exit("Rt61P did not show its window")
    return elapsed


def startup_bare():
    folder = tempfile.mkdtemp(prefix="rt61bare-")
    marker = os.path.join(folder, "shown.txt")
    start = time.monotonic()
    proc = subprocess.Popen([os.path.join(BIN, "rt61_bench_bare_window"), marker], env=ENV,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    ok = wait_for(lambda: os.path.exists(marker))
    elapsed = time.monotonic() - start
    proc.kill()  # its gap watch after the first paint is for --startup
    proc.wait(timeout=60)
    shutil.rmtree(folder, ignore_errors=True)
    if not ok:
        sys.exit("the bare window did not show")
    return elapsed


def start_display():
    """The display to use and what to stop afterwards: DISPLAY, else an own Xvfb + openbox."""
    if os.environ.get("DISPLAY"):
        return os.environ["DISPLAY"], []
    for n in range(150, 250):
        if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"):
            break
    server = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-dpi", "96"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if not wait_for(lambda: os.path.exists(f"/tmp/.X11-unix/X{n}"), 20):
        sys.exit("Xvfb did not start")
    manager = subprocess.Popen(["openbox"], env=dict(os.environ, DISPLAY=f":{n}"), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    time.sleep(1.0)
    return f":{n}", [manager, server]


def x_env(display):
    env = dict(os.environ, DISPLAY=display, SUITE_AUTO_DIALOGS="1")
    env.pop("QT_QPA_PLATFORM", None)
    return env


def first_paint(command, cwd, marker, env):
    start = time.monotonic()
    proc = subprocess.Popen(command, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    ok = wait_for(lambda: os.path.exists(marker))
    elapsed = time.monotonic() - start
    out, _ = proc.communicate(timeout=60)
    if not ok:
        sys.exit(f"{command[0]} did not paint")
    return elapsed, out.strip()


def steal_ms():
    """Time a virtual machine's host kept from this machine's CPUs so far, all CPUs summed."""
    with open("/proc/stat") as f:
        fields = f.readline().split()
    return int(fields[8]) * 1000.0 / os.sysconf("SC_CLK_TCK") if len(fields) > 8 else 0.0


def startup_on_display():
    display, stop = start_display()
    env = x_env(display)
    bare, bare_gaps, bare_work, console, reports = [], [], [], [], []
    try:
        for _ in range(7):
            folder = tempfile.mkdtemp(prefix="rt61bare-")
            elapsed, report = first_paint([os.path.join(BIN, "rt61_bench_bare_window"), os.path.join(folder, "m")],
                                          folder, os.path.join(folder, "m"), env)
            bare.append(elapsed)
            figures = [float(x) for x in re.findall(r"(\d+\.\d+) ms", report)]
            bare_gaps.append(figures[0])
            bare_work.append(figures[1:4])
            shutil.rmtree(folder, ignore_errors=True)
            folder = console_folder()
            stolen = steal_ms()
            elapsed, report = first_paint(["./rt61_bench_startup", "m"], folder, os.path.join(folder, "m"), env)
            stolen = steal_ms() - stolen
            console.append(elapsed)
            first, _, rest = report.partition("\n")
            reports.append(f"{first}; the host held the CPUs {stolen:.0f} ms\n{rest}".rstrip())
            shutil.rmtree(folder, ignore_errors=True)
    finally:
        for p in stop:
            p.terminate()
            p.wait()
    ratio = statistics.median(console) / statistics.median(bare)
    print("start-up to the first paint on a real X display with openbox, 7 alternated runs each")
    print("bare Qt window   ms: " + " ".join(f"{t * 1000:.0f}" for t in bare) +
          f"   median {statistics.median(bare) * 1000:.0f}")
    print("Rt61P forms      ms: " + " ".join(f"{t * 1000:.0f}" for t in console) +
          f"   median {statistics.median(console) * 1000:.0f}")
    print(f"ratio of medians {ratio:.2f} (goal: <= 1.5)")
    print("bare Qt window's longest gap between 5 ms ticks in the 3 s after its first paint, ms: " +
          " ".join(f"{g:.0f}" for g in bare_gaps) + "   (what this machine does to an idle GUI thread)")
    print("its fixed work (the same arithmetic every 50 ms), longest per run, ms (on a CPU): " +
          " ".join(f"{w:.0f} ({c:.0f})" for w, c, _ in bare_work) +
          f"   quickest {min(q for _, _, q in bare_work):.1f}")
    print("GUI thread during the first 3 s (the show, the longest gap between 5 ms ticks; goal: no stall over 50 ms):")
    for r in reports:
        print("\n".join("  " + line.strip() if i == 0 else "    " + line.strip() for i, line in enumerate(r.splitlines())))


PAGES = ("Setup", "Link Analysis 1", "Link Analysis 2", "Irig", "History")


def pages():
    at = sys.argv.index("--pages")
    rounds = int(sys.argv[at + 1]) if len(sys.argv) > at + 1 and sys.argv[at + 1].isdigit() else 5
    with open("/proc/loadavg") as f:
        print(f"load average at the start: {f.read().split()[0]}; {rounds} alternated runs of 10 s each")
    print(f"{'page':16} {'floor CPU %':>11} {'Rt61P CPU %':>11} {'ratio':>6}   {'floor sw/s':>10} {'Rt61P sw/s':>10} {'ratio':>6}")
    for page, name in enumerate(PAGES):
        floor, console = [], []
        for _ in range(rounds):
            floor.append(idle_baseline(("rt61_bench_floor", str(page))))
            console.append(idle_console(("./rt61_bench_console", str(page))))
        fc, fs = statistics.median(c for c, _ in floor), statistics.median(s for _, s in floor)
        cc, cs = statistics.median(c for c, _ in console), statistics.median(s for _, s in console)
        print(f"{name:16} {fc:11.3f} {cc:11.3f} {cc / fc:6.2f}   {fs:10.1f} {cs:10.1f} {cs / fs:6.2f}", flush=True)
    with open("/proc/loadavg") as f:
        print(f"load average at the end: {f.read().split()[0]}   (goal: ratios at most 1.0)")


def work():
    """Instructions of every page's console and floor in 10 s idle, counted with callgrind."""
    print_pages_header("Rt61P")
    for page, name in enumerate(PAGES):
        floor = instructions([os.path.join(BIN, "rt61_bench_floor"), str(page)], env=ENV, warmup=30)
        folder = console_folder()
        try:
            console = instructions(["./rt61_bench_console", str(page)], cwd=folder, env=ENV,
                                   ready=(log_path(folder), "Found 4 in the machine."), warmup=20)
        finally:
            shutil.rmtree(folder, ignore_errors=True)
        print_page_row(name, floor, console)


def main():
    if "--pages" in sys.argv[1:]:
        pages()
        return
    if "--work" in sys.argv[1:]:
        work()
        return
    if "--startup" in sys.argv[1:]:
        startup_on_display()
        return
    if "--tabs" in sys.argv[1:]:
        base_cpu, base_sw = idle_baseline()
        print("idle over 10 s               CPU % of a core   voluntary switches/s")
        print(f"baseline (2 ms hand-over)    {base_cpu:10.2f} {base_sw:22.1f}")
        for tab in ("first", "last"):
            cpu, sw = idle_console(("./rt61_bench_console", tab))
            print(f"4 card windows, {tab:5} tab    {cpu:10.2f} {sw:22.1f}")
        return
    base_cpu, base_sw = idle_baseline()
    cons_cpu, cons_sw = idle_console()
    print("idle over 10 s          CPU % of a core   voluntary switches/s")
    print(f"baseline (2 ms hand-over) {base_cpu:10.2f} {base_sw:22.1f}")
    print(f"Rt61P, 4 card windows     {cons_cpu:10.2f} {cons_sw:22.1f}")
    print(f"ratio                     {cons_cpu / max(base_cpu, 1e-9):10.2f} {cons_sw / max(base_sw, 1e-9):22.2f}"
          "   (goal: <= 0.50 each)")

    bare = statistics.median(startup_bare() for _ in range(5))
    console = statistics.median(startup_console() for _ in range(5))
    print(f"start-up to first window: bare Qt {bare * 1000:.0f} ms, Rt61P {console * 1000:.0f} ms, "
          f"ratio {console / bare:.2f} (goal: <= 1.5)")


if __name__ == "__main__":
    main()
