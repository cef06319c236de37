// The chart's model: element readers, series and markers, ranges, titles and scale settings.
#include <algorithm>
#include <cstdint>

#include "plot/plot.h"

namespace {

// Gives GetX and GetY one signature for arrays of different element types. The index is in
// elements and already includes the stride; integers up to 32 bits fit a double exactly.
template <typename T>
double ReadElement(const void* data, int index) {
    return static_cast<double>(static_cast<const T*>(data)[index]);
}

// The array pointer is never read: the value is the index itself.
double ReadIndex(const void*, int index) { return static_cast<double>(index); }

// Indexed by the PDT_ value, so the order must follow that enumeration. DrawFastLine and AutoScale
// recognise a layout by comparing these pointers, so PDT_DOUBLE2, which shares its reader with
// PDT_DOUBLE, gets the same fast paths.
constexpr PlotReader kReaders[PDT_COUNT] = {
    &ReadElement<float>,          // PDT_FLOAT
    &ReadElement<double>,         // PDT_DOUBLE
    &ReadElement<double>,         // PDT_DOUBLE2
    &ReadElement<std::int8_t>,    // PDT_CHAR
    &ReadElement<std::uint8_t>,   // PDT_UCHAR
    &ReadElement<std::int16_t>,   // PDT_SHORT
    &ReadElement<std::uint16_t>,  // PDT_USHORT
    &ReadElement<std::int32_t>,   // PDT_INT
    &ReadElement<std::uint32_t>,  // PDT_UINT
    &ReadElement<std::int32_t>,   // PDT_LONG (32 bits, as on the box's original platform)
    &ReadElement<std::uint32_t>,  // PDT_ULONG
    &ReadIndex,                   // PDT_INDEX
    &ReadIndex,                   // PDT_INDEX2
};

}  // namespace

CPlot::CPlot(CDC* pDC, const RECT& area) : m_pDC(pDC), m_area(area) { Reset(); }

// Also resets the chart, so series, markers, titles and settings have to be given again after it.
void CPlot::Attach(CDC* pDC, const RECT& area) {
    m_pDC = pDC;
    m_area = area;
    Reset();
}

// Puts back the defaults but leaves the device context and area alone. Counts go to zero and the
// slots are cleared, which drops the pointers to the callers' arrays.
void CPlot::Reset() {
    std::copy(std::begin(kReaders), std::end(kReaders), std::begin(m_readers));
    m_textScale = 1.0;
    m_markerUnit = 1;
    m_userTextScale = 1.0;
    m_xTitle.clear();
    m_yTitle.clear();
    // The inset is the area's size divided by this: 800 wide gives 20 pixels on each side.
    m_xInsetDivisor = 40;
    m_yInsetDivisor = 40;
    m_seriesCount = 0;
    m_markerCount = 0;
    std::fill(std::begin(m_series), std::end(m_series), PlotSeries{});
    std::fill(std::begin(m_markers), std::end(m_markers), PlotMarker{});
    m_grid = false;
    m_gridPenStyle = PS_DOT;
    m_gridColor = RGB(0xC0, 0xC0, 0xC0);
    m_xEngineering = false;
    m_yEngineering = false;
    m_manualRange = false;
    m_extendToTicks = true;
    m_xEdgeTest = nullptr;
    m_yEdgeTest = nullptr;
    m_xMin = 0.0;
    m_xMax = 1.0;
    m_yMin = 0.0;
    m_yMax = 1.0;
    // Zero means that nothing has been laid out yet; ZoomToPixels tests for it before dividing by
    // the scales.
    m_xScale = 0.0;
    m_yScale = 0.0;
    m_devX = m_devY = 0;
    m_xOrigin = m_yOrigin = 0;
    m_prevX = m_prevY = m_crossX = m_crossY = m_slope = m_curX = m_curY = 0.0;
    m_prevInside = m_curInside = false;
    m_plotArea = CRect();
    m_inner = CRect();
    m_frameColor = RGB(0, 0, 0);
    m_backColor = RGB(255, 255, 255);
    m_clipToPlot = false;
    m_collapseColumns = true;
    m_beneathSeries = nullptr;
}

// A type outside the table is read as unsigned bytes.
PlotReader CPlot::GetReader(int type) const {
    return m_readers[(type >= 0 && type < PDT_COUNT) ? type : PDT_UCHAR];
}

