// The palette window: the 16-column grid with its marks and drags, the
// information band (drawing colours, transparent and background boxes,
// pattern strip and trackbar), the status bar and the palette menu. Every
// command works on the active document and ends with the palette refresh.
#include "windows/palette_window.h"

#include <cstdio>
#include <cstring>

#include "core/render/compositor.h"
#include "core/doc/layers.h"
#include "core/doc/remap.h"
#include "core/render/renderer.h"
#include "core/doc/undo.h"
#include "core/ui/active_document.h"
#include "files/side_files.h"
#include "lumo32/dib.h"
#include "lumo32/draw.h"
#include "quillet_plugin.h"
#include "state/frame_links.h"
#include "state/globals.h"
#include "state/settings.h"
#include "windows/pen_shapes.h"
#include "qlrules/window_place.h"

namespace {

// Runs the palette window, its colour grid, the range dialog and the colour editing dialog, which
// share the file-level states st and ed. A press or key in the grid changes the active document's
// colours or mask flags, then messages carry the news to the other windows. The editing dialog
// turns its three fields into a pending RGB colour and writes it to the document at once or on
// request. Handlers fetch the active document afresh and mostly stop when it has no ready current
// layer.
constexpr int kCellW = 16, kCellH = 12, kBand = 74;
constexpr int kTrackbarId = 2, kStatusId = 3, kGridId = 1;

// One state for the one palette window; on_create resets it. first_row plus visible_rows must not
// pass 16, which the grid's WM_SIZE and grid_scroll see to.
struct PaletteState {
    int visible_rows = 16;
    int first_row = 0;
    // 40009 makes a left press pick the primary colour, 40010 makes it flip the colour's mask
    // flag. The values double as menu command ids.
    int mode = 40009;
    bool hex = false;
    // Index under the last left press, -1 when the press hit no colour or the button is up.
    int drag_source = -1;
    // Becomes true only when the pointer moves with the left button and Shift or Ctrl held, so a
    // plain click never copies or swaps.
    bool dragging = false;
    POINT square{-100, -100};
    // Whether the inverted square is on the screen now; invert_square does nothing without it.
    bool square_drawn = false;
    HWND grid = nullptr, trackbar = nullptr, status = nullptr;
};
PaletteState st;

// The editing dialog is told of picks made in the grid.
void edit_target_is(int target);

ImageDocument* active() { return GetImageDocument(nullptr); }

// A null window is skipped, so callers can address windows that may be closed without testing each
// one.
void send(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (w) SendMessageA(w, m, wp, lp);
}

// The order matters: the palette change and the dirty rectangle come before composing, and
// composing before rendering. The document travels in lparam because the palette window ignores
// UM_PALETTE_CHANGED without one.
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
    // Outside the mask view nothing shows the mask, so nothing is redrawn. The composite is
    // rebuilt only when the mask lies over the image.
    if (!(d->flags & DOC_MASK_VIEW)) return;
    if (d->flags & DOC_MASK_OVER_IMAGE) {
        DocumentSetDirtyRect(d, nullptr);
        ComposeDirtyRect(d);
    }
    RenderView(d);
}

// Recomputes the layer's mask from its per-colour flags; call it after changing mask_colours. d
// must not be null, since its flags are read even without a ready layer.
void rebuild_mask(ImageDocument* d) {
    if (LayerRecord* layer = DocumentCurrentLayerReady(d)) LayerMaskFromColours(layer);
    refresh_mask_view(d);
}

// The information band starts right under the visible rows, so every y position in it moves with
// the window's height.
int info_top() { return st.visible_rows * kCellH; }

// No background erase is asked for, because draw_info fills the whole band itself.
void redraw_info() {
    if (!palette_window) return;
    RECT r{0, info_top(), 280, info_top() + kBand};
    InvalidateRect(palette_window, &r, FALSE);
}
void redraw_grid() {
    if (st.grid) InvalidateRect(st.grid, nullptr, FALSE);
}

// Leaves palette_window out of the messages: its UM_COLOURS_CHANGED handler calls this function,
// and a message back would loop.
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

// Draws `width` nested one-pixel rectangles going inwards, so a thick frame stays inside r. The
// null brush leaves the contents alone, and the pen is deselected before it is deleted.
void frame_rect(HDC dc, RECT r, COLORREF colour, int width, int style = PS_SOLID) {
    HPEN pen = CreatePen(style, 1, colour);
    HGDIOBJ old_pen = SelectObject(dc, pen);
    HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    for (int k = 0; k < width; ++k) Rectangle(dc, r.left + k, r.top + k, r.right - k, r.bottom - k);
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
    DeleteObject(pen);
}

// With first_row 1, entry 37 is column 5 of row 2 and lands at x 80, y 12. Entries above the first
// visible row get a negative y and are clipped.
RECT cell_rect(int i) {
    const int x = kCellW * (i % 16), y = kCellH * (i / 16 - st.first_row);
    return RECT{x, y, x + kCellW, y + kCellH};
}

