// Pins down the view's zoom arithmetic and readout texts without a window: zoom about a point,
// the history, sample look-ups, band rms against a block's variance, peaks, engineering texts.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "analysis/power_spectrum.h"
#include "display/chart_zoom.h"
#include "display/readout_text.h"

namespace {

TEST(ChartZoom, ZoomAboutKeepsTheAnchorAtItsRelativePlace) {
    struct Case {
        AxisSpan span;
        double anchor, factor;
    };
    for (const Case& c : {Case{{0, 10}, 2.5, 0.8}, Case{{-3, 1}, 0.5, 2.0}, Case{{1.5, 4.5}, 4.5, 0.1}}) {
        const auto zoomed = ZoomAbout(c.span, c.anchor, c.factor);
        ASSERT_TRUE(zoomed);
        // The anchor's fraction of the way across is the same before and after.
        EXPECT_NEAR((c.anchor - zoomed->lo) / zoomed->Width(), (c.anchor - c.span.lo) / c.span.Width(), 1e-12);
        EXPECT_NEAR(zoomed->Width(), c.span.Width() * c.factor, 1e-12);
    }
}

TEST(ChartZoom, SpansTooNarrowOrNotFiniteAreRefused) {
    EXPECT_FALSE(MakeSpan(1, 1));
    EXPECT_FALSE(MakeSpan(0, INFINITY));
    EXPECT_FALSE(MakeSpan(NAN, 1));
    // 1e-13 of the magnitude: the ticks could no longer tell the ends apart.
    EXPECT_FALSE(ZoomAbout({1000, 1000.1}, 1000.05, 1e-12));
    EXPECT_EQ(*MakeSpan(5, 1), (AxisSpan{1, 5}));
}

TEST(ChartZoom, PanMovesByAFractionOfTheWidth) { EXPECT_EQ(PanBy({2, 6}, 0.25), (AxisSpan{3, 7})); }

TEST(ChartZoom, HistoryGivesBackNewestFirstAndForgetsTheOldestBeyondItsDepth) {
    ZoomHistory history;
    EXPECT_FALSE(history.Pop());
    for (int i = 0; i < int(ZoomHistory::kDepth) + 5; ++i) {
        ViewRanges r;
        r.x = AxisSpan{double(i), double(i + 1)};
        history.Push(r);
    }
    EXPECT_EQ(history.Size(), ZoomHistory::kDepth);
    EXPECT_EQ(history.Pop()->x->lo, ZoomHistory::kDepth + 4);
    ViewRanges oldest;
    while (auto r = history.Pop()) oldest = *r;
    EXPECT_EQ(oldest.x->lo, 5);  // entries 0 .. 4 were dropped
}

TEST(ChartZoom, VisibleStretchTakesOneSampleBeyondEachEnd) {
    const std::vector<double> x{0, 1, 2, 3, 4, 5, 6, 7};
    struct Case {
        double lo, hi;
        int first, last;
    };
    for (const Case& c : {Case{2.5, 4.5, 2, 6}, Case{2, 4, 1, 6}, Case{-5, -1, 0, 1}, Case{-1, 100, 0, 8},
                          Case{9, 10, 7, 8}}) {
        SCOPED_TRACE(c.lo);
        const auto [first, last] = VisibleStretch(x.data(), int(x.size()), c.lo, c.hi);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
    }
}

TEST(ChartZoom, NearestSampleByBisection) {
    const std::vector<double> x{0.0, 0.1, 0.2, 0.3};
    EXPECT_EQ(NearestSample(x.data(), 4, -1), 0);
    EXPECT_EQ(NearestSample(x.data(), 4, 0.14), 1);
    EXPECT_EQ(NearestSample(x.data(), 4, 0.16), 2);
    EXPECT_EQ(NearestSample(x.data(), 4, 7), 3);
    EXPECT_EQ(NearestSample(x.data(), 0, 7), -1);
}

TEST(ChartZoom, ValueSpanLeavesNaNOut) {
    const std::vector<double> y{NAN, 3, -2, NAN, 5};
    EXPECT_EQ(*ValueSpan(y.data(), 0, 5), (AxisSpan{-2, 5}));
    EXPECT_FALSE(ValueSpan(y.data(), 0, 1));
}

TEST(ChartZoom, TickExtendedWidensToTheTicksOfTheAutomaticRange) {
    // The chart's own worked cases: 1.3 .. 4.7 takes step 1 and becomes 1 .. 5; -9.87 .. 9.91
    // takes step 5 and becomes -10 .. 10; a constant 2.5 opens to 2.25 .. 2.75, whose ticks of
    // 0.1 (2.3 .. 2.7, each within 0.1 / 1.9 of an end) lie inside it, so it stays.
    EXPECT_EQ(TickExtended({1.3, 4.7}), (AxisSpan{1, 5}));
    EXPECT_EQ(TickExtended({-9.87, 9.91}), (AxisSpan{-10, 10}));
    const AxisSpan constant = TickExtended({2.5, 2.5});
    EXPECT_NEAR(constant.lo, 2.25, 1e-12);
    EXPECT_NEAR(constant.hi, 2.75, 1e-12);
}

TEST(ChartZoom, BandRmsOfWhiteNoiseIsItsDeviation) {
    // A block of Gaussian noise through the acquisition's own spectrum. Parseval: the sum of
    // P[k] df over bins 1 .. n/2 - 1 is the population variance less the Nyquist bin's share,
    // (sum of (-1)^i x_i / n)^2, so the band over all bins gives back the deviation exactly.
    const int n = 4096;
    const double rate = 10000, df = rate / n;
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.3, 0.05);
    std::vector<double> x(n), data(n);
    for (double& v : x) v = noise(rng);
    data = x;
    PowerSpectrum(n, data.data(), df);
    std::vector<double> psd(n / 2);
    for (int k = 0; k < n / 2; ++k) psd[k] = data[2 * k + 1];

