// The desktop window and what the desktop tells of itself: the work area of
// a screen (without panels) and the frame a window manager draws around a
// top-level window. The desktop window is a window of the table whose
// rectangle is the work area of the screen the program's windows are on; it
// is in no window list and owns nothing (a window created with it as parent
// is a top-level window without owner).
#include "window_internal.h"

#include <atomic>

using namespace ql;

namespace {

std::atomic<HWND> g_desktop{nullptr};

LRESULT CALLBACK desktop_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcA(window, message, wparam, lparam);
}

// The window whose screen counts: the root owner of the active window, else
// the first shown top-level window without an owner (the program's main
// window), else none (the primary screen).
HWND screen_owner() {
    HWND active = GetActiveWindow();
    if (active) return GetAncestor(active, GA_ROOTOWNER);
    std::lock_guard<std::mutex> g(window_lock());
    for (HWND h : all_top_levels()) {
        Window* w = find_window(h);
        if (w && !w->owner && (w->style & WS_VISIBLE) && !w->destroying) return h;
    }
    return nullptr;
}

}  // namespace

namespace ql {

HWND desktop_handle() { return g_desktop.load(); }

RECT work_area_near(HWND near_window) {
    const WindowBackend* b;
    {
        std::lock_guard<std::mutex> g(window_lock());
        b = window_backend();
    }
    RECT area{};
    if (b && b->work_area && b->serves_thread() && b->work_area(near_window, &area) && !rect_empty(area)) return area;
    return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

}  // namespace ql

extern "C" {

HWND GetDesktopWindow(void) {
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = desktop_proc;
        wc.lpszClassName = "#32769";
        RegisterClassA(&wc);
        // Message-only at creation, so that it joins no window list.
        HWND d = CreateWindowExA(0, "#32769", "", WS_POPUP | WS_CLIPCHILDREN, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 nullptr, nullptr);
        std::lock_guard<std::mutex> g(window_lock());
        if (Window* w = find_window(d)) w->style |= WS_VISIBLE;
        g_desktop.store(d);
    });
    HWND desktop = g_desktop.load();
    RECT area = work_area_near(screen_owner());
    std::lock_guard<std::mutex> g(window_lock());
    if (Window* w = find_window(desktop)) w->rect = area;
    return desktop;
}

BOOL QlGetDesktopFrameMargins(HWND window, RECT* margins) {
    if (!margins) return FALSE;
    *margins = RECT{0, 0, 0, 0};
    const WindowBackend* b;
    std::vector<HWND> tops;
    {
        std::lock_guard<std::mutex> g(window_lock());
        Window* w = find_window(window);
        if (!w) return FALSE;
        // Child windows are framed by the layer itself, borderless popups by nobody.
        if (w->parent || ((w->style & WS_POPUP) && (w->style & WS_CAPTION) != WS_CAPTION)) return TRUE;
        b = window_backend();
        tops = all_top_levels();
    }
    if (!b || !b->frame_margins || !b->serves_thread()) return TRUE;
    if (b->frame_margins(window, margins)) return TRUE;
    // Not shown yet: the desktop frames it as it frames the others.
    for (HWND h : tops)
        if (h != window && IsWindowVisible(h) && b->frame_margins(h, margins)) return TRUE;
    *margins = RECT{0, 0, 0, 0};
    return TRUE;
}

}  // extern "C"
