// Pins down qel-cli measure's two-channel modes and trigger against the simulated box: transfer, coherence and xy rows, their refusals, coherence of independent noise, rows timed from the trigger, and the noise that time averaging removes.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "cli_process.h"

namespace {

constexpr double kPi = 3.141592653589793;

CliResult Cli(std::vector<std::string> args) {
    CliRun run;
    run.args = {"--sim-fast", "measure", "--quiet"};
    run.args.insert(run.args.end(), args.begin(), args.end());
    return RunProgram(QEL_CLI_PATH, run);
}

// The rows as numbers: one vector of columns per CR LF line.
std::vector<std::vector<double>> Rows(const std::string& text) {
    std::vector<std::vector<double>> rows;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) {
        EXPECT_TRUE(!line.empty() && line.back() == '\r');
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<double> columns;
        std::stringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');) columns.push_back(std::strtod(cell.c_str(), nullptr));
        rows.push_back(columns);
    }
    return rows;
}

TEST(CliTwoChannel, RowsOfEachMode) {
    struct Case {
        const char* mode;
        std::size_t rows;
        std::size_t columns;
    };
    // 1024 samples: bins 1 .. 511 for the spectra's modes, 1024 time rows for xy.
    for (const Case c : {Case{"transfer", 511, 4}, Case{"coherence", 511, 2}, Case{"xy", 1024, 3}}) {
        SCOPED_TRACE(c.mode);
        const CliResult r = Cli({"--ch1", "3", "--ch2", "7", "--averages", "4", "--mode", c.mode});
        ASSERT_EQ(r.exitStatus, 0) << r.err;
        const auto rows = Rows(r.out);
        ASSERT_EQ(rows.size(), c.rows);
        for (const auto& row : rows) ASSERT_EQ(row.size(), c.columns);
        if (std::string(c.mode) == "xy") continue;
        EXPECT_NEAR(rows[0][0], 20000.0 / 1024, 1e-4);  // bin 1, printed with six digits
        for (const auto& row : rows) {
            const double coherence = row.back();
            ASSERT_GE(coherence, 0.0);
            ASSERT_LE(coherence, 1.0);
        }
    }
}

TEST(CliTwoChannel, RefusalsBeforeAnythingIsSent) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"--ch1", "3", "--mode", "transfer"}, "--mode transfer needs both channels (--ch1 and --ch2)"},
        {{"--ch1", "3", "--mode", "xy"}, "--mode xy needs both channels (--ch1 and --ch2)"},
        {{"--ch1", "3", "--ch2", "7", "--mode", "coherence"}, "--mode coherence needs at least 2 averages"},
        {{"--ch1", "3", "--ch2", "7", "--mode", "coherence", "--averages", "3", "--averaging", "peak-hold"},
         "peak hold has no meaning for the cross-spectrum of --mode coherence"},
        {{"--ch1", "1", "--trigger", "0.5", "--trigger-channel", "2"}, "--trigger-channel 2 is not measured"},
        {{"--ch1", "1", "--trigger", "0.5:sideways"}, "--trigger must be LEVEL[:rising|falling[:HYSTERESIS]]"},
        {{"--ch1", "1", "--trigger", "0.5:rising:-1"}, "--trigger must be LEVEL[:rising|falling[:HYSTERESIS]]"},
        {{"--ch1", "1", "--time-average"}, "--trigger"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const CliResult r = Cli(c.args);
        EXPECT_NE(r.exitStatus, 0);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
}

// Inputs 3 and 7 carry independent white noise: the mean coherence over the band estimates
// 1/B for B averages (the expectation of |Pxy|^2 / (Pxx Pyy) for independent Gaussian bins).
TEST(CliTwoChannel, CoherenceOfIndependentNoiseIsAboutOneOverB) {
    for (const int blocks : {10, 100}) {
        const CliResult r = Cli({"--ch1", "3", "--ch2", "7", "--averages", std::to_string(blocks), "--mode",
                                 "coherence", "--window", "hann"});
        ASSERT_EQ(r.exitStatus, 0) << r.err;
        double sum = 0;
        const auto rows = Rows(r.out);
        for (const auto& row : rows) sum += row[1];
        EXPECT_NEAR(sum / rows.size(), 1.0 / blocks, 0.3 / blocks) << blocks << " averages";
    }
}

// A saved two-channel measurement exports the same transfer rows as the run wrote; a file of
// one channel has none to give.
TEST(CliTwoChannel, ExportOfASavedMeasurement) {
    char pattern[] = "/tmp/qel-two-channel-export-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const std::string both = dir + "/both.qel", one = dir + "/one.qel";
    const CliResult measured =
        Cli({"--ch1", "3", "--ch2", "7", "--averages", "3", "--mode", "transfer", "--save", both});
    ASSERT_EQ(measured.exitStatus, 0) << measured.err;
    CliRun run;
    run.args = {"export", both, "--mode", "transfer"};
    const CliResult exported = RunProgram(QEL_CLI_PATH, run);
    ASSERT_EQ(exported.exitStatus, 0) << exported.err;
    EXPECT_EQ(exported.out, measured.out);

    ASSERT_EQ(Cli({"--ch1", "3", "--save", one, "--output", dir + "/rows.txt"}).exitStatus, 0);
    run.args = {"export", one, "--mode", "coherence"};
    const CliResult refused = RunProgram(QEL_CLI_PATH, run);
    EXPECT_EQ(refused.exitStatus, 2);
    EXPECT_NE(refused.err.find("--mode coherence: needs both channels"), std::string::npos) << refused.err;
    EXPECT_TRUE(refused.out.empty());
    for (const std::string& f : {both, one, dir + "/rows.txt"}) ::unlink(f.c_str());
    ::rmdir(dir.c_str());
}

