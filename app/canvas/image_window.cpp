// The image window.
#include "canvas/image_window.h"

#include <algorithm>
#include <cstdio>

#include "canvas/builtin_tools.h"
#include "core/render/compositor.h"
#include "core/render/renderer.h"
#include "core/doc/undo.h"
#include "core/ui/active_document.h"
#include "quillet_plugin.h"
#include "state/frame_links.h"
#include "state/globals.h"
#include "state/tables.h"
#include "windows/animation_preview.h"

// Each image window is an MDI child that finds its document through a window property and shows it
// in a single child canvas. Sizing, scrolling and zooming all take the same path: LayoutView works
// on the document's canvas rectangle, move_canvas applies it to the canvas, and the scroll bars
// are set from the same fields. ImageWndProc passes tool, colour and layer messages on to the
// canvas, and activation brings the other windows and the menu marks in line with the document.
// The property must be set before the title, fitting or layout functions run, as they do nothing
// without it.
const int zoom_levels[kZoomLevelTotal] = {25,  33,  50,  66,  75,   100,  200,  300,  400,  500, 600,
                                          700, 800, 900, 1000, 1200, 1400, 1600, 2000, 3000, 4000};

// When set, this hook receives every WM_COMMAND, zoom commands included; a non-zero result means
// handled, and zero passes the command to DefMDIChildProc. When null, only the zoom commands are
// handled here.
int (*image_window_commands)(HWND window, ImageDocument* document, WPARAM wparam, LPARAM lparam) = nullptr;

// Exact matches only: 100 gives 5, while 110 is not in the table and gives -1.
int ZoomLevelIndex(int zoom)
{
    for (int i = 0; i < kZoomLevelTotal; ++i)
        if (zoom_levels[i] == zoom) return i;
    return -1;
}

namespace {

constexpr const char* kDocumentProperty = "QL DIB prop";
// The zoom commands follow the order of zoom_levels, so 1413 is 25 % and 1418 is 100 %. Inserting
// a level shifts the commands after it.
constexpr int kFirstZoomCommand = 1413;

ImageDocument* document_of(HWND window)
{
    return static_cast<ImageDocument*>(GetPropA(window, kDocumentProperty));
}

// GW_CHILD gives the topmost child, which is the canvas as long as the window has no other child.
HWND canvas_of(HWND window)
{
    return GetWindow(window, GW_CHILD);
}

// The canvas's own result is dropped; the sender gets 0.
LRESULT to_canvas(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    SendMessageA(canvas_of(window), message, wparam, lparam);
    return 0;
}

void send_if_open(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (window) SendMessageA(window, message, wparam, lparam);
}

// Moves the canvas to the document's canvas rectangle.
void move_canvas(HWND window, const ImageDocument* d)
{
    MoveWindow(canvas_of(window), d->canvas_x, d->canvas_y, d->canvas_width, d->canvas_height, TRUE);
}

// For an MDI child, lpCreateParams points to the MDICREATESTRUCT, and its lParam carries the
// document. The -1 exits come before the property is set, so on_destroy would find no document and
// would not delete the caller's.
LRESULT on_create(HWND window, LPARAM lparam)
{
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lparam);
    const auto* mdi = create ? static_cast<const MDICREATESTRUCTA*>(create->lpCreateParams) : nullptr;
    auto* d = mdi ? reinterpret_cast<ImageDocument*>(mdi->lParam) : nullptr;
    if (!d || !DocumentCurrentLayerReady(d)) return -1;
    DocumentSetDirtyRect(d, nullptr);
    // Composed before the canvas exists, so the picture is there by the time the canvas can be
    // painted.
    ComposeDirtyRect(d);
    HWND canvas = CreateWindowExA(0, "Quillet DIB disp window", "", WS_CHILD | WS_VISIBLE, 0, 0, DocumentWidth(d),
                                  DocumentHeight(d), window, nullptr, nullptr, nullptr);
    if (!canvas) return -1;
    // One DC of the canvas for the image's life, with the view palette.
    d->view_dc = GetDC(canvas);
    d->saved_palette = SelectPalette(d->view_dc, d->view_palette, FALSE);
    RealizePalette(d->view_dc);
    DocumentPaletteChanged(d, 0);
    // UpdateImageTitle and FitImageWindow below look the document up through this property. Size
    // messages that arrive earlier find none and are ignored.
    SetPropA(window, kDocumentProperty, d);
    UpdateImageTitle(window);
    SetStatusText(0, ToolHelpText(current_tool));
    FitImageWindow(window);
    return 0;
}

