// The frame tool, the page generation and FRAME_DIALOG.
#include "canvas/frame_tool.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "canvas/tool_support.h"
#include "core/doc/layer_list.h"
#include "core/doc/layers.h"
#include "core/doc/undo.h"
#include "core/ops/paint.h"
#include "core/render/compositor.h"
#include "core/render/renderer.h"
#include "core/ui/active_document.h"
#include "lumo32.h"
#include "quillet_plugin.h"
#include "state/frame_links.h"
#include "state/globals.h"
#include "qlrules/window_place.h"

// Lets the user lay out polygon panels on a document with the mouse, then turns them into page art
// on the current or a new layer. ToolFrame receives the canvas messages and edits the document's
// `frames` list, where `picked` and its `picked_point` name the corner that follows the pointer.
// FrameDlgProc sets the shared option variables and two pattern swatches, which FrameGenerate uses
// to paint the gutters, open the panels, draw the outlines and add a masked layer per panel. The
// tool must be entered before generating, because entering makes the swatches and leaving frees
// them. Generating from the dialog empties the panel list.
int frame_editmode = 1;
// Set to 1 from the press that starts a panel until that panel is ended. While it is 1 a further
// press starts nothing, and while it is 0 a release in draw mode places nothing.
int frame_creating = 0;
// Option flags held as 0 or 1. The dialog's check box for `frame_border` shows the opposite of the
// variable; the other three show it directly.
int frame_border = 1, frame_edge = 0, frame_masklayer = 0, frame_newlayer = 0;
// Screen position of the dialog, taken when it is destroyed. Until `frame_pos_known` is set the
// dialog opens with 0, 0 as its requested place.
int frame_left = 0, frame_top = 0, frame_pos_known = 0;
HWND frame_dialog = nullptr;
// Owned here: made on entering the tool, freed on leaving it, and null in between.
DibSurface* frame_line_swatch = nullptr;
DibSurface* frame_point_swatch = nullptr;

namespace {

// Reach of a stamped or filled shape beyond the surface that still matters.
constexpr int64_t kMargin = 32;

// The cast is unchecked, so `n` must be a real element and not the list head `&frames.panels`,
// which ends each walk.
FramePanel* panel_of(ListNode* n) { return static_cast<FramePanel*>(n); }

void name_layer(LayerRecord* layer, const char* name)
{
    // The whole field is cleared first so that no bytes of a longer old name remain after the
    // terminator. A name that does not fit is cut, still terminated.
    std::memset(layer->name, 0, sizeof layer->name);
    std::snprintf(layer->name, sizeof layer->name, "%s", name);
}

// Clips a -> b to the box; false when nothing of it is inside.
bool clip_segment(double& x0, double& y0, double& x1, double& y1, double left, double top, double right,
                  double bottom)
{
    // The segment is a + t * (b - a), and each side of the box narrows the range t0..t1. With x
    // from -100 to 100 and a left limit of -32, p is -200 and q is -68, so t0 becomes 0.34 and the
    // new start is x = -32.
    double t0 = 0, t1 = 1;
    const double dx = x1 - x0, dy = y1 - y0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - left, right - x0, y0 - top, bottom - y0};
    for (int i = 0; i < 4; ++i) {
        // The segment runs parallel to this side, so dividing by p is impossible. It is either
        // wholly outside, which ends the test, or this side does not limit it.
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double r = q[i] / p[i];
        // A negative p means the segment enters across this side, which raises the start; a
        // positive p means it leaves, which lowers the end. Once the start passes the end nothing
        // is inside.
        if (p[i] < 0)
            t0 = std::max(t0, r);
        else
            t1 = std::min(t1, r);
        if (t0 > t1) return false;
    }
    // All four results are computed before any is stored, since the parameters are references and
    // the old start is needed for both ends.
    const double ax = x0 + t0 * dx, ay = y0 + t0 * dy, bx = x0 + t1 * dx, by = y0 + t1 * dy;
    x0 = ax, y0 = ay, x1 = bx, y1 = by;
    return true;
}

