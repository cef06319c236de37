#pragma once
// CPlot: an XY chart drawn into a rectangle of a CDC. Built on the stack for one paint, handed
// borrowed arrays (read only while Draw runs, through per-type element readers), drawn once.
// Axis ranges scale themselves to the data unless fixed by SetRange/ZoomToPixels; ticks are
// 1, 2 or 5 times a power of ten; labels are "%g" or engineering notation with SI prefixes.
//
// Threads: a chart belongs to the thread that paints; it takes no lock. Whoever hands it
// arrays that another thread writes holds the lock that guards them until Draw returns.
#include <QString>
#include <functional>

#include "platform/cdc.h"
#include "platform/gdi_types.h"

// Element types of series arrays.
constexpr int PDT_FLOAT = 0;
constexpr int PDT_DOUBLE = 1;
constexpr int PDT_DOUBLE2 = 2;
constexpr int PDT_CHAR = 3;
constexpr int PDT_UCHAR = 4;
constexpr int PDT_SHORT = 5;
constexpr int PDT_USHORT = 6;
constexpr int PDT_INT = 7;
constexpr int PDT_UINT = 8;
constexpr int PDT_LONG = 9;
constexpr int PDT_ULONG = 10;
constexpr int PDT_INDEX = 11;  // no array: the value is the element index
constexpr int PDT_INDEX2 = 12;
constexpr int PDT_COUNT = 13;

// Series style bits.
constexpr unsigned PLOT_CIRCLE = 0x1;
constexpr unsigned PLOT_SQUARE = 0x2;
constexpr unsigned PLOT_DIAMOND = 0x4;
constexpr unsigned PLOT_CROSS = 0x8;
constexpr unsigned PLOT_TRIANGLE_UP = 0x10;
constexpr unsigned PLOT_TRIANGLE_DOWN = 0x20;
constexpr unsigned PLOT_BARS = 0x40;
constexpr unsigned PLOT_TOP_MARK = 0x80;
constexpr unsigned PLOT_BOTTOM_MARK = 0x100;
constexpr unsigned PLOT_DROP_LINE = 0x200;
constexpr unsigned PLOT_LINE = 0x8000;

// Marker flags.
constexpr unsigned MARK_VLINE = 0x1;
constexpr unsigned MARK_HLINE = 0x2;
constexpr unsigned MARK_BOX = 0x4;

constexpr int PLOT_MAX_SERIES = 20;
constexpr int PLOT_MAX_MARKERS = 10;

// The font record every chart text is made from (the chart's "Swiss" face, normal weight);
// only the height (pixels) and the rotation (tenths of a degree) vary. Whatever is drawn on a
// chart (a legend) takes its texts from it too, so they match the tick labels.
LOGFONT ChartFont(int height, int escapement = 0);

// Element k (an element index, not a byte offset) of the array as a double.
using PlotReader = double (*)(const void* data, int index);
// Applied to values read from an array; null means the identity.
using PlotTransform = double (*)(double);

struct PlotSeries {
    int count = 0;
    const void* xData = nullptr;  // null for uniform x
    const void* yData = nullptr;
    double xStart = 0.0;
    double xStep = 1.0;
    unsigned style = 0;
    COLORREF color = 0;
    int penWidth = 1;
    PlotReader xReader = nullptr;
    PlotReader yReader = nullptr;
    int xStride = 1;
    int yStride = 1;
    PlotTransform xTransform = nullptr;
    PlotTransform yTransform = nullptr;
};

struct PlotMarker {
    int kind = 0;  // 0: world coordinates, 1: device pixels
    double x = 0.0;
    double y = 0.0;
    unsigned flags = 0;
    COLORREF color = 0;
};

class CPlot {
public:
    CPlot(CDC* pDC, const RECT& area);
    CPlot(const CPlot&) = delete;
    CPlot& operator=(const CPlot&) = delete;

