"""Pins down Box.sweep and Box.log: the same points, rows and files as qel-cli sweep and qel-cli log
for the same settings on the simulated box (with a device under test), qel.open for both kinds of
file, qel-cli's words for bad values and failures, and Ctrl-C stopping a sweep (box idle, points
kept in last_sweep) or ending a log cleanly (file valid)."""

import math

import numpy as np
import pytest

import qel
from conftest import run_cli, run_python

RESPONSE_ARRAYS = ("frequency", "gain_db", "phase_deg", "group_delay", "snr_db", "reference_amplitude",
                   "response_amplitude", "flags")


def cli_lines(done, command):
    prefix = f"qel-cli {command}: "
    return [line[len(prefix):] for line in done.stderr.splitlines() if line.startswith(prefix)]


def test_a_sweep_gives_qel_clis_rows_and_file_and_finds_the_lowpass_corner(tmp_path):
    # From 200 Hz up every settle is at most 25 ms (5 periods), so it is quick.
    run_cli("--sim-fast", "--sim-dut", "lowpass:2000", "sweep", "--start", 200, "--stop", 5000, "--per-decade", 20,
            "--quiet", "--save", tmp_path / "cli.qel", "--output", tmp_path / "cli.tsv")
    # A fresh process, as qel-cli is one: its simulated box's noise starts from the same seed.
    run_python(f"""
        import qel
        with qel.Box("SIM", fast=True, dut="lowpass:2000") as box:
            r = box.sweep(200, 5000, per_decade=20)
        open({str(tmp_path / "py.tsv")!r}, "w", newline="").write(r.rows())
        r.save({str(tmp_path / "py.qel")!r})
    """)
    assert (tmp_path / "py.tsv").read_bytes() == (tmp_path / "cli.tsv").read_bytes()

    ours, theirs = qel.open(tmp_path / "py.qel"), qel.open(tmp_path / "cli.qel")
    assert isinstance(ours, qel.Response) and isinstance(theirs, qel.Response)
    for name in RESPONSE_ARRAYS + ("h",):
        assert np.array_equal(getattr(ours, name), getattr(theirs, name)), name
    assert ours.outcome == theirs.outcome == "complete" and not ours.through
    settings = {k: v for k, v in ours.settings.items() if k not in ("started", "finished")}
    assert settings == {"start": 200.0, "stop": 5000.0, "points": 0, "per_decade": 20, "linear": False,
                        "amplitude": 1.0, "offset": 0.0, "settle": -1.0, "cycles": 8, "averages": 1,
                        "ref_input": 1, "input": 5, "calibration": "", "port": "SIM"}
    # 200 Hz to 5 kHz at 20 per decade: 200 * 10^(k/20) for k = 0..27 (4477 Hz), then 5 kHz.
    assert len(ours) == 29 and ours.h.dtype == np.complex128

    # A first-order lowpass: gain -10 log10(1 + (f/fc)^2) dB with fc = 2000 Hz. The half-power
    # point is 3.0103 dB below the peak (the first point, a little below 0 dB), so at
    # fc * sqrt(10^((3.0103 - peak_db) / 10) - 1); interpolated between points 12 % apart, it
    # lands within 0.5 % of that.
    features = ours.features()
    corner = 2000 * math.sqrt(10 ** ((3.0103 - features["peak_db"]) / 10) - 1)
    assert features["upper_hz"] == pytest.approx(corner, rel=0.005)
    # Every point on the formula: gain within 0.02 dB, phase -atan(f/fc) within 0.2° (the
    # simulated box's noise and converter steps; it measures about a tenth of both).
    expected_db = -10 * np.log10(1 + (ours.frequency / 2000) ** 2)
    assert np.abs(ours.gain_db - expected_db).max() < 0.02
    assert np.abs(ours.phase_deg + np.degrees(np.arctan(ours.frequency / 2000))).max() < 0.2


