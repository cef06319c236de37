"""Pins down the output commands (the same bytes as qel-cli outputs and relays, checked through
the wire trace), the module's listing of ports, its docstrings and the example scripts."""

import os
import pydoc
import subprocess
import sys

import pytest

import qel
from conftest import ENV, host_bytes, run_cli, run_python


def test_outputs_and_relays_send_qel_clis_bytes(tmp_path):
    run_cli("--sim-fast", "--trace", tmp_path / "cli-outputs", "outputs", "--dac1", "1.5", "--dac2", "-2",
            "--amplitude", "3", "--dac4", "0.25", "--frequency", "1234.5")
    run_cli("--sim-fast", "--trace", tmp_path / "cli-relays", "relays", "--a", "on", "--b", "off")
    run_cli("--sim-fast", "--trace", tmp_path / "cli-defaults", "outputs")
    # In a fresh process: the trace names every byte of the process, as qel-cli's does.
    run_python(f"""
        import qel
        with qel.Box("SIM", fast=True, trace="{tmp_path}/py-outputs") as box:
            box.set_outputs(dac1=1.5, dac2=-2, amplitude=3, dac4=0.25, frequency=1234.5)
        with qel.Box("SIM", fast=True, trace="{tmp_path}/py-relays") as box:
            assert box.relays(a=True) == (True, False)
        with qel.Box("SIM", fast=True, trace="{tmp_path}/py-defaults") as box:
            box.set_outputs()
    """)
    for name in ("outputs", "relays", "defaults"):
        sent = host_bytes(tmp_path / f"py-{name}")
        assert sent and sent == host_bytes(tmp_path / f"cli-{name}"), name


def test_out_of_range_outputs_name_every_value_and_send_nothing(tmp_path):
    said = run_cli("--sim-fast", "outputs", "--dac1", "11", "--frequency", "-1", check=False)
    assert said.returncode == 2
    with qel.Box("SIM", fast=True, trace=tmp_path / "trace") as box, pytest.raises(ValueError) as raised:
        box.set_outputs(dac1=11, frequency=-1)
    cli = [line.replace("qel-cli outputs: --", "") for line in said.stderr.splitlines()]
    assert str(raised.value).splitlines() == cli
    assert host_bytes(tmp_path / "trace") == []


def test_ports_lists_what_qel_cli_lists():
    listed = run_cli("ports").stdout.splitlines()
    assert ["\t".join(p) for p in qel.ports()] == listed
    assert qel.ports()[-1] == ("SIM", "simulated box (built in)")


def test_the_module_explains_itself():
    text = pydoc.render_doc(qel.Box, renderer=pydoc.plaintext)
    for words in ("measure(self, samples=1024, rate=20000, ch1=1, ch2=None", "blocks(", "set_outputs(",
                  "relays(", "KeyboardInterrupt", "qel.PortError", "sweep(self, start, stop, *, points=None",
                  "log(self, path, *, samples=1024", "dut", "lowpass:FC", "last_sweep"):
        assert words in text
    assert "V²/Hz" in pydoc.render_doc(qel.Measurement, renderer=pydoc.plaintext)
    assert "gain_db" in pydoc.render_doc(qel.Response, renderer=pydoc.plaintext)
    assert "channel1" in pydoc.render_doc(qel.Log, renderer=pydoc.plaintext)


@pytest.mark.parametrize("script, picture, saved, check", [
    ("measure_and_plot.py", "run.png", "run.qel", lambda kept: kept.samples == 4096),
    # 100 Hz to 10 kHz at 10 per decade: 21 points.
    ("sweep_and_plot.py", "bode.png", "sweep.qel", lambda kept: isinstance(kept, qel.Response) and len(kept) == 21),
])
def test_the_examples_run(tmp_path, script, picture, saved, check):
    example = os.path.join(os.environ.get("QEL_EXAMPLES", "examples"), script)
    done = subprocess.run([sys.executable, example, str(tmp_path)], capture_output=True, text=True,
                          env=dict(ENV, MPLBACKEND="Agg"), timeout=120)
    assert done.returncode == 0, done.stderr
    assert (tmp_path / saved).stat().st_size > 0
    assert (tmp_path / picture).read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    assert check(qel.open(tmp_path / saved))