    // Rebinds context and rectangle and returns everything else to its state after construction.
    void Attach(CDC* pDC, const RECT& area);

    // Ignored (silently) once 20 series are held. Turns the manual range off.
    void AddSeries(int count, const void* x, const void* y, unsigned style, COLORREF color, int xType,
                   int yType, int xStride, int yStride, PlotTransform xTransform, PlotTransform yTransform);
    // Point i at x = xStart + xStride * xStep * i; xTransform is kept but not applied.
    void AddSeriesUniform(int count, double xStart, double xStep, const void* y, unsigned style,
                          COLORREF color, int yType, int xStride, int yStride, PlotTransform xTransform,
                          PlotTransform yTransform);
    // 0 when added, 1 when 10 markers are already held.
    int AddMarker(double x, double y, unsigned flags, COLORREF color);
    int AddPixelMarker(int x, int y, unsigned flags, COLORREF color);

    void SetRange(double x1, double x2, double y1, double y2);
    void ZoomToPixels(int left, int top, int right, int bottom);
    void SetTitles(const QString& xTitle, const QString& yTitle);
    void SetTextScale(double scale);
    void SetColors(COLORREF frameColor, COLORREF backColor);

    // The whole chart; false when there is no series or the plot area is too small.
    bool Draw();
    // Layout, transforms, frame, ticks, labels and titles; false when the inner rectangle is
    // under 10 pixels either way.
    bool DrawAxes();
    // Every marker shape whose bit is set in style, centred on (x, y), with the current pen
    // and brush of pDC; u is this drawing's marker unit.
    void DrawMarker(CDC* pDC, int x, int y, unsigned style);

    // Tick step, first and last tick of an axis, widening lo/hi to the ticks when extend to
    // ticks is on. Returns the room the labels need in the selected font: widest y label + 4,
    // or the x label height + 4.
    int ComputeTicks(char axis, int minTicks, double& lo, double& hi, double& first, double& last,
                     double& step);
    // Engineering notation with SI prefixes: digits 0 uses "%g", else that many significant
    // digits; forceExponent writes "e<exp>" instead of a prefix; asciiMicro writes "u" for µ.
    static void FormatEngineering(QString& out, double value, int digits, bool forceExponent,
                                  bool asciiMicro);
    // The text of tick t on an axis of this step: "0" for |t| < step / 4. With decades, t is
    // the exponent of a power of ten and the label is the power itself, to 3 digits: with
    // engineering notation "10", "100", "1k", "31.6k"; without it "0.01", "100", "1e-6",
    // "3.16e-7" (plain from 0.001 to below 10,000).
    QString TickLabel(double t, double step, bool engineering, bool decades = false) const;

    // Only for a manual range: decides what of the segment from the previous to the current
    // point is visible (see plot_clip.cpp).
    bool ClipSegment(bool connect);

    // Transforms of the last drawing (truncating toward zero; coordinates that would not fit
    // an int are held at +-2^28 pixels).
    int WorldToDeviceX(double x) const;
    int WorldToDeviceY(double y) const;
    double DeviceToWorldX(int px) const;
    double DeviceToWorldY(int py) const;

    double GetX(int s, int i) const;
    double GetY(int s, int i) const;

    // Read access for callers and tests.
    int GetSeriesCount() const { return m_seriesCount; }
    int GetMarkerCount() const { return m_markerCount; }
    const PlotSeries& GetSeries(int s) const { return m_series[s]; }
    const PlotMarker& GetMarker(int m) const { return m_markers[m]; }
    const QString& GetXTitle() const { return m_xTitle; }
    const QString& GetYTitle() const { return m_yTitle; }
    double GetTextScale() const { return m_textScale; }
    int GetMarkerUnit() const { return m_markerUnit; }
    const CRect& GetPlotArea() const { return m_plotArea; }
    const CRect& GetInnerRect() const { return m_inner; }
    double GetXScale() const { return m_xScale; }
    double GetYScale() const { return m_yScale; }
    int GetXOrigin() const { return m_xOrigin; }
    int GetYOrigin() const { return m_yOrigin; }
    PlotReader GetReader(int type) const;

