// The magnifier window. It draws straight into its own device context on
// every pointer move the image view reports; the palette it realises comes
// from the active document's current layer.
#include "windows/mini_zoom.h"

#include <algorithm>

#include "core/ui/active_document.h"
#include "quillet_plugin.h"
#include "state/frame_links.h"
#include "state/globals.h"
#include "state/settings.h"

namespace {

// Draws a 16-fold enlargement of the composite around the document's stored point, straight into a
// device context held from WM_CREATE to WM_DESTROY. On UM_CURSOR_MOVED, PlanMiniZoom works out the
// source block and its place, then redraw blits the block and inverts the framing lines.
// UM_DOCUMENT_CHANGED swaps the palette selected into that same context, so context and palettes
// live in one file-level state.
constexpr int kScale = 16;
constexpr int kReach = 4;  // pixels shown on each side of the centre

struct MiniZoomState {
    HDC dc = nullptr;
    HPALETTE palette = nullptr;
    HPALETTE saved = nullptr;
};
MiniZoomState mini;

// The old palette goes back into the context first, because GDI does not delete a palette that is
// still selected. It needs mini.dc, so it must run before the context is released.
void release_palette() {
    if (mini.dc && mini.saved) SelectPalette(mini.dc, mini.saved, FALSE);
    if (mini.palette) DeleteObject(mini.palette);
    mini.palette = nullptr;
    mini.saved = nullptr;
}

void realise_palette() {
    release_palette();
    LayerRecord* layer = GetCurrentLayer(nullptr);
    if (!mini.dc || !layer || !layer->image || !layer->image->logpal) return;
    mini.palette = CreatePalette(layer->image->logpal);
    if (!mini.palette) return;
    mini.saved = SelectPalette(mini.dc, mini.palette, FALSE);
    RealizePalette(mini.dc);
}

// Adds the missing client size to the outer size: 200 outside with 184 inside becomes 200 + 144 -
// 184 = 160. The resize brings another WM_SIZE back here, and the early return ends that round.
void keep_client_size(HWND window) {
    RECT client{}, outer{};
    GetClientRect(window, &client);
    if (client.right == kMiniZoomSide && client.bottom == kMiniZoomSide) return;
    GetWindowRect(window, &outer);
    const int w = outer.right - outer.left + kMiniZoomSide - client.right;
    const int h = outer.bottom - outer.top + kMiniZoomSide - client.bottom;
    SetWindowPos(window, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void redraw(HWND window) {
    ImageDocument* d = GetImageDocument(nullptr);
    if (!d || !mini.dc || !SurfaceReady(d->composite)) return;
    const MiniZoomPlan plan = PlanMiniZoom(d->point_x, d->point_y, DocumentWidth(d), DocumentHeight(d));
    if (!plan.draw) return;
    if (plan.black) {
        RECT all{0, 0, kMiniZoomSide, kMiniZoomSide};
        FillRect(mini.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
    HDC source = SurfaceGetDC(d->composite);
    if (source)
        StretchBlt(mini.dc, plan.dest_x, plan.dest_y, plan.src_width * kScale, plan.src_height * kScale, source,
                   plan.src_x, plan.src_y, plan.src_width, plan.src_height, SRCCOPY);
    const int old = SetROP2(mini.dc, R2_NOT);
    // The lines run at 63 and 80, just outside the centre square 64..79. Inverting keeps them
    // visible on light and dark pixels.
    for (int at : {kReach * kScale - 1, (kReach + 1) * kScale}) {
        MoveToEx(mini.dc, 0, at, nullptr);
        LineTo(mini.dc, kMiniZoomSide, at);
        MoveToEx(mini.dc, at, 0, nullptr);
        LineTo(mini.dc, at, kMiniZoomSide);
    }
    SetROP2(mini.dc, old);
    (void)window;
}

LRESULT on_create(HWND window) {
    mini.dc = GetDC(window);
    if (!GetImageDocument(nullptr)) {
        // Nothing to follow: the window goes at once.
        PostMessageA(window, WM_CLOSE, 0, 0);
        return 0;
    }
    SetStretchBltMode(mini.dc, COLORONCOLOR);
    realise_palette();
    keep_client_size(window);
    return 0;
}

void on_destroy(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    mini_left = r.left;
    mini_top = r.top;
    // Must come before ReleaseDC, since it selects the saved palette into the context.
    release_palette();
    if (mini.dc) ReleaseDC(window, mini.dc);
    mini.dc = nullptr;
    if (mini_zoom_window == window) mini_zoom_window = nullptr;
    if (frame_window)
        if (HMENU menu = GetMenu(frame_window)) CheckMenuItem(menu, 165, MF_BYCOMMAND | MF_UNCHECKED);
    if (main_toolbar) SendMessageA(main_toolbar, TB_CHECKBUTTON, 165, 0);
}

}  // namespace

// Cuts the 9 x 9 block to the image and shifts its destination by the part cut off. For x = 2 in a
// 100 wide image the source is 0..6, so src_width is 7, black is set and dest_x is (0 + 2) * 16 =
// 32; pixel 2 then starts at 32 + 2 * 16 = 64. A point too far outside leaves left > right and
// draw false.
MiniZoomPlan PlanMiniZoom(int x, int y, int width, int height) {
    MiniZoomPlan plan{};
    const int left = std::max(x - kReach, 0), right = std::min(x + kReach, width - 1);
    const int top = std::max(y - kReach, 0), bottom = std::min(y + kReach, height - 1);
    if (left > right || top > bottom) return plan;
    plan.draw = true;
    plan.src_x = left;
    plan.src_y = top;
    plan.src_width = right - left + 1;
    plan.src_height = bottom - top + 1;
    plan.black = plan.src_width < 2 * kReach + 1 || plan.src_height < 2 * kReach + 1;
    plan.dest_x = (left - (x - kReach)) * kScale;
    plan.dest_y = (top - (y - kReach)) * kScale;
    return plan;
}

LRESULT CALLBACK MiniZoomWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_CREATE: return on_create(window);
    case WM_SIZE:
        if (wparam != SIZE_MINIMIZED) keep_client_size(window);
        return 0;
    case UM_CURSOR_MOVED: redraw(window); return 0;
    case UM_DOCUMENT_CHANGED: realise_palette(); return 0;
    case WM_DESTROY: on_destroy(window); return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}
