// Pins down the block statistics: worked examples, empty blocks, no NaN deviation when steady.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "analysis/statistics.h"

namespace {

struct StatsCase {
    const char* name;
    std::vector<double> x;
    double sum;
    double mean;
    double variance;
};

class StatisticsExamples : public ::testing::TestWithParam<StatsCase> {};

TEST_P(StatisticsExamples, MatchWorkedValues) {
    const StatsCase& c = GetParam();
    const int n = static_cast<int>(c.x.size());
    EXPECT_DOUBLE_EQ(SampleSum(n, c.x.data()), c.sum);
    EXPECT_DOUBLE_EQ(SampleMean(n, c.x.data()), c.mean);
    EXPECT_DOUBLE_EQ(SampleVariance(n, c.x.data()), c.variance);
    EXPECT_DOUBLE_EQ(SampleStdDev(n, c.x.data()), std::sqrt(c.variance));
}

INSTANTIATE_TEST_SUITE_P(Blocks, StatisticsExamples,
                         ::testing::Values(
                             // 1+2+3+4 = 10, mean 2.5, deviations -1.5, -0.5, 0.5, 1.5: their
                             // squares add up to 5, and 5 / 3.
                             StatsCase{"OneToFour", {1, 2, 3, 4}, 10.0, 2.5, 5.0 / 3.0},
                             // A single sample has no spread.
                             StatsCase{"Single", {5}, 5.0, 5.0, 0.0},
                             // Equal samples have no deviation from their mean at all.
                             StatsCase{"SteadyExact", {2.5, 2.5, 2.5, 2.5}, 10.0, 2.5, 0.0},
                             // Symmetric about 0: sum 0, squared deviations 2*(1+4) = 10, 10/3.
                             StatsCase{"Symmetric", {-2, -1, 1, 2}, 0.0, 0.0, 10.0 / 3.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Statistics, StdDevOfOneToFourIsRootOfFiveThirds) {
    const double x[] = {1, 2, 3, 4};
    EXPECT_NEAR(SampleStdDev(4, x), 1.2909944, 1e-7);  // sqrt(5/3) = 1.29099444...
}

TEST(Statistics, EmptyBlockHasZeroSumAndVariance) {
    EXPECT_EQ(SampleSum(0, nullptr), 0.0);
    EXPECT_EQ(SampleVariance(0, nullptr), 0.0);
    EXPECT_EQ(SampleStdDev(0, nullptr), 0.0);
    EXPECT_EQ(SampleSum(-3, nullptr), 0.0);
    EXPECT_EQ(SampleVariance(-3, nullptr), 0.0);
}

TEST(Statistics, SteadyInexactSignalGivesZeroNotNaN) {
    // Three samples of 0.1: s1 = 0.30000000000000004, s2 = 0.030000000000000006,
    // m = 0.10000000000000002, and s2 - (3*m)*m comes out at -3.5e-18, so the plain formula
    // gives a variance of -1.7e-18 and a deviation of NaN.
    const double x[] = {0.1, 0.1, 0.1};
    EXPECT_EQ(SampleVariance(3, x), 0.0);
    EXPECT_EQ(SampleStdDev(3, x), 0.0);

    // The same at the view's block sizes, for values that a box really delivers.
    for (const double v : {0.3, 0.7, 2.3}) {
        const std::vector<double> steady(1024, v);
        const double sd = SampleStdDev(1024, steady.data());
        EXPECT_FALSE(std::isnan(sd)) << v;
        EXPECT_GE(sd, 0.0) << v;
        EXPECT_LT(sd, 1e-6) << v;
    }
}

// The deviation of a small spread on a large level, against the same sums in 80-bit long
// double with the mean taken off first: at +-9.9 V with 0.2 mV of noise the one-pass formula
// (sum of squares less n m^2) kept about three of its digits, a relative error of 1e-4.
TEST(Statistics, SmallSpreadOnALargeLevelKeepsItsDigits) {
    std::mt19937_64 random(3);
    std::normal_distribution<double> noise(0.0, 2e-4);
    for (int n : {65536, 1048576, 4096 * 3 + 17}) {
        for (double level : {9.9, -9.9, 0.5}) {
            SCOPED_TRACE(testing::Message() << n << " samples at " << level << " V");
            std::vector<double> x(static_cast<std::size_t>(n));
            for (double& v : x) v = level + noise(random);
            long double sum = 0;
            for (double v : x) sum += v;
            const long double mean = sum / n;
            long double squares = 0;
            for (double v : x) squares += (v - mean) * (v - mean);
            const double expected = static_cast<double>(std::sqrt(squares / (n - 1)));
            EXPECT_NEAR(SampleStdDev(n, x.data()), expected, expected * 1e-12);
        }
    }
}

// A steady block has no spread, whatever its value and length, also where the mean of its
// sum is not exactly its value.
TEST(Statistics, SteadyBlocksOfAnyLengthHaveExactlyNoSpread) {
    for (int n : {2, 3, 4095, 4096, 4097, 65536}) {
        for (double v : {0.1, 9.9, -9.9, 1e-300, 2.5}) {
            const std::vector<double> steady(static_cast<std::size_t>(n), v);
            EXPECT_EQ(SampleVariance(n, steady.data()), 0.0) << n << " of " << v;
        }
    }
}

TEST(Statistics, NaNSampleStaysVisible) {
    // Clamping is for rounding below zero only; a broken sample must not read as steady.
    const double x[] = {1.0, std::numeric_limits<double>::quiet_NaN(), 3.0};
    EXPECT_TRUE(std::isnan(SampleVariance(3, x)));
    EXPECT_TRUE(std::isnan(SampleStdDev(3, x)));
}

TEST(Statistics, InputIsLeftUnchanged) {
    const std::vector<double> original = {0.25, -1.5, 3.75, 8.0, -0.125};
    std::vector<double> x = original;
    const int n = static_cast<int>(x.size());
    (void)SampleSum(n, x.data());
    (void)SampleMean(n, x.data());
    (void)SampleVariance(n, x.data());
    (void)SampleStdDev(n, x.data());
    EXPECT_EQ(x, original);
}

}  // namespace
