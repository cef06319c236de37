// Pins down PowerSpectrum: output layout, scaling by df, DC bin, refused sizes, direct-DFT powers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "analysis/power_spectrum.h"

namespace {

constexpr double kPi = 3.141592653589793;

std::vector<double> cosine8() {
    std::vector<double> x(8);
    for (int j = 0; j < 8; ++j) x[j] = std::cos(2 * kPi * j / 8);
    return x;
}

struct SpectrumCase {
    const char* name;
    std::vector<double> x;
    double df;
    std::vector<double> power;  // P[0 .. n/2 - 1]
};

class PowerSpectrumExamples : public ::testing::TestWithParam<SpectrumCase> {};

TEST_P(PowerSpectrumExamples, GivesIndicesAndPowers) {
    const SpectrumCase& c = GetParam();
    std::vector<double> data = c.x;
    PowerSpectrum(static_cast<int>(data.size()), data.data(), c.df);
    ASSERT_EQ(data.size(), 2 * c.power.size());
    for (std::size_t k = 0; k < c.power.size(); ++k) {
        EXPECT_EQ(data[2 * k], static_cast<double>(k)) << "index of bin " << k;
        EXPECT_NEAR(data[2 * k + 1], c.power[k], 1e-14) << "power of bin " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, PowerSpectrumExamples,
    ::testing::Values(
        // A cosine of amplitude 1 on bin 1: (a^2/2)/df = 0.5 with df = 1 ...
        SpectrumCase{"CosineDf1", cosine8(), 1.0, {0, 0.5, 0, 0}},
        // ... and the squared amplitude a^2 = 1 with df <= 0.
        SpectrumCase{"CosineDf0", cosine8(), 0.0, {0, 1, 0, 0}},
        SpectrumCase{"CosineDfNegative", cosine8(), -5.0, {0, 1, 0, 0}},
        // Twice the rate halves the density: 0.5 / 2.
        SpectrumCase{"CosineDf2", cosine8(), 2.0, {0, 0.25, 0, 0}},
        // A steady 2.0 has all its power at DC, mean^2 = 4, whatever df is.
        SpectrumCase{"SteadyDf1", std::vector<double>(8, 2.0), 1.0, {4, 0, 0, 0}},
        SpectrumCase{"SteadyDf0", std::vector<double>(8, 2.0), 0.0, {4, 0, 0, 0}},
        SpectrumCase{"SteadyDfSmall", std::vector<double>(8, 2.0), 1e-3, {4, 0, 0, 0}},
        // n = 2: no bins but DC, ((x0 + x1)/2)^2 = ((3 + 5)/2)^2.
        SpectrumCase{"TwoSamples", {3.0, 5.0}, 1.0, {16}},
        // The Nyquist tone (+1, -1, ...) has no bin of its own and leaves the bins empty.
        SpectrumCase{"NyquistIsDropped", {1, -1, 1, -1, 1, -1, 1, -1}, 1.0, {0, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PowerSpectrum, UnusableLengthsLeaveDataUntouched) {
    // 96 is the example of a non-power of two; 0, 1 and negative counts have no transform
    // at all (1 would otherwise ask for a transform of 2^-1 values).
    for (const int n : {96, 3, 6, 100, 1000, 1, 0, -8}) {
        std::vector<double> data(128);
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = 0.5 * static_cast<double>(i) - 7.0;
        const std::vector<double> before = data;
        PowerSpectrum(n, data.data(), 1.0);
        EXPECT_EQ(std::memcmp(data.data(), before.data(), data.size() * sizeof(double)), 0) << "n=" << n;
    }
}

TEST(PowerSpectrum, OnlyTheBlockIsWritten) {
    std::vector<double> data(64 + 4, -123.0);
    for (int i = 0; i < 64; ++i) data[i] = std::sin(0.3 * i);
    PowerSpectrum(64, data.data(), 1.0);
    for (int i = 64; i < 68; ++i) EXPECT_EQ(data[i], -123.0);
}

TEST(PowerSpectrum, MatchesDirectDftOfRandomBlocks) {
    // P[k] = 2|X[k]|^2 / (n^2 df) for k >= 1 (4|X[k]|^2 / n^2 for df <= 0), P[0] = mean^2,
    // with X the unscaled DFT of the real samples, summed here in long double.
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> dist(-2.0, 3.0);
    for (const int n : {4, 16, 64, 256, 2048}) {
        std::vector<double> x(static_cast<std::size_t>(n));
        for (double& v : x) v = dist(rng);
        for (const double df : {1.0, 0.25, 0.0}) {
            std::vector<double> data = x;
            PowerSpectrum(n, data.data(), df);

            long double mean = 0;
            for (const double v : x) mean += v;
            mean /= n;
            EXPECT_NEAR(data[1], static_cast<double>(mean * mean), 1e-13) << n;
            EXPECT_EQ(data[0], 0.0);

            for (int k = 1; k < n / 2; ++k) {
                long double re = 0, im = 0;
                for (int j = 0; j < n; ++j) {
                    const long double a =
                        -2.0L * 3.14159265358979323846264338327950288L * ((1LL * j * k) % n) / n;
                    re += x[j] * std::cos(a);
                    im += x[j] * std::sin(a);
                }
                const long double mag2 = re * re + im * im;
                const long double expected =
                    df > 0 ? 2 * mag2 / (1.0L * n * n * df) : 4 * mag2 / (1.0L * n * n);
                ASSERT_NEAR(data[2 * k + 1], static_cast<double>(expected),
                            1e-12 * (1 + std::fabs(static_cast<double>(expected))))
                    << "n=" << n << " df=" << df << " k=" << k;
                ASSERT_EQ(data[2 * k], k);
            }
        }
    }
}

TEST(PowerSpectrum, SineOnABinGivesHalfTheSquaredAmplitudePerHertz) {
    // a = 0.3 V on bin 5 of 1024 samples at 1,024 Hz (df = 1 Hz): (0.3^2 / 2) / 1 = 0.045.
    const int n = 1024;
    std::vector<double> x(n);
    for (int j = 0; j < n; ++j) x[j] = 0.3 * std::sin(2 * kPi * 5 * j / n);
    PowerSpectrum(n, x.data(), 1.0);
    EXPECT_NEAR(x[2 * 5 + 1], 0.045, 1e-15);
    EXPECT_NEAR(x[2 * 4 + 1], 0.0, 1e-20);
}

}  // namespace
