// Owned top-level windows: they stand above their owner in the Z order,
// whatever raises the owner, and hide while it is minimised, coming back
// when it is restored (as on Win32). Also the state changes the desktop
// makes itself (a window manager maximising or minimising a window).
#include "window_internal.h"

#include <algorithm>
#include <functional>

using namespace ql;

namespace {

// Whether `owner` is the window's owner, or its owner's, and so on (lock held).
bool owned_by(const Window& w, HWND owner) {
    const Window* cur = &w;
    for (int depth = 0; cur && cur->owner && depth < 64; ++depth) {
        if (cur->owner == owner) return true;
        cur = find_window(cur->owner);
    }
    return false;
}

// Shows or hides one owned window for its owner (lock not held).
void follow(HWND window, bool show) {
    send_message(window, WM_SHOWWINDOW, show ? TRUE : FALSE, show ? SW_PARENTOPENING : SW_PARENTCLOSING);
    set_window_pos(window, nullptr, 0, 0, 0, 0,
                   (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW) | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE,
                   false);
    const WindowBackend* b;
    {
        std::lock_guard<std::mutex> g(window_lock());
        b = window_backend();
    }
    if (b && b->top_level_changed && b->serves_thread()) b->top_level_changed(window);
}

}  // namespace

namespace ql {

void order_owned_above(std::vector<HWND>& list) {
    std::vector<HWND> out;
    out.reserve(list.size());
    std::vector<HWND> placed;
    // A window goes in after every window it owns (and theirs), so that
    // owned windows come first; otherwise the order stays.
    std::function<void(HWND, int)> place = [&](HWND h, int depth) {
        if (depth > 64 || std::find(placed.begin(), placed.end(), h) != placed.end()) return;
        placed.push_back(h);
        for (HWND o : list) {
            Window* ow = find_window(o);
            if (ow && ow->owner == h && o != h) place(o, depth + 1);
        }
        out.push_back(h);
    };
    for (HWND h : list) place(h, 0);
    list.swap(out);
}

void owned_follow_owner(HWND owner, bool minimized) {
    std::vector<HWND> owned;
    {
        std::lock_guard<std::mutex> g(window_lock());
        for (HWND h : all_top_levels()) {
            Window* w = find_window(h);
            if (!w || w->destroying || !owned_by(*w, owner)) continue;
            if (minimized && (w->style & WS_VISIBLE)) {
                w->hidden_with_owner = true;
                owned.push_back(h);
            } else if (!minimized && w->hidden_with_owner) {
                w->hidden_with_owner = false;
                owned.push_back(h);
            }
        }
    }
    for (HWND h : owned)
        if (IsWindow(h)) follow(h, !minimized);
}

void state_from_desktop(HWND window, bool minimized, bool maximized) {
    bool was_minimized;
    {
        std::lock_guard<std::mutex> g(window_lock());
        Window* w = find_window(window);
        if (!w || w->parent || w->destroying) return;
        // An owned window comes and goes with its owner, whatever the
        // desktop does to it on its own.
        if (w->owner) return;
        if (w->minimized == minimized && w->maximized == maximized) return;
        was_minimized = w->minimized;
        if (!w->minimized && !w->maximized) w->restore_rect = w->rect;
        w->minimized = minimized;
        w->maximized = maximized && !minimized;
    }
    RECT c{};
    GetClientRect(window, &c);
    WPARAM kind = minimized ? SIZE_MINIMIZED : maximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
    send_message(window, WM_SIZE, kind, minimized ? 0 : MAKELPARAM(c.right, c.bottom));
    if (minimized != was_minimized) owned_follow_owner(window, minimized);
}

}  // namespace ql
