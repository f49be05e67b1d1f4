// The canvas window: input, keys and tool dispatch.
#include "canvas/canvas.h"

#include <cstdio>

#include "canvas/builtin_tools.h"
#include "canvas/canvas_hooks.h"
#include "canvas/tool_support.h"
#include "core/render/compositor.h"
#include "core/render/renderer.h"
#include "core/doc/undo.h"
#include "core/ui/active_document.h"
#include "quillet_plugin.h"
#include "state/frame_links.h"
#include "state/globals.h"
#include "state/tables.h"
#include "windows/pen_shapes.h"

namespace {

// Turns the messages of an image view into calls of the current tool. A mouse handler works out
// the image point, stores it in the document, gives a drawing-mode step its turn where the tool's
// flags ask for one, then calls the tool. The tool answers through request bits in the document's
// flags, which ServeToolRequests turns into repaints and notices to other windows. The handlers
// share the document's current, previous and anchor points, its stroke state and r_pan_view. A
// drag relies on its press, which takes the mouse capture and sets the anchor.
constexpr int kFirstPenSlot = kBuiltinToolCount;
// Must match the row of ToolText in builtin_tools; canvas_key compares it with current_tool to
// leave typing keys to that tool.
constexpr int kTextTool = 8;
// The tablet packet message a pen's tablet context posts to the view.
constexpr UINT kWtPacket = 0x7FF0;

// ---- The tool tables ----

ToolProcedure procedure_of(int slot)
{
    // A negative slot has no procedure, and both tables would be indexed out of bounds with it.
    if (slot < 0) return nullptr;
    // The run-time table wins where it covers the slot. Before it is built, slots 0 to 14 come
    // from the constant table and slot 15 or above gives null, which callers must test.
    if (tool_procs && slot < tool_count) return tool_procs[slot];
    return slot < kBuiltinToolCount ? builtin_tools[slot].procedure : nullptr;
}

// Looks in the same two tables as procedure_of, in the same order; a slot in neither has no flags.
uint32_t flags_of(int slot)
{
    if (tool_flags && slot >= 0 && slot < tool_count) return tool_flags[slot];
    return slot >= 0 && slot < kBuiltinToolCount ? builtin_tools[slot].flags : 0;
}

// The same lookup for the pen-shape mark. It decides whether hovering draws a preview, and so
// whether leaving the view or a right press must take one off.
bool uses_pen_shape(int slot)
{
    if (tool_uses_pen_shape && slot >= 0 && slot < tool_count) return tool_uses_pen_shape[slot] != 0;
    return slot >= 0 && slot < kBuiltinToolCount && builtin_tools[slot].uses_pen_shape;
}

// True for tools whose press, drag and release go through the drawing-mode steps in canvas_hooks
// before the tool itself is called.
bool host_shapes(int slot)
{
    return (flags_of(slot) & TOOL_HOST_SHAPES) != 0;
}

// ---- Keys and small helpers ----

bool held(int virtual_key)
{
    // The high bit means the key is down; the low bit is only the toggle state. GetKeyState
    // follows the message queue, so the answer fits the message being handled.
    return (GetKeyState(virtual_key) & 0x8000) != 0;
}

// SendMessageA returns only after the window has handled the message, so the receiver sees the
// document as it is at this point.
void send_if_open(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (window) SendMessageA(window, message, wparam, lparam);
}

// With the palette window open, only that window is told; otherwise the tool and zoom windows are
// told directly. ServeToolRequests makes the same choice.
void announce_colours()
{
    if (palette_window) {
        SendMessageA(palette_window, UM_COLOURS_CHANGED, 0, 0);
    } else {
        send_if_open(tool_window, UM_COLOURS_CHANGED, 0, 0);
        send_if_open(zoom_window, UM_COLOURS_CHANGED, 0, 0);
    }
}

bool inside_image(const ImageDocument* d, int32_t x, int32_t y)
{
    // The far edges are exclusive: an image 640 wide accepts x from 0 to 639.
    return x >= 0 && y >= 0 && x < DocumentWidth(d) && y < DocumentHeight(d);
}

// The colour under the current point becomes the secondary colour with
// Shift, else the primary. Outside the image nothing is picked.
void pick_colour(ImageDocument* d, bool secondary)
{
    if (!inside_image(d, d->point_x, d->point_y)) return;
    const int32_t colour = DocumentPixelAt(d, d->point_x, d->point_y);
    if (secondary)
        DocumentSetSecondary(d, colour);
    else
        DocumentSetPrimary(d, colour);
}

// Ends a stroke that spans several clicks, without touching pixels. Callers that must also remove
// its rubber band recompose the view themselves.
void clear_stroke(ImageDocument* d)
{
    d->stroke_state.active = 0;
    d->stroke_state.step = 0;
}

// The modes in which a double click or Escape must recompose the view after the stroke state is
// cleared.
bool rubber_band_mode()
{
    return draw_mode == DRAW_POLYLINE || draw_mode == DRAW_POLYLINE_FREE || draw_mode == DRAW_RADIAL;
}

// Called after the tool has run, so that during a move the tool still finds the last point in prev
// and the new one in point, the two ends of the segment.
void set_prev_to_point(ImageDocument* d)
{
    d->prev_x = d->point_x;
    d->prev_y = d->point_y;
}

// The image point of a mouse message, snapped to the grid unless told not to.
void mouse_point(ImageDocument* d, LPARAM lparam, bool snap, int32_t* x, int32_t* y)
{
    CanvasImagePoint(d, lparam, x, y);
    if (snap && (d->flags & DOC_SNAP)) SnapPointToGrid(d, x, y);
}

// Applies the Shift constraint to the point in place. Free-hand drawing is exempt, since it has no
// shape to constrain.
void constrain(const ImageDocument* d, WPARAM wparam, int32_t* x, int32_t* y)
{
    if ((wparam & MK_SHIFT) && draw_mode != DRAW_FREE) ConstrainToAnchor(draw_mode, d->anchor_x, d->anchor_y, x, y);
}

// ---- The R pan ----
// R held while the left button drags pans with the hand tool. The current
// tool is told it is left once when the pan starts and entered again once
// when it ends, so its option window comes back.
HWND r_pan_view = nullptr;

// Runs on the press and on each R drag move, so the guard is what limits the leave message to one
// for each pan.
void start_r_pan(ImageDocument* d, HWND view, WPARAM wparam, LPARAM lparam)
{
    if (r_pan_view == view) return;
    r_pan_view = view;
    CallTool(d, view, UM_TOOL_LEAVE, wparam, lparam);
}

// Does nothing unless this view is panning, so a drag can call it on every move. With a null
// document the pan still ends, but no tool is entered.
void end_r_pan(ImageDocument* d, HWND view)
{
    if (r_pan_view != view) return;
    r_pan_view = nullptr;
    if (d) CallTool(d, view, UM_TOOL_ENTER, static_cast<WPARAM>(current_tool), 0);
}

// Runs a built-in tool whatever the current tool is, which is how Space and R borrow zoom (slot 0)
// and hand (slot 1). It reads the constant table with no range check, so the slot must be 0 to 14.
int call_builtin(int slot, ImageDocument* d, HWND view, UINT message, WPARAM wparam, LPARAM lparam)
{
    return builtin_tools[slot].procedure(view, message, wparam, lparam, d);
}

// ---- Messages ----

LRESULT on_paint(HWND window)
{
    PAINTSTRUCT ps;
    BeginPaint(window, &ps);
    // Painting takes the document of this view's own image, not the active one, because views in
    // the background are repainted too.
    if (ImageDocument* d = GetImageDocument(GetParent(window))) RenderView(d);
    // Runs even without a document: BeginPaint and EndPaint validate the region, and an
    // unvalidated one would make WM_PAINT come back endlessly.
    EndPaint(window, &ps);
    return 0;
}

LRESULT on_set_cursor(HWND window, WPARAM wparam)
{
    // wParam is the window under the pointer. A slot without a loaded cursor, or outside the
    // table, gets the standard arrow.
    if (reinterpret_cast<HWND>(wparam) == window) {
        HCURSOR cursor = nullptr;
        if (tool_cursors && current_tool >= 0 && current_tool < tool_count) cursor = tool_cursors[current_tool];
        SetCursor(cursor ? cursor : LoadCursorA(nullptr, IDC_ARROW));
    }
    return 0;
}

// Requests are served after the call, because the tool raises them while it runs.
LRESULT tool_and_serve(ImageDocument* d, HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    const int result = CallTool(d, window, message, wparam, lparam);
    ServeToolRequests(d);
    return result;
}

// The canvas of the active image: it has the focus, or the focus is in
// another window of the program (a tool window) while its image is the
// active one. Moves over any other canvas would act on the wrong document.
bool is_active_canvas(HWND window) {
    if (GetFocus() == window) return true;
    HWND active = mdi_client ? reinterpret_cast<HWND>(SendMessageA(mdi_client, WM_MDIGETACTIVE, 0, 0)) : nullptr;
    return active && GetParent(window) == active;
}

// The mouse move, the main path of drawing.
LRESULT on_mouse_move(HWND window, WPARAM wparam, LPARAM lparam)
{
    // Moves also arrive over views that are not active, and GetImageDocument(nullptr) below would
    // then give another image's document.
    if (!is_active_canvas(window)) return 0;
    ImageDocument* d = GetImageDocument(nullptr);
    if (!d) return 0;
    // The hover preview goes when the pointer leaves the canvas.
    if (!(wparam & (MK_LBUTTON | MK_RBUTTON))) {
        // Windows drops a leave request once it has fired, so it is made again on each move
        // without a button.
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, window, 0};
        TrackMouseEvent(&track);
    }
    int32_t x, y;
    // Points are not snapped while the right button is down, so colour picking reads the exact
    // pixel under the pointer.
    mouse_point(d, lparam, !(wparam & MK_RBUTTON), &x, &y);
    // Comes after snapping, so the constraint has the last word on the point.
    if (wparam & MK_LBUTTON) constrain(d, wparam, &x, &y);
    char text[64];
    std::snprintf(text, sizeof text, "( %4d , %4d )", x, y);
    send_if_open(status_bar, SB_SETTEXT, 1, reinterpret_cast<LPARAM>(text));
    d->point_x = x;
    d->point_y = y;
    const int tool = current_tool;

