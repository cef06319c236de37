// Drawing the gain and phase charts.
#include "display/gui/bode_chart.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainterPath>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <limits>

#include "display/bode_axes.h"

namespace {

const QColor kGainColor(0, 70, 190);
const QColor kPhaseColor(190, 40, 30);
const QColor kReferenceColor(150, 150, 150);
const QColor kGridMajor(200, 200, 200);
const QColor kGridMinor(232, 232, 232);
const QColor kMarkerColor(0, 130, 60);
const QColor kCursorColor(90, 0, 130);

// Ties one chart's rectangle to the values at its bottom and top. DrawFrame and DrawCurve must get
// the same Scale for a chart, or the curve no longer matches its grid and labels.
struct Scale {
    QRect plot;
    double lo, hi;
    // Pixel y grows downward, so the offset is taken from the bottom: with bottom 279, height 246
    // and the range -60 to 0, the value -30 lands on 279 - 123 = 156. hi must differ from lo
    // because their difference is the divisor.
    int Y(double v) const { return plot.bottom() - static_cast<int>(std::lround((v - lo) / (hi - lo) * plot.height())); }
};

// The finite values' range, with the reference's.
void Range(const std::vector<double>& a, const std::vector<double>& b, double& lo, double& hi) {
    // Starting from an inverted infinite range lets the first finite value set both ends.
    lo = std::numeric_limits<double>::infinity();
    hi = -lo;
    for (const auto* v : {&a, &b})
        for (double x : *v)
            if (std::isfinite(x)) lo = std::min(lo, x), hi = std::max(hi, x);
    // With no finite value in either vector lo is still infinite, and the range becomes 0 to 0.
    if (!std::isfinite(lo)) lo = hi = 0.0;
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

// values runs parallel to series.hertz, which must be at least as long. Nothing is drawn for an
// empty vector.
void DrawCurve(QPainter& p, const BodeLayout& layout, const Scale& s, const BodeSeries& series,
               const std::vector<double>& values, const QColor& color, double scale, bool points) {
    if (values.empty()) return;
    p.save();
    // Values below the gain floor map outside the plot and are cut off here. The margin of a pixel
    // or two keeps the stroke whole at the edges, since the top value maps to one pixel above
    // plot.top().
    p.setClipRect(s.plot.adjusted(-1, -1, 2, 2));
    QPainterPath path;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const QPointF at(layout.XOf(series.hertz[i]), s.Y(values[i]));
        if (i == 0)
            path.moveTo(at);
        else
            path.lineTo(at);
    }
    p.setPen(QPen(color, std::max(1.0, 1.6 * scale)));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    if (points) {
        const double r = 2.6 * scale;
        for (std::size_t i = 0; i < values.size(); ++i) {
            // Bit value 2 makes the dot hollow: flags 2 and 3 give a white centre, 1 a filled one.
            // A point without a flags entry is filled.
            const bool low = i < series.flags.size() && (series.flags[i] & 2) != 0;
            p.setBrush(low ? QBrush(Qt::white) : QBrush(color));
            p.drawEllipse(QPointF(layout.XOf(series.hertz[i]), s.Y(values[i])), r, r);
        }
    }
    p.restore();
}

void DrawFrame(QPainter& p, const BodeLayout& layout, const Scale& s, const std::vector<AxisTick>& yTicks,
               const std::vector<AxisTick>& xTicks, bool xLabels, const QString& title, double scale) {
    // This fill wipes the plot, so the frame has to be drawn before any curve or marker. Labels
    // are measured with the painter's current font, which DrawBode sets first.
    p.fillRect(s.plot, Qt::white);
    const QFontMetrics metrics(p.font());
    for (const AxisTick& t : xTicks) {
        const int x = layout.XOf(t.value);
        p.setPen(QPen(t.major ? kGridMajor : kGridMinor, std::max(1.0, scale)));
        p.drawLine(x, s.plot.top(), x, s.plot.bottom());
        if (xLabels && t.major) {
            p.setPen(Qt::black);
            const QString text = Q(t.label);
            p.drawText(x - metrics.horizontalAdvance(text) / 2, s.plot.bottom() + metrics.ascent() + int(4 * scale), text);
        }
    }
    for (const AxisTick& t : yTicks) {
        const int y = s.Y(t.value);
        p.setPen(QPen(kGridMajor, std::max(1.0, scale)));
        p.drawLine(s.plot.left(), y, s.plot.right(), y);
        p.setPen(Qt::black);
        const QString text = Q(t.label);
        p.drawText(s.plot.left() - metrics.horizontalAdvance(text) - int(5 * scale), y + metrics.ascent() / 2 - 1, text);
    }
    // The border comes after the grid so that it covers the ends of the grid lines.
    p.setPen(QPen(Qt::black, std::max(1.0, scale)));
    p.setBrush(Qt::NoBrush);
    p.drawRect(s.plot);
    // The axis title, turned, left of the labels.
    p.save();
    // After the turn the text runs upward from the origin, so starting half its length below the
    // centre centres it on the plot.
    p.translate(s.plot.left() - int(52 * scale), s.plot.center().y() + metrics.horizontalAdvance(title) / 2);
    p.rotate(-90);
    p.drawText(0, 0, title);
    p.restore();
}

}  // namespace

