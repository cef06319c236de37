"""Pins down qel.Box.measure against the simulated boxes: the arrays are float64, read-only and
hold the engine's values without a copy; they are bit for bit what qel-cli measures and saves
for the same run; statistics and spectrum units are qel-cli's numbers."""

import json

import h5py
import numpy as np
import pytest

import qel
from conftest import run_cli, run_python

# One fresh process each: the simulated box (seed 1) then starts from the same state for both.
RUNS = [
    # (qel-cli options, the same as Python arguments)
    (["--samples", "4096", "--rate", "20000", "--ch1", "1", "--ch2", "5"],
     "samples=4096, rate=20000, ch1=1, ch2=5"),
    (["--samples", "1024", "--rate", "50000", "--ch1", "3", "--averages", "4", "--window", "hann",
      "--averaging", "exponential"],
     "samples=1024, rate=50000, ch1=3, averages=4, window='hann', averaging='exponential'"),
    (["--samples", "2048", "--ch1", "X", "--ch2", "7", "--averages", "3", "--window", "flat-top",
      "--averaging", "peak-hold"],
     "samples=2048, ch1=None, ch2=7, averages=3, window='flat-top', averaging='peak-hold'"),
]


def python_arrays(arguments, folder):
    """Measures in a fresh Python on the fast SIM; the arrays as .npy files, the stats as JSON."""
    run_python(f"""
        import json, numpy as np, qel
        with qel.Box("SIM", fast=True) as box:
            m = box.measure({arguments})
        np.save("{folder}/time.npy", m.time)
        np.save("{folder}/frequency.npy", m.frequency)
        for i, (v, s) in enumerate(zip(m.volts, m.spectrum)):
            np.save(f"{folder}/volts{{i + 1}}.npy", v)
            np.save(f"{folder}/spectrum{{i + 1}}.npy", s)
        with open("{folder}/stats.json", "w") as f:
            json.dump(m.stats(), f)
        with open("{folder}/dbv.json", "w") as f:
            json.dump([list(map(float, s)) for s in m.spectrum_in("dBV")], f)
    """)


def same_bits(a, b):
    return a.dtype == b.dtype == np.float64 and a.shape == b.shape and np.array_equal(a.view(np.int64),
                                                                                       b.view(np.int64))


def lg(value):
    """One number as the rows print it ("%lg", C locale)."""
    return "%g" % value


@pytest.mark.parametrize("cli_args, arguments", RUNS)
def test_arrays_are_bit_for_bit_those_of_qel_cli(tmp_path, cli_args, arguments):
    python_arrays(arguments, tmp_path)
    saved = tmp_path / "cli.qel"
    rows = tmp_path / "rows.txt"
    run_cli("--sim-fast", "measure", *cli_args, "--quiet", "--save", saved, "--output", rows)
    with h5py.File(saved, "r") as f:
        assert same_bits(np.load(tmp_path / "time.npy"), f["time"][:])
        assert same_bits(np.load(tmp_path / "frequency.npy"), f["frequency"][:])
        channels = 2 if "channel2" in f else 1
        for c in range(1, channels + 1):
            assert same_bits(np.load(tmp_path / f"volts{c}.npy"), f[f"channel{c}/volts"][:])
            assert same_bits(np.load(tmp_path / f"spectrum{c}.npy"), f[f"channel{c}/spectrum"][:])
    # The rows qel-cli wrote, byte for byte from Python's arrays.
    t = np.load(tmp_path / "time.npy")
    volts = [np.load(tmp_path / f"volts{c}.npy") for c in range(1, channels + 1)]
    expected = "".join("\t".join(lg(x) for x in (t[i], *(v[i] for v in volts))) + "\r\n" for i in range(len(t)))
    assert rows.read_bytes() == expected.encode()


