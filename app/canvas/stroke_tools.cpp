// Brush, fill, copy from the lower layer and colour exchange.
#include "canvas/stroke_tools.h"

#include <algorithm>
#include <cstdint>

#include "canvas/builtin_tools.h"
#include "canvas/tool_support.h"
#include "core/render/compositor.h"
#include "core/doc/document.h"
#include "core/doc/layers.h"
#include "core/ops/paint.h"
#include "core/render/renderer.h"
#include "lumo32.h"
#include "quillet_plugin.h"

namespace {

// One clip and one row walk for the stroke loops. `visit` gets the row
// offset of the first pixel, the first column and the run length.
template <typename Visit>
int walk_box(const BITMAPINFOHEADER* target, int left, int top, int width, int height, Visit visit)
{
    // Every stroke loop in this file takes its clipping from here. A null target or an empty size
    // returns 0 before any pixel is visited, as does a box wholly outside the image.
    if (!target || width <= 0 || height <= 0) return 0;
    const int64_t w = target->biWidth, h = target->biHeight < 0 ? -int64_t(target->biHeight) : target->biHeight;
    // The edges are worked out in 64 bits, so left + width cannot overflow before it is cut to the
    // image. A box at left -3 with width 10 becomes columns 0 to 6.
    const int64_t x0 = std::max<int64_t>(left, 0), y0 = std::max<int64_t>(top, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(left) + width, w), y1 = std::min<int64_t>(int64_t(top) + height, h);
    if (x0 >= x1 || y0 >= y1) return 0;
    // Rows are padded to 4 bytes and the bottom row is stored first. An image 10 wide and 5 high
    // has a stride of 12, so y = 0 starts at offset 48 and y = 4 at offset 0. The callers use this
    // one offset for the target, work, mask and source bits alike, which is why these must all
    // have the same size.
    const int64_t stride = (w + 3) & ~int64_t(3);
    for (int64_t y = y0; y < y1; ++y) visit((h - 1 - y) * stride, y, x0, x1);
    return static_cast<int>(y1 - y0);
}

// The swatch cell over image pixel (x, y), tiled from the image origin.
inline BYTE swatch_cell(const BITMAPINFOHEADER* swatch, const BYTE* swatch_bits, int64_t x, int64_t y)
{
    // The coordinates must not be negative, which the clip in walk_box ensures. With an 8 by 8
    // swatch, pixel (10, 9) falls on column 2 of stored row 8 - 1 - 1 = 6, that is byte 50.
    const int64_t sw = swatch->biWidth, sh = swatch->biHeight;
    const int64_t row = sh - 1 - (y % sh);
    return swatch_bits[row * ((sw + 3) & ~int64_t(3)) + x % sw];
}

// Both sizes must be above zero because swatch_cell divides by them and counts its rows from the
// bottom.
bool swatch_ok(const BITMAPINFOHEADER* swatch, const BYTE* swatch_bits)
{
    return swatch && swatch_bits && swatch->biWidth > 0 && swatch->biHeight > 0;
}

// The stroke box the canvas left in the selection fields.
BoxRect stroke_box(const ImageDocument* document)
{
    // During a stroke, right and bottom carry a width and a height, not edges, so they go into the
    // box as they are. Left 10 with right 5 means columns 10 to 14.
    const SelectionRect& s = document->selection;
    return {s.left, s.top, s.right, s.bottom};
}

// Dirty := the stroke box, compose, and ask for the repaint and the zoom notice.
void finish_stroke(ImageDocument* document, const BoxRect& box)
{
    // The dirty rectangle wants edges, with right and bottom just past the last pixel: a box at
    // (10, 20) of 5 by 4 gives 10, 20, 15, 24. It must be set before ComposeDirtyRect, which works
    // from it.
    document->dirty = {box.x, box.y, static_cast<int32_t>(int64_t(box.x) + box.width),
                       static_cast<int32_t>(int64_t(box.y) + box.height)};
    ComposeDirtyRect(document);
    document->flags |= REQ_REPAINT | REQ_NOTIFY_ZOOM;
}

// A press alone applies nothing. The stroke takes effect on each move with the left button held,
// and once more on release, where the key state is not looked at.
bool stroke_message(UINT message, WPARAM wparam)
{
    return (message == WM_MOUSEMOVE && (wparam & MK_LBUTTON)) || message == WM_LBUTTONUP;
}

bool leave_message(UINT message)
{
    return message == WM_KILLFOCUS || message == UM_TOOL_LEAVE;
}

}  // namespace