    if (wparam & MK_LBUTTON) {
        // Without the capture the button went down elsewhere, so this move belongs to no drag of
        // this view. The current point has been updated all the same.
        if (GetCapture() != window) return 0;
        // The pan goes to the hand tool and returns before any drawing step, so the current tool
        // gets only its leave message.
        if (held('R')) {
            send_if_open(mini_zoom_window, UM_CURSOR_MOVED, wparam, lparam);
            start_r_pan(d, window, wparam, lparam);
            const int result = call_builtin(1, d, window, WM_MOUSEMOVE, wparam, lparam);
            set_prev_to_point(d);
            ServeToolRequests(d);
            return result;
        }
        // R may be let go while the button is still down; the current tool is then entered again
        // before it gets a move.
        end_r_pan(d, window);
        if (held(VK_SPACE)) {
            // Space with Ctrl lends the zoom tool, which acts on presses, so the drag is dropped.
            if (wparam & MK_CONTROL) return 0;
            return call_builtin(1, d, window, WM_MOUSEMOVE, wparam, lparam);
        }
        // A Ctrl drag picks colours instead of drawing. The two ellipse modes are left out, so
        // there Ctrl goes on to the drag step in wparam.
        if ((wparam & MK_CONTROL) && draw_mode != DRAW_ELLIPSE && draw_mode != DRAW_ELLIPSE_FILL) {
            // Slots 0 to 2 (zoom, hand, selection) do not pick colours; picking starts with the
            // pencil, slot 3.
            if (tool > 2) pick_colour(d, (wparam & MK_SHIFT) != 0);
            d->flags |= REQ_NOTIFY_COLOURS;
            ServeToolRequests(d);
            return 0;
        }
        if (host_shapes(tool)) {
            LRESULT result = 0;
            // A step that answers done has dealt with the move: the tool call, the update of the
            // previous point and the serving of requests below are all skipped.
            if (canvas_hooks.drag_step(d, window, wparam, lparam, &result) == StepResult::done) return result;
        } else {
            send_if_open(mini_zoom_window, UM_CURSOR_MOVED, wparam, lparam);
        }
    } else if (wparam & MK_RBUTTON) {
        send_if_open(mini_zoom_window, UM_CURSOR_MOVED, wparam, lparam);
        if (tool > 2) {
            pick_colour(d, (wparam & MK_SHIFT) != 0);
            d->flags |= REQ_NOTIFY_COLOURS;
            ServeToolRequests(d);
            return 0;
        }
    } else {
        // With no button down, tools that use the pen shape get a hover step, which may draw a
        // preview and end the move here.
        if (uses_pen_shape(tool)) {
            LRESULT result = 0;
            if (canvas_hooks.hover_step(d, window, wparam, lparam, &result) == StepResult::done) return result;
        }
        send_if_open(mini_zoom_window, UM_CURSOR_MOVED, wparam, lparam);
    }
    const int result = CallTool(d, window, WM_MOUSEMOVE, wparam, lparam);
    set_prev_to_point(d);
    ServeToolRequests(d);
    return result;
}

