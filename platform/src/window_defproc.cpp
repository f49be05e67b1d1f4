// DefWindowProcA, non-client hit testing, scroll bars of windows and the
// mouse drags of scroll bars and captions.
#include "window_internal.h"
#include "control_face_bars.h"
#include "qlwin/controls.h"
#include "qlwin/gdi.h"

#include <algorithm>
#include <cstring>

using namespace ql;

namespace {

// A mouse press found by default_hit_test reaches DefWindowProcA as a non-client message, and
// scroll_bar_click or frame_drag_start records it in the one shared g_drag. Later mouse messages
// go to scroll_bar_mouse, which turns that record into scroll messages or a new window position,
// while a timer repeats a held arrow or track. Window state and g_drag are read and changed under
// the window lock, a plain mutex that cannot be taken twice by one thread. The code therefore
// copies what it needs, drops the lock and then sends messages, since a handler may call back into
// these functions. The scroll functions at the end share the same per-window bar state.
struct Drag {
    HWND window = nullptr;
    int bar = -1;          // scroll bar being dragged, or -1 for a caption or border
    int grab = 0;          // thumb: pointer offset inside the thumb
    int request = -1;      // arrow or track held: the step it repeats (SB_LINEUP...), -1 for the thumb
    POINT pointer{0, 0};   // arrow or track held: where the pointer is (screen)
    POINT start{0, 0};     // caption or border: pointer and window start
    POINT window_start{0, 0};
    int edge = 0;  // border: the hit code of the edge or corner being dragged (0 moves)
    // Border: the whole window rectangle at the press. Each move is computed from it and not from
    // the current size.
    RECT rect_start{0, 0, 0, 0};
    bool until_click = false;  // begun from the system menu: the next press ends it
};
Drag g_drag;  // the UI thread's drag (guarded by the window lock)

// The range counts both ends, so 0 to 9 is 10 positions: a page of 9 leaves something to scroll, a
// page of 10 does not. The sum is done in 64 bits because max - min can exceed an int.
bool bar_is_scrollable(const ScrollBarState& b) {
    long long range = static_cast<long long>(b.max) - b.min + 1;
    return b.max > b.min && (b.page == 0 || range > static_cast<long long>(b.page));
}

// After the bars appear or vanish the client area changes size.
void frame_changed(HWND window) {
    // The flags keep position, size, order and activation as they are, which leaves the frame
    // change as the call's one effect. Both callers drop the window lock before coming here.
    set_window_pos(window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED,
                   false);
}

// Turns a pointer position in window coordinates into a scroll position. Subtracting grab keeps
// the thumb under the point where it was taken, so it does not jump at the first move. Returns 0
// when the bar has no parts to measure.
int thumb_position(const Window& w, int bar, POINT window_point, int grab) {
    RECT a1, a2, track, thumb;
    if (!scroll_bar_parts(w, bar, &a1, &a2, &track, &thumb)) return 0;
    const ScrollBarState& b = w.bars[bar];
    bool vert = bar == SB_VERT;
    int track_len = vert ? track.bottom - track.top : track.right - track.left;
    int thumb_len = vert ? thumb.bottom - thumb.top : thumb.right - thumb.left;
    int offset = (vert ? window_point.y - track.top : window_point.x - track.left) - grab;
    int free_len = track_len - thumb_len;
    // A pointer beyond either end of the track counts as the end itself. The inner max keeps the
    // upper bound from falling below 0, which std::clamp does not allow.
    offset = std::clamp(offset, 0, std::max(free_len, 0));
    // Number of steps from the first to the last reachable position. A page of 0 counts as 1, in
    // agreement with clamp_bar: range 0 to 99 gives 90 steps with a page of 10 and 99 with none.
    long long span = static_cast<long long>(b.max) - b.min + 1 - (b.page ? static_cast<long long>(b.page) : 1);
    // Guards the division below: a thumb that fills the track, or a page that covers the range,
    // leaves the minimum as the answer.
    if (free_len <= 0 || span <= 0) return b.min;
    // Adding half the divisor rounds to the nearest position. With 80 pixels free and 90 steps,
    // offset 40 gives (3600 + 40) / 80 = 45 and offset 80 gives 90, the last position. The product
    // is 64-bit so that a large range does not overflow.
    return static_cast<int>(b.min + (static_cast<long long>(offset) * span + free_len / 2) / free_len);
}

// While an arrow or the track is held the step repeats: first after the
// keyboard delay, then at the keyboard repeat rate. The timer is the
// window's own, under an id programs do not use.
constexpr UINT_PTR kBarRepeatTimer = 0x5C0B4A52u;
// Both times are in milliseconds, as SetTimer takes them.
constexpr UINT kRepeatDelay = 400;
constexpr UINT kRepeatPeriod = 50;

// Whether the held part is under the pointer (window coordinates): the
// arrow itself, or the track on its side of the thumb, so a page repeat
// stops once the thumb reaches the pointer (lock held).
bool held_part_under(const Window& w, int bar, int request, POINT p) {
    RECT a1, a2, track, thumb;
    if (!scroll_bar_parts(w, bar, &a1, &a2, &track, &thumb)) return false;
    bool vert = bar == SB_VERT;
    switch (request) {
    case SB_LINEUP: return PtInRect(&a1, p);
    case SB_LINEDOWN: return PtInRect(&a2, p);
    case SB_PAGEUP:
        if (!PtInRect(&track, p)) return false;
        // The thumb's rectangle includes its top and left but not its bottom and right, hence <
        // here and >= for the page down. A pointer on the thumb belongs to neither side. With an
        // empty thumb the whole track counts for both directions.
        return rect_empty(thumb) || (vert ? p.y < thumb.top : p.x < thumb.left);
    case SB_PAGEDOWN:
        if (!PtInRect(&track, p)) return false;
        return rect_empty(thumb) || (vert ? p.y >= thumb.bottom : p.x >= thumb.right);
    default: return false;
    }
}

// Whether the held part can no longer step: its arrow, or the whole bar,
// was disabled while it is held (lock held).
bool held_part_disabled(const Window& w, const Drag& d) {
    // With both bits set every held part stops, the track included. A single bit stops just its
    // own arrow and leaves paging alone.
    UINT off = w.bars[d.bar].disabled_arrows;
    return (off & ESB_DISABLE_BOTH) == ESB_DISABLE_BOTH || (d.request == SB_LINEUP && (off & ESB_DISABLE_UP)) ||
           (d.request == SB_LINEDOWN && (off & ESB_DISABLE_DOWN));
}

// Shows the held part pressed while the pointer is on it and it is
// enabled; true when it is (lock held).
bool update_held_part(Window& w, const Drag& d) {
    // The drag keeps the pointer in screen coordinates, while the bar parts are in window
    // coordinates. Converting at each call keeps the test right even if the window moved during
    // the hold.
    POINT o = window_origin_screen(w);
    bool on = !held_part_disabled(w, d) &&
              held_part_under(w, d.bar, d.request, POINT{d.pointer.x - o.x, d.pointer.y - o.y});
    int part = on ? held_scroll_part(d.request) : ScrollBarFace::None;
    // Timer ticks and mouse moves both come here, so the window is marked just when the pressed
    // look really changes.
    if (w.bars[d.bar].pressed != part) {
        w.bars[d.bar].pressed = part;
        mark_present(w);
    }
    return on;
}

// Timer callback for a held arrow or track. After the locked block, request is -2 when this window
// has no hold any more, -1 when the hold goes on but the pointer is off the part or the part is
// disabled, and otherwise the step to send. In the -1 case the timer keeps running, so stepping
// resumes once the pointer returns.
void CALLBACK bar_repeat(HWND window, UINT, UINT_PTR id, DWORD) {
    int request = -1, bar = 0;
    {
        std::lock_guard<std::mutex> g(window_lock());
        Window* w = find_window(window);
        if (!w || g_drag.window != window || g_drag.bar < 0 || g_drag.request < 0) {
            request = -2;
        } else if (update_held_part(*w, g_drag)) {
            request = g_drag.request;
            bar = g_drag.bar;
        }
    }
    if (request == -2) {
        KillTimer(window, id);
        return;
    }
    // A release that went elsewhere still ends the hold.
    if (!(GetAsyncKeyState(VK_LBUTTON) & 0x8000)) {
        POINT at;
        GetCursorPos(&at);
        // Called with the lock released, because scroll_bar_mouse takes it itself. It clears the
        // drag, kills the timer and sends SB_ENDSCROLL, as a normal release does.
        scroll_bar_mouse(window, WM_LBUTTONUP, at);
        return;
    }
    // After the first repeat the steps come faster.
    SetTimer(window, id, kRepeatPeriod, bar_repeat);
    // Sent after the timer is set again: if the handler ends the hold, the KillTimer that goes
    // with it is not undone by a later SetTimer.
    if (request >= 0) send_message(window, bar == SB_HORZ ? WM_HSCROLL : WM_VSCROLL, static_cast<WPARAM>(request), 0);
}

}  // namespace

