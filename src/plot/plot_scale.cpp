// The numeric side of a drawing: autoscale, opening empty ranges, ticks, labels, transforms.
#include <cmath>

#include "analysis/fft.h"
#include "plot/number_format.h"
#include "plot/pixel.h"
#include "plot/plot.h"
#include "plot/value_range.h"

namespace {

// A loop that visits more ticks than this has a step below the resolution of its values.
constexpr int kMaxTickLoop = 1000;

}  // namespace

int CPlot::WorldToDeviceX(double x) const {
    return plot_pixel::Truncate(m_xOrigin + (x - m_xMin) * m_xScale);
}

int CPlot::WorldToDeviceY(double y) const {
    return plot_pixel::Truncate(m_yOrigin - (y - m_yMin) * m_yScale);
}

double CPlot::DeviceToWorldX(int px) const { return (px - m_xOrigin) / m_xScale + m_xMin; }

double CPlot::DeviceToWorldY(int py) const { return (m_yOrigin - py) / m_yScale + m_yMin; }

void CPlot::SetTransforms(const CRect& inner) {
    m_xScale = (inner.right - inner.left) / (m_xMax - m_xMin);
    m_yScale = (inner.bottom - inner.top) / (m_yMax - m_yMin);
    m_xOrigin = inner.left;
    m_yOrigin = inner.bottom;
}

bool CPlot::Inside(double x, double y) const {
    return m_xMin <= x && x <= m_xMax && m_yMin <= y && y <= m_yMax;
}

void CPlot::AutoScale() {
    // The first point of the first series that has one seeds the range; a chart whose series
    // are all empty keeps its range (there is nothing to read).
    int seed = 0;
    while (seed < m_seriesCount && m_series[seed].count <= 0) ++seed;
    if (seed == m_seriesCount) return;
    double xMin = GetX(seed, 0);
    double xMax = xMin;
    double yMin = GetY(seed, 0);
    double yMax = yMin;
    // "Below the minimum replaces the minimum, else above the maximum replaces the maximum":
    // as lo <= hi always holds, the two tests never both pass, and neither does for NaN.
    auto fold = [](double v, double& lo, double& hi) {
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
    };
    bool bars = false;
    for (int s = 0; s < m_seriesCount; ++s) {
        const PlotSeries& series = m_series[s];
        if (series.count <= 0) continue;
        const bool uniform =
            series.xReader == m_readers[PDT_INDEX] || series.xReader == m_readers[PDT_INDEX2];
        const bool plainY =
            series.yReader == m_readers[PDT_DOUBLE] && series.yStride == 1 && !series.yTransform;
        const auto* yArray = static_cast<const double*>(series.yData);
        if (uniform) {
            const double first = GetX(s, 0);
            const double last = GetX(s, series.count - 1);
            if (first < xMin) xMin = first;
            if (last > xMax) xMax = last;
            if (plainY) {
                FoldRange(yArray, series.count, yMin, yMax);
            } else {
                for (int i = 0; i < series.count; ++i) fold(GetY(s, i), yMin, yMax);
            }
        } else {
            const bool plainX =
                series.xReader == m_readers[PDT_DOUBLE] && series.xStride == 1 && !series.xTransform;
            const auto* xArray = static_cast<const double*>(series.xData);
            if (plainX && plainY) {
                FoldRange(xArray, series.count, xMin, xMax);
                FoldRange(yArray, series.count, yMin, yMax);
            } else {
                for (int i = 0; i < series.count; ++i) {
                    fold(GetX(s, i), xMin, xMax);
                    fold(GetY(s, i), yMin, yMax);
                }
            }
        }
        if (series.style & PLOT_BARS) bars = true;
    }
    if (bars) {
        xMin = xMin - (xMax - xMin) / 20;
        xMax = xMax + (xMax - xMin) / 20;
    }
    m_xMin = xMin;
    m_xMax = xMax;
    m_yMin = yMin;
    m_yMax = yMax;
}

void CPlot::OpenEmptyRange(double& lo, double& hi) {
    if (lo != hi) return;
    const double v = lo;
    if (v > 1e-100) {
        hi = (1 + 0.1) * v;
        lo = (1 - 0.1) * v;
    } else if (v < -1e-100) {
        hi = (1 - 0.1) * v;
        lo = (1 + 0.1) * v;
    } else {
        hi = 1;
        lo = -1;
    }
}

bool CPlot::TicksOnce(int minTicks, double& lo, double& hi, double& first, double& last, double& step) {
    const double n = minTicks > 0 ? minTicks : 1;
    const double range = hi - lo;
    if (!std::isfinite(lo) || !std::isfinite(hi) || !std::isfinite(range) || !(range > 0)) return false;
    step = std::pow(10.0, std::floor(std::log10(range / n)));
    if (!(step > 0) || !std::isfinite(step)) return false;
    if (range / step > 5 * n)
        step = 5 * step;
    else if (range / step > 2 * n)
        step = 2 * step;

    const int bound = kMaxTickLoop + 20 * static_cast<int>(n);
    double f = std::floor(lo / step + 2.0) * step;
    int guard = 0;
    while (std::fabs(lo - f) > step / 1.9) {
        f = f - step;
        if (++guard > bound) return false;
    }
    double l = f;
    guard = 0;
    while (std::fabs(hi - l) > step / 1.9) {
        l = l + step;
        if (++guard > bound) return false;
    }
    first = f;
    last = l;
    if (m_extendToTicks) {
        if (first < lo) lo = first;
        if (last > hi) hi = last;
    } else {
        if (first < lo) first = first + step;
        if (last > hi) last = last - step;
    }
    return true;
}

