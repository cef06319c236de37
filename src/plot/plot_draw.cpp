// Rendering: layout, frame, ticks, labels, titles, markers, curves and bars on a CDC.
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstring>
#include <vector>

#include "plot/column_collapse.h"
#include "plot/sorted_curve.h"
#include "plot/number_format.h"
#include "plot/pixel.h"
#include "plot/plot.h"

// Fills the font record for DrawAxes. Tick labels and the x title pass escapement 0; the y title
// passes 900, which GDI reads in tenths of a degree, so its text runs upwards. A positive height
// asks for a cell height in logical units.
LOGFONT ChartFont(int height, int escapement) {
    LOGFONT lf;
    lf.lfHeight = height;
    lf.lfWidth = 0;
    lf.lfEscapement = escapement;
    lf.lfOrientation = 0;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = ANSI_CHARSET;
    lf.lfOutPrecision = OUT_STROKE_PRECIS;
    lf.lfClipPrecision = CLIP_STROKE_PRECIS;
    lf.lfQuality = DRAFT_QUALITY;
    lf.lfPitchAndFamily = FF_SWISS | DEFAULT_PITCH;
    std::strncpy(lf.lfFaceName, "Swiss", LF_FACESIZE - 1);
    return lf;
}

namespace {

// Upper limit for the two tick loops in DrawAxes, so that a step that is tiny beside its range
// cannot keep them running.
constexpr int kMaxTicks = 1000;

// out[k] = Truncate(origin + sign * (v[k] - min) * scale), sign +1 for x and -1 for y: the
// transforms of WorldToDeviceX/Y over a block of plain doubles, with the same results.
void PixelsOf(const double* v, int n, double origin, double min, double scale, bool down, int* out) {
    int k = 0;
#if defined(__SSE2__)
    // maxpd/minpd return their second operand for a NaN, as the comparisons of Truncate do;
    // the values are then within +-2^22, where the conversion truncates exactly.
    const __m128d o = _mm_set1_pd(origin), m = _mm_set1_pd(min), sc = _mm_set1_pd(scale);
    const __m128d lowLimit = _mm_set1_pd(-plot_pixel::kLimit), highLimit = _mm_set1_pd(plot_pixel::kLimit);
    // Two doubles per turn: k + 2 <= n keeps the load within the array, and loadu needs no
    // alignment, which the caller's data may lack.
    for (; k + 2 <= n; k += 2) {
        const __m128d d = _mm_mul_pd(_mm_sub_pd(_mm_loadu_pd(v + k), m), sc);
        __m128d p = down ? _mm_sub_pd(o, d) : _mm_add_pd(o, d);
        p = _mm_min_pd(_mm_max_pd(p, lowLimit), highLimit);
        // The conversion leaves two 32-bit integers in the low half of the register, and storel
        // writes just those 8 bytes, so out[k + 2] is not touched.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + k), _mm_cvttpd_epi32(p));
    }
#endif
    // Takes the odd last value after the pairs, or the entire block where SSE2 is absent.
    for (; k < n; ++k)
        out[k] = plot_pixel::Truncate(down ? origin - (v[k] - min) * scale : origin + (v[k] - min) * scale);
}

}  // namespace

