// The reference measurement beneath a view's curves: the grey curves and the legend.
#include "display/gui/reference_overlay.h"

#include <algorithm>
#include <cstring>

#include "platform/cdc.h"
#include "plot/plot.h"
#include "plot/sorted_curve.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// `text`, or as much of its start and end as fits `width` with an ellipsis between: a file's
// name is told apart by its end as often as by its start.
QString Shortened(CDC* pDC, const QString& text, int width) {
    if (pDC->GetTextExtent(text).cx <= width) return text;
    const QString ellipsis = QStringLiteral("\u2026");
    for (qsizetype keep = text.size() - 1; keep > 1; --keep) {
        const qsizetype head = (keep + 1) / 2;
        const QString shorter = text.left(head) + ellipsis + text.right(keep - head);
        if (pDC->GetTextExtent(shorter).cx <= width) return shorter;
    }
    return ellipsis;
}

// Restores the context's clip to the box it had, as the chart does after a clipped curve.
void RestoreClip(CDC* pDC, CRect box) {
    pDC->LPtoDP(&box);
    CRgn region;
    region.CreateRectRgnIndirect(&box);
    pDC->SelectClipRgn(&region);
}

}  // namespace

void ReferenceOverlay::Set(std::shared_ptr<const MeasurementData> data, const QString& name) {
    m_data = std::move(data);
    m_name = name;
    for (SpectrumCache& cache : m_spectrum) cache = SpectrumCache{};
}

void ReferenceOverlay::Clear() { Set(nullptr, QString()); }

void ReferenceOverlay::Beneath(CPlot& plot, int which, bool spectrum, SpectrumUnit unit) {
    if (!m_data || (which != 1 && which != 2)) return;
    ReferenceSeries curve;
    if (spectrum) {
        SpectrumCache& cache = m_spectrum[which - 1];
        if (!cache.made || cache.unit != unit) {
            ReferenceSpectrumPoints(*m_data, which, unit, cache.x, cache.y);
            cache.made = true;
            cache.unit = unit;
        }
        curve = ReferenceSeries{cache.x.data(), cache.y.data(), static_cast<int>(cache.x.size())};
    } else {
        curve = ReferenceTimeSeries(*m_data, which);
    }
    if (curve.n < 1) return;
    // The curve's arrays belong to this overlay (or to the shared measurement it holds), which
    // outlives the chart: the chart lives for one paint.
    plot.m_beneathSeries = [curve](CPlot& chart, CDC* pDC) {
        DrawCurveBeneath(pDC, chart, curve.x, curve.y, curve.n, kReferenceColor);
    };
}

void DrawCurveBeneath(CDC* pDC, const CPlot& plot, const double* x, const double* y, int n, COLORREF color) {
    if (!pDC || n < 1 || !(plot.GetXScale() > 0) || !(plot.GetYScale() > 0)) return;
    const CRect& area = plot.GetPlotArea();
    // Only the samples that reach the plot area, and one beyond each side so that the lines
    // leave through its edges.
    const auto [first, last] =
        SortedStretch(x, n, plot.DeviceToWorldX(area.left - 2), plot.DeviceToWorldX(area.right + 2));
    const AxisPixels xAxis{double(plot.GetXOrigin()), plot.m_xMin, plot.GetXScale(), false};
    const AxisPixels yAxis{double(plot.GetYOrigin()), plot.m_yMin, plot.GetYScale(), true};
    std::vector<POINT> points;
    if (!ReduceSortedCurve(x + first, y + first, last - first, xAxis, yAxis, points)) {
        // Not in order after all (a NaN): every point, as it comes.
        points.clear();
        for (int k = first; k < last; ++k) points.push_back(POINT{xAxis.Pixel(x[k]), yAxis.Pixel(y[k])});
    }
    if (points.size() < 2) return;

    CRect kept;
    pDC->GetClipBox(&kept);
    // Inside the frame: the frame's left and top lines are the area's first column and row.
    CRect inside(area.left + 1, area.top + 1, area.right, area.bottom);
    pDC->LPtoDP(&inside);
    CRgn region;
    region.CreateRectRgnIndirect(&inside);
    pDC->SelectClipRgn(&region);
    CPen pen(PS_SOLID, 1, color);
    CPen* oldPen = pDC->SelectObject(&pen);
    pDC->Polyline(points.data(), static_cast<int>(points.size()));
    pDC->SelectObject(oldPen);
    RestoreClip(pDC, kept);
}