LRESULT on_left_press(HWND window, WPARAM wparam, LPARAM lparam)
{
    // The capture keeps moves and the release coming when the pointer leaves the view, and
    // on_mouse_move ignores a left drag without it.
    SetCapture(window);
    ImageDocument* d = GetImageDocument(nullptr);
    if (!d) return 0;
    if (GetFocus() != window) SetFocus(window);
    const int tool = current_tool;
    const bool r_pan = held('R');
    // The undo copy; the zoom and hand tools change no pixels, nor does an R pan.
    if (tool > 1 && !r_pan) {
        // The snapshot is taken before a drawing step or the tool can change pixels, so undo gets
        // the state before this stroke. It is skipped if there is no ready layer or its backup
        // surface is not ready.
        if (LayerRecord* layer = DocumentCurrentLayerReady(d); layer && SurfaceReady(layer->backup))
            LayerSnapshot(layer);
        d->flags |= DOC_MODIFIED;
    }
    int32_t x, y;
    mouse_point(d, lparam, true, &x, &y);
    d->point_x = x;
    d->point_y = y;
    // The anchor is the fixed corner or start that ConstrainToAnchor measures from during the
    // drag. It is set from the snapped point.
    if (host_shapes(tool)) {
        d->anchor_x = x;
        d->anchor_y = y;
    }
    ComposeDirtyRect(d);
    // An R pan starts on the press itself: the current tool is told to leave, and the hand tool
    // gets the press in its place.
    if (r_pan) {
        start_r_pan(d, window, wparam, lparam);
        const int result = call_builtin(1, d, window, WM_LBUTTONDOWN, wparam, lparam);
        set_prev_to_point(d);
        ServeToolRequests(d);
        return result;
    }
    if (held(VK_SPACE)) call_builtin((wparam & MK_CONTROL) ? 0 : 1, d, window, WM_LBUTTONDOWN, wparam, lparam);
    // The drawing-mode step runs before the tool, so the tool sees the document as the step left
    // it.
    if (host_shapes(tool)) canvas_hooks.press_step(d, window);
    const int result = CallTool(d, window, WM_LBUTTONDOWN, wparam, lparam);
    set_prev_to_point(d);
    ServeToolRequests(d);
    return result;
}

