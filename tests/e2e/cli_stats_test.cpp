// Pins down qel-cli measure --stats and --units against the simulated box: THD, line and level
// of its square wave and sine generator against their closed forms, where the rows go, and
// spectrum rows and refusals in each unit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "file_text.h"
#include "cli_process.h"
#include "control/output_commands.h"
#include "sim/simulated_box.h"

namespace {

namespace fs = std::filesystem;

// The number after "key": in the line of channel `channel` of the JSON; NaN when it is null.
double Field(const std::string& json, int channel, const std::string& key) {
    const std::size_t line = json.find("{\"channel\": " + std::to_string(channel) + ",");
    EXPECT_NE(line, std::string::npos) << json;
    if (line == std::string::npos) return NAN;
    const std::size_t at = json.find("\"" + key + "\": ", line);
    EXPECT_LT(at, json.find('\n', line)) << key;
    const char* value = json.c_str() + at + key.size() + 4;
    if (std::string(value, 4) == "null") return NAN;
    return std::strtod(value, nullptr);
}

std::vector<std::string> Rows(const std::string& text) {
    std::vector<std::string> rows;
    for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        rows.push_back(text.substr(start, end - start));
    return rows;
}

std::vector<double> Numbers(const std::string& row) {
    std::vector<double> numbers;
    std::stringstream in(row);
    for (std::string column; std::getline(in, column, '\t');) numbers.push_back(std::strtod(column.c_str(), nullptr));
    return numbers;
}

class CliStatsTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qel-stats-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
        sim::Options options;
        options.fast = true;
        m_box = std::make_unique<sim::SimulatedBox>(options);
        ASSERT_TRUE(m_box->Start());
    }
    void TearDown() override { fs::remove_all(m_dir); }

    CliResult Measure(std::vector<std::string> more) {
        CliRun run;
        run.args = {"measure", "--port", m_box->DevicePath(), "--quiet"};
        run.args.insert(run.args.end(), more.begin(), more.end());
        return RunProgram(QEL_CLI_PATH, run);
    }

    fs::path m_dir;
    std::unique_ptr<sim::SimulatedBox> m_box;
};

TEST_F(CliStatsTest, SquareWaveThroughRelayAHasTheThdOfItsOddHarmonics) {
    ASSERT_EQ(SendRelays(m_box->DevicePath(), true, false), OutputResult::Ok);
    const CliResult r = Measure({"--ch1", "4", "--rate", "100000", "--samples", "16384", "--stats"});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    // Harmonics 3 and 5 of a square wave at 1/3 and 1/5 of the fundamental (2 and 4 absent):
    // sqrt(1/9 + 1/25) = 38.87 %.
    EXPECT_NEAR(Field(r.out, 1, "thd"), 100 * std::sqrt(1.0 / 9 + 1.0 / 25), 1.0);
    EXPECT_NEAR(Field(r.out, 1, "line_frequency"), 1000.0, 0.5);
    // ±1 V: rms 1 V and 2 V peak to peak, plus the inputs' 0.2 mV rms of noise; the
    // fundamental of a ±1 V square wave is 4/π V peak, (4/π)/√2 = 0.9003 V rms.
    EXPECT_NEAR(Field(r.out, 1, "rms"), 1.0, 1e-3);
    EXPECT_NEAR(Field(r.out, 1, "peak_to_peak"), 2.0, 0.01);
    EXPECT_NEAR(Field(r.out, 1, "line_amplitude"), 4 / M_PI / std::sqrt(2.0), 0.01);
    EXPECT_EQ(r.out.find("\r\n"), std::string::npos);  // no rows on standard output
}

TEST_F(CliStatsTest, SineGeneratorIsCleanAndItsLineReadsItsFrequencyAndLevel) {
    AnalogOutputValues outputs;
    outputs.ddsAmplitude = 4.0;  // 4 V peak to peak
    outputs.ddsFrequency = 1234.5;
    ASSERT_EQ(SendAnalogOutputs(m_box->DevicePath(), outputs), OutputResult::Ok);
    const fs::path rows = m_dir / "rows.txt";
    const CliResult r = Measure({"--ch1", "1", "--ch2", "7", "--rate", "50000", "--samples", "16384", "--stats",
                                 "--output", rows.string()});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_LT(Field(r.out, 1, "thd"), 0.1);
    // The tuning word's step is 120 MHz / 2^32 = 0.028 Hz.
    EXPECT_NEAR(Field(r.out, 1, "line_frequency"), 1234.5, 0.05);
    // 2 V peak: 1.4142 V rms; its SNR against 0.2 mV rms of noise is about 77 dB.
    EXPECT_NEAR(Field(r.out, 1, "line_amplitude"), std::sqrt(2.0), 0.01);
    EXPECT_GT(Field(r.out, 1, "snr"), 70.0);
    EXPECT_NEAR(Field(r.out, 1, "peak_to_peak"), 4.0, 0.01);
    EXPECT_EQ(Field(r.out, 2, "input"), 7.0);
    // The rows went to the file only: 16,384 sample rows of three columns.
    const std::vector<std::string> lines = Rows(ReadFile(rows));
    ASSERT_EQ(lines.size(), 16384u);
    EXPECT_EQ(Numbers(lines[1]).size(), 3u);
    EXPECT_EQ(r.out.find("\r\n"), std::string::npos);
}

