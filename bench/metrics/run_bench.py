#!/usr/bin/env python3
"""Idle cost of the metrics file: Rt61P on four simulated cards with four card windows
open, without and with [CommonArea] MetricsFile=, alternating, in one run.

usage: bench/metrics/run_bench.py [BIN_DIR] [--rounds N]   (default: build/bin, 4 rounds)

Each run measures CPU time and voluntary context switches of all threads over 10 s once
start-up is done (the harness of bench/rt61). Goal: CPU with the file within 1.05 times
the CPU without.
"""
import os
import signal
import shutil
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "rt61"))
import run_bench as rt61  # noqa: E402  (the same folder, log wait and /proc sampling)


def idle(metrics):
    folder = rt61.console_folder()
    metrics_file = os.path.join(folder, "station.prom")
    if metrics:
        with open(os.path.join(folder, "RT61CFG.CFG"), "w") as f:
            f.write(f"[CommonArea]\r\nMetricsFile={metrics_file}\r\n")
    proc = subprocess.Popen(["./Rt61P"], cwd=folder, env=rt61.ENV, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    try:
        if not rt61.wait_for(lambda: rt61.log_has(folder, "Found 4 in the machine.")):
            sys.exit("Rt61P did not start")
        rt61.time.sleep(3)
        result = rt61.sample(proc.pid)
        if proc.poll() is not None:
            sys.exit(f"Rt61P ended while measured (status {proc.returncode}); log:\n" +
                     open(rt61.log_path(folder), errors="replace").read()[-3000:])
        if metrics and not os.path.exists(metrics_file):
            sys.exit("no metrics file written")
        return result
    finally:
        proc.send_signal(signal.SIGTERM)
        proc.wait(timeout=60)
        shutil.rmtree(folder, ignore_errors=True)


def main():
    rounds = int(sys.argv[sys.argv.index("--rounds") + 1]) if "--rounds" in sys.argv else 4
    runs = {False: [], True: []}
    for _ in range(rounds):
        for metrics in (False, True):
            runs[metrics].append(idle(metrics))
    print("idle over 10 s, 4 cards    CPU % of a core (runs; mean)            voluntary switches/s (mean)")
    for metrics in (False, True):
        cpu = [c for c, _ in runs[metrics]]
        sw = [s for _, s in runs[metrics]]
        print(f"metrics file {'on ' if metrics else 'off'}          {', '.join(f'{c:.2f}' for c in cpu)}; "
              f"{statistics.mean(cpu):.3f}        {statistics.mean(sw):.1f}")
    off = statistics.mean(c for c, _ in runs[False])
    on = statistics.mean(c for c, _ in runs[True])
    print(f"ratio on / off: CPU {on / off:.3f} (goal: <= 1.05)")


if __name__ == "__main__":
    main()
