// Measurement files: saving and opening a block of 2^20 samples in two channels (HDF5, written
// through the safe writer, parsed in the reading child and read back into the record), against
// the same datasets written and read with the HDF5 C library directly (the yardstick, as FFTW is
// the spectrum's), and against the Export command's text rows (time rows and spectrum rows).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <hdf5.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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

// The record's two-channel block of 2^20 samples saved into `folder`: the file each opening
// benchmark reads. Empty, and the benchmark skipped, when it cannot be written.
std::string SavedMeasurement(const BenchFolder& folder, benchmark::State& state) {
    FillRecord();
    const std::string path = folder.File("m.qel");
    MeasurementData saved;
    std::string reason;
    if (!TakeMeasurement(theRecord, saved) || !SaveMeasurementFile(path, saved, reason)) {
        state.SkipWithError(reason.c_str());
        return {};
    }
    return path;
}

// Processor time of the finished child processes collected so far, user and system.
double ChildrenCpuMs() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Page faults of the reading children so far (on a virtual machine each costs microseconds
// that a profile inside the guest does not show).
double ChildrenFaults() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_minflt + usage.ru_majflt);
}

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
    BenchFolder folder;
    const std::string path = SavedMeasurement(folder, state);
    if (path.empty()) return;
    std::string reason;
    const double childrenBefore = ChildrenCpuMs();
    const double faultsBefore = ChildrenFaults();
    for (auto _ : state) {
        MeasurementData data;
        if (OpenMeasurementFile(path, data, nullptr, reason) != OpenOutcome::Loaded ||
            !PutMeasurement(data, theRecord, reason)) {
            state.SkipWithError(reason.c_str());
            break;
        }
    }
    // The reading children's processor time (collected one open late), beside the program's.
    if (state.iterations() > 1) {
        const double opens = static_cast<double>(state.iterations() - 1);
        state.counters["reader_cpu_ms"] = (ChildrenCpuMs() - childrenBefore) / opens;
        state.counters["reader_faults"] = (ChildrenFaults() - faultsBefore) / opens;
    }
}
BENCHMARK(BM_OpenMeasurement)->Unit(benchmark::kMillisecond)->UseRealTime();

// Open alone, as a document that keeps its own measurement opens a file: no copy into the record.
void BM_OpenMeasurementIntoValue(benchmark::State& state) {
    BenchFolder folder;
    const std::string path = SavedMeasurement(folder, state);
    if (path.empty()) return;
    std::string reason;
    for (auto _ : state) {
        MeasurementData data;
        if (OpenMeasurementFile(path, data, nullptr, reason) != OpenOutcome::Loaded) {
            state.SkipWithError(reason.c_str());
            break;
        }
        benchmark::DoNotOptimize(data.volts2.back());
    }
}
BENCHMARK(BM_OpenMeasurementIntoValue)->Unit(benchmark::kMillisecond)->UseRealTime();

// Resident memory of this process, bytes (the second field of statm, in pages).
double ResidentBytes() {
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        long size = 0;
        if (std::fscanf(statm, "%ld %ld", &size, &pages) != 2) pages = 0;
        std::fclose(statm);
    }
    return static_cast<double>(pages) * static_cast<double>(::sysconf(_SC_PAGESIZE));
}

