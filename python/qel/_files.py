"""qel.open: any .qel file the program writes, read with the program's own readers."""

from . import _qel
from ._log import Log
from ._measurement import Measurement
from ._response import Response


def open(path):  # noqa: A001 - the module's reader, as qel.open
    """Reads a .qel file with the program's own reader, whichever kind it is, as File > Open
    does: a frequency response (``qel-cli sweep --save``, ``Response.save``) gives a
    qel.Response, a log (``qel-cli log``, ``Box.log``) a qel.Log, and a measurement
    (``qel-cli measure --save``, ``Measurement.save``) a qel.Measurement.

    Raises qel.FileError for a file that is empty, not HDF5, damaged, of another format or of a
    newer format_version, with the reason qel-cli gives."""
    path = str(path)
    response = _qel.open_response(path)
    if response is not None:
        return Response(response)
    log = _qel.open_log(path)
    if log is not None:
        return Log(path, log)
    return Measurement(_qel.open_file(path))
