#pragma once
// The arithmetic of zooming and reading values off a chart, in the chart's world units (seconds
// and volts for a time series, log10 of hertz and of V²/Hz for a spectrum). Plain functions
// and small value types without widgets, so that every rule can be tested without a window.
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

// One axis's visible span, lo < hi.
struct AxisSpan {
    double lo = 0.0;
    double hi = 1.0;
    double Width() const { return hi - lo; }
    bool operator==(const AxisSpan&) const = default;
};

// A span with lo < hi and both ends finite, ordered; nothing for an empty or unusable pair.
std::optional<AxisSpan> MakeSpan(double a, double b);

// The span scaled by `factor` (below 1 zooms in) about `anchor`, which keeps its relative place:
// a world value under the pointer stays under it. Nothing when the result would be too narrow to
// tell its ends apart (below about 1e-12 of their magnitude) or not finite.
std::optional<AxisSpan> ZoomAbout(const AxisSpan& span, double anchor, double factor);

// The span moved by `fraction` of its width (positive: towards larger values).
AxisSpan PanBy(const AxisSpan& span, double fraction);

// What one view shows: nothing set means the automatic range. The x span is shared by the
// charts of a view; each chart (0: upper, 1: lower) keeps its own y span.
struct ViewRanges {
    std::optional<AxisSpan> x;
    std::optional<AxisSpan> y[2];
    bool Automatic() const { return !x && !y[0] && !y[1]; }
    bool operator==(const ViewRanges&) const = default;
};

// Where a chart was drawn and how it mapped world to pixels, as CPlot's transforms of that
// drawing: the framed plot area and x = (px - xOrigin) / xScale + xMin, likewise y downwards.
struct ChartPlacement {
    int left = 0, top = 0, right = 0, bottom = 0;  // plot area, right and bottom excluded
    double xMin = 0, xMax = 1, yMin = 0, yMax = 1;
    double xScale = 0, yScale = 0;
    int xOrigin = 0, yOrigin = 0;

    bool Drawn() const { return xScale > 0 && yScale > 0; }
    bool Contains(double px, double py) const { return px >= left && px < right && py >= top && py < bottom; }
    double WorldX(double px) const { return (px - xOrigin) / xScale + xMin; }
    double WorldY(double py) const { return (yOrigin - py) / yScale + yMin; }
    double PixelX(double x) const { return xOrigin + (x - xMin) * xScale; }
    double PixelY(double y) const { return yOrigin - (y - yMin) * yScale; }
    AxisSpan XSpan() const { return {xMin, xMax}; }
    AxisSpan YSpan() const { return {yMin, yMax}; }
};

// The ranges zoomed before, newest last, for stepping back. Bounded, so a long session of
// wheel steps cannot grow it without end: the oldest entries go first.
class ZoomHistory {
public:
    static constexpr std::size_t kDepth = 100;
    void Push(const ViewRanges& ranges);
    // The newest entry, removed; nothing when empty.
    std::optional<ViewRanges> Pop();
    void Clear() { m_entries.clear(); }
    bool Empty() const { return m_entries.empty(); }
    std::size_t Size() const { return m_entries.size(); }

private:
    std::vector<ViewRanges> m_entries;
};

// [first, last) of the samples of non-decreasing x that a span [lo, hi] needs to be drawn: the
// samples inside it and one beyond each end, so lines leaving the span are drawn to its edges.
std::pair<int, int> VisibleStretch(const double* x, int n, double lo, double hi);

// The smallest and largest y over samples first .. last - 1 (NaN left out); nothing when there
// is no number among them.
std::optional<AxisSpan> ValueSpan(const double* y, int first, int last);

// The span a chart's automatic range gives these values: an empty span opened up (by 10 % of
// its value, or to -1 .. 1 at zero), then widened to the ticks of a 1, 2 or 5 step with at
// least three steps across. A zoomed x leaves y to this, so y keeps the labels, and with them
// the layout, of the untouched chart while the x span moves.
AxisSpan TickExtended(AxisSpan span);

// The index of the sample of non-decreasing x nearest to xValue (the lower one on a tie);
// -1 when n < 1.
int NearestSample(const double* x, int n, double xValue);

// The square root of the sum of psd[i] * binWidth over bins first .. last (either order,
// both included): the rms of the signal in that band, in V when psd is in V²/Hz.
double BandRms(const double* psd, int first, int last, double binWidth);

// The highest local maximum (not lower than either neighbour) of y[first .. last] whose value
// is below `ceiling` (pass +infinity for the highest of all); -1 when there is none. Called
// again with the value found, it gives the next lower peak.
int PeakBelow(const double* y, int first, int last, double ceiling);
