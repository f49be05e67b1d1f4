// The palette window: the 16-column grid with its marks and drags, the
// information band (drawing colours, transparent and background boxes,
// pattern strip and trackbar), the status bar and the palette menu. Every
// command works on the active document and ends with the palette refresh.
#include "windows/palette_window.h"

#include <cstdio>
#include <cstring>

#include "core/compositor.h"
#include "core/layers.h"
#include "core/remap.h"
#include "core/renderer.h"
#include "core/undo.h"
#include "files/side_files.h"
#include "lumo32/dib.h"
#include "lumo32/draw.h"
#include "quillet_plugin.h"
#include "shell/frame.h"
#include "shell/globals.h"
#include "shell/settings.h"
#include "windows/pen_shapes.h"

namespace {

constexpr int kCellW = 16, kCellH = 12, kBand = 74;
constexpr int kTrackbarId = 2, kStatusId = 3, kGridId = 1;

struct PaletteState {
    int visible_rows = 16;
    int first_row = 0;
    int mode = 40009;
    bool hex = false;
    int drag_source = -1;
    bool dragging = false;
    POINT square{-100, -100};
    bool square_drawn = false;
    HWND grid = nullptr, trackbar = nullptr, status = nullptr;
};
PaletteState st;

ImageDocument* active() { return GetImageDocument(nullptr); }

void send(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (w) SendMessageA(w, m, wp, lp);
}

void palette_refresh(ImageDocument* d) {
    DocumentPaletteChanged(d, 0);
    DocumentSetDirtyRect(d, nullptr);
    ComposeDirtyRect(d);
    RenderView(d);
    const LPARAM doc = reinterpret_cast<LPARAM>(d);
    send(palette_window, UM_PALETTE_CHANGED, 0, doc);
    send(tool_window, UM_PALETTE_CHANGED, 0, doc);
    send(zoom_window, UM_PALETTE_CHANGED, 0, doc);
}

// The mask view after the current layer's mask changed.
void refresh_mask_view(ImageDocument* d) {
    if (!(d->flags & DOC_MASK_VIEW)) return;
    if (d->flags & DOC_MASK_OVER_IMAGE) {
        DocumentSetDirtyRect(d, nullptr);
        ComposeDirtyRect(d);
    }
    RenderView(d);
}

void rebuild_mask(ImageDocument* d) {
    if (LayerRecord* layer = DocumentCurrentLayerReady(d)) LayerMaskFromColours(layer);
    refresh_mask_view(d);
}

int info_top() { return st.visible_rows * kCellH; }

void redraw_info() {
    if (!palette_window) return;
    RECT r{0, info_top(), 280, info_top() + kBand};
    InvalidateRect(palette_window, &r, FALSE);
}
void redraw_grid() {
    if (st.grid) InvalidateRect(st.grid, nullptr, FALSE);
}

void colours_changed_everywhere() {
    redraw_info();
    redraw_grid();
    send(tool_window, UM_COLOURS_CHANGED, 0, 0);
}

// ---- painting ----

COLORREF entry_colour(const LayerRecord* layer, int i) {
    const RGBQUAD& c = SurfaceColours(layer->image)[i & 0xFF];
    return RGB(c.rgbRed, c.rgbGreen, c.rgbBlue);
}

void frame_rect(HDC dc, RECT r, COLORREF colour, int width, int style = PS_SOLID) {
    HPEN pen = CreatePen(style, 1, colour);
    HGDIOBJ old_pen = SelectObject(dc, pen);
    HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    for (int k = 0; k < width; ++k) Rectangle(dc, r.left + k, r.top + k, r.right - k, r.bottom - k);
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
    DeleteObject(pen);
}

RECT cell_rect(int i) {
    const int x = kCellW * (i % 16), y = kCellH * (i / 16 - st.first_row);
    return RECT{x, y, x + kCellW, y + kCellH};
}

void draw_grid(HDC dc) {
    ImageDocument* d = active();
    RECT all{0, 0, 256, 16 * kCellH};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    LayerRecord* layer = DocumentCurrentLayerReady(d);
    if (!layer) return;
    HPEN white = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    HGDIOBJ old = SelectObject(dc, white);
    for (int k = 0; k <= 16; ++k) {
        MoveToEx(dc, 0, k * kCellH, nullptr);
        LineTo(dc, 256, k * kCellH);
        MoveToEx(dc, k * kCellW, 0, nullptr);
        LineTo(dc, k * kCellW, 16 * kCellH);
    }
    SelectObject(dc, old);
    DeleteObject(white);
    for (int i = st.first_row * 16; i < 256; ++i) {
        const RECT c = cell_rect(i);
        RECT fill{c.left + 2, c.top + 2, c.left + 14, c.top + 10};
        HBRUSH b = CreateSolidBrush(entry_colour(layer, i));
        FillRect(dc, &fill, b);
        DeleteObject(b);
        if (st.mode == 40010 && layer->mask_colours[i]) {
            const int rop = SetROP2(dc, R2_NOT);
            MoveToEx(dc, fill.left, fill.top, nullptr);
            LineTo(dc, fill.right, fill.bottom);
            SetROP2(dc, rop);
        }
    }
    frame_rect(dc, cell_rect(layer->background), RGB(255, 255, 255), 3);
    RECT t = cell_rect(layer->transparent);
    const int rop = SetROP2(dc, R2_NOT);
    frame_rect(dc, RECT{t.left + 1, t.top + 1, t.right - 1, t.bottom - 1}, RGB(0, 0, 0), 1, PS_DOT);
    SetROP2(dc, rop);
    frame_rect(dc, cell_rect(d->primary), RGB(255, 0, 0), 1);
    frame_rect(dc, cell_rect(d->secondary), RGB(0, 0, 255), 1);
}

void draw_info(HDC dc) {
    ImageDocument* d = active();
    const int top = info_top();
    RECT band{0, top, 280, top + kBand};
    FillRect(dc, &band, reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1)));
    LayerRecord* layer = DocumentCurrentLayerReady(d);
    if (!layer) return;
    if (SurfaceReady(d->swatch))
        for (int k = 0; k < 6; ++k)
            SetDIBitsToDevice(dc, 16 + 16 * (k % 3), top + 4 + 16 * (k / 3), 16, 16, 0, 0, 0, 16, d->swatch->bits,
                              reinterpret_cast<const BITMAPINFO*>(d->swatch->header), DIB_RGB_COLORS);
    struct Box {
        int x;
        const char* label;
        int index;
    } boxes[] = {{80, "G", d->primary}, {128, "D", d->secondary}, {176, "Tr", layer->transparent},
                 {224, "A-P", layer->background}};
    HFONT font = CreateFontA(12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, FIXED_PITCH, "MS UI Gothic");
    HGDIOBJ old_font = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    for (const Box& b : boxes) {
        RECT r{b.x, top + 20, b.x + 32, top + 36};
        HBRUSH fill = CreateSolidBrush(entry_colour(layer, b.index));
        FillRect(dc, &r, fill);
        DeleteObject(fill);
        TextOutA(dc, b.x, top + 5, b.label, static_cast<int>(std::strlen(b.label)));
        char number[8];
        std::snprintf(number, sizeof number, "%d", b.index);
        SetTextColor(dc, (entry_colour(layer, b.index) & 0xFF) + ((entry_colour(layer, b.index) >> 8) & 0xFF) +
                                     ((entry_colour(layer, b.index) >> 16) & 0xFF) <
                                 384
                             ? RGB(255, 255, 255)
                             : RGB(0, 0, 0));
        TextOutA(dc, b.x + 2, top + 22, number, static_cast<int>(std::strlen(number)));
        SetTextColor(dc, RGB(0, 0, 0));
    }
    frame_rect(dc, RECT{80, top + 20, 112, top + 36}, RGB(255, 0, 0), 1);
    frame_rect(dc, RECT{128, top + 20, 160, top + 36}, RGB(0, 0, 255), 1);
    frame_rect(dc, RECT{176, top + 20, 208, top + 36}, RGB(0, 0, 0), 1, PS_DOT);
    frame_rect(dc, RECT{224, top + 20, 256, top + 36}, RGB(255, 255, 255), 3);
    SelectObject(dc, old_font);
    DeleteObject(font);
    // The pattern strip: cell k in tone-pattern level k.
    if (LumoInfo strip = _LumoCreateDIB(272, 16)) {
        std::memcpy(reinterpret_cast<BYTE*>(strip) + strip->biSize, SurfaceColours(layer->image), 1024);
        BYTE* bits = reinterpret_cast<BYTE*>(strip) + kLumoHeaderBytes;
        for (int k = 0; k <= 16; ++k) _LumoDrawRectangleEx(strip, bits, 16 * k, 0, 16, 16, d->primary, d->secondary, k);
        SetDIBitsToDevice(dc, 0, top + 38, 272, 16, 0, 0, 0, 16, bits, reinterpret_cast<const BITMAPINFO*>(strip),
                          DIB_RGB_COLORS);
        _LumoDestroyDIB(strip);
    }
}