// Paints in layers: black ground, white lines, colour fills, then the marks. Later marks cover
// earlier ones, so when both drawing colours are the same entry the blue frame of the secondary is
// the one seen.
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
        // A 12 x 8 fill inside the 16 x 12 cell leaves two pixels on each side for the lines and
        // marks.
        RECT fill{c.left + 2, c.top + 2, c.left + 14, c.top + 10};
        HBRUSH b = CreateSolidBrush(entry_colour(layer, i));
        FillRect(dc, &fill, b);
        DeleteObject(b);
        // In mask mode a flagged colour carries an inverted diagonal, which shows on light and
        // dark fills alike.
        if (st.mode == 40010 && layer->mask_colours[i]) {
            const int rop = SetROP2(dc, R2_NOT);
            MoveToEx(dc, fill.left, fill.top, nullptr);
            LineTo(dc, fill.right, fill.bottom);
            SetROP2(dc, rop);
        }
    }
    frame_rect(dc, cell_rect(layer->background), RGB(255, 255, 255), 3);
    RECT t = cell_rect(layer->transparent);
    // Under R2_NOT the pen's colour does not count. The dotted frame sits one pixel in, so the red
    // and blue frames on the cell's edge do not hide it.
    const int rop = SetROP2(dc, R2_NOT);
    frame_rect(dc, RECT{t.left + 1, t.top + 1, t.right - 1, t.bottom - 1}, RGB(0, 0, 0), 1, PS_DOT);
    SetROP2(dc, rop);
    frame_rect(dc, cell_rect(d->primary), RGB(255, 0, 0), 1);
    frame_rect(dc, cell_rect(d->secondary), RGB(0, 0, 255), 1);
}

// Without a ready layer only the plain button-coloured band is left. The strip and box positions
// used here are repeated in strip_press and on_size, so they must change together.
void draw_info(HDC dc) {
    ImageDocument* d = active();
    const int top = info_top();
    RECT band{0, top, 280, top + kBand};
    FillRect(dc, &band, reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1)));
    LayerRecord* layer = DocumentCurrentLayerReady(d);
    if (!layer) return;
    // The 16 x 16 swatch is tiled three across and two down, which shows how the pattern joins.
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
        // White digits go on dark colours, black on light ones, judged by the sum of the channels:
        // pure blue sums to 255 and gets white, yellow to 510 and gets black.
        SetTextColor(dc, (entry_colour(layer, b.index) & 0xFF) + ((entry_colour(layer, b.index) >> 8) & 0xFF) +
                                     ((entry_colour(layer, b.index) >> 16) & 0xFF) <
                                 384
                             ? RGB(255, 255, 255)
                             : RGB(0, 0, 0));
        TextOutA(dc, b.x + 2, top + 22, number, static_cast<int>(std::strlen(number)));
        // The next label is drawn before its own colour test, so black has to be restored here.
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
        // The strip needs the layer's colour table, placed right after the header, because its
        // pixels hold the palette indexes of the two drawing colours.
        std::memcpy(reinterpret_cast<BYTE*>(strip) + strip->biSize, SurfaceColours(layer->image), 1024);
        BYTE* bits = reinterpret_cast<BYTE*>(strip) + kLumoHeaderBytes;
        // Seventeen cells of 16 pixels fill the width of 272, one for each level 0..16.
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
    send(zoom_window, UM_COLOURS_CHANGED, 0, 0);
    send(tool_window, UM_COLOURS_CHANGED, 0, 0);
}

// Offers the span between the two drawing colours, placed where it starts: primary 40 and
// secondary 20 give 20, 40, 20. The array can live on the stack because the dialog is modal. The
// outputs are written only after OK.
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

// source must hold 256 entries, since the user may choose any range. Nothing is refreshed when the
// dialog is cancelled or the load refuses.
void load_range_from(ImageDocument* d, const RGBQUAD* source) {
    int from, to, placed_at;
    if (!run_range_dialog(d, &from, &to, &placed_at)) return;
    if (LoadPaletteRange(d, source, from, to, placed_at, pal_FitPalette)) palette_refresh(d);
}

