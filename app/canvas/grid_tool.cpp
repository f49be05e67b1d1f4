// The grid tool and GRID_DIALOG.
#include "canvas/grid_tool.h"

#include <cstdio>
#include <cstdlib>

#include "canvas/tool_support.h"
#include "core/doc/document.h"
#include "core/render/renderer.h"
#include "core/ui/active_document.h"
#include "files/file_commands.h"
#include "files/grid_file.h"
#include "quillet_plugin.h"
#include "state/frame_links.h"
#include "state/globals.h"
#include "state/settings.h"
#include "qlrules/window_place.h"

// Canvas mouse messages become edits of the document's grid lines in ToolGrid, while GridDlgProc
// serves the options dialog; the two meet in grid_editmode and in the document's grid. A press
// picks a line or starts a guide, moves shift the inverted guide, and the release commits the line
// at the document point and renders. The guide and drag variables describe one gesture at a time,
// so entering the tool, leaving it or changing document resets them. ToolGrid creates the dialog
// on entry and destroys it on leaving, and the dialog stores its own position as it goes.
int grid_editmode = 0;
HWND grid_dialog = nullptr;
int grid_dragging = 0;
int guide_shown = 0, guide_x = 0, guide_y = 0;
int grid_left = 0, grid_top = 0, grid_pos_known = 0;

namespace {

// The menu item whose check mark follows DOC_GRID; the image window sets the same id when it is
// activated.
constexpr int kGridMenuCommand = 191;

// An inverted line across the canvas's client area: drawn twice it is gone.
void draw_guide(HWND view, bool vertical, int at)
{
    if (!view || !IsWindow(view)) return;
    HDC dc = GetDC(view);
    if (!dc) return;
    RECT client{};
    GetClientRect(view, &client);
    HPEN pen = CreatePen(PS_SOLID, 0, RGB(0, 0, 0));
    HGDIOBJ old_pen = pen ? SelectObject(dc, pen) : nullptr;
    // R2_NOT inverts the pixels whatever the pen's colour, so the line shows on dark and light
    // images, and the DC's own pen does as well if CreatePen failed.
    SetROP2(dc, R2_NOT);
    if (vertical) {
        MoveToEx(dc, at, 0, nullptr);
        LineTo(dc, at, client.bottom);
    } else {
        MoveToEx(dc, 0, at, nullptr);
        LineTo(dc, client.right, at);
    }
    SetROP2(dc, R2_COPYPEN);
    // A pen still selected in a DC cannot be deleted, so the old one goes back first.
    if (old_pen) SelectObject(dc, old_pen);
    if (pen) DeleteObject(pen);
    ReleaseDC(view, dc);
}

// Moves the guide to the mouse: the old one is drawn again (erased) first.
void move_guide(HWND view, bool vertical, LPARAM lparam)
{
    // Erasing needs the exact old position: with the guide at 40 and the mouse at 55, column 40 is
    // inverted back, 55 is inverted and 55 is stored. If guide_shown stayed set after the guide
    // had gone, this call would draw a stray line instead.
    if (guide_shown) draw_guide(view, vertical, vertical ? guide_x : guide_y);
    const int at = vertical ? GET_X_LPARAM(lparam) : GET_Y_LPARAM(lparam);
    draw_guide(view, vertical, at);
    (vertical ? guide_x : guide_y) = at;
    guide_shown = 1;
}

// The drag state is program-wide, so a gesture begun in another document is dropped even when d is
// null. The grid is then switched on if it was off, since its lines are what the tool edits.
void document_changed(ImageDocument* d)
{
    grid_dragging = 0;
    guide_shown = 0;
    if (!d || (d->flags & DOC_GRID)) return;
    d->flags |= DOC_GRID;
    if (HMENU menu = frame_window ? GetMenu(frame_window) : nullptr)
        CheckMenuItem(menu, kGridMenuCommand, MF_BYCOMMAND | MF_CHECKED);
    if (main_toolbar_dialog) SendMessageA(main_toolbar_dialog, WM_COMMAND, kGridMenuCommand, 0);
    RenderView(d);
}

// Commits a drag at the document point, not at the guide's client position. The list head's
// position is the upper bound, ends included: with 800 there, 0 and 800 keep the line, while -1
// and 801 delete it.
void end_drag(ImageDocument* d)
{
    DocumentGrid& grid = d->grid;
    GridLine* line = grid.picked;
    if (line) {
        const bool vertical = grid.picked_vertical != 0;
        GridLine* head = vertical ? &grid.x_lines : &grid.y_lines;
        const int32_t p = vertical ? d->point_x : d->point_y;
        if (p >= 0 && p <= head->position) {
            line->position = p;
            GridPlaceLine(head, line);
        } else {
            // Dragged off the image: the line goes.
            ListUnlink(line);
            // Already unlinked, so the list keeps no pointer to freed memory.
            delete line;
        }
    }
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    // The picked line may just have been deleted, so the pointer must not outlive the drag.
    grid.picked = nullptr;
    grid_dragging = 0;
    guide_shown = 0;
    RenderView(d);
}

// Called for the two adding modes: 1 gives a vertical line, the other a horizontal one. Unlike a
// drag, the bounds are strict: with a head position of 800, only 1 to 799 insert a line.
void add_line(ImageDocument* d)
{
    const bool vertical = grid_editmode == 1;
    GridLine* head = vertical ? &d->grid.x_lines : &d->grid.y_lines;
    const int32_t p = vertical ? d->point_x : d->point_y;
    if (p > 0 && p < head->position) GridInsertLine(head, p);
    guide_shown = 0;
    RenderView(d);
}

}  // namespace

