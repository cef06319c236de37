// Points from block fits (H, amplitudes, SNR, flags), unwrapping and group delay along a
// sweep, the peak and half-power frequencies, and the through calibration's interpolation.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "response/calibration.h"
#include "response/response_point.h"

namespace {

using namespace response;
using C = std::complex<double>;
constexpr double kPi = std::numbers::pi;

// A sweep of exact points of `h` at `hertz`.
std::vector<ResponsePoint> Exact(const std::vector<double>& hertz, C (*h)(double)) {
    std::vector<ResponsePoint> points;
    for (double f : hertz) {
        ResponsePoint p;
        p.hertz = f;
        p.h = h(f);
        p.refAmplitude = p.responseAmplitude = 0.5;
        p.snrDb = 60;
        points.push_back(p);
    }
    UnwrapSweep(points);
    return points;
}

std::vector<double> Log(double from, double to, int n) {
    std::vector<double> f;
    for (int i = 0; i < n; ++i) f.push_back(from * std::pow(to / from, i / double(n - 1)));
    return f;
}

TEST(ResponsePoint, CombinesBlocksWhateverPhaseEachStartsAt) {
    // Three blocks start at different phases of the tone; the device's H = 0.5∠-60° is the
    // same in each, and so is the result. The reference's SNR: (0.5²/2) / 0.001² = 51 dB.
    const C h = std::polar(0.5, -kPi / 3);
    std::vector<BlockFits> blocks;
    for (double start : {0.0, 2.0, -1.0}) {
        const C x = std::polar(0.5, start);
        blocks.push_back({x, h * x, 0.001, 0.001});
    }
    const ResponsePoint p = CombineBlocks(1000, 999.99, blocks, false);
    EXPECT_NEAR(std::abs(p.h - h), 0.0, 1e-12);
    EXPECT_NEAR(p.gainDb, -6.0206, 1e-4);
    EXPECT_NEAR(p.phaseDeg, -60.0, 1e-9);
    EXPECT_NEAR(p.refAmplitude, 0.5, 1e-12);
    EXPECT_NEAR(p.responseAmplitude, 0.25, 1e-12);
    EXPECT_NEAR(p.snrDb, 10 * std::log10(0.25 * 0.25 / 2 / 1e-6), 1e-9);  // the worse: 45 dB
    EXPECT_EQ(p.flags, 0);
}

TEST(ResponsePoint, FlagsOverrangeAndSignalsTooSmallToTrust) {
    struct Case {
        double response, residual;
        bool overrange;
        int flags;
    };
    // Below 1 mV peak or below 20 dB SNR is too small; both flags OR together.
    const Case cases[] = {
        {0.2, 0.001, false, 0},
        {0.2, 0.001, true, kFlagOverrange},
        {0.0009, 1e-6, false, kFlagLowSignal},
        {0.01, 0.001, false, kFlagLowSignal},  // (0.01²/2)/0.001² = 17 dB
        {0.0005, 0.001, true, kFlagOverrange | kFlagLowSignal},
    };
    for (const Case& c : cases) {
        const ResponsePoint p = CombineBlocks(100, 100, {{C(0.5), C(c.response), 1e-4, c.residual}}, c.overrange);
        EXPECT_EQ(p.flags, c.flags) << c.response << " " << c.residual;
    }
}

TEST(ResponsePoint, UnwrapsThePhaseAndTakesGroupDelayFromNeighbours) {
    // A delay of 0.1 ms: φ = -360°·f·τ, -720° at 20 kHz, far beyond ±180°, while neighbours
    // (25 log points, a ratio of 1.25) differ by at most 144°; group delay τ at every point
    // (the phase is linear in f, so central and one-sided differences are exact).
    auto points = Exact(Log(100, 20000, 25), [](double f) { return std::polar(1.0, -2 * kPi * f * 1e-4); });
    for (const ResponsePoint& p : points) {
        EXPECT_NEAR(p.phaseDeg, -360.0 * p.hertz * 1e-4, 1e-9) << p.hertz;
        EXPECT_NEAR(p.groupDelay, 1e-4, 1e-12) << p.hertz;
    }
    // A first-order low-pass: τ(f) = (1/ω_c) / (1 + (f/fc)²); the differences over log-spaced
    // neighbours agree within a few per cent at 10 points per decade.
    points = Exact(Log(10, 10000, 31), [](double f) { return 1.0 / C(1, f / 1000); });
    for (std::size_t i = 1; i + 1 < points.size(); ++i) {
        const double x = points[i].hertz / 1000;
        EXPECT_NEAR(points[i].groupDelay, 1 / (2 * kPi * 1000) / (1 + x * x), 0.03 / (2 * kPi * 1000)) << x;
    }
}

TEST(ResponsePoint, FindsPeakAndHalfPowerFrequenciesBetweenPoints) {
    // Low-pass at 1 kHz, 31 points 10 Hz .. 10 kHz: the half-power point is fc itself; the
    // peak is the lowest point (no crossing below it).
    auto lowpass = Exact(Log(10, 10000, 31), [](double f) { return 1.0 / C(1, f / 1000); });
    SweepFeatures f = FindFeatures(lowpass);
    ASSERT_TRUE(f.hasUpper);
    EXPECT_FALSE(f.hasLower);
    EXPECT_NEAR(f.upperHz, 1000.0, 5.0);
    // Band-pass at 2 kHz, Q 5: peak 0 dB at 2 kHz, half power at f0·(sqrt(1 + 1/(4Q²)) ∓ 1/(2Q))
    // = 1809.8 and 2210.2 Hz.
    auto bandpass = Exact(Log(1000, 4000, 31), [](double f) {
        const double x = f / 2000;
        return C(0, x / 5) / C(1 - x * x, x / 5);
    });
    f = FindFeatures(bandpass);
    ASSERT_TRUE(f.hasPeak && f.hasLower && f.hasUpper);
    EXPECT_NEAR(f.peakHz, 2000.0, 0.005 * 2000);
    EXPECT_NEAR(f.peakDb, 0.0, 0.1);
    EXPECT_NEAR(f.lowerHz, 1809.8, 0.01 * 1809.8);
    EXPECT_NEAR(f.upperHz, 2210.2, 0.01 * 2210.2);
    // Low-signal points count for nothing.
    for (auto& p : bandpass) p.flags = kFlagLowSignal;
    EXPECT_FALSE(FindFeatures(bandpass).hasPeak);
}

TEST(Calibration, DividesOutTheThroughResponseInterpolatedInFrequency) {
    // The second channel sampled 2.5 µs late with 0.1 dB more gain: through H = 1.0116∠(+360°·f·2.5µs).
    const auto through = [](double f) { return std::polar(std::pow(10.0, 0.1 / 20), 2 * kPi * f * 2.5e-6); };
    std::vector<double> hz = Log(10, 10000, 16);
    std::vector<C> h;
    for (double f : hz) h.push_back(through(f));
    Calibration cal;
    std::string error;
    ASSERT_TRUE(cal.Set(hz, h, error)) << error;
    // Between and on its points: a delay is a straight line in frequency, interpolated exactly.
    for (double f : {10.0, 37.0, 999.0, 7777.0, 10000.0}) EXPECT_NEAR(std::abs(cal.At(f) - through(f)), 0, 1e-9) << f;
    // Outside: the nearest end's value, counted.
    EXPECT_NEAR(std::abs(cal.At(5.0) - through(10.0)), 0, 1e-12);
    std::vector<ResponsePoint> measured = Exact({20.0, 5000.0, 20000.0}, [](double f) {
        return std::polar(std::pow(10.0, 0.1 / 20), 2 * kPi * f * 2.5e-6) / C(1, f / 1000);
    });
    int outside = 0;
    cal.Apply(measured, &outside);
    EXPECT_EQ(outside, 1);
    for (std::size_t i = 0; i < 2; ++i) {
        const C expected = 1.0 / C(1, measured[i].hertz / 1000);
        EXPECT_NEAR(std::abs(measured[i].h - expected), 0, 1e-9);
    }
    // What cannot serve as a calibration.
    Calibration bad;
    EXPECT_FALSE(bad.Set({}, {}, error));
    EXPECT_FALSE(bad.Set({10, 10}, {C(1), C(1)}, error));
    EXPECT_NE(error.find("rise"), std::string::npos);
    EXPECT_FALSE(bad.Set({10, 20}, {C(1), C(0)}, error));
    EXPECT_NE(error.find("without a signal"), std::string::npos);
    EXPECT_TRUE(bad.empty());
    EXPECT_EQ(bad.At(100.0), C(1.0));
}

}  // namespace
