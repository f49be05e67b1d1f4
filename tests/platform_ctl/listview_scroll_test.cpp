// Scrolling of report-view list views: the first visible row moves with
// the window's own vertical scroll bar, the wheel, LVM_SCROLL,
// LVM_ENSUREVISIBLE and the keyboard; the bar shows only while the rows
// overflow; hit-testing and item rectangles follow the first visible row,
// and the row drawn at an item's rectangle is that item.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "face_test_util.h"

using namespace ctltest;

namespace {

const int kHeader = 19, kRowH = 17, kWidth = 160;
// Five whole rows under the header and a part of a sixth.
const int kHeight = kHeader + 5 * kRowH + 8;

// A report view with one column "Calque" 100 wide and `rows` items.
struct Rows : OneControl {
    explicit Rows(int rows, int height = kHeight) : OneControl(WC_LISTVIEWA, LVS_REPORT, "", kWidth, height) {
        LVCOLUMNA col{};
        col.mask = LVCF_TEXT | LVCF_WIDTH;
        col.cx = 100;
        col.pszText = const_cast<char*>("Calque");
        SendMessageA(control, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&col));
        add(rows);
        paint();
    }
    int count() { return static_cast<int>(SendMessageA(control, LVM_GETITEMCOUNT, 0, 0)); }
    void add(int n) {
        for (int k = 0; k < n; ++k) {
            std::string name = "calque " + std::to_string(count());
            LVITEMA it{};
            it.mask = LVIF_TEXT;
            it.iItem = count();
            it.pszText = name.data();
            SendMessageA(control, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it));
        }
    }
    int top() { return static_cast<int>(SendMessageA(control, LVM_GETTOPINDEX, 0, 0)); }
    void set_top(int t) { SendMessageA(control, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, t), 0); }
    SCROLLINFO bar() {
        SCROLLINFO si{};
        si.cbSize = sizeof si;
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        GetScrollInfo(control, SB_VERT, &si);
        return si;
    }
    bool has_bar() { return (GetWindowLongA(control, GWL_STYLE) & WS_VSCROLL) != 0; }
    int client_width() {
        RECT r{};
        GetClientRect(control, &r);
        return r.right;
    }
    void select(int i) {
        LVITEMA st{};
        st.state = LVIS_SELECTED | LVIS_FOCUSED;
        st.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageA(control, LVM_SETITEMSTATE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&st));
    }
    int next(UINT which) {
        return static_cast<int>(SendMessageA(control, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), which));
    }
    RECT item(int i) {
        RECT r{};
        r.left = LVIR_BOUNDS;
        SendMessageA(control, LVM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
        return r;
    }
    void click(POINT p) {
        SendMessageA(control, WM_LBUTTONDOWN, MK_LBUTTON, QL_MAKELPARAM_POINT(p.x, p.y));
        SendMessageA(control, WM_LBUTTONUP, 0, QL_MAKELPARAM_POINT(p.x, p.y));
    }
};

WPARAM wheel(int delta) { return MAKEWPARAM(0, static_cast<WORD>(static_cast<short>(delta))); }