TEST_F(CliStatsTest, SpectrumRowsInEachUnit) {
    // A 2 V peak sine on bin 50 (N = 1,024 at 20,000 samples/s: 19.53125 Hz a bin).
    AnalogOutputValues outputs;
    outputs.ddsAmplitude = 4.0;
    outputs.ddsFrequency = 50 * 19.53125;
    ASSERT_EQ(SendAnalogOutputs(m_box->DevicePath(), outputs), OutputResult::Ok);
    struct Case {
        const char* units;
        double bin50;  // the tone's bin in the unit
        double tolerance;
    };
    // V²/Hz: (A²/2) / df = 2 / 19.53125 = 0.1024; V/√Hz: its root 0.32; dBV/√Hz: -9.897 dB;
    // dBV: the tone's level 20 log10(2/√2) = 3.0103 dBV.
    const Case cases[] = {{"V2/Hz", 0.1024, 0.001},
                          {"V/rtHz", 0.32, 0.002},
                          {"dBV/rtHz", 10 * std::log10(0.1024), 0.05},
                          {"dBV", 20 * std::log10(2 / std::sqrt(2.0)), 0.05},
                          {"dBV/√Hz", 10 * std::log10(0.1024), 0.05}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units);
        const CliResult r = Measure({"--mode", "spectrum", "--units", c.units});
        ASSERT_EQ(r.exitStatus, 0) << r.err;
        const std::vector<std::string> lines = Rows(r.out);
        ASSERT_EQ(lines.size(), 511u);
        const std::vector<double> row = Numbers(lines[49]);  // bin 50
        EXPECT_DOUBLE_EQ(row[0], 976.562);                   // %lg of 976.5625
        EXPECT_NEAR(row[1], c.bin50, c.tolerance);
    }
}

TEST_F(CliStatsTest, UnknownUnitsAreRefusedBeforeAnythingIsSent) {
    for (const char* units : {"dbv", "W", "V^2/Hz", ""}) {
        const CliResult r = Measure({"--mode", "spectrum", "--units", units});
        EXPECT_EQ(r.exitStatus, 2) << units;
        EXPECT_NE(r.err.find("--units must be V2/Hz, V/rtHz, dBV/rtHz or dBV"), std::string::npos) << r.err;
    }
    EXPECT_TRUE(m_box->HostBytes().empty());
}

}  // namespace

namespace {

// The samples of a saved measurement as the file holds them: the CSV export gives every number
// as the shortest text that reads back as the same double. Column c of each row (1 and 2: the
// channels).
std::vector<std::vector<double>> SavedSamples(const fs::path& qel, const fs::path& csv) {
    CliRun run;
    run.args = {"export", qel.string(), "--mode", "time", "--format", "csv", "--output", csv.string()};
    const CliResult r = RunProgram(QEL_CLI_PATH, run);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    std::vector<std::vector<double>> channels(2);
    const std::vector<std::string> rows = Rows(ReadFile(csv));
    for (std::size_t i = 1; i < rows.size(); ++i) {  // row 0 names the columns
        std::stringstream in(rows[i]);
        std::string column;
        for (int c = 0; std::getline(in, column, ','); ++c)
            if (c > 0) channels[c - 1].push_back(std::strtod(column.c_str(), nullptr));
    }
    return channels;
}

std::string Lg(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%lg", value);
    return text;
}

}  // namespace

// The deviation of each channel against the same samples summed in 80-bit long double with the
// mean taken off first, on the box's own inputs: the sine generator (inputs 1 and 5), the DC
// outputs at +-9.9 V (inputs 2 and 6) with the inputs' 0.2 mV of noise, and the square wave of
// relay A (input 4). Every digit that "%lg" prints is right, and for the ordinary signals it is
// also what the one-pass formula printed before.
TEST_F(CliStatsTest, DeviationIsRightToThePrintedDigitOnTheBoxsInputs) {
    AnalogOutputValues outputs;
    outputs.dac1 = 9.9;
    outputs.dac2 = -9.9;
    ASSERT_EQ(SendAnalogOutputs(m_box->DevicePath(), outputs), OutputResult::Ok);
    ASSERT_EQ(SendRelays(m_box->DevicePath(), true, false), OutputResult::Ok);
    struct Case {
        const char* ch1;
        const char* ch2;
        bool ordinary;  // not a small spread on a large level
    };
    for (const Case c : {Case{"1", "5", true}, Case{"4", "7", true}, Case{"2", "6", false}}) {
        SCOPED_TRACE(testing::Message() << "inputs " << c.ch1 << " and " << c.ch2);
        const fs::path saved = m_dir / "block.qel";
        const CliResult r = Measure({"--ch1", c.ch1, "--ch2", c.ch2, "--rate", "50000", "--samples", "65536",
                                     "--stats", "--save", saved.string()});
        ASSERT_EQ(r.exitStatus, 0) << r.err;
        const std::vector<std::vector<double>> channels = SavedSamples(saved, m_dir / "block.csv");
        for (int channel : {1, 2}) {
            SCOPED_TRACE(channel);
            const std::vector<double>& x = channels[channel - 1];
            ASSERT_EQ(x.size(), 65536u);
            const double n = static_cast<double>(x.size());
            long double sum = 0;
            for (double v : x) sum += v;
            const long double mean = sum / n;
            long double squares = 0;
            for (double v : x) squares += (v - mean) * (v - mean);
            const double expected = static_cast<double>(std::sqrt(squares / (n - 1)));
            const double sd = Field(r.out, channel, "sd");
            EXPECT_NEAR(sd, expected, expected * 1e-12);
            EXPECT_EQ(Lg(sd), Lg(expected));
            if (c.ordinary) {
                // The one-pass formula, (sum of squares - (n m) m) / (n - 1), in doubles.
                double s1 = 0, s2 = 0;
                for (double v : x) {
                    s1 += v;
                    s2 += v * v;
                }
                const double m = s1 / n;
                EXPECT_EQ(Lg(std::sqrt((s2 - (n * m) * m) / (n - 1))), Lg(sd));
            }
        }
    }
}