// The corners of a panel, clipped to the surface widened by the margin, as
// GDI points.
std::vector<POINT> clipped_polygon(const FramePanel* panel, int32_t width, int32_t height)
{
    // The polygon is cut by one side after another, and the output of one cut is the input of the
    // next. Doubles keep the crossings exact enough until the final rounding.
    std::vector<std::pair<double, double>> p;
    for (const ListNode* n = panel->points.next; n != &panel->points; n = n->next) {
        const auto* c = static_cast<const FramePoint*>(n);
        p.push_back({double(c->x), double(c->y)});
    }
    // Order is left, top, right, bottom, while the loop takes the sides as left, right, top,
    // bottom; both lambdas map between the two.
    const double box[4] = {double(-kMargin), double(-kMargin), double(width + kMargin), double(height + kMargin)};
    for (int side = 0; side < 4 && !p.empty(); ++side) {
        std::vector<std::pair<double, double>> out;
        auto inside = [&](const std::pair<double, double>& v) {
            switch (side) {
            case 0: return v.first >= box[0];
            case 1: return v.first <= box[2];
            case 2: return v.second >= box[1];
            default: return v.second <= box[3];
            }
        };
        // Called only when a and b lie on opposite sides of the limit, so the divisor cannot be
        // zero. For a = (-132, 0), b = (68, 100) and the limit x = -32, t is 0.5 and the crossing
        // is (-32, 50).
        auto cross = [&](const std::pair<double, double>& a, const std::pair<double, double>& b) {
            const bool vertical = side < 2;
            const double at = box[side == 0 ? 0 : side == 1 ? 2 : side == 2 ? 1 : 3];
            const double t = vertical ? (at - a.first) / (b.first - a.first) : (at - a.second) / (b.second - a.second);
            return vertical ? std::make_pair(at, a.second + t * (b.second - a.second))
                            : std::make_pair(a.first + t * (b.first - a.first), at);
        };
        for (size_t i = 0; i < p.size(); ++i) {
            // The predecessor wraps round, so the first corner is paired with the last and the
            // closing edge is cut too.
            const auto& a = p[(i + p.size() - 1) % p.size()];
            const auto& b = p[i];
            // Entering adds the crossing and then the corner, staying inside adds the corner,
            // leaving adds the crossing alone, and staying outside adds nothing. That order keeps
            // the outline in sequence.
            if (inside(b)) {
                if (!inside(a)) out.push_back(cross(a, b));
                out.push_back(b);
            } else if (inside(a)) {
                out.push_back(cross(a, b));
            }
        }
        p.swap(out);
    }
    std::vector<POINT> points;
    for (const auto& v : p) points.push_back({static_cast<LONG>(std::lround(v.first)), static_cast<LONG>(std::lround(v.second))});
    return points;
}

// Index 255 inside the panel on an 8-bit surface, by the GDI fill rules.
void fill_panel(DibSurface* surface, const FramePanel* panel)
{
    if (!SurfaceReady(surface) || !surface->dc) return;
    const std::vector<POINT> points = clipped_polygon(panel, SurfaceWidth(surface), SurfaceHeight(surface));
    // Clipping can leave nothing of a panel that lies wholly outside the surface; the surface then
    // stays as it was.
    if (points.size() < 3) return;
    // PALETTEINDEX selects entry 255 itself, whatever colour the palette gives it. This matters
    // because the pixels are read back as a mask, not as a colour.
    HBRUSH white = CreateSolidBrush(PALETTEINDEX(255));
    if (!white) return;
    HGDIOBJ old_brush = SelectObject(surface->dc, white);
    // Without a pen only the interior is filled, so no outline in another index gets into the
    // mask.
    HGDIOBJ old_pen = SelectObject(surface->dc, GetStockObject(NULL_PEN));
    Polygon(surface->dc, points.data(), static_cast<int>(points.size()));
    // The old objects go back first, because a brush must not be deleted while it is selected into
    // a DC.
    SelectObject(surface->dc, old_pen);
    SelectObject(surface->dc, old_brush);
    DeleteObject(white);
}

