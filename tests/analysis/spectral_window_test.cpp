// Pins down the spectral windows: their sums and bandwidths against closed forms, the windowed spectrum against a direct DFT, Parseval and tone amplitudes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "analysis/power_spectrum.h"
#include "analysis/window.h"

namespace {

constexpr double kPi = 3.141592653589793;

struct WindowFacts {
    WindowKind kind;
    std::vector<double> a;  // cosine-sum coefficients a_0 .. a_K, as published
    double enbwBins;        // published equivalent noise bandwidth in bins
};

// Coefficients and bandwidths from Harris, "On the use of windows for harmonic analysis with
// the discrete Fourier transform" (1978), table 1, and for the flat top from SciPy's flattop
// documentation (ENBW 3.77 bins).
const std::vector<WindowFacts>& Facts() {
    static const std::vector<WindowFacts> facts = {
        {WindowKind::kRectangular, {1.0}, 1.0},
        {WindowKind::kHann, {0.5, 0.5}, 1.5},
        {WindowKind::kHamming, {0.54, 0.46}, 1.36},
        {WindowKind::kBlackmanHarris, {0.35875, 0.48829, 0.14128, 0.01168}, 2.00},
        {WindowKind::kFlatTop, {0.21557895, 0.41663158, 0.277263158, 0.083578947, 0.006947368}, 3.77},
    };
    return facts;
}

std::vector<double> Noise(std::size_t n, unsigned seed, double sd) {
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> dist(0.0, sd);
    std::vector<double> x(n);
    for (double& v : x) v = dist(rng);
    return x;
}

std::vector<double> Spectrum(WindowKind kind, std::vector<double> x, double df) {
    const int n = static_cast<int>(x.size());
    std::vector<double> storage(x.size());
    const SpectrumWindow window = MakeSpectrumWindow(kind, n, storage.data());
    WindowedPowerSpectrum(n, x.data(), df, window);
    return x;
}

class EveryWindow : public ::testing::TestWithParam<WindowFacts> {};

// For a periodic cosine sum with n > 2K the cross terms vanish over a whole period:
// S1 = n a_0 and S2 = n (a_0^2 + sum_{k>=1} a_k^2 / 2).
TEST_P(EveryWindow, SumsFollowTheClosedForms) {
    const WindowFacts& f = GetParam();
    for (int n : {64, 1024, 65536}) {
        double s2 = f.a[0] * f.a[0];
        for (std::size_t k = 1; k < f.a.size(); ++k) s2 += f.a[k] * f.a[k] / 2;
        EXPECT_NEAR(WindowSumS1(f.kind, n), n * f.a[0], 1e-9 * n) << n;
        EXPECT_NEAR(WindowSumS2(f.kind, n), n * s2, 1e-9 * n) << n;
    }
}

TEST_P(EveryWindow, BandwidthIsThePublishedNumberOfBins) {
    const WindowFacts& f = GetParam();
    const int n = 4096;
    const double rate = 20000.0;
    // ENBW = rate S2 / S1^2, in bins of rate / n; the published figures have three digits.
    EXPECT_NEAR(WindowEnbw(f.kind, n, rate) / (rate / n), f.enbwBins, 0.005);
    EXPECT_DOUBLE_EQ(EquivalentNoiseBandwidth(rate, WindowSumS1(f.kind, n), WindowSumS2(f.kind, n)),
                     WindowEnbw(f.kind, n, rate));
}

// P[k] = 2 |X_k|^2 / (rate S2) with X_k the DFT of w_i x_i, summed directly in long double.
TEST_P(EveryWindow, SpectrumIsTheDensityOfTheWindowedDft) {
    const WindowFacts& f = GetParam();
    const int n = 64;
    const double rate = 1000.0;
    const std::vector<double> x = Noise(n, 7, 1.0);
    const std::vector<double> p = Spectrum(f.kind, x, rate / n);
    long double s1 = 0, s2 = 0;
    std::vector<long double> w(n);
    for (int i = 0; i < n; ++i) {
        long double v = 0;
        for (std::size_t k = 0; k < f.a.size(); ++k)
            v += (k % 2 ? -1.0L : 1.0L) * f.a[k] * std::cos(2.0L * kPi * k * i / n);
        w[i] = v;
        s1 += v;
        s2 += v * v;
    }
    for (int k = 0; k < n / 2; ++k) {
        long double re = 0, im = 0;
        for (int i = 0; i < n; ++i) {
            re += w[i] * x[i] * std::cos(2.0L * kPi * k * i / n);
            im -= w[i] * x[i] * std::sin(2.0L * kPi * k * i / n);
        }
        // The DC bin is the weighted mean squared, (sum w x / S1)^2.
        const long double expected = k == 0 ? (re / s1) * (re / s1) : 2 * (re * re + im * im) / (rate * s2);
        EXPECT_EQ(p[2 * k], k);
        EXPECT_NEAR(p[2 * k + 1], static_cast<double>(expected), 1e-12 * (1 + static_cast<double>(expected)))
            << "bin " << k;
    }
}

// Parseval: the one-sided density over bins 1 .. n/2 - 1 times the bin width gives back the
// variance of white noise, whatever the window. 2^18 samples keep the random spread of the
// windowed estimate (about 1 / sqrt(n / (2 ENBW bins))) near 0.5 % even for the flat top.
TEST_P(EveryWindow, WhiteNoisePowerIsTheVariance) {
    const WindowFacts& f = GetParam();
    const int n = 1 << 18;
    const double rate = 50000.0;
    const std::vector<double> x = Noise(n, 11, 0.3);
    double mean = 0;
    for (double v : x) mean += v;
    mean /= n;
    double variance = 0;
    for (double v : x) variance += (v - mean) * (v - mean);
    variance /= n - 1;
    const std::vector<double> p = Spectrum(f.kind, x, rate / n);
    double power = 0;
    for (int k = 1; k < n / 2; ++k) power += p[2 * k + 1] * (rate / n);
    EXPECT_NEAR(power / variance, 1.0, 0.02);
}

// A sine of amplitude A anywhere in a bin: the strongest bin's density times the ENBW is the
// tone's power A^2 / 2, i.e. 20 log10(A / sqrt 2) dBV. The flat top is flat to 0.05 dB across
// the bin; Hann loses at most 1.42 dB at half a bin (Harris, table 1); every window is exact
// on the bin centre.
TEST_P(EveryWindow, ToneReadsItsAmplitude) {
    const WindowFacts& f = GetParam();
    const int n = 4096;
    const double rate = 20000.0;
    const double amplitude = 0.7;
    const double expectedDb = 20 * std::log10(amplitude / std::sqrt(2.0));
    const double enbw = WindowEnbw(f.kind, n, rate);
    for (double offset : {0.0, 0.1, 0.25, 0.37, 0.5}) {
        std::vector<double> x(n);
        const double cycles = 300 + offset;
        for (int i = 0; i < n; ++i) x[i] = amplitude * std::sin(2 * kPi * cycles * i / n + 0.3);
        const std::vector<double> p = Spectrum(f.kind, x, rate / n);
        double peak = 0;
        for (int k = 1; k < n / 2; ++k) peak = std::max(peak, p[2 * k + 1]);
        const double readDb = 10 * std::log10(peak * enbw);
        double tolerance = 0.02;  // leakage from the negative frequency at bin 300 is below 0.01 dB
        if (offset > 0) {
            if (f.kind == WindowKind::kFlatTop) tolerance = 0.05;
            else if (f.kind == WindowKind::kHann) tolerance = 1.5;
            else continue;
        }
        EXPECT_NEAR(readDb, expectedDb, tolerance) << WindowName(f.kind) << " offset " << offset;
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, EveryWindow, ::testing::ValuesIn(Facts()), [](const auto& info) {
    std::string key = WindowKey(info.param.kind);
    for (char& c : key)
        if (c == '-') c = '_';
    return key;
});

// The rectangular window is PowerSpectrum itself: same call, same bits, for densities and
// for amplitudes.
TEST(RectangularWindow, IsPowerSpectrumBitForBit) {
    for (int n : {2, 64, 1024, 1 << 16}) {
        for (double df : {19.53125, 0.0}) {
            std::vector<double> expected = Noise(static_cast<std::size_t>(n), 3, 1.0);
            std::vector<double> actual = expected;
            PowerSpectrum(n, expected.data(), df);
            const SpectrumWindow window = MakeSpectrumWindow(WindowKind::kRectangular, n, nullptr);
            WindowedPowerSpectrum(n, actual.data(), df, window);
            EXPECT_EQ(std::memcmp(expected.data(), actual.data(), sizeof(double) * expected.size()), 0) << n;
        }
    }
}

// With df <= 0 the bins hold squared amplitudes: a sine of amplitude A on a bin reads A^2
// through the coherent gain S1 / n of each window.
TEST(WindowedSpectrum, AmplitudeModeGivesSquaredAmplitude) {
    const int n = 1024;
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i) x[i] = 1.5 * std::cos(2 * kPi * 40 * i / n);
    for (const WindowFacts& f : Facts()) {
        const std::vector<double> p = Spectrum(f.kind, x, 0.0);
        EXPECT_NEAR(p[2 * 40 + 1], 2.25, 1e-9) << WindowName(f.kind);
    }
}

TEST(WindowedSpectrum, UnusableLengthsLeaveTheDataAlone) {
    std::vector<double> storage(96);
    const SpectrumWindow window = MakeSpectrumWindow(WindowKind::kHann, 64, storage.data());
    for (int n : {96, 32}) {  // not a power of two; not the window's length
        const std::vector<double> before = Noise(96, 5, 1.0);
        std::vector<double> data = before;
        WindowedPowerSpectrum(n, data.data(), 1.0, window);
        EXPECT_EQ(data, before) << n;
    }
}

TEST(WindowNames, KeysAndNumbersRoundTrip) {
    for (int i = 0; i < kWindowKindCount; ++i) {
        WindowKind kind{};
        ASSERT_TRUE(WindowFromInt(i, kind));
        WindowKind parsed = WindowKind::kRectangular;
        EXPECT_TRUE(WindowFromKey(WindowKey(kind), parsed));
        EXPECT_EQ(parsed, kind);
    }
    WindowKind kind = WindowKind::kHann;
    EXPECT_TRUE(WindowFromKey("Flat-Top", kind));
    EXPECT_EQ(kind, WindowKind::kFlatTop);
    EXPECT_FALSE(WindowFromKey("kaiser", kind));
    EXPECT_FALSE(WindowFromKey("", kind));
    EXPECT_FALSE(WindowFromInt(5, kind));
    EXPECT_FALSE(WindowFromInt(-1, kind));
    EXPECT_EQ(kind, WindowKind::kFlatTop);
    EXPECT_STREQ(WindowName(WindowKind::kFlatTop), "Flat top");
    EXPECT_STREQ(WindowName(WindowKind::kBlackmanHarris), "Blackman-Harris");
}

}  // namespace
