// Pins down qel-cli measure --window, --averaging and --continuous against the simulated box: noise densities, SIGINT ending a continuous run, refusals.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "file_text.h"
#include "cli_process.h"
#include "device/protocol.h"
#include "host_wire.h"
#include "sim/simulated_box.h"

namespace {

namespace fs = std::filesystem;

CliResult Cli(std::vector<std::string> args) {
    CliRun run;
    run.args = std::move(args);
    return RunProgram(QEL_CLI_PATH, run);
}

// The rows as numbers: one vector of columns per CR LF line.
std::vector<std::vector<double>> Rows(const std::string& text) {
    std::vector<std::vector<double>> rows;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<double> columns;
        std::stringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');) columns.push_back(std::strtod(cell.c_str(), nullptr));
        rows.push_back(columns);
    }
    return rows;
}

class CliSpectrumOptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qel-spectrum-options-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path m_dir;
};

// Inputs 3 and 7 carry white noise of 1 mV/sqrt(Hz), a density of 1e-6 V^2/Hz; the 0.2 mV rms
// of every input adds (0.2 mV)^2 / 10 kHz = 4e-12 V^2/Hz and the converter's steps of
// 10 V / 31,144 about 1e-12 more, both far below the 5 % allowed. The mean over the bins of
// 100 averaged blocks of both inputs reads that density in every window and block size: it
// estimates the noise's variance from 2 x 100 x 256 samples or more, weighted by the window,
// which leaves it a random spread of about 1 % with the flat top (its weights count as about
// a third of the samples), 1.5 % for one input alone.
TEST_F(CliSpectrumOptionsTest, WhiteNoiseReadsTheSameDensityInEveryWindowAndBlockSize) {
    for (const char* window : {"rectangular", "hann", "hamming", "blackman-harris", "flat-top"}) {
        for (const char* samples : {"256", "512"}) {
            SCOPED_TRACE(std::string(window) + " " + samples);
            const CliResult r = Cli({"--sim-fast", "measure", "--ch1", "3", "--ch2", "7", "--samples", samples,
                                     "--averages", "100", "--mode", "spectrum", "--window", window});
            ASSERT_EQ(r.exitStatus, 0) << r.err;
            const auto rows = Rows(r.out);
            ASSERT_EQ(rows.size(), static_cast<std::size_t>(std::atoi(samples) / 2 - 1));
            double sum = 0;
            for (const auto& row : rows) sum += (row[1] + row[2]) / 2;
            EXPECT_NEAR(sum / rows.size() / 1e-6, 1.0, 0.05);
        }
    }
}

// A continuous run goes on until SIGINT, then writes the rows of the blocks it finished and
// ends with 0. Peak hold of noise lies above the plain density in every bin.
TEST_F(CliSpectrumOptionsTest, SigintEndsAContinuousRunAndTheRowsAreWritten) {
    sim::Options fast;
    fast.fast = true;
    sim::SimulatedBox box(fast);
    ASSERT_TRUE(box.Start());
    const fs::path out = m_dir / "rows.txt";
    const auto afterBlocks = [&box](pid_t pid) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (CountCommands(box.HostBytes(), proto::kMemoryRead) < 20 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ::kill(pid, SIGINT);
    };
    const CliResult r = RunProgram(
        QEL_CLI_PATH, {.args = {"measure", "--port", box.DevicePath(), "--ch1", "3", "--samples", "256", "--mode",
                                "spectrum", "--averaging", "peak-hold", "--continuous", "--output", out.string()},
                       .whileRunning = afterBlocks});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    const auto rows = Rows(ReadFile(out));
    ASSERT_EQ(rows.size(), 127u);
    // Each bin of one block is the noise density times an exponential variable of mean 1;
    // the largest of 20 or more such variables is below 1.5 with a chance of 20 * e^-1.5,
    // nowhere near every bin.
    int high = 0;
    for (const auto& row : rows) high += row[1] > 1.5e-6 ? 1 : 0;
    EXPECT_GT(high, 100);
    EXPECT_GE(CountCommands(SettledHostBytes(box), proto::kMemoryRead), 20);
}

// SIGINT before the first block of a continuous run has finished leaves nothing to write: the
// run ends as an interrupted one.
TEST_F(CliSpectrumOptionsTest, SigintBeforeTheFirstBlockWritesNothing) {
    sim::Options slow;
    slow.noPace = true;
    sim::SimulatedBox box(slow);
    ASSERT_TRUE(box.Start());
    const fs::path out = m_dir / "rows.txt";
    const auto sampling = [&box](pid_t pid) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (CountCommands(box.HostBytes(), proto::kSample) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ::kill(pid, SIGINT);
    };
    const CliResult r = RunProgram(QEL_CLI_PATH, {.args = {"measure", "--port", box.DevicePath(), "--samples",
                                                           "65536", "--rate", "1000", "--continuous", "--output",
                                                           out.string()},
                                                  .whileRunning = sampling});
    EXPECT_EQ(r.exitStatus, 130) << r.err;
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(CliSpectrumOptionsTest, UnknownWindowOrAveragingIsRefusedBeforeAnythingIsSent) {
    sim::Options fast;
    fast.fast = true;
    sim::SimulatedBox box(fast);
    ASSERT_TRUE(box.Start());
    const struct {
        const char* option;
        const char* value;
    } cases[] = {{"--window", "kaiser"}, {"--window", ""}, {"--averaging", "median"}, {"--averaging", "peak"}};
    for (const auto& c : cases) {
        const CliResult r = Cli({"measure", "--port", box.DevicePath(), c.option, c.value});
        EXPECT_EQ(r.exitStatus, 2) << c.option << " " << c.value;
        EXPECT_NE(r.err.find(c.option), std::string::npos) << r.err;
    }
    EXPECT_TRUE(box.HostBytes().empty());
}

// The options spelt out at their defaults change nothing: the same bytes on the wire as a run
// without them (the box's noise differs from run to run, so the rows are compared in count).
TEST_F(CliSpectrumOptionsTest, DefaultsSpeltOutSendTheSameBytes) {
    std::vector<std::vector<std::uint8_t>> wires;
    for (bool spelt : {false, true}) {
        sim::Options fast;
        fast.fast = true;
        sim::SimulatedBox box(fast);
        ASSERT_TRUE(box.Start());
        std::vector<std::string> args = {"measure", "--port", box.DevicePath(), "--averages", "2", "--mode",
                                         "spectrum"};
        if (spelt) args.insert(args.end(), {"--window", "rectangular", "--averaging", "linear"});
        const CliResult r = Cli(args);
        ASSERT_EQ(r.exitStatus, 0) << r.err;
        EXPECT_EQ(Rows(r.out).size(), 511u);
        wires.push_back(SettledHostBytes(box));
    }
    EXPECT_EQ(wires[0], wires[1]);
}

}  // namespace
