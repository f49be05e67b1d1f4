// The stroke engine's fast paths against the plain per-corner and
// per-pixel forms they replace, on random surfaces, shapes, kernels and
// walks: the bit-union stamp of the pen shape, the gathered kernel rows,
// the paint-once compose and the coverage compose must leave every byte as
// the plain forms do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "core/doc/document.h"
#include "core/doc/layers.h"
#include "nib_engine.h"
#include "shape_engine.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Packs the surface into exactly width * height bytes, row 0 first, whatever distance lies between
// its rows in memory. Two surfaces of one size can then be compared with a plain vector equality.
Bytes pixels_of(const DibSurface* s)
{
    Bytes out;
    for (int32_t y = 0; y < SurfaceHeight(s); ++y) {
        const BYTE* row = SurfaceRow(s, y);
        out.insert(out.end(), row, row + SurfaceWidth(s));
    }
    return out;
}

// The inverse of pixels_of, in the same row order. The index is not checked, so the input must
// hold at least width * height bytes.
void set_pixels(DibSurface* s, const Bytes& in)
{
    size_t i = 0;
    for (int32_t y = 0; y < SurfaceHeight(s); ++y) {
        BYTE* row = SurfaceRow(s, y);
        for (int32_t x = 0; x < SurfaceWidth(s); ++x) row[x] = in[i++];
    }
}

// Work values as strokes leave them (untouched, stamped, painted, partial
// coverage) with long untouched and full stretches.
Bytes random_work(std::mt19937& rng, int64_t count)
{
    Bytes out(count);
    std::uniform_int_distribution<int> pick(0, 9), any(0, 255);
    for (auto& v : out) {
        const int k = pick(rng);
        // Half the bytes become 255, a fifth 0 and a tenth 1; the remaining fifth is drawn from
        // the whole range and may hit those values again.
        v = k < 5 ? 255 : k < 7 ? 0 : k < 8 ? 1 : static_cast<uint8_t>(any(rng));
    }
    return out;
}

// Both ends belong to the walk, so equal ends still give one corner. Either end may lie off the
// surface.
struct Walk {
    int32_t x0, y0, x1, y1;
};

// Short and long walks in every direction, some starting or ending far
// outside the surface, some in long shallow rows.
std::vector<Walk> random_walks(std::mt19937& rng, int32_t width, int32_t height)
{
    // On a surface 130 wide, width - 33 is 97, and the walk divided by 9 drops 97 / 9 = 10 rows on
    // its way. On surfaces narrower than 33 the value is negative, and these walks run off to the
    // left instead.
    std::vector<Walk> walks = {{-40, -40, width + 40, height + 40},
                               {-20, height / 2, width + 300, height / 2},
                               {width / 2, -300, width / 2, height + 5},
                               {3, 3, 3, 3},
                               {width - 1, height - 1, -500, height - 2},
                               // Long and shallow rows of corners wholly inside the columns.
                               {0, height / 3, width - 33, height / 3},
                               {0, 0, width - 33, (width - 33) / 9},
                               {width - 33, height - 1, 0, height - 1 - (width - 33) / 12},
                               {5, -3, width - 40, -3 + (width - 45) / 20}};
    std::uniform_int_distribution<int32_t> x(-60, width + 60), y(-60, height + 60), step(-70, 70);
    for (int n = 0; n < 12; ++n) {
        const int32_t x0 = x(rng), y0 = y(rng);
        // A short walk: up to 70 columns but at most 70 / 4 = 17 rows from its start. Braced
        // initialisers are evaluated left to right, so the order of the random draws is fixed and
        // a seed repeats the same walks.
        walks.push_back({x0, y0, x0 + step(rng), y0 + step(rng) / 4});
        walks.push_back({x0, y0, x(rng), y(rng)});
    }
    return walks;
}

struct Size {
    int32_t width, height;
};
// The first three sizes are smaller both ways than every pen shape tried below, so a stamp can be
// cut on opposite sides at once. The 301 and 520 widths leave room for long rows.
const Size kSizes[] = {{1, 1}, {1, 9}, {7, 5}, {33, 31}, {61, 47}, {130, 90}, {301, 67}, {520, 5}};

