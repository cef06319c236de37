// The view's readouts and peaks, from the measurement it shows.
#include "display/gui/chart_readouts.h"

#include <QWidget>

#include <cmath>

#include "display/cross_rows.h"
#include "display/gui/reference_overlay.h"
#include "display/record_readout.h"
#include "engine/measurement_record.h"

namespace {
// The view's spectrum mode (CQELView::kSpectrum).
constexpr int kSpectrumMode = 1;
constexpr int kStatisticsMode = 2;
constexpr int kTransferMode = 3;
constexpr int kCoherenceMode = 4;
}  // namespace

ChartReadouts::ChartReadouts(QWidget* widget, const int& displayMode, const SpectrumUnit& unit)
    : QObject(widget), m_widget(widget), m_displayMode(displayMode), m_unit(unit) {}

bool ChartReadouts::ShowsSpectrum() const { return m_displayMode == kSpectrumMode; }

std::string ChartReadouts::PointerText(int chart, double worldX) const {
    if (m_displayMode > kStatisticsMode) return TwoChannelReadout(chart, worldX);
    std::string text = RecordPointerReadout(ShowsSpectrum(), chart + 1, worldX, m_unit);
    // A reference measurement shown beneath: its value at the same x.
    if (m_reference && !text.empty()) text += m_reference->PointerText(ShowsSpectrum(), chart + 1, worldX, m_unit);
    return text;
}

std::string ChartReadouts::CursorText(int chart, double worldA, double worldB) const {
    if (m_displayMode > kStatisticsMode)
        return "A: " + TwoChannelReadout(chart, worldA) + "   B: " + TwoChannelReadout(chart, worldB);
    std::string text = RecordCursorReadout(ShowsSpectrum(), chart + 1, worldA, worldB, m_unit);
    // A reference measurement shown beneath: its values at both cursors.
    if (m_reference && !text.empty())
        text += m_reference->CursorText(ShowsSpectrum(), chart + 1, worldA, worldB, m_unit);
    return text;
}

std::string ChartReadouts::TwoChannelReadout(int chart, double worldX) const {
    if (m_displayMode != kTransferMode && m_displayMode != kCoherenceMode) return {};
    const RowKind kind = m_displayMode == kTransferMode ? RowKind::Transfer : RowKind::Coherence;
    return CrossReadout(theRecord, kind, chart, std::pow(10.0, worldX));
}

double ChartReadouts::PeakBelow(int chart, double lo, double hi, double worldBelow) const {
    return RecordPeakBelow(chart + 1, lo, hi, worldBelow);
}

void ChartReadouts::ShowRubberBand(const QRect& band) {
    m_band = band;
    m_widget->update();
}

void ChartReadouts::Repaint() { m_widget->update(); }
