/*
 * Turns a shared, read-only TrendData into stacked charts and turns the mouse into a shown time
 * range and a cursor. The setters change state and call update(); drawing follows later, when
 * paintEvent hands the widget's rectangle to Paint. ShownFrom and ShownTo give the range that
 * painting, wheel and drag start from, and zooming and panning both go through ZoomTo, which may
 * refuse a range. Paint is const but reduces the rows into m_columns, scratch space shared by
 * every paint, so two paints of one view must not overlap.
 */
#include "display/gui/trend_view.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int kLeft = 76;    // room for the value labels
constexpr int kRight = 12;
constexpr int kTop = 18;     // the chart's title and readout
constexpr int kBottom = 22;  // the time labels
constexpr int kDragThreshold = 4;
const QColor kChannelColor[2] = {QColor(0, 0, 192), QColor(192, 0, 0)};

// As many decimals as the step needs, so that neighbouring ticks never read the same.
QString ValueLabel(double v, double step) {
    // A tick reached by adding steps can come out as a tiny remainder instead of zero; anything
    // under a quarter step is taken for the zero tick.
    if (std::fabs(v) < step / 4) return "0";
    // A step of 0.05 has -log10 = 1.3, rounded up to 2 decimals; a step of 20 gives -1.3, raised
    // to 0. The 1e-9 keeps a rounding error at an exact power of ten from adding a decimal.
    const int decimals = std::max(0, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
    if (std::fabs(v) >= 1e7 || decimals > 12) return QString::number(v, 'g', 10);
    return QString::number(v, 'f', decimals);
}

QString TimeLabel(double t, double step, bool withDate) {
    // Rounded, not truncated, to the millisecond: a tick computed as 12.9999999 s must read 13,
    // not 12.999.
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(t * 1000))).toLocalTime();
    if (withDate) return at.toString(step >= 86400 ? "yyyy-MM-dd" : "MM-dd HH:mm");
    return at.toString(step < 1 ? "HH:mm:ss.zzz" : "HH:mm:ss");
}

// The first tick at or after `from` on a grid of `step` seconds in local time (so that minute
// and hour ticks fall on the clock's minutes and hours).
double FirstTimeTick(double from, double step) {
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::floor(from * 1000))).toLocalTime();
    const double offset = local.offsetFromUtc();
    // The grid is laid in local seconds and shifted back. With an offset of 19800 s (5:30 h), a
    // step of 3600 and from = 0, 19800 / 3600 = 5.5 rounds up to 6, and 21600 - 19800 gives 1800:
    // six o'clock local time.
    return std::ceil((from + offset) / step) * step - offset;
}

}  // namespace

QString LocalDateTime(double secondsSince1970) {
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(secondsSince1970 * 1000)))
        .toLocalTime()
        .toString("yyyy-MM-dd HH:mm:ss.zzz");
}

