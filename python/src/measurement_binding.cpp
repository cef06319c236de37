// Measurements as NumPy arrays: taking them over from the engine without a copy, their
// statistics and spectrum units through the functions qel-cli uses, and measurement files
// through the program's own reader and writer.
#include <cmath>
#include <string>
#include <utility>

#include "analysis/block_measurements.h"
#include "analysis/spectrum_units.h"
#include "analysis/window.h"
#include "bindings.h"
#include "engine/sample_calibration.h"
#include "engine/spectrum_averaging.h"
#include "storage/measurement_file.h"

namespace qel_python {

namespace {

// The number stored in the record becomes the text key Python sees. `kind` starts at rectangular
// so that WindowKey is handed a defined value even if the conversion assigns nothing; its result
// is not looked at here.
const char* WindowKeyOf(int window) {
    WindowKind kind = WindowKind::kRectangular;
    WindowFromInt(window, kind);
    return WindowKey(kind);
}

const char* AveragingKeyOf(int averaging) {
    AveragingMode mode = AveragingMode::kLinear;
    AveragingFromInt(averaging, mode);
    return AveragingKey(mode);
}

// The reverse of MeasurementDict, for saving: the arrays are copied into the vectors the
// writer takes (a save writes them out anyway).
MeasurementData DataOf(const py::dict& d) {
    // Runs with the GIL held, since every lookup touches the dictionary. A missing key raises
    // KeyError, so the dictionary must carry every entry read here, including those of an unused
    // second channel.
    MeasurementData data;
    data.rate = d["rate"].cast<int>();
    data.samplesPerBlock = d["samples"].cast<int>();
    data.input1 = d["input1"].cast<int>();
    data.input2 = d["input2"].cast<int>();
    data.averagesRequested = d["averages_requested"].cast<int>();
    data.averagesDone = d["averages_done"].cast<int>();
    data.status = d["status"].cast<int>();
    data.port = d["port"].cast<std::string>();
    WindowKind window = WindowKind::kRectangular;
    AveragingMode averaging = AveragingMode::kLinear;
    WindowFromKey(d["window"].cast<std::string>(), window);
    AveragingFromKey(d["averaging"].cast<std::string>(), averaging);
    data.window = static_cast<int>(window);
    data.averaging = static_cast<int>(averaging);
    data.started = d["started"].cast<long long>();
    data.finished = d["finished"].cast<long long>();
    // VectorOf turns None into an empty vector, so the None that MeasurementDict stores for an
    // absent second channel comes back as empty volts2 and spectrum2. The allocator is named
    // because VectorOf would otherwise return a vector of another type.
    const auto vector = [&](const char* key) { return VectorOf<double, ValueAllocator<double>>(d[key], key); };
    data.time = vector("time");
    data.frequency = vector("frequency");
    data.volts1 = vector("volts1");
    data.spectrum1 = vector("spectrum1");
    data.volts2 = vector("volts2");
    data.spectrum2 = vector("spectrum2");
    return data;
}

// NaN and both infinities become None, so a caller tests for None instead of for special floats.
py::object NumberOrNone(double value) {
    if (!std::isfinite(value)) return py::none();
    return py::float_(value);
}

// One channel's statistics as qel-cli measure --stats writes them, with None for null.
py::dict ChannelStatisticsDict(int channel, int input, const py::array_t<double>& volts, int rate) {
    const auto n = static_cast<int>(volts.size());
    // Declared outside the block so that the result outlives the GIL release.
    SeriesStatistics s;
    {
        // Only the array's buffer is read while the GIL is released; the caller's reference keeps
        // it alive. Python objects are made after this block. Input 4 passes true to
        // ConverterStepVolts, input 5 passes false.
        py::gil_scoped_release release;
        // The step of the converter group the input belongs to, as the Statistics view uses.
        s = MeasureSeries(n, n, volts.data(), rate, ConverterStepVolts(input <= 4));
    }
    py::dict d;
    d["channel"] = channel;
    d["input"] = input;
    d["mean"] = NumberOrNone(s.mean);
    d["sd"] = NumberOrNone(s.sd);
    // Each table entry holds a key and a pointer to a member of s.block, so a field added to the
    // table appears here and in StatisticsUnits without a change to either.
    for (const MeasurementField& field : MeasurementFields())
        d[py::str(std::string(field.key))] = NumberOrNone(s.block.*field.value);
    return d;
}

py::dict StatisticsUnits() {
    py::dict units;
    units["mean"] = "V";
    units["sd"] = "V";
    for (const MeasurementField& field : MeasurementFields())
        units[py::str(std::string(field.key))] = std::string(field.quantity.unit);
    return units;
}

py::array_t<double> SpectrumIn(const py::array_t<double>& spectrum, const std::string& unitKey,
                               const std::string& windowKey, int n, int rate) {
    SpectrumUnit unit{};
    if (!SpectrumUnitFromKey(unitKey, unit))
        throw py::value_error("unit must be V2/Hz, V/rtHz, dBV/rtHz or dBV, not \"" + unitKey + "\"");
    WindowKind window = WindowKind::kRectangular;
    WindowFromKey(windowKey, window);
    // One bandwidth serves every bin, so it is computed once. `n` is the number of samples in the
    // block, not the length of the spectrum: a block of 1024 samples has 512 bins, and the loop
    // below runs over those 512.
    const double enbw = SpectrumEnbw(static_cast<int>(window), n, rate);
    std::vector<double> values(static_cast<std::size_t>(spectrum.size()));
    const double* psd = spectrum.data();
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = SpectrumValueIn(unit, psd[i], enbw);
    return ArrayOf(std::move(values));
}

py::dict OpenFile(const std::string& path) {
    MeasurementData data;
    MeasurementFileInfo info;
    std::string reason;
    OpenOutcome outcome;
    {
        py::gil_scoped_release release;
        outcome = OpenMeasurementFile(path, data, &info, reason);
    }
    // Thrown once the GIL is held again. An empty document gets a message of its own; only a
    // failed read quotes the reader's reason.
    if (outcome == OpenOutcome::Empty) throw FileFailure(path + " holds no measurement (an empty document)");
    if (outcome == OpenOutcome::Failed) throw FileFailure("can't open " + path + ": " + reason);
    py::dict d = MeasurementDict(std::move(data));
    d["format_version"] = info.formatVersion;
    d["program_version"] = info.programVersion;
    d["created"] = info.created;
    return d;
}

// The order matters: the dictionary is copied under the GIL, the copy is checked before the writer
// is called, and only then is the GIL released. Unfit values thus raise ValueError, while a failed
// write raises FileError.
void SaveFile(const std::string& path, const py::dict& measurement) {
    const MeasurementData data = DataOf(measurement);
    std::string reason;
    if (!CheckMeasurement(data, reason)) throw py::value_error("can't write " + path + ": " + reason);
    bool saved = false;
    {
        py::gil_scoped_release release;
        saved = SaveMeasurementFile(path, data, reason);
    }
    if (!saved) throw FileFailure("can't write " + path + ": " + reason);
}

}  // namespace

// Creates Python objects, so callers must have taken the GIL back first, as OpenFile does by
// closing its release block. Afterwards the vectors moved out of `data` must not be relied on.
py::dict MeasurementDict(MeasurementData&& data) {
    py::dict d;
    d["rate"] = data.rate;
    d["samples"] = data.samplesPerBlock;
    d["input1"] = data.input1;
    d["input2"] = data.input2;
    d["averages_requested"] = data.averagesRequested;
    d["averages_done"] = data.averagesDone;
    d["status"] = data.status;
    d["port"] = data.port;
    d["window"] = WindowKeyOf(data.window);
    d["averaging"] = AveragingKeyOf(data.averaging);
    d["started"] = data.started;
    d["finished"] = data.finished;
    // Asked before any vector is moved out, so the answer cannot depend on what the moves leave
    // behind.
    const bool two = data.TwoChannels();
    d["time"] = ArrayOf(std::move(data.time));
    d["frequency"] = ArrayOf(std::move(data.frequency));
    d["volts1"] = ArrayOf(std::move(data.volts1));
    d["spectrum1"] = ArrayOf(std::move(data.spectrum1));
    // Both branches are wrapped in py::object because the conditional operator needs a common type
    // for an array and None.
    d["volts2"] = two ? py::object(ArrayOf(std::move(data.volts2))) : py::object(py::none());
    d["spectrum2"] = two ? py::object(ArrayOf(std::move(data.spectrum2))) : py::object(py::none());
    return d;
}

void BindMeasurements(py::module_& m) {
    // Without this registration pybind11 would turn FileFailure into a plain RuntimeError, as it
    // derives from std::runtime_error. With OSError as its base, Python code that catches OSError
    // catches it too, including when the log and trace functions throw it.
    py::register_exception<FileFailure>(m, "FileError", PyExc_OSError);
    m.def("channel_statistics", &ChannelStatisticsDict, py::arg("channel"), py::arg("input"),
          py::arg("volts"), py::arg("rate"),
          "One channel's statistics as qel-cli measure --stats gives them.");
    m.def("statistics_units", &StatisticsUnits, "The unit of every statistics field.");
    m.def("spectrum_in", &SpectrumIn, py::arg("spectrum"), py::arg("unit"), py::arg("window"),
          py::arg("samples"), py::arg("rate"), "A V^2/Hz spectrum converted to `unit` value by value.");
    m.def("open_file", &OpenFile, py::arg("path"), "Reads a measurement file with the program's reader.");
    m.def("save_file", &SaveFile, py::arg("path"), py::arg("measurement"),
          "Writes a measurement file with the program's writer.");
    m.def("iso_time", &IsoTimeUtc, py::arg("seconds"), "Seconds since 1970 as ISO 8601 UTC; 0 is \"\".");
}

}  // namespace qel_python