// Inverse of XOf up to pixel rounding. With 10 to 1000 Hz, the middle of the plot gives 10 *
// 100^0.5 = 100 Hz. Positions left or right of the plot give the end frequencies.
double BodeLayout::HertzAt(int x) const {
    const double u = std::clamp((x - gain.left()) / double(std::max(1, gain.width())), 0.0, 1.0);
    return fromHz * std::pow(toHz / fromHz, u);
}

// Not clamped: a frequency outside the range gives an x beyond the plot, and drawing relies on
// clipping. The gain rectangle serves both charts because LayoutBode gives them the same left and
// right.
int BodeLayout::XOf(double hertz) const {
    const double u = std::log(hertz / fromHz) / std::log(toHz / fromHz);
    return gain.left() + static_cast<int>(std::lround(u * gain.width()));
}

BodeLayout LayoutBode(const QRect& area, const BodeData& data, double textScale) {
    BodeLayout l;
    // The logarithmic axis needs a positive start and a larger end. An unusable start becomes 1 Hz
    // and an unusable end one decade above the start, so XOf never divides by log(1) = 0.
    l.fromHz = data.fromHz > 0.0 ? data.fromHz : 1.0;
    l.toHz = data.toHz > l.fromHz ? data.toHz : l.fromHz * 10.0;
    const int left = area.left() + int(70 * textScale);
    const int right = area.right() - int(26 * textScale);
    const int top = area.top() + int((data.title.isEmpty() ? 14 : 34) * textScale);
    const int bottom = area.bottom() - int(48 * textScale);
    const int gap = int(26 * textScale);
    // For an 800 by 600 area at the origin, scale 1 and a title, top is 34 and bottom 551, so h =
    // (551 - 34 - 26) / 2 = 245: gain spans y 34 to 279 and phase 305 to 550.
    const int h = std::max(10, (bottom - top - gap) / 2);
    l.gain = QRect(QPoint(left, top), QPoint(right, top + h));
    l.phase = QRect(QPoint(left, top + h + gap), QPoint(right, top + 2 * h + gap));
    return l;
}

// Distance is measured as a frequency ratio, as the eye sees it on the log axis: for 400 Hz
// between points at 100 and 1000 the answer is 1000, a factor of 2.5 against 4. A tie keeps the
// earlier point, and an empty series gives -1, which DrawBode takes as no cursor.
int NearestPoint(const BodeSeries& series, double hertz) {
    int best = -1;
    double distance = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < series.hertz.size(); ++i) {
        const double d = std::abs(std::log(series.hertz[i] / hertz));
        if (d < distance) distance = d, best = static_cast<int>(i);
    }
    return best;
}

