"""Pins down how qel reports failures and interruptions: PortError, LinkError and ValueError
carry qel-cli's message and detail; a box that hangs up ends the run with LinkError; Ctrl-C
(SIGINT) stops a long run, raises KeyboardInterrupt and leaves the box ready for the next run;
a continuous run's generator stops the run when the loop breaks."""

import signal
import time

import pytest

import qel
from conftest import run_cli, run_python


def cli_lines(done, command="measure"):
    """What qel-cli said on stderr, without its "qel-cli COMMAND: " prefix."""
    prefix = f"qel-cli {command}: "
    return [line[len(prefix):] for line in done.stderr.splitlines() if line.startswith(prefix)]


@pytest.mark.parametrize("cli_args, kwargs", [
    (["--samples", "100"], dict(samples=100)),
    (["--averages", "0"], dict(averages=0)),
    (["--ch1", "5"], dict(ch1=5)),
    (["--ch2", "4"], dict(ch2=4)),
    (["--ch1", "X"], dict(ch1=None, ch2=None)),
    (["--rate", "fast"], dict(rate="fast")),
])
def test_bad_values_are_refused_with_qel_clis_words(cli_args, kwargs):
    done = run_cli("--sim-fast", "measure", "--quiet", *cli_args, check=False)
    assert done.returncode == 2
    with qel.Box("SIM", fast=True) as box, pytest.raises(ValueError) as raised:
        box.measure(**kwargs)
    # The same sentence, naming the argument as Python spells it ("samples" for "--samples").
    assert [str(raised.value)] == [line.replace("--", "", 1) for line in cli_lines(done)]


def test_a_rate_out_of_range_is_clamped_with_qel_clis_note():
    with qel.Box("SIM", fast=True) as box, pytest.warns(UserWarning) as noted:
        m = box.measure(samples=64, rate=500)
    assert m.rate == 1000
    assert str(noted[0].message) == "note: rate 500 is outside 1000 to 400000 samples/s; using 1000"


def test_a_port_that_will_not_open_raises_port_error_with_qel_clis_detail(tmp_path):
    port = str(tmp_path / "no-such-device")
    said = cli_lines(run_cli("measure", "--port", port, "--quiet", check=False))
    with qel.Box(port) as box, pytest.raises(qel.PortError) as raised:
        box.measure()
    assert [raised.value.message, raised.value.detail] == said
    # An output command says it as qel-cli outputs does.
    said = cli_lines(run_cli("outputs", "--port", port, check=False), "outputs")
    with qel.Box(port) as box, pytest.raises(qel.PortError) as raised:
        box.set_outputs()
    assert [raised.value.message, raised.value.detail] == said


def test_a_box_that_hangs_up_raises_link_error_with_qel_clis_detail(boxsim):
    # 40 bytes: the commands that program the box and start the first block pass, then the line drops.
    cli_box = boxsim("--fast", "--fault", "hangup-after=40")
    done = run_cli("measure", "--port", cli_box.path, "--samples", "1024", "--quiet", check=False)
    assert done.returncode == 4
    box_for_python = boxsim("--fast", "--fault", "hangup-after=40")
    with qel.Box(box_for_python.path) as box, pytest.raises(qel.LinkError) as raised:
        box.measure(samples=1024)
    assert cli_lines(done) == [raised.value.message + "; nothing written", raised.value.detail]
    assert raised.value.detail


def test_a_measurement_over_a_pseudo_terminal_leaves_the_box_idle(boxsim, tmp_path):
    box_process = boxsim("--fast", "--trace", tmp_path / "box.trace")
    with qel.Box(box_process.path) as box:
        first = box.measure(samples=256, ch1=1, ch2=5, averages=2)
        second = box.measure(samples=256, ch1=1, ch2=5, averages=2)
    assert first.settings["port"] == box_process.path and second.blocks == 2
    assert first.stats()["channels"][1]["input"] == 5


def test_ctrl_c_stops_a_long_run_and_the_next_measure_works(boxsim):
    # A box in real time: 65,536 samples at 1,000 per second sample for over a minute.
    box_process = boxsim()
    child = run_python_async(f"""
        import sys, time, qel
        box = qel.Box("{box_process.path}")
        print("measuring", flush=True)
        try:
            box.measure(samples=65536, rate=1000)
            print("completed")
        except KeyboardInterrupt:
            print("interrupted", flush=True)
        m = box.measure(samples=64, rate=100000)
        print("next", m.samples, m.status, flush=True)
    """)
    assert child.stdout.readline().strip() == "measuring"
    time.sleep(1.0)  # the run has started sampling
    child.send_signal(signal.SIGINT)
    out, err = child.communicate(timeout=60)
    assert child.returncode == 0, err
    assert out.split("\n")[:2] == ["interrupted", "next 64 1"]


def run_python_async(code):
    import os
    import subprocess
    import sys
    import textwrap
    return subprocess.Popen([sys.executable, "-c", textwrap.dedent(code)], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, env=dict(os.environ, LC_ALL="C"))


def test_blocks_yield_each_block_and_stop_the_run_when_the_loop_breaks():
    with qel.Box("SIM", fast=True) as box:
        seen = []
        for m in box.blocks(samples=256, ch1=3, averages=4, averaging="exponential"):
            assert m.status & 1 and m.samples == 256 and m.settings["averaging"] == "exponential"
            seen.append(m.blocks)
            if len(seen) == 5:
                break
        assert not qel._qel.running()
        assert seen == sorted(set(seen)) and seen[0] >= 1
        # The engine is free again.
        assert box.measure(samples=64).blocks == 1


def test_a_continuous_run_with_bad_values_is_refused_before_it_starts():
    with qel.Box("SIM", fast=True) as box:
        for kwargs, words in ((dict(window="triangle"), 'window must be one of rectangular, hann, hamming, '
                                                        'blackman-harris, flat-top, not "triangle"'),
                              (dict(averaging="median"), 'averaging must be one of linear, exponential, '
                                                         'peak-hold, not "median"'),
                              (dict(samples=63), "samples must be a power of two from 64 to 1048576, not 63")):
            with pytest.raises(ValueError) as raised:
                box.blocks(**kwargs)
            assert str(raised.value) == words
            assert not qel._qel.running()


def test_measure_while_a_continuous_run_goes_is_refused():
    with qel.Box("SIM", fast=True) as box:
        blocks = box.blocks(samples=64)
        next(blocks)
        with pytest.raises(RuntimeError, match="a measurement is running"):
            box.measure(samples=64)
        blocks.close()
        assert box.measure(samples=64).blocks == 1


def test_a_continuous_measure_ends_with_ctrl_c_and_returns_its_blocks():
    done = run_python("""
        import os, signal, threading, qel
        box = qel.Box("SIM", fast=True)
        threading.Timer(0.5, lambda: os.kill(os.getpid(), signal.SIGINT)).start()
        m = box.measure(samples=256, continuous=True, averaging="peak-hold")
        print(m.blocks > 1, m.status & 2 == 2, m.settings["averaging"])
    """)
    assert done.stdout.split() == ["True", "True", "peak-hold"]
