// A word-for-word thinning, for the tests and the benchmark to hold the
// command's faster passes against: every pass rebuilds the padded copy and
// tests every pixel of it.
#pragma once

#include <cstdint>
#include <vector>

#include "windows/sharpening.h"

namespace thinref {

// A copy of the image with a margin of two pixels on each side, filled from the nearest edge
// pixel. The thinning patterns look up to two pixels right and down and one pixel left and up, so
// they can read through at() without bounds tests. Width and height must be at least 1, or there
// is no edge pixel to repeat.
struct Padded {
    int32_t w, h;
    std::vector<uint8_t> q;
    Padded(const std::vector<uint8_t>& work, int32_t width, int32_t height)
        : w(width), h(height), q(size_t(width + 4) * (height + 4)) {
        for (int32_t y = -2; y < h + 2; ++y)
            for (int32_t x = -2; x < w + 2; ++x) {
                // Clamping to the edge: with w = 5, column -2 reads column 0 and column 6 reads
                // column 4.
                const int32_t cx = x < 0 ? 0 : x >= w ? w - 1 : x, cy = y < 0 ? 0 : y >= h ? h - 1 : y;
                at(x, y) = work[size_t(cy) * w + cx];
            }
    }
    // Takes x from -2 to w + 1 and y from -2 to h + 1. With w = 5 a padded row is 9 long, so (0,
    // 0) is element 2 * 9 + 2 = 20.
    uint8_t& at(int32_t x, int32_t y) { return q[size_t(y + 2) * (w + 4) + x + 2]; }
    void inner(std::vector<uint8_t>& work) {
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) work[size_t(y) * w + x] = at(x, y);
    }
};

// Thins `work` (rows from the top) as ThinForeground does.
inline void Thin(std::vector<uint8_t>& work, int32_t w, int32_t h, uint8_t b, const BytePlane& links, int limit) {
    // Pixel (0, 0) of the image is read at row 1, column 1 of the plane.
    auto link = [&](int32_t x, int32_t y) { return links.Row(y + 1)[x + 1]; };
    {
        // This first pass edits the padded copy in place, so a pixel sees the changes already made
        // above it and to its left. The margin keeps its original values. The result goes back to
        // `work` only at the end.
        Padded q(work, w, h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                auto fg = [&](int dx, int dy) { return q.at(x + dx, y + dy) != b; };
                if (q.at(x, y) == b) {
                    bool any_bg = false;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx)
                            if ((dx || dy) && !fg(dx, dy)) any_bg = true;
                    // A background pixel with eight foreground neighbours is a one-pixel hole and
                    // takes its left neighbour's value. On the image's edge the margin repeats the
                    // pixel itself, so a hole there is not filled.
                    if (!any_bg) q.at(x, y) = q.at(x - 1, y);
                    continue;
                }
                const bool L = fg(-1, 0), U = fg(0, -1), R = fg(1, 0), D = fg(0, 1);
                // Each line is one turn of the same shape: two neighbours at a right angle, the
                // other two sides empty, and a foreground pixel on the diagonal facing away from
                // them. The pixel goes only if both link bits are set as well.
                if ((L && U && !R && !D && fg(1, 1) && (link(x + 1, y) & 0x01) && (link(x, y + 1) & 0x80)) ||
                    (L && D && !U && !R && fg(1, -1) && (link(x + 1, y) & 0x20) && (link(x, y - 1) & 0x04)) ||
                    (R && D && !L && !U && fg(-1, -1) && (link(x - 1, y) & 0x80) && (link(x, y - 1) & 0x01)) ||
                    (U && R && !L && !D && fg(-1, 1) && (link(x - 1, y) & 0x04) && (link(x, y + 1) & 0x20)))
                    q.at(x, y) = b;
            }
        q.inner(work);
    }
    for (int pass = 0; limit == 0 || pass < limit; ++pass) {
        // Unlike the first pass, these read q and write `work`, so each decision rests on the
        // image as it stood when the pass began. Testing `work` directly would make the result
        // depend on scan order.
        Padded q(work, w, h);
        int removed = 0;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                if (q.at(x, y) == b) continue;
                auto fg = [&](int dx, int dy) { return q.at(x + dx, y + dy) != b; };
                const bool L = fg(-1, 0), U = fg(0, -1), R = fg(1, 0), D = fg(0, 1);
                const bool UL = fg(-1, -1), UR = fg(1, -1), DL = fg(-1, 1), DR = fg(1, 1), R2 = fg(2, 0), D2 = fg(0, 2);
                // R2 and D2 keep strokes two pixels thick from vanishing. Inside a horizontal bar
                // two rows high, an upper pixel has L, R and D but no D2 and stays, while a lower
                // pixel has L, U, R, UL and UR and goes, leaving one row.
                const bool hit =
                    (!L && !U && !R && D && !UL && !UR && DL && DR) ||
                    (!L && !U && R && !D && !UL && !DL && UR && DR) || (!L && !U && R && D && R2 && D2 && !UL) ||
                    (!L && U && !R && !D && !DL && !DR && UL && UR) || (!L && U && R && !D && R2 && !DL) ||
                    (!L && U && R && D && UR && DR && R2) || (L && !U && !R && !D && !UR && !DR && UL && DL) ||
                    (L && !U && !R && D && D2 && !UR) || (L && !U && R && D && DL && DR && D2) ||
                    (L && U && !R && D && UL && DL) || (L && U && !R && !D && !DR) || (L && U && R && !D && UL && UR);
                if (hit) {
                    work[size_t(y) * w + x] = b;
                    ++removed;
                }
            }
        // A pass that removes nothing would repeat itself forever, so this is what ends the loop
        // when limit is 0.
        if (!removed) break;
    }
    if (limit != 0) return;
    // The closing pass drops corner pixels whose two neighbours still touch diagonally without
    // them. It reads `work` unpadded, hence the one-pixel frame left out, and edits it in place,
    // so later pixels see earlier removals.
    for (int32_t y = 1; y < h - 1; ++y)
        for (int32_t x = 1; x < w - 1; ++x) {
            auto fg = [&](int dx, int dy) { return work[size_t(y + dy) * w + x + dx] != b; };
            if (!fg(0, 0)) continue;
            const bool L = fg(-1, 0), U = fg(0, -1), R = fg(1, 0), D = fg(0, 1);
            if ((!L && !U && R && D && !fg(-1, -1)) || (!L && !D && U && R && !fg(-1, 1)) ||
                (!U && !R && L && D && !fg(1, -1)) || (!R && !D && L && U && !fg(1, 1)))
                work[size_t(y) * w + x] = b;
        }
}

}  // namespace thinref
