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

// Takes the points block by block, so that a long curve never needs an array of its own.
class ColumnReducer {
public:
    // Points xs[k], ys[k] for k < n, continuing the curve. Row values must lie strictly
    // between INT_MIN and INT_MAX.
    void Add(const int* xs, const int* ys, int n) {
        int k = 0;
        if (!m_open && n > 0) {
            m_run = ColumnRun{xs[0], ys[0], ys[0], INT_MAX, INT_MIN};
            m_open = true;
            k = 1;
        }
        // Kept in locals so that the loops run in registers.
        int x = m_run.x, exit = m_run.exit, lowest = m_run.lowest, highest = m_run.highest;
        while (k < n) {
            // A stretch of points in the run's column: ys[k..end).
            int end = k;
            while (end < n && xs[end] == x) ++end;
            if (end > k) {
                // The rows left from are the run's exit so far, unless the stretch never moves
                // from it, and every row before the stretch's closing repeats of its last row.
                const int last = ys[end - 1];
                int closing = end - 1;
                while (closing > k && ys[closing - 1] == last) --closing;
                if (closing > k || last != exit) {
                    int lo = exit, hi = exit;
                    for (int j = k; j < closing; ++j) {
                        lo = std::min(lo, ys[j]);
                        hi = std::max(hi, ys[j]);
                    }
                    lowest = std::min(lowest, lo);
                    highest = std::max(highest, hi);
                    exit = last;
                }
                k = end;
            }
            if (k < n) {
                m_run.x = x;
                m_run.exit = exit;
                m_run.lowest = lowest;
                m_run.highest = highest;
                PutColumnRun(m_out, m_run);
                x = xs[k];
                m_run.entry = exit = ys[k];
                lowest = INT_MAX;
                highest = INT_MIN;
                ++k;
            }
        }
        m_run.x = x;
        m_run.exit = exit;
        m_run.lowest = lowest;
        m_run.highest = highest;
    }

    // The reduced curve so far, the last run included; the reducer starts afresh.
    std::vector<POINT> Finish() {
        if (m_open) PutColumnRun(m_out, m_run);
        m_open = false;
        std::vector<POINT> out;
        out.swap(m_out);
        return out;
    }

private:
    std::vector<POINT> m_out;
    ColumnRun m_run;
    bool m_open = false;
};

std::vector<POINT> CollapsePixelColumns(const POINT* points, int count);
