// Helpers of the window tests: a recording window procedure, named windows,
// and pumping the queue without waiting.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "qlwin.h"

namespace wintest {

struct Record {
    HWND window;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
};

// Everything the recording procedure saw, in order.
inline std::vector<Record>& log() {
    static std::vector<Record> l;
    return l;
}

inline std::map<HWND, std::string>& names() {
    static std::map<HWND, std::string> n;
    return n;
}

inline void name(HWND w, const std::string& n) { names()[w] = n; }

inline std::string name_of(HWND w) {
    auto it = names().find(w);
    return it == names().end() ? "?" : it->second;
}

// Per-window reactions: return true with a result to stop DefWindowProc.
using Hook = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)>;
inline std::vector<Hook>& hooks() {
    static std::vector<Hook> h;
    return h;
}

// Names windows as they are created (WM_NCCREATE carries the title).
inline void name_from_create(HWND w, UINT m, LPARAM l) {
    if (m != WM_NCCREATE) return;
    auto* cs = reinterpret_cast<CREATESTRUCTA*>(l);
    if (cs && cs->lpszName) name(w, cs->lpszName);
}

inline LRESULT CALLBACK record_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    name_from_create(w, m, lp);
    log().push_back(Record{w, m, wp, lp});
    for (auto& h : hooks()) {
        LRESULT r = 0;
        if (h && h(w, m, wp, lp, &r)) return r;
    }
    return DefWindowProcA(w, m, wp, lp);
}

inline LRESULT CALLBACK record_mdi_child_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    name_from_create(w, m, lp);
    log().push_back(Record{w, m, wp, lp});
    for (auto& h : hooks()) {
        LRESULT r = 0;
        if (h && h(w, m, wp, lp, &r)) return r;
    }
    return DefMDIChildProcA(w, m, wp, lp);
}

// Registers a recording class once per name.
inline void register_class(const char* cls, UINT style = 0, WNDPROC proc = record_proc, int extra = 0,
                           HBRUSH background = nullptr) {
    WNDCLASSA wc{};
    if (GetClassInfoA(nullptr, cls, &wc)) return;
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = extra;
    wc.lpszClassName = cls;
    wc.hbrBackground = background;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    RegisterClassA(&wc);
}

// What a top-level window shows, as the window table composes it: pixels
// 0x00RRGGBB, rows top-down (empty when the window cannot be captured).
struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF; }
};

inline Picture capture(HWND top) {
    Picture p;
    RECT r;
    GetWindowRect(top, &r);
    p.width = r.right - r.left;
    p.height = r.bottom - r.top;
    p.pixels.assign(static_cast<size_t>(p.width) * p.height, 0);
    if (!QlCaptureWindow(top, p.pixels.data(), p.width, p.height)) p = Picture{};
    return p;
}

// A COLORREF as a picture's pixel.
inline uint32_t pixel_of(COLORREF c) {
    return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}

// Runs every message that is there now (including WM_PAINT), never waits.
inline void pump() {
    MSG m;
    for (int guard = 0; guard < 10000 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++guard) {
        if (m.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(m.wParam));
            break;
        }
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

// The recorded messages of the given kinds, as "window:MESSAGE" strings.
inline std::string message_name(UINT m) {
    static const std::map<UINT, const char*> n = {
        {WM_CREATE, "CREATE"}, {WM_DESTROY, "DESTROY"}, {WM_MOVE, "MOVE"}, {WM_SIZE, "SIZE"},
        {WM_ACTIVATE, "ACTIVATE"}, {WM_SETFOCUS, "SETFOCUS"}, {WM_KILLFOCUS, "KILLFOCUS"},
        {WM_PAINT, "PAINT"}, {WM_CLOSE, "CLOSE"}, {WM_ERASEBKGND, "ERASEBKGND"}, {WM_SHOWWINDOW, "SHOWWINDOW"},
        {WM_SETCURSOR, "SETCURSOR"}, {WM_MOUSEACTIVATE, "MOUSEACTIVATE"}, {WM_CHILDACTIVATE, "CHILDACTIVATE"},
        {WM_GETMINMAXINFO, "GETMINMAXINFO"}, {WM_WINDOWPOSCHANGING, "WINDOWPOSCHANGING"},
        {WM_WINDOWPOSCHANGED, "WINDOWPOSCHANGED"}, {WM_NCCREATE, "NCCREATE"}, {WM_NCDESTROY, "NCDESTROY"},
        {WM_NCCALCSIZE, "NCCALCSIZE"}, {WM_NCHITTEST, "NCHITTEST"}, {WM_NCACTIVATE, "NCACTIVATE"},
        {WM_KEYDOWN, "KEYDOWN"}, {WM_KEYUP, "KEYUP"}, {WM_CHAR, "CHAR"}, {WM_SYSKEYDOWN, "SYSKEYDOWN"},
        {WM_SYSKEYUP, "SYSKEYUP"}, {WM_COMMAND, "COMMAND"}, {WM_SYSCOMMAND, "SYSCOMMAND"}, {WM_TIMER, "TIMER"},
        {WM_HSCROLL, "HSCROLL"}, {WM_VSCROLL, "VSCROLL"}, {WM_MOUSEMOVE, "MOUSEMOVE"},
        {WM_LBUTTONDOWN, "LBUTTONDOWN"}, {WM_LBUTTONUP, "LBUTTONUP"}, {WM_LBUTTONDBLCLK, "LBUTTONDBLCLK"},
        {WM_RBUTTONDOWN, "RBUTTONDOWN"}, {WM_MOUSEWHEEL, "MOUSEWHEEL"}, {WM_PARENTNOTIFY, "PARENTNOTIFY"},
        {WM_CAPTURECHANGED, "CAPTURECHANGED"}, {WM_MDIACTIVATE, "MDIACTIVATE"}, {WM_ENABLE, "ENABLE"},
        {WM_USER, "USER"}, {WM_USER + 1, "USER+1"}, {WM_USER + 2, "USER+2"}, {WM_NCLBUTTONDOWN, "NCLBUTTONDOWN"},
        {WM_SETTEXT, "SETTEXT"}, {WM_STYLECHANGED, "STYLECHANGED"}};
    auto it = n.find(m);
    return it == n.end() ? std::to_string(m) : it->second;
}

inline std::vector<std::string> trace(const std::vector<UINT>& kinds) {
    std::vector<std::string> out;
    for (const Record& r : log()) {
        bool want = kinds.empty();
        for (UINT k : kinds) want = want || k == r.message;
        if (want) out.push_back(name_of(r.window) + ":" + message_name(r.message));
    }
    return out;
}

// Resets the log and the hooks, destroying the windows a test left.
struct Scope {
    std::vector<HWND> tops;
    Scope() {
        log().clear();
        hooks().clear();
    }
    ~Scope() {
        hooks().clear();
        for (HWND w : tops)
            if (IsWindow(w)) DestroyWindow(w);
        pump();
        log().clear();
        names().clear();
    }
};

}  // namespace wintest