uint32_t rgb(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

std::string str(RECT r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

}  // namespace

// Every way of scrolling, from a given first row (and focused row), gives
// the first row Win32 gives; the scroll bar's position is that row, its
// range the items, its page the whole rows that fit.
TEST(ListViewScroll, ActionsMoveTheTopRowAndTheBar) {
    app_ready();
    struct Case {
        const char* what;
        int start, focus;  // focus -1: no focused row
        UINT msg;
        WPARAM wp;
        LPARAM lp;
        int prior;             // wheel delta turned before, short of a row
        int top, focus_after;  // focus_after -1: not looked at
    } const cases[] = {
        {"line down", 0, -1, WM_VSCROLL, SB_LINEDOWN, 0, 0, 1, -1},
        {"line up at the top", 0, -1, WM_VSCROLL, SB_LINEUP, 0, 0, 0, -1},
        {"line up", 3, -1, WM_VSCROLL, SB_LINEUP, 0, 0, 2, -1},
        {"line down at the bottom", 15, -1, WM_VSCROLL, SB_LINEDOWN, 0, 0, 15, -1},
        {"page down", 0, -1, WM_VSCROLL, SB_PAGEDOWN, 0, 0, 5, -1},
        {"page down near the bottom", 13, -1, WM_VSCROLL, SB_PAGEDOWN, 0, 0, 15, -1},
        {"page up", 7, -1, WM_VSCROLL, SB_PAGEUP, 0, 0, 2, -1},
        {"page up near the top", 2, -1, WM_VSCROLL, SB_PAGEUP, 0, 0, 0, -1},
        {"thumb track", 0, -1, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 9), 0, 0, 9, -1},
        {"thumb position", 0, -1, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 12), 0, 0, 12, -1},
        {"thumb past the end", 0, -1, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 40), 0, 0, 15, -1},
        {"top", 8, -1, WM_VSCROLL, SB_TOP, 0, 0, 0, -1},
        {"bottom", 0, -1, WM_VSCROLL, SB_BOTTOM, 0, 0, 15, -1},
        {"end of scrolling", 4, -1, WM_VSCROLL, SB_ENDSCROLL, 0, 0, 4, -1},
        {"wheel down a notch", 0, -1, WM_MOUSEWHEEL, wheel(-120), 0, 0, 3, -1},
        {"wheel up a notch", 10, -1, WM_MOUSEWHEEL, wheel(120), 0, 0, 7, -1},
        {"wheel up past the top", 1, -1, WM_MOUSEWHEEL, wheel(120), 0, 0, 0, -1},
        {"wheel down past the end", 10, -1, WM_MOUSEWHEEL, wheel(-240), 0, 0, 15, -1},
        {"fine wheel short of a row", 0, -1, WM_MOUSEWHEEL, wheel(-20), 0, 0, 0, -1},
        {"fine wheel adding up", 0, -1, WM_MOUSEWHEEL, wheel(-20), 0, -20, 1, -1},
        {"fine wheel turning back", 5, -1, WM_MOUSEWHEEL, wheel(-50), 0, 30, 6, -1},
        {"LVM_SCROLL two rows down", 0, -1, LVM_SCROLL, 0, 2 * kRowH, 0, 2, -1},
        {"LVM_SCROLL a row up", 5, -1, LVM_SCROLL, 0, -kRowH, 0, 4, -1},
        {"LVM_SCROLL past half a row", 0, -1, LVM_SCROLL, 0, 9, 0, 1, -1},
        {"LVM_SCROLL short of half a row", 0, -1, LVM_SCROLL, 0, 8, 0, 0, -1},
        {"LVM_SCROLL up past half a row", 5, -1, LVM_SCROLL, 0, -9, 0, 4, -1},
        {"LVM_SCROLL past the end", 0, -1, LVM_SCROLL, 0, 1000, 0, 15, -1},
        {"LVM_SCROLL past the top", 3, -1, LVM_SCROLL, 0, -1000, 0, 0, -1},
        {"down inside the view", 0, 2, WM_KEYDOWN, VK_DOWN, 0, 0, 0, 3},
        {"down from the last whole row", 0, 4, WM_KEYDOWN, VK_DOWN, 0, 0, 1, 5},
        {"up from the first row", 6, 6, WM_KEYDOWN, VK_UP, 0, 0, 5, 5},
        {"down to a row scrolled away", 10, 2, WM_KEYDOWN, VK_DOWN, 0, 0, 3, 3},
        {"page down to the view's last row", 0, 1, WM_KEYDOWN, VK_NEXT, 0, 0, 0, 4},
        {"page down from the view's last row", 0, 4, WM_KEYDOWN, VK_NEXT, 0, 0, 4, 8},
        {"page down at the end", 15, 19, WM_KEYDOWN, VK_NEXT, 0, 0, 15, 19},
        {"page up to the view's first row", 10, 12, WM_KEYDOWN, VK_PRIOR, 0, 0, 10, 10},
        {"page up from the view's first row", 10, 10, WM_KEYDOWN, VK_PRIOR, 0, 0, 6, 6},
        {"end", 0, 0, WM_KEYDOWN, VK_END, 0, 0, 15, 19},
        {"home", 15, 19, WM_KEYDOWN, VK_HOME, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rows list(20);
        ASSERT_EQ(SendMessageA(list.control, LVM_GETCOUNTPERPAGE, 0, 0), 5);
        if (c.focus >= 0) list.select(c.focus);
        // What is left of an earlier turn adds up in the same direction
        // and is dropped when the wheel turns the other way.
        if (c.prior) SendMessageA(list.control, WM_MOUSEWHEEL, wheel(c.prior), 0);
        list.set_top(c.start);
        ASSERT_EQ(list.top(), c.start);
        SendMessageA(list.control, c.msg, c.wp, c.lp);
        EXPECT_EQ(list.top(), c.top);
        SCROLLINFO si = list.bar();
        EXPECT_EQ(si.nPos, c.top);
        EXPECT_EQ(si.nMin, 0);
        EXPECT_EQ(si.nMax, 19);
        EXPECT_EQ(si.nPage, 5u);
        if (c.focus_after >= 0) {
            EXPECT_EQ(list.next(LVNI_FOCUSED), c.focus_after);
            EXPECT_EQ(list.next(LVNI_SELECTED), c.focus_after);
        }
    }
}