// The walk carries the minor axis's division from corner to corner; each
// corner must be where the division of its own step puts it:
// after k steps the minor axis has moved floor((2 minor k + major) / (2 major)).
TEST(StrokeFastPaths, WalkCornersAreWhereEachStepsDivisionPutsThem)
{
    // The ends of the int32 range make walks whose length no longer fits 32 bits.
    constexpr int32_t kBig = INT32_MAX, kSmall = INT32_MIN;
    std::vector<Walk> walks = {{0, 0, 0, 0},         {-31, 5, 90, 5},       {5, -31, 5, 90},
                               {0, 0, 77, 77},       {77, 0, 0, 77},        {3, 7, 100, 40},
                               {100, 40, 3, 7},      {kSmall, 9, kBig, 20}, {kBig, kBig, kSmall, kSmall},
                               {kSmall, 0, 50, 1},   {60, kBig, 61, kSmall}};
    std::mt19937 rng(13);
    std::uniform_int_distribution<int32_t> near(-200, 300), far(-3000000, 3000000);
    for (int n = 0; n < 200; ++n) walks.push_back({near(rng), near(rng), near(rng), near(rng)});
    for (int n = 0; n < 50; ++n) walks.push_back({far(rng), near(rng), far(rng), far(rng)});
    DibSurface* work = SurfaceNewSized(120, 90);
    ASSERT_TRUE(work);
    for (const Walk& w : walks) {
        SCOPED_TRACE(testing::Message() << "walk (" << w.x0 << ", " << w.y0 << ") to (" << w.x1 << ", " << w.y1
                                        << ")");
        std::vector<std::pair<int64_t, int64_t>> expected, got;
        // Widened before subtracting: from INT32_MIN to INT32_MAX the distance is 4294967295,
        // which would overflow int32.
        const int64_t dx = std::abs(int64_t(w.x1) - w.x0), dy = std::abs(int64_t(w.y1) - w.y0);
        // On an exact diagonal x counts as the major axis. Both axes would give the same corners
        // there, but the major one also decides which corners are near enough to be listed, so the
        // tie matters for the expected list.
        const bool x_major = dx >= dy;
        const int64_t major = std::max(dx, dy), minor = std::min(dx, dy);
        // From here on a is the coordinate along the major axis and b along the minor one, which
        // lets one loop serve all directions. They are swapped back to x and y only when a corner
        // is stored.
        const int64_t a0 = x_major ? w.x0 : w.y0, b0 = x_major ? w.y0 : w.x0;
        const int64_t a1 = x_major ? w.x1 : w.y1, b1 = x_major ? w.y1 : w.x1;
        const int64_t sa = a1 >= a0 ? 1 : -1, sb = b1 >= b0 ? 1 : -1;
        const int64_t extent = x_major ? SurfaceWidth(work) : SurfaceHeight(work);
        // Corners whose square can touch the surface, in walking order.
        for (int64_t i = 0; i < extent + nib::kPenSide - 1; ++i) {
            // A square at a reaches the surface for a from -(side - 1) to extent - 1, which is
            // extent + side - 1 values. With a side of 32 and an extent of 120 that would be -31
            // to 119, or 151 values. A walk towards lower coordinates takes them from the far end.
            // Only the major axis is limited this way, and looping over the surface instead of the
            // walk keeps walks of billions of steps cheap.
            const int64_t a = sa > 0 ? -(nib::kPenSide - 1) + i : extent - 1 - i;
            const int64_t k = (a - a0) * sa;
            // k is the step number counted from the start of the walk; values outside 0 to major
            // lie before its start or past its end.
            if (k < 0 || k > major) continue;
            const int64_t moved =
                major == 0 ? 0 : static_cast<int64_t>((static_cast<__int128>(2 * minor) * k + major) / (2 * major));
            const int64_t b = b0 + sb * moved;
            if (b < INT32_MIN || b > INT32_MAX) continue;
            expected.emplace_back(x_major ? a : b, x_major ? b : a);
        }
        nib::WalkCorners(work, nib::kPenSide, w.x0, w.y0, w.x1, w.y1,
                         [&](int32_t x, int32_t y) { got.emplace_back(x, y); });
        // Comparing the lists whole checks the order and the number of corners as well as their
        // places.
        ASSERT_EQ(got, expected);
    }
    SurfaceDelete(work, 1);
}

