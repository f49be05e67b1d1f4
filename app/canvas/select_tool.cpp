// The rectangle selection: a drag outlines a rectangle, the release lifts it
// into the document's floating surface, drags inside it move it, and a click
// outside, a right click, a layer change, leaving the tool or an activation
// change pastes it back. A moved selection is a copy: the source keeps its
// pixels.
#include "canvas/select_tool.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "canvas/builtin_tools.h"
#include "canvas/tool_support.h"
#include "core/render/compositor.h"
#include "core/render/renderer.h"
#include "core/doc/undo.h"
#include "lumo32.h"
#include "quillet_plugin.h"

namespace {

using Blit = void (*)(const DibSurface* target, const DibSurface* floating, int32_t x, int32_t y, int32_t w,
                      int32_t h, const LayerRecord* layer, bool keyed);

// Copies floating (0, 0, w, h) onto the target at (x, y). The engine clips
// only the destination; w and h never exceed the floating surface.
void copy_plain(const DibSurface* target, const DibSurface* floating, int32_t x, int32_t y, int32_t w, int32_t h,
                const LayerRecord* layer, bool keyed)
{
    // When keyed, the layer's own transparent index goes to the engine as the key, so the same
    // floating pixels can key differently on different layers.
    if (keyed)
        _LumoTransparentDIBBits(target->header, target->bits, x, y, w, h, floating->header, floating->bits, 0, 0,
                                layer->transparent);
    else
        _LumoCopyDIBBits(target->header, target->bits, x, y, w, h, floating->header, floating->bits, 0, 0);
}

// The same through the layer's mask (mask 0 keeps the target pixel).
void copy_masked(const DibSurface* target, const DibSurface* floating, int32_t x, int32_t y, int32_t w, int32_t h,
                 const LayerRecord* layer, bool keyed)
{
    if (keyed)
        _LumoMaskTransparentDIBBits(target->header, target->bits, x, y, w, h, floating->header, floating->bits, 0,
                                    0, layer->transparent, layer->mask->bits);
    else
        _LumoMaskCopyDIBBits(target->header, target->bits, x, y, w, h, floating->header, floating->bits, 0, 0,
                             layer->mask->bits);
}

// The floating pixels as a mask: 255 where they are 255, 0 elsewhere.
void copy_as_mask(const DibSurface* mask, const DibSurface* floating, int32_t x, int32_t y, int32_t w, int32_t h)
{
    _LumoExchangeCopyDIBBits(mask->header, mask->bits, x, y, w, h, floating->header, floating->bits, 0, 0, 255, 255);
    _LumoTransparentDIBBitsExColor(mask->header, mask->bits, x, y, w, h, floating->header, floating->bits, 0, 0,
                                   255, 0, 16);
}

// Refills the floating surface from `source` at (sx, sy), reading only
// inside the source: the engine does not clip what it reads.
void refill(DibSurface* floating, const DibSurface* source, int32_t sx, int32_t sy)
{
    // The sums are 64-bit, so an origin near the integer limits can't wrap around. With sx = -3, a
    // floating width of 10 and a source width of 100, columns 0 to 6 are read and land in floating
    // columns 3 to 9.
    const int64_t fw = SurfaceWidth(floating), fh = SurfaceHeight(floating);
    const int64_t x0 = std::max<int64_t>(sx, 0), y0 = std::max<int64_t>(sy, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(sx) + fw, SurfaceWidth(source));
    const int64_t y1 = std::min<int64_t>(int64_t(sy) + fh, SurfaceHeight(source));
    // Without any overlap the floating surface keeps the pixels it already had.
    if (x0 >= x1 || y0 >= y1) return;
    _LumoCopyDIBBits(floating->header, floating->bits, static_cast<int32_t>(x0 - sx), static_cast<int32_t>(y0 - sy),
                     static_cast<int32_t>(x1 - x0), static_cast<int32_t>(y1 - y0), source->header, source->bits,
                     static_cast<int32_t>(x0), static_cast<int32_t>(y0));
}

void paste_from_clipboard_copy(ImageDocument* d, LayerRecord* layer, int32_t x, int32_t y, int32_t w, int32_t h)
{
    // The floating surface is written as it stands and never refilled, because these pixels came
    // from outside and can't be read again from a layer.
    DibSurface* floating = d->floating;
    const bool keyed = (d->flags & DOC_TRANSPARENCY) != 0;
    if (d->flags & DOC_MASK_VIEW) {
        // In mask view only the mask is written; if it isn't ready, nothing is pasted and the
        // image stays untouched.
        if (SurfaceReady(layer->mask)) copy_as_mask(layer->mask, floating, x, y, w, h);
    } else if (tools::mask_active(d) && SurfaceSameSize(layer->mask, layer->image)) {
        copy_masked(layer->image, floating, x, y, w, h, layer, keyed);
    } else {
        copy_plain(layer->image, floating, x, y, w, h, layer, keyed);
    }
}

void paste_moved_selection(ImageDocument* d, LayerRecord* layer, int32_t x, int32_t y, int32_t w, int32_t h)
{
    // The lifted pixels serve only for display. They may show the composite or the mask, so each
    // layer's own pixels are read again from the anchor, which on_release set to the top left
    // corner of the selection.
    DibSurface* floating = d->floating;
    const bool mask_view = (d->flags & DOC_MASK_VIEW) != 0, merge = (d->flags & DOC_MASK_MERGE) != 0;
    const bool keyed = (d->flags & DOC_TRANSPARENCY) != 0;
    const bool has_mask = SurfaceSameSize(layer->mask, layer->image);
    // Taken before either write below; any later and it would record a half-pasted layer.
    LayerSnapshot(layer);
    if ((mask_view || merge) && has_mask) {
        // Each copy must directly follow its own refill, because the mask and the image share the
        // one floating surface in turn.
        refill(floating, layer->mask, d->anchor_x, d->anchor_y);
        copy_as_mask(layer->mask, floating, x, y, w, h);
    }
    // Mask view alone changes just the mask. With merge on as well, the image is pasted too.
    if (mask_view && !merge) return;
    refill(floating, layer->image, d->anchor_x, d->anchor_y);
    // The image goes through the mask only when masking is active, merge is off, the layer lacks
    // LAYER_OWN_MASK and the mask has the image's size. In other cases it is copied directly.
    if (tools::mask_active(d) && !merge && !(layer->flags & LAYER_OWN_MASK) && has_mask)
        copy_masked(layer->image, floating, x, y, w, h, layer, keyed);
    else
        copy_plain(layer->image, floating, x, y, w, h, layer, keyed);
}

int32_t to_view(int64_t p, int32_t origin, int32_t zoom)
{
    // Pixel 12 with origin 10 at zoom 400 gives view position 8, the left edge of that pixel.
    return static_cast<int32_t>((p - origin) * zoom / 100);
}

// Inverts the outline of the pixel rectangle (l, t, r, b), right and bottom
// excluded; drawn twice it disappears.
void invert_outline(const ImageDocument* d, int32_t l, int32_t t, int32_t r, int32_t b)
{
    HDC dc = d->view_dc;
    if (!dc) return;
    // One image pixel as seen on the view: 4 at zoom 400. Below zoom 100 it is 0, which GDI draws
    // one pixel wide.
    const int w = d->zoom / 100;
    HPEN pen = CreatePen(PS_SOLID, w, RGB(0, 0, 0));
    HGDIOBJ old_pen = SelectObject(dc, pen);
    HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    const int old_rop = SetROP2(dc, R2_NOT);
    // Moves the edges inwards by half the pen, so the wide line stays inside the outlined pixels.
    // At zoom 400 with origin 0, l = 2 and r = 5 become 10 and 19. Rectangle excludes its right
    // edge, so the pen is centred on 10 and 18 and covers about 8 to 19, which are image columns 2
    // to 4.
    Rectangle(dc, to_view(l, d->origin_x, d->zoom) + w / 2, to_view(t, d->origin_y, d->zoom) + w / 2,
              to_view(r, d->origin_x, d->zoom) - (w + 1) / 2 + 1, to_view(b, d->origin_y, d->zoom) - (w + 1) / 2 + 1);
    // The pen has to be out of the device context before it is deleted.
    SetROP2(dc, old_rop);
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
    DeleteObject(pen);
}

int32_t clamp32(int32_t v, int32_t low, int32_t high)
{
    return v < low ? low : v > high ? high : v;
}

// Repaints the outline drawn between the anchor and the previous point.
void erase_outline(ImageDocument* d)
{
    // Without snapping, the far point is itself part of the rectangle and needs one more pixel: 3
    // to 7 covers five columns. With snapping, the far point is a grid line that already lies past
    // the last pixel, so the same points cover four.
    const int32_t extra = (d->flags & DOC_SNAP) ? 0 : 1;
    const int32_t w = DocumentWidth(d), h = DocumentHeight(d);
    const int32_t ax = d->anchor_x, ay = d->anchor_y, px = d->prev_x, py = d->prev_y;
    d->dirty = {clamp32(std::min(ax, px), 0, w), clamp32(std::min(ay, py), 0, h),
                clamp32(std::max(ax, px) + extra, 0, w), clamp32(std::max(ay, py) + extra, 0, h)};
    RenderViewDirtyRect(d);
}

// Pastes the floating selection where it is shown and drops it.
void commit_in_place(HWND view, ImageDocument* d)
{
    // CommitFloatingSelection shifts the selection by the current minus the previous point. Here
    // that difference is no drag, so the points are made equal for the call and then put back;
    // otherwise the paste would land beside the place shown.
    const int32_t x = d->point_x, y = d->point_y;
    d->point_x = d->prev_x;
    d->point_y = d->prev_y;
    CommitFloatingSelection(d);
    d->point_x = x;
    d->point_y = y;
    tools::status(view, 2, "");
}

void drop_floating(ImageDocument* d)
{
    // Clears the flags together with the surface, so the document doesn't go on showing a
    // selection that has no pixels.
    DocumentSetFloating(d, nullptr);
    d->flags &= ~(DOC_SELECTION | DOC_FLOAT_PASTED);
}

bool inside_selection(const ImageDocument* d, int32_t x, int32_t y)
{
    // The selection stores its last column and row, not the ones after them, so all four edges
    // count as inside.
    const SelectionRect& s = d->selection;
    return x >= s.left && x <= s.right && y >= s.top && y <= s.bottom;
}

void on_press(HWND view, ImageDocument* d, LPARAM lparam)
{
    if (d->floating) {
        // Works from the raw message position instead of the document's point. A zoom of 0 would
        // divide by zero and is read as 100. View x 250 at zoom 200 with origin 5 gives image x
        // 130.
        const int32_t zoom = d->zoom > 0 ? d->zoom : 100;
        const int32_t x = static_cast<int32_t>(int64_t(GET_X_LPARAM(lparam)) * 100 / zoom) + d->origin_x;
        const int32_t y = static_cast<int32_t>(int64_t(GET_Y_LPARAM(lparam)) * 100 / zoom) + d->origin_y;
        if (inside_selection(d, x, y)) return;   // the drag that follows moves it
        // A press outside pastes the old selection and then goes on, so the same press can begin a
        // new one.
        commit_in_place(view, d);
        tools::compose_and_show_all(d);
    }
    tools::status(view, 2, "");
    d->anchor_x = d->point_x;
    d->anchor_y = d->point_y;
    // Marks the single pressed pixel until the first drag or the release repaints it.
    invert_outline(d, d->anchor_x, d->anchor_y, d->anchor_x + 1, d->anchor_y + 1);
}

// Scrolls the image window when the pointer leaves its client area on a
// side where more of the image lies; true when it scrolled.
bool autoscroll(HWND view, ImageDocument* d, LPARAM lparam)
{
    HWND image = GetParent(view);
    // Adds the canvas offset to turn view coordinates into those of the image window. The offset
    // is negative when part of the image lies hidden to the left or above.
    const int64_t px = int64_t(GET_X_LPARAM(lparam)) + d->canvas_x, py = int64_t(GET_Y_LPARAM(lparam)) + d->canvas_y;
    const int64_t cw = d->client_rect.right, ch = d->client_rect.bottom;
    bool scrolled = false;
    auto scroll = [&](UINT message, WPARAM code) {
        // SendMessageA returns after the window has handled the scroll, so RenderView already sees
        // the new position. There is one step per mouse message, and the two axes are tested
        // separately, so a corner scrolls both ways.
        SendMessageA(image, message, code, 0);
        RenderView(d);
        scrolled = true;
    };
    if (px < 0 && d->canvas_x < 0)
        scroll(WM_HSCROLL, SB_LINELEFT);
    else if (px > cw && int64_t(d->canvas_x) + d->canvas_width > cw)
        scroll(WM_HSCROLL, SB_LINERIGHT);
    if (py < 0 && d->canvas_y < 0)
        scroll(WM_VSCROLL, SB_LINEUP);
    else if (py > ch && int64_t(d->canvas_y) + d->canvas_height > ch)
        scroll(WM_VSCROLL, SB_LINEDOWN);
    return scrolled;
}

void on_drag(HWND view, ImageDocument* d, LPARAM lparam)
{
    const bool scrolled = autoscroll(view, d, lparam);
    char text[96];
    if (d->floating) {
        // Moving shifts only the selection rectangle by the distance since the last message. The
        // floating pixels and the layers stay as they are until the commit.
        const SelectionRect old = d->selection;
        const int32_t dx = d->point_x - d->prev_x, dy = d->point_y - d->prev_y;
        SelectionRect moved{old.left + dx, old.top + dy, old.right + dx, old.bottom + dy};
        DocumentSetSelection(d, &moved);
        std::snprintf(text, sizeof text, "Destination:(%d,%d)", moved.left, moved.top);
        tools::status(view, 1, text);
        // Covers the old place and the new one, or a trail would remain. The added 1 turns the
        // included last pixel into an excluded edge: columns 10 to 19 moved by 3 give 10 to 23.
        d->dirty = {std::min(old.left, moved.left), std::min(old.top, moved.top),
                    std::max(old.right, moved.right) + 1, std::max(old.bottom, moved.bottom) + 1};
        ComposeDirtyRect(d);
        d->flags |= REQ_REPAINT | REQ_NOTIFY_ZOOM;
        return;
    }
    const int32_t w = DocumentWidth(d), h = DocumentHeight(d);
    // Stored back into the document, so an anchor pressed outside the image moves to its nearest
    // edge pixel with the first drag.
    d->anchor_x = clamp32(d->anchor_x, 0, w - 1);
    d->anchor_y = clamp32(d->anchor_y, 0, h - 1);
    d->point_x = clamp32(d->point_x, 0, w - 1);
    d->point_y = clamp32(d->point_y, 0, h - 1);
    const int32_t ax = d->anchor_x, ay = d->anchor_y, x = d->point_x, y = d->point_y;
    std::snprintf(text, sizeof text, "Position:(%d,%d)size[%d x %d]", ax, ay, std::abs(x - ax) + 1,
                  std::abs(y - ay) + 1);
    tools::status(view, 1, text);
    // After a scroll RenderView has redrawn the view, so there is no old outline left to remove.
    if (!scrolled) erase_outline(d);
    const int32_t extra = (d->flags & DOC_SNAP) ? 0 : 1;
    invert_outline(d, clamp32(std::min(ax, x), 0, w), clamp32(std::min(ay, y), 0, h),
                   clamp32(std::max(ax, x) + extra, 0, w), clamp32(std::max(ay, y) + extra, 0, h));
}

// Both points on the same outer side of the image: nothing selected.
bool outside_together(const ImageDocument* d)
{
    const int32_t w = DocumentWidth(d), h = DocumentHeight(d);
    const int32_t ax = d->anchor_x, ay = d->anchor_y, x = d->point_x, y = d->point_y;
    return (ax < 0 && x < 0) || (ax >= w && x >= w) || (ay < 0 && y < 0) || (ay >= h && y >= h);
}

void on_release(HWND view, ImageDocument* d)
{
    // With a floating surface present, this release ends a move and there is nothing new to lift.
    if (outside_together(d) || d->floating) return;
    // A plain click selects nothing and only has its one-pixel mark removed.
    if (d->point_x == d->anchor_x && d->point_y == d->anchor_y) {
        erase_outline(d);
        return;
    }
    const int32_t width = DocumentWidth(d), height = DocumentHeight(d);
    // Turns a snapped far point into the last included pixel. Snapped 8 to 16 gives columns 8 to
    // 15, width 8; without snapping the same points give 8 to 16, width 9.
    const int32_t less = (d->flags & DOC_SNAP) ? 1 : 0;
    const int32_t left = std::max(0, std::min(d->anchor_x, d->point_x));
    const int32_t top = std::max(0, std::min(d->anchor_y, d->point_y));
    const int32_t right = std::min(std::max(d->anchor_x, d->point_x) - less, width - 1);
    const int32_t bottom = std::min(std::max(d->anchor_y, d->point_y) - less, height - 1);
    const int32_t w = right - left + 1, h = bottom - top + 1;
    // A snapped drag inside one grid cell spans no whole pixel: as for a click.
    if (w <= 0 || h <= 0) {
        erase_outline(d);
        return;
    }
    char text[96];
    std::snprintf(text, sizeof text, "Postion:(%d,%d)-Size[%d x %d] Selected", left, top, w, h);
    tools::status(view, 2, text);
    // The anchor moves to the top left corner whichever way the drag went, because the commit
    // reads each layer's pixels again from there.
    d->anchor_x = left;
    d->anchor_y = top;

    LayerRecord* layer = d->current->layer;
    DibSurface* surface = SurfaceNewSized(w, h);
    if (!surface) return;
    // The pixels are palette indices, so the floating surface needs the layer's colour table to
    // show the same colours.
    std::memcpy(SurfaceColours(surface), SurfaceColours(layer->image), kSurfaceTableBytes);
    SurfaceSyncPalette(surface);
    // Lifts what the user sees: the mask in mask view, else the composite when all layers take
    // part, else the layer itself. Mask view wins when both flags are set.
    const DibSurface* source = layer->image;
    if ((d->flags & DOC_MASK_VIEW) && SurfaceReady(layer->mask))
        source = layer->mask;
    else if ((d->flags & DOC_ALL_LAYERS) && SurfaceReady(d->composite))
        source = d->composite;
    refill(surface, source, left, top);

    const SelectionRect selection{left, top, right, bottom};
    DocumentSetSelection(d, &selection);
    // Marks the pixels as taken from the document, so the commit goes through
    // paste_moved_selection and not the clipboard path.
    d->flags &= ~DOC_FLOAT_PASTED;
    DocumentSetFloating(d, surface);
    tools::compose_and_show_all(d);
}

}  // namespace

