// Pins down the trigger: rising and falling crossings, hysteresis against noise, no crossing, sub-sample crossing times, aligned averaging, and the Auto/Normal/Single sequence.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <vector>

#include "analysis/trigger.h"

namespace {

constexpr double kPi = 3.141592653589793;

std::vector<double> Sine(int n, double cyclesPerSample, double phase, double amplitude, double offset) {
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i) x[i] = offset + amplitude * std::sin(2 * kPi * cyclesPerSample * i + phase);
    return x;
}

TEST(Trigger, CrossingTable) {
    // sin(2 pi i / 64): rising through 0.5 where the phase is pi/6 (i = 64/12 = 5.333 + 64 k),
    // falling through it at 5 pi/6 (i = 26.667 + 64 k).
    const std::vector<double> slow = Sine(256, 1.0 / 64, 0.0, 1.0, 0.0);
    const std::vector<double> flat(256, 0.3);
    struct Case {
        const char* what;
        const std::vector<double>* x;
        TriggerSettings settings;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"rising", &slow, {0.5, TriggerSlope::kRising, 0.0, 0.0}, 64.0 / 12},
        {"falling", &slow, {0.5, TriggerSlope::kFalling, 0.0, 0.0}, 64.0 * 5 / 12},
        {"rising past half the block", &slow, {0.5, TriggerSlope::kRising, 0.0, 0.5}, 128 + 64.0 / 12},
        {"falling past half the block", &slow, {0.5, TriggerSlope::kFalling, 0.0, 0.5}, 128 + 64.0 * 5 / 12},
        // Armed above 0.7 (reached from i = 8) before the fall through 0.5.
        {"falling with hysteresis", &slow, {0.5, TriggerSlope::kFalling, 0.2, 0.0}, 64.0 * 5 / 12},
        {"level never reached", &slow, {1.5, TriggerSlope::kRising, 0.0, 0.0}, std::nullopt},
        {"steady signal", &flat, {0.3, TriggerSlope::kRising, 0.0, 0.0}, std::nullopt},
        // Arming needs a value below -0.95 - 0.1, beyond the sine's reach.
        {"never below the hysteresis", &slow, {-0.95, TriggerSlope::kRising, 0.1, 0.0}, std::nullopt},
        {"past the last crossing", &slow, {0.5, TriggerSlope::kRising, 0.0, 0.99}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<double> t = FindTriggerCrossing(c.x->data(), 256, c.settings);
        ASSERT_EQ(t.has_value(), c.expected.has_value());
        if (t) {
            EXPECT_NEAR(*t, *c.expected, 1e-3);
        }
    }
}

TEST(Trigger, HysteresisIgnoresNoiseAroundTheLevel) {
    // Noise of 10 mV rms around 0, then a clean step to 1 V at sample 500.
    std::mt19937_64 rng(3);
    std::normal_distribution<double> noise(0.0, 0.01);
    std::vector<double> x(1000);
    for (int i = 0; i < 1000; ++i) x[i] = (i < 500 ? -0.5 : 0.5) + noise(rng);
    for (int i = 0; i < 300; ++i) x[i] = noise(rng);  // first wandering around the level 0
    // Without hysteresis the noise triggers at once; with 0.1 V (ten standard deviations) the
    // first crossing is the step. Before sample 300 the signal never goes below -0.1.
    const TriggerSettings bare{0.0, TriggerSlope::kRising, 0.0, 0.0};
    const TriggerSettings guarded{0.0, TriggerSlope::kRising, 0.1, 0.0};
    ASSERT_TRUE(FindTriggerCrossing(x.data(), 1000, bare).has_value());
    EXPECT_LT(*FindTriggerCrossing(x.data(), 1000, bare), 300.0);
    const std::optional<double> t = FindTriggerCrossing(x.data(), 1000, guarded);
    ASSERT_TRUE(t.has_value());
    EXPECT_GT(*t, 499.0);
    EXPECT_LT(*t, 500.0);
}

