// The tile pen's pieces: the tile and its fixed phase, the painter that
// writes tile colours under the pixel rule (stamps, lines, boxes, ellipses
// and flood fills), and the polygon's outline and crossings. Every routine
// clips to the image it is given.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

#include "../pixkit/pixkit.h"
#include "row_scan.h"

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
    // Whether any of the tile's colours is v.
    bool holds(int v) const
    {
        return pixels_ && std::memchr(pixels_, v, static_cast<size_t>(w_) * static_cast<size_t>(h_)) != nullptr;
    }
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
        tile_skips_ = transparent_ >= 0 && tile_.holds(transparent_);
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
        for (int64_t y = top; y < bottom; ++y) row_span(static_cast<int>(y), left, right, true, -1);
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

    // Fills the 4-connected area of the seed's value, span by span (a
    // scanline fill: each span found is filled at once and its rows above
    // and below are searched only where they were not searched from it
    // already). The image itself tells what was filled: a filled pixel no
    // longer holds the seed's value. When the tile holds that value, or the
    // pixel rule may leave pixels unwritten, the spans are first filled with
    // another value and painted afterwards, so the fill still ends and
    // skipped pixels keep the seed's value. There is no limit on the size.
    void flood_fill(int64_t sx, int64_t sy) const
    {
        if (tile_.empty() || !target_.inside(sx, sy)) return;
        const int w = target_.width, h = target_.height;
        const BYTE seed = target_.at(static_cast<int>(sx), static_cast<int>(sy));
        const bool direct = !mask_.bits && !tile_skips_ && !tile_.holds(seed);
        const BYTE marker = static_cast<BYTE>(seed ^ 1);
        struct Span {
            int y, left, right;   // [left, right)
        };
        struct Segment {
            int y, x1, x2, dy;   // [x1, x2] of row y is filled; row y + dy is to be searched there
        };
        std::vector<Span> spans;
        std::vector<Segment> stack;
        bool stopped = false;
        // Fills [l, r) of row y; on a full memory the span is painted as it
        // is and the fill stops there.
        auto fill = [&](int y, int l, int r) {
            if (direct) {
                row_span(y, l, r, true, -1);
                return;
            }
            try {
                spans.push_back({y, l, r});
                std::memset(target_.row(y) + l, marker, static_cast<size_t>(r - l));
            } catch (...) {
                row_span(y, l, r, true, seed);
                stopped = true;
            }
        };
        auto push = [&](int y, int x1, int x2, int dy) {
            if (stopped || y + dy < 0 || y + dy >= h) return;
            try {
                stack.push_back({y, x1, x2, dy});
            } catch (...) {
                stopped = true;
            }
        };
        {
            const int y = static_cast<int>(sy), x = static_cast<int>(sx);
            const BYTE* row = target_.row(y);
            const int l = static_cast<int>(FindOtherBackFast(row, static_cast<size_t>(x), seed));
            const int r = x + static_cast<int>(FindOtherFast(row + x, static_cast<size_t>(w - x), seed));
            fill(y, l, r);
            push(y, l, r - 1, 1);
            push(y, l, r - 1, -1);
        }
        while (!stack.empty() && !stopped) {
            const Segment s = stack.back();
            stack.pop_back();
            const int y = s.y + s.dy;
            const BYTE* row = target_.row(y);
            int x = s.x1;
            while (x <= s.x2 && !stopped) {
                x += static_cast<int>(FindValueFast(row + x, static_cast<size_t>(s.x2 + 1 - x), seed));
                if (x > s.x2) break;
                // Only the first run can reach left of the searched part.
                const int l = x == s.x1 ? static_cast<int>(FindOtherBackFast(row, static_cast<size_t>(x), seed)) : x;
                const int r = x + static_cast<int>(FindOtherFast(row + x, static_cast<size_t>(w - x), seed));
                fill(y, l, r);
                push(y, l, r - 1, s.dy);
                // Where the span reaches past the row it came from, that row is searched back.
                if (l < s.x1) push(y, l, s.x1 - 1, -s.dy);
                if (r - 1 > s.x2) push(y, s.x2 + 1, r - 1, -s.dy);
                x = r + 1;
            }
        }
        for (const Span& span : spans) row_span(span.y, span.left, span.right, true, seed);
    }

    // [left, right) of row y with the polygon's rule: the mask counts, the
    // transparent colour does not.
    void polygon_span(int y, int64_t left, int64_t right) const
    {
        if (!tile_.empty()) row_span(y, left, right, false, -1);
    }

