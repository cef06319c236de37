// Pins down measurement files: the record's block survives save and open bit for bit, the
// layout is what other HDF5 readers look for, and files that are not usable are refused.
#include "storage/measurement_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <hdf5.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "analysis/window.h"
#include "engine/measurement_data.h"
#include "engine/measurement_record.h"
#include "engine/run_control.h"
#include "engine/spectrum_averaging.h"

namespace fs = std::filesystem;

namespace {

// Puts the record into the state a run of these settings leaves behind, with values that
// test bit identity: negative zero, a denormal, the largest double, a NaN with a payload.
void FakeRun(int n, int rate, int channelCode, int averages, int seed) {
    RunRequest request;
    request.samplesPerBlock = n;
    request.rate = rate;
    request.channelCode = channelCode;
    request.portName = "SIM";
    // The real preparation sets up the settings and axes; what follows only overwrites the series,
    // the spectra and the fields a finished run would have set. A failure here returns from
    // FakeRun, not from the test.
    ASSERT_EQ(PrepareRun(request), PrepareResult::Ready);
    std::uint64_t nanBits = 0x7ff8000000012345ULL;
    double nan;
    // Copying the bytes keeps the payload exactly, which arithmetic on a NaN need not do.
    std::memcpy(&nan, &nanBits, sizeof nan);
    const double specials[] = {-0.0, std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max(),
                               nan};
    for (int i = 0; i < n; ++i) {
        // Dividing by 3 gives values that use the full mantissa, so any rounding on the way to the
        // file and back shows up. The seed makes two runs differ.
        theRecord.timeSeries1[i] = std::sin(0.01 * i + seed) / 3.0;
        theRecord.timeSeries2[i] = std::cos(0.02 * i - seed) * 1e-3;
        // A spectrum has n / 2 bins; the upper half of the array is zero.
        theRecord.spectrum1[i] = i < n / 2 ? std::exp(-1e-3 * i) / 7.0 : 0.0;
        // A single-channel run leaves the second spectrum as Start cleared it.
        const bool two = (channelCode & 0xff) != 0 && (channelCode >> 8) != 0;
        theRecord.spectrum2[i] = two && i < n / 2 ? 1.0 / (i + 3.0 + seed) : 0.0;
    }
    // Samples 5 to 8 and bins 9 to 12 become the special values. The bins must lie below n / 2 to
    // be saved, so n has to be at least 26; the smallest run here has 64 samples and 32 bins.
    for (int k = 0; k < 4; ++k) {
        theRecord.timeSeries1[5 + k] = specials[k];
        theRecord.spectrum1[9 + k] = specials[k];
    }
    theRecord.averagesDone = averages;
    theRecord.runAverages = averages;
    theRecord.runStarted = 1797000000 + seed;
    theRecord.runFinished = 1797000123 + seed;
    // An odd seed adds the overrange flag, an even one leaves only STATUS_RUNNING, so the choice
    // of seed also chooses the status that is saved.
    theRecord.status.store(STATUS_RUNNING | (seed % 2 ? STATUS_OVERRANGE : 0));
    theRecord.samplesAcquired.store(n);
}

// Compares bytes and not values: == would call -0.0 and 0.0 equal and a NaN different from itself.
// `count` is in doubles, and both arrays must hold that many.
bool SameBits(const double* a, const double* b, int count) {
    return std::memcmp(a, b, sizeof(double) * static_cast<std::size_t>(count)) == 0;
}

// Every field and array a loaded block is shown from.
struct RecordCopy {
    int rate, n, channel1, channel2, averagesDone, status, samplesAcquired, runAverages;
    long long started, finished;
    std::string port;
    std::vector<double> time, frequency, series1, series2, spectrum1, spectrum2;