CTrendView::CTrendView(QWidget* parent) : QWidget(parent), m_cursor(std::numeric_limits<double>::quiet_NaN()) {
    setMinimumSize(320, 200);
    // Qt no longer clears the background before a paint, so Paint has to cover its whole area; its
    // first call, fillRect, does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Drops the zoom, since the old range may lie outside the new data, but leaves the cursor's time
// as it is.
void CTrendView::SetData(std::shared_ptr<const TrendData> data) {
    m_data = std::move(data);
    m_zoomed = false;
    update();
}

void CTrendView::SetDataKeepingZoom(std::shared_ptr<const TrendData> data) {
    m_data = std::move(data);
    update();
}

// A repaint is enough for appended rows: unless zoomed, the range is worked out from the data at
// each call and not stored.
void CTrendView::DataChanged() { update(); }

double CTrendView::ShownFrom() const {
    if (m_zoomed) return m_from;
    if (!m_data || m_data->time.empty()) return m_data ? m_data->start : 0.0;
    // A start of 0 or less counts as unset. With start 100 and a first row at 100.5 the range
    // begins at 100; without a start it begins at 100.5. A start later than the first row gives
    // way to that row.
    return std::min(m_data->start > 0 ? m_data->start : m_data->time.front(), m_data->time.front());
}

double CTrendView::ShownTo() const {
    if (m_zoomed) return m_to;
    const double from = ShownFrom();
    if (!m_data || m_data->time.empty()) return from + 1;
    // At least one second wide, so that a log with a single row doesn't leave a zero span to
    // divide by.
    return std::max(m_data->time.back(), from + 1);
}

void CTrendView::ZoomTo(double from, double to) {
    // Written as !(to > from) so that NaN is refused too. A refused range, or one under a
    // millisecond, leaves the former one in place; this is what ends zooming in by wheel.
    if (!(to > from) || !std::isfinite(from) || !std::isfinite(to) || to - from < 1e-3) return;
    m_zoomed = true;
    m_from = from;
    m_to = to;
    update();
}

void CTrendView::Unzoom() {
    m_zoomed = false;
    update();
}

void CTrendView::SetCursor(double time) {
    m_cursor = time;
    update();
}

QString CTrendView::Readout(int quantity) const {
    if (!m_data || std::isnan(m_cursor) || m_data->time.empty() || quantity < 0 ||
        quantity >= static_cast<int>(m_data->quantities.size()))
        return {};
    const auto& time = m_data->time;
    // The row nearest the cursor.
    auto it = std::lower_bound(time.begin(), time.end(), m_cursor);
    std::size_t row = static_cast<std::size_t>(it - time.begin());
    // The row found is the first one not before the cursor; the row before it wins if strictly
    // nearer. With rows at 10 and 11 a cursor at 10.4 reads the row at 10, one at 10.5 the row at
    // 11. Past the end the first test takes the last row, before time[row] could be read out of
    // bounds.
    if (row == time.size() || (row > 0 && m_cursor - time[row - 1] < time[row] - m_cursor)) row = row - (row > 0);
    const auto& q = m_data->quantities[static_cast<std::size_t>(quantity)];
    QString text = LocalDateTime(time[row]);
    for (int c = 0; c < 2; ++c) {
        // A channel may hold fewer values than there are times; it is then left out of the line.
        if (q.channel[c].size() <= row) continue;
        text += QString("   ch%1 %2 %3").arg(c + 1).arg(QString::number(q.channel[c][row], 'g', 6),
                                                          QString::fromStdString(q.units));
    }
    return text;
}

QRect CTrendView::PlotArea(const QRect& area, int quantity, int count) const {
    const int band = area.height() / std::max(count, 1);
    const int top = area.top() + quantity * band;
    // The floor of 10 pixels keeps width and height positive in a tiny area, as the divisions in
    // Paint need.
    return QRect(area.left() + kLeft, top + kTop, std::max(area.width() - kLeft - kRight, 10),
                 std::max(band - kTop - kBottom, 10));
}

double CTrendView::TimeAt(int x) const {
    // The left edge and width don't depend on the quantity, so the plot of a single chart serves
    // for the whole stack.
    const QRect plot = PlotArea(rect(), 0, 1);
    return ShownFrom() + (x - plot.left()) * (ShownTo() - ShownFrom()) / std::max(plot.width(), 1);
}

void CTrendView::Paint(QPainter& painter, const QRect& area) const {
    painter.fillRect(area, Qt::white);
    if (!m_data || m_data->quantities.empty()) {
        painter.setPen(Qt::black);
        painter.drawText(area, Qt::AlignCenter, "No rows yet");
        return;
    }
    const double from = ShownFrom();
    const double to = ShownTo();
    const int count = static_cast<int>(m_data->quantities.size());
    const QFontMetrics metrics(painter.font());
    for (int q = 0; q < count; ++q) {
        const auto& quantity = m_data->quantities[static_cast<std::size_t>(q)];
        const QRect plot = PlotArea(area, q, count);
        const int width = plot.width();
        // Each channel's columns, and the value range they span.
        double low = std::numeric_limits<double>::infinity();
        // The range starts inverted, so the first finite column sets both ends. If none comes, low
        // <= high stays false and 0 to 1 is used.
        double high = -low;
        for (int c = 0; c < 2; ++c) {
            const auto& values = quantity.channel[c];
            // The shorter length bounds the reduction, as both arrays are read by the same row
            // index.
            const std::size_t rows = std::min(values.size(), m_data->time.size());
            ReduceTrend(m_data->time.data(), values.data(), rows, from, to, width, m_columns[c]);
            for (const TrendColumn& col : m_columns[c]) {
                if (!col.any || !std::isfinite(col.low) || !std::isfinite(col.high)) continue;
                low = std::min(low, col.low);
                high = std::max(high, col.high);
            }
        }
        if (!(low <= high)) {
            low = 0;
            high = 1;
        }
        if (high - low < 1e-12 * std::max(1.0, std::fabs(high))) {
            // Equal values would give a zero range and a division by zero in yOf. A constant 5 is
            // widened by 0.005 each way, a constant 0 by 1e-12.
            const double pad = std::max(std::fabs(high) * 1e-3, 1e-12);
            low -= pad;
            high += pad;
        }
        // A margin, so that a flat line or the extremes never hide under the frame.
        const double margin = 0.05 * (high - low);
        low -= margin;
        high += margin;
        const double step = NiceStep(high - low, std::max(2, plot.height() / 40));
        // Both ends move outwards to whole steps so that grid lines meet the frame: with a step of
        // 0.5, 0.3 to 1.2 becomes 0 to 1.5.
        low = std::floor(low / step) * step;
        high = std::ceil(high / step) * step;
        const auto yOf = [&](double v) { return plot.bottom() - (v - low) * (plot.height() - 1) / (high - low); };

        // Frame, grid and labels.
        painter.setPen(QColor(224, 224, 224));
        // The half step of slack keeps the top line when repeated addition ends slightly above
        // high.
        for (double v = low; v <= high + step / 2; v += step)
            painter.drawLine(QPointF(plot.left(), yOf(v)), QPointF(plot.right(), yOf(v)));
        const double tstep = TimeStep(to - from, std::max(2, width / 110));
        for (double t = FirstTimeTick(from, tstep); t <= to; t += tstep) {
            const double x = plot.left() + (t - from) * (width - 1) / (to - from);
            painter.setPen(QColor(224, 224, 224));
            painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
            painter.setPen(Qt::black);
            const QString label = TimeLabel(t, tstep, false);
            painter.drawText(QRectF(x - 60, plot.bottom() + 3, 120, kBottom - 4), Qt::AlignHCenter | Qt::AlignTop, label);
        }
        painter.setPen(Qt::black);
        painter.drawRect(plot.adjusted(0, 0, -1, -1));
        for (double v = low; v <= high + step / 2; v += step)
            painter.drawText(QRectF(area.left(), yOf(v) - 8, kLeft - 4, 16), Qt::AlignRight | Qt::AlignVCenter,
                             ValueLabel(v, step));
        QString title = QString::fromStdString(quantity.name);
        if (!quantity.units.empty()) title += " (" + QString::fromStdString(quantity.units) + ")";
        if (q == 0) title += "    " + TimeLabel(from, 86400, true).left(10) + " (local time)";
        painter.drawText(QRect(plot.left(), plot.top() - kTop, width, kTop), Qt::AlignLeft | Qt::AlignVCenter, title);
        const QString readout = Readout(q);
        if (!readout.isEmpty())
            painter.drawText(QRect(plot.left(), plot.top() - kTop, width, kTop), Qt::AlignRight | Qt::AlignVCenter,
                             readout);

        // The channels: per column a stroke from its lowest to its highest value, joined to
        // the previous column's last value.
        painter.save();
        // Keeps strokes inside the frame. The restore after the cursor removes the clip again;
        // otherwise the next chart's labels would be cut off.
        painter.setClipRect(plot);
        for (int c = 0; c < 2; ++c) {
            painter.setPen(kChannelColor[c]);
            bool previous = false;
            double lastX = 0;
            double lastY = 0;
            for (int x = 0; x < width; ++x) {
                // Needs one column per pixel from the reduction above. The next quantity
                // overwrites m_columns, so its strokes must be drawn within this pass.
                const TrendColumn& col = m_columns[c][static_cast<std::size_t>(x)];
                // Pixels without a row are skipped, and the next filled column is joined to the
                // last one across the gap.
                if (!col.any) continue;
                const double px = plot.left() + x;
                if (previous) painter.drawLine(QPointF(lastX, lastY), QPointF(px, yOf(col.first)));
                painter.drawLine(QPointF(px, yOf(col.low)), QPointF(px, yOf(col.high)));
                lastX = px;
                lastY = yOf(col.last);
                previous = true;
            }
        }
        if (!std::isnan(m_cursor) && m_cursor >= from && m_cursor <= to) {
            const double x = plot.left() + (m_cursor - from) * (width - 1) / (to - from);
            painter.setPen(QPen(Qt::darkGreen, 1, Qt::DashLine));
            painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        }
        painter.restore();
    }
    (void)metrics;
}

void CTrendView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Paint(painter, rect());
}

