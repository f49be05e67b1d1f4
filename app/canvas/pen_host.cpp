// The pen record, the results of a pen call and the pen services.
#include "canvas/pen_host.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "canvas/canvas_hooks.h"
#include "core/render/compositor.h"
#include "core/doc/layers.h"
#include "core/render/renderer.h"
#include "core/doc/undo.h"
#include "core/ui/active_document.h"
#include "state/frame_links.h"
#include "canvas/builtin_tools.h"
#include "state/tables.h"

namespace {

// Fills a pen record from the document, hands it to a pen and carries the pen's requests back.
// CallPen does this in one go with a record on the stack: BuildPenBlock, the pen, then
// TakePenResults. PenService instead fills a lasting record per view and returns its address, or
// spreads the current layer's palette over the other layers. Request bits travel only from pen to
// document, as BuildPenBlock strips them on the way in.
BITMAPINFO* info_of(const DibSurface* s)
{
    return s ? reinterpret_cast<BITMAPINFO*>(s->header) : nullptr;
}

BYTE* bits_of(const DibSurface* s)
{
    return s ? s->bits : nullptr;
}

// The box of the current drag: around anchor and point, centred on the
// anchor for the ellipses, and widened by the pen's reach unless the mode
// fills without the pen. 64-bit sums: far points must not wrap.
void drag_box(PenBlock* b, const ImageDocument* d)
{
    const int64_t ax = d->anchor_x, ay = d->anchor_y, px = d->point_x, py = d->point_y;
    int64_t left = std::min(ax, px), right = std::max(ax, px), top = std::min(ay, py), bottom = std::max(ay, py);
    if (draw_mode == DRAW_ELLIPSE || draw_mode == DRAW_ELLIPSE_FILL) {
        // Mirrors the point through the anchor: anchor 10 and point 4 give 16 on the far side, so
        // the box runs from 4 to 16.
        left = std::min(px, 2 * ax - px);
        right = std::max(px, 2 * ax - px);
        top = std::min(py, 2 * ay - py);
        bottom = std::max(py, 2 * ay - py);
    }
    if (draw_mode != DRAW_RECT_FILL && draw_mode != DRAW_ELLIPSE_FILL) {
        // The box 4 to 16 becomes -11 to 32. It is not clipped to the image, so negative edges are
        // normal.
        left -= 15;
        top -= 15;
        right += 16;
        bottom += 16;
    }
    // Values beyond 32 bits stop at the limit instead of changing sign.
    auto fit = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    b->drag_left = fit(left);
    b->drag_top = fit(top);
    b->drag_right = fit(right);
    b->drag_bottom = fit(bottom);
}

// The canvases' own blocks for UM_GET_PEN_BLOCK, one per view. A view's
// entry goes when a later request finds the view destroyed.
std::map<HWND, std::unique_ptr<PenBlock>>& view_blocks()
{
    static std::map<HWND, std::unique_ptr<PenBlock>> blocks;
    return blocks;
}

// Returns the same address for a view as long as its window exists, or null when memory runs out;
// the empty slot is then tried again on the next request.
PenBlock* block_of_view(HWND view)
{
    auto& blocks = view_blocks();
    // erase returns the following entry, so the loop goes on without touching the removed one.
    for (auto it = blocks.begin(); it != blocks.end();) it = IsWindow(it->first) ? std::next(it) : blocks.erase(it);
    std::unique_ptr<PenBlock>& slot = blocks[view];
    if (!slot) slot.reset(new (std::nothrow) PenBlock{});
    return slot.get();
}

LRESULT share_palette(ImageDocument* d)
{
    LayerRecord* current = DocumentCurrentLayerReady(d);
    if (!current || !d->layers) return 0;
    const RGBQUAD* table = SurfaceColours(current->image);
    // The list is a ring whose head carries no layer to visit: the walk starts after it and ends
    // on coming back to it.
    for (LayerNode* n = d->layers->next; n && n != d->layers; n = n->next) {
        LayerRecord* layer = n->layer;
        if (!layer || !SurfaceReady(layer->image)) continue;
        // The current layer is skipped because memcpy must not copy a table onto itself; it is
        // still synced below.
        if (layer != current) std::memcpy(SurfaceColours(layer->image), table, kSurfaceTableBytes);
        LayerSyncPalette(layer);
    }
    DocumentPaletteChanged(d, 0);
    DocumentSetDirtyRect(d, nullptr);
    // Composing comes after all tables are equal and the dirty rectangle is set, and before the
    // view is rendered from the result.
    ComposeDirtyRect(d);
    RenderView(d);
    if (palette_window) SendMessageA(palette_window, UM_PALETTE_CHANGED, 0, reinterpret_cast<LPARAM>(d));
    return 0;
}

}  // namespace

