// Frequency responses from Python: the plan, the runner, the through calibration and the files of
// qel-cli sweep and the window's sweeps, so a sweep gives the same points as qel-cli's.
//
// The sweep runs on a thread of its own that prepares, launches and joins each block's run (the
// runner's default launcher; one thread does all three, as the engine asks). The caller waits with
// the GIL released and takes it back every 20 ms to let Python run its signal handlers: the
// runner blocks in its settle waits and output commands, where the caller's thread could not look
// at Ctrl-C, and Python runs signal handlers only on its main thread.
#include <atomic>
#include <chrono>
#include <complex>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <thread>

#include "bindings.h"
#include "engine/measurement_record.h"
#include "engine/run_control.h"
#include "response/sweep_record.h"
#include "response/sweep_runner.h"
#include "storage/response_file.h"

namespace qel_python {
namespace {

using namespace response;
using namespace std::chrono_literals;

constexpr auto kPollInterval = 1ms;
constexpr auto kSignalInterval = 20ms;

// The settings as the Python layer passes them (its keyword arguments' names).
SweepSettings SettingsOf(const py::dict& d) {
    SweepSettings s;
    s.start = d["start"].cast<double>();
    s.stop = d["stop"].cast<double>();
    s.points = d["points"].cast<int>();
    s.perDecade = d["per_decade"].cast<int>();
    s.linear = d["linear"].cast<bool>();
    s.amplitude = d["amplitude"].cast<double>();
    s.offset = d["offset"].cast<double>();
    s.settle = d["settle"].cast<double>();
    s.cycles = d["cycles"].cast<int>();
    s.averages = d["averages"].cast<int>();
    s.refInput = d["ref_input"].cast<int>();
    s.responseInput = d["input"].cast<int>();
    return s;
}

SweepPlan PlanOf(const SweepSettings& settings) {
    SweepPlan plan;
    std::string error;
    if (!PlanSweep(settings, plan, error)) throw py::value_error(error);
    return plan;
}

// (points, predicted seconds, the line's limit in seconds), as qel-cli sweep announces them.
py::tuple Plan(const py::dict& settings) {
    const SweepPlan plan = PlanOf(SettingsOf(settings));
    return py::make_tuple(plan.points.size(), plan.seconds, plan.lineSeconds);
}

// A response as the dictionary Response is built from: the file's fields, the arrays moved.
py::dict ResponseDict(ResponseFileData&& data) {
    py::dict d;
    d["kind"] = data.kind;
    d["start"] = data.start;
    d["stop"] = data.stop;
    d["points"] = data.points;
    d["per_decade"] = data.perDecade;
    d["linear"] = data.linear;
    d["amplitude"] = data.amplitude;
    d["offset"] = data.offset;
    d["settle"] = data.settle;
    d["cycles"] = data.cycles;
    d["averages"] = data.averages;
    d["ref_input"] = data.referenceInput;
    d["input"] = data.responseInput;
    d["calibration"] = data.calibration;
    d["port"] = data.port;
    d["outcome"] = data.outcome;
    d["started"] = data.started;
    d["finished"] = data.finished;
    d["frequency"] = ArrayOf(std::move(data.frequency));
    d["gain_db"] = ArrayOf(std::move(data.gainDb));
    d["phase_deg"] = ArrayOf(std::move(data.phaseDeg));
    d["group_delay"] = ArrayOf(std::move(data.groupDelay));
    d["h_re"] = ArrayOf(std::move(data.hRe));
    d["h_im"] = ArrayOf(std::move(data.hIm));
    d["snr_db"] = ArrayOf(std::move(data.snrDb));
    d["reference_amplitude"] = ArrayOf(std::move(data.referenceAmplitude));
    d["response_amplitude"] = ArrayOf(std::move(data.responseAmplitude));
    d["flags"] = ArrayOf(std::move(data.flags));
    return d;
}

// The reverse, for saving and for the rows: the arrays copied, everything checked as the
// writer checks it.
ResponseFileData DataOf(const py::dict& d) {
    ResponseFileData data;
    data.kind = d["kind"].cast<std::string>();
    data.start = d["start"].cast<double>();
    data.stop = d["stop"].cast<double>();
    data.points = d["points"].cast<int>();
    data.perDecade = d["per_decade"].cast<int>();
    data.linear = d["linear"].cast<bool>();
    data.amplitude = d["amplitude"].cast<double>();
    data.offset = d["offset"].cast<double>();
    data.settle = d["settle"].cast<double>();
    data.cycles = d["cycles"].cast<int>();
    data.averages = d["averages"].cast<int>();
    data.referenceInput = d["ref_input"].cast<int>();
    data.responseInput = d["input"].cast<int>();
    data.calibration = d["calibration"].cast<std::string>();
    data.port = d["port"].cast<std::string>();
    data.outcome = d["outcome"].cast<std::string>();
    data.started = d["started"].cast<long long>();
    data.finished = d["finished"].cast<long long>();
    data.frequency = VectorOf<double>(d["frequency"], "frequency");
    data.gainDb = VectorOf<double>(d["gain_db"], "gain_db");
    data.phaseDeg = VectorOf<double>(d["phase_deg"], "phase_deg");
    data.groupDelay = VectorOf<double>(d["group_delay"], "group_delay");
    data.hRe = VectorOf<double>(d["h_re"], "h_re");
    data.hIm = VectorOf<double>(d["h_im"], "h_im");
    data.snrDb = VectorOf<double>(d["snr_db"], "snr_db");
    data.referenceAmplitude = VectorOf<double>(d["reference_amplitude"], "reference_amplitude");
    data.responseAmplitude = VectorOf<double>(d["response_amplitude"], "response_amplitude");
    data.flags = VectorOf<std::int32_t>(d["flags"], "flags");
    std::string reason;
    if (!CheckResponseData(data, reason)) throw py::value_error(reason);
    return data;
}

const char* OutcomeName(SweepStatus status) {
    switch (status) {
        case SweepStatus::Complete:
            return "complete";
        case SweepStatus::Stopped:
            return "stopped";
        case SweepStatus::PortFailed:
            return "port failed";
        case SweepStatus::LinkFailed:
            return "link failed";
        case SweepStatus::Failed:
            break;
    }
    return "failed";
}

// Runs a sweep and returns (response, message, detail): the response with the points measured
// whatever the outcome (its "outcome" says how it ended), the message and detail of a failure
// as qel-cli prints them. `keep` gets the response before a signal's exception (Ctrl-C)
// propagates, so the points measured up to then are not lost.
py::tuple Sweep(const std::string& port, const py::dict& settingsDict, const std::string& calibrationPath,
                bool through, const py::function& keep) {
    const SweepSettings settings = SettingsOf(settingsDict);
    SweepPlan plan = PlanOf(settings);
    Calibration calibration;
    if (!calibrationPath.empty()) {
        std::string error;
        bool loaded = false;
        {
            py::gil_scoped_release release;
            loaded = LoadCalibration(calibrationPath, calibration, error);
        }
        if (!loaded) throw py::value_error("can't use the calibration " + calibrationPath + ": " + error);
    }
    if (theRecord.running.load() != 0) throw std::runtime_error("a measurement is running; stop it first");

    SweepRecord record;
    record.settings = settings;
    record.through = through;
    record.calibration = calibrationPath;
    record.port = port;
    SweepRunner runner(std::move(plan), port, calibration);
    SweepOutcome outcome;
    std::exception_ptr failure;
    std::atomic<bool> done{false};
    std::optional<py::error_already_set> interrupted;
    {
        py::gil_scoped_release release;
        // The last run of this program was launched and is joined on this thread.
        JoinRun();
        record.started = UtcSecondsNow();
    }
    std::thread thread([&] {
        try {
            outcome = runner.Run();
        } catch (...) {
            failure = std::current_exception();
        }
        done.store(true);
    });
    // Whatever leaves this function, the sweep's thread has ended first.
    struct Joiner {
        SweepRunner& runner;
        std::thread& thread;
        ~Joiner() {
            if (!thread.joinable()) return;
            runner.Stop();
            py::gil_scoped_release release;
            thread.join();
        }
    } joiner{runner, thread};
    for (;;) {
        {
            py::gil_scoped_release release;
            const auto until = std::chrono::steady_clock::now() + kSignalInterval;
            while (!done.load() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(kPollInterval);
            if (done.load()) thread.join();
        }
        if (!thread.joinable()) break;
        if (interrupted) {
            // Again: a Stop that fell just before a block's PrepareRun was cleared by it, and
            // that block would otherwise run to its end.
            runner.Stop();
        } else if (PyErr_CheckSignals() != 0) {
            // Keep the exception aside while the sweep ends: the wait runs no Python. Stop ends
            // the block's run as the window's Stop does and the runner returns at once after it.
            interrupted.emplace();
            runner.Stop();
        }
    }
    if (failure) std::rethrow_exception(failure);
    record.finished = UtcSecondsNow();
    record.points = runner.Points();
    record.outcome = OutcomeName(outcome.status);
    std::string message = outcome.message;
    if (outcome.status == SweepStatus::PortFailed) message += " " + port;
    py::dict response = ResponseDict(ToFileData(record));
    if (interrupted) {
        keep(response);
        throw *interrupted;
    }
    return py::make_tuple(response, message, outcome.detail);
}

SweepRecord RecordOf(const py::dict& d) { return FromFileData(DataOf(d)); }

py::str Rows(const py::dict& response, bool csv) {
    const SweepRecord record = RecordOf(response);
    return ResponseRows(record.points, csv ? ResponseRowFormat::Csv : ResponseRowFormat::Text, '.');
}

py::dict Features(const py::dict& response) {
    const SweepFeatures f = FindFeatures(RecordOf(response).points);
    py::dict d;
    d["peak_hz"] = f.hasPeak ? py::object(py::float_(f.peakHz)) : py::object(py::none());
    d["peak_db"] = f.hasPeak ? py::object(py::float_(f.peakDb)) : py::object(py::none());
    d["lower_hz"] = f.hasLower ? py::object(py::float_(f.lowerHz)) : py::object(py::none());
    d["upper_hz"] = f.hasUpper ? py::object(py::float_(f.upperHz)) : py::object(py::none());
    return d;
}

void SaveResponse(const std::string& path, const py::dict& response) {
    const ResponseFileData data = DataOf(response);
    std::string reason;
    bool saved = false;
    {
        py::gil_scoped_release release;
        saved = SaveResponseFile(path, data, reason);
    }
    if (!saved) throw FileFailure("can't write " + path + ": " + reason);
}

// The response in `path`, or None when the file is not a frequency-response file.
py::object OpenResponse(const std::string& path) {
    ResponseFileData data;
    std::string reason;
    bool response = false, opened = false;
    {
        py::gil_scoped_release release;
        response = IsResponseFile(path);
        if (response) opened = OpenResponseFile(path, data, reason);
    }
    if (!response) return py::none();
    if (!opened) throw FileFailure("can't open " + path + ": " + reason);
    return ResponseDict(std::move(data));
}

}  // namespace

void BindSweeps(py::module_& m) {
    m.def("plan_sweep", &Plan, py::arg("settings"), "(points, predicted s, the line's limit s) of a sweep.");
    m.def("sweep", &Sweep, py::arg("port"), py::arg("settings"), py::arg("calibration"), py::arg("through"),
          py::arg("keep"), "Runs a sweep: (response, message, detail).");
    m.def("response_rows", &Rows, py::arg("response"), py::arg("csv"), "The rows of Export of a response.");
    m.def("response_features", &Features, py::arg("response"), "Peak and half-power points of a response.");
    m.def("save_response", &SaveResponse, py::arg("path"), py::arg("response"),
          "Writes a frequency-response file with the program's writer.");
    m.def("open_response", &OpenResponse, py::arg("path"),
          "Reads a frequency-response file with the program's reader; None for another kind of file.");
}

}  // namespace qel_python