namespace ql {

// Brings a bar into the state the other code relies on: min <= max, page no larger than the range,
// and pos between min and the last position that still shows a full page. The order matters, as
// each step uses the values settled before it.
void clamp_bar(ScrollBarState& s) {
    if (s.max < s.min) s.max = s.min;
    long long range = static_cast<long long>(s.max) - s.min + 1;
    // The cut page is what stays stored, so widening the range later does not bring the larger
    // page back.
    if (static_cast<long long>(s.page) > range) s.page = static_cast<UINT>(range);
    // For 0 to 99 with a page of 10 this is 99 - 9 = 90. Without a page it is max itself.
    long long top = static_cast<long long>(s.max) - (s.page ? static_cast<long long>(s.page) - 1 : 0);
    if (s.pos > top) s.pos = static_cast<int>(top);
    if (s.pos < s.min) s.pos = s.min;
}

// Takes a screen point and tests from the inside out: client area, scroll bars, the square between
// them, menu, caption, then the sizing border. The first match wins, so these tests must keep
// their order where areas can touch or overlap. A point inside the window that matches nothing is
// HTBORDER.
LRESULT default_hit_test(HWND window, POINT pt) {
    std::lock_guard<std::mutex> g(window_lock());
    Window* w = find_window(window);
    if (!w) return HTNOWHERE;
    POINT o = window_origin_screen(*w);
    POINT p{pt.x - o.x, pt.y - o.y};
    int ww = w->rect.right - w->rect.left, wh = w->rect.bottom - w->rect.top;
    if (p.x < 0 || p.y < 0 || p.x >= ww || p.y >= wh) return HTNOWHERE;
    RECT c = client_rect_in_window(*w);
    if (PtInRect(&c, p)) return HTCLIENT;
    // Sizing codes are given just to child windows with a thick frame, and not while they are
    // maximized or minimized.
    const bool sizable = (w->style & WS_THICKFRAME) && (w->style & WS_CHILD) && !w->maximized && !w->minimized;
    for (int bar = 0; bar < 2; ++bar) {
        RECT a1, a2, track, thumb;
        if (!scroll_bar_parts(*w, bar, &a1, &a2, &track, &thumb)) continue;
        // The thumb needs no part in the union because it moves within the track.
        RECT all = rect_union(rect_union(a1, a2), track);
        if (PtInRect(&all, p)) return bar == SB_HORZ ? HTHSCROLL : HTVSCROLL;
    }
    // The square between two scroll bars sizes the window.
    if (sizable && has_bar(*w, SB_VERT) && has_bar(*w, SB_HORZ) && p.x >= c.right && p.y >= c.bottom)
        return HTBOTTOMRIGHT;
    if (w->menu_height > 0 && p.y < w->menu_height) return HTMENU;
    if (LRESULT on_caption = caption_hit(*w, p); on_caption != HTNOWHERE) return on_caption;
    if (sizable) {
        // Corners reach along the edges as far as a caption is high.
        int b = border_width(*w);
        // With a border of 4 and a caption height of 18 the corner reach is 22: the point (2, 15)
        // is on the left edge and near the top, so it sizes the top left corner, while (2, 50) in
        // a tall window sizes just the left edge.
        int corner = b + GetSystemMetrics(SM_CYCAPTION);
        bool left = p.x < b, right = p.x >= ww - b, top = p.y < b, bottom = p.y >= wh - b;
        bool near_left = p.x < corner, near_right = p.x >= ww - corner;
        bool near_top = p.y < corner, near_bottom = p.y >= wh - corner;
        // Corners come before plain edges, since a point in a corner also satisfies an edge test.
        // In a window too small to keep the reaches apart, the earlier test decides.
        if ((top && near_left) || (left && near_top)) return HTTOPLEFT;
        if ((top && near_right) || (right && near_top)) return HTTOPRIGHT;
        if ((bottom && near_left) || (left && near_bottom)) return HTBOTTOMLEFT;
        if ((bottom && near_right) || (right && near_bottom)) return HTBOTTOMRIGHT;
        if (left) return HTLEFT;
        if (right) return HTRIGHT;
        if (top) return HTTOP;
        if (bottom) return HTBOTTOM;
    }
    return HTBORDER;
}

// Starts either a thumb drag or a hold. A thumb press just records the drag and sends nothing
// until the pointer moves or is released. An arrow or track press sends its first step at once and
// then starts the repeat timer.
void scroll_bar_click(HWND window, int hit, POINT pt) {
    int bar = hit == HTHSCROLL ? SB_HORZ : SB_VERT;
    UINT message = bar == SB_HORZ ? WM_HSCROLL : WM_VSCROLL;
    int request = -1;
    {
        std::lock_guard<std::mutex> g(window_lock());
        Window* w = find_window(window);
        if (!w) return;
        RECT a1, a2, track, thumb;
        if (!scroll_bar_parts(*w, bar, &a1, &a2, &track, &thumb)) return;
        if (w->bars[bar].disabled_arrows == ESB_DISABLE_BOTH) return;
        // A hold that never saw its release gives way to this press.
        if (g_drag.request >= 0)
            if (Window* held = find_window(g_drag.window)) {
                held->bars[g_drag.bar].pressed = 0;
                mark_present(*held);
            }
        POINT o = window_origin_screen(*w);
        POINT p{pt.x - o.x, pt.y - o.y};
        if (PtInRect(&a1, p)) request = SB_LINEUP;
        else if (PtInRect(&a2, p)) request = SB_LINEDOWN;
        else if (PtInRect(&thumb, p)) {
            g_drag = Drag{};
            g_drag.window = window;
            g_drag.bar = bar;
            g_drag.grab = bar == SB_VERT ? p.y - thumb.top : p.x - thumb.left;
            w->bars[bar].tracking = true;
            // Starting from the current position lets GetScrollInfo give a sensible track position
            // before the first move.
            w->bars[bar].track_pos = w->bars[bar].pos;
            return;
        } else if (PtInRect(&track, p)) {
            // Picks the page direction by the side of the thumb that was pressed: with a vertical
            // thumb from 40 to 60, a press at 30 pages up and one at 70 pages down.
            bool before = bar == SB_VERT ? p.y < thumb.top : p.x < thumb.left;
            request = before ? SB_PAGEUP : SB_PAGEDOWN;
        }
        if (request < 0) return;
        // Held until the button is released: shown pressed, repeated, and
        // ended there.
        g_drag = Drag{};
        g_drag.window = window;
        g_drag.bar = bar;
        g_drag.request = request;
        g_drag.pointer = pt;
        w->bars[bar].pressed = held_scroll_part(request);
        mark_present(*w);
    }
    // The lock is released by now, so the handler can call SetScrollInfo. If the hold ends inside
    // the handler, the timer set below fires once more, and bar_repeat finds no hold and kills it.
    send_message(window, message, static_cast<WPARAM>(request), 0);
    SetTimer(window, kBarRepeatTimer, kRepeatDelay, bar_repeat);
}

void caption_drag_start(HWND window, POINT pt) { frame_drag_start(window, 0, pt, false); }

// Records the start of a move (edge 0) or of a size (a hit code). A window without a parent or a
// maximized one is refused, and a minimized one can be moved but not sized. When refused, the drag
// already in g_drag stays as it was.
void frame_drag_start(HWND window, int edge, POINT pt, bool until_click) {
    std::lock_guard<std::mutex> g(window_lock());
    Window* w = find_window(window);
    if (!w || !w->parent || w->maximized || (edge && w->minimized)) return;
    g_drag = Drag{};
    g_drag.window = window;
    g_drag.bar = -1;
    g_drag.start = pt;
    g_drag.window_start = POINT{w->rect.left, w->rect.top};
    g_drag.edge = edge;
    g_drag.rect_start = w->rect;
    g_drag.until_click = until_click;
}

// Feeds a mouse message to the current drag and returns true when the drag has used it up, false
// when there is none or its window is gone. The window argument is ignored, because the pointer
// may be over another window while the drag belongs to its own.
bool scroll_bar_mouse(HWND, UINT message, POINT pt) {
    Drag d;
    int pos = 0;
    {
        std::lock_guard<std::mutex> g(window_lock());
        if (!g_drag.window) return false;
        // The copy outlives the reset of g_drag below, so the messages after the lock can still
        // tell which window and bar were meant.
        d = g_drag;
        Window* w = find_window(d.window);
        if (!w) {
            g_drag = Drag{};
            return false;
        }
        if (d.until_click) {
            // A move or size begun from the system menu ends with a press.
            if (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN) {
                g_drag = Drag{};
                return true;
            }
            // Releases are swallowed here, so letting go of a button does not end a drag that
            // waits for a press.
            if (message != WM_MOUSEMOVE) return true;
        }
        if (message != WM_MOUSEMOVE && message != WM_LBUTTONUP) return true;
        if (d.bar >= 0 && d.request >= 0) {
            // Written to g_drag and not to the copy, because bar_repeat reads the pointer from
            // there at its next tick.
            g_drag.pointer = pt;
            if (message == WM_LBUTTONUP) {
                if (w->bars[d.bar].pressed) mark_present(*w);
                w->bars[d.bar].pressed = 0;
                g_drag = Drag{};
            } else {
                update_held_part(*w, g_drag);
            }
        } else if (d.bar >= 0) {
            POINT o = window_origin_screen(*w);
            pos = thumb_position(*w, d.bar, POINT{pt.x - o.x, pt.y - o.y}, d.grab);
            // Just the tracking position changes. The bar's own pos stays until the program
            // answers the scroll message by setting it.
            w->bars[d.bar].track_pos = pos;
            if (message == WM_LBUTTONUP) {
                w->bars[d.bar].tracking = false;
                g_drag = Drag{};
            }
            mark_present(*w);
        } else if (message == WM_LBUTTONUP) {
            g_drag = Drag{};
        }
    }
    if (d.bar >= 0 && d.request >= 0) {
        if (message == WM_LBUTTONUP) {
            KillTimer(d.window, kBarRepeatTimer);
            // A hold sent its steps from the press and the timer, so the release adds just the end
            // notice.
            send_message(d.window, d.bar == SB_HORZ ? WM_HSCROLL : WM_VSCROLL, SB_ENDSCROLL, 0);
        }
    } else if (d.bar >= 0) {
        UINT sm = d.bar == SB_HORZ ? WM_HSCROLL : WM_VSCROLL;
        WPARAM low = message == WM_LBUTTONUP ? SB_THUMBPOSITION : SB_THUMBTRACK;
        // The message has room for 16 bits of position: 70000 arrives as 4464. While the thumb is
        // being tracked, a handler can read the full value through GetScrollInfo with
        // SIF_TRACKPOS.
        send_message(d.window, sm, MAKEWPARAM(low, static_cast<WORD>(pos)), 0);
        if (message == WM_LBUTTONUP) send_message(d.window, sm, SB_ENDSCROLL, 0);
    } else if (message == WM_MOUSEMOVE && d.edge) {
        // The total pointer travel is applied to the starting rectangle. After the size has been
        // held at its minimum, the edge therefore meets the pointer again where it left it.
        RECT r = sized_rect(d.rect_start, d.edge, pt.x - d.start.x, pt.y - d.start.y);
        set_window_pos(d.window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                       SWP_NOZORDER | SWP_NOACTIVATE, false);
    } else if (message == WM_MOUSEMOVE) {
        // Start position plus pointer travel: a window at x 40, grabbed at 500 and dragged to 530,
        // goes to 70.
        set_window_pos(d.window, nullptr, d.window_start.x + pt.x - d.start.x, d.window_start.y + pt.y - d.start.y, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE, false);
    }
    return true;
}

// Moves the edges named by the hit code and leaves the opposite ones fixed. A corner code matches
// one horizontal and one vertical test. The minimum size stops the moving edge: with left 100,
// right 300 and a minimum width of 120, dx of 150 gives left 180 and not 250.
RECT sized_rect(RECT r, int edge, int dx, int dy) {
    const int min_w = GetSystemMetrics(SM_CXMIN), min_h = GetSystemMetrics(SM_CYMIN);
    if (edge == HTLEFT || edge == HTTOPLEFT || edge == HTBOTTOMLEFT)
        r.left = std::min<LONG>(r.left + dx, r.right - min_w);
    if (edge == HTRIGHT || edge == HTTOPRIGHT || edge == HTBOTTOMRIGHT)
        r.right = std::max<LONG>(r.right + dx, r.left + min_w);
    if (edge == HTTOP || edge == HTTOPLEFT || edge == HTTOPRIGHT) r.top = std::min<LONG>(r.top + dy, r.bottom - min_h);
    if (edge == HTBOTTOM || edge == HTBOTTOMLEFT || edge == HTBOTTOMRIGHT)
        r.bottom = std::max<LONG>(r.bottom + dy, r.top + min_h);
    return r;
}

}  // namespace ql

