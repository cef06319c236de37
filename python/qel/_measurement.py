"""Measurements as NumPy arrays: from a run, a block of a running run, or a file (qel.open)."""

import datetime

from . import _qel

_STATUS_OVERRANGE = 4
_STATUS_STOPPED = 2
_STATUS_LINK_FAILED = 8


def _utc(seconds):
    if not seconds:
        return None
    return datetime.datetime.fromtimestamp(seconds, tz=datetime.timezone.utc)


class Measurement:
    """One measurement: its settings and its arrays, as the program would save it.

    Arrays (float64, read-only, holding the engine's values without a copy):

    - ``time``: seconds, N values, i / rate
    - ``frequency``: hertz, N/2 values from bin 0
    - ``volts``: a tuple with one array of N volts per channel measured
    - ``spectrum``: a tuple with one one-sided power density (V²/Hz, N/2 bins from 0) per channel

    ``channels`` names the box's input of each (1..4 for channel 1, 5..8 for channel 2),
    ``settings`` the run's values, ``status`` the status word, ``blocks`` the blocks averaged.
    """

    __slots__ = ("_d", "time", "frequency", "volts", "spectrum", "channels")

    def __init__(self, d):
        self._d = d
        self.time = d["time"]
        self.frequency = d["frequency"]
        if d["volts2"] is not None:
            self.volts = (d["volts1"], d["volts2"])
            self.spectrum = (d["spectrum1"], d["spectrum2"])
            self.channels = (d["input1"], d["input2"])
        else:
            self.volts = (d["volts1"],)
            self.spectrum = (d["spectrum1"],)
            self.channels = (d["input1"] or d["input2"],)

    @property
    def settings(self):
        """The run's settings: rate, samples, ch1, ch2 (inputs, None when off), averages
        (blocks requested), window, averaging, port, started and finished (UTC datetimes)."""
        d = self._d
        return {
            "rate": d["rate"],
            "samples": d["samples"],
            "ch1": d["input1"] or None,
            "ch2": d["input2"] or None,
            "averages": d["averages_requested"],
            "window": d["window"],
            "averaging": d["averaging"],
            "port": d["port"],
            "started": _utc(d["started"]),
            "finished": _utc(d["finished"]),
        }

    @property
    def rate(self):
        """Samples per second."""
        return self._d["rate"]

    @property
    def samples(self):
        """N, the samples per block and channel."""
        return self._d["samples"]

    @property
    def status(self):
        """The run's status word: 1 ran, +2 stopped, +4 overrange, +8 the box stopped answering."""
        return self._d["status"]

    @property
    def overrange(self):
        """True when a sample was beyond the converter's range."""
        return bool(self.status & _STATUS_OVERRANGE)

    @property
    def blocks(self):
        """The blocks folded into the spectra (in a continuous run: the block's number)."""
        return self._d["averages_done"]

    def spectrum_in(self, unit):
        """The spectra in ``unit``: "V2/Hz" (as computed), "V/rtHz", "dBV/rtHz" or "dBV" (the
        power of a tone within one bin against 1 V rms), or the units as written ("V²/Hz",
        "V/√Hz", "dBV/√Hz"). The numbers of ``qel-cli measure --units``. A tuple per channel."""
        d = self._d
        return tuple(_qel.spectrum_in(s, unit, d["window"], d["samples"], d["rate"])
                     for s in self.spectrum)

    def stats(self):
        """Each channel's statistics as ``qel-cli measure --stats`` prints them, as a dict:
        ``{"units": {...}, "channels": [{"channel", "input", "mean", "sd", "rms", "min",
        "max", "peak_to_peak", "line_frequency", "line_amplitude", "thd", "snr"}, ...]}``
        with None for what cannot be measured (json.loads of qel-cli's output)."""
        d = self._d
        channels = []
        which = 0
        for channel, key in ((1, "input1"), (2, "input2")):
            if d[key]:
                channels.append(_qel.channel_statistics(channel, d[key], self.volts[which], d["rate"]))
                which += 1
        return {"units": _qel.statistics_units(), "channels": channels}

    def save(self, path):
        """Writes the measurement file (.qel, HDF5) as File > Save and ``qel-cli measure --save``
        do. Raises qel.FileError when it cannot be written (an existing file stays as it was)."""
        _qel.save_file(str(path), self._d)

    def __repr__(self):
        inputs = " and ".join(str(c) for c in self.channels)
        return (f"<qel.Measurement {self.samples} samples at {self.rate}/s, "
                f"input{'s' if len(self.channels) > 1 else ''} {inputs}, {self.blocks} block(s)>")

