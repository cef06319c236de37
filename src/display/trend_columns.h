#pragma once
// The min/max reduction of a trend per pixel column: however many rows a log holds, a chart
// draws at most one vertical stroke and one joining line per column. Pure functions.
#include <cstddef>
#include <string>
#include <vector>

// A log's rows as the trend view draws them: the times and, per quantity, the values of up
// to two channels. Owned by the view's document; appended to while a log runs.
struct TrendData {
    struct Quantity {
        std::string name;   // "rms"
        std::string units;  // "V"
        std::vector<double> channel[2];  // empty when the channel is off
    };
    double start = 0.0;  // s since 1970 UTC, when the log began
    std::vector<double> time;  // s since 1970 UTC, ascending
    std::vector<Quantity> quantities;
};

struct TrendColumn {
    double low = 0.0;
    double high = 0.0;
    double first = 0.0;  // the column's first and last value, for the joins between columns
    double last = 0.0;
    bool any = false;
};

// Reduces rows [0, rows) whose time lies in [t0, t1] into `width` columns of equal time
// (column floor((t - t0) / (t1 - t0) * width), the last column taking t1). `time` ascends;
// NaN values are skipped. Visits only the rows in the range.
void ReduceTrend(const double* time, const double* values, std::size_t rows, double t0, double t1, int width,
                 std::vector<TrendColumn>& columns);

// 1, 2 or 5 times a power of ten, at least span / maxTicks.
double NiceStep(double span, int maxTicks);
// A step for wall-clock ticks from the list 1 s ... 30 days, at least span / maxTicks.
double TimeStep(double span, int maxTicks);
