"""The exceptions of qel: what failed, in the words qel-cli uses, and how exactly."""

from . import _qel

#: A measurement file that cannot be read or written (an ``OSError``).
FileError = _qel.FileError


class QelError(Exception):
    """A failure talking to the box. ``message`` is what qel-cli prints first ("Can't open
    communication port SIM"), ``detail`` what exactly failed ("no echo for byte 0x63 (2 of 9)
    of the 'c' command within 3 s"), empty when there is nothing more to say."""

    def __init__(self, message, detail=""):
        super().__init__(message, detail)
        self.message = message
        self.detail = detail

    def __str__(self):
        return f"{self.message}: {self.detail}" if self.detail else self.message


class PortError(QelError):
    """The port could not be opened; nothing was sent."""


class LinkError(QelError):
    """The box stopped answering (or the device went away) during a run or a command."""


class OverrangeWarning(UserWarning):
    """A run completed, but at least one sample was beyond the converter's range."""
