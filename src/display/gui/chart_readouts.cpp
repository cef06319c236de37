// The view's readouts and peaks, from the measurement it shows.
#include "display/gui/chart_readouts.h"

#include <QWidget>
#include <cmath>

#include "display/cross_rows.h"
#include "display/gui/reference_overlay.h"
#include "display/record_readout.h"
#include "display/shown_measurement.h"

namespace {
// The view's spectrum mode (CQELView::kSpectrum).
constexpr int kSpectrumMode = 1;
// Modes are compared by order as well as by value: those above this one get the two-channel
// readout.
constexpr int kStatisticsMode = 2;
constexpr int kTransferMode = 3;
constexpr int kCoherenceMode = 4;
}  // namespace

ChartReadouts::ChartReadouts(QWidget* widget, const MeasurementHolder* holder, const int& displayMode,
                             const SpectrumUnit& unit)
    : QObject(widget), m_widget(widget), m_holder(holder), m_displayMode(displayMode), m_unit(unit) {}

ShownMeasurement ChartReadouts::Shown() const { return m_holder ? m_holder->Shown() : ShownMeasurement(); }

bool ChartReadouts::ShowsSpectrum() const { return m_displayMode == kSpectrumMode; }

std::string ChartReadouts::PointerText(int chart, double worldX) const {
    if (m_displayMode > kStatisticsMode) return TwoChannelReadout(chart, worldX);
    // The navigator counts charts from 0, this readout from 1.
    std::string text = PointerReadoutOf(Shown(), ShowsSpectrum(), chart + 1, worldX, m_unit);
    // A reference measurement shown beneath: its value at the same x.
    if (m_reference && !text.empty()) text += m_reference->PointerText(ShowsSpectrum(), chart + 1, worldX, m_unit);
    return text;
}

// The two-channel readout takes one x at a time, so it is asked once per cursor and the parts are
// labelled here; the other modes hand both positions over together.
std::string ChartReadouts::CursorText(int chart, double worldA, double worldB) const {
    if (m_displayMode > kStatisticsMode)
        return "A: " + TwoChannelReadout(chart, worldA) + "   B: " + TwoChannelReadout(chart, worldB);
    std::string text = CursorReadoutOf(Shown(), ShowsSpectrum(), chart + 1, worldA, worldB, m_unit);
    // A reference measurement shown beneath: its values at both cursors.
    if (m_reference && !text.empty())
        text += m_reference->CursorText(ShowsSpectrum(), chart + 1, worldA, worldB, m_unit);
    return text;
}

std::string ChartReadouts::TwoChannelReadout(int chart, double worldX) const {
    // Any other mode gives an empty text.
    if (m_displayMode != kTransferMode && m_displayMode != kCoherenceMode) return {};
    const RowKind kind = m_displayMode == kTransferMode ? RowKind::Transfer : RowKind::Coherence;
    // The x axis holds log10 of the frequency, so worldX = 3 asks for 1000 Hz.
    return CrossReadout(Shown(), kind, chart, std::pow(10.0, worldX));
}

// A NaN worldBelow asks for the highest peak, and a NaN result means that none was found.
double ChartReadouts::PeakBelow(int chart, double lo, double hi, double worldBelow) const {
    return PeakBelowOf(Shown(), chart + 1, lo, hi, worldBelow);
}

void ChartReadouts::ShowRubberBand(const QRect& band) {
    m_band = band;
    // update() only schedules a paint, so several quick moves may be drawn as one; the band is
    // stored first for that paint to read. An empty rectangle takes the band away.
    m_widget->update();
}

void ChartReadouts::Repaint() { m_widget->update(); }