TEST(StrokeFastPaths, ShapeUnionStampsAsEveryCornerWould)
{
    std::mt19937 rng(11);
    // Pen shapes of the side the pens use, and a smaller and a larger one.
    for (const Size pen_size : {Size{32, 32}, Size{20, 13}, Size{40, 36}}) {
        DibSurface* pen = SurfaceNewSized(pen_size.width, pen_size.height);
        ASSERT_TRUE(pen);
        for (const Size size : kSizes) {
            SCOPED_TRACE(testing::Message() << "pen " << pen_size.width << " x " << pen_size.height << ", surface "
                                            << size.width << " x " << size.height);
            std::uniform_int_distribution<int> ink(0, 2);
            Bytes shape(int64_t(pen_size.width) * pen_size.height);
            // A cell ends up 0 in five cases of nine, and otherwise 127 or 254 equally often, so
            // the shapes hold two different nonzero values beside the zeros.
            for (auto& v : shape) v = ink(rng) == 0 ? 0 : static_cast<uint8_t>(ink(rng) * 127);
            set_pixels(pen, shape);
            DibSurface* plain = SurfaceNewSized(size.width, size.height);
            DibSurface* fast = SurfaceNewSized(size.width, size.height);
            ASSERT_TRUE(plain && fast);
            for (const Walk& w : random_walks(rng, size.width, size.height)) {
                SCOPED_TRACE(testing::Message() << "walk (" << w.x0 << ", " << w.y0 << ") to (" << w.x1 << ", "
                                                << w.y1 << ")");
                // Both surfaces start each walk from the same random bytes, not from a blank, so
                // the stamps must also agree over pixels that already hold ink or partial
                // coverage.
                const Bytes before = random_work(rng, int64_t(size.width) * size.height);
                set_pixels(plain, before);
                set_pixels(fast, before);
                // The reference form: one stamp per corner. The walk is given kPenSide even when
                // the pen surface is 20 x 13 or 40 x 36.
                nib::WalkCorners(plain, nib::kPenSide, w.x0, w.y0, w.x1, w.y1,
                                 [&](int32_t x, int32_t y) { nib::StampPenShape(pen, plain, x, y); });
                nib::StampPenShapeWalk(pen, fast, w.x0, w.y0, w.x1, w.y1);
                ASSERT_EQ(pixels_of(fast), pixels_of(plain));
            }
            SurfaceDelete(plain, 1);
            SurfaceDelete(fast, 1);
        }
        SurfaceDelete(pen, 1);
    }
}

TEST(StrokeFastPaths, GatheredKernelRowsStampAsEveryCornerWould)
{
    std::mt19937 rng(12);
    for (const int side : {nib::kNib, nib::kWideNib}) {
        // Random kernels: nothing about their shape is assumed.
        std::vector<uint8_t> kernels(size_t(nib::kLevels) * side * side);
        std::uniform_int_distribution<int> any(0, 255);
        for (auto& v : kernels) v = static_cast<uint8_t>(any(rng));
        nib::Engine e;
        e.nib = side;
        e.kernels = kernels.data();
        for (const Size size : kSizes) {
            SCOPED_TRACE(testing::Message() << "nib " << side << ", surface " << size.width << " x " << size.height);
            DibSurface* plain = SurfaceNewSized(size.width, size.height);
            DibSurface* fast = SurfaceNewSized(size.width, size.height);
            ASSERT_TRUE(plain && fast);
            for (const Walk& w : random_walks(rng, size.width, size.height)) {
                SCOPED_TRACE(testing::Message() << "walk (" << w.x0 << ", " << w.y0 << ") to (" << w.x1 << ", "
                                                << w.y1 << ")");
                // Drawn once per walk, before either form runs, so both stamp with the same level.
                e.level = any(rng);
                const Bytes before = random_work(rng, int64_t(size.width) * size.height);
                set_pixels(plain, before);
                set_pixels(fast, before);
                nib::WalkCorners(plain, side, w.x0, w.y0, w.x1, w.y1,
                                 [&](int32_t x, int32_t y) { nib::StampKernelMin(&e, plain, x, y); });
                nib::StampKernelWalk(&e, fast, w.x0, w.y0, w.x1, w.y1);
                ASSERT_EQ(pixels_of(fast), pixels_of(plain));
            }
            SurfaceDelete(plain, 1);
            SurfaceDelete(fast, 1);
        }
        // Drops the borrowed pointer before the engine and then the vector go out of scope.
        e.kernels = nullptr;
    }
}

// A one-layer document with a random palette and its nearest-colour table
// (made once: the table takes a while), whose layer, undo copy, mask and
// work surface `refill` makes random again for every case.
struct RandomDocument {
    // Owned here and deleted by the destructor; layer points into it and stays null when the
    // document could not be made, which is how ready() reports that failure.
    ImageDocument* d = nullptr;
    LayerRecord* layer = nullptr;

