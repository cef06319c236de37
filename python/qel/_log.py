"""Logs as NumPy arrays: a log file written by Box.log, qel-cli log or the window, read back with
the program's log reader."""

import datetime
import os

from . import _qel


def _utc(seconds):
    return datetime.datetime.fromtimestamp(seconds, tz=datetime.timezone.utc)


class Log:
    """A log file read back: one row per logged block.

    Arrays (read-only NumPy arrays, one value per row):

    - ``time``: when the block's sampling started (s since 1970 UTC)
    - ``block``: the block's index, 0 first (int64)
    - ``gap``: s since the previous block's sampling ended (NaN for the first)
    - ``channel1``, ``channel2``: a dict per channel, measure name to array ("rms", "thd", ...
      in ``measures`` order); None for a channel that was off

    ``measures`` is the list of measure names, ``units`` maps each to its unit ("V", "Hz", "%",
    "dB"), ``events`` lists (UTC datetime, text) pairs ("link failure: ...", "reconnected",
    "stopped", ...), ``settings`` the log's values, ``path`` the file. ``rows()`` are the rows
    of ``qel-cli export``, ``kept_block(i)`` the samples of a kept block.
    """

    __slots__ = ("_d", "_file", "path", "time", "block", "gap", "channel1", "channel2", "measures", "units")

    def __init__(self, path, d):
        self._d = d
        self.path = path
        # rows() and kept_block() read the file again: by its absolute path, so that a change
        # of the working folder meanwhile does not lead them to another file.
        self._file = os.path.abspath(path)
        self.time = d["time"]
        self.block = d["block"]
        self.gap = d["gap"]
        self.measures = [name for name, _ in d["measures"]]
        self.units = dict(d["measures"])
        self.channel1 = dict(zip(self.measures, d["channel1"])) if d["channel1"] else None
        self.channel2 = dict(zip(self.measures, d["channel2"])) if d["channel2"] else None

    def __len__(self):
        return len(self.time)

    @property
    def settings(self):
        """The log's values: port, rate, samples, ch1, ch2 (inputs, None when off), window,
        every (s, 0 every block), duration (s) or blocks (None when not the limit), keep_blocks
        (0 none, 1 all, k every k-th), band ((low, high) Hz of band_rms, 0 for the whole span)
        and started (UTC datetime)."""
        values = dict(self._d["settings"])
        values["started"] = _utc(values.pop("started_ns") / 1e9)
        return values

    @property
    def events(self):
        """(UTC datetime, text) for each event of the log, in order."""
        return [(_utc(time), text) for time, text in self._d["events"]]

    @property
    def kept_blocks(self):
        """How many raw blocks the file keeps (see ``keep_blocks`` of Box.log)."""
        return self._d["kept_blocks"]

    @property
    def live(self):
        """True when a writer still had the file open when it was read (read as last flushed)."""
        return self._d["live"]

    @property
    def recovered(self):
        """True when the writer had ended without closing the file and reading repaired it."""
        return self._d["recovered"]

    def rows(self, format="tsv"):  # noqa: A002 - qel-cli's option name
        """The rows of ``qel-cli export`` of the file: "tsv" (TAB-separated, CR LF) or "csv",
        both with a header naming each column and its unit."""
        if format not in ("tsv", "csv"):
            raise ValueError(f"format must be tsv or csv, not \"{format}\"")
        return _qel.log_rows(self._file, format == "csv")

    def kept_block(self, index, channel=1):
        """The volts of kept block ``index`` (0 first among the kept ones) of channel 1 or 2,
        read from the file. Raises qel.FileError when there is no such block."""
        if channel not in (1, 2):
            raise ValueError(f"channel must be 1 or 2, not {channel!r}")
        return _qel.kept_block(self._file, channel, int(index))

    def __repr__(self):
        return f"<qel.Log {self.path}: {len(self)} rows, {', '.join(self.measures)}>"