// Keeps the pointers without copying the data, so the arrays must stay valid for as long as the
// chart is drawn. A series beyond PLOT_MAX_SERIES is dropped silently.
void CPlot::AddSeries(int count, const void* x, const void* y, unsigned style, COLORREF color, int xType,
                      int yType, int xStride, int yStride, PlotTransform xTransform,
                      PlotTransform yTransform) {
    if (m_seriesCount >= PLOT_MAX_SERIES) return;
    // A new series returns the chart to autoscaling, so SetRange has to come after the series are
    // added.
    m_manualRange = false;
    PlotSeries& s = m_series[m_seriesCount++];
    s.count = count;
    s.xData = x;
    s.yData = y;
    s.xStart = 0.0;
    s.xStep = 1.0;
    s.style = style;
    s.color = color;
    s.penWidth = 1;
    s.xReader = GetReader(xType);
    s.yReader = GetReader(yType);
    s.xStride = xStride;
    s.yStride = yStride;
    s.xTransform = xTransform;
    s.yTransform = yTransform;
}

void CPlot::AddSeriesUniform(int count, double xStart, double xStep, const void* y, unsigned style,
                             COLORREF color, int yType, int xStride, int yStride, PlotTransform xTransform,
                             PlotTransform yTransform) {
    // Tested here as well: with a full table AddSeries would add nothing, and the lines below
    // would overwrite the start and step of the last series.
    if (m_seriesCount >= PLOT_MAX_SERIES) return;
    AddSeries(count, nullptr, y, style, color, PDT_INDEX, yType, xStride, yStride, xTransform, yTransform);
    PlotSeries& s = m_series[m_seriesCount - 1];
    s.xStart = xStart;
    s.xStep = xStep;
}

// Returns 0 when stored and 1 when the table is full.
int CPlot::AddMarker(double x, double y, unsigned flags, COLORREF color) {
    if (m_markerCount >= PLOT_MAX_MARKERS) return 1;
    m_markers[m_markerCount++] = PlotMarker{0, x, y, flags, color};
    return 0;
}

// The position stays in pixels until DrawMarkers converts it with the transforms of that drawing.
int CPlot::AddPixelMarker(int x, int y, unsigned flags, COLORREF color) {
    if (m_markerCount >= PLOT_MAX_MARKERS) return 1;
    m_markers[m_markerCount++] = PlotMarker{1, static_cast<double>(x), static_cast<double>(y), flags, color};
    return 0;
}

// Either order of ends will do: 5 and 1 give 1..5. A range without width or height is stored but
// does not switch on the manual flag.
void CPlot::SetRange(double x1, double x2, double y1, double y2) {
    m_xMin = std::min(x1, x2);
    m_xMax = std::max(x1, x2);
    m_yMin = std::min(y1, y2);
    m_yMax = std::max(y1, y2);
    if (m_xMin < m_xMax && m_yMin < m_yMax) m_manualRange = true;
}

void CPlot::ZoomToPixels(int left, int top, int right, int bottom) {
    if (m_xScale == 0.0 || m_yScale == 0.0) return;
    // All four corners are converted before a limit is assigned, because the conversions read
    // m_xMin and m_yMin. Device y grows downwards, so the top pixel gives the larger y.
    const double x1 = DeviceToWorldX(left);
    const double x2 = DeviceToWorldX(right);
    const double y2 = DeviceToWorldY(top);
    const double y1 = DeviceToWorldY(bottom);
    m_xMin = std::min(x1, x2);
    m_xMax = std::max(x1, x2);
    m_yMin = std::min(y1, y2);
    m_yMax = std::max(y1, y2);
    if (m_xMin < m_xMax && m_yMin < m_yMax) m_manualRange = true;
}

void CPlot::SetTitles(const QString& xTitle, const QString& yTitle) {
    m_xTitle = xTitle;
    m_yTitle = yTitle;
}

void CPlot::SetTextScale(double scale) {
    // Both limits are excluded; a value outside them, or NaN, leaves the scale as it was.
    if (scale > 0.5 && scale < 500.0) m_userTextScale = scale;
}

void CPlot::SetColors(COLORREF frameColor, COLORREF backColor) {
    m_frameColor = frameColor;
    m_backColor = backColor;
}

// For an index series x is computed, not read: start 10, step 0.5 and stride 2 give 13 at i = 3.
// The transform applies only to values read from an array.
double CPlot::GetX(int s, int i) const {
    const PlotSeries& series = m_series[s];
    if (series.xReader == m_readers[PDT_INDEX] || series.xReader == m_readers[PDT_INDEX2])
        return series.xStart + static_cast<double>(series.xStride) * series.xStep * i;
    const double v = series.xReader(series.xData, series.xStride * i);
    return series.xTransform ? series.xTransform(v) : v;
}

double CPlot::GetY(int s, int i) const {
    const PlotSeries& series = m_series[s];
    // The stride counts elements: with stride 2, sample 3 is element 6, which suits interleaved
    // data.
    const double v = series.yReader(series.yData, series.yStride * i);
    return series.yTransform ? series.yTransform(v) : v;
}
