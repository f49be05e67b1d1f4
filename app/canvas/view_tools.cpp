// The zoom and hand tools: they move and scale the view, never the pixels.
#include <cstdint>

#include "canvas/builtin_tools.h"
#include "canvas/image_window.h"
#include "canvas/tool_support.h"
#include "core/render/renderer.h"
#include "quillet_plugin.h"
#include "state/frame_links.h"
#include "state/globals.h"

namespace {

// The hand's grab point in image pixels, from its press to the next.
int32_t grab_x = 0, grab_y = 0;

constexpr int kFirstZoomCommand = 1413;

void move_view(HWND view, const ImageDocument* d)
{
    MoveWindow(view, d->canvas_x, d->canvas_y, d->canvas_width, d->canvas_height, TRUE);
}

// Moves one place along zoom_levels. Nothing changes when the point lies off the image, the
// current zoom is not in the table, or the table ends in that direction.
void zoom_step(HWND view, ImageDocument* d, bool in, LPARAM lparam)
{
    if (d->point_x < 0 || d->point_y < 0 || d->point_x > DocumentWidth(d) || d->point_y > DocumentHeight(d)) return;
    const int i = ZoomLevelIndex(d->zoom);
    if (i < 0) return;
    const int next = in ? i + 1 : i - 1;
    if (next < 0 || next >= kZoomLevelTotal) return;
    if (main_toolbar_dialog) SendDlgItemMessageA(main_toolbar_dialog, 102, CB_SETCURSEL, static_cast<WPARAM>(next), 0);
    if (HMENU menu = frame_window ? GetMenu(frame_window) : nullptr) {
        // The menu commands run in the order of zoom_levels, so level index 3 is command 1416.
        CheckMenuItem(menu, kFirstZoomCommand + i, MF_BYCOMMAND | MF_UNCHECKED);
        CheckMenuItem(menu, kFirstZoomCommand + next, MF_BYCOMMAND | MF_CHECKED);
    }
    const int64_t zoom = zoom_levels[next];
    d->zoom = static_cast<int32_t>(zoom);
    const int32_t cw = d->client_rect.right, ch = d->client_rect.bottom;
    RECT client{0, 0, cw, ch};
    // This first layout applies the new zoom; the offsets below start from the canvas position it
    // leaves.
    LayoutView(d, &client, 0);
    // The clicked image pixel stays under the pointer.
    const int64_t mx = GET_X_LPARAM(lparam), my = GET_Y_LPARAM(lparam);
    // Going from 100 to 200 with pixel 300 clicked at mx = 300: 300 * 100 / 200 is 150, less 300
    // is -150, times 200 / 100 is -300. The canvas shifts 300 left, and pixel 300, now 600 into
    // the canvas, is back at 300. 64-bit products keep large positions from overflowing.
    const int64_t left = d->canvas_x + (mx * 100 / zoom - d->point_x) * zoom / 100;
    const int64_t top = d->canvas_y + (my * 100 / zoom - d->point_y) * zoom / 100;
    RECT placed{static_cast<LONG>(left), static_cast<LONG>(top), cw, ch};
    LayoutView(d, &placed, 1);
    move_view(view, d);
    UpdateImageScrollBars(GetParent(view));
    if (zoom_window) SendMessageA(zoom_window, UM_REGION_CARET, 1, 0);
}

}  // namespace

int ToolZoom(HWND view, UINT message, WPARAM, LPARAM lparam, void* context)
{
    ImageDocument* d = tools::ready_document(context);
    if (!d) return 0;
    if (message == WM_LBUTTONDOWN)
        zoom_step(view, d, true, lparam);
    else if (message == WM_RBUTTONDOWN)
        zoom_step(view, d, false, lparam);
    return 0;
}

int ToolHand(HWND view, UINT message, WPARAM wparam, LPARAM, void* context)
{
    ImageDocument* d = tools::ready_document(context);
    if (!d) return 0;
    if (message == WM_LBUTTONDOWN) {
        grab_x = d->point_x;
        grab_y = d->point_y;
        return 0;
    }
    if (message != WM_MOUSEMOVE || !(wparam & MK_LBUTTON)) return 0;
    // The grab point stays fixed during the drag: once the view has followed, the grabbed pixel is
    // under the pointer again and the difference returns to zero.
    const int64_t dx = int64_t(d->point_x) - grab_x, dy = int64_t(d->point_y) - grab_y;
    if (dx == 0 && dy == 0) return 0;
    // Zoom is a divisor below, so a value of zero or less counts as 100.
    const int64_t zoom = d->zoom > 0 ? d->zoom : 100;
    const int32_t cw = d->client_rect.right, ch = d->client_rect.bottom;
    // Image pixels become view pixels here: at zoom 200 a drag of 5 moves the canvas by 10.
    RECT placed{static_cast<LONG>(d->canvas_x + zoom * dx / 100), static_cast<LONG>(d->canvas_y + zoom * dy / 100), cw,
                ch};
    LayoutView(d, &placed, 1);
    HWND image = GetParent(view);
    // The scroll thumbs stand at the image column and row in the middle of the window.
    SetScrollPos(image, SB_HORZ, static_cast<int>((cw - 2 * int64_t(d->canvas_x)) * 50 / zoom), TRUE);
    // With ch = 600, canvas_y = -200 and zoom 200 this gives (600 + 400) * 50 / 200 = 250, the
    // image row at window height 300.
    SetScrollPos(image, SB_VERT, static_cast<int>((ch - 2 * int64_t(d->canvas_y)) * 50 / zoom), TRUE);
    move_view(view, d);
    return 0;
}
