// The tool window: buttons, preview, swatches and their notices.
#include "shell/tool_palette.h"

#include "canvas/canvas_hooks.h"
#include "core/doc/document.h"
#include "core/ui/active_document.h"
#include "quillet_plugin.h"
#include "state/frame_links.h"
#include "state/globals.h"
#include "state/tables.h"
#include "state/settings.h"
#include "windows/pen_shapes.h"
#include "qlrules/window_place.h"

namespace {

// The pictures every button shares: the two frames and the mode buttons.
struct Pictures {
    // Both frames stay null until load_pictures runs, and stay null if a resource fails to load;
    // draw_bitmap skips a null picture.
    HBITMAP on = nullptr, off = nullptr;
    // Indexed by button id minus kModeButtonFirst: ids 110 to 121 give 12 entries, one for each
    // name in kModeNames.
    HBITMAP modes[kModeButtonLast - kModeButtonFirst + 1] = {};
};
Pictures pictures;
// Counts the tool windows sharing the pictures: the first one created loads them and the last one
// destroyed frees them.
int picture_users = 0;

HINSTANCE instance()
{
    return program_instance ? program_instance : GetModuleHandleA(nullptr);
}

// Each call must be paired with one free_pictures call; on_create and on_destroy form that pair.
void load_pictures()
{
    if (picture_users++) return;
    // The order is that of the mode button ids: entry i is the picture of button 110 + i, so the
    // two resources named by number, 103 and 104, belong to buttons 120 and 121.
    static const char* const kModeNames[] = {
        "TOOL_FREE_BUTTON",     "TOOL_LINE_BUTTON",          "TOOL_RECT_BUTTON", "TOOL_CIRCLE_BUTTON",
        "TOOL_RECT_FILL_BUTTON", "TOOL_CIRCLE_FILL_BUTTON", "TOOL_POLYLINE_BUTTON", "TOOL_POLYLINE_FREE_BUTTON",
        "TOOL_DOT_BUTTON",      "TOOL_RADIAL_BUTTON",        MAKEINTRESOURCEA(103), MAKEINTRESOURCEA(104),
    };
    pictures.on = LoadBitmapA(instance(), "TOOL_BUTTON_ON");
    pictures.off = LoadBitmapA(instance(), "TOOL_BUTTON_OFF");
    for (int i = 0; i < static_cast<int>(sizeof kModeNames / sizeof kModeNames[0]); ++i)
        pictures.modes[i] = LoadBitmapA(instance(), kModeNames[i]);
}

void free_pictures()
{
    // The test for zero keeps an unpaired call from driving the count negative, after which the
    // next load would be skipped.
    if (picture_users == 0 || --picture_users) return;
    for (HBITMAP* b : {&pictures.on, &pictures.off}) {
        if (*b) DeleteObject(*b);
        *b = nullptr;
    }
    for (HBITMAP& b : pictures.modes) {
        if (b) DeleteObject(b);
        b = nullptr;
    }
}

// UpdateWindow makes the control paint before this returns, so on_draw_item runs inside the call
// and sees the globals as they are at that moment.
void repaint(HWND window, int id)
{
    HWND control = GetDlgItem(window, id);
    if (!control) return;
    InvalidateRect(control, nullptr, TRUE);
    UpdateWindow(control);
}

void repaint_swatches(HWND window)
{
    // Relies on the swatch ids being consecutive, 101 to 105; the preview (100) and the up-down
    // control (106) lie outside the loop.
    for (int id = kSwatchPatternId; id <= kSwatchBackgroundId; ++id) repaint(window, id);
}

// Copies `bitmap` to (x, y) of `dc`, at most w x h, from the middle of a
// larger picture (the built-in buttons are drawn 24 x 24 with their face).
void draw_bitmap(HDC dc, HBITMAP bitmap, int x, int y, int w, int h)
{
    if (!bitmap) return;
    BITMAP info{};
    if (!GetObjectA(bitmap, sizeof info, &info)) return;
    // A 24-pixel picture drawn into 20 pixels starts at (24 - 20) / 2 = 2, which trims two pixels
    // from each side. A smaller picture starts at 0 and is copied at its own size, not stretched.
    const int sx = info.bmWidth > w ? (info.bmWidth - w) / 2 : 0;
    const int sy = info.bmHeight > h ? (info.bmHeight - h) / 2 : 0;
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(dc, x, y, info.bmWidth < w ? info.bmWidth : w, info.bmHeight < h ? info.bmHeight : h, memory, sx, sy,
           SRCCOPY);
    // The bitmap must leave the memory DC before the DC goes, so that it can be selected again and
    // later deleted.
    SelectObject(memory, old);
    DeleteDC(memory);
}

void draw_button(HDC dc, bool on, HBITMAP picture)
{
    draw_bitmap(dc, on ? pictures.on : pictures.off, 0, 0, 24, 24);
    // The picture goes on top of the frame, inset by 2, so a border of two pixels of the frame
    // stays visible and shows the on or off state.
    draw_bitmap(dc, picture, 2, 2, 20, 20);
}

// PALETTEINDEX refers to the logical palette selected in `dc`, so the caller selects the image's
// palette first. The mask keeps the index within 0 to 255.
void fill_index(HDC dc, const RECT& r, int index)
{
    HBRUSH brush = CreateSolidBrush(PALETTEINDEX(static_cast<WORD>(index & 0xFF)));
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

// The preview and the swatches show the active image; without one they stay empty.
void draw_document_item(const DRAWITEMSTRUCT& item)
{
    ImageDocument* d = GetImageDocument(nullptr);
    const LayerRecord* layer = d ? DocumentCurrentLayerReady(d) : nullptr;
    if (!layer || !layer->image->logpal) return;
    HDC dc = item.hDC;
    // A temporary palette built from the current layer's colours; it has to be selected and
    // realized before any drawing below, since the swatches are filled by palette index.
    HPALETTE palette = CreatePalette(layer->image->logpal);
    HPALETTE old = palette ? SelectPalette(dc, palette, FALSE) : nullptr;
    if (palette) {
        UnrealizeObject(palette);
        RealizePalette(dc);
    }
    switch (item.CtlID) {
    case kPenPreviewId:
        if (SurfaceReady(d->brush))
            StretchDIBits(dc, 0, 0, 32, 32, 0, 0, 32, 32, d->brush->bits,
                          reinterpret_cast<const BITMAPINFO*>(d->brush->header), DIB_RGB_COLORS, SRCCOPY);
        break;
    case kSwatchPatternId:
        if (SurfaceReady(d->swatch)) {
            // The 16 x 16 pattern is drawn twice, one above the other, to fill the 16 x 32 button.
            BitBlt(dc, 0, 0, 16, 16, d->swatch->dc, 0, 0, SRCCOPY);
            BitBlt(dc, 0, 16, 16, 16, d->swatch->dc, 0, 0, SRCCOPY);
        }
        break;
    case kSwatchPrimaryId: fill_index(dc, item.rcItem, d->primary); break;
    case kSwatchSecondaryId: fill_index(dc, item.rcItem, d->secondary); break;
    case kSwatchTransparentId: fill_index(dc, item.rcItem, layer->transparent); break;
    case kSwatchBackgroundId: fill_index(dc, item.rcItem, layer->background); break;
    default: break;
    }
    if (palette) {
        // The former palette goes back first, because a palette should not be deleted while a DC
        // still has it selected.
        SelectPalette(dc, old, FALSE);
        DeleteObject(palette);
    }
}

// Picks the drawing by id range: tools from 500 up to the current tool_count, then modes, then the
// items showing the document. TRUE tells the system that the item has been handled.
LRESULT on_draw_item(const DRAWITEMSTRUCT* item)
{
    if (!item) return 0;
    const int id = static_cast<int>(item->CtlID);
    if (id >= kToolButtonFirst && id < kToolButtonFirst + tool_count) {
        const int slot = id - kToolButtonFirst;
        draw_button(item->hDC, slot == current_tool, tool_buttons ? tool_buttons[slot] : nullptr);
    } else if (id >= kModeButtonFirst && id <= kModeButtonLast) {
        // `draw_mode` holds a button id (110 to 121), not an index from zero, so it is compared
        // with `id` directly.
        draw_button(item->hDC, id == draw_mode, pictures.modes[id - kModeButtonFirst]);
    } else {
        draw_document_item(*item);
    }
    return TRUE;
}

// For a child window the menu argument carries the control id, hence the cast. BS_OWNERDRAW makes
// the button ask its parent to paint it through WM_DRAWITEM.
HWND make_button(HWND window, int id, int x, int y, int w, int h)
{
    return CreateWindowExA(0, "BUTTON", "", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, x, y, w, h, window,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance(), nullptr);
}

LRESULT on_create(HWND window)
{
    load_pictures();
    // Everything under the tool buttons is placed relative to `r`: the mode rows run from r + 4 to
    // r + 76, and the preview and swatches from there to r + 108, the height on_size asks for.
    // `tool_count` must therefore be final before the window is created.
    const int r = ToolAreaHeight(tool_count);
    for (int s = 0; s < tool_count; ++s) make_button(window, kToolButtonFirst + s, (s % 4) * 24, (s / 4) * 24, 24, 24);
    for (int i = 0; i < 12; ++i) make_button(window, kModeButtonFirst + i, (i % 4) * 24, r + 4 + (i / 4) * 24, 24, 24);
    make_button(window, kPenPreviewId, 0, r + 76, 32, 32);
    // The up-down control has no buddy window; its range is 0 to 15 and it starts at 0. Its
    // WM_VSCROLL notices lead to on_pen_size.
    CreateUpDownControl(WS_CHILD | WS_VISIBLE, 32, r + 76, 16, 32, window, kPenSizeId, instance(), nullptr, 15, 0, 0);
    make_button(window, kSwatchPrimaryId, 48, r + 76, 16, 16);
    make_button(window, kSwatchSecondaryId, 64, r + 76, 16, 16);
    make_button(window, kSwatchTransparentId, 48, r + 92, 16, 16);
    make_button(window, kSwatchBackgroundId, 64, r + 92, 16, 16);
    make_button(window, kSwatchPatternId, 80, r + 76, 16, 32);
    return 0;
}

void on_size(HWND window, WPARAM type)
{
    if (type != SIZE_RESTORED) return;
    const int want_w = kToolWindowClientWidth, want_h = ToolAreaHeight(tool_count) + 108;
    RECT client{}, outer{};
    GetClientRect(window, &client);
    // SetWindowPos below brings another WM_SIZE; this test ends the repetition once the client
    // area has the wanted size.
    if (client.right == want_w && client.bottom == want_h) return;
    GetWindowRect(window, &outer);
    // Outer minus client size is the width of the borders, which is kept: an outer width of 106
    // around a client width of 100 becomes 106 - 100 + 96 = 102.
    const int w = (outer.right - outer.left) - client.right + want_w;
    const int h = (outer.bottom - outer.top) - client.bottom + want_h;
    SetWindowPos(window, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void click_tool(HWND window, int slot)
{
    if (slot == current_tool) return;
    // The result says only whether an image window got the message, so without one the tool stays
    // as it is. The message goes out while `current_tool` still names the old tool; wParam carries
    // the new one.
    if (SendToActiveChild(UM_TOOL_LEAVE, static_cast<WPARAM>(slot), 0) != 1) return;
    const int old = current_tool;
    // Changed before the repaints, since they draw at once and compare each slot with
    // `current_tool`.
    current_tool = slot;
    repaint(window, kToolButtonFirst + old);
    repaint(window, kToolButtonFirst + slot);
    SendToActiveChild(UM_TOOL_ENTER, 0, 0);
    if (frame_window) SendMessageA(frame_window, UM_TOOL_ENTER, static_cast<WPARAM>(current_tool), 0);
}

void click_mode(HWND window, int id)
{
    const int old = draw_mode;
    repaint(window, old);
    draw_mode = id;
    repaint(window, id);
    // The result is ignored: unlike the tool, the mode also changes when no image window is
    // active.
    SendToActiveChild(UM_DRAW_MODE_CHANGED, 0, 0);
}

void open_pen_window()
{
    // One pen window at a time, and only while an image window is active and the frame exists to
    // own it.
    if (pen_window || !GetActiveChild() || !frame_window) return;
    CheckMenuItem(GetMenu(frame_window), 133, MF_BYCOMMAND | MF_CHECKED);
    if (main_toolbar) SendMessageA(main_toolbar, TB_CHECKBUTTON, 133, TRUE);
    pen_window = CreateWindowExA(WS_EX_WINDOWEDGE, "Quillet pen window", "Pen Selector",
                                 WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT, CW_USEDEFAULT, 256,
                                 500, frame_window, nullptr, instance(), nullptr);
    // The system's place for it: beside the tool window, clear of the frame's bars.
    if (pen_window) qlrules::MoveToOpeningPlace(pen_window, 0, 0, qlrules::PlaceBeside::ToolWindow);
}

LRESULT on_command(HWND window, WPARAM wparam)
{
    const int id = LOWORD(wparam), code = HIWORD(wparam);
    if (id >= kToolButtonFirst && id < kToolButtonFirst + tool_count) {
        if (code == BN_CLICKED) click_tool(window, id - kToolButtonFirst);
    } else if (id >= kModeButtonFirst && id <= kModeButtonLast) {
        click_mode(window, id);
    } else if (id == kPenPreviewId && code == BN_DOUBLECLICKED) {
        open_pen_window();
    }
    return 0;
}

void on_pen_size(HWND window)
{
    ImageDocument* d = GetImageDocument(nullptr);
    if (!d) return;
    // UDM_GETPOS returns the position in the low word and an error flag in the high word, so only
    // the low word is used as the index.
    const LRESULT position = SendMessageA(GetDlgItem(window, kPenSizeId), UDM_GETPOS, 0, 0);
    const int index = LOWORD(position);
    if (index < kPenShapeCount && pen_shapes[index]) DocumentSetBrush(d, pen_shapes, index);
    if (pen_window) SendMessageA(pen_window, UM_PEN_CHANGED, 0, 0);
    repaint(window, kPenPreviewId);
}

// The reverse of on_pen_size: the document's brush index is written to the up-down control, so its
// next step starts from the shape in use.
void on_pen_changed(HWND window)
{
    repaint(window, kPenPreviewId);
    if (ImageDocument* d = GetImageDocument(nullptr))
        SendMessageA(GetDlgItem(window, kPenSizeId), UDM_SETPOS, 0, MAKELPARAM(d->brush_index, 0));
}

void on_tool_enter(HWND window)
{
    // The previous tool is not known here, so every tool button is repainted to clear the old mark
    // and show the new one.
    for (int s = 0; s < tool_count; ++s) repaint(window, kToolButtonFirst + s);
    if (frame_window) SendMessageA(frame_window, UM_TOOL_ENTER, static_cast<WPARAM>(current_tool), 0);
}

void on_destroy(HWND window)
{
    RECT r{};
    GetWindowRect(window, &r);
    // The screen position is kept in the globals that outlive the window.
    tool_left = r.left;
    tool_top = r.top;
    free_pictures();
}

}  // namespace

int ToolAreaHeight(int tools)
{
    // Rounds up to whole rows: 8 tools give 11 / 4 = 2 rows, 48 pixels; 9 give 12 / 4 = 3 rows, 72
    // pixels; none give 0.
    return ((tools + 3) / 4) * 24;
}

LRESULT CALLBACK ToolPaletteWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_CREATE: return on_create(window);
    case WM_SIZE: on_size(window, wparam); return 0;
    case WM_DESTROY: on_destroy(window); return 0;
    case WM_DRAWITEM: return on_draw_item(reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
    case WM_COMMAND: return on_command(window, wparam);
    case WM_VSCROLL: on_pen_size(window); return 0;
    case UM_DOCUMENT_CHANGED:
        repaint_swatches(window);
        on_pen_changed(window);
        return 0;
    case UM_PEN_CHANGED: on_pen_changed(window); return 0;
    case UM_COLOURS_CHANGED:
        // The active image window is told first, then the swatches are redrawn from its document.
        SendToActiveChild(UM_COLOURS_CHANGED, 0, 0);
        repaint_swatches(window);
        return 0;
    // The layer's transparent and background swatches change with the
    // layer and the palette, so every swatch is repainted.
    case UM_PALETTE_CHANGED:
    case UM_LAYER_SELECTED: repaint_swatches(window); return 0;
    case UM_TOOL_ENTER: on_tool_enter(window); return 0;
    default: return DefWindowProcA(window, message, wparam, lparam);
    }
}
