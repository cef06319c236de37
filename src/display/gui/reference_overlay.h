#pragma once
// A reference measurement shown beneath a measurement view's own (CQELView::SetReference): its
// curves in light grey under the view's curves, on the view's axes, and a small legend naming
// both. The reference is a value (a file opened, a run kept), never the live record, so
// nothing here takes a lock. The numbers come from display/reference_curves.h.
//
// Threads: user-interface thread only, as the view that owns it.
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "analysis/spectrum_units.h"
#include "display/chart_zoom.h"
#include "display/reference_curves.h"
#include "platform/gdi_types.h"

class CDC;
class CPlot;

// The reference's colour: light enough to stay behind the blue and black curves.
inline constexpr COLORREF kReferenceColor = RGB(184, 184, 184);
// The thin frame around the legend.
inline constexpr COLORREF kLegendFrameColor = RGB(160, 160, 160);

class ReferenceOverlay {
public:
    void Set(std::shared_ptr<const MeasurementData> data, const QString& name);
    void Clear();
    bool Shown() const { return m_data != nullptr; }
    const std::shared_ptr<const MeasurementData>& Data() const { return m_data; }
    const QString& Name() const { return m_name; }

    // Has `plot` draw the reference's curve of chart `which` (1 upper, 2 lower) beneath its own
    // series (CPlot::m_beneathSeries): the time series, or the spectrum in `unit`. The plot's
    // range stays the one its own series give; the reference is clipped to the plot area.
    // Nothing without a reference or when it has no such channel.
    void Beneath(CPlot& plot, int which, bool spectrum, SpectrumUnit unit);

    // The legend in the top right corner of the chart placed at `placed`: a short line in the
    // view's colour and `ownName`, below it one in grey and the reference's name, on white in a
    // thin frame. Long names are shortened in the middle.
    void DrawLegend(CDC* pDC, const ChartPlacement& placed, const QString& ownName, COLORREF ownColor) const;

    // What the readouts add: the reference's value at the same x (reference_curves.h); empty
    // without a reference.
    std::string PointerText(bool spectrum, int which, double worldX, SpectrumUnit unit) const;
    std::string CursorText(bool spectrum, int which, double worldA, double worldB, SpectrumUnit unit) const;

private:
    std::shared_ptr<const MeasurementData> m_data;
    QString m_name;
    // The spectrum points of each chart, made once per reference and unit.
    struct SpectrumCache {
        bool made = false;
        SpectrumUnit unit = SpectrumUnit::kPowerDensity;
        std::vector<double> x;
        std::vector<double> y;
    };
    SpectrumCache m_spectrum[2];
};

// Draws n points of a curve whose x never decreases with the plot's transforms after its axes
// are laid out, in `color`, one pixel wide, clipped to the plot area; each pixel column reduced
// as the chart reduces its own curves. The clip the context had is restored.
void DrawCurveBeneath(CDC* pDC, const CPlot& plot, const double* x, const double* y, int n, COLORREF color);
