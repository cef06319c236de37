// Pins down Fft's conventions (kernel sign, 1/n forward only, direction bit 0, m = 0) and IntPower.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "analysis/fft.h"

namespace {

constexpr double kPi = 3.141592653589793;

std::vector<Complex> impulse(std::size_t n) {
    std::vector<Complex> x(n);
    x[0].re = 1.0;
    return x;
}

TEST(ComplexLayout, IsTwoDoublesRealFirst) {
    static_assert(sizeof(Complex) == 2 * sizeof(double));
    double storage[4] = {1.0, 2.0, 3.0, 4.0};
    const auto* z = reinterpret_cast<const Complex*>(storage);
    EXPECT_EQ(z[1].re, 3.0);
    EXPECT_EQ(z[1].im, 4.0);
    const Complex zero;
    EXPECT_EQ(zero.re, 0.0);
    EXPECT_EQ(zero.im, 0.0);
}

struct DirectionCase {
    int direction;
    double impulseBin;  // every bin of the transformed unit impulse of length 8
};

class FftDirection : public ::testing::TestWithParam<DirectionCase> {};

TEST_P(FftDirection, ImpulseSpreadsEvenlyWithScalingOnlyForward) {
    std::vector<Complex> x = impulse(8);
    Fft(GetParam().direction, 3, x.data());
    for (const Complex& c : x) {
        EXPECT_EQ(c.re, GetParam().impulseBin);
        EXPECT_EQ(c.im, 0.0);
    }
}

// Only bit 0 decides: 0 and 2 are forward (scaled by 1/8), 1 and 3 inverse (unscaled).
INSTANTIATE_TEST_SUITE_P(Bit0Only, FftDirection,
                         ::testing::Values(DirectionCase{0, 0.125}, DirectionCase{1, 1.0},
                                           DirectionCase{2, 0.125}, DirectionCase{3, 1.0},
                                           DirectionCase{-2, 0.125}, DirectionCase{-1, 1.0}));

TEST(Fft, SingleValueIsUnchangedEitherWay) {
    for (const int direction : {0, 1}) {
        Complex x;
        x.re = -2.75;
        x.im = 1.5;
        Fft(direction, 0, &x);
        EXPECT_EQ(x.re, -2.75);
        EXPECT_EQ(x.im, 1.5);
    }
}

TEST(Fft, OnesGoToBinZero) {
    std::vector<Complex> x(8);
    for (Complex& c : x) c.re = 1.0;
    Fft(0, 3, x.data());
    EXPECT_DOUBLE_EQ(x[0].re, 1.0);  // (1/8) * 8
    EXPECT_NEAR(x[0].im, 0.0, 1e-15);
    for (std::size_t k = 1; k < x.size(); ++k) {
        EXPECT_NEAR(x[k].re, 0.0, 1e-15) << k;
        EXPECT_NEAR(x[k].im, 0.0, 1e-15) << k;
    }
}

TEST(Fft, PositiveRotationLandsInBinOne) {
    // e^(+2 pi i j/n) correlates with the forward kernel e^(-2 pi i jk/n) only at k = 1.
    for (const unsigned m : {3u, 6u, 10u}) {
        const std::size_t n = std::size_t{1} << m;
        std::vector<Complex> x(n);
        for (std::size_t j = 0; j < n; ++j) {
            x[j].re = std::cos(2 * kPi * static_cast<double>(j) / static_cast<double>(n));
            x[j].im = std::sin(2 * kPi * static_cast<double>(j) / static_cast<double>(n));
        }
        Fft(0, m, x.data());
        for (std::size_t k = 0; k < n; ++k) {
            EXPECT_NEAR(x[k].re, k == 1 ? 1.0 : 0.0, 1e-12) << "m=" << m << " k=" << k;
            EXPECT_NEAR(x[k].im, 0.0, 1e-12) << "m=" << m << " k=" << k;
        }
    }
}

TEST(Fft, ForwardThenInverseGivesInputBack) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> dist(-10.0, 10.0);
    for (const unsigned m : {1u, 2u, 5u, 11u, 12u, 16u}) {
        const std::size_t n = std::size_t{1} << m;
        std::vector<Complex> original(n);
        for (Complex& c : original) {
            c.re = dist(rng);
            c.im = dist(rng);
        }
        std::vector<Complex> x = original;
        Fft(0, m, x.data());
        Fft(1, m, x.data());
        // Each twiddle comes from the recurrence u = u*w, which drifts by about an ulp per
        // step, so the error grows in proportion to n: about 0.2 * 10 * n * eps is measured,
        // 10 * n * eps is allowed.
        const double tol = 10.0 * static_cast<double>(n) * std::numeric_limits<double>::epsilon();
        for (std::size_t j = 0; j < n; ++j) {
            ASSERT_NEAR(x[j].re, original[j].re, tol) << "m=" << m << " j=" << j;
            ASSERT_NEAR(x[j].im, original[j].im, tol) << "m=" << m << " j=" << j;
        }
    }
}

