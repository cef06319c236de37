#!/usr/bin/env python3
"""The qel module's figures (not a test; nothing here asserts a time):

1. box.measure against qel-cli measure for the same block on the fast simulated box: the
   median wall time of a whole `qel-cli --sim-fast measure` process, of `box.measure` in a
   running interpreter, and of a whole `python3 -c "import qel; ... measure"` process;
2. the memory a 2^20-sample two-channel measurement takes while Python holds it: the growth
   of the process's resident set per measurement held, against the size of its arrays;
3. Ctrl-C: from SIGINT to KeyboardInterrupt in the caller, during a real-time block on the
   simulated box, and the next measure after it;
4. sweeps and logs: box.sweep against a qel-cli sweep process for the same sweep on the fast
   simulated box with a lowpass; from SIGINT to KeyboardInterrupt during a real-time sweep
   (in a settle wait or a block, as the signal falls) and to box.log's return.

    PYTHONPATH=build-rel/python python3 bench/python_figures.py build-rel/src/cli/qel-cli [speed] [memory] [interrupt] [sweep]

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
# Which figures: all by default, or those named after the program ("speed memory interrupt sweep").
parts = sys.argv[2:] or ["speed", "memory", "interrupt", "sweep"]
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


def sweeps(folder):
    print("4. sweeps and logs")
    args = ["--start", "200", "--stop", "5000", "--per-decade", "20"]
    cli = [CLI, "--sim-fast", "--sim-dut", "lowpass:2000", "sweep", *args, "--quiet", "--output",
           os.path.join(folder, "rows.txt")]
    cli_time = median_seconds(lambda: subprocess.run(cli, check=True))
    code = """
import sys, time, qel
with qel.Box("SIM", fast=True, dut="lowpass:2000") as box:
    box.sweep(200, 5000, per_decade=20)
    times = []
    for _ in range(int(sys.argv[1])):
        start = time.perf_counter()
        box.sweep(200, 5000, per_decade=20)
        times.append(time.perf_counter() - start)
print(sorted(times)[len(times) // 2])
"""
    done = subprocess.run([sys.executable, "-c", code, str(REPEATS)], capture_output=True, text=True, check=True)
    py_time = float(done.stdout)
    print(f"   200 Hz to 5 kHz, 20 per decade (29 points): qel-cli sweep process {cli_time * 1e3:.0f} ms, "
          f"box.sweep {py_time * 1e3:.0f} ms ({py_time / cli_time:.3f}x)")

    # A real-time sweep from 5 Hz: 1 s settle waits and 1.6 s blocks; the signals fall in both.
    code = """
import os, signal, sys, threading, time, qel
box = qel.Box("SIM")
sent = []
def interrupt():
    sent.append(time.perf_counter())
    os.kill(os.getpid(), signal.SIGINT)
threading.Timer(float(sys.argv[1]), interrupt).start()
try:
    box.sweep(5, 50, points=10)
except KeyboardInterrupt:
    caught = time.perf_counter()
r = box.sweep(1000, 2000, points=2)
print(f"{(caught - sent[0]) * 1e3:.1f} {len(box.last_sweep)} {r.outcome}")
"""
    latencies = []
    for delay in (0.5, 1.2, 1.9, 2.6, 3.3, 4.0, 4.7):
        done = subprocess.run([sys.executable, "-c", code, str(delay)], capture_output=True, text=True)
        if done.returncode != 0:
            raise SystemExit(f"the interrupted sweep failed:\n{done.stderr}")
        latency, _, outcome = done.stdout.split()
        latencies.append(float(latency))
    print(f"   sweep: SIGINT to KeyboardInterrupt: median {statistics.median(latencies):.1f} ms, "
          f"worst {max(latencies):.1f} ms of {len(latencies)}; the next sweep {outcome}")

    code = """
import os, signal, sys, threading, time, qel
box = qel.Box("SIM")
sent = []
def interrupt():
    sent.append(time.perf_counter())
    os.kill(os.getpid(), signal.SIGINT)
threading.Timer(2.5, interrupt).start()
log = box.log(sys.argv[1], samples=1024, rate=1000)
print(f"{(time.perf_counter() - sent[0]) * 1e3:.1f} {len(log)} {log.events[-1][1]}")
"""
    latencies = []
    for _ in range(5):
        done = subprocess.run([sys.executable, "-c", code, os.path.join(folder, "log.qel")], capture_output=True,
                              text=True)
        if done.returncode != 0:
            raise SystemExit(f"the interrupted log failed:\n{done.stderr}")
        latency, rows, last = done.stdout.split()
        latencies.append(float(latency))
    print(f"   log (1.02 s blocks, the signal in the third): SIGINT to box.log's return: median {statistics.median(latencies):.1f} ms, "
          f"worst {max(latencies):.1f} ms of {len(latencies)}; {rows} rows, last event \"{last}\"")


def main():
    with tempfile.TemporaryDirectory(prefix="qel-python-figures-") as folder:
        with qel.Box("SIM", fast=True) as box:
            if "speed" in parts:
                speed(folder, box)
            if "memory" in parts:
                memory(box, folder)
        if "interrupt" in parts:
            interrupt()
        if "sweep" in parts:
            sweeps(folder)


if __name__ == "__main__":
    main()
