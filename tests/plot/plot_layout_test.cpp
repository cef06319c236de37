// Pins down the chart's layout and drawing calls through a recording context: text scale,
// fonts, insets, ticks, titles, the last-label pull, grid, markers, bars, series paths and
// the clipping of segments to a fixed range.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "plot/plot.h"
#include "recording_dc.h"

namespace {

// These tests run Draw on a CPlot whose device context records its calls, then compare the
// recorded operations and the plot's getters with numbers worked out by hand. A test first adds
// series, and then sets a range if it needs one, because adding a series switches back to
// autoscaling. The getters and coordinate conversions are read after Draw, which lays the chart
// out. The calls of one series or marker are picked out by pen colour, so each colour looked up
// must belong to that item alone. Label sizes are measured on a second context, which keeps the
// record under test free of extra calls.
constexpr COLORREF kSeries = RGB(10, 20, 200);

// A sine of n points over x 0..1 and y -1..1 (autoscaled ranges stay exactly those).
struct Sine {
    // Needs n of at least 2, since the step is 1 / (n - 1). The last point is then exactly 1,
    // which keeps the x range at 0..1.
    explicit Sine(int n) : x(n), y(n) {
        for (int i = 0; i < n; ++i) {
            x[i] = static_cast<double>(i) / (n - 1);
            y[i] = std::sin(2 * M_PI * x[i]);
        }
        // Pins the peaks, because the samples need not hit them. With n = 11, index 2 lies at x =
        // 0.2, where the sine is only 0.951, and the y range would no longer be exactly -1..1.
        y[n / 4] = 1;
        y[3 * n / 4] = -1;
    }
    std::vector<double> x, y;
};

// Checks one complete chart from the outside in: text scale, fonts, plot area, inner rectangle,
// frame, ticks, labels, titles and curve. Each stage reuses rectangles checked before it, so the
// first failure is usually the one to look at.
TEST(PlotLayout, FourHundredByThreeHundredChart) {
    RecordingDC dc;
    const CRect A(0, 0, 400, 300);
    CPlot plot(&dc, A);
    Sine s(101);
    plot.AddSeries(101, s.x.data(), s.y.data(), PLOT_LINE, kSeries, PDT_DOUBLE, PDT_DOUBLE, 1, 1, nullptr,
                   nullptr);
    plot.SetTitles("time [s]", "Amplitude [V]");
    ASSERT_TRUE(plot.Draw());

    // 1 + 0.02 % of 400 pixels; marker unit its integer part.
    EXPECT_DOUBLE_EQ(plot.GetTextScale(), 1.08);
    EXPECT_EQ(plot.GetMarkerUnit(), 1);

    // Fonts: labels (int)(1.08 * 12 + 0.5) = 13; titles (int)(1.08 * 15 + 0.5) = 16, the y title
    // turned a quarter (escapement 900).
    std::vector<std::pair<int, int>> fonts;
    // A Font record carries the height in args[0] and the escapement in style, so a pair such as
    // (16, 900) tells the turned y title from the upright x title of the same height.
    for (const DrawCall& c : dc.calls)
        if (c.op == "Font" && c.args[0] != 16 + 1000) fonts.emplace_back(c.args[0], c.style);
    // Stops here if fonts are missing, because fonts[0] would otherwise read past the end.
    ASSERT_GE(fonts.size(), 3u);
    // The label font has to be the first one created; the title fonts may follow in either order.
    EXPECT_EQ(fonts[0], std::make_pair(13, 0));
    EXPECT_NE(std::find(fonts.begin(), fonts.end(), std::make_pair(16, 0)), fonts.end());
    EXPECT_NE(std::find(fonts.begin(), fonts.end(), std::make_pair(16, 900)), fonts.end());

    // The label font's "8" decides the label room.
    CFont label;
    // Must describe the same font as the chart's labels. Every expected position below is built
    // from the size of its "8", so another height or face would shift them all.
    LOGFONT lf;
    lf.lfHeight = 13;
    lf.lfWeight = FW_NORMAL;
    lf.lfPitchAndFamily = FF_SWISS;
    std::strcpy(lf.lfFaceName, "Swiss");
    label.CreateFontIndirect(&lf);
    RecordingDC measure;
    measure.SelectObject(&label);
    const CSize eight = measure.GetTextExtent("8");

    // B = A less the x title row (16) at the bottom and the y title column (16) at the left.
    // y labels -1, -0.5, 0, 0.5, 1: four characters at most.
    const CRect P = plot.GetPlotArea();
    // From the left: the title column of 16, four characters as wide as "8" for "-0.5", and a gap
    // of 4.
    EXPECT_EQ(P.left, 16 + 4 * eight.cx + 4);
    EXPECT_EQ(P.bottom, 300 - 16 - (eight.cy + 4) + 6);
    EXPECT_EQ(P.right, 400);
    EXPECT_EQ(P.top, 9);  // 9 marker units

    // Insets 400 / 40 = 10 and 300 / 40 = 7; the last x label "1" fits, so no pull.
    const CRect I = plot.GetInnerRect();
    // The insets are integer divisions by 40, so 300 / 40 = 7.5 is cut to 7.
    EXPECT_EQ(I.left - P.left, 10);
    EXPECT_EQ(P.right - I.right, 10);
    EXPECT_EQ(I.top - P.top, 7);
    EXPECT_EQ(P.bottom - I.bottom, 7);
    // The origin is the bottom left corner of the inner rectangle, where both range minimums map.
    // Device y grows downwards, so a value v lies at I.bottom - (v - yMin) * scale.
    EXPECT_EQ(plot.GetXOrigin(), I.left);
    EXPECT_EQ(plot.GetYOrigin(), I.bottom);
    // Pixels per unit: the inner width over the x range of 1, and below it the inner height over
    // the y range of 2, from -1 to 1.
    EXPECT_DOUBLE_EQ(plot.GetXScale(), (I.right - I.left) / 1.0);
    EXPECT_DOUBLE_EQ(plot.GetYScale(), (I.bottom - I.top) / 2.0);

    // The frame: around P, corner to corner.
    std::vector<std::vector<int>> frame;
    // Finds the first MoveTo to the top left corner that a LineTo follows, and collects the next
    // four end points. The bound k + 4 keeps the inner loop within the list. If nothing matches,
    // frame stays empty and the comparison fails.
    for (size_t k = 0; k + 4 < dc.calls.size(); ++k) {
        if (dc.calls[k].op == "MoveTo" && dc.calls[k].args == std::vector<int>{P.left, P.top} &&
            dc.calls[k + 1].op == "LineTo") {
            for (size_t j = k + 1; j <= k + 4; ++j) frame.push_back(dc.calls[j].args);
            break;
        }
    }
    // The order matters: down the left side, along the bottom, up the right side and back along
    // the top.
    EXPECT_EQ(frame, (std::vector<std::vector<int>>{
                         {P.left, P.bottom}, {P.right, P.bottom}, {P.right, P.top}, {P.left, P.top}}));

    // Ticks: 400 / 100 = 4 pixels from each edge inwards. x tick at 0.4:
    // (int)(I.left + 0.4 * scale + 0.5).
    const int px = static_cast<int>(I.left + 0.4 * plot.GetXScale() + 0.5);
    bool topTick = false, bottomTick = false;
    for (size_t k = 0; k + 1 < dc.calls.size(); ++k) {
        const auto& a = dc.calls[k];
        const auto& b = dc.calls[k + 1];
        if (a.op != "MoveTo" || b.op != "LineTo") continue;
        // LineTo leaves out its end pixel, so going from P.top to P.top + 4 colours four pixels.
        // The bottom tick starts one pixel above the frame line and also colours four, P.bottom -
        // 1 to P.bottom - 4.
        if (a.args == std::vector<int>{px, P.top} && b.args == std::vector<int>{px, P.top + 4})
            topTick = true;
        if (a.args == std::vector<int>{px, P.bottom - 1} && b.args == std::vector<int>{px, P.bottom - 5})
            bottomTick = true;
    }
    EXPECT_TRUE(topTick);
    EXPECT_TRUE(bottomTick);

    // Labels: "0.4" centred on its tick below the frame; "-0.5" centred in the band left of P.
    const int py = static_cast<int>(I.bottom - 0.5 * plot.GetYScale() + 0.5);  // y = -0.5
    bool xLabel = false, yLabel = false, xTitle = false, yTitle = false;
    for (const DrawCall& c : dc.calls) {
        // The text width is taken as three characters of the width of "8", not as the measured
        // width of "0.4". These flags are assigned rather than or-ed, so if a text were drawn
        // twice the last call would decide.
        if (c.op == "TextOut" && c.text == "0.4")
            xLabel = c.args[0] == px - 3 * eight.cx / 2 && c.args[1] == P.bottom + eight.cy / 6;
        // With P.left = 16 + 4 * cx + 4 the character width cancels out: (36 + 4 * cx - 4 * cx) /
        // 2 = 18. The label starts 2 pixels right of the title column and ends 2 pixels left of
        // the frame.
        if (c.op == "TextOut" && c.text == "-0.5")
            yLabel = c.args[0] == (P.left + 16 - 4 * eight.cx) / 2 && c.args[1] == py - eight.cy / 2;
        // The first four values are the rectangle, the bottom 16 rows from the frame's left edge
        // to the chart's right edge, so the title is centred under the plot area and not under the
        // whole chart.
        if (c.op == "DrawText" && c.text == "time [s]")
            xTitle =
                c.args ==
                std::vector<int>{
                    P.left, 300 - 16, 400, 300, static_cast<int>(DT_CENTER | DT_VCENTER | DT_SINGLELINE), 16};
        // The style 900 shows that the turned font was selected when the text went out; x = 0 is
        // the chart's left edge.
        if (c.op == "TextOut" && c.text == "Amplitude [V]") yTitle = c.args[0] == 0 && c.style == 900;
    }
    EXPECT_TRUE(xLabel);
    EXPECT_TRUE(yLabel);
    EXPECT_TRUE(xTitle);
    EXPECT_TRUE(yTitle);

    // Plain curve, automatic range: one Polyline of the series, no LineTo.
    const auto series = dc.CallsWithPen(kSeries);
    ASSERT_FALSE(series.empty());
    size_t polylines = 0, lines = 0;
    for (const DrawCall& c : series) {
        polylines += c.op == "Polyline";
        lines += c.op == "LineTo";
    }
    EXPECT_EQ(polylines, 1u);
    EXPECT_EQ(lines, 0u);
}

// The chart area starts at (20, 30) instead of the origin, so a position that forgets A.left or
// A.top shows up. The size is again 400 by 300, which gives the same title height of 16.
TEST(PlotLayout, YTitleIsCentredBetweenTheTopAndTheXTitle) {
    RecordingDC dc;
    CPlot plot(&dc, CRect(20, 30, 420, 330));
    Sine s(11);
    plot.AddSeries(11, s.x.data(), s.y.data(), PLOT_LINE, kSeries, PDT_DOUBLE, PDT_DOUBLE, 1, 1, nullptr,
                   nullptr);
    plot.SetTitles("x", "Amplitude [V]");
    ASSERT_TRUE(plot.Draw());
    CFont title;
    LOGFONT lf;
    lf.lfHeight = 16;
    // Escapement counts tenths of a degree, so 900 is a quarter turn and the text runs upwards.
    lf.lfEscapement = 900;
    lf.lfPitchAndFamily = FF_SWISS;
    std::strcpy(lf.lfFaceName, "Swiss");
    title.CreateFontIndirect(&lf);
    RecordingDC measure;
    measure.SelectObject(&title);
    const int w = measure.GetTextExtent("Amplitude [V]").cx;
    bool found = false;
    for (const DrawCall& c : dc.calls) {
        if (c.op == "TextOut" && c.text == "Amplitude [V]") {
            found = true;
            EXPECT_EQ(c.args[0], 20);                         // A.left
            // The text starts at its lower end and runs up by w. Here the start is (w + 314 + 30)
            // / 2 = w / 2 + 172, which puts the middle at 172, halfway between 30 and 314.
            EXPECT_EQ(c.args[1], (w + (330 - 16) + 30) / 2);  // (w + B.bottom + A.top) / 2
        }
    }
    // Without this check a title that was never drawn would pass, as the loop would compare
    // nothing.
    EXPECT_TRUE(found);
}

// Shows the layout with no title row or column, and the inner rectangle shrinking when the last x
// label is too wide for the right inset.
TEST(PlotLayout, WithoutTitlesAndWithAWideLastLabel) {
    RecordingDC dc;
    const CRect A(0, 0, 400, 300);
    CPlot plot(&dc, A);
    const double y[] = {0, 1, 2, 3};
    const double x[] = {0, 300, 600, 1000};
    plot.AddSeries(4, x, y, PLOT_LINE, kSeries, PDT_DOUBLE, PDT_DOUBLE, 1, 1, nullptr, nullptr);
    ASSERT_TRUE(plot.Draw());
    CFont label;
    LOGFONT lf;
    lf.lfHeight = 13;
    lf.lfPitchAndFamily = FF_SWISS;
    std::strcpy(lf.lfFaceName, "Swiss");
    label.CreateFontIndirect(&lf);
    RecordingDC measure;
    measure.SelectObject(&label);
    const CSize e8 = measure.GetTextExtent("8");
    const int w1000 = measure.GetTextExtent("1000").cx;

    const CRect P = plot.GetPlotArea();
    // y labels 0, 1, 2, 3 (range 3, step 1): one character.
    EXPECT_EQ(P.left, 1 * e8.cx + 4);
    EXPECT_EQ(P.bottom, 300 - (e8.cy + 4) + 6);
    // The last x tick, 1000, sits on the inner right edge: its label reaches w / 2 beyond it,
    // more than the inset of 10 leaves, so the inner rectangle gives up the difference.
    const int insetRight = 10;
    const int over = insetRight - w1000 / 2 - 1;
    // Makes sure the pull really happens. If "1000" were 28 pixels wide, over would be 10 - 14 - 1
    // = -5 and the inner edge would lie 15 pixels left of P.right. With a label narrow enough to
    // fit, the next check would not apply.
    ASSERT_LT(over, 0);
    EXPECT_EQ(plot.GetInnerRect().right, P.right - insetRight + over);
}

// The scale follows the chart's width, and the marker unit is its integer part. At 5000 pixels the
// unit is 2, so marker shapes double their reach.
TEST(PlotLayout, WideChartsScaleTextAndMarkers) {
    RecordingDC dc;
    CPlot plot(&dc, CRect(0, 0, 5000, 1000));
    const double y[] = {1, 2, 3};
    plot.AddSeries(3, nullptr, y, PLOT_CIRCLE, kSeries, PDT_INDEX, PDT_DOUBLE, 1, 1, nullptr, nullptr);
    ASSERT_TRUE(plot.Draw());
    // 1 + 0.02 % of 5000.
    EXPECT_DOUBLE_EQ(plot.GetTextScale(), 2.0);
    EXPECT_EQ(plot.GetMarkerUnit(), 2);
    size_t circles = 0;
    for (const DrawCall& c : dc.CallsWithPen(kSeries)) {
        if (c.op != "Ellipse") continue;
        ++circles;
        // With u = 2 the box runs from x - 4 to x + 5, which is 9. A chart with unit 1 gives 5.
        EXPECT_EQ(c.args[2] - c.args[0], 9);  // x - 2u .. x + 2u + 1
        EXPECT_EQ(c.args[3] - c.args[1], 9);
    }
    // One circle for each point, and a guard against the loop finding none.
    EXPECT_EQ(circles, 3u);
    EXPECT_EQ(dc.calls.front().op, "Pen");
}

// When no room is left for the inner rectangle, Draw returns false, and neither the series nor the
// marker leaves a trace.
TEST(PlotLayout, TooSmallDrawsNothing) {
    RecordingDC dc;
    // Label room 25 or so leaves the inner rectangle 30 - 25 pixels wide.
    CPlot plot(&dc, CRect(0, 0, 30, 30));
    const double y[] = {1, 2, 3};
    plot.AddSeries(3, nullptr, y, PLOT_LINE, kSeries, PDT_INDEX, PDT_DOUBLE, 1, 1, nullptr, nullptr);
    plot.AddMarker(1, 2, MARK_BOX, RGB(1, 1, 1));
    EXPECT_FALSE(plot.Draw());
    // Pens and fonts may still be created before the lack of room is known, so these two
    // operations are allowed and any other is reported by name.
    for (const DrawCall& c : dc.calls) EXPECT_TRUE(c.op == "Pen" || c.op == "Font") << "drew " << c.op;
}

// With m_grid set, a tick value gives one line across the whole plot area in place of the two
// short marks at opposite edges.
TEST(PlotLayout, GridTurnsTickPairsIntoDottedLinesAcrossThePlotArea) {
    RecordingDC dc;
    CPlot plot(&dc, CRect(0, 0, 400, 300));
    Sine s(21);
    plot.AddSeries(21, s.x.data(), s.y.data(), PLOT_LINE, kSeries, PDT_DOUBLE, PDT_DOUBLE, 1, 1, nullptr,
                   nullptr);
    plot.m_grid = true;
    ASSERT_TRUE(plot.Draw());
    const CRect P = plot.GetPlotArea();
    const CRect I = plot.GetInnerRect();
    bool gridPen = false;
    for (const DrawCall& c : dc.calls)
        if (c.op == "Pen" && c.style == PS_DOT && c.color == RGB(0xC0, 0xC0, 0xC0)) gridPen = true;
    EXPECT_TRUE(gridPen);
    // x tick at 0.6 and y tick at 0: lines from edge to edge.
    const int px = static_cast<int>(I.left + 0.6 * plot.GetXScale() + 0.5);
    // y = 0 is 1.0 above the minimum of -1, so it lies one full unit of the y scale above the
    // bottom.
    const int py = static_cast<int>(I.bottom - 1.0 * plot.GetYScale() + 0.5);
    bool vertical = false, horizontal = false;
    for (size_t k = 0; k + 1 < dc.calls.size(); ++k) {
        const auto& a = dc.calls[k];
        const auto& b = dc.calls[k + 1];
        if (a.op != "MoveTo" || b.op != "LineTo") continue;
        // The lines run to the edges of the plot area P, not just of the inner rectangle I,
        // although the tick position itself is computed from I.
        if (a.args == std::vector<int>{px, P.top} && b.args == std::vector<int>{px, P.bottom})
            vertical = true;
        if (a.args == std::vector<int>{P.left, py} && b.args == std::vector<int>{P.right, py})
            horizontal = true;
    }
    EXPECT_TRUE(vertical);
    EXPECT_TRUE(horizontal);
}

TEST(PlotMarkers, OnTheRangeEdgeDrawnAHairBeyondSkipped) {
    RecordingDC dc;
    CPlot plot(&dc, CRect(0, 0, 400, 300));
    const double y[] = {0, 10};
    plot.AddSeries(2, nullptr, y, PLOT_LINE, kSeries, PDT_INDEX, PDT_DOUBLE, 1, 1, nullptr, nullptr);
    // Set after AddSeries, which would otherwise turn the fixed range off again.
    plot.SetRange(0, 10, 0, 10);
    const COLORREF onEdge = RGB(1, 0, 0), beyond = RGB(2, 0, 0), lines = RGB(3, 0, 0), pixel = RGB(4, 0, 0);
    plot.AddMarker(10, 5, MARK_BOX, onEdge);
    // 1e-9 is far above the spacing of doubles near 10, so this is a distinct value that still
    // rounds to the edge's pixel. The test for being inside must therefore compare world values,
    // not pixels.
    plot.AddMarker(10 + 1e-9, 5, MARK_BOX, beyond);
    plot.AddMarker(4, 6, MARK_VLINE | MARK_HLINE | MARK_BOX, lines);
    ASSERT_TRUE(plot.Draw());
    // The conversions need the transform of a finished drawing, so the pixel marker can only be
    // placed after the first Draw. The second Draw appends to the same record, so the earlier
    // markers appear twice; the checks below use minimum sizes and look at the first pass.
    plot.AddPixelMarker(plot.WorldToDeviceX(5), plot.WorldToDeviceY(5), MARK_BOX, pixel);
    ASSERT_TRUE(plot.Draw());
    const CRect P = plot.GetPlotArea();

    const int ex = plot.WorldToDeviceX(10), ey = plot.WorldToDeviceY(5);
    const auto box = dc.CallsWithPen(onEdge);
    ASSERT_GE(box.size(), 5u);
    // One MoveTo and four LineTo calls go round a square that reaches 3 pixels from the centre at
    // marker unit 1.
    EXPECT_EQ(box[0].args, (std::vector<int>{ex - 3, ey - 3}));
    EXPECT_EQ(box[1].args, (std::vector<int>{ex + 3, ey - 3}));
    EXPECT_EQ(box[2].args, (std::vector<int>{ex + 3, ey + 3}));
    EXPECT_EQ(box[3].args, (std::vector<int>{ex - 3, ey + 3}));
    EXPECT_EQ(box[4].args, (std::vector<int>{ex - 3, ey - 3}));
    EXPECT_TRUE(dc.CallsWithPen(beyond).empty());

    // Box, then vertical line bottom to top, then horizontal line left to right.
    const auto all = dc.CallsWithPen(lines);
    ASSERT_GE(all.size(), 9u);
    const int lx = plot.WorldToDeviceX(4), ly = plot.WorldToDeviceY(6);
    // Entries 0 to 4 are the box, so the vertical line starts at 5 and the horizontal one at 7.
    // Both span the plot area.
    EXPECT_EQ(all[5].args, (std::vector<int>{lx, P.bottom}));
    EXPECT_EQ(all[6].args, (std::vector<int>{lx, P.top}));
    EXPECT_EQ(all[7].args, (std::vector<int>{P.left, ly}));
    EXPECT_EQ(all[8].args, (std::vector<int>{P.right, ly}));

    // A pixel marker is converted with the drawing's transform and lands where it was put.
    const auto pix = dc.CallsWithPen(pixel);
    ASSERT_FALSE(pix.empty());
    EXPECT_EQ(pix[0].args, (std::vector<int>{plot.WorldToDeviceX(5) - 3, plot.WorldToDeviceY(5) - 3}));
}

// Checks how bars widen the x range, how wide they are, and that a bar without height still leaves
// a visible line.
TEST(PlotSeriesPaths, BarsAtTheBottomOfTheRangeAreFlatLines) {
    RecordingDC dc;
    CPlot plot(&dc, CRect(0, 0, 400, 300));
    const double x[] = {1, 2, 3};
    const double y[] = {0, 5, 3};
    plot.AddSeries(3, x, y, PLOT_BARS, kSeries, PDT_DOUBLE, PDT_DOUBLE, 1, 1, nullptr, nullptr);
    ASSERT_TRUE(plot.Draw());
    // The bars widen x: 1 - 2/20 = 0.9, then 3 + (3 - 0.9)/20 = 3.105, before the ticks.
    EXPECT_LE(plot.m_xMin, 0.9);
    EXPECT_GE(plot.m_xMax, 3.105);
    // The first point has to lie exactly on the bottom of the range, or it would not be the flat
    // case.
    ASSERT_EQ(plot.m_yMin, 0);
    // Half a bar is 0.35 of the share of the range width that falls to one of the three points. If
    // the range were 300 pixels wide, hw would be 300 * 0.35 / 3 = 35, so a bar takes 70 of every
    // 100 pixels.
    const int hw = static_cast<int>(
        (plot.WorldToDeviceX(plot.m_xMax) - plot.WorldToDeviceX(plot.m_xMin)) * 0.35 / 3 + 0.5);
    const int yBase = plot.WorldToDeviceY(0);
    const auto calls = dc.CallsWithPen(kSeries);
    std::vector<DrawCall> drawn;
    // Drops MoveTo and other calls, which leaves one entry for each point, in point order.
    for (const DrawCall& c : calls)
        if (c.op == "LineTo" || c.op == "Rectangle") drawn.push_back(c);
    ASSERT_EQ(drawn.size(), 3u);
    const int p1 = plot.WorldToDeviceX(1), p2 = plot.WorldToDeviceX(2);
    EXPECT_EQ(drawn[0].op, "LineTo");  // point at y min: a flat line 2 hw long
    EXPECT_EQ(drawn[0].args, (std::vector<int>{p1 + hw, yBase}));
    EXPECT_EQ(drawn[1].op, "Rectangle");
    // The rectangle is given from the base up: yBase comes second and the bar's value last.
    EXPECT_EQ(drawn[1].args, (std::vector<int>{p2 - hw, yBase, p2 + hw, plot.WorldToDeviceY(5)}));
}

// Three series share the same data and differ in style and colour, so differences between their
// calls come from the style flags alone.
TEST(PlotSeriesPaths, StylesChooseThePath) {
    RecordingDC dc;
    CPlot plot(&dc, CRect(0, 0, 400, 300));
    const double y[] = {1, 3, 2, 5, 4};
    const COLORREF joined = RGB(1, 0, 1), marks = RGB(2, 0, 2), drop = RGB(3, 0, 3);
    plot.AddSeries(5, nullptr, y, PLOT_LINE | PLOT_CIRCLE, joined, PDT_INDEX, PDT_DOUBLE, 1, 1, nullptr,
                   nullptr);
    plot.AddSeries(5, nullptr, y, PLOT_TOP_MARK | PLOT_SQUARE, marks, PDT_INDEX, PDT_DOUBLE, 1, 1, nullptr,
                   nullptr);
    plot.AddSeries(5, nullptr, y, PLOT_BOTTOM_MARK | PLOT_DROP_LINE | PLOT_TRIANGLE_UP, drop, PDT_INDEX,
                   PDT_DOUBLE, 1, 1, nullptr, nullptr);
    ASSERT_TRUE(plot.Draw());
    const CRect P = plot.GetPlotArea();

    auto count = [](const std::vector<DrawCall>& calls, const char* op) {
        size_t n = 0;
        for (const DrawCall& c : calls) n += c.op == op;
        return n;
    };
    const auto a = dc.CallsWithPen(joined);
    EXPECT_EQ(count(a, "Polyline"), 0u);  // per point, not the fast path
    // Five points have only four gaps, yet five LineTo calls are expected: the path issues one for
    // each point, the first included.
    EXPECT_EQ(count(a, "LineTo"), 5u);
    EXPECT_EQ(count(a, "Ellipse"), 5u);

    const auto b = dc.CallsWithPen(marks);
    EXPECT_EQ(count(b, "LineTo"), 0u);  // edge marks join nothing
    ASSERT_EQ(count(b, "Rectangle"), 5u);
    for (const DrawCall& c : b) {
        if (c.op == "Rectangle") {
            // The square reaches one pixel above its centre, so its top is P.top - 1 whatever the
            // point's y value is.
            EXPECT_EQ(c.args[1], P.top - 1);  // square u = 1 on the top edge
        }
    }

    const auto c3 = dc.CallsWithPen(drop);
    EXPECT_EQ(count(c3, "Polygon"), 5u);
    for (const DrawCall& c : c3) {
        if (c.op == "Polygon") {
            // Apex on the bottom edge, base 3d = 9 below: 7 wide, 10 high.
            EXPECT_EQ(c.points[1].y, P.bottom);
            EXPECT_EQ(c.points[0].y, P.bottom + 9);
            EXPECT_EQ(c.points[0].x - c.points[2].x, 6);
        }
    }
    // The triangles are polygons and add no LineTo, so this counts the drop lines alone.
    EXPECT_EQ(count(c3, "LineTo"), 5u);  // the drop lines, bottom to top
}

TEST(PlotSeriesPaths, MarkerShapes) {
    RecordingDC dc;
    CPlot plot(&dc, CRect(0, 0, 400, 300));
    const double y[] = {1, 2};
    plot.AddSeries(2, nullptr, y, PLOT_LINE, kSeries, PDT_INDEX, PDT_DOUBLE, 1, 1, nullptr, nullptr);
    ASSERT_TRUE(plot.Draw());  // sets the marker unit: 1
    // Forgets the chart's own calls, so the indices below start at the first marker shape.
    dc.calls.clear();
    // One call with all six flags shows the fixed order of the shapes.
    plot.DrawMarker(
        &dc, 50, 60,
        PLOT_CIRCLE | PLOT_SQUARE | PLOT_DIAMOND | PLOT_CROSS | PLOT_TRIANGLE_UP | PLOT_TRIANGLE_DOWN);
    std::vector<std::string> ops;
    for (const DrawCall& c : dc.calls) ops.push_back(c.op);
    // In order: circle, square, diamond, cross with its two strokes, triangle up, triangle down. A
    // MoveTo follows each Polygon, which is why the calls outnumber the shapes.
    EXPECT_EQ(ops, (std::vector<std::string>{"Ellipse", "Rectangle", "Polygon", "MoveTo", "MoveTo", "LineTo",
                                             "MoveTo", "LineTo", "Polygon", "MoveTo", "Polygon", "MoveTo"}));
    EXPECT_EQ(dc.calls[0].args, (std::vector<int>{48, 58, 53, 63}));
    EXPECT_EQ(dc.calls[1].args, (std::vector<int>{49, 59, 52, 62}));
    EXPECT_EQ(dc.calls[2].points.size(), 4u);
    EXPECT_EQ(dc.calls[2].points[0].x, 47);
    EXPECT_EQ(dc.calls[5].args, (std::vector<int>{53, 63}));
    EXPECT_EQ(dc.calls[7].args, (std::vector<int>{53, 57}));
    // The triangle pointing down has its base 9 pixels above the point, mirroring the base 9 below
    // for the one pointing up.
    EXPECT_EQ(dc.calls[10].points[0].y, 60 - 9);
}

// Fills the chart to its limit of twenty series, each with its own pen colour, and expects one
// Polyline for each.
TEST(PlotSeriesPaths, TwentySeriesAllDrawn) {
    RecordingDC dc;
    CPlot plot(&dc, CRect(0, 0, 400, 300));
    // The outer vector gets its full size first, so the data pointers handed to the plot stay
    // valid until Draw.
    std::vector<std::vector<double>> data(20);
    for (int s = 0; s < 20; ++s) {
        data[s] = {double(s), double(s + 1), double(s * 2)};
        plot.AddSeries(3, nullptr, data[s].data(), PLOT_LINE, RGB(s + 1, 100, 0), PDT_INDEX, PDT_DOUBLE, 1, 1,
                       nullptr, nullptr);
    }
    ASSERT_TRUE(plot.Draw());
    EXPECT_EQ(dc.Count("Polyline"), 20u);
    for (int s = 0; s < 20; ++s) EXPECT_FALSE(dc.CallsWithPen(RGB(s + 1, 100, 0)).empty()) << s;
}

// The visible segments a call list draws: every LineTo from the pen's position.
std::vector<std::vector<int>> Segments(const std::vector<DrawCall>& calls) {
    std::vector<std::vector<int>> out;
    // Follows the pen through the list. Calls other than MoveTo and LineTo are passed over, so a
    // Polyline would go unnoticed here.
    int x = 0, y = 0;
    for (const DrawCall& c : calls) {
        if (c.op == "MoveTo") {
            x = c.args[0];
            y = c.args[1];
        } else if (c.op == "LineTo") {
            // LineTo also moves the pen, so a chain of LineTo calls yields joined segments.
            out.push_back({x, y, c.args[0], c.args[1]});
            x = c.args[0];
            y = c.args[1];
        }
    }
    return out;
}

// Compares the segments drawn with a fixed range against crossings worked out in world
// coordinates.
TEST(PlotClipping, SegmentsAreCutAtTheRangeEdges) {
    struct Case {
        const char* name;
        std::vector<double> x, y;
        // Each entry is x and y of the start, then of the end.
        std::vector<std::vector<double>> visible;  // world segments
    };
    // Range 0..10 both ways; crossings worked out from the straight line through the points.
    const std::vector<Case> cases = {
        {"horizontal, leaving", {5, 15}, {5, 5}, {{5, 5, 10, 5}}},
        {"horizontal, through", {-5, 15}, {5, 5}, {{0, 5, 10, 5}}},
        {"vertical, entering", {5, 5}, {-5, 5}, {{5, 0, 5, 5}}},
        {"vertical, leaving at the top", {5, 5}, {5, 20}, {{5, 5, 5, 10}}},
        {"outside, no crossing", {12, 15}, {12, 20}, {}},
        {"through the corner", {-1, 1}, {1, -1}, {{0, 0, 0, 0}}},  // zero length
        {"sloped, through", {-5, 15}, {-5, 15}, {{0, 0, 10, 10}}},
        {"sloped, entering at x min", {-2, 4}, {4, 7}, {{0, 5, 4, 7}}},
        {"repeated point", {5, 5, 8}, {5, 5, 8}, {{5, 5, 8, 8}}},
        {"inside", {1, 2, 3}, {1, 4, 9}, {{1, 1, 2, 4}, {2, 4, 3, 9}}},
    };
    for (const Case& c : cases) {
        RecordingDC dc;
        CPlot plot(&dc, CRect(0, 0, 400, 300));
        const int n = static_cast<int>(c.x.size());
        plot.AddSeries(n, c.x.data(), c.y.data(), PLOT_LINE, kSeries, PDT_DOUBLE, PDT_DOUBLE, 1, 1, nullptr,
                       nullptr);
        plot.SetRange(0, 10, 0, 10);
        ASSERT_TRUE(plot.Draw()) << c.name;
        // The fixed range must not have been extended to a tick, because the expected cuts are at
        // exactly 10.
        ASSERT_EQ(plot.m_xMax, 10) << c.name;
        std::vector<std::vector<int>> expected;
        for (const auto& v : c.visible)
            expected.push_back({plot.WorldToDeviceX(v[0]), plot.WorldToDeviceY(v[1]),
                                plot.WorldToDeviceX(v[2]), plot.WorldToDeviceY(v[3])});
        // Compares number, order and direction of the segments; an empty expectation means not a
        // single LineTo.
        EXPECT_EQ(Segments(dc.CallsWithPen(kSeries)), expected) << c.name;
    }
}

// Points 1, 5 and 10 are kept and 12 and -3 dropped. The last point sits on the corner of the
// range, so both upper edges count as inside.
TEST(PlotClipping, PointsWithoutLinesDrawOnlyInside) {
    RecordingDC dc;
    CPlot plot(&dc, CRect(0, 0, 400, 300));
    const double x[] = {1, 12, 5, -3, 10};
    const double y[] = {1, 5, 5, 5, 10};
    plot.AddSeries(5, x, y, PLOT_SQUARE, kSeries, PDT_DOUBLE, PDT_DOUBLE, 1, 1, nullptr, nullptr);
    plot.SetRange(0, 10, 0, 10);
    ASSERT_TRUE(plot.Draw());
    std::vector<int> centres;
    // A square starts one pixel left of its centre, so adding 1 gives the centre back.
    for (const DrawCall& c : dc.CallsWithPen(kSeries))
        if (c.op == "Rectangle") centres.push_back(c.args[0] + 1);
    EXPECT_EQ(centres,
              (std::vector<int>{plot.WorldToDeviceX(1), plot.WorldToDeviceX(5), plot.WorldToDeviceX(10)}));
}

// Draws on a real image, so both the recorded clip calls and the resulting pixels can be checked.
TEST(PlotClipping, ClipToPlotUsesARegionAndRestoresTheClipBox) {
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    RecordingDC dc(&image);
    // Logical (100, 50) becomes device (0, 0), so the chart's area covers the 400 by 300 image
    // exactly.
    dc.SetWindowOrg(100, 50);  // as on an off-screen surface of part of a window
    CPlot plot(&dc, CRect(100, 50, 500, 350));
    const double y[] = {-50, 50, -50, 50};
    plot.AddSeries(4, nullptr, y, PLOT_LINE, kSeries, PDT_INDEX, PDT_DOUBLE, 1, 1, nullptr, nullptr);
    plot.SetRange(0, 3, -1, 1);
    plot.m_clipToPlot = true;
    ASSERT_TRUE(plot.Draw());
    // SetRange had turned this on; with m_clipToPlot set it is expected to be off once Draw
    // returns.
    EXPECT_FALSE(plot.m_manualRange);
    std::vector<DrawCall> clips;
    for (const DrawCall& c : dc.calls)
        if (c.op == "Clip") clips.push_back(c);
    // The first clip limits the drawing to the plot area, the second opens the whole image again.
    ASSERT_EQ(clips.size(), 2u);
    CRect P = plot.GetPlotArea();
    dc.LPtoDP(&P);  // regions are device coordinates
    EXPECT_EQ(clips[0].args, (std::vector<int>{P.left, P.top, P.right, P.bottom}));
    EXPECT_EQ(clips[1].args, (std::vector<int>{0, 0, 400, 300}));
    RECT box;
    dc.GetClipBox(&box);
    // Read back in logical coordinates, so the window origin is added again: (0, 0) is (100, 50).
    EXPECT_EQ(CRect(box), CRect(100, 50, 500, 350));
    // The series ran far outside the range; its pixels stay inside the plot area.
    const QRgb blue = qRgb(10, 20, 200);
    int inside = 0;
    for (int yy = 0; yy < 300; ++yy)
        for (int xx = 0; xx < 400; ++xx)
            if (image.pixel(xx, yy) == blue) {
                // P was converted to device coordinates above, which is what image pixels are.
                // PtInRect leaves out the right and bottom edges.
                EXPECT_TRUE(P.PtInRect(POINT{xx, yy})) << xx << "," << yy;
                ++inside;
            }
    // A chart without any curve would pass the loop above, so a fair number of pixels is required.
    EXPECT_GT(inside, 100);
}

}  // namespace