// The colour table of the clipboard's image into `table` (the entries it
// holds only). false, with nothing taken, when the clipboard has no image
// that the engine reads, or one without a colour table (above 8 bits).
bool clipboard_colour_table(RGBQUAD* table) {
    // This paste only tests whether the engine can read the clipboard; its image is dropped and
    // the colour table is taken from the raw block below.
    LumoInfo pasted = _LumoPasteDIB(frame_window);
    if (!pasted) return false;
    _LumoDestroyDIB(pasted);
    if (!OpenClipboard(frame_window)) return false;
    bool taken = false;
    if (HANDLE block = GetClipboardData(CF_DIB)) {
        const SIZE_T size = GlobalSize(block);
        if (const auto* data = static_cast<const BYTE*>(GlobalLock(block))) {
            BITMAPINFOHEADER header{};
            // A block shorter than the header leaves it zeroed, and the tests below then refuse
            // it.
            if (size >= sizeof header) std::memcpy(&header, data, sizeof header);
            const uint32_t bits = header.biBitCount;
            if (size >= sizeof header && header.biSize >= sizeof header && bits >= 1 && bits <= 8) {
                // A count of 0 means a full table: 16 entries at 4 bits. The cap keeps the copy
                // within the caller's 256 entries even if the header claims more.
                uint64_t entries = header.biClrUsed ? header.biClrUsed : (1u << bits);
                if (entries > (1u << bits)) entries = 1u << bits;
                const uint64_t at = header.biSize;
                // Checking the offset first keeps size - at from wrapping below zero.
                if (at <= size && entries * 4 <= size - at) {
                    std::memcpy(table, data + at, size_t(entries) * 4);
                    taken = true;
                }
            }
            GlobalUnlock(block);
        }
    }
    // Reached on every path after OpenClipboard succeeded; other programs cannot open the
    // clipboard until then.
    CloseClipboard();
    return taken;
}

// path must hold a terminated string on entry, as the dialog shows it as the initial name. The
// result is false when the user cancels.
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

// how 0 sets all flags, 1 clears them and anything else inverts them. The mask is rebuilt in both
// modes, but the grid shows flags only in mode 40010.
void set_mask_flags(ImageDocument* d, int how) {
    LayerRecord* layer = DocumentCurrentLayerReady(d);
    if (!layer) return;
    for (uint8_t& f : layer->mask_colours) f = how == 0 ? 1 : how == 1 ? 0 : !f;
    rebuild_mask(d);
    if (st.mode == 40010) redraw_grid();
}

// Closing, the hexadecimal switch and the fit switch are handled first because they need no
// document. The remaining commands require a ready current layer, and the palette edits end in
// palette_refresh.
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
    case 285: OpenPaletteEditDialog(); break;
    case 288: ApplyWebPalette(d); palette_refresh(d); break;
    case 289: ReversePaletteIndices(d); palette_refresh(d); break;
    case 290: TransposePaletteIndices(d); palette_refresh(d); break;
    // The commands that run through each_layer set DOC_MODIFIED there; this one and the next get
    // it here.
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
        // The mask is brought in line with the flags before the grid starts showing them.
        if (id == 40010) rebuild_mask(d);
        redraw_grid();
        break;
    case 275:
        // A one-pixel image serves as carrier for the layer's 256 colours on the clipboard.
        if (LumoInfo one = _LumoCreateDIB(1, 1)) {
            std::memcpy(reinterpret_cast<BYTE*>(one) + one->biSize, SurfaceColours(layer->image), 1024);
            _LumoCopyDIB(frame_window, one, reinterpret_cast<BYTE*>(one) + kLumoHeaderBytes, 0, 0, 1, 1);
            _LumoDestroyDIB(one);
        }
        break;
    case 276: {
        // Entries the clipboard does not hold keep the layer's colours.
        RGBQUAD table[256];
        std::memcpy(table, SurfaceColours(layer->image), sizeof table);
        if (clipboard_colour_table(table)) load_range_from(d, table);
        break;
    }
    case 281: {
        char path[1024] = {};
        // Entries the file does not hold keep the layer's colours.
        RGBQUAD table[256];
        std::memcpy(table, SurfaceColours(layer->image), sizeof table);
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
                // The colours are already copied into table, so the second document can go before
                // the range dialog opens. Without a ready layer in it the table stays black.
                DocumentDelete(other, 1);
                load_range_from(d, table);
            }
        break;
    }
}

// Fits the window to whole rows, 2 to 16 of them. A client height of 200 leaves 200 - 20 - 74 =
// 106, so 8 rows and a wanted height of 96 + 94 = 190. The MoveWindow at the end brings a second
// WM_SIZE, which again finds 8 rows and a matching size, and so stops.
void on_size(HWND window, int height) {
    const int status_height = 20;
    int h = height - status_height - kBand;
    if (h < 24) h = 24;
    if (h > 16 * kCellH) h = 16 * kCellH;
    // Must be set before the grid is moved, because the grid's own WM_SIZE handler reads it for
    // the scroll range.
    st.visible_rows = h / kCellH;
    MoveWindow(st.grid, 0, 0, 256 + GetSystemMetrics(SM_CXVSCROLL), st.visible_rows * kCellH, TRUE);
    MoveWindow(st.trackbar, 0, st.visible_rows * kCellH + 50, 272, 22, TRUE);
    // The status bar places itself at the bottom when it receives WM_SIZE.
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
    // A reopened window starts at the first row, in colour mode and with decimal values.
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

// Keeps the last position, takes back the check marks of command 132 and clears the child handles.
// After that, send and redraw_grid skip the grid, trackbar and status bar.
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

// Steps count from the document's level, not the trackbar's position, and a page is one level like
// a line. position is used only for TB_THUMBTRACK, the notification here that carries one.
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

// Cell k covers 16 pixels, so x 40 picks level 2; right of the strip set_pattern holds the level
// at 16. A press elsewhere in the band only hands the focus to the grid, which takes the keys.
void strip_press(LPARAM lparam) {
    const int y = GET_Y_LPARAM(lparam), top = info_top() + 38;
    if (y < top || y > top + 16) {
        if (st.grid) SetFocus(st.grid);
        return;
    }
    if (ImageDocument* d = active()) set_pattern(d, GET_X_LPARAM(lparam) / 16);
}

}  // namespace