    // The generator is taken by value, so two documents built from one generator get the same
    // palette. The tests depend on this to compare their pixel indexes.
    RandomDocument(std::mt19937 rng, int32_t width, int32_t height)
    {
        d = DocumentCreate();
        if (!d || !DocumentInitBlank(d, width, height)) return;
        layer = DocumentCurrentLayerReady(d);
        if (!layer || !SurfaceReady(layer->mask) || !SurfaceReady(layer->backup)) return;
        std::uniform_int_distribution<int> any(0, 255);
        RGBQUAD* colours = SurfaceColours(layer->image);
        for (int i = 0; i < 256; ++i) colours[i] = {BYTE(any(rng)), BYTE(any(rng)), BYTE(any(rng)), 0};
        SurfaceSyncPalette(layer->image);
        // The colours must be filled in before they are handed over and the table is built. refill
        // leaves the palette alone, so the table stays valid for every case.
        d->colour_task.SetPalette(colours);
        d->colour_task.table.Build();
    }
    ~RandomDocument() { DocumentDelete(d, 1); }
    bool ready() const { return layer && SurfaceReady(d->work); }
    // Also takes a copy of the generator: calling it on two documents of one size with the same
    // generator gives them equal bytes. Call it only once ready() holds, as it writes to the work
    // surface.
    void refill(std::mt19937 rng)
    {
        const int32_t width = SurfaceWidth(layer->image), height = SurfaceHeight(layer->image);
        std::uniform_int_distribution<int> any(0, 255), coin(0, 3);
        const int64_t count = int64_t(width) * height;
        Bytes image(count), mask(count);
        for (auto& v : image) v = static_cast<uint8_t>(any(rng));
        // About one pixel in four is protected.
        for (auto& v : mask) v = coin(rng) == 0 ? 0 : 255;
        set_pixels(layer->image, image);
        // The undo copy equals the layer at the start, as the tests use it as the engine's source
        // while the layer itself is being overwritten.
        set_pixels(layer->backup, image);
        set_pixels(layer->mask, mask);
        Bytes work = random_work(rng, count);
        // Long full-ink stretches beside the random coverage.
        for (int32_t y = 0; y < height; y += 3) std::memset(work.data() + int64_t(y) * width, 0, width);
        set_pixels(d->work, work);
    }
};

struct Box {
    int32_t x, y, width, height;
};

std::vector<Box> boxes_of(int32_t width, int32_t height)
{
    // The second box keeps 15 columns and 7 rows at most after clipping. On a surface 1 wide the
    // last box has width -5 and the one at column 3 lies outside, so empty boxes are covered too.
    return {{0, 0, width, height},
            {-10, -10, 25, 17},
            {width - 9, height - 4, 40, 40},
            {3, 1, 1, height},
            {5, 1, width - 6, 3}};   // wide ones start off the grain's period
}

// Masked rows are mixed pixel by pixel; unmasked ones a row at a time, by
// the portable and (where the processor runs them) the AVX2 and AVX-512 row mixes.
const std::pair<bool, nib::RowMix> kPaintPaths[] = {{true, nib::RowMix::Best},
                                                    {false, nib::RowMix::Portable},
                                                    {false, nib::RowMix::Wide},
                                                    {false, nib::RowMix::Widest}};

