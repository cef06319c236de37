// Range, placement and cursor lines of a zoomed chart.
#include "display/gui/zoomed_chart.h"

#include "display/gui/chart_navigator.h"
#include "platform/cdc.h"
#include "plot/plot.h"

namespace {
constexpr COLORREF kCursorColor[2] = {RGB(220, 0, 0), RGB(0, 140, 0)};
}

void ApplyZoom(CPlot& plot, const ChartNavigator& navigator, int chart, const double* x, const double* y, int n) {
    const ViewRanges& ranges = navigator.Ranges();
    // With no points there is no span to derive, so the plot keeps its own range.
    if (ranges.Automatic() || n < 1) return;
    AxisSpan xSpan, ySpan;
    if (ranges.x) {
        xSpan = *ranges.x;
    } else if (const auto all = ValueSpan(x, 0, n)) {
        // Widened to ticks here because m_extendToTicks is switched off below for the whole plot,
        // and the axis that is not zoomed would otherwise lose its usual margins.
        xSpan = TickExtended(*all);
    }
    if (ranges.y[chart]) {
        ySpan = *ranges.y[chart];
    } else if (const auto all = ValueSpan(y, 0, n)) {
        ySpan = TickExtended(*all);
    }
    plot.SetRange(xSpan.lo, xSpan.hi, ySpan.lo, ySpan.hi);
    plot.m_extendToTicks = false;
    plot.m_clipToPlot = true;
}

ChartPlacement PlacementOf(const CPlot& plot) {
    ChartPlacement p;
    const CRect& area = plot.GetPlotArea();
    p.left = area.left;
    p.top = area.top;
    p.right = area.right;
    p.bottom = area.bottom;
    p.xMin = plot.m_xMin;
    p.xMax = plot.m_xMax;
    p.yMin = plot.m_yMin;
    p.yMax = plot.m_yMax;
    p.xScale = plot.GetXScale();
    p.yScale = plot.GetYScale();
    p.xOrigin = plot.GetXOrigin();
    p.yOrigin = plot.GetYOrigin();
    return p;
}

void DrawCursors(CDC* pDC, const CPlot& plot, const ChartNavigator& navigator) {
    // Without a positive x scale, a cursor's value cannot be placed on the device.
    if (!navigator.CursorsOn() || plot.GetXScale() <= 0) return;
    const CRect& area = plot.GetPlotArea();
    static const char* const kNames[2] = {"A", "B"};
    for (int which = 0; which < 2; ++which) {
        const double x = navigator.Cursor(which);
        // Each cursor is tested on its own, so B can show while A is out of view; one exactly on
        // either limit is still drawn.
        if (x < plot.m_xMin || x > plot.m_xMax) continue;
        const int px = plot.WorldToDeviceX(x);
        CPen pen(PS_DASH, 1, kCursorColor[which]);
        CPen* old = pDC->SelectObject(&pen);
        pDC->MoveTo(px, area.top);
        pDC->LineTo(px, area.bottom);
        // The pen is local to this pass of the loop, so the old one must be selected again before
        // the pen is destroyed.
        pDC->SelectObject(old);
        const COLORREF oldText = pDC->SetTextColor(kCursorColor[which]);
        pDC->TextOut(px + 3, area.top + 2, QString::fromLatin1(kNames[which]));
        pDC->SetTextColor(oldText);
    }
}