// LVM_ENSUREVISIBLE scrolls the least that shows the row whole; with the
// partial flag a row already shown in part stays where it is.
TEST(ListViewScroll, EnsureVisibleScrollsTheLeastNeeded) {
    app_ready();
    struct Case {
        int height, start, index;
        BOOL partial;
        LRESULT ok;
        int top;
    } const cases[] = {
        {kHeight, 0, 12, FALSE, TRUE, 8},   // below: it becomes the last whole row
        {kHeight, 10, 3, FALSE, TRUE, 3},   // above: it becomes the first row
        {kHeight, 0, 2, FALSE, TRUE, 0},    // shown already
        {kHeight, 3, 7, FALSE, TRUE, 3},    // the last whole row
        {kHeight, 0, 5, TRUE, TRUE, 0},     // shown in part, which is enough
        {kHeight, 0, 5, FALSE, TRUE, 1},    // shown in part, wanted whole
        {kHeight, 0, 6, TRUE, TRUE, 2},     // not shown at all
        {kHeight, 0, 19, FALSE, TRUE, 15},  // the last row
        {kHeight, 15, 0, FALSE, TRUE, 0},
        {kHeight, 4, 20, FALSE, FALSE, 4},  // no such row
        {kHeight, 4, -1, FALSE, FALSE, 4},
        {kHeight - 8, 0, 5, TRUE, TRUE, 1},  // no part of row 5 shows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("from " + std::to_string(c.start) + " row " + std::to_string(c.index) +
                     (c.partial ? " partial" : "") + " height " + std::to_string(c.height));
        Rows list(20, c.height);
        list.set_top(c.start);
        EXPECT_EQ(SendMessageA(list.control, LVM_ENSUREVISIBLE, static_cast<WPARAM>(c.index), c.partial), c.ok);
        EXPECT_EQ(list.top(), c.top);
        EXPECT_EQ(list.bar().nPos, c.top);
        if (c.ok && !c.partial) {
            RECT r = list.item(c.index), cr;
            GetClientRect(list.control, &cr);
            EXPECT_GE(r.top, kHeader) << str(r);
            EXPECT_LE(r.bottom, cr.bottom) << str(r);
        }
    }
}

