// The shape pens' strokes and preview.
#include "shape_engine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/render/compositor.h"
#include "core/render/renderer.h"
#include "lumo32.h"
#include "qlrules/cpu_features.h"
#include "qlrules/remap_row.h"
#include "quillet_plugin.h"

namespace nib {

const uint8_t kGrain[8][8] = {
    {63, 31, 55, 9, 61, 30, 51, 12}, {16, 47, 23, 39, 7, 45, 1, 37},  {54, 6, 59, 29, 53, 15, 57, 27},
    {11, 38, 19, 43, 0, 36, 20, 41}, {60, 28, 52, 10, 62, 26, 49, 4}, {22, 44, 3, 35, 17, 46, 13, 33},
    {50, 14, 56, 25, 48, 2, 58, 24}, {8, 34, 5, 40, 21, 32, 18, 42},
};

namespace {

int32_t fit(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The pen's square around the points: 15 before, 17 after.
DirtyRect around(int64_t x0, int64_t y0, int64_t x1, int64_t y1)
{
    return {fit(std::min(x0, x1) - kPenReach), fit(std::min(y0, y1) - kPenReach), fit(std::max(x0, x1) + 17),
            fit(std::max(y0, y1) + 17)};
}

// Asks for the rows of the step's box (with the rows beside it) in the
// stroke's source and the layer, which the paint reads after the stamp: each
// row lies in its own part of memory, and fetched while the stamp runs they
// no longer hold the paint up one by one.
void fetch_ahead(const Engine* e, ImageDocument* d, const BoxRect& box)
{
    LayerRecord* layer = DocumentCurrentLayerReady(d);
    if (!layer || !SurfaceReady(e->source) || !SurfaceSameSize(e->source, layer->image)) return;
    const int64_t width = SurfaceWidth(layer->image), height = SurfaceHeight(layer->image);
    const int64_t left = std::max<int64_t>(int64_t(box.x) - 1, 0);
    const int64_t right = std::min<int64_t>(int64_t(box.x) + box.width + 1, width);
    const int64_t top = std::max<int64_t>(int64_t(box.y) - 1, 0);
    const int64_t bottom = std::min<int64_t>(int64_t(box.y) + box.height + 1, height);
    // Small boxes only: a long step's rows would not stay in cache anyway.
    if (left >= right || top >= bottom || (right - left) * (bottom - top) > 64 * 1024) return;
    for (int64_t y = top; y < bottom; ++y) {
        const BYTE* source = SurfaceRow(e->source, static_cast<int32_t>(y));
        const BYTE* target = SurfaceRow(layer->image, static_cast<int32_t>(y));
        for (int64_t x = left & ~int64_t(63); x < right; x += 64) {
            __builtin_prefetch(source + x);
            __builtin_prefetch(target + x, 1);
        }
    }
}

void walk(Engine* e, ImageDocument* d, const ShapeMix& mix, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
          bool masked)
{
    const BoxRect box = StrokeBox(kPenSide, x0, y0, x1, y1);
    fetch_ahead(e, d, box);
    StampPenShapeWalk(d->brush, d->work, x0, y0, x1, y1);
    ComposePaintOnce(e, d, mix, box, masked);
}

void step_done(ImageDocument* d, const DirtyRect& dirty)
{
    d->dirty = dirty;
    ComposeDirtyRect(d);
    d->flags |= REQ_REPAINT | REQ_NOTIFY_ZOOM;
}

bool can_stamp(const ImageDocument* d)
{
    return SurfaceReady(d->brush) && SurfaceWidth(d->brush) >= kPenSide && SurfaceHeight(d->brush) >= kPenSide;
}

}  // namespace

void StampPenShape(const DibSurface* pen, DibSurface* work, int32_t x, int32_t y)
{
    if (!SurfaceReady(pen) || !SurfaceReady(work)) return;
    const int64_t width = SurfaceWidth(work), height = SurfaceHeight(work);
    const int side_x = std::min(kPenSide, SurfaceWidth(pen)), side_y = std::min(kPenSide, SurfaceHeight(pen));
    // The shape's columns inside the surface, clipped once for every row.
    const int from = static_cast<int>(std::clamp<int64_t>(-int64_t(x), 0, side_x));
    const int to = static_cast<int>(std::clamp<int64_t>(width - x, 0, side_x));
    if (from >= to) return;
    for (int k = 0; k < side_y; ++k) {
        const int64_t row = int64_t(y) + k;
        if (row < 0 || row >= height) continue;
        const BYTE* __restrict shape = SurfaceRow(pen, k) + from;
        BYTE* __restrict line = SurfaceRow(work, static_cast<int32_t>(row)) + (int64_t(x) + from);
        for (int i = 0; i < to - from; ++i) line[i] = (shape[i] == 0 && line[i] == 255) ? 0 : line[i];
    }
}

namespace {

// Corners of one chunk stay within kChunk - 1 of its first corner, so the
// chunk's bits fit a fixed buffer.
constexpr int kChunk = 96;
constexpr int kChunkSide = 2 * kChunk + kPenSide;
constexpr int kChunkWords = (kChunkSide + 63) / 64;

// Byte k of kByteOfBit[b] is 0xFF when bit k of b is set.
constexpr auto kByteOfBit = [] {
    struct {
        uint64_t v[256];
    } t{};
    for (int b = 0; b < 256; ++b)
        for (int k = 0; k < 8; ++k)
            if (b & (1 << k)) t.v[b] |= uint64_t(0xFF) << (8 * k);
    return t;
}();

// 0xFF in every byte of v that is 255, else 0.
inline uint64_t bytes_at_255(uint64_t v)
{
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    const uint64_t t = ~v;   // zero bytes where v is 255
    const uint64_t high = ~(((t & kLow7) + kLow7) | t | kLow7);
    return (high >> 7) * 0xFF;
}

class ShapeUnion {
public:
    ShapeUnion(const DibSurface* pen, DibSurface* work) : work_(work)
    {
        side_x_ = std::min(kPenSide, SurfaceWidth(pen));
        side_y_ = std::min(kPenSide, SurfaceHeight(pen));
        for (int k = 0; k < side_y_; ++k) {
            const BYTE* shape = SurfaceRow(pen, k);
            uint32_t bits = 0;
#if defined(__SSE2__)
            if (side_x_ == kPenSide) {
                // Sixteen columns a compare.
                const __m128i zero = _mm_setzero_si128();
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(shape));
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(shape + 16));
                rows_[k] = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(a, zero))) |
                           uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(b, zero))) << 16;
                continue;
            }