void ReferenceOverlay::DrawLegend(CDC* pDC, const ChartPlacement& placed, const QString& ownName,
                                  COLORREF ownColor) const {
    if (!m_data || !pDC) return;
    const int plotWidth = placed.right - placed.left;
    const int plotHeight = placed.bottom - placed.top;
    if (plotWidth < 120 || plotHeight < 50) return;  // no room for it without hiding the chart

    // Sized as the chart sizes its texts: a little larger in a larger window.
    const double textScale = plotWidth * 0.2 / 1000 + 1;
    CFont font;
    // The chart's own face, a little smaller than its tick labels (12 pixels at this scale).
    const LOGFONT record = ChartFont(static_cast<int>(textScale * 11 + 0.5));
    font.CreateFontIndirect(&record);
    CFont* oldFont = pDC->SelectObject(&font);

    const int pad = 4;
    const int sample = static_cast<int>(textScale * 18 + 0.5);  // the short line before a name
    const int gap = 5;
    const int margin = 6;  // from the plot area's frame
    const QString names[2] = {Shortened(pDC, ownName, plotWidth / 3), Shortened(pDC, m_name, plotWidth / 3)};
    const CSize own = pDC->GetTextExtent(names[0]);
    const CSize reference = pDC->GetTextExtent(names[1]);
    const int lineHeight = std::max(own.cy, reference.cy);
    const int width = pad + sample + gap + std::max(own.cx, reference.cx) + pad;
    const int height = pad + 2 * lineHeight + pad;
    const CRect box(placed.right - margin - width, placed.top + margin, placed.right - margin,
                    placed.top + margin + height);

    const COLORREF oldBackground = pDC->GetBkColor();
    pDC->FillSolidRect(&box, kWhite);
    pDC->SetBkColor(oldBackground);
    CPen framePen(PS_SOLID, 1, kLegendFrameColor);
    CPen* oldPen = pDC->SelectObject(&framePen);
    pDC->MoveTo(box.left, box.top);
    pDC->LineTo(box.right - 1, box.top);
    pDC->LineTo(box.right - 1, box.bottom - 1);
    pDC->LineTo(box.left, box.bottom - 1);
    pDC->LineTo(box.left, box.top);

    const int mode = pDC->SetBkMode(TRANSPARENT);
    const COLORREF oldText = pDC->SetTextColor(kBlack);
    const COLORREF colors[2] = {ownColor, kReferenceColor};
    for (int row = 0; row < 2; ++row) {
        const int top = box.top + pad + row * lineHeight;
        const int middle = top + lineHeight / 2;
        CPen line(PS_SOLID, 2, colors[row]);
        pDC->SelectObject(&line);
        pDC->MoveTo(box.left + pad, middle);
        pDC->LineTo(box.left + pad + sample, middle);
        pDC->SelectObject(&framePen);
        pDC->TextOut(box.left + pad + sample + gap, top, names[row]);
    }
    pDC->SetTextColor(oldText);
    pDC->SetBkMode(mode);
    pDC->SelectObject(oldPen);
    pDC->SelectObject(oldFont);
}

std::string ReferenceOverlay::PointerText(bool spectrum, int which, double worldX, SpectrumUnit unit) const {
    if (!m_data) return {};
    return ReferencePointerText(*m_data, spectrum, which, worldX, unit);
}

std::string ReferenceOverlay::CursorText(bool spectrum, int which, double worldA, double worldB,
                                         SpectrumUnit unit) const {
    if (!m_data) return {};
    return ReferenceCursorText(*m_data, spectrum, which, worldA, worldB, unit);
}
