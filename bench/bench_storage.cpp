// Measurement files: saving and opening a block of 2^20 samples in two channels (HDF5, written
// whole through the safe writer, read back into the record), against writing the same
// measurement as the Export command's text rows (time rows and spectrum rows).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "display/export_rows.h"
#include "engine/measurement_data.h"
#include "engine/measurement_record.h"
#include "engine/run_control.h"
#include "storage/measurement_file.h"

namespace {

constexpr int kSamples = 1 << 20;

// The record as a complete run of 2^20 samples on inputs 1 and 5 leaves it.
void FillRecord() {
    RunRequest request;
    request.samplesPerBlock = kSamples;
    request.rate = 400000;
    request.channelCode = 1 | (1 << 8);
    request.portName = "SIM";
    PrepareRun(request);
    for (int i = 0; i < kSamples; ++i) {
        theRecord.timeSeries1[i] = 2.5 * std::sin(0.0157 * i) + 1e-4 * std::cos(0.91 * i);
        theRecord.timeSeries2[i] = 0.001 * std::sin(0.0031 * i) - 3.2e-6 * (i % 17);
        if (i < kSamples / 2) {
            theRecord.spectrum1[i] = 1e-9 / (1.0 + i);
            theRecord.spectrum2[i] = 1e-12 * (1.0 + std::sin(0.001 * i));
        }
    }
    theRecord.averagesDone = 1;
    theRecord.runAverages = 1;
    theRecord.status.store(STATUS_RUNNING);
    theRecord.samplesAcquired.store(kSamples);
}

// A folder of the benchmark's own, removed at the end.
class BenchFolder {
public:
    BenchFolder() {
        const char* tmp = std::getenv("TMPDIR");
        std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/qel-bench-storage-XXXXXX";
        if (::mkdtemp(name.data())) m_path = name;
    }
    ~BenchFolder() {
        std::error_code ec;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
    }
    std::string File(const char* name) const { return m_path + "/" + name; }
    bool ok() const { return !m_path.empty(); }

private:
    std::string m_path;
};

void BM_SaveMeasurement(benchmark::State& state) {
    FillRecord();
    BenchFolder folder;
    const std::string path = folder.File("m.qel");
    std::size_t bytes = 0;
    for (auto _ : state) {
        MeasurementData data;
        std::string reason;
        if (!TakeMeasurement(theRecord, data) || !SaveMeasurementFile(path, data, reason)) {
            state.SkipWithError(reason.c_str());
            break;
        }
    }
    if (std::filesystem::exists(path)) bytes = std::filesystem::file_size(path);
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_SaveMeasurement)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenMeasurement(benchmark::State& state) {
    FillRecord();
    BenchFolder folder;
    const std::string path = folder.File("m.qel");
    MeasurementData saved;
    std::string reason;
    if (!TakeMeasurement(theRecord, saved) || !SaveMeasurementFile(path, saved, reason)) {
        state.SkipWithError(reason.c_str());
        return;
    }
    for (auto _ : state) {
        MeasurementData data;
        if (OpenMeasurementFile(path, data, nullptr, reason) != OpenOutcome::Loaded ||
            !PutMeasurement(data, theRecord, reason)) {
            state.SkipWithError(reason.c_str());
            break;
        }
    }
}
BENCHMARK(BM_OpenMeasurement)->Unit(benchmark::kMillisecond)->UseRealTime();

// The yardstick: the same measurement as the Export command's text rows, the time rows and the
// spectrum rows, each a file of its own written through the same safe writer.
void BM_SaveMeasurementAsTextRows(benchmark::State& state) {
    FillRecord();
    BenchFolder folder;
    const std::string time = folder.File("time.txt");
    const std::string spectrum = folder.File("spectrum.txt");
    for (auto _ : state) {
        std::string error;
        const RowSnapshot samples = TakeSnapshot(theRecord, RowKind::Samples, kSamples);
        const RowSnapshot bins = TakeSnapshot(theRecord, RowKind::SpectrumValues, kSamples);
        if (!WriteRowsFile(samples, '.', time, error) || !WriteRowsFile(bins, '.', spectrum, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    state.counters["file_MB"] =
        static_cast<double>(std::filesystem::file_size(time) + std::filesystem::file_size(spectrum)) / 1e6;
}
BENCHMARK(BM_SaveMeasurementAsTextRows)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same rows as CSV, whose numbers read back exactly (as HDF5's do).
void BM_SaveMeasurementAsCsvRows(benchmark::State& state) {
    FillRecord();
    BenchFolder folder;
    const std::string time = folder.File("time.csv");
    const std::string spectrum = folder.File("spectrum.csv");
    for (auto _ : state) {
        std::string error;
        RowSnapshot samples = TakeSnapshot(theRecord, RowKind::Samples, kSamples);
        RowSnapshot bins = TakeSnapshot(theRecord, RowKind::SpectrumValues, kSamples);
        samples.format = bins.format = RowFormat::Csv;
        if (!WriteRowsFile(samples, '.', time, error) || !WriteRowsFile(bins, '.', spectrum, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    state.counters["file_MB"] =
        static_cast<double>(std::filesystem::file_size(time) + std::filesystem::file_size(spectrum)) / 1e6;
}
BENCHMARK(BM_SaveMeasurementAsCsvRows)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
