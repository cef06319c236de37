// Pins down the block measurements (level, strongest line, THD, SNR) against closed forms.
#include "analysis/block_measurements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;

// n samples at `rate` of offset + sum of sines amplitude[h-1] * sin(2 pi h f t + phase h).
std::vector<double> Tones(int n, double rate, double f, std::vector<double> amplitudes, double offset = 0.0) {
    std::vector<double> x(n, offset);
    for (int i = 0; i < n; ++i)
        for (std::size_t h = 1; h <= amplitudes.size(); ++h)
            x[i] += amplitudes[h - 1] * std::sin(2 * kPi * h * f * i / rate + 0.3 * h);
    return x;
}

TEST(BlockLevel, RmsMinimumMaximumAndPeakToPeakOfKnownBlocks) {
    struct Case {
        const char* name;
        std::vector<double> x;
        double rms, min, max;
    };
    // A sine of amplitude 2 over whole periods around 0.5: rms sqrt(0.5² + 2²/2) = 1.5, its
    // extremes 0.5 ± 2 exactly at the quarter periods (64 samples a period).
    std::vector<double> sine(1024);
    for (int i = 0; i < 1024; ++i) sine[i] = 0.5 + 2.0 * std::sin(2 * kPi * i / 64);
    const Case cases[] = {
        {"ramp 1..4: sqrt(30/4)", {1, 2, 3, 4}, std::sqrt(7.5), 1, 4},
        {"steady -3", {-3, -3, -3}, 3, -3, -3},
        {"one sample", {0.25}, 0.25, 0.25, 0.25},
        {"sine", sine, 1.5, -1.5, 2.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BlockMeasurements m = MeasureBlock(static_cast<int>(c.x.size()), c.x.data(), 1000.0);
        EXPECT_NEAR(m.rms, c.rms, 1e-12);
        EXPECT_NEAR(m.minimum, c.min, 1e-12);
        EXPECT_NEAR(m.maximum, c.max, 1e-12);
        EXPECT_NEAR(m.peakToPeak, c.max - c.min, 1e-12);
    }
}

TEST(BlockLine, FrequencyAndAmplitudeOfASineAtAnyOffsetFromTheBins) {
    const int n = 4096;
    const double rate = 20000.0;
    const double df = rate / n;  // 4.8828125 Hz
    struct Case {
        double bin;
        bool thd;  // the second harmonic lies below Nyquist and 11 bins or more from DC
    };
    for (const Case c : {Case{100.0, true}, Case{100.125, true}, Case{100.25, true}, Case{100.5, true},
                         Case{333.37, true}, Case{11.5, true}, Case{7.5, false}, Case{1500.8, false}}) {
        SCOPED_TRACE(c.bin);
        const double f = c.bin * df;
        // Amplitude 1.5 V peak on a 2 V offset: 1.5 / sqrt(2) V rms.
        const std::vector<double> x = Tones(n, rate, f, {1.5}, 2.0);
        const BlockMeasurements m = MeasureBlock(n, x.data(), rate);
        EXPECT_NEAR(m.lineFrequency, f, 0.01 * df);
        EXPECT_NEAR(m.lineAmplitude, 1.5 / std::sqrt(2.0), 1.5 / std::sqrt(2.0) * 1e-4);
        if (c.thd)
            EXPECT_LT(m.thd, 0.01);  // a pure sine: the window's side lobes only
        else
            EXPECT_TRUE(std::isnan(m.thd));
    }
}

// The window's estimate alone drifted by +0.099 dB and -0.038 bin at 3.3 bins from DC and by
// -0.022 dB and -0.013 bin at 2.3 bins below Nyquist; the sine fit holds the line to 0.001 dB
// and 0.01 bin from 3 bins above DC to 3 bins below Nyquist, and mid-band to what the
// estimate gave (within 1e-4 bin).
TEST(BlockLine, FrequencyAndAmplitudeHoldFromThreeBinsAboveDcToThreeBelowNyquist) {
    struct Case {
        int n;
        double bin;
        double binTolerance;
    };
    const Case cases[] = {
        {4096, 3.0, 0.01},        {4096, 3.3, 0.01},          {4096, 3.5, 0.01},
        {4096, 4.75, 0.01},       {4096, 7.2, 0.01},          {4096, 100.4, 1e-4},
        {4096, 1000.5, 1e-4},     {4096, 2048 - 7.7, 0.01},   {4096, 2048 - 4.5, 0.01},
        {4096, 2048 - 3.3, 0.01}, {4096, 2048 - 3.0, 0.01},   {65536, 3.3, 0.01},
        {65536, 12345.67, 1e-4},  {65536, 32768 - 3.3, 0.01},
    };
    const double rate = 48000.0;
    for (const Case& c : cases) {
        for (double phase : {0.0, 1.0, 2.2}) {
            SCOPED_TRACE(testing::Message() << c.n << " points, bin " << c.bin << ", phase " << phase);
            // 1.2 V peak on 0.4 V: 0.848528 V rms.
            std::vector<double> x(c.n);
            for (int i = 0; i < c.n; ++i) x[i] = 0.4 + 1.2 * std::sin(2 * kPi * c.bin * i / c.n + phase);
            const BlockMeasurements m = MeasureBlock(c.n, x.data(), rate);
            EXPECT_NEAR(m.lineFrequency / (rate / c.n), c.bin, c.binTolerance);
            EXPECT_NEAR(20 * std::log10(m.lineAmplitude / (1.2 / std::sqrt(2.0))), 0.0, 0.001);
        }
    }
}

// Noise of the simulated box's inputs (0.2 mV rms) on a 1 V tone near either end moves the
// fitted line by far less than the tolerance.
TEST(BlockLine, TheFitHoldsWithTheInputsNoise) {
    const int n = 16384;
    const double rate = 100000.0;
    std::mt19937_64 random(11);
    std::normal_distribution<double> noise(0.0, 2e-4);
    for (double bin : {3.3, 8192 - 3.3, 2000.25}) {
        SCOPED_TRACE(bin);
        std::vector<double> x(n);
        for (int i = 0; i < n; ++i) x[i] = std::sin(2 * kPi * bin * i / n + 0.7) + noise(random);
        const BlockMeasurements m = MeasureBlock(n, x.data(), rate);
        EXPECT_NEAR(m.lineFrequency / (rate / n), bin, 0.01);
        EXPECT_NEAR(20 * std::log10(m.lineAmplitude * std::sqrt(2.0)), 0.0, 0.001);
    }
}

// No line: a steady block (whatever rounding the mean leaves), noise alone, or a tone smaller
// than one step of the converter that took it.
TEST(BlockLine, NoLineInASteadyBlockInNoiseOrBelowOneConverterStep) {
    const int n = 65536;
    const double rate = 100000.0;
    const double step = 10.0 / 31144.0;  // one code of the box's first channel, 0.321 mV
    std::mt19937_64 random(5);
    std::normal_distribution<double> noise(0.0, 2e-4);
    struct Case {
        const char* name;
        std::vector<double> x;
        double resolution;
        bool line;
    };
    std::vector<double> steady(n, 9.9), steadyOdd(n, -0.1), white(n), tiny(n);
    for (int i = 0; i < n; ++i) {
        white[i] = 2.5 + noise(random);
        tiny[i] = 1e-4 * std::sin(2 * kPi * 1000.0 * i / rate);
    }
    const Case cases[] = {
        {"steady 9.9 V", steady, 0.0, false},
        {"steady -0.1 V", steadyOdd, step, false},
        {"white noise", white, 0.0, false},
        {"0.1 mV tone, one step 0.32 mV", tiny, step, false},
        {"0.1 mV tone, no step given", tiny, 0.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BlockMeasurements m = MeasureBlock(n, c.x.data(), rate, c.resolution);
        EXPECT_EQ(std::isnan(m.lineFrequency), !c.line);
        EXPECT_EQ(std::isnan(m.lineAmplitude), !c.line);
        EXPECT_EQ(std::isnan(m.snr), !c.line);
        if (!c.line) {
            EXPECT_TRUE(std::isnan(m.thd));
        }
    }
}

TEST(BlockLine, ThdOfKnownHarmonics) {
    const int n = 8192;
    const double rate = 100000.0;
    struct Case {
        const char* name;
        double f;
        std::vector<double> amplitudes;
        double thd;
    };
    const double k = 4 / kPi;
    const Case cases[] = {
        // Harmonics 2 and 3 at 10 % and 5 %: sqrt(0.1² + 0.05²) = 11.1803 %.
        {"second and third", 1234.5, {1.0, 0.1, 0.05}, 100 * std::sqrt(0.01 + 0.0025)},
        // A square wave's series to the fifth harmonic: sqrt(1/9 + 1/25) = 38.8730 %.
        {"square to the fifth", 1000.0, {k, 0, k / 3, 0, k / 5}, 100 * std::sqrt(1.0 / 9 + 1.0 / 25)},
        // The sixth harmonic and above are not counted: still sqrt(1/9 + 1/25).
        {"square to the ninth",
         1000.0,
         {k, 0, k / 3, 0, k / 5, 0, k / 7, 0, k / 9},
         100 * std::sqrt(1.0 / 9 + 1.0 / 25)},
        // The fourth harmonic of 12 kHz is at 48 kHz, the fifth beyond Nyquist (50 kHz) and
        // left out: sqrt(0.2² + 0.1² + 0.05²) = 22.9129 %.
        {"fifth beyond Nyquist", 12000.0, {1.0, 0.2, 0.1, 0.05, 0.3}, 100 * std::sqrt(0.04 + 0.01 + 0.0025)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> x = Tones(n, rate, c.f, c.amplitudes);
        const BlockMeasurements m = MeasureBlock(n, x.data(), rate);
        EXPECT_NEAR(m.thd, c.thd, 0.01);
        EXPECT_NEAR(m.lineFrequency, c.f, 0.01 * rate / n);
    }
}

TEST(BlockLine, SnrOfASineInWhiteNoise) {
    const int n = 65536;
    const double rate = 50000.0;
    std::mt19937_64 random(7);
    for (double sigma : {1e-3, 1e-2, 0.1}) {
        SCOPED_TRACE(sigma);
        std::normal_distribution<double> noise(0.0, sigma);
        std::vector<double> x = Tones(n, rate, 1111.1, {1.0});
        for (double& v : x) v += noise(random);
        const BlockMeasurements m = MeasureBlock(n, x.data(), rate);
        // Signal power 1/2 against the noise's variance σ².
        EXPECT_NEAR(m.snr, 10 * std::log10(0.5 / (sigma * sigma)), 0.2);
    }
}

TEST(BlockLine, BlocksWithoutASpectrumOrALineGiveNaN) {
    const std::vector<double> steady(1024, 1.25);
    const BlockMeasurements flat = MeasureBlock(1024, steady.data(), 1000.0);
    EXPECT_DOUBLE_EQ(flat.rms, 1.25);
    EXPECT_TRUE(std::isnan(flat.lineFrequency));
    EXPECT_TRUE(std::isnan(flat.thd));
    EXPECT_TRUE(std::isnan(flat.snr));

    const std::vector<double> sine = Tones(1000, 1000.0, 50.0, {1.0});
    for (int n : {1000, 32}) {  // not a power of two; too short
        const BlockMeasurements m = MeasureBlock(n, sine.data(), 1000.0);
        EXPECT_TRUE(std::isnan(m.lineFrequency)) << n;
        EXPECT_GT(m.rms, 0.5) << n;
    }
    const std::vector<double> block = Tones(1024, 1000.0, 50.0, {1.0});
    EXPECT_TRUE(std::isnan(MeasureBlock(1024, block.data(), 0.0).lineFrequency));  // no rate
    EXPECT_TRUE(std::isnan(MeasureBlock(0, sine.data(), 1000.0).rms));
}

TEST(BlockFields, EveryMeasurementHasAKeyAndAUnit) {
    BlockMeasurements m;
    m.rms = 1;
    m.minimum = 2;
    m.maximum = 3;
    m.peakToPeak = 4;
    m.lineFrequency = 5;
    m.lineAmplitude = 6;
    m.thd = 7;
    m.snr = 8;
    double expected = 1;
    for (const MeasurementField& field : MeasurementFields()) {
        EXPECT_EQ(m.*field.value, expected++) << field.key;
        EXPECT_FALSE(field.quantity.unit.empty()) << field.key;
    }
    EXPECT_EQ(MeasurementFields()[6].quantity.unit, "%");
    EXPECT_EQ(MeasurementFields()[7].quantity.unit, "dB");
}

}  // namespace