// The order matters: AutoScale sets the range, DrawAxes rounds it to ticks and fixes the
// transforms, and only then can the hook, the markers and the series turn world values into
// pixels. Returns false without a series or a device context, or when DrawAxes finds too little
// room.
bool CPlot::Draw() {
    if (m_seriesCount == 0 || !m_pDC) return false;

    // Taken before the clip region is changed, because it is what the end of Draw puts back.
    CRect clipBox;
    m_pDC->GetClipBox(&clipBox);

    // Text grows slowly with the width of the area: 1000 units wide gives 1.2, 500 gives 1.1, each
    // times the user's scale. The marker unit is the whole part, so 2.4 becomes 2.
    m_textScale = ((m_area.right - m_area.left) * 0.2 / 1000 + 1) * m_userTextScale;
    m_markerUnit = static_cast<int>(m_textScale);

    CPen framePen(PS_SOLID, 1, m_frameColor);
    CBrush backBrush(m_backColor);

    if (!m_manualRange) AutoScale();

    m_pDC->SetBkColor(m_backColor);
    m_pDC->SetTextColor(m_frameColor);
    CPen* oldPen = m_pDC->SelectObject(&framePen);
    CBrush* oldBrush = m_pDC->SelectObject(&backBrush);
    m_pDC->SetBkMode(TRANSPARENT);

    // The pen and brush are locals, so they must be deselected on this early exit too, before they
    // are destroyed.
    if (!DrawAxes()) {
        m_pDC->SelectObject(oldPen);
        m_pDC->SelectObject(oldBrush);
        return false;
    }

    // Called once the transforms are valid and before markers and curves, so what it paints lies
    // under both.
    if (m_beneathSeries) m_beneathSeries(*this, m_pDC);
    DrawMarkers();

    // Regions are in device coordinates; the plot area is logical (they differ on an
    // off-screen surface that covers only part of the window).
    CRect plotDevice = m_plotArea;
    m_pDC->LPtoDP(&plotDevice);
    CRgn plotRegion;
    plotRegion.CreateRectRgnIndirect(&plotDevice);
    // From here the region does the cutting, so clearing the manual flag sends DrawSeries past
    // ClipSegment and opens the fast path for plain lines. The range itself stays. The flag is not
    // set back: a later Draw autoscales unless SetRange or ZoomToPixels has set it again.
    if (m_clipToPlot) {
        m_manualRange = false;
        m_pDC->SelectClipRgn(&plotRegion);
    }

    for (int s = 0; s < m_seriesCount; ++s) DrawSeries(s);

    m_pDC->SelectObject(oldBrush);
    m_pDC->SelectObject(oldPen);

    if (m_clipToPlot) {
        // GetClipBox gave logical coordinates, while a clip region is taken in device units, hence
        // the conversion before restoring.
        CRect previous = clipBox;
        m_pDC->LPtoDP(&previous);
        CRgn restore;
        restore.CreateRectRgnIndirect(&previous);
        m_pDC->SelectClipRgn(&restore);
    }
    return true;
}

