// Holding the mouse button on a scroll-bar arrow, on the track or on an
// up-down half repeats the step through the layer's timers; the end of
// scrolling comes at release; the held part is drawn pressed while the
// pointer is on it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "face_test_util.h"

using namespace ctltest;

namespace {

constexpr int kId = 5;

// Records what the parent hears and moves the bars the way a program does:
// a line is 1, a page is the bar's page.
LRESULT CALLBACK stepping_parent(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    switch (m) {
    case WM_NOTIFY: {
        auto* h = reinterpret_cast<NMHDR*>(lp);
        notes().push_back(ntf(static_cast<int>(h->idFrom), h->code));
        return 0;
    }
    case WM_VSCROLL:
    case WM_HSCROLL: {
        int code = LOWORD(wp);
        notes().push_back(m == WM_VSCROLL ? vs(code) : hs(code));
        HWND from = reinterpret_cast<HWND>(lp);
        char cls[32] = {};
        if (from) GetClassNameA(from, cls, sizeof cls);
        if (from && std::string(cls) != WC_SCROLLBARA) return 0;  // the up-down keeps its own position
        SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
        if (from) SendMessageA(from, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&si));
        else GetScrollInfo(w, m == WM_VSCROLL ? SB_VERT : SB_HORZ, &si);
        int page = static_cast<int>(si.nPage);
        switch (code) {
        case SB_LINEUP: si.nPos -= 1; break;
        case SB_LINEDOWN: si.nPos += 1; break;
        case SB_PAGEUP: si.nPos -= page; break;
        case SB_PAGEDOWN: si.nPos += page; break;
        default: return 0;
        }
        si.fMask = SIF_POS;
        if (from) SendMessageA(from, SBM_SETSCROLLINFO, TRUE, reinterpret_cast<LPARAM>(&si));
        else SetScrollInfo(w, m == WM_VSCROLL ? SB_VERT : SB_HORZ, &si, TRUE);
        return 0;
    }
    default: return DefWindowProcA(w, m, wp, lp);
    }
}

enum class Kind { WindowVert, WindowHorz, Control, UpDown };
enum Part { LineUp, LineDown, PageUp, PageDown, PageDownToMiddle };

struct Case {
    const char* name;
    Kind kind;
    Part part;
    int start;                // the position before the press
    int held_on, held_away, held_back;  // timer periods with the pointer on the part, away, back on it
    std::vector<std::string> expected;  // what the parent hears, from the press to the release
    int final_pos;
};

std::vector<std::string> times(int n, const std::string& s) { return std::vector<std::string>(static_cast<size_t>(n), s); }
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
std::vector<std::string> one(const std::string& s) { return {s}; }

// An up-down step: UDN_DELTAPOS then the new position.
std::vector<std::string> ud_steps(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out = out + std::vector<std::string>{ntf(kId, UDN_DELTAPOS), vs(SB_THUMBPOSITION)};
    return out;
}

struct Scene {
    HWND parent = nullptr, control = nullptr;
    HWND timer_window = nullptr;
    POINT press{}, away{};
    RECT part{};  // screen rectangle of an arrow or up-down half, for its picture
    int pos() const {
        if (!control) return GetScrollPos(parent, GetWindowLongA(parent, GWL_STYLE) & WS_VSCROLL ? SB_VERT : SB_HORZ);
        char cls[32] = {};
        GetClassNameA(control, cls, sizeof cls);
        if (std::string(cls) == WC_SCROLLBARA) return static_cast<int>(SendMessageA(control, SBM_GETPOS, 0, 0));
        return static_cast<int>(SendMessageA(control, UDM_GETPOS32, 0, 0));
    }
    std::vector<uint32_t> part_pixels() const { return screen_pixels(parent, part); }
};

HWND make_stepping_parent(DWORD bars) {
    WNDCLASSA wc{};
    if (!GetClassInfoA(nullptr, "RepeatTestParent", &wc)) {
        wc.lpfnWndProc = stepping_parent;
        wc.lpszClassName = "RepeatTestParent";
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1));
        RegisterClassA(&wc);
    }
    return CreateWindowExA(0, "RepeatTestParent", "parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE | bars, 10, 10, 400, 300,
                           nullptr, nullptr, nullptr, nullptr);
}

