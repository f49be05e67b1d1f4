// The tile pen's pieces: the tile and its fixed phase, the painter that
// writes tile colours under the pixel rule, and the polygon's outline and
// crossing buffers. Every routine clips to the image it is given.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../pixkit/pixkit.h"

namespace mosaic {

using pixkit::Image;

// Rounds toward minus infinity: the tile's phase stays whole on both sides of its origin.
inline int64_t FloorMod(int64_t v, int64_t m)
{
    const int64_t r = v % m;
    return r < 0 ? r + m : r;
}

// Left, top, right, bottom; right and bottom excluded.
struct Rect {
    int64_t left = 0, top = 0, right = 0, bottom = 0;
};

// The tile: tw x th indexes, repeated from its origin. Empty only when memory ran out.
class Tile {
public:
    ~Tile() { std::free(pixels_); }

    void reset(BYTE colour)
    {
        if (!resize(1, 1)) return;
        pixels_[0] = colour;
        ox_ = oy_ = 0;
    }

    // The rectangle [left, right) x [top, bottom) of the target, clipped to
    // it; each side at least 1. Wholly outside the image it keeps the tile.
    void capture(const Image& target, int64_t left, int64_t top, int64_t right, int64_t bottom)
    {
        const int64_t l = std::max<int64_t>(left, 0), t = std::max<int64_t>(top, 0);
        if (l >= target.width || t >= target.height || right < 0 || bottom < 0) return;
        const int64_t r = std::min<int64_t>(right, target.width), b = std::min<int64_t>(bottom, target.height);
        const int w = static_cast<int>(std::max<int64_t>(r - l, 1)), h = static_cast<int>(std::max<int64_t>(b - t, 1));
        if (!resize(w, h)) return;
        for (int y = 0; y < h; ++y)
            std::memcpy(pixels_ + static_cast<size_t>(y) * w, target.row(static_cast<int>(t) + y) + l,
                        static_cast<size_t>(w));
        ox_ = static_cast<int32_t>(l);
        oy_ = static_cast<int32_t>(t);
    }

    bool empty() const { return !pixels_; }
    int width() const { return w_; }
    int height() const { return h_; }
    int32_t origin_x() const { return ox_; }
    int32_t origin_y() const { return oy_; }
    BYTE at(int64_t x, int64_t y) const
    {
        return pixels_[FloorMod(y - oy_, h_) * w_ + FloorMod(x - ox_, w_)];
    }
    // The tile's row for image row y.
    const BYTE* row_for(int64_t y) const { return pixels_ + FloorMod(y - oy_, h_) * w_; }
    int64_t column_for(int64_t x) const { return FloorMod(x - ox_, w_); }

private:
    bool resize(int w, int h)
    {
        BYTE* fresh = static_cast<BYTE*>(std::malloc(static_cast<size_t>(w) * static_cast<size_t>(h)));
        if (!fresh) return false;
        std::free(pixels_);
        pixels_ = fresh;
        w_ = w;
        h_ = h;
        return true;
    }
    BYTE* pixels_ = nullptr;
    int w_ = 0, h_ = 0;
    int32_t ox_ = 0, oy_ = 0;
};

// Writes tile colours into the target: a pixel outside the image is
// skipped, so is a tile colour equal to the transparent index while the
// document's transparency is on, and a pixel the mask protects.
class Painter {
public:
    Painter(const PenBlock* b, const Image& target, const Tile& tile, bool single)
        : target_(target), tile_(tile), single_(single)
    {
        transparent_ = (b->flags & pixkit::kTransparency) ? (b->transparent_index & 0xFF) : -1;
        if ((b->flags & pixkit::kMaskOn) && b->mask_bits) mask_ = pixkit::SameAs(target, b->mask_bits);
        pixkit::PenShapeOf(b, &shape_);
    }

    void put(int64_t x, int64_t y) const
    {
        if (tile_.empty() || !target_.inside(x, y)) return;
        const BYTE c = tile_.at(x, y);
        if (c == transparent_) return;
        if (mask_.bits && mask_.at(static_cast<int>(x), static_cast<int>(y)) == 0) return;
        target_.at(static_cast<int>(x), static_cast<int>(y)) = c;
    }