private:
    // [left, right) of row y, inside the image. A pixel the rule skips keeps
    // its value, or takes `restore` when that is 0 to 255.
    void row_span(int y, int64_t left, int64_t right, bool transparency_counts, int restore) const
    {
        if (left >= right) return;
        const size_t n = static_cast<size_t>(right - left);
        BYTE* __restrict out = target_.row(y) + left;
        const BYTE* __restrict protect = mask_.bits ? mask_.row(y) + left : nullptr;
        const int transparent = transparency_counts && tile_skips_ ? transparent_ : -1;
        if (!protect && transparent < 0) {
            write_run(out, y, left, n);
            return;
        }
        BYTE* __restrict colours = scratch(n);
        if (!colours) {
            // No room for the row: pixel by pixel.
            for (int64_t x = left; x < right; ++x) {
                const BYTE v = tile_.at(x, y);
                BYTE& o = out[x - left];
                if (v != transparent && !(protect && protect[x - left] == 0))
                    o = v;
                else if (restore >= 0)
                    o = static_cast<BYTE>(restore);
            }
            return;
        }
        write_run(colours, y, left, n);
        if (restore >= 0) std::memset(out, restore, n);
        if (protect) {
            for (size_t i = 0; i < n; ++i) out[i] = (colours[i] != transparent && protect[i]) ? colours[i] : out[i];
        } else {
            for (size_t i = 0; i < n; ++i) out[i] = colours[i] != transparent ? colours[i] : out[i];
        }
    }

    // Writes the n tile colours of row y from column x on into out: one copy
    // from the tile's row laid out along the image, or, without room for
    // that, the tile's row copied onto itself in doubling steps.
    void write_run(BYTE* out, int y, int64_t x, size_t n) const
    {
        const int64_t ty = FloorMod(y - tile_.origin_y(), tile_.height());
        const int64_t c = tile_.column_for(x);
        if (const BYTE* along = along_row(ty)) {
            std::memcpy(out, along + c, n);
            return;
        }
        const BYTE* tile_row = tile_.row_for(y);
        const size_t tw = static_cast<size_t>(tile_.width());
        size_t done = std::min(tw - static_cast<size_t>(c), n);
        std::memcpy(out, tile_row + c, done);
        const size_t wrap = std::min(static_cast<size_t>(c), n - done);
        std::memcpy(out + done, tile_row, wrap);
        done += wrap;
        // Now done is a whole tile row (or all): copies of the start keep the phase.
        while (done < n) {
            const size_t k = std::min(done, n - done);
            std::memcpy(out + done, out, k);
            done += k;
        }
    }

    // Tile row ty repeated along width + tile width bytes, made when first
    // asked for; null when memory ran out.
    const BYTE* along_row(int64_t ty) const
    {
        try {
            if (along_.empty()) along_.resize(static_cast<size_t>(tile_.height()));
            std::unique_ptr<BYTE[]>& row = along_[static_cast<size_t>(ty)];
            if (!row) {
                const size_t tw = static_cast<size_t>(tile_.width());
                const size_t n = static_cast<size_t>(target_.width) + tw;
                row.reset(new BYTE[n]);
                const BYTE* tile_row = tile_.row_for(ty + tile_.origin_y());
                std::memcpy(row.get(), tile_row, tw);
                for (size_t done = tw; done < n; done += std::min(done, n - done))
                    std::memcpy(row.get() + done, row.get(), std::min(done, n - done));
            }
            return row.get();
        } catch (...) {
            return nullptr;
        }
    }

    BYTE* scratch(size_t n) const
    {
        try {
            if (scratch_.size() < n) scratch_.resize(n);
            return scratch_.data();
        } catch (...) {
            return nullptr;
        }
    }

    Image target_;
    const Tile& tile_;
    bool single_;
    int transparent_ = -1;
    bool tile_skips_ = false;   // the tile holds the transparent colour, which is not written
    Image mask_;
    Image shape_;
    mutable std::vector<std::unique_ptr<BYTE[]>> along_;
    mutable std::vector<BYTE> scratch_;
};