// WM_DESTROY reaches a parent before its children, so the canvas still exists and its DC can be
// released. Removing the property first makes messages that arrive during the teardown find no
// document.
void on_destroy(HWND window)
{
    ImageDocument* d = document_of(window);
    RemovePropA(window, kDocumentProperty);
    if (!d) return;
    AnimationPreviewDocumentClosing(d);
    // Read now, because d must not be touched after DocumentDelete.
    HDC dc = d->view_dc;
    DocumentDelete(d, 1);
    if (dc) ReleaseDC(canvas_of(window), dc);
}

void on_size(HWND window, WPARAM type, LPARAM lparam)
{
    ImageDocument* d = document_of(window);
    // Minimizing keeps the last layout, so restoring does not start from an empty client area.
    if (!d || (type != SIZE_RESTORED && type != SIZE_MAXIMIZED)) return;
    // The size from the message stands only if GetClientRect fails.
    RECT client{0, 0, LOWORD(lparam), HIWORD(lparam)};
    GetClientRect(window, &client);
    LayoutView(d, &client, 0);
    // The bars are computed from the document's client rectangle and canvas position, so the
    // layout has to come first.
    UpdateImageScrollBars(window);
    move_canvas(window, d);
    send_if_open(zoom_window, UM_REGION_CARET, 0, 0);
}

// The thumb position of a scroll request: the 32-bit track position when
// its low 16 bits agree with the request's, else the request's own 16 bits.
int thumb_position(HWND window, int bar, WPARAM wparam)
{
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_TRACKPOS;
    // The message holds only 16 bits: a thumb at 70000 arrives as 4464, and since the low half of
    // 70000 is also 4464, the full value is used.
    if (GetScrollInfo(window, bar, &si) && static_cast<WORD>(si.nTrackPos) == HIWORD(wparam)) return si.nTrackPos;
    return HIWORD(wparam);
}

// The position is the canvas's offset in the client area, so scrolling right or down makes it
// smaller. The thumb counts in image pixels instead, and the two are converted into each other
// here.
LRESULT on_scroll(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    ImageDocument* d = document_of(window);
    if (!d) return DefMDIChildProcA(window, message, wparam, lparam);
    const bool horizontal = message == WM_HSCROLL;
    const int bar = horizontal ? SB_HORZ : SB_VERT;
    // A zoom of zero or less counts as 100, as z is a divisor below.
    const int64_t z = d->zoom > 0 ? d->zoom : 100;
    const int64_t client = horizontal ? d->client_rect.right : d->client_rect.bottom;
    int64_t position = horizontal ? d->canvas_x : d->canvas_y;
    // One line is one image pixel when enlarged, so 3 screen pixels at 300 %, and one screen pixel
    // below 100 %.
    const int64_t line = z >= 100 ? z / 100 : 1;
    switch (LOWORD(wparam)) {
    case SB_LINELEFT: position += line; break;        // SB_LINEUP
    case SB_LINERIGHT: position -= line; break;       // SB_LINEDOWN
    case SB_PAGELEFT: position += client / 2; break;  // SB_PAGEUP
    case SB_PAGERIGHT: position -= client / 2; break; // SB_PAGEDOWN
    case SB_THUMBPOSITION:
        if (horizontal) return DefMDIChildProcA(window, message, wparam, lparam);
        [[fallthrough]];
    // The inverse of the formula used for the bar: with a client of 800, zoom 200 and thumb 150,
    // (40000 - 30000) / 100 puts the canvas at 100.
    case SB_THUMBTRACK: position = (client * 50 - int64_t(thumb_position(window, bar, wparam)) * z) / 100; break;
    default: return DefMDIChildProcA(window, message, wparam, lparam);
    }
    if (horizontal)
        d->canvas_x = static_cast<int32_t>(position);
    else
        d->canvas_y = static_cast<int32_t>(position);
    RECT area{d->canvas_x, d->canvas_y, d->client_rect.right, d->client_rect.bottom};
    LayoutView(d, &area, 1);
    // Read back from the document, so the thumb shows the position LayoutView left and not the one
    // requested.
    const int64_t shown = horizontal ? d->canvas_x : d->canvas_y;
    SetScrollPos(window, bar, static_cast<int>((client - 2 * shown) * 50 / z), TRUE);
    move_canvas(window, d);
    send_if_open(zoom_window, UM_REGION_CARET, 0, 0);
    return 0;
}

