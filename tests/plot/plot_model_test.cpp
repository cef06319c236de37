// Pins down the chart model: element readers for every type code, series and marker limits,
// ranges, zoom, titles and the text scale setting.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "plot/plot.h"
#include "recording_dc.h"

namespace {

// Most of these tests set up a CPlot and read its state back without drawing; those that need a
// computed range or a transform call Draw first. They cover how elements are read and transformed,
// what happens when series or markers exceed their limits, and which calls switch between a fixed
// and an automatic range. That switch, m_manualRange, links several tests: SetRange and zooming
// turn it on, while an accepted series turns it off. The order of calls therefore decides the
// result.
const RECT kArea{0, 0, 400, 300};

// Element 0 is 0 in every array and only elements 1 and 2 are read, so a reader with the wrong
// element size lands on the wrong bytes and fails.
TEST(PlotReaders, EveryTypeCodeReadsItsElementType) {
    RecordingDC dc;
    CPlot plot(&dc, kArea);
    const float f[] = {0.0f, 1.5f, -2.25f};
    const double d[] = {0.0, 1e300, -3.5};
    const std::int8_t c[] = {0, -128, 127};
    const std::uint8_t uc[] = {0, 255, 7};
    const std::int16_t s[] = {0, -32768, 32767};
    const std::uint16_t us[] = {0, 65535, 1};
    // This array and the next also serve PDT_LONG and PDT_ULONG, so those codes mean 32 bits even
    // on platforms where long has 64.
    const std::int32_t i[] = {0, std::numeric_limits<std::int32_t>::min(), -1};
    const std::uint32_t ui[] = {0, 0xFFFFFFFFu, 0x80000000u};
    struct Case {
        int type;
        const void* data;
        double expected1;  // element 1
        double expected2;  // element 2
    };
    const Case cases[] = {
        {PDT_FLOAT, f, 1.5, -2.25},
        {PDT_DOUBLE, d, 1e300, -3.5},
        {PDT_DOUBLE2, d, 1e300, -3.5},
        {PDT_CHAR, c, -128, 127},
        {PDT_UCHAR, uc, 255, 7},
        {PDT_SHORT, s, -32768, 32767},
        {PDT_USHORT, us, 65535, 1},
        {PDT_INT, i, -2147483648.0, -1},
        {PDT_UINT, ui, 4294967295.0, 2147483648.0},  // above 2^31 stays positive
        {PDT_LONG, i, -2147483648.0, -1},
        {PDT_ULONG, ui, 4294967295.0, 2147483648.0},
        {PDT_INDEX, nullptr, 1, 2},  // the index itself; the pointer is never read
        {PDT_INDEX2, nullptr, 1, 2},
        {-1, uc, 255, 7},  // out of range: unsigned bytes
        {13, uc, 255, 7},
    };
    for (const Case& k : cases) {
        PlotReader reader = plot.GetReader(k.type);
        EXPECT_EQ(reader(k.data, 1), k.expected1) << "type " << k.type;
        EXPECT_EQ(reader(k.data, 2), k.expected2) << "type " << k.type;
    }
    // The same 32 bits as signed: -1.
    EXPECT_EQ(plot.GetReader(PDT_INT)(ui, 1), -1.0);
}

// A transform that changes every value except zero, so the results show whether it was applied.
double Twice(double v) { return 2 * v; }

// Compares a series with computed x values to one that reads both coordinates from arrays, with
// strides and transforms in play.
TEST(PlotPoints, StridesTransformsAndUniformX) {
    RecordingDC dc;
    CPlot plot(&dc, kArea);
    const double y[] = {1, 2, 3, 4, 5, 6, 7, 8};
    const short x[] = {10, 11, 12, 13, 14, 15, 16, 17};
    // The two strides are for x and y in that order, so x advances by 2 * 0.5 for each point while
    // y is read element by element.
    plot.AddSeriesUniform(4, 10.0, 0.5, y, PLOT_LINE, 0, PDT_DOUBLE, 2, 1, &Twice, nullptr);
    plot.AddSeries(4, x, y, PLOT_LINE, 0, PDT_SHORT, PDT_DOUBLE, 2, 2, &Twice, &Twice);
    // Uniform: x start + stride * step * i = 10 + 2 * 0.5 * 3; the x transform is not applied.
    EXPECT_EQ(plot.GetX(0, 3), 13.0);
    EXPECT_EQ(plot.GetY(0, 3), 4.0);
    // Arrays: element stride * i, through the transforms: x[6] = 16 doubled, y[6] = 7 doubled.
    EXPECT_EQ(plot.GetX(1, 3), 32.0);
    EXPECT_EQ(plot.GetY(1, 3), 14.0);
    const PlotSeries& s = plot.GetSeries(0);
    EXPECT_EQ(s.xData, nullptr);
    EXPECT_EQ(s.penWidth, 1);
    // A series that reads x from an array still holds the defaults for a uniform x, start 0 and
    // step 1.
    EXPECT_EQ(plot.GetSeries(1).xStart, 0.0);
    EXPECT_EQ(plot.GetSeries(1).xStep, 1.0);
}

TEST(PlotModel, TwentySeriesAndTenMarkersAtMost) {
    RecordingDC dc;
    CPlot plot(&dc, kArea);
    const double y[] = {1, 2};
    for (int k = 0; k < 20; ++k)
        plot.AddSeries(2, nullptr, y, PLOT_LINE, RGB(k, 0, 0), PDT_INDEX, PDT_DOUBLE, 1, 1, nullptr, nullptr);
    // Comes after the twenty series, because each accepted one turns the fixed range off.
    plot.SetRange(0, 1, 0, 1);
    ASSERT_TRUE(plot.m_manualRange);
    plot.AddSeries(2, nullptr, y, PLOT_BARS, RGB(99, 0, 0), PDT_INDEX, PDT_DOUBLE, 1, 1, nullptr, nullptr);
    EXPECT_EQ(plot.GetSeriesCount(), 20);
    EXPECT_TRUE(plot.m_manualRange);  // the ignored 21st series changed nothing
    // The last slot keeps its own colour, so the ignored series did not overwrite it either.
    EXPECT_EQ(plot.GetSeries(19).color, RGB(19, 0, 0));

    // AddMarker returns 0 when the marker was stored and 1 when the list is full. World and pixel
    // markers share the ten places.
    for (int k = 0; k < 10; ++k) EXPECT_EQ(plot.AddMarker(k, k, MARK_BOX, 0), 0);
    EXPECT_EQ(plot.AddMarker(1, 1, MARK_BOX, 0), 1);
    EXPECT_EQ(plot.AddPixelMarker(1, 1, MARK_BOX, 0), 1);
    EXPECT_EQ(plot.GetMarkerCount(), 10);
}

// Kind 0 marks world coordinates and kind 1 pixels. A pixel marker keeps the position it was
// given, so it can be added before any drawing.
TEST(PlotModel, MarkerKinds) {
    RecordingDC dc;
    CPlot plot(&dc, kArea);
    plot.AddMarker(1.5, -2.5, MARK_VLINE | MARK_HLINE, RGB(1, 2, 3));
    plot.AddPixelMarker(120, 80, MARK_BOX, RGB(4, 5, 6));
    EXPECT_EQ(plot.GetMarker(0).kind, 0);
    EXPECT_EQ(plot.GetMarker(0).x, 1.5);
    EXPECT_EQ(plot.GetMarker(0).flags, MARK_VLINE | MARK_HLINE);
    EXPECT_EQ(plot.GetMarker(1).kind, 1);
    EXPECT_EQ(plot.GetMarker(1).y, 80.0);
    EXPECT_EQ(plot.GetMarker(1).color, RGB(4, 5, 6));
}

TEST(PlotModel, SetRangeOrdersAndTurnsManualOnOnlyForNonEmptyRanges) {
    RecordingDC dc;
    CPlot plot(&dc, kArea);
    // The x pair is put in order and both pairs are stored, but the y range is empty, so the
    // switch to a fixed range does not happen.
    plot.SetRange(5, 1, 3, 3);
    EXPECT_EQ(plot.m_xMin, 1);
    EXPECT_EQ(plot.m_xMax, 5);
    EXPECT_EQ(plot.m_yMin, 3);
    EXPECT_EQ(plot.m_yMax, 3);
    EXPECT_FALSE(plot.m_manualRange);  // left as it was
    plot.SetRange(4, -4, 2, -2);
    EXPECT_TRUE(plot.m_manualRange);
    EXPECT_EQ(plot.m_xMin, -4);
    EXPECT_EQ(plot.m_yMax, 2);
    plot.SetRange(5, 1, 3, 3);
    EXPECT_TRUE(plot.m_manualRange);  // still as it was
}

// A new series discards the fixed range, so Draw computes the range from the data, 100 to 300.
TEST(PlotModel, AddingASeriesAfterSetRangeAutoscalesAgain) {
    RecordingDC dc;
    CPlot plot(&dc, kArea);
    const double y[] = {100, 300};
    plot.SetRange(0, 1, 0, 1);
    plot.AddSeries(2, nullptr, y, PLOT_LINE, 0, PDT_INDEX, PDT_DOUBLE, 1, 1, nullptr, nullptr);
    EXPECT_FALSE(plot.m_manualRange);
    ASSERT_TRUE(plot.Draw());
    EXPECT_LE(plot.m_yMin, 100);
    EXPECT_GE(plot.m_yMax, 300);
    EXPECT_GT(plot.m_yMin, 0);  // autoscaled to the data, not the range set before
}

// Both limits, 0.5 and 500, are refused, and a refused value leaves the current setting alone.
TEST(PlotModel, SetTextScaleAcceptsOnlyTheOpenInterval) {
    RecordingDC dc;
    CPlot plot(&dc, kArea);
    plot.SetTextScale(0.5);
    EXPECT_EQ(plot.m_userTextScale, 1.0);
    plot.SetTextScale(500);
    EXPECT_EQ(plot.m_userTextScale, 1.0);
    plot.SetTextScale(0.51);
    EXPECT_EQ(plot.m_userTextScale, 0.51);
    plot.SetTextScale(499.9);
    EXPECT_EQ(plot.m_userTextScale, 499.9);
}

TEST(PlotModel, ZoomToPixelsUsesTheLastDrawing) {
    RecordingDC dc;
    CPlot plot(&dc, kArea);
    const double y[] = {0, 10};
    plot.AddSeries(2, nullptr, y, PLOT_LINE, 0, PDT_INDEX, PDT_DOUBLE, 1, 1, nullptr, nullptr);
    // Without a drawing there is no transform from pixels to values, so the call is ignored and
    // the initial range of 0 to 1 stays.
    plot.ZoomToPixels(10, 10, 100, 100);  // before any drawing: nothing
    EXPECT_FALSE(plot.m_manualRange);
    EXPECT_EQ(plot.m_xMax, 1.0);

    ASSERT_TRUE(plot.Draw());
    const CRect inner = plot.GetInnerRect();
    // The inner rectangle is the whole range: zooming to it keeps the range.
    const double x0 = plot.m_xMin, x1 = plot.m_xMax, y0 = plot.m_yMin, y1 = plot.m_yMax;
    // The corners are passed from bottom right to top left, so the function has to sort them
    // itself.
    plot.ZoomToPixels(inner.right, inner.bottom, inner.left, inner.top);  // corners in any order
    EXPECT_TRUE(plot.m_manualRange);
    EXPECT_DOUBLE_EQ(plot.m_xMin, x0);
    EXPECT_DOUBLE_EQ(plot.m_xMax, x1);
    EXPECT_DOUBLE_EQ(plot.m_yMin, y0);
    EXPECT_DOUBLE_EQ(plot.m_yMax, y1);

    // The left half of it in x, the upper half in y.
    ASSERT_TRUE(plot.Draw());
    // Read again after the second Draw, since the layout belongs to the latest drawing.
    const CRect in2 = plot.GetInnerRect();
    const int midX = (in2.left + in2.right) / 2;
    const int midY = (in2.top + in2.bottom) / 2;
    // Taken before zooming, because the zoom replaces the range that this conversion relates to.
    const double wx = plot.DeviceToWorldX(midX);
    const double wy = plot.DeviceToWorldY(midY);
    plot.ZoomToPixels(in2.left, in2.top, midX, midY);
    EXPECT_DOUBLE_EQ(plot.m_xMax, wx);
    // Pixel y grows downwards, so the lower edge of the selected upper half becomes the new
    // minimum.
    EXPECT_DOUBLE_EQ(plot.m_yMin, wy);
}

// Changes settings of every group first, then attaches another context and expects the defaults,
// so nothing carries over from one chart to the next.
TEST(PlotModel, AttachReturnsEverythingToItsInitialState) {
    RecordingDC dc;
    RecordingDC other;
    CPlot plot(&dc, kArea);
    const double y[] = {1, 2};
    plot.AddSeries(2, nullptr, y, PLOT_LINE, 0, PDT_INDEX, PDT_DOUBLE, 1, 1, nullptr, nullptr);
    plot.AddMarker(1, 1, 0, 0);
    plot.SetTitles("t", "v");
    plot.m_grid = true;
    plot.m_xInsetDivisor = 7;
    plot.SetTextScale(3);
    plot.SetColors(RGB(1, 1, 1), RGB(2, 2, 2));
    plot.SetRange(0, 5, 0, 5);
    // The new area is only 10 by 10, but the final Draw already returns false because no series is
    // left.
    plot.Attach(&other, RECT{0, 0, 10, 10});
    EXPECT_EQ(plot.GetSeriesCount(), 0);
    EXPECT_EQ(plot.GetMarkerCount(), 0);
    EXPECT_TRUE(plot.GetXTitle().isEmpty());
    EXPECT_FALSE(plot.m_grid);
    EXPECT_EQ(plot.m_gridPenStyle, PS_DOT);
    EXPECT_EQ(plot.m_gridColor, RGB(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(plot.m_xInsetDivisor, 40);
    EXPECT_EQ(plot.m_userTextScale, 1.0);
    EXPECT_EQ(plot.m_frameColor, RGB(0, 0, 0));
    EXPECT_EQ(plot.m_backColor, RGB(255, 255, 255));
    EXPECT_FALSE(plot.m_manualRange);
    EXPECT_TRUE(plot.m_extendToTicks);
    EXPECT_EQ(plot.m_xMax, 1.0);
    EXPECT_FALSE(plot.Draw());  // no series
}

}  // namespace