TEST(Trigger, CrossingOfASineWithinAHundredthOfASample) {
    // 1 kHz at 20 kS/s (20 samples a period), amplitude 0.5 V on 0.5 V as input 1 of the
    // box gives it; rising through 0.5 V where the phase is a whole period: i = (k - phase/2pi) * 20.
    for (const double phase : {0.1, 0.77, 2.0, 3.3, 5.9}) {
        const std::vector<double> x = Sine(4096, 0.05, phase, 0.5, 0.5);
        const std::optional<double> t = FindTriggerCrossing(x.data(), 4096, {0.5, TriggerSlope::kRising, 0.0, 0.25});
        ASSERT_TRUE(t.has_value());
        const double first = std::ceil((1024 / 20.0) + phase / (2 * kPi)) * 20.0 - phase / (2 * kPi) * 20.0;
        EXPECT_NEAR(*t, first, 1e-3) << "phase " << phase;
    }
}

TEST(Trigger, InterpolationIsFlatAndPassesThroughSamples) {
    const std::vector<double> x = Sine(512, 0.05, 0.3, 1.0, 0.0);
    EXPECT_EQ(InterpolateSample(x.data(), 512, 200.0), x[200]);
    double worst = 0;
    for (double t = 100.0; t < 400.0; t += 0.137)
        worst = std::max(worst, std::abs(InterpolateSample(x.data(), 512, t) - std::sin(2 * kPi * 0.05 * t + 0.3)));
    EXPECT_LT(worst, 1e-4);
}

TEST(Trigger, TimeAveragingAlignsBlocksAndLowersTheNoise) {
    // Sixteen blocks of the same sine starting at random phases, with white noise: aligned at
    // their crossings they add up to the sine; the noise falls by sqrt(16), 12 dB.
    constexpr int n = 2048;
    const TriggerSettings settings{0.0, TriggerSlope::kRising, 0.05, 0.1};
    const int pre = PreTriggerSamples(settings, n);
    EXPECT_EQ(pre, 205);  // 0.1 * 2048 = 204.8, rounded
    TriggeredAverage average(n, pre);
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> phase(0.0, 2 * kPi);
    std::normal_distribution<double> noise(0.0, 0.01);
    double singleResidual = 0;
    for (int b = 0; b < 16; ++b) {
        std::vector<double> x = Sine(n, 0.05, phase(rng), 1.0, 0.0);
        const std::vector<double> clean = x;
        for (double& v : x) v += noise(rng);
        const std::optional<double> t = FindTriggerCrossing(x.data(), n, settings);
        ASSERT_TRUE(t.has_value());
        average.Add(x.data(), *t);
        if (b == 0) {
            for (int i = 0; i < n; ++i) singleResidual += (x[i] - clean[i]) * (x[i] - clean[i]);
            singleResidual /= n;
        }
    }
    EXPECT_EQ(average.Blocks(), 16);
    const std::vector<double> mean = average.Values();
    double residual = 0;
    int counted = 0;
    for (int j = 0; j < n; ++j) {
        if (std::isnan(mean[j])) continue;
        const double truth = std::sin(2 * kPi * 0.05 * (j - pre));  // rising zero at j = pre
        residual += (mean[j] - truth) * (mean[j] - truth);
        ++counted;
    }
    residual /= counted;
    ASSERT_GT(counted, n / 2);
    EXPECT_NEAR(10 * std::log10(singleResidual / residual), 12.0, 1.0);
}

TEST(Trigger, AutoNormalSingle) {
    struct Case {
        TriggerMode mode;
        std::vector<bool> crossed;
        std::vector<TriggerSequence::Show> shown;
        bool done;
    };
    using S = TriggerSequence::Show;
    const Case cases[] = {
        {TriggerMode::kAuto, {false, true, false}, {S::kBlock, S::kTriggeredBlock, S::kBlock}, false},
        {TriggerMode::kNormal, {false, true, false, true}, {S::kKeep, S::kTriggeredBlock, S::kKeep, S::kTriggeredBlock}, false},
        {TriggerMode::kSingle, {false, true, true}, {S::kKeep, S::kTriggeredBlock, S::kKeep}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(TriggerModeKey(c.mode));
        TriggerSequence sequence(c.mode);
        for (std::size_t i = 0; i < c.crossed.size(); ++i) EXPECT_EQ(sequence.Next(c.crossed[i]), c.shown[i]) << i;
        EXPECT_EQ(sequence.Done(), c.done);
    }
}

}  // namespace
