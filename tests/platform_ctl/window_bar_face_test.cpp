// A window's own scroll bars are drawn in the toolkit's scroll-bar style,
// with the thumb where the window's hit-testing finds it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "face_test_util.h"

using namespace ctltest;

namespace {

// The vertical bar's pixel rows, one column down its middle, in screen rows
// from the client area's top.
struct Bar {
    HWND window;
    int screen_x = 0, screen_top = 0, length = 0;
    std::vector<uint32_t> column() const { return screen_pixels(window, RECT{screen_x, screen_top, screen_x + 1, screen_top + length}); }
};

Bar bar_of(HWND window) {
    RECT c;
    GetClientRect(window, &c);
    POINT o{c.right, 0};
    ClientToScreen(window, &o);
    return Bar{window, o.x + GetSystemMetrics(SM_CXVSCROLL) / 2, o.y, c.bottom};
}

void set_pos(HWND w, int pos) {
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    si.nMin = 0;
    si.nMax = 99;
    si.nPage = 10;
    si.nPos = pos;
    SetScrollInfo(w, SB_VERT, &si, TRUE);
}

}  // namespace

TEST(WindowBarFace, ThumbIsDrawnWhereItIsGrabbed) {
    if (!app_ready()) GTEST_SKIP() << "no display backend";
    HWND w = make_parent();
    SetWindowLongA(w, GWL_STYLE, GetWindowLongA(w, GWL_STYLE) | WS_VSCROLL);
    SetWindowPos(w, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    set_pos(w, 0);
    Bar bar = bar_of(w);
    ASSERT_GT(bar.length, 60);
    std::vector<uint32_t> top = bar.column();
    set_pos(w, 90);
    std::vector<uint32_t> bottom = bar.column();
    ASSERT_EQ(top.size(), bottom.size());
    ASSERT_NE(top, bottom) << "the thumb did not move";
    set_pos(w, 0);
    EXPECT_EQ(bar.column(), top) << "the same position draws the same bar";

    // Rows that change between the two ends in the upper half: the thumb at 0.
    int first = -1, last = -1;
    for (int y = 0; y < bar.length / 2; ++y)
        if (top[y] != bottom[y]) {
            if (first < 0) first = y;
            last = y;
        }
    ASSERT_GE(first, 0);
    struct Press {
        int row;
        int expected;
    };
    // A press on the thumb and its release report the thumb's position.
    const Press presses[] = {{first, SB_THUMBPOSITION}, {last, SB_THUMBPOSITION}, {last + 3, SB_PAGEDOWN}};
    for (const Press& p : presses) {
        SCOPED_TRACE("row " + std::to_string(p.row));
        set_pos(w, 0);
        pump();
        // A click in the client area first, so that two presses on the bar
        // never make a double click.
        QlInjectMouse(WM_LBUTTONDOWN, bar.screen_x - 100, bar.screen_top + 100, 0);
        QlInjectMouse(WM_LBUTTONUP, bar.screen_x - 100, bar.screen_top + 100, 0);
        pump();
        notes().clear();
        QlInjectMouse(WM_LBUTTONDOWN, bar.screen_x, bar.screen_top + p.row, 0);
        pump();
        QlInjectMouse(WM_LBUTTONUP, bar.screen_x, bar.screen_top + p.row, 0);
        pump();
        ASSERT_FALSE(notes().empty());
        EXPECT_EQ(notes().front(), vs(p.expected));
    }
    DestroyWindow(w);
    pump();
}

// Two quick presses on an arrow are two presses, not a press and a double
// click that does nothing.
TEST(WindowBarFace, QuickPressesOnAnArrowEachScroll) {
    HWND w = make_parent();
    SetWindowLongA(w, GWL_STYLE, GetWindowLongA(w, GWL_STYLE) | WS_VSCROLL);
    SetWindowPos(w, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    set_pos(w, 0);
    Bar bar = bar_of(w);
    int y = bar.screen_top + bar.length - 3;  // the lower arrow
    pump();
    notes().clear();
    for (int i = 0; i < 2; ++i) {
        QlInjectMouse(WM_LBUTTONDOWN, bar.screen_x, y, 0);
        pump();
        QlInjectMouse(WM_LBUTTONUP, bar.screen_x, y, 0);
        pump();
    }
    int lines = 0;
    for (const std::string& n : notes()) lines += n == vs(SB_LINEDOWN);
    EXPECT_EQ(lines, 2);
    DestroyWindow(w);
    pump();
}
