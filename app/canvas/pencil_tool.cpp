// The one-pixel pencil: free hand, straight lines (Shift at the press) and
// rectangle outlines (Ctrl at the press), with R2_NOT previews on the view.
#include <cstdint>
#include <cstdio>

#include "canvas/builtin_tools.h"
#include "canvas/tool_support.h"
#include "core/ops/paint.h"
#include "qlwin.h"

namespace {

// The mode stays fixed from one press to the next, so releasing Shift or Ctrl during a drag
// doesn't change what is drawn.
enum class PencilMode { free_hand, line, rectangle };
// Chosen at each left press; one pencil for the whole program.
PencilMode pencil_mode = PencilMode::free_hand;

// Takes the distance from the view's origin and scales it by the percent zoom. The 64-bit p keeps
// the product from overflowing. Pixel 30 with origin 10 at zoom 200 lands at 40.
int32_t to_view(int64_t p, int32_t origin, int32_t zoom)
{
    return static_cast<int32_t>((p - origin) * zoom / 100);
}

// Draws (or, drawn twice, erases) the preview of the line or rectangle
// between the anchor and (x, y).
void invert_preview(const ImageDocument* d, int32_t x, int32_t y)
{
    HDC dc = d->view_dc;
    if (!dc) return;
    // R2_NOT inverts whatever is on the view, so a second call with the same points restores it
    // without a repaint.
    const int old_rop = SetROP2(dc, R2_NOT);
    const int32_t ax = d->anchor_x, ay = d->anchor_y;
    if (pencil_mode == PencilMode::line) {
        MoveToEx(dc, to_view(ax, d->origin_x, d->zoom), to_view(ay, d->origin_y, d->zoom), nullptr);
        LineTo(dc, to_view(x, d->origin_x, d->zoom), to_view(y, d->origin_y, d->zoom));
    } else {
        // Without the null brush, Rectangle would invert the whole inside as well as the outline.
        HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
        const int32_t l = ax < x ? ax : x, r = ax < x ? x : ax, t = ay < y ? ay : y, b = ay < y ? y : ay;
        Rectangle(dc, to_view(l, d->origin_x, d->zoom), to_view(t, d->origin_y, d->zoom),
                  to_view(r, d->origin_x, d->zoom), to_view(b, d->origin_y, d->zoom));
        SelectObject(dc, old_brush);
    }
    SetROP2(dc, old_rop);
}

void request_repaint(ImageDocument* d)
{
    // Only sets request flags; nothing is painted here.
    d->flags |= REQ_REPAINT | REQ_NOTIFY_ZOOM;
}

void on_press(HWND view, ImageDocument* d, WPARAM wparam)
{
    d->anchor_x = d->point_x;
    d->anchor_y = d->point_y;
    if (wparam & MK_SHIFT) {
        pencil_mode = PencilMode::line;
        tools::status(view, 2, "Draw line");
    } else if (wparam & MK_CONTROL) {
        pencil_mode = PencilMode::rectangle;
        tools::status(view, 2, "Draw rectangle");
    } else {
        pencil_mode = PencilMode::free_hand;
        // Plotted at the press, so that a click without any movement still leaves a dot.
        PlotDithered(d, d->point_x, d->point_y);
        request_repaint(d);
    }
}

void on_drag(HWND view, ImageDocument* d)
{
    char text[96];
    if (pencil_mode == PencilMode::free_hand) {
        // Joins the previous point to the current one, because mouse messages can lie several
        // pixels apart and single dots would leave gaps.
        LineDithered(d, d->prev_x, d->prev_y, d->point_x, d->point_y);
        request_repaint(d);
        return;
    }
    if (pencil_mode == PencilMode::line)
        std::snprintf(text, sizeof text, "From:(%d,%d)-To:(%d,%d)", d->anchor_x, d->anchor_y, d->point_x, d->point_y);
    else
        std::snprintf(text, sizeof text, "(%d,%d)-(%d,%d)", d->anchor_x, d->anchor_y, d->point_x, d->point_y);
    tools::status(view, 1, text);
    // The first call takes away the preview drawn for the previous point, the second draws the new
    // one. No layer pixel changes before the release.
    invert_preview(d, d->prev_x, d->prev_y);
    invert_preview(d, d->point_x, d->point_y);
}

void on_release(HWND view, ImageDocument* d)
{
    // Free hand needs nothing here, since its pixels were painted during the drag.
    const int32_t ax = d->anchor_x, ay = d->anchor_y, x = d->point_x, y = d->point_y;
    if (pencil_mode == PencilMode::line) {
        LineDithered(d, ax, ay, x, y);
        request_repaint(d);
        tools::status(view, 2, "");
    } else if (pencil_mode == PencilMode::rectangle) {
        tools::status(view, 2, "");
        LineDithered(d, ax, ay, x, ay);
        LineDithered(d, ax, ay, ax, y);
        LineDithered(d, ax, y, x, y);
        LineDithered(d, x, ay, x, y);
        // Covers all four sides, with right and bottom excluded: anchor (10, 20) and release (4,
        // 25) give {4, 20, 11, 26}.
        d->dirty = {ax < x ? ax : x, ay < y ? ay : y, (ax < x ? x : ax) + 1, (ay < y ? y : ay) + 1};
        request_repaint(d);
    }
}

}  // namespace

int ToolPencil(HWND view, UINT message, WPARAM wparam, LPARAM, void* context)
{
    ImageDocument* d = tools::ready_document(context);
    if (!d) return 0;
    switch (message) {
    case WM_LBUTTONDOWN:
        on_press(view, d, wparam);
        break;
    case WM_MOUSEMOVE:
        if (wparam & MK_LBUTTON) on_drag(view, d);
        break;
    case WM_LBUTTONUP:
        on_release(view, d);
        break;
    default:
        break;
    }
    return 0;
}
