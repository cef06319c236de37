#pragma once
// CQELView: the view of a measurement document window. It shows what its document holds (the
// live record, theRecord, or a measurement of the document's own; shown_measurement.h) as time
// series, averaged spectra on logarithmic axes, or time series with mean and standard deviation,
// and repaints every 300 ms while a run is active and it shows the live record.
//
// Threads: the view lives on the user-interface thread. It only reads the record, and holds the
// record's lock for what it reads: seriesLock from handing a time series to a chart until that
// chart has drawn (and while the statistics are computed), spectrumLock while it copies the
// spectra into its own arrays and while it reads averagesDone. Never both at once. A value is
// read without a lock. While a run is active, a new block's spectrum points or statistics are
// made on the view's own preparing thread (block_preparer.h), which reads the record by the
// same rules and touches nothing else of the view.
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <vector>

#include "analysis/spectrum_units.h"
#include "display/gui/block_preparer.h"
#include "display/gui/chart_navigator.h"
#include "display/gui/reference_overlay.h"
#include "display/shown_measurement.h"
#include "display/gui/view_block_cache.h"
#include "display/marker_rows.h"
#include "platform/gdi_types.h"

class CCmdUI;
class CPlot;
class CDC;
class ChartInput;
class ChartReadouts;
class QPainter;
class QPrinter;

class CQELView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTimeSeries = 0;
    static constexpr int kSpectrum = 1;
    static constexpr int kStatistics = 2;
    // The two-channel modes (display/gui/two_channel_view.h).
    static constexpr int kTransfer = 3;
    static constexpr int kCoherence = 4;
    static constexpr int kXY = 5;
    static constexpr int kRefreshMilliseconds = 300;

    // doc (the document, which holds what is shown) may be null: such a view draws nothing.
    explicit CQELView(MeasurementHolder* doc, QWidget* parent = nullptr);
    // Takes the mouse and key handling away first: QWidget's own destructor still sends events
    // (focus out), and by then this is no longer a CQELView the handler could ask.
    ~CQELView() override;

    MeasurementHolder* GetDocument() const { return m_pDocument; }

    int wasRunning = 0;   // theRecord.running as the refresh timer saw it at its previous tick
    int displayMode = 0;  // kTimeSeries ... kXY; not saved anywhere
    bool equalVoltsPerDivision = false;  // XY: the same span on both axes
    // The unit the spectrum is shown (and exported, and copied) in; a display matter only,
    // per view and not saved, like the mode.
    SpectrumUnit spectrumUnit = SpectrumUnit::kPowerDensity;

    // Invalidates the view and starts the refresh timer ("Can't start update timer" if it
    // cannot be started; the view then repaints only when asked to).
    void OnInitialUpdate();
    // The refresh rule: repaint while a run is active and once after it ended, unless this
    // view holds the mouse (someone is dragging in it).
    void OnTimer();
    // Draws the view on a window paint, a printer page or a preview page.
    void OnDraw(CDC* pDC);

    void OnTimeSeries();
    void OnSpectrum();
    void OnStatistics();
    void OnUpdateTimeSeries(CCmdUI* pCmdUI);
    void OnUpdateSpectrum(CCmdUI* pCmdUI);
    void OnUpdateStatistics(CCmdUI* pCmdUI);
    void OnTransferFunction();
    void OnCoherence();
    void OnXY();
    void OnUpdateTransferFunction(CCmdUI* pCmdUI);
    void OnUpdateCoherence(CCmdUI* pCmdUI);
    void OnUpdateXY(CCmdUI* pCmdUI);
    // XY: equal volts per division on both axes, on and off.
    void OnEqualVoltsPerDivision();
    void OnUpdateEqualVoltsPerDivision(CCmdUI* pCmdUI);
    // The View menu's spectrum units: set the unit and repaint; a radio mark on the one shown.
    void OnSpectrumUnit(SpectrumUnit unit);
    void OnUpdateSpectrumUnit(CCmdUI* pCmdUI, SpectrumUnit unit);

    void OnFilePrint();
    void OnFilePrintDirect();
    void OnFilePrintPreview();
    void OnExport();
    void OnCopy();

    // Zoom and cursors (chart_input.h has the mouse and keys). Untouched, a view draws exactly
    // as it always has; switching the display mode returns to the automatic range.
    void OnZoomFit();
    void OnUpdateZoomFit(CCmdUI* pCmdUI);
    // Cursors off also clears their readout and empties the marker table.
    void OnCursors();
    void OnUpdateCursors(CCmdUI* pCmdUI);
    // View › "Axis labels in units" and "Input caption": options of every window, stored
    // (view_options.h); a check mark while on. The caller repaints the other windows.
    void OnAxisLabelsInUnits();
    void OnUpdateAxisLabelsInUnits(CCmdUI* pCmdUI);
    void OnInputCaption();
    void OnUpdateInputCaption(CCmdUI* pCmdUI);
    // The marker table's rows: one per cursor per chart while the cursors are on, else none.
    const std::vector<MarkerRow>& MarkerRows() const { return m_markerRows; }
    // Shows x from lo to hi in real units (seconds, or hertz in spectrum mode); false when the
    // span is unusable (empty, not finite, or not above zero for a spectrum).
    bool ZoomToX(double lo, double hi);
    ChartNavigator& Navigator() { return m_navigator; }
    // The readout: the value under the pointer, or the cursors' readout while they are on.
    void SetReadout(const QString& text);
    const QString& Readout() const { return m_readout; }
    // The status bar's text: the readout while the cursors are off; while they are on, the
    // short value under the pointer (their long readout is in the marker table).
    void SetStatusText(const QString& text);
    const QString& StatusText() const { return m_statusText; }

    // Prints the one page of the view on an already configured printer: the picture laid out
    // in the window's client rectangle, scaled to fill the printable area. false (after a
    // message) when the printer cannot be started.
    bool PrintPage(QPrinter& printer);
    // What PrintPage puts on the page: `page` in the painter's device pixels, `dpi` its
    // resolution (used only for a view that was never laid out). Tests draw it on an image.
    // With `header` (PrintPage passes File › Print Setup's switch, on by default) the page
    // starts with PageHeader() and the picture fills the rest below it.
    void DrawPage(QPainter& painter, const QRect& page, int dpi, bool header = false);
    // The printed header line: document, time, rate, samples, inputs, window, averages, and the
    // cursors' values while they are shown.
    QString PageHeader() const;

    // A reference measurement compared with this view's own (gui/reference_overlay.h,
    // qel_view_reference.cpp): its curves in light grey beneath this view's in the time series,
    // spectrum (in the view's unit) and statistics modes, on the axes this view's measurement
    // gives, with a legend naming both; the readouts add its value at the same x. Export, Copy
    // and the two-channel modes stay this view's own. A null value is ClearReference.
    void SetReference(std::shared_ptr<const MeasurementData> value, QString name);
    void ClearReference();
    bool HasReference() const { return m_reference.Shown(); }
    const ReferenceOverlay& Reference() const { return m_reference; }
    // This measurement's name in the legend; empty (the default) names it by the window's title.
    void SetName(const QString& name);
    QString ShownName() const;

    // What the refresh tick does before it repaints: in spectrum and statistics mode, a new
    // live block's points or statistics are made on a thread of its own (view_block_cache.h) and
    // the view repaints once they are kept, so the paint only draws. true when such a
    // preparation is under way (just started or still running): the tick leaves the repaint
    // to its end.
    bool PrepareShownBlock();
    bool PreparingBlock() const { return m_preparer->Busy(); }