// The rows of the vertical window bar where the thumb is at `pos` (screen
// rows), found in the picture: the rows that change from the thumb at 0.
bool thumb_rows(Scene& sc, int pos, int* first, int* last) {
    RECT c;
    GetClientRect(sc.parent, &c);
    POINT o{c.right, 0};
    ClientToScreen(sc.parent, &o);
    int x = o.x + GetSystemMetrics(SM_CXVSCROLL) / 2;
    auto column = [&] { return screen_pixels(sc.parent, RECT{x, o.y, x + 1, o.y + c.bottom}); };
    SetScrollPos(sc.parent, SB_VERT, 0, TRUE);
    std::vector<uint32_t> at0 = column();
    SetScrollPos(sc.parent, SB_VERT, pos, TRUE);
    std::vector<uint32_t> there = column();
    *first = *last = -1;
    for (int y = c.bottom / 4; y < static_cast<int>(there.size()); ++y)
        if (there[y] != at0[y]) {
            if (*first < 0) *first = o.y + y;
            *last = o.y + y;
        }
    return *first >= 0;
}

Scene make_scene(const Case& k) {
    Scene sc;
    int s = GetSystemMetrics(SM_CXVSCROLL);
    switch (k.kind) {
    case Kind::WindowVert:
    case Kind::WindowHorz: {
        bool vert = k.kind == Kind::WindowVert;
        sc.parent = make_stepping_parent(vert ? WS_VSCROLL : WS_HSCROLL);
        sc.timer_window = sc.parent;
        SCROLLINFO si{sizeof si, SIF_ALL, 0, 99, 10, k.start, 0};
        SetScrollInfo(sc.parent, vert ? SB_VERT : SB_HORZ, &si, TRUE);
        RECT c;
        GetClientRect(sc.parent, &c);
        POINT o{0, 0};
        ClientToScreen(sc.parent, &o);
        sc.away = POINT{o.x + c.right / 2, o.y + c.bottom / 2};
        // The bar along the client area's right or bottom edge.
        int across = vert ? o.x + c.right + s / 2 : o.y + c.bottom + s / 2;
        int from = vert ? o.y : o.x, to = vert ? o.y + c.bottom : o.x + c.right;
        int along = 0;
        switch (k.part) {
        case LineUp: along = from + s / 2; break;
        case LineDown: along = to - s / 2; break;
        case PageUp: along = from + s + 2; break;
        case PageDown: along = to - s - 2; break;
        case PageDownToMiddle: break;
        }
        if (k.part == LineUp || k.part == LineDown) {
            int a0 = k.part == LineUp ? from : to - s;
            sc.part = vert ? RECT{across - s / 2, a0 + 2, across + s / 2 - 1, a0 + s - 2}
                           : RECT{a0 + 2, across - s / 2, a0 + s - 2, across + s / 2 - 1};
        }
        sc.press = vert ? POINT{across, along} : POINT{along, across};
        break;
    }
    case Kind::Control:
    case Kind::UpDown: {
        sc.parent = make_stepping_parent(0);
        bool bar = k.kind == Kind::Control;
        int w = 20, h = bar ? 200 : 40;
        sc.control = CreateWindowExA(0, bar ? WC_SCROLLBARA : UPDOWN_CLASSA, "", WS_CHILD | WS_VISIBLE | (bar ? SBS_VERT : 0),
                                     10, 10, w, h, sc.parent, reinterpret_cast<HMENU>(kId), nullptr, nullptr);
        sc.timer_window = sc.control;
        if (bar) {
            SCROLLINFO si{sizeof si, SIF_ALL, 0, 99, 10, k.start, 0};
            SendMessageA(sc.control, SBM_SETSCROLLINFO, TRUE, reinterpret_cast<LPARAM>(&si));
        } else {
            SendMessageA(sc.control, UDM_SETRANGE32, 0, 100);
            SendMessageA(sc.control, UDM_SETPOS32, 0, k.start);
        }
        POINT o{0, 0};
        ClientToScreen(sc.control, &o);
        int arrow = bar ? w : h / 2;
        int along = 0;
        switch (k.part) {
        case LineUp: along = arrow / 2; break;
        case LineDown: along = h - arrow / 2; break;
        case PageUp: along = arrow + 2; break;
        case PageDown: along = h - arrow - 2; break;
        case PageDownToMiddle: break;
        }
        if (k.part == LineUp || k.part == LineDown) {
            int a0 = k.part == LineUp ? 0 : h - arrow;
            sc.part = RECT{o.x, o.y + a0, o.x + w, o.y + a0 + arrow};
        }
        sc.press = POINT{o.x + w / 2, o.y + along};
        POINT po{0, 0};
        ClientToScreen(sc.parent, &po);
        sc.away = POINT{po.x + 250, po.y + 150};
        break;
    }
    }
    pump();
    return sc;
}

