// Per-column reduction of a polyline, pixel for pixel the same picture.
//
// Why it is exact. A CDC draws every segment on its own: a vertical one covers the pixels from
// its start up to, not including, its end; a zero-length one nothing. The segments between
// columns are kept as they are (entry and exit points stay), so only the pixels that a run's
// own vertical segments cover matter. Consecutive duplicates dropped, a run p0..pk in one column
// covers every row between its lowest and highest point, except its exit row pk when that row
// is an extreme that the run never left from, i.e. reached only at its very end. The reduced
// run starts at p0, ends at pk and covers exactly that set again:
//   exit an extreme reached only at the end:  entry -> other extreme -> exit
//   exit the highest row, reached earlier:    entry -> highest -> lowest -> exit
//   otherwise:                                entry -> lowest -> highest -> exit
// (and mirrored for the lowest row).
#include "plot/column_collapse.h"

#include <algorithm>

namespace {

void Put(std::vector<POINT>& out, int x, int y) {
    if (!out.empty() && out.back().x == x && out.back().y == y) return;
    out.push_back(POINT{x, y});
}

// The run points[first..last], all in one column (repeated points allowed).
void PutRun(std::vector<POINT>& out, const POINT* points, int first, int last) {
    const int x = points[first].x;
    const int entry = points[first].y;
    const int exit = points[last].y;
    // The exit row's final visit starts where the trailing repeats of the exit point begin.
    int finalVisit = last;
    while (finalVisit > first && points[finalVisit - 1].y == exit) --finalVisit;
    int lowest = exit;
    int highest = exit;
    bool exitSeenBefore = false;
    for (int i = first; i < finalVisit; ++i) {
        const int y = points[i].y;
        lowest = std::min(lowest, y);
        highest = std::max(highest, y);
        if (y == exit) exitSeenBefore = true;
    }
    const bool exitIsExtreme = exit == lowest || exit == highest;

    Put(out, x, entry);
    if (exitIsExtreme && !exitSeenBefore) {
        Put(out, x, exit == highest ? lowest : highest);
    } else if (exit == highest) {
        Put(out, x, highest);
        Put(out, x, lowest);
    } else {
        Put(out, x, lowest);
        Put(out, x, highest);
    }
    Put(out, x, exit);
}

}  // namespace

std::vector<POINT> CollapsePixelColumns(const POINT* points, int count) {
    std::vector<POINT> out;
    if (!points || count <= 0) return out;
    int i = 0;
    while (i < count) {
        int j = i;
        while (j + 1 < count && points[j + 1].x == points[i].x) ++j;
        PutRun(out, points, i, j);
        i = j + 1;
    }
    return out;
}
