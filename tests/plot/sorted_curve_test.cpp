// The reduction of a sorted curve from its values must give exactly the points that reducing
// every point's pixels gives (which draws the pixels of every segment, see the render tests),
// and must decline whatever it cannot do exactly: unsorted or NaN x, a mapping that does not
// keep order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "plot/column_collapse.h"
#include "plot/sorted_curve.h"

namespace {

// Checks ReduceSortedCurve against a slower reference that maps every sample to a pixel and then
// collapses the columns. Large generated curves and thousands of tiny random ones must give the
// same points in the same order. A last test covers the return value: false for x or axis mappings
// that the reduction declines, true with no points for an empty curve.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The reference path: nothing is skipped, so NaN and infinite y go through Pixel too, and the
// reduction has to agree with what comes out.
std::vector<POINT> EveryPointReduced(const std::vector<double>& x, const std::vector<double>& y,
                                     const AxisPixels& xAxis, const AxisPixels& yAxis) {
    std::vector<POINT> points(x.size());
    for (size_t k = 0; k < x.size(); ++k) points[k] = POINT{xAxis.Pixel(x[k]), yAxis.Pixel(y[k])};
    return CollapsePixelColumns(points.data(), static_cast<int>(points.size()));
}

bool Same(const std::vector<POINT>& a, const std::vector<POINT>& b) {
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k)
        if (a[k].x != b[k].x || a[k].y != b[k].y) return false;
    return true;
}

TEST(SortedCurve, SameReductionAsEveryPoint) {
    struct Case {
        const char* name;
        int n;
        double xScale;  // pixels per unit of x
        std::function<double(int, std::mt19937&)> x, y;
    };
    std::uniform_real_distribution<double> unit(0, 1);
    auto index = [](int i, std::mt19937&) { return double(i); };
    // The x scale sets how samples fall into columns. Plateaus of 45 samples meet columns of 1 /
    // 0.02 = 50, so the steps land at shifting places within a column. In the repeated case seven
    // samples share each x. Values up to 5e11 at 240 pixels per unit reach about 1.2e14, far
    // beyond a 32-bit int, so both paths must hold them at the same rows.
    const std::vector<Case> cases = {
        {"noisy sine, ~500 points a column", 1 << 20, 1900.0 / (1 << 20), index,
         [&](int i, std::mt19937& r) { return std::sin(i * 0.0628) + 0.05 * unit(r); }},
        {"fewer points than columns", 300, 1900.0 / 300, index, [&](int, std::mt19937& r) { return unit(r); }},
        {"uneven columns (random steps of x)", 100000, 0.03,
         [&](int i, std::mt19937& r) { return i + 40 * unit(r) * unit(r) * unit(r); },
         [&](int, std::mt19937& r) { return unit(r); }},
        {"repeated x values", 50000, 0.5, [](int i, std::mt19937&) { return double(i / 7); },
         [&](int, std::mt19937& r) { return std::floor(unit(r) * 4); }},
        {"plateaus and steps (closing repeats)", 60000, 0.02, index,
         [](int i, std::mt19937&) { return double((i / 45) % 3); }},
        {"constant", 40000, 0.05, index, [](int, std::mt19937&) { return 1.25; }},
        {"NaN, inf and -inf among the values", 30000, 0.05, index,
         [&](int, std::mt19937& r) {
             // One draw decides the kind of value: 1% NaN, 0.5% each of inf and -inf, and the rest
             // finite from 0.06 up to 3.
             const double u = unit(r);
             return u < 0.01 ? kNan : u < 0.015 ? kInf : u < 0.02 ? -kInf : u * 3;
         }},
        {"NaN only in some columns", 20000, 0.01, index,
         [](int i, std::mt19937&) { return (i / 100) % 2 ? kNan : std::cos(i * 0.3); }},
        {"values far outside the range (held rows)", 10000, 0.1, index,
         [&](int, std::mt19937& r) { return (unit(r) - 0.5) * 1e12; }},
    };
    for (const Case& c : cases) {
        std::mt19937 rng(5);
        std::vector<double> x(c.n), y(c.n);
        for (int i = 0; i < c.n; ++i) {
            x[i] = c.x(i, rng);
            y[i] = c.y(i, rng);
        }
        // Sorted whatever the generator gave: a jump ahead holds x for a while.
        for (int i = 1; i < c.n; ++i) x[i] = std::max(x[i], x[i - 1]);
        const AxisPixels xAxis{10, 0, c.xScale, false};
        const AxisPixels yAxis{500, -1, 240, true};
        std::vector<POINT> fromValues;
        ASSERT_TRUE(ReduceSortedCurve(x.data(), y.data(), c.n, xAxis, yAxis, fromValues)) << c.name;
        EXPECT_TRUE(Same(fromValues, EveryPointReduced(x, y, xAxis, yAxis))) << c.name;
    }
}