def test_stats_and_units_are_the_numbers_of_qel_cli(tmp_path):
    cli_args, arguments = RUNS[0]
    python_arrays(arguments, tmp_path)
    stats = json.loads(run_cli("--sim-fast", "measure", *cli_args, "--quiet", "--stats").stdout)
    assert json.loads((tmp_path / "stats.json").read_text()) == stats
    # dBV rows: frequency and one column per channel from bin 1 (the rows' "%lg" of each value).
    rows = run_cli("--sim-fast", "measure", *cli_args, "--quiet", "--mode", "spectrum", "--units", "dBV").stdout
    dbv = json.loads((tmp_path / "dbv.json").read_text())
    frequency = np.load(tmp_path / "frequency.npy")
    expected = "".join("\t".join(lg(x) for x in (frequency[k], *(s[k] for s in dbv))) + "\n"
                       for k in range(1, len(frequency)))
    assert rows.replace("\r\n", "\n") == expected


def test_arrays_hold_the_engines_values_without_a_copy():
    with qel.Box("SIM", fast=True) as box:
        m = box.measure(samples=1024, ch1=1, ch2=5)
    arrays = [m.time, m.frequency, *m.volts, *m.spectrum]
    assert [a.shape for a in arrays] == [(1024,), (512,), (1024,), (1024,), (512,), (512,)]
    for a in arrays:
        assert a.dtype == np.float64
        assert not a.flags.writeable
        # The array's memory belongs to the engine's vector, kept alive by a capsule.
        assert type(a.base).__name__ == "PyCapsule"
    assert m.channels == (1, 5)
    assert m.settings["ch1"] == 1 and m.settings["ch2"] == 5 and m.settings["port"] == "SIM"
    assert m.status == 1 and m.blocks == 1 and not m.overrange
    # The sine generator's defaults: 1 V amplitude, 0.5 V offset (DAC4 0 + A/2), 1 kHz.
    s = m.stats()["channels"][0]
    assert abs(s["mean"] - 0.5) < 0.01 and abs(s["line_frequency"] - 1000) < 1


def test_a_measurement_file_round_trip_is_exact(tmp_path):
    with qel.Box("SIM", fast=True) as box:
        m = box.measure(samples=512, ch1=2, ch2=6, averages=2, window="blackman-harris")
    m.save(tmp_path / "m.qel")
    back = qel.open(tmp_path / "m.qel")
    for a, b in zip([m.time, m.frequency, *m.volts, *m.spectrum], [back.time, back.frequency, *back.volts,
                                                                   *back.spectrum]):
        assert same_bits(a, b)
    assert back.settings == m.settings
    # qel-cli reads what Python wrote.
    info = run_cli("info", tmp_path / "m.qel").stdout
    assert "512 samples per block" in info and "inputs 2 and 6" in info and "blackman-harris window" in info


def test_files_written_by_qel_cli_open_with_their_arrays(tmp_path):
    saved = tmp_path / "cli.qel"
    run_cli("--sim-fast", "measure", "--samples", "256", "--ch1", "4", "--quiet", "--save", saved, "--output",
            tmp_path / "rows.txt")
    m = qel.open(saved)
    assert m.channels == (4,) and m.samples == 256 and m.settings["ch2"] is None
    with h5py.File(saved, "r") as f:
        assert same_bits(m.volts[0], f["channel1/volts"][:])
        assert same_bits(m.spectrum[0], f["channel1/spectrum"][:])


@pytest.mark.parametrize("content", [b"", b"not a measurement file at all"])
def test_a_file_that_cannot_be_used_says_what_qel_cli_says(tmp_path, content):
    path = tmp_path / "bad.qel"
    path.write_bytes(content)
    said = run_cli("info", path, check=False).stderr.strip()
    with pytest.raises(qel.FileError) as raised:
        qel.open(path)
    assert said == f"qel-cli info: {raised.value}"


def test_spectrum_units_convert_value_by_value():
    with qel.Box("SIM", fast=True) as box:
        m = box.measure(samples=1024, rate=20000, ch1=1)
    psd = m.spectrum[0]
    assert same_bits(m.spectrum_in("V2/Hz")[0], psd)
    assert np.array_equal(m.spectrum_in("V/√Hz")[0], np.sqrt(psd))
    # dBV: 10 log10(P * ENBW), ENBW = rate / N for the rectangular window.
    np.testing.assert_allclose(m.spectrum_in("dBV")[0][1:], 10 * np.log10(psd[1:] * 20000 / 1024), rtol=1e-12)
    with pytest.raises(ValueError, match='unit must be V2/Hz, V/rtHz, dBV/rtHz or dBV, not "dB"'):
        m.spectrum_in("dB")