// Panels with fewer than three corners may stay in the list, for instance when drawing ended
// early. They enclose no area, so generation passes over them.
bool generated(const FramePanel* panel) { return FramePanelCornerCount(panel) >= 3; }

// An edge along the image border, left out with the `edge` option.
bool on_border(const FramePoint* a, const FramePoint* b, int32_t width, int32_t height)
{
    // With a width of 800, a vertical edge at x = 799 or beyond counts, as does one at 0 or below.
    // Dragged corners are clamped to 0..799, so a corner pulled past the image still meets this
    // test. Slanted edges never count.
    if (b->x == a->x) return b->x <= 0 || b->x >= width - 1;
    return b->y == a->y && (b->y <= 0 || b->y >= height - 1);
}

void stamp_outline(ImageDocument* d, const FramePanel* panel, bool edge, int32_t width, int32_t height)
{
    DibSurface* work = d->work;
    const ListNode* head = &panel->points;
    // Starting from the last corner makes the first pass draw the closing edge.
    const FramePoint* from = static_cast<const FramePoint*>(head->prev);
    for (const ListNode* n = head->next; n != head; n = n->next) {
        const FramePoint* to = static_cast<const FramePoint*>(n);
        if (!(edge && on_border(from, to, width, height))) {
            // Subtracting 15 centres the 32 x 32 pen on the corner. The last argument of the stamp
            // is 0 so that the box is not cleared first; otherwise each edge would wipe parts of
            // those already stamped.
            double x0 = from->x, y0 = from->y, x1 = to->x, y1 = to->y;
            // Only what can touch the surface is walked.
            if (clip_segment(x0, y0, x1, y1, -kMargin, -kMargin, SurfaceWidth(work) + kMargin,
                             SurfaceHeight(work) + kMargin))
                StampBrushLine(work, int32_t(std::lround(x0)) - 15, int32_t(std::lround(y0)) - 15,
                               int32_t(std::lround(x1)) - 15, int32_t(std::lround(y1)) - 15, d->brush, nullptr, 0);
        }
        from = to;
    }
}

void tell_layer_windows()
{
    if (main_toolbar_dialog) SendMessageA(main_toolbar_dialog, UM_LAYERS_CHANGED, 0, 0);
    if (layer_window) SendMessageA(layer_window, UM_DOCUMENT_CHANGED, 0, 0);
    SendToActiveChild(UM_LAYERS_CHANGED, 0, 0);
}

// A layer just made on top, moved to lie directly under `above`.
LayerNode* add_layer_below(ImageDocument* d, LayerNode* above)
{
    // DocumentAddLayer makes the new layer current, which is how it is found here. On failure the
    // list is unchanged and the caller stops.
    if (!DocumentAddLayer(d)) return nullptr;
    LayerNode* made = d->current;
    // Unlinked by hand: the list's remove also frees the node.
    made->prev->next = made->next;
    // The list runs from the bottom layer upwards, so inserting before `above` puts the layer
    // directly beneath it.
    made->next->prev = made->prev;
    LayerListInsertBefore(above, made);
    d->current = made;
    return made;
}