extern "C" {

// Default handling for messages a window procedure passes on. Cases that touch a Window look it up
// again under the lock, since the handle may no longer name one, and answer with a neutral value
// if it does not.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_NCCREATE: {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lparam);
        std::lock_guard<std::mutex> g(window_lock());
        Window* w = find_window(window);
        if (!w) return FALSE;
        // The name may be a small resource number in place of a pointer, which must not be read as
        // a string.
        if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) w->text = cs->lpszName;
        return TRUE;
    }
    case WM_NCCALCSIZE: return 0;
    case WM_NCHITTEST: return default_hit_test(window, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
    case WM_NCACTIVATE: {
        std::lock_guard<std::mutex> g(window_lock());
        if (Window* w = find_window(window)) mark_caption(*w);
        return TRUE;
    }
    case WM_SETTEXT: {
        const char* text = reinterpret_cast<const char*>(lparam);
        bool top = false;
        const WindowBackend* b;
        {
            std::lock_guard<std::mutex> g(window_lock());
            Window* w = find_window(window);
            if (!w) return FALSE;
            w->text = text ? text : "";
            top = !w->parent;
            mark_caption(*w);
            // The backend is fetched under the lock but called after it, and then just for a
            // window without a parent and on a thread the backend serves.
            b = window_backend();
        }
        if (top && b && b->top_level_changed && b->serves_thread()) b->top_level_changed(window);
        return TRUE;
    }
    case WM_GETTEXT: {
        char* buffer = reinterpret_cast<char*>(lparam);
        // The buffer size includes the terminating zero, so a size of 0 leaves no room even for
        // that.
        if (!buffer || wparam == 0) return 0;
        std::lock_guard<std::mutex> g(window_lock());
        Window* w = find_window(window);
        if (!w) return 0;
        // A short buffer takes whole characters only.
        size_t n = std::min(w->text.size(), static_cast<size_t>(wparam - 1));
        while (n > 0 && n < w->text.size() && (static_cast<unsigned char>(w->text[n]) & 0xC0) == 0x80) --n;
        std::memcpy(buffer, w->text.data(), n);
        buffer[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: {
        std::lock_guard<std::mutex> g(window_lock());
        Window* w = find_window(window);
        return w ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // The BeginPaint and EndPaint pair validates the update region. Without it WM_PAINT would
        // keep coming back.
        if (BeginPaint(window, &ps)) EndPaint(window, &ps);
        return 0;
    }
    case WM_ERASEBKGND: return default_erase_background(window, reinterpret_cast<HDC>(wparam));
    case WM_SETCURSOR: {
        // The cursor is the class cursor of the window under the pointer
        // (wParam), whichever window's DefWindowProc decides.
        HWND parent = nullptr;
        HCURSOR cursor = nullptr;
        {
            std::lock_guard<std::mutex> g(window_lock());
            Window* w = find_window(window);
            if (!w) return FALSE;
            if (w->style & WS_CHILD) parent = w->parent;
            Window* under = find_window(reinterpret_cast<HWND>(wparam));
            cursor = (under ? under : w)->cls->cursor;
        }
        // A child's parent is asked first, and a nonzero answer means it has set the cursor. As
        // the parent's default handling does the same, the question climbs the chain of child
        // windows.
        if (parent && send_message(parent, WM_SETCURSOR, wparam, lparam)) return TRUE;
        WORD hit = LOWORD(lparam);
        if (hit == HTCLIENT) {
            // With no class cursor the current one is left alone and FALSE is returned.
            if (!cursor) return FALSE;
            SetCursor(cursor);
            return TRUE;
        }
        static const struct { WORD hit; LPCSTR id; } shapes[] = {
            {HTLEFT, IDC_SIZEWE},        {HTRIGHT, IDC_SIZEWE},        {HTTOP, IDC_SIZENS},
            {HTBOTTOM, IDC_SIZENS},      {HTTOPLEFT, IDC_SIZENWSE},    {HTBOTTOMRIGHT, IDC_SIZENWSE},
            {HTTOPRIGHT, IDC_SIZENESW},  {HTBOTTOMLEFT, IDC_SIZENESW}};
        // Hit codes missing from the table, such as captions and scroll bars, get the arrow.
        LPCSTR shape = IDC_ARROW;
        for (auto& s : shapes)
            if (s.hit == hit) shape = s.id;
        SetCursor(LoadCursorA(nullptr, shape));
        return TRUE;
    }
    case WM_MOUSEACTIVATE: {
        HWND parent = nullptr;
        {
            std::lock_guard<std::mutex> g(window_lock());
            Window* w = find_window(window);
            if (w && (w->style & WS_CHILD)) parent = w->parent;
        }
        if (parent) {
            LRESULT r = send_message(parent, WM_MOUSEACTIVATE, wparam, lparam);
            // A parent's nonzero answer decides. Zero falls back to plain activation.
            if (r) return r;
        }
        return MA_ACTIVATE;
    }
    case WM_CONTEXTMENU:
        // On a caption the layer draws: the window's system menu.
        if (open_system_menu_at(window, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)})) return 0;
        [[fallthrough]];
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
    case WM_HELP: {
        HWND parent = nullptr;
        {
            std::lock_guard<std::mutex> g(window_lock());
            Window* w = find_window(window);
            if (w && (w->style & WS_CHILD)) parent = w->parent;
        }
        // Each child's default handling passes the message one level up, so it climbs until some
        // window handles it or a window that is not a child is reached.
        if (parent) return send_message(parent, message, wparam, lparam);
        return 0;
    }
    case WM_WINDOWPOSCHANGED: {
        const WINDOWPOS* wp = reinterpret_cast<const WINDOWPOS*>(lparam);
        if (!wp) return 0;
        RECT c{};
        POINT origin{0, 0};
        WPARAM kind = SIZE_RESTORED;
        {
            std::lock_guard<std::mutex> g(window_lock());
            Window* w = find_window(window);
            if (!w) return 0;
            RECT cr = client_rect_in_window(*w);
            c = RECT{0, 0, cr.right - cr.left, cr.bottom - cr.top};
            // The client area's origin is the window's own position plus the client offset inside
            // it.
            origin = POINT{w->rect.left + cr.left, w->rect.top + cr.top};
            if (w->maximized) kind = SIZE_MAXIMIZED;
            else if (w->minimized) kind = SIZE_MINIMIZED;
        }
        // Each of the two flag bits holds back one message. A window procedure that keeps
        // WM_WINDOWPOSCHANGED to itself gets neither WM_MOVE nor WM_SIZE from here.
        if (!(wp->flags & 0x1000)) send_message(window, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
        if (!(wp->flags & 0x0800)) send_message(window, WM_SIZE, kind, MAKELPARAM(c.right, c.bottom));
        return 0;
    }
    case WM_ACTIVATE:
        if (LOWORD(wparam) != WA_INACTIVE && !IsIconic(window)) {
            HWND focus = GetFocus();
            // Focus already on the window or on one of its descendants is kept, so activation does
            // not take it from a control.
            if (!focus || !(focus == window || IsChild(window, focus))) SetFocus(window);
        }
        return 0;
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_SYSCOMMAND:
        // The low four bits are not part of the command and are masked off: 0xF012 becomes 0xF010,
        // which is SC_MOVE.
        switch (wparam & 0xFFF0) {
        case SC_CLOSE: send_message(window, WM_CLOSE, 0, 0); return 0;
        case SC_MAXIMIZE: ShowWindow(window, SW_MAXIMIZE); return 0;
        case SC_MINIMIZE: ShowWindow(window, SW_MINIMIZE); return 0;
        case SC_RESTORE: ShowWindow(window, SW_RESTORE); return 0;
        case SC_KEYMENU: key_menu(window, lparam); return 0;
        case SC_MOVE:
        case SC_SIZE: move_or_size(window, (wparam & 0xFFF0) == SC_SIZE); return 0;
        default: return 0;
        }
    case WM_NCLBUTTONDOWN: {
        POINT pt{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
        bool child = false, minimized = false, maximized = false;
        {
            std::lock_guard<std::mutex> g(window_lock());
            if (Window* w = find_window(window)) {
                child = (w->style & WS_CHILD) != 0;
                minimized = w->minimized;
                maximized = w->maximized;
            }
        }
        // A press on a child's caption or sizing border brings it forward
        // and activates it (MDI).
        const bool frame_part = wparam == HTCAPTION || wparam == HTCLOSE || wparam == HTMINBUTTON ||
                                wparam == HTMAXBUTTON || (wparam >= HTLEFT && wparam <= HTBOTTOMRIGHT);
        // SWP_NOACTIVATE is left out on purpose of the activation. It runs before the switch, so
        // the window is in front before a drag or command starts.
        if (child && frame_part) set_window_pos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE, false);
        switch (wparam) {
        case HTHSCROLL:
        case HTVSCROLL: scroll_bar_click(window, static_cast<int>(wparam), pt); return 0;
        case HTCLOSE: send_message(window, WM_SYSCOMMAND, SC_CLOSE, lparam); return 0;
        // The button works as a toggle, using the state read before the window was brought
        // forward.
        case HTMINBUTTON: send_message(window, WM_SYSCOMMAND, minimized ? SC_RESTORE : SC_MINIMIZE, lparam); return 0;
        case HTMAXBUTTON: send_message(window, WM_SYSCOMMAND, maximized ? SC_RESTORE : SC_MAXIMIZE, lparam); return 0;
        case HTMENU: menu_bar_click(window, pt); return 0;
        case HTCAPTION:
            if (child) caption_drag_start(window, pt);
            return 0;
        case HTLEFT:
        case HTRIGHT:
        case HTTOP:
        case HTBOTTOM:
        case HTTOPLEFT:
        case HTTOPRIGHT:
        case HTBOTTOMLEFT:
        case HTBOTTOMRIGHT:
            if (child) frame_drag_start(window, static_cast<int>(wparam), pt, false);
            return 0;
        default: return 0;
        }
    }
    case WM_NCRBUTTONUP:
        // Win32 asks for a context menu: the caption's is the system menu.
        send_message(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window), lparam);
        return 0;
    case WM_NCLBUTTONUP: {
        // A release that reached the queue before the press was handled
        // ends the hold of an arrow or the track.
        bool held;
        {
            std::lock_guard<std::mutex> g(window_lock());
            held = g_drag.window == window && g_drag.bar >= 0 && g_drag.request >= 0;
        }
        // scroll_bar_mouse takes the lock itself, so the test and the call cannot share one lock
        // scope.
        if (held) scroll_bar_mouse(window, WM_LBUTTONUP, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
        return 0;
    }
    case WM_NCLBUTTONDBLCLK:
        if (wparam == HTCAPTION)
            send_message(window, WM_SYSCOMMAND, IsZoomed(window) || IsIconic(window) ? SC_RESTORE : SC_MAXIMIZE,
                         lparam);
        // Quick clicks on a scroll bar each count as a press.
        if (wparam == HTHSCROLL || wparam == HTVSCROLL) return DefWindowProcA(window, WM_NCLBUTTONDOWN, wparam, lparam);
        return 0;
    case WM_SYSKEYDOWN: {
        // Bit 29 tells whether Alt was down. F10 also arrives as WM_SYSKEYDOWN without Alt, so the
        // key alone is not enough to tell the cases apart.
        const bool alt = (lparam & (1 << 29)) != 0;
        HWND top = GetAncestor(window, GA_ROOT);
        if (!top) top = window;
        if (wparam == VK_F4 && alt) send_message(top, WM_SYSCOMMAND, SC_CLOSE, 0);
        // Alt+Space: the top-level window's system menu; Alt+minus: the MDI
        // child's; F10: the menu bar, or the system menu without one.
        if (wparam == VK_SPACE && alt) send_message(top, WM_SYSCOMMAND, SC_KEYMENU, ' ');
        if ((wparam == VK_OEM_MINUS || wparam == VK_SUBTRACT) && alt)
            if (HWND child = mdi_child_of(window)) send_message(child, WM_SYSCOMMAND, SC_KEYMENU, '-');
        if (wparam == VK_F10 && !alt) send_message(top, WM_SYSCOMMAND, SC_KEYMENU, 0);
        return 0;
    }
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSCROLLBAR:
        SetBkColor(reinterpret_cast<HDC>(wparam), GetSysColor(COLOR_BTNFACE));
        SetTextColor(reinterpret_cast<HDC>(wparam), GetSysColor(COLOR_WINDOWTEXT));
        // The returned brush paints the control's background and matches the text background set
        // above. It belongs to the system, so the receiver must not delete it.
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
        SetBkColor(reinterpret_cast<HDC>(wparam), GetSysColor(COLOR_WINDOW));
        SetTextColor(reinterpret_cast<HDC>(wparam), GetSysColor(COLOR_WINDOWTEXT));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
    case WM_QUERYENDSESSION: return TRUE;
    case WM_SETREDRAW: {
        std::lock_guard<std::mutex> g(window_lock());
        if (Window* w = find_window(window)) w->redraw_off = !wparam;
        return 0;
    }
    default: return 0;
    }
}

