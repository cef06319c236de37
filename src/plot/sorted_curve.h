#pragma once
// The per-column reduction of a long curve whose x values never decrease (a time series, a
// spectrum), computed from the values themselves instead of from every point's pixels.
//
// Pixel positions are monotone in the values: truncate(origin + (v - min) * scale) never
// decreases as v grows when origin, min and scale are finite and scale > 0, because every
// rounded subtraction, product and truncation keeps order. So with sorted x a column's points
// are one contiguous stretch, found by a galloping search on a few converted x values, and a
// stretch's lowest and highest rows are the rows of its largest and smallest y values. A
// million points then cost one streaming pass over x (to confirm the order) and y (for the
// extremes) and a few thousand conversions, and the result is exactly the points that
// CollapsePixelColumns makes from every point's pixels.
#include <utility>
#include <vector>

#include "platform/gdi_types.h"

// One axis's value-to-pixel mapping, as the chart computes it: origin + (v - min) * scale,
// or origin - (v - min) * scale for a downward axis, then held within +-2^22 and truncated.
struct AxisPixels {
    double origin = 0;
    double min = 0;
    double scale = 1;
    bool down = false;

    int Pixel(double v) const;
    // True when the mapping keeps (or, downward, reverses) the order of every pair of values,
    // infinities included: finite origin, min and scale, and scale > 0.
    bool Monotone() const;
};

// Replaces out with the reduced curve of the n points (x[k], y[k]) and returns true; returns
// false (out unspecified) when the mapping is not monotone or x is not non-decreasing (a NaN
// in x counts as out of order), and the caller reduces the points one by one instead.
// The samples [first, last) of a curve that reach the x span [lo, hi]: those inside it and one
// beyond each end (the lines that leave the span start there), found by bisection when x never
// decreases. {0, n} (every sample) when it does decrease somewhere or holds a NaN: then the
// inside ones are not one stretch. Checking the order is one streaming pass over x.
std::pair<int, int> SortedStretch(const double* x, int n, double lo, double hi);

bool ReduceSortedCurve(const double* x, const double* y, int n, const AxisPixels& xAxis,
                       const AxisPixels& yAxis, std::vector<POINT>& out);
