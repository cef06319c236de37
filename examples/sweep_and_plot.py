#!/usr/bin/env python3
"""Measure the frequency response of the simulated box's device under test (a first-order
lowpass at 1 kHz between its generator and input 5), draw the Bode plot with matplotlib, and
keep the sweep in a .qel file.

    python3 examples/sweep_and_plot.py [FOLDER]

FOLDER (default: the current folder) receives bode.png and sweep.qel. With a real box, give its
port to qel.Box ("/dev/ttyUSB0", "COM1") and leave out fast and dut: the generator drives the
device's input and input 1, the device's output goes to input 5.
"""

import pathlib
import sys

import matplotlib.pyplot as plt

import qel

folder = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")

with qel.Box("SIM", fast=True, dut="lowpass:1000") as box:
    r = box.sweep(100, 10000, per_decade=10)

figure, (gain, phase) = plt.subplots(2, 1, figsize=(8, 6), sharex=True, layout="constrained")
gain.semilogx(r.frequency, r.gain_db, marker=".")
phase.semilogx(r.frequency, r.phase_deg, marker=".")
gain.set(ylabel="gain (dB)", title=f"{len(r)} points, {r.outcome}")
phase.set(xlabel="frequency (Hz)", ylabel="phase (°)")
features = r.features()
if features["upper_hz"] is not None:
    for axes in (gain, phase):
        axes.axvline(features["upper_hz"], color="grey", linestyle=":")
    print(f"-3 dB at {features['upper_hz']:.1f} Hz")
for axes in (gain, phase):
    axes.grid(True, which="both", alpha=0.3)
figure.savefig(folder / "bode.png", dpi=100)
r.save(folder / "sweep.qel")
print(f"wrote {folder / 'bode.png'} and {folder / 'sweep.qel'}")
