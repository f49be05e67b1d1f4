// Contour smoothing pixel by pixel, the rule as a plain four-neighbour scan
// with no skipping and the literal step by step search for the line's next
// step, for tests that compare the command's faster scan with it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "qlwin.h"

namespace smoothref {

// A picture as rows from the top.
struct Plane {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    int at(int x, int y) const {
        return x < 0 || y < 0 || x >= width || y >= height ? -1 : pixels[size_t(y * width + x)];
    }
};

// Columns left..right and rows top..bottom, both ends included.
struct Area {
    int left, top, right, bottom;
};

// Smooths `target` over `area` (inside the picture) from `source`, reading
// the source anywhere; `mask` (empty: no mask) protects its 0 pixels;
// `lookup(r, g, b, x, y)` gives the new index.
template <typename Lookup>
void Smooth(const Plane& source, const Plane& mask, Plane& target, const RGBQUAD* colours, int line, int size,
            const Area& area, Lookup lookup) {
    for (int y = area.top; y <= area.bottom; ++y)
        for (int x = area.left; x <= area.right; ++x) {
            if ((!mask.pixels.empty() && mask.at(x, y) == 0) || source.at(x, y) == line) continue;
            const int nx[4] = {x - 1, x + 1, x, x}, ny[4] = {y, y, y - 1, y + 1};
            int k = 0, side = -1;
            for (int i = 0; i < 4; ++i)
                if (source.at(nx[i], ny[i]) == line) ++k, side = i;
            if (k == 0 || (k == 1 && size == 1)) continue;
            int weight = 1;
            if (k == 1) {
                weight = 0;
                for (int d = 2; d <= size && !weight; ++d) {
                    const bool found = side < 2 ? source.at(x, y - d) == line || source.at(x, y + d) == line
                                                : source.at(x - d, y) == line || source.at(x + d, y) == line;
                    if (found) weight = d;
                }
                if (!weight) continue;
            }
            const RGBQUAD& self = colours[source.at(x, y)];
            int r = self.rgbRed * weight, g = self.rgbGreen * weight, b = self.rgbBlue * weight, count = weight;
            for (int i = 0; i < 4; ++i) {
                const int n = source.at(nx[i], ny[i]);
                if (n < 0) continue;
                r += colours[n].rgbRed;
                g += colours[n].rgbGreen;
                b += colours[n].rgbBlue;
                ++count;
            }
            target.pixels[size_t(y * target.width + x)] = lookup(r / count, g / count, b / count, x, y);
        }
}

}  // namespace smoothref