// ---- commands ----

void set_pattern(ImageDocument* d, int level) {
    if (level < 0) level = 0;
    if (level > 16) level = 16;
    DocumentSetPattern(d, level);
    DocumentUpdateSwatch(d);
    send(st.trackbar, TBM_SETPOS, TRUE, level);
    redraw_info();
    send(tool_window, UM_COLOURS_CHANGED, 0, 0);
}

bool run_range_dialog(ImageDocument* d, int* from, int* to, int* placed_at) {
    int range[3] = {d->primary < d->secondary ? d->primary : d->secondary,
                    d->primary < d->secondary ? d->secondary : d->primary, 0};
    range[2] = range[0];
    if (DialogBoxParamA(program_instance, "LOADPAL_DIALOG", frame_window, LoadPaletteRangeDlgProc,
                        reinterpret_cast<LPARAM>(range)) != IDOK)
        return false;
    *from = range[0];
    *to = range[1];
    *placed_at = range[2];
    return true;
}

void load_range_from(ImageDocument* d, const RGBQUAD* source) {
    int from, to, placed_at;
    if (!run_range_dialog(d, &from, &to, &placed_at)) return;
    if (LoadPaletteRange(d, source, from, to, placed_at, pal_FitPalette)) palette_refresh(d);
}

bool ask_palette_path(bool save, char* path, DWORD size) {
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = frame_window;
    ofn.lpstrFilter = "Quillet Palette(*.QLF)\0*.qlf\0";
    ofn.lpstrFile = path;
    ofn.nMaxFile = size;
    ofn.lpstrTitle = save ? "Save palette" : "Load palette";
    ofn.lpstrDefExt = "qlf";
    ofn.Flags = save ? OFN_OVERWRITEPROMPT : (OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY);
    return save ? GetSaveFileNameA(&ofn) != 0 : GetOpenFileNameA(&ofn) != 0;
}

