// The measurement view: timed refresh, the three display modes, drawing and printing.
#include "display/gui/qel_view.h"

#include <QDateTime>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <algorithm>
#include <cmath>

#include "analysis/statistics.h"
#include "display/gui/chart_input.h"
#include "display/gui/chart_readouts.h"
#include "display/gui/view_options.h"
#include "display/record_readout.h"
#include "display/gui/export_commands.h"
#include "display/gui/offscreen_dc.h"
#include "display/gui/two_channel_view.h"
#include "display/gui/zoomed_chart.h"
#include "display/measurement_text.h"
#include "display/print_header.h"
#include "display/spectrum_scale.h"
#include "engine/measurement_record.h"
#include "platform/app_printer.h"
#include "platform/cdc.h"
#include "platform/cmd_ui.h"
#include "platform/ui_hooks.h"
#include "plot/plot.h"

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// The record's arrays hold MAX_SAMPLES elements; a block length outside that range (a record
// not yet written, or one written wrongly) must not make a paint read past them.
int UsableBlockLength(int samplesPerBlock) { return std::clamp(samplesPerBlock, 0, MAX_SAMPLES); }

CRect ToCRect(const QRect& r) { return CRect(r.left(), r.top(), r.right() + 1, r.bottom() + 1); }

}  // namespace

int SpectrumPoints(int samplesPerBlock, const double* frequencyAxis, const double* spectrum,
                   std::vector<double>& x, std::vector<double>& y, SpectrumUnit unit, double enbw) {
    const int n = std::max(UsableBlockLength(samplesPerBlock) / 2 - 1, 0);
    x.resize(n);
    y.resize(n);
    if (unit == SpectrumUnit::kPowerDensity) {
        for (int i = 0; i < n; ++i) {
            x[i] = std::log10(frequencyAxis[i + 1]);
            y[i] = std::log10(spectrum[i + 1] + 1e-100);
        }
        return n;
    }
    const bool decibels = IsDecibelUnit(unit);
    for (int i = 0; i < n; ++i) {
        x[i] = std::log10(frequencyAxis[i + 1]);
        y[i] = decibels ? SpectrumValueIn(unit, spectrum[i + 1] + 1e-100, enbw)
                        : std::log10(SpectrumValueIn(unit, spectrum[i + 1], enbw) + 1e-100);
    }
    return n;
}

namespace {

// QString::asprintf formats numbers in the C locale whatever the user's locale is, as the
// text has always been shown.
QString MeanLine(double mean, double sd) { return QString::asprintf("mean=%lg, sd=%lg", mean, sd); }

}  // namespace

QString StatisticsText(int samplesPerBlock, int samplesAcquired, const double* series) {
    return MeanLine(SampleMean(samplesPerBlock, series), SampleStdDev(samplesAcquired, series));
}

CQELView::CQELView(MeasurementHolder* doc, QWidget* parent) : QWidget(parent), m_pDocument(doc) {
    // Every paint fills its whole area itself through the off-screen surface; letting Qt clear
    // the background first would make the periodic repaint flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_timer.setInterval(kRefreshMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, &CQELView::OnTimer);
    m_readouts = new ChartReadouts(this, doc, displayMode, spectrumUnit);
    connect(m_readouts, &ChartReadouts::readout, this, &CQELView::SetReadout);
    connect(m_readouts, &ChartReadouts::hover, this, &CQELView::SetStatusText);
    m_input = new ChartInput(this, m_navigator, *m_readouts);
    m_readouts->SetReference(&m_reference);  // the readouts add the reference's values
    m_preparer = new BlockPreparer(m_blockCache, this);
    connect(m_preparer, &BlockPreparer::prepared, this, [this] {
        if (QWidget::mouseGrabber() != this) update();
    });
}

CQELView::~CQELView() {
    delete m_input;  // a deleted event filter is removed from the view
    m_input = nullptr;
    delete m_preparer;  // before the cache it hands its results to
}

void CQELView::OnInitialUpdate() {
    update();
    if (!SetTimer(kRefreshMilliseconds)) AfxMessageBox(QStringLiteral("Can't start update timer"));
}

bool CQELView::SetTimer(int milliseconds) {
    m_timer.start(milliseconds);
    return m_timer.isActive();
}