    // Copies the global record, so that it can be compared after another run or a loaded file has
    // overwritten it.
    static RecordCopy Take() {
        RecordCopy c;
        c.rate = theRecord.rate;
        c.n = theRecord.samplesPerBlock;
        c.channel1 = theRecord.channel1;
        c.channel2 = theRecord.channel2;
        c.averagesDone = theRecord.averagesDone;
        c.status = theRecord.status.load();
        c.samplesAcquired = theRecord.samplesAcquired.load();
        c.runAverages = theRecord.runAverages;
        c.started = theRecord.runStarted;
        c.finished = theRecord.runFinished;
        c.port = runPortName;
        // At least 64 values are copied from each array, however small the block; ExpectEqual
        // compares just the first n.
        const int n = std::max(c.n, 64);
        c.time.assign(theRecord.timeAxis, theRecord.timeAxis + n);
        c.frequency.assign(theRecord.frequencyAxis, theRecord.frequencyAxis + n);
        c.series1.assign(theRecord.timeSeries1, theRecord.timeSeries1 + n);
        c.series2.assign(theRecord.timeSeries2, theRecord.timeSeries2 + n);
        c.spectrum1.assign(theRecord.spectrum1, theRecord.spectrum1 + n);
        c.spectrum2.assign(theRecord.spectrum2, theRecord.spectrum2 + n);
        return c;
    }
    // Compares bit for bit what was saved with what is there now. With secondSeries false the
    // second time series is left out, while the second spectrum is still compared.
    void ExpectEqual(const RecordCopy& o, bool secondSeries) const {
        EXPECT_EQ(rate, o.rate);
        EXPECT_EQ(n, o.n);
        EXPECT_EQ(channel1, o.channel1);
        EXPECT_EQ(channel2, o.channel2);
        EXPECT_EQ(averagesDone, o.averagesDone);
        EXPECT_EQ(status, o.status);
        EXPECT_EQ(samplesAcquired, o.samplesAcquired);
        EXPECT_EQ(runAverages, o.runAverages);
        EXPECT_EQ(started, o.started);
        EXPECT_EQ(finished, o.finished);
        EXPECT_EQ(port, o.port);
        // Has to end the comparison on a mismatch, because memcmp over n values would run past the
        // end of a shorter copy.
        ASSERT_EQ(time.size(), o.time.size());
        EXPECT_TRUE(SameBits(time.data(), o.time.data(), n));
        EXPECT_TRUE(SameBits(frequency.data(), o.frequency.data(), n));
        EXPECT_TRUE(SameBits(series1.data(), o.series1.data(), n));
        if (secondSeries) {
            EXPECT_TRUE(SameBits(series2.data(), o.series2.data(), n));
        }
        // All n values are compared although the file holds only n / 2 bins, so loading must also
        // leave the upper half zero, whatever the record held before.
        EXPECT_TRUE(SameBits(spectrum1.data(), o.spectrum1.data(), n));
        EXPECT_TRUE(SameBits(spectrum2.data(), o.spectrum2.data(), n));
    }
};

// googletest builds a new fixture object for each test, so each one gets a directory of its own.
// The record is global, though, and carries its state from test to test.
class MeasurementFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/qel-storage-test-XXXXXX";
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs without
        // its directory.
        ASSERT_NE(::mkdtemp(name), nullptr);
        m_dir = name;
    }
    void TearDown() override {
        // With an error code, a failed removal does not throw out of TearDown.
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    std::string Path(const std::string& name) const { return (m_dir / name).string(); }

    // Saves the record's current block to `name`.
    std::string SaveRecord(const std::string& name) {
        MeasurementData data;
        // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
        // function that returns a string.
        EXPECT_TRUE(TakeMeasurement(theRecord, data));
        std::string reason;
        const std::string path = Path(name);
        EXPECT_TRUE(SaveMeasurementFile(path, data, reason)) << reason;
        return path;
    }

    fs::path m_dir;
};

// States one set-up twice, as the code a run is started with and as the inputs a file names.
// Selector s of the second group is input s + 4, so 3 << 8 is input 7; 0 means the group is not
// used.
struct ChannelSetUp {
    const char* name;
    int channelCode;  // first group in bits 0-7, second in bits 8-15
    int input1, input2;
};

// Every kind of channel set-up: first group alone, second group alone, both.
const ChannelSetUp kSetUps[] = {
    {"input 2 alone", 2, 2, 0},
    {"input 7 alone", 3 << 8, 0, 7},
    {"inputs 4 and 5", 4 | (1 << 8), 4, 5},
};

