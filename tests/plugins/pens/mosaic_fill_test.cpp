// The tile pen's fills against plain references on random images: the row
// searches (every fast path against the byte loop), the flood fill against a
// pixel-by-pixel area search with a visited map, and the polygon fill
// against image-sized outline and crossing buffers summed down each column.
// Cases cover odd widths (row padding must stay untouched), one-pixel sides,
// tiles away from the origin, tiles holding the seed's value, the
// transparent colour and the mask.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "../../../plugins/pens/Mosaicnib/mosaic_tile.h"

namespace {

using mosaic::Image;

// ---- Row searches ----

struct Search {
    const char* name;
    size_t (*fast)(const BYTE*, size_t, BYTE);
    size_t (*plain)(const BYTE*, size_t, BYTE);
    bool available;
};

std::vector<Search> searches()
{
    std::vector<Search> out = {
        {"other, fast", mosaic::FindOtherFast, mosaic::FindOtherPlain, true},
        {"other back, fast", mosaic::FindOtherBackFast, mosaic::FindOtherBackPlain, true},
        {"value, fast", mosaic::FindValueFast, mosaic::FindValuePlain, true},
    };
#if defined(__x86_64__)
    out.push_back({"other, SSE2", mosaic::FindOtherSse2, mosaic::FindOtherPlain, true});
    out.push_back({"other back, SSE2", mosaic::FindOtherBackSse2, mosaic::FindOtherBackPlain, true});
    out.push_back({"other, AVX2", mosaic::FindOtherAvx2, mosaic::FindOtherPlain, mosaic::HasAvx2()});
    out.push_back({"other back, AVX2", mosaic::FindOtherBackAvx2, mosaic::FindOtherBackPlain, mosaic::HasAvx2()});
#endif
    return out;
}

TEST(MosaicRowSearch, FastPathsAgreeWithTheByteLoop)
{
    // Lengths around the 64- and 128-byte steps; starts off alignment.
    const size_t lengths[] = {0, 1, 2, 15, 16, 17, 63, 64, 65, 127, 128, 129, 191, 255, 256, 257, 300};
    std::mt19937 rng(7);
    std::vector<BYTE> buffer(300 + 8);
    for (const Search& s : searches()) {
        if (!s.available) continue;
        SCOPED_TRACE(s.name);
        for (size_t n : lengths)
            for (size_t start : {0, 1, 3}) {
                // All v, then one other byte at each place, then mixed rows.
                std::fill(buffer.begin(), buffer.end(), BYTE(9));
                BYTE* p = buffer.data() + start;
                ASSERT_EQ(s.fast(p, n, 9), s.plain(p, n, 9)) << n << " all 9";
                ASSERT_EQ(s.fast(p, n, 4), s.plain(p, n, 4)) << n << " no 4";
                for (size_t k = 0; k < n; ++k) {
                    p[k] = 4;
                    ASSERT_EQ(s.fast(p, n, 9), s.plain(p, n, 9)) << n << " other at " << k;
                    ASSERT_EQ(s.fast(p, n, 4), s.plain(p, n, 4)) << n << " value at " << k;
                    p[k] = 9;
                }
                for (int round = 0; round < 20; ++round) {
                    for (size_t k = 0; k < n; ++k) p[k] = (rng() % 50 == 0) ? BYTE(rng() % 3) : BYTE(9);
                    ASSERT_EQ(s.fast(p, n, 9), s.plain(p, n, 9)) << n << " mixed";
                    ASSERT_EQ(s.fast(p, n, 0), s.plain(p, n, 0)) << n << " mixed";
                }
            }
    }
}

// ---- Images and the pen record ----

// An 8-bit image with its header, as the record hands it over; the row
// padding holds 77 so that a write past the width shows.
struct Picture {
    int width, height, stride;
    std::vector<BYTE> info, bits;
    Picture(int w, int h) : width(w), height(h), stride((w + 3) & ~3)
    {
        info.assign(sizeof(BITMAPINFOHEADER) + 1024, 0);
        BITMAPINFOHEADER header{};
        header.biSize = sizeof header;
        header.biWidth = w;
        header.biHeight = h;
        header.biPlanes = 1;
        header.biBitCount = 8;
        std::memcpy(info.data(), &header, sizeof header);
        bits.assign(static_cast<size_t>(stride) * h, 77);
    }
    Image image() { return {width, height, stride, bits.data()}; }
    BYTE& at(int x, int y) { return bits[static_cast<size_t>(height - 1 - y) * stride + x]; }
    BYTE value(int x, int y) const { return bits[static_cast<size_t>(height - 1 - y) * stride + x]; }
    void random(std::mt19937& rng, int colours, BYTE base)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) at(x, y) = static_cast<BYTE>(base + rng() % colours);
    }
};