void make_mask_layers(ImageDocument* d)
{
    // Kept in a variable because each added layer becomes the current one, while all of them must
    // go under this same layer.
    LayerNode* a = d->current;
    // The frame layer is the bottom one, so a new layer is put under it and takes over as the
    // layer that cannot be deleted. The frame layer itself becomes deletable.
    if (a->prev == d->layers) {
        LayerNode* canvas = add_layer_below(d, a);
        if (!canvas) return;
        canvas->layer->flags &= ~LAYER_DELETABLE;
        a->layer->flags |= LAYER_DELETABLE;
        name_layer(canvas->layer, "Canvas");
    }
    // Counts only the panels that get a layer: if the first of three panels has two corners, the
    // others are named frame:0 and frame:1. Each goes directly under the frame layer, so later
    // panels lie above earlier ones.
    int i = 0;
    for (ListNode* n = d->frames.panels.next; n != &d->frames.panels; n = n->next) {
        const FramePanel* panel = panel_of(n);
        if (!generated(panel)) continue;
        LayerNode* made = add_layer_below(d, a);
        if (!made) return;
        made->layer->flags |= LAYER_OWN_MASK;
        char name[32];
        std::snprintf(name, sizeof name, "frame:%d", i++);
        name_layer(made->layer, name);
        DibSurface* mask = made->layer->mask;
        if (!SurfaceReady(mask)) continue;
        // The mask ends up 0 outside the panel and 255 inside it.
        _LumoFillDIB(mask->header, mask->bits, 0);
        fill_panel(mask, panel);
    }
}

}  // namespace

void FrameGenerate(ImageDocument* d, const FrameOptions& options, const DibSurface* line_swatch,
                   const DibSurface* point_swatch)
{
    // Everything needed is checked before the document is touched, so an early return here leaves
    // it unmodified.
    if (!DocumentCurrentLayerReady(d) || !SurfaceReady(d->work) || !SurfaceReady(line_swatch) ||
        !SurfaceReady(point_swatch))
        return;
    d->flags |= DOC_MODIFIED;
    if (options.new_layer) {
        if (!DocumentAddLayer(d)) return;
        name_layer(d->current->layer, "Frame");
    }
    // Read only after the optional new layer is added, since that changes the current layer. The
    // snapshot must precede the first painting so that it holds the old pixels.
    LayerRecord* layer = d->current->layer;
    LayerSnapshot(layer);
    DibSurface* target = layer->image;
    DibSurface* work = d->work;
    const int32_t width = SurfaceWidth(target), height = SurfaceHeight(target);
    // In the work surface 0 means covered, so an all-zero mask paints the point swatch over the
    // whole layer. If no panel has three corners, this is the final result.
    _LumoFillDIB(work->header, work->bits, 0);
    BlendPatternMasked(target->header, target->bits, 0, 0, width, height, point_swatch->header, point_swatch->bits,
                       work->bits, -1);

    bool any = false;
    for (ListNode* n = d->frames.panels.next; n != &d->frames.panels; n = n->next) any = any || generated(panel_of(n));
    if (any) {
        // The work surface is still 0 everywhere, so after this loop it is 255 inside the panels
        // and 0 in the gutters. That mask is what the fill with the transparent index uses to open
        // the panels.
        for (ListNode* n = d->frames.panels.next; n != &d->frames.panels; n = n->next)
            if (generated(panel_of(n))) fill_panel(work, panel_of(n));
        _LumoMaskFillRect(target->header, target->bits, 0, 0, width, height, layer->transparent, work->bits);
        if (options.border) {
            const LayerRecord* bottom = DocumentBottomLayer(d);
            const int32_t bw = SurfaceWidth(bottom->image), bh = SurfaceHeight(bottom->image);
            // Reset to untouched before the outlines are stamped. They are blended after the
            // panels are opened, since the transparent fill would otherwise erase the half of each
            // line that lies inside a panel.
            _LumoFillDIB(work->header, work->bits, 255);
            for (ListNode* n = d->frames.panels.next; n != &d->frames.panels; n = n->next)
                if (generated(panel_of(n))) stamp_outline(d, panel_of(n), options.edge != 0, bw, bh);
            BlendPatternMasked(target->header, target->bits, 0, 0, width, height, line_swatch->header,
                               line_swatch->bits, work->bits, -1);
        }
        // Comes last because it changes the current layer; the painting above is finished on
        // `target` by then.
        if (options.mask_layer) make_mask_layers(d);
    }
    if ((any && options.mask_layer) || options.new_layer) tell_layer_windows();
}

// ---- The tool ----