// What a document that holds a loaded measurement costs: the resident memory the opened value
// adds, against the bytes of its arrays (counter "ratio"; 1.0 would be the arrays alone).
void BM_LoadedMeasurementMemory(benchmark::State& state) {
    BenchFolder folder;
    const std::string path = SavedMeasurement(folder, state);
    if (path.empty()) return;
    std::string reason;
    double ratio = 0.0, arrays = 0.0, added = 0.0;
    for (auto _ : state) {
        const double before = ResidentBytes();
        auto data = std::make_shared<MeasurementData>();
        if (OpenMeasurementFile(path, *data, nullptr, reason) != OpenOutcome::Loaded) {
            state.SkipWithError(reason.c_str());
            break;
        }
        added = ResidentBytes() - before;
        arrays = 0.0;
        for (const Values* v : {&data->time, &data->frequency, &data->volts1, &data->spectrum1,
                                             &data->volts2, &data->spectrum2, &data->crossRe, &data->crossIm})
            arrays += static_cast<double>(v->size() * sizeof(double));
        ratio = added / arrays;
        benchmark::DoNotOptimize(data->volts2.back());
    }
    state.counters["arrays_MB"] = arrays / 1e6;
    state.counters["added_MB"] = added / 1e6;
    state.counters["ratio"] = ratio;
}
BENCHMARK(BM_LoadedMeasurementMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- the yardstick: the library's own cost for the same datasets -------------------------

struct PlainSet {
    const char* path;
    const double* values;
    hsize_t count;
};

// The six datasets of a two-channel file, straight from the record's arrays.
std::vector<PlainSet> PlainSets() {
    const hsize_t n = kSamples;
    return {{"time", theRecord.timeAxis, n},           {"frequency", theRecord.frequencyAxis, n / 2},
            {"channel1/volts", theRecord.timeSeries1, n}, {"channel1/spectrum", theRecord.spectrum1, n / 2},
            {"channel2/volts", theRecord.timeSeries2, n}, {"channel2/spectrum", theRecord.spectrum2, n / 2}};
}

// H5Fcreate on the path (HDF5's default POSIX driver), H5Dwrite of each dataset from the record,
// then flushed and fsync'ed: what any program pays to put these numbers on disk with HDF5.
bool PlainWrite(const std::string& path) {
    const hid_t file = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    if (file < 0) return false;
    bool ok = true;
    for (const char* group : {"channel1", "channel2"}) {
        const hid_t g = H5Gcreate2(file, group, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
        ok = ok && g >= 0;
        if (g >= 0) H5Gclose(g);
    }
    for (const PlainSet& set : PlainSets()) {
        const hid_t space = H5Screate_simple(1, &set.count, nullptr);
        const hid_t d = H5Dcreate2(file, set.path, H5T_IEEE_F64LE, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
        ok = ok && d >= 0 && H5Dwrite(d, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, set.values) >= 0;
        if (d >= 0) H5Dclose(d);
        H5Sclose(space);
    }
    ok = ok && H5Fflush(file, H5F_SCOPE_LOCAL) >= 0;
    int* handle = nullptr;
    ok = ok && H5Fget_vfd_handle(file, H5P_DEFAULT, reinterpret_cast<void**>(&handle)) >= 0 && handle &&
         ::fsync(*handle) == 0;
    return H5Fclose(file) >= 0 && ok;
}

void BM_SaveMeasurementYardstick(benchmark::State& state) {
    FillRecord();
    BenchFolder folder;
    const std::string path = folder.File("plain.h5");
    for (auto _ : state) {
        if (!PlainWrite(path)) {
            state.SkipWithError("HDF5 failed");
            break;
        }
    }
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
}
BENCHMARK(BM_SaveMeasurementYardstick)->Unit(benchmark::kMillisecond)->UseRealTime();

// Where the yardstick's numbers go. What an open costs depends mostly on that memory: on this
// virtual machine a first touch of a 4 KiB page costs some 10 us, more than copying it.
enum class YardstickMemory {
    Reused,  // buffers made and touched once, before the loop: the library's own cost alone
    Fresh    // new memory for every open, hinted into huge pages as NumPy does for large
             // arrays: what a program pays that, like ours, opens into arrays of its own
};

// A buffer of `count` doubles in memory of its own (mmap), hinted into huge pages; unmapped
// when done. Not the allocator's: what it hands back depends on what the benchmarks before
// this one freed (an earlier form of this yardstick read 2.4 ms after the open benchmarks and
// 102 ms alone).
class MappedBuffer {
public:
    explicit MappedBuffer(std::size_t count) : m_bytes(count * sizeof(double)) {
        void* p = ::mmap(nullptr, m_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return;
        ::madvise(p, m_bytes, MADV_HUGEPAGE);
        m_data = static_cast<double*>(p);
    }
    ~MappedBuffer() {
        if (m_data != nullptr) ::munmap(m_data, m_bytes);
    }
    MappedBuffer(const MappedBuffer&) = delete;
    MappedBuffer& operator=(const MappedBuffer&) = delete;
    double* data() const { return m_data; }

private:
    std::size_t m_bytes;
    double* m_data = nullptr;
};

// H5Fopen and H5Dread of each dataset into `reused` (one buffer per set) or, when it is empty,
// into fresh memory.
bool PlainRead(const std::string& path, const std::vector<PlainSet>& sets, std::vector<std::vector<double>>& reused) {
    const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    bool ok = file >= 0;
    std::vector<std::unique_ptr<MappedBuffer>> fresh;
    for (std::size_t i = 0; i < sets.size(); ++i) {
        double* into = nullptr;
        if (!reused.empty()) {
            into = reused[i].data();
        } else {
            fresh.push_back(std::make_unique<MappedBuffer>(sets[i].count));
            into = fresh.back()->data();
        }
        const hid_t d = H5Dopen2(file, sets[i].path, H5P_DEFAULT);
        ok = ok && into != nullptr && d >= 0 && H5Dread(d, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, into) >= 0;
        if (d >= 0) H5Dclose(d);
        benchmark::DoNotOptimize(into);
    }
    if (file >= 0) H5Fclose(file);
    return ok;
}

// The record's block written plainly into `folder` for the reading yardsticks; "" (and the
// benchmark skipped) when HDF5 fails.
std::string PlainFile(BenchFolder& folder, benchmark::State& state) {
    FillRecord();
    const std::string path = folder.File("plain.h5");
    if (PlainWrite(path)) return path;
    state.SkipWithError("HDF5 failed");
    return {};
}

// H5Fopen and H5Dread of each dataset: what any program pays to get these numbers back from
// the file with HDF5.
void BM_OpenMeasurementYardstick(benchmark::State& state, YardstickMemory memory) {
    BenchFolder folder;
    const std::string path = PlainFile(folder, state);
    if (path.empty()) return;
    const std::vector<PlainSet> sets = PlainSets();
    std::vector<std::vector<double>> reused;
    if (memory == YardstickMemory::Reused)
        for (const PlainSet& set : sets) reused.emplace_back(set.count, 0.0);
    for (auto _ : state) {
        if (!PlainRead(path, sets, reused)) {
            state.SkipWithError("HDF5 failed");
            break;
        }
    }
}
BENCHMARK_CAPTURE(BM_OpenMeasurementYardstick, reused, YardstickMemory::Reused)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_OpenMeasurementYardstick, fresh, YardstickMemory::Fresh)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The fresh yardstick's read done as a reader isolated in a process would do it: a fork for
// every open, the read in the child, the program waiting for the child's end. The numbers stay
// in the child, so this is what the isolation costs before anything is handed back: the floor
// for any reader that parses in a child of the program.
void BM_OpenMeasurementYardstickForked(benchmark::State& state) {
    BenchFolder folder;
    const std::string path = PlainFile(folder, state);
    if (path.empty()) return;
    const std::vector<PlainSet> sets = PlainSets();
    for (auto _ : state) {
        const pid_t child = ::fork();
        if (child == 0) {
            std::vector<std::vector<double>> fresh;
            ::_exit(PlainRead(path, sets, fresh) ? 0 : 1);
        }
        int status = -1;
        if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the forked read failed");
            break;
        }
    }
}
BENCHMARK(BM_OpenMeasurementYardstickForked)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same measurement as the Export command's text rows, the time rows and the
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
