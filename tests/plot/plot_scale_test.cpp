// Pins down the axis arithmetic: tick steps and first/last ticks with extend on and off,
// opening empty ranges, tick labels, engineering notation, and that no range hangs the ticks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "plot/plot.h"
#include "recording_dc.h"

namespace {

struct Ticks {
    double lo, hi, first, last, step;
};

Ticks Compute(double lo, double hi, bool extend) {
    RecordingDC dc;
    CPlot plot(&dc, RECT{0, 0, 400, 300});
    plot.m_extendToTicks = extend;
    Ticks t{lo, hi, 0, 0, 0};
    plot.ComputeTicks('y', 3, t.lo, t.hi, t.first, t.last, t.step);
    return t;
}

TEST(PlotTicks, TableOfRanges) {
    struct Case {
        double lo, hi;
        bool extend;
        Ticks expected;
    };
    // Worked by hand from the algorithm: step = 10^floor(log10(range / 3)), times 5 when more
    // than 15 steps fit, times 2 when more than 6; first/last the multiples within step / 1.9.
    const Case cases[] = {
        {0, 1, true, {0, 1, 0, 1, 0.2}},                  // 10 steps of 0.1 -> 0.2
        {-14.3, -3.2, true, {-14.3, -3.2, -14, -4, 2}},   // no tick outside: range kept
        {-9.87, 9.91, true, {-10, 10, -10, 10, 5}},       // 19.78 steps of 1 -> 5; range grows
        {-9.87, 9.91, false, {-9.87, 9.91, -5, 5, 5}},    // extend off: ticks step inside
        {1.3, 4.7, true, {1, 5, 1, 5, 1}},                // 3.4 steps of 1
        {2.25, 2.75, true, {2.25, 2.75, 2.3, 2.7, 0.1}},  // first: the upper of 2.2 and 2.3
    };
    for (const Case& c : cases) {
        const Ticks t = Compute(c.lo, c.hi, c.extend);
        const double eps = 1e-9 * c.expected.step;
        EXPECT_NEAR(t.step, c.expected.step, eps) << c.lo << ".." << c.hi;
        EXPECT_NEAR(t.first, c.expected.first, eps) << c.lo << ".." << c.hi;
        EXPECT_NEAR(t.last, c.expected.last, eps) << c.lo << ".." << c.hi;
        EXPECT_NEAR(t.lo, c.expected.lo, eps) << c.lo << ".." << c.hi;
        EXPECT_NEAR(t.hi, c.expected.hi, eps) << c.lo << ".." << c.hi;
    }
}

std::vector<QString> Labels(double lo, double hi) {
    RecordingDC dc;
    CPlot plot(&dc, RECT{0, 0, 400, 300});
    double first, last, step;
    plot.ComputeTicks('x', 3, lo, hi, first, last, step);
    std::vector<QString> labels;
    for (double t = first; t < last + step / 3; t += step) labels.push_back(plot.TickLabel(t, step, false));
    return labels;
}

TEST(PlotTicks, LabelsUsePercentGAndShowZeroForRoundingNoise) {
    EXPECT_EQ(Labels(0, 1), (std::vector<QString>{"0", "0.2", "0.4", "0.6", "0.8", "1"}));
    // Steps of 0.1 from -0.3 pass zero at about 2.8e-17: labelled "0".
    EXPECT_EQ(Labels(-0.3, 0.3), (std::vector<QString>{"-0.3", "-0.2", "-0.1", "0", "0.1", "0.2", "0.3"}));
    RecordingDC dc;
    CPlot plot(&dc, RECT{0, 0, 400, 300});
    EXPECT_EQ(plot.TickLabel(1e-17, 0.2, false), "0");
    EXPECT_EQ(plot.TickLabel(-1e-17, 0.2, true), "0");
    EXPECT_EQ(plot.TickLabel(1e6, 2e5, false), "1e+06");
    EXPECT_EQ(plot.TickLabel(2.5e-3, 5e-4, true), "2.5m");
}

TEST(PlotTicks, LabelRoomIsTheWidestYLabelOrTheXLabelHeight) {
    RecordingDC dc;
    CPlot plot(&dc, RECT{0, 0, 400, 300});
    const CSize eight = dc.GetTextExtent("8");
    double lo = -14.3, hi = -3.2, first, last, step;
    // Widest label "-14": 3 characters of the width of "8", plus 4.
    EXPECT_EQ(plot.ComputeTicks('y', 3, lo, hi, first, last, step), 3 * eight.cx + 4);
    lo = -14.3;
    hi = -3.2;
    EXPECT_EQ(plot.ComputeTicks('x', 3, lo, hi, first, last, step), eight.cy + 4);
}

TEST(PlotTicks, EmptyRangesOpenBeforeTheTicks) {
    struct Case {
        double value, lo, hi;
    };
    // v > 1e-100: 0.9 v .. 1.1 v; v < -1e-100: 1.1 v .. 0.9 v; otherwise -1 .. 1. The ticks
    // then keep these ranges (their ends lie on or next to ticks inside).
    const Case cases[] = {{2.5, 2.25, 2.75}, {0, -1, 1}, {-4, -4.4, -3.6}, {1e-101, -1, 1}};
    for (const Case& c : cases) {
        RecordingDC dc;
        CPlot plot(&dc, RECT{0, 0, 400, 300});
        const double y[] = {c.value, c.value, c.value};
        plot.AddSeries(3, nullptr, y, PLOT_LINE, 0, PDT_INDEX, PDT_DOUBLE, 1, 1, nullptr, nullptr);
        ASSERT_TRUE(plot.Draw());
        EXPECT_NEAR(plot.m_yMin, c.lo, 1e-12) << c.value;
        EXPECT_NEAR(plot.m_yMax, c.hi, 1e-12) << c.value;
    }
}

TEST(PlotTicks, RangesBelowTheirResolutionOrNotFiniteStillEnd) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double one = 1.0;
    const double cases[][2] = {
        {one, std::nextafter(one, 2.0)},  // one step of the double grid
        {1e17, 1e17 + 32},                // steps of 10 on a grid of 16
        {1e300, std::nextafter(1e300, inf)},
        {-1e308, 1e308},  // the range overflows
        {-inf, 5},
        {0, inf},
        {nan, 1},
        {nan, nan},
        {4.9e-324, 1e-323},  // denormals
    };
    for (const auto& c : cases) {
        for (bool extend : {true, false}) {
            const Ticks t = Compute(c[0], c[1], extend);
            EXPECT_TRUE(std::isfinite(t.first) && std::isfinite(t.last) && std::isfinite(t.step))
                << c[0] << ".." << c[1];
            EXPECT_GT(t.step, 0) << c[0] << ".." << c[1];
            EXPECT_LT(t.lo, t.hi) << c[0] << ".." << c[1];
            // Ticks advance: a handful fit between first and last.
            EXPECT_GE(t.last, t.first);
            EXPECT_LT((t.last - t.first) / t.step, 100) << c[0] << ".." << c[1];
        }
    }
}