TEST_F(MeasurementFileTest, EveryChannelSetUpComesBackBitForBit) {
    for (const ChannelSetUp& setUp : kSetUps) {
        SCOPED_TRACE(setUp.name);
        // The seeds come out as 2, 7 and 9, so the set-ups cover a status without overrange as
        // well as one with it.
        FakeRun(4096, 48000, setUp.channelCode, 7, setUp.input1 + setUp.input2);
        // Taken before the record is overwritten below; it is the only reference left for the
        // final comparison.
        const RecordCopy saved = RecordCopy::Take();
        const std::string path = SaveRecord(std::string(setUp.name) + ".qel");

        // Another run in between, of other settings.
        FakeRun(64, 1000, 1 | (1 << 8), 1, 99);

        MeasurementData data;
        std::string reason;
        ASSERT_EQ(OpenMeasurementFile(path, data, nullptr, reason), OpenOutcome::Loaded) << reason;
        EXPECT_EQ(data.input1, setUp.input1);
        EXPECT_EQ(data.input2, setUp.input2);
        // The run in between left other settings and values in the record, so the comparison below
        // can only pass if this call really restores the saved block.
        ASSERT_TRUE(PutMeasurement(data, theRecord, reason)) << reason;
        // The second series is not part of a single-channel run and keeps what it held.
        saved.ExpectEqual(RecordCopy::Take(), setUp.input1 != 0 && setUp.input2 != 0);
    }
}

// Whether the page at `address` is mapped in this process.
bool Mapped(const void* address) {
    // mincore accepts only addresses on a page boundary, so the address is rounded down: with
    // pages of 4096 bytes the low 12 bits are cleared.
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    unsigned char resident = 0;
    // mincore fails with ENOMEM when the page is not mapped. Any other error counts as mapped, so
    // an unexpected failure makes the test fail instead of pass.
    return ::mincore(reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(address) & ~(page - 1)), 1,
                     &resident) == 0 ||
           errno != ENOMEM;
}

// Large arrays live in memory of their own (aligned for huge pages) and small ones on the
// heap; either way they copy and compare as plain vectors, and nothing is left mapped once
// the measurement is gone.
TEST_F(MeasurementFileTest, LargeArraysComeBackInMemoryOfTheirOwn) {
    const int n = 1 << 18;  // 2 MiB a series, 1 MiB a spectrum: both in mappings of their own
    FakeRun(n, 96000, 3 | (2 << 8), 4, 5);
    const RecordCopy saved = RecordCopy::Take();
    const std::string path = SaveRecord("large.qel");
    std::string reason;
    for (int round = 0; round < 3; ++round) {
        MeasurementData data;
        ASSERT_EQ(OpenMeasurementFile(path, data, nullptr, reason), OpenOutcome::Loaded) << reason;
        for (const Values* values : {&data.time, &data.volts1, &data.volts2, &data.spectrum1, &data.spectrum2}) {
            // 2u << 20 is 2 MiB, the size of a huge page on common platforms. The spectra must
            // start on such a boundary too, although they are only half as long.
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(values->data()) % (2u << 20), 0u);
        }
        const MeasurementData copy = data;  // a copy is memory of its own again
        EXPECT_NE(copy.volts1.data(), data.volts1.data());
        EXPECT_TRUE(SameBits(copy.volts1.data(), data.volts1.data(), n));
        // Compared with the record as it was before saving, so this covers the way through the
        // file and the copy in one step.
        EXPECT_TRUE(SameBits(copy.volts2.data(), saved.series2.data(), n));
        EXPECT_TRUE(SameBits(data.spectrum1.data(), saved.spectrum1.data(), n / 2));
        // 100 doubles take 800 bytes. Growing to 200 must keep the first 100 and fill the rest
        // with zeros, as std::vector does.
        Values small(data.time.begin(), data.time.begin() + 100);  // below the size for a mapping
        small.resize(200);
        EXPECT_EQ(small[99], data.time[99]);
        EXPECT_EQ(small[199], 0.0);
        // The addresses are noted first, since the vectors no longer have them once `data` is
        // replaced.
        const void* series = data.volts1.data();
        const void* spectrum = data.spectrum2.data();
        // Assigning an empty measurement has to give the mappings back at once. `copy` is still
        // alive with memory of its own, so only the original's pages may vanish. Keep the checks
        // right behind this line: a new mapping in between could land on the same address.
        data = MeasurementData{};
        EXPECT_FALSE(Mapped(series));
        EXPECT_FALSE(Mapped(spectrum));
    }
}