// The first switch handles messages that must work without a ready document, such as closing the
// dialog; the second reads the document's grid and is reached only when there is one.
int ToolGrid(HWND view, UINT message, WPARAM wparam, LPARAM lparam, void* context)
{
    ImageDocument* d = tools::ready_document(context);
    switch (message) {
    case UM_TOOL_ENTER:
        if (!grid_dialog || !IsWindow(grid_dialog))
            grid_dialog = CreateDialogParamA(program_instance, "GRID_DIALOG", frame_window, GridDlgProc, 0);
        document_changed(d);
        return 0;
    case UM_DOCUMENT_CHANGED:
        document_changed(d);
        return 0;
    case UM_TOOL_LEAVE:
        // DestroyWindow sends WM_DESTROY before it returns, so GridDlgProc has saved the position
        // by the next line.
        if (grid_dialog && IsWindow(grid_dialog)) DestroyWindow(grid_dialog);
        grid_dialog = nullptr;
        grid_dragging = 0;
        guide_shown = 0;
        return 0;
    default:
        break;
    }
    if (!d) return 0;
    switch (message) {
    case WM_LBUTTONDOWN:
        if (grid_editmode == 0) {
            // Vertical lines are tried first and the test stops at a hit, so where two lines cross
            // the vertical one is taken.
            if (GridPickX(&d->grid, d->point_x, 1) || GridPickY(&d->grid, d->point_y, 1)) {
                grid_dragging = 1;
                // Nothing is drawn until the first move, so there is no old guide to erase.
                guide_shown = 0;
            }
        } else {
            guide_shown = 0;
            move_guide(view, grid_editmode == 1, lparam);
        }
        break;
    case WM_MOUSEMOVE:
        if (wparam & MK_LBUTTON) {
            if (grid_editmode != 0)
                move_guide(view, grid_editmode == 1, lparam);
            else if (grid_dragging && d->grid.picked)
                move_guide(view, d->grid.picked_vertical != 0, lparam);
        } else if (grid_editmode == 0) {
            // Same order as the press, so the cursor announces the line a click would take.
            const char* cursor = GridHitX(&d->grid, d->point_x, 1)   ? IDC_SIZEWE
                                 : GridHitY(&d->grid, d->point_y, 1) ? IDC_SIZENS
                                                                     : IDC_ARROW;
            SetCursor(LoadCursorA(nullptr, cursor));
        }
        break;
    case WM_LBUTTONUP:
        if (grid_editmode != 0) {
            add_line(d);
        } else if (grid_dragging) {
            end_drag(d);
        }
        break;
    default:
        break;
    }
    return 0;
}

// ---- GRID_DIALOG ----

