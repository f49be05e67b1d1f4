// The pen-shape window and its editor. Both keep no document state: they
// read the active document's brush index each time they paint or act.
#include "windows/pen_window.h"

#include "files/side_files.h"
#include "lumo32/draw.h"
#include "quillet_plugin.h"
#include "state/frame_links.h"
#include "state/globals.h"
#include "state/settings.h"
#include "windows/pen_shapes.h"
#include "core/ui/active_document.h"
#include "qlrules/window_place.h"

namespace {

constexpr int kButton = 40;
constexpr int kCell = 10;
// These equal the ids of the first two buttons, but the menu items arrive as WM_SYSCOMMAND and the
// button clicks as WM_COMMAND, so they are told apart by message.
constexpr UINT kSaveCommand = 100, kLoadCommand = 101;

HWND editor = nullptr;
// (500, 500) lies off the 32 x 32 grid and stands for no outline: invert_cell ignores it, so there
// is nothing to erase.
POINT outlined{500, 500};   // the editor's outlined cell, in cells

ImageDocument* active() { return GetImageDocument(nullptr); }

void notify_pen_changed() {
    if (editor) SendMessageA(editor, UM_PEN_CHANGED, 0, 0);
    if (tool_window) SendMessageA(tool_window, UM_PEN_CHANGED, 0, 0);
}

void repaint_button(HWND window, int index) {
    if (index >= 0 && index < kPenShapeCount)
        if (HWND b = GetDlgItem(window, 100 + index)) InvalidateRect(b, nullptr, FALSE);
}

// The white fill comes first and wipes an earlier red frame. The shape sits 4 pixels in on the
// 40-pixel button, and the frame marking the current brush stays within that margin.
void draw_button(const DRAWITEMSTRUCT* item) {
    const int index = static_cast<int>(item->CtlID) - 100;
    FillRect(item->hDC, &item->rcItem, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    if (index < 0 || index >= kPenShapeCount || !SurfaceReady(pen_shapes[index])) return;
    const DibSurface* s = pen_shapes[index];
    SetDIBitsToDevice(item->hDC, 4, 4, 32, 32, 0, 0, 0, 32, s->bits, reinterpret_cast<const BITMAPINFO*>(s->header),
                      DIB_RGB_COLORS);
    ImageDocument* d = active();
    if (d && d->brush_index == index) {
        HPEN red = CreatePen(PS_SOLID, 2, RGB(255, 0, 0));
        HGDIOBJ old_pen = SelectObject(item->hDC, red);
        HGDIOBJ old_brush = SelectObject(item->hDC, GetStockObject(NULL_BRUSH));
        Rectangle(item->hDC, 1, 1, kButton, kButton);
        SelectObject(item->hDC, old_brush);
        SelectObject(item->hDC, old_pen);
        DeleteObject(red);
    }
}

// `path` must hold a terminated string on entry, as the dialog takes it for the initial file name.
// False when the user cancels or the dialog fails.
bool ask_path(HWND owner, bool save, char* path, DWORD size) {
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = save ? "Quillet Pen file(*.QLN)\0*.qln\0" : "Quillet Pen(*.QLN)\0*.qln\0";
    ofn.lpstrFile = path;
    ofn.nMaxFile = size;
    ofn.lpstrTitle = save ? "Save pen shape" : "Load pen shape";
    ofn.lpstrDefExt = "qln";
    ofn.Flags = save ? (OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST) : (OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST);
    return save ? GetSaveFileNameA(&ofn) != 0 : GetOpenFileNameA(&ofn) != 0;
}

void on_pen_create(HWND window) {
    // Eight buttons to a row: i = 10 gets id 110 at x = 80, y = 40.
    for (int i = 0; i < kPenShapeCount; ++i)
        CreateWindowExA(0, "Button", "", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, kButton * (i % 8), kButton * (i / 8),
                        kButton, kButton, window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(100 + i)),
                        program_instance, nullptr);
    if (HMENU menu = GetSystemMenu(window, FALSE)) {
        // Each item goes in at position 0 and pushes the earlier ones down, so the menu begins
        // with save, then load, then the separator.
        InsertMenuA(menu, 0, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
        InsertMenuA(menu, 0, MF_BYPOSITION | MF_STRING, kLoadCommand, "Charger Forme..");
        InsertMenuA(menu, 0, MF_BYPOSITION | MF_STRING, kSaveCommand, "Sauver Forme...");
    }
}

// Keeps the client area at 320 x 80.
void keep_client_size(HWND window, int width, int height) {
    RECT client{}, outer{};
    GetClientRect(window, &client);
    // MoveWindow causes another WM_SIZE, which comes back here; this test ends the recursion once
    // the size fits.
    if (client.right == width && client.bottom == height) return;
    GetWindowRect(window, &outer);
    // The outer size changes by what the client area lacks: an outer width of 320 with a client
    // width of 314 becomes 320 + 320 - 314 = 326.
    MoveWindow(window, outer.left, outer.top, outer.right - outer.left + width - client.right,
               outer.bottom - outer.top + height - client.bottom, TRUE);
}

void on_pen_command(HWND window, int id, int code) {
    const int index = id - 100;
    if (index < 0 || index >= kPenShapeCount) return;
    // The first click of a double click has already arrived as an ordinary click and selected the
    // shape, so with a document active the editor opens on that shape.
    if (code == BN_DOUBLECLICKED) {
        if (!editor) {
            // The pen window owns this popup, so destroying the pen window destroys the editor
            // too.
            editor = CreateWindowExA(0, "Quillet pen make window", "Editer Forme  ",
                                     WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU, penMake_left, penMake_top, 320,
                                     320, window, nullptr, program_instance, nullptr);
            if (editor)
                qlrules::MoveToOpeningPlace(editor, penMake_left, penMake_top, qlrules::PlaceBeside::ToolWindow);
        }
        return;
    }
    ImageDocument* d = active();
    if (!d) return;
    // Read before the change, because the old button must repaint as well to lose its red frame.
    const int old = d->brush_index;
    PenSelectShape(d, index);
    repaint_button(window, old);
    repaint_button(window, index);
    notify_pen_changed();
}

void on_pen_syscommand(HWND window, WPARAM id) {
    char path[1024] = {};
    if (id == kSaveCommand) {
        if (ask_path(frame_window, true, path, sizeof path)) WritePenFile(path, pen_shapes, kPenShapeCount);
    } else if (id == kLoadCommand) {
        // A cancelled dialog or a failed read sends nothing. The pen window passes the message on
        // to the editor but not to the tool window, which is therefore told separately.
        if (ask_path(frame_window, false, path, sizeof path) && ReadPenFile(path, pen_shapes, kPenShapeCount)) {
            SendMessageA(window, UM_PEN_CHANGED, 0, 0);
            if (tool_window) SendMessageA(tool_window, UM_PEN_CHANGED, 0, 0);
        }
    }
}

void on_pen_destroy(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    pen_left = r.left;
    pen_top = r.top;
    if (pen_window == window) pen_window = nullptr;
    // Command 133 has both a menu check and a toolbar button; clearing them on destruction keeps
    // both right however the window was closed.
    if (frame_window)
        if (HMENU menu = GetMenu(frame_window)) CheckMenuItem(menu, 133, MF_BYCOMMAND | MF_UNCHECKED);
    if (main_toolbar) SendMessageA(main_toolbar, TB_CHECKBUTTON, 133, 0);
}

// Without a document or brush the editor still shows shape 0, but PenEditPixel refuses to change
// it.
const DibSurface* edited_shape() {
    ImageDocument* d = active();
    if (d && d->brush) return d->brush;
    return pen_shapes[0];
}

// R2_NOT inverts the pixels under the outline, so a second call on the same cell restores them;
// the mouse handler relies on that to erase.
void invert_cell(HWND window, POINT cell) {
    if (cell.x < 0 || cell.x >= 32 || cell.y < 0 || cell.y >= 32) return;
    HDC dc = GetDC(window);
    const int old = SetROP2(dc, R2_NOT);
    HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, cell.x * kCell, cell.y * kCell, cell.x * kCell + kCell, cell.y * kCell + kCell);
    SelectObject(dc, old_brush);
    SetROP2(dc, old);
    ReleaseDC(window, dc);
}

void paint_editor(HWND window) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    if (const DibSurface* s = edited_shape(); SurfaceReady(s)) {
        SetStretchBltMode(dc, HALFTONE);
        StretchDIBits(dc, 0, 0, 32 * kCell, 32 * kCell, 0, 0, 32, 32, s->bits,
                      reinterpret_cast<const BITMAPINFO*>(s->header), DIB_RGB_COLORS, SRCCOPY);
    }
    // The repaint covered the outline: it is gone.
    const RECT& p = ps.rcPaint;
    // Clicking cell (3, 2) repaints x 30 to 40 and y 20 to 30, wiping its outline. Were it still
    // remembered, the next move to another cell would invert it again and leave a stray frame. The
    // strict comparisons exclude a cell that only touches the painted area's edge.
    if (outlined.x * kCell < p.right && outlined.x * kCell + kCell > p.left && outlined.y * kCell < p.bottom &&
        outlined.y * kCell + kCell > p.top)
        outlined = {500, 500};
    EndPaint(window, &ps);
}

