#pragma once
// The zoom and cursor state of one measurement view, and the operations the mouse, the keys and
// the commands perform on it. Ranges are kept in world units (what the charts draw: seconds and
// volts, or log10 of hertz and of V²/Hz), so they hold across repaints, new blocks and runs;
// pixels come in only through the placements of the last paint.
//
// Threads: user-interface thread only, as the view that owns it.
#include <optional>

#include "display/chart_zoom.h"

class ChartNavigator {
public:
    static constexpr int kCharts = 2;

    // What the view shows; automatic (nothing set) until the user zooms.
    const ViewRanges& Ranges() const { return m_ranges; }
    bool Zoomed() const { return !m_ranges.Automatic(); }

    // The placements of the last paint on the screen, one per chart drawn (upper chart 0).
    void SetPlacements(int charts, const ChartPlacement* placements);
    int ChartCount() const { return m_chartCount; }
    const ChartPlacement& Placement(int chart) const { return m_placement[chart]; }
    // The chart whose plot area holds the pixel, or -1.
    int ChartAt(double px, double py) const;

    // Every change below first keeps the current ranges for Back, unless `remember` is false (the
    // steps of one drag after its first).
    void ZoomX(int chart, double px, double factor, bool remember = true);
    void ZoomY(int chart, double py, double factor, bool remember = true);
    // The rectangle of pixels (any corner order) in chart's world units: x shared, y for that
    // chart. A band flatter than kMinBand pixels zooms x only, a narrower one y only; one
    // smaller both ways does nothing. False when nothing changed.
    static constexpr int kMinBand = 4;
    bool ZoomToPixels(int chart, int x1, int y1, int x2, int y2);
    // Moves the ranges by whole pixels of the chart (positive dx: the picture moves right).
    void PanPixels(int chart, double dx, double dy, bool remember);
    // Keyboard: x about the middle of the visible span, and pans by a fraction of it.
    void ZoomXCentre(double factor);
    void PanX(double fraction);
    void PanY(double fraction);
    // Back to the automatic range (remembered, so Back returns to the zoom).
    void Fit();
    // The ranges before the last change; false when there is none.
    bool Back();
    // A new display mode: automatic range, history and cursors forgotten (other world units).
    void Reset();
    // Sets the shared x span directly (a command line's range); false for an unusable span.
    bool SetX(double lo, double hi);

    // After a zoom about the pointer, the world value that must stay under that pixel. The next
    // paint's layout may differ a little (other tick labels take other room); CorrectAnchor
    // then moves the span so the value is back under the pixel, once. True when it moved.
    bool CorrectAnchor();

    // Cursors A (0) and B (1): vertical lines at world x, shared by the charts.
    bool CursorsOn() const { return m_cursorsOn; }
    // On: both placed at a third and two thirds of the visible x span.
    void ToggleCursors();
    double Cursor(int which) const { return m_cursor[which]; }
    void SetCursor(int which, double worldX) { m_cursor[which] = worldX; }
    // The cursor whose line is within `slack` pixels of px in chart, or -1.
    int CursorNear(int chart, double px, double slack = 4) const;
    // Peak search state: the world x where the last peak search put cursor A, if it is still there.
    std::optional<double> LastPeak() const;
    void SetPeak(double worldX);
    // A new block: the next peak search starts again from the highest peak.
    void ForgetPeak() { m_peak.reset(); }

private:
    // The x span in use: the zoomed one, or the one of the last paint.
    AxisSpan XNow(int chart) const;
    AxisSpan YNow(int chart) const;
    void Remember();

    struct Anchor {
        bool xAxis;
        int chart;
        double pixel;
        double world;
    };

    ViewRanges m_ranges;
    ZoomHistory m_history;
    ChartPlacement m_placement[kCharts];
    int m_chartCount = 0;
    std::optional<Anchor> m_anchor;
    bool m_cursorsOn = false;
    double m_cursor[2] = {0, 0};
    std::optional<double> m_peak;
};