signals:
    void readoutChanged(const QString& text);
    void statusTextChanged(const QString& text);
    void markersChanged(const std::vector<MarkerRow>& rows);

protected:
    void paintEvent(QPaintEvent* event) override;
    // Starts the periodic refresh; false when the timer could not be started.
    virtual bool SetTimer(int milliseconds);

private:
    void SetDisplayMode(int mode);
    // Draws one chart; `placed` receives where and how it was drawn.
    void DrawChart(CDC* pDC, const ShownMeasurement& shown, const RECT& area, int which, int samplesPerBlock,
                   ChartPlacement* placed);
    // "Input 1" in the plot area's top left corner, when the View menu asks for it.
    void DrawInputCaption(CDC* pDC, const ShownMeasurement& shown, const CPlot& plot, int which);
    // What the document shows (the live record without a document).
    ShownMeasurement Shown() const;
    void updateMarkerRows();
    void DrawStatistics(CDC* pDC, const ShownMeasurement& shown, const RECT& area, int which,
                        int samplesPerBlock, int samplesAcquired, unsigned format);

    MeasurementHolder* m_pDocument;
    QTimer m_timer;
    ChartNavigator m_navigator;
    ViewBlockCache m_blockCache;  // what the paints make of the published block, kept per block
    BlockPreparer* m_preparer;    // makes a running view's new block for m_blockCache
    // What is shown, for the mouse and keys, and the rubber band they drag.
    ChartReadouts* m_readouts;
    ChartInput* m_input;
    QString m_readout;
    QString m_statusText;
    std::vector<MarkerRow> m_markerRows;
    // The count of averaged blocks at the last paint: a new block restarts the peak search.
    int m_blocksSeen = -1;
    // The reference measurement drawn beneath this one, and this one's name in its legend.
    ReferenceOverlay m_reference;
    QString m_name;
};

// The points of a spectrum chart: x = log10 of the frequencies of bins 1 .. N/2 - 1 and
// y = log10 of their power plus 1e-100, so that a power of zero plots at -100 instead of minus
// infinity. The constant component (bin 0) is left out. Returns the number of points.
// In another unit y is log10 of the value in that unit plus 1e-100, or, in a decibel unit, the
// decibels of the power plus 1e-100 (a zero power plots near -1000 dB); `enbw` is the noise
// bandwidth of the spectra's window in Hz, for dBV.
int SpectrumPoints(int samplesPerBlock, const double* frequencyAxis, const double* spectrum,
                   std::vector<double>& x, std::vector<double>& y,
                   SpectrumUnit unit = SpectrumUnit::kPowerDensity, double enbw = 0.0);

// "mean=%lg, sd=%lg": the mean of the block's samplesPerBlock samples and the standard deviation
// of the samplesAcquired samples acquired so far, formatted as printf does in the C locale.
QString StatisticsText(int samplesPerBlock, int samplesAcquired, const double* series);