void set_mask_flags(ImageDocument* d, int how) {
    LayerRecord* layer = DocumentCurrentLayerReady(d);
    if (!layer) return;
    for (uint8_t& f : layer->mask_colours) f = how == 0 ? 1 : how == 1 ? 0 : !f;
    rebuild_mask(d);
    if (st.mode == 40010) redraw_grid();
}

void on_menu(HWND window, int id) {
    ImageDocument* d = active();
    if (id == 274) {
        DestroyWindow(window);
        return;
    }
    if (id == 286) {
        st.hex = !st.hex;
        CheckMenuItem(GetMenu(window), 286, MF_BYCOMMAND | (st.hex ? MF_CHECKED : MF_UNCHECKED));
        return;
    }
    if (id == 284) {
        pal_FitPalette = !pal_FitPalette;
        CheckMenuItem(GetMenu(window), 284, MF_BYCOMMAND | (pal_FitPalette ? MF_CHECKED : MF_UNCHECKED));
        return;
    }
    LayerRecord* layer = DocumentCurrentLayerReady(d);
    if (!layer) return;
    switch (id) {
    case 288: ApplyWebPalette(d); palette_refresh(d); break;
    case 289: ReversePaletteIndices(d); palette_refresh(d); break;
    case 290: TransposePaletteIndices(d); palette_refresh(d); break;
    case 291: d->flags |= DOC_MODIFIED; RemoveUnusedColours(d); palette_refresh(d); break;
    case 292: d->flags |= DOC_MODIFIED; RemoveDuplicateColours(d); palette_refresh(d); break;
    case 294: ReducePaletteTo15Bit(d); palette_refresh(d); break;
    case 295: ReducePaletteTo16Bit(d); palette_refresh(d); break;
    case 40013: set_mask_flags(d, 0); break;
    case 40014: set_mask_flags(d, 1); break;
    case 40015: set_mask_flags(d, 2); break;
    case 40009:
    case 40010:
        st.mode = id;
        CheckMenuItem(GetMenu(window), 40009, MF_BYCOMMAND | (id == 40009 ? MF_CHECKED : MF_UNCHECKED));
        CheckMenuItem(GetMenu(window), 40010, MF_BYCOMMAND | (id == 40010 ? MF_CHECKED : MF_UNCHECKED));
        if (id == 40010) rebuild_mask(d);
        redraw_grid();
        break;
    case 275:
        if (LumoInfo one = _LumoCreateDIB(1, 1)) {
            std::memcpy(reinterpret_cast<BYTE*>(one) + one->biSize, SurfaceColours(layer->image), 1024);
            _LumoCopyDIB(frame_window, one, reinterpret_cast<BYTE*>(one) + kLumoHeaderBytes, 0, 0, 1, 1);
            _LumoDestroyDIB(one);
        }
        break;
    case 276:
        if (LumoInfo pasted = _LumoPasteDIB(frame_window)) {
            RGBQUAD table[256] = {};
            const DWORD colours =
                pasted->biBitCount <= 8 ? (pasted->biClrUsed ? pasted->biClrUsed : 1u << pasted->biBitCount) : 0;
            std::memcpy(table, reinterpret_cast<BYTE*>(pasted) + pasted->biSize, (colours > 256 ? 256 : colours) * 4);
            load_range_from(d, table);
            _LumoDestroyDIB(pasted);
        }
        break;
    case 281: {
        char path[1024] = {};
        RGBQUAD table[256] = {};
        if (ask_palette_path(false, path, sizeof path) && ReadPaletteFile(path, table)) load_range_from(d, table);
        break;
    }
    case 282: {
        char path[1024] = {};
        if (ask_palette_path(true, path, sizeof path)) WritePaletteFile(path, SurfaceColours(layer->image));
        break;
    }
    case 283:
        if (frame_services.open_dialog)
            if (ImageDocument* other = frame_services.open_dialog(frame_window)) {
                RGBQUAD table[256] = {};
                if (LayerRecord* l = DocumentCurrentLayerReady(other))
                    std::memcpy(table, SurfaceColours(l->image), sizeof table);
                DocumentDelete(other, 1);
                load_range_from(d, table);
            }
        break;
    }
}