    // Settings a caller sets directly before Draw.
    double m_userTextScale = 1.0;
    int m_xInsetDivisor = 40;
    int m_yInsetDivisor = 40;
    bool m_grid = false;
    int m_gridPenStyle = PS_DOT;
    COLORREF m_gridColor = RGB(0xC0, 0xC0, 0xC0);
    bool m_xEngineering = false;
    bool m_yEngineering = false;
    // The axis carries exponents of ten (a caller that hands the chart log10 of its values):
    // label the ticks with the powers, in the values' own unit, instead of the exponents.
    bool m_xDecades = false;
    bool m_yDecades = false;
    bool m_manualRange = false;
    bool m_extendToTicks = true;
    COLORREF m_frameColor = RGB(0, 0, 0);
    COLORREF m_backColor = RGB(255, 255, 255);
    bool m_clipToPlot = false;
    // Plain curves are reduced to each pixel column's entry, lowest, highest and exit point
    // before they reach the painter (the same pixels, a fraction of the segments). Off only to
    // compare with drawing every segment.
    bool m_collapseColumns = true;
    // Drawn by Draw once the axes stand and the transforms are set, before the first series:
    // what must lie beneath the chart's own curves (a reference measurement in grey). It does
    // its own clipping. Empty (the default): nothing, and the chart draws as it always has.
    std::function<void(CPlot& plot, CDC* pDC)> m_beneathSeries;

    // The world range (read by the transforms; written by autoscale, the ticks and SetRange).
    double m_xMin = 0.0;
    double m_xMax = 1.0;
    double m_yMin = 0.0;
    double m_yMax = 1.0;

private:
    using EdgeTest = bool (CPlot::*)(double);

    void Reset();
    void AutoScale();
    static void OpenEmptyRange(double& lo, double& hi);
    bool TicksOnce(int minTicks, double& lo, double& hi, double& first, double& last, double& step);
    void DrawMarkers();
    void DrawSeries(int s);
    void DrawFastLine(int s);
    void DrawBar(int px, int py, int yBase, int halfWidth);
    void SetTransforms(const CRect& inner);
    bool Inside(double x, double y) const;
    bool CrossesX(double X);  // sloped segment
    bool CrossesY(double Y);
    bool CrossesXHorizontal(double X);
    bool CrossesYVertical(double Y);
    bool NeverCrosses(double);
    bool FindCrossing(int which, double& cx, double& cy);

    CDC* m_pDC;
    CRect m_area;
    double m_textScale = 1.0;
    int m_markerUnit = 1;
    QString m_xTitle;
    QString m_yTitle;
    int m_seriesCount = 0;
    int m_markerCount = 0;
    PlotSeries m_series[PLOT_MAX_SERIES];
    PlotMarker m_markers[PLOT_MAX_MARKERS];
    EdgeTest m_xEdgeTest = nullptr;
    EdgeTest m_yEdgeTest = nullptr;
    PlotReader m_readers[PDT_COUNT];
    double m_xScale = 0.0;
    double m_yScale = 0.0;
    int m_devX = 0;
    int m_devY = 0;
    int m_xOrigin = 0;
    int m_yOrigin = 0;
    double m_prevX = 0.0;
    double m_prevY = 0.0;
    double m_crossX = 0.0;
    double m_crossY = 0.0;
    double m_slope = 0.0;
    double m_curX = 0.0;
    double m_curY = 0.0;
    bool m_prevInside = false;
    bool m_curInside = false;
    CRect m_plotArea;
    CRect m_inner;
    // Tick results of the last DrawAxes.
    double m_xFirst = 0, m_xLast = 0, m_xStep = 0;
    double m_yFirst = 0, m_yLast = 0, m_yStep = 0;
};