namespace {

DibSurface* make_swatch(const LayerRecord* layer, int index)
{
    // The caller owns the result, which is null when allocation fails. The swatch holds indices,
    // so it needs the layer's colour table to show the same colours as the layer.
    DibSurface* s = SurfaceNewSized(16, 16);
    if (!s) return nullptr;
    _LumoFillDIB(s->header, s->bits, index);
    if (layer && SurfaceReady(layer->image)) {
        std::memcpy(SurfaceColours(s), SurfaceColours(layer->image), kSurfaceTableBytes);
        SurfaceSyncPalette(s);
    }
    return s;
}

void follow_palette(const LayerRecord* layer)
{
    if (!layer || !SurfaceReady(layer->image)) return;
    // Only the colour tables change. The pixel indices stay, so a pattern the user has put into a
    // swatch survives a change of document.
    for (DibSurface* s : {frame_line_swatch, frame_point_swatch}) {
        if (!SurfaceReady(s)) continue;
        std::memcpy(SurfaceColours(s), SurfaceColours(layer->image), kSurfaceTableBytes);
        SurfaceSyncPalette(s);
    }
}

void free_swatches()
{
    SurfaceDelete(frame_line_swatch, 1);
    SurfaceDelete(frame_point_swatch, 1);
    // Cleared so that a later call does not delete the same surfaces again.
    frame_line_swatch = frame_point_swatch = nullptr;
}

// The point, clamped into the bottom layer's image.
void clamped_point(const ImageDocument* d, int32_t* x, int32_t* y)
{
    const LayerRecord* bottom = DocumentBottomLayer(d);
    // Without a bottom layer the image counts as 1 x 1 and the point becomes 0, 0. The inner max
    // keeps the upper limit from falling below the lower one, which std::clamp does not allow.
    // With a width of 800, 900 becomes 799 and -5 becomes 0.
    const int32_t w = bottom ? SurfaceWidth(bottom->image) : 1, h = bottom ? SurfaceHeight(bottom->image) : 1;
    *x = std::clamp(d->point_x, 0, std::max(w - 1, 0));
    *y = std::clamp(d->point_y, 0, std::max(h - 1, 0));
}

// The picked corner follows the clamped point.
bool follow(ImageDocument* d)
{
    FramePanel* panel = d->frames.picked;
    // False means that no corner is being held; callers use this to skip a redraw.
    if (!panel || !panel->picked_point) return false;
    clamped_point(d, &panel->picked_point->x, &panel->picked_point->y);
    FramePanelUpdateBounds(panel);
    return true;
}

// Ends the panel being drawn: its rubber-band corner goes; it keeps the rest.
void end_panel(ImageDocument* d)
{
    FramePanel* panel = d->frames.picked;
    if (!panel) return;
    if (panel->picked_point) {
        FramePoint* rubber = panel->picked_point;
        // The panel lets go of the corner before it is deleted, so the bounds update and the
        // redraw cannot reach freed memory through it.
        panel->picked_point = nullptr;
        delete rubber;
        FramePanelUpdateBounds(panel);
    }
    frame_creating = 0;
    d->frames.picked = nullptr;
    RenderView(d);
}

void start_panel(ImageDocument* d)
{
    // Later clicks of the same panel also arrive as presses; they are ignored here and their
    // corner is placed on release.
    if (frame_creating) return;
    FramePanel* panel = new (std::nothrow) FramePanel;
    if (!panel) return;
    ListInsertBefore(&d->frames.panels, panel);
    d->frames.picked = panel;
    // The first corner is also the held one, so dragging before the release still moves it.
    panel->picked_point = FramePanelAddPoint(&panel->points, d->point_x, d->point_y);
    FramePanelUpdateBounds(panel);
    RenderView(d);
    frame_creating = 1;
    d->stroke_state.active = 1;
}

void place_corner(ImageDocument* d)
{
    // A double click ends the panel and is followed by one more button release. This test keeps
    // that release from adding a corner.
    if (!frame_creating || !d->frames.picked) return;
    FramePanel* panel = d->frames.picked;
    // Fixes the held corner at the release point, then adds a new one on the same spot to follow
    // the pointer. After three clicks there are three fixed corners and one held; ending the panel
    // drops the held one and leaves a triangle.
    follow(d);
    int32_t x, y;
    clamped_point(d, &x, &y);
    panel->picked_point = FramePanelAddPoint(&panel->points, x, y);
    FramePanelUpdateBounds(panel);
    RenderView(d);
}

void delete_corner(ImageDocument* d)
{
    if (FrameListPick(&d->frames, d->point_x, d->point_y, 4, 4)) {
        FramePanel* panel = d->frames.picked;
        delete panel->picked_point;
        panel->picked_point = nullptr;
        FramePanelUpdateBounds(panel);
        // A four-cornered panel becomes a triangle, but a triangle losing a corner no longer
        // encloses anything and is removed whole.
        if (FramePanelCornerCount(panel) < 3) delete panel;
    }
    // Needed in both cases, since the picked panel may just have been deleted.
    d->frames.picked = nullptr;
    RenderView(d);
}

void enter(ImageDocument* d)
{
    // The document may be null here: the swatches and the dialog are still made, and only the
    // redraw is left out. Both swatches start afresh on each entry, the line one filled with index
    // 0 and the point one with 255.
    frame_creating = 0;
    const LayerRecord* layer = d ? DocumentCurrentLayerReady(d) : nullptr;
    free_swatches();
    frame_line_swatch = make_swatch(layer, 0);
    frame_point_swatch = make_swatch(layer, 255);
    if (d) {
        d->flags |= DOC_FRAMES;
        RenderView(d);
    }
    if (!frame_dialog || !IsWindow(frame_dialog))
        frame_dialog = CreateDialogParamA(program_instance, "FRAME_DIALOG", frame_window, FrameDlgProc, 0);
}

void leave(ImageDocument* d)
{
    if (d) {
        d->flags &= ~DOC_FRAMES;
        RenderView(d);
    }
    // DestroyWindow delivers WM_DESTROY before it returns, and that is where the dialog's position
    // is stored for the next opening.
    if (frame_dialog && IsWindow(frame_dialog)) DestroyWindow(frame_dialog);
    frame_dialog = nullptr;
    free_swatches();
}

}  // namespace