const Case kCases[] = {
    // Window bars: the first step at the press, one more per timer period.
    {"window down arrow, a click", Kind::WindowVert, LineDown, 0, 0, 0, 0,
     one(vs(SB_LINEDOWN)) + one(vs(SB_ENDSCROLL)), 1},
    {"window down arrow held", Kind::WindowVert, LineDown, 0, 3, 0, 0,
     times(4, vs(SB_LINEDOWN)) + one(vs(SB_ENDSCROLL)), 4},
    {"window up arrow held", Kind::WindowVert, LineUp, 50, 2, 0, 0, times(3, vs(SB_LINEUP)) + one(vs(SB_ENDSCROLL)), 47},
    {"window arrow left while held", Kind::WindowVert, LineDown, 0, 0, 3, 0,
     one(vs(SB_LINEDOWN)) + one(vs(SB_ENDSCROLL)), 1},
    {"window arrow left and found again", Kind::WindowVert, LineDown, 0, 1, 2, 2,
     times(4, vs(SB_LINEDOWN)) + one(vs(SB_ENDSCROLL)), 4},
    {"window right arrow held", Kind::WindowHorz, LineDown, 0, 2, 0, 0,
     times(3, hs(SB_LINEDOWN)) + one(hs(SB_ENDSCROLL)), 3},
    {"window left arrow held", Kind::WindowHorz, LineUp, 10, 1, 0, 0, times(2, hs(SB_LINEUP)) + one(hs(SB_ENDSCROLL)), 8},
    // The track pages until the thumb reaches the pointer, however long it is held.
    {"window track below the thumb", Kind::WindowVert, PageDown, 0, 12, 0, 0,
     times(9, vs(SB_PAGEDOWN)) + one(vs(SB_ENDSCROLL)), 90},
    {"window track above the thumb", Kind::WindowVert, PageUp, 90, 12, 0, 0,
     times(9, vs(SB_PAGEUP)) + one(vs(SB_ENDSCROLL)), 0},
    {"window track, pointer in the middle", Kind::WindowVert, PageDownToMiddle, 0, 8, 0, 0,
     times(5, vs(SB_PAGEDOWN)) + one(vs(SB_ENDSCROLL)), 50},
    {"window horizontal track", Kind::WindowHorz, PageDown, 0, 3, 0, 0,
     times(4, hs(SB_PAGEDOWN)) + one(hs(SB_ENDSCROLL)), 40},
    {"window track left while held", Kind::WindowHorz, PageDown, 0, 0, 3, 0,
     one(hs(SB_PAGEDOWN)) + one(hs(SB_ENDSCROLL)), 10},
    // The scroll bar control.
    {"control arrow, a click", Kind::Control, LineDown, 0, 0, 0, 0, one(vs(SB_LINEDOWN)) + one(vs(SB_ENDSCROLL)), 1},
    {"control arrow held", Kind::Control, LineDown, 0, 3, 0, 0, times(4, vs(SB_LINEDOWN)) + one(vs(SB_ENDSCROLL)), 4},
    {"control arrow left and found again", Kind::Control, LineUp, 20, 1, 2, 1,
     times(3, vs(SB_LINEUP)) + one(vs(SB_ENDSCROLL)), 17},
    {"control track below the thumb", Kind::Control, PageDown, 0, 12, 0, 0,
     times(9, vs(SB_PAGEDOWN)) + one(vs(SB_ENDSCROLL)), 90},
    {"control track left while held", Kind::Control, PageUp, 90, 0, 2, 0, one(vs(SB_PAGEUP)) + one(vs(SB_ENDSCROLL)), 80},
    // The up-down control: each step is UDN_DELTAPOS and SB_THUMBPOSITION;
    // SB_ENDSCROLL once, at release.
    {"up-down click", Kind::UpDown, LineUp, 50, 0, 0, 0, ud_steps(1) + one(vs(SB_ENDSCROLL)), 51},
    {"up-down up held", Kind::UpDown, LineUp, 50, 3, 0, 0, ud_steps(4) + one(vs(SB_ENDSCROLL)), 54},
    {"up-down down held", Kind::UpDown, LineDown, 50, 2, 0, 0, ud_steps(3) + one(vs(SB_ENDSCROLL)), 47},
    {"up-down held at the end of its range", Kind::UpDown, LineUp, 99, 3, 0, 0, ud_steps(4) + one(vs(SB_ENDSCROLL)), 100},
    {"up-down left and found again", Kind::UpDown, LineDown, 50, 1, 2, 1, ud_steps(3) + one(vs(SB_ENDSCROLL)), 47},
};

}  // namespace