def test_a_through_calibration_divides_out_the_second_channels_late_sampling(tmp_path):
    calibration = str(tmp_path / "through.qel")
    done = run_python(f"""
        import numpy as np, qel
        with qel.Box("SIM", fast=True, skew=2e-5) as box:
            through = box.sweep(500, 5000, points=5, through=True)
            through.save({calibration!r})
            raw = box.sweep(500, 5000, points=5)
            calibrated = box.sweep(500, 5000, points=5, calibration={calibration!r})
        # Channel 2 samples 20 us late: it sees the sine 360 f 20e-6 degrees further on.
        print(qel.open({calibration!r}).through, calibrated.settings["calibration"] == {calibration!r})
        print(np.abs(raw.phase_deg - 360 * raw.frequency * 2e-5).max() < 0.05)
        print(np.abs(calibrated.phase_deg).max() < 0.05, np.abs(calibrated.gain_db).max() < 0.05)
    """)
    assert done.stdout.split() == ["True"] * 5


@pytest.mark.parametrize("cli_args, kwargs", [
    (["--start", 0, "--stop", 1000, "--points", 3], dict(start=0, stop=1000, points=3)),
    (["--start", 100, "--stop", 1e6, "--points", 3], dict(start=100, stop=1e6, points=3)),
    (["--start", 100, "--stop", 1000, "--points", 3, "--per-decade", 2],
     dict(start=100, stop=1000, points=3, per_decade=2)),
])
def test_bad_sweep_values_are_refused_with_qel_clis_words(cli_args, kwargs):
    done = run_cli("--sim-fast", "sweep", "--quiet", *cli_args, check=False)
    assert done.returncode == 2
    with qel.Box("SIM", fast=True) as box, pytest.raises(ValueError) as raised:
        box.sweep(**kwargs)
    # The options' names as Python spells them ("--per-decade" is per_decade).
    assert [str(raised.value)] == [line.replace("--per-decade", "per_decade").replace("--", "")
                                   for line in cli_lines(done, "sweep")]
    assert box.last_sweep is None


def test_a_sweep_through_a_port_that_will_not_open_raises_port_error_with_qel_clis_detail(tmp_path):
    port = str(tmp_path / "no-such-device")
    said = cli_lines(run_cli("sweep", "--port", port, "--start", 1000, "--stop", 2000, "--points", 2, "--quiet",
                             check=False), "sweep")
    with qel.Box(port) as box, pytest.raises(qel.PortError) as raised:
        box.sweep(1000, 2000, points=2)
    assert [raised.value.message + "; nothing written", raised.value.detail] == said
    assert box.last_sweep.outcome == "port failed" and len(box.last_sweep) == 0


def test_a_box_that_hangs_up_mid_sweep_raises_link_error_and_keeps_the_points_measured(boxsim, tmp_path):
    # 300 bytes from the host: the set-up and the first points pass, then the line drops.
    done = run_cli("sweep", "--port", boxsim("--fast", "--fault", "hangup-after=300").path, "--start", 1000,
                   "--stop", 10000, "--points", 8, "--quiet", "--output", tmp_path / "cli.tsv", check=False)
    assert done.returncode == 4
    with qel.Box(boxsim("--fast", "--fault", "hangup-after=300").path) as box, \
            pytest.raises(qel.LinkError) as raised:
        box.sweep(1000, 10000, points=8)
    kept = box.last_sweep
    assert 0 < len(kept) < 8 and kept.outcome == "link failed"
    assert cli_lines(done, "sweep") == [
        f"{raised.value.message}; the {len(kept)} points measured are written", raised.value.detail]
    assert f"at point {len(kept) + 1} of 8" in raised.value.detail
    assert kept.rows().encode() == (tmp_path / "cli.tsv").read_bytes()


def test_ctrl_c_stops_a_sweep_keeps_its_points_and_the_next_sweep_works():
    # From 10 Hz each point settles 5 periods (0.5 s at 10 Hz): the signal lands mid-sweep.
    done = run_python("""
        import os, signal, threading, qel
        box = qel.Box("SIM", fast=True)
        threading.Timer(1.5, lambda: os.kill(os.getpid(), signal.SIGINT)).start()
        try:
            box.sweep(10, 100, points=20)
            print("completed")
        except KeyboardInterrupt:
            print("interrupted")
        kept = box.last_sweep
        print(kept.outcome, 0 < len(kept) < 20, qel._qel.running())
        r = box.sweep(1000, 2000, points=3)
        print(r.outcome, len(r))
    """)
    assert done.stdout.split("\n")[:3] == ["interrupted", "stopped True False", "complete 3"]


