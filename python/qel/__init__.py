"""qel: the QEL acquisition box from Python, with NumPy arrays.

The same engine as the QEL program and qel-cli, not a wrapper around the command line: the
same worker runs the box, the same functions compute spectra and statistics, the same reader
and writer handle .qel files, so the numbers are bit for bit those of qel-cli.

    import qel
    with qel.Box("SIM", fast=True) as box:
        m = box.measure(samples=4096, rate=20000, ch1=1, ch2=5)
    m.time, m.volts[0], m.frequency, m.spectrum[0], m.stats()
    m.save("run.qel"); qel.open("run.qel")

Exceptions: qel.PortError, qel.LinkError (with .message and .detail), ValueError for bad
values (nothing sent), qel.FileError for files. Ctrl-C stops a run and raises
KeyboardInterrupt.
"""

from . import _qel
from ._box import Box, ports
from ._errors import FileError, LinkError, OverrangeWarning, PortError, QelError
from ._measurement import Measurement, open

__version__ = _qel.__version__
__all__ = ["Box", "Measurement", "open", "ports", "PortError", "LinkError", "QelError", "FileError",
           "OverrangeWarning"]