TEST(Fft, MatchesDirectTransform) {
    // Against the defining sum, in long double, both directions.
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    for (const unsigned m : {4u, 7u, 9u}) {
        const std::size_t n = std::size_t{1} << m;
        std::vector<Complex> x(n);
        for (Complex& c : x) {
            c.re = dist(rng);
            c.im = dist(rng);
        }
        for (const int direction : {0, 1}) {
            std::vector<Complex> y = x;
            Fft(direction, m, y.data());
            const long double sign = direction ? 1.0L : -1.0L;
            const long double scale = direction ? 1.0L : 1.0L / static_cast<long double>(n);
            for (std::size_t k = 0; k < n; ++k) {
                long double re = 0, im = 0;
                for (std::size_t j = 0; j < n; ++j) {
                    const long double a = sign * 2.0L * 3.14159265358979323846264338327950288L *
                                          static_cast<long double>((j * k) % n) / static_cast<long double>(n);
                    re += x[j].re * std::cos(a) - x[j].im * std::sin(a);
                    im += x[j].re * std::sin(a) + x[j].im * std::cos(a);
                }
                ASSERT_NEAR(y[k].re, static_cast<double>(re * scale), 1e-12)
                    << m << ' ' << direction << ' ' << k;
                ASSERT_NEAR(y[k].im, static_cast<double>(im * scale), 1e-12)
                    << m << ' ' << direction << ' ' << k;
            }
        }
    }
}

struct PowerCase {
    double x;
    int e;
    double expected;
};

class IntPowerCases : public ::testing::TestWithParam<PowerCase> {};

TEST_P(IntPowerCases, MatchesRepeatedSquaring) {
    EXPECT_EQ(IntPower(GetParam().x, GetParam().e), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, IntPowerCases,
    ::testing::Values(PowerCase{10, -3, 1.0 / 1000.0},  // 1/(10*100): the squares are exact
                      PowerCase{-2, 3, -8}, PowerCase{2, 0, 1}, PowerCase{0, 0, 1},
                      PowerCase{10, 5, 100000},                      // r = 10 * 10^4
                      PowerCase{0.5, 10, 1.0 / 1024},                // powers of two are exact
                      PowerCase{2, -1022, 2.2250738585072014e-308},  // 1/2^1022, the smallest normal
                      PowerCase{2, 1024, HUGE_VAL},                  // overflows to infinity
                      PowerCase{3, 1, 3}, PowerCase{-1, -7, -1}));

TEST(IntPower, MostNegativeExponentDoesNotOverflowTheCount) {
    // |INT_MIN| does not fit an int; the count is taken as unsigned, 2^31.
    EXPECT_EQ(IntPower(1.0, -2147483647 - 1), 1.0);
    EXPECT_EQ(IntPower(2.0, -2147483647 - 1), 0.0);  // 1/inf
}

}  // namespace
