// Faces of list boxes and combo boxes: a list widget shows the list box's
// rows where the control's hit-testing puts them, and the closed combo box
// draws its arrow button where the control takes presses for its list.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "face_test_util.h"

using namespace ctltest;

namespace {

void fill(HWND c, bool combo, int n) {
    for (int i = 0; i < n; ++i) {
        std::string t = "Élément " + std::to_string(i);
        SendMessageA(c, combo ? CB_ADDSTRING : LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
    }
}

// A window's client area as the display shows it (the window's own capture
// for top-level windows, the parent's for children).
struct Client {
    int width = 0, height = 0;
    std::vector<uint32_t> px;
    uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
};

Client client_pixels(HWND w) {
    Client c;
    pump();
    UpdateWindow(w);
    RECT r = client_on_screen(w);
    c.px = screen_pixels(w, r);
    if (!c.px.empty()) {
        c.width = r.right - r.left;
        c.height = r.bottom - r.top;
    }
    return c;
}

// A press and release of the left button at a client point of `w`, as the
// display reports them.
void click(HWND w, int x, int y) {
    POINT p{x, y};
    ClientToScreen(w, &p);
    QlInjectMouse(WM_LBUTTONDOWN, p.x, p.y, 0);
    pump();
    QlInjectMouse(WM_LBUTTONUP, p.x, p.y, 0);
    pump();
}

uint32_t rgb_of(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

// The highlight colour lies inside the rectangles LB_GETITEMRECT gives for
// the selected items, fills most of each, and is nowhere else.
void expect_highlight_only_in(HWND list, const Client& pic, const std::vector<int>& selected) {
    uint32_t hl = rgb_of(GetSysColor(COLOR_HIGHLIGHT));
    std::vector<RECT> rects;
    for (int k : selected) {
        RECT r{};
        ASSERT_NE(SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(&r)), LB_ERR);
        rects.push_back(r);
    }
    std::vector<int> inside(rects.size(), 0);
    int outside = 0;
    for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x) {
            if (pic.at(x, y) != hl) continue;
            bool in = false;
            for (size_t i = 0; i < rects.size(); ++i)
                if (PtInRect(&rects[i], POINT{x, y})) {
                    ++inside[i];
                    in = true;
                }
            if (!in) ++outside;
        }
    EXPECT_EQ(outside, 0) << "highlight outside the selected items' rectangles";
    for (size_t i = 0; i < rects.size(); ++i) {
        RECT r = rects[i];
        int area = (std::min<int>(r.right, pic.width) - r.left) * (r.bottom - r.top);
        EXPECT_GT(inside[i] * 2, area) << "item " << selected[i] << " is not drawn highlighted at its rectangle";
    }
}

}  // namespace

// An owner-drawn list box has no face: its parent draws every item.
TEST(ListFace, OwnerDrawnListHasTheParentDrawEachItem) {
    if (!app_ready()) GTEST_SKIP() << "no display backend";
    OneControl c(WC_LISTBOXA, LBS_OWNERDRAWFIXED, "", 120, 80);
    ASSERT_TRUE(c.control);
    fill(c.control, false, 3);
    notes().clear();
    c.paint();
    EXPECT_EQ(c.face(), "");
    EXPECT_EQ(std::count(notes().begin(), notes().end(), "DRAWITEM:300"), 3);
}