namespace {

// The literal's own terminator follows the last \0 and makes the double null that ends a filter
// list.
constexpr const char kGridFilter[] = "Quillet Grid(*.QGR)\0*.qgr\0";

void render_active(ImageDocument* d)
{
    if (d) RenderView(d);
}

// Both steps are checked before anything changes: on an 800 x 600 image, 100 and 700 are refused
// together because 700 exceeds the height. Text that is not a number reads as 0 and is refused
// too.
void make_regular(HWND dialog, ImageDocument* d)
{
    char text[32];
    GetDlgItemTextA(dialog, 1003, text, sizeof text);
    const long a = std::atol(text);
    GetDlgItemTextA(dialog, 1004, text, sizeof text);
    const long b = std::atol(text);
    const int32_t width = DocumentWidth(d), height = DocumentHeight(d);
    if (a <= 0 || a > width || b <= 0 || b > height) return;
    grid_X = static_cast<int>(a);
    grid_Y = static_cast<int>(b);
    PublishCoreSettings();
    GridSetSize(&d->grid, width, height);
    GridMakeRegularX(&d->grid, static_cast<int32_t>(a), width);
    GridMakeRegularY(&d->grid, static_cast<int32_t>(b), height);
    d->grid_step_x = static_cast<int32_t>(a);
    d->grid_step_y = static_cast<int32_t>(b);
    d->flags |= DOC_MODIFIED;
    RenderView(d);
}

void import_grid(ImageDocument* d)
{
    FileDialogRequest request;
    request.owner = frame_window;
    request.title = "Load grid";
    request.filter = kGridFilter;
    request.default_extension = "qgr";
    // Cancelling skips the import, and a failed import does not mark the document modified; the
    // view is rendered in each case.
    if (file_command_ui.choose_file(&request) && ImportGridFile(d, request.name)) d->flags |= DOC_MODIFIED;
    RenderView(d);
}

void export_grid(ImageDocument* d)
{
    FileDialogRequest request;
    request.owner = frame_window;
    request.save = true;
    request.title = "Save grid";
    request.filter = kGridFilter;
    request.default_extension = "qgr";
    GridSetSize(&d->grid, DocumentWidth(d), DocumentHeight(d));
    if (!file_command_ui.choose_file(&request)) return;
    if (!ExportGridFile(d, request.name)) {
        char text[kFileNameBytes + 64];
        std::snprintf(text, sizeof text, "Impossible d'écrire la grille dans\n%s", request.name);
        file_command_ui.message_box(frame_window, text, "Save grid", MB_OK | MB_ICONEXCLAMATION);
    }
}

void init_dialog(HWND dialog)
{
    // Settings may be read off the user-interface thread, so the stored
    // position is bounded by the screen here.
    if (grid_left > GetSystemMetrics(SM_CXSCREEN) - 5 || grid_left < 0) grid_left = 0;
    if (grid_top > GetSystemMetrics(SM_CYSCREEN) - 5 || grid_top < 0) grid_top = 0;
    qlrules::MoveToOpeningPlace(dialog, grid_pos_known ? grid_left : 0, grid_pos_known ? grid_top : 0,
                                qlrules::PlaceBeside::ToolWindow);
    // Buttons 1006 to 1008 stand for modes 0 to 2, so mode 2 checks 1008; a mode out of range
    // checks 1006.
    CheckRadioButton(dialog, 1006, 1008, 1006 + (grid_editmode >= 0 && grid_editmode <= 2 ? grid_editmode : 0));
    ImageDocument* d = GetImageDocument(nullptr);
    if (!d) return;
    char text[16];
    std::snprintf(text, sizeof text, "%d", d->grid_step_x);
    SetDlgItemTextA(dialog, 1003, text);
    std::snprintf(text, sizeof text, "%d", d->grid_step_y);
    SetDlgItemTextA(dialog, 1004, text);
    // The order matters: the index of the chosen entry is stored as grid_style.
    for (const char* item : {"ligne", "point", "croix"})
        SendDlgItemMessageA(dialog, 1013, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    SendDlgItemMessageA(dialog, 1013, CB_SETCURSEL, static_cast<WPARAM>(d->grid_style), 0);
}

// The document is looked up for each command, so the dialog acts on the active image and not on
// the one it opened with.
void on_command(HWND dialog, int id, int code)
{
    ImageDocument* d = GetImageDocument(nullptr);
    if (!d || !DocumentCurrentLayerReady(d)) return;
    switch (id) {
    case 1006:
    case 1007:
    case 1008:
        if (code != BN_CLICKED) return;
        grid_editmode = id - 1006;
        CheckRadioButton(dialog, 1006, 1008, id);
        return;
    case 1002:
        if (code == BN_CLICKED) make_regular(dialog, d);
        return;
    case 1001:
        if (code != BN_CLICKED) return;
        GridClear(&d->grid);
        d->flags |= DOC_MODIFIED;
        RenderView(d);
        return;
    case 1009:
        if (code == BN_CLICKED) import_grid(d);
        return;
    case 1010:
        if (code == BN_CLICKED) export_grid(d);
        return;
    case 1013:
        if (code != CBN_SELCHANGE) return;
        // CB_GETCURSEL gives -1 when nothing is selected, which the range test discards.
        if (const LRESULT style = SendDlgItemMessageA(dialog, 1013, CB_GETCURSEL, 0, 0); style >= 0 && style <= 2) {
            d->grid_style = static_cast<int32_t>(style);
            render_active(d);
        }
        return;
    default:
        return;
    }
}

}  // namespace

INT_PTR CALLBACK GridDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        init_dialog(dialog);
        return TRUE;
    case WM_COMMAND:
        on_command(dialog, LOWORD(wparam), HIWORD(wparam));
        return TRUE;
    case WM_DESTROY: {
        RECT r{};
        GetWindowRect(dialog, &r);
        grid_left = r.left;
        grid_top = r.top;
        grid_pos_known = 1;
        // Cleared only if it still names this dialog, so a newer dialog's handle would survive.
        if (grid_dialog == dialog) grid_dialog = nullptr;
        return TRUE;
    }
    default:
        return FALSE;
    }
}

// ---- Settings ----

void SaveGridToolSettings(HKEY key)
{
    WriteToolSetting(key, "grid_left", grid_left);
    WriteToolSetting(key, "grid_top", grid_top);
    WriteToolSetting(key, "grid_editmode", grid_editmode);
}

void LoadGridToolSettings(HKEY key)
{
    // Without a stored left edge the position counts as unknown and the dialog asks for 0, 0.
    if (ReadToolSetting(key, "grid_left", &grid_left)) grid_pos_known = 1;
    ReadToolSetting(key, "grid_top", &grid_top);
    if (ReadToolSetting(key, "grid_editmode", &grid_editmode) && (grid_editmode < 0 || grid_editmode > 2))
        grid_editmode = 0;
}