bool CPlot::DrawAxes() {
    CDC* dc = m_pDC;
    const CRect& A = m_area;

    CFont labelFont;
    const LOGFONT labelRecord = ChartFont(static_cast<int>(m_textScale * 12 + 0.5), 0);
    labelFont.CreateFontIndirect(&labelRecord);
    // Selected before ComputeTicks, which measures an "8" in the current font to find the room the
    // labels need.
    CFont* oldFont = dc->SelectObject(&labelFont);

    // A range of one value would make SetTransforms divide by zero; 5..5, for instance, is opened
    // to 4.5..5.5.
    OpenEmptyRange(m_xMin, m_xMax);
    OpenEmptyRange(m_yMin, m_yMax);

    const int titleHeight = static_cast<int>(m_textScale * 15 + 0.5);
    CRect B = A;
    if (!m_xTitle.isEmpty()) B.bottom = B.bottom - titleHeight;
    if (!m_yTitle.isEmpty()) B.left = B.left + titleHeight;

    // A divisor of 0 or less (set by a caller) means no inset rather than a division by zero.
    const int insetX = m_xInsetDivisor > 0 ? (A.right - A.left) / m_xInsetDivisor : 0;
    const int insetY = m_yInsetDivisor > 0 ? (A.bottom - A.top) / m_yInsetDivisor : 0;

    CRect P;
    // For 'y' ComputeTicks returns the widest label's character count times the width of an "8",
    // plus 4; for 'x' it returns the height of an "8" plus 4. With an "8" 14 high, the bottom edge
    // lies 18 - 6 = 12 above B.bottom.
    P.left = B.left + ComputeTicks('y', 3, m_yMin, m_yMax, m_yFirst, m_yLast, m_yStep);
    P.bottom = B.bottom - ComputeTicks('x', 3, m_xMin, m_xMax, m_xFirst, m_xLast, m_xStep) + 6;
    P.right = B.right;
    // Nine marker units is the height of the triangle that DrawMarker stands above its point, so
    // one placed on the top edge still fits in the area.
    P.top = B.top + 9 * m_markerUnit;
    m_plotArea = P;

    CRect I(P.left + insetX, P.top + insetY, P.right - insetX, P.bottom - insetY);
    const int lastWidth = dc->GetTextExtent(FormatPercentG(m_xLast)).cx;
    const int pos = plot_pixel::Round((I.right - I.left) / (m_xMax - m_xMin) * (m_xLast - m_xMin));
    const int over = A.right - pos - I.left - lastWidth / 2 - 1;
    if (over < 0) I.right = I.right + over;
    m_inner = I;

    if (I.right - I.left < 10 || I.bottom - I.top < 10) {
        dc->SelectObject(oldFont);
        return false;
    }

    SetTransforms(I);

    dc->MoveTo(P.left, P.top);
    dc->LineTo(P.left, P.bottom);
    dc->LineTo(P.right, P.bottom);
    dc->LineTo(P.right, P.top);
    dc->LineTo(P.left, P.top);

    CPen tickPen;
    if (m_grid)
        tickPen.CreatePen(m_gridPenStyle, 1, m_gridColor);
    else
        tickPen.CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    CPen* oldPen = dc->SelectObject(&tickPen);
    // Ticks are a hundredth of the area's width, at least 3: 8 for a width of 800. With the grid
    // on, the length becomes the full plot height, so the same calls draw lines right across.
    int len = std::max((A.right - A.left) / 100, 3);
    if (m_grid) len = P.bottom - P.top;
    const CSize eight = dc->GetTextExtent(QStringLiteral("8"));
    const int w8 = eight.cx;
    const int h8 = eight.cy;

    double t = m_xFirst;
    for (int k = 0; k < kMaxTicks; ++k) {
        const int px = plot_pixel::Round(m_xOrigin + (t - m_xMin) * m_xScale);
        dc->MoveTo(px, P.top);
        dc->LineTo(px, P.top + len);
        dc->MoveTo(px, P.bottom - 1);
        dc->LineTo(px, P.bottom - 1 - len);
        const QString label = TickLabel(t, m_xStep, m_xEngineering, m_xDecades);
        dc->TextOut(px - static_cast<int>(label.size()) * w8 / 2, P.bottom + h8 / 6, label);
        const double next = t + m_xStep;
        // Stops when the step is too small to change t, or when the sum is NaN.
        if (!(next > t)) break;
        t = next;
        // The margin of a third of a step keeps the last tick, where t equals m_xLast, and absorbs
        // rounding in the running sum. With ticks 0, 5 and 10, 10 is below 11.67 and is drawn,
        // while 15 ends the loop.
        if (!(t < m_xLast + m_xStep / 3)) break;
    }

    // The y lines run sideways, so a grid needs the plot width here; without a grid the tick
    // length stays as it was.
    if (m_grid) len = P.right - P.left;

    t = m_yFirst;
    for (int k = 0; k < kMaxTicks; ++k) {
        // Subtracted from the origin because device y grows downwards while world y grows upwards.
        const int py = plot_pixel::Round(m_yOrigin - (t - m_yMin) * m_yScale);
        dc->MoveTo(P.left, py);
        dc->LineTo(P.left + len, py);
        dc->MoveTo(P.right - 1, py);
        dc->LineTo(P.right - 1 - len, py);
        const QString label = TickLabel(t, m_yStep, m_yEngineering, m_yDecades);
        // Centres the label between B.left and the frame, taking each character as wide as an "8".
        // With B.left 20, P.left 52 and w8 7, a label of 4 characters starts at (72 - 28) / 2 =
        // 22.
        dc->TextOut((P.left + B.left - static_cast<int>(label.size()) * w8) / 2, py - h8 / 2, label);
        const double next = t + m_yStep;
        if (!(next > t)) break;
        t = next;
        if (!(t < m_yLast + m_yStep / 3)) break;
    }

    // Deselected first, since GDI objects should not be deleted while a device context still holds
    // them.
    dc->SelectObject(oldPen);
    dc->SelectObject(oldFont);
    tickPen.DeleteObject();
    labelFont.DeleteObject();

    if (!m_xTitle.isEmpty()) {
        CFont titleFont;
        const LOGFONT record = ChartFont(titleHeight, 0);
        titleFont.CreateFontIndirect(&record);
        CFont* previous = dc->SelectObject(&titleFont);
        CRect box(P.left, B.bottom, A.right, A.bottom);
        dc->DrawText(m_xTitle, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        dc->SelectObject(previous);
    }
    if (!m_yTitle.isEmpty()) {
        CFont titleFont;
        const LOGFONT record = ChartFont(titleHeight, 900);
        titleFont.CreateFontIndirect(&record);
        CFont* previous = dc->SelectObject(&titleFont);
        const int w = dc->GetTextExtent(m_yTitle).cx;
        // Rotated text runs upwards from its start, so the start lies half a text length below the
        // middle. From A.top 0 to B.bottom 400 with w 100 it starts at 250 and ends near 150.
        dc->TextOut(A.left, (w + B.bottom + A.top) / 2, m_yTitle);
        dc->SelectObject(previous);
    }
    return true;
}

// Needs the transforms and m_plotArea from DrawAxes. Draw calls it before setting the plot region,
// so the lines are limited by P itself.
void CPlot::DrawMarkers() {
    CDC* dc = m_pDC;
    const CRect& P = m_plotArea;
    for (int m = 0; m < m_markerCount; ++m) {
        const PlotMarker& marker = m_markers[m];
        double x = marker.x;
        double y = marker.y;
        // Kind 1 holds device pixels. They are turned into world values so that both kinds go
        // through the same range test; the clamp keeps the cast within int.
        if (marker.kind == 1) {
            x = DeviceToWorldX(static_cast<int>(std::clamp(marker.x, -2e9, 2e9)));
            y = DeviceToWorldY(static_cast<int>(std::clamp(marker.y, -2e9, 2e9)));
        }
        if (x < m_xMin || x > m_xMax || y < m_yMin || y > m_yMax) continue;
        CPen pen(PS_SOLID, 1, marker.color);
        CBrush brush(marker.color);
        CPen* oldPen = dc->SelectObject(&pen);
        CBrush* oldBrush = dc->SelectObject(&brush);
        const int px = WorldToDeviceX(x);
        const int py = WorldToDeviceY(y);
        if (marker.flags & MARK_BOX) {
            dc->MoveTo(px - 3, py - 3);
            dc->LineTo(px + 3, py - 3);
            dc->LineTo(px + 3, py + 3);
            dc->LineTo(px - 3, py + 3);
            dc->LineTo(px - 3, py - 3);
        }
        if (marker.flags & MARK_VLINE) {
            dc->MoveTo(px, P.bottom);
            dc->LineTo(px, P.top);
        }
        if (marker.flags & MARK_HLINE) {
            dc->MoveTo(P.left, py);
            dc->LineTo(P.right, py);
        }
        dc->SelectObject(oldBrush);
        dc->SelectObject(oldPen);
    }
}

// Style bits combine, each drawing its own shape in multiples of m_markerUnit. Ellipse and
// Rectangle leave out their right and bottom edges, so the + 1 keeps a shape centred: with u = 1
// the square covers x - 1 to x + 1.
void CPlot::DrawMarker(CDC* pDC, int x, int y, unsigned style) {
    const int u = m_markerUnit;
    if (style & PLOT_CIRCLE) pDC->Ellipse(x - 2 * u, y - 2 * u, x + 2 * u + 1, y + 2 * u + 1);
    if (style & PLOT_SQUARE) pDC->Rectangle(x - u, y - u, x + u + 1, y + u + 1);
    if (style & PLOT_DIAMOND) {
        const int d = 3 * u;
        const POINT shape[] = {{x - d, y}, {x, y + d}, {x + d, y}, {x, y - d}};
        pDC->Polygon(shape, 4);
        pDC->MoveTo(x, y);
    }
    if (style & PLOT_CROSS) {
        const int d = 2 * u;
        pDC->MoveTo(x - d, y - d);
        // LineTo leaves out its end pixel, so the target lies one further along the diagonal; the
        // second stroke does the same with - 1 in y.
        pDC->LineTo(x + d + 1, y + d + 1);
        pDC->MoveTo(x - d, y + d);
        pDC->LineTo(x + d + 1, y - d - 1);
    }
    // The tip touches the data point and the base lies 9 units below it; PLOT_TRIANGLE_DOWN
    // mirrors this above the point.
    if (style & PLOT_TRIANGLE_UP) {
        const int d = 3 * u;
        const POINT shape[] = {{x + d, y + 3 * d}, {x, y}, {x - d, y + 3 * d}};
        pDC->Polygon(shape, 3);
        pDC->MoveTo(x, y);
    }
    if (style & PLOT_TRIANGLE_DOWN) {
        const int d = 3 * u;
        const POINT shape[] = {{x + d, y - 3 * d}, {x, y}, {x - d, y - 3 * d}};
        pDC->Polygon(shape, 3);
        pDC->MoveTo(x, y);
    }
}

void CPlot::DrawBar(int px, int py, int yBase, int halfWidth) {
    // A rectangle without height would show nothing, so a value on the base line is drawn as a
    // flat stroke.
    if (py == yBase) {
        m_pDC->MoveTo(px - halfWidth, yBase);
        m_pDC->LineTo(px + halfWidth, py);
    } else {
        m_pDC->Rectangle(px - halfWidth, yBase, px + halfWidth, py);
    }
}

// Draws a whole series as one polyline, without clipping; DrawSeries comes here only for a style
// of exactly PLOT_LINE outside a manual range. Contiguous doubles are read straight from the
// array, other layouts go through GetX and GetY.
void CPlot::DrawFastLine(int s) {
    const PlotSeries& series = m_series[s];
    const bool uniform = series.xReader == m_readers[PDT_INDEX] || series.xReader == m_readers[PDT_INDEX2];
    const bool plainX =
        !uniform && series.xReader == m_readers[PDT_DOUBLE] && series.xStride == 1 && !series.xTransform;
    const bool plainY = series.yReader == m_readers[PDT_DOUBLE] && series.yStride == 1 && !series.yTransform;
    const auto* xArray = static_cast<const double*>(series.xData);
    const auto* yArray = static_cast<const double*>(series.yData);
    // The transforms of WorldToDeviceX/Y, written out so that the loops stay tight.
    const double xOrigin = m_xOrigin, xMin = m_xMin, xScale = m_xScale;
    const double yOrigin = m_yOrigin, yMin = m_yMin, yScale = m_yScale;

    // Sorted x (a time series, a spectrum): the columns and their extremes come from the
    // values, without converting every point.
    if (m_collapseColumns && plainX && plainY) {
        // Clipped to the plot area (a zoomed chart), only the stretch of samples that reaches
        // it can leave a pixel: columns more than a pixel outside are cut off by the region.
        int first = 0, count = series.count;
        if (m_clipToPlot) {
            const auto [from, to] = SortedStretch(xArray, series.count, DeviceToWorldX(m_plotArea.left - 2),
                                                  DeviceToWorldX(m_plotArea.right + 2));
            first = from;
            count = to - from;
        }
        std::vector<POINT> reduced;
        // On false nothing has been drawn yet, and the block loop below handles the series from
        // index 0, not from first.
        if (ReduceSortedCurve(xArray + first, yArray + first, count, AxisPixels{xOrigin, xMin, xScale, false},
                              AxisPixels{yOrigin, yMin, yScale, true}, reduced)) {
            m_pDC->Polyline(reduced.data(), static_cast<int>(reduced.size()));
            return;
        }
    }

    // Pixel positions block by block: a million points never need an array of their own
    // when they are reduced, and the conversion loops are simple enough to vectorise.
    constexpr int kBlock = 1024;
    int xs[kBlock];
    int ys[kBlock];
    ColumnReducer reducer;
    std::vector<POINT> every;
    if (!m_collapseColumns) every.reserve(static_cast<size_t>(series.count));
    // The last block may be short: 2500 points go as 1024, 1024 and 452.
    for (int start = 0; start < series.count; start += kBlock) {
        const int n = std::min(kBlock, series.count - start);
        if (plainX) {
            PixelsOf(xArray + start, n, xOrigin, xMin, xScale, false, xs);
        } else {
            for (int k = 0; k < n; ++k)
                xs[k] = plot_pixel::Truncate(xOrigin + (GetX(s, start + k) - xMin) * xScale);
        }
        if (plainY) {
            PixelsOf(yArray + start, n, yOrigin, yMin, yScale, true, ys);
        } else {
            for (int k = 0; k < n; ++k)
                ys[k] = plot_pixel::Truncate(yOrigin - (GetY(s, start + k) - yMin) * yScale);
        }
        if (m_collapseColumns) {
            reducer.Add(xs, ys, n);
        } else {
            for (int k = 0; k < n; ++k) every.push_back(POINT{xs[k], ys[k]});
        }
    }
    // Finish comes after the last block because the reducer gathers points across all of them.
    if (m_collapseColumns) {
        const std::vector<POINT> reduced = reducer.Finish();
        m_pDC->Polyline(reduced.data(), static_cast<int>(reduced.size()));
    } else {
        m_pDC->Polyline(every.data(), static_cast<int>(every.size()));
    }
}

// Draws one series after DrawAxes has set the transforms. Plain lines go to DrawFastLine;
// otherwise each sample is drawn in turn, and under a manual range ClipSegment decides what of it
// shows. An empty series returns at once, which also keeps the division by count below valid.
void CPlot::DrawSeries(int s) {
    const PlotSeries& series = m_series[s];
    if (series.count <= 0) return;
    CDC* dc = m_pDC;
    const CRect& P = m_plotArea;
    const unsigned style = series.style;
    const bool edgeMark = (style & (PLOT_TOP_MARK | PLOT_BOTTOM_MARK)) != 0;

    // A bar takes 70% of its share of the axis: 10 bars over 400 pixels give a half width of 14,
    // so 28 of 40.
    const int halfWidth =
        plot_pixel::Round((WorldToDeviceX(m_xMax) - WorldToDeviceX(m_xMin)) * 0.35 / series.count);

    // Starting state for ClipSegment, which afterwards moves these on itself. If the first point
    // lies outside a manual range the pen is not placed; ClipSegment places it where the line
    // enters.
    m_prevX = GetX(s, 0);
    m_prevY = GetY(s, 0);
    m_prevInside = Inside(m_prevX, m_prevY);
    if (!m_manualRange || m_prevInside) dc->MoveTo(WorldToDeviceX(m_prevX), WorldToDeviceY(m_prevY));

    const int yBase = WorldToDeviceY(m_yMin);

    CPen pen(PS_SOLID, series.penWidth, series.color);
    CBrush brush(series.color);
    CPen* oldPen = dc->SelectObject(&pen);
    CBrush* oldBrush = dc->SelectObject(&brush);

    // Compared for equality, not as a bit: a series that also has markers needs the loop below.
    if (!m_manualRange && style == PLOT_LINE) {
        DrawFastLine(s);
    } else {
        for (int i = 0; i < series.count; ++i) {
            m_curX = GetX(s, i);
            m_curY = GetY(s, i);
            int px = WorldToDeviceX(m_curX);
            int py = WorldToDeviceY(m_curY);
            if (!m_manualRange) {
                if (style & PLOT_BARS) {
                    DrawBar(px, py, yBase, halfWidth);
                } else if (edgeMark) {
                    if (style & PLOT_TOP_MARK) DrawMarker(dc, px, P.top, style);
                    if (style & PLOT_BOTTOM_MARK) DrawMarker(dc, px, P.bottom, style);
                    if (style & PLOT_DROP_LINE) {
                        dc->MoveTo(px, P.bottom);
                        dc->LineTo(px, P.top);
                    }
                } else {
                    if (style & PLOT_LINE) dc->LineTo(px, py);
                    DrawMarker(dc, px, py, style);
                }
            } else if (style & PLOT_BARS) {
                DrawBar(px, py, yBase, halfWidth);
            } else {
                m_devX = px;
                m_devY = py;
                // On true m_devX and m_devY hold the visible end of the segment, which may be a
                // point on the edge instead of the sample.
                if (ClipSegment((style & PLOT_LINE) != 0)) {
                    px = m_devX;
                    py = m_devY;
                    if ((style & PLOT_LINE) && !edgeMark) dc->LineTo(px, py);
                    // A line that leaves the range ends on the edge, where there is no sample, so
                    // it gets no marker.
                    if (m_curInside) {
                        if (style & PLOT_TOP_MARK) DrawMarker(dc, px, P.top, style);
                        if (style & PLOT_BOTTOM_MARK) DrawMarker(dc, px, P.bottom, style);
                        DrawMarker(dc, px, py, style);
                        if (style & PLOT_DROP_LINE) {
                            if (edgeMark) {
                                dc->MoveTo(px, P.bottom);
                                dc->LineTo(px, P.top);
                            } else {
                                dc->LineTo(px, py);
                            }
                        }
                    }
                }
            }
            // Markers and drop lines move the pen, so it is put back where the next segment
            // starts.
            if (style != 0) dc->MoveTo(px, py);
        }
    }

    dc->SelectObject(oldBrush);
    dc->SelectObject(oldPen);
}
