// The drawing modes: press, drag, release and hover steps over the
// document's stroke state.
#include "canvas/draw_modes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "canvas/builtin_tools.h"
#include "core/render/compositor.h"
#include "core/ops/paint.h"
#include "core/render/renderer.h"
#include "lumo32.h"
#include "quillet_plugin.h"
#include "state/frame_links.h"
#include "state/tables.h"

namespace {

// The current tool's flag word, from the shell's tables or the built-in rows.
uint32_t current_flags()
{
    const int slot = current_tool;
    if (tool_flags && slot >= 0 && slot < tool_count) return tool_flags[slot];
    return slot >= 0 && slot < kBuiltinToolCount ? builtin_tools[slot].flags : 0;
}

bool owns_free_hand()
{
    const uint32_t f = current_flags();
    return (f & TOOL_HOST_SHAPES) && (f & TOOL_OWN_FREEHAND);
}

// The curve is flattened in the canvas's DC; a document without a view uses
// its work surface's memory DC.
HDC curve_dc(const ImageDocument* d) { return d->view_dc ? d->view_dc : (d->work ? d->work->dc : nullptr); }

StrokePoint point_of(const ImageDocument* d) { return {d->point_x, d->point_y}; }
StrokePoint prev_of(const ImageDocument* d) { return {d->prev_x, d->prev_y}; }
StrokePoint anchor_of(const ImageDocument* d) { return {d->anchor_x, d->anchor_y}; }

// Line a -> b: the pen from corner a - 15 to corner b - 15, its box cleared first.
BoxRect line(ImageDocument* d, StrokePoint a, StrokePoint b)
{
    BoxRect box{};
    StampBrushLine(d->work, a.x - 15, a.y - 15, b.x - 15, b.y - 15, d->brush, &box, 1);
    return box;
}

// The stamped box stays in the selection fields as x, y, width, height.
void keep_box(ImageDocument* d, const BoxRect& box)
{
    d->selection = {box.x, box.y, box.width, box.height};
    d->flags &= ~DOC_SELECTION;
}

DirtyRect dirty_of(const BoxRect& box)
{
    return {box.x, box.y, static_cast<int32_t>(int64_t(box.x) + box.width),
            static_cast<int32_t>(int64_t(box.y) + box.height)};
}

DirtyRect united(const DirtyRect& a, const DirtyRect& b)
{
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

void tell_mini_zoom(WPARAM wparam, LPARAM lparam)
{
    if (mini_zoom_window) SendMessageA(mini_zoom_window, UM_CURSOR_MOVED, wparam, lparam);
}

// Draws the pixels of `source` that are not 255 onto the composite at (x, y)
// in the drawing colours, by the transparency rules: both colours normally;
// only the secondary when the primary is the layer's transparent index; only
// the primary, on the inverse pattern, when the secondary is; nothing when
// both are.
void draw_in_colours(ImageDocument* d, int32_t x, int32_t y, int32_t w, int32_t h, const DibSurface* source,
                     int32_t sx, int32_t sy)
{
    DibSurface* composite = d->composite;
    if (!SurfaceReady(composite) || !SurfaceReady(source) || w <= 0 || h <= 0) return;
    const LayerRecord* layer = DocumentCurrentLayerReady(d);
    const bool transparency = (d->flags & DOC_TRANSPARENCY) && layer;
    const bool primary_hidden = transparency && d->primary == layer->transparent;
    const bool secondary_hidden = transparency && d->secondary == layer->transparent;
    auto draw = [&](int32_t colour, int32_t level) {
        _LumoTransparentDIBBitsExColor(composite->header, composite->bits, x, y, w, h, source->header, source->bits,
                                       sx, sy, 255, colour, level);
    };
    if (!primary_hidden && !secondary_hidden) {
        draw(d->primary, 16);
        draw(d->secondary, d->pattern);
    } else if (primary_hidden && !secondary_hidden) {
        draw(d->secondary, d->pattern);
    } else if (!primary_hidden) {
        _LumoOffsetPattern(0, -4);
        draw(d->primary, 16 - d->pattern);
        _LumoOffsetPattern(0, 0);
    }
}

// Line c2 -> Q of the parallel phase. False when the projection has no
// direction: the stroke then ends without a stamp.
bool parallel_line(ImageDocument* d, BoxRect* box)
{
    StrokeState& s = d->stroke_state;
    StrokePoint q{};
    if (!ProjectParallel(s.curve[0], s.curve[1], s.curve[2], point_of(d), &q)) {
        s.active = 0;
        s.step = 0;
        return false;
    }
    *box = line(d, s.curve[2], q);
    return true;
}

// Ends a drag with the preview of `box`: the tool is not called.
StepResult preview(ImageDocument* d, const BoxRect& box, LRESULT* result)
{
    keep_box(d, box);
    PreviewCoverage(d, box);
    *result = 0;
    return StepResult::done;
}

// A rectangle frame's preview covers only the bands of the pen's width
// along its edges; the inside stays as composed. A large frame's preview is
// kept as those bands, so that a move composes and repaints only them, not
// the whole box. One document draws a frame at a time.
struct FramePreview {
    const ImageDocument* document = nullptr;
    DirtyRect box{};  // the whole box, while it is still the dirty rectangle
    int count = 0;
    BoxRect bands[4]{};
};
FramePreview frame_preview;

constexpr int32_t kFrameBand = 33;  // a 32 x 32 pen shape stamped along an edge

int frame_bands(const BoxRect& box, BoxRect bands[4])
{
    if (box.width <= 2 * kFrameBand || box.height <= 2 * kFrameBand) {
        bands[0] = box;
        return 1;
    }
    const int32_t inner = box.height - 2 * kFrameBand;
    bands[0] = {box.x, box.y, box.width, kFrameBand};
    bands[1] = {box.x, box.y + box.height - kFrameBand, box.width, kFrameBand};
    bands[2] = {box.x, box.y + kFrameBand, kFrameBand, inner};
    bands[3] = {box.x + box.width - kFrameBand, box.y + kFrameBand, kFrameBand, inner};
    return 4;
}

bool same_rect(const DirtyRect& a, const DirtyRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Composes what the last preview changed: the frame's bands when the dirty
// rectangle is still that frame's box, else the whole dirty rectangle.
// Returns the parts composed.
FramePreview compose_previous_preview(ImageDocument* d)
{
    FramePreview f = frame_preview;
    frame_preview = FramePreview{};
    if (f.document != d || !same_rect(f.box, d->dirty)) {
        const DirtyRect r = d->dirty;
        ComposeDirtyRect(d);
        f.count = 1;
        f.bands[0] = {r.left, r.top, static_cast<int32_t>(int64_t(r.right) - r.left),
                      static_cast<int32_t>(int64_t(r.bottom) - r.top)};
        return f;
    }
    for (int i = 0; i < f.count; ++i) {
        d->dirty = dirty_of(f.bands[i]);
        ComposeDirtyRect(d);
    }
    d->dirty = f.box;
    return f;
}

// The preview of a frame stamped in the work surface over `box`: only its
// bands are drawn and repainted, with the parts composed before.
StepResult preview_frame(ImageDocument* d, const BoxRect& box, const FramePreview& before, LRESULT* result)
{
    keep_box(d, box);
    FramePreview now;
    now.count = frame_bands(box, now.bands);
    for (int i = 0; i < now.count; ++i) {
        const BoxRect& b = now.bands[i];
        draw_in_colours(d, b.x, b.y, b.width, b.height, d->work, b.x, b.y);
    }
    for (int i = 0; i < before.count; ++i) {
        d->dirty = dirty_of(before.bands[i]);
        RenderViewDirtyRect(d);
    }
    for (int i = 0; i < now.count; ++i) {
        d->dirty = dirty_of(now.bands[i]);
        RenderViewDirtyRect(d);
    }
    // The whole box stays the dirty rectangle, so that any other compose
    // (release, Escape, another tool) removes the preview.
    d->dirty = dirty_of(box);
    now.document = d;
    now.box = d->dirty;
    frame_preview = now;
    *result = 0;
    return StepResult::done;
}

StepResult stamped(ImageDocument* d, const BoxRect& box)
{
    keep_box(d, box);
    return StepResult::call_tool;
}

StepResult drag_parallel(ImageDocument* d, LRESULT* result)
{
    const StrokeState& s = d->stroke_state;
    if (s.step == 1) return preview(d, line(d, s.curve[0], point_of(d)), result);
    BoxRect box{};
    if (!parallel_line(d, &box)) {
        *result = 0;
        return StepResult::done;
    }
    return preview(d, box, result);
}

StepResult drag_curve(ImageDocument* d, LRESULT* result)
{
    const StrokeState& s = d->stroke_state;
    const StrokePoint p = point_of(d);
    if (s.step <= 1) return preview(d, line(d, s.curve[0], p), result);
    const StrokePoint points[4] = {s.curve[0], s.step == 2 ? p : s.curve[2], p, s.curve[1]};
    BoxRect box{};
    StampCurve(d, curve_dc(d), points, false, &box);
    return preview(d, box, result);
}

// The first move of a free-hand piece: the piece is drawn by the same move
// sent again, then the straight join from the last vertex to where it began.
StepResult drag_polyline_free(ImageDocument* d, HWND view, WPARAM wparam, LPARAM lparam)
{
    StrokeState& s = d->stroke_state;
    if (s.free_segment) return stamped(d, line(d, prev_of(d), point_of(d)));
    s.free_segment = 1;
    const StrokePoint began = prev_of(d);
    SendMessageA(view, WM_MOUSEMOVE, wparam, lparam);
    return stamped(d, line(d, s.last, began));
}

}  // namespace

bool ProjectParallel(StrokePoint c0, StrokePoint c1, StrokePoint c2, StrokePoint p, StrokePoint* q)
{
    const double dx = double(c1.x) - c0.x, dy = double(c1.y) - c0.y;
    const double rx = c2.x, ry = c2.y, px = p.x, py = p.y;
    // L1 through R and R + d; L2 through P and P + (dy, -dx).
    const double a1 = -dy, b1 = dx, k1 = rx * (ry + dy) - ry * (rx + dx);
    const double a2 = dx, b2 = dy, k2 = px * (py - dx) - (px + dy) * py;
    const double D = a1 * b2 - a2 * b1;
    if (D == 0) return false;
    const double qx = std::trunc((b1 * k2 - b2 * k1) / D), qy = std::trunc((a2 * k1 - a1 * k2) / D);
    // Far outside any image the point is still a valid end for a clipped stamp.
    q->x = static_cast<int32_t>(std::clamp(qx, -1e9, 1e9));
    q->y = static_cast<int32_t>(std::clamp(qy, -1e9, 1e9));
    return true;
}

void StampCurve(ImageDocument* d, HDC dc, const StrokePoint (&points)[4], bool whole, BoxRect* box)
{
    DibSurface* work = d->work;
    *box = {};
    if (!SurfaceReady(work)) return;
    std::vector<POINT> flat;
    if (dc) {
        const POINT control[4] = {{points[0].x, points[0].y}, {points[1].x, points[1].y},
                                  {points[2].x, points[2].y}, {points[3].x, points[3].y}};
        BeginPath(dc);
        PolyBezier(dc, control, 4);
        EndPath(dc);
        FlattenPath(dc);
        const int n = GetPath(dc, nullptr, nullptr, 0);
        if (n > 0) {
            flat.resize(static_cast<size_t>(n));
            std::vector<BYTE> types(static_cast<size_t>(n));
            const int got = GetPath(dc, flat.data(), types.data(), n);
            flat.resize(got > 0 ? static_cast<size_t>(std::min(got, n)) : 0);
        }
        AbortPath(dc);
    }
    if (whole) {
        _LumoFillDIB(work->header, work->bits, 255);
        *box = {0, 0, DocumentWidth(d), DocumentHeight(d)};
    } else {
        int64_t left = std::min(points[0].x, points[3].x), right = std::max(points[0].x, points[3].x);
        int64_t top = std::min(points[0].y, points[3].y), bottom = std::max(points[0].y, points[3].y);
        for (const POINT& p : flat) {
            left = std::min<int64_t>(left, p.x);
            right = std::max<int64_t>(right, p.x);
            top = std::min<int64_t>(top, p.y);
            bottom = std::max<int64_t>(bottom, p.y);
        }
        *box = {static_cast<int32_t>(left - 16), static_cast<int32_t>(top - 16),
                static_cast<int32_t>(right - left + 33), static_cast<int32_t>(bottom - top + 33)};
        _LumoFillRect(work->header, work->bits, box->x, box->y, box->width, box->height, 255);
    }
    BoxRect scratch{};
    for (size_t i = 1; i < flat.size(); ++i)
        StampBrushLine(work, flat[i - 1].x - 15, flat[i - 1].y - 15, flat[i].x - 15, flat[i].y - 15, d->brush,
                       &scratch, 0);
}

void PreviewCoverage(ImageDocument* d, const BoxRect& box)
{
    draw_in_colours(d, box.x, box.y, box.width, box.height, d->work, box.x, box.y);
    d->dirty = united(d->dirty, dirty_of(box));
    RenderViewDirtyRect(d);
    d->dirty = dirty_of(box);
}

void DrawModePress(ImageDocument* d, HWND)
{
    StrokeState& s = d->stroke_state;
    const StrokePoint p = point_of(d);
    if (s.active == 1) {
        if (s.step == 0) {
            s.step = 1;
            s.curve[0] = p;
        } else if (s.step == 2) {
            s.curve[2] = p;
        }
        return;
    }
    s.active = 1;
    s.first = p;
    s.last = p;
    s.step = 1;
    s.curve[0] = p;
}

StepResult DrawModeDrag(ImageDocument* d, HWND view, WPARAM wparam, LPARAM lparam, LRESULT* result)
{
    const FramePreview before = compose_previous_preview(d);
    tell_mini_zoom(wparam, lparam);
    const StrokeState& s = d->stroke_state;
    const StrokePoint p = point_of(d), anchor = anchor_of(d);
    BoxRect box{};
    switch (draw_mode) {
    case DRAW_FREE:
        if (owns_free_hand()) {
            d->prev_x = p.x;
            d->prev_y = p.y;
            *result = 0;
            return StepResult::done;
        }
        return stamped(d, line(d, prev_of(d), p));
    case DRAW_LINE: return preview(d, line(d, anchor, p), result);
    case DRAW_RECT:
        StampBrushFrame(d->work, anchor.x - 15, anchor.y - 15, p.x - 15, p.y - 15, d->brush, &box);
        return preview_frame(d, box, before, result);
    case DRAW_ELLIPSE:
        StampBrushEllipse(d->work, anchor.x, anchor.y, p.x, p.y, d->brush, &box);
        return preview(d, box, result);
    case DRAW_RECT_FILL:
        CoverRect(d->work, anchor.x, anchor.y, p.x, p.y, d->brush, &box);
        return preview(d, box, result);
    case DRAW_ELLIPSE_FILL:
        CoverEllipse(d->work, anchor.x, anchor.y, p.x, p.y, d->brush, &box);
        return preview(d, box, result);
    case DRAW_POLYLINE: *result = 1; return StepResult::done;
    case DRAW_POLYLINE_FREE: return drag_polyline_free(d, view, wparam, lparam);
    case DRAW_DOT: return stamped(d, line(d, p, p));
    case DRAW_RADIAL: return stamped(d, line(d, s.first, p));
    case DRAW_PARALLEL: return drag_parallel(d, result);
    case DRAW_CURVE: return drag_curve(d, result);
    default: return stamped(d, line(d, prev_of(d), p));
    }
}

StepResult DrawModeRelease(ImageDocument* d, HWND, LRESULT* result)
{
    StrokeState& s = d->stroke_state;
    const StrokePoint p = point_of(d), anchor = anchor_of(d);
    BoxRect box{};
    switch (draw_mode) {
    case DRAW_FREE:
        s.active = 0;
        if (owns_free_hand()) {
            d->prev_x = p.x;
            d->prev_y = p.y;
            *result = 0;
            return StepResult::done;
        }
        box = line(d, prev_of(d), p);
        break;
    case DRAW_LINE: s.active = 0; box = line(d, anchor, p); break;
    case DRAW_RECT:
        s.active = 0;
        StampBrushFrame(d->work, anchor.x - 15, anchor.y - 15, p.x - 15, p.y - 15, d->brush, &box);
        break;
    case DRAW_ELLIPSE:
        s.active = 0;
        StampBrushEllipse(d->work, anchor.x, anchor.y, p.x, p.y, d->brush, &box);
        break;
    case DRAW_RECT_FILL: s.active = 0; CoverRect(d->work, anchor.x, anchor.y, p.x, p.y, d->brush, &box); break;
    case DRAW_ELLIPSE_FILL:
        s.active = 0;
        CoverEllipse(d->work, anchor.x, anchor.y, p.x, p.y, d->brush, &box);
        break;
    case DRAW_POLYLINE:
        box = line(d, s.last, p);
        s.last = p;
        break;
    case DRAW_POLYLINE_FREE:
        if (s.free_segment) {
            line(d, prev_of(d), p);
            s.free_segment = 0;
            s.last = p;
        } else {
            line(d, s.last, p);
        }
        box = line(d, s.last, p);
        s.last = p;
        break;
    case DRAW_DOT: s.active = 0; box = line(d, p, p); break;
    case DRAW_RADIAL: box = line(d, s.first, p); break;
    case DRAW_PARALLEL:
        if (s.step == 1) {
            box = line(d, s.curve[0], p);
            if (p.x == s.curve[0].x && p.y == s.curve[0].y) {
                s.active = 0;
                s.step = 0;
            } else {
                s.curve[1] = p;
                s.step = 2;
            }
        } else {
            if (!parallel_line(d, &box)) {
                *result = 0;
                return StepResult::done;
            }
            s.step = 2;
        }
        break;
    case DRAW_CURVE:
        if (s.step < 3) {
            const int at = std::max(s.step, 0);
            s.curve[at] = p;
            s.step = at + 1;
            *result = 0;
            return StepResult::done;
        } else {
            const StrokePoint points[4] = {s.curve[0], s.curve[2], p, s.curve[1]};
            StampCurve(d, curve_dc(d), points, true, &box);
            s.active = 0;
            s.step = 0;
        }
        break;
    default: box = line(d, prev_of(d), p); break;
    }
    keep_box(d, box);
    if (draw_mode != DRAW_FREE) {
        ComposeDirtyRect(d);
        d->dirty = united(d->dirty, dirty_of(box));
        RenderViewDirtyRect(d);
    }
    return StepResult::call_tool;
}

StepResult DrawModeHover(ImageDocument* d, HWND, WPARAM wparam, LPARAM lparam, LRESULT* result)
{
    ComposeDirtyRect(d);
    tell_mini_zoom(wparam, lparam);
    const StrokeState& s = d->stroke_state;
    const StrokePoint p = point_of(d);
    if (s.active == 1 && (draw_mode == DRAW_POLYLINE || draw_mode == DRAW_POLYLINE_FREE || draw_mode == DRAW_RADIAL)) {
        const BoxRect box = line(d, draw_mode == DRAW_RADIAL ? s.first : prev_of(d), p);
        keep_box(d, box);
        PreviewCoverage(d, box);
        *result = 0;
        return StepResult::done;
    }
    const BoxRect pen{p.x - 15, p.y - 15, 32, 32};
    draw_in_colours(d, pen.x, pen.y, pen.width, pen.height, d->brush, 0, 0);
    d->dirty = united(d->dirty, dirty_of(pen));
    RenderViewDirtyRect(d);
    d->dirty = dirty_of(pen);
    return StepResult::call_tool;
}
