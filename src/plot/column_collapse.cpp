// Per-column reduction of a polyline, pixel for pixel the same picture.
//
// Why it is exact. A CDC draws every segment on its own: a vertical one covers the pixels from
// its start up to, not including, its end; a zero-length one nothing. The segments between
// columns are kept as they are (entry and exit points stay), so only the pixels that a run's
// own vertical segments cover matter. Repeats aside, a run in one column covers every row
// between its lowest and highest point, except its exit row when that row is an extreme the
// run never left from, i.e. reached only at its very end. (An extreme row the run did leave
// from is one of the rows left from, and so equals their lowest or highest.) The reduced run
// starts at the entry, ends at the exit and covers exactly that set again:
//   exit an extreme reached only at the end:  entry -> other extreme -> exit
//   exit the highest row, left from before:   entry -> highest -> lowest -> exit
//   exit the lowest row, left from before:    entry -> lowest -> highest -> exit
//   exit in between:                          entry -> one extreme -> the other -> exit
// (in between, the shorter way round: on a dense curve every pixel drawn costs time).
#include "plot/column_collapse.h"

namespace {

void Put(std::vector<POINT>& out, int x, int y) {
    if (!out.empty() && out.back().x == x && out.back().y == y) return;
    out.push_back(POINT{x, y});
}

}  // namespace

void PutColumnRun(std::vector<POINT>& out, const ColumnRun& run) {
    const int x = run.x;
    const int exit = run.exit;
    Put(out, x, run.entry);
    if (run.lowest > run.highest) return;  // never left its entry row: one point
    const int lowest = std::min(exit, run.lowest);
    const int highest = std::max(exit, run.highest);
    const bool reachedOnlyAtEnd = exit < run.lowest || exit > run.highest;
    if (reachedOnlyAtEnd) {
        Put(out, x, exit == highest ? lowest : highest);
    } else if (exit == highest || (exit != lowest && (highest - run.entry) + (exit - lowest) <
                                                         (run.entry - lowest) + (highest - exit))) {
        Put(out, x, highest);
        Put(out, x, lowest);
    } else {
        Put(out, x, lowest);
        Put(out, x, highest);
    }
    Put(out, x, exit);
}

std::vector<POINT> CollapsePixelColumns(const POINT* points, int count) {
    ColumnReducer reducer;
    int xs[1024];
    int ys[1024];
    for (int start = 0; points && start < count; start += 1024) {
        const int n = std::min(1024, count - start);
        for (int k = 0; k < n; ++k) {
            xs[k] = points[start + k].x;
            ys[k] = points[start + k].y;
        }
        reducer.Add(xs, ys, n);
    }
    return reducer.Finish();
}
