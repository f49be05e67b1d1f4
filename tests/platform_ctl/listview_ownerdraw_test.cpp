// Owner-drawn report list views (LVS_OWNERDRAWFIXED): the control asks its
// parent for the row height with WM_MEASUREITEM and has the parent draw
// each visible row with WM_DRAWITEM; hit-testing, item rectangles, the
// keys and scrolling count rows of the measured height.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "face_test_util.h"

using namespace ctltest;

namespace {

const int kId = 301, kWidth = 200, kLeave = -1;

// What the parent saw, and how it answers.
struct ParentLog {
    std::vector<MEASUREITEMSTRUCT> measures;
    std::vector<DRAWITEMSTRUCT> draws;
    int answer = 80;  // the row height it gives, kLeave keeps the preset
};

ParentLog& parent_log() {
    static ParentLog log;
    return log;
}

// The colour the parent paints row `i` with.
COLORREF row_colour(UINT i) { return RGB(200, 20 + 30 * (i % 7), 60 + 20 * (i / 7 % 5)); }

uint32_t rgb(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

LRESULT CALLBACK owner_parent(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    switch (m) {
    case WM_MEASUREITEM: {
        auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
        parent_log().measures.push_back(*mi);
        if (parent_log().answer != kLeave) mi->itemHeight = static_cast<UINT>(parent_log().answer);
        return TRUE;
    }
    case WM_DRAWITEM: {
        auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
        parent_log().draws.push_back(*di);
        HBRUSH b = CreateSolidBrush(row_colour(di->itemID));
        FillRect(di->hDC, &di->rcItem, b);
        DeleteObject(b);
        return TRUE;
    }
    default: return DefWindowProcA(w, m, wp, lp);
    }
}

// A visible parent that draws the rows of its owner-drawn report view:
// one column as wide as the list, `rows` items with lParam 1000 + index.
struct OwnerList {
    HWND parent = nullptr, control = nullptr;
    OwnerList(int rows, int height, DWORD style = LVS_NOCOLUMNHEADER | LVS_OWNERDRAWFIXED, int answer = 80) {
        parent_log() = ParentLog{};
        parent_log().answer = answer;
        WNDCLASSA wc{};
        if (!GetClassInfoA(nullptr, "LvOwnerParent", &wc)) {
            wc.lpfnWndProc = owner_parent;
            wc.lpszClassName = "LvOwnerParent";
            wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1));
            RegisterClassA(&wc);
        }
        parent = CreateWindowExA(0, "LvOwnerParent", "parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 400, 400,
                                 nullptr, nullptr, nullptr, nullptr);
        control = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL | style, 10, 10,
                                  kWidth, height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kId)), nullptr,
                                  nullptr);
        LVCOLUMNA col{};
        col.mask = LVCF_TEXT | LVCF_WIDTH;
        col.cx = 50;
        col.pszText = const_cast<char*>("Calque");
        SendMessageA(control, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&col));
        for (int k = 0; k < rows; ++k) {
            std::string name = "calque " + std::to_string(k);
            LVITEMA it{};
            it.mask = LVIF_TEXT | LVIF_PARAM;
            it.iItem = k;
            it.pszText = name.data();
            it.lParam = 1000 + k;
            SendMessageA(control, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it));
        }
        // After the items: the width left by the scroll bar, if it shows.
        SendMessageA(control, LVM_SETCOLUMNWIDTH, 0, LVSCW_AUTOSIZE_USEHEADER);
        pump();
    }
    ~OwnerList() {
        DestroyWindow(parent);
        pump();
    }
    RECT client() {
        RECT r{};
        GetClientRect(control, &r);
        return r;
    }
    RECT item(int i) {
        RECT r{};
        r.left = LVIR_BOUNDS;
        SendMessageA(control, LVM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
        return r;
    }
    int top() { return static_cast<int>(SendMessageA(control, LVM_GETTOPINDEX, 0, 0)); }
    int selected() { return static_cast<int>(SendMessageA(control, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED)); }
    void select(int i) {
        LVITEMA st{};
        st.state = LVIS_SELECTED | LVIS_FOCUSED;
        st.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageA(control, LVM_SETITEMSTATE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&st));
    }
    void click(int x, int y) {
        SendMessageA(control, WM_LBUTTONDOWN, MK_LBUTTON, QL_MAKELPARAM_POINT(x, y));
        SendMessageA(control, WM_LBUTTONUP, 0, QL_MAKELPARAM_POINT(x, y));
    }
    // The rows the parent is asked to draw in one whole repaint.
    std::vector<DRAWITEMSTRUCT> repaint() {
        pump();
        parent_log().draws.clear();
        InvalidateRect(control, nullptr, TRUE);
        UpdateWindow(control);
        return parent_log().draws;
    }
    // The client area's pixels as the window shows them (0xRRGGBB, row by row).
    std::vector<uint32_t> pixels() {
        pump();
        UpdateWindow(parent);
        UpdateWindow(control);
        return screen_pixels(control, client_on_screen(control));
    }
};

