// Pins down whole two-channel runs: the averaged cross-spectrum beside the spectra (from the same transforms), its absence with one channel, and the trigger's Auto/Normal/Single, aligned averaging and refusal.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "analysis/cross_spectrum.h"
#include "analysis/fft.h"
#include "analysis/window.h"
#include "engine/sample_calibration.h"
#include "host_wire.h"
#include "run_helpers.h"
#include "scripted_box.h"

namespace {

constexpr int kN = 64;
constexpr int kRate = 20000;

// Block b: pairs (first channel, second channel) of two cosines at bin b % 3 + 1 and 2, with
// phases that change from block to block, so the cross-spectrum varies between blocks.
std::vector<std::int16_t> PairBlock(int block) {
    std::vector<std::int16_t> words(2 * kN);
    for (int i = 0; i < kN; ++i) {
        words[2 * i] = static_cast<std::int16_t>(
            68 + std::lround(900.0 * std::cos(2 * M_PI * (block % 3 + 1) * i / kN + block) + 50.0 * std::sin(i)));
        words[2 * i + 1] = static_cast<std::int16_t>(
            -37 + std::lround(700.0 * std::cos(2 * M_PI * 2 * i / kN + 0.7 * block) + 40.0 * std::cos(3.0 * i)));
    }
    return words;
}

class TwoChannelRunTest : public ::testing::Test {
protected:
    void SetUp() override { ResetRecord(); }
    void TearDown() override { ResetRecord(); }
};

// The run's cross-spectrum is the running mean of conj(X1) X2 over its blocks, with X the
// Hann-windowed transforms that the spectra use (their amplitudes kept by
// WindowedPowerSpectrumWithBins, itself checked against a direct DFT), bin 0 cleared.
TEST_F(TwoChannelRunTest, CrossSpectrumIsTheMeanOfTheBlocksProducts) {
    ScriptedBox box(&PairBlock);
    ASSERT_TRUE(box.Start());
    RunToEnd({.port = box.DevicePath(), .samples = kN, .channel1 = 1, .channel2 = 3, .averages = 3, .window = 1});
    ASSERT_EQ(theRecord.status.load(), STATUS_RUNNING);

    std::vector<double> table(kN);
    const SpectrumWindow window = MakeSpectrumWindow(WindowKind::kHann, kN, table.data());
    std::vector<double> re(kN / 2), im(kN / 2);
    for (int b = 0; b < 3; ++b) {
        const std::vector<std::int16_t> words = PairBlock(b);
        std::vector<double> x(kN), y(kN);
        for (int i = 0; i < kN; ++i) x[i] = FirstChannelVolts(words[2 * i]), y[i] = SecondChannelVolts(words[2 * i + 1]);
        std::vector<Complex> bx(kN / 2), by(kN / 2);
        WindowedPowerSpectrumWithBins(kN, x.data(), static_cast<double>(kRate) / kN, window, bx.data());
        WindowedPowerSpectrumWithBins(kN, y.data(), static_cast<double>(kRate) / kN, window, by.data());
        FoldCrossSpectrum(CrossAveraging::kLinear, b, 3, bx.data(), by.data(), re.data(), im.data(), kN / 2);
    }
    re[0] = im[0] = 0.0;
    EXPECT_EQ(theRecord.crossValid, 1);
    EXPECT_EQ(std::memcmp(re.data(), theRecord.crossRe, sizeof(double) * re.size()), 0);
    EXPECT_EQ(std::memcmp(im.data(), theRecord.crossIm, sizeof(double) * im.size()), 0);
}

TEST_F(TwoChannelRunTest, OneChannelHasNoCrossSpectrum) {
    ScriptedBox box([](int) { return std::vector<std::int16_t>(kN, 500); });
    ASSERT_TRUE(box.Start());
    theRecord.crossValid = 1;
    RunToEnd({.port = box.DevicePath(), .samples = kN, .channel1 = 1});
    EXPECT_EQ(theRecord.crossValid, 0);
    EXPECT_EQ(theRecord.triggered, 0);
}

// Block b of a single-channel run: a sine of 4 cycles (16 samples a period) starting at
// phase 1.1 b, or a steady level (no crossing) for the blocks in `flat`.
std::vector<std::int16_t> SineOrFlat(int block, std::vector<int> flat) {
    std::vector<std::int16_t> words(kN, 68);
    if (std::find(flat.begin(), flat.end(), block) != flat.end()) return words;
    for (int i = 0; i < kN; ++i)
        words[i] = static_cast<std::int16_t>(68 + std::lround(3000.0 * std::sin(2 * M_PI * i / 16.0 + 1.1 * block)));
    return words;
}

TEST_F(TwoChannelRunTest, TriggerModesDecideWhichBlockIsShown) {
    // Blocks 0 and 1 cross, 2 and 3 are flat. Rising through 0 V, no pre-trigger share.
    struct Case {
        int mode;
        int lastShown;       // the block whose samples the series hold afterwards
        bool triggered;      // whether they carry a crossing
        const char* wire;    // Single ends after its triggered block
    };
    const Case cases[] = {
        {0, 3, false, "F c a s a m 0x16 ESC a s a m 0x16 ESC a s a m 0x16 ESC a s a m 0x16 ESC"},
        {1, 1, true, "F c a s a m 0x16 ESC a s a m 0x16 ESC a s a m 0x16 ESC a s a m 0x16 ESC"},
        {2, 0, true, "F c a s a m 0x16 ESC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ResetRecord();
        ScriptedBox box([](int b) { return SineOrFlat(b, {2, 3}); });
        ASSERT_TRUE(box.Start());
        TriggerRun trigger;
        trigger.enabled = 1;
        trigger.position = 0.0;
        trigger.mode = c.mode;
        RunToEnd({.port = box.DevicePath(), .samples = kN, .averages = 4, .trigger = trigger});
        EXPECT_EQ(theRecord.status.load(), STATUS_RUNNING);
        EXPECT_EQ(DescribeHostBytes(SettledHostBytes(box)), c.wire);
        const std::vector<std::int16_t> shown = SineOrFlat(c.lastShown, {2, 3});
        for (int i = 0; i < kN; ++i) ASSERT_EQ(theRecord.timeSeries1[i], FirstChannelVolts(shown[i])) << i;
        EXPECT_EQ(theRecord.triggered != 0, c.triggered);
    }
}

TEST_F(TwoChannelRunTest, AlignedAverageKeepsTheTriggerPointAtThePreTriggerLength) {
    ScriptedBox box([](int b) { return SineOrFlat(b, {}); });
    ASSERT_TRUE(box.Start());
    TriggerRun trigger;
    trigger.enabled = 1;
    trigger.position = 0.25;  // 16 of 64 samples before the trigger point
    trigger.averageTime = 1;
    RunToEnd({.port = box.DevicePath(), .samples = kN, .averages = 5, .trigger = trigger});
    EXPECT_EQ(theRecord.triggered, 1);
    EXPECT_EQ(theRecord.triggerPoint, 16.0);
    EXPECT_EQ(theRecord.triggeredBlocks, 5);
    // The average of five copies of one sine aligned at its rising zero: near 0 at the trigger
    // point and near the peak (3000 words, 0.963 V) a quarter period (4 samples) later.
    EXPECT_NEAR(theRecord.timeSeries1[16], 0.0, 0.01);
    EXPECT_NEAR(theRecord.timeSeries1[20], 3000 * 10.0 / 31144.0, 0.01);
    EXPECT_GT(theRecord.triggerSamples, kN - 17);  // a period at most left uncovered
}

TEST_F(TwoChannelRunTest, TriggerOnAChannelThatIsOffIsRefused) {
    ScriptedBox box([](int) { return std::vector<std::int16_t>(kN, 500); });
    ASSERT_TRUE(box.Start());
    TriggerRun trigger;
    trigger.enabled = 1;
    trigger.channel = 2;
    RunToEnd({.port = box.DevicePath(), .samples = kN, .channel1 = 1, .trigger = trigger});
    EXPECT_EQ(theRecord.status.load(), STATUS_BAD_PARAMETERS);
    EXPECT_EQ(DescribeHostBytes(SettledHostBytes(box)), "");
}

}  // namespace
