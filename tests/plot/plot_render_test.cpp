// Pins down what rendered charts show on real images: frame, ticks, labels and curve pixels
// where they belong, the per-column reduction drawing exactly the pixels of every segment,
// and that NaN, infinite or unresolvable data never hang or crash a drawing.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "plot/column_collapse.h"
#include "plot/plot.h"
#include "recording_dc.h"

namespace {

constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBlack = 0xFF000000;

QImage WhiteImage(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(kWhite);
    return image;
}

// Saves the image for a person to look at when QEL_PLOT_PNG_DIR names a folder.
void Keep(const QImage& image, const char* name) {
    const QByteArray dir = qgetenv("QEL_PLOT_PNG_DIR");
    if (!dir.isEmpty())
        image.save(QDir(QString::fromLocal8Bit(dir)).filePath(QString::fromLatin1(name) + ".png"));
}

struct Chart {
    CRect plotArea, inner;
    double xScale, yScale;
    int xOrigin, yOrigin;
    double xMin, xMax, yMin, yMax;
};

Chart Render(QImage& image, int n, const double* x, const double* y, COLORREF color, const char* xTitle,
             const char* yTitle, bool collapse = true) {
    CDC dc(&image);
    CPlot plot(&dc, CRect(0, 0, image.width(), image.height()));
    plot.AddSeries(n, x, y, PLOT_LINE, color, x ? PDT_DOUBLE : PDT_INDEX, PDT_DOUBLE, 1, 1, nullptr, nullptr);
    plot.SetTitles(xTitle, yTitle);
    plot.m_collapseColumns = collapse;
    EXPECT_TRUE(plot.Draw());
    return {plot.GetPlotArea(), plot.GetInnerRect(), plot.GetXScale(), plot.GetYScale(), plot.GetXOrigin(),
            plot.GetYOrigin(),  plot.m_xMin,         plot.m_xMax,      plot.m_yMin,      plot.m_yMax};
}

// Checks what every chart must show: the frame in black (its right edge lies on the chart's
// right boundary, outside the image when the chart fills it), a tick mark inside each edge
// at the first tick, label ink below and left of the frame, the curve's colour only inside
// the inner rectangle (where the data range maps), and plenty of it.
void CheckChart(const QImage& image, const Chart& c, QRgb curve) {
    const CRect& P = c.plotArea;
    const int right = std::min(P.right, image.width() - 1);
    for (int x = P.left; x <= right; ++x) {
        EXPECT_EQ(image.pixel(x, P.top), kBlack) << "top frame at " << x;
        EXPECT_EQ(image.pixel(x, P.bottom), kBlack) << "bottom frame at " << x;
    }
    for (int y = P.top; y <= P.bottom; ++y) {
        EXPECT_EQ(image.pixel(P.left, y), kBlack) << "left frame at " << y;
        if (P.right < image.width()) {
            EXPECT_EQ(image.pixel(P.right, y), kBlack) << "right frame at " << y;
        }
    }
    int curvePixels = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != curve) continue;
            ++curvePixels;
            ASSERT_TRUE(x >= c.inner.left && x <= c.inner.right && y >= c.inner.top && y <= c.inner.bottom)
                << "curve pixel outside the inner rectangle at " << x << "," << y;
        }
    }
    EXPECT_GT(curvePixels, c.inner.Width());
    auto inkIn = [&](const QRect& r) {
        int ink = 0;
        for (int y = std::max(0, r.top()); y <= std::min(image.height() - 1, r.bottom()); ++y)
            for (int x = std::max(0, r.left()); x <= std::min(image.width() - 1, r.right()); ++x)
                ink += image.pixel(x, y) != kWhite;
        return ink;
    };
    EXPECT_GT(inkIn(QRect(P.left, P.bottom + 2, P.Width(), image.height() - P.bottom - 2)), 20) << "x labels";
    EXPECT_GT(inkIn(QRect(0, P.top, P.left - 1, P.Height())), 20) << "y labels and title";
}

