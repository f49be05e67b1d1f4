// Helpers of the control and dialog tests: a parent window that records the
// notifications its controls send, and the Qt application when there is one.
#pragma once

#include <string>
#include <vector>

#include "qlwin.h"
#include "testutil.h"

namespace ctltest {

inline bool app_ready() { return qltest::start_application("test_platform"); }

inline std::vector<std::string>& notes() {
    static std::vector<std::string> n;
    return n;
}

// "COMMAND:<id>:<code>", "NOTIFY:<id>:<code>", "HSCROLL:<code>", "VSCROLL:<code>", "DRAWITEM:<id>".
inline LRESULT CALLBACK recording_parent(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    switch (m) {
    case WM_COMMAND:
        notes().push_back("COMMAND:" + std::to_string(LOWORD(wp)) + ":" + std::to_string(HIWORD(wp)));
        return 0;
    case WM_NOTIFY: {
        auto* h = reinterpret_cast<NMHDR*>(lp);
        notes().push_back("NOTIFY:" + std::to_string(h->idFrom) + ":" + std::to_string(static_cast<int>(h->code)));
        return 0;
    }
    case WM_HSCROLL: notes().push_back("HSCROLL:" + std::to_string(LOWORD(wp))); return 0;
    case WM_VSCROLL: notes().push_back("VSCROLL:" + std::to_string(LOWORD(wp))); return 0;
    case WM_DRAWITEM: notes().push_back("DRAWITEM:" + std::to_string(wp)); return TRUE;
    default: return DefWindowProcA(w, m, wp, lp);
    }
}

inline HWND make_parent() {
    WNDCLASSA wc{};
    if (!GetClassInfoA(nullptr, "CtlTestParent", &wc)) {
        wc.lpfnWndProc = recording_parent;
        wc.lpszClassName = "CtlTestParent";
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1));
        RegisterClassA(&wc);
    }
    return CreateWindowExA(0, "CtlTestParent", "parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 400, 300, nullptr,
                           nullptr, nullptr, nullptr);
}

inline std::string cmd(int id, int code) { return "COMMAND:" + std::to_string(id) + ":" + std::to_string(code); }
inline std::string ntf(int id, UINT code) { return "NOTIFY:" + std::to_string(id) + ":" + std::to_string(static_cast<int>(code)); }
inline std::string hs(int code) { return "HSCROLL:" + std::to_string(code); }
inline std::string vs(int code) { return "VSCROLL:" + std::to_string(code); }

// While set, pump() leaves timers alone: only a test's own waits for them
// dispatch them, so counts of timed steps do not depend on the machine's
// speed.
inline bool& pump_skips_timers() {
    static bool skip = false;
    return skip;
}

inline bool peek_for_pump(MSG* m) {
    if (!pump_skips_timers()) return PeekMessageA(m, nullptr, 0, 0, PM_REMOVE) != 0;
    return PeekMessageA(m, nullptr, 0, WM_TIMER - 1, PM_REMOVE) ||
           PeekMessageA(m, nullptr, WM_TIMER + 1, 0xFFFFFFFFu, PM_REMOVE);
}

// Runs everything queued (painting included), never waits.
inline void pump() {
    MSG m;
    for (int guard = 0; guard < 10000 && peek_for_pump(&m); ++guard) {
        if (m.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(m.wParam));
            break;
        }
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

}  // namespace ctltest
