// Zoom arithmetic and sample look-ups for the measurement view's charts.
#include "display/chart_zoom.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Two ends closer than this (relative to their size) can no longer be told apart on an axis:
// the ticks would repeat and the transforms lose every digit.
constexpr double kNarrowest = 1e-12;

// Written as a negated comparison so that a NaN counts as too narrow. Near 1e6 the ends must be
// more than about 1e-6 apart.
bool TooNarrow(double lo, double hi) {
    const double size = std::max({std::fabs(lo), std::fabs(hi), 1e-300});
    return !(hi - lo > size * kNarrowest);
}

}  // namespace

std::optional<AxisSpan> MakeSpan(double a, double b) {
    if (!std::isfinite(a) || !std::isfinite(b)) return std::nullopt;
    if (a > b) std::swap(a, b);
    if (TooNarrow(a, b)) return std::nullopt;
    return AxisSpan{a, b};
}

std::optional<AxisSpan> ZoomAbout(const AxisSpan& span, double anchor, double factor) {
    if (!(factor > 0) || !std::isfinite(anchor)) return std::nullopt;
    // Both distances from the anchor shrink alike: 0..10 about 2 with factor 0.5 becomes 1..6, and
    // 2 is still a fifth of the way along. An overflow to infinity is turned away by MakeSpan.
    const double lo = anchor - (anchor - span.lo) * factor;
    const double hi = anchor + (span.hi - anchor) * factor;
    return MakeSpan(lo, hi);
}

AxisSpan PanBy(const AxisSpan& span, double fraction) {
    const double shift = span.Width() * fraction;
    return AxisSpan{span.lo + shift, span.hi + shift};
}

void ZoomHistory::Push(const ViewRanges& ranges) {
    // Dropping the oldest entry before adding keeps the size at kDepth or below.
    if (m_entries.size() >= kDepth) m_entries.erase(m_entries.begin());
    m_entries.push_back(ranges);
}

std::optional<ViewRanges> ZoomHistory::Pop() {
    if (m_entries.empty()) return std::nullopt;
    ViewRanges last = m_entries.back();
    m_entries.pop_back();
    return last;
}

std::pair<int, int> VisibleStretch(const double* x, int n, double lo, double hi) {
    if (n <= 0) return {0, 0};
    const int first = static_cast<int>(std::lower_bound(x, x + n, lo) - x);
    const int last = static_cast<int>(std::upper_bound(x, x + n, hi) - x);
    // For x = 0, 1, 2, 3, 4 and a span of 1.2..1.8 both searches give 2, so the result is {1, 3}:
    // no sample lies inside, yet the line crossing the span is still drawn.
    return {std::max(first - 1, 0), std::min(last + 1, n)};
}

std::optional<AxisSpan> ValueSpan(const double* y, int first, int last) {
    // Starting from reversed infinities, an empty stretch or one of NaNs leaves lo above hi, which
    // the check after the loop reports as nothing. Equal values give lo == hi, which TickExtended
    // can open up.
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    for (int i = first; i < last; ++i) {
        if (y[i] < lo) lo = y[i];
        if (y[i] > hi) hi = y[i];
    }
    if (!(lo <= hi)) return std::nullopt;
    return AxisSpan{lo, hi};
}

AxisSpan TickExtended(AxisSpan span) {
    if (span.lo == span.hi) {
        const double v = span.lo;
        if (v > 1e-100)
            span = {0.9 * v, 1.1 * v};
        else if (v < -1e-100)
            span = {1.1 * v, 0.9 * v};
        else
            span = {-1, 1};
    }
    const double range = span.hi - span.lo;
    if (!std::isfinite(range) || !(range > 0)) return span;
    constexpr int n = 3;
    // For 0.3..9.6 the power of ten is 1; 9.3 steps are more than 6, so the step becomes 2 and the
    // ends move to 0 and 10.
    double step = std::pow(10.0, std::floor(std::log10(range / n)));
    if (range / step > 5 * n)
        step *= 5;
    else if (range / step > 2 * n)
        step *= 2;
    // Bounded as the chart's own tick loops are: a step below the values' resolution stops.
    double first = std::floor(span.lo / step + 2.0) * step;
    for (int k = 0; k < 1000 && std::fabs(span.lo - first) > step / 1.9; ++k) first -= step;
    double last = first;
    for (int k = 0; k < 1000 && std::fabs(span.hi - last) > step / 1.9; ++k) last += step;
    // The nearest tick may lie inside the span: with step 2 a low end of 1 stops at tick 2. Taking
    // the outer of the two never cuts off data.
    return AxisSpan{std::min(span.lo, first), std::max(span.hi, last)};
}

int NearestSample(const double* x, int n, double xValue) {
    if (n < 1) return -1;
    const int above = static_cast<int>(std::lower_bound(x, x + n, xValue) - x);
    if (above == 0) return 0;
    if (above == n) return n - 1;
    return xValue - x[above - 1] <= x[above] - xValue ? above - 1 : above;
}

double BandRms(const double* psd, int first, int last, double binWidth) {
    if (first > last) std::swap(first, last);
    double sum = 0.0;
    for (int i = first; i <= last; ++i) sum += psd[i];
    return std::sqrt(sum * binWidth);
}

int PeakBelow(const double* y, int first, int last, double ceiling) {
    if (first > last) std::swap(first, last);
    int best = -1;
    for (int i = first; i <= last; ++i) {
        // The strict comparison lets a caller step down through the peaks: 1, 5, 2, 4, 3 gives
        // index 1, then index 3 with ceiling 5, then -1 with ceiling 4. Peaks of equal height are
        // therefore found only once, at the lowest index.
        if (!(y[i] < ceiling)) continue;
        const bool left = i == first || y[i] >= y[i - 1];
        const bool right = i == last || y[i] >= y[i + 1];
        if (left && right && (best < 0 || y[i] > y[best])) best = i;
    }
    return best;
}