TEST(PlotRender, TimeSeriesChart) {
    QImage image = WhiteImage(800, 400);
    const int n = 4096;
    std::vector<double> t(n), v(n);
    std::mt19937 rng(3);
    std::normal_distribution<double> noise(0, 0.02);
    for (int i = 0; i < n; ++i) {
        t[i] = i / 40000.0;  // 40 kS/s
        v[i] = 0.5 + 0.25 * std::sin(2 * M_PI * 1000 * t[i]) + noise(rng);
    }
    const Chart c = Render(image, n, t.data(), v.data(), RGB(0, 0, 255), "time [s]", "Amplitude [V]");
    Keep(image, "time_series");
    CheckChart(image, c, qRgb(0, 0, 255));
    // The ticks: inward marks of 800 / 100 = 8 pixels at the first x tick on top and bottom.
    const int px = static_cast<int>(c.xOrigin + (0 - c.xMin) * c.xScale + 0.5);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(image.pixel(px, c.plotArea.top + k), kBlack);
        EXPECT_EQ(image.pixel(px, c.plotArea.bottom - 1 - k), kBlack);
    }
    EXPECT_NE(image.pixel(px, c.plotArea.top + 12), kBlack);
}

TEST(PlotRender, SpectrumLikeChartOfLogarithms) {
    QImage image = WhiteImage(800, 400);
    const int n = 2048;
    std::vector<double> f(n - 1), p(n - 1);
    std::mt19937 rng(5);
    std::exponential_distribution<double> scatter(1.0);
    for (int i = 1; i < n; ++i) {
        const double hz = i * 20.0;
        double power = 1e-6 / hz + 1e-9 * scatter(rng);
        if (i == 50) power = 1e-3;  // a line at 1 kHz
        f[i - 1] = std::log10(hz);
        p[i - 1] = std::log10(power);
    }
    const Chart c = Render(image, n - 1, f.data(), p.data(), RGB(0, 0, 0x80), "log10(frequency [Hz])",
                           "log10(power [V\u00B2/Hz])");
    Keep(image, "spectrum");
    CheckChart(image, c, qRgb(0, 0, 0x80));
    // The 1 kHz line reaches the top of the data range.
    const int lineX = static_cast<int>(c.xOrigin + (std::log10(1000.0) - c.xMin) * c.xScale);
    bool high = false;
    for (int y = c.inner.top; y < c.inner.top + 20; ++y) high |= image.pixel(lineX, y) == qRgb(0, 0, 0x80);
    EXPECT_TRUE(high);
}

TEST(PlotRender, ReducedCurvesDrawExactlyTheSegmentsPixels) {
    struct Case {
        const char* name;
        int n;
        int width, height;
        std::function<double(int, std::mt19937&)> x, y;  // x null: uniform
    };
    std::uniform_real_distribution<double> unit(0, 1);
    const std::vector<Case> cases = {
        {"random, many points per column", 200000, 1920, 540, nullptr,
         [&](int, std::mt19937& r) { return unit(r); }},
        {"sine, a few periods", 100000, 1920, 540, nullptr,
         [](int i, std::mt19937&) { return std::sin(i * 2e-4); }},
        {"sine with noise, narrow chart", 50000, 300, 200, nullptr,
         [&](int i, std::mt19937& r) { return std::sin(i * 1e-3) + 0.1 * unit(r); }},
        {"random x back and forth", 20000, 640, 480, [&](int, std::mt19937& r) { return unit(r); },
         [&](int, std::mt19937& r) { return unit(r); }},
        {"steps and plateaus", 30000, 800, 300, nullptr,
         [](int i, std::mt19937&) { return double((i / 700) % 5); }},
        {"sine with NaN gaps", 40000, 900, 300, nullptr,
         [](int i, std::mt19937&) {
             return (i / 300) % 7 == 3 ? std::numeric_limits<double>::quiet_NaN() : std::sin(i * 1e-3);
         }},
        {"one column", 5000, 400, 300, [](int, std::mt19937&) { return 2.0; },
         [&](int, std::mt19937& r) { return std::floor(unit(r) * 30); }},
    };
    for (const Case& c : cases) {
        std::mt19937 rng(11);
        std::vector<double> xs(c.n), ys(c.n);
        for (int i = 0; i < c.n; ++i) {
            xs[i] = c.x ? c.x(i, rng) : i;
            ys[i] = c.y(i, rng);
        }
        QImage reduced = WhiteImage(c.width, c.height);
        QImage every = WhiteImage(c.width, c.height);
        Render(reduced, c.n, xs.data(), ys.data(), RGB(200, 0, 0), "x", "y", true);
        Render(every, c.n, xs.data(), ys.data(), RGB(200, 0, 0), "x", "y", false);
        int differing = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) differing += reduced.pixel(x, y) != every.pixel(x, y);
        EXPECT_EQ(differing, 0) << c.name;
    }
}