void CTrendView::wheelEvent(QWheelEvent* event) {
    const double at = TimeAt(static_cast<int>(event->position().x()));
    const double factor = event->angleDelta().y() > 0 ? 0.8 : 1.25;
    // The time under the pointer keeps its place: with 0 to 100 shown and the pointer at 25, a
    // factor of 0.8 gives 5 to 85, and 25 is still a quarter of the way in.
    ZoomTo(at - (at - ShownFrom()) * factor, at + (ShownTo() - at) * factor);
    event->accept();
}

void CTrendView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    m_pressAt = event->pos();
    m_dragging = false;
    // Moves are measured from the range at the press, not from the last move, so rounding doesn't
    // add up during a drag.
    m_dragFrom = ShownFrom();
    m_dragTo = ShownTo();
}

void CTrendView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    const int dx = event->pos().x() - m_pressAt.x();
    // Smaller movements still count as a click. Once the threshold is passed the drag goes on,
    // even back over the starting point.
    if (!m_dragging && std::abs(dx) < kDragThreshold) return;
    m_dragging = true;
    const double perPixel = (m_dragTo - m_dragFrom) / std::max(PlotArea(rect(), 0, 1).width(), 1);
    // The picture follows the hand: with 0 to 100 over 500 pixels, 50 pixels to the right shows
    // -10 to 90. Panning a view that wasn't zoomed makes it zoomed.
    ZoomTo(m_dragFrom - dx * perPixel, m_dragTo - dx * perPixel);
}

void CTrendView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    if (!m_dragging) SetCursor(TimeAt(event->pos().x()));
    m_dragging = false;
}

void CTrendView::mouseDoubleClickEvent(QMouseEvent*) {
    Unzoom();
    SetCursor(std::numeric_limits<double>::quiet_NaN());
}
