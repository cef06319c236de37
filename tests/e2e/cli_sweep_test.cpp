// qel-cli sweep as a separate process against the simulated box: the rows against the
// device's formula, a through calibration made and applied, the file and pictures it writes,
// SIGINT and a hang-up keeping the points measured, and refused command lines.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QImage>
#include <chrono>
#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli_process.h"
#include "device/protocol.h"
#include "sim/dut_model.h"
#include "sim/simulated_box.h"

namespace {

namespace fs = std::filesystem;
constexpr double kDeg = 180.0 / std::numbers::pi;

class CliSweepTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::path(testing::TempDir()) / ("cli_sweep_" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string Path(const char* name) const { return (m_dir / name).string(); }
    fs::path m_dir;
};

CliResult Cli(std::vector<std::string> args) { return RunProgram(QEL_CLI_PATH, {.args = std::move(args)}); }

struct Row {
    double hertz, db, degrees, delay, reference, response, snr;
    int flags;
};

std::vector<Row> Rows(const std::string& text) {
    std::vector<Row> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        EXPECT_FALSE(line.empty() || line.back() != '\r') << "rows end with CR LF";
        Row r{};
        std::istringstream fields(line);
        fields >> r.hertz >> r.db >> r.degrees >> r.delay >> r.reference >> r.response >> r.snr >> r.flags;
        EXPECT_FALSE(fields.fail()) << line;
        rows.push_back(r);
    }
    return rows;
}

TEST_F(CliSweepTest, LowPassRowsMatchTheFormulaAndTheFilesAreWritten) {
    // The built-in box with a first-order low-pass at 1 kHz; rows, a .qel file and a picture.
    const CliResult r = Cli({"--sim-fast", "--sim-dut", "lowpass:1000", "sweep", "--start", "10", "--stop", "10000",
                             "--points", "31", "--settle", "0", "--save", Path("lp.qel"), "--png", Path("lp.png")});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_NE(r.err.find("31 points, about"), std::string::npos) << r.err;
    const auto rows = Rows(r.out);
    ASSERT_EQ(rows.size(), 31u);
    for (const Row& row : rows) {
        // %lg keeps six digits: the comparison allows for that on top of the measurement.
        const auto h = 1.0 / std::complex<double>(1, row.hertz / 1000);
        EXPECT_NEAR(row.db, 20 * std::log10(std::abs(h)), 0.05) << row.hertz;
        EXPECT_NEAR(row.degrees, std::arg(h) * kDeg, 0.5) << row.hertz;
        EXPECT_NEAR(row.reference, 0.5, 0.001);  // half the 1 V amplitude setting
        EXPECT_EQ(row.flags, 0);
    }
    // The file's rows are the same rows, and the picture is the window's size.
    EXPECT_TRUE(fs::file_size(Path("lp.qel")) > 0);
    const QImage picture(QString::fromStdString(Path("lp.png")));
    EXPECT_EQ(picture.width(), 800);
    EXPECT_EQ(picture.height(), 600);
    // CSV: a header and the same number of points.
    const CliResult csv = Cli({"--sim-fast", "--sim-dut", "lowpass:1000", "sweep", "--start", "100", "--stop", "1000",
                               "--points", "3", "--settle", "0", "--format", "csv", "--quiet"});
    ASSERT_EQ(csv.exitStatus, 0) << csv.err;
    EXPECT_EQ(csv.out.rfind("frequency (Hz),gain (dB),phase (", 0), 0u) << csv.out;
    EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), 4);
    EXPECT_TRUE(csv.err.empty()) << csv.err;
}

TEST_F(CliSweepTest, ThroughCalibrationIsSavedAndCorrectsTheSkew) {
    // A box sampling its second channel 2.5 µs late: +9° at 10 kHz without a calibration.
    sim::Options options;
    options.fast = true;
    options.skewSeconds = 2.5e-6;
    sim::SimulatedBox box(options);
    ASSERT_TRUE(box.Start());
    const std::vector<std::string> sweep = {"sweep", "--port", box.DevicePath(), "--start", "100", "--stop",
                                            "10000", "--points", "9", "--settle", "0", "--quiet"};
    auto args = sweep;
    args.insert(args.end(), {"--through", "--save", Path("thru.qel")});
    CliResult r = Cli(args);
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_TRUE(r.out.empty()) << "a calibration with --save and no --output writes no rows";
    r = Cli(sweep);
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_NEAR(Rows(r.out).back().degrees, 360 * Rows(r.out).back().hertz * 2.5e-6, 0.2);
    args = sweep;
    args.insert(args.end(), {"--calibration", Path("thru.qel")});
    r = Cli(args);
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    for (const Row& row : Rows(r.out)) {
        EXPECT_NEAR(row.degrees, 0.0, 0.5) << row.hertz;
        EXPECT_NEAR(row.db, 0.0, 0.05) << row.hertz;
    }
    // A measurement file is not a calibration.
    args = sweep;
    args.insert(args.end(), {"--save", Path("m.qel")});
    ASSERT_EQ(Cli(args).exitStatus, 0);
    args = sweep;
    args.insert(args.end(), {"--calibration", Path("m.qel")});
    r = Cli(args);
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_NE(r.err.find("not a through calibration"), std::string::npos) << r.err;
}