TEST(PlotRender, ReductionOfShortRunsInEveryOrder) {
    // Small random polylines whose points share few columns and rows, drawn as given and
    // reduced: every arrangement of entries, extremes, repeats and exits comes up.
    std::mt19937 rng(17);
    std::uniform_int_distribution<int> column(2, 7), row(1, 12), length(2, 14);
    for (int round = 0; round < 3000; ++round) {
        std::vector<POINT> points(length(rng));
        int x = column(rng);
        for (auto& p : points) {
            if (rng() % 3 == 0) x = column(rng);
            p = POINT{x, row(rng)};
        }
        const std::vector<POINT> reduced =
            CollapsePixelColumns(points.data(), static_cast<int>(points.size()));
        size_t runs = 1;
        for (size_t k = 1; k < points.size(); ++k) runs += points[k].x != points[k - 1].x;
        ASSERT_LE(reduced.size(), 4 * runs);  // entry, two extremes, exit
        QImage a = WhiteImage(10, 14), b = WhiteImage(10, 14);
        {
            CDC dc(&a);
            dc.Polyline(points.data(), static_cast<int>(points.size()));
        }
        {
            CDC dc(&b);
            dc.Polyline(reduced.data(), static_cast<int>(reduced.size()));
        }
        ASSERT_EQ(a, b) << "round " << round;
    }
}

TEST(PlotRender, NonFiniteAndUnresolvableDataNeverHang) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double one = 1.0;
    const double next = std::nextafter(one, 2.0);
    const std::vector<std::vector<double>> cases = {
        {nan, 1, 2, 3},  // the first point seeds the range
        {1, nan, 2, 3},  // NaN in the middle
        {1, inf, 2},
        {-inf, 0, inf},
        {nan, nan, nan},
        {1e308, -1e308, 1e308},
        {one, next, one, next},  // a range of one step of the double grid
        {4.9e-324, 0, 1e-323},
    };
    for (const auto& ys : cases) {
        for (unsigned style :
             {PLOT_LINE, PLOT_LINE | PLOT_CIRCLE, PLOT_BARS, PLOT_DIAMOND | PLOT_DROP_LINE}) {
            QImage image = WhiteImage(300, 200);
            CDC dc(&image);
            CPlot plot(&dc, CRect(0, 0, 300, 200));
            plot.AddSeries(static_cast<int>(ys.size()), nullptr, ys.data(), style, RGB(0, 0, 255), PDT_INDEX,
                           PDT_DOUBLE, 1, 1, nullptr, nullptr);
            plot.AddMarker(nan, 1, MARK_BOX | MARK_VLINE, 0);
            plot.m_yEngineering = true;
            plot.Draw();  // must return; the picture may be meaningless
            // A fixed range with the same data: the clipper sees the NaNs.
            plot.SetRange(0, 3, 0, 2);
            plot.Draw();
        }
    }
    // Finite data below the resolution of the values still gives a proper axis.
    QImage image = WhiteImage(300, 200);
    CDC dc(&image);
    CPlot plot(&dc, CRect(0, 0, 300, 200));
    const double flat[] = {one, next, one};
    plot.AddSeries(3, nullptr, flat, PLOT_LINE, RGB(0, 0, 255), PDT_INDEX, PDT_DOUBLE, 1, 1, nullptr,
                   nullptr);
    EXPECT_TRUE(plot.Draw());
    EXPECT_LT(plot.m_yMin, 1.0);
    EXPECT_GT(plot.m_yMax, 1.0);
}

