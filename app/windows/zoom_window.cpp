// The zoom (tile) editor's windows. The view draws the region scaled into
// the document's 256 x 256 strip surface block by block; every edit goes
// into the current layer through windows/zoom_edit.h or the painting
// primitives, then the region is recomposed and the image view, the zoom
// view and the tile view are repainted.
#include "windows/zoom_window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/doc/undo.h"
#include "core/ops/paint.h"
#include "core/render/compositor.h"
#include "core/render/renderer.h"
#include "core/ui/active_document.h"
#include "lumo32/dib.h"
#include "lumo32/draw.h"
#include "quillet_plugin.h"
#include "resources/zoom_resources.h"
#include "state/frame_links.h"
#include "state/globals.h"
#include "state/settings.h"
#include "windows/palette_window.h"
#include "windows/pen_shapes.h"
#include "windows/sprite_anime.h"
#include "windows/zoom_edit.h"

namespace {

constexpr int kToolbarId = 1;
constexpr int kStatusId = 2;
constexpr int kViewId = 3;
// The magnification dialog is a child of the toolbar and is placed at this x, to the right of the
// size buttons.
constexpr int kDialogX = 76;

// One state serves the whole program: on_create and on_destroy reset it, and the window procedures
// share it. The zoom window is therefore a single instance, and handlers compare a window with
// z.view or z.tile before acting on it.
struct ZoomState {
    HWND window = nullptr, view = nullptr, toolbar = nullptr, status = nullptr, dialog = nullptr, tile = nullptr;
    HDC view_dc = nullptr;
    HPALETTE palette = nullptr, saved_palette = nullptr;
    // Read by the view's next layout. A document or magnification change sets it just before the
    // window is resized; on_size clears it afterwards, so a later resize by the user may change
    // the region.
    bool keep_region_size = true;
    bool in_layout = false;       // the zoom window's own layout
    bool in_view_resize = false;  // the view resizing itself
    // Set while code writes the magnification edit, so that the EN_CHANGE this raises is not taken
    // for typed input.
    bool setting_magnification = false;
    bool line_drag = false, rect_drag = false;
    // All three are image pixels, not view points: where the drag began, the last pixel handled
    // (also the start for the arrow keys) and the end of the preview line now on show.
    POINT anchor{}, last_pixel{}, line_end{};
    // The start value lies outside the region, so outline_cell skips it and no old outline is
    // wiped.
    POINT hover{-100, -100};
    bool picking = false;
    int saved_grid = 0;
    RECT picked_outline{};
    // A key press was turned into a mouse press that still needs its release. Key-up sends one
    // only when the flag is set.
    bool space_press = false, enter_press = false;
};
ZoomState z;

ImageDocument* active() { return GetImageDocument(nullptr); }

void send_if(HWND w, UINT message, WPARAM wparam, LPARAM lparam) {
    if (w && IsWindow(w)) SendMessageA(w, message, wparam, lparam);
}

// The result is used as a divisor throughout, so it is kept within 1..32 whatever the document
// holds. Without a document it is 10.
int magnification_of(const ImageDocument* d) { return std::clamp(d ? d->magnification : 10, 1, 32); }

// The canvas of the active image window (the window the caret lives in).
HWND image_view() {
    HWND child = GetActiveChild();
    if (!child) return nullptr;
    // When the child has no window of this class, its first child window stands in for the canvas.
    HWND canvas = FindWindowExA(child, nullptr, "Quillet DIB disp window", nullptr);
    return canvas ? canvas : GetWindow(child, GW_CHILD);
}

// Turns start and size into edges, with right and bottom exclusive: x 8 and width 16 give 8..24.
DirtyRect region_dirty(const ImageDocument* d) {
    const BoxRect& r = d->zoom_region;
    return DirtyRect{r.x, r.y, r.x + r.width, r.y + r.height};
}

// The rectangle stays set in the document, and repaint_image_view, which takes none of its own,
// then works on the same area. Call this one first.
void compose(ImageDocument* d, const DirtyRect& rect) {
    DocumentSetDirtyRect(d, &rect);
    ComposeDirtyRect(d);
}

// Repaints the image view over the dirty rectangle, caret hidden around it.
void repaint_image_view(ImageDocument* d) {
    // HideCaret counts its calls, so each needs one ShowCaret on the same window. The canvas is
    // looked up once to keep the pair matched.
    HWND canvas = image_view();
    if (canvas) HideCaret(canvas);
    RenderViewDirtyRect(d);
    if (canvas) ShowCaret(canvas);
}

void tell_tile(UINT message) { send_if(z.tile, message, 0, 0); }

// The region recomposed, the image view repainted, the zoom and tile views redrawn.
void region_changed(ImageDocument* d) {
    // The composite comes first because the views drawn after it read their pixels from there.
    compose(d, region_dirty(d));
    repaint_image_view(d);
    ZoomViewDraw(z.view, d);
    tell_tile(UM_PIXELS_CHANGED);
}

// Windows sends WM_SIZE only for a real change of size. Growing by 10 pixels forces one, and the
// layout it starts then fits the window back around its contents.
void grow_window(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    SetWindowPos(window, nullptr, 0, 0, r.right - r.left + 10, r.bottom - r.top + 10,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void release_palette() {
    // A palette still selected into a DC must not be deleted, so the DC gets its former one back
    // first.
    if (z.view_dc && z.saved_palette) SelectPalette(z.view_dc, z.saved_palette, FALSE);
    if (z.palette) DeleteObject(z.palette);
    z.palette = z.saved_palette = nullptr;
}

void realise_palette() {
    // The old palette goes even when the current layer has none to offer; the view's DC then stays
    // on its former palette.
    release_palette();
    LayerRecord* layer = GetCurrentLayer(nullptr);
    if (!z.view_dc || !layer || !layer->image || !layer->image->logpal) return;
    z.palette = CreatePalette(layer->image->logpal);
    if (!z.palette) return;
    z.saved_palette = SelectPalette(z.view_dc, z.palette, FALSE);
    RealizePalette(z.view_dc);
}

// ---- The caret in the image view ----

void place_caret(ImageDocument* d, bool create) {
    HWND canvas = image_view();
    // With the option off nothing is created or moved, so callers need not test it themselves.
    if (!d || !canvas || !zoom_ShowCurrent) return;
    const int zoom = d->zoom > 0 ? d->zoom : 100;
    const BoxRect& r = d->zoom_region;
    if (create) {
        // Bitmap handle 1 asks Windows for a grey caret. Its size is the region at the image
        // view's zoom in percent: 16 pixels at 200 make 32. The products are 64-bit so that large
        // values cannot overflow before the division.
        CreateCaret(canvas, reinterpret_cast<HBITMAP>(1), int(int64_t(r.width) * zoom / 100),
                    int(int64_t(r.height) * zoom / 100));
        ShowCaret(canvas);
    }
    // Relative to the image view's scroll origin: region x 40, origin 10 and zoom 150 give 45.
    SetCaretPos(int(int64_t(r.x - d->origin_x) * zoom / 100), int(int64_t(r.y - d->origin_y) * zoom / 100));
}

bool zoom_has_focus() {
    HWND focus = GetFocus();
    // IsChild also finds deeper descendants, so focus in the dialog on the toolbar counts too.
    return focus && (focus == z.window || focus == z.view || IsChild(z.window, focus));
}

// ---- Drawing the view ----

// The grid, drawn into the scaled block before it goes to the screen: every
// pixel boundary is a white line with a black line on each side (a 3-pixel
// black line under a 1-pixel white one). A view column's look depends only
// on its place, so blocks and partial redraws always agree. The colours are
// the palette's nearest to black and white.
void draw_grid_into_strip(const ImageDocument* d, int width, int height) {
    const int m = magnification_of(d);
    const BYTE black = BYTE(d->black_index), white = BYTE(d->white_index);
    for (int y = 0; y < height; ++y) {
        BYTE* row = SurfaceRow(d->strip, y);
        // draw_block starts each block on a whole image pixel, so y % m is the row inside the
        // enlarged pixel. With m = 8, row and column 0 are white, 1 and 7 are black, and 2..6 keep
        // the image's colour.
        const int ry = y % m;
        if (ry == 0) {
            std::memset(row, white, size_t(width));
            continue;
        }
        if (ry == 1 || ry == m - 1) std::memset(row, black, size_t(width));
        for (int c = 0; c < width; c += m) {
            if (c + 1 < width) row[c + 1] = black;
            if (c + m - 1 < width) row[c + m - 1] = black;
            row[c] = white;
        }
    }
}

// Draws the image pixels left..right, top..bottom (inside the region).
void draw_block(HDC dc, ImageDocument* d, int left, int top, int right, int bottom, bool grid) {
    const int m = magnification_of(d);
    // As many image pixels as fit into the 256-wide strip once enlarged. Magnification 10 gives
    // blocks of 25 pixels (250 on screen), so a region 60 wide is drawn as 25, 25 and 10.
    const int step = std::max(256 / m, 1);
    HDC strip = SurfaceGetDC(d->strip);
    if (!strip) return;
    const BoxRect& r = d->zoom_region;
    for (int y = top; y <= bottom; y += step) {
        const int h = std::min(step, bottom + 1 - y);
        for (int x = left; x <= right; x += step) {
            const int w = std::min(step, right + 1 - x);
            // The strip is scratch space, overwritten for every block. The grid goes on top of the
            // scaled pixels before the copy, so the screen never shows a block without its lines.
            ScaleBlit8(d->strip, 0, 0, w * m, h * m, d->composite, x, y, w, h);
            if (grid) draw_grid_into_strip(d, w * m, h * m);
            // Screen positions count from the region's corner, not from the image's.
            BitBlt(dc, (x - r.x) * m, (y - r.y) * m, w * m, h * m, strip, 0, 0, SRCCOPY);
        }
    }
}

// The gate for nearly all drawing and input. The size test matters beyond drawing: with an empty
// region, the clamps to x + width - 1 would have an upper bound below the lower one.
bool can_draw(const ImageDocument* d) {
    return d && SurfaceReady(d->composite) && SurfaceReady(d->strip) && d->zoom_region.width > 0 &&
           d->zoom_region.height > 0;
}

void outline_cell(HDC dc, const ImageDocument* d, POINT cell, COLORREF colour) {
    const BoxRect& r = d->zoom_region;
    if (cell.x < r.x || cell.y < r.y || cell.x >= r.x + r.width || cell.y >= r.y + r.height) return;
    const int m = magnification_of(d);
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ old = SelectObject(dc, pen);
    HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    const int x = (cell.x - r.x) * m, y = (cell.y - r.y) * m;
    // Rectangle leaves out its right and bottom edge, hence the + 1. At magnification 10 the first
    // cell is outlined at 0 and 10, exactly on the grid's white lines around it.
    Rectangle(dc, x, y, x + m + 1, y + m + 1);
    // The pen can be deleted only after it is no longer selected, so the old objects go back
    // first.
    SelectObject(dc, old_brush);
    SelectObject(dc, old);
    DeleteObject(pen);
}

POINT pixel_at(const ImageDocument* d, LPARAM lparam, bool clamp_to_region) {
    const int m = magnification_of(d);
    const BoxRect& r = d->zoom_region;
    const int px = GET_X_LPARAM(lparam), py = GET_Y_LPARAM(lparam);
    // Floor division: a point just left of or above the view is outside.
    POINT p{r.x + (px >= 0 ? px / m : -((m - 1 - px) / m)), r.y + (py >= 0 ? py / m : -((m - 1 - py) / m))};
    // Drags ask for this because the captured mouse reports points beyond the view; presses do
    // not, so that a click outside can be refused.
    if (clamp_to_region) {
        p.x = std::clamp<LONG>(p.x, r.x, r.x + r.width - 1);
        p.y = std::clamp<LONG>(p.y, r.y, r.y + r.height - 1);
    }
    return p;
}

bool in_region(const ImageDocument* d, POINT p) {
    const BoxRect& r = d->zoom_region;
    return p.x >= r.x && p.y >= r.y && p.x < r.x + r.width && p.y < r.y + r.height;
}

// ---- Colours ----

void colours_changed(ImageDocument* d) {
    if (d->flags & DOC_MASK_VIEW) {
        // In mask view only 0 and 255 are drawn: each colour by its brightness.
        const RGBQUAD* table = SurfaceColours(d->composite);
        // The result is a colour index, 0 or 255, not a brightness. The limit is half of the
        // largest sum, 765: 383 gives 0 and 384 gives 255. Without a colour table the index stays
        // as it is.
        auto force = [&](int32_t c) {
            if (!table) return c;
            const RGBQUAD q = table[c & 0xFF];
            return q.rgbRed + q.rgbGreen + q.rgbBlue < 384 ? 0 : 255;
        };
        d->primary = force(d->primary);
        d->secondary = force(d->secondary);
    }
    DocumentUpdateSwatch(d);
    // The palette window gets the message when there is one, otherwise the tool window does.
    send_if(palette_window ? palette_window : tool_window, UM_COLOURS_CHANGED, 0, 0);
    send_if(z.dialog, UM_COLOURS_CHANGED, 0, 0);
}

void pick_colour(ImageDocument* d, POINT p, bool secondary) {
    if (!in_region(d, p)) return;
    // The index comes from the document's pixel, not from the screen, so grid lines and the hover
    // outline cannot be picked.
    const int c = DocumentPixelAt(d, p.x, p.y);
    if (secondary)
        DocumentSetSecondary(d, c);
    else
        DocumentSetPrimary(d, c);
    colours_changed(d);
}

// ---- Mouse in the view ----

void on_left_down(HWND view, WPARAM wparam, LPARAM lparam) {
    ImageDocument* d = active();
    LayerRecord* layer = DocumentCurrentLayerReady(d);
    if (!layer || !can_draw(d)) return;
    const POINT p = pixel_at(d, lparam, false);
    if (!in_region(d, p)) return;
    // The capture marks a stroke as begun: on_left_drag and on_left_up do nothing without it. It
    // is taken only after the layer and the pixel have been accepted.
    SetCapture(view);
    DocumentSetModified(d);
    // The undo copy must come before the first write to the layer. It is taken once per press; the
    // drag and release handlers take none, so the whole stroke is undone together.
    LayerSnapshot(layer);
    SetFocus(view);
    z.anchor = z.line_end = p;
    // Read afresh at each step of a stroke, because the painting calls find the key's state in the
    // document.
    d->mask_key_held = GetKeyState('M') < 0;
    // Shift is tested first, so Shift+Ctrl draws a line. Line and rectangle only note their mode
    // here; the layer is written when the button comes up.
    if (wparam & MK_SHIFT) {
        z.line_drag = true;
    } else if ((wparam & MK_CONTROL) && GetKeyState('F') >= 0) {
        z.rect_drag = true;
    } else if (wparam & MK_CONTROL) {
        HCURSOR old = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
        ZoomFloodFill(d, p.x, p.y, d->mask_key_held != 0);
        SetCursor(old);
        // The fill is finished at once. Giving up the capture makes the moves and the release that
        // follow find no stroke to continue.
        ReleaseCapture();
        region_changed(d);
    } else {
        if (PlotDithered(d, p.x, p.y)) {
            // One pixel as a rectangle with exclusive right and bottom edges, while
            // ZoomViewDrawRect below takes inclusive corners, hence p twice.
            compose(d, DirtyRect{p.x, p.y, p.x + 1, p.y + 1});
            repaint_image_view(d);
        }
        ZoomViewDrawRect(view, d, p.x, p.y, p.x, p.y);
        tell_tile(UM_PIXELS_CHANGED);
    }
    // The first segment of a freehand drag starts here, and a move within the same pixel is
    // recognised by it.
    z.last_pixel = p;
}

void on_left_drag(HWND view, LPARAM lparam) {
    ImageDocument* d = active();
    if (!DocumentCurrentLayerReady(d) || !can_draw(d) || GetCapture() != view) return;
    const POINT p = pixel_at(d, lparam, true);
    // Many mouse moves fall within one enlarged pixel; these would repeat the same work.
    if (p.x == z.last_pixel.x && p.y == z.last_pixel.y) return;
    if (z.line_drag) {
        // The preview line exists only in the composite. Recomposing from the layers removes the
        // previous one, and the redraw below restores the view where it lay, before the new line
        // is drawn.
        compose(d, region_dirty(d));
        ZoomViewDrawRect(view, d, z.anchor.x, z.anchor.y, z.line_end.x, z.line_end.y);
        _LumoDrawLineEx(d->composite->header, d->composite->bits, z.anchor.x, z.anchor.y, p.x, p.y, d->primary,
                        d->secondary, d->pattern);
        ZoomViewDrawRect(view, d, z.anchor.x, z.anchor.y, p.x, p.y);
        // Kept so that the next move knows which part of the view to restore.
        z.line_end = p;
    } else if (z.rect_drag) {
        // As with the line, the preview is painted into the composite, so it starts each time from
        // one free of the previous rectangle.
        compose(d, region_dirty(d));
        LayerRecord* layer = DocumentCurrentLayerReady(d);
        const int t = (d->flags & DOC_TRANSPARENCY) && !(d->flags & DOC_MASK_VIEW) ? layer->transparent : -1;
        // Both end pixels belong to the box, in either order: anchor x 9 and pointer x 4 give x 4,
        // width 6.
        const BoxRect box{std::min(z.anchor.x, p.x), std::min(z.anchor.y, p.y), std::abs(p.x - z.anchor.x) + 1,
                          std::abs(p.y - z.anchor.y) + 1};
        ZoomFillRect(d->composite, nullptr, box, d->primary, d->secondary, d->pattern, t);
        ZoomViewDraw(view, d);
    } else {
        d->mask_key_held = GetKeyState('M') < 0;
        // Joins the last pixel to this one, so a fast mouse that skips pixels leaves no gaps. No
        // rectangle is set before the compose: it works on the dirty area the document holds after
        // the line call.
        if (LineDithered(d, z.last_pixel.x, z.last_pixel.y, p.x, p.y)) {
            ComposeDirtyRect(d);
            repaint_image_view(d);
        }
        ZoomViewDrawRect(view, d, z.last_pixel.x, z.last_pixel.y, p.x, p.y);
    }
    z.last_pixel = p;
    tell_tile(UM_PIXELS_CHANGED);
}

void on_left_up(HWND view, LPARAM lparam) {
    if (GetCapture() != view) return;
    ReleaseCapture();
    ImageDocument* d = active();
    // Freehand strokes end here, as their pixels are already in the layer. The flags are cleared
    // also when the document cannot be drawn, or the next press would inherit them.
    if (!(z.line_drag || z.rect_drag) || !DocumentCurrentLayerReady(d) || !can_draw(d)) {
        z.line_drag = z.rect_drag = false;
        return;
    }
    const POINT p = pixel_at(d, lparam, true);
    // For lines and rectangles the key's state at the release decides, not its state at the press.
    d->mask_key_held = GetKeyState('M') < 0;
    // Takes the preview out of the composite before the real shape is written to the layer.
    compose(d, region_dirty(d));
    if (z.line_drag)
        LineDithered(d, z.anchor.x, z.anchor.y, p.x, p.y);
    else
        ZoomRectangle(d, z.anchor.x, z.anchor.y, p.x, p.y, d->mask_key_held != 0);
    z.line_drag = z.rect_drag = false;
    region_changed(d);
}

void on_plain_move(HWND view, LPARAM lparam) {
    ImageDocument* d = active();
    if (!can_draw(d)) return;
    const POINT p = pixel_at(d, lparam, false);
    if (!in_region(d, p)) return;
    const int index = DocumentPixelAt(d, p.x, p.y);
    const RGBQUAD* table = SurfaceColours(d->composite);
    // Without a colour table the text shows the index with zeros for the colour.
    const RGBQUAD q = table ? table[index & 0xFF] : RGBQUAD{};
    char text[96];
    std::snprintf(text, sizeof text, "( %d , %d )[ %d :R %d,V %d B %d]", int(p.x), int(p.y), index, q.rgbRed,
                  q.rgbGreen, q.rgbBlue);
    send_if(z.status, SB_SETTEXTA, 0, reinterpret_cast<LPARAM>(text));
    // Lets the arrow keys continue from where the mouse was moved to.
    z.last_pixel = p;
    if (zoom_ShowGrid && z.view_dc && (p.x != z.hover.x || p.y != z.hover.y)) {
        // The outline lies on the grid's white lines, so drawing the old cell in white restores
        // the grid. That holds only while the grid is shown, hence the test above.
        outline_cell(z.view_dc, d, z.hover, RGB(255, 255, 255));
        outline_cell(z.view_dc, d, p, RGB(255, 0, 0));
        z.hover = p;
    }
    (void)view;
}

// ---- Keys of the view ----

void move_pointer_to(HWND view, const ImageDocument* d, POINT pixel) {
    const int m = magnification_of(d);
    const BoxRect& r = d->zoom_region;
    // The middle of the enlarged pixel: at magnification 10, the pixel 3 to the right of the
    // region's edge gives 35. last_pixel is left alone; the mouse move that Windows sends
    // afterwards updates it.
    POINT at{(pixel.x - r.x) * m + m / 2, (pixel.y - r.y) * m + m / 2};
    ClientToScreen(view, &at);
    SetCursorPos(at.x, at.y);
}

void scroll_by_page(HWND view, int dx, int dy) {
    // Sent as scroll bar messages so that keys and bars share on_scroll with its limits and
    // repaints.
    if (dx) SendMessageA(view, WM_HSCROLL, dx < 0 ? SB_PAGELEFT : SB_PAGERIGHT, 0);
    if (dy) SendMessageA(view, WM_VSCROLL, dy < 0 ? SB_PAGEUP : SB_PAGEDOWN, 0);
}

// A press synthesised at the pointer, only while the pointer is over the view.
bool press_at_pointer(HWND view, UINT message) {
    POINT at{};
    GetCursorPos(&at);
    ScreenToClient(view, &at);
    RECT client{};
    GetClientRect(view, &client);
    // The result tells the caller whether a press was really sent, and so whether key-up owes a
    // release.
    if (at.x < 0 || at.y < 0 || at.x >= client.right || at.y >= client.bottom) return false;
    WPARAM flags = message == WM_LBUTTONDOWN ? MK_LBUTTON : MK_RBUTTON;
    // The same flags a real mouse message carries; on_left_down chooses its tool from them, and a
    // right press its colour.
    if (GetKeyState(VK_SHIFT) < 0) flags |= MK_SHIFT;
    if (GetKeyState(VK_CONTROL) < 0) flags |= MK_CONTROL;
    SendMessageA(view, message, flags, QL_MAKELPARAM_POINT(at.x, at.y));
    return true;
}

void release_at_pointer(HWND view, UINT message) {
    POINT at{};
    GetCursorPos(&at);
    // Unlike the press, the release is sent even when the pointer has left the view: on_left_up
    // clamps the point, and the capture has to be given back.
    ScreenToClient(view, &at);
    SendMessageA(view, message, 0, QL_MAKELPARAM_POINT(at.x, at.y));
}

void step_pattern(ImageDocument* d, int delta) {
    // The palette window's trackbar steps the level and tells every window.
    if (palette_window && IsWindow(palette_window)) {
        PaletteStepPattern(delta);
        return;
    }
    // Without the palette window the level is stepped here, stopping at 0 and 16, and the other
    // windows are told directly.
    DocumentSetPattern(d, std::clamp(d->pattern + delta, 0, 16));
    DocumentUpdateSwatch(d);
    send_if(tool_window, UM_COLOURS_CHANGED, 0, 0);
    send_if(z.dialog, UM_COLOURS_CHANGED, 0, 0);
}

void step_pen(ImageDocument* d, int delta) {
    // Stops at the first and last shape instead of wrapping round.
    const int index = std::clamp(d->brush_index + delta, 0, kPenShapeCount - 1);
    DocumentSetBrush(d, pen_shapes, index);
    send_if(tool_window, UM_PEN_CHANGED, 0, 0);
    send_if(pen_window, UM_PEN_CHANGED, 0, 0);
}

void step_magnification(ImageDocument* d, int delta) {
    if (!z.dialog) return;
    const int m = std::clamp(magnification_of(d) + delta, 1, 32);
    // Writes only the dialog's controls. The EN_CHANGE that follows stores the magnification and
    // resizes the window, so setting_magnification must stay false here.
    SendDlgItemMessageA(z.dialog, 1101, UDM_SETPOS, 0, MAKELPARAM(m, 0));
    SetDlgItemInt(z.dialog, 101, UINT(m), FALSE);
}

void on_key_down(HWND view, WPARAM vk, LPARAM lparam) {
    ImageDocument* d = active();
    if (!can_draw(d)) return;
    // Bit 30 is set when the key was already down. Auto-repeat must not start a new press each
    // time.
    const bool repeat = (lparam & (1 << 30)) != 0;
    const bool ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0;
    switch (vk) {
    case VK_SPACE:
        if (!repeat && !z.space_press) z.space_press = press_at_pointer(view, WM_LBUTTONDOWN);
        return;
    case VK_RETURN:
        if (!repeat && !z.enter_press) z.enter_press = press_at_pointer(view, WM_RBUTTONDOWN);
        return;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN: {
        const int dx = vk == VK_LEFT ? -1 : (vk == VK_RIGHT ? 1 : 0);
        const int dy = vk == VK_UP ? -1 : (vk == VK_DOWN ? 1 : 0);
        // While Space is held, Shift belongs to the line being drawn, so the arrows go on moving
        // the pointer instead of paging.
        if (shift && GetKeyState(VK_SPACE) >= 0) {
            scroll_by_page(view, dx, dy);
            return;
        }
        const BoxRect& r = d->zoom_region;
        // Clamping keeps the pointer in the view and also corrects a last_pixel left outside by
        // scrolling. In a region of columns 16..31, Right at 31 stays at 31.
        POINT next{std::clamp<LONG>(z.last_pixel.x + dx, r.x, r.x + r.width - 1),
                   std::clamp<LONG>(z.last_pixel.y + dy, r.y, r.y + r.height - 1)};
        move_pointer_to(view, d, next);
        return;
    }
    case VK_PRIOR:
    case 'H':
    case 'X':
        ctrl ? step_pen(d, 1) : step_pattern(d, 1);
        return;
    case VK_NEXT:
    case 'G':
    case 'Z':
        ctrl ? step_pen(d, -1) : step_pattern(d, -1);
        return;
    case VK_ADD:
    case VK_OEM_PLUS:
        // Without Ctrl these keys do nothing and do not reach the colour keys below.
        if (ctrl) step_magnification(d, 1);
        return;
    case VK_SUBTRACT:
    case VK_OEM_MINUS:
        if (ctrl) step_magnification(d, -1);
        return;
    }
    ZoomColourKey key{};
    if (!ZoomColourKeyOf(int(vk), ctrl, GetKeyState(VK_NUMPAD0) < 0, &key)) return;
    if (key.secondary)
        DocumentSetSecondary(d, ZoomApplyColourKey(d->secondary, key));
    else
        DocumentSetPrimary(d, ZoomApplyColourKey(d->primary, key));
    colours_changed(d);
    send_if(zoom_window, UM_COLOURS_CHANGED, 0, 0);
}

void on_key_up(HWND view, WPARAM vk) {
    if (vk == VK_SPACE && z.space_press) {
        // Cleared before the message goes out, so that the press has one release.
        z.space_press = false;
        release_at_pointer(view, WM_LBUTTONUP);
    } else if (vk == VK_RETURN && z.enter_press) {
        z.enter_press = false;
        release_at_pointer(view, WM_RBUTTONUP);
    }
}

// ---- View size and scrolling ----

void fit_window_to_client(HWND window, int cx, int cy) {
    RECT client{}, outer{};
    GetClientRect(window, &client);
    GetWindowRect(window, &outer);
    // Adds the frame, the outer size minus the client size, to the wanted client size: outer 300,
    // client 284 and wanted 250 give 266. A client rectangle starts at 0, so its right and bottom
    // are its size.
    SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left + cx - client.right,
                 outer.bottom - outer.top + cy - client.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void on_view_size(HWND view, int cx, int cy) {
    ImageDocument* d = active();
    // fit_window_to_client below sends WM_SIZE back to this view; the flag stops it from being
    // laid out again.
    if (z.in_view_resize || !DocumentCurrentLayerReady(d)) return;
    ZoomLayoutInput in{cx,           cy,           magnification_of(d), zoom_SizeMode, z.keep_region_size,
                       d->zoom_region, DocumentWidth(d), DocumentHeight(d)};
    ZoomLayout out = ZoomLayoutRegion(in);
    DocumentSetZoomRegion(d, &out.region);
    // The tile view's size is three times the region's, so it must refit and not just repaint.
    tell_tile(UM_DOCUMENT_CHANGED);
    z.in_view_resize = true;
    fit_window_to_client(view, out.view_width, out.view_height);
    z.in_view_resize = false;
    ZoomViewSetScrollBars(view, d);
    ZoomSetTitle(z.window, d);
    // 1 asks for a new caret, since its size follows the region; scrolling sends 0 and only moves
    // it.
    send_if(z.window, UM_REGION_CARET, 1, 0);
    InvalidateRect(view, nullptr, FALSE);
}

void on_scroll(HWND view, bool horizontal, int code, int thumb) {
    ImageDocument* d = active();
    if (!can_draw(d)) return;
    // A copy, because the document takes the new region through its setter. Only the start
    // changes; the size stays.
    BoxRect r = d->zoom_region;
    if (horizontal)
        r.x = ZoomScrollPosition(r.x, r.width, DocumentWidth(d), code, thumb);
    else
        r.y = ZoomScrollPosition(r.y, r.height, DocumentHeight(d), code, thumb);
    DocumentSetZoomRegion(d, &r);
    ZoomViewDraw(view, d);
    ZoomViewSetScrollBars(view, d);
    ZoomSetTitle(z.window, d);
    send_if(z.window, UM_REGION_CARET, 0, 0);
    tell_tile(UM_PIXELS_CHANGED);
    // The zoom window hands the focus on to the view, so the keys work again after the bar was
    // clicked.
    if (z.window) SetFocus(z.window);
}

// ---- Choosing the region with the mouse ----

void outline_in_image(ImageDocument* d) {
    // Drawn on the image view's screen only and not into the composite, so repainting the area
    // from the composite wipes it.
    if (!d->view_dc) return;
    const int zoom = d->zoom > 0 ? d->zoom : 100;
    const BoxRect& r = d->zoom_region;
    RECT o{int(int64_t(r.x - d->origin_x) * zoom / 100), int(int64_t(r.y - d->origin_y) * zoom / 100),
           int(int64_t(r.x + r.width - d->origin_x) * zoom / 100),
           int(int64_t(r.y + r.height - d->origin_y) * zoom / 100)};
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(d->view_dc, pen);
    HGDIOBJ old_brush = SelectObject(d->view_dc, GetStockObject(NULL_BRUSH));
    Rectangle(d->view_dc, o.left, o.top, o.right, o.bottom);
    SelectObject(d->view_dc, old_brush);
    SelectObject(d->view_dc, old);
    DeleteObject(pen);
}

void repaint_region_area(ImageDocument* d) {
    const BoxRect& r = d->zoom_region;
    // The outline lies on the region's edges: one pixel more each way.
    DirtyRect area{std::max(r.x - 1, 0), std::max(r.y - 1, 0), std::min(r.x + r.width + 1, DocumentWidth(d)),
                   std::min(r.y + r.height + 1, DocumentHeight(d))};
    // No compose is needed: moving the region changes no pixel, only what is drawn over the image
    // view.
    DocumentSetDirtyRect(d, &area);
    RenderViewDirtyRect(d);
}

void start_picking(HWND window) {
    ImageDocument* d = active();
    if (!can_draw(d)) return;
    z.picking = true;
    // The grid is off while picking. end_picking restores the setting, or on_destroy does when the
    // window closes first.
    z.saved_grid = zoom_ShowGrid;
    zoom_ShowGrid = 0;
    // Balanced by the ShowCaret in end_picking.
    if (HWND canvas = image_view()) HideCaret(canvas);
    // The pointer moves over the image view, another window, and its messages must still arrive
    // here.
    SetCapture(window);
}

void picking_move(HWND window) {
    ImageDocument* d = active();
    HWND canvas = image_view();
    if (!can_draw(d) || !canvas) return;
    POINT at{};
    // The message's own coordinates belong to the zoom window, so the pointer is read again and
    // converted for the canvas.
    GetCursorPos(&at);
    ScreenToClient(canvas, &at);
    int ix = 0, iy = 0;
    DocumentViewToImage(d, at.x, at.y, &ix, &iy);
    const BoxRect& r = d->zoom_region;
    // A position where the region would leave the image is ignored, not clamped. With an image 100
    // wide and a region 16 wide, x runs up to 84.
    if (ix < 0 || iy < 0 || int64_t(ix) + r.width > DocumentWidth(d) || int64_t(iy) + r.height > DocumentHeight(d))
        return;
    if (ix == r.x && iy == r.y) return;
    // Has to come before the region moves, because it wipes the outline at the old place.
    repaint_region_area(d);
    BoxRect moved{ix, iy, r.width, r.height};
    DocumentSetZoomRegion(d, &moved);
    ZoomViewDraw(z.view, d);
    tell_tile(UM_PIXELS_CHANGED);
    outline_in_image(d);
    ZoomSetTitle(window, d);
}

void end_picking() {
    z.picking = false;
    if (GetCapture() == z.window) ReleaseCapture();
    // Before the redraw below, which reads the setting to decide on the lines.
    zoom_ShowGrid = z.saved_grid;
    ImageDocument* d = active();
    if (!can_draw(d)) return;
    repaint_region_area(d);
    ZoomViewDraw(z.view, d);
    ZoomViewSetScrollBars(z.view, d);
    tell_tile(UM_PIXELS_CHANGED);
    if (HWND canvas = image_view()) ShowCaret(canvas);
    place_caret(d, false);
}

// ---- Menu commands ----

void set_size_mode(HWND window, int id) {
    // Both this and keep_region_size must be set before grow_window, whose WM_SIZE runs the layout
    // that reads them.
    zoom_SizeMode = id;
    if (z.toolbar) SendMessageA(z.toolbar, TB_CHECKBUTTON, WPARAM(id), 1);
    CheckMenuRadioItem(GetMenu(window), kZoomSizeFree, kZoomSize16, UINT(id), MF_BYCOMMAND);
    z.keep_region_size = false;
    grow_window(window);
}

void toggle_show_current(HWND window) {
    // Flipped first, as place_caret refuses to work while the option is off.
    zoom_ShowCurrent = !zoom_ShowCurrent;
    CheckMenuItem(GetMenu(window), 249, MF_BYCOMMAND | (zoom_ShowCurrent ? MF_CHECKED : MF_UNCHECKED));
    if (z.dialog) CheckDlgButton(z.dialog, 103, zoom_ShowCurrent ? BST_CHECKED : BST_UNCHECKED);
    ImageDocument* d = active();
    if (zoom_ShowCurrent)
        place_caret(d, true);
    else
        DestroyCaret();
}

void copy_region(ImageDocument* d) {
    DibSurface* source = ZoomCopySource(d);
    if (!SurfaceReady(source)) return;
    const BoxRect& r = d->zoom_region;
    _LumoCopyDIB(frame_window, source->header, source->bits, r.x, r.y, r.width, r.height);
}

void paste_region(ImageDocument* d) {
    BITMAPINFOHEADER* pasted = _LumoPasteDIB(frame_window);
    if (!pasted) return;
    // In a packed image the pixels follow the header and a full table of 256 colours: a 40-byte
    // header puts them at byte 1064.
    const BYTE* bits = reinterpret_cast<const BYTE*>(pasted) + pasted->biSize + 256 * sizeof(RGBQUAD);
    const int done = ZoomPaste(d, pasted, bits);
    // ZoomPaste reads from this memory, so it is freed only afterwards; `done` keeps the result
    // for the repaint.
    _LumoDestroyDIB(pasted);
    if (done) region_changed(d);
}

void toggle_tile(HWND window) {
    if (z.tile && IsWindow(z.tile)) {
        // The tile view's own WM_DESTROY clears z.tile and the menu mark, so closing it by its
        // caption ends in the same state.
        DestroyWindow(z.tile);
        return;
    }
    RECT r{};
    GetWindowRect(window, &r);
    // The 100 x 100 is provisional: the first WM_SIZE fits the window to three regions each way.
    z.tile = CreateWindowExA(0, "Quillet tile-view window", "Mosaïque  ", WS_POPUP | WS_CAPTION | WS_VISIBLE,
                             r.left + 50, r.top + 50, 100, 100, window, nullptr, program_instance, nullptr);
    if (z.tile) CheckMenuItem(GetMenu(window), 264, MF_BYCOMMAND | MF_CHECKED);
}

void on_command(HWND window, int id) {
    ImageDocument* d = active();
    // Handled before the document test, so that the window can be closed without one. It returns
    // at once because on_destroy has reset the state.
    if (id == 251) {
        DestroyWindow(window);
        return;
    }
    if (!can_draw(d)) return;
    switch (id) {
    case kZoomSizeFree:
    case kZoomSize10:
    case kZoomSize16: set_size_mode(window, id); return;
    case 249: toggle_show_current(window); return;
    case 250:
        zoom_ShowGrid = !zoom_ShowGrid;
        CheckMenuItem(GetMenu(window), 250, MF_BYCOMMAND | (zoom_ShowGrid ? MF_CHECKED : MF_UNCHECKED));
        ZoomViewDraw(z.view, d);
        return;
    case 117: start_picking(window); return;
    case 108: copy_region(d); return;
    case 109: paste_region(d); return;
    case 110:
        // Cut: the copy has to be taken before the region is cleared.
        copy_region(d);
        if (ZoomClear(d)) region_changed(d);
        return;
    case 111:
        if (ZoomClear(d)) region_changed(d);
        return;
    case 128:
    case 157:
        if (ZoomMirror(d, id == 128)) region_changed(d);
        return;
    case 264: toggle_tile(window); return;
    case 265: RunAnimeDialog(frame_window); return;
    }
}

// ---- The zoom window's life ----

LRESULT on_create(HWND window) {
    z = ZoomState{};
    // Set before the child windows are created, since the view's creation already sets the title
    // through it.
    z.window = window;
    z.keep_region_size = true;
    z.toolbar = CreateZoomToolbar(window);
    z.status = CreateStatusWindowA(WS_CHILD | WS_VISIBLE, "", window, kStatusId);
    if (z.status) {
        int edges[1] = {200};
        SendMessageA(z.status, SB_SETPARTS, 1, reinterpret_cast<LPARAM>(edges));
    }
    RECT bar{};
    if (z.toolbar) GetWindowRect(z.toolbar, &bar);
    // The view's WM_CREATE runs inside this call and sets z.view and its DC itself, so the view
    // can be laid out and drawn before the call returns.
    z.view = CreateWindowExA(WS_EX_CLIENTEDGE, "Quillet zoom disp window", "",
                             WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL, 0, bar.bottom - bar.top, 256, 256,
                             window, reinterpret_cast<HMENU>(kViewId), program_instance, nullptr);
    if (z.toolbar) {
        z.dialog = CreateDialogParamA(program_instance, "ZOOM_DIALOG", z.toolbar, ZoomDlgProc, 0);
        if (z.dialog) SetWindowPos(z.dialog, nullptr, kDialogX, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    HMENU menu = GetMenu(window);
    CheckMenuItem(menu, 250, MF_BYCOMMAND | (zoom_ShowGrid ? MF_CHECKED : MF_UNCHECKED));
    CheckMenuItem(menu, 249, MF_BYCOMMAND | (zoom_ShowCurrent ? MF_CHECKED : MF_UNCHECKED));
    // A mode outside 146..148 falls back to the free size.
    if (zoom_SizeMode < kZoomSizeFree || zoom_SizeMode > kZoomSize16) zoom_SizeMode = kZoomSizeFree;
    CheckMenuRadioItem(menu, kZoomSizeFree, kZoomSize16, UINT(zoom_SizeMode), MF_BYCOMMAND);
    if (z.view) SetFocus(z.view);
    return 0;
}

void on_size(HWND window, WPARAM kind, int cx, int cy) {
    // A minimised window must not shrink the region. The layout flag stops the WM_SIZE that this
    // function causes by resizing the window itself.
    if (kind == SIZE_MINIMIZED || z.in_layout || !z.view) return;
    z.in_layout = true;
    int top = 0, bottom = 0;
    RECT r{};
    if (z.toolbar) {
        SendMessageA(z.toolbar, TB_AUTOSIZE, 0, 0);
        GetWindowRect(z.toolbar, &r);
        top = r.bottom - r.top;
    }
    if (z.status) {
        SendMessageA(z.status, WM_SIZE, 0, 0);
        GetWindowRect(z.status, &r);
        bottom = r.bottom - r.top;
    }
    // This makes the view lay itself out, and it may end up with another size than the one given
    // here.
    MoveWindow(z.view, 0, top, cx, std::max(cy - top - bottom, 0), TRUE);
    // The view made itself a whole number of enlarged pixels: fit around it.
    GetWindowRect(z.view, &r);
    const int view_w = r.right - r.left, view_h = r.bottom - r.top;
    if (view_w != cx || view_h != cy - top - bottom) fit_window_to_client(window, view_w, view_h + top + bottom);
    // The WM_SIZE of the resize just above was swallowed by in_layout, so the status bar has to be
    // told again.
    if (z.status) SendMessageA(z.status, WM_SIZE, 0, 0);
    z.keep_region_size = false;
    z.in_layout = false;
}

void on_document_changed(HWND window) {
    ImageDocument* d = active();
    send_if(z.dialog, UM_DOCUMENT_CHANGED, 0, reinterpret_cast<LPARAM>(d));
    realise_palette();
    if (d && SurfaceReady(d->composite)) {
        DocumentSetDirtyRect(d, nullptr);
        ComposeDirtyRect(d);
    }
    // Must precede grow_window, so that the layout it starts keeps the size of the region stored
    // in the new document.
    z.keep_region_size = true;
    grow_window(window);
    tell_tile(UM_DOCUMENT_CHANGED);
    if (d) ZoomSetTitle(window, d);
    if (z.view && d) {
        ZoomViewSetScrollBars(z.view, d);
        InvalidateRect(z.view, nullptr, FALSE);
    }
}

void on_pixels_changed() {
    ImageDocument* d = active();
    if (!can_draw(d) || !z.view) return;
    const DirtyRect& dirty = d->dirty;
    const BoxRect& r = d->zoom_region;
    const int left = std::max(dirty.left, r.x), top = std::max(dirty.top, r.y);
    // The dirty edges are exclusive and ZoomViewDrawRect wants the last pixel, hence the - 1.
    const int right = std::min(dirty.right, r.x + r.width) - 1, bottom = std::min(dirty.bottom, r.y + r.height) - 1;
    // Without this test ZoomViewDrawRect would clamp a change outside the region onto its edge and
    // draw there. Dirty columns 0..10 against a region starting at 16 give left 16 and right 9, so
    // nothing is drawn.
    if (left <= right && top <= bottom) ZoomViewDrawRect(z.view, d, left, top, right, bottom);
    tell_tile(UM_PIXELS_CHANGED);
}

void on_destroy(HWND window) {
    // Before the state is reset, because the tile view's WM_DESTROY still uses z.window to unmark
    // the menu.
    if (z.tile && IsWindow(z.tile)) DestroyWindow(z.tile);
    if (z.picking && GetCapture() == window) ReleaseCapture();
    if (z.picking) zoom_ShowGrid = z.saved_grid;
    RECT r{};
    GetWindowRect(window, &r);
    // Keeps the window's place beyond its life.
    zoom_left = r.left;
    zoom_top = r.top;
    if (zoom_window == window) zoom_window = nullptr;
    if (frame_window)
        if (HMENU menu = GetMenu(frame_window)) CheckMenuItem(menu, 136, MF_BYCOMMAND | MF_UNCHECKED);
    if (main_toolbar) SendMessageA(main_toolbar, TB_CHECKBUTTON, 136, 0);
    z = ZoomState{};
}

// ---- The view's life ----

void on_view_create(HWND view) {
    z.view = view;
    z.view_dc = GetDC(view);
    SetStretchBltMode(z.view_dc, COLORONCOLOR);
    realise_palette();
    if (ImageDocument* d = active()) {
        ZoomSetTitle(z.window, d);
        ZoomViewSetScrollBars(view, d);
    }
}

void on_view_destroy(HWND view) {
    release_palette();
    if (z.view_dc) ReleaseDC(view, z.view_dc);
    z.view_dc = nullptr;
}

void on_view_paint(HWND view) {
    PAINTSTRUCT ps;
    // The pair only validates the window; without it Windows would go on sending WM_PAINT. The
    // drawing then uses the view's own DC, which is not clipped to the invalid part, and covers
    // the whole region.
    BeginPaint(view, &ps);
    EndPaint(view, &ps);
    ZoomViewDraw(view, active());
}

}  // namespace

// ---- Public operations ----

HWND ZoomViewWindow() { return z.view; }
HWND ZoomDialogWindow() { return z.dialog; }
HWND TileViewWindow() { return z.tile; }

int DocumentGetMagnification(const ImageDocument* d) { return magnification_of(d); }

void ZoomViewDrawRect(HWND view, ImageDocument* d, int x1, int y1, int x2, int y2) {
    // Drawing goes to the DC kept for the current view, so another window handle is refused.
    if (!view || !can_draw(d) || view != z.view || !z.view_dc) return;
    const BoxRect& r = d->zoom_region;
    // The corners may come in any order, and those outside are pulled to the region's edge.
    const int left = std::clamp(std::min(x1, x2), r.x, r.x + r.width - 1);
    const int right = std::clamp(std::max(x1, x2), r.x, r.x + r.width - 1);
    const int top = std::clamp(std::min(y1, y2), r.y, r.y + r.height - 1);
    const int bottom = std::clamp(std::max(y1, y2), r.y, r.y + r.height - 1);
    // With the grid, the neighbours too: the lines around the pixels lie in them.
    const int g = zoom_ShowGrid ? 1 : 0;
    ZoomDrawPixels(z.view_dc, d, std::max(left - g, r.x), std::max(top - g, r.y),
                   std::min(right + g, r.x + r.width - 1), std::min(bottom + g, r.y + r.height - 1), g != 0);
}

void ZoomDrawPixels(HDC dc, ImageDocument* d, int left, int top, int right, int bottom, bool grid) {
    // Nothing is clamped here: the caller must pass inclusive edges inside the region. Any DC will
    // do, not just the view's.
    if (!dc || !can_draw(d)) return;
    draw_block(dc, d, left, top, right, bottom, grid);
}

void ZoomViewDraw(HWND view, ImageDocument* d) {
    if (!view || !can_draw(d) || view != z.view || !z.view_dc) return;
    const BoxRect& r = d->zoom_region;
    ZoomDrawPixels(z.view_dc, d, r.x, r.y, r.x + r.width - 1, r.y + r.height - 1, zoom_ShowGrid != 0);
    // The full redraw has covered the red outline, so there is no old cell left to restore.
    z.hover = {-100, -100};
}

void ZoomViewSetScrollBars(HWND view, const ImageDocument* d) {
    if (!view || !d) return;
    const BoxRect& r = d->zoom_region;
    const int bars[2] = {SB_HORZ, SB_VERT};
    const int spans[2] = {DocumentWidth(d) - r.width, DocumentHeight(d) - r.height};
    const int positions[2] = {r.x, r.y};
    for (int k = 0; k < 2; ++k) {
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_RANGE | SIF_POS | SIF_DISABLENOSCROLL;
        info.nMin = 0;
        // With no page size set, the largest position is the last valid region start: an image of
        // 100 and a region of 16 give 0..84. When the region fills the image the range is 0 and
        // the bar is disabled.
        info.nMax = std::max(spans[k], 0);
        info.nPos = positions[k];
        SetScrollInfo(view, bars[k], &info, TRUE);
        EnableScrollBar(view, UINT(bars[k]), spans[k] > 0 ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH);
    }
}

void ZoomSetTitle(HWND window, const ImageDocument* d) {
    if (!window || !d) return;
    char text[80];
    const BoxRect& r = d->zoom_region;
    // Fits the buffer: four ints take at most 11 characters each, and the fixed text takes 15.
    std::snprintf(text, sizeof text, "pos:(%d , %d)-[%d x %d]", r.x, r.y, r.width, r.height);
    SetWindowTextA(window, text);
}

HWND CreateZoomToolbar(HWND window) {
    TBBUTTON buttons[3] = {
        {0, kZoomSizeFree, TBSTATE_ENABLED, TBSTYLE_CHECKGROUP, {}, 0, 0},
        {1, kZoomSize10, TBSTATE_ENABLED, TBSTYLE_CHECKGROUP, {}, 0, 0},
        {2, kZoomSize16, TBSTATE_ENABLED, TBSTYLE_CHECKGROUP, {}, 0, 0},
    };
    // Marks the current mode before the toolbar exists; later changes go through set_size_mode.
    for (TBBUTTON& b : buttons)
        if (b.idCommand == zoom_SizeMode) b.fsState |= TBSTATE_CHECKED;
    return CreateToolbarEx(window, WS_CHILD | WS_VISIBLE | TBSTYLE_TOOLTIPS, kToolbarId, 3, program_instance,
                           kZoomBitmapId, buttons, 3, 0, 0, 20, 20, sizeof(TBBUTTON));
}

void TileViewDraw(HDC dc, const ImageDocument* d) {
    if (!dc || !d || !SurfaceReady(d->composite)) return;
    // The cast only serves to get the DC; the composite is read, not written.
    HDC source = SurfaceGetDC(const_cast<DibSurface*>(d->composite));
    if (!source) return;
    const BoxRect& r = d->zoom_region;
    // Nine copies at image size, edge to edge, so a 16 x 16 region makes 48 x 48 and its seams can
    // be seen.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            BitBlt(dc, column * r.width, row * r.height, r.width, r.height, source, r.x, r.y, SRCCOPY);
}

LRESULT CALLBACK ZoomWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_CREATE: return on_create(window);
    case WM_SIZE: on_size(window, wparam, LOWORD(lparam), HIWORD(lparam)); return 0;
    case WM_SETFOCUS:
        if (z.view) SetFocus(z.view);
        return 0;
    case WM_COMMAND: on_command(window, LOWORD(wparam)); return 0;
    case WM_NOTIFY: {
        auto* tip = reinterpret_cast<TOOLTIPTEXTA*>(lparam);
        if (tip && tip->hdr.code == TTN_NEEDTEXTA) {
            // The tooltip text is a string resource whose number is the button's command id.
            tip->hinst = program_instance;
            tip->lpszText = MAKEINTRESOURCEA(tip->hdr.idFrom);
            return 0;
        }
        break;
    }
    case WM_MENUSELECT:
        MenuHelp(WM_MENUSELECT, wparam, lparam, GetMenu(window), program_instance, z.status, menu_help_ids);
        return 0;
    case WM_MOUSEMOVE:
        // Moves reach this window during picking through the capture. The next click of either
        // button, wherever it falls, ends it.
        if (z.picking) picking_move(window);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        if (z.picking) end_picking();
        return 0;
    case UM_DOCUMENT_CHANGED: on_document_changed(window); return 0;
    case UM_PALETTE_CHANGED:
        send_if(z.dialog, UM_DOCUMENT_CHANGED, 0, lparam);
        realise_palette();
        if (z.view) InvalidateRect(z.view, nullptr, FALSE);
        tell_tile(UM_PALETTE_CHANGED);
        return 0;
    case UM_PIXELS_CHANGED: on_pixels_changed(); return 0;
    case UM_COLOURS_CHANGED: send_if(z.dialog, UM_COLOURS_CHANGED, wparam, lparam); return 0;
    case UM_REGION_CARET:
        // The caret lives in the image view. It is touched only while the zoom window or one of
        // its children has the focus, so changes made elsewhere do not put it there.
        if (zoom_has_focus() && zoom_ShowCurrent) place_caret(active(), wparam != 0);
        return 0;
    case WM_DESTROY: on_destroy(window); return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

LRESULT CALLBACK ZoomViewWndProc(HWND view, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_CREATE: on_view_create(view); return 0;
    case WM_SIZE:
        if (wparam != SIZE_MINIMIZED) on_view_size(view, LOWORD(lparam), HIWORD(lparam));
        return 0;
    case WM_PAINT: on_view_paint(view); return 0;
    // The thumb position is the signed high word of the message, so it is limited to 16 bits.
    case WM_HSCROLL: on_scroll(view, true, LOWORD(wparam), short(HIWORD(wparam))); return 0;
    case WM_VSCROLL: on_scroll(view, false, LOWORD(wparam), short(HIWORD(wparam))); return 0;
    case WM_LBUTTONDOWN: on_left_down(view, wparam, lparam); return 0;
    case WM_LBUTTONUP: on_left_up(view, lparam); return 0;
    case WM_RBUTTONDOWN:
    case WM_MOUSEMOVE:
        if (ImageDocument* d = active(); can_draw(d)) {
            // Pressing and dragging the right button both pick a colour; Shift selects the
            // secondary one.
            if (message == WM_RBUTTONDOWN || (wparam & MK_RBUTTON)) {
                pick_colour(d, pixel_at(d, lparam, false), (wparam & MK_SHIFT) != 0);
            } else if (wparam & MK_LBUTTON) {
                on_left_drag(view, lparam);
            } else {
                on_plain_move(view, lparam);
            }
        }
        return 0;
    case WM_KEYDOWN: on_key_down(view, wparam, lparam); return 0;
    case WM_KEYUP: on_key_up(view, wparam); return 0;
    // The caret lasts as long as the view's focus, so it is created anew each time and destroyed
    // when the focus goes.
    case WM_SETFOCUS: place_caret(active(), true); return 0;
    case WM_KILLFOCUS: DestroyCaret(); return 0;
    case WM_DESTROY: on_view_destroy(view); return 0;
    }
    return DefWindowProcA(view, message, wparam, lparam);
}

INT_PTR CALLBACK ZoomDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG: {
        z.dialog = dialog;
        HWND edit = GetDlgItem(dialog, 101);
        const int m = active() ? magnification_of(active()) : 10;
        z.setting_magnification = true;
        // Creating the control writes the start value into the edit and so raises EN_CHANGE, which
        // the flag around it suppresses. The arrows run from 1 to 32.
        CreateUpDownControl(WS_CHILD | WS_VISIBLE | UDS_ALIGNRIGHT | UDS_SETBUDDYINT | UDS_ARROWKEYS, 0, 0, 0, 0,
                            dialog, 1101, program_instance, edit, 32, 1, m);
        SetDlgItemInt(dialog, 101, UINT(m), FALSE);
        z.setting_magnification = false;
        CheckDlgButton(dialog, 103, zoom_ShowCurrent ? BST_CHECKED : BST_UNCHECKED);
        // FALSE keeps the dialog manager from moving the focus into the dialog.
        return FALSE;
    }
    case WM_COMMAND: {
        const int id = LOWORD(wparam), code = HIWORD(wparam);
        if (id == 101 && code == EN_CHANGE && !z.setting_magnification) {
            BOOL ok = FALSE;
            const int m = int(GetDlgItemInt(dialog, 101, &ok, FALSE));
            ImageDocument* d = active();
            // Unfinished input, such as an empty edit or 0, is ignored without correcting the
            // text. The comparison also ends the repeated notices when the up-down control and
            // SetDlgItemInt write the same value.
            if (!ok || m < 1 || m > 32 || !d || m == d->magnification) return TRUE;
            d->magnification = m;
            zoom_DefZoom = m;
            GetCoreSettings().zoom_def_zoom = m;
            // The region should keep its size while the view changes around it; grow_window then
            // starts that layout.
            z.keep_region_size = true;
            if (z.window) grow_window(z.window);
            return TRUE;
        }
        if (id == 103 && code == BN_CLICKED) {
            zoom_ShowCurrent = IsDlgButtonChecked(dialog, 103) == BST_CHECKED;
            if (z.window) {
                CheckMenuItem(GetMenu(z.window), 249, MF_BYCOMMAND | (zoom_ShowCurrent ? MF_CHECKED : MF_UNCHECKED));
                // Clicking the box took the focus from the view and so destroyed the caret.
                // Returning the focus creates it again when the option is on.
                SetFocus(z.window);
            }
            return TRUE;
        }
        return FALSE;
    }
    case WM_DRAWITEM: {
        auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lparam);
        ImageDocument* d = active();
        if (item && item->CtlID == 102 && d && SurfaceReady(d->swatch)) {
            const RECT& rc = item->rcItem;
            StretchBlt(item->hDC, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, SurfaceGetDC(d->swatch), 0,
                       0, SurfaceWidth(d->swatch), SurfaceHeight(d->swatch), SRCCOPY);
        }
        return TRUE;
    }
    case UM_DOCUMENT_CHANGED: {
        const int m = magnification_of(active());
        // The value shown comes from the document, so it must not be handled as a new
        // magnification.
        z.setting_magnification = true;
        SendDlgItemMessageA(dialog, 1101, UDM_SETPOS, 0, MAKELPARAM(m, 0));
        SetDlgItemInt(dialog, 101, UINT(m), FALSE);
        z.setting_magnification = false;
        InvalidateRect(GetDlgItem(dialog, 102), nullptr, FALSE);
        return TRUE;
    }
    case UM_COLOURS_CHANGED: InvalidateRect(GetDlgItem(dialog, 102), nullptr, FALSE); return TRUE;
    }
    return FALSE;
}

LRESULT CALLBACK TileViewWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_SIZE: {
        ImageDocument* d = active();
        if (wparam == SIZE_MINIMIZED || !d) return 0;
        RECT client{};
        GetClientRect(window, &client);
        const int w = 3 * d->zoom_region.width, h = 3 * d->zoom_region.height;
        // Sends another WM_SIZE, which finds the client area already right and stops there.
        if (client.right != w || client.bottom != h) fit_window_to_client(window, w, h);
        return 0;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        TileViewDraw(dc, active());
        EndPaint(window, &ps);
        return 0;
    }
    case UM_PALETTE_CHANGED:
    // No erase is needed, as the nine copies cover the client area.
    case UM_PIXELS_CHANGED: InvalidateRect(window, nullptr, FALSE); return 0;
    // The region's size may have changed, and only a WM_SIZE makes the window fit it again.
    case UM_DOCUMENT_CHANGED: grow_window(window); return 0;
    case WM_DESTROY:
        if (z.window) CheckMenuItem(GetMenu(z.window), 264, MF_BYCOMMAND | MF_UNCHECKED);
        if (z.tile == window) z.tile = nullptr;
        return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}
