// Runs of the acquisition worker from Python: the same record, run control and worker as the
// window's Start and qel-cli measure. The caller's thread waits with the GIL released and looks
// at Python's signals every few milliseconds, so that Ctrl-C (KeyboardInterrupt) stops the run
// as the window's Stop does: the box is left idle, the port closed, the exception raised.
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "analysis/window.h"
#include "bindings.h"
#include "engine/measurement_record.h"
#include "engine/run_control.h"
#include "engine/run_failure.h"
#include "engine/run_outcome.h"
#include "engine/run_values.h"
#include "engine/spectrum_averaging.h"

namespace qel_python {
namespace {

using namespace std::chrono_literals;

// How often the waiting thread looks at the run, and how often it takes the GIL back to let
// Python run its signal handlers: a Ctrl-C is seen within kSignalInterval, and the stop then
// takes the worker a few milliseconds more.
constexpr auto kPollInterval = 1ms;
constexpr auto kSignalInterval = 20ms;

int BlocksDone() {
    CSingleLock lock(&spectrumLock, true);
    return theRecord.averagesDone;
}

// Asks the worker to stop and waits for it; the worker ends the dialogue within the port's
// time-outs, so this wait is bounded even when the box does not answer.
void StopAndJoin() {
    py::gil_scoped_release release;
    if (theRecord.running.load() != 0) RequestStop();
    JoinRun();
}

// Checks the values as qel-cli measure checks its options, with the words of the engine and
// the arguments' names. Returns (channel code, rate after clamping, note or None).
py::tuple CheckRequest(int samples, const std::string& rate, const std::string& ch1, const std::string& ch2,
                       int averages) {
    if (std::string refusal = SamplesRefusal("samples", samples); !refusal.empty())
        throw py::value_error(refusal);
    if (std::string refusal = AveragesRefusal("averages", averages); !refusal.empty())
        throw py::value_error(refusal);
    const auto channel1 = ParseChannelText(ch1, 1);
    if (!channel1) throw py::value_error(ChannelRefusal("ch1", 1, ch1));
    const auto channel2 = ParseChannelText(ch2, 5);
    if (!channel2) throw py::value_error(ChannelRefusal("ch2", 5, ch2));
    if (*channel1 == 0 && *channel2 == 0) throw py::value_error(kNoChannelRefusal);
    const auto whole = ParseWholeNumber(rate);
    if (!whole) throw py::value_error(RateRefusal("rate", rate));
    const int clamped = ClampRate(*whole);
    py::object note = py::none();
    if (clamped != *whole) note = py::str(RateClampNote(rate, clamped));
    return py::make_tuple(*channel1 | (*channel2 << 8), clamped, note);
}

std::string Choices(const char* (*key)(WindowKind), int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += std::string(i ? ", " : "") + key(static_cast<WindowKind>(i));
    return text;
}

std::string Choices(const char* (*key)(AveragingMode), int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += std::string(i ? ", " : "") + key(static_cast<AveragingMode>(i));
    return text;
}

// The spectrum's window and averaging as qel-cli's --window and --averaging take them.
void CheckSpectrum(const std::string& windowKey, const std::string& averagingKey, WindowKind& window,
                   AveragingMode& averaging) {
    if (!WindowFromKey(windowKey, window))
        throw py::value_error("window must be one of " + Choices(&WindowKey, kWindowKindCount) + ", not \"" +
                              windowKey + "\"");
    if (!AveragingFromKey(averagingKey, averaging))
        throw py::value_error("averaging must be one of " + Choices(&AveragingKey, kAveragingModeCount) +
                              ", not \"" + averagingKey + "\"");
}

// Start, as the window's Start does it: PrepareRun, then the worker on the acquisition thread.
void Start(const std::string& port, int samples, int rate, int channelCode, int averages,
           const std::string& windowKey, const std::string& averagingKey, bool continuous) {
    WindowKind window{};
    AveragingMode averaging{};
    CheckSpectrum(windowKey, averagingKey, window, averaging);
    if (theRecord.running.load() != 0) throw std::runtime_error("a measurement is running; stop it first");
    RunRequest request;
    request.samplesPerBlock = samples;
    request.rate = rate;
    request.channelCode = channelCode;
    request.portName = port;
    request.window = static_cast<int>(window);
    request.averaging = static_cast<int>(averaging);
    request.continuous = continuous;
    // The thread that launches is the thread that joins: the last run's thread is joined here
    // before the record is touched (it has ended: running is 0).
    {
        py::gil_scoped_release release;
        JoinRun();
    }
    theRecord.averagesRequested = averages;
    PrepareRun(request);
    if (!LaunchRun()) throw std::runtime_error("can't start the acquisition thread");
}

// Waits until the run has ended (returns -1) or, with afterBlock >= 0, until more than
// afterBlock blocks are published (returns their number). A signal's exception (Ctrl-C)
// stops the run first and then propagates.
int Wait(int afterBlock) {
    for (;;) {
        int result = -2;
        {
            py::gil_scoped_release release;
            const auto until = std::chrono::steady_clock::now() + kSignalInterval;
            while (result == -2 && std::chrono::steady_clock::now() < until) {
                if (afterBlock >= 0) {
                    const int done = BlocksDone();
                    if (done > afterBlock) result = done;
                }
                if (result == -2 && theRecord.running.load() == 0) result = -1;
                if (result == -2) std::this_thread::sleep_for(kPollInterval);
            }
            if (result == -1) JoinRun();
        }
        if (result != -2) return result;
        if (PyErr_CheckSignals() != 0) {
            // Keep the exception aside while waiting for the worker: the wait runs no Python.
            py::error_already_set interrupted;
            StopAndJoin();
            throw interrupted;
        }
    }
}

bool Running() { return theRecord.running.load() != 0; }

// How the last run ended: (end, message, detail, status, blocks). `end` is "complete",
// "stopped", "port", "link", "memory", "parameters" or "none".
py::tuple Outcome(const std::string& port) {
    const int status = theRecord.status.load();
    const RunEnd end = ClassifyRunStatus(status);
    const char* name = "none";
    switch (end) {
        case RunEnd::Complete:
            name = "complete";
            break;
        case RunEnd::Stopped:
            name = "stopped";
            break;
        case RunEnd::PortFailed:
            name = "port";
            break;
        case RunEnd::LinkFailed:
            name = "link";
            break;
        case RunEnd::NoMemory:
            name = "memory";
            break;
        case RunEnd::BadParameters:
            name = "parameters";
            break;
        case RunEnd::NoResult:
            name = "none";
            break;
    }
    return py::make_tuple(name, RunEndMessage(end, port, status), RunFailure(), status, BlocksDone());
}

// The record's last published block once the run has ended; None when there is none.
py::object TakeFinal() {
    MeasurementData data;
    bool taken = false;
    {
        py::gil_scoped_release release;
        taken = TakeMeasurement(theRecord, data);
    }
    if (!taken) return py::none();
    return MeasurementDict(std::move(data));
}

// The newest block of a running run with the spectra folded up to it. The worker publishes a
// block's series under seriesLock and then, separately, folds its spectra under spectrumLock,
// so a reader holding both (series first) may find the new series beside the old spectra.
// It publishes only after reading all N samples and counts the next block from 0 again once
// the fold is done: holding both locks, a count below N means the series and the spectra are
// of the same block. At N (inside the publishing, a moment) the reader lets go and looks again.
py::object TakeRunning() {
    MeasurementData data;
    {
        py::gil_scoped_release release;
        const int n = theRecord.samplesPerBlock;
        const std::size_t count = static_cast<std::size_t>(n);
        const std::size_t bins = count / 2;
        data.rate = theRecord.rate;
        data.samplesPerBlock = n;
        data.input1 = InputOfChannel1(theRecord.channel1);
        data.input2 = InputOfChannel2(theRecord.channel2);
        const bool two = data.TwoChannels();
        data.averagesRequested = theRecord.runAverages;
        data.port = runPortName;
        data.window = theRecord.window;
        data.averaging = theRecord.averaging;
        data.started = theRecord.runStarted;
        data.time.assign(theRecord.timeAxis, theRecord.timeAxis + count);
        data.frequency.assign(theRecord.frequencyAxis, theRecord.frequencyAxis + bins);
        data.volts1.resize(count);
        data.spectrum1.resize(bins);
        if (two) {
            data.volts2.resize(count);
            data.spectrum2.resize(bins);
        }
        for (;;) {
            CSingleLock series(&seriesLock, true);
            CSingleLock spectra(&spectrumLock, true);
            if (theRecord.running.load() != 0 && theRecord.samplesAcquired.load() >= n) {
                spectra.Unlock();
                series.Unlock();
                std::this_thread::sleep_for(100us);
                continue;
            }
            std::copy_n(theRecord.timeSeries1, count, data.volts1.begin());
            if (two) std::copy_n(theRecord.timeSeries2, count, data.volts2.begin());
            std::copy_n(theRecord.spectrum1, bins, data.spectrum1.begin());
            if (two) std::copy_n(theRecord.spectrum2, bins, data.spectrum2.begin());
            data.averagesDone = theRecord.averagesDone;
            data.status = theRecord.status.load();
            break;
        }
    }
    if (data.averagesDone < 1) return py::none();
    return MeasurementDict(std::move(data));
}

}  // namespace

void BindRuns(py::module_& m) {
    m.def("check_request", &CheckRequest, py::arg("samples"), py::arg("rate"), py::arg("ch1"), py::arg("ch2"),
          py::arg("averages"));
    m.def(
        "check_spectrum",
        [](const std::string& window, const std::string& averaging) {
            WindowKind kind{};
            AveragingMode mode{};
            CheckSpectrum(window, averaging, kind, mode);
        },
        py::arg("window"), py::arg("averaging"));
    m.def("start", &Start, py::arg("port"), py::arg("samples"), py::arg("rate"), py::arg("channel_code"),
          py::arg("averages"), py::arg("window"), py::arg("averaging"), py::arg("continuous"));
    m.def("wait", &Wait, py::arg("after_block") = -1);
    m.def("stop", [] { StopAndJoin(); });
    m.def("running", &Running);
    m.def("outcome", &Outcome, py::arg("port"));
    m.def("take_final", &TakeFinal);
    m.def("take_running", &TakeRunning);
}

}  // namespace qel_python