TEST(PlotAutoscale, NaNNeverChangesTheRangeWhereverItIs) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 37 values: long enough for the paired passes and a tail; NaN at the start of a pair,
    // in the middle and in the tail, around extremes at various positions.
    std::vector<double> x(37), y(37);
    for (int i = 0; i < 37; ++i) {
        x[i] = i;
        y[i] = std::sin(i * 0.7);
    }
    y[13] = -5;  // the minimum
    y[30] = 7;   // the maximum
    for (int where : {1, 4, 13, 18, 30, 35, 36}) {
        std::vector<double> xs = x, ys = y;
        ys[where] = nan;
        xs[(where + 5) % 36 + 1] = nan;
        RecordingDC dc;
        CPlot plot(&dc, RECT{0, 0, 400, 300});
        plot.m_extendToTicks = false;
        plot.AddSeries(37, xs.data(), ys.data(), PLOT_LINE, 0, PDT_DOUBLE, PDT_DOUBLE, 1, 1, nullptr,
                       nullptr);
        ASSERT_TRUE(plot.Draw());
        // Reference: the extremes of the values that are numbers.
        auto extremes = [](const std::vector<double>& v) {
            double lo = std::numeric_limits<double>::infinity(), hi = -lo;
            for (double e : v) {
                if (std::isnan(e)) continue;
                lo = std::min(lo, e);
                hi = std::max(hi, e);
            }
            return std::make_pair(lo, hi);
        };
        EXPECT_EQ(std::make_pair(plot.m_xMin, plot.m_xMax), extremes(xs)) << where;
        EXPECT_EQ(std::make_pair(plot.m_yMin, plot.m_yMax), extremes(ys)) << where;
    }
}

TEST(PlotEngineering, FormatTable) {
    struct Case {
        double value;
        int digits;
        bool forceExponent;
        bool asciiMicro;
        const char* expected;
    };
    const Case cases[] = {
        {0.0025, 0, false, false, "2.5m"},
        {47000, 0, false, false, "47k"},
        {0.5, 0, false, false, "500m"},
        {-1234.5, 0, false, false, "-1.2345k"},
        {2.2e-7, 0, false, false, "220n"},
        {1e-6, 0, false, false, "1\u00B5"},
        {1e-6, 0, false, true, "1u"},
        {1e25, 0, false, false, "10Y"},
        {1e27, 0, false, false, "1e27"},
        {1e-30, 0, false, false, "1e-30"},
        {0, 0, false, false, "0"},
        {999.9999, 0, false, false, "1000"},  // prefix chosen before "%g" rounds
        {1, 0, false, false, "1"},
        {0.0025, 3, false, false, "2.50m"},
        {12345.678, 3, false, false, "12.3k"},
        {47000, 3, false, false, "47.0k"},
        {470, 1, false, false, "470.000000"},  // precision 1 - 2 - 1 < 0: six decimals
        {47000, 0, true, false, "47e3"},
        {5, 0, true, false, "5e0"},
        {-2.2e-7, 4, true, false, "-220.0e-9"},  // 4 digits, three before the point: one decimal
    };
    for (const Case& c : cases) {
        QString out;
        CPlot::FormatEngineering(out, c.value, c.digits, c.forceExponent, c.asciiMicro);
        EXPECT_EQ(out, QString::fromUtf8(c.expected)) << c.value << " digits " << c.digits;
    }
}

TEST(PlotEngineering, NonFiniteAndTinyValuesGiveText) {
    QString out;
    CPlot::FormatEngineering(out, std::numeric_limits<double>::infinity(), 0, false, false);
    EXPECT_EQ(out, "inf");
    CPlot::FormatEngineering(out, -std::numeric_limits<double>::infinity(), 0, false, false);
    EXPECT_EQ(out, "-inf");
    CPlot::FormatEngineering(out, std::numeric_limits<double>::quiet_NaN(), 0, false, false);
    EXPECT_EQ(out, "nan");
    CPlot::FormatEngineering(out, 5e-320, 0, false, false);  // denormal: scaled in two steps
    EXPECT_TRUE(out.startsWith("50e-321") || out.startsWith("49.") || out.startsWith("50"))
        << out.toStdString();
}

}  // namespace