#endif
            for (int i = 0; i < side_x_; ++i) bits |= uint32_t(shape[i] == 0) << i;
            rows_[k] = bits;
        }
    }
    void add(int32_t x, int32_t y)
    {
        if (count_ == kChunk || (count_ > 0 && (std::llabs(int64_t(x) - xs_[0]) >= kChunk ||
                                                std::llabs(int64_t(y) - ys_[0]) >= kChunk)))
            flush();
        xs_[count_] = x;
        ys_[count_] = y;
        ++count_;
    }
    void flush()
    {
        if (count_ == 0) return;
        int64_t left = xs_[0], top = ys_[0], right = xs_[0], bottom = ys_[0];
        for (int n = 1; n < count_; ++n) {
            left = std::min<int64_t>(left, xs_[n]);
            right = std::max<int64_t>(right, xs_[n]);
            top = std::min<int64_t>(top, ys_[n]);
            bottom = std::max<int64_t>(bottom, ys_[n]);
        }
        const int columns = static_cast<int>(right - left) + side_x_;
        const int rows = static_cast<int>(bottom - top) + side_y_;
        const int words = (columns + 63) / 64;
        for (int r = 0; r < rows; ++r)
            for (int w = 0; w < words; ++w) bits_[r][w] = 0;
        for (int n = 0; n < count_;) {
            // A run of corners on one row at neighbouring columns, or in one
            // column at neighbouring rows, is stamped as one shape widened
            // (or lengthened) by the run.
            int end = n + 1;
            int64_t low = xs_[n], high = xs_[n];
            // (Runs stop at kChunk corners: a widened row fits 128 bits.)
            while (end < count_ && end - n < kChunk && ys_[end] == ys_[n] &&
                   (xs_[end] == high + 1 || xs_[end] == low - 1)) {
                low = std::min<int64_t>(low, xs_[end]);
                high = std::max<int64_t>(high, xs_[end]);
                ++end;
            }
            if (end - n > 1) {
                across(static_cast<int>(low - left), static_cast<int>(ys_[n] - top), static_cast<int>(high - low) + 1);
                n = end;
                continue;
            }
            low = high = ys_[n];
            while (end < count_ && end - n < kChunk && xs_[end] == xs_[n] &&
                   (ys_[end] == high + 1 || ys_[end] == low - 1)) {
                low = std::min<int64_t>(low, ys_[end]);
                high = std::max<int64_t>(high, ys_[end]);
                ++end;
            }
            down(static_cast<int>(xs_[n] - left), static_cast<int>(low - top), static_cast<int>(high - low) + 1);
            n = end;
        }
        lay(left, top, columns, rows);
        count_ = 0;
    }

