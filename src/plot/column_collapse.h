#pragma once
// Reduces a polyline in pixel coordinates to fewer points that draw exactly the same pixels
// on a CDC: every run of consecutive points in one pixel column becomes its entry point, the
// extremes it reaches and its exit point. A curve of a million samples across two thousand
// columns comes down to a few thousand segments.
#include <algorithm>
#include <climits>
#include <vector>

#include "platform/gdi_types.h"

// One column's run: where it entered, the row it is on now (its exit so far), and the
// extremes of the rows it has left from (lowest > highest while there are none).
struct ColumnRun {
    int x = 0;
    int entry = 0;
    int exit = 0;
    int lowest = INT_MAX;
    int highest = INT_MIN;
};

// Appends the reduced form of a finished run.
void PutColumnRun(std::vector<POINT>& out, const ColumnRun& run);

// pointAt(i) gives point i of count; the points are taken one at a time, so that a long
// curve never needs an array of its own. Row values must lie strictly between INT_MIN and
// INT_MAX.
template <typename PointAt>
std::vector<POINT> ReduceColumns(int count, PointAt&& pointAt) {
    std::vector<POINT> out;
    if (count <= 0) return out;
    const POINT first = pointAt(0);
    // Kept in locals so that the loop runs in registers.
    int x = first.x, entry = first.y, exit = first.y, lowest = INT_MAX, highest = INT_MIN;
    for (int i = 1; i < count; ++i) {
        const POINT p = pointAt(i);
        if (p.x == x) {
            // Moving to another row leaves the current one; a repeat leaves nothing.
            const bool moved = p.y != exit;
            lowest = moved ? std::min(lowest, exit) : lowest;
            highest = moved ? std::max(highest, exit) : highest;
            exit = p.y;
        } else {
            PutColumnRun(out, ColumnRun{x, entry, exit, lowest, highest});
            x = p.x;
            entry = exit = p.y;
            lowest = INT_MAX;
            highest = INT_MIN;
        }
    }
    PutColumnRun(out, ColumnRun{x, entry, exit, lowest, highest});
    return out;
}

std::vector<POINT> CollapsePixelColumns(const POINT* points, int count);
