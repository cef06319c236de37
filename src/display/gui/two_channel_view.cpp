// Transfer function, coherence and XY pictures of the record.
#include "display/gui/two_channel_view.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "display/cross_rows.h"
#include "display/gui/chart_navigator.h"
#include "display/gui/zoomed_chart.h"
#include "display/shown_measurement.h"
#include "engine/measurement_record.h"
#include "platform/cdc.h"
#include "plot/plot.h"

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// The sentence instead of a picture, in the middle of a frame.
int SayWhy(CDC* pDC, const CRect& client, const std::string& why) {
    pDC->Rectangle(client.left, client.top, client.right, client.bottom);
    CRect box = client;
    pDC->DrawText(QString::fromStdString(why), &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // The zero is passed on as the number of charts placed, telling the caller that `placed` was
    // not filled.
    return 0;
}

// Points of one column of the rows over log10 of their frequencies, leaving out bins without
// a value (no power in the first channel).
void Curve(const RowSnapshot& rows, const std::vector<double>& column, std::vector<double>& x, std::vector<double>& y) {
    x.clear();
    y.clear();
    for (std::size_t k = 0; k < rows.Rows() && k < column.size(); ++k) {
        // The frequency test also leaves out the bin at 0 Hz, which has no logarithm. A bin at
        // 1000 Hz lands at x = 3.
        if (!std::isfinite(column[k]) || !(rows.column1[k] > 0.0)) continue;
        x.push_back(std::log10(rows.column1[k]));
        y.push_back(column[k]);
    }
}

void Chart(CDC* pDC, const RECT& area, const ChartNavigator& navigator, int chart, const std::vector<double>& x,
           const std::vector<double>& y, const QString& yTitle, COLORREF color, ChartPlacement* placed) {
    CPlot plot(pDC, area);
    const int n = static_cast<int>(x.size());
    plot.AddSeries(n, x.data(), y.data(), PLOT_LINE, color, PDT_DOUBLE, PDT_DOUBLE, 1, 1, nullptr, nullptr);
    // The order matters: the zoom needs the series' values and has to be set before Draw, while
    // the placement and the cursors are taken from the plot once it is drawn.
    ApplyZoom(plot, navigator, chart, x.data(), y.data(), n);
    plot.SetTitles(QStringLiteral("frequency [Hz]"), yTitle);
    plot.Draw();
    *placed = PlacementOf(plot);
    DrawCursors(pDC, plot, navigator);
}

}  // namespace

int DrawTwoChannelPicture(CDC* pDC, const ShownMeasurement& shown, const CRect& client, TwoChannelPicture picture,
                          const ChartNavigator& navigator, ChartPlacement placed[2], bool equalScale) {
    const int samplesAcquired = shown.SamplesAcquired();
    if (picture == TwoChannelPicture::kXY) {
        if (!shown.TwoChannels()) return SayWhy(pDC, client, "XY needs both channels");
        // While a block is still coming in, the samples acquired so far are drawn; a count beyond
        // the block is cut to it.
        const int n = std::clamp(samplesAcquired, 0, shown.SamplesPerBlock());
        // Held until the return, because the plot is given pointers into the series themselves and
        // not a copy.
        const auto lock = shown.LockSeries();
        const double* one = shown.Series(1);
        const double* two = shown.Series(2);
        CPlot plot(pDC, client);
        plot.AddSeries(n, one, two, PLOT_LINE, kBlue, PDT_DOUBLE, PDT_DOUBLE, 1, 1, nullptr, nullptr);
        // A zoom takes precedence over equal scales. The test n > 0 below is needed because
        // minmax_element of an empty range returns its end, which must not be read.
        if (navigator.Zoomed()) {
            ApplyZoom(plot, navigator, 0, one, two, n);
        } else if (equalScale && n > 0) {
            // The same span on both axes, centred on each channel's own range.
            const auto [x0, x1] = std::minmax_element(one, one + n);
            const auto [y0, y1] = std::minmax_element(two, two + n);
            // The wider channel sets the span, with 5 % to spare. Channel 1 from -1 to 1 and
            // channel 2 from 0 to 0.5 give 2.1: x runs from -1.05 to 1.05 and y from -0.8 to 1.3.
            // The 1e-12 keeps two constant channels from giving an empty range.
            const double span = std::max({*x1 - *x0, *y1 - *y0, 1e-12}) * 1.05;
            const double cx = (*x0 + *x1) / 2, cy = (*y0 + *y1) / 2;
            plot.SetRange(cx - span / 2, cx + span / 2, cy - span / 2, cy + span / 2);
        }
        plot.SetTitles(QStringLiteral("channel 1 [V]"), QStringLiteral("channel 2 [V]"));
        plot.Draw();
        placed[0] = PlacementOf(plot);
        DrawCursors(pDC, plot, navigator);
        return 1;
    }

    const RowKind kind = picture == TwoChannelPicture::kTransfer ? RowKind::Transfer : RowKind::Coherence;
    // Asked before the snapshot, so the rows are taken for a measurement that can give them.
    const std::string why = CrossModeProblem(shown, kind);
    if (!why.empty()) return SayWhy(pDC, client, why);
    // The curves below are built from this snapshot, so drawing them needs no lock.
    const RowSnapshot rows = TakeCrossSnapshot(shown, kind, samplesAcquired);
    std::vector<double> x, y;
    if (picture == TwoChannelPicture::kCoherence) {
        Curve(rows, rows.column2, x, y);
        Chart(pDC, client, navigator, 0, x, y, QStringLiteral("coherence"), kBlack, &placed[0]);
        return 1;
    }
    CRect upper = client, lower = client;
    const int mid = (client.top + client.bottom) / 2;
    upper.bottom = mid;
    lower.top = mid;
    Curve(rows, rows.column3, x, y);
    // The lower chart is drawn first but keeps index 1, in `placed` as in the navigator. x and y
    // are then refilled for the gain, so this chart must be finished by now.
    Chart(pDC, lower, navigator, 1, x, y, QStringLiteral("phase [deg]"), kBlack, &placed[1]);
    Curve(rows, rows.column2, x, y);
    Chart(pDC, upper, navigator, 0, x, y, QStringLiteral("gain [dB]"), kBlue, &placed[0]);
    return 2;
}