LRESULT on_left_release(HWND window, WPARAM wparam, LPARAM lparam)
{
    // The capture goes at every release, so the next click elsewhere is not ours.
    const bool captured = GetCapture() == window;
    if (captured) ReleaseCapture();
    ImageDocument* d = GetImageDocument(nullptr);
    // The press of an R pan never reached the tool: neither does its release.
    if (r_pan_view == window) {
        end_r_pan(d, window);
        return 0;
    }
    // A release with Space down, with the focus elsewhere or with no document does not reach the
    // tool. The capture has been given up by then.
    if (held(VK_SPACE) || GetFocus() != window || !d) return 0;
    int32_t x, y;
    mouse_point(d, lparam, true, &x, &y);
    // Snaps and constrains exactly as the moves do, so the shape ends where the last preview
    // showed it.
    constrain(d, wparam, &x, &y);
    DocumentSetPoint(d, x, y);
    // The point is kept, but a release whose press was not captured here finishes no stroke.
    if (!captured) return 0;
    if (host_shapes(current_tool)) {
        LRESULT result = 0;
        if (canvas_hooks.release_step(d, window, &result) == StepResult::done) return result;
    }
    const int result = CallTool(d, window, WM_LBUTTONUP, wparam, lparam);
    set_prev_to_point(d);
    ServeToolRequests(d);
    // Shrinks the dirty rectangle to the release point once the requests are served; doing it
    // earlier would cut down the repaint they ask for.
    d->dirty = {x, y, x, y};
    send_if_open(layer_window, UM_LAYERS_CHANGED, 0, 0);
    return result;
}

// The pointer left the canvas: the pen-shape preview or rubber band drawn
// on the last move is taken off the view.
LRESULT on_mouse_leave(HWND window) {
    // During a captured drag the pointer may leave the view while the stroke goes on, so its
    // drawing must stay.
    if (!is_active_canvas(window) || GetCapture() == window) return 0;
    ImageDocument* d = GetImageDocument(nullptr);
    if (!d || !uses_pen_shape(current_tool)) return 0;
    // Composing first rebuilds the dirty area from the document; rendering then copies it to the
    // view. The other order would show the old preview again.
    ComposeDirtyRect(d);
    RenderViewDirtyRect(d);
    return 0;
}

LRESULT on_double_click(HWND window, WPARAM wparam, LPARAM lparam)
{
    ImageDocument* d = GetImageDocument(nullptr);
    if (!d) return 0;
    // A double click ends a stroke made of several clicks; its rubber band is wiped before the
    // tool hears of the click.
    clear_stroke(d);
    if (rubber_band_mode()) ComposeDirtyRect(d);
    CallTool(d, window, WM_LBUTTONDBLCLK, wparam, lparam);
    return 0;
}

