// A control on a visible parent, painted, with the name of the Qt widget
// that draws it and its pixels as the window shows them.
#pragma once

#include <string>
#include <vector>

#include "../platform/ctl_test_util.h"
#include "qlwin.h"

namespace ctltest {

// The pixels (0xRRGGBB, row by row) of a screen rectangle as the top-level
// window of `w` shows them; points outside that window read 0xFF000000.
inline std::vector<uint32_t> screen_pixels(HWND w, RECT r) {
    pump();
    QlFlushWindows();
    HWND top = (GetWindowLongA(w, GWL_STYLE) & WS_CHILD) ? GetAncestor(w, GA_ROOT) : w;
    RECT tr;
    GetWindowRect(top, &tr);
    int tw = tr.right - tr.left, th = tr.bottom - tr.top;
    std::vector<uint32_t> all(static_cast<size_t>(tw > 0 ? tw : 0) * (th > 0 ? th : 0)), out;
    if (tw <= 0 || th <= 0 || !QlCaptureWindow(top, all.data(), tw, th)) return out;
    for (int y = r.top - tr.top; y < r.bottom - tr.top; ++y)
        for (int x = r.left - tr.left; x < r.right - tr.left; ++x)
            out.push_back(x >= 0 && y >= 0 && x < tw && y < th ? all[static_cast<size_t>(y) * tw + x] & 0xFFFFFF : 0xFF000000u);
    return out;
}

// A window's client area in screen coordinates.
inline RECT client_on_screen(HWND w) {
    RECT c{};
    GetClientRect(w, &c);
    POINT o{0, 0};
    ClientToScreen(w, &o);
    return RECT{o.x, o.y, o.x + c.right, o.y + c.bottom};
}

// Within its scope only run_timer_periods dispatches timers (see
// pump_skips_timers).
struct TimersOnlyInWaits {
    TimersOnlyInWaits() { pump_skips_timers() = true; }
    ~TimersOnlyInWaits() { pump_skips_timers() = false; }
};

// Dispatches everything until the timers of `w` have fired `periods` times.
// It waits for the timers, never for a fixed time; a thread timer of the
// test stops the wait if they never come.
inline bool run_timer_periods(HWND w, int periods) {
    static bool gave_up;
    gave_up = false;
    UINT_PTR guard = SetTimer(nullptr, 0, 20000, [](HWND, UINT, UINT_PTR, DWORD) { gave_up = true; });
    int fired = 0;
    MSG m;
    while (fired < periods && !gave_up && GetMessageA(&m, nullptr, 0, 0)) {
        if (m.message == WM_TIMER && m.hwnd == w && m.hwnd) ++fired;
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    KillTimer(nullptr, guard);
    pump();
    return fired == periods;
}

// A visible parent with one control, painted.
struct OneControl {
    HWND parent = nullptr;
    HWND control = nullptr;
    OneControl(const char* cls, DWORD style, const char* text, int w = 120, int h = 24) {
        parent = make_parent();
        control = CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, 10, 10, w, h, parent,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(300)), nullptr, nullptr);
        paint();
    }
    ~OneControl() {
        DestroyWindow(parent);
        pump();
    }
    void paint() {
        pump();
        UpdateWindow(parent);
        UpdateWindow(control);
        pump();
    }
    std::string face() const {
        char name[64];
        return QlControlFaceClass(control, name, sizeof name) > 0 ? std::string(name) : std::string();
    }
    // The control's pixels as the window shows them.
    std::vector<uint32_t> pixels() {
        paint();
        RECT cr;
        GetWindowRect(control, &cr);
        return screen_pixels(control, cr);
    }
};

}  // namespace ctltest