def test_a_log_gives_qel_clis_values_and_reads_back_as_qel_cli_reads_it(tmp_path):
    measures = ["rms", "thd", "frequency"]
    run_cli("--sim-fast", "log", "--blocks", 3, "--ch2", 5, "--measures", ",".join(measures), "--quiet",
            "--output", tmp_path / "cli.qel")
    done = run_python(f"""
        import qel
        with qel.Box("SIM", fast=True) as box:
            log = box.log({str(tmp_path / "py.qel")!r}, blocks=3, ch2=5, measures={measures!r})
        print(type(log).__name__, len(log), log.measures == {measures!r})
    """)
    assert done.stdout.split() == ["Log", "3", "True"]

    ours, theirs = qel.open(tmp_path / "py.qel"), qel.open(tmp_path / "cli.qel")
    assert isinstance(ours, qel.Log) and isinstance(theirs, qel.Log)
    # The same engine: the same blocks' values bit for bit (the times are the runs' own).
    for channel in ("channel1", "channel2"):
        for name in measures:
            assert np.array_equal(getattr(ours, channel)[name], getattr(theirs, channel)[name])
    assert list(ours.block) == [0, 1, 2] and math.isnan(ours.gap[0])
    assert ours.units == {"rms": "V", "thd": "%", "frequency": "Hz"}
    assert [text for _, text in ours.events] == ["started", "finished"]
    assert {k: v for k, v in ours.settings.items() if k != "started"} == {
        "port": "SIM", "rate": 20000, "samples": 1024, "ch1": 1, "ch2": 5, "window": "rectangular", "every": 0.0,
        "duration": None, "blocks": 3, "keep_blocks": 0, "band": (0.0, 10000.0)}
    # The rows are qel-cli export's, and qel-cli info reads the file as the program wrote it.
    run_cli("export", tmp_path / "py.qel", "--format", "csv", "--output", tmp_path / "py.csv")
    assert ours.rows("csv").encode() == (tmp_path / "py.csv").read_bytes()
    info = run_cli("info", tmp_path / "py.qel").stdout
    assert "plan: every block, for 3 blocks" in info and "measures: rms, thd, frequency" in info
    assert "rows: 3" in info and "repaired" not in info


def test_a_log_keeps_raw_blocks_as_asked(tmp_path):
    with qel.Box("SIM", fast=True) as box:
        log = box.log(tmp_path / "kept.qel", samples=256, blocks=4, keep_blocks=2, measures="mean,rms",
                      band=(100, 2000))
    assert log.kept_blocks == 2 and log.settings["band"] == (100.0, 2000.0)
    samples = log.kept_block(1)
    assert samples.shape == (256,) and log.channel2 is None
    # Blocks 0 and 2 are kept: the second kept block's rms is row 2's.
    assert math.sqrt(np.mean(samples ** 2)) == pytest.approx(log.channel1["rms"][2], rel=1e-12)


@pytest.mark.parametrize("kwargs, words", [
    (dict(duration=5, blocks=3), "duration and blocks exclude each other"),
    (dict(keep_blocks="some"), 'keep_blocks must be "none", "all" or a number K (every K-th block), not "some"'),
    (dict(samples=100), "samples must be a power of two from 64 to 1048576, not 100"),
])
def test_bad_log_values_are_refused_before_a_file_is_made(tmp_path, kwargs, words):
    with qel.Box("SIM", fast=True) as box, pytest.raises(ValueError) as raised:
        box.log(tmp_path / "no.qel", **kwargs)
    assert str(raised.value) == words
    assert not (tmp_path / "no.qel").exists()


def test_ctrl_c_ends_a_log_cleanly_and_the_next_measure_works(tmp_path):
    path = tmp_path / "stopped.qel"
    done = run_python(f"""
        import os, signal, threading, qel
        box = qel.Box("SIM", fast=True)
        threading.Timer(0.8, lambda: os.kill(os.getpid(), signal.SIGINT)).start()
        log = box.log({str(path)!r}, samples=256, every=0.05)
        print(len(log) > 1, log.events[-1][1], qel._qel.running())
        print(box.measure(samples=64).blocks)
    """)
    assert done.stdout.split("\n")[:2] == ["True stopped False", "1"]
    info = run_cli("info", path).stdout
    assert "until stopped" in info and "repaired" not in info and "still being written" not in info