    double mean = 0, nyquist = 0;
    for (int i = 0; i < n; ++i) {
        mean += x[i] / n;
        nyquist += (i % 2 ? -x[i] : x[i]) / n;
    }
    double variance = 0;
    for (double v : x) variance += (v - mean) * (v - mean) / n;
    EXPECT_NEAR(BandRms(psd.data(), n / 2 - 1, 1, df), std::sqrt(variance - nyquist * nyquist), 1e-12);
    EXPECT_NEAR(BandRms(psd.data(), 1, n / 2 - 1, df), 0.05, 0.002);  // the deviation drawn with
}

TEST(ChartZoom, PeaksComeHighestFirstThenEachLower) {
    const std::vector<double> y{1, 5, 2, 9, 3, 7, 7, 1, 4};
    int peak = PeakBelow(y.data(), 0, 8, INFINITY);
    EXPECT_EQ(peak, 3);
    peak = PeakBelow(y.data(), 0, 8, y[peak]);
    EXPECT_EQ(peak, 5);  // the flat top 7, 7 is one peak: 6 is not found next
    peak = PeakBelow(y.data(), 0, 8, y[peak]);
    EXPECT_EQ(peak, 1);
    peak = PeakBelow(y.data(), 0, 8, y[peak]);
    EXPECT_EQ(peak, 8);  // the last bin counts, higher than its one neighbour
    EXPECT_EQ(PeakBelow(y.data(), 0, 8, y[peak]), -1);
}

TEST(ReadoutText, EngineeringNotationWithPrefixes) {
    struct Case {
        double value;
        int digits;
        const char* unit;
        const char* text;
    };
    for (const Case& c : {Case{0.01235, 4, "s", "12.35 ms"}, Case{1.2345, 5, "V", "1.2345 V"},
                          Case{1000, 4, "Hz", "1.000 kHz"}, Case{0, 4, "V", "0.000 V"},
                          Case{-0.5, 5, "V", "-500.00 mV"}, Case{0.99996, 4, "s", "1.000 s"},
                          Case{2.5e-6, 3, "V", "2.50 µV"}, Case{400, 4, "Hz", "400.0 Hz"}}) {
        EXPECT_EQ(EngineeringText(c.value, c.digits, c.unit), c.text);
    }
}

TEST(ReadoutText, PointerAndCursorTexts) {
    EXPECT_EQ(PointerReadout(false, 0.01235, 1.2345), "t = 12.35 ms  V = 1.2345 V");
    EXPECT_EQ(PointerReadout(true, 1000, 3.21e-6), "f = 1.000 kHz  3.21e-06 V²/Hz");
    // 2.5 ms apart: 1/Δt = 400 Hz; from 1 V down to -0.5 V.
    EXPECT_EQ(CursorReadout(false, 0.010, 1.0, 0.0125, -0.5, 0),
              "A: t = 10.00 ms  V = 1.0000 V   B: t = 12.50 ms  V = -500.00 mV   "
              "Δt = 2.500 ms  1/Δt = 400.0 Hz  ΔV = -1.5000 V");
    // B a hundredth of A: -20 dB; band 1 mV rms.
    EXPECT_EQ(CursorReadout(true, 100, 1e-6, 1000, 1e-8, 1e-3),
              "A: f = 100.0 Hz  1e-06 V²/Hz   B: f = 1.000 kHz  1e-08 V²/Hz   "
              "Δf = 900.0 Hz  B/A = -20.00 dB  band = 1.000 mV rms");
    EXPECT_NE(CursorReadout(false, 1, 0, 1, 0, 0).find("1/Δt = n/a"), std::string::npos);
    // A density of 1e-6 V²/Hz in the view's other units: √ = 1 mV/√Hz, 10 log10 = -60 dBV/√Hz,
    // and with a noise bandwidth of 10 Hz a tone power of 1e-5 V², -50 dBV.
    EXPECT_EQ(PointerReadout(true, 1000, 1e-6, SpectrumUnit::kAmplitudeDensity, 10), "f = 1.000 kHz  0.001 V/√Hz");
    EXPECT_EQ(PointerReadout(true, 1000, 1e-6, SpectrumUnit::kDecibelDensity, 10), "f = 1.000 kHz  -60.00 dBV/√Hz");
    EXPECT_EQ(PointerReadout(true, 1000, 1e-6, SpectrumUnit::kDecibelTone, 10), "f = 1.000 kHz  -50.00 dBV");
    // The level of B against A is a ratio of powers whatever the unit shown.
    EXPECT_NE(CursorReadout(true, 100, 1e-6, 1000, 1e-8, 1e-3, SpectrumUnit::kDecibelTone, 10).find("B/A = -20.00 dB"),
              std::string::npos);
    // 0.1 + 0.2 and 0.3 differ in their last bit only: no difference is shown.
    EXPECT_NE(CursorReadout(false, 0, 0.1 + 0.2, 1, 0.3, 0).find("ΔV = 0.0000 V"), std::string::npos);
}

}  // namespace