void CommitFloatingSelection(ImageDocument* d)
{
    // Without a ready layer or floating surface nothing is pasted, but the selection state is
    // still cleared.
    LayerRecord* current = DocumentCurrentLayerReady(d);
    if (!current || !SurfaceReady(d->floating)) {
        drop_floating(d);
        return;
    }
    // Earlier drags have already moved the selection, so only the step since the previous point is
    // added.
    const int32_t dx = d->point_x - d->prev_x, dy = d->point_y - d->prev_y;
    SelectionRect moved{d->selection.left + dx, d->selection.top + dy, d->selection.right + dx,
                        d->selection.bottom + dy};
    DocumentSetSelection(d, &moved);
    // Never more than the floating surface holds.
    const int32_t w = std::min<int64_t>(int64_t(moved.right) - moved.left + 1, SurfaceWidth(d->floating));
    const int32_t h = std::min<int64_t>(int64_t(moved.bottom) - moved.top + 1, SurfaceHeight(d->floating));
    if (w > 0 && h > 0) {
        if (d->flags & DOC_FLOAT_PASTED) {
            paste_from_clipboard_copy(d, current, moved.left, moved.top, w, h);
        } else if (d->flags & DOC_ALL_LAYERS) {
            // The list is circular and d->layers is its head. Layers whose image differs in size
            // from the current one are skipped, because the selection's coordinates are meant for
            // that size.
            for (LayerNode* node = d->layers->next; node != d->layers; node = node->next)
                if (node->layer && SurfaceSameSize(node->layer->image, current->image))
                    paste_moved_selection(d, node->layer, moved.left, moved.top, w, h);
        } else {
            paste_moved_selection(d, current, moved.left, moved.top, w, h);
        }
    }
    drop_floating(d);
}

int ToolSelect(HWND view, UINT message, WPARAM wparam, LPARAM lparam, void* context)
{
    ImageDocument* d = tools::ready_document(context);
    if (!d) return 0;
    switch (message) {
    case WM_LBUTTONDOWN:
        on_press(view, d, lparam);
        break;
    case WM_MOUSEMOVE:
        if (wparam & MK_LBUTTON) on_drag(view, d, lparam);
        break;
    case WM_LBUTTONUP:
        on_release(view, d);
        break;
    case WM_RBUTTONDOWN:
        if (d->floating) {
            commit_in_place(view, d);
            tools::compose_and_show_all(d);
        }
        break;
    case UM_LAYER_CHANGING:
    case UM_TOOL_LEAVE:
    case WM_MDIACTIVATE:
        // Committed while handling the message, so the pixels go into the layer that is current
        // now and not into a later one.
        if (d->floating) {
            commit_in_place(view, d);
            d->flags |= REQ_NOTIFY_ZOOM;
        }
        tools::compose_and_show_all(d);
        break;
    case UM_TOOL_RESET:
        // A reset throws the floating pixels away; the other ways out paste them.
        drop_floating(d);
        tools::compose_and_show_all(d);
        break;
    default:
        break;
    }
    return 0;
}