void check(HMENU menu, UINT id, bool on)
{
    CheckMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
}

void on_activate(HWND window, WPARAM wparam, LPARAM lparam)
{
    ImageDocument* d = document_of(window);
    if (!d) return;
    HWND canvas = canvas_of(window);
    SendMessageA(canvas, WM_MDIACTIVATE, wparam, lparam);
    // Both the window losing activation and the one gaining it get WM_MDIACTIVATE, and lparam
    // names the one gaining it. Only that one may update the shared windows and menu, or the old
    // document would be shown.
    if (reinterpret_cast<HWND>(lparam) == window) {
        if (d->flags & DOC_PALETTE_SCREEN) DocumentPaletteChanged(d, 0);
        const LPARAM doc = reinterpret_cast<LPARAM>(d);
        for (HWND w : {palette_window, tool_window, pen_window, zoom_window, layer_window, main_toolbar_dialog})
            send_if_open(w, UM_DOCUMENT_CHANGED, 0, doc);
        send_if_open(animation_window, UM_DOCUMENT_CHANGED, 0, 0);
        send_if_open(mini_zoom_window, UM_DOCUMENT_CHANGED, 0, 0);
        if (HMENU menu = frame_window ? GetMenu(frame_window) : nullptr) {
            // All image windows share the frame's menu, so each mark is set or cleared from this
            // document's flags.
            const uint32_t f = d->flags;
            check(menu, 116, f & DOC_MASK_VIEW);
            // 115 and 116 are opposites, so exactly one of them is checked.
            check(menu, 115, !(f & DOC_MASK_VIEW));
            check(menu, 114, f & DOC_MASK_ON);
            check(menu, 191, f & DOC_GRID);
            check(menu, 190, f & DOC_SNAP);
            check(menu, 149, f & DOC_MASK_OVER_IMAGE);
            check(menu, 151, f & DOC_ALL_LAYERS);
            check(menu, 150, f & DOC_TRANSPARENCY);
            check(menu, 164, f & DOC_MASK_MERGE);
            check(menu, 193, f & DOC_CURRENT_ONLY);
            if (f & DOC_CURRENT_ONLY) {
                EnableMenuItem(menu, 194, MF_BYCOMMAND | MF_ENABLED);
                check(menu, 194, f & DOC_WITH_BELOW);
            } else {
                // Item 194 depends on DOC_CURRENT_ONLY: without it the item is cleared and greyed,
                // even if DOC_WITH_BELOW is set.
                check(menu, 194, false);
                EnableMenuItem(menu, 194, MF_BYCOMMAND | MF_GRAYED);
            }
        }
        if (LayerRecord* layer = DocumentCurrentLayerReady(d)) SetStatusText(3, layer->name);
    }
    SendMessageA(canvas, UM_DOCUMENT_CHANGED, wparam, lparam);
}

// A press or move in the margin around the canvas reaches the canvas at
// the point in canvas coordinates (32-bit halves: a zoomed image is wide).
LRESULT on_margin_mouse(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    ImageDocument* d = document_of(window);
    if (!d) return DefMDIChildProcA(window, message, wparam, lparam);
    // Points left of or above the canvas come out negative: with canvas_x at 100, a mouse at 40
    // becomes -60.
    const LPARAM at = QL_MAKELPARAM_POINT(int64_t(GET_X_LPARAM(lparam)) - d->canvas_x,
                                          int64_t(GET_Y_LPARAM(lparam)) - d->canvas_y);
    // Moves go on with a key state of 0, so the canvas sees no button held; a press keeps its own.
    SendMessageA(canvas_of(window), message, message == WM_MOUSEMOVE ? 0 : wparam, at);
    return 0;
}

