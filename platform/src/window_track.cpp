// TrackMouseEvent: a window asks to hear WM_MOUSELEAVE once the pointer
// leaves its client area (or, with TME_NONCLIENT, its whole rectangle); the
// request ends with that message, as on Win32. The UI thread's mouse input
// tells where the pointer is.
#include "window_internal.h"

using namespace ql;

namespace {

struct Tracking {
    HWND window = nullptr;  // asked for WM_MOUSELEAVE
    bool nonclient = false;
    HWND under = nullptr;  // where the pointer was last seen
    bool in_client = false;
};
Tracking g_track;  // guarded by the window lock

bool still_inside(const Tracking& t) {
    if (!t.under) return false;
    if (t.nonclient) return t.under == t.window;
    return t.under == t.window && t.in_client;
}

// Posts the leave when the pointer is no longer where the request watches (lock not held).
void check_leave() {
    HWND leave = nullptr;
    UINT message = WM_MOUSELEAVE;
    {
        std::lock_guard<std::mutex> g(window_lock());
        if (!g_track.window) return;
        if (!find_window(g_track.window)) {
            g_track.window = nullptr;
            return;
        }
        if (still_inside(g_track)) return;
        leave = g_track.window;
        message = g_track.nonclient ? WM_NCMOUSELEAVE : WM_MOUSELEAVE;
        g_track.window = nullptr;
    }
    PostMessageA(leave, message, 0, 0);
}

}  // namespace

namespace ql {

void pointer_over(HWND window, bool in_client) {
    {
        std::lock_guard<std::mutex> g(window_lock());
        g_track.under = window;
        g_track.in_client = in_client;
    }
    check_leave();
}

}  // namespace ql

extern "C" BOOL TrackMouseEvent(LPTRACKMOUSEEVENT track) {
    if (!track || track->cbSize != sizeof(TRACKMOUSEEVENT)) return FALSE;
    const DWORD flags = track->dwFlags;
    {
        std::lock_guard<std::mutex> g(window_lock());
        if (flags & TME_QUERY) {
            *track = TRACKMOUSEEVENT{sizeof(TRACKMOUSEEVENT), 0, nullptr, 0};
            if (g_track.window && find_window(g_track.window)) {
                track->dwFlags = TME_LEAVE | (g_track.nonclient ? TME_NONCLIENT : 0u);
                track->hwndTrack = g_track.window;
            }
            return TRUE;
        }
        if (!find_window(track->hwndTrack)) return FALSE;
        if (flags & TME_CANCEL) {
            if (g_track.window == track->hwndTrack && (flags & TME_LEAVE)) g_track.window = nullptr;
            return TRUE;
        }
        if (!(flags & TME_LEAVE)) return TRUE;
        g_track.window = track->hwndTrack;
        g_track.nonclient = (flags & TME_NONCLIENT) != 0;
    }
    // Not over the window now: the leave comes at once.
    check_leave();
    return TRUE;
}