LRESULT on_right_press(HWND window, WPARAM wparam, LPARAM lparam)
{
    ImageDocument* d = GetImageDocument(nullptr);
    HWND active = mdi_client ? reinterpret_cast<HWND>(SendMessageA(mdi_client, WM_MDIGETACTIVE, 0, 0)) : nullptr;
    // The press counts only on the active image's view, because the document used here is the
    // active one.
    if (!d || !active || GetParent(window) != active) return 0;
    SetFocus(window);
    int32_t x, y;
    CanvasImagePoint(d, lparam, &x, &y);
    DocumentSetPoint(d, x, y);
    const int tool = current_tool;
    if (!(wparam & MK_LBUTTON) && uses_pen_shape(tool)) ComposeDirtyRect(d);
    // While a stroke is open, a right press cancels it and picks no colour. Otherwise it picks,
    // with slots 0 to 2 left out as in on_mouse_move.
    if (d->stroke_state.active) {
        clear_stroke(d);
        ComposeDirtyRect(d);
    } else if (tool > 2) {
        pick_colour(d, (wparam & MK_SHIFT) != 0);
    }
    // With Space and Ctrl held, the zoom tool gets the right press and the current tool does not.
    if (held(VK_SPACE) && (wparam & MK_CONTROL)) return call_builtin(0, d, window, WM_RBUTTONDOWN, wparam, lparam);
    CallTool(d, window, WM_RBUTTONDOWN, wparam, lparam);
    d->flags |= REQ_NOTIFY_COLOURS;
    ServeToolRequests(d);
    return 0;
}

LRESULT on_wheel(HWND window, WPARAM wparam)
{
    ImageDocument* d = GetImageDocument(nullptr);
    // Only a wheel turn with Ctrl held zooms. The key is read as it stands now, not as the message
    // queue saw it.
    if (!d || !(GetAsyncKeyState(VK_CONTROL) & 0x8000)) return 0;
    // The low 32 bits of wParam hold the signed delta: 0xFFFFFF88 reads as -120.
    const int32_t delta = static_cast<int32_t>(static_cast<uint32_t>(wparam));
    int32_t vx, vy;
    DocumentImageToView(d, d->point_x, d->point_y, &vx, &vy);
    // The zoom tool expects a mouse message's lParam, so the last image point is turned back into
    // view coordinates. The zoom centres on where the pointer last moved.
    const LPARAM at = QL_MAKELPARAM_POINT(vx, vy);
    ToolProcedure zoom = procedure_of(0);
    if (!zoom) return 0;
    // A positive delta is played as a left press, which zooms in, anything else as a right press,
    // which zooms out.
    if (delta > 0) return zoom(window, WM_LBUTTONDOWN, MK_LBUTTON, at, d);
    return zoom(window, WM_RBUTTONDOWN, MK_RBUTTON, at, d);
}

// ---- Keys ----

// The column of a colour key in the palette's rows of 16, -1 for other keys.
int colour_column(WPARAM key)
{
    if (key >= '1' && key <= '9') return static_cast<int>(key - '1');
    switch (key) {
    case '0': return 9;
    case 'T': return 10;
    case 'Y': return 11;
    case 'U': return 12;
    case 'I': return 13;
    case 'O': return 14;
    case 'P': return 15;
    default: return -1;
    }
}

void step_colour(ImageDocument* d, int delta, bool secondary)
{
    if (secondary)
        DocumentSetSecondary(d, d->secondary + delta);
    else
        DocumentSetPrimary(d, d->primary + delta);
    announce_colours();
}

// The index must stay within 0 to kPenShapeCount - 1. A step past either end is ignored and no
// window is told.
void step_pen_size(ImageDocument* d, int delta)
{
    const int next = d->brush_index + delta;
    if (next < 0 || next >= kPenShapeCount) return;
    DocumentSetBrush(d, pen_shapes, next);
    send_if_open(tool_window, UM_PEN_CHANGED, 0, 0);
    send_if_open(pen_window, UM_PEN_CHANGED, 0, 0);
}

// An open palette window owns the pattern trackbar, so it is asked to scroll and does the change
// itself. Otherwise the document is changed here and the listeners are told.
void step_pattern(ImageDocument* d, int delta)
{
    if (palette_window) {
        SendMessageA(palette_window, WM_HSCROLL, delta > 0 ? SB_LINERIGHT : SB_LINELEFT, 0);
        return;
    }
    DocumentSetPattern(d, d->pattern + delta);
    send_if_open(tool_window, UM_COLOURS_CHANGED, 0, 0);
    send_if_open(zoom_window, UM_COLOURS_CHANGED, 0, 0);
}