TEST(ScrollRepeat, HeldPartsRepeatUntilReleased) {
    TimersOnlyInWaits timers;
    // The bars drawn by the toolkit when there is one, else by the layer.
    app_ready();
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.name);
        Scene sc = make_scene(k);
        ASSERT_TRUE(sc.parent);
        if (k.part == PageDownToMiddle) {
            // The pointer in the middle of where the thumb is at 50.
            int first = 0, last = 0;
            ASSERT_TRUE(thumb_rows(sc, 50, &first, &last));
            SetScrollPos(sc.parent, SB_VERT, k.start, TRUE);
            RECT c;
            GetClientRect(sc.parent, &c);
            POINT o{c.right, 0};
            ClientToScreen(sc.parent, &o);
            sc.press = POINT{o.x + GetSystemMetrics(SM_CXVSCROLL) / 2, (first + last) / 2};
        }
        // A click elsewhere first, so that the press is never a double click.
        QlInjectMouse(WM_LBUTTONDOWN, sc.away.x, sc.away.y, 0);
        QlInjectMouse(WM_LBUTTONUP, sc.away.x, sc.away.y, 0);
        pump();
        bool picture = !IsRectEmpty(&sc.part);
        std::vector<uint32_t> up = picture ? sc.part_pixels() : std::vector<uint32_t>{};
        notes().clear();
        QlInjectMouse(WM_LBUTTONDOWN, sc.press.x, sc.press.y, 0);
        pump();
        if (picture) {
            EXPECT_NE(sc.part_pixels(), up) << "the held part is drawn pressed";
        }
        EXPECT_TRUE(run_timer_periods(sc.timer_window, k.held_on));
        if (k.held_away) {
            QlInjectMouse(WM_MOUSEMOVE, sc.away.x, sc.away.y, 0);
            pump();
            if (picture) {
                EXPECT_EQ(sc.part_pixels(), up) << "away from the pointer it is drawn up";
            }
            EXPECT_TRUE(run_timer_periods(sc.timer_window, k.held_away));
        }
        if (k.held_back) {
            QlInjectMouse(WM_MOUSEMOVE, sc.press.x, sc.press.y, 0);
            pump();
            if (picture) {
                EXPECT_NE(sc.part_pixels(), up) << "back under the pointer it is pressed again";
            }
            EXPECT_TRUE(run_timer_periods(sc.timer_window, k.held_back));
        }
        QlInjectMouse(WM_LBUTTONUP, k.held_away && !k.held_back ? sc.away.x : sc.press.x,
                      k.held_away && !k.held_back ? sc.away.y : sc.press.y, 0);
        pump();
        EXPECT_EQ(notes(), k.expected);
        EXPECT_EQ(sc.pos(), k.final_pos);
        if (picture) {
            EXPECT_EQ(sc.part_pixels(), up) << "released, the part is drawn up";
        }
        // Released, nothing more comes: a timer of the test's own runs past
        // the repeat's first delay.
        notes().clear();
        SetTimer(sc.parent, 77, 60, nullptr);
        EXPECT_TRUE(run_timer_periods(sc.parent, 8));
        KillTimer(sc.parent, 77);
        EXPECT_EQ(notes(), std::vector<std::string>{});
        DestroyWindow(sc.parent);
        pump();
    }
}