int ToolFrame(HWND, UINT message, WPARAM wparam, LPARAM lparam, void* context)
{
    ImageDocument* d = tools::ready_document(context);
    // These messages are handled before the null test below, because entering, leaving and
    // changing documents must work without a ready document.
    switch (message) {
    case UM_TOOL_ENTER:
        enter(d);
        return 0;
    case UM_TOOL_LEAVE:
        leave(d);
        return 0;
    case UM_DOCUMENT_CHANGED:
        // The flag is shared by all documents while the picked panel belongs to one, so drawing
        // does not carry over to the next document.
        frame_creating = 0;
        if (d) {
            follow_palette(DocumentCurrentLayerReady(d));
            d->flags |= DOC_FRAMES;
            RenderView(d);
        }
        if (frame_dialog && IsWindow(frame_dialog)) SendMessageA(frame_dialog, UM_DOCUMENT_CHANGED, wparam, lparam);
        return 0;
    default:
        break;
    }
    if (!d) return 0;
    const bool draw = frame_editmode != 0;
    switch (message) {
    case WM_LBUTTONDOWN:
        if (draw)
            start_panel(d);
        else
            FrameListPick(&d->frames, d->point_x, d->point_y, 4, 4);
        break;
    case WM_MOUSEMOVE:
        // In draw mode a corner moves only while a panel is being drawn. In edit mode `follow`
        // itself answers false when the press hit no corner.
        if ((!draw || frame_creating) && follow(d)) RenderView(d);
        break;
    case WM_LBUTTONUP:
        if (draw) {
            place_corner(d);
        } else if (follow(d)) {
            // The panel's own pointer is cleared first, as it is reached through `picked`.
            // Otherwise a later move would still find a held corner.
            d->frames.picked->picked_point = nullptr;
            d->frames.picked = nullptr;
            RenderView(d);
        } else {
            d->frames.picked = nullptr;
        }
        break;
    case WM_RBUTTONDOWN:
        if (draw)
            end_panel(d);
        else
            delete_corner(d);
        break;
    case WM_LBUTTONDBLCLK:
        if (draw) end_panel(d);
        break;
    case WM_KEYDOWN:
        if (draw && wparam == VK_ESCAPE) end_panel(d);
        break;
    default:
        break;
    }
    return 0;
}