void CQELView::OnTimer() {
    const int running = theRecord.running.load();
    // A measurement of the document's own does not change with the run; it is repainted when
    // the document changes what it holds.
    const bool live = m_pDocument && m_pDocument->Shown().Live();
    // While the user drags with the mouse in this view, a repaint would disturb what the drag
    // shows; the tick is skipped (and, if the run ended right then, so is the final repaint).
    if (live && (running || wasRunning) && QWidget::mouseGrabber() != this && !PrepareShownBlock()) update();
    wasRunning = running;
}

bool CQELView::PrepareShownBlock() {
    if (m_preparer->Busy()) return true;
    if (displayMode != kSpectrum && displayMode != kStatistics) return false;
    const ShownMeasurement shown = Shown();
    if (!m_pDocument || !shown.Live()) return false;
    ViewBlockCache::LiveInputs inputs =
        ViewBlockCache::InputsNow(shown.SamplesPerBlock(), shown.TwoChannels() ? 2 : 1, displayMode == kSpectrum,
                                  displayMode == kStatistics, spectrumUnit, shown.SpectrumEnbw());
    if (!m_blockCache.Stale(inputs)) return false;
    ViewBlockCache::CopyFrequencies(inputs, m_preparer->SpareFrequencies());
    return m_preparer->Launch(std::move(inputs));
}

