// Window rectangles, positions, Z order, showing and hiding; rectangle
// helpers and system metrics.
#include "window_internal.h"

#include <algorithm>

using namespace ql;

namespace ql {

// The one path behind SetWindowPos, MoveWindow, ShowWindow and the menu change. It fills in a
// WINDOWPOS under the lock, lets the window edit it, applies it under the lock again and then
// reports the result. The lock is a plain std::mutex, so it is released around each send_message:
// a handler that called back into this file would otherwise deadlock. from_backend marks a change
// the backend itself reported, which is not echoed back to it.
BOOL set_window_pos(HWND window, HWND after, int x, int y, int cx, int cy, UINT flags, bool from_backend) {
    WINDOWPOS wp{window, after, x, y, cx, cy, flags};
    {
        std::lock_guard<std::mutex> g(window_lock());
        Window* w = find_window(window);
        if (!w) {
            SetLastError(1400);
            return FALSE;
        }
        // The caller's coordinates are ignored under these flags, so the present ones are put in
        // their place. A window at {10, 20, 110, 70} with both flags gives x 10, y 20, cx 100, cy
        // 50, and the handler and the assignment below see a complete rectangle.
        if (flags & SWP_NOMOVE) {
            wp.x = w->rect.left;
            wp.y = w->rect.top;
        }
        if (flags & SWP_NOSIZE) {
            wp.cx = w->rect.right - w->rect.left;
            wp.cy = w->rect.bottom - w->rect.top;
        }
    }
    // The handler gets wp itself, so a position or size it changes there is the one applied below.
    if (!(flags & SWP_NOSENDCHANGING)) send_message(window, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
    const WindowBackend* backend = nullptr;
    bool top_level = false;
    {
        std::lock_guard<std::mutex> g(window_lock());
        // Looked up afresh, because the handler may have destroyed the window and the earlier
        // pointer would then dangle.
        Window* w = find_window(window);
        if (!w) return FALSE;
        // A negative size, as from a placement whose right lies left of its left, becomes zero, so
        // the stored rectangle is never inverted.
        if (wp.cx < 0) wp.cx = 0;
        if (wp.cy < 0) wp.cy = 0;
        // Both old rectangles are taken before w->rect is overwritten; the moved, sized and redraw
        // decisions below compare against them.
        RECT old = w->rect;
        RECT old_client = client_rect_in_window(*w);
        // Where it showed changes on screen (lock held throughout).
        if (Window* p = w->parent ? find_window(w->parent) : nullptr)
            if (is_visible_chain(*w)) mark_client_damage(*p, old);
        w->rect = RECT{wp.x, wp.y, wp.x + wp.cx, wp.y + wp.cy};
        bool moved = old.left != w->rect.left || old.top != w->rect.top;
        bool sized = (old.right - old.left) != wp.cx || (old.bottom - old.top) != wp.cy;
        if (!(flags & SWP_NOZORDER)) {
            // The front of a list is the top of the Z order. Children are reordered directly in
            // the parent's list, while top-level windows are reordered in a copy that
            // set_top_levels writes back.
            std::vector<HWND>* list = nullptr;
            if (w->parent) {
                if (Window* p = find_window(w->parent)) list = &p->children;
            }
            std::vector<HWND> tops;
            if (!list) {
                tops = all_top_levels();
                list = &tops;
            }
            auto it = std::find(list->begin(), list->end(), window);
            if (it != list->end()) {
                // Taken out before the new place is sought, so the window stands in the list once
                // and the index of its neighbour is right. In [A, B, C], putting A after C gives
                // [B, C], then [B, C, A].
                list->erase(it);
                // Topmost and not-topmost are treated like plain top: the list has no separate
                // band for topmost windows.
                if (after == HWND_BOTTOM) list->push_back(window);
                else if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST || !after)
                    list->insert(list->begin(), window);
                else {
                    auto a = std::find(list->begin(), list->end(), after);
                    // An insert-after window that is not in this list puts the window at the
                    // front.
                    list->insert(a == list->end() ? list->begin() : a + 1, window);
                }
            }
            if (!w->parent) set_top_levels(tops);
        }
        // Hiding is applied after showing, so a call with both flags leaves the window hidden.
        if (flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
        if (flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
        RECT new_client = client_rect_in_window(*w);
        SIZE now{new_client.right - new_client.left, new_client.bottom - new_client.top};
        // Compared with the size last reported and not with old_client, so a client area changed
        // before this call, for instance by a new menu bar, still counts as a change.
        bool client_sized = now.cx != w->reported_client.cx || now.cy != w->reported_client.cy;
        w->reported_client = now;
        if (!client_sized) wp.flags |= 0x0800;  // client size unchanged
        // Set only when neither the window's corner nor the client area's offset inside the window
        // has changed.
        if (!moved && old_client.left == new_client.left && old_client.top == new_client.top) wp.flags |= 0x1000;
        UINT cls_style = w->cls->style;
        // A change of client width repaints everything only under CS_HREDRAW, a change of height
        // only under CS_VREDRAW. Going from 100x50 to 100x80 therefore needs CS_VREDRAW for a full
        // repaint.
        bool full = (cls_style & CS_HREDRAW && (old_client.right - old_client.left) != (new_client.right - new_client.left)) ||
                    (cls_style & CS_VREDRAW && (old_client.bottom - old_client.top) != (new_client.bottom - new_client.top));
        update_backing_tree(window);
        if (full && !(flags & SWP_NOREDRAW)) invalidate_locked(*w, nullptr, true, false);
        // And where it shows now; a top-level window merely moved looks the same.
        if (Window* p = w->parent ? find_window(w->parent) : nullptr) {
            // Together with the damage marked before the move this covers both places, so the
            // parent repaints what was uncovered as well as what is now covered.
            if (is_visible_chain(*w)) mark_client_damage(*p, w->rect);
        } else if (!moved || sized)
            mark_present(*w);
        // Copied out under the lock, because w must not be used once the messages below have run.
        top_level = !w->parent;
        backend = window_backend();
        (void)sized;
    }
    send_message(window, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
    // A child brought forward without SWP_NOACTIVATE is activated (MDI).
    if (!top_level && !(flags & SWP_NOACTIVATE)) send_message(window, WM_CHILDACTIVATE, 0, 0);
    // The backend is called without the lock, and only on a thread it serves.
    if (top_level && !from_backend && backend && backend->top_level_changed && backend->serves_thread())
        backend->top_level_changed(window);
    return TRUE;
}

// Null stands both for an unknown window and for one without a menu.
HMENU window_menu(HWND window) {
    std::lock_guard<std::mutex> g(window_lock());
    Window* w = find_window(window);
    return w ? w->menu : nullptr;
}

// Child windows are refused. A bar height of zero or less falls back to SM_CYMENU, and a null menu
// takes the height back to 0. The rectangle stays as it is; the call to set_window_pos is there so
// that the client area is worked out again and the window hears of it.
bool set_window_menu(HWND window, HMENU menu, int bar_height) {
    {
        std::lock_guard<std::mutex> g(window_lock());
        Window* w = find_window(window);
        if (!w || (w->style & WS_CHILD)) return false;
        w->menu = menu;
        w->menu_height = menu ? (bar_height > 0 ? bar_height : GetSystemMetrics(SM_CYMENU)) : 0;
    }
    return set_window_pos(window, nullptr, 0, 0, 0, 0,
                          SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED, false);
}

}  // namespace ql

extern "C" {

// The result starts at 0, 0, so right and bottom are the client width and height. An unknown
// window sets the last error and leaves rect untouched.
BOOL GetClientRect(HWND window, LPRECT rect) {
    if (!rect) return FALSE;
    std::lock_guard<std::mutex> g(window_lock());
    Window* w = find_window(window);
    if (!w) {
        SetLastError(1400);
        return FALSE;
    }
    // This rectangle is relative to the window's own corner, frame included, hence the
    // subtraction.
    RECT c = client_rect_in_window(*w);
    *rect = RECT{0, 0, c.right - c.left, c.bottom - c.top};
    return TRUE;
}

BOOL GetWindowRect(HWND window, LPRECT rect) {
    if (!rect) return FALSE;
    std::lock_guard<std::mutex> g(window_lock());
    Window* w = find_window(window);
    if (!w) {
        SetLastError(1400);
        return FALSE;
    }
    // A child's w->rect is relative to its parent's client area, so only its size is used here and
    // the corner is taken in screen coordinates.
    POINT o = window_origin_screen(*w);
    *rect = RECT{o.x, o.y, o.x + w->rect.right - w->rect.left, o.y + w->rect.bottom - w->rect.top};
    return TRUE;
}

BOOL SetWindowPos(HWND window, HWND insert_after, int x, int y, int width, int height, UINT flags) {
    return set_window_pos(window, insert_after, x, y, width, height, flags, false);
}

// Position and size both apply; without repaint, SWP_NOREDRAW suppresses the full invalidation
// that the class redraw styles would cause.
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
    return set_window_pos(window, nullptr, x, y, width, height,
                          SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : SWP_NOREDRAW), false);
}

// SWP_NOACTIVATE is left out, so a child also gets WM_CHILDACTIVATE. A top-level window is only
// raised, since set_window_pos does not change the active window.
BOOL BringWindowToTop(HWND window) {
    return set_window_pos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE, false);
}

// Subtracts the screen position of the client area's corner; ClientToScreen adds the same value,
// so the two undo each other.
BOOL ScreenToClient(HWND window, LPPOINT point) {
    if (!point) return FALSE;
    std::lock_guard<std::mutex> g(window_lock());
    Window* w = find_window(window);
    if (!w) return FALSE;
    POINT o = client_origin_screen(*w);
    point->x -= o.x;
    point->y -= o.y;
    return TRUE;
}

BOOL ClientToScreen(HWND window, LPPOINT point) {
    if (!point) return FALSE;
    std::lock_guard<std::mutex> g(window_lock());
    Window* w = find_window(window);
    if (!w) return FALSE;
    POINT o = client_origin_screen(*w);
    point->x += o.x;
    point->y += o.y;
    return TRUE;
}

// A null window stands for the screen, whose origin is 0, 0. With the client area of from at (100,
// 50) and that of to at (30, 20), the offset is (70, 30) and the point (5, 5) becomes (75, 35).
// The offset is returned packed, x in the low word, so 0 can mean no offset as well as an unknown
// window.
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
    std::lock_guard<std::mutex> g(window_lock());
    POINT a{0, 0}, b{0, 0};
    if (from) {
        Window* w = find_window(from);
        if (!w) return 0;
        a = client_origin_screen(*w);
    }
    if (to) {
        Window* w = find_window(to);
        if (!w) return 0;
        b = client_origin_screen(*w);
    }
    int dx = a.x - b.x, dy = a.y - b.y;
    for (UINT i = 0; points && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    return MAKELONG(dx, dy);
}

BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD ex_style) {
    if (!rect) return FALSE;
    // A throwaway Window that carries only the styles, so the frame is measured by the same
    // functions that are used for a window. With a border of 4 and a caption of 18, {0, 0, 100,
    // 50} grows to {-4, -22, 104, 54}, and a menu moves the top up by another 20.
    Window probe;
    probe.style = style;
    probe.ex_style = ex_style;
    int b = border_width(probe);
    int caption = caption_height(probe);
    rect->left -= b;
    rect->right += b;
    rect->top -= b + caption;
    rect->bottom += b;
    if (menu && !(style & WS_CHILD)) rect->top -= GetSystemMetrics(SM_CYMENU);
    return TRUE;
}

BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) { return AdjustWindowRectEx(rect, style, menu, 0); }

BOOL GetWindowPlacement(HWND window, WINDOWPLACEMENT* placement) {
    if (!placement) return FALSE;
    std::lock_guard<std::mutex> g(window_lock());
    Window* w = find_window(window);
    if (!w) return FALSE;
    placement->length = sizeof *placement;
    placement->flags = 0;
    // Minimized is tested before maximized, and visibility matters only when the window is
    // neither.
    placement->showCmd = w->minimized ? SW_SHOWMINIMIZED : w->maximized ? SW_SHOWMAXIMIZED
                                       : (w->style & WS_VISIBLE)        ? SW_SHOWNORMAL
                                                                        : SW_HIDE;
    placement->ptMinPosition = POINT{-1, -1};
    placement->ptMaxPosition = POINT{-1, -1};
    // While maximized or minimized, the normal place is the one saved by ShowWindow and not the
    // present rectangle.
    placement->rcNormalPosition = (w->maximized || w->minimized) ? w->restore_rect : w->rect;
    return TRUE;
}

// Moves the window to the normal rectangle, saves that as restore_rect, and shows it last: a
// restoring ShowWindow reads restore_rect, so it must be set by then.
BOOL SetWindowPlacement(HWND window, const WINDOWPLACEMENT* placement) {
    if (!placement) return FALSE;
    const RECT& r = placement->rcNormalPosition;
    if (!set_window_pos(window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                        SWP_NOZORDER | SWP_NOACTIVATE, false))
        return FALSE;
    {
        std::lock_guard<std::mutex> g(window_lock());
        if (Window* w = find_window(window)) w->restore_rect = r;
    }
    ShowWindow(window, static_cast<int>(placement->showCmd));
    return TRUE;
}

