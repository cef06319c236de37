"""qel: the QEL acquisition box from Python, with NumPy arrays: measurements, frequency
responses and logs.

The same engine as the QEL program and qel-cli, not a wrapper around the command line: the
same worker runs the box, the same functions compute spectra and statistics, the same reader
and writer handle .qel files, so the numbers are bit for bit those of qel-cli.

    import qel
    with qel.Box("SIM", fast=True) as box:
        m = box.measure(samples=4096, rate=20000, ch1=1, ch2=5)
    m.time, m.volts[0], m.frequency, m.spectrum[0], m.stats()
    m.save("run.qel"); qel.open("run.qel")

    with qel.Box("SIM", fast=True, dut="lowpass:1000") as box:
        r = box.sweep(100, 10000, per_decade=10)      # a qel.Response, as qel-cli sweep
        log = box.log("trend.qel", blocks=20)          # a qel.Log, as qel-cli log
    r.frequency, r.gain_db, r.phase_deg, r.h, r.features(); r.save("sweep.qel")
    log.time, log.channel1["rms"]; qel.open("trend.qel")

Exceptions: qel.PortError, qel.LinkError (with .message and .detail), ValueError for bad
values (nothing sent), qel.FileError for files. Ctrl-C stops a run or a sweep and raises
KeyboardInterrupt; it ends a log cleanly (the file stays valid) and returns it.
"""

# NumPy is imported with qel, not on the first array the engine hands over: that import takes
# about 0.1 s, which would otherwise fall between a Ctrl-C and its KeyboardInterrupt.
import numpy  # noqa: F401

from . import _qel
from ._box import Box, ports
from ._errors import FileError, LinkError, OverrangeWarning, PortError, QelError
from ._files import open
from ._log import Log
from ._measurement import Measurement
from ._response import FLAG_LOW_SIGNAL, FLAG_OVERRANGE, Response

__version__ = _qel.__version__
__all__ = ["Box", "Measurement", "Response", "Log", "open", "ports", "PortError", "LinkError", "QelError",
           "FileError", "OverrangeWarning", "FLAG_OVERRANGE", "FLAG_LOW_SIGNAL"]