void CQELView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    {
        CDC dc(&painter, ToCRect(event->rect()));
        OnDraw(&dc);
    }
    // A zoom about the pointer whose new layout moved the pointed value: once more, pinned.
    if (m_navigator.CorrectAnchor()) update();
    if (const QRect& band = m_readouts->RubberBand(); !band.isNull()) {
        painter.setPen(QPen(Qt::darkGray, 1, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(band);
    }
    if (m_input) m_input->Painted();
    updateMarkerRows();
}

ShownMeasurement CQELView::Shown() const { return m_pDocument ? m_pDocument->Shown() : ShownMeasurement(); }

void CQELView::updateMarkerRows() {
    std::vector<MarkerRow> rows;
    if (m_navigator.CursorsOn() && GetDocument()) {
        const bool spectrum = displayMode == kSpectrum;
        for (int chart = 0; chart < m_navigator.ChartCount(); ++chart) {
            std::vector<MarkerRow> more = CursorRowsOf(Shown(), spectrum, chart + 1, m_navigator.Cursor(0),
                                                       m_navigator.Cursor(1), spectrumUnit);
            // A reference shown beneath: its value at each cursor's x.
            if (m_reference.Shown()) {
                for (MarkerRow& row : more) {
                    const double world = m_navigator.Cursor(row.marker == "A" ? 0 : 1);
                    row.reference = ReferenceCellText(*m_reference.Data(), spectrum, chart + 1, world, spectrumUnit);
                    if (row.reference.empty()) row.reference = "n/a";
                }
            }
            rows.insert(rows.end(), more.begin(), more.end());
        }
    }
    const bool same = rows.size() == m_markerRows.size() &&
                      std::equal(rows.begin(), rows.end(), m_markerRows.begin(), [](const MarkerRow& a, const MarkerRow& b) {
                          return a.chart == b.chart && a.marker == b.marker && a.x == b.x && a.y == b.y &&
                                 a.dx == b.dx && a.inverseDx == b.inverseDx && a.dy == b.dy &&
                                 a.reference == b.reference;
                      });
    if (same) return;
    m_markerRows = std::move(rows);
    emit markersChanged(m_markerRows);
}

void CQELView::OnDraw(CDC* pDC) {
    if (!GetDocument() || !pDC) return;

    CRect client = ToCRect(rect());
    // A view that was never laid out has no client area; on paper it takes the page.
    if (client.IsRectEmpty() && pDC->IsPrinting()) pDC->GetClipBox(&client);

    const ShownMeasurement shown = GetDocument()->Shown();
    const int samplesAcquired = shown.SamplesAcquired();
    if (samplesAcquired < 2 || samplesAcquired > MAX_SAMPLES) {
        // Nothing measured yet: a frame in the context's pen around an area in its brush.
        pDC->Rectangle(client.left, client.top, client.right, client.bottom);
        return;
    }

    const int samplesPerBlock = shown.SamplesPerBlock();
    COffscreenDC surface(pDC);
    if (displayMode >= kTransfer) {
        const TwoChannelPicture picture = displayMode == kTransfer    ? TwoChannelPicture::kTransfer
                                          : displayMode == kCoherence ? TwoChannelPicture::kCoherence
                                                                      : TwoChannelPicture::kXY;
        ChartPlacement placed[2];
        const int charts =
            DrawTwoChannelPicture(surface, shown, client, picture, m_navigator, placed, equalVoltsPerDivision);
        if (!pDC->IsPrinting()) m_navigator.SetPlacements(charts, placed);
        return;
    }

    CRect lower = client;
    CRect upper = client;
    const bool twoCharts = shown.TwoChannels();
    if (twoCharts) {
        const int mid = (client.top + client.bottom) / 2;
        lower.top = mid;
        upper.bottom = mid;
    }

    // The statistics of the second series stand at the top right of the lower chart: without
    // DT_SINGLELINE the bottom alignment has no effect.
    ChartPlacement placed[2];
    if (twoCharts) {
        DrawChart(surface, shown, lower, 2, samplesPerBlock, &placed[1]);
        if (displayMode == kStatistics)
            DrawStatistics(surface, shown, lower, 2, samplesPerBlock, samplesAcquired, DT_RIGHT | DT_BOTTOM);
    }
    DrawChart(surface, shown, upper, 1, samplesPerBlock, &placed[0]);
    // A reference measurement beneath: its legend in the upper chart (reference_overlay.h).
    if (m_reference.Shown())
        m_reference.DrawLegend(surface, placed[0], ShownName(), displayMode == kSpectrum ? kBlack : kBlue);
    // The mouse works in the window's pixels: a page or a picture elsewhere must not move them.
    if (!pDC->IsPrinting()) m_navigator.SetPlacements(twoCharts ? 2 : 1, placed);

    if (displayMode == kSpectrum) {
        const int averagesDone = shown.AveragesDone();
        // New data: P (a spectrum's key) starts again from the highest peak, not below the
        // last one it found.
        if (!pDC->IsPrinting() && averagesDone != m_blocksSeen) m_navigator.ForgetPeak();
        if (!pDC->IsPrinting()) m_blocksSeen = averagesDone;
        if (averagesDone > 1) {
            QString text = QString::asprintf("Averages=%d", averagesDone);
            CRect box = lower;
            surface.DrawText(text, &box, DT_RIGHT | DT_BOTTOM | DT_SINGLELINE);
        }
    }
    if (displayMode == kStatistics)
        DrawStatistics(surface, shown, lower, 1, samplesPerBlock, samplesAcquired,
                       DT_RIGHT | DT_BOTTOM | DT_SINGLELINE);
}

void CQELView::DrawChart(CDC* pDC, const ShownMeasurement& shown, const RECT& area, int which,
                         int samplesPerBlock, ChartPlacement* placed) {
    CPlot plot(pDC, area);
    const int chart = which - 1;
    if (displayMode == kSpectrum) {
        // The points are made once per block and unit (view_block_cache.h), for the live block
        // as for a measurement of the document's own.
        const ViewBlockCache::SpectrumSeries& cached =
            shown.Live() ? m_blockCache.Spectrum(which, samplesPerBlock, spectrumUnit, shown.SpectrumEnbw())
                         : m_blockCache.Spectrum(shown.Value(), which, samplesPerBlock, spectrumUnit,
                                                 shown.SpectrumEnbw());
        const std::vector<double>& x = cached.x;
        const std::vector<double>& y = cached.y;
        const int n = cached.n;
        plot.AddSeries(n, x.data(), y.data(), PLOT_LINE, kBlack, PDT_DOUBLE, PDT_DOUBLE, 1, 1, nullptr,
                       nullptr);
        ApplyZoom(plot, m_navigator, chart, x.data(), y.data(), n);
        const std::string_view title = SpectrumQuantity(spectrumUnit).axisTitle;
        plot.SetTitles(QStringLiteral("frequency [Hz]"),
                       QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
        if (view_options::AxisLabelsInUnits()) {
            // Frequencies with SI prefixes; densities as powers of ten. Decibels are plain
            // numbers on a linear axis already.
            plot.m_xDecades = true;
            plot.m_xEngineering = true;
            plot.m_yDecades = !IsDecibelUnit(spectrumUnit);
        }
        m_reference.Beneath(plot, which, true, spectrumUnit);  // a reference measurement, in grey
        plot.Draw();
        *placed = PlacementOf(plot);
        DrawCursors(pDC, plot, m_navigator);
        DrawInputCaption(pDC, shown, plot, which);
        return;
    }
    // The chart reads the record's own arrays while it draws, so the series stays locked from
    // the moment it is handed over until the drawing is done.
    const auto lock = shown.LockSeries();
    const double* series = shown.Series(which);
    // A triggered block is drawn with t = 0 at its crossing (and an aligned average only as far
    // as it holds data); any other exactly as always, on its own time axis.
    std::vector<double> fromTrigger;
    const double* axis = shown.TimeAxis();
    int count = samplesPerBlock;
    const ShownMeasurement::Trigger trigger = shown.SeriesTrigger();
    const int rate = shown.Rate();
    if (trigger.triggered && rate > 0) {
        if (trigger.samples > 0) count = std::min(count, trigger.samples);
        fromTrigger.resize(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) fromTrigger[i] = (i - trigger.point) / rate;
        axis = fromTrigger.data();
    }
    plot.AddSeries(count, axis, series, PLOT_LINE, which == 1 ? kBlue : kBlack, PDT_DOUBLE, PDT_DOUBLE, 1, 1,
                   nullptr, nullptr);
    ApplyZoom(plot, m_navigator, chart, axis, series, count);
    plot.SetTitles(QStringLiteral("time [s]"), QStringLiteral("Amplitude [V]"));
    m_reference.Beneath(plot, which, false, spectrumUnit);  // a reference measurement, in grey
    plot.Draw();
    *placed = PlacementOf(plot);
    DrawCursors(pDC, plot, m_navigator);
    DrawInputCaption(pDC, shown, plot, which);
}

void CQELView::DrawInputCaption(CDC* pDC, const ShownMeasurement& shown, const CPlot& plot, int which) {
    if (!view_options::InputCaption()) return;
    // The first chart shows the first channel's input, or the second's when only that is on.
    const bool second = which == 2 || shown.Channel1() <= 0;
    const int input = second ? shown.Channel2() + 4 : shown.Channel1();
    if (input <= 0 || (second && shown.Channel2() <= 0)) return;
    const CRect& area = plot.GetPlotArea();
    const QString text = QStringLiteral("Input %1").arg(input);
    const CSize size = pDC->GetTextExtent(text);
    CRect box(area.left + 4, area.top + 3, area.left + 8 + size.cx, area.top + 3 + size.cy);
    const int mode = pDC->SetBkMode(OPAQUE);
    const COLORREF background = pDC->SetBkColor(RGB(255, 255, 255));
    pDC->DrawText(text, &box, DT_LEFT | DT_TOP | DT_SINGLELINE);
    pDC->SetBkColor(background);
    pDC->SetBkMode(mode);
}

void CQELView::DrawStatistics(CDC* pDC, const ShownMeasurement& shown, const RECT& area, int which,
                              int samplesPerBlock, int samplesAcquired, unsigned format) {
    // Measured once per block (view_block_cache.h): the live block copied under the lock and
    // measured after it, a measurement of the document's own from its arrays.
    const ChannelStatistics statistics = shown.Live()
                                             ? m_blockCache.Statistics(which, samplesPerBlock, samplesAcquired)
                                             : m_blockCache.Statistics(shown.Value(), which);
    const QString first = MeanLine(statistics.mean, statistics.sd);
    const QString second = QString::fromStdString(MeasurementLine(statistics.block));
    // The statistics line stands where it always stood; the measurements go on the next line
    // towards the chart: below it at the top of the lower chart, above it at the bottom.
    CRect box = area;
    pDC->DrawText(first, &box, format);
    const int lineHeight = pDC->GetTextExtent(first).cy;
    if (format & DT_SINGLELINE)
        box.bottom -= lineHeight;
    else
        box.top += lineHeight;
    // On white: the line is long and would otherwise be lost in the curve or the tick labels
    // under it.
    const int mode = pDC->SetBkMode(OPAQUE);
    const COLORREF background = pDC->SetBkColor(RGB(255, 255, 255));
    pDC->DrawText(second, &box, format);
    pDC->SetBkColor(background);
    pDC->SetBkMode(mode);
}

void CQELView::SetDisplayMode(int mode) {
    // The other mode draws other world units: its own automatic range.
    if (mode != displayMode) m_navigator.Reset();
    displayMode = mode;
    update();
}

void CQELView::OnTimeSeries() { SetDisplayMode(kTimeSeries); }
void CQELView::OnSpectrum() { SetDisplayMode(kSpectrum); }
void CQELView::OnStatistics() { SetDisplayMode(kStatistics); }

void CQELView::OnUpdateTimeSeries(CCmdUI* pCmdUI) { pCmdUI->SetRadio(displayMode == kTimeSeries); }
void CQELView::OnUpdateSpectrum(CCmdUI* pCmdUI) { pCmdUI->SetRadio(displayMode == kSpectrum); }
void CQELView::OnUpdateStatistics(CCmdUI* pCmdUI) { pCmdUI->SetRadio(displayMode == kStatistics); }
void CQELView::OnTransferFunction() { SetDisplayMode(kTransfer); }
void CQELView::OnCoherence() { SetDisplayMode(kCoherence); }
void CQELView::OnXY() { SetDisplayMode(kXY); }
void CQELView::OnUpdateTransferFunction(CCmdUI* pCmdUI) { pCmdUI->SetRadio(displayMode == kTransfer); }
void CQELView::OnUpdateCoherence(CCmdUI* pCmdUI) { pCmdUI->SetRadio(displayMode == kCoherence); }
void CQELView::OnUpdateXY(CCmdUI* pCmdUI) { pCmdUI->SetRadio(displayMode == kXY); }
void CQELView::OnEqualVoltsPerDivision() {
    equalVoltsPerDivision = !equalVoltsPerDivision;
    update();
}
void CQELView::OnUpdateEqualVoltsPerDivision(CCmdUI* pCmdUI) {
    pCmdUI->Enable(displayMode == kXY);
    pCmdUI->SetCheck(equalVoltsPerDivision);
}

void CQELView::OnSpectrumUnit(SpectrumUnit unit) {
    // Decibels are drawn on a linear axis and the densities on decades: a y range zoomed in
    // one unit means nothing in another, so a new unit starts from the automatic range.
    if (unit != spectrumUnit) m_navigator.Fit();
    spectrumUnit = unit;
    update();
}
void CQELView::OnUpdateSpectrumUnit(CCmdUI* pCmdUI, SpectrumUnit unit) { pCmdUI->SetRadio(spectrumUnit == unit); }

void CQELView::OnZoomFit() {
    m_navigator.Fit();
    update();
}

void CQELView::OnUpdateZoomFit(CCmdUI* pCmdUI) { pCmdUI->Enable(m_navigator.Zoomed()); }

void CQELView::OnCursors() {
    m_navigator.ToggleCursors();
    if (!m_navigator.CursorsOn()) {
        SetReadout(QString());
        updateMarkerRows();
    }
    update();
}

void CQELView::OnAxisLabelsInUnits() {
    view_options::SetAxisLabelsInUnits(!view_options::AxisLabelsInUnits());
    update();
}

void CQELView::OnUpdateAxisLabelsInUnits(CCmdUI* pCmdUI) { pCmdUI->SetCheck(view_options::AxisLabelsInUnits()); }

void CQELView::OnInputCaption() {
    view_options::SetInputCaption(!view_options::InputCaption());
    update();
}

void CQELView::OnUpdateInputCaption(CCmdUI* pCmdUI) { pCmdUI->SetCheck(view_options::InputCaption()); }

void CQELView::OnUpdateCursors(CCmdUI* pCmdUI) { pCmdUI->SetCheck(m_navigator.CursorsOn()); }

bool CQELView::ZoomToX(double lo, double hi) {
    if (displayMode == kSpectrum || displayMode == kTransfer || displayMode == kCoherence) {
        if (!(lo > 0) || !(hi > 0)) return false;
        lo = std::log10(lo);
        hi = std::log10(hi);
    }
    if (!m_navigator.SetX(lo, hi)) return false;
    update();
    return true;
}

void CQELView::SetReadout(const QString& text) {
    if (text == m_readout) return;
    m_readout = text;
    emit readoutChanged(text);
    // With the cursors on, the readout is long (both cursors, their differences, each chart)
    // and the marker table shows it; the status bar keeps the value under the pointer.
    if (!m_navigator.CursorsOn() || text.isEmpty()) SetStatusText(text);
}

void CQELView::SetStatusText(const QString& text) {
    if (text == m_statusText) return;
    m_statusText = text;
    emit statusTextChanged(text);
}

bool CQELView::PrintPage(QPrinter& printer) {
    QPainter painter;
    if (!painter.begin(&printer)) {
        AfxMessageBox(QStringLiteral("The document could not be printed: the printer is not available."),
                      MB_ICONEXCLAMATION);
        return false;
    }
    DrawPage(painter, QRect(0, 0, printer.width(), printer.height()), printer.resolution(),
             view_options::PrintHeader());
    return painter.end();
}

QString CQELView::PageHeader() const {
    PrintHeaderInfo info;
    // The window's title names the document ("QEL1", "run.qel", "QEL1:2" for a second window).
    info.document = (parentWidget() ? parentWidget()->windowTitle() : windowTitle()).toStdString();
    info.printed = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")).toStdString();
    const ShownMeasurement shown = Shown();
    info.rate = shown.Rate();
    info.samplesPerBlock = shown.SamplesPerBlock();
    info.channel1 = shown.Channel1();
    info.channel2 = shown.Channel2();
    info.window = shown.Window();
    info.averagesDone = shown.AveragesDone();
    for (const MarkerRow& row : m_markerRows) {
        if (!info.cursors.empty()) info.cursors += "; ";
        info.cursors += (shown.TwoChannels() ? std::to_string(row.chart) : std::string()) + row.marker + ": " + row.x +
                        ", " + row.y;
        if (!row.dx.empty()) info.cursors += ", \u0394x " + row.dx + ", \u0394y " + row.dy;
    }
    return QString::fromStdString(PrintHeaderText(info));
}

void CQELView::DrawPage(QPainter& painter, const QRect& fullPage, int dpi, bool header) {
    QRect page = fullPage;
    if (header) {
        // The header line in 9 points of the page's resolution; the chart keeps its layout in
        // the room below it.
        painter.save();
        QFont font = painter.font();
        font.setPixelSize(std::max(1, dpi * 9 / 72));
        painter.setFont(font);
        painter.setPen(Qt::black);
        const QRect box = painter.boundingRect(page, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, PageHeader());
        painter.drawText(page, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, PageHeader());
        painter.restore();
        page.setTop(box.bottom() + 1 + dpi / 8);
    }
    // The page shows what the window shows: the charts are laid out in the window's client
    // rectangle, which is then scaled, keeping its proportions, to fill the page. The drawing
    // context draws on a scaled painter as the window's pixels scaled up (cdc.h): lines one
    // window pixel wide, curves without gaps, fonts in proportion.
    QRect layout = rect();
    if (layout.isEmpty()) {
        // A view that was never shown: the page at screen resolution.
        const double toScreen = 96.0 / std::max(dpi, 1);
        layout = QRect(0, 0, std::max(1, int(page.width() * toScreen)),
                       std::max(1, int(page.height() * toScreen)));
    }
    const double scale =
        std::min(double(page.width()) / layout.width(), double(page.height()) / layout.height());
    painter.save();
    painter.translate(page.topLeft());
    painter.scale(scale, scale);
    CDC dc(&painter, ToCRect(layout), true);
    OnDraw(&dc);
    painter.restore();
}

void CQELView::OnFilePrint() {
    QPrinter& printer = AfxGetAppPrinter();
    QPrintDialog dialog(&printer, this);
    dialog.setMinMax(1, 1);
    if (DoModal(dialog) != IDOK) return;
    PrintPage(printer);
}

void CQELView::OnFilePrintDirect() { PrintPage(AfxGetAppPrinter()); }

void CQELView::OnFilePrintPreview() {
    QPrintPreviewDialog preview(&AfxGetAppPrinter(), this);
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter* printer) { PrintPage(*printer); });
    DoModal(preview);
}

void CQELView::OnExport() {
    const ShownMeasurement shown = Shown();
    if (displayMode == kTransfer || displayMode == kCoherence) {
        export_commands::ExportRowsOf(this, displayMode == kTransfer ? RowKind::Transfer : RowKind::Coherence,
                                      spectrumUnit, shown);
        return;
    }
    export_commands::ExportRows(this, displayMode == kSpectrum, spectrumUnit, shown);
}

void CQELView::OnCopy() {
    const ShownMeasurement shown = Shown();
    if (displayMode == kTransfer || displayMode == kCoherence) {
        export_commands::CopyRowsOf(displayMode == kTransfer ? RowKind::Transfer : RowKind::Coherence,
                                    spectrumUnit, shown);
        return;
    }
    export_commands::CopyRows(displayMode == kSpectrum, spectrumUnit, shown);
}