    // The pen shape (pen row r, column c on x - 16 + c, y - 15 + r), or the
    // single pixel while T is held.
    void stamp(int64_t x, int64_t y) const
    {
        if (single_) {
            put(x, y);
            return;
        }
        if (!shape_.bits) return;
        for (int r = 0; r < shape_.height; ++r) {
            const BYTE* pen = shape_.row(r);
            for (int c = 0; c < shape_.width; ++c)
                if (pen[c] == 0) put(x - 16 + c, y - 15 + r);
        }
    }

    void line(int64_t x0, int64_t y0, int64_t x1, int64_t y1) const
    {
        pixkit::Walk(x0, y0, x1, y1, [&](int64_t x, int64_t y) { stamp(x, y); });
    }

    // Every pixel of [left, right) x [top, bottom).
    void span(int64_t left, int64_t top, int64_t right, int64_t bottom) const
    {
        if (tile_.empty()) return;
        left = std::max<int64_t>(left, 0);
        top = std::max<int64_t>(top, 0);
        right = std::min<int64_t>(right, target_.width);
        bottom = std::min<int64_t>(bottom, target_.height);
        for (int64_t y = top; y < bottom; ++y) row_span(static_cast<int>(y), left, right);
    }

    // The outline of an ellipse of centre (cx, cy) and radii rx, ry, stamped
    // point by point (two-region midpoint walk); filled row by row with `fill`.
    void ellipse(int64_t cx, int64_t cy, int64_t rx, int64_t ry, bool fill) const
    {
        if (rx == 0 || ry == 0) {
            if (fill) span(cx - rx, cy - ry, cx + rx + 1, cy + ry + 1);
            line(cx - rx, cy - ry, cx + rx, cy + ry);
            return;
        }
        auto four = [&](int64_t x, int64_t y) {
            stamp(cx + x, cy + y);
            stamp(cx - x, cy + y);
            stamp(cx + x, cy - y);
            stamp(cx - x, cy - y);
            if (fill) {
                span(cx - x, cy + y, cx + x + 1, cy + y + 1);
                span(cx - x, cy - y, cx + x + 1, cy - y + 1);
            }
        };
        const int64_t a2 = rx * rx, b2 = ry * ry;
        int64_t x = 0, y = ry;
        // Region 1: the slope is below 1; x steps every time.
        int64_t d = 4 * b2 - 4 * a2 * ry + a2;
        while (b2 * x <= a2 * y) {
            four(x, y);
            if (d >= 0) {
                --y;
                d -= 8 * a2 * y;
            }
            ++x;
            d += 4 * b2 * (2 * x + 1);
        }
        const int64_t x1 = x - 1, y1 = y;
        // Region 2: y steps every time.
        x = rx;
        y = 0;
        d = 4 * a2 - 4 * b2 * rx + b2;
        while (a2 * y <= b2 * x) {
            four(x, y);
            if (d >= 0) {
                --x;
                d -= 8 * b2 * x;
            }
            ++y;
            d += 4 * a2 * (2 * y + 1);
        }
        const int64_t x2 = x, y2 = y - 1;
        // Where the regions left a gap, each quadrant's last points are joined.
        if (std::abs(x2 - x1) > 1 || std::abs(y2 - y1) > 1) {
            line(cx + x1, cy + y1, cx + x2, cy + y2);
            line(cx - x1, cy + y1, cx - x2, cy + y2);
            line(cx + x1, cy - y1, cx + x2, cy - y2);
            line(cx - x1, cy - y1, cx - x2, cy - y2);
        }
    }

