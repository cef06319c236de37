#pragma once
// What a measurement view shows, as its mouse and keys need it: whether the charts are spectra,
// the values read off them at a world x, and where the readout and the rubber band go. The
// view answers from the measurement it draws; the input handling needs nothing else of it.
//
// Threads: user-interface thread only.
#include <QRect>
#include <QString>
#include <string>

class ShownCharts {
public:
    virtual ~ShownCharts() = default;

    // True while the charts show spectra (world x is log10 of hertz), else time series.
    virtual bool ShowsSpectrum() const = 0;
    // The sample of chart `chart` (0 upper, 1 lower) nearest to worldX, as the status bar
    // shows it; empty when there is nothing to read.
    virtual std::string PointerText(int chart, double worldX) const = 0;
    // Both cursors of chart `chart` at world x a and b; empty when there is nothing to read.
    virtual std::string CursorText(int chart, double worldA, double worldB) const = 0;
    // The world x of the highest spectral peak of chart `chart` between lo and hi below the
    // level at worldBelow (the highest of all when worldBelow is NaN); NaN when there is none.
    virtual double PeakBelow(int chart, double lo, double hi, double worldBelow) const = 0;

    // The readout: the value under the pointer, or the cursors' values while they are on.
    virtual void ShowReadout(const QString& text) = 0;
    // While the cursors are on, the value under the pointer (PointerText) for the status bar:
    // the cursors' long readout has its place in the marker table.
    virtual void ShowHover(const QString& text) = 0;
    // The rubber band drawn over the picture while the user drags one (empty: none).
    virtual void ShowRubberBand(const QRect& band) = 0;
    // Something the picture depends on changed: paint again.
    virtual void Repaint() = 0;
};
