// Pins down the run parameters window, averaging and continuous in whole worker runs against a box with scripted words.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "analysis/power_spectrum.h"
#include "analysis/window.h"
#include "engine/sample_calibration.h"
#include "engine/spectrum_averaging.h"
#include "host_wire.h"
#include "run_helpers.h"
#include "scripted_box.h"

namespace {

constexpr int kN = 64;
constexpr int kRate = 20000;

// Block b: a cosine at bin b % 3 + 1 of 900 (b + 1) words around the first group's zero (68),
// with a small step so that every bin holds some power.
std::vector<std::int16_t> Block(int block) {
    std::vector<std::int16_t> words(kN);
    const int bin = block % 3 + 1;
    for (int i = 0; i < kN; ++i)
        words[i] = static_cast<std::int16_t>(68 + (i < 5 ? 40 : 0) +
                                             std::lround(900.0 * (block + 1) * std::cos(2 * M_PI * bin * i / kN)));
    return words;
}

std::vector<double> Volts(int block) {
    const auto words = Block(block);
    std::vector<double> volts(kN);
    for (int i = 0; i < kN; ++i) volts[i] = FirstChannelVolts(words[i]);
    return volts;
}

// The density of block b as PowerSpectrum gives it (itself pinned down by its own tests).
std::vector<double> BlockDensity(int block) {
    std::vector<double> data = Volts(block);
    PowerSpectrum(kN, data.data(), static_cast<double>(kRate) / kN);
    std::vector<double> p(kN / 2);
    for (int k = 0; k < kN / 2; ++k) p[k] = data[2 * k + 1];
    return p;
}

class RunParametersTest : public ::testing::Test {
protected:
    void SetUp() override { ResetRecord(); }
    void TearDown() override { ResetRecord(); }
};

// The defaults (rectangular, linear, three blocks) give the spectrum the worker has always
// given, to the bit: (b S + P) / (b + 1) over PowerSpectrum's densities, and the same wire.
TEST_F(RunParametersTest, DefaultsAreTheUnwindowedRunningMeanBitForBit) {
    ScriptedBox box(&Block);
    ASSERT_TRUE(box.Start());
    RunToEnd({.port = box.DevicePath(), .samples = kN, .averages = 3});

    std::vector<double> expected(kN / 2, 0.0);
    for (int b = 0; b < 3; ++b) {
        const std::vector<double> p = BlockDensity(b);
        for (int k = 0; k < kN / 2; ++k) expected[k] = (b * expected[k] + p[k]) / (b + 1);
    }
    expected[0] = 0.0;
    EXPECT_EQ(std::memcmp(expected.data(), theRecord.spectrum1, sizeof(double) * expected.size()), 0);
    EXPECT_EQ(theRecord.status.load(), STATUS_RUNNING);
    EXPECT_EQ(DescribeHostBytes(SettledHostBytes(box)),
              "F c a s a m 0x16 ESC a s a m 0x16 ESC a s a m 0x16 ESC");
}

// A windowed run's spectrum is 2 |DFT(w x)|^2 / (rate S2), here with the window and the DFT
// summed directly in long double from the published coefficients.
TEST_F(RunParametersTest, WindowedRunIsTheDensityOfTheWindowedBlock) {
    struct Case {
        WindowKind kind;
        std::vector<long double> a;
    };
    const Case cases[] = {
        {WindowKind::kHann, {0.5L, 0.5L}},
        {WindowKind::kBlackmanHarris, {0.35875L, 0.48829L, 0.14128L, 0.01168L}},
        {WindowKind::kFlatTop, {0.21557895L, 0.41663158L, 0.277263158L, 0.083578947L, 0.006947368L}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WindowName(c.kind));
        ResetRecord();
        ScriptedBox box(&Block);
        ASSERT_TRUE(box.Start());
        RunToEnd({.port = box.DevicePath(), .samples = kN, .window = static_cast<int>(c.kind)});
        ASSERT_EQ(theRecord.status.load(), STATUS_RUNNING);

        const std::vector<double> x = Volts(0);
        std::vector<long double> w(kN);
        long double s2 = 0;
        for (int i = 0; i < kN; ++i) {
            for (std::size_t k = 0; k < c.a.size(); ++k)
                w[i] += (k % 2 ? -1 : 1) * c.a[k] * std::cos(2.0L * M_PI * k * i / kN);
            s2 += w[i] * w[i];
        }
        EXPECT_EQ(theRecord.spectrum1[0], 0.0);
        for (int k = 1; k < kN / 2; ++k) {
            long double re = 0, im = 0;
            for (int i = 0; i < kN; ++i) {
                re += w[i] * x[i] * std::cos(2.0L * M_PI * k * i / kN);
                im -= w[i] * x[i] * std::sin(2.0L * M_PI * k * i / kN);
            }
            const double expected = static_cast<double>(2 * (re * re + im * im) / (kRate * s2));
            EXPECT_NEAR(theRecord.spectrum1[k], expected, 1e-9 * expected + 1e-18) << "bin " << k;
        }
    }
}

// Exponential with B = 2 over six blocks of a continuous run, stopped while block 7 samples:
// S_1 = P_1, S_k = S_(k-1) + (P_k - S_(k-1)) / min(k, 2).
// Peak hold over the same blocks: the largest density each bin had.
// Linear: the plain mean of all six.
TEST_F(RunParametersTest, AveragingModesFollowTheirDefinitionsOverAContinuousRun) {
    constexpr int kBlocks = 6;
    constexpr int kTimeConstant = 2;
    std::vector<std::vector<double>> p;
    for (int b = 0; b < kBlocks; ++b) p.push_back(BlockDensity(b));

    std::vector<double> exponential = p[0], peak = p[0], mean = p[0];
    for (int b = 1; b < kBlocks; ++b) {
        const double weight = 1.0 / std::min(b + 1, kTimeConstant);
        for (int k = 0; k < kN / 2; ++k) {
            exponential[k] += (p[b][k] - exponential[k]) * weight;
            peak[k] = std::max(peak[k], p[b][k]);
            mean[k] += p[b][k];
        }
    }
    for (double& m : mean) m /= kBlocks;

    const struct {
        AveragingMode mode;
        const std::vector<double>& expected;
    } cases[] = {{AveragingMode::kExponential, exponential},
                 {AveragingMode::kPeakHold, peak},
                 {AveragingMode::kLinear, mean}};
    for (const auto& c : cases) {
        SCOPED_TRACE(AveragingName(c.mode));
        ResetRecord();
        ScriptedBox box(&Block);
        box.HoldSampling({kBlocks});
        box.OnSample([](int block) {
            if (block == kBlocks) RequestStop();
        });
        ASSERT_TRUE(box.Start());
        RunToEnd({.port = box.DevicePath(),
                  .samples = kN,
                  .averages = kTimeConstant,
                  .averaging = static_cast<int>(c.mode),
                  .continuous = true});

        // Stop ends a continuous run as it ends an averaging run: stopped, the finished
        // blocks published, the request back to 1.
        EXPECT_EQ(theRecord.status.load(), STATUS_RUNNING | STATUS_STOPPED);
        EXPECT_EQ(theRecord.averagesDone, kBlocks);
        EXPECT_EQ(theRecord.averagesRequested, 1);
        EXPECT_EQ(theRecord.samplesAcquired.load(), kN);
        EXPECT_EQ(theRecord.spectrum1[0], 0.0);
        for (int k = 1; k < kN / 2; ++k)
            EXPECT_NEAR(theRecord.spectrum1[k], c.expected[k], 1e-12 * c.expected[k]) << "bin " << k;
        const std::string wire = DescribeHostBytes(SettledHostBytes(box));
        std::string blocks = "F c";
        for (int b = 0; b < kBlocks; ++b) blocks += " a s a m 0x16 ESC";
        EXPECT_EQ(wire.rfind(blocks + " a s 0x", 0), 0u) << wire;
    }
}

TEST_F(RunParametersTest, PeakHoldAndExponentialOfOneBlockAreThatBlock) {
    for (AveragingMode mode : {AveragingMode::kExponential, AveragingMode::kPeakHold}) {
        SCOPED_TRACE(AveragingName(mode));
        ResetRecord();
        theRecord.spectrum1[3] = 1e9;  // cleared by Start; a first block replaces anything anyway
        ScriptedBox box(&Block);
        ASSERT_TRUE(box.Start());
        RunToEnd({.port = box.DevicePath(), .samples = kN, .averaging = static_cast<int>(mode)});
        const std::vector<double> p = BlockDensity(0);
        for (int k = 1; k < kN / 2; ++k) EXPECT_EQ(theRecord.spectrum1[k], p[k]) << k;
    }
}

TEST_F(RunParametersTest, UnknownWindowOrAveragingIsRefusedBeforeAnythingIsSent) {
    ScriptedBox box(&Block);
    ASSERT_TRUE(box.Start());
    for (const auto& [window, averaging] : {std::pair{5, 0}, std::pair{-1, 0}, std::pair{0, 3}, std::pair{0, -1}}) {
        ResetRecord();
        RunToEnd({.port = box.DevicePath(), .samples = kN, .window = window, .averaging = averaging});
        EXPECT_EQ(theRecord.status.load(), STATUS_BAD_PARAMETERS) << window << " " << averaging;
    }
    EXPECT_TRUE(box.HostBytes().empty());
}

// A stop asked for while no run is active leaves its notice raised; the next Start lowers it
// with the flag, and the run sleeps through its sampling wait as usual.
TEST_F(RunParametersTest, StopBetweenRunsDoesNotTouchTheNextRun) {
    RequestStop();
    ScriptedBox box(&Block);
    ASSERT_TRUE(box.Start());
    RunToEnd({.port = box.DevicePath(), .samples = kN, .averages = 2});
    EXPECT_EQ(theRecord.status.load(), STATUS_RUNNING);
    EXPECT_EQ(theRecord.averagesDone, 2);
}

}  // namespace