    // Fills the 4-connected area of the seed's value, span by span. A visited
    // map lets it end when the tile itself holds the seed's value, and when
    // the pixel rule leaves pixels unwritten; there is no limit on its size.
    void flood_fill(int64_t sx, int64_t sy) const
    {
        if (tile_.empty() || !target_.inside(sx, sy)) return;
        const int w = target_.width, h = target_.height;
        std::vector<BYTE> visited;
        std::vector<std::pair<int, int>> stack;
        try {
            visited.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
            stack.reserve(1024);
        } catch (...) {
            return;
        }
        const BYTE seed = target_.at(static_cast<int>(sx), static_cast<int>(sy));
        auto open = [&](int x, int y) { return !visited[static_cast<size_t>(y) * w + x] && target_.at(x, y) == seed; };
        auto push = [&](int x, int y) {
            try {
                stack.emplace_back(x, y);
                return true;
            } catch (...) {
                return false;
            }
        };
        if (!push(static_cast<int>(sx), static_cast<int>(sy))) return;
        while (!stack.empty()) {
            auto [x, y] = stack.back();
            stack.pop_back();
            if (!open(x, y)) continue;
            const BYTE* row = target_.row(y);
            BYTE* seen = visited.data() + static_cast<size_t>(y) * w;
            int l = x, r = x;
            while (l > 0 && !seen[l - 1] && row[l - 1] == seed) --l;
            while (r + 1 < w && !seen[r + 1] && row[r + 1] == seed) ++r;
            std::memset(seen + l, 1, static_cast<size_t>(r - l + 1));
            // The rows above and below, before the span is painted over.
            for (int ny : {y - 1, y + 1}) {
                if (ny < 0 || ny >= h) continue;
                const BYTE* next = target_.row(ny);
                const BYTE* next_seen = visited.data() + static_cast<size_t>(ny) * w;
                for (int i = l; i <= r; ++i) {
                    if (next_seen[i] || next[i] != seed) continue;
                    if (!push(i, ny)) return;
                    while (i + 1 <= r && !next_seen[i + 1] && next[i + 1] == seed) ++i;
                }
            }
            row_span(y, l, r + 1);
        }
    }

    // Every pixel whose mark is set (rows laid out as the target's); the mask
    // counts, the transparent colour does not.
    void marked(const BYTE* marks) const
    {
        if (tile_.empty() || !marks) return;
        // The tile's rows laid out along the image once, then a select per pixel.
        std::vector<BYTE> along;
        try {
            along.resize(static_cast<size_t>(target_.width));
        } catch (...) {
            return;
        }
        for (int y = 0; y < target_.height; ++y) {
            const BYTE* __restrict m = marks + (target_.row(y) - target_.bits);
            BYTE* __restrict out = target_.row(y);
            const BYTE* __restrict protect = mask_.bits ? mask_.row(y) : nullptr;
            const BYTE* tile_row = tile_.row_for(y);
            BYTE* __restrict colours = along.data();
            int64_t c = tile_.column_for(0);
            for (int x = 0; x < target_.width; ++x) {
                colours[x] = tile_row[c];
                if (++c == tile_.width()) c = 0;
            }
            if (protect) {
                for (int x = 0; x < target_.width; ++x) out[x] = (m[x] && protect[x]) ? colours[x] : out[x];
            } else {
                for (int x = 0; x < target_.width; ++x) out[x] = m[x] ? colours[x] : out[x];
            }
        }
    }

private:
    // [left, right) of row y, inside the image.
    void row_span(int y, int64_t left, int64_t right) const
    {
        if (left >= right) return;
        BYTE* out = target_.row(y);
        const BYTE* protect = mask_.bits ? mask_.row(y) : nullptr;
        const BYTE* tile_row = tile_.row_for(y);
        const int tw = tile_.width();
        int64_t c = tile_.column_for(left);
        if (!protect && transparent_ < 0) {
            // The plain case, in whole runs of the tile's row.
            int64_t x = left;
            while (x < right) {
                const int64_t n = std::min<int64_t>(tw - c, right - x);
                std::memcpy(out + x, tile_row + c, static_cast<size_t>(n));
                x += n;
                c = 0;
            }
            return;
        }
        for (int64_t x = left; x < right; ++x) {
            const BYTE v = tile_row[c];
            if (v != transparent_ && !(protect && protect[x] == 0)) out[x] = v;
            if (++c == tw) c = 0;
        }
    }

    Image target_;
    const Tile& tile_;
    bool single_;
    int transparent_ = -1;
    Image mask_;
    Image shape_;
};

// The polygon of polygon mode: an outline buffer (its pixels 1) and a
// crossing buffer (one toggle per column at each edge's row), both laid out
// as the target; they follow the image's size.
class Polygon {
public:
    ~Polygon() { release(); }