// The polygon of polygon mode. Its outline (the pixels of its edges) and
// its crossings (one toggle per column at each edge's row there) are kept
// as lists of points; the inside of a column lies where an odd number of
// toggles lies above or on a pixel. Closing turns both, row by row, into the
// spans to paint: what a pair of image-sized buffers (outline, and crossings
// summed down each column) would mark, found without walking every pixel.
// The lists follow the image's size.
class Polygon {
public:
    ~Polygon() { release(); }

    bool fits(const Image& target) const { return made_ && width_ == target.width && height_ == target.height; }
    bool make(const Image& target)
    {
        release();
        try {
            outline_.reserve(1024);
            crossings_.reserve(1024);
        } catch (...) {
            release();
            return false;
        }
        made_ = true;
        width_ = target.width;
        height_ = target.height;
        return true;
    }
    void release()
    {
        std::vector<Point>().swap(outline_);
        std::vector<Point>().swap(crossings_);
        made_ = false;
        width_ = height_ = 0;
    }

    void start(const Image& target, int64_t x, int64_t y)
    {
        outline_.clear();
        crossings_.clear();
        clamp(target, &x, &y);
        first_x = last_x = static_cast<int32_t>(x);
        first_y = last_y = static_cast<int32_t>(y);
        box = {x, y, x, y};
    }

