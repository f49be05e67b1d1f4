#include "core/ops/shape_render.h"

#include <algorithm>

#include "core/ops/paint.h"
#include "lumo32.h"

namespace {

// Coverage := 255 over the clip, then the region's area (or its frame) 0,
// drawn through the clip only.
void cover(DibSurface* coverage, const RECT& clip, HRGN region, int32_t frame) {
    _LumoFillRect(coverage->header, coverage->bits, clip.left, clip.top, clip.right - clip.left,
                  clip.bottom - clip.top, 255);
    HDC dc = SurfaceGetDC(coverage);
    if (!dc || !region) return;
    HRGN limit = CreateRectRgn(clip.left, clip.top, clip.right, clip.bottom);
    SelectClipRgn(dc, limit);
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    if (frame > 0)
        FrameRgn(dc, region, black, frame, frame);
    else
        FillRgn(dc, region, black);
    SelectClipRgn(dc, nullptr);
    if (limit) DeleteObject(limit);
}

void blend(DibSurface* target, DibSurface* coverage, DibSurface* tile, const RECT& clip, int32_t first,
           int32_t second, int32_t level) {
    _LumoDrawRectangleEx(tile->header, tile->bits, 0, 0, 16, 16, first, second, level);
    BlendPatternMasked(target->header, target->bits, clip.left, clip.top, clip.right - clip.left,
                       clip.bottom - clip.top, tile->header, tile->bits, coverage->bits, -1);
}

void paint_text(DibSurface* target, DibSurface* coverage, const RECT& clip, Shape* s) {
    if (!s->text || s->is_group) return;
    RichTextRender(s->text, target->header, target->bits, coverage->header, coverage->bits, SurfaceGetDC(coverage),
                   clip);
}

}  // namespace

void PaintShape(DibSurface* target, DibSurface* coverage, DibSurface* tile, const RECT& clip, Shape* s) {
    if (!SurfaceReady(target) || !SurfaceReady(coverage) || !SurfaceReady(tile) || !s) return;
    if (!SurfaceSameSize(target, coverage)) return;
    RECT c;
    const RECT image{0, 0, SurfaceWidth(target), SurfaceHeight(target)};
    if (!IntersectRect(&c, &clip, &image)) return;
    // The outline's width: a band wider than half the shape covers all of it,
    // and one wider than the image's width and height together is drawn as
    // that wide, so that a stored width of millions costs what the image does.
    const RECT& box = s->bounds;
    const int64_t half = (std::max<int64_t>(int64_t(box.right) - box.left, int64_t(box.bottom) - box.top) + 1) / 2 + 1;
    const int64_t reach = int64_t(image.right) + image.bottom;
    const int32_t frame =
        s->border_width > 0 ? static_cast<int32_t>(std::min({int64_t(s->border_width), half, reach})) : 0;
    // Only the part of the shape around the clip is made: the outline's width
    // and two pixels beyond it on every side, so that the cut edges lie
    // outside what the frame can reach inside the clip.
    const int64_t margin = int64_t(frame) + 2;
    const RECT within{static_cast<LONG>(c.left - margin), static_cast<LONG>(c.top - margin),
                      static_cast<LONG>(c.right + margin), static_cast<LONG>(c.bottom + margin)};
    HRGN region = s->MakeRegion(SurfaceGetDC(coverage), &within);
    cover(coverage, c, region, 0);
    blend(target, coverage, tile, c, s->fill_primary, s->fill_secondary, s->fill_pattern);
    if (frame > 0) {
        cover(coverage, c, region, frame);
        blend(target, coverage, tile, c, s->border_primary, s->border_secondary, s->border_pattern);
    }
    paint_text(target, coverage, c, s);
    if (s->is_group) ShapeForEachChild(s, [&](Shape* child) { paint_text(target, coverage, c, child); });
}

void ShapeLayerRender(ShapeLayer* shapes) {
    DibSurface* overlay = shapes->overlay;
    if (!SurfaceReady(overlay) || !SurfaceReady(shapes->coverage) || !SurfaceReady(shapes->tile)) return;
    const RECT& d = shapes->dirty_shapes;
    _LumoFillRect(overlay->header, overlay->bits, d.left, d.top, d.right - d.left + 1, d.bottom - d.top + 1,
                  shapes->key);
    for (ListNode* n = shapes->next; n != shapes; n = n->next) {
        Shape* s = static_cast<Shape*>(n);
        // The dirty rectangle includes its far edges; the clip excludes them.
        const RECT dirty{d.left, d.top, d.right + 1, d.bottom + 1};
        RECT clip;
        if (!IntersectRect(&clip, &dirty, &s->bounds)) continue;
        PaintShape(overlay, shapes->coverage, shapes->tile, clip, s);
    }
}

void DocumentReadShapes(ImageDocument* document, const uint8_t* bytes, size_t length) {
    ShapeLayer* shapes = &document->shapes;
    ReadShapeChunk(shapes, bytes, length);
    ShapeLayerSetDirty(shapes, nullptr);
    ShapeLayerRender(shapes);
    document->flags |= DOC_SHAPES;
}