// ---- FRAME_DIALOG ----

namespace {

void init_dialog(HWND dialog)
{
    // A stored place off the primary screen, or within its last few pixels, falls back to 0 so
    // that the dialog can be reached. On a screen 1920 wide, 1915 is kept and 1916 becomes 0.
    if (frame_left > GetSystemMetrics(SM_CXSCREEN) - 5 || frame_left < 0) frame_left = 0;
    if (frame_top > GetSystemMetrics(SM_CYSCREEN) - 5 || frame_top < 0) frame_top = 0;
    qlrules::MoveToOpeningPlace(dialog, frame_pos_known ? frame_left : 0, frame_pos_known ? frame_top : 0,
                                qlrules::PlaceBeside::ToolWindow);
    CheckRadioButton(dialog, 1014, 1015, frame_editmode ? 1015 : 1014);
    CheckDlgButton(dialog, 1018, frame_masklayer ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, 1022, frame_border ? BST_UNCHECKED : BST_CHECKED);
    CheckDlgButton(dialog, 1021, frame_edge ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, 1055, frame_newlayer ? BST_CHECKED : BST_UNCHECKED);
}

void draw_swatch(const DRAWITEMSTRUCT* item)
{
    ImageDocument* d = GetImageDocument(nullptr);
    const LayerRecord* layer = d ? DocumentCurrentLayerReady(d) : nullptr;
    const DibSurface* swatch = item->CtlID == 1019 ? frame_line_swatch : frame_point_swatch;
    if (!layer || !SurfaceReady(swatch) || !item->hDC) return;
    // Centres the 16 x 16 swatch in the button: an item 40 wide leaves 12 pixels on the left.
    const int x = (item->rcItem.right - item->rcItem.left - 16) / 2, y = (item->rcItem.bottom - item->rcItem.top - 16) / 2;
    BitBlt(item->hDC, item->rcItem.left + x, item->rcItem.top + y, 16, 16, swatch->dc, 0, 0, SRCCOPY);
}

void generate(ImageDocument* d)
{
    frame_creating = 0;
    // The initialisers are positional, so their order must match the members of FrameOptions.
    const FrameOptions options{frame_border, frame_edge, frame_masklayer, frame_newlayer};
    FrameGenerate(d, options, frame_line_swatch, frame_point_swatch);
    // The panels are freed only after generation has read them.
    FrameListClear(&d->frames);
    d->flags |= DOC_MODIFIED;
    // The dirty rectangle is set before composing because ComposeDirtyRect works on that
    // rectangle; the view is then drawn from the fresh composite.
    DocumentSetDirtyRect(d, nullptr);
    ComposeDirtyRect(d);
    RenderView(d);
    if (layer_window) SendMessageA(layer_window, UM_DOCUMENT_CHANGED, 0, reinterpret_cast<LPARAM>(d));
}

void take_colours(HWND dialog, int id, ImageDocument* d)
{
    DibSurface* swatch = id == 1019 ? frame_line_swatch : frame_point_swatch;
    if (!SurfaceReady(swatch) || !SurfaceReady(d->swatch)) return;
    // Copies the pixels of the document's current swatch into the tool's own, so later changes to
    // the document's swatch do not affect it. Invalidating the button makes it repaint through
    // WM_DRAWITEM.
    _LumoCopyDIBBits(swatch->header, swatch->bits, 0, 0, 16, 16, d->swatch->header, d->swatch->bits, 0, 0);
    InvalidateRect(GetDlgItem(dialog, id), nullptr, TRUE);
}

void toggle(int& value) { value = value ? 0 : 1; }

void on_command(HWND dialog, int id, int code)
{
    ImageDocument* d = GetImageDocument(nullptr);
    // Other notifications from the same controls carry the same id, so without the code test they
    // would toggle options or generate a second time.
    if (!d || !DocumentCurrentLayerReady(d) || code != BN_CLICKED) return;
    switch (id) {
    case 1016:
        generate(d);
        break;
    case 1015:
        frame_editmode = 1;
        frame_creating = 0;
        // Changing the mode lets go of the held corner, so the other mode's mouse steps do not
        // start with a corner in hand.
        d->frames.picked = nullptr;
        break;
    case 1014:
        frame_editmode = 0;
        frame_creating = 0;
        d->frames.picked = nullptr;
        d->stroke_state.active = 1;
        break;
    case 1019:
    case 1020:
        take_colours(dialog, id, d);
        break;
    case 1017:
        frame_creating = 0;
        FrameListClear(&d->frames);
        d->flags |= DOC_MODIFIED;
        RenderView(d);
        break;
    case 1018:
        toggle(frame_masklayer);
        break;
    case 1022:
        // The variable is flipped rather than read from the control. It therefore stays the
        // opposite of the check box as long as `init_dialog` set them up that way.
        toggle(frame_border);
        break;
    case 1021:
        toggle(frame_edge);
        break;
    case 1055:
        toggle(frame_newlayer);
        break;
    default:
        break;
    }
}

}  // namespace