// Repeating the call over the same stroke is harmless when the two colours differ, since a changed
// pixel no longer holds `primary`. This matters because ToolSwapColor runs it again on each mouse
// move.
int SwapColourInStroke(BITMAPINFOHEADER* target, BYTE* bits, int left, int top, int width, int height,
                       const BITMAPINFOHEADER* swatch, const BYTE* swatch_bits, const BYTE* work_bits, int primary,
                       int secondary)
{
    if (!bits || !work_bits || !swatch_ok(swatch, swatch_bits)) return 0;
    return walk_box(target, left, top, width, height, [&](int64_t row, int64_t y, int64_t x0, int64_t x1) {
        for (int64_t x = x0; x < x1; ++x) {
            // With primary 5 and secondary 9, a covered pixel of 5 becomes 9 under a swatch cell
            // of 9 and stays 5 under any other cell. A pixel of 7 is left alone in both cases.
            if (work_bits[row + x] == 0 && swatch_cell(swatch, swatch_bits, x, y) == secondary &&
                bits[row + x] == primary)
                bits[row + x] = static_cast<BYTE>(secondary);
        }
    });
}

int SwapColourInStrokeMasked(BITMAPINFOHEADER* target, BYTE* bits, int left, int top, int width, int height,
                             const BITMAPINFOHEADER* swatch, const BYTE* swatch_bits, const BYTE* work_bits,
                             const BYTE* mask_bits, int primary, int secondary)
{
    if (!bits || !work_bits || !mask_bits || !swatch_ok(swatch, swatch_bits)) return 0;
    return walk_box(target, left, top, width, height, [&](int64_t row, int64_t y, int64_t x0, int64_t x1) {
        for (int64_t x = x0; x < x1; ++x) {
            const BYTE old = bits[row + x], work = work_bits[row + x], mask = mask_bits[row + x];
            // The mask works bit by bit. A mask of 255 gives `secondary`, 0 keeps the old pixel,
            // and 0x0F with old 0x35 and secondary 0xC2 gives 0x30 | 0x02 = 0x32.
            if (work == 0 && swatch_cell(swatch, swatch_bits, x, y) == secondary && old == primary)
                bits[row + x] = static_cast<BYTE>((old & (~mask | work)) | (mask & ~work & secondary));
        }
    });
}

int CopyLayerInStroke(BITMAPINFOHEADER* target, BYTE* bits, int left, int top, int width, int height,
                      const BYTE* source_bits, const BYTE* work_bits, int key)
{
    // Only the pointers are tested here. The source has no header to check, so the caller must
    // compare its size with the target's first, as ToolCopyLower does.
    if (!bits || !source_bits || !work_bits) return 0;
    return walk_box(target, left, top, width, height, [&](int64_t row, int64_t, int64_t x0, int64_t x1) {
        for (int64_t x = x0; x < x1; ++x) {
            if (work_bits[row + x] == 0 && (key < 0 || source_bits[row + x] != key))
                bits[row + x] = source_bits[row + x];
        }
    });
}