// The point is in the parent's client coordinates. Only direct children are tried, topmost first;
// hidden ones are passed over, disabled ones are not. A point outside the client area gives null,
// one over no child gives the parent.
HWND ChildWindowFromPoint(HWND parent, POINT point) {
    std::lock_guard<std::mutex> g(window_lock());
    Window* p = find_window(parent);
    if (!p) return nullptr;
    RECT c = client_rect_in_window(*p);
    if (point.x < 0 || point.y < 0 || point.x >= c.right - c.left || point.y >= c.bottom - c.top) return nullptr;
    for (HWND h : p->children) {
        Window* w = find_window(h);
        if (!w || !(w->style & WS_VISIBLE)) continue;
        if (point.x >= w->rect.left && point.x < w->rect.right && point.y >= w->rect.top && point.y < w->rect.bottom)
            return h;
    }
    return parent;
}

}  // extern "C"

namespace {

// The deepest visible, enabled window under a screen point, passing over
// the windows in `skip` (and what lies inside them).
HWND window_at_point(POINT point, const std::vector<HWND>& skip) {
    // skip holds the windows that WindowFromPoint has found transparent so far.
    auto skipped = [&](HWND h) { return std::find(skip.begin(), skip.end(), h) != skip.end(); };
    std::lock_guard<std::mutex> g(window_lock());
    // Front to back, so the first window containing the point hides those behind it. A disabled
    // top-level window is still found here; only disabled children are passed over.
    for (HWND h : all_top_levels()) {
        Window* w = find_window(h);
        if (!w || !(w->style & WS_VISIBLE) || skipped(h)) continue;
        if (point.x < w->rect.left || point.x >= w->rect.right || point.y < w->rect.top || point.y >= w->rect.bottom)
            continue;
        // Down through enabled visible children containing the point.
        Window* cur = w;
        // Each round turns the point into client coordinates of cur, the same coordinates its
        // children's rectangles use. A point on the frame of cur ends the descent, and cur itself
        // is the answer.
        for (;;) {
            POINT o = client_origin_screen(*cur);
            RECT c = client_rect_in_window(*cur);
            int lx = point.x - o.x, ly = point.y - o.y;
            if (lx < 0 || ly < 0 || lx >= c.right - c.left || ly >= c.bottom - c.top) break;
            Window* next = nullptr;
            for (HWND ch : cur->children) {
                Window* cw = find_window(ch);
                if (!cw || !(cw->style & WS_VISIBLE) || (cw->style & WS_DISABLED) || skipped(ch)) continue;
                if (lx >= cw->rect.left && lx < cw->rect.right && ly >= cw->rect.top && ly < cw->rect.bottom) {
                    next = cw;
                    break;
                }
            }
            if (!next) break;
            cur = next;
        }
        return cur->handle;
    }
    return nullptr;
}

}  // namespace