// Selected items are drawn at the rectangles the control hit-tests, with
// the list scrolled (top index > 0), in single and multiple selection.
TEST(ListFace, SelectionIsDrawnWhereTheItemIs) {
    if (!app_ready()) GTEST_SKIP() << "no display backend";
    struct Case {
        DWORD style;
        int item_height;
        int top;
        std::vector<int> selected;
    };
    const Case cases[] = {
        {0, 16, 5, {7}},
        {WS_BORDER | WS_VSCROLL, 16, 3, {3}},
        {WS_BORDER, 21, 2, {6}},
        {LBS_MULTIPLESEL, 16, 4, {5, 7}},
        {LBS_EXTENDEDSEL | WS_VSCROLL, 13, 6, {6, 8, 9}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("style " + std::to_string(k.style) + " top " + std::to_string(k.top));
        OneControl c(WC_LISTBOXA, k.style, "", 140, 110);
        fill(c.control, false, 30);
        SendMessageA(c.control, LB_SETITEMHEIGHT, 0, k.item_height);
        SendMessageA(c.control, LB_SETTOPINDEX, static_cast<WPARAM>(k.top), 0);
        bool multi = (k.style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
        for (int i : k.selected) {
            if (multi) SendMessageA(c.control, LB_SETSEL, TRUE, i);
            else SendMessageA(c.control, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
        }
        ASSERT_EQ(SendMessageA(c.control, LB_GETTOPINDEX, 0, 0), k.top);
        Client pic = client_pixels(c.control);
        ASSERT_FALSE(pic.px.empty());
        EXPECT_EQ(c.face(), "QListWidget");
        expect_highlight_only_in(c.control, pic, k.selected);

        // A press at the bottom row of an item's rectangle picks that item
        // (and adds it to a multiple selection); the picture follows.
        int other = k.top;
        while (std::find(k.selected.begin(), k.selected.end(), other) != k.selected.end()) ++other;
        RECT r{};
        SendMessageA(c.control, LB_GETITEMRECT, static_cast<WPARAM>(other), reinterpret_cast<LPARAM>(&r));
        click(c.control, r.left + 5, r.bottom - 1);
        EXPECT_EQ(SendMessageA(c.control, LB_GETSEL, static_cast<WPARAM>(other), 0), 1);
        SetFocus(c.parent);
        std::vector<int> now = multi ? k.selected : std::vector<int>{};
        now.push_back(other);
        expect_highlight_only_in(c.control, client_pixels(c.control), now);
    }
}

TEST(ListFace, ItemRectangles) {
    if (!app_ready()) GTEST_SKIP() << "no display backend";
    OneControl c(WC_LISTBOXA, 0, "", 100, 80);
    fill(c.control, false, 10);
    SendMessageA(c.control, LB_SETTOPINDEX, 4, 0);
    int h = static_cast<int>(SendMessageA(c.control, LB_GETITEMHEIGHT, 0, 0));
    struct Case {
        WPARAM index;
        LRESULT result;
        RECT rect;
    };
    const Case cases[] = {
        {4, 1, {0, 0, 100, h}},
        {6, 1, {0, 2 * h, 100, 3 * h}},
        {1, 1, {0, -3 * h, 100, -2 * h}},  // scrolled out above
        {10, LB_ERR, {}},
        {static_cast<WPARAM>(-1), LB_ERR, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.index);
        RECT r{};
        EXPECT_EQ(SendMessageA(c.control, LB_GETITEMRECT, k.index, reinterpret_cast<LPARAM>(&r)), k.result);
        if (k.result == LB_ERR) continue;
        EXPECT_EQ(r.left, k.rect.left);
        EXPECT_EQ(r.top, k.rect.top);
        EXPECT_EQ(r.right, k.rect.right);
        EXPECT_EQ(r.bottom, k.rect.bottom);
    }
}

// Selection, focus, the enabled state and scrolling each change the
// picture; restoring the state restores it exactly.
TEST(ListFace, PictureFollowsTheState) {
    if (!app_ready()) GTEST_SKIP() << "no display backend";
    OneControl c(WC_LISTBOXA, WS_BORDER, "", 120, 90);
    fill(c.control, false, 12);
    std::vector<uint32_t> plain = c.pixels();
    SendMessageA(c.control, LB_SETCURSEL, 2, 0);
    std::vector<uint32_t> selected = c.pixels();
    EXPECT_NE(selected, plain);
    SetFocus(c.control);
    std::vector<uint32_t> focused = c.pixels();
    EXPECT_NE(focused, selected) << "no focus rectangle on the caret item";
    SetFocus(c.parent);
    EXPECT_EQ(c.pixels(), selected);
    SendMessageA(c.control, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    EXPECT_EQ(c.pixels(), plain);
    SendMessageA(c.control, LB_SETTOPINDEX, 3, 0);
    EXPECT_NE(c.pixels(), plain);
    SendMessageA(c.control, LB_SETTOPINDEX, 0, 0);
    EXPECT_EQ(c.pixels(), plain);
    EnableWindow(c.control, FALSE);
    EXPECT_NE(c.pixels(), plain);
    EnableWindow(c.control, TRUE);
    EXPECT_EQ(c.pixels(), plain);
}

// The focus rectangle is drawn around the caret item, within its rectangle.
TEST(ListFace, FocusRectangleIsOnTheCaretItem) {
    if (!app_ready()) GTEST_SKIP() << "no display backend";
    OneControl c(WC_LISTBOXA, 0, "", 120, 100);
    fill(c.control, false, 20);
    SendMessageA(c.control, LB_SETTOPINDEX, 2, 0);
    SendMessageA(c.control, LB_SETCURSEL, 4, 0);
    Client off = client_pixels(c.control);
    SetFocus(c.control);
    Client on = client_pixels(c.control);
    ASSERT_EQ(on.px.size(), off.px.size());
    RECT r{};
    SendMessageA(c.control, LB_GETITEMRECT, 4, reinterpret_cast<LPARAM>(&r));
    int changed = 0, outside = 0;
    for (int y = 0; y < on.height; ++y)
        for (int x = 0; x < on.width; ++x)
            if (on.at(x, y) != off.at(x, y)) {
                ++changed;
                if (!PtInRect(&r, POINT{x, y})) ++outside;
            }
    EXPECT_GT(changed, 0);
    EXPECT_EQ(outside, 0);
    SetFocus(c.parent);
}

// With LBS_USETABSTOPS a tab moves the text to the next stop (every 32
// dialog units: eight average characters of the control's font).
TEST(ListFace, TabStops) {
    if (!app_ready()) GTEST_SKIP() << "no display backend";
    auto first_ink = [](DWORD style, const char* text) {
        OneControl c(WC_LISTBOXA, style, "", 200, 40);
        SendMessageA(c.control, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        Client pic = client_pixels(c.control);
        uint32_t bg = pic.at(pic.width - 1, pic.height - 1);
        for (int x = 0; x < pic.width; ++x)
            for (int y = 0; y < 16 && y < pic.height; ++y)
                if (pic.at(x, y) != bg) return x;
        return -1;
    };
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICA tm{};
    ASSERT_TRUE(GetTextMetricsA(dc, &tm));
    SelectObject(dc, old);
    DeleteDC(dc);
    int plain = first_ink(LBS_USETABSTOPS, "X");
    int tabbed = first_ink(LBS_USETABSTOPS, "\tX");
    ASSERT_GE(plain, 0);
    EXPECT_NEAR(tabbed - plain, 8 * tm.tmAveCharWidth, 1);
}

// The drop-down list is a ComboLBox popup drawn by the list face, with the
// chosen item highlighted at its rectangle.
TEST(ComboFace, DroppedListIsAListFace) {
    if (!app_ready()) GTEST_SKIP() << "no display backend";
    OneControl c(WC_COMBOBOXA, CBS_DROPDOWNLIST, "", 120, 24);
    fill(c.control, true, 5);
    SendMessageA(c.control, CB_SETCURSEL, 3, 0);
    SendMessageA(c.control, CB_SHOWDROPDOWN, TRUE, 0);
    HWND list = GetCapture();
    ASSERT_TRUE(list);
    char cls[32] = {};
    GetClassNameA(list, cls, sizeof cls);
    EXPECT_STREQ(cls, "ComboLBox");
    Client pic = client_pixels(list);
    ASSERT_FALSE(pic.px.empty());
    char face[64] = {};
    ASSERT_GT(QlControlFaceClass(list, face, sizeof face), 0);
    EXPECT_STREQ(face, "QListWidget");
    expect_highlight_only_in(list, pic, {3});
    SendMessageA(c.control, CB_SHOWDROPDOWN, FALSE, 0);
}

// The arrow button is drawn where the control takes presses for its list:
// dropping the list changes the picture only inside the control's button
// rectangle (pressed), a press there drops the list, and closing it gives
// the first picture back.
TEST(ComboFace, ArrowButtonIsWhereThePressDrops) {
    if (!app_ready()) GTEST_SKIP() << "no display backend";
    for (DWORD style : {CBS_DROPDOWNLIST, CBS_DROPDOWN}) {
        SCOPED_TRACE(style);
        OneControl c(WC_COMBOBOXA, style, "", 130, 24);
        fill(c.control, true, 4);
        SendMessageA(c.control, CB_SETCURSEL, 1, 0);
        RECT cr;
        GetClientRect(c.control, &cr);
        int bw = GetSystemMetrics(SM_CXVSCROLL);
        RECT button{cr.right - bw - 1, cr.top + 1, cr.right - 1, cr.bottom - 1};
        POINT centre{(button.left + button.right) / 2, (button.top + button.bottom) / 2};
        // The button is the combo box's own, not under its edit field.
        EXPECT_EQ(ChildWindowFromPoint(c.control, centre), c.control);

        Client closed = client_pixels(c.control);
        SendMessageA(c.control, CB_SHOWDROPDOWN, TRUE, 0);
        Client dropped = client_pixels(c.control);
        ASSERT_EQ(dropped.px.size(), closed.px.size());
        int changed = 0, outside = 0;
        for (int y = 0; y < closed.height; ++y)
            for (int x = 0; x < closed.width; ++x)
                if (closed.at(x, y) != dropped.at(x, y)) {
                    ++changed;
                    if (!PtInRect(&button, POINT{x, y})) ++outside;
                }
        EXPECT_GT(changed, 0) << "the button does not look pressed";
        EXPECT_EQ(outside, 0) << "the pressed button is not at the control's button rectangle";
        SendMessageA(c.control, CB_SHOWDROPDOWN, FALSE, 0);
        SetFocus(c.parent);
        EXPECT_EQ(client_pixels(c.control).px, closed.px);

        POINT p = centre;
        ClientToScreen(c.control, &p);
        QlInjectMouse(WM_LBUTTONDOWN, p.x, p.y, 0);
        pump();
        EXPECT_TRUE(SendMessageA(c.control, CB_GETDROPPEDSTATE, 0, 0));
        QlInjectMouse(WM_LBUTTONUP, p.x, p.y, 0);
        pump();
        SendMessageA(c.control, CB_SHOWDROPDOWN, FALSE, 0);
        SetFocus(c.parent);
    }
}

// A drop-down list shows the selected item's text; the state changes the
// picture and restoring it restores the picture.
TEST(ComboFace, PictureFollowsTheState) {
    if (!app_ready()) GTEST_SKIP() << "no display backend";
    OneControl c(WC_COMBOBOXA, CBS_DROPDOWNLIST, "", 130, 24);
    fill(c.control, true, 4);
    std::vector<uint32_t> empty = c.pixels();
    SendMessageA(c.control, CB_SETCURSEL, 2, 0);
    std::vector<uint32_t> chosen = c.pixels();
    EXPECT_NE(chosen, empty) << "the selected text is not shown";
    SendMessageA(c.control, CB_SETCURSEL, 0, 0);
    EXPECT_NE(c.pixels(), chosen);
    SendMessageA(c.control, CB_SETCURSEL, 2, 0);
    EXPECT_EQ(c.pixels(), chosen);
    SetFocus(c.control);
    EXPECT_NE(c.pixels(), chosen) << "focus is not shown";
    SetFocus(c.parent);
    EXPECT_EQ(c.pixels(), chosen);
    EnableWindow(c.control, FALSE);
    EXPECT_NE(c.pixels(), chosen);
    EnableWindow(c.control, TRUE);
    EXPECT_EQ(c.pixels(), chosen);
}