std::string str(const RECT& r) {
    return std::string("{") + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + "}";
}

}  // namespace

// The parent is asked once at creation, preset to the font's height; its
// answer (larger, smaller, kept, or a useless 0) is the rows' height for
// item rectangles, hit-testing and the page. Other views never ask.
TEST(ListViewOwnerDraw, MeasuredHeightIsTheRowHeight) {
    app_ready();
    struct Case {
        const char* what;
        DWORD style;
        int answer;
        int asks;
        int height;  // 0: the preset
    } const cases[] = {
        {"80 pixels", LVS_NOCOLUMNHEADER | LVS_OWNERDRAWFIXED, 80, 1, 80},
        {"smaller than the font", LVS_NOCOLUMNHEADER | LVS_OWNERDRAWFIXED, 6, 1, 6},
        {"preset kept", LVS_NOCOLUMNHEADER | LVS_OWNERDRAWFIXED, kLeave, 1, 0},
        {"zero is one pixel", LVS_NOCOLUMNHEADER | LVS_OWNERDRAWFIXED, 0, 1, 1},
        {"not owner-drawn", LVS_NOCOLUMNHEADER, 80, 0, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OwnerList list(40, 200, c.style, c.answer);
        const auto& asked = parent_log().measures;
        ASSERT_EQ(static_cast<int>(asked.size()), c.asks);
        int h = c.height;
        if (c.asks) {
            EXPECT_EQ(asked[0].CtlType, static_cast<UINT>(ODT_LISTVIEW));
            EXPECT_EQ(asked[0].CtlID, static_cast<UINT>(kId));
            EXPECT_GT(asked[0].itemHeight, 8u);
            EXPECT_LT(asked[0].itemHeight, 40u);
            if (!h) h = static_cast<int>(asked[0].itemHeight);
        }
        RECT cr = list.client();
        for (int i : {0, 1, 5}) {
            RECT r = list.item(i);
            EXPECT_EQ(r.top, i * h) << "row " << i;
            EXPECT_EQ(r.bottom, (i + 1) * h) << "row " << i;
            EXPECT_EQ(r.right, cr.right) << "one column as wide as the list";
        }
        EXPECT_EQ(SendMessageA(list.control, LVM_GETCOUNTPERPAGE, 0, 0), std::max(1, static_cast<int>(cr.bottom) / h));
        LVHITTESTINFO hi{};
        hi.pt = POINT{cr.right - 2, h + h / 2};
        EXPECT_EQ(SendMessageA(list.control, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hi)), 1);
    }
}

