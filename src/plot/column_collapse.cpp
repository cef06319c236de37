// Per-column reduction of a polyline, pixel for pixel the same picture.
//
// Why it is exact: within one column every segment is vertical, so the points of a run
// p0..pk cover the whole span [lowest, highest] of the run, except that pk itself is left
// out when the path reaches it only at its very end. The segment that leaves the run starts
// at pk and draws it. So any path that starts at p0, stays within the span, reaches both
// extremes and ends at pk draws the same pixels, and the segments into and out of the run are
// unchanged. The run at the very end of the curve has no leaving segment; there the last
// point is kept apart and the run before it is reduced (the vertical segment to the last
// point plays the leaving segment's part).
#include "plot/column_collapse.h"

#include <algorithm>

namespace {

class Writer {
public:
    explicit Writer(POINT* points) : m_points(points) {}
    // Consecutive equal points are dropped: a zero-length segment draws nothing.
    void Put(int x, int y) {
        if (m_count > 0 && m_points[m_count - 1].x == x && m_points[m_count - 1].y == y) return;
        m_points[m_count++] = POINT{x, y};
    }
    int Count() const { return m_count; }

private:
    POINT* m_points;
    int m_count = 0;
};

// Writes the reduced form of the run points[first..last] (same x). Reads everything before
// writing, and writes at most last - first + 1 points, so it may overwrite its own input.
void PutRun(Writer& out, const POINT* points, int first, int last) {
    const int x = points[first].x;
    const int entry = points[first].y;
    const int exit = points[last].y;
    int lowest = entry;
    int highest = entry;
    for (int i = first + 1; i <= last; ++i) {
        lowest = std::min(lowest, points[i].y);
        highest = std::max(highest, points[i].y);
    }
    out.Put(x, entry);
    if (entry == lowest) {
        out.Put(x, highest);
    } else if (entry == highest) {
        out.Put(x, lowest);
    } else if (exit == lowest) {
        out.Put(x, highest);
        out.Put(x, lowest);
    } else {
        out.Put(x, lowest);
        out.Put(x, highest);
    }
    out.Put(x, exit);
}

}  // namespace

int CollapsePixelColumns(POINT* points, int count) {
    if (!points || count < 2) return count < 0 ? 0 : count;

    int n = 0;
    for (int i = 0; i < count; ++i) {
        if (n > 0 && points[n - 1].x == points[i].x && points[n - 1].y == points[i].y) continue;
        points[n++] = points[i];
    }

    Writer out(points);
    int i = 0;
    while (i < n) {
        int j = i;
        while (j + 1 < n && points[j + 1].x == points[i].x) ++j;
        if (j < n - 1) {
            PutRun(out, points, i, j);
        } else if (j - i >= 2) {
            const POINT final = points[j];
            PutRun(out, points, i, j - 1);
            out.Put(final.x, final.y);
        } else {
            for (int k = i; k <= j; ++k) {
                const POINT p = points[k];
                out.Put(p.x, p.y);
            }
        }
        i = j + 1;
    }
    return out.Count();
}