int ToolBrush(HWND, UINT message, WPARAM wparam, LPARAM, void* context)
{
    // The same opening serves the brush, copy and exchange tools: leaving or losing focus takes
    // the pen preview away and ends there, and only then are stroke messages considered.
    ImageDocument* document = tools::ready_document(context);
    if (!document) return 0;
    if (leave_message(message)) {
        tools::remove_pen_preview(document);
        return 0;
    }
    if (!stroke_message(message, wparam) || !SurfaceReady(document->work) || !SurfaceReady(document->swatch))
        return 0;
    LayerRecord* layer = document->current->layer;
    const BoxRect box = stroke_box(document);
    // Without document transparency the key is -1, which equals no pixel value, so no colour is
    // treated as transparent.
    const int32_t key = (document->flags & DOC_TRANSPARENCY) ? layer->transparent : -1;
    const DibSurface* tile = document->swatch;
    const BYTE* work = document->work->bits;
    // The view decides the target. While the mask is shown the stroke goes into the mask itself;
    // otherwise it goes into the image, through the mask if that is active and ready.
    if (document->flags & DOC_MASK_VIEW) {
        if (SurfaceReady(layer->mask))
            BlendPatternMasked(layer->mask->header, layer->mask->bits, box.x, box.y, box.width, box.height,
                               tile->header, tile->bits, work, key);
    } else if (tools::mask_active(document) && SurfaceReady(layer->mask)) {
        BlendPatternTwoMasks(layer->image->header, layer->image->bits, box.x, box.y, box.width, box.height,
                             tile->header, tile->bits, work, layer->mask->bits, key);
    } else {
        BlendPatternMasked(layer->image->header, layer->image->bits, box.x, box.y, box.width, box.height,
                           tile->header, tile->bits, work, key);
    }
    // This runs after all the branches, so the box is composed again even if no pixel was painted.
    finish_stroke(document, box);
    return 0;
}

int ToolCopyLower(HWND, UINT message, WPARAM wparam, LPARAM, void* context)
{
    ImageDocument* document = tools::ready_document(context);
    if (!document) return 0;
    if (leave_message(message)) {
        tools::remove_pen_preview(document);
        return 0;
    }
    if (!stroke_message(message, wparam) || !SurfaceReady(document->work)) return 0;
    LayerRecord* layer = document->current->layer;
    // Nothing to copy from below the bottom layer, nor into a mask.
    if ((document->flags & DOC_MASK_VIEW) || document->current->prev == document->layers) return 0;
    // The box is read once for the masking and the copying, so both cover the same pixels.
    const BoxRect box = stroke_box(document);
    DibSurface* work = document->work;
    // CopyLayerInStroke takes no mask, so the layer mask is worked into the work surface first.
    // Both kinds of copy below then read the altered surface, and this step must stay ahead of
    // them.
    if (tools::mask_active(document) && SurfaceReady(layer->mask))
        _LumoTransparentDIBBitsExColor(work->header, work->bits, box.x, box.y, box.width, box.height,
                                       layer->mask->header, layer->mask->bits, box.x, box.y, 255, 255, 16);
    // Each layer is copied with its own transparent colour as the key, whatever DOC_TRANSPARENCY
    // says. Where a layer holds that colour, the pixel copied from further down stays; where all
    // the lower layers do, the current layer keeps its own.
    if (document->flags & DOC_ALL_LAYERS) {
        // Bottom up, so higher layers overwrite lower ones.
        for (LayerNode* node = document->layers->next; node != document->current; node = node->next) {
            LayerRecord* source = node->layer;
            // A layer of another size is passed over, because the copy would apply the target's
            // row offsets to its bits.
            if (source && SurfaceSameSize(source->image, layer->image))
                CopyLayerInStroke(layer->image->header, layer->image->bits, box.x, box.y, box.width, box.height,
                                  source->image->bits, work->bits, source->transparent);
        }
    } else {
        // The early return has ruled out the list head, so prev is a real layer. Key -1 copies its
        // transparent pixels too, unlike the copy from all layers.
        LayerRecord* below = document->current->prev->layer;
        if (below && SurfaceSameSize(below->image, layer->image))
            CopyLayerInStroke(layer->image->header, layer->image->bits, box.x, box.y, box.width, box.height,
                              below->image->bits, work->bits, -1);
    }
    finish_stroke(document, box);
    return 0;
}