// The scroll bar shows while the rows do not all fit whole under the
// header and goes when they fit (the client area narrowing and widening
// with it); deleting rows and growing the window keep the first row valid.
TEST(ListViewScroll, BarFollowsTheRowCount) {
    app_ready();
    struct Step {
        const char* what;
        void (*act)(Rows&);
        int count;
        bool bar;
        int top;
    } const steps[] = {
        {"empty", [](Rows&) {}, 0, false, 0},
        {"five rows fit", [](Rows& l) { l.add(5); }, 5, false, 0},
        {"a sixth shows only in part", [](Rows& l) { l.add(1); }, 6, true, 0},
        {"twenty", [](Rows& l) { l.add(14); }, 20, true, 0},
        {"scrolled to the end", [](Rows& l) { SendMessageA(l.control, WM_VSCROLL, SB_BOTTOM, 0); }, 20, true, 15},
        {"ten rows deleted from the top",
         [](Rows& l) {
             for (int k = 0; k < 10; ++k) SendMessageA(l.control, LVM_DELETEITEM, 0, 0);
         },
         10, true, 5},
        {"the last rows deleted",
         [](Rows& l) {
             for (int k = 0; k < 4; ++k) SendMessageA(l.control, LVM_DELETEITEM, static_cast<WPARAM>(l.count() - 1), 0);
         },
         6, true, 1},
        {"down to five", [](Rows& l) { SendMessageA(l.control, LVM_DELETEITEM, 5, 0); }, 5, false, 0},
        {"refilled and scrolled",
         [](Rows& l) {
             l.add(15);
             SendMessageA(l.control, WM_VSCROLL, SB_BOTTOM, 0);
         },
         20, true, 15},
        {"all deleted", [](Rows& l) { SendMessageA(l.control, LVM_DELETEALLITEMS, 0, 0); }, 0, false, 0},
        {"refilled, the window grown a little",
         [](Rows& l) {
             l.add(20);
             SendMessageA(l.control, WM_VSCROLL, SB_BOTTOM, 0);
             SetWindowPos(l.control, nullptr, 0, 0, kWidth, kHeader + 12 * kRowH + 3, SWP_NOMOVE | SWP_NOZORDER);
         },
         20, true, 8},
        {"the window grown to hold every row",
         [](Rows& l) {
             SetWindowPos(l.control, nullptr, 0, 0, kWidth, kHeader + 20 * kRowH, SWP_NOMOVE | SWP_NOZORDER);
         },
         20, false, 0},
    };
    Rows list(0);
    int bar_width = GetSystemMetrics(SM_CXVSCROLL);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act(list);
        ASSERT_EQ(list.count(), s.count);
        EXPECT_EQ(list.has_bar(), s.bar);
        EXPECT_EQ(list.client_width(), s.bar ? kWidth - bar_width : kWidth);
        EXPECT_EQ(list.top(), s.top);
        SCROLLINFO si = list.bar();
        EXPECT_EQ(si.nPos, s.top);
        if (s.bar) {
            EXPECT_EQ(si.nMax, s.count - 1);
            EXPECT_EQ(si.nPage, static_cast<UINT>(SendMessageA(list.control, LVM_GETCOUNTPERPAGE, 0, 0)));
        }
        if (s.count > 0) {
            EXPECT_EQ(list.item(s.top).top, kHeader);
        }
    }
}

// After scrolling, LVM_HITTEST, a click and LVM_GETITEMRECT all count
// from the first visible row.
TEST(ListViewScroll, HitTestCountsFromTheTopRow) {
    app_ready();
    Rows list(20);
    list.set_top(6);
    struct Case {
        POINT p;
        int item;
        UINT flags;
    } const cases[] = {
        {{30, kHeader + 2}, 6, LVHT_ONITEMLABEL},
        {{30, kHeader + 2 * kRowH + 5}, 8, LVHT_ONITEMLABEL},
        {{90, kHeader + 5 * kRowH - 1}, 10, LVHT_ONITEMLABEL},
        {{30, 5}, -1, LVHT_NOWHERE},             // the header
        {{130, kHeader + 2}, -1, LVHT_NOWHERE},  // right of the only column
        {{-1, 40}, -1, LVHT_TOLEFT},
        {{30, -3}, -1, LVHT_ABOVE},
        {{30, kHeight + 4}, -1, LVHT_BELOW},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.p.x) + "," + std::to_string(c.p.y));
        LVHITTESTINFO h{};
        h.pt = c.p;
        EXPECT_EQ(SendMessageA(list.control, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&h)), c.item);
        EXPECT_EQ(h.iItem, c.item);
        EXPECT_EQ(h.flags, c.flags);
        if (c.item < 0) continue;
        RECT r = list.item(c.item);
        EXPECT_TRUE(PtInRect(&r, c.p)) << str(r);
        list.click(c.p);
        EXPECT_EQ(list.next(LVNI_SELECTED), c.item);
        EXPECT_EQ(list.top(), 6);
    }
    EXPECT_EQ(list.item(5).top, kHeader - kRowH);
    // A click on the row shown in part brings it whole into view.
    list.click(POINT{30, kHeight - 3});
    EXPECT_EQ(list.next(LVNI_SELECTED), 11);
    EXPECT_EQ(list.top(), 7);
    EXPECT_EQ(list.item(11).bottom, kHeader + 5 * kRowH);
    // No struct: no answer.
    EXPECT_EQ(SendMessageA(list.control, LVM_HITTEST, 0, 0), -1);
}