// Moves the zoom list of the main toolbar dialog one entry and lets the
// dialog zoom the image; nothing past either end.
void step_zoom_list(int delta)
{
    if (!main_toolbar_dialog) return;
    HWND combo = GetDlgItem(main_toolbar_dialog, 102);
    if (!combo) return;
    const LRESULT current = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    const LRESULT count = SendMessageA(combo, CB_GETCOUNT, 0, 0);
    const LRESULT next = current + delta;
    // CB_GETCURSEL gives -1 when nothing is selected, which also stops here.
    if (current < 0 || next < 0 || next >= count) return;
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(next), 0);
    // CB_SETCURSEL sends no selection notice, so the dialog is sent the one a user's choice would
    // cause; without it the list would move but the image would not zoom.
    SendMessageA(main_toolbar_dialog, WM_COMMAND, MAKEWPARAM(102, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

// Handles a key of the canvas's own table; false sends it on to the tool.
bool canvas_key(ImageDocument* d, HWND window, WPARAM key)
{
    HWND image = GetParent(window);
    const bool text_tool = current_tool == kTextTool;
    const bool ctrl = held(VK_CONTROL), shift = held(VK_SHIFT);
    // Ctrl or numpad 0 turns the colour steps below to the secondary colour.
    const bool other_colour = ctrl || held(VK_NUMPAD0);
    switch (key) {
    case VK_LEFT: SendMessageA(image, WM_HSCROLL, shift ? SB_PAGELEFT : SB_LINELEFT, 0); return true;
    case VK_RIGHT: SendMessageA(image, WM_HSCROLL, shift ? SB_PAGERIGHT : SB_LINERIGHT, 0); return true;
    case VK_UP: SendMessageA(image, WM_VSCROLL, shift ? SB_PAGEUP : SB_LINEUP, 0); return true;
    case VK_DOWN: SendMessageA(image, WM_VSCROLL, shift ? SB_PAGEDOWN : SB_LINEDOWN, 0); return true;
    case VK_ADD:
    case 0x2B:
    case 0x3D:
        if (!ctrl) return false;
        // With the text tool the key is not used here and goes on to the tool.
        if (!text_tool) step_zoom_list(+1);
        return !text_tool;
    case VK_SUBTRACT:
    case VK_INSERT:
        if (!ctrl) return false;
        step_zoom_list(-1);
        return true;
    case VK_ESCAPE:
        clear_stroke(d);
        if (rubber_band_mode()) ComposeDirtyRect(d);
        // Escape is answered with false on purpose: the canvas drops its stroke, and the tool
        // still gets the key to cancel its own work.
        return false;
    default: break;
    }
    // From here on the table uses plain letters and digits, which the text tool needs for typing.
    if (text_tool) return false;
    switch (key) {
    case 'F': case 'R': case VK_NUMPAD6: step_colour(d, +1, other_colour); return true;
    case 'S': case 'W': case VK_NUMPAD4: step_colour(d, -1, other_colour); return true;
    // The palette is laid out in rows of 16, so a step of 16 moves one row and keeps the column.
    case 'A': case 'D': case VK_NUMPAD2: step_colour(d, +16, other_colour); return true;
    case 'E': case 'Q': case VK_NUMPAD8: step_colour(d, -16, other_colour); return true;
    case VK_TAB:
    case VK_DIVIDE: {
        // The old primary is saved first, because the next call overwrites it.
        const int32_t primary = d->primary;
        DocumentSetPrimary(d, d->secondary);
        DocumentSetSecondary(d, primary);
        announce_colours();
        return true;
    }
    case VK_NUMPAD1:
    case VK_NUMPAD3:
    case VK_NUMPAD7:
    case VK_NUMPAD9: {
        const LayerRecord* layer = DocumentCurrentLayerReady(d);
        if (!layer) return true;
        // Keys 1 and 3 take the layer's transparent colour, 7 and 9 its background; 1 and 7 set
        // the primary, 3 and 9 the secondary. Without a ready layer the key is used up with no
        // effect.
        const int32_t colour = (key == VK_NUMPAD1 || key == VK_NUMPAD3) ? layer->transparent : layer->background;
        if (key == VK_NUMPAD1 || key == VK_NUMPAD7)
            DocumentSetPrimary(d, colour);
        else
            DocumentSetSecondary(d, colour);
        announce_colours();
        return true;
    }
    case VK_PRIOR: case 'H': case 'X':
        if (ctrl)
            step_pen_size(d, +1);
        else
            step_pattern(d, +1);
        return true;
    case VK_NEXT: case 'G': case 'Z':
        if (ctrl)
            step_pen_size(d, -1);
        else
            step_pattern(d, -1);
        return true;
    default: break;
    }
    const int column = colour_column(key);
    if (column < 0) return false;
    // Keeps the palette row in the high four bits and replaces the column: with primary 0x47, T
    // (column 10) gives 0x40 + 10 = 0x4A.
    if (ctrl)
        DocumentSetSecondary(d, (d->secondary & 0xF0) + column);
    else
        DocumentSetPrimary(d, (d->primary & 0xF0) + column);
    announce_colours();
    return true;
}

LRESULT on_key_down(HWND window, WPARAM wparam, LPARAM lparam)
{
    ImageDocument* d = GetImageDocument(nullptr);
    if (!d) return 0;
    // A pen sees every key first, once; the canvas's own keys serve only the
    // keys the pen leaves (it returns 0), so a pen can use letters of its own.
    if (current_tool >= kFirstPenSlot) {
        if (const LRESULT taken = tool_and_serve(d, window, WM_KEYDOWN, wparam, lparam)) return taken;
        canvas_key(d, window, wparam);
        return 0;
    }
    // For built-in tools the order is reversed: the canvas takes its own keys first, and the tool
    // gets only what canvas_key refuses.
    if (canvas_key(d, window, wparam)) return 0;
    return tool_and_serve(d, window, WM_KEYDOWN, wparam, lparam);
}

// ---- Services for pens ----

LRESULT on_service(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // Handled before the document lookup, so status text can be set with no image open.
    if (message == UM_SET_STATUS) {
        // A pen's request: parts 0 to 3 only, a null text empties the part.
        if (wparam <= 3) SetStatusText(static_cast<int>(wparam), lparam ? reinterpret_cast<const char*>(lparam) : "");
        return 0;
    }
    ImageDocument* d = GetImageDocument(nullptr);
    if (!d) return 0;
    switch (message) {
    case UM_IMAGE_TO_VIEW:
    case UM_VIEW_TO_IMAGE: {
        // wParam and lParam carry pointers to the caller's x and y, used for both input and
        // output. The values are passed by copy before the results are written. The return is 1 on
        // success, 0 for a null pointer or no document.
        auto* x = reinterpret_cast<int*>(wparam);
        auto* y = reinterpret_cast<int*>(lparam);
        if (!x || !y) return 0;
        if (message == UM_IMAGE_TO_VIEW)
            DocumentImageToView(d, *x, *y, x, y);
        else
            DocumentViewToImage(d, *x, *y, x, y);
        return 1;
    }
    case UM_COMPOSE_RECT:
    case UM_REPAINT_RECT: {
        const RECT* r = reinterpret_cast<const RECT*>(lparam);
        // A null rectangle means different things: composing resets the dirty rectangle through a
        // null argument, while repainting keeps the one already set.
        if (r) {
            const DirtyRect dirty{r->left, r->top, r->right, r->bottom};
            DocumentSetDirtyRect(d, &dirty);
        } else if (message == UM_COMPOSE_RECT) {
            DocumentSetDirtyRect(d, nullptr);
        }
        if (message == UM_COMPOSE_RECT)
            ComposeDirtyRect(d);
        else
            RenderViewDirtyRect(d);
        return 1;
    }
    default:
        // The pen block and palette requests need the pen host; without its hook they answer 0.
        return canvas_hooks.pen_service ? canvas_hooks.pen_service(window, message, wparam, lparam) : 0;
    }
}

// Hands a message to the current tool without serving requests, so bits raised here wait in the
// flags until a handler that calls ServeToolRequests.
LRESULT pass_on(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // An activation change goes to the document of this canvas's own image,
    // so that the image being left gets its floating selection pasted.
    ImageDocument* d = message == WM_MDIACTIVATE ? GetImageDocument(GetParent(window)) : GetImageDocument(nullptr);
    if (!d) return 0;
    return CallTool(d, window, message, wparam, lparam);
}

}  // namespace

void CanvasImagePoint(const ImageDocument* d, LPARAM lparam, int32_t* x, int32_t* y)
{
    // The halves of lParam are signed: a captured drag above or left of the view gives negative
    // coordinates.
    DocumentViewToImage(d, GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam), x, y);
}