// Reads the file with nothing but the HDF5 library, by the names other tools rely on.
class RawFile {
public:
    // A failed open leaves a negative id, which ok() reports and the destructor skips. Check ok()
    // before using the other methods.
    explicit RawFile(const std::string& path) : m_file(H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT)) {}
    ~RawFile() {
        if (m_file >= 0) H5Fclose(m_file);
    }
    bool ok() const { return m_file >= 0; }
    hid_t id() const { return m_file; }

    // Reads an integer attribute of the object at that path. If it is missing, the failure is
    // recorded and -999 comes back, so the test goes on to its other checks.
    long long Int(const char* object, const char* name) const {
        long long v = -999;
        const hid_t a = H5Aopen_by_name(m_file, object, name, H5P_DEFAULT, H5P_DEFAULT);
        EXPECT_GE(a, 0) << object << " " << name;
        if (a < 0) return v;
        const hid_t t = H5Aget_type(a);
        // The library would convert a floating-point attribute to an integer without complaint, so
        // the stored class is checked separately.
        EXPECT_EQ(H5Tget_class(t), H5T_INTEGER);
        H5Tclose(t);
        H5Aread(a, H5T_NATIVE_LLONG, &v);
        H5Aclose(a);
        return v;
    }
    std::string Text(const char* object, const char* name) const {
        const hid_t a = H5Aopen_by_name(m_file, object, name, H5P_DEFAULT, H5P_DEFAULT);
        EXPECT_GE(a, 0) << object << " " << name;
        if (a < 0) return "?";
        const hid_t mem = H5Tcopy(H5T_C_S1);
        // Read as a variable-length UTF-8 string, which units such as V²/Hz need. The library
        // allocates the text and H5free_memory releases it.
        H5Tset_size(mem, H5T_VARIABLE);
        H5Tset_cset(mem, H5T_CSET_UTF8);
        char* text = nullptr;
        H5Aread(a, mem, &text);
        std::string s = text ? text : "";
        H5free_memory(text);
        H5Tclose(mem);
        H5Aclose(a);
        return s;
    }
    // Reads a one-dimensional dataset: `size` has room for a single extent. A missing dataset is
    // recorded as a failure and gives an empty vector, so callers check the length before
    // comparing.
    std::vector<double> Doubles(const char* path) const {
        const hid_t d = H5Dopen2(m_file, path, H5P_DEFAULT);
        EXPECT_GE(d, 0) << path;
        if (d < 0) return {};
        const hid_t t = H5Dget_type(d);
        // The stored type must be exactly a little-endian 64-bit double. The read below converts,
        // so a file of 32-bit floats would otherwise only show up as lost digits.
        EXPECT_TRUE(H5Tequal(t, H5T_IEEE_F64LE) > 0) << path;
        H5Tclose(t);
        const hid_t s = H5Dget_space(d);
        hsize_t size = 0;
        H5Sget_simple_extent_dims(s, &size, nullptr);
        H5Sclose(s);
        std::vector<double> v(size);
        H5Dread(d, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, v.data());
        H5Dclose(d);
        return v;
    }
    // H5Lexists returns a negative number on an error, so only a positive result counts as
    // present.
    bool Exists(const char* path) const { return H5Lexists(m_file, path, H5P_DEFAULT) > 0; }

private:
    hid_t m_file;
};

