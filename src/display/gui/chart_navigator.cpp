// Zoom, pan, history and cursors of one view, in world units.
#include "display/gui/chart_navigator.h"

#include <algorithm>
#include <cmath>

// Keeps the ranges and cursors of a view in world units and uses the placements copied here to
// turn pixels into them. A zoom or pan starts from the span in use, pushes the old ranges onto the
// history and then writes the new ones, so Remember has to come before the change. Zooming about
// the pointer also leaves an anchor, which CorrectAnchor checks against the placements set after
// it; the other range changes drop it. The chart count is held between 0 and kCharts, so the copy
// cannot run past the array.
void ChartNavigator::SetPlacements(int charts, const ChartPlacement* placements) {
    m_chartCount = std::min(std::max(charts, 0), kCharts);
    for (int c = 0; c < m_chartCount; ++c) m_placement[c] = placements[c];
}

int ChartNavigator::ChartAt(double px, double py) const {
    for (int c = 0; c < m_chartCount; ++c)
        if (m_placement[c].Drawn() && m_placement[c].Contains(px, py)) return c;
    return -1;
}

AxisSpan ChartNavigator::XNow(int chart) const { return m_ranges.x ? *m_ranges.x : m_placement[chart].XSpan(); }
AxisSpan ChartNavigator::YNow(int chart) const {
    return m_ranges.y[chart] ? *m_ranges.y[chart] : m_placement[chart].YSpan();
}

void ChartNavigator::Remember() { m_history.Push(m_ranges); }

void ChartNavigator::ZoomX(int chart, double px, double factor, bool remember) {
    if (chart < 0 || chart >= m_chartCount || !m_placement[chart].Drawn()) return;
    const double anchor = m_placement[chart].WorldX(px);
    const auto span = ZoomAbout(XNow(chart), anchor, factor);
    // An unusable span leaves both the ranges and the history as they were.
    if (!span) return;
    if (remember) Remember();
    m_ranges.x = span;
    m_anchor = Anchor{true, chart, px, anchor};
}

void ChartNavigator::ZoomY(int chart, double py, double factor, bool remember) {
    if (chart < 0 || chart >= m_chartCount || !m_placement[chart].Drawn()) return;
    const double anchor = m_placement[chart].WorldY(py);
    const auto span = ZoomAbout(YNow(chart), anchor, factor);
    if (!span) return;
    if (remember) Remember();
    m_ranges.y[chart] = span;
    m_anchor = Anchor{false, chart, py, anchor};
}

bool ChartNavigator::ZoomToPixels(int chart, int x1, int y1, int x2, int y2) {
    if (chart < 0 || chart >= m_chartCount || !m_placement[chart].Drawn()) return false;
    const ChartPlacement& p = m_placement[chart];
    const bool wide = std::abs(x2 - x1) >= kMinBand;
    const bool tall = std::abs(y2 - y1) >= kMinBand;
    if (!wide && !tall) return false;
    const auto x = wide ? MakeSpan(p.WorldX(x1), p.WorldX(x2)) : std::nullopt;
    const auto y = tall ? MakeSpan(p.WorldY(y1), p.WorldY(y2)) : std::nullopt;
    // Both axes are checked before anything is stored, so a bad y span cannot leave a half-done
    // zoom or a needless history entry.
    if (wide && !x) return false;
    if (tall && !y) return false;
    Remember();
    if (x) m_ranges.x = x;
    if (y) m_ranges.y[chart] = y;
    m_anchor.reset();
    return true;
}

void ChartNavigator::PanPixels(int chart, double dx, double dy, bool remember) {
    if (chart < 0 || chart >= m_chartCount || !m_placement[chart].Drawn()) return;
    const ChartPlacement& p = m_placement[chart];
    if (remember) Remember();
    if (dx != 0) {
        const AxisSpan x = XNow(chart);
        // xScale is pixels per world unit, and the span moves against the picture: dx = 50 at a
        // scale of 100 shifts 2..4 to 1.5..3.5.
        const double shift = -dx / p.xScale;
        m_ranges.x = AxisSpan{x.lo + shift, x.hi + shift};
    }
    if (dy != 0) {
        const AxisSpan y = YNow(chart);
        // Pixel rows grow downward while world y grows upward, so the sign is the opposite of x:
        // dy = 20 at a scale of 10 shifts the span by +2.
        const double shift = dy / p.yScale;
        m_ranges.y[chart] = AxisSpan{y.lo + shift, y.hi + shift};
    }
    m_anchor.reset();
}

void ChartNavigator::ZoomXCentre(double factor) {
    // The x span is shared, so the upper chart stands for both.
    if (m_chartCount < 1 || !m_placement[0].Drawn()) return;
    const AxisSpan x = XNow(0);
    const auto span = ZoomAbout(x, (x.lo + x.hi) / 2, factor);
    if (!span) return;
    Remember();
    m_ranges.x = span;
    m_anchor.reset();
}

