// The three-parameter sine fit against formulas: tones between bins, a DC offset, noise of a
// known level (its SNR), and the cases it must refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "response/sine_fit.h"

namespace {

using response::FitSine;
constexpr double kPi = std::numbers::pi;

std::vector<double> Tone(std::size_t n, double hertz, double rate, double amplitude, double phase, double dc) {
    std::vector<double> x(n);
    for (std::size_t k = 0; k < n; ++k) x[k] = dc + amplitude * std::cos(2 * kPi * hertz * k / rate + phase);
    return x;
}

TEST(SineFit, RecoversToneAndOffsetExactlyBetweenBinsAndForAnyNumberOfPeriods) {
    struct Case {
        std::size_t n;
        double hertz, rate, amplitude, phase, dc;
    };
    // Bin width rate/N: 999.989 Hz in 64 samples at 4,000/s is 15.99982 bins (between bins);
    // 3.3 periods is far from whole; 2.5 samples per period is the sweep's least; 1 Hz in a
    // block of 2^20 samples tests the long-block precision of the oscillator.
    const Case cases[] = {
        {64, 999.989, 4000.0, 0.5, 0.3, 0.0},       {1000, 33.0, 10000.0, 1.2, -2.0, 0.7},
        {256, 1234.5, 40000.0 / 12.0, 0.01, 3.0, -4.0}, {4096, 160000.0, 400000.0, 2.0, 1.0, 0.25},
        {64, 7.7, 150.0, 0.3, -0.4, 5.0},             {1u << 20, 1.0, 1000.0, 0.5, 0.1, 0.5},
    };
    for (const Case& c : cases) {
        const auto x = Tone(c.n, c.hertz, c.rate, c.amplitude, c.phase, c.dc);
        const auto fit = FitSine(x.data(), x.size(), c.hertz, c.rate);
        ASSERT_TRUE(fit.ok);
        // A cos(ωt + φ) is Re(A e^{jφ} e^{jωt}): the phasor is A e^{jφ}.
        EXPECT_NEAR(std::abs(fit.phasor - std::polar(c.amplitude, c.phase)), 0.0, 1e-9 * c.amplitude) << c.hertz;
        EXPECT_NEAR(fit.dc, c.dc, 1e-9) << c.hertz;
        EXPECT_LT(fit.residualRms, 1e-9) << c.hertz;
        EXPECT_GT(fit.snrDb, 150.0) << c.hertz;
    }
}

TEST(SineFit, ReportsTheSnrOfNoiseAtAKnownLevelWithinOneDecibel) {
    // A tone of peak A in white noise of rms σ has SNR = 10·log10((A²/2) / σ²): A = 1, σ = 0.01
    // gives 36.99 dB, A = 0.01, σ = 0.01 gives -3.01 dB. The fit's own estimate of σ is
    // unbiased (N − 3 degrees of freedom).
    std::mt19937_64 random(42);
    std::normal_distribution<double> normal;
    struct Case {
        std::size_t n;
        double amplitude, sigma;
    };
    for (const Case c : {Case{256, 1.0, 0.01}, Case{4096, 0.01, 0.01}, Case{64, 0.1, 0.003}}) {
        auto x = Tone(c.n, 123.4, 1000.0, c.amplitude, 0.5, 0.2);
        for (double& v : x) v += c.sigma * normal(random);
        const auto fit = FitSine(x.data(), x.size(), 123.4, 1000.0);
        const double expected = 10 * std::log10(c.amplitude * c.amplitude / 2 / (c.sigma * c.sigma));
        EXPECT_NEAR(fit.snrDb, expected, 1.0) << c.n;
        EXPECT_NEAR(fit.residualRms, c.sigma, 0.15 * c.sigma) << c.n;
        // The amplitude's error is about σ·sqrt(2/N).
        EXPECT_NEAR(fit.Amplitude(), c.amplitude, 5 * c.sigma * std::sqrt(2.0 / c.n)) << c.n;
    }
}

TEST(SineFit, RefusesWhatItCannotTellApart) {
    const auto x = Tone(64, 100.0, 1000.0, 1.0, 0.0, 0.0);
    EXPECT_FALSE(FitSine(x.data(), 3, 100.0, 1000.0).ok);     // fewer samples than parameters + 1
    EXPECT_FALSE(FitSine(x.data(), 64, 0.0, 1000.0).ok);      // a tone at DC is the offset
    EXPECT_FALSE(FitSine(x.data(), 64, 1000.0, 1000.0).ok);   // at the rate it is DC again
    EXPECT_FALSE(FitSine(x.data(), 64, 100.0, 0.0).ok);
    // A block of nothing but offset: no tone, the lowest SNR.
    const std::vector<double> flat(64, 0.5);
    const auto fit = FitSine(flat.data(), flat.size(), 100.0, 1000.0);
    ASSERT_TRUE(fit.ok);
    EXPECT_NEAR(fit.Amplitude(), 0.0, 1e-12);
    EXPECT_LT(fit.snrDb, 0.0);
}

}  // namespace