// A new font asks again, preset to that font's height.
TEST(ListViewOwnerDraw, NewFontAsksAgain) {
    app_ready();
    OwnerList list(5, 200, LVS_NOCOLUMNHEADER | LVS_OWNERDRAWFIXED, kLeave);
    ASSERT_EQ(parent_log().measures.size(), 1u);
    UINT small = parent_log().measures[0].itemHeight;
    HFONT big = CreateFontA(40, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Sans");
    ASSERT_NE(big, nullptr);
    SendMessageA(list.control, WM_SETFONT, reinterpret_cast<WPARAM>(big), TRUE);
    ASSERT_EQ(parent_log().measures.size(), 2u);
    UINT large = parent_log().measures[1].itemHeight;
    EXPECT_GE(large, 40u);
    EXPECT_GT(large, small);
    EXPECT_EQ(list.item(1).top, static_cast<LONG>(large));
    DestroyWindow(list.control);
    DeleteObject(big);
}

// One WM_DRAWITEM per row that shows (the one cut by the bottom too), with
// its index, LVM_GETITEMRECT bounds, lParam and state; after scrolling only
// the rows then in view.
TEST(ListViewOwnerDraw, ParentDrawsEachVisibleRow) {
    app_ready();
    struct Case {
        const char* what;
        DWORD style;
        bool focus;
        UINT msg;
        WPARAM wp;
        int top;
        int first, last;
        UINT selected_state;
    } const cases[] = {
        {"focused", LVS_NOCOLUMNHEADER, true, 0, 0, 0, 0, 2, ODS_SELECTED | ODS_FOCUS},
        {"not focused", LVS_NOCOLUMNHEADER, false, 0, 0, 0, 0, 2, ODS_SELECTED},
        {"scrolled to the bottom", LVS_NOCOLUMNHEADER, true, WM_VSCROLL, SB_BOTTOM, 4, 4, 5, ODS_SELECTED | ODS_FOCUS},
        {"scrolled a row", LVS_NOCOLUMNHEADER, true, WM_VSCROLL, SB_LINEDOWN, 1, 1, 3, ODS_SELECTED | ODS_FOCUS},
        {"under a header", 0, true, 0, 0, 0, 0, 2, ODS_SELECTED | ODS_FOCUS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Two whole rows and 40 pixels of a third.
        int header = c.style & LVS_NOCOLUMNHEADER ? 0 : 19;
        OwnerList list(6, header + 200, c.style | LVS_OWNERDRAWFIXED);
        list.select(1);
        if (c.focus) SetFocus(list.control);
        else SetFocus(list.parent);
        if (c.msg) SendMessageA(list.control, c.msg, c.wp, 0);
        ASSERT_EQ(list.top(), c.top);
        std::vector<DRAWITEMSTRUCT> drawn = list.repaint();
        ASSERT_EQ(static_cast<int>(drawn.size()), c.last - c.first + 1);
        for (int k = 0; k < static_cast<int>(drawn.size()); ++k) {
            const DRAWITEMSTRUCT& d = drawn[static_cast<size_t>(k)];
            int i = c.first + k;
            SCOPED_TRACE("row " + std::to_string(i));
            EXPECT_EQ(d.CtlType, static_cast<UINT>(ODT_LISTVIEW));
            EXPECT_EQ(d.CtlID, static_cast<UINT>(kId));
            EXPECT_EQ(d.itemID, static_cast<UINT>(i));
            EXPECT_EQ(d.itemAction, static_cast<UINT>(ODA_DRAWENTIRE));
            EXPECT_EQ(d.itemState, i == 1 ? c.selected_state : 0u);
            EXPECT_EQ(d.hwndItem, list.control);
            EXPECT_NE(d.hDC, nullptr);
            EXPECT_EQ(d.itemData, static_cast<ULONG_PTR>(1000 + i));
            RECT want = list.item(i);
            EXPECT_EQ(str(d.rcItem), str(want));
            EXPECT_EQ(str(want), str(RECT{0, header + (i - c.top) * 80, list.client().right, header + (i - c.top + 1) * 80}));
        }
    }
}

// Clicks and keys pick rows of the measured height and scroll by them.
TEST(ListViewOwnerDraw, ClicksAndKeysFollowTheMeasuredHeight) {
    app_ready();
    struct Case {
        const char* what;
        DWORD style;
        int start;  // the row scrolled to the top first
        int y;      // a click there, or -1
        WPARAM key;
        int selected, top;
    } const cases[] = {
        {"y 85 is row 1", LVS_NOCOLUMNHEADER, 0, 85, 0, 1, 0},
        {"y 79 is row 0", LVS_NOCOLUMNHEADER, 0, 79, 0, 0, 0},
        {"the cut row comes whole into view", LVS_NOCOLUMNHEADER, 0, 170, 0, 2, 1},
        {"from a scrolled view", LVS_NOCOLUMNHEADER, 2, 85, 0, 3, 2},
        {"under a header", 0, 0, 19 + 85, 0, 1, 0},
        {"down past the page", LVS_NOCOLUMNHEADER, 0, -1, VK_DOWN, 2, 1},
        {"page down from the last whole row", LVS_NOCOLUMNHEADER, 0, -1, VK_NEXT, 2, 1},
        {"end", LVS_NOCOLUMNHEADER, 0, -1, VK_END, 5, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int header = c.style & LVS_NOCOLUMNHEADER ? 0 : 19;
        OwnerList list(6, header + 200, c.style | LVS_OWNERDRAWFIXED);
        SendMessageA(list.control, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, c.start), 0);
        ASSERT_EQ(list.top(), c.start);
        if (c.y >= 0) {
            list.click(150, c.y);
        } else {
            list.select(1);
            SendMessageA(list.control, WM_KEYDOWN, c.key, 0);
        }
        EXPECT_EQ(list.selected(), c.selected);
        EXPECT_EQ(list.top(), c.top);
    }
}

// What the parent paints is what the window shows: each row's colour fills
// its rectangle; below the last item the background shows again, also
// where a row was before scrolling.
TEST(ListViewOwnerDraw, ParentsDrawingShowsInTheWindow) {
    if (!app_ready()) GTEST_SKIP() << "no display backend";
    struct Case {
        const char* what;
        int rows;
        int height;
        int top;
    } const cases[] = {
        {"three rows and the background", 3, 300, 0},
        {"scrolled to the last two", 6, 200, 4},
    };
    uint32_t background = rgb(GetSysColor(COLOR_WINDOW));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OwnerList list(c.rows, c.height);
        std::vector<uint32_t> px = list.pixels();
        ASSERT_FALSE(px.empty());
        if (c.top) {
            SendMessageA(list.control, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, c.top), 0);
            ASSERT_EQ(list.top(), c.top);
            px = list.pixels();
        }
        RECT cr = list.client();
        ASSERT_EQ(px.size(), static_cast<size_t>(cr.right) * cr.bottom);
        int bad = 0;
        for (int y = 0; y < cr.bottom; ++y) {
            int row = c.top + y / 80;
            uint32_t want = row < c.rows ? rgb(row_colour(static_cast<UINT>(row))) : background;
            for (int x = 0; x < cr.right; ++x)
                if (px[static_cast<size_t>(y) * cr.right + x] != want && bad++ < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex
                                  << px[static_cast<size_t>(y) * cr.right + x] << " not " << want;
        }
        EXPECT_EQ(bad, 0);
    }
}

// LVSCW_AUTOSIZE_USEHEADER: a column before the last fits its title, the
// last one fills what is left of the list.
TEST(ListViewOwnerDraw, AutosizeUseHeaderWidths) {
    app_ready();
    OwnerList list(3, 200);
    LVCOLUMNA col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    col.cx = 30;
    col.pszText = const_cast<char*>("Nom");
    SendMessageA(list.control, LVM_INSERTCOLUMNA, 1, reinterpret_cast<LPARAM>(&col));
    ASSERT_TRUE(SendMessageA(list.control, LVM_SETCOLUMNWIDTH, 0, LVSCW_AUTOSIZE_USEHEADER));
    ASSERT_TRUE(SendMessageA(list.control, LVM_SETCOLUMNWIDTH, 1, LVSCW_AUTOSIZE_USEHEADER));
    LVCOLUMNA got{};
    got.mask = LVCF_WIDTH;
    ASSERT_TRUE(SendMessageA(list.control, LVM_GETCOLUMNA, 0, reinterpret_cast<LPARAM>(&got)));
    int first = got.cx;
    EXPECT_GT(first, 20) << "the title \"Calque\" and a margin";
    EXPECT_LT(first, 100);
    ASSERT_TRUE(SendMessageA(list.control, LVM_GETCOLUMNA, 1, reinterpret_cast<LPARAM>(&got)));
    EXPECT_EQ(first + got.cx, list.client().right);
    EXPECT_EQ(list.item(0).right, list.client().right);
}