// Stores the fields named in the mask, clamps them and returns the resulting position. A change of
// range or page also decides whether the bar is shown, while setting just the position leaves
// visibility and arrows alone. An unknown bar, a null info or a missing window gives 0.
int SetScrollInfo(HWND window, int bar, LPCSCROLLINFO info, BOOL redraw) {
    if (!info || (bar != SB_HORZ && bar != SB_VERT)) return 0;
    bool changed_frame = false;
    int pos;
    {
        std::lock_guard<std::mutex> g(window_lock());
        Window* w = find_window(window);
        if (!w) return 0;
        ScrollBarState& s = w->bars[bar];
        if (info->fMask & SIF_RANGE) {
            s.min = info->nMin;
            s.max = info->nMax;
        }
        if (info->fMask & SIF_PAGE) s.page = info->nPage;
        if (info->fMask & SIF_POS) s.pos = info->nPos;
        // Clamped after all fields are in, so that the new position is judged by the new range and
        // page: 0 to 99 with page 10 and position 95 ends at 90.
        clamp_bar(s);
        if (info->fMask & (SIF_RANGE | SIF_PAGE)) {
            DWORD bit = bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL;
            bool scrollable = bar_is_scrollable(s);
            bool shown = (w->style & bit) != 0;
            if (scrollable) {
                // This also enables arrows that EnableScrollBar had disabled, whenever range or
                // page is set and there is something to scroll.
                s.disabled_arrows = ESB_ENABLE_BOTH;
                if (!shown) {
                    w->style |= bit;
                    changed_frame = true;
                }
            } else if (info->fMask & SIF_DISABLENOSCROLL) {
                // With SIF_DISABLENOSCROLL a bar that has nothing to scroll stays visible but
                // disabled. Without the flag it is hidden by the branch below.
                s.disabled_arrows = ESB_DISABLE_BOTH;
                if (!shown) {
                    w->style |= bit;
                    changed_frame = true;
                }
            } else if (shown) {
                w->style &= ~bit;
                changed_frame = true;
            }
        }
        pos = s.pos;
        if (redraw) mark_present(*w);
    }
    // Needed just when a style bit flipped, and done once the lock is free.
    if (changed_frame) frame_changed(window);
    return pos;
}