// Only the sign of delta counts: 5 moves one level, like 1. Zero, or a closed window, does
// nothing.
void PaletteStepPattern(int delta) {
    // A line step of the trackbar: it moves, then tells this window, which
    // changes the level.
    if (st.trackbar && delta) SendMessageA(st.trackbar, WM_KEYDOWN, delta > 0 ? VK_RIGHT : VK_LEFT, 0);
}

// Takes grid client coordinates and adds the scroll: with first_row 3, point (40, 30) is row 2 +
// 3, column 2, so 5 * 16 + 2 = 82. Points outside give -1; these do occur, because a captured
// mouse reports moves beyond the grid.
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
        // The editing dialog reopens with the window.
        if (PaletteMakeOn && active() && !PaletteEditWindow()) OpenPaletteEditDialog();
        return 0;
    }
    case WM_COMMAND: on_menu(window, LOWORD(wparam)); return 0;
    case WM_HSCROLL: on_trackbar(LOWORD(wparam), HIWORD(wparam)); return 0;
    case WM_LBUTTONDOWN: strip_press(lparam); return 0;
    case WM_MOUSEMOVE:
        // With the button held, the level follows the pointer along the strip.
        if (wparam & MK_LBUTTON) strip_press(lparam);
        return 0;
    case WM_RBUTTONDOWN:
    case WM_SETFOCUS:
        if (st.grid) SetFocus(st.grid);
        return 0;
    case UM_DOCUMENT_CHANGED:
        send(PaletteEditWindow(), UM_DOCUMENT_CHANGED, wparam, lparam);
        // Reuses the palette handler below with the same lparam, so a null document leaves the
        // grid and the band as they are.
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
    case UM_COLOURS_CHANGED:
        // The editing dialog does not get this from colours_changed_everywhere, so it is told
        // separately.
        send(PaletteEditWindow(), UM_COLOURS_CHANGED, wparam, lparam);
        colours_changed_everywhere();
        return 0;
    case UM_LAYER_SELECTED:
        redraw_grid();
        redraw_info();
        return 0;
    case WM_DESTROY: on_destroy(window); return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

namespace {

// Off the colours the last text stays, as index is then -1.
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

// Inverting the same 12 x 12 square twice restores the picture. Each move therefore calls this
// once at the old place and once at the new, with st.square changed in between.
void invert_square(HWND grid) {
    if (!st.square_drawn) return;
    HDC dc = GetDC(grid);
    RECT r{st.square.x - 6, st.square.y - 6, st.square.x + 6, st.square.y + 6};
    InvertRect(dc, &r);
    ReleaseDC(grid, dc);
}

// The capture makes sure the release arrives even outside the grid. The press acts at once, also
// when Shift or Ctrl is held to start a drag, so a drag in colour mode makes its source the
// primary colour too.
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
        // Set before the message, since the dialog reads its target while handling
        // UM_COLOURS_CHANGED.
        edit_target_is(1);
        send(PaletteEditWindow(), UM_COLOURS_CHANGED, 0, 0);
        colours_changed_everywhere();
        send(zoom_window, UM_COLOURS_CHANGED, 0, 0);
    } else {
        layer->mask_colours[index] = !layer->mask_colours[index];
        rebuild_mask(d);
        redraw_grid();
    }
}

// Finishes a drag by the keys held at release: Ctrl copies the source over the target, Shift swaps
// the two, Ctrl wins over both, and neither drops the drag. A plain click stops at the dragging
// test, having done its work on the press.
void grid_release(HWND grid, WPARAM keys, LPARAM lparam) {
    ReleaseCapture();
    // The square must be erased while square_drawn is still true.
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
        // The target comes before the source here, unlike in the swap below, where the order makes
        // no difference to the pair.
        DocumentCopyColour(d, target, source);
        layer->mask_colours[target] = layer->mask_colours[source];
    } else if (keys & MK_SHIFT) {
        // The swap already exchanges every layer's mask-colour flags.
        DocumentSwapColours(d, source, target);
    } else {
        return;
    }
    // Copying or swapping colours moves mask flags as well, so in mask mode the mask has to
    // follow.
    if (st.mode == 40010) rebuild_mask(d);
    SendToActiveChild(UM_PALETTE_CHANGED, 0, 0);
    send(PaletteEditWindow(), UM_COLOURS_CHANGED, 0, 0);
    send(tool_window, UM_PALETTE_CHANGED, 0, 0);
    send(zoom_window, UM_PALETTE_CHANGED, 0, reinterpret_cast<LPARAM>(d));
    redraw_grid();
    redraw_info();
}