extern "C" {

// A window of this thread that answers HTTRANSPARENT (a static without
// SS_NOTIFY, a group box) lets the point through to the window beneath it:
// a sibling below it, else its parent.
HWND WindowFromPoint(POINT point) {
    // Each transparent window is added to skip and the search starts over, so the next round finds
    // what lies beneath it.
    std::vector<HWND> skip;
    for (;;) {
        HWND h = window_at_point(point, skip);
        if (!h) return nullptr;
        bool own;
        {
            std::lock_guard<std::mutex> g(window_lock());
            Window* w = find_window(h);
            own = w && w->thread == GetCurrentThreadId();
        }
        // Only windows of the calling thread are asked. The limit of 64 bounds the number of
        // rounds.
        if (!own || skip.size() >= 64) return h;
        if (send_message(h, WM_NCHITTEST, 0, QL_MAKELPARAM_POINT(point.x, point.y)) != HTTRANSPARENT) return h;
        skip.push_back(h);
    }
}

// Takes no lock of its own, because it is also called with the window lock held, as in
// set_window_menu and in the double-click test of QlInjectMouse.
int GetSystemMetrics(int index) {
    switch (index) {
    case SM_CXSCREEN:
    case SM_CYSCREEN:
    case SM_CXFULLSCREEN:
    case SM_CYFULLSCREEN:
    case SM_CXMAXIMIZED:
    case SM_CYMAXIMIZED:
    case SM_CXVIRTUALSCREEN:
    case SM_CYVIRTUALSCREEN: {
        // Used when there is no backend or it reports no screen size. Full-screen, maximized and
        // virtual sizes all equal the screen size.
        int w = 1920, h = 1080;
        const WindowBackend* b = window_backend();
        if (b && b->screen_size) b->screen_size(&w, &h);
        bool x = index == SM_CXSCREEN || index == SM_CXFULLSCREEN || index == SM_CXMAXIMIZED || index == SM_CXVIRTUALSCREEN;
        return x ? w : h;
    }
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB: return 16;
    case SM_CYCAPTION: return 18;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CYMENU: return 20;
    case SM_CXMIN: return 112;
    case SM_CYMIN: return 27;
    case SM_CXSIZE:
    case SM_CYSIZE: return 18;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 4;
    case SM_CXDRAG:
    case SM_CYDRAG: return 4;
    case SM_CMOUSEBUTTONS: return 3;
    case SM_MOUSEWHEELPRESENT: return 1;
    default: return 0;
    }
}

DWORD GetSysColor(int index) {
    // Indexed directly by the COLOR_ constants, so the order of the entries matters. The 25
    // entries cover 0 to 24; index 5, COLOR_WINDOW, is white.
    static const COLORREF colours[] = {
        RGB(200, 200, 200), RGB(58, 110, 165), RGB(10, 36, 106),  RGB(128, 128, 128), RGB(212, 208, 200),
        RGB(255, 255, 255), RGB(0, 0, 0),      RGB(0, 0, 0),      RGB(0, 0, 0),       RGB(255, 255, 255),
        RGB(212, 208, 200), RGB(212, 208, 200), RGB(128, 128, 128), RGB(10, 36, 106), RGB(255, 255, 255),
        RGB(212, 208, 200), RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),     RGB(212, 208, 200),
        RGB(255, 255, 255), RGB(64, 64, 64),    RGB(212, 208, 200), RGB(0, 0, 0),     RGB(255, 255, 225)};
    // The 0 for an index out of range cannot be told from black.
    if (index < 0 || index >= static_cast<int>(sizeof colours / sizeof colours[0])) return 0;
    return colours[index];
}

BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom) {
    if (!rect) return FALSE;
    *rect = RECT{left, top, right, bottom};
    return TRUE;
}

BOOL SetRectEmpty(LPRECT rect) { return SetRect(rect, 0, 0, 0, 0); }

BOOL CopyRect(LPRECT to, const RECT* from) {
    if (!to || !from) return FALSE;
    *to = *from;
    return TRUE;
}

// A null pointer counts as empty.
BOOL IsRectEmpty(const RECT* rect) { return !rect || rect_empty(*rect); }

BOOL EqualRect(const RECT* a, const RECT* b) {
    if (!a || !b) return FALSE;
    return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

// Left and top belong to the rectangle, right and bottom do not: {0, 0, 10, 10} holds (9, 9) but
// not (10, 10).
BOOL PtInRect(const RECT* rect, POINT p) {
    return rect && p.x >= rect->left && p.x < rect->right && p.y >= rect->top && p.y < rect->bottom;
}

BOOL OffsetRect(LPRECT rect, int dx, int dy) {
    if (!rect) return FALSE;
    rect->left += dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom += dy;
    return TRUE;
}

// Each side moves, so the width changes by twice dx. Negative values shrink, and nothing stops the
// rectangle from turning inside out.
BOOL InflateRect(LPRECT rect, int dx, int dy) {
    if (!rect) return FALSE;
    rect->left -= dx;
    rect->right += dx;
    rect->top -= dy;
    rect->bottom += dy;
    return TRUE;
}

BOOL IntersectRect(LPRECT out, const RECT* a, const RECT* b) {
    if (!out) return FALSE;
    // A missing input still leaves a defined, empty result, unlike UnionRect, which leaves out
    // untouched.
    if (!a || !b) {
        *out = RECT{0, 0, 0, 0};
        return FALSE;
    }
    *out = rect_intersect(*a, *b);
    return !rect_empty(*out);
}

BOOL UnionRect(LPRECT out, const RECT* a, const RECT* b) {
    if (!out || !a || !b) return FALSE;
    *out = rect_union(*a, *b);
    if (rect_empty(*out)) *out = RECT{0, 0, 0, 0};
    return !rect_empty(*out);
}

// With a {0, 0, 100, 50} and b {60, -10, 200, 80} the overlap is {60, 0, 100, 50}. It spans the
// full height and touches the right edge, so the result is {0, 0, 60, 50}. A hole in the middle or
// a cut corner leaves a unchanged.
BOOL SubtractRect(LPRECT out, const RECT* a, const RECT* b) {
    if (!out || !a || !b) return FALSE;
    *out = *a;
    RECT i = rect_intersect(*a, *b);
    if (!rect_empty(i)) {
        // Only a cut that leaves a rectangle shrinks it.
        if (i.top == a->top && i.bottom == a->bottom) {
            // When b covers a entirely, this branch sets left to a's right edge, and the check
            // below turns the zero width into an empty result.
            if (i.left == a->left) out->left = i.right;
            else if (i.right == a->right) out->right = i.left;
        } else if (i.left == a->left && i.right == a->right) {
            if (i.top == a->top) out->top = i.bottom;
            else if (i.bottom == a->bottom) out->bottom = i.top;
        }
    }
    if (rect_empty(*out)) {
        *out = RECT{0, 0, 0, 0};
        return FALSE;
    }
    return TRUE;
}

}  // extern "C"