BOOL GetScrollInfo(HWND window, int bar, LPSCROLLINFO info) {
    if (!info || (bar != SB_HORZ && bar != SB_VERT)) return FALSE;
    std::lock_guard<std::mutex> g(window_lock());
    Window* w = find_window(window);
    if (!w) return FALSE;
    const ScrollBarState& s = w->bars[bar];
    // Fields outside the mask are left as the caller had them.
    if (info->fMask & SIF_RANGE) {
        info->nMin = s.min;
        info->nMax = s.max;
    }
    if (info->fMask & SIF_PAGE) info->nPage = s.page;
    if (info->fMask & SIF_POS) info->nPos = s.pos;
    // Outside a thumb drag there is no tracking position, so the ordinary one stands in.
    if (info->fMask & SIF_TRACKPOS) info->nTrackPos = s.tracking ? s.track_pos : s.pos;
    return TRUE;
}

int SetScrollPos(HWND window, int bar, int pos, BOOL redraw) {
    // Read before the change, because SetScrollInfo returns the new position and this function the
    // old one.
    int old = GetScrollPos(window, bar);
    SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, pos, 0};
    SetScrollInfo(window, bar, &si, redraw);
    return old;
}

int GetScrollPos(HWND window, int bar) {
    SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, 0, 0};
    // A failed query gives 0, which a caller cannot tell from a real position of 0.
    return GetScrollInfo(window, bar, &si) ? si.nPos : 0;
}