void editor_press(HWND window, LPARAM lparam, int inside) {
    const int x = GET_X_LPARAM(lparam) / kCell, y = GET_Y_LPARAM(lparam) / kCell;
    ImageDocument* d = active();
    if (!PenEditPixel(d, x, y, inside)) return;
    RECT cell{x * kCell, y * kCell, x * kCell + kCell, y * kCell + kCell};
    // Only the changed cell is repainted, so the editor is not sent UM_PEN_CHANGED, which would
    // repaint all of it.
    InvalidateRect(window, &cell, FALSE);
    if (tool_window) SendMessageA(tool_window, UM_PEN_CHANGED, 0, 0);
    if (pen_window) repaint_button(pen_window, d->brush_index);
}

}  // namespace

int PenSelectShape(ImageDocument* d, int index) {
    if (!d || index < 0 || index >= kPenShapeCount) return 0;
    DocumentSetBrush(d, pen_shapes, index);
    return 1;
}

int PenEditPixel(ImageDocument* d, int x, int y, int inside) {
    if (!d || !SurfaceReady(d->brush) || x < 0 || y < 0 || x >= 32 || y >= 32) return 0;
    _LumoPutPixel(d->brush->header, d->brush->bits, x, y, inside ? 0 : 255);
    return 1;
}