// Recomposes before rendering, so the view shows the new pixels. A null rectangle is passed on as
// null instead of being converted.
void repaint_all(ImageDocument* d, const RECT* rect)
{
    if (rect) {
        const DirtyRect dirty{rect->left, rect->top, rect->right, rect->bottom};
        DocumentSetDirtyRect(d, &dirty);
    } else {
        DocumentSetDirtyRect(d, nullptr);
    }
    ComposeDirtyRect(d);
    RenderView(d);
}

// A non-zero wparam notifies the layer window if it is open; otherwise the main toolbar is told.
// lparam may point to the rectangle to repaint.
LRESULT on_layer_selected(HWND window, WPARAM wparam, LPARAM lparam)
{
    send_if_open(palette_window, UM_LAYER_SELECTED, 0, 0);
    send_if_open(tool_window, UM_LAYER_SELECTED, 0, 0);
    if (wparam && layer_window)
        SendMessageA(layer_window, UM_LAYER_SELECTED, 0, 0);
    else
        send_if_open(main_toolbar_dialog, UM_LAYER_SELECTED, 0, 0);
    to_canvas(window, UM_LAYER_SELECTED, wparam, lparam);
    ImageDocument* d = document_of(window);
    if (!d) return 0;
    DocumentSnapshotOtherLayers(d);
    if (LayerRecord* layer = DocumentCurrentLayerReady(d)) SetStatusText(3, layer->name);
    // Only this view changes its picture with the choice of layer, so other views skip the
    // recomposition.
    if (d->flags & DOC_CURRENT_ONLY) {
        repaint_all(d, reinterpret_cast<const RECT*>(lparam));
        send_if_open(zoom_window, UM_PIXELS_CHANGED, 0, 0);
    }
    return 0;
}

}  // namespace

// A slot outside the loaded table falls back to the built-in tools, and one outside both gives an
// empty string.
const char* ToolHelpText(int slot) {
    if (tool_help_texts && slot >= 0 && slot < tool_count) return tool_help_texts[slot];
    return slot >= 0 && slot < kBuiltinToolCount ? builtin_tools[slot].help_text : "";
}

// A level outside the table changes nothing. The old menu mark has to be removed before d->zoom is
// overwritten, as it is found from the old zoom; a zoom that is not in the table has no mark to
// remove.
void ZoomImageWindow(HWND window, int level)
{
    ImageDocument* d = document_of(window);
    if (!d || level < 0 || level >= kZoomLevelTotal) return;
    HMENU menu = frame_window ? GetMenu(frame_window) : nullptr;
    const int old = ZoomLevelIndex(d->zoom);
    if (menu && old >= 0) CheckMenuItem(menu, kFirstZoomCommand + old, MF_BYCOMMAND | MF_UNCHECKED);
    d->zoom = zoom_levels[level];
    // Taken before LayoutView, which works on the canvas size for the new zoom.
    RECT old_size{0, 0, d->canvas_width, d->canvas_height};
    LayoutView(d, &old_size, 0);
    if (menu) CheckMenuItem(menu, kFirstZoomCommand + level, MF_BYCOMMAND | MF_CHECKED);
    RECT client;
    GetClientRect(window, &client);
    LayoutView(d, &client, 0);
    move_canvas(window, d);
    RenderView(d);
    UpdateImageScrollBars(window);
    send_if_open(zoom_window, UM_REGION_CARET, 1, 0);
}

void UpdateImageTitle(HWND window)
{
    ImageDocument* d = document_of(window);
    if (!d) return;
    char title[1200];
    std::snprintf(title, sizeof title, "%s (%d x %d)", d->file_name, DocumentWidth(d), DocumentHeight(d));
    SetWindowTextA(window, title);
    if (frame_window) DrawMenuBar(frame_window);
}