TEST(PlotRender, EmptySeriesDrawNothingAndReadNothing) {
    QImage image = WhiteImage(300, 200);
    CDC dc(&image);
    CPlot plot(&dc, CRect(0, 0, 300, 200));
    const double y[] = {5, 6};
    plot.AddSeries(0, nullptr, nullptr, PLOT_LINE, RGB(255, 0, 0), PDT_DOUBLE, PDT_DOUBLE, 1, 1, nullptr,
                   nullptr);
    plot.AddSeries(2, nullptr, y, PLOT_LINE, RGB(0, 0, 255), PDT_INDEX, PDT_DOUBLE, 1, 1, nullptr, nullptr);
    EXPECT_TRUE(plot.Draw());
    // The range comes from the series that has points.
    EXPECT_LE(plot.m_yMin, 5);
    EXPECT_GE(plot.m_yMax, 6);
    EXPECT_GT(plot.m_yMin, 4);
}

}  // namespace

// Axes that carry exponents of ten (a spectrum's log10 of hertz and of V²/Hz) labelled with the
// powers in their unit when asked: frequency with SI prefixes, level in "1e-6" form; the
// exponents themselves stay the default.
TEST(PlotRender, DecadeAxesLabelledInUnits) {
    const int n = 400;
    std::vector<double> f(n), p(n);
    for (int i = 0; i < n; ++i) {
        f[i] = 1.0 + 3.0 * i / (n - 1);           // 10 Hz .. 10 kHz
        p[i] = -4.0 - 4.0 * i / (n - 1) + 0.3 * std::sin(i / 7.0);  // about 1e-4 .. 1e-8 V²/Hz
    }
    auto labels = [&](bool units, const char* name) {
        QImage image = WhiteImage(640, 360);
        RecordingDC dc(&image);
        CPlot plot(&dc, CRect(0, 0, image.width(), image.height()));
        plot.AddSeries(n, f.data(), p.data(), PLOT_LINE, RGB(0, 0, 0), PDT_DOUBLE, PDT_DOUBLE, 1, 1, nullptr,
                       nullptr);
        plot.SetTitles("frequency [Hz]", "Spetrum [V\u00B2/Hz]");
        plot.m_xDecades = plot.m_yDecades = units;
        plot.m_xEngineering = units;
        EXPECT_TRUE(plot.Draw());
        Keep(image, name);
        QStringList texts;
        for (const DrawCall& call : dc.calls)
            if (call.op == "TextOut" && call.style == 0) texts << call.text;  // not the turned y title
        return texts;
    };
    const QStringList decades = labels(false, "decade_numbers");
    const QStringList units = labels(true, "axis_labels_in_units");
    // One label per tick either way, the same ticks: one decade apart, x 1 .. 4 and y -8 .. -4
    // (the data's -8.3 .. -3.7 within the inset).
    ASSERT_EQ(units.size(), decades.size());
    EXPECT_EQ(decades, QStringList({"1", "2", "3", "4", "-8", "-7", "-6", "-5", "-4"}));
    EXPECT_EQ(units, QStringList({"10", "100", "1k", "10k", "1e-8", "1e-7", "1e-6", "1e-5", "1e-4"}));
    // Between decades (a zoomed axis) the powers to 3 digits: 10^1.5 = 31.6, 10^3.5 = 3162,
    // 10^-6.5 = 3.16e-7; plain from 0.001 up to 10,000.
    CPlot plot(nullptr, CRect(0, 0, 10, 10));
    EXPECT_EQ(plot.TickLabel(1.5, 0.5, true, true), "31.6");
    EXPECT_EQ(plot.TickLabel(3.5, 0.5, true, true), "3.16k");
    EXPECT_EQ(plot.TickLabel(-6.5, 0.5, false, true), "3.16e-7");
    EXPECT_EQ(plot.TickLabel(-3, 1, false, true), "0.001");
    EXPECT_EQ(plot.TickLabel(3.5, 0.5, false, true), "3160");
    EXPECT_EQ(plot.TickLabel(4, 1, false, true), "1e4");
    EXPECT_EQ(plot.TickLabel(0.01, 1, false, true), "1");  // near zero is zero: 10^0
}