    bool fits(const Image& target) const
    {
        return !outline.empty() && width_ == target.width && height_ == target.height;
    }
    bool make(const Image& target)
    {
        release();
        try {
            outline.assign(target.bytes(), 0);
            crossing.assign(target.bytes(), 0);
        } catch (...) {
            release();
            return false;
        }
        width_ = target.width;
        height_ = target.height;
        return true;
    }
    void release()
    {
        std::vector<BYTE>().swap(outline);
        std::vector<BYTE>().swap(crossing);
        width_ = height_ = 0;
    }

    void start(const Image& target, int64_t x, int64_t y)
    {
        std::fill(outline.begin(), outline.end(), 0);
        std::fill(crossing.begin(), crossing.end(), 0);
        clamp(target, &x, &y);
        first_x = last_x = static_cast<int32_t>(x);
        first_y = last_y = static_cast<int32_t>(y);
        box = {x, y, x, y};
    }

    // Marks the edge from the last point to (x, y), clamped to the image.
    void edge_to(const Image& target, int64_t x, int64_t y)
    {
        clamp(target, &x, &y);
        const int64_t x0 = last_x, y0 = last_y;
        pixkit::Walk(x0, y0, x, y, [&](int64_t px, int64_t py) { mark(target, outline, px, py) = 1; });
        // One toggle in every column of (left x, right x], at the edge's row there.
        const int64_t lx = std::min(x0, x), rx = std::max(x0, x);
        const int64_t ly = x0 <= x ? y0 : y, ry = x0 <= x ? y : y0;
        for (int64_t c = lx + 1; c <= rx; ++c) {
            const int64_t num = 2 * (c - lx) * (ry - ly) + (rx - lx);
            const int64_t den = 2 * (rx - lx);
            const int64_t row = ly + (num >= 0 ? num / den : -((-num + den - 1) / den));
            mark(target, crossing, c, row) ^= 1;
        }
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x);
        box.bottom = std::max(box.bottom, y);
        last_x = static_cast<int32_t>(x);
        last_y = static_cast<int32_t>(y);
    }

    // Fills the inside by parity, down every column from 16 left of the
    // widened box; returns the box widened by 16, clipped (right and bottom excluded).
    Rect fill_parity(const Image& target)
    {
        const Rect widened{std::max<int64_t>(box.left - 16, 0), std::max<int64_t>(box.top - 16, 0),
                           std::min<int64_t>(box.right + 17, target.width),
                           std::min<int64_t>(box.bottom + 17, target.height)};
        const int64_t from = std::max<int64_t>(widened.left - 16, 0);
        std::vector<BYTE> inside;
        try {
            inside.assign(static_cast<size_t>(target.width), 0);
        } catch (...) {
            return widened;
        }
        // Row by row, top down, one running parity per column.
        BYTE* __restrict parity = inside.data();
        for (int y = 0; y < target.height; ++y) {
            BYTE* __restrict cross = row(target, crossing, y);
            BYTE* __restrict out = row(target, outline, y);
            for (int64_t x = from; x < target.width; ++x) {
                parity[x] ^= cross[x];
                cross[x] = parity[x];
                out[x] |= parity[x];
            }
        }
        return widened;
    }

    std::vector<BYTE> outline, crossing;
    int32_t first_x = 0, first_y = 0, last_x = 0, last_y = 0;
    Rect box;   // inclusive corners of the points so far

private:
    static void clamp(const Image& target, int64_t* x, int64_t* y)
    {
        *x = std::clamp<int64_t>(*x, 0, target.width - 1);
        *y = std::clamp<int64_t>(*y, 0, target.height - 1);
    }
    static BYTE* row(const Image& target, std::vector<BYTE>& buffer, int y)
    {
        return buffer.data() + (target.row(y) - target.bits);
    }
    static BYTE& mark(const Image& target, std::vector<BYTE>& buffer, int64_t x, int64_t y)
    {
        return row(target, buffer, static_cast<int>(y))[x];
    }
    int width_ = 0, height_ = 0;
};

}  // namespace mosaic
