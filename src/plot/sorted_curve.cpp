// Per-column reduction of a curve with non-decreasing x, from the values. See sorted_curve.h
// for why it gives the same points as reducing every point's pixels; the run bookkeeping is
// the one of ColumnReducer, applied to a whole column at once.
#include "plot/sorted_curve.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

#include "plot/column_collapse.h"
#include "plot/pixel.h"
#include "plot/value_range.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

int AxisPixels::Pixel(double v) const {
    return plot_pixel::Truncate(down ? origin - (v - min) * scale : origin + (v - min) * scale);
}

bool AxisPixels::Monotone() const {
    return std::isfinite(origin) && std::isfinite(min) && std::isfinite(scale) && scale > 0;
}

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// x[i] <= x[i + 1] for every i < count - 1; false for any NaN.
bool NonDecreasing(const double* x, int count) {
    int i = 0;
#if defined(__SSE2__)
    __m128i ordered = _mm_set1_epi32(-1);
    for (; i + 3 <= count; i += 2) {
        const __m128d here = _mm_loadu_pd(x + i);
        const __m128d next = _mm_loadu_pd(x + i + 1);
        ordered = _mm_and_si128(ordered, _mm_castpd_si128(_mm_cmple_pd(here, next)));
    }
    if (_mm_movemask_epi8(ordered) != 0xFFFF) return false;
#endif
    for (; i + 1 < count; ++i)
        if (!(x[i] <= x[i + 1])) return false;
    return true;
}

// The end of the column that starts at k (px(x[k]) == column): the first index after it
// whose pixel differs, or n. Tries the previous column's width first, then gallops. Only
// meaningful for sorted x; the caller checks the order over [k, end] afterwards.
int ColumnEnd(const double* x, int n, int k, int column, int guess, const AxisPixels& axis) {
    int in = k;  // known to be in the column
    const int first = k + guess - 1;
    int out = n;  // known to be past it (n: the end of the data)
    if (guess > 1 && first < n) {
        if (axis.Pixel(x[first]) == column)
            in = first;
        else
            out = first;
    }
    if (out == n) {
        for (long long step = 1; step <= n - in - 1; step *= 2) {
            const int probe = in + static_cast<int>(step);
            if (axis.Pixel(x[probe]) != column) {
                out = probe;
                break;
            }
            in = probe;
        }
    }
    while (out - in > 1) {
        const int mid = in + (out - in) / 2;
        if (axis.Pixel(x[mid]) == column)
            in = mid;
        else
            out = mid;
    }
    return out;
}

}  // namespace

std::pair<int, int> SortedStretch(const double* x, int n, double lo, double hi) {
    if (n <= 0 || !NonDecreasing(x, n) || !(lo <= hi)) return {0, std::max(n, 0)};
    const int first = static_cast<int>(std::lower_bound(x, x + n, lo) - x);
    const int last = static_cast<int>(std::upper_bound(x, x + n, hi) - x);
    return {std::max(first - 1, 0), std::min(last + 1, n)};
}

bool ReduceSortedCurve(const double* x, const double* y, int n, const AxisPixels& xAxis,
                       const AxisPixels& yAxis, std::vector<POINT>& out) {
    out.clear();
    if (!xAxis.Monotone() || !yAxis.Monotone()) return false;
    int guess = 1;
    for (int k = 0; k < n;) {
        const int column = xAxis.Pixel(x[k]);
        const int end = ColumnEnd(x, n, k, column, guess, xAxis);
        // The pair (end - 1, end) is checked here too, so that over all columns every pair of
        // neighbours is.
        if (!NonDecreasing(x + k, (end < n ? end + 1 : n) - k)) return false;
        guess = end - k;

        const int entry = yAxis.Pixel(y[k]);
        ColumnRun run{column, entry, entry, INT_MAX, INT_MIN};
        if (end - k > 1) {
            // The rows left from are the entry's and those of y[k + 1 .. closing), closing
            // leaving out the repeats of the exit row at the column's end.
            const int last = yAxis.Pixel(y[end - 1]);
            int closing = end - 1;
            while (closing > k + 1 && yAxis.Pixel(y[closing - 1]) == last) --closing;
            if (closing > k + 1 || last != entry) {
                int lowest = entry, highest = entry;
                if (closing > k + 1) {
                    double lo = kInf, hi = -kInf;
                    bool nan;
                    FoldRange(y + k + 1, closing - k - 1, lo, hi, &nan);
                    // The mapping keeps or reverses order, so the rows of the extreme values
                    // bound the rows of all numbers; a NaN has a row of its own (the clamp's).
                    if (lo <= hi) {
                        const int a = yAxis.Pixel(lo), b = yAxis.Pixel(hi);
                        lowest = std::min({lowest, a, b});
                        highest = std::max({highest, a, b});
                    }
                    if (nan) {
                        const int r = yAxis.Pixel(std::numeric_limits<double>::quiet_NaN());
                        lowest = std::min(lowest, r);
                        highest = std::max(highest, r);
                    }
                }
                run.lowest = lowest;
                run.highest = highest;
                run.exit = last;
            }
        }
        PutColumnRun(out, run);
        k = end;
    }
    return true;
}
