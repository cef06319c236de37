"""Frequency responses as NumPy arrays: from a sweep (Box.sweep) or a file (qel.open)."""

import datetime

from . import _qel

#: Flag bits of a point: the converter overranged, the signal was too small to trust.
FLAG_OVERRANGE = 1
FLAG_LOW_SIGNAL = 2

_ARRAYS = ("frequency", "gain_db", "phase_deg", "group_delay", "snr_db", "reference_amplitude",
           "response_amplitude", "flags")
_SETTINGS = ("start", "stop", "points", "per_decade", "linear", "amplitude", "offset", "settle", "cycles",
             "averages", "ref_input", "input")


def _utc(seconds):
    if not seconds:
        return None
    return datetime.datetime.fromtimestamp(seconds, tz=datetime.timezone.utc)


class Response:
    """A frequency response: one point per frequency of a stepped-sine sweep, as the program's
    response window and ``qel-cli sweep`` hold it.

    Arrays (read-only NumPy arrays, one value per point):

    - ``frequency``: the generator's actual frequency (Hz)
    - ``gain_db``, ``phase_deg``: gain (dB) and phase (°, unwrapped along the sweep)
    - ``h``: the complex response (response over reference, complex128)
    - ``group_delay``: s
    - ``snr_db``: the worse channel's signal-to-noise ratio (dB)
    - ``reference_amplitude``, ``response_amplitude``: V peak
    - ``flags``: int32, 1 overrange (FLAG_OVERRANGE), 2 signal too small to trust (FLAG_LOW_SIGNAL)

    ``settings`` are the sweep's values (the keyword arguments of Box.sweep), ``outcome`` how it
    ended ("complete", "stopped", "link failed", "port failed", "failed"), ``through`` whether it
    is a through calibration. ``rows()`` are the Export command's rows, ``features()`` the
    peak and half-power points, ``save(path)`` writes the program's response file.
    """

    __slots__ = ("_d", "h") + _ARRAYS

    def __init__(self, d):
        self._d = d
        for name in _ARRAYS:
            setattr(self, name, d[name])
        h = d["h_re"] + 1j * d["h_im"]
        h.flags.writeable = False
        self.h = h

    def __len__(self):
        return len(self.frequency)

    @property
    def settings(self):
        """The sweep's values as Box.sweep takes them (points and per_decade 0 when not given,
        settle negative for the automatic settle time), and calibration (the through file
        applied, "" for none), port, started and finished (UTC datetimes)."""
        d = self._d
        values = {name: d[name] for name in _SETTINGS}
        values.update(calibration=d["calibration"], port=d["port"], started=_utc(d["started"]),
                      finished=_utc(d["finished"]))
        return values

    @property
    def outcome(self):
        """How the sweep ended: "complete", "stopped", "link failed", "port failed" or "failed";
        the points measured up to then are kept in every case."""
        return self._d["outcome"]

    @property
    def through(self):
        """True for a through calibration (both inputs on the generator), usable as
        ``calibration=`` of later sweeps once saved."""
        return self._d["kind"] == "through"

    def rows(self, format="tsv"):  # noqa: A002 - qel-cli's option name
        """The Export command's rows, as ``qel-cli sweep`` writes them: one per point, frequency,
        gain, phase, group delay, both amplitudes, SNR and flags; "tsv" (TAB-separated, CR LF) or
        "csv" (with a header)."""
        if format not in ("tsv", "csv"):
            raise ValueError(f"format must be tsv or csv, not \"{format}\"")
        return _qel.response_rows(self._d, format == "csv")

    def features(self):
        """What ``qel-cli sweep`` notes after a sweep, as a dict: ``peak_hz`` and ``peak_db``
        (the largest gain, refined by a parabola), ``lower_hz`` and ``upper_hz`` (where the gain
        crosses 3.0103 dB below the peak, below and above it); None for what the sweep does not
        show. Points flagged as low signal do not count."""
        return _qel.response_features(self._d)

    def save(self, path):
        """Writes the frequency-response file (.qel, HDF5) as the response window's Save and
        ``qel-cli sweep --save`` do. Raises qel.FileError when it cannot be written (an
        existing file stays as it was)."""
        _qel.save_response(str(path), self._d)

    def __repr__(self):
        kind = "through calibration" if self.through else "response"
        span = f", {self.frequency[0]:g} to {self.frequency[-1]:g} Hz" if len(self) else ""
        return f"<qel.Response {kind}, {len(self)} points{span}, {self.outcome}>"

