#!/usr/bin/env python3
"""Measure the simulated box's sine generator on two inputs, plot the time series and the
spectrum with matplotlib, and keep the measurement in a .qel file.

    python3 examples/measure_and_plot.py [FOLDER]

FOLDER (default: the current folder) receives run.png and run.qel. Uses the built-in simulated
box; give a real port to qel.Box ("/dev/ttyUSB0", "COM1") to measure with a box.
"""

import pathlib
import sys

import matplotlib.pyplot as plt

import qel

folder = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")

with qel.Box("SIM", fast=True) as box:
    box.set_outputs(amplitude=2.0, frequency=1234.5)
    m = box.measure(samples=4096, rate=20000, ch1=1, ch2=5, averages=4, window="hann")

figure, (top, bottom) = plt.subplots(2, 1, figsize=(8, 6), layout="constrained")
for volts, spectrum, channel in zip(m.volts, m.spectrum, m.channels):
    top.plot(m.time * 1e3, volts, label=f"input {channel}")
    bottom.semilogy(m.frequency[1:], spectrum[1:], label=f"input {channel}")
top.set(xlabel="time (ms)", ylabel="V", xlim=(0, 5))
bottom.set(xlabel="frequency (Hz)", ylabel="V²/Hz")
top.legend()
for line in m.stats()["channels"]:
    print(f"input {line['input']}: f = {line['line_frequency']:.2f} Hz, A = {line['line_amplitude']:.4f} V rms, "
          f"THD = {line['thd']:.4f} %")
figure.savefig(folder / "run.png", dpi=100)
m.save(folder / "run.qel")
print(f"wrote {folder / 'run.png'} and {folder / 'run.qel'}")
