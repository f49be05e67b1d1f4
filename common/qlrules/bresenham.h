// The straight line of the engine and the painting tools: Bresenham from
// the first point to the second, both included.
#pragma once

#include <cstdint>

namespace qlrules {

// Calls plot(x, y) for each point in order. With dx = |x2 - x1| and
// dy = |y2 - y1|: when dy > dx, y steps every time and the error starts at
// 2 dx - dy (below 0 it grows by 2 dx, else x steps and it grows by
// 2 (dx - dy)); otherwise the same with the axes exchanged.
template <typename Plot>
void WalkBresenham(int64_t x1, int64_t y1, int64_t x2, int64_t y2, Plot plot) {
    const int64_t dx = x2 > x1 ? x2 - x1 : x1 - x2, dy = y2 > y1 ? y2 - y1 : y1 - y2;
    const int64_t sx = x2 >= x1 ? 1 : -1, sy = y2 >= y1 ? 1 : -1;
    int64_t x = x1, y = y1;
    plot(x, y);
    if (dy > dx) {
        int64_t e = 2 * dx - dy;
        while (y != y2) {
            y += sy;
            if (e < 0) {
                e += 2 * dx;
            } else {
                x += sx;
                e += 2 * (dx - dy);
            }
            plot(x, y);
        }
    } else {
        int64_t e = 2 * dy - dx;
        while (x != x2) {
            x += sx;
            if (e < 0) {
                e += 2 * dy;
            } else {
                y += sy;
                e += 2 * (dy - dx);
            }
            plot(x, y);
        }
    }
}

}  // namespace qlrules