void on_size(HWND window, int height) {
    const int status_height = 20;
    int h = height - status_height - kBand;
    if (h < 24) h = 24;
    if (h > 16 * kCellH) h = 16 * kCellH;
    st.visible_rows = h / kCellH;
    MoveWindow(st.grid, 0, 0, 256 + GetSystemMetrics(SM_CXVSCROLL), st.visible_rows * kCellH, TRUE);
    MoveWindow(st.trackbar, 0, st.visible_rows * kCellH + 50, 272, 22, TRUE);
    send(st.status, WM_SIZE, 0, 0);
    RECT client{}, outer{};
    GetClientRect(window, &client);
    const int want_h = st.visible_rows * kCellH + kBand + status_height;
    if (client.right != 280 || client.bottom != want_h) {
        GetWindowRect(window, &outer);
        MoveWindow(window, outer.left, outer.top, outer.right - outer.left + 280 - client.right,
                   outer.bottom - outer.top + want_h - client.bottom, TRUE);
    }
}

void on_create(HWND window) {
    st = PaletteState{};
    st.grid = CreateWindowExA(WS_EX_CLIENTEDGE, "Quillet palette disp window", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL,
                              0, 0, 256, 256, window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kGridId)),
                              program_instance, nullptr);
    st.trackbar = CreateWindowExA(0, TRACKBAR_CLASSA, "", WS_CHILD | WS_VISIBLE | TBS_TOP | TBS_AUTOTICKS, 0,
                                  16 * kCellH + 50, 272, 22, window,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(kTrackbarId)), program_instance,
                                  nullptr);
    send(st.trackbar, TBM_SETRANGE, TRUE, MAKELPARAM(0, 16));
    ImageDocument* d = active();
    send(st.trackbar, TBM_SETPOS, TRUE, d ? d->pattern : 0);
    st.status = CreateWindowExA(0, STATUSCLASSNAMEA, "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, window,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(kStatusId)), program_instance, nullptr);
    int parts[1] = {256};
    send(st.status, SB_SETPARTS, 1, reinterpret_cast<LPARAM>(parts));
    if (pal_FitPalette) CheckMenuItem(GetMenu(window), 284, MF_BYCOMMAND | MF_CHECKED);
}

