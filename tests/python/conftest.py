"""Shared fixtures of the qel module's suite: where qel-cli and qel-boxsim are, running them,
and Python in a fresh process (a fresh simulated box, as a fresh qel-cli gets)."""

import os
import subprocess
import sys
import textwrap

import pytest

CLI = os.environ.get("QEL_CLI", "qel-cli")
BOXSIM = os.environ.get("QEL_BOXSIM", "qel-boxsim")
# Numbers with a point, whatever the machine's locale.
ENV = dict(os.environ, LC_ALL="C")


def run_cli(*args, check=True):
    """qel-cli with args; its CompletedProcess (text)."""
    done = subprocess.run([CLI, *map(str, args)], capture_output=True, text=True, env=ENV, timeout=120)
    if check and done.returncode != 0:
        raise AssertionError(f"qel-cli {args}: {done.returncode}\n{done.stderr}")
    return done


def run_python(code, *, check=True, timeout=120):
    """Python code in a fresh interpreter with this one's module path."""
    done = subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True,
                          env=ENV, timeout=timeout)
    if check and done.returncode != 0:
        raise AssertionError(f"python: {done.returncode}\n{done.stdout}\n{done.stderr}")
    return done


class BoxSim:
    """qel-boxsim on a pseudo-terminal; `path` is the device to open."""

    def __init__(self, *args):
        self.process = subprocess.Popen([BOXSIM, *map(str, args)], stdout=subprocess.PIPE, text=True)
        self.path = self.process.stdout.readline().strip()
        assert self.path.startswith("/dev/"), self.path

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=10)
        self.process.stdout.close()


@pytest.fixture
def boxsim():
    """A factory of qel-boxsim processes, all ended after the test."""
    started = []

    def start(*args):
        box = BoxSim(*args)
        started.append(box)
        return box

    yield start
    for box in started:
        box.close()


def host_bytes(trace_path):
    """The bytes the host sent, from a trace file ("> 24 0.000012" lines)."""
    with open(trace_path) as f:
        return [line.split()[1] for line in f if line.startswith(">")]