// A plain press picks the secondary colour, Shift the layer's background index and Ctrl its
// transparent one; Shift wins when both are held.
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
        edit_target_is(0);
        send(PaletteEditWindow(), UM_COLOURS_CHANGED, 0, 0);
        send(zoom_window, UM_COLOURS_CHANGED, 0, 0);
    }
    colours_changed_everywhere();
}

void grid_key(int key) {
    ImageDocument* d = active();
    if (!DocumentCurrentLayerReady(d)) return;
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    const bool second = ctrl || GetKeyState(VK_NUMPAD0) < 0;
    // Moves the chosen drawing colour with wrap-around: 5 - 16 + 256 = 245. The message goes
    // through the palette window, which passes it on to the editing dialog and redraws.
    auto change = [&](int delta) {
        int& colour = second ? d->secondary : d->primary;
        colour = (colour + delta + 256) & 0xFF;
        DocumentUpdateSwatch(d);
        send(palette_window, UM_COLOURS_CHANGED, 0, 0);
    };
    // The sixteen keys stand for the columns of the current row: with colour 0x25, T is position
    // 10 and gives 0x2A. Key 0 is kept out because strchr would find the string's terminator.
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
            // Brush indexes stop at 0 and 15 rather than wrapping like the colours.
            const int index = d->brush_index + step;
            if (index < 0 || index > 15) break;
            DocumentSetBrush(d, pen_shapes, index);
            send(tool_window, UM_PEN_CHANGED, 0, 0);
            send(pen_window, UM_PEN_CHANGED, 0, 0);
        } else {
            PaletteStepPattern(step);
        }
        break;
    }
    case VK_RETURN: case VK_SPACE: OpenPaletteEditDialog(); break;
    default: break;
    }
}

// Line and page both move one row. With 10 rows visible the first row is held to 0..6, so the grid
// never scrolls past entry 255.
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
        // A taller grid may reach past the last row: first_row 8 with 12 rows now visible is
        // pulled back to 4.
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
        // The drag square needs the left button, Shift or Ctrl, and a press that began on a
        // colour. The status text follows the pointer in any case.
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
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK: OpenPaletteEditDialog(); return 0;
    case WM_KEYDOWN: grid_key(static_cast<int>(wparam)); return 0;
    }
    return DefWindowProcA(grid, message, wparam, lparam);
}

// The caller's three ints (from, to, place) travel as a window property and are written only by a
// valid OK. Both ways out remove the property before the dialog ends.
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
            // Invalid input keeps the dialog open. A range that would run past 255 at its new
            // place is accepted, since LoadPaletteRange shortens it.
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

// ---------------------------------------------------- the editing dialog ----