struct FillCase {
    int width, height;
    int colours;              // of the random image (few colours: areas of many spans)
    int tw, th, ox, oy;       // the tile, captured from a source at (ox, oy)
    bool tile_holds_seed;     // the tile takes its colours from the image's own
    bool transparency;        // the transparent index 2 is not written
    bool mask;                // a random mask
};

struct Scene {
    Picture target, mask, source;
    mosaic::Tile tile;
    PenBlock block{};
    int transparent = -1;

    Scene(const FillCase& s, std::mt19937& rng)
        : target(s.width, s.height), mask(s.width, s.height), source(s.ox + s.tw, s.oy + s.th)
    {
        target.random(rng, s.colours, 0);
        source.random(rng, s.tile_holds_seed ? s.colours : 4, s.tile_holds_seed ? 0 : 100);
        if (s.transparency) source.at(s.ox, s.oy) = 2;   // the tile holds the transparent colour
        tile.capture(source.image(), s.ox, s.oy, s.ox + s.tw, s.oy + s.th);
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) mask.at(x, y) = (rng() % 4 == 0) ? 0 : 255;
        block.size = sizeof block;
        block.target_info = reinterpret_cast<BITMAPINFO*>(target.info.data());
        block.target_bits = target.bits.data();
        block.mask_bits = mask.bits.data();
        block.transparent_index = 2;
        if (s.transparency) {
            block.flags |= pixkit::kTransparency;
            transparent = 2;
        }
        if (s.mask) block.flags |= pixkit::kMaskOn;
    }

    // The tile's colour at (x, y), from the tile's own record.
    BYTE tile_at(int x, int y) const
    {
        const int tw = tile.width(), th = tile.height();
        const int c = ((x - tile.origin_x()) % tw + tw) % tw, r = ((y - tile.origin_y()) % th + th) % th;
        return tile.at(tile.origin_x() + c, tile.origin_y() + r);
    }
    // The pixel rule, one pixel.
    void put(Picture& out, int x, int y, bool transparency_counts) const
    {
        const BYTE c = tile_at(x, y);
        if (transparency_counts && c == transparent) return;
        if ((block.flags & pixkit::kMaskOn) && mask.value(x, y) == 0) return;
        out.at(x, y) = c;
    }
};

const FillCase kSetups[] = {
    {40, 30, 2, 3, 2, 1, 1, false, false, false},
    {37, 23, 3, 5, 3, 4, 2, false, false, false},      // odd width: padded rows
    {1, 50, 2, 1, 4, 0, 3, false, false, false},       // one column
    {61, 1, 2, 7, 1, 2, 0, false, false, false},       // one row
    {33, 29, 2, 4, 4, 3, 1, true, false, false},       // the tile holds the seed's value
    {45, 21, 3, 3, 3, 0, 0, false, true, false},       // the transparent colour is skipped
    {38, 26, 2, 2, 5, 1, 4, false, false, true},       // the mask protects
    {30, 27, 2, 3, 2, 2, 2, true, true, true},         // all at once
    {300, 200, 2, 6, 5, 4, 3, false, false, false},    // rows longer than the 128-byte steps
    {257, 130, 3, 1, 1, 0, 0, true, false, true},      // one-pixel tile of a seed's colour
};

// ---- Flood fill ----

// The 4-connected area of the seed's value, pixel by pixel with a visited map.
void ReferenceFlood(Scene& s, Picture& out, int sx, int sy)
{
    const int w = s.target.width, h = s.target.height;
    const BYTE seed = s.target.at(sx, sy);
    std::vector<char> seen(static_cast<size_t>(w) * h, 0);
    std::deque<std::pair<int, int>> queue{{sx, sy}};
    seen[static_cast<size_t>(sy) * w + sx] = 1;
    while (!queue.empty()) {
        auto [x, y] = queue.front();
        queue.pop_front();
        s.put(out, x, y, true);
        const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
        for (const auto& n : next) {
            if (n[0] < 0 || n[1] < 0 || n[0] >= w || n[1] >= h) continue;
            char& v = seen[static_cast<size_t>(n[1]) * w + n[0]];
            if (v || s.target.at(n[0], n[1]) != seed) continue;
            v = 1;
            queue.push_back({n[0], n[1]});
        }
    }
}