TEST(StrokeFastPaths, PaintOnceMixesAsThePlainPixelMix)
{
    std::mt19937 rng(13);
    // Some values go past 100, such as 180 and 250, so the row mixes must agree with the pixel mix
    // there as well.
    const nib::ShapeMix mixes[] = {{50, 80, 100}, {100, 0, 0}, {0, 100, 37}, {180, 100, 100}, {70, 250, 60}};
    for (const Size size : kSizes) {
        const std::mt19937 palette(rng());
        RandomDocument a(palette, size.width, size.height), b(palette, size.width, size.height);
        ASSERT_TRUE(a.ready() && b.ready());
        for (const nib::ShapeMix& mix : mixes) {
            for (const auto& [masked, rows] : kPaintPaths) {
                // A row mix the processor cannot run is skipped; the portable one and Best run
                // everywhere.
                if (rows == nib::RowMix::Wide && !nib::HaveWideRowMix()) continue;
                if (rows == nib::RowMix::Widest && !nib::HaveWidestRowMix()) continue;
                for (const Box& box : boxes_of(size.width, size.height)) {
                    SCOPED_TRACE(testing::Message()
                                 << size.width << " x " << size.height << ", row mix " << int(rows) << ", strength "
                                 << mix.strength
                                 << ", neighbour " << mix.neighbour << ", grain " << mix.grain << ", masked "
                                 << masked << ", box (" << box.x << ", " << box.y << ", " << box.width << ", "
                                 << box.height << ")");
                    const std::mt19937 pixels(rng());
                    a.refill(pixels);
                    b.refill(pixels);
                    nib::Engine ea, eb;
                    // Each engine reads the undo copy of its own document. Those copies hold equal
                    // bytes after the refills, so the two forms have the same input without
                    // sharing a surface.
                    for (auto [e, doc] : {std::pair{&ea, &a}, std::pair{&eb, &b}}) {
                        e->source = doc->layer->backup;
                        e->ink_red = 200;
                        e->ink_green = 30;
                        e->ink_blue = 90;
                    }
                    nib::ComposePaintOnce(&ea, a.d, mix, {box.x, box.y, box.width, box.height}, masked, rows);
                    {
                        // The lookup is held only for the reference loop; the block ends before
                        // the surfaces are compared.
                        const nib::LockedLookup lookup(b.d);
                        for (int32_t y = std::max(box.y, 0); y < std::min(box.y + box.height, size.height); ++y)
                            for (int32_t x = std::max(box.x, 0); x < std::min(box.x + box.width, size.width); ++x) {
                                BYTE& c = SurfaceRow(b.d->work, y)[x];
                                // Only a work value of 0 takes paint, and it is then set to 1, so
                                // a later pass over the pixel leaves it alone. A protected pixel
                                // is skipped before that and keeps its 0.
                                if (c != 0 || (masked && SurfaceRow(b.layer->mask, y)[x] == 0)) continue;
                                SurfaceRow(b.layer->image, y)[x] =
                                    nib::MixShapePixel(&eb, b.layer, lookup, mix, x, y, masked);
                                c = 1;
                            }
                    }
                    ASSERT_EQ(pixels_of(a.layer->image), pixels_of(b.layer->image));
                    // The work surface must match too, since the change from 0 to 1 is what keeps
                    // a pixel from being painted again.
                    ASSERT_EQ(pixels_of(a.d->work), pixels_of(b.d->work));
                }
            }
        }
    }
}

TEST(StrokeFastPaths, CoverageComposeMixesAsThePlainPixelMix)
{
    std::mt19937 rng(14);
    for (const Size size : kSizes) {
        const std::mt19937 palette(rng());
        RandomDocument a(palette, size.width, size.height), b(palette, size.width, size.height);
        ASSERT_TRUE(a.ready() && b.ready());
        for (const bool masked : {false, true}) {
            for (const Box& box : boxes_of(size.width, size.height)) {
                SCOPED_TRACE(testing::Message() << size.width << " x " << size.height << ", masked " << masked
                                                << ", box (" << box.x << ", " << box.y << ", " << box.width << ", "
                                                << box.height << ")");
                const std::mt19937 pixels(rng());
                a.refill(pixels);
                b.refill(pixels);
                nib::Engine ea, eb;
                for (auto [e, doc] : {std::pair{&ea, &a}, std::pair{&eb, &b}}) {
                    e->source = doc->layer->backup;
                    e->ink = 77;
                    // The ink's colour is read from the palette entry of its own index, so pixels
                    // written directly as 77 and pixels mixed from red, green and blue describe
                    // the same ink.
                    const RGBQUAD c = SurfaceColours(doc->layer->image)[77];
                    e->ink_red = c.rgbRed;
                    e->ink_green = c.rgbGreen;
                    e->ink_blue = c.rgbBlue;
                }
                nib::ComposeStroke(&ea, a.d, {box.x, box.y, box.width, box.height}, masked);
                {
                    const nib::LockedLookup lookup(b.d);
                    const RGBQUAD* colours = SurfaceColours(b.layer->image);
                    for (int32_t y = std::max(box.y, 0); y < std::min(box.y + box.height, size.height); ++y)
                        for (int32_t x = std::max(box.x, 0); x < std::min(box.x + box.width, size.width); ++x) {
                            const int c = SurfaceRow(b.d->work, y)[x];
                            // Here the work value is coverage, with lower meaning more ink: 255
                            // leaves the pixel alone, 0 writes the ink index without mixing, and 1
                            // to 254 mix with the undo copy's pixel. A 1 is therefore mixed like
                            // any other partial value and does not mean already painted.
                            if (c == 255 || (masked && SurfaceRow(b.layer->mask, y)[x] == 0)) continue;
                            SurfaceRow(b.layer->image, y)[x] =
                                c == 0 ? 77
                                       : nib::MixInkPixel(&eb, colours, lookup, c, SurfaceRow(b.layer->backup, y)[x],
                                                          x, y);
                        }
                }
                ASSERT_EQ(pixels_of(a.layer->image), pixels_of(b.layer->image));
            }
        }
    }
}

}  // namespace