namespace {

// Outlives the dialog: target is kept from one opening to the next, and the grid may set it while
// the dialog is closed.
struct EditState {
    HWND dialog = nullptr;
    int target = 1;   // 1: the primary colour, 0: the secondary
    // The colour being edited, held as red, green, blue whichever model the fields show.
    int pending[3] = {0, 0, 0};
    // Above 0 while the code itself writes to the controls, so on_edit_command ignores the
    // EN_CHANGE messages this causes. It is a count so that such stretches can nest.
    int busy = 0;
    int typing = 0;   // the field being typed into, 0 for none
};
EditState ed;

// Sets the target only; the caller still has to send UM_COLOURS_CHANGED for an open dialog to show
// it.
void edit_target_is(int target) { ed.target = target; }

int edited_index(const ImageDocument* d) { return ed.target ? d->primary : d->secondary; }
// Field 0 of model 2 is the hue with 0..360, its other two are percentages; the other models use
// 0..255.
int model_max(int field) { return pal_ColorModel == 2 ? (field == 0 ? 360 : 100) : 255; }

void to_fields(const int rgb[3], int out[3]) {
    if (pal_ColorModel == 2)
        RgbToHsv(rgb[0], rgb[1], rgb[2], &out[0], &out[1], &out[2]);
    else if (pal_ColorModel == 3)
        RgbToCmy(rgb[0], rgb[1], rgb[2], &out[0], &out[1], &out[2]);
    else
        for (int k = 0; k < 3; ++k) out[k] = rgb[k];
}

void from_fields(const int in[3], int rgb[3]) {
    if (pal_ColorModel == 2)
        HsvToRgb(in[0], in[1], in[2], &rgb[0], &rgb[1], &rgb[2]);
    else if (pal_ColorModel == 3)
        CmyToRgb(in[0], in[1], in[2], &rgb[0], &rgb[1], &rgb[2]);
    else
        for (int k = 0; k < 3; ++k) rgb[k] = in[k];
}

// Sets labels and ranges but no values, so edit_refresh has to follow. The labels of the third
// model match the reversed order of RgbToCmy.
void set_model(HWND dialog) {
    static const char* const labels[3][3] = {{"R:", "V:", "B:"}, {"T:", "S:", "V:"}, {"J:", "M:", "C:"}};
    // The label table has three rows, so a stored model outside 1..3 is shown as the first.
    const int m = (pal_ColorModel >= 1 && pal_ColorModel <= 3) ? pal_ColorModel : 1;
    ++ed.busy;
    for (int k = 0; k < 3; ++k) {
        SetDlgItemTextA(dialog, 300 + k, labels[m - 1][k]);
        SendDlgItemMessageA(dialog, 1101 + k, UDM_SETRANGE32, 0, model_max(k));
        SendDlgItemMessageA(dialog, 201 + k, SBM_SETRANGE, 0, model_max(k));
    }
    --ed.busy;
}

// The fields from the document's entry, or from the pending colour.
void edit_refresh(HWND dialog, bool from_document) {
    ImageDocument* d = active();
    LayerRecord* layer = DocumentCurrentLayerReady(d);
    if (!layer) return;
    const int index = edited_index(d);
    // Loading from the document drops an unapplied edit; passing false keeps it, as a change of
    // colour model needs.
    if (from_document) {
        const RGBQUAD& c = SurfaceColours(layer->image)[index];
        ed.pending[0] = c.rgbRed;
        ed.pending[1] = c.rgbGreen;
        ed.pending[2] = c.rgbBlue;
    }
    int fields[3];
    to_fields(ed.pending, fields);
    ++ed.busy;
    for (int k = 0; k < 3; ++k) {
        // The field being typed into is left alone, as conversion rounds: hue 20, saturation 75,
        // value 78 becomes (199, 99, 50), which reads back as hue 19 and would replace the user's
        // text.
        if (ed.typing != 101 + k) SendDlgItemMessageA(dialog, 1101 + k, UDM_SETPOS32, 0, fields[k]);
        if (ed.typing != 101 + k) SetDlgItemInt(dialog, 101 + k, static_cast<UINT>(fields[k]), FALSE);
        SetScrollPos(GetDlgItem(dialog, 201 + k), SB_CTL, fields[k], TRUE);
    }
    CheckDlgButton(dialog, 104, index == layer->transparent ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, 113, index == layer->background ? BST_CHECKED : BST_UNCHECKED);
    --ed.busy;
    InvalidateRect(GetDlgItem(dialog, ed.target ? 107 : 108), nullptr, FALSE);
}

// An empty or out-of-range field stops here with nothing changed, which is normal halfway through
// typing. Otherwise the pending colour is updated, and it reaches the document only with `always`
// or automatic applying.
void apply_fields(HWND dialog, bool always) {
    ImageDocument* d = active();
    if (!DocumentCurrentLayerReady(d)) return;
    int fields[3];
    for (int k = 0; k < 3; ++k) {
        BOOL ok = FALSE;
        fields[k] = static_cast<int>(GetDlgItemInt(dialog, 101 + k, &ok, FALSE));
        if (!ok || fields[k] < 0 || fields[k] > model_max(k)) return;
    }
    from_fields(fields, ed.pending);
    if (always || pal_AutoApply) {
        DocumentSetPaletteEntry(d, edited_index(d), ed.pending[0], ed.pending[1], ed.pending[2]);
        SendToActiveChild(UM_PALETTE_CHANGED, 1, 0);
        send(palette_window, UM_PALETTE_CHANGED, 1, reinterpret_cast<LPARAM>(d));
        send(zoom_window, UM_PALETTE_CHANGED, 0, reinterpret_cast<LPARAM>(d));
    }
    edit_refresh(dialog, false);
}

// Reads the new target from the document, so an unapplied colour is dropped. Both swatches are
// redrawn because the former target may still show that colour.
void pick_target(HWND dialog, int target) {
    ed.target = target;
    EnableWindow(GetDlgItem(dialog, 110), target == 1);
    EnableWindow(GetDlgItem(dialog, 111), target == 0);
    edit_refresh(dialog, true);
    InvalidateRect(GetDlgItem(dialog, 107), nullptr, FALSE);
    InvalidateRect(GetDlgItem(dialog, 108), nullptr, FALSE);
}

void index_edit(HWND dialog, int id) {
    ImageDocument* d = active();
    if (!DocumentCurrentLayerReady(d)) return;
    BOOL ok = FALSE;
    const int v = static_cast<int>(GetDlgItemInt(dialog, id, &ok, FALSE));
    if (!ok || v < 0 || v > 255) return;
    if (id == 110)
        DocumentSetPrimary(d, v);
    else
        DocumentSetSecondary(d, v);
    DocumentUpdateSwatch(d);
    // The palette window sends this back to the dialog, which rewrites the index fields with
    // ed.busy raised, so no second edit results.
    send(palette_window, UM_COLOURS_CHANGED, 1, reinterpret_cast<LPARAM>(d));
    send(tool_window, UM_COLOURS_CHANGED, 0, 0);
    edit_refresh(dialog, true);
}

void draw_swatch(const DRAWITEMSTRUCT* item) {
    ImageDocument* d = active();
    LayerRecord* layer = DocumentCurrentLayerReady(d);
    if (!layer) return;
    const bool primary = item->CtlID == 107;
    const int index = primary ? d->primary : d->secondary;
    COLORREF colour = entry_colour(layer, index);
    // An unapplied edit shows in its swatch.
    if (!pal_AutoApply && (primary ? 1 : 0) == ed.target) colour = RGB(ed.pending[0], ed.pending[1], ed.pending[2]);
    HBRUSH b = CreateSolidBrush(colour);
    FillRect(item->hDC, &item->rcItem, b);
    DeleteObject(b);
}

// Each up-down has the id of its field plus 1000. The buddy is attached before the position is
// set, because UDS_SETBUDDYINT then writes that number into the field; ed.busy hides the resulting
// EN_CHANGE.
void make_edit_updowns(HWND dialog, ImageDocument* d) {
    auto make = [dialog](int id, int buddy, int high, int position) {
        HWND up = CreateWindowExA(0, UPDOWN_CLASSA, "", WS_CHILD | WS_VISIBLE | WS_BORDER | UDS_ALIGNRIGHT |
                                  UDS_SETBUDDYINT, 0, 0, 0, 0, dialog,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), program_instance, nullptr);
        SendMessageA(up, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(dialog, buddy)), 0);
        SendMessageA(up, UDM_SETRANGE32, 0, high);
        SendMessageA(up, UDM_SETPOS32, 0, position);
    };
    ++ed.busy;
    for (int k = 0; k < 3; ++k) make(1101 + k, 101 + k, 255, 0);
    make(1110, 110, 255, d->primary);
    make(1111, 111, 255, d->secondary);
    --ed.busy;
}