int CPlot::ComputeTicks(char axis, int minTicks, double& lo, double& hi, double& first, double& last,
                        double& step) {
    if (!TicksOnce(minTicks, lo, hi, first, last, step)) {
        // The step no longer changes the values (a range below their resolution), or the
        // range is not finite: show the middle of the range as if it were constant, and where
        // even that has no middle, the axis -1..1.
        const double mid = lo / 2 + hi / 2;
        lo = hi = mid;
        OpenEmptyRange(lo, hi);
        if (!TicksOnce(minTicks, lo, hi, first, last, step)) {
            lo = -1;
            hi = 1;
            TicksOnce(minTicks, lo, hi, first, last, step);
        }
    }

    const CSize eight = m_pDC ? m_pDC->GetTextExtent(QStringLiteral("8")) : CSize();
    if (axis != 'y') return eight.cy + 4;
    qsizetype widest = 0;
    double t = first;
    for (int k = 0; k < kMaxTickLoop && t < last + step / 2; ++k) {
        widest = std::max(widest, TickLabel(t, step, m_yEngineering, m_yDecades).size());
        const double next = t + step;
        if (!(next > t)) break;
        t = next;
    }
    return static_cast<int>(widest) * eight.cx + 4;
}

namespace {
// 10^exponent to 3 significant digits, as "%g" would show them at the 3-digit precision, so that
// 10^0.5 reads 3.16 and 10^3 exactly 1000.
double PowerOfTen3(double exponent) {
    const double value = std::pow(10.0, exponent);
    if (!(value > 0) || !std::isfinite(value)) return value;
    const double scale = std::pow(10.0, 2 - std::floor(std::log10(value)));
    return std::round(value * scale) / scale;
}

// "1e-6", "3.16e-7", and plain "%g" from 0.001 to below 10,000.
QString PowerText(double value) {
    if (!(value > 0) || !std::isfinite(value)) return FormatPercentG(value);
    if (value >= 1e-3 && value < 1e4) return FormatPercentG(value);
    int exponent = static_cast<int>(std::floor(std::log10(value)));
    double mantissa = std::round(value / std::pow(10.0, exponent) * 100) / 100;
    if (mantissa >= 10) {
        mantissa /= 10;
        ++exponent;
    }
    return FormatPercentG(mantissa) + QStringLiteral("e") + QString::number(exponent);
}
}  // namespace

QString CPlot::TickLabel(double t, double step, bool engineering, bool decades) const {
    const double value = std::fabs(t) < step / 4 ? 0.0 : t;
    if (decades) {
        const double power = PowerOfTen3(value);
        if (!engineering) return PowerText(power);
        QString out;
        FormatEngineering(out, power, 0, false, false);
        return out;
    }
    if (!engineering) return FormatPercentG(value);
    QString out;
    FormatEngineering(out, value, 0, false, false);
    return out;
}

void CPlot::FormatEngineering(QString& out, double value, int digits, bool forceExponent, bool asciiMicro) {
    static const char* const kPrefixes[] = {"y", "z", "a", "f", "p", "n", nullptr, "m", "",
                                            "k", "M", "G", "T", "P", "E", "Z",     "Y"};
    const QString micro = asciiMicro ? QStringLiteral("u") : QString(QChar(0x00B5));
    QString sign;
    if (value < 0) {
        sign = QStringLiteral("-");
        value = -value;
    }
    if (!std::isfinite(value)) {
        // No exponent to take of infinity or NaN.
        out = sign + FormatPercentG(value);
        return;
    }
    int exponent = 0;
    if (value != 0) {
        const int e = static_cast<int>(std::log10(value));
        exponent = e > 0 ? 3 * (e / 3) : -3 * ((3 - e) / 3);
    }
    // Below about 1e-300 the power of ten alone would overflow; scale in two steps.
    if (exponent < -300)
        value = value * 1e300 * IntPower(10, -exponent - 300);
    else
        value = value * IntPower(10, -exponent);
    const bool percentG = digits == 0;
    if (value >= 1000) {
        value = value / 1000;
        exponent = exponent + 3;
    } else if (value >= 100) {
        digits = digits - 2;
    } else if (value >= 10) {
        digits = digits - 1;
    }
    const bool prefixForm = !forceExponent && exponent >= -24 && exponent <= 24;
    QString suffix;
    if (prefixForm) {
        const int index = (exponent + 24) / 3;
        suffix = kPrefixes[index] ? QString::fromLatin1(kPrefixes[index]) : micro;
    } else {
        suffix = QStringLiteral("e") + QString::number(exponent);
    }
    const QString number = percentG ? FormatPercentG(value) : FormatFixed(value, digits - 1);
    out = sign + number + suffix;
}
