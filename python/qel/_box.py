"""The box: measurements, continuous runs, sweeps, logs and the output commands over one port."""

import threading
import warnings
import weakref

from . import _qel
from ._errors import FileError, LinkError, OverrangeWarning, PortError
from ._log import Log
from ._measurement import Measurement
from ._response import FLAG_OVERRANGE, Response

# The engine has one measurement record and one acquisition thread per process, as the
# program has: one run at a time, whichever Box starts it.
_busy = threading.Lock()
_open_ports = set()
_trace_owner = None


def ports():
    """The serial ports present, as (path, description) pairs, and the built-in simulated box
    ("SIM") last: what ``qel-cli ports`` lists."""
    return _qel.ports()


def _text(value):
    """A channel argument as qel-cli's --ch1/--ch2 take it: None (off) is "X"."""
    return "X" if value is None else str(value)


class Box:
    """The acquisition box on one port, as a context manager::

        with qel.Box("SIM", fast=True) as box:
            m = box.measure(samples=4096, rate=20000, ch1=1, ch2=5)

    ``port`` is "SIM" (the built-in simulated box), "COM1" ... "COM255" (/dev/ttyS0 ...) or a
    device path such as "/dev/ttyUSB0". ``trace`` names a file that gets every byte on the wire
    while the box is open, as ``qel-cli --trace`` writes it.

    The simulated box ("SIM") takes the options of qel-cli's --sim-fast, --sim-dut and
    --sim-skew: ``fast=True`` makes it answer at once (the same request gives the same
    numbers as ``qel-cli --sim-fast``); ``dut`` puts a device under test between its sine
    generator and input 5: "lowpass:FC", "highpass:FC", "lowpass2:F0:Q", "bandpass:F0:Q" or
    "delay:SECONDS" (None for none); ``skew`` makes its second channel sample that many
    seconds after the first. It is one per process and keeps the options of its first use.

    Every run and command opens the port and closes it again, as the program does; only one
    Box per port and one run at a time in a process. Errors: qel.PortError (the port cannot be
    opened, nothing sent), qel.LinkError (the box stopped answering), ValueError (bad values,
    nothing sent). Ctrl-C during a run stops it as the window's Stop does and raises
    KeyboardInterrupt; the box is idle and the next measure works.
    """

    def __init__(self, port="SIM", *, fast=False, dut=None, skew=0.0, trace=None):
        global _trace_owner
        port = str(port)
        if port != "SIM":
            for name, value, default in (("fast", fast, False), ("dut", dut, None), ("skew", skew, 0.0)):
                if value != default:
                    raise ValueError(f"{name} applies to the simulated box (port \"SIM\") only")
        if port in _open_ports:
            raise ValueError(f"port {port} is already open in a qel.Box of this program")
        if trace is not None and _trace_owner is not None:
            raise ValueError("a wire trace is already being written by another qel.Box")
        if port == "SIM":
            _qel.install_sim(bool(fast), "" if dut is None else str(dut), float(skew))
        if trace is not None:
            _qel.start_trace(str(trace))
            _trace_owner = self
        self.port = port
        self._relays = [False, False]
        self._blocks = None
        self._closed = False
        #: The Response of this box's last sweep, also of one that ended by Ctrl-C or a
        #: failure (its outcome says so; it holds the points measured up to then).
        self.last_sweep = None
        _open_ports.add(port)

    # ---- lifetime --------------------------------------------------------------------------

    def close(self):
        """Stops a run of this box that is still going, ends the trace and frees the port name."""
        global _trace_owner
        if self._closed:
            return
        generator = self._blocks() if self._blocks is not None else None
        if generator is not None:
            generator.close()
        if _trace_owner is self:
            _qel.stop_trace()
            _trace_owner = None
        _open_ports.discard(self.port)
        self._closed = True

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def __del__(self):
        try:
            self.close()
        except Exception:  # noqa: BLE001 - nothing to report to at collection time
            pass

    def __repr__(self):
        return f"<qel.Box {self.port}{' (closed)' if self._closed else ''}>"

    # ---- runs ------------------------------------------------------------------------------

    def _check(self):
        if self._closed:
            raise ValueError("this qel.Box is closed")

    def _request(self, samples, rate, ch1, ch2, averages, stacklevel=4):
        code, clamped, note = _qel.check_request(int(samples), str(rate), _text(ch1), _text(ch2),
                                                 int(averages))
        if note is not None:
            warnings.warn(note, stacklevel=stacklevel)
        return code, clamped

    def _acquire(self):
        if not _busy.acquire(blocking=False):
            raise RuntimeError("a measurement is running in this program; stop it first")

    def _start(self, samples, rate, ch1, ch2, averages, window, averaging, continuous):
        self._check()
        code, clamped = self._request(samples, rate, ch1, ch2, averages)
        if not _busy.acquire(blocking=False):
            raise RuntimeError("a measurement is running in this program; stop it first")
        try:
            _qel.start(self.port, int(samples), clamped, code, int(averages), str(window), str(averaging),
                       bool(continuous))
        except BaseException:
            # A Ctrl-C that lands just after the launch must not leave the run going.
            _qel.stop()
            _busy.release()
            raise

    def _raise_for(self, outcome):
        end, message, detail, status, blocks = outcome
        if end == "port":
            raise PortError(message, detail)
        if end == "link":
            raise LinkError(message, detail)
        if end == "memory":
            raise MemoryError(message)
        if end == "parameters":
            raise ValueError(message)
        if end == "none":
            raise RuntimeError(message)

    def measure(self, samples=1024, rate=20000, ch1=1, ch2=None, averages=1, window="rectangular",
                averaging="linear", continuous=False):
        """Acquires ``averages`` blocks and returns the Measurement: the last block's samples and
        the spectra averaged over the blocks, the numbers ``qel-cli measure`` gives for the same
        values.

        samples: a power of two from 64 to 1048576 per block and channel.
        rate: samples per second, clamped to 1000 ... 400000 (with a warning, as qel-cli notes it).
        ch1: input 1, 2, 3 or 4, or None; ch2: input 5, 6, 7 or 8, or None (at least one).
        averages: blocks, 1 to 1000 (with averaging "exponential" also its time constant).
        window: "rectangular", "hann", "hamming", "blackman-harris" or "flat-top".
        averaging: "linear", "exponential" or "peak-hold".
        continuous: blocks until Ctrl-C, which then ends the run normally and returns the
            blocks finished (as qel-cli measure --continuous does); KeyboardInterrupt only
            when no block had finished. For each block as it comes, see blocks().

        Raises ValueError (nothing sent), qel.PortError, qel.LinkError, KeyboardInterrupt.
        """
        self._start(samples, rate, ch1, ch2, averages, window, averaging, continuous)
        try:
            try:
                _qel.wait()
            except KeyboardInterrupt:
                if not continuous or _qel.outcome(self.port)[4] == 0:
                    raise
            outcome = _qel.outcome(self.port)
            self._raise_for(outcome)
            if outcome[0] == "stopped" and not continuous:
                raise KeyboardInterrupt
            d = _qel.take_final()
        finally:
            # Ends the run whatever interrupted this (at once when it has ended already).
            _qel.stop()
            _busy.release()
        if d is None:
            raise RuntimeError("the run published no block")
        m = Measurement(d)
        if m.overrange:
            warnings.warn("overrange: at least one sample was beyond the converter's range", OverrangeWarning,
                          stacklevel=2)
        return m

    def blocks(self, samples=1024, rate=20000, ch1=1, ch2=None, averages=1, window="rectangular",
               averaging="linear"):
        """A continuous run, one Measurement per block as it is published: its samples and the
        spectra averaged up to it (``blocks`` numbers it). The run stops when the loop ends or
        breaks (or the generator is closed)::

            for m in box.blocks(samples=4096, ch1=3):
                if m.blocks == 10:
                    break

        A block that finishes while the loop body still works on the previous one is not
        queued: the next step gives the newest block, and ``m.blocks`` shows the gap.
        Raises qel.PortError or qel.LinkError as measure does; Ctrl-C stops the run and raises
        KeyboardInterrupt.
        """
        self._check()
        self._request(samples, rate, ch1, ch2, averages)
        _qel.check_spectrum(str(window), str(averaging))
        # The run starts with the first step of the loop, inside the generator, so that the
        # generator's end (break, close, an exception) always stops a run it started.
        generator = self._generate((samples, rate, ch1, ch2, averages, window, averaging, True))
        # Weakly: the loop that breaks must drop the last reference, so that the generator is
        # closed at once and its run stopped.
        self._blocks = weakref.ref(generator)
        return generator

    def _generate(self, request):
        self._start(*request)
        try:
            last = 0
            while True:
                done = _qel.wait(last)
                if done < 0:
                    break
                d = _qel.take_running()
                if d is None:
                    continue
                m = Measurement(d)
                last = m.blocks
                yield m
            self._raise_for(_qel.outcome(self.port))
        finally:
            _qel.stop()
            self._blocks = None
            _busy.release()

    # ---- frequency responses and logs ------------------------------------------------------

    def sweep(self, start, stop, *, points=None, per_decade=None, linear=False, amplitude=1.0, offset=0.0,
              settle=None, cycles=8, averages=1, ref_input=1, input=5, calibration=None,  # noqa: A002
              through=False):
        """Measures a frequency response with the box's own sine generator, point by point
        (stepped sine), as ``qel-cli sweep`` and the response window do, and returns the
        qel.Response: the same plan, runs, sine fits and calibration, so the same points.

        start, stop: the first and last frequency (Hz).
        points: points in total; or per_decade: points per decade (logarithmic sweeps); one
            of the two.
        linear: linear frequency steps instead of logarithmic ones.
        amplitude: the generator's amplitude setting (V); offset: its offset DAC4 (V).
        settle: the wait after each frequency change (s); None for the larger of 10 ms and
            5 periods.
        cycles: whole periods in every block, at least; averages: blocks per point.
        ref_input: the reference input, on the generator (1..4); input: the response input,
            the device's output (5..8).
        calibration: a through calibration's file (a through sweep saved with
            Response.save) to divide out.
        through: measure a through calibration (both inputs on the generator) instead; save
            it with .save(path) for later sweeps.

        Raises ValueError (nothing sent), qel.PortError, qel.LinkError (with the point it
        failed at in .detail), KeyboardInterrupt: Ctrl-C stops the sweep as the window's Stop
        does and leaves the box idle. The points measured before a failure or Ctrl-C are in
        ``box.last_sweep``. OverrangeWarning when points overranged (flag 1).
        """
        self._check()
        if points is not None and per_decade is not None:
            raise ValueError("give either points or per_decade, not both")
        if points is None and per_decade is None:
            raise ValueError("points or per_decade is needed")
        if through and calibration is not None:
            raise ValueError("a through calibration is measured without one: leave out calibration")
        settings = {
            "start": float(start), "stop": float(stop),
            "points": int(points or 0), "per_decade": int(per_decade or 0), "linear": bool(linear),
            "amplitude": float(amplitude), "offset": float(offset),
            "settle": -1.0 if settle is None else float(settle),
            "cycles": int(cycles), "averages": int(averages),
            "ref_input": int(ref_input), "input": int(input),
        }
        _qel.plan_sweep(settings)
        self._acquire()
        try:
            d, message, detail = _qel.sweep(self.port, settings, "" if calibration is None else str(calibration),
                                            bool(through), self._keep_sweep)
        finally:
            _busy.release()
        response = self._keep_sweep(d)
        outcome = response.outcome
        if outcome == "port failed":
            raise PortError(message, detail)
        if outcome == "link failed":
            raise LinkError(message, detail)
        if outcome == "failed":
            raise RuntimeError(f"{message}: {detail}" if detail else message)
        if outcome == "stopped":
            raise KeyboardInterrupt
        overranges = int(((response.flags & FLAG_OVERRANGE) != 0).sum())
        if overranges:
            warnings.warn(f"overrange at {overranges} points (flag 1)", OverrangeWarning, stacklevel=2)
        return response

    def _keep_sweep(self, d):
        self.last_sweep = Response(d)
        return self.last_sweep

    def log(self, path, *, samples=1024, rate=20000, ch1=1, ch2=None, window="rectangular", every=0.0,
            duration=None, blocks=None, measures="all", band=None, keep_blocks="none", retry=3.0):
        """Logs the measurements of every block (or of one block every ``every`` seconds) into
        the log file ``path`` (.qel, HDF5), safe on disk after each block, as ``qel-cli log``
        and the window's Log do; returns the qel.Log read back from the file.

        samples, rate, ch1, ch2, window: each block's run, as for measure.
        every: seconds from one block's start to the next (0: every block, back to back).
        duration: seconds (no block starts later); or blocks: this many blocks; neither: until
            Ctrl-C.
        measures: "all" or a list (or comma-separated text) of "mean", "rms", "min", "max",
            "pp", "frequency", "amplitude", "thd", "snr", "band_rms".
        band: the band of band_rms, (low, high) in Hz or "F1:F2"; None for all of it.
        keep_blocks: keep the raw blocks: "none", "all" or K (every K-th block).
        retry: seconds between attempts to open the port again after a link failure (the
            failure and the return are written as events; the log goes on).

        Ctrl-C ends the log as qel-cli's SIGINT does: the block in progress is dropped, the
        file closed and valid, and the Log returned (KeyboardInterrupt only when no block had
        been written). Raises ValueError (nothing sent, no file), qel.PortError (the port could
        not be opened for the first block), qel.FileError (the file could not be written).
        """
        self._check()
        path = str(path)
        code, clamped = self._request(samples, rate, ch1, ch2, 1, stacklevel=3)
        if not isinstance(measures, str):
            measures = ",".join(str(m) for m in measures)
        if band is None:
            band = ""
        elif not isinstance(band, str):
            low, high = band
            band = f"{float(low)!r}:{float(high)!r}"
        self._acquire()
        try:
            end, failure, rows = _qel.log(self.port, path, int(samples), clamped, code, str(window), float(every),
                                          0.0 if duration is None else float(duration),
                                          0 if blocks is None else int(blocks), measures, band, str(keep_blocks),
                                          float(retry))
        finally:
            _busy.release()
        if end == "port":
            raise PortError(f"Can't open communication port {self.port}", failure)
        if end == "refused":
            raise ValueError(failure)
        if end == "file":
            raise FileError(f"can't write the log: {failure} ({rows} blocks kept)")
        return Log(path, _qel.open_log(path))

    # ---- output commands -------------------------------------------------------------------

    def _command(self, result):
        end, message, detail = result
        if end == "port":
            raise PortError(message, detail)
        if end == "link":
            raise LinkError(message, detail)

    def set_outputs(self, dac1=None, dac2=None, amplitude=None, dac4=None, frequency=None):
        """Sets the DC outputs DAC1 and DAC2 (volts, -10 to 10) and the sine generator:
        amplitude (V, 0 to 10), its offset DAC4 (V, -10 to 10; the sine's offset is
        amplitude/2 + DAC4) and frequency (Hz, 0 to 2000000). All five commands are sent every
        time, the bytes of the Analog output dialog and ``qel-cli outputs``; a value not given
        takes the dialog's default (0, 0, 1, 0, 1000). ValueError names every value out of
        range, and nothing is sent."""
        self._check()
        defaults = _qel.OUTPUT_DEFAULTS
        given = (dac1, dac2, amplitude, dac4, frequency)
        values = [float(d if v is None else v) for v, d in zip(given, defaults)]
        if not _busy.acquire(blocking=False):
            raise RuntimeError("a measurement is running in this program; stop it first")
        try:
            self._command(_qel.set_outputs(self.port, *values))
        finally:
            _busy.release()

    def relays(self, a=None, b=None):
        """Sets both relays in one command (the bytes of ``qel-cli relays``). A relay not given
        keeps the state this Box last set (off at first). Returns (a, b) as sent."""
        self._check()
        state = [self._relays[0] if a is None else bool(a), self._relays[1] if b is None else bool(b)]
        if not _busy.acquire(blocking=False):
            raise RuntimeError("a measurement is running in this program; stop it first")
        try:
            result = _qel.set_relays(self.port, state[0], state[1])
        finally:
            _busy.release()
        if result[0] != "port":
            # A link that failed part way may have switched the relays: the flags follow the
            # command, as the window's relay flags do.
            self._relays = state
        self._command(result)
        return tuple(state)