private:
    // Bits `wide` (up to 128) placed from column dx of row r on.
    void place(int r, int dx, unsigned __int128 wide)
    {
        const int word = dx >> 6, shift = dx & 63;
        const uint64_t low = static_cast<uint64_t>(wide), high = static_cast<uint64_t>(wide >> 64);
        uint64_t* row = bits_[r] + word;
        row[0] |= low << shift;
        row[1] |= shift ? (low >> (64 - shift)) | (high << shift) : high;
        row[2] |= shift ? high >> (64 - shift) : 0;
    }
    // The shape at columns dx .. dx + length - 1 of row dy: each of its rows
    // or-ed with itself shifted by 1 .. length - 1 (doubling the reach each time).
    void across(int dx, int dy, int length)
    {
        for (int k = 0; k < side_y_; ++k) {
            unsigned __int128 wide = rows_[k];
            if (!wide) continue;
            int reach = 1;   // shifts 0 .. reach - 1 are in
            for (; reach * 2 <= length; reach *= 2) wide |= wide << reach;
            if (reach < length) wide |= wide << (length - reach);
            place(dy + k, dx, wide);
        }
    }
    // The shape at rows dy .. dy + length - 1 of column dx: row r takes the
    // shape rows r - length + 1 .. r.
    void down(int dx, int dy, int length)
    {
        uint32_t tall[kPenSide + kChunk] = {};
        for (int k = 0; k < side_y_; ++k) tall[k] = rows_[k];
        const int rows = side_y_ + length - 1;
        int reach = 1;
        auto lengthen = [&](int by) {
            for (int r = rows - 1; r >= by; --r) tall[r] |= tall[r - by];
        };
        for (; reach * 2 <= length; reach *= 2) lengthen(reach);
        if (reach < length) lengthen(length - reach);
        for (int r = 0; r < rows; ++r)
            if (tall[r]) place(dy + r, dx, tall[r]);
    }

    // Stamped bits over 255 become 0, the rest of the work stays.
    void lay(int64_t left, int64_t top, int columns, int rows)
    {
        const int64_t width = SurfaceWidth(work_), height = SurfaceHeight(work_);
        const int c_from = static_cast<int>(std::clamp<int64_t>(-left, 0, columns));
        const int c_to = static_cast<int>(std::clamp<int64_t>(width - left, 0, columns));
        for (int r = 0; r < rows; ++r) {
            const int64_t y = top + r;
            if (y < 0 || y >= height || c_from >= c_to) continue;
            // Bit c of the row is image column left + c.
            BYTE* line = SurfaceRow(work_, static_cast<int32_t>(y)) + (left + c_from);
            const uint64_t* bits = bits_[r];
            int c = c_from;
            auto at = [&](int i) { return line + (i - c_from); };
            auto one = [&](int i) {
                if (((bits[i >> 6] >> (i & 63)) & 1) && *at(i) == 255) *at(i) = 0;
            };
            for (; c < c_to && (c & 7); ++c) one(c);
#if defined(__SSE2__)
            // Sixteen columns a step: each bit spread to its byte (0xFF where
            // set), and-ed with the bytes at 255.
            const __m128i select = _mm_set1_epi64x(static_cast<int64_t>(0x8040201008040201ull));
            const __m128i all = _mm_set1_epi8(static_cast<char>(0xFF));
            for (; c + 16 <= c_to; c += 16) {
                // (From two words when the sixteen start in a word's last byte.)
                const int shift = c & 63;
                const uint64_t word = bits[c >> 6] >> shift | (shift > 48 ? bits[(c >> 6) + 1] << (64 - shift) : 0);
                const uint32_t sixteen = static_cast<uint32_t>(word & 0xFFFF);
                if (!sixteen) continue;
                const __m128i spread =
                    _mm_set_epi64x(static_cast<int64_t>((sixteen >> 8) * 0x0101010101010101ull),
                                   static_cast<int64_t>((sixteen & 0xFF) * 0x0101010101010101ull));
                const __m128i covered = _mm_cmpeq_epi8(_mm_and_si128(spread, select), select);
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at(c)));
                const __m128i clear = _mm_and_si128(covered, _mm_cmpeq_epi8(v, all));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(at(c)), _mm_andnot_si128(clear, v));
            }
#endif
            for (; c + 8 <= c_to; c += 8) {
                const uint64_t covered = kByteOfBit.v[(bits[c >> 6] >> (c & 63)) & 0xFF];
                if (!covered) continue;
                uint64_t eight;
                std::memcpy(&eight, at(c), 8);
                eight &= ~(covered & bytes_at_255(eight));
                std::memcpy(at(c), &eight, 8);
            }
            for (; c < c_to; ++c) one(c);
        }
    }

    DibSurface* work_;
    int side_x_ = 0, side_y_ = 0;
    uint32_t rows_[kPenSide] = {};
    int count_ = 0;
    int32_t xs_[kChunk], ys_[kChunk];
    uint64_t bits_[kChunkSide][kChunkWords + 2];   // two words over for `place`
};

}  // namespace

