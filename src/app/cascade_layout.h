#pragma once
// Where Window › Cascade puts each document window: all the same size, each one step further
// down and right than the one before, so that every title bar shows.
#include <QRect>
#include <QSize>

namespace cascade {

// Smallest size that still shows a chart with readable tick labels.
inline constexpr QSize kMinimumSize{480, 320};

// The size of every cascaded window in an area: two thirds of the area each way, at least
// kMinimumSize, never more than the area.
QSize WindowSize(const QSize& area);

// Window `index` (0 at the back) of a cascade in `area`, `step` pixels (a title bar's height)
// further than the one before; the cascade starts again at the top left where the next window
// would reach past the area's bottom or right edge.
QRect WindowRect(const QSize& area, int index, int step);

}  // namespace cascade