void on_edit_init(HWND dialog) {
    ImageDocument* d = active();
    // Leaves before ed.dialog is set, so a dialog without a layer to edit is never taken for an
    // open one.
    if (!DocumentCurrentLayerReady(d)) {
        DestroyWindow(dialog);
        return;
    }
    ed.dialog = dialog;
    PaletteMakeOn = 1;
    qlrules::MoveToOpeningPlace(dialog, palMake_left, palMake_top, qlrules::PlaceBeside::ToolWindow);
    CheckDlgButton(dialog, 114, pal_AutoApply ? BST_CHECKED : BST_UNCHECKED);
    const int model_button = pal_ColorModel == 2 ? 106 : pal_ColorModel == 3 ? 112 : 105;
    CheckDlgButton(dialog, model_button, BST_CHECKED);
    EnableWindow(GetDlgItem(dialog, ed.target ? 111 : 110), FALSE);
    make_edit_updowns(dialog, d);
    ++ed.busy;
    SetDlgItemInt(dialog, 110, static_cast<UINT>(d->primary), FALSE);
    SetDlgItemInt(dialog, 111, static_cast<UINT>(d->secondary), FALSE);
    --ed.busy;
    // The ranges come first: the up-downs start at 255, too low for a hue up to 360.
    set_model(dialog);
    edit_refresh(dialog, true);
}

void on_edit_command(HWND dialog, int id, int code) {
    ImageDocument* d = active();
    if (ed.busy) return;
    switch (id) {
    case 107: pick_target(dialog, 1); return;
    case 108: pick_target(dialog, 0); return;
    case 105: case 106: case 112:
        if (code != BN_CLICKED) return;
        pal_ColorModel = id == 105 ? 1 : id == 106 ? 2 : 3;
        set_model(dialog);
        // Converts the pending colour into the new model without reading the document, so an
        // unapplied edit survives the switch.
        edit_refresh(dialog, false);
        return;
    case 114: pal_AutoApply = IsDlgButtonChecked(dialog, 114) == BST_CHECKED; return;
    case 115: apply_fields(dialog, true); return;
    case 109:
        if (!DocumentCurrentLayerReady(d)) return;
        DocumentPaletteGradient(d, d->secondary, d->primary);
        SendToActiveChild(UM_PALETTE_CHANGED, 1, 0);
        send(palette_window, UM_PALETTE_CHANGED, 1, reinterpret_cast<LPARAM>(d));
        send(zoom_window, UM_PALETTE_CHANGED, 0, reinterpret_cast<LPARAM>(d));
        return;
    case 104:
    case 113: {
        LayerRecord* layer = DocumentCurrentLayerReady(d);
        if (!layer) return;
        if (IsDlgButtonChecked(dialog, id) != BST_CHECKED) {
            // A colour stops being transparent only when another one takes its place.
            CheckDlgButton(dialog, id, BST_CHECKED);
            return;
        }
        (id == 104 ? layer->transparent : layer->background) = edited_index(d);
        // The index just assigned belongs to the layer, so the document counts as modified, and
        // the windows that show it are told.
        d->flags |= DOC_MODIFIED;
        send(layer_window, UM_COLOURS_CHANGED, 0, reinterpret_cast<LPARAM>(d));
        send(palette_window, UM_COLOURS_CHANGED, 1, reinterpret_cast<LPARAM>(d));
        send(tool_window, UM_COLOURS_CHANGED, 0, 0);
        return;
    }
    case 110:
    case 111:
        if (code == EN_CHANGE) index_edit(dialog, id);
        return;
    case 101: case 102: case 103:
        if (code == EN_CHANGE) {
            // Marks the field for edit_refresh, which apply_fields calls before it returns; that
            // is why it can be cleared right after.
            ed.typing = id;
            apply_fields(dialog, false);
            ed.typing = 0;
        }
        return;
    }
}