void SnapPointToGrid(ImageDocument* d, int32_t* x, int32_t* y)
{
    *x = canvas_hooks.grid_snap_x(d, *x);
    *y = canvas_hooks.grid_snap_y(d, *y);
}

void ConstrainToAnchor(int mode, int32_t ax, int32_t ay, int32_t* x, int32_t* y)
{
    // The differences are taken in 64 bits, so points far apart cannot overflow.
    const int64_t dx = int64_t(*x) - ax, dy = int64_t(*y) - ay;
    const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    // The larger distance wins. With anchor (10, 10) and point (13, 30), dx is 3 and dy 20: a line
    // becomes vertical at (10, 30), another shape gets the square corner (30, 30). Equal distances
    // take the other branch, making a line horizontal and leaving a square as it is.
    if (adx < ady) {
        *x = mode == DRAW_LINE ? ax : static_cast<int32_t>(dx >= 0 ? ax + ady : ax - ady);
    } else {
        *y = mode == DRAW_LINE ? ay : static_cast<int32_t>(dy >= 0 ? ay + adx : ay - adx);
    }
}

// The document must not be null, since the mask key is stored in it before any tool is chosen.
// Slots from 15 go to the pen hook, lower ones to their procedure; a slot with neither gives 0.
int CallTool(ImageDocument* d, HWND view, UINT message, WPARAM wparam, LPARAM lparam)
{
    const int tool = current_tool;
    // Painting takes the mask key from the document, never from the keyboard.
    d->mask_key_held = tools::key_held('M') ? 1 : 0;
    if (tool >= kFirstPenSlot)
        return canvas_hooks.call_pen ? canvas_hooks.call_pen(d, view, tool, message, wparam, lparam) : 0;
    ToolProcedure procedure = procedure_of(tool);
    return procedure ? procedure(view, message, wparam, lparam, d) : 0;
}

