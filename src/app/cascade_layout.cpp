#include "app/cascade_layout.h"

#include <algorithm>

namespace cascade {

QSize WindowSize(const QSize& area) {
    const int width = std::max(area.width() * 2 / 3, kMinimumSize.width());
    const int height = std::max(area.height() * 2 / 3, kMinimumSize.height());
    return {std::max(1, std::min(width, area.width())), std::max(1, std::min(height, area.height()))};
}

QRect WindowRect(const QSize& area, int index, int step) {
    const QSize size = WindowSize(area);
    step = std::max(step, 1);
    // How many steps fit before a window would stick out at the bottom or the right.
    const int room = std::min(area.width() - size.width(), area.height() - size.height());
    const int positions = std::max(room / step, 0) + 1;
    const int k = std::max(index, 0) % positions;
    return {QPoint(k * step, k * step), size};
}

}  // namespace cascade
