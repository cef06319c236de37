// qel-cli sweep as a separate process against the simulated box: the rows against the
// device's formula, a through calibration made and applied, the file and pictures it writes,
// info and export of that file, SIGINT and a hang-up keeping the points measured, and refused
// command lines and damaged files.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QImage>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli_process.h"
#include "file_text.h"
#include "device/protocol.h"
#include "sim/dut_model.h"
#include "sim/simulated_box.h"

namespace {

namespace fs = std::filesystem;
// std::arg gives radians and the rows carry degrees, so expected phases are multiplied by this.
constexpr double kDeg = 180.0 / std::numbers::pi;

// The directory name holds the process id, so test processes running at the same time don't share
// files. SetUp and TearDown run around each test: files last from one command to the next inside a
// test, but never into the next test.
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

// Adds no arguments of its own: each test must say whether it wants the built-in box (--sim-fast,
// --sim-dut) or a running one (--port).
CliResult Cli(std::vector<std::string> args) { return RunProgram(QEL_CLI_PATH, {.args = std::move(args)}); }

// The fields stand in the order of the columns, which is the order Rows extracts them in. flags is
// a sum of bits: 1 for overrange, 2 for low signal.
struct Row {
    double hertz, db, degrees, delay, reference, response, snr;
    int flags;
};

// Reads rows that have no header, so CSV output can't go through here: its header would fail the
// extraction check. The checks are EXPECT because ASSERT needs a void function; a bad line is
// reported and still counted as a row.
std::vector<Row> Rows(const std::string& text) {
    std::vector<Row> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // The empty test comes first because back() on an empty string is undefined. The CR stays
        // on the line and does no harm, since >> stops at white space after the flags.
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
        // Points 10 to 10000 Hz in 30 logarithmic steps are ten to a decade, so one lies at 1000
        // Hz: h = 1 / (1 + j), which is -3.01 dB and -45 degrees.
        EXPECT_NEAR(row.db, 20 * std::log10(std::abs(h)), 0.05) << row.hertz;
        EXPECT_NEAR(row.degrees, std::arg(h) * kDeg, 0.5) << row.hertz;
        EXPECT_NEAR(row.reference, 0.5, 0.001);  // half the 1 V amplitude setting
        EXPECT_EQ(row.flags, 0);
    }
    // The file's rows are the same rows, and the picture is the window's size.
    EXPECT_TRUE(fs::file_size(Path("lp.qel")) > 0);
    const QImage picture(QString::fromStdString(Path("lp.png")));
    // An image that can't be loaded is null and has width 0, so a missing or unreadable picture
    // fails here too.
    EXPECT_EQ(picture.width(), 800);
    EXPECT_EQ(picture.height(), 600);
    // CSV: a header and the same number of points.
    const CliResult csv = Cli({"--sim-fast", "--sim-dut", "lowpass:1000", "sweep", "--start", "100", "--stop", "1000",
                               "--points", "3", "--settle", "0", "--format", "csv", "--quiet"});
    ASSERT_EQ(csv.exitStatus, 0) << csv.err;
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    EXPECT_EQ(csv.out.rfind("frequency (Hz),gain (dB),phase (", 0), 0u) << csv.out;
    // One header and three points, each ended by a line feed, make 4.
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
    // The arguments common to all runs. Each run starts from a fresh copy, so --through or
    // --calibration from an earlier run can't leak into a later one.
    const std::vector<std::string> sweep = {"sweep", "--port", box.DevicePath(), "--start", "100", "--stop",
                                            "10000", "--points", "9", "--settle", "0", "--quiet"};
    auto args = sweep;
    args.insert(args.end(), {"--through", "--save", Path("thru.qel")});
    CliResult r = Cli(args);
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_TRUE(r.out.empty()) << "a calibration with --save and no --output writes no rows";
    r = Cli(sweep);
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    // The expected phase uses the row's own printed frequency, not the nominal 10 kHz: 360 * 10000
    // * 2.5e-6 = 9 degrees there. This run has no calibration and shows that the skew is really
    // present before the next one removes it.
    EXPECT_NEAR(Rows(r.out).back().degrees, 360 * Rows(r.out).back().hertz * 2.5e-6, 0.2);
    args = sweep;
    args.insert(args.end(), {"--calibration", Path("thru.qel")});
    r = Cli(args);
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    // The calibration was made on this same box with the same sweep, so its skew cancels and a
    // flat 0 dB, 0 degrees is left at every point.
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

// Removes only the line feed: lines taken from rows keep their CR, while lines of info are
// compared whole.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The frequency of a row (its first field) with six significant digits, as info prints it.
std::string RowHertz(const std::string& row) {
    char text[32];
    // The row must begin with a number, because std::stod throws otherwise; a CSV header has to be
    // dropped first. For "10000\t-20.04" the text up to the tab is converted and printed as
    // "10000".
    std::snprintf(text, sizeof text, "%.6g", std::stod(row.substr(0, row.find_first_of("\t,"))));
    return text;
}

TEST_F(CliSweepTest, InfoAndExportOfASavedSweepRepeatWhatSweepWrote) {
    struct Case {
        const char* name;
        std::vector<std::string> options;  // after the sweep's own
        const char* format;
        const char* sweepLine;   // info's line on the sweep
        const char* generator;   // and on the generator
    };
    // The first case leaves amplitude, averages and cycles at their defaults and the second
    // changes each of them, so info can pass both only by reading the values from the file.
    const Case cases[] = {
        {"lowpass", {"--points", "31"}, "tsv",
         "sweep: measurement, 10 Hz to 10000 Hz, 31 points, logarithmic; outcome complete",
         "generator: amplitude 1 V, offset 0 V; settle 0 s; at least 8 periods, 1 block per point"},
        {"through", {"--points", "5", "--linear", "--through", "--amplitude", "0.5", "--averages", "2", "--cycles", "12"},
         "csv", "sweep: through calibration, 10 Hz to 10000 Hz, 5 points, linear; outcome complete",
         "generator: amplitude 0.5 V, offset 0 V; settle 0 s; at least 12 periods, 2 blocks per point"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string saved = Path((std::string(c.name) + ".qel").c_str());
        const std::string rows = Path((std::string(c.name) + ".rows").c_str());
        std::vector<std::string> args = {"--sim-fast", "--sim-dut", "lowpass:1000", "sweep", "--start", "10", "--stop",
                                         "10000", "--settle", "0", "--format", c.format, "--save", saved, "--output",
                                         rows};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const CliResult sweep = Cli(args);
        ASSERT_EQ(sweep.exitStatus, 0) << sweep.err;
        const std::string written = ReadFile(rows);
        // Without this, an empty rows file would equal an empty export and the comparisons below
        // would prove nothing.
        ASSERT_FALSE(written.empty());

        // export: byte for byte the rows sweep wrote, to standard output and to a file.
        const CliResult exported = Cli({"export", saved, "--format", c.format});
        ASSERT_EQ(exported.exitStatus, 0) << exported.err;
        EXPECT_EQ(exported.out, written);
        EXPECT_TRUE(exported.err.empty()) << exported.err;
        const std::string again = Path((std::string(c.name) + ".again").c_str());
        ASSERT_EQ(Cli({"export", saved, "--format", c.format, "--output", again}).exitStatus, 0);
        EXPECT_EQ(ReadFile(again), written);

        // info: the settings as given, the points' range as the rows print it, and the peak and
        // half-power lines sweep noted on standard error.
        const CliResult info = Cli({"info", saved});
        ASSERT_EQ(info.exitStatus, 0) << info.err;
        const auto lines = Lines(info.out);
        const auto has = [&lines](const std::string& line) {
            return std::find(lines.begin(), lines.end(), line) != lines.end();
        };
        ASSERT_FALSE(lines.empty());
        // The path and format version are fixed, but the program version after the prefix is left
        // open, and the next check takes only the first digits of the date.
        EXPECT_EQ(lines[0].rfind(saved + ": QEL frequency response, format_version 1, written by QEL ", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(" on 20"), std::string::npos) << lines[0];
        EXPECT_TRUE(has(c.sweepLine)) << info.out;
        EXPECT_TRUE(has(c.generator)) << info.out;
        EXPECT_TRUE(has("inputs: reference 1, response 5; calibration none")) << info.out;
        // Equal positions mean that the text starts a line and is the first port line. If it is
        // missing, find gives npos, while the right side is either a real position or npos + 1 =
        // 0, so the check fails.
        EXPECT_EQ(info.out.find("port: SIM; started 20"), info.out.find("\nport: ") + 1) << info.out;
        auto rowLines = Lines(written);
        // The header is no point: it would add one to the count, and RowHertz would throw on it.
        if (std::string(c.format) == "csv") rowLines.erase(rowLines.begin());
        EXPECT_TRUE(has("points: " + std::to_string(rowLines.size()) + ", " + RowHertz(rowLines.front()) + " Hz to " +
                        RowHertz(rowLines.back()) + " Hz; 0 overrange (flag 1), 0 low signal (flag 2)"))
            << info.out;
        // Counts the notes compared, so that a sweep that printed no peak or -3 dB line fails
        // instead of passing an empty loop. It starts again at 0 for each case.
        int features = 0;
        for (const std::string& note : Lines(sweep.err)) {
            for (const char* prefix : {"qel-cli sweep: peak ", "qel-cli sweep: -3 dB "}) {
                if (note.rfind(prefix, 0) != 0) continue;
                ++features;
                // Only the "qel-cli sweep: " part is cut off; the rest, from "peak" or "-3 dB" on,
                // must be a whole line of info.
                EXPECT_TRUE(has(note.substr(std::string("qel-cli sweep: ").size()))) << note << "\n" << info.out;
            }
        }
        EXPECT_GT(features, 0) << sweep.err;
    }
    // A sweep has one kind of rows: a --mode is refused, with the reason.
    const CliResult mode = Cli({"export", Path("lowpass.qel"), "--mode", "spectrum"});
    EXPECT_EQ(mode.exitStatus, 2);
    EXPECT_NE(mode.err.find("is a frequency response, whose rows have no --mode"), std::string::npos) << mode.err;
    EXPECT_TRUE(mode.out.empty());
}

TEST_F(CliSweepTest, DamagedSweepFilesAreRefusedWithTheReason) {
    ASSERT_EQ(Cli({"--sim-fast", "sweep", "--start", "100", "--stop", "1000", "--points", "3", "--settle", "0", "--quiet",
                   "--save", Path("good.qel"), "--output", Path("good.rows")})
                  .exitStatus,
              0);
    const std::string good = ReadFile(Path("good.qel"));
    // Each damage works on its own copy of the good bytes. The ofstream is a temporary, closed at
    // the end of its statement, so the file is complete before its path is handed to the program.
    const auto damaged = [&](const char* name, const std::function<void(std::string&)>& damage) {
        std::string bytes = good;
        damage(bytes);
        std::ofstream(Path(name), std::ios::binary) << bytes;
        return Path(name);
    };
    // Both names must have the same length, as gain_db and gain_dx do: the file then keeps its
    // size and offsets, and HDF5 still opens it. The strings are captured by value because the
    // returned lambda outlives this call.
    const auto rename = [](const std::string& from, const std::string& to) {
        return [from, to](std::string& bytes) {
            const auto at = bytes.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            bytes.replace(at, from.size(), to);
        };
    };
    const struct {
        std::string file;
        const char* reason;
    } cases[] = {
        {damaged("short.qel", [](std::string& b) { b.resize(b.size() / 2); }), "HDF5 cannot open the file"},
        {damaged("renamed.qel", rename("gain_db", "gain_dx")), "the dataset response/gain_db is missing"},
        {damaged("kind.qel", rename("measurement", "measuremenx")), "neither measurement nor through"},
    };
    for (const auto& c : cases) {
        for (const char* command : {"info", "export"}) {
            SCOPED_TRACE(c.file + " " + command);
            const CliResult r = Cli({command, c.file});
            // A file that can't be opened gives 1, unlike the 2 of a refused command line.
            EXPECT_EQ(r.exitStatus, 1);
            EXPECT_NE(r.err.find(std::string("qel-cli ") + command + ": can't open " + c.file), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
            EXPECT_TRUE(r.out.empty()) << r.out;
        }
    }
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
        // Polls for at most 2000 * 5 ms = 10 s, then sends the signal anyway, so a sweep that
        // stalls can't hang the test.
        for (int i = 0; i < 2000; ++i) {
            // Starts from zero on every poll, because the bytes are scanned again from the
            // beginning.
            int frequencyCommands = 0;
            const auto bytes = box.HostBytes();
            // Written as k + 6 < size because size() - 6 is unsigned and would wrap around with
            // fewer than six bytes.
            for (std::size_t k = 0; k + 6 < bytes.size(); ++k)
                if (bytes[k] == '$' && bytes[k + 1] == 'F' && bytes[k + 6] == proto::kTargetSineGenerator) ++frequencyCommands;
            // The third frequency command means that two points are finished and the third is
            // settling, hence exactly 2 rows below.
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
    // 500 bytes at about 100 a point end the sweep near the fifth; only the bounds are checked
    // because the bytes per point are not exact.
    EXPECT_LT(Rows(r.out).size(), 20u);
    EXPECT_NE(r.err.find("Communication with the box failed; the "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("at point "), std::string::npos) << r.err;
}

TEST_F(CliSweepTest, RefusesBadCommandLinesBeforeSendingAnything) {
    struct Case {
        std::vector<std::string> args;
        const char* reason;
    };
    // Apart from the fault under test each command line is complete, so the reason printed can be
    // matched to that fault.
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
        // Status 2 stands for a refused command line; a port that can't be opened gives 3, as the
        // last run shows.
        EXPECT_EQ(r.exitStatus, 2) << c.reason << ": " << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    }
    // A valid command line without --sim-fast, so the program gets as far as opening the port.
    const CliResult missing = Cli({"sweep", "--port", "/dev/no-such-box", "--start", "10", "--stop", "100", "--points", "3"});
    EXPECT_EQ(missing.exitStatus, 3) << missing.err;
    EXPECT_NE(missing.err.find("Can't open communication port /dev/no-such-box; nothing written"), std::string::npos)
        << missing.err;
}

}  // namespace