HWND PenEditorWindow() { return editor; }

LRESULT CALLBACK PenWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_CREATE: on_pen_create(window); return 0;
    case WM_SIZE:
        if (wparam != SIZE_MINIMIZED) keep_client_size(window, 8 * kButton, 2 * kButton);
        return 0;
    case WM_DRAWITEM: draw_button(reinterpret_cast<const DRAWITEMSTRUCT*>(lparam)); return TRUE;
    case WM_COMMAND: on_pen_command(window, LOWORD(wparam), HIWORD(wparam)); return 0;
    case WM_SYSCOMMAND:
        if (wparam == kSaveCommand || wparam == kLoadCommand) {
            on_pen_syscommand(window, wparam);
            return 0;
        }
        break;
    case UM_DOCUMENT_CHANGED:
    case UM_PEN_CHANGED:
        for (int i = 0; i < kPenShapeCount; ++i) repaint_button(window, i);
        // The editor has no case for UM_DOCUMENT_CHANGED, so a document change reaches it as
        // UM_PEN_CHANGED.
        if (editor) SendMessageA(editor, UM_PEN_CHANGED, 0, 0);
        return 0;
    case WM_DESTROY: on_pen_destroy(window); return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

LRESULT CALLBACK PenEditorWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_SIZE:
        if (wparam != SIZE_MINIMIZED) keep_client_size(window, 32 * kCell, 32 * kCell);
        return 0;
    case WM_PAINT: paint_editor(window); return 0;
    case WM_MOUSEMOVE: {
        const POINT cell{GET_X_LPARAM(lparam) / kCell, GET_Y_LPARAM(lparam) / kCell};
        if (cell.x == outlined.x && cell.y == outlined.y) return 0;
        invert_cell(window, outlined);
        invert_cell(window, cell);
        outlined = cell;
        return 0;
    }
    case WM_LBUTTONDOWN: editor_press(window, lparam, 1); return 0;
    case WM_RBUTTONDOWN: editor_press(window, lparam, 0); return 0;
    // No erase is asked for, since the stretched shape covers the whole 320 x 320 client area.
    case UM_PEN_CHANGED: InvalidateRect(window, nullptr, FALSE); return 0;
    case WM_DESTROY: {
        RECT r{};
        GetWindowRect(window, &r);
        penMake_left = r.left;
        penMake_top = r.top;
        if (editor == window) editor = nullptr;
        // The outline went with this window, so the next editor must start with none remembered.
        outlined = {500, 500};
        return 0;
    }
    }
    return DefWindowProcA(window, message, wparam, lparam);
}