INT_PTR CALLBACK FrameDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_INITDIALOG:
        init_dialog(dialog);
        return TRUE;
    case WM_DRAWITEM:
        if (lparam) draw_swatch(reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
        return TRUE;
    case UM_DOCUMENT_CHANGED:
        InvalidateRect(GetDlgItem(dialog, 1019), nullptr, TRUE);
        InvalidateRect(GetDlgItem(dialog, 1020), nullptr, TRUE);
        return TRUE;
    case WM_COMMAND:
        on_command(dialog, LOWORD(wparam), HIWORD(wparam));
        return TRUE;
    case WM_DESTROY: {
        // The window still exists during WM_DESTROY, so its rectangle can be read.
        RECT r{};
        GetWindowRect(dialog, &r);
        frame_left = r.left;
        frame_top = r.top;
        frame_pos_known = 1;
        // Compared first so that only the handle of this very dialog is forgotten.
        if (frame_dialog == dialog) frame_dialog = nullptr;
        return TRUE;
    }
    default:
        return FALSE;
    }
}

// ---- Settings ----

void SaveFrameToolSettings(HKEY key)
{
    WriteToolSetting(key, "frame_left", frame_left);
    WriteToolSetting(key, "frame_top", frame_top);
    WriteToolSetting(key, "frame_editmode", frame_editmode);
    WriteToolSetting(key, "frame_edge", frame_edge);
    WriteToolSetting(key, "frame_border", frame_border);
    WriteToolSetting(key, "frame_masklayer", frame_masklayer);
    WriteToolSetting(key, "frame_newlayer", frame_newlayer);
}

void LoadFrameToolSettings(HKEY key)
{
    // The left position stands for the whole group: if it is missing, nothing else is read and the
    // defaults stay. The position is not checked here but when the dialog opens.
    if (!ReadToolSetting(key, "frame_left", &frame_left)) return;
    frame_pos_known = 1;
    ReadToolSetting(key, "frame_top", &frame_top);
    for (auto [name, value] : {std::pair{"frame_editmode", &frame_editmode}, std::pair{"frame_edge", &frame_edge},
                               std::pair{"frame_border", &frame_border}, std::pair{"frame_masklayer", &frame_masklayer},
                               std::pair{"frame_newlayer", &frame_newlayer}}) {
        // A value that is missing keeps its default, and a stored value other than 0 becomes 1, so
        // 5 is taken as 1.
        if (ReadToolSetting(key, name, value)) *value = *value ? 1 : 0;
    }
}