// Sizes the window so that its client area equals the zoomed image. The frame's thickness is outer
// minus client: with 416 outside, 400 inside and a 500-pixel image at 200 %, the width becomes 16
// + 1000 = 1016.
void FitImageWindow(HWND window)
{
    ImageDocument* d = document_of(window);
    if (!d) return;
    // Hidden first, so that the measured frame does not include the bars.
    ShowScrollBar(window, SB_BOTH, FALSE);
    RECT outer, client;
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    // The outer rectangle in the MDI client's coordinates keeps the position.
    HWND parent = GetParent(window);
    POINT top_left{outer.left, outer.top};
    // MoveWindow takes parent coordinates for a child window, while GetWindowRect gives screen
    // coordinates.
    if (parent) ScreenToClient(parent, &top_left);
    const int64_t z = d->zoom;
    const int64_t width = int64_t(outer.right) - outer.left + DocumentWidth(d) * z / 100 - client.right;
    const int64_t height = int64_t(outer.bottom) - outer.top + DocumentHeight(d) * z / 100 - client.bottom;
    MoveWindow(window, top_left.x, top_left.y, static_cast<int>(width), static_cast<int>(height), TRUE);
    // A client that holds the whole canvas shows it from its corner: a
    // layout made in the larger client before may have moved it to the middle.
    d->canvas_x = 0;
    d->canvas_y = 0;
    GetClientRect(window, &client);
    LayoutView(d, &client, 0);
    move_canvas(window, d);
    // The scroll bars come back with the scroll update (shown even with
    // nothing to scroll) and take their room from the client area: the
    // window then grows by what the canvas lacks.
    UpdateImageScrollBars(window);
    // Each pass measures again: if a bar leaves 983 of 1000 pixels, the window widens by 17. An
    // axis with room to spare is not shrunk, and the limit of two passes ends the loop when the
    // window cannot grow enough.
    for (int pass = 0; pass < 2; ++pass) {
        GetWindowRect(window, &outer);
        GetClientRect(window, &client);
        const int64_t lack_x = DocumentWidth(d) * z / 100 - client.right;
        const int64_t lack_y = DocumentHeight(d) * z / 100 - client.bottom;
        if (lack_x <= 0 && lack_y <= 0) break;
        const int64_t w = int64_t(outer.right) - outer.left + std::max<int64_t>(lack_x, 0);
        const int64_t h = int64_t(outer.bottom) - outer.top + std::max<int64_t>(lack_y, 0);
        MoveWindow(window, top_left.x, top_left.y, static_cast<int>(w), static_cast<int>(h), TRUE);
    }
}

void UpdateImageScrollBars(HWND window)
{
    ImageDocument* d = document_of(window);
    if (!d) return;
    const int64_t z = d->zoom > 0 ? d->zoom : 100;
    const int64_t cw = d->client_rect.right, ch = d->client_rect.bottom;
    SCROLLINFO h{}, v{};
    h.cbSize = v.cbSize = sizeof(SCROLLINFO);
    // SIF_DISABLENOSCROLL greys a useless bar instead of removing it. Removal would change the
    // client area and bring another WM_SIZE, which leads back here.
    h.fMask = v.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    if (GetCoreSettings().use_space) {
        // Range and page are in image pixels, with one client width added so that either image
        // edge can reach the middle of the window. For a client of 800, zoom 200 and a 1000-pixel
        // image, the range ends at 1400 with a page of 400; position 0 means canvas_x 400, and
        // position 1000 means -1600.
        h.nMax = static_cast<int>(cw * 100 / z + DocumentWidth(d));
        h.nPage = static_cast<UINT>(cw * 100 / z);
        h.nPos = static_cast<int>((cw - 2 * int64_t(d->canvas_x)) * 50 / z);
        v.nMax = static_cast<int>(ch * 100 / z + DocumentHeight(d));
        v.nPage = static_cast<UINT>(ch * 100 / z);
        v.nPos = static_cast<int>((ch - 2 * int64_t(d->canvas_y)) * 50 / z);
    } else {
        h.nMax = static_cast<int>(cw * 100 / z);
        // The page is as large as the range, so the thumb fills the bar and leaves next to nothing
        // to scroll.
        h.nPage = static_cast<UINT>(h.nMax);
        h.nPos = 0;
        v.nMax = static_cast<int>(ch * 100 / z);
        v.nPage = static_cast<UINT>(v.nMax);
        v.nPos = static_cast<int>(int64_t(d->canvas_y) * 100 / z);
    }
    SetScrollInfo(window, SB_HORZ, &h, TRUE);
    SetScrollInfo(window, SB_VERT, &v, TRUE);
}