TEST_F(MeasurementFileTest, LayoutIsReadableByNameWithTheHdf5Library) {
    // Code 1 | (2 << 8) with seed 2: inputs 1 and 6, and an even seed for a status without
    // overrange.
    FakeRun(1024, 20000, 1 | (2 << 8), 3, 2);
    const std::string both = SaveRecord("both.qel");
    {
        RawFile f(both);
        ASSERT_TRUE(f.ok());
        EXPECT_EQ(f.Text("/", "format"), "QEL measurement");
        EXPECT_EQ(f.Int("/", "format_version"), 1);
        EXPECT_EQ(f.Text("/", "program_version"), "1.0");  // project(VERSION 1.0)
        EXPECT_EQ(f.Text("/", "created").size(), 20u);    // YYYY-MM-DDTHH:MM:SSZ
        EXPECT_EQ(f.Int("run", "rate"), 20000);
        EXPECT_EQ(f.Int("run", "samples_per_block"), 1024);
        EXPECT_EQ(f.Int("run", "input1"), 1);
        EXPECT_EQ(f.Int("run", "input2"), 6);  // selector 2 of the second group is input 6
        EXPECT_EQ(f.Int("run", "averages_requested"), 3);
        EXPECT_EQ(f.Int("run", "averages_done"), 3);
        EXPECT_EQ(f.Int("run", "status"), STATUS_RUNNING);  // seed 2: no overrange
        EXPECT_EQ(f.Text("run", "port"), "SIM");
        EXPECT_EQ(f.Text("run", "window"), "rectangular");  // the defaults of a plain run
        EXPECT_EQ(f.Text("run", "averaging"), "linear");
        // 1797000002 s after 1970 (FakeRun's start + seed), as `date -u -d @1797000002` prints it.
        EXPECT_EQ(f.Text("run", "started"), "2026-12-11T14:40:02Z");
        // FakeRun ends a run 123 s after its start: 14:40:02 plus 2 min 3 s is 14:42:05.
        EXPECT_EQ(f.Text("run", "finished"), "2026-12-11T14:42:05Z");

        // Each row pairs a dataset with the array it was saved from and its unit. 1024 samples
        // give 512 bins, so frequency and the spectra are half as long as time and volts.
        const struct {
            const char* path;
            const double* record;
            std::size_t count;
            const char* units;
        } sets[] = {
            {"time", theRecord.timeAxis, 1024, "s"},
            {"frequency", theRecord.frequencyAxis, 512, "Hz"},
            {"channel1/volts", theRecord.timeSeries1, 1024, "V"},
            {"channel1/spectrum", theRecord.spectrum1, 512, "V²/Hz"},
            {"channel2/volts", theRecord.timeSeries2, 1024, "V"},
            {"channel2/spectrum", theRecord.spectrum2, 512, "V²/Hz"},
        };
        // The expected values come straight from the record, so this must run before the next
        // FakeRun overwrites it.
        for (const auto& set : sets) {
            SCOPED_TRACE(set.path);
            const std::vector<double> values = f.Doubles(set.path);
            ASSERT_EQ(values.size(), set.count);
            EXPECT_TRUE(SameBits(values.data(), set.record, static_cast<int>(set.count)));
            EXPECT_EQ(f.Text(set.path, "units"), set.units);
        }
    }

    // A run of the second group alone: its samples are channel1, named by input2.
    FakeRun(64, 1000, 4 << 8, 1, 1);
    const std::string single = SaveRecord("single.qel");
    RawFile f(single);
    ASSERT_TRUE(f.ok());
    EXPECT_EQ(f.Int("run", "input1"), 0);
    // Selector 4 of the second group is input 8.
    EXPECT_EQ(f.Int("run", "input2"), 8);
    EXPECT_TRUE(f.Exists("channel1"));
    EXPECT_FALSE(f.Exists("channel2"));
    const std::vector<double> volts = f.Doubles("channel1/volts");
    ASSERT_EQ(volts.size(), 64u);
    EXPECT_TRUE(SameBits(volts.data(), theRecord.timeSeries1, 64));
}

TEST_F(MeasurementFileTest, EmptyFileHoldsNoMeasurement) {
    const std::string path = Path("empty.qel");
    // Opening and closing the stream creates a file of zero bytes.
    std::ofstream(path).close();
    MeasurementData data;
    // A marker: an empty file must leave the caller's measurement as it was. It is also not an
    // error, so no reason is given.
    data.rate = 1234;
    std::string reason;
    EXPECT_EQ(OpenMeasurementFile(path, data, nullptr, reason), OpenOutcome::Empty);
    EXPECT_EQ(data.rate, 1234);
    EXPECT_TRUE(reason.empty());
}