// A held part of a window's track is drawn pressed while the pointer is on
// it, also when the program does not move the thumb (the step then repeats
// without end until the release).
TEST(ScrollRepeat, HeldTrackOfAWindowIsDrawnPressed) {
    TimersOnlyInWaits timers;
    app_ready();
    for (bool vert : {true, false}) {
        SCOPED_TRACE(vert ? "vertical" : "horizontal");
        HWND w = make_parent();  // records, never moves the bar
        SetWindowLongA(w, GWL_STYLE, GetWindowLongA(w, GWL_STYLE) | (vert ? WS_VSCROLL : WS_HSCROLL));
        SetWindowPos(w, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
        SCROLLINFO si{sizeof si, SIF_ALL, 0, 99, 10, 50, 0};
        SetScrollInfo(w, vert ? SB_VERT : SB_HORZ, &si, TRUE);
        Scene sc;
        sc.parent = w;
        RECT c;
        GetClientRect(w, &c);
        POINT o{0, 0};
        ClientToScreen(w, &o);
        int s = GetSystemMetrics(SM_CXVSCROLL);
        // The whole bar, arrows included.
        sc.part = vert ? RECT{o.x + c.right, o.y, o.x + c.right + s, o.y + c.bottom}
                       : RECT{o.x, o.y + c.bottom, o.x + c.right, o.y + c.bottom + s};
        POINT press = vert ? POINT{o.x + c.right + s / 2, o.y + c.bottom - s - 2}
                           : POINT{o.x + c.right - s - 2, o.y + c.bottom + s / 2};
        POINT away{o.x + c.right / 2, o.y + c.bottom / 2};
        pump();
        std::vector<uint32_t> up = sc.part_pixels();
        ASSERT_FALSE(up.empty());
        notes().clear();
        QlInjectMouse(WM_LBUTTONDOWN, press.x, press.y, 0);
        pump();
        std::vector<uint32_t> down = sc.part_pixels();
        EXPECT_NE(down, up) << "the track below the thumb is drawn pressed";
        EXPECT_TRUE(run_timer_periods(w, 2));
        EXPECT_EQ(sc.part_pixels(), down) << "still pressed while held";
        QlInjectMouse(WM_MOUSEMOVE, away.x, away.y, 0);
        pump();
        EXPECT_EQ(sc.part_pixels(), up) << "the pointer away, the track is drawn up";
        QlInjectMouse(WM_MOUSEMOVE, press.x, press.y, 0);
        pump();
        EXPECT_EQ(sc.part_pixels(), down) << "back on it, pressed again";
        QlInjectMouse(WM_LBUTTONUP, press.x, press.y, 0);
        pump();
        EXPECT_EQ(sc.part_pixels(), up) << "released";
        std::string step = vert ? vs(SB_PAGEDOWN) : hs(SB_PAGEDOWN);
        std::string end = vert ? vs(SB_ENDSCROLL) : hs(SB_ENDSCROLL);
        EXPECT_EQ(notes(), times(3, step) + one(end));
        DestroyWindow(w);
        pump();
    }
}