void on_destroy(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    pal_left = r.left;
    pal_top = r.top;
    if (palette_window == window) palette_window = nullptr;
    if (frame_window)
        if (HMENU menu = GetMenu(frame_window)) CheckMenuItem(menu, 132, MF_BYCOMMAND | MF_UNCHECKED);
    send(main_toolbar, TB_CHECKBUTTON, 132, 0);
    st.grid = st.trackbar = st.status = nullptr;
}

void on_trackbar(int code, int position) {
    ImageDocument* d = active();
    if (!d) return;
    switch (code) {
    case TB_LINEUP:
    case TB_PAGEUP: set_pattern(d, d->pattern - 1); break;
    case TB_LINEDOWN:
    case TB_PAGEDOWN: set_pattern(d, d->pattern + 1); break;
    case TB_THUMBTRACK: set_pattern(d, position); break;
    default: break;
    }
}

void strip_press(LPARAM lparam) {
    const int y = GET_Y_LPARAM(lparam), top = info_top() + 38;
    if (y < top || y > top + 16) {
        if (st.grid) SetFocus(st.grid);
        return;
    }
    if (ImageDocument* d = active()) set_pattern(d, GET_X_LPARAM(lparam) / 16);
}

}  // namespace

int PaletteGridIndexAt(int x, int y) {
    if (x < 0 || y < 0 || x >= 256) return -1;
    const int index = (y / kCellH + st.first_row) * 16 + x / kCellW;
    // Below the last row there is no colour.
    return index < 256 ? index : -1;
}

LRESULT CALLBACK PaletteWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_CREATE: on_create(window); return 0;
    case WM_SIZE:
        if (wparam != SIZE_MINIMIZED) on_size(window, HIWORD(lparam));
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        draw_info(dc);
        EndPaint(window, &ps);
        return 0;
    }
    case WM_COMMAND: on_menu(window, LOWORD(wparam)); return 0;
    case WM_HSCROLL: on_trackbar(LOWORD(wparam), HIWORD(wparam)); return 0;
    case WM_LBUTTONDOWN: strip_press(lparam); return 0;
    case WM_MOUSEMOVE:
        if (wparam & MK_LBUTTON) strip_press(lparam);
        return 0;
    case WM_RBUTTONDOWN:
    case WM_SETFOCUS:
        if (st.grid) SetFocus(st.grid);
        return 0;
    case UM_DOCUMENT_CHANGED:
        SendMessageA(window, UM_PALETTE_CHANGED, wparam, lparam);
        return 0;
    case UM_PALETTE_CHANGED:
        if (auto* d = reinterpret_cast<ImageDocument*>(lparam)) {
            redraw_grid();
            redraw_info();
            send(st.trackbar, TBM_SETPOS, TRUE, d->pattern);
            send(tool_window, UM_PALETTE_CHANGED, 0, 0);
        }
        return 0;
    case UM_COLOURS_CHANGED: colours_changed_everywhere(); return 0;
    case UM_LAYER_SELECTED:
        redraw_grid();
        redraw_info();
        return 0;
    case WM_DESTROY: on_destroy(window); return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