void ChartNavigator::PanX(double fraction) {
    if (m_chartCount < 1 || !m_placement[0].Drawn()) return;
    Remember();
    m_ranges.x = PanBy(XNow(0), fraction);
    m_anchor.reset();
}

void ChartNavigator::PanY(double fraction) {
    if (m_chartCount < 1) return;
    // Remembered once for all charts, so a single Back undoes the pan in both.
    Remember();
    for (int c = 0; c < m_chartCount; ++c)
        if (m_placement[c].Drawn()) m_ranges.y[c] = PanBy(YNow(c), fraction);
    m_anchor.reset();
}

void ChartNavigator::Fit() {
    // Nothing to undo when the range is already automatic, so no history entry is made.
    if (!Zoomed()) return;
    Remember();
    m_ranges = ViewRanges{};
    m_anchor.reset();
}

// The ranges left behind are not remembered, so repeated calls walk further back and there is no
// way forward again.
bool ChartNavigator::Back() {
    const auto previous = m_history.Pop();
    if (!previous) return false;
    m_ranges = *previous;
    m_anchor.reset();
    return true;
}

void ChartNavigator::Reset() {
    m_ranges = ViewRanges{};
    m_history.Clear();
    m_anchor.reset();
    m_cursorsOn = false;
    m_peak.reset();
    // With no charts, pixel lookups and zooms do nothing until the next SetPlacements, so old
    // placements are not applied to the new world units.
    m_chartCount = 0;
}

// Needs no placement, so a range can be set before the first paint.
bool ChartNavigator::SetX(double lo, double hi) {
    const auto span = MakeSpan(lo, hi);
    if (!span) return false;
    Remember();
    m_ranges.x = span;
    m_anchor.reset();
    return true;
}

bool ChartNavigator::CorrectAnchor() {
    if (!m_anchor) return false;
    const Anchor anchor = *m_anchor;
    // Cleared before any of the exits, so a zoom is corrected at most once and cannot cause paint
    // after paint.
    m_anchor.reset();
    if (anchor.chart >= m_chartCount) return false;
    const ChartPlacement& p = m_placement[anchor.chart];
    if (!p.Drawn()) return false;
    // Keep the width, move the span so the anchor's value lies under its pixel again.
    if (anchor.xAxis) {
        // A shift under half a pixel is left alone.
        if (!m_ranges.x || std::fabs(p.PixelX(anchor.world) - anchor.pixel) < 0.5) return false;
        // Solves the new placement for the low end: world 3 at pixel 260, with origin 60 and scale
        // 100, gives 3 - 200 / 100 = 1, and a width of 4 makes the span 1..5.
        const double lo = anchor.world - (anchor.pixel - p.xOrigin) / p.xScale;
        m_ranges.x = AxisSpan{lo, lo + m_ranges.x->Width()};
    } else {
        auto& y = m_ranges.y[anchor.chart];
        if (!y || std::fabs(p.PixelY(anchor.world) - anchor.pixel) < 0.5) return false;
        // The same for y, measured upward from yOrigin: world 7 at pixel 300, with origin 400 and
        // scale 50, gives 7 - 2 = 5.
        const double lo = anchor.world - (p.yOrigin - anchor.pixel) / p.yScale;
        y = AxisSpan{lo, lo + y->Width()};
    }
    return true;
}

void ChartNavigator::ToggleCursors() {
    m_cursorsOn = !m_cursorsOn;
    m_peak.reset();
    if (!m_cursorsOn || m_chartCount < 1) return;
    const AxisSpan x = XNow(0);
    // A visible span of 0..9 puts A at 3 and B at 6.
    m_cursor[0] = x.lo + x.Width() / 3;
    m_cursor[1] = x.lo + x.Width() * 2 / 3;
}

int ChartNavigator::CursorNear(int chart, double px, double slack) const {
    if (!m_cursorsOn || chart < 0 || chart >= m_chartCount || !m_placement[chart].Drawn()) return -1;
    int best = -1;
    double nearest = slack;
    for (int which = 0; which < 2; ++which) {
        const double distance = std::fabs(m_placement[chart].PixelX(m_cursor[which]) - px);
        // The limit itself counts as near, and on a tie B wins because it is tested last.
        if (distance <= nearest) {
            nearest = distance;
            best = which;
        }
    }
    return best;
}

std::optional<double> ChartNavigator::LastPeak() const {
    // Exact comparison works because SetPeak stores the same value in both; once cursor A is moved
    // elsewhere they differ and the search starts from the highest peak.
    if (m_peak && *m_peak == m_cursor[0]) return m_peak;
    return std::nullopt;
}

void ChartNavigator::SetPeak(double worldX) {
    m_cursor[0] = worldX;
    m_peak = worldX;
}