TEST(MosaicFill, FloodFillPaintsWhatAPixelByPixelSearchPaints)
{
    std::mt19937 rng(11);
    for (const FillCase& setup : kSetups) {
        SCOPED_TRACE(std::to_string(setup.width) + " x " + std::to_string(setup.height) + ", tile " +
                     std::to_string(setup.tw) + " x " + std::to_string(setup.th));
        for (int round = 0; round < 12; ++round) {
            Scene s(setup, rng);
            // Seeds on the corners and edges first, then anywhere.
            const int xs[] = {0, setup.width - 1, 0, setup.width - 1};
            const int ys[] = {0, 0, setup.height - 1, setup.height - 1};
            const int sx = round < 4 ? xs[round] : static_cast<int>(rng() % setup.width);
            const int sy = round < 4 ? ys[round] : static_cast<int>(rng() % setup.height);
            SCOPED_TRACE("seed " + std::to_string(sx) + "," + std::to_string(sy));
            Picture expected = s.target;
            ReferenceFlood(s, expected, sx, sy);
            const mosaic::Painter paint(&s.block, s.target.image(), s.tile, false);
            paint.flood_fill(sx, sy);
            ASSERT_EQ(s.target.bits, expected.bits);
        }
    }
}

// ---- Polygon fill ----

// Image-sized buffers: the edges' pixels in one, one toggle per column at
// each edge's row in the other, summed down every column; marked where
// either is set.
std::vector<char> ReferencePolygon(int w, int h, const std::vector<std::pair<int, int>>& points)
{
    std::vector<char> outline(static_cast<size_t>(w) * h, 0), crossing(outline.size(), 0);
    auto clamp = [&](std::pair<int, int> p) {
        return std::pair<int, int>{std::clamp(p.first, 0, w - 1), std::clamp(p.second, 0, h - 1)};
    };
    for (size_t i = 0; i < points.size(); ++i) {
        const auto [x0, y0] = clamp(points[i]);
        const auto [x1, y1] = clamp(points[(i + 1) % points.size()]);
        pixkit::Walk(x0, y0, x1, y1, [&](int64_t x, int64_t y) { outline[static_cast<size_t>(y) * w + x] = 1; });
        const int lx = std::min(x0, x1), rx = std::max(x0, x1);
        const int ly = x0 <= x1 ? y0 : y1, ry = x0 <= x1 ? y1 : y0;
        for (int c = lx + 1; c <= rx; ++c) {
            // The edge's row at column c, rounded half up.
            const double row = ly + double(c - lx) * (ry - ly) / (rx - lx);
            crossing[static_cast<size_t>(std::floor(row + 0.5)) * w + c] ^= 1;
        }
    }
    for (int x = 0; x < w; ++x) {
        char parity = 0;
        for (int y = 0; y < h; ++y) {
            parity ^= crossing[static_cast<size_t>(y) * w + x];
            outline[static_cast<size_t>(y) * w + x] |= parity;
        }
    }
    return outline;
}

TEST(MosaicFill, PolygonFillPaintsWhatImageSizedBuffersMark)
{
    std::mt19937 rng(13);
    for (const FillCase& setup : kSetups) {
        SCOPED_TRACE(std::to_string(setup.width) + " x " + std::to_string(setup.height));
        for (int round = 0; round < 12; ++round) {
            Scene s(setup, rng);
            // Points inside and a little outside the image (clamped), some repeated.
            const int count = 1 + static_cast<int>(rng() % 9);
            std::vector<std::pair<int, int>> points;
            for (int i = 0; i < count; ++i) {
                if (i > 0 && rng() % 6 == 0) {
                    points.push_back(points.back());
                    continue;
                }
                points.push_back({static_cast<int>(rng() % (setup.width + 8)) - 4,
                                  static_cast<int>(rng() % (setup.height + 8)) - 4});
            }
            std::string trace;
            for (auto [x, y] : points)
                trace.append("(").append(std::to_string(x)).append(",").append(std::to_string(y)).append(")");
            SCOPED_TRACE(trace);
            const std::vector<char> marked = ReferencePolygon(setup.width, setup.height, points);
            Picture expected = s.target;
            for (int y = 0; y < setup.height; ++y)
                for (int x = 0; x < setup.width; ++x)
                    if (marked[static_cast<size_t>(y) * setup.width + x]) s.put(expected, x, y, false);

            const Image target = s.target.image();
            mosaic::Polygon polygon;
            ASSERT_TRUE(polygon.make(target));
            polygon.start(target, points[0].first, points[0].second);
            for (size_t i = 1; i < points.size(); ++i)
                ASSERT_TRUE(polygon.edge_to(target, points[i].first, points[i].second));
            ASSERT_TRUE(polygon.edge_to(target, polygon.first_x, polygon.first_y));
            const mosaic::Painter paint(&s.block, target, s.tile, false);
            int last_y = -1, last_right = -1;
            ASSERT_TRUE(polygon.for_each_span([&](int y, int left, int right) {
                // Rows top down, runs apart and left to right, inside the image.
                EXPECT_TRUE(y > last_y || (y == last_y && left > last_right)) << y << ": " << left;
                EXPECT_TRUE(left >= 0 && left < right && right <= setup.width) << left << ", " << right;
                last_y = y;
                last_right = right;
                paint.polygon_span(y, left, right);
            }));
            ASSERT_EQ(s.target.bits, expected.bits);
        }
    }
}

}  // namespace
