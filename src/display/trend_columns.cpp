/*
 * Condenses a time series into one low, high, first and last value per pixel column, and chooses
 * round tick distances for value and time axes. The functions keep no state between calls; the
 * caller owns the column vector, which is rebuilt on each call.
 */
#include "display/trend_columns.h"

#include <algorithm>
#include <cmath>

void ReduceTrend(const double* time, const double* values, std::size_t rows, double t0, double t1, int width,
                 std::vector<TrendColumn>& columns) {
    columns.assign(width > 0 ? static_cast<std::size_t>(width) : 0, TrendColumn{});
    if (width <= 0 || rows == 0 || !(t1 > t0)) return;
    const std::size_t begin = static_cast<std::size_t>(std::lower_bound(time, time + rows, t0) - time);
    const double scale = width / (t1 - t0);
    for (std::size_t i = begin; i < rows && time[i] <= t1; ++i) {
        const double v = values[i];
        if (std::isnan(v)) continue;
        // A time equal to t1 lands one past the end: with 0 to 10 s in 5 columns it gives 5, which
        // is held to 4.
        const int x = std::min(width - 1, static_cast<int>((time[i] - t0) * scale));
        TrendColumn& c = columns[static_cast<std::size_t>(x)];
        if (!c.any) {
            c = {v, v, v, v, true};
            continue;
        }
        c.low = std::min(c.low, v);
        c.high = std::max(c.high, v);
        c.last = v;
    }
}

double NiceStep(double span, int maxTicks) {
    if (!(span > 0) || maxTicks < 1) return 1.0;
    const double raw = span / maxTicks;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    // For span 70 and 10 ticks, raw is 7 and power 1, so 10 is returned.
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= raw) return m * power;
    return 10 * power;
}

double TimeStep(double span, int maxTicks) {
    static const double kSteps[] = {1,    2,    5,    10,    15,    30,    60,     120,    300,    600,
                                    900,  1800, 3600, 7200,  10800, 21600, 43200,  86400,  172800, 604800,
                                    1209600, 2592000};
    const double raw = maxTicks > 0 ? span / maxTicks : span;
    if (raw < 1) return NiceStep(span, maxTicks);
    for (double s : kSteps)
        if (s >= raw) return s;
    // Beyond 30 days, whole multiples of the last entry: raw 3,000,000 s gives 2 × 2,592,000 s.
    return kSteps[std::size(kSteps) - 1] * std::ceil(raw / kSteps[std::size(kSteps) - 1]);
}