TEST(SortedCurve, ManySmallCurvesAgree) {
    // Short curves over few columns and rows: every arrangement of entry, extremes, repeats
    // and exit within a column comes up, on both orientations of the y axis.
    std::mt19937 rng(23);
    std::uniform_int_distribution<int> length(1, 40), step(0, 3), row(0, 9);
    // x advances by 0 to 0.75, which is 0 to 1.5 pixels at scale 2, so a sample can repeat x, stay
    // in its column, move to the next or skip one. Ten whole-number rows make equal values and
    // ties for the extremes common.
    for (int round = 0; round < 5000; ++round) {
        const int n = length(rng);
        std::vector<double> x(n), y(n);
        double at = 0;
        for (int i = 0; i < n; ++i) {
            at += step(rng) * 0.25;
            x[i] = at;
            y[i] = rng() % 17 == 0 ? kNan : row(rng);
        }
        const AxisPixels xAxis{3, 0, 2.0, false};
        const AxisPixels yAxis{50, 0, 4.0, round % 2 == 0};
        std::vector<POINT> fromValues;
        // ASSERT stops at the first differing round instead of reporting up to 5000; the fixed
        // seed makes that round repeatable.
        ASSERT_TRUE(ReduceSortedCurve(x.data(), y.data(), n, xAxis, yAxis, fromValues));
        ASSERT_TRUE(Same(fromValues, EveryPointReduced(x, y, xAxis, yAxis))) << "round " << round;
    }
}

TEST(SortedCurve, DeclinesWhatItCannotDoExactly) {
    // Constant y and an accepted y axis leave x or the mapping under test as the only cause for
    // declining.
    std::vector<double> y(1000, 1.0);
    std::vector<double> sorted(1000);
    for (int i = 0; i < 1000; ++i) sorted[i] = i;
    const AxisPixels xAxis{0, 0, 0.5, false};
    const AxisPixels yAxis{100, 0, 10, true};
    std::vector<POINT> out;

    struct Disorder {
        const char* name;
        int at;
        double value;
    };
    // Each entry spoils one sample of a fresh sorted copy, including the first, second and last,
    // where a scan could miss it. NaN compares false with everything, so a plain "less than the
    // previous x" check would let it pass.
    for (const Disorder& d : {Disorder{"one step back in the middle", 500, 498.5},
                              Disorder{"one step back inside a column", 502, 500.5},
                              Disorder{"last point back", 999, 10}, Disorder{"NaN x", 300, kNan},
                              Disorder{"NaN first x", 0, kNan}, Disorder{"second x back", 1, -1}}) {
        std::vector<double> x = sorted;
        x[d.at] = d.value;
        EXPECT_FALSE(ReduceSortedCurve(x.data(), y.data(), 1000, xAxis, yAxis, out)) << d.name;
    }
    // Each bad mapping is tried on either axis while the other stays good. A zero scale puts all
    // values on one pixel and a negative one reverses their order; a flipped y axis is given by
    // the flag, with a positive scale.
    for (const AxisPixels& bad : {AxisPixels{0, 0, 0, false}, AxisPixels{0, 0, -1, false},
                                  AxisPixels{0, 0, kInf, false}, AxisPixels{kNan, 0, 1, false},
                                  AxisPixels{0, -kInf, 1, false}}) {
        EXPECT_FALSE(ReduceSortedCurve(sorted.data(), y.data(), 1000, bad, yAxis, out));
        EXPECT_FALSE(ReduceSortedCurve(sorted.data(), y.data(), 1000, xAxis, bad, out));
    }
    // No samples is a success, not a decline, and the output must be empty whatever earlier calls
    // left in it.
    EXPECT_TRUE(ReduceSortedCurve(sorted.data(), y.data(), 0, xAxis, yAxis, out));
    EXPECT_TRUE(out.empty());
}

}  // namespace
