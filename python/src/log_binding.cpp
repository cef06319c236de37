// Logs from Python: the log session of qel-cli log and the window's Log, and the program's log
// reader. The session lives on the caller's thread (it prepares, launches and joins each block's
// run there); the caller polls it with the GIL released and takes the GIL back every 20 ms to let
// Python run its signal handlers, so that Ctrl-C ends the log as qel-cli's SIGINT does.
#include <charconv>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <thread>

#include "analysis/window.h"
#include "bindings.h"
#include "datalog/log_rows.h"
#include "datalog/log_session.h"
#include "engine/measurement_record.h"
#include "storage/log_file.h"

namespace qel_python {
namespace {

using namespace std::chrono_literals;

// qel-cli log polls its session this often; so does this.
constexpr auto kPollInterval = 5ms;
constexpr auto kSignalInterval = 20ms;

// The plan from the keyword arguments, checked as qel-cli log checks its options (with the
// arguments' names); ValueError for anything wrong, before anything is sent or created.
LogPlan PlanOf(double every, double duration, long long blocks, const std::string& measures,
               const std::string& band, const std::string& keep, double retry) {
    LogPlan plan;
    std::string reason;
    if (!ParseLogMeasures(measures, plan.measures, reason) ||
        (!band.empty() && !ParseLogBand(band, plan.band, reason)))
        throw py::value_error(reason);
    if (duration > 0 && blocks > 0) throw py::value_error("duration and blocks exclude each other");
    if (duration < 0 || blocks < 0 || !std::isfinite(duration))
        throw py::value_error("duration and blocks must be positive");
    plan.every = every;
    plan.limit = duration > 0 ? LogLimit::kTime : blocks > 0 ? LogLimit::kBlocks : LogLimit::kUntilStop;
    plan.duration = duration;
    plan.blocks = blocks;
    plan.retry = retry;
    if (keep == "none") {
        plan.keep = 0;
    } else if (keep == "all") {
        plan.keep = 1;
    } else {
        int k = 0;
        const auto [end, error] = std::from_chars(keep.data(), keep.data() + keep.size(), k);
        if (keep.empty() || error != std::errc() || end != keep.data() + keep.size() || k < 1)
            throw py::value_error(
                "keep_blocks must be \"none\", \"all\" or a number K (every K-th block), not \"" + keep +
                "\"");
        plan.keep = k;
    }
    if (!CheckLogPlan(plan, reason)) throw py::value_error(reason);
    if (!(retry >= 0.05 && retry <= 3600)) throw py::value_error("retry must be from 0.05 to 3600 s");
    return plan;
}

// Runs a log into `path` until its plan ends it or Ctrl-C; returns (end, failure, rows) with
// `end` "finished", "stopped", "port", "refused" or "file". Ctrl-C is a log's normal end, as
// SIGINT is qel-cli log's: the block in progress is dropped, the file closed, and the function
// returns; the signal's exception propagates only when no row was written (or when it is not a
// KeyboardInterrupt, as a handler of the program's own may raise).
py::tuple Log(const std::string& port, const std::string& path, int samples, int rate, int channelCode,
              const std::string& windowKey, double every, double duration, long long blocks,
              const std::string& measures, const std::string& band, const std::string& keep, double retry) {
    WindowKind window{};
    if (!WindowFromKey(windowKey, window))
        throw py::value_error(
            "window must be rectangular, hann, hamming, blackman-harris or flat-top, not \"" + windowKey +
            "\"");
    LogPlan plan = PlanOf(every, duration, blocks, measures, band, keep, retry);
    if (theRecord.running.load() != 0) throw std::runtime_error("a measurement is running; stop it first");
    RunRequest request;
    request.samplesPerBlock = samples;
    request.rate = rate;
    request.channelCode = channelCode;
    request.portName = port;
    request.window = static_cast<int>(window);

    std::optional<py::error_already_set> interrupted;
    LogEnd end = LogEnd::kNone;
    std::string failure;
    long long rows = 0;
    {
        LogSession session(request, std::move(plan));
        std::string reason;
        bool begun = false;
        {
            py::gil_scoped_release release;
            // The last run of this program was launched and is joined on this thread.
            JoinRun();
            begun = session.Begin(path, reason);
        }
        if (!begun) throw FileFailure("can't write the log: " + reason);
        for (;;) {
            bool done = false;
            {
                py::gil_scoped_release release;
                const auto until = std::chrono::steady_clock::now() + kSignalInterval;
                while (!done && std::chrono::steady_clock::now() < until) {
                    done = session.Poll() == LogState::kDone;
                    if (!done) std::this_thread::sleep_for(kPollInterval);
                }
            }
            if (done) break;
            if (!interrupted && PyErr_CheckSignals() != 0) {
                // Kept aside while the session ends the block in progress and closes the file.
                interrupted.emplace();
                session.Stop();
            }
        }
        end = session.End();
        failure = session.Failure();
        rows = session.Rows();
    }
    if (interrupted && (rows == 0 || !interrupted->matches(PyExc_KeyboardInterrupt))) throw *interrupted;
    const char* name = "finished";
    switch (end) {
        case LogEnd::kNone:
        case LogEnd::kFinished:
            break;
        case LogEnd::kStopped:
            name = "stopped";
            break;
        case LogEnd::kPortFailed:
            name = "port";
            break;
        case LogEnd::kRefused:
            name = "refused";
            break;
        case LogEnd::kFileFailed:
            name = "file";
            break;
    }
    return py::make_tuple(name, failure, rows);
}

py::dict LayoutDict(const LogLayout& l) {
    py::dict d;
    d["port"] = l.port;
    d["rate"] = l.rate;
    d["samples"] = l.samplesPerBlock;
    d["ch1"] = l.input1 ? py::object(py::int_(l.input1)) : py::object(py::none());
    d["ch2"] = l.input2 ? py::object(py::int_(l.input2)) : py::object(py::none());
    d["window"] = l.window;
    d["every"] = l.every;
    d["duration"] = l.duration > 0 ? py::object(py::float_(l.duration)) : py::object(py::none());
    d["blocks"] = l.blocks > 0 ? py::object(py::int_(l.blocks)) : py::object(py::none());
    d["keep_blocks"] = l.keepBlocks;
    d["band"] = py::make_tuple(l.bandLow, l.bandHigh);
    d["started_ns"] = l.startedNs;
    return d;
}

py::list ChannelArrays(std::vector<std::vector<double>>&& columns) {
    py::list list;
    for (auto& column : columns) list.append(ArrayOf(std::move(column)));
    return list;
}

LogOpenOutcome Read(const std::string& path, LogContents& log) {
    std::string reason;
    LogOpenOutcome outcome;
    {
        py::gil_scoped_release release;
        outcome = OpenLogFile(path, log, reason);
    }
    if (outcome == LogOpenOutcome::Failed) throw FileFailure("can't open " + reason);
    return outcome;
}

// The log in `path` as the dictionary Log is built from, or None when the file is not a log.
py::object OpenLog(const std::string& path) {
    LogContents log;
    if (Read(path, log) == LogOpenOutcome::NotALog) return py::none();
    py::dict d;
    d["settings"] = LayoutDict(log.layout);
    py::list measures;
    for (const LogColumn& column : log.layout.measures)
        measures.append(py::make_tuple(column.name, column.units));
    d["measures"] = measures;
    d["program_version"] = log.programVersion;
    d["time"] = ArrayOf(std::move(log.time));
    d["block"] = ArrayOf(std::move(log.block));
    d["gap"] = ArrayOf(std::move(log.gap));
    d["channel1"] = ChannelArrays(std::move(log.channel1));
    d["channel2"] = ChannelArrays(std::move(log.channel2));
    py::list events;
    for (const LogEvent& event : log.events) events.append(py::make_tuple(event.time, event.text));
    d["events"] = events;
    d["kept_blocks"] = log.keptBlocks;
    d["live"] = log.live;
    d["recovered"] = log.recovered;
    return d;
}

// The rows of qel-cli export of the log in `path` (csv, or TAB-separated with a point).
py::str Rows(const std::string& path, bool csv) {
    LogContents log;
    if (Read(path, log) == LogOpenOutcome::NotALog) throw FileFailure(path + " is not a log file");
    return LogRowsText(log, csv, '.');
}

py::array_t<double> KeptBlock(const std::string& path, int channel, long long index) {
    std::vector<double> samples;
    std::string reason;
    bool read = false;
    {
        py::gil_scoped_release release;
        read = ReadKeptBlock(path, channel, index, samples, reason);
    }
    if (!read) throw FileFailure("can't read the kept block: " + reason);
    return ArrayOf(std::move(samples));
}

}  // namespace

void BindLogs(py::module_& m) {
    m.def("log", &Log, py::arg("port"), py::arg("path"), py::arg("samples"), py::arg("rate"),
          py::arg("channel_code"), py::arg("window"), py::arg("every"), py::arg("duration"),
          py::arg("blocks"), py::arg("measures"), py::arg("band"), py::arg("keep"), py::arg("retry"),
          "Runs a log into a file: (end, failure, rows).");
    m.def("open_log", &OpenLog, py::arg("path"), "Reads a log file; None for another kind of file.");
    m.def("log_rows", &Rows, py::arg("path"), py::arg("csv"), "The rows of qel-cli export of a log file.");
    m.def("kept_block", &KeptBlock, py::arg("path"), py::arg("channel"), py::arg("index"),
          "The samples of a kept block of a log file.");
}

}  // namespace qel_python