int ToolSwapColor(HWND, UINT message, WPARAM wparam, LPARAM, void* context)
{
    ImageDocument* document = tools::ready_document(context);
    if (!document) return 0;
    if (leave_message(message)) {
        tools::remove_pen_preview(document);
        return 0;
    }
    if (!stroke_message(message, wparam) || !SurfaceReady(document->work) || !SurfaceReady(document->swatch))
        return 0;
    LayerRecord* layer = document->current->layer;
    const BoxRect box = stroke_box(document);
    const DibSurface* tile = document->swatch;
    const BYTE* work = document->work->bits;
    // The choice of target is that of ToolBrush, but no transparent key is passed: a pixel counts
    // by its colour alone, so even the transparent colour can be exchanged.
    if (document->flags & DOC_MASK_VIEW) {
        if (SurfaceReady(layer->mask))
            SwapColourInStroke(layer->mask->header, layer->mask->bits, box.x, box.y, box.width, box.height,
                               tile->header, tile->bits, work, document->primary, document->secondary);
    } else if (tools::mask_active(document) && SurfaceReady(layer->mask)) {
        SwapColourInStrokeMasked(layer->image->header, layer->image->bits, box.x, box.y, box.width, box.height,
                                 tile->header, tile->bits, work, layer->mask->bits, document->primary,
                                 document->secondary);
    } else {
        SwapColourInStroke(layer->image->header, layer->image->bits, box.x, box.y, box.width, box.height,
                           tile->header, tile->bits, work, document->primary, document->secondary);
    }
    finish_stroke(document, box);
    return 0;
}

int ToolFill(HWND view, UINT message, WPARAM, LPARAM, void* context)
{
    ImageDocument* document = tools::ready_document(context);
    // The fill waits for the release of the button and reads point_x and point_y then, not where
    // the button went down.
    if (!document || message != WM_LBUTTONUP || !SurfaceReady(document->work)) return 0;
    LayerRecord* layer = document->current->layer;
    const bool mask_view = (document->flags & DOC_MASK_VIEW) != 0;
    // This return has to come before the status text and the wait cursor, which are put back only
    // at the end.
    if (mask_view && !SurfaceReady(layer->mask)) return 0;
    tools::status(view, 2, "Remplissage...");
    HCURSOR old_cursor = SetCursor(LoadCursorA(nullptr, IDC_WAIT));

    DibSurface* work = document->work;
    const int32_t width = SurfaceWidth(work), height = SurfaceHeight(work);
    // The fill uses the work surface the other way round from a stroke: 0 is outside and 255 is
    // filled. Any stamped stroke left there must be cleared first or it would count as filled
    // area.
    _LumoFillDIB(work->header, work->bits, 0);
    // The flood follows the colours of the surface being edited and is not handed the layer mask.
    // It can therefore run through protected pixels and reach open ones beyond them; the protected
    // ones are taken out afterwards.
    const DibSurface* source = mask_view ? layer->mask : layer->image;
    // A seed outside the image fills nothing.
    if (FloodFill(work, source, document->point_x, document->point_y, 255, nullptr)) {
        if (mask_view) {
            DibSurface* mask = layer->mask;
            // In the mask the two colours change places: `secondary` goes down solid and `primary`
            // is patterned over it with 16 - pattern. A pattern of 4 thus passes 12 here and 4 in
            // the image branch.
            _LumoMaskFillRect(mask->header, mask->bits, 0, 0, width, height, document->secondary, work->bits);
            _LumoMaskFillRectEx(mask->header, mask->bits, 0, 0, width, height, document->primary,
                                16 - document->pattern, work->bits);
        } else {
            // Protected pixels (mask 0) drop out of the filled area.
            if (tools::mask_active(document) && SurfaceReady(layer->mask))
                _LumoTransparentDIBBits(work->header, work->bits, 0, 0, width, height, layer->mask->header,
                                        layer->mask->bits, 0, 0, 255);
            DibSurface* image = layer->image;
            // The solid colour has to come first, since it covers the whole filled area and would
            // wipe out the pattern if it came second.
            _LumoMaskFillRect(image->header, image->bits, 0, 0, width, height, document->primary, work->bits);
            _LumoMaskFillRectEx(image->header, image->bits, 0, 0, width, height, document->secondary,
                                document->pattern, work->bits);
        }
    }
    SetCursor(old_cursor);
    tools::status(view, 2, "");
    // The filled area has no known box, so the whole document is composed, also when the seed
    // missed the image.
    tools::compose_and_show_all(document);
    document->flags |= REQ_NOTIFY_ZOOM;
    return 0;
}