// Bars 201..203 belong to fields 101..103. Lines move by 1, pages by 10, and the result is held
// within the model's range.
void on_edit_scroll(HWND dialog, HWND bar, int code, int position) {
    const int id = GetDlgCtrlID(bar);
    if (id < 201 || id > 203) return;
    const int k = id - 201;
    int v = GetScrollPos(bar, SB_CTL);
    switch (code) {
    case SB_LINELEFT: v -= 1; break;
    case SB_LINERIGHT: v += 1; break;
    case SB_PAGELEFT: v -= 10; break;
    case SB_PAGERIGHT: v += 10; break;
    case SB_THUMBTRACK: case SB_THUMBPOSITION: v = position; break;
    default: return;
    }
    if (v < 0) v = 0;
    if (v > model_max(k)) v = model_max(k);
    SetScrollPos(bar, SB_CTL, v, TRUE);
    // This write is made without ed.busy on purpose of its effect: its EN_CHANGE runs
    // apply_fields, which takes over the new value.
    SetDlgItemInt(dialog, 101 + k, static_cast<UINT>(v), FALSE);
}

}  // namespace

INT_PTR CALLBACK PaletteEditDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG: on_edit_init(dialog); return TRUE;
    case WM_COMMAND: on_edit_command(dialog, LOWORD(wparam), HIWORD(wparam)); return TRUE;
    case WM_HSCROLL:
        on_edit_scroll(dialog, reinterpret_cast<HWND>(lparam), LOWORD(wparam), HIWORD(wparam));
        return TRUE;
    case WM_DRAWITEM: draw_swatch(reinterpret_cast<const DRAWITEMSTRUCT*>(lparam)); return TRUE;
    case UM_DOCUMENT_CHANGED:
    case UM_COLOURS_CHANGED: {
        ImageDocument* d = active();
        if (!d) return TRUE;
        ++ed.busy;
        SendDlgItemMessageA(dialog, 1110, UDM_SETPOS32, 0, d->primary);
        SendDlgItemMessageA(dialog, 1111, UDM_SETPOS32, 0, d->secondary);
        SetDlgItemInt(dialog, 110, static_cast<UINT>(d->primary), FALSE);
        SetDlgItemInt(dialog, 111, static_cast<UINT>(d->secondary), FALSE);
        --ed.busy;
        // The grid may have switched the target before sending this, so the editable index field
        // is chosen anew.
        if (message == UM_COLOURS_CHANGED) {
            EnableWindow(GetDlgItem(dialog, 110), ed.target == 1);
            EnableWindow(GetDlgItem(dialog, 111), ed.target == 0);
        }
        edit_refresh(dialog, true);
        InvalidateRect(GetDlgItem(dialog, 107), nullptr, FALSE);
        InvalidateRect(GetDlgItem(dialog, 108), nullptr, FALSE);
        return TRUE;
    }
    case WM_SYSCOMMAND:
        // Windows uses the low four bits of the command itself, so they are masked off before
        // comparing.
        if ((wparam & 0xFFF0) == SC_CLOSE) {
            // Cleared only here. When the palette window goes and takes the dialog with it, the
            // flag stays 1, and the next palette window reopens the dialog from its WM_PAINT.
            PaletteMakeOn = 0;
            DestroyWindow(dialog);
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY: {
        RECT r{};
        GetWindowRect(dialog, &r);
        palMake_left = r.left;
        palMake_top = r.top;
        if (ed.dialog == dialog) ed.dialog = nullptr;
        return TRUE;
    }
    }
    return FALSE;
}

// Does nothing while the dialog is open or without a palette window, so callers need not check.
// ed.dialog is filled in by on_edit_init during the call.
void OpenPaletteEditDialog() {
    if (ed.dialog || !palette_window) return;
    CreateDialogParamA(program_instance, "PAL_DIALOG", palette_window, PaletteEditDlgProc, 0);
}

// Null while the dialog is closed, which send accepts.
HWND PaletteEditWindow() { return ed.dialog; }