void StampPenShapeWalk(const DibSurface* pen, DibSurface* work, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    if (!SurfaceReady(pen) || !SurfaceReady(work)) return;
    ShapeUnion shapes(pen, work);
    WalkCorners(work, kPenSide, x0, y0, x1, y1, [&](int32_t x, int32_t y) { shapes.add(x, y); });
    shapes.flush();
}

uint8_t MixShapePixel(const Engine* e, const LayerRecord* layer, const LockedLookup& lookup, const ShapeMix& mix,
                      int32_t x, int32_t y, bool masked)
{
    const RGBQUAD* colours = SurfaceColours(layer->image);
    const int32_t width = SurfaceWidth(e->source), height = SurfaceHeight(e->source);
    const RGBQUAD& centre = colours[SurfaceRow(e->source, y)[x]];
    int64_t red = 100 * int64_t(centre.rgbRed), green = 100 * int64_t(centre.rgbGreen);
    int64_t blue = 100 * int64_t(centre.rgbBlue), weight = 100;
    const int32_t side[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
    for (const auto& p : side) {
        if (p[0] < 0 || p[1] < 0 || p[0] >= width || p[1] >= height) continue;
        if (masked && SurfaceRow(layer->mask, p[1])[p[0]] == 0) continue;
        const RGBQUAD& c = colours[SurfaceRow(e->source, p[1])[p[0]]];
        red += int64_t(mix.neighbour) * c.rgbRed;
        green += int64_t(mix.neighbour) * c.rgbGreen;
        blue += int64_t(mix.neighbour) * c.rgbBlue;
        weight += mix.neighbour;
    }
    const int64_t m = std::clamp<int64_t>(
        int64_t(mix.strength) + ((int64_t(kGrain[y & 7][x & 7]) * mix.grain) >> 6) - mix.grain / 2, 0, 100);
    auto channel = [&](int64_t sum, int ink) {
        return static_cast<int>(std::clamp<int64_t>((sum * (100 - m) + ink * m * weight) / (weight * 100), 0, 255));
    };
    return lookup(channel(red, e->ink_red), channel(green, e->ink_green), channel(blue, e->ink_blue), x, y);
}

namespace {

// ComposePaintOnce's rows with sums of type Int: int32_t when the weights
// keep every product small (never negative), else int64_t as MixShapePixel.
template <typename Int>
void paint_once_rows(Engine* e, ImageDocument* d, LayerRecord* layer, const ShapeMix& mix, int64_t left, int64_t top,
                     int64_t right, int64_t bottom, bool masked)
{
    const RGBQUAD* colours = SurfaceColours(layer->image);
    const int64_t width = SurfaceWidth(layer->image), height = SurfaceHeight(layer->image);
    const Int n = static_cast<Int>(mix.neighbour);
    const Int ink[3] = {e->ink_red, e->ink_green, e->ink_blue};
    // With small sums the division by weight x 100 is a multiplication by
    // its reciprocal rounded up, 2^42 / divisor: exact while sum x divisor
    // stays under 2^42 (sums under 2^25, divisors under 2^16).
    constexpr bool kSmall = sizeof(Int) == 4;
    uint64_t reciprocal[5] = {};
    if (kSmall)
        for (int k = 0; k < 5; ++k) {
            const uint64_t divisor = uint64_t(100 + k * int64_t(mix.neighbour)) * 100;
            reciprocal[k] = ((uint64_t(1) << 42) + divisor - 1) / divisor;
        }
    const LockedLookup lookup(d);
    for (int64_t y = top; y < bottom; ++y) {
        const int32_t row = static_cast<int32_t>(y);
        BYTE* coverage = SurfaceRow(d->work, row);
        const BYTE* mask = SurfaceRow(layer->mask, row);
        BYTE* target = SurfaceRow(layer->image, row);
        const BYTE* source = SurfaceRow(e->source, row);
        const BYTE* up = y > 0 ? SurfaceRow(e->source, row - 1) : nullptr;
        const BYTE* down = y + 1 < height ? SurfaceRow(e->source, row + 1) : nullptr;
        const BYTE* mask_up = y > 0 ? SurfaceRow(layer->mask, row - 1) : nullptr;
        const BYTE* mask_down = y + 1 < height ? SurfaceRow(layer->mask, row + 1) : nullptr;
        // The ink share of the row's eight grain columns.
        Int share[8];
        for (int k = 0; k < 8; ++k)
            share[k] = static_cast<Int>(std::clamp<int64_t>(
                int64_t(mix.strength) + ((int64_t(kGrain[y & 7][k]) * mix.grain) >> 6) - mix.grain / 2, 0, 100));
        int64_t x = left;
        while (x < right) {
            // Nothing stamped and unpainted among eight: 0 bytes are what is left to paint.
            if (x + 8 <= right) {
                uint64_t eight;
                std::memcpy(&eight, coverage + x, 8);
                if (((eight - 0x0101010101010101ull) & ~eight & 0x8080808080808080ull) == 0) {
                    x += 8;
                    continue;
                }
            }
            const int64_t end = std::min(x + 8, right);
            for (; x < end; ++x) {
                if (coverage[x] != 0 || (masked && mask[x] == 0)) continue;
                const RGBQUAD& centre = colours[source[x]];
                Int sum[3] = {Int(100) * centre.rgbRed, Int(100) * centre.rgbGreen, Int(100) * centre.rgbBlue};
                Int weight = 100;
                int neighbours = 0;
                auto add = [&](BYTE index) {
                    const RGBQUAD& c = colours[index];
                    sum[0] += n * c.rgbRed;
                    sum[1] += n * c.rgbGreen;
                    sum[2] += n * c.rgbBlue;
                    weight += n;
                    ++neighbours;
                };
                if (x > 0 && (!masked || mask[x - 1] != 0)) add(source[x - 1]);
                if (x + 1 < width && (!masked || mask[x + 1] != 0)) add(source[x + 1]);
                if (up && (!masked || mask_up[x] != 0)) add(up[x]);
                if (down && (!masked || mask_down[x] != 0)) add(down[x]);
                const Int m = share[x & 7];
                int out[3];
                for (int k = 0; k < 3; ++k) {
                    const Int a = sum[k] * (100 - m) + ink[k] * m * weight;
                    const Int v = kSmall ? static_cast<Int>((uint64_t(a) * reciprocal[neighbours]) >> 42)
                                         : a / (weight * 100);
                    out[k] = v < 0 ? 0 : v > 255 ? 255 : static_cast<int>(v);
                }
                target[x] = lookup(out[0], out[1], out[2], static_cast<int32_t>(x), row);
                coverage[x] = 1;
            }
        }
    }
}

// The unmasked paint-once mix a chunk of a row at a time: the source rows
// as the red, green and blue of their colours (0 outside the image, which
// leaves missing neighbours out of the sums), the mix and the dithered
// table cell of every column computed at once, then each stamped, unpainted
// pixel takes its cell's index.
constexpr int kRowChunk = 256;

struct PlaneRow {
    uint8_t c[3][kRowChunk + 2];   // red, green, blue of columns first - 1 .. first + kRowChunk
};

// One stretch of a row for the row mix: pixels whose neighbours are all
// there, or all but the same ones (the weight is the same for all).
struct RowMixRow {
    const uint8_t* up[3];     // [i]: above pixel i
    const uint8_t* here[3];   // [i + 1]: pixel i; [i], [i + 2]: its sides
    const uint8_t* down[3];   // [i]: below pixel i
    int32_t count;
    int32_t n;
    int32_t ink_weight[3];    // ink x (100 + n x neighbours)
    uint32_t reciprocal;      // 2^42 / (weight x 100), rounded up
    const int32_t* share;     // the ink share of each pixel, grain applied
    const int32_t* dither;    // the ordered dither of each pixel
};

[[gnu::always_inline]] inline void mix_row_cells(const RowMixRow& r, uint16_t* __restrict cells)
{
    const int32_t* __restrict share = r.share;
    const int32_t* __restrict dither = r.dither;
    const int32_t n = r.n;
    const uint32_t reciprocal = r.reciprocal;
    auto clamp = [](int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
    for (int32_t i = 0; i < r.count; ++i) {
        const int32_t m = share[i];
        auto channel = [&](int k) {
            const uint8_t* __restrict h = r.here[k];
            const int32_t sum = 100 * h[i + 1] + n * (h[i] + h[i + 2] + r.up[k][i] + r.down[k][i]);
            const uint32_t a = static_cast<uint32_t>(sum * (100 - m) + r.ink_weight[k] * m);
            const int32_t v = static_cast<int32_t>((uint64_t(a) * reciprocal) >> 42);
            return v > 255 ? 255 : v;
        };
        const int32_t red = channel(0), green = channel(1), blue = channel(2);
        const int32_t t = dither[i];
        const int32_t rr = clamp(red + t), gg = clamp((t + (green >> 7) + 2 * green) >> 1), bb = clamp(blue + t);
        cells[i] = static_cast<uint16_t>((rr >> 3) * 2048 + (gg >> 2) * 32 + (bb >> 3));
    }
}

void mix_row_cells_portable(const RowMixRow& r, uint16_t* cells)
{
    mix_row_cells(r, cells);
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void mix_row_cells_avx2(const RowMixRow& r, uint16_t* cells)
{
    mix_row_cells(r, cells);
}
// The same in 512-bit vectors, where the 64-bit products need no shuffles
// (each compiler has its own way to ask for vectors that wide).
#if defined(__clang__)
#define QL_WIDEST_TARGET target("avx512f,avx512bw,avx512vl,avx512dq"), min_vector_width(512)
#else
#define QL_WIDEST_TARGET target("avx512f,avx512bw,avx512vl,avx512dq,prefer-vector-width=512")
#endif
__attribute__((QL_WIDEST_TARGET)) void mix_row_cells_avx512(const RowMixRow& r, uint16_t* cells)
{
    mix_row_cells(r, cells);
}
#undef QL_WIDEST_TARGET
#endif

// The unmasked rows of ComposePaintOnce with weights of 0..100, as
// paint_once_rows<int32_t> paints them.
void paint_once_row_mix(Engine* e, ImageDocument* d, LayerRecord* layer, const ShapeMix& mix, const uint8_t* table,
                        int64_t left, int64_t top, int64_t right, int64_t bottom, RowMix rows_by)
{
    // What each call's rows share, kept from call to call (the pens run on
    // the user-interface thread; each thread has its own): the colour
    // table's red, green and blue, and the ink share (grain applied) by row
    // y & 7 and the ordered dither by row y & 3, column k at k + (x & 7) for
    // the chunk starting at x.
    constexpr int kPattern = kRowChunk + 8;
    struct Kept {
        RGBQUAD colours[256] = {};
        uint8_t planes_of[3][256] = {};
        bool have_colours = false;
        int32_t strength = 0, grain = 0;
        bool have_share = false;
        int32_t share[8][kPattern] = {}, dither[4][kPattern] = {};
        std::vector<int32_t> painted;
        Kept()
        {
            for (int phase = 0; phase < 4; ++phase) {
                for (int k = 0; k < 8; ++k) dither[phase][k] = ordered_dither_4x4[phase * 4 + (k & 3)];
                repeat(dither[phase]);
            }
        }
        static void repeat(int32_t* p)
        {
            for (int have = 8; have < kPattern; have *= 2)
                std::memcpy(p + have, p, sizeof(int32_t) * std::min(have, kPattern - have));
        }
    };
    thread_local Kept kept;
    const RGBQUAD* colours = SurfaceColours(layer->image);
    if (!kept.have_colours || std::memcmp(kept.colours, colours, sizeof kept.colours) != 0) {
        std::memcpy(kept.colours, colours, sizeof kept.colours);
        for (int i = 0; i < 256; ++i) {
            kept.planes_of[0][i] = colours[i].rgbRed;
            kept.planes_of[1][i] = colours[i].rgbGreen;
            kept.planes_of[2][i] = colours[i].rgbBlue;
        }
        kept.have_colours = true;
    }
    if (!kept.have_share || kept.strength != mix.strength || kept.grain != mix.grain) {
        for (int phase = 0; phase < 8; ++phase) {
            for (int k = 0; k < 8; ++k)
                kept.share[phase][k] = static_cast<int32_t>(std::clamp<int64_t>(
                    int64_t(mix.strength) + ((int64_t(kGrain[phase][k]) * mix.grain) >> 6) - mix.grain / 2, 0, 100));
            Kept::repeat(kept.share[phase]);
        }
        kept.strength = mix.strength;
        kept.grain = mix.grain;
        kept.have_share = true;
    }
    const uint8_t(&planes_of)[3][256] = kept.planes_of;
    const int32_t(&share)[8][kPattern] = kept.share;
    const int32_t(&dither)[4][kPattern] = kept.dither;
    const int32_t width = SurfaceWidth(layer->image), height = SurfaceHeight(layer->image);
    // By the number of neighbours a pixel has (0 to 4).
    uint32_t reciprocal_of[5];
    for (int neighbours = 0; neighbours < 5; ++neighbours) {
        const uint64_t divisor = uint64_t(100 + neighbours * int64_t(mix.neighbour)) * 100;
        reciprocal_of[neighbours] = static_cast<uint32_t>(((uint64_t(1) << 42) + divisor - 1) / divisor);
    }
    const int32_t ink[3] = {e->ink_red, e->ink_green, e->ink_blue};
    static const PlaneRow kNothing{};
    PlaneRow rows[3];
    int64_t held[3] = {-1, -1, -1};   // the image row each slot holds
    uint16_t cells[kRowChunk];
    // Per row of the box, the chunk's columns lo .. hi - 1 from its first to
    // its last pixel left to paint (lo == hi: none).
    std::vector<int32_t>& painted = kept.painted;
    painted.resize(2 * static_cast<size_t>(bottom - top));
    for (int64_t first = left; first < right; first += kRowChunk) {
        const int32_t count = static_cast<int32_t>(std::min<int64_t>(kRowChunk, right - first));
        for (int64_t y = top; y < bottom; ++y) {
            const BYTE* coverage = SurfaceRow(d->work, static_cast<int32_t>(y)) + first;
            int32_t* span = painted.data() + 2 * (y - top);
            span[0] = span[1] = 0;
            const void* zero = std::memchr(coverage, 0, static_cast<size_t>(count));
            if (!zero) continue;
            span[0] = static_cast<int32_t>(static_cast<const BYTE*>(zero) - coverage);
            span[1] = static_cast<int32_t>(static_cast<const BYTE*>(memrchr(coverage, 0, static_cast<size_t>(count))) -
                                           coverage) + 1;
        }
        held[0] = held[1] = held[2] = -1;
        // Of columns first - 1 .. first + count of image row y, those the
        // painted pixels of rows y - 1 .. y + 1 read (the rest is left as it was).
        auto planes = [&](int64_t y) -> const PlaneRow& {
            if (y < 0 || y >= height) return kNothing;
            PlaneRow& slot = rows[y % 3];
            if (held[y % 3] == y) return slot;
            held[y % 3] = y;
            int32_t a = count + 2, b = 0;
            for (int64_t near = std::max(y - 1, top); near <= std::min(y + 1, bottom - 1); ++near) {
                const int32_t* span = painted.data() + 2 * (near - top);
                if (span[0] == span[1]) continue;
                a = std::min(a, span[0]);
                b = std::max(b, span[1] + 2);
            }
            const BYTE* source = SurfaceRow(e->source, static_cast<int32_t>(y)) + (first - 1);
            const int32_t from = std::max(a, first == 0 ? 1 : 0);
            const int32_t to = std::min(b, static_cast<int32_t>(std::min<int64_t>(count + 2, width - first + 1)));
            for (int k = 0; k < 3; ++k) {
                for (int32_t i = a; i < std::min(from, b); ++i) slot.c[k][i] = 0;
                for (int32_t i = std::max(to, a); i < b; ++i) slot.c[k][i] = 0;
            }
            if (from < to) {
                uint8_t* const out[3] = {slot.c[0] + from, slot.c[1] + from, slot.c[2] + from};
                qlrules::SplitRow(source + from, to - from, planes_of, out);
            }
            return slot;
        };
        for (int64_t y = top; y < bottom; ++y) {
            const int32_t row = static_cast<int32_t>(y);
            BYTE* coverage = SurfaceRow(d->work, row) + first;
            const int32_t lo = painted[2 * size_t(y - top)], hi = painted[2 * size_t(y - top) + 1];
            if (lo == hi) continue;
            const PlaneRow& up = planes(y - 1);
            const PlaneRow& here = planes(y);
            const PlaneRow& down = planes(y + 1);
            const int inside = 2 + (y > 0) + (y + 1 < height);
            // A one-column image has both side neighbours missing at once.
            const int at_edge = inside - 1 - (width == 1);
            // Chunk columns from..to - 1 with `neighbours` neighbours each.
            auto stretch = [&](int32_t from, int32_t to, int neighbours) {
                if (from >= to) return;
                RowMixRow r{};
                for (int k = 0; k < 3; ++k) {
                    r.up[k] = up.c[k] + from + 1;
                    r.here[k] = here.c[k] + from;
                    r.down[k] = down.c[k] + from + 1;
                    r.ink_weight[k] = ink[k] * (100 + neighbours * mix.neighbour);
                }
                r.count = to - from;
                r.n = mix.neighbour;
                r.reciprocal = reciprocal_of[neighbours];
                r.share = share[y & 7] + (first & 7) + from;
                r.dither = dither[y & 3] + (first & 7) + from;
#if defined(__x86_64__)
                if (rows_by == RowMix::Widest)
                    mix_row_cells_avx512(r, cells + (from - lo));
                else if (rows_by == RowMix::Wide)
                    mix_row_cells_avx2(r, cells + (from - lo));
                else
#endif
                    mix_row_cells_portable(r, cells + (from - lo));
            };
            // The image's first and last columns lack a side neighbour.
            int32_t body_from = lo, body_to = hi;
            if (first == 0 && lo == 0) {
                stretch(0, 1, at_edge);
                body_from = 1;
            }
            const int64_t last = int64_t(width) - 1 - first;
            if (last >= body_from && last < hi) {
                stretch(static_cast<int32_t>(last), static_cast<int32_t>(last) + 1, at_edge);
                body_to = static_cast<int32_t>(last);
            }
            stretch(body_from, body_to, inside);
            BYTE* target = SurfaceRow(layer->image, row) + first;
            const uint16_t* cell = cells - lo;
            int32_t i = lo;
            // Eight unpainted pixels at once (the usual case inside a stroke):
            // eight lookups, one store of the pixels and one of the coverage.
            for (; i + 8 <= hi; i += 8) {
                uint64_t eight;
                std::memcpy(&eight, coverage + i, 8);
                if (eight != 0) break;
                uint64_t out = 0;
                for (int k = 0; k < 8; ++k) out |= uint64_t(table[cell[i + k]]) << (8 * k);
                std::memcpy(target + i, &out, 8);
                eight = 0x0101010101010101ull;
                std::memcpy(coverage + i, &eight, 8);
            }
            for (; i < hi; ++i) {
                if (coverage[i] != 0) continue;
                target[i] = table[cell[i]];
                coverage[i] = 1;
            }
        }
    }
}

}  // namespace

bool HaveWideRowMix()
{
    return qlrules::CpuHasAvx2();
}

bool HaveWidestRowMix()
{
    return qlrules::CpuHasAvx512BwVlDq();
}

void ComposePaintOnce(Engine* e, ImageDocument* d, const ShapeMix& mix, const BoxRect& box, bool masked, RowMix rows)
{
    LayerRecord* layer = DocumentCurrentLayerReady(d);
    if (!layer || !SurfaceReady(layer->mask) || !SurfaceSameSize(layer->mask, layer->image) ||
        !SurfaceSameSize(d->work, layer->image) || !e->source || !SurfaceSameSize(e->source, layer->image))
        return;
    const int64_t width = SurfaceWidth(layer->image), height = SurfaceHeight(layer->image);
    const int64_t left = std::max<int64_t>(box.x, 0), top = std::max<int64_t>(box.y, 0);
    const int64_t right = std::min<int64_t>(int64_t(box.x) + box.width, width);
    const int64_t bottom = std::min<int64_t>(int64_t(box.y) + box.height, height);
    if (left >= right || top >= bottom) return;
    // Weights of 0..100 keep sums under 500 x 255 and products under 2^25.
    const bool small = mix.neighbour >= 0 && mix.neighbour <= 100;
    if (small && !masked) {
        const LockedLookup lookup(d);
        if (const uint8_t* table = lookup.Cells()) {
            // The widest vectors asked for that the processor runs.
            RowMix by = RowMix::Portable;
            if ((rows == RowMix::Best || rows == RowMix::Widest) && HaveWidestRowMix())
                by = RowMix::Widest;
            else if ((rows == RowMix::Best || rows == RowMix::Wide) && HaveWideRowMix())
                by = RowMix::Wide;
            paint_once_row_mix(e, d, layer, mix, table, left, top, right, bottom, by);
            return;
        }
    }
    if (small)
        paint_once_rows<int32_t>(e, d, layer, mix, left, top, right, bottom, masked);
    else
        paint_once_rows<int64_t>(e, d, layer, mix, left, top, right, bottom, masked);
}

void ShapePress(Engine* e, ImageDocument* d, const ShapeMix& mix, bool masked)
{
    d->anchor_x = d->point_x;
    d->anchor_y = d->point_y;
    if (d->flags & DOC_MASK_VIEW) return;
    // The preview lives in the composite, which an all-layers stroke reads.
    if (d->flags & DOC_ALL_LAYERS) PenRepaintAround(d);
    if (!can_stamp(d) || !PrepareStep(e, d, true)) return;
    _LumoFillDIB(d->work->header, d->work->bits, 255);
    const int32_t x = d->point_x, y = d->point_y;
    walk(e, d, mix, fit(int64_t(x) - kPenReach), fit(int64_t(y) - kPenReach), fit(int64_t(x) - kPenReach),
         fit(int64_t(y) - kPenReach), masked || (d->flags & DOC_MASK_ON));
    step_done(d, around(x, y, x, y));
}

void ShapeDrag(Engine* e, ImageDocument* d, const ShapeMix& mix, bool masked)
{
    if (d->flags & DOC_MASK_VIEW) return;
    if (d->point_x == d->prev_x && d->point_y == d->prev_y) return;
    if (!can_stamp(d) || !PrepareStep(e, d, false)) return;
    walk(e, d, mix, fit(int64_t(d->prev_x) - kPenReach), fit(int64_t(d->prev_y) - kPenReach),
         fit(int64_t(d->point_x) - kPenReach), fit(int64_t(d->point_y) - kPenReach),
         masked || (d->flags & DOC_MASK_ON));
    step_done(d, around(d->prev_x, d->prev_y, d->point_x, d->point_y));
}

void ShapeHover(ImageDocument* d)
{
    if (d->flags & DOC_MASK_VIEW) return;
    if (d->point_x == d->prev_x && d->point_y == d->prev_y) return;
    PenRepaintAround(d);
    DibSurface* composite = d->composite;
    if (!can_stamp(d) || !SurfaceReady(composite)) return;
    const int32_t x = fit(int64_t(d->point_x) - kPenReach), y = fit(int64_t(d->point_y) - kPenReach);
    _LumoTransparentDIBBitsExColor(composite->header, composite->bits, x, y, kPenSide, kPenSide, d->brush->header,
                                   d->brush->bits, 0, 0, 255, d->primary & 0xFF, 8);
    d->dirty = around(d->point_x, d->point_y, d->point_x, d->point_y);
    RenderViewDirtyRect(d);
}

}  // namespace nib