namespace {

void set_status(int index) {
    ImageDocument* d = active();
    LayerRecord* layer = DocumentCurrentLayerReady(d);
    if (!layer || index < 0) return;
    const RGBQUAD& c = SurfaceColours(layer->image)[index];
    char text[80];
    std::snprintf(text, sizeof text,
                  st.hex ? "No.[%d]:(R: %02X ,V: %02X ,B: %02X)" : "No.[%d]:(R: %d ,V: %d ,B: %d)", index, c.rgbRed,
                  c.rgbGreen, c.rgbBlue);
    send(st.status, SB_SETTEXTA, 0, reinterpret_cast<LPARAM>(text));
}

void invert_square(HWND grid) {
    if (!st.square_drawn) return;
    HDC dc = GetDC(grid);
    RECT r{st.square.x - 6, st.square.y - 6, st.square.x + 6, st.square.y + 6};
    InvertRect(dc, &r);
    ReleaseDC(grid, dc);
}

void grid_left_press(HWND grid, LPARAM lparam) {
    SetFocus(grid);
    SetCapture(grid);
    st.dragging = false;
    st.square_drawn = false;
    const int index = PaletteGridIndexAt(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
    st.drag_source = index;
    ImageDocument* d = active();
    LayerRecord* layer = DocumentCurrentLayerReady(d);
    if (index < 0 || !layer) return;
    if (st.mode == 40009) {
        DocumentSetPrimary(d, index);
        DocumentUpdateSwatch(d);
        colours_changed_everywhere();
        send(zoom_window, UM_COLOURS_CHANGED, 0, 0);
    } else {
        layer->mask_colours[index] = !layer->mask_colours[index];
        rebuild_mask(d);
        redraw_grid();
    }
}

void grid_release(HWND grid, WPARAM keys, LPARAM lparam) {
    ReleaseCapture();
    invert_square(grid);
    st.square_drawn = false;
    const int target = PaletteGridIndexAt(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
    const int source = st.drag_source;
    st.drag_source = -1;
    ImageDocument* d = active();
    LayerRecord* layer = DocumentCurrentLayerReady(d);
    if (source < 0 || !st.dragging || target < 0 || !layer) return;
    st.dragging = false;
    if (keys & MK_CONTROL) {
        DocumentCopyColour(d, target, source);
        layer->mask_colours[target] = layer->mask_colours[source];
    } else if (keys & MK_SHIFT) {
        // The swap already exchanges every layer's mask-colour flags.
        DocumentSwapColours(d, source, target);
    } else {
        return;
    }
    if (st.mode == 40010) rebuild_mask(d);
    SendToActiveChild(UM_PALETTE_CHANGED, 0, 0);
    send(tool_window, UM_PALETTE_CHANGED, 0, 0);
    send(zoom_window, UM_PALETTE_CHANGED, 0, reinterpret_cast<LPARAM>(d));
    redraw_grid();
    redraw_info();
}

void grid_right_press(HWND grid, WPARAM keys, LPARAM lparam) {
    SetFocus(grid);
    const int index = PaletteGridIndexAt(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
    ImageDocument* d = active();
    LayerRecord* layer = DocumentCurrentLayerReady(d);
    if (index < 0 || !layer) return;
    if (keys & (MK_SHIFT | MK_CONTROL)) {
        if (keys & MK_SHIFT)
            layer->background = index;
        else
            layer->transparent = index;
        // The layer's indexes are stored with the image.
        d->flags |= DOC_MODIFIED;
        send(layer_window, UM_COLOURS_CHANGED, 0, reinterpret_cast<LPARAM>(d));
    } else {
        DocumentSetSecondary(d, index);
        DocumentUpdateSwatch(d);
        send(zoom_window, UM_COLOURS_CHANGED, 0, 0);
    }
    colours_changed_everywhere();
}

void grid_key(int key) {
    ImageDocument* d = active();
    if (!DocumentCurrentLayerReady(d)) return;
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    const bool second = ctrl || GetKeyState(VK_NUMPAD0) < 0;
    auto change = [&](int delta) {
        int& colour = second ? d->secondary : d->primary;
        colour = (colour + delta + 256) & 0xFF;
        DocumentUpdateSwatch(d);
        send(palette_window, UM_COLOURS_CHANGED, 0, 0);
    };
    const char* columns = "1234567890TYUIOP";
    if (const char* at = key ? std::strchr(columns, key) : nullptr) {
        int& colour = ctrl ? d->secondary : d->primary;
        colour = (colour & 0xF0) + static_cast<int>(at - columns);
        DocumentUpdateSwatch(d);
        send(palette_window, UM_COLOURS_CHANGED, 0, 0);
        return;
    }
    switch (key) {
    case 'F': case 'R': case VK_NUMPAD6: change(1); break;
    case 'S': case 'W': case VK_NUMPAD4: change(-1); break;
    case 'A': case 'D': case VK_NUMPAD2: change(16); break;
    case 'E': case 'Q': case VK_NUMPAD8: change(-16); break;
    case VK_PRIOR: case 'H': case 'X':
    case VK_NEXT: case 'G': case 'Z': {
        const int step = (key == VK_PRIOR || key == 'H' || key == 'X') ? 1 : -1;
        if (ctrl) {
            const int index = d->brush_index + step;
            if (index < 0 || index > 15) break;
            DocumentSetBrush(d, pen_shapes, index);
            send(tool_window, UM_PEN_CHANGED, 0, 0);
            send(pen_window, UM_PEN_CHANGED, 0, 0);
        } else {
            set_pattern(d, d->pattern + step);
        }
        break;
    }
    default: break;
    }
}

void grid_scroll(HWND grid, int code, int position) {
    const int max = 16 - st.visible_rows;
    int row = st.first_row;
    switch (code) {
    case SB_LINEUP: case SB_PAGEUP: row -= 1; break;
    case SB_LINEDOWN: case SB_PAGEDOWN: row += 1; break;
    case SB_THUMBTRACK: case SB_THUMBPOSITION: row = position; break;
    default: return;
    }
    st.first_row = row < 0 ? 0 : row > max ? max : row;
    SetScrollPos(grid, SB_VERT, st.first_row, TRUE);
    redraw_grid();
}

}  // namespace

LRESULT CALLBACK PaletteViewWndProc(HWND grid, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(grid, &ps);
        draw_grid(dc);
        EndPaint(grid, &ps);
        return 0;
    }
    case WM_SIZE:
        if (st.first_row + st.visible_rows > 16) st.first_row = 16 - st.visible_rows;
        if (st.visible_rows >= 16) {
            EnableScrollBar(grid, SB_VERT, ESB_DISABLE_BOTH);
        } else {
            EnableScrollBar(grid, SB_VERT, ESB_ENABLE_BOTH);
            SetScrollRange(grid, SB_VERT, 0, 16 - st.visible_rows, FALSE);
            SetScrollPos(grid, SB_VERT, st.first_row, TRUE);
        }
        return 0;
    case WM_VSCROLL: grid_scroll(grid, LOWORD(wparam), HIWORD(wparam)); return 0;
    case WM_LBUTTONDOWN: grid_left_press(grid, lparam); return 0;
    case WM_LBUTTONUP: grid_release(grid, wparam, lparam); return 0;
    case WM_MOUSEMOVE: {
        set_status(PaletteGridIndexAt(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)));
        if ((wparam & MK_LBUTTON) && (wparam & (MK_SHIFT | MK_CONTROL)) && st.drag_source >= 0) {
            st.dragging = true;
            invert_square(grid);
            st.square = POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            st.square_drawn = true;
            invert_square(grid);
        }
        return 0;
    }
    case WM_RBUTTONDOWN: grid_right_press(grid, wparam, lparam); return 0;
    case WM_KEYDOWN: grid_key(static_cast<int>(wparam)); return 0;
    }
    return DefWindowProcA(grid, message, wparam, lparam);
}