// With --sim-dut lowpass:1000, input 7 carries input 3's noise through the filter: H1 of
// inputs 3 -> 7 is 1 / (1 + j f/1000) within 0.5 dB and 3 degrees wherever the coherence is
// above 0.9, from 20 Hz to 5 kHz (200 Hann-windowed averages at 20 kS/s).
TEST(CliTwoChannel, TransferFunctionOfTheSimulatedLowpass) {
    CliRun run;
    run.args = {"--sim-fast", "--sim-dut", "lowpass:1000", "measure", "--quiet", "--ch1", "3", "--ch2", "7",
                "--averages", "200", "--window", "hann", "--mode", "transfer"};
    const CliResult r = RunProgram(QEL_CLI_PATH, run);
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    int checked = 0;
    for (const auto& row : Rows(r.out)) {
        const double f = row[0];
        if (f < 20.0 || f > 5000.0 || row[3] <= 0.9) continue;
        const double gainDb = -10 * std::log10(1 + (f / 1000) * (f / 1000));
        const double phaseDeg = -std::atan(f / 1000) * 180 / kPi;
        EXPECT_NEAR(row[1], gainDb, 0.5) << f << " Hz";
        EXPECT_NEAR(row[2], phaseDeg, 3.0) << f << " Hz";
        ++checked;
    }
    // Input 7's own noise is 30 dB below input 3's: the coherence stays above 0.9 up to about
    // 10 kHz (|H|^2 > 10^-3 / 9), so all 255 bins from 20 Hz to 5 kHz are checked.
    EXPECT_EQ(checked, 255);
}

// A least-squares sine a + b cos(wt) + c sin(wt), with the frequency searched near 1 kHz (the
// box's generator is a few millihertz off its nominal frequency).
struct SineFit {
    double frequency, offset, amplitude, phase, residualRms;
};

SineFit FitAt(const std::vector<std::vector<double>>& rows, double f) {
    const double w = 2 * kPi * f;
    double A[3][4] = {};
    for (const auto& row : rows) {
        const double g[3] = {1.0, std::cos(w * row[0]), std::sin(w * row[0])};
        for (int i = 0; i < 3; ++i) {
            A[i][3] += g[i] * row[1];
            for (int j = 0; j < 3; ++j) A[i][j] += g[i] * g[j];
        }
    }
    for (int i = 0; i < 3; ++i) {
        for (int r = 0; r < 3; ++r) {
            if (r == i) continue;
            const double factor = A[r][i] / A[i][i];
            for (int k = 0; k < 4; ++k) A[r][k] -= factor * A[i][k];
        }
    }
    const double a = A[0][3] / A[0][0], b = A[1][3] / A[1][1], c = A[2][3] / A[2][2];
    double sum = 0;
    for (const auto& row : rows) {
        const double e = row[1] - (a + b * std::cos(w * row[0]) + c * std::sin(w * row[0]));
        sum += e * e;
    }
    return {f, a, std::hypot(b, c), std::atan2(b, c), std::sqrt(sum / rows.size())};
}

SineFit FitSine(const std::vector<std::vector<double>>& rows) {
    double lo = 995.0, hi = 1005.0;
    for (int i = 0; i < 100; ++i) {
        const double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
        if (FitAt(rows, m1).residualRms < FitAt(rows, m2).residualRms) {
            hi = m2;
        } else {
            lo = m1;
        }
    }
    return FitAt(rows, (lo + hi) / 2);
}

// The 1 kHz sine of input 1 (0.5 V + 0.5 V sin) triggered rising through 0.5 V: the fitted
// sine's own rising crossing lies at t = 0 within 0.02 of a sample (1 us at 20 kS/s).
TEST(CliTwoChannel, RowsAreTimedFromTheCrossing) {
    const CliResult r = Cli({"--ch1", "1", "--samples", "4096", "--trigger", "0.5", "--trigger-position", "10"});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    const auto rows = Rows(r.out);
    ASSERT_EQ(rows.size(), 4096u);
    // The first crossing past 409.6 samples, at most a period (20 samples) later.
    EXPECT_LE(rows[0][0], -409.6 / 20000);
    EXPECT_GT(rows[0][0], -430.0 / 20000);
    const SineFit fit = FitSine(rows);
    // Rising through 0.5 V: offset + amplitude sin(w t + phase) = 0.5 with a positive slope.
    const double w = 2 * kPi * fit.frequency;
    double t0 = (std::asin((0.5 - fit.offset) / fit.amplitude) - fit.phase) / w;
    t0 = std::remainder(t0, 1.0 / fit.frequency);
    EXPECT_LT(std::abs(t0) * 20000, 0.02);
}

// Sixteen triggered blocks averaged at their crossings: the residual of the sine fit falls by
// sqrt(16), 12 dB, and the amplitude stays within 0.1 %.
TEST(CliTwoChannel, TimeAveragingLowersTheNoiseByTheRootOfTheBlocks) {
    const std::vector<std::string> base = {"--ch1", "1", "--samples", "4096", "--trigger", "0.5", "--time-average"};
    std::vector<std::string> one = base, sixteen = base;
    sixteen.insert(sixteen.end(), {"--averages", "16"});
    const CliResult r1 = Cli(one), r16 = Cli(sixteen);
    ASSERT_EQ(r1.exitStatus, 0) << r1.err;
    ASSERT_EQ(r16.exitStatus, 0) << r16.err;
    const SineFit fit1 = FitSine(Rows(r1.out)), fit16 = FitSine(Rows(r16.out));
    EXPECT_NEAR(20 * std::log10(fit1.residualRms / fit16.residualRms), 12.0, 1.0);
    EXPECT_NEAR(fit16.amplitude / fit1.amplitude, 1.0, 1e-3);
}

}  // namespace
