// Frequency-response files: a sweep written and read back bit for bit, its calibration read
// back as one, and files that are refused with a reason before anything is allocated.
#include <gtest/gtest.h>
#include <hdf5.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "response/sweep_record.h"
#include "storage/response_file.h"

namespace {

using namespace response;
namespace fs = std::filesystem;

class ResponseFile : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::path(testing::TempDir()) / ("response_file_" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string Path(const char* name) const { return (m_dir / name).string(); }

    fs::path m_dir;
};

SweepRecord Sample(bool through) {
    SweepRecord r;
    r.settings.start = 10;
    r.settings.stop = 10000;
    r.settings.points = 3;
    r.settings.amplitude = 0.5;
    r.settings.offset = 1.25;
    r.settings.averages = 2;
    r.settings.refInput = 2;
    r.settings.responseInput = 7;
    r.through = through;
    r.calibration = through ? "" : "/tmp/thru.qel";
    r.port = "SIM";
    r.outcome = "stopped";
    r.started = 1797400000;
    r.finished = 1797400031;
    const double hz[] = {9.97446, 99.9906, 1000.0 / 3};
    for (int i = 0; i < 3; ++i) {
        ResponsePoint p;
        p.hertz = p.requestedHz = hz[i];
        p.h = std::polar(1.0 / (i + 1), -0.1 * i - 1e-17);
        p.gainDb = 20 * std::log10(std::abs(p.h));
        p.phaseDeg = std::arg(p.h) * 180 / M_PI;
        p.groupDelay = 1e-4 / 3 * i;
        p.refAmplitude = 0.5;
        p.responseAmplitude = 0.5 / (i + 1);
        p.snrDb = 61.7 + i;
        p.flags = i;
        r.points.push_back(p);
    }
    return r;
}

TEST_F(ResponseFile, RoundTripKeepsEveryValueBitForBit) {
    const SweepRecord written = Sample(false);
    std::string reason;
    ASSERT_TRUE(SaveResponseFile(Path("a.qel"), ToFileData(written), reason)) << reason;
    EXPECT_TRUE(IsResponseFile(Path("a.qel")));
    ResponseFileData data;
    ASSERT_TRUE(OpenResponseFile(Path("a.qel"), data, reason)) << reason;
    // What the file says of itself, for qel-cli info: its format, its writer, when.
    EXPECT_EQ(data.formatVersion, 1);
    EXPECT_FALSE(data.programVersion.empty());
    EXPECT_LT(std::abs(data.created - static_cast<long long>(std::time(nullptr))), 3600);
    const SweepRecord read = FromFileData(data);
    EXPECT_EQ(read.through, false);
    EXPECT_EQ(read.calibration, "/tmp/thru.qel");
    EXPECT_EQ(read.port, "SIM");
    EXPECT_EQ(read.outcome, "stopped");
    EXPECT_EQ(read.started, written.started);
    EXPECT_EQ(read.finished, written.finished);
    EXPECT_EQ(read.settings.amplitude, 0.5);
    EXPECT_EQ(read.settings.offset, 1.25);
    EXPECT_EQ(read.settings.averages, 2);
    EXPECT_EQ(read.settings.refInput, 2);
    EXPECT_EQ(read.settings.responseInput, 7);
    ASSERT_EQ(read.points.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const ResponsePoint &a = written.points[i], &b = read.points[i];
        EXPECT_EQ(a.hertz, b.hertz);
        EXPECT_EQ(a.h, b.h);
        EXPECT_EQ(a.gainDb, b.gainDb);
        EXPECT_EQ(a.phaseDeg, b.phaseDeg);
        EXPECT_EQ(a.groupDelay, b.groupDelay);
        EXPECT_EQ(a.snrDb, b.snrDb);
        EXPECT_EQ(a.refAmplitude, b.refAmplitude);
        EXPECT_EQ(a.responseAmplitude, b.responseAmplitude);
        EXPECT_EQ(a.flags, b.flags);
    }
    // The same rows from the file as from the sweep.
    EXPECT_EQ(ResponseRows(read.points, ResponseRowFormat::Text), ResponseRows(written.points, ResponseRowFormat::Text));
    EXPECT_EQ(ResponseRows(read.points, ResponseRowFormat::Csv), ResponseRows(written.points, ResponseRowFormat::Csv));
    // A measurement is not a calibration.
    Calibration cal;
    EXPECT_FALSE(LoadCalibration(Path("a.qel"), cal, reason));
    EXPECT_NE(reason.find("not a through calibration"), std::string::npos) << reason;
}

TEST_F(ResponseFile, ThroughSweepLoadsAsACalibration) {
    std::string reason;
    ASSERT_TRUE(SaveResponseFile(Path("t.qel"), ToFileData(Sample(true)), reason)) << reason;
    Calibration cal;
    ASSERT_TRUE(LoadCalibration(Path("t.qel"), cal, reason)) << reason;
    EXPECT_EQ(cal.lowestHz(), 9.97446);
    EXPECT_NEAR(std::abs(cal.At(99.9906) - std::polar(0.5, -0.1)), 0.0, 1e-12);
}

TEST_F(ResponseFile, RowsAreTheExportFormat) {
    SweepRecord r = Sample(false);
    r.points.resize(1);
    // %lg of each value, TAB between, CR LF; the decimal separator replaces '.'. The first
    // point's H is 1∠-1e-17 rad: 0 dB and -1e-17·180/π = -5.729577951308233e-16° (Python's
    // shortest repr of the same double).
    EXPECT_EQ(ResponseRows(r.points, ResponseRowFormat::Text, ','),
              "9,97446\t0\t-5,72958e-16\t0\t0,5\t0,5\t61,7\t0\r\n");
    EXPECT_EQ(ResponseRows(r.points, ResponseRowFormat::Csv),
              "frequency (Hz),gain (dB),phase (\u00b0),group delay (s),reference (V peak),response (V peak),SNR (dB),"
              "flags\r\n9.97446,0,-5.729577951308233e-16,0,0.5,0.5,61.7,0\r\n");
}

// Writes a file with HDF5 directly, as another program might.
template <typename Build>
void WriteRaw(const std::string& path, Build build) {
    const hid_t file = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    build(file);
    H5Fclose(file);
}

TEST_F(ResponseFile, RefusesDamagedOrForeignFilesWithAReason) {
    std::string reason;
    ASSERT_TRUE(SaveResponseFile(Path("good.qel"), ToFileData(Sample(false)), reason));
    std::vector<char> good;
    {
        std::ifstream in(Path("good.qel"), std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(in), {});
    }
    struct Case {
        std::string name;
        std::string reason;  // a part of it
    };
    std::vector<Case> cases;
    // Not HDF5, empty, cut short.
    std::ofstream(Path("text.qel")) << "frequency\tgain\n";
    cases.push_back({"text.qel", "not an HDF5 file"});
    std::ofstream(Path("empty.qel")).flush();
    cases.push_back({"empty.qel", "empty"});
    std::ofstream(Path("short.qel"), std::ios::binary).write(good.data(), static_cast<std::streamsize>(good.size() / 2));
    cases.push_back({"short.qel", "damaged"});
    // Only a regular file, and a FIFO is refused without waiting for a writer.
    ASSERT_EQ(::mkfifo(Path("fifo.qel").c_str(), 0600), 0);
    cases.push_back({"fifo.qel", "not a regular file"});
    fs::create_directories(Path("folder.qel"));
    cases.push_back({"folder.qel", "a folder, not a file"});
    // A measurement file, or HDF5 of another format.
    WriteRaw(Path("other.qel"), [](hid_t f) {
        const hid_t space = H5Screate(H5S_SCALAR);
        const hid_t type = H5Tcopy(H5T_C_S1);
        H5Tset_size(type, H5T_VARIABLE);
        const hid_t attr = H5Acreate2(f, "format", type, space, H5P_DEFAULT, H5P_DEFAULT);
        const char* text = "QEL measurement";
        H5Awrite(attr, type, &text);
        H5Aclose(attr);
        H5Tclose(type);
        H5Sclose(space);
    });
    cases.push_back({"other.qel", "not a frequency-response file"});
    for (const Case& c : cases) {
        ResponseFileData data;
        data.port = "untouched";
        EXPECT_FALSE(OpenResponseFile(Path(c.name.c_str()), data, reason)) << c.name;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.name << ": " << reason;
        EXPECT_EQ(data.port, "untouched");
        EXPECT_FALSE(IsResponseFile(Path(c.name.c_str())));
    }
}

TEST_F(ResponseFile, RefusesOversizedFloat32ExternalAndMismatchedDatasets) {
    // A good file's structure, rebuilt by hand with one thing wrong at a time.
    struct Case {
        const char* name;
        const char* what;     // which dataset is made wrong
        int kind;             // 0 too many points, 1 float32, 2 external link, 3 external storage, 4 short
        const char* reason;   // a part of the message
    };
    const Case cases[] = {
        {"big.qel", "frequency", 0, "more than the 100000"},
        {"f32.qel", "gain_db", 1, "64-bit floating-point"},
        {"link.qel", "phase_deg", 2, "leads out of the file"},
        {"ext.qel", "h_re", 3, "outside the file"},
        {"short.qel", "snr_db", 4, "holds 2 values where the frequencies are 3"},
    };
    const ResponseFileData good = ToFileData(Sample(false));
    std::vector<std::uint8_t> image;
    std::string reason;
    ASSERT_TRUE(EncodeResponse(good, 0, image, reason));
    for (const Case& c : cases) {
        const std::string path = Path(c.name);
        {
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        }
        const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
        ASSERT_GE(file, 0);
        const hid_t group = H5Gopen2(file, "response", H5P_DEFAULT);
        H5Ldelete(group, c.what, H5P_DEFAULT);
        if (c.kind == 2) {
            H5Lcreate_external("elsewhere.h5", "/data", group, c.what, H5P_DEFAULT, H5P_DEFAULT);
        } else {
            // 0: 100,001 values, declared but never written (the reader must refuse it from its
            // size alone); 1: float32; 3: values kept in an external raw file; 4: two values.
            const hsize_t size = c.kind == 0 ? 100001 : c.kind == 4 ? 2 : 3;
            const hid_t space = H5Screate_simple(1, &size, nullptr);
            const hid_t dcpl = H5Pcreate(H5P_DATASET_CREATE);
            if (c.kind == 3) H5Pset_external(dcpl, (m_dir / "raw.bin").c_str(), 0, 3 * 8);
            const hid_t set = H5Dcreate2(group, c.what, c.kind == 1 ? H5T_IEEE_F32LE : H5T_IEEE_F64LE, space,
                                         H5P_DEFAULT, dcpl, H5P_DEFAULT);
            H5Dclose(set);
            H5Pclose(dcpl);
            H5Sclose(space);
        }
        H5Gclose(group);
        H5Fclose(file);
        ResponseFileData data;
        EXPECT_FALSE(OpenResponseFile(path, data, reason)) << c.name;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.name << ": " << reason;
    }
}

}  // namespace