    // Marks the edge from the last point to (x, y), clamped to the image;
    // false when memory ran out.
    bool edge_to(const Image& target, int64_t x, int64_t y)
    {
        clamp(target, &x, &y);
        const int64_t x0 = last_x, y0 = last_y;
        try {
            pixkit::Walk(x0, y0, x, y, [&](int64_t px, int64_t py) {
                outline_.push_back({static_cast<int32_t>(px), static_cast<int32_t>(py)});
            });
            // One toggle in every column of (left x, right x], at the edge's row there.
            const int64_t lx = std::min(x0, x), rx = std::max(x0, x);
            const int64_t ly = x0 <= x ? y0 : y, ry = x0 <= x ? y : y0;
            for (int64_t c = lx + 1; c <= rx; ++c) {
                const int64_t num = 2 * (c - lx) * (ry - ly) + (rx - lx);
                const int64_t den = 2 * (rx - lx);
                const int64_t row = ly + (num >= 0 ? num / den : -((-num + den - 1) / den));
                crossings_.push_back({static_cast<int32_t>(c), static_cast<int32_t>(row)});
            }
        } catch (...) {
            return false;
        }
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x);
        box.bottom = std::max(box.bottom, y);
        last_x = static_cast<int32_t>(x);
        last_y = static_cast<int32_t>(y);
        return true;
    }

    // The box of the points widened by 16, clipped (right and bottom excluded).
    Rect widened(const Image& target) const
    {
        return {std::max<int64_t>(box.left - 16, 0), std::max<int64_t>(box.top - 16, 0),
                std::min<int64_t>(box.right + 17, target.width), std::min<int64_t>(box.bottom + 17, target.height)};
    }

    // Calls span(y, left, right) for every run [left, right) of marked
    // pixels, rows top down, runs left to right; false (and no call) when
    // memory ran out.
    template <typename Span>
    bool for_each_span(Span span) const
    {
        if (!made_) return true;
        const int top = static_cast<int>(box.top), rows = static_cast<int>(box.bottom - box.top + 1);
        std::vector<int> cross_x, outline_x, cross_at, outline_at;
        std::vector<int> bounds, toggles, merged, runs;
        try {
            by_row(crossings_, top, rows, &cross_at, &cross_x);
            by_row(outline_, top, rows, &outline_at, &outline_x);
            bounds.reserve(64);
            toggles.reserve(64);
            merged.reserve(64);
            runs.reserve(64);
            for (int r = 0; r < rows; ++r) {
                // The toggles of this row, paired ones cancelled, as the
                // ends of one-pixel runs; then the running parity's runs.
                int* cx = cross_x.data() + cross_at[r];
                int* cx_end = cross_x.data() + cross_at[r + 1];
                if (cx != cx_end) {
                    sort_row(cx, cx_end);
                    toggles.clear();
                    auto flip = [&](int v) {
                        if (!toggles.empty() && toggles.back() == v)
                            toggles.pop_back();
                        else
                            toggles.push_back(v);
                    };
                    for (int* i = cx; i != cx_end;) {
                        int* j = i;
                        while (j != cx_end && *j == *i) ++j;
                        if ((j - i) & 1) {
                            flip(*i);
                            flip(*i + 1);
                        }
                        i = j;
                    }
                    merged.clear();
                    std::set_symmetric_difference(bounds.begin(), bounds.end(), toggles.begin(), toggles.end(),
                                                  std::back_inserter(merged));
                    bounds.swap(merged);
                }
                // The outline's pixels of this row as runs.
                int* ox = outline_x.data() + outline_at[r];
                int* ox_end = outline_x.data() + outline_at[r + 1];
                sort_row(ox, ox_end);
                runs.clear();
                for (int* i = ox; i != ox_end; ++i) {
                    if (!runs.empty() && runs.back() >= *i) {
                        runs.back() = *i + 1;
                    } else {
                        runs.push_back(*i);
                        runs.push_back(*i + 1);
                    }
                }
                // Their union, left to right.
                const int y = top + r;
                size_t a = 0, b = 0;
                bool open = false;
                int left = 0, right = 0;
                while (a < bounds.size() || b < runs.size()) {
                    int l, rr;
                    if (b >= runs.size() || (a < bounds.size() && bounds[a] < runs[b])) {
                        l = bounds[a];
                        rr = bounds[a + 1];
                        a += 2;
                    } else {
                        l = runs[b];
                        rr = runs[b + 1];
                        b += 2;
                    }
                    if (open && l <= right) {
                        right = std::max(right, rr);
                    } else {
                        if (open) span(y, left, right);
                        open = true;
                        left = l;
                        right = rr;
                    }
                }
                if (open) span(y, left, right);
            }
        } catch (...) {
            return false;
        }
        return true;
    }

    int32_t first_x = 0, first_y = 0, last_x = 0, last_y = 0;
    Rect box;   // inclusive corners of the points so far

private:
    struct Point {
        int32_t x, y;
    };

    // The points' columns grouped by row (rows top to top + rows - 1), in
    // the order they were marked: row r's are xs[at[r] .. at[r + 1]).
    static void by_row(const std::vector<Point>& points, int top, int rows, std::vector<int>* at,
                       std::vector<int>* xs)
    {
        at->assign(static_cast<size_t>(rows) + 1, 0);
        for (const Point& p : points) ++(*at)[static_cast<size_t>(p.y - top) + 1];
        for (int r = 0; r < rows; ++r) (*at)[r + 1] += (*at)[r];
        xs->resize(points.size());
        std::vector<int> next(at->begin(), at->end() - 1);
        for (const Point& p : points) (*xs)[next[static_cast<size_t>(p.y - top)]++] = p.x;
    }

    // Edges are marked in walking order, so a row's columns mostly come
    // sorted one way or the other already.
    static void sort_row(int* begin, int* end)
    {
        if (std::is_sorted(begin, end)) return;
        if (std::is_sorted(begin, end, std::greater<int>())) {
            std::reverse(begin, end);
            return;
        }
        std::sort(begin, end);
    }

    static void clamp(const Image& target, int64_t* x, int64_t* y)
    {
        *x = std::clamp<int64_t>(*x, 0, target.width - 1);
        *y = std::clamp<int64_t>(*y, 0, target.height - 1);
    }

    std::vector<Point> outline_, crossings_;
    bool made_ = false;
    int width_ = 0, height_ = 0;
};

}  // namespace mosaic