void DrawBode(QPainter& p, const QRect& area, const BodeData& data, double textScale) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    QFont font = p.font();
    font.setPixelSize(std::max(6, int(std::lround(12 * textScale))));
    p.setFont(font);
    p.fillRect(area, Qt::white);
    const BodeLayout l = LayoutBode(area, data, textScale);
    const QFontMetrics metrics(font);
    if (!data.title.isEmpty()) {
        p.setPen(Qt::black);
        p.drawText(l.gain.left(), area.top() + int(8 * textScale) + metrics.ascent(), data.title);
    }
    const auto xTicks = LogFrequencyTicks(l.fromHz, l.toHz);

    double gLo, gHi, pLo, pHi;
    // The reference counts towards both ranges so that the two curves can share one axis.
    Range(data.sweep.gainDb, data.reference.gainDb, gLo, gHi);
    Range(data.sweep.phaseDeg, data.reference.phaseDeg, pLo, pHi);
    // Very deep notches would flatten everything else: the gain axis shows at most 120 dB.
    gLo = std::max(gLo, gHi - 120.0);
    // Room above the highest point for the peak's marker and its label.
    gHi += std::max(0.5, 0.06 * (gHi - gLo));
    // The height is divided by 28 scaled pixels to leave room between labels: 246 pixels at scale
    // 1 give 8, and a small plot still asks for 3.
    const auto gTicks = LinearTicks(gLo, gHi, std::max(3, l.gain.height() / int(28 * textScale)), false);
    const auto pTicks = LinearTicks(pLo, pHi, std::max(3, l.phase.height() / int(28 * textScale)), true);
    const Scale gs{l.gain, gLo, gHi}, ps{l.phase, pLo, pHi};

    DrawFrame(p, l, gs, gTicks, xTicks, false, QStringLiteral("Gain (dB)"), textScale);
    DrawFrame(p, l, ps, pTicks, xTicks, true, QStringLiteral("Phase (\u00b0)"), textScale);
    p.setPen(Qt::black);
    const QString xTitle = QStringLiteral("Frequency (Hz)");
    p.drawText(l.phase.center().x() - metrics.horizontalAdvance(xTitle) / 2,
               l.phase.bottom() + 2 * metrics.height() + int(8 * textScale), xTitle);

    // Drawn first so that the sweep lies on top of it.
    if (!data.reference.hertz.empty()) {
        DrawCurve(p, l, gs, data.reference, data.reference.gainDb, kReferenceColor, textScale, false);
        DrawCurve(p, l, ps, data.reference, data.reference.phaseDeg, kReferenceColor, textScale, false);
    }
    DrawCurve(p, l, gs, data.sweep, data.sweep.gainDb, kGainColor, textScale, true);
    DrawCurve(p, l, ps, data.sweep, data.sweep.phaseDeg, kPhaseColor, textScale, true);

    // Markers: the half-power frequencies as dashed lines through both charts, the peak as a
    // triangle above its point, each with its frequency.
    p.save();
    p.setClipRect(l.gain.united(l.phase));
    // Straight lines without antialiasing: crisp at any scale, and exactly their colour.
    p.setRenderHint(QPainter::Antialiasing, false);
    QPen dashed(kMarkerColor, std::max(1.0, std::round(1.2 * textScale)), Qt::DashLine);
    // The lower frequency's label goes left of its line, the upper one's right of it and a line
    // higher, so that two close crossings never write over each other.
    const auto halfPower = [&](double hz, bool lower) {
        const int x = l.XOf(hz);
        p.setPen(dashed);
        p.drawLine(x, l.gain.top(), x, l.gain.bottom());
        p.drawLine(x, l.phase.top(), x, l.phase.bottom());
        p.setPen(kMarkerColor);
        const QString text = QStringLiteral("\u22123 dB ") + Q(HertzText(hz));
        const int width = metrics.horizontalAdvance(text);
        const int pad = int(4 * textScale);
        int tx = lower ? x - pad - width : x + pad;
        // std::clamp requires its upper bound not to be below the lower one. The inner max ensures
        // that when the label is wider than the plot, and the label then starts at the left edge.
        tx = std::clamp(tx, l.gain.left() + 2, std::max(l.gain.left() + 2, l.gain.right() - width - 2));
        const int ty = l.gain.bottom() - int(6 * textScale) - (lower ? 0 : metrics.height());
        p.drawText(tx, ty, text);
    };
    if (data.hasLower) halfPower(data.lowerHz, true);
    // An upper crossing without a lower one takes the lower one's place, left of its line and on
    // the bottom row, as there is no second label to avoid.
    if (data.hasUpper) halfPower(data.upperHz, !data.hasLower);
    p.setRenderHint(QPainter::Antialiasing, true);
    if (data.hasPeak) {
        const int x = l.XOf(data.peakHz), y = gs.Y(data.peakDb);
        const double u = 6 * textScale;
        QPolygonF triangle;
        // The triangle points down, its tip 3 pixels above the peak. At scale 1 it is 12 wide and
        // 9.6 high, within the headroom added to gHi in a plot of usual height.
        triangle << QPointF(x, y - 3) << QPointF(x - u, y - 3 - 1.6 * u) << QPointF(x + u, y - 3 - 1.6 * u);
        p.setPen(kMarkerColor);
        p.setBrush(kMarkerColor);
        p.drawPolygon(triangle);
        char db[32];
        std::snprintf(db, sizeof db, "%.2f dB", data.peakDb);
        const QString text = QStringLiteral("peak ") + Q(HertzText(data.peakHz)) + QStringLiteral(", ") + QString::fromLatin1(db);
        const int tx = std::min(x + int(9 * textScale), l.gain.right() - metrics.horizontalAdvance(text) - 2);
        // The label sits right of the peak and is pulled left near the right edge. The left and
        // top limits are applied last, so they win when space is short.
        p.drawText(std::max(l.gain.left() + 2, tx), std::max(l.gain.top() + metrics.ascent() + 2, y - int(8 * textScale)), text);
    }
    p.restore();

    // The cursor: a line through both charts at its point and the readout in the gain chart's
    // top left corner.
    const BodeSeries& s = data.sweep;
    if (data.cursor >= 0 && data.cursor < static_cast<int>(s.hertz.size())) {
        const int i = data.cursor;
        const int x = l.XOf(s.hertz[i]);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(kCursorColor, std::max(1.0, std::round(textScale))));
        p.drawLine(x, l.gain.top(), x, l.gain.bottom());
        p.drawLine(x, l.phase.top(), x, l.phase.bottom());
        char text[160];
        // Only groupDelay may be shorter than hertz; a missing entry prints as 0. Gain and phase
        // are read unchecked and must cover the cursor's index.
        std::snprintf(text, sizeof text, "f %s   %.3f dB   %.2f\u00b0   group delay %s", HertzText(s.hertz[i]).c_str(),
                      s.gainDb[i], s.phaseDeg[i], SecondsText(i < int(s.groupDelay.size()) ? s.groupDelay[i] : 0.0).c_str());
        const QString readout = QString::fromUtf8(text);
        const QRect box(l.gain.left() + 1, l.gain.top() + 1, metrics.horizontalAdvance(readout) + int(10 * textScale),
                        metrics.height() + int(6 * textScale));
        // The nearly opaque fill keeps the readout legible over the curve and grid.
        p.fillRect(box, QColor(255, 255, 255, 230));
        p.drawText(box.left() + int(5 * textScale), box.top() + int(3 * textScale) + metrics.ascent(), readout);
    }
    // Gives the caller back its own font, pen, brush and render hints.
    p.restore();
}
