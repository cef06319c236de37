#!/usr/bin/env python3
"""The qel module's figures (not a test; nothing here asserts a time):

1. box.measure against qel-cli measure for the same block on the fast simulated box: the
   median wall time of a whole `qel-cli --sim-fast measure` process, of `box.measure` in a
   running interpreter, and of a whole `python3 -c "import qel; ... measure"` process;
2. the memory a 2^20-sample two-channel measurement takes while Python holds it: the growth
   of the process's resident set per measurement held, against the size of its arrays;
3. Ctrl-C: from SIGINT to KeyboardInterrupt in the caller, during a real-time block on the
   simulated box, and the next measure after it.

    PYTHONPATH=build-rel/python python3 bench/python_figures.py build-rel/src/cli/qel-cli [speed] [memory] [interrupt]

Everything it writes goes to a temporary folder of its own, removed at the end.
"""

import gc
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

import qel

CLI = sys.argv[1] if len(sys.argv) > 1 else "qel-cli"
# Which figures: all three by default, or those named after the program ("speed memory interrupt").
parts = sys.argv[2:] or ["speed", "memory", "interrupt"]
REPEATS = 7


def rss_bytes():
    with open(f"/proc/{os.getpid()}/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def median_seconds(action):
    times = []
    for _ in range(REPEATS):
        start = time.perf_counter()
        action()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def speed(folder, box):
    print("1. the same block on the fast simulated box (median of %d)" % REPEATS)
    print("   samples x channels   qel-cli process   box.measure   python3 process   box.measure / qel-cli")
    for samples, ch2 in ((1024, None), (65536, 5)):
        cli = [CLI, "--sim-fast", "measure", "--samples", str(samples), "--ch1", "1", "--ch2",
               "X" if ch2 is None else str(ch2), "--quiet", "--output", os.path.join(folder, "rows.txt")]
        cli_time = median_seconds(lambda: subprocess.run(cli, check=True))
        box.measure(samples=samples, ch1=1, ch2=ch2)  # the simulated box is up, the record warm
        py_time = median_seconds(lambda: box.measure(samples=samples, ch1=1, ch2=ch2))
        code = f"import qel\nwith qel.Box('SIM', fast=True) as b: b.measure(samples={samples}, ch1=1, ch2={ch2})"
        process_time = median_seconds(lambda: subprocess.run([sys.executable, "-c", code], check=True))
        print(f"   {samples:>8} x {1 if ch2 is None else 2}        {cli_time * 1e3:9.1f} ms   {py_time * 1e3:8.1f} ms"
              f"   {process_time * 1e3:11.1f} ms   {py_time / cli_time:10.3f}")


def memory(box, folder):
    print("2. a 2^20-sample two-channel measurement held in Python")
    # One run (it also touches the engine's static record), kept in a file; then the growth of
    # the resident set while Python holds readings of it, each built as a run's is (the
    # engine's vectors moved into the arrays).
    # The first readings may reuse memory that the run and the save gave back to the allocator,
    # so the figure is the growth for each of the last three of six.
    path = os.path.join(folder, "big.qel")
    measured = box.measure(samples=1 << 20, ch1=1, ch2=5)
    measured.save(path)
    held = []
    sizes = [rss_bytes()]
    for _ in range(6):
        held.append(qel.open(path))
        gc.collect()
        sizes.append(rss_bytes())
    grown = [after - before for before, after in zip(sizes, sizes[1:])]
    arrays = sum(a.nbytes for a in (held[0].time, held[0].frequency, *held[0].volts, *held[0].spectrum))
    figure = statistics.median(grown[-3:])
    print(f"   arrays {arrays / 2**20:.2f} MiB; the resident set grew by "
          f"{', '.join(f'{g / 2**20:.2f}' for g in grown)} MiB per measurement held; "
          f"ratio {figure / arrays:.3f} (last three)")


def interrupt():
    print("3. Ctrl-C during a real-time block (65,536 samples at 1,000/s on SIM)")
    code = """
import os, signal, threading, time, qel
box = qel.Box("SIM")
box.measure(samples=64, rate=100000)
sent = []
def interrupt():
    sent.append(time.perf_counter())
    os.kill(os.getpid(), signal.SIGINT)
threading.Timer(1.0, interrupt).start()
try:
    box.measure(samples=65536, rate=1000)
except KeyboardInterrupt:
    caught = time.perf_counter()
start = time.perf_counter()
m = box.measure(samples=64, rate=100000)
print(f"{(caught - sent[0]) * 1e3:.1f} {(time.perf_counter() - start) * 1e3:.1f} {m.status}")
"""
    latencies = []
    for _ in range(5):
        done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True)
        if done.returncode != 0:
            raise SystemExit(f"the interrupted run failed:\n{done.stderr}")
        out = done.stdout
        latency, following, status = out.split()
        latencies.append(float(latency))
    print(f"   SIGINT to KeyboardInterrupt: median {statistics.median(latencies):.1f} ms, "
          f"worst {max(latencies):.1f} ms of {len(latencies)}; the next measure ({following} ms) status {status}")


def main():
    with tempfile.TemporaryDirectory(prefix="qel-python-figures-") as folder:
        with qel.Box("SIM", fast=True) as box:
            if "speed" in parts:
                speed(folder, box)
            if "memory" in parts:
                memory(box, folder)
        if "interrupt" in parts:
            interrupt()


if __name__ == "__main__":
    main()