INT_PTR CALLBACK LoadPaletteRangeDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG: {
        SetPropA(dialog, "QL range", reinterpret_cast<HANDLE>(lparam));
        const int* range = reinterpret_cast<const int*>(lparam);
        SetDlgItemInt(dialog, 101, static_cast<UINT>(range[0]), TRUE);
        SetDlgItemInt(dialog, 102, static_cast<UINT>(range[1]), TRUE);
        SetDlgItemInt(dialog, 104, static_cast<UINT>(range[2]), TRUE);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case 103:
            SetDlgItemInt(dialog, 101, 0, TRUE);
            SetDlgItemInt(dialog, 102, 255, TRUE);
            SetDlgItemInt(dialog, 104, 0, TRUE);
            return TRUE;
        case IDOK: {
            BOOL a = FALSE, b = FALSE, c = FALSE;
            const int from = static_cast<int>(GetDlgItemInt(dialog, 101, &a, TRUE));
            const int to = static_cast<int>(GetDlgItemInt(dialog, 102, &b, TRUE));
            const int at = static_cast<int>(GetDlgItemInt(dialog, 104, &c, TRUE));
            if (!a || !b || !c || from < 0 || from > 255 || to < from || to > 255 || at < 0 || at > 255) return TRUE;
            int* range = static_cast<int*>(RemovePropA(dialog, "QL range"));
            range[0] = from;
            range[1] = to;
            range[2] = at;
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        case IDCANCEL:
            RemovePropA(dialog, "QL range");
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}