// Messages that MDI itself depends on, such as WM_SIZE, WM_SETFOCUS and most of WM_SYSCOMMAND,
// still go to DefMDIChildProc after the work done here; leaving that out would break maximizing
// and activation.
LRESULT CALLBACK ImageWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_CREATE: return on_create(window, lparam);
    case WM_DESTROY: on_destroy(window); return 0;
    case WM_SIZE:
        on_size(window, wparam, lparam);
        return DefMDIChildProcA(window, message, wparam, lparam);
    case WM_HSCROLL:
    case WM_VSCROLL: return on_scroll(window, message, wparam, lparam);
    case WM_MDIACTIVATE:
        on_activate(window, wparam, lparam);
        return DefMDIChildProcA(window, message, wparam, lparam);
    case WM_SETFOCUS:
        // The canvas takes the keyboard focus, so keys reach it and not this window.
        if (reinterpret_cast<HWND>(wparam) != window) SetFocus(canvas_of(window));
        return DefMDIChildProcA(window, message, wparam, lparam);
    case WM_SYSCOMMAND:
        // The system uses the low four bits of wparam, so they are masked off. Closing becomes
        // command 105 and the window is not destroyed at this point, which lets the command
        // decide.
        if ((wparam & 0xFFF0) == SC_CLOSE) return SendMessageA(window, WM_COMMAND, 105, 0);
        return DefMDIChildProcA(window, message, wparam, lparam);
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE: return on_margin_mouse(window, message, wparam, lparam);
    case WM_RBUTTONDOWN: SetFocus(canvas_of(window)); return 0;
    case WM_PALETTECHANGED: {
        ImageDocument* d = document_of(window);
        // wparam names the window that changed the palette; answering its own change could set off
        // an endless round of palette messages.
        if (d && reinterpret_cast<HWND>(wparam) != window && (d->flags & DOC_PALETTE_SCREEN))
            DocumentPaletteChanged(d, 1);
        return 0;
    }
    case WM_COMMAND: {
        ImageDocument* d = document_of(window);
        if (image_window_commands) {
            if (image_window_commands(window, d, wparam, lparam)) return 0;
        } else if (LOWORD(wparam) >= kFirstZoomCommand && LOWORD(wparam) < kFirstZoomCommand + kZoomLevelTotal) {
            ZoomImageWindow(window, LOWORD(wparam) - kFirstZoomCommand);
            return 0;
        }
        return DefMDIChildProcA(window, message, wparam, lparam);
    }
    case UM_PALETTE_CHANGED: {
        if (ImageDocument* d = document_of(window)) {
            // The palette is updated before the repaint, so that the picture is composed with the
            // new colours.
            DocumentPaletteChanged(d, 0);
            repaint_all(d, nullptr);
        }
        return to_canvas(window, message, wparam, lparam);
    }
    case UM_COLOURS_CHANGED:
    case UM_LAYER_CHANGING:
    case UM_TOOL_LEAVE:
    case UM_DRAW_MODE_CHANGED: return to_canvas(window, message, wparam, lparam);
    case UM_LAYER_SELECTED: return on_layer_selected(window, wparam, lparam);
    case UM_LAYERS_CHANGED:
        if (ImageDocument* d = document_of(window)) repaint_all(d, reinterpret_cast<const RECT*>(lparam));
        return 0;
    case UM_TOOL_ENTER: {
        // The snapshot is made before the canvas hears of the new tool, so it is ready when the
        // tool starts.
        if (ImageDocument* d = GetImageDocument(nullptr)) DocumentSnapshotOtherLayers(d);
        SetStatusText(0, ToolHelpText(current_tool));
        SetStatusText(2, "");
        return to_canvas(window, message, wparam, lparam);
    }
    default: return DefMDIChildProcA(window, message, wparam, lparam);
    }
}