BOOL SetScrollRange(HWND window, int bar, int min, int max, BOOL redraw) {
    SCROLLINFO si{sizeof si, SIF_RANGE, min, max, 0, 0, 0};
    // Checked separately because the 0 that SetScrollInfo returns for a missing window can also be
    // a valid position.
    if (!IsWindow(window)) return FALSE;
    SetScrollInfo(window, bar, &si, redraw);
    return TRUE;
}

BOOL GetScrollRange(HWND window, int bar, LPINT min, LPINT max) {
    SCROLLINFO si{sizeof si, SIF_RANGE, 0, 0, 0, 0, 0};
    if (!GetScrollInfo(window, bar, &si)) return FALSE;
    // Either pointer may be null when the caller wants just one end.
    if (min) *min = si.nMin;
    if (max) *max = si.nMax;
    return TRUE;
}

BOOL ShowScrollBar(HWND window, int bar, BOOL show) {
    bool changed = false;
    {
        std::lock_guard<std::mutex> g(window_lock());
        Window* w = find_window(window);
        if (!w) return FALSE;
        DWORD bits = bar == SB_HORZ ? WS_HSCROLL : bar == SB_VERT ? WS_VSCROLL : bar == SB_BOTH ? (WS_HSCROLL | WS_VSCROLL) : 0;
        DWORD before = w->style;
        if (show) w->style |= bits;
        else w->style &= ~bits;
        // Comparing the styles avoids a frame change when the bars were already as asked. Range,
        // page and position are kept while a bar is hidden.
        changed = before != w->style;
    }
    if (changed) frame_changed(window);
    return TRUE;
}

BOOL EnableScrollBar(HWND window, UINT bar, UINT arrows) {
    // A scroll bar control keeps its own arrows' state.
    if (bar == SB_CTL) return SendMessageA(window, SBM_ENABLE_ARROWS, arrows, 0) != 0;
    std::lock_guard<std::mutex> g(window_lock());
    Window* w = find_window(window);
    if (!w) return FALSE;
    // SB_BOTH matches both tests and so sets the two bars alike.
    if (bar == SB_HORZ || bar == SB_BOTH) w->bars[SB_HORZ].disabled_arrows = arrows;
    if (bar == SB_VERT || bar == SB_BOTH) w->bars[SB_VERT].disabled_arrows = arrows;
    // A held arrow now disabled comes up (its repeat stops at the next tick).
    if (g_drag.window == window && g_drag.bar >= 0 && g_drag.request >= 0) update_held_part(*w, g_drag);
    mark_present(*w);
    return TRUE;
}

}  // extern "C"
