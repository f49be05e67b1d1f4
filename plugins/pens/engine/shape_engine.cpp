// The shape pens' strokes and preview.
#include "shape_engine.h"

#include <algorithm>

#include "core/render/compositor.h"
#include "core/render/renderer.h"
#include "lumo32.h"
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

void walk(Engine* e, ImageDocument* d, const ShapeMix& mix, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
          bool masked)
{
    WalkCorners(d->work, kPenSide, x0, y0, x1, y1,
                [&](int32_t x, int32_t y) { StampPenShape(d->brush, d->work, x, y); });
    ComposePaintOnce(e, d, mix, StrokeBox(kPenSide, x0, y0, x1, y1), masked);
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

void ComposePaintOnce(Engine* e, ImageDocument* d, const ShapeMix& mix, const BoxRect& box, bool masked)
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
    const LockedLookup lookup(d);
    for (int64_t y = top; y < bottom; ++y) {
        const int32_t row = static_cast<int32_t>(y);
        BYTE* coverage = SurfaceRow(d->work, row);
        const BYTE* mask = SurfaceRow(layer->mask, row);
        BYTE* target = SurfaceRow(layer->image, row);
        for (int64_t x = left; x < right; ++x) {
            if (coverage[x] != 0 || (masked && mask[x] == 0)) continue;
            target[x] = MixShapePixel(e, layer, lookup, mix, static_cast<int32_t>(x), row, masked);
            coverage[x] = 1;
        }
    }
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