// Changes a saved file with the HDF5 library, as another program might have.
void Rewrite(const std::string& path, const std::function<void(hid_t file)>& change) {
    const hid_t f = H5Fopen(path.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
    ASSERT_GE(f, 0);
    change(f);
    // HDF5 keeps a file open while objects in it are open, so `change` must close whatever it
    // opens, or the file may not be complete on disk yet.
    H5Fclose(f);
}

// Overwrites an integer attribute that already exists and fails the test if it does not; "/" as
// the object addresses the root group. The value is converted to the stored type, so the layout
// stays as saved.
void SetInt(hid_t loc, const char* object, const char* name, int value) {
    // Through the object itself: HDF5 1.10 cannot write an attribute opened by path name.
    const hid_t o = H5Oopen(loc, object, H5P_DEFAULT);
    ASSERT_GE(o, 0);
    const hid_t a = H5Aopen(o, name, H5P_DEFAULT);
    ASSERT_GE(a, 0);
    EXPECT_GE(H5Awrite(a, H5T_NATIVE_INT, &value), 0);
    H5Aclose(a);
    H5Oclose(o);
}

TEST_F(MeasurementFileTest, WindowAndAveragingAreKeptAndOptional) {
    FakeRun(256, 20000, 3, 4, 5);
    theRecord.window = static_cast<int>(WindowKind::kHann);
    theRecord.averaging = static_cast<int>(AveragingMode::kPeakHold);
    const std::string path = SaveRecord("hann.qel");
    // The record is shared by the tests, so both settings are put back before they can reach the
    // next one.
    theRecord.window = 0;
    theRecord.averaging = 0;
    {
        RawFile f(path);
        ASSERT_TRUE(f.ok());
        EXPECT_EQ(f.Text("run", "window"), "hann");
        EXPECT_EQ(f.Text("run", "averaging"), "peak-hold");
    }
    MeasurementData data;
    std::string reason;
    ASSERT_EQ(OpenMeasurementFile(path, data, nullptr, reason), OpenOutcome::Loaded) << reason;
    EXPECT_EQ(data.window, static_cast<int>(WindowKind::kHann));
    EXPECT_EQ(data.averaging, static_cast<int>(AveragingMode::kPeakHold));

    // A file without them (written before spectra had windows) reads as rectangular and linear.
    Rewrite(path, [](hid_t f) {
        // Both attributes are removed from the saved file, which leaves the rest of the run group
        // as it was.
        const hid_t run = H5Gopen2(f, "run", H5P_DEFAULT);
        H5Adelete(run, "window");
        H5Adelete(run, "averaging");
        H5Gclose(run);
    });
    MeasurementData old;
    ASSERT_EQ(OpenMeasurementFile(path, old, nullptr, reason), OpenOutcome::Loaded) << reason;
    // 0 stands for rectangular and linear. The file said hann and peak-hold before, so these
    // values can only come from the defaults.
    EXPECT_EQ(old.window, 0);
    EXPECT_EQ(old.averaging, 0);
}

// The cross-spectrum of two channels is kept bit for bit in cross/spectrum_re and
// cross/spectrum_im; a file without it opens as before and says so in the record; one with a
// part of it, a short one, or one beside a single channel is refused.
TEST_F(MeasurementFileTest, CrossSpectrumIsKeptAndOptional) {
    FakeRun(256, 20000, 3 | (3 << 8), 4, 2);
    // FakeRun does not fill the cross-spectrum, so the arrays and the flag are set by hand here:
    // 256 samples give 128 bins.
    for (int k = 0; k < 128; ++k) {
        theRecord.crossRe[k] = k == 0 ? 0.0 : 1.0 / (k + 0.5);
        theRecord.crossIm[k] = k == 0 ? 0.0 : -std::sin(0.1 * k) / 3.0;
    }
    theRecord.crossValid = 1;
    const std::vector<double> re(theRecord.crossRe, theRecord.crossRe + 128);
    const std::vector<double> im(theRecord.crossIm, theRecord.crossIm + 128);
    const std::string path = SaveRecord("cross.qel");
    {
        RawFile f(path);
        ASSERT_TRUE(f.ok());
        EXPECT_TRUE(SameBits(f.Doubles("cross/spectrum_re").data(), re.data(), 128));
        EXPECT_TRUE(SameBits(f.Doubles("cross/spectrum_im").data(), im.data(), 128));
        EXPECT_EQ(f.Text("cross/spectrum_re", "units"), "V\u00b2/Hz");
    }
    // Clears the flag and spoils the real part, so the checks after PutMeasurement pass only if
    // both come from the file.
    theRecord.crossValid = 0;
    std::fill_n(theRecord.crossRe, 128, 7.0);
    MeasurementData data;
    std::string reason;
    ASSERT_EQ(OpenMeasurementFile(path, data, nullptr, reason), OpenOutcome::Loaded) << reason;
    ASSERT_TRUE(PutMeasurement(data, theRecord, reason)) << reason;
    EXPECT_EQ(theRecord.crossValid, 1);
    EXPECT_TRUE(SameBits(theRecord.crossRe, re.data(), 128));
    EXPECT_TRUE(SameBits(theRecord.crossIm, im.data(), 128));

    // Written before there was a cross-spectrum: opens, and the record says it has none.
    const std::string old = Path("old.qel");
    // Works on a copy, because the cases further down start from the intact file again.
    fs::copy_file(path, old);
    // Deleting the link to the group takes both datasets with it.
    Rewrite(old, [](hid_t f) { H5Ldelete(f, "cross", H5P_DEFAULT); });
    MeasurementData oldData;
    ASSERT_EQ(OpenMeasurementFile(old, oldData, nullptr, reason), OpenOutcome::Loaded) << reason;
    EXPECT_TRUE(oldData.crossRe.empty());
    ASSERT_TRUE(PutMeasurement(oldData, theRecord, reason)) << reason;
    // The flag was still 1 from the load before, so PutMeasurement has to clear it and not merely
    // leave it alone.
    EXPECT_EQ(theRecord.crossValid, 0);

    // Stops the library from printing its error stack for the failures expected below. The setting
    // belongs to the process, not to this test, and is not turned back on.
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    // `spoil` changes one copy of the good file; `reason` is a part of the message its refusal
    // must contain.
    struct Case {
        const char* name;
        std::function<void(hid_t f)> spoil;
        const char* reason;
    };
    // The last case also removes channel2 and sets input2 to 0, so the file is a consistent
    // single-channel one except for its cross group, and no other check can refuse it first.
    const Case cases[] = {
        {"half of it", [](hid_t f) { H5Ldelete(f, "cross/spectrum_im", H5P_DEFAULT); },
         "the dataset cross/spectrum_im is missing"},
        {"short",
         [](hid_t f) {
             // A name that is in use cannot be created again, so the old dataset goes first. Its
             // replacement holds 3 values where 256 samples ask for 128.
             H5Ldelete(f, "cross/spectrum_re", H5P_DEFAULT);
             const hsize_t size = 3;
             const double values[3] = {1, 2, 3};
             const hid_t space = H5Screate_simple(1, &size, nullptr);
             const hid_t set = H5Dcreate2(f, "cross/spectrum_re", H5T_IEEE_F64LE, space, H5P_DEFAULT, H5P_DEFAULT,
                                          H5P_DEFAULT);
             H5Dwrite(set, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values);
             H5Dclose(set);
             H5Sclose(space);
         },
         "cross/spectrum_re"},
        {"one channel", [](hid_t f) { SetInt(f, "run", "input2", 0); H5Ldelete(f, "channel2", H5P_DEFAULT); },
         "the group cross is in a file of one channel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string spoilt = Path(std::string(c.name) + ".qel");
        fs::copy_file(path, spoilt);
        Rewrite(spoilt, c.spoil);
        MeasurementData refused;
        EXPECT_EQ(OpenMeasurementFile(spoilt, refused, nullptr, reason), OpenOutcome::Failed);
        // Searched for and not compared whole, so the rest of the wording can change without
        // breaking the test.
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
}

TEST_F(MeasurementFileTest, UnusableFilesAreRefusedWithTheirReason) {
    FakeRun(2048, 10000, 1 | (1 << 8), 2, 3);
    const std::string good = SaveRecord("good.qel");
    // Taken once from the intact file; the first case captures it by reference and cuts its copy
    // to half that size.
    const auto goodSize = fs::file_size(good);

    struct Case {
        const char* name;
        std::function<void(const std::string& path)> spoil;
        const char* reason;  // part of the reason given
    };
    // Each case spoils a fresh copy in one respect and names the complaint it must lead to. Both
    // cuts keep the HDF5 signature at the start of the file, so they must be told apart from plain
    // text, which is no HDF5 file at all.
    const Case cases[] = {
        {"cut short", [&](const std::string& p) { fs::resize_file(p, goodSize / 2); }, "damaged or cut short"},
        {"cut after the header", [&](const std::string& p) { fs::resize_file(p, 100); }, "damaged or cut short"},
        {"text", [](const std::string& p) { std::ofstream(p, std::ios::trunc) << "0.5\t1.25\r\n"; }, "not an HDF5 file"},
        {"newer version", [](const std::string& p) { Rewrite(p, [](hid_t f) { SetInt(f, "/", "format_version", 2); }); },
         "newer version of QEL (format_version 2"},
        {"missing dataset",
         [](const std::string& p) { Rewrite(p, [](hid_t f) { H5Ldelete(f, "channel2/spectrum", H5P_DEFAULT); }); },
         "the dataset channel2/spectrum is missing"},
        {"size against samples_per_block",
         [](const std::string& p) { Rewrite(p, [](hid_t f) { SetInt(f, "run", "samples_per_block", 4096); }); },
         "time holds 2048 values where samples_per_block asks for 4096"},
        {"rate out of range", [](const std::string& p) { Rewrite(p, [](hid_t f) { SetInt(f, "run", "rate", 5); }); },
         "rate 5 is outside"},
        {"input out of its group", [](const std::string& p) { Rewrite(p, [](hid_t f) { SetInt(f, "run", "input2", 3); }); },
         "input2 3 is not 5 to 8"},
        {"another format",
         [](const std::string& p) {
             Rewrite(p, [](hid_t f) {
                 // An attribute cannot be created under a name that exists, so the old one is
                 // deleted first.
                 H5Adelete(f, "format");
                 const hid_t t = H5Tcopy(H5T_C_S1);
                 // A fixed-length string of 6 bytes: the five letters and the closing null. QEL's
                 // own files use variable-length text, so the reader has to cope with both kinds
                 // to quote the name in its reason.
                 H5Tset_size(t, 6);
                 const hid_t s = H5Screate(H5S_SCALAR);
                 const hid_t a = H5Acreate2(f, "format", t, s, H5P_DEFAULT, H5P_DEFAULT);
                 H5Awrite(a, t, "NeXus\0");
                 H5Aclose(a);
                 H5Sclose(s);
                 H5Tclose(t);
             });
         },
         "not a QEL measurement file (its format is \"NeXus\")"},
    };
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path(std::string(c.name) + ".qel");
        // Copied anew for each case, so no damage carries over to the next.
        fs::copy_file(good, path);
        c.spoil(path);
        MeasurementData data;
        // A marker that must survive the refusal, together with the empty arrays: a file that
        // fails late in the checks may not leave a half-filled measurement behind.
        data.rate = 4321;
        std::string reason;
        EXPECT_EQ(OpenMeasurementFile(path, data, nullptr, reason), OpenOutcome::Failed);
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        EXPECT_EQ(data.rate, 4321);  // nothing handed on
        EXPECT_TRUE(data.time.empty());
    }
}

TEST_F(MeasurementFileTest, NothingToSaveWithoutAPublishedBlock) {
    FakeRun(64, 1000, 1, 1, 0);
    theRecord.averagesDone = 0;  // a run stopped inside its first block
    MeasurementData data;
    EXPECT_FALSE(TakeMeasurement(theRecord, data));
    // Restored so that the active run is the only thing left that can cause the next refusal.
    theRecord.averagesDone = 1;
    theRecord.running.store(1);  // a run is active
    EXPECT_FALSE(TakeMeasurement(theRecord, data));
    // Put back because the record is shared: the tests that follow would otherwise find a run
    // still active.
    theRecord.running.store(0);
}

TEST_F(MeasurementFileTest, PutMeasurementRefusedWhileARunIsActive) {
    FakeRun(64, 1000, 1, 1, 5);
    MeasurementData data;
    // Has to come before `running` is set, since TakeMeasurement refuses during a run as well.
    ASSERT_TRUE(TakeMeasurement(theRecord, data));
    // Differs from the 1000 in the record, so the check below notices if anything was written
    // before the refusal.
    data.rate = 2000;
    theRecord.running.store(1);
    std::string reason;
    EXPECT_FALSE(PutMeasurement(data, theRecord, reason));
    EXPECT_EQ(theRecord.rate, 1000);
    theRecord.running.store(0);
}

TEST(IsoTime, RoundTripsAndRefusesOtherText) {
    long long t = -1;
    // 86400 * 365 = 1971-01-01 (1970 has no leap day).
    EXPECT_EQ(IsoTimeUtc(31536000), "1971-01-01T00:00:00Z");
    ASSERT_TRUE(ParseIsoTimeUtc("1971-01-01T00:00:00Z", t));
    EXPECT_EQ(t, 31536000);
    // 0 means that no time is known and is written as empty text, not as the start of 1970.
    // Reading empty text gives 0 again.
    EXPECT_EQ(IsoTimeUtc(0), "");
    // `t` still holds 31536000 here, so the parser has to set it to 0 and not just report success.
    ASSERT_TRUE(ParseIsoTimeUtc("", t));
    EXPECT_EQ(t, 0);
    // In turn: no date at all, a blank for the T and no Z, a month 13, and a valid time with a
    // character too many, which a parser that stops at the Z would accept.
    for (const char* bad : {"yesterday", "1971-01-01 00:00:00", "1971-13-01T00:00:00Z", "1971-01-01T00:00:00Zx"})
        EXPECT_FALSE(ParseIsoTimeUtc(bad, t)) << bad;
}

}  // namespace
