// The view's readouts and peaks, from the measurement it shows.
#include "display/gui/chart_readouts.h"

#include <QWidget>
#include <cmath>

#include "display/record_readout.h"
#include "display/shown_measurement.h"

namespace {
// The view's spectrum mode (CQELView::kSpectrum).
constexpr int kSpectrumMode = 1;
}  // namespace

ChartReadouts::ChartReadouts(QWidget* widget, const MeasurementHolder* holder, const int& displayMode,
                             const SpectrumUnit& unit)
    : QObject(widget), m_widget(widget), m_holder(holder), m_displayMode(displayMode), m_unit(unit) {}

bool ChartReadouts::ShowsSpectrum() const { return m_displayMode == kSpectrumMode; }

std::string ChartReadouts::PointerText(int chart, double worldX) const {
    if (!m_holder) return {};
    return PointerReadoutOf(m_holder->Shown(), ShowsSpectrum(), chart + 1, worldX, m_unit);
}

std::string ChartReadouts::CursorText(int chart, double worldA, double worldB) const {
    if (!m_holder) return {};
    return CursorReadoutOf(m_holder->Shown(), ShowsSpectrum(), chart + 1, worldA, worldB, m_unit);
}

double ChartReadouts::PeakBelow(int chart, double lo, double hi, double worldBelow) const {
    if (!m_holder) return std::nan("");
    return PeakBelowOf(m_holder->Shown(), chart + 1, lo, hi, worldBelow);
}

void ChartReadouts::ShowRubberBand(const QRect& band) {
    m_band = band;
    m_widget->update();
}

void ChartReadouts::Repaint() { m_widget->update(); }