void ServeToolRequests(ImageDocument* d)
{
    // The branches test this copy, so what the notified windows do to the flags does not change
    // which requests are served in this pass.
    const uint32_t flags = d->flags;
    if (flags & REQ_REPAINT) RenderViewDirtyRect(d);
    if (flags & REQ_NOTIFY_ZOOM) send_if_open(zoom_window, UM_PIXELS_CHANGED, 0, 0);
    if (flags & (REQ_SET_COLOURS | REQ_SET_PATTERN | REQ_NOTIFY_COLOURS)) {
        if (palette_window && (flags & REQ_SET_PATTERN)) {
            // The palette window steps the level back by one and brings its
            // trackbar and listeners up to date.
            if (d->pattern < 15) {
                // Pattern 7 becomes 8, and the left step brings it back to 7.
                DocumentSetPattern(d, d->pattern + 1);
                SendMessageA(palette_window, WM_HSCROLL, SB_LINELEFT, 0);
            } else {
                // At 15 there is no higher level to step back from, so it goes to 14 and the right
                // step restores 15.
                DocumentSetPattern(d, d->pattern - 1);
                SendMessageA(palette_window, WM_HSCROLL, SB_LINERIGHT, 0);
            }
        } else if (palette_window) {
            SendMessageA(palette_window, UM_COLOURS_CHANGED, 0, 0);
        } else {
            send_if_open(tool_window, UM_COLOURS_CHANGED, 0, 0);
            send_if_open(zoom_window, UM_COLOURS_CHANGED, 0, 0);
        }
    }
    // Clears the eight request bits, served or not, so the next call does not repeat them. The
    // lower 24 bits keep the lasting document flags.
    d->flags &= 0x00FFFFFF;
}

LRESULT CALLBACK CanvasWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_PAINT: return on_paint(window);
    case WM_SETCURSOR: return on_set_cursor(window, wparam);
    case WM_KEYDOWN: return on_key_down(window, wparam, lparam);
    case WM_KEYUP:
    case WM_CHAR: {
        // Key releases and characters count only while this view has the focus.
        ImageDocument* d = GetFocus() == window ? GetImageDocument(nullptr) : nullptr;
        return d ? tool_and_serve(d, window, message, wparam, lparam) : 0;
    }
    case WM_MOUSEMOVE: return on_mouse_move(window, wparam, lparam);
    case WM_MOUSELEAVE: return on_mouse_leave(window);
    case WM_LBUTTONDOWN: return on_left_press(window, wparam, lparam);
    case WM_LBUTTONUP: return on_left_release(window, wparam, lparam);
    case WM_LBUTTONDBLCLK: return on_double_click(window, wparam, lparam);
    case WM_RBUTTONDOWN: return on_right_press(window, wparam, lparam);
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_RBUTTONUP:
    case WM_MDIACTIVATE:
    case UM_DOCUMENT_CHANGED:
    case UM_PALETTE_CHANGED:
    case UM_COLOURS_CHANGED:
    case UM_LAYER_SELECTED:
    case UM_LAYERS_CHANGED:
    case UM_LAYER_CHANGING:
    case kWtPacket:
        return pass_on(window, message, wparam, lparam);
    case UM_TOOL_LEAVE:
    case UM_TOOL_ENTER:
    case UM_TOOL_RESET:
    case UM_DRAW_MODE_CHANGED:
        // A change of tool or drawing mode drops a half-made stroke first, so the new tool or mode
        // does not carry it on.
        if (ImageDocument* d = GetImageDocument(nullptr)) clear_stroke(d);
        return pass_on(window, message, wparam, lparam);
    case UM_SET_STATUS:
    case UM_IMAGE_TO_VIEW:
    case UM_VIEW_TO_IMAGE:
    case UM_COMPOSE_RECT:
    case UM_REPAINT_RECT:
    case UM_GET_PEN_BLOCK:
    case UM_SHARE_PALETTE:
        return on_service(window, message, wparam, lparam);
    case WM_DESTROY:
        // Forgets a pan in this view without entering the tool again; a later window given the
        // same handle would otherwise look as if it were panning.
        if (r_pan_view == window) r_pan_view = nullptr;
        return 0;
    default:
        // The wheel message number is a variable, so it cannot be a case label; zero means there
        // is none to compare with.
        if (wheel_message && message == wheel_message) return on_wheel(window, wparam);
        return DefWindowProcA(window, message, wparam, lparam);
    }
}
