#pragma once
// What a measurement view shows, answered for its mouse and keys (shown_charts.h): the display
// mode and spectrum unit are the view's own fields, read where they stand; the texts come from
// the measurement shown; the readout goes out as a signal and the rubber band is kept here for
// the view to draw over its picture.
//
// Threads: user-interface thread only, as the view that owns it.
#include <QObject>
#include <QRect>

#include "analysis/spectrum_units.h"
#include "display/gui/shown_charts.h"
#include "display/shown_measurement.h"

class QWidget;
class ReferenceOverlay;

class ChartReadouts : public QObject, public ShownCharts {
    Q_OBJECT
public:
    // `widget` is repainted on changes; what `holder` shows is read off; `displayMode` (the
    // view's kSpectrum = 1) and `unit` are read at each question. All outlive this; with a null
    // holder the live record is read.
    ChartReadouts(QWidget* widget, const MeasurementHolder* holder, const int& displayMode,
                  const SpectrumUnit& unit);

    bool ShowsSpectrum() const override;
    std::string PointerText(int chart, double worldX) const override;
    std::string CursorText(int chart, double worldA, double worldB) const override;
    double PeakBelow(int chart, double lo, double hi, double worldBelow) const override;
    void ShowReadout(const QString& text) override { emit readout(text); }
    void ShowHover(const QString& text) override { emit hover(text); }
    void ShowRubberBand(const QRect& band) override;
    void Repaint() override;

    const QRect& RubberBand() const { return m_band; }
    // The view's reference measurement, whose values the texts add (null: none); outlives this.
    void SetReference(const ReferenceOverlay* reference) { m_reference = reference; }

signals:
    void readout(const QString& text);
    void hover(const QString& text);

private:
    ShownMeasurement Shown() const;
    // The transfer function's or coherence's value in the bin nearest worldX (log10 of Hz).
    std::string TwoChannelReadout(int chart, double worldX) const;

    QWidget* m_widget;
    const MeasurementHolder* m_holder;
    const int& m_displayMode;
    const SpectrumUnit& m_unit;
    QRect m_band;
    const ReferenceOverlay* m_reference = nullptr;
};