// The row LVM_GETITEMRECT gives after scrolling is the row drawn there:
// the selected row's highlight lies inside its rectangle, top line to
// bottom line, however the view was scrolled; a row scrolled out of view
// shows no highlight.
TEST(ListViewScroll, ScrolledRowIsDrawnAtItsItemRectangle) {
    if (!app_ready()) GTEST_SKIP() << "no display backend";
    struct Case {
        const char* what;
        UINT msg;
        WPARAM wp;
        LPARAM lp;
        int top;
    } const cases[] = {
        {"ensure visible", LVM_ENSUREVISIBLE, 12, FALSE, 8},
        {"scroll bar page", WM_VSCROLL, SB_PAGEDOWN, 0, 5},
        {"scroll bar bottom", WM_VSCROLL, SB_BOTTOM, 0, 15},
        {"wheel", WM_MOUSEWHEEL, wheel(-360), 0, 9},
        {"LVM_SCROLL", LVM_SCROLL, 0, 3 * kRowH, 3},
    };
    uint32_t highlight = rgb(GetSysColor(COLOR_HIGHLIGHT));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rows list(20);
        SetFocus(list.control);
        ASSERT_EQ(GetFocus(), list.control);
        list.select(12);
        std::vector<uint32_t> px = list.pixels();
        ASSERT_FALSE(px.empty());
        EXPECT_EQ(std::count(px.begin(), px.end(), highlight), 0) << "row 12 is out of view";
        SendMessageA(list.control, c.msg, c.wp, c.lp);
        ASSERT_EQ(list.top(), c.top);
        ASSERT_TRUE(list.has_bar());
        // The view's first and last whole rows, selected by a click where
        // LVM_GETITEMRECT puts them.
        for (int k : {c.top, c.top + 4}) {
            SCOPED_TRACE("row " + std::to_string(k));
            RECT r = list.item(k);
            EXPECT_EQ(r.top, kHeader + (k - c.top) * kRowH);
            list.click(POINT{30, (r.top + r.bottom) / 2});
            ASSERT_EQ(list.next(LVNI_SELECTED), k);
            ASSERT_EQ(list.top(), c.top);
            px = list.pixels();
            RECT wr;
            GetWindowRect(list.control, &wr);
            int w = wr.right - wr.left;
            ASSERT_EQ(px.size(), static_cast<size_t>(w) * (wr.bottom - wr.top));
            bool outside = false, top_line = false, bottom_line = false;
            for (int y = 0; y < wr.bottom - wr.top; ++y)
                for (int x = 0; x < w; ++x) {
                    if (px[static_cast<size_t>(y) * w + x] != highlight) continue;
                    POINT p{x, y};
                    outside = outside || !PtInRect(&r, p);
                    top_line = top_line || y == r.top;
                    bottom_line = bottom_line || y == r.bottom - 1;
                }
            EXPECT_FALSE(outside) << "highlight outside " << str(r);
            EXPECT_TRUE(top_line && bottom_line) << "the highlight does not fill " << str(r);
        }
    }
}

// The bar the layer draws scrolls the rows: its arrows by a row, its track
// by a page.
TEST(ListViewScroll, BarArrowsAndTrackScrollTheRows) {
    app_ready();
    Rows list(20);
    ASSERT_TRUE(list.has_bar());
    RECT wr;
    GetWindowRect(list.control, &wr);
    int s = GetSystemMetrics(SM_CXVSCROLL), x = wr.right - s / 2;
    struct Case {
        const char* what;
        int y;  // screen y
        int top;
    } const cases[] = {
        {"down arrow", wr.bottom - s / 2, 1},
        {"down arrow again", wr.bottom - s / 2, 2},
        {"up arrow", wr.top + s / 2, 1},
        {"track below the thumb", wr.bottom - s - 2, 6},
        {"track above the thumb", wr.top + s + 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(SendMessageA(list.control, WM_NCHITTEST, 0, QL_MAKELPARAM_POINT(x, c.y)), HTVSCROLL);
        SendMessageA(list.control, WM_NCLBUTTONDOWN, HTVSCROLL, QL_MAKELPARAM_POINT(x, c.y));
        EXPECT_EQ(list.top(), c.top);
        EXPECT_EQ(list.bar().nPos, c.top);
    }
}