// Starts from an empty record, so without a ready current layer the target, mask and layer index
// fields keep their defaults. The pointers lead into the document's own surfaces, not copies.
void BuildPenBlock(PenBlock* b, ImageDocument* d)
{
    *b = PenBlock{};
    b->size = sizeof(PenBlock);
    const LayerRecord* layer = DocumentCurrentLayerReady(d);
    if (layer) {
        const DibSurface* target = (d->flags & DOC_MASK_VIEW) ? layer->mask : layer->image;
        b->target_info = info_of(target);
        b->target_bits = bits_of(target);
        b->mask_bits = bits_of(layer->mask);
        b->transparent_index = layer->transparent;
        b->background_index = layer->background;
    }
    b->composite_bits = bits_of(d->composite);
    b->pen_info = info_of(d->brush);
    b->pen_bits = bits_of(d->brush);
    // Requests still pending on the document are removed; otherwise TakePenResults would take them
    // for the pen's own.
    b->flags = d->flags & ~REQ_MASK;
    b->primary_colour = d->primary;
    b->secondary_colour = d->secondary;
    b->pattern_index = d->pattern;
    b->x = d->point_x;
    b->y = d->point_y;
    b->view_dc = d->view_dc;
    b->document = d;
    b->work_bits = bits_of(d->work);
    b->sel_left = d->selection.left;
    b->sel_top = d->selection.top;
    b->sel_right = d->selection.right;
    b->sel_bottom = d->selection.bottom;
    drag_box(b, d);
}

void TakePenResults(const PenBlock* b, ImageDocument* d)
{
    // Only request bits are accepted; other flags the pen changed are dropped, as are colours or a
    // pattern changed without their request bit.
    const uint32_t requests = b->flags & REQ_MASK;
    d->flags |= requests;
    if (requests & (REQ_REPAINT | REQ_NOTIFY_ZOOM)) {
        // The pen's rectangle is outside input: only the image is ever composed.
        DirtyRect r{std::max(b->dirty_left, 0), std::max(b->dirty_top, 0),
                    std::min(b->dirty_right, DocumentWidth(d)), std::min(b->dirty_bottom, DocumentHeight(d))};
        // A rectangle wholly outside ends up inverted: in an image 100 wide, 120 to 140 is cut to
        // 120 to 100. It is stored as all zeros, which also skips the compose below.
        if (r.left >= r.right || r.top >= r.bottom) r = {0, 0, 0, 0};
        d->dirty = r;
        if (r.right > r.left && !(requests & REQ_NO_RECOMPOSE)) ComposeDirtyRect(d);
    }
    if (requests & REQ_SET_COLOURS) {
        DocumentSetPrimary(d, b->primary_colour & 0xFF);
        DocumentSetSecondary(d, b->secondary_colour & 0xFF);
    }
    if (requests & REQ_SET_PATTERN) DocumentSetPattern(d, std::clamp(b->pattern_index, 0, 16));
}

int CallPen(ImageDocument* d, HWND view, int tool, UINT message, WPARAM wparam, LPARAM lparam)
{
    // The range is checked before the table is indexed, and built-in tools are refused.
    if (!tool_procs || tool < kBuiltinToolCount || tool >= tool_count || !tool_procs[tool]) return 0;
    QLPenProc pen = PenProcOf(tool);
    // Lives only for this call, so a pen must not keep the pointer after it returns.
    PenBlock block;
    BuildPenBlock(&block, d);
    const LRESULT result = pen(view, message, wparam, lparam, &block);
    TakePenResults(&block, d);
    return static_cast<int>(result);
}

LRESULT PenService(HWND view, UINT message, WPARAM, LPARAM lparam)
{
    // Works on the active image, whichever view asked.
    ImageDocument* d = GetImageDocument(nullptr);
    if (!d) return 0;
    switch (message) {
    case UM_GET_PEN_BLOCK: {
        auto** out = reinterpret_cast<PenBlock**>(lparam);
        if (!out) return 0;
        PenBlock* block = block_of_view(view);
        if (!block) return 0;
        // Refills the view's record in place, overwriting whatever a pen wrote into it since the
        // last request.
        BuildPenBlock(block, d);
        *out = block;
        return 1;
    }
    case UM_SHARE_PALETTE: return share_palette(d);
    default: return 0;
    }
}