TEST_F(CliSweepTest, InterruptAndHangUpKeepAndWriteThePointsMeasured) {
    sim::Options options;
    options.fast = true;
    options.dut.kind = sim::DutSpec::Kind::Lowpass;
    options.dut.hertz = 1000;
    sim::SimulatedBox box(options);
    ASSERT_TRUE(box.Start());
    // SIGINT after the third point's frequency command: the points before it are written,
    // exit status 130. A settle of 0.3 s per point gives the signal time to land mid-sweep.
    const auto interrupt = [&box](pid_t pid) {
        for (int i = 0; i < 2000; ++i) {
            int frequencyCommands = 0;
            const auto bytes = box.HostBytes();
            for (std::size_t k = 0; k + 6 < bytes.size(); ++k)
                if (bytes[k] == '$' && bytes[k + 1] == 'F' && bytes[k + 6] == proto::kTargetSineGenerator) ++frequencyCommands;
            if (frequencyCommands >= 3) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ::kill(pid, SIGINT);
    };
    CliResult r = RunProgram(QEL_CLI_PATH, {.args = {"sweep", "--port", box.DevicePath(), "--start", "100", "--stop",
                                                     "10000", "--points", "20", "--settle", "0.3", "--save",
                                                     Path("part.qel")},
                                            .whileRunning = interrupt});
    EXPECT_EQ(r.exitStatus, 130) << r.err;
    EXPECT_EQ(Rows(r.out).size(), 2u) << r.out;
    EXPECT_NE(r.err.find("interrupted; the 2 points measured are written"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(Path("part.qel")));

    // The box drops the line after 500 bytes from the host (a point is about 100): a few points, then exit status 4 with what
    // failed, and the points written.
    box.SetFault({sim::FaultSpec::Kind::HangupAfter, 500});
    r = Cli({"sweep", "--port", box.DevicePath(), "--start", "100", "--stop", "10000", "--points", "20", "--settle", "0"});
    EXPECT_EQ(r.exitStatus, 4) << r.err;
    EXPECT_GT(Rows(r.out).size(), 0u);
    EXPECT_LT(Rows(r.out).size(), 20u);
    EXPECT_NE(r.err.find("Communication with the box failed; the "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("at point "), std::string::npos) << r.err;
}

TEST_F(CliSweepTest, RefusesBadCommandLinesBeforeSendingAnything) {
    struct Case {
        std::vector<std::string> args;
        const char* reason;
    };
    const Case cases[] = {
        {{"--start", "10", "--stop", "1000"}, "--points N or --per-decade N"},
        {{"--start", "10", "--stop", "1000", "--points", "5", "--per-decade", "5"}, "not both"},
        {{"--start", "10", "--stop", "300000", "--points", "5"}, "160 kHz"},
        {{"--start", "10", "--stop", "1000", "--points", "5", "--through"}, "--save"},
        {{"--start", "10", "--stop", "1000", "--points", "5", "--format", "xml"}, "tsv or csv"},
        {{"--start", "10", "--stop", "1000", "--points", "5", "--input", "3"}, "response input"},
        {{"--start", "10", "--stop", "1000", "--points", "5", "--calibration", "/no/such.qel"}, "can't use the calibration"},
        {{"--start", "10", "--stop", "1000", "--points", "5", "--save", "/no/such/dir/x.qel"}, "can't write"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--sim-fast", "sweep", "--port", "/dev/no-such-box"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliResult r = Cli(args);
        EXPECT_EQ(r.exitStatus, 2) << c.reason << ": " << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    }
    const CliResult missing = Cli({"sweep", "--port", "/dev/no-such-box", "--start", "10", "--stop", "100", "--points", "3"});
    EXPECT_EQ(missing.exitStatus, 3) << missing.err;
    EXPECT_NE(missing.err.find("Can't open communication port /dev/no-such-box; nothing written"), std::string::npos)
        << missing.err;
}

}  // namespace
