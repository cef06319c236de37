// A chart with a fixed range that clips to its plot area (a zoomed view) reduces only the
// stretch of samples that reaches the plot area, and draws exactly the pixels it drew from
// every segment; x that is not sorted gets no stretch.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "plot/plot.h"
#include "plot/sorted_curve.h"

namespace {

// Draws the same samples with column collapsing on and off and requires equal images, so the
// uncollapsed drawing is the reference for the reduced one. Each drawing gets its own image and
// plot, so no state passes between them. A second test calls SortedStretch directly and checks the
// index pair it returns.
QImage Render(const std::vector<double>& x, const std::vector<double>& y, double x1, double x2, double y1,
              double y2, bool collapse) {
    QImage image(900, 400, QImage::Format_RGB32);
    image.fill(0xFFFFFFFF);
    CDC dc(&image);
    CPlot plot(&dc, CRect(0, 0, image.width(), image.height()));
    plot.AddSeries(int(x.size()), x.data(), y.data(), PLOT_LINE, RGB(0, 0, 255), PDT_DOUBLE, PDT_DOUBLE, 1, 1,
                   nullptr, nullptr);
    plot.SetTitles("x", "y");
    plot.SetRange(x1, x2, y1, y2);
    // Keeps the range as given; widening 500.3..507.8 to ticks could move its ends off the gaps
    // between samples that the case is about.
    plot.m_extendToTicks = false;
    plot.m_clipToPlot = true;
    plot.m_collapseColumns = collapse;
    EXPECT_TRUE(plot.Draw());
    return image;
}

TEST(PlotVisibleStretch, ZoomedClippedCurveDrawsTheSegmentsPixels) {
    struct Case {
        const char* name;
        int n;
        std::function<double(int, std::mt19937&)> x, y;
        double x1, x2, y1, y2;
    };
    std::uniform_real_distribution<double> unit(0, 1);
    auto index = [](int i, std::mt19937&) { return double(i); };
    const std::vector<Case> cases = {
        {"a hundredth of a noisy sine", 200000, index,
         [&](int i, std::mt19937& r) { return std::sin(i * 1e-3) + 0.2 * unit(r); }, 50000, 52000, -1.5, 1.5},
        {"y zoomed too: lines leave through the top and bottom", 100000, index,
         [&](int i, std::mt19937& r) { return std::sin(i * 1e-2) + 0.1 * unit(r); }, 1000, 1500, -0.3, 0.4},
        {"fewer samples than pixels, span between two samples", 1000, index,
         [&](int, std::mt19937& r) { return unit(r); }, 500.3, 507.8, 0, 1},
        {"span beyond the data", 5000, index, [&](int, std::mt19937& r) { return unit(r); }, 4000, 9000, 0, 1},
        {"unsorted x: every sample", 20000, [&](int, std::mt19937& r) { return unit(r); },
         [&](int, std::mt19937& r) { return unit(r); }, 0.2, 0.3, 0.1, 0.9},
    };
    for (const Case& c : cases) {
        std::mt19937 rng(5);
        std::vector<double> x(c.n), y(c.n);
        for (int i = 0; i < c.n; ++i) {
            x[i] = c.x(i, rng);
            y[i] = c.y(i, rng);
        }
        EXPECT_EQ(Render(x, y, c.x1, c.x2, c.y1, c.y2, true), Render(x, y, c.x1, c.x2, c.y1, c.y2, false))
            << c.name;
    }
}

TEST(PlotVisibleStretch, StretchByBisectionOnlyForSortedX) {
    const std::vector<double> sorted{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // The pair is the first index and one past the last. Segments 3-4 and 6-7 cross the edges, so
    // samples 3 to 7 are kept: {3, 8}.
    EXPECT_EQ(SortedStretch(sorted.data(), 10, 3.5, 6.5), (std::pair<int, int>{3, 8}));
    // A sample exactly on an edge still gets its outer neighbour: 3 and 6 are in range, so 2 and 7
    // are added.
    EXPECT_EQ(SortedStretch(sorted.data(), 10, 3, 6), (std::pair<int, int>{2, 8}));
    std::vector<double> unsorted = sorted;
    // Only the two ends are swapped. The values around the range still ascend, yet all ten samples
    // are expected: order must hold over the whole array.
    std::swap(unsorted[0], unsorted[9]);
    EXPECT_EQ(SortedStretch(unsorted.data(), 10, 3.5, 6.5), (std::pair<int, int>{0, 10}));
    std::vector<double> withNan = sorted;
    withNan[4] = NAN;
    EXPECT_EQ(SortedStretch(withNan.data(), 10, 3.5, 6.5), (std::pair<int, int>{0, 10}));
}

}  // namespace
