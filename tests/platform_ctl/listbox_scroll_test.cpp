// The window's own scroll bar of list boxes and of the drop-down list of
// combo boxes: it follows the top index, the item count, the item height and
// the client height, hides or goes disabled when every item fits, and its
// clicks and thumb drags move the list.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "face_test_util.h"

using namespace ctltest;

namespace {

constexpr int kRow = 16;              // the list box's default item height
constexpr int kWidth = 120;
constexpr int kHeight = 5 * kRow + 2; // five whole rows inside a one-pixel border

void add(HWND list, int n) {
    int at = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        std::string t = "Ligne " + std::to_string(at + i);
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
    }
}

int top_of(HWND list) { return static_cast<int>(SendMessageA(list, LB_GETTOPINDEX, 0, 0)); }

// The vertical bar right of the client area, screen coordinates.
RECT bar_rect(HWND w) {
    RECT c;
    GetClientRect(w, &c);
    POINT o{0, 0};
    ClientToScreen(w, &o);
    return RECT{o.x + c.right, o.y, o.x + c.right + GetSystemMetrics(SM_CXVSCROLL), o.y + c.bottom};
}

// The client area as the display shows it.
struct Client {
    int width = 0, height = 0;
    std::vector<uint32_t> px;
};

Client client_pixels(HWND w) {
    UpdateWindow(w);
    RECT c;
    GetClientRect(w, &c);
    POINT o{0, 0};
    ClientToScreen(w, &o);
    return Client{c.right, c.bottom, screen_pixels(w, RECT{o.x, o.y, o.x + c.right, o.y + c.bottom})};
}

// How many highlight pixels lie inside item `k`'s rectangle and outside it.
struct Highlight {
    int inside = 0, outside = 0, area = 0;
};

Highlight highlight_of(HWND list, int k) {
    Highlight h;
    RECT r{};
    if (SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(&r)) == LB_ERR) return h;
    Client pic = client_pixels(list);
    COLORREF c = GetSysColor(COLOR_HIGHLIGHT);
    uint32_t hl = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    h.area = (std::min<int>(r.right, pic.width) - r.left) * (r.bottom - r.top);
    for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x)
            if (pic.px[static_cast<size_t>(y) * pic.width + x] == hl) ++(PtInRect(&r, POINT{x, y}) ? h.inside : h.outside);
    return h;
}

// The item is drawn selected at the rectangle LB_GETITEMRECT gives, and
// the highlight is nowhere else.
void expect_drawn_selected_at_its_rect(HWND list, int k) {
    Highlight h = highlight_of(list, k);
    EXPECT_EQ(h.outside, 0) << "highlight outside item " << k;
    EXPECT_GT(h.inside * 2, h.area) << "item " << k << " is not drawn selected at its rectangle";
}

// A disabled bar looks the same when disabled once more; an enabled one
// changes (its state is put back).
bool bar_disabled(HWND w) {
    RECT r = bar_rect(w);
    std::vector<uint32_t> before = screen_pixels(w, r);
    EnableScrollBar(w, SB_VERT, ESB_DISABLE_BOTH);
    std::vector<uint32_t> after = screen_pixels(w, r);
    if (after == before) return true;
    EnableScrollBar(w, SB_VERT, ESB_ENABLE_BOTH);
    return false;
}

// Presses the left button at a screen point, moves to another and releases
// there, as the display reports it.
void drag(POINT from, POINT to) {
    QlInjectMouse(WM_LBUTTONDOWN, from.x, from.y, 0);
    pump();
    QlInjectMouse(WM_MOUSEMOVE, to.x, to.y, 0);
    pump();
    QlInjectMouse(WM_LBUTTONUP, to.x, to.y, 0);
    pump();
}

void click(POINT at) { drag(at, at); }

POINT lower_arrow(HWND w) {
    RECT b = bar_rect(w);
    return POINT{(b.left + b.right) / 2, b.bottom - GetSystemMetrics(SM_CXVSCROLL) / 2};
}

// A point inside the thumb while it is at the top of the track.
POINT thumb_at_top(HWND w) {
    RECT b = bar_rect(w);
    return POINT{(b.left + b.right) / 2, b.top + GetSystemMetrics(SM_CXVSCROLL) + 3};
}

enum class Bar { Hidden, Enabled, Disabled };

struct Step {
    const char* what;
    void (*act)(HWND list);
    int top;   // the top index, and the bar's position
    int max;   // the bar's range is 0..max
    int page;  // as the bar reports it (never more than the range)
    Bar bar;
};

void vscroll(HWND w, int code, int pos = 0) { SendMessageA(w, WM_VSCROLL, MAKEWPARAM(code, pos), 0); }
void key(HWND w, int vk) { SendMessageA(w, WM_KEYDOWN, static_cast<WPARAM>(vk), 0); }
void wheel(HWND w, int delta) { SendMessageA(w, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(static_cast<short>(delta))), 0); }
void resize(HWND w, int rows) { MoveWindow(w, 10, 10, kWidth, rows * kRow + 2, TRUE); }

// Each step acts on the list left by the steps before it.
const Step kPlain[] = {
    {"empty", [](HWND) {}, 0, 0, 1, Bar::Hidden},
    {"five items fit", [](HWND w) { add(w, 5); }, 0, 4, 5, Bar::Hidden},
    {"a sixth does not", [](HWND w) { SendMessageA(w, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("Tête")); }, 0, 5, 5, Bar::Enabled},
    {"deleting it, all fit again", [](HWND w) { SendMessageA(w, LB_DELETESTRING, 0, 0); }, 0, 4, 5, Bar::Hidden},
    {"twenty items", [](HWND w) { add(w, 15); }, 0, 19, 5, Bar::Enabled},
    {"LB_SETTOPINDEX 7", [](HWND w) { SendMessageA(w, LB_SETTOPINDEX, 7, 0); }, 7, 19, 5, Bar::Enabled},
    {"LB_SETTOPINDEX past the last page", [](HWND w) { SendMessageA(w, LB_SETTOPINDEX, 19, 0); }, 15, 19, 5, Bar::Enabled},
    {"SB_LINEDOWN at the end", [](HWND w) { vscroll(w, SB_LINEDOWN); }, 15, 19, 5, Bar::Enabled},
    {"SB_LINEUP", [](HWND w) { vscroll(w, SB_LINEUP); }, 14, 19, 5, Bar::Enabled},
    {"SB_PAGEUP", [](HWND w) { vscroll(w, SB_PAGEUP); }, 9, 19, 5, Bar::Enabled},
    {"SB_PAGEDOWN", [](HWND w) { vscroll(w, SB_PAGEDOWN); }, 14, 19, 5, Bar::Enabled},
    {"SB_PAGEDOWN stops at the last page", [](HWND w) { vscroll(w, SB_PAGEDOWN); }, 15, 19, 5, Bar::Enabled},
    {"SB_TOP", [](HWND w) { vscroll(w, SB_TOP); }, 0, 19, 5, Bar::Enabled},
    {"SB_LINEUP at the top", [](HWND w) { vscroll(w, SB_LINEUP); }, 0, 19, 5, Bar::Enabled},
    {"SB_BOTTOM", [](HWND w) { vscroll(w, SB_BOTTOM); }, 15, 19, 5, Bar::Enabled},
    {"SB_THUMBPOSITION 6", [](HWND w) { vscroll(w, SB_THUMBPOSITION, 6); }, 6, 19, 5, Bar::Enabled},
    {"SB_THUMBTRACK 11", [](HWND w) { vscroll(w, SB_THUMBTRACK, 11); }, 11, 19, 5, Bar::Enabled},
    {"SB_THUMBTRACK past the end", [](HWND w) { vscroll(w, SB_THUMBTRACK, 40); }, 15, 19, 5, Bar::Enabled},
    {"SB_ENDSCROLL", [](HWND w) { vscroll(w, SB_ENDSCROLL); }, 15, 19, 5, Bar::Enabled},
    {"deleting the last item", [](HWND w) { SendMessageA(w, LB_DELETESTRING, 19, 0); }, 14, 18, 5, Bar::Enabled},
    {"LB_SETCURSEL above the view", [](HWND w) { SendMessageA(w, LB_SETCURSEL, 2, 0); }, 2, 18, 5, Bar::Enabled},
    {"LB_SETCURSEL below the view", [](HWND w) { SendMessageA(w, LB_SETCURSEL, 18, 0); }, 14, 18, 5, Bar::Enabled},
    {"LB_SETCURSEL inside the view", [](HWND w) { SendMessageA(w, LB_SETCURSEL, 16, 0); }, 14, 18, 5, Bar::Enabled},
    {"wheel up", [](HWND w) { wheel(w, 120); }, 11, 18, 5, Bar::Enabled},
    {"wheel down stops at the last page", [](HWND w) { wheel(w, -120); wheel(w, -120); }, 14, 18, 5, Bar::Enabled},
    {"Home", [](HWND w) { key(w, VK_HOME); }, 0, 18, 5, Bar::Enabled},
    {"Page Down", [](HWND w) { key(w, VK_NEXT); }, 1, 18, 5, Bar::Enabled},
    {"End", [](HWND w) { key(w, VK_END); }, 14, 18, 5, Bar::Enabled},
    {"ten rows high", [](HWND w) { resize(w, 10); }, 9, 18, 10, Bar::Enabled},
    {"every row fits", [](HWND w) { resize(w, 19); }, 0, 18, 19, Bar::Hidden},
    {"five rows again", [](HWND w) { resize(w, 5); }, 0, 18, 5, Bar::Enabled},
    {"half the item height", [](HWND w) { SendMessageA(w, LB_SETITEMHEIGHT, 0, kRow / 2); }, 0, 18, 10, Bar::Enabled},
    {"to the end at that height", [](HWND w) { SendMessageA(w, LB_SETTOPINDEX, 18, 0); }, 9, 18, 10, Bar::Enabled},
    {"the item height back", [](HWND w) { SendMessageA(w, LB_SETITEMHEIGHT, 0, kRow); }, 9, 18, 5, Bar::Enabled},
    {"LB_RESETCONTENT", [](HWND w) { SendMessageA(w, LB_RESETCONTENT, 0, 0); }, 0, 0, 1, Bar::Hidden},
};

const Step kDisableNoScroll[] = {
    {"empty", [](HWND) {}, 0, 0, 1, Bar::Disabled},
    {"five items fit", [](HWND w) { add(w, 5); }, 0, 4, 5, Bar::Disabled},
    {"a sixth does not", [](HWND w) { add(w, 1); }, 0, 5, 5, Bar::Enabled},
    {"LB_SETTOPINDEX 1", [](HWND w) { SendMessageA(w, LB_SETTOPINDEX, 1, 0); }, 1, 5, 5, Bar::Enabled},
    {"deleting one, all fit again", [](HWND w) { SendMessageA(w, LB_DELETESTRING, 5, 0); }, 0, 4, 5, Bar::Disabled},
    {"every row fits", [](HWND w) { resize(w, 12); add(w, 3); }, 0, 7, 8, Bar::Disabled},
    {"five rows again", [](HWND w) { resize(w, 5); }, 0, 7, 5, Bar::Enabled},
    {"LB_RESETCONTENT", [](HWND w) { SendMessageA(w, LB_RESETCONTENT, 0, 0); }, 0, 0, 1, Bar::Disabled},
};

void run_steps(DWORD style, const Step* steps, size_t n) {
    OneControl c(WC_LISTBOXA, WS_BORDER | WS_VSCROLL | style, "", kWidth, kHeight);
    ASSERT_TRUE(c.control);
    for (size_t i = 0; i < n; ++i) {
        const Step& k = steps[i];
        SCOPED_TRACE(k.what);
        k.act(c.control);
        c.paint();
        EXPECT_EQ(top_of(c.control), k.top);
        SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, -1, -1, 0, -1, 0};
        ASSERT_TRUE(GetScrollInfo(c.control, SB_VERT, &si));
        EXPECT_EQ(si.nMin, 0);
        EXPECT_EQ(si.nMax, k.max);
        EXPECT_EQ(si.nPage, static_cast<UINT>(k.page));
        EXPECT_EQ(si.nPos, k.top);
        // The client area gives way to the bar while it is there.
        RECT wr, cr;
        GetWindowRect(c.control, &wr);
        GetClientRect(c.control, &cr);
        bool shown = k.bar != Bar::Hidden;
        EXPECT_EQ((GetWindowLongA(c.control, GWL_STYLE) & WS_VSCROLL) != 0, shown);
        EXPECT_EQ(cr.right, wr.right - wr.left - 2 - (shown ? GetSystemMetrics(SM_CXVSCROLL) : 0));
        if (shown && app_ready()) {
            EXPECT_EQ(bar_disabled(c.control), k.bar == Bar::Disabled);
        }
    }
}

}  // namespace

TEST(ListBoxScroll, BarFollowsTheList) {
    app_ready();
    run_steps(0, kPlain, std::size(kPlain));
}

TEST(ListBoxScroll, DisableNoScrollKeepsTheBar) {
    app_ready();
    run_steps(LBS_DISABLENOSCROLL, kDisableNoScroll, std::size(kDisableNoScroll));
}

// A list box made without WS_VSCROLL gets no bar when its items overflow.
TEST(ListBoxScroll, NoBarWithoutVScroll) {
    OneControl c(WC_LISTBOXA, WS_BORDER, "", kWidth, kHeight);
    add(c.control, 20);
    vscroll(c.control, SB_BOTTOM);
    EXPECT_EQ(top_of(c.control), 15);
    EXPECT_FALSE(GetWindowLongA(c.control, GWL_STYLE) & WS_VSCROLL);
    RECT cr;
    GetClientRect(c.control, &cr);
    EXPECT_EQ(cr.right, kWidth - 2);
}

// Clicks and drags on the bar as the display reports them move the list,
// the thumb is drawn where the list is, and the items are drawn at their
// rectangles after scrolling.
TEST(ListBoxScroll, BarClicksAndDragsMoveTheList) {
    if (!app_ready()) GTEST_SKIP() << "no display backend";
    OneControl c(WC_LISTBOXA, WS_BORDER | WS_VSCROLL, "", kWidth, kHeight);
    add(c.control, 30);
    SendMessageA(c.control, LB_SETCURSEL, 27, 0);
    SendMessageA(c.control, LB_SETTOPINDEX, 0, 0);
    c.paint();
    std::vector<uint32_t> at_top = screen_pixels(c.control, bar_rect(c.control));

    click(lower_arrow(c.control));
    EXPECT_EQ(top_of(c.control), 1);
    EXPECT_EQ(GetScrollPos(c.control, SB_VERT), 1);
    // A quick second click is a double click on the frame: it scrolls too.
    click(lower_arrow(c.control));
    EXPECT_EQ(top_of(c.control), 2);

    SendMessageA(c.control, LB_SETTOPINDEX, 0, 0);
    RECT b = bar_rect(c.control);
    drag(thumb_at_top(c.control), POINT{(b.left + b.right) / 2, b.bottom + 20});
    EXPECT_EQ(top_of(c.control), 25);
    EXPECT_EQ(GetScrollPos(c.control, SB_VERT), 25);
    EXPECT_NE(screen_pixels(c.control, bar_rect(c.control)), at_top) << "the thumb did not move";
    expect_drawn_selected_at_its_rect(c.control, 27);

    // Part of the way: the list follows the thumb, and the item the
    // control places at a row is the one drawn there.
    SendMessageA(c.control, LB_SETTOPINDEX, 0, 0);
    drag(thumb_at_top(c.control), POINT{(b.left + b.right) / 2, (b.top + b.bottom) / 2});
    int top = top_of(c.control);
    EXPECT_GT(top, 0);
    EXPECT_LT(top, 25);
    EXPECT_EQ(GetScrollPos(c.control, SB_VERT), top);
    SendMessageA(c.control, LB_SETCURSEL, static_cast<WPARAM>(top + 2), 0);
    EXPECT_EQ(top_of(c.control), top);
    expect_drawn_selected_at_its_rect(c.control, top + 2);
}

// The combo box's drop-down list: a bar only when its items overflow the
// dropped rows; clicks and drags on it scroll the list without closing it
// or choosing; a click on an item still chooses it.
TEST(ListBoxScroll, ComboDropDownListScrolls) {
    if (!app_ready()) GTEST_SKIP() << "no display backend";
    // The height given is the field's and the dropped list's: twelve rows.
    OneControl c(WC_COMBOBOXA, CBS_DROPDOWNLIST, "", 130, 12 * kRow + 32);
    for (int i = 0; i < 5; ++i) {
        std::string t = "Choix " + std::to_string(i);
        SendMessageA(c.control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
    }
    SendMessageA(c.control, CB_SHOWDROPDOWN, TRUE, 0);
    HWND list = GetCapture();
    ASSERT_TRUE(list);
    EXPECT_FALSE(GetWindowLongA(list, GWL_STYLE) & WS_VSCROLL) << "five items fit the dropped list";
    SendMessageA(c.control, CB_SHOWDROPDOWN, FALSE, 0);

    for (int i = 5; i < 20; ++i) {
        std::string t = "Choix " + std::to_string(i);
        SendMessageA(c.control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
    }
    SendMessageA(c.control, CB_SHOWDROPDOWN, TRUE, 0);
    ASSERT_EQ(GetCapture(), list);
    pump();
    EXPECT_TRUE(GetWindowLongA(list, GWL_STYLE) & WS_VSCROLL);
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 0, 0, 0, 0};
    ASSERT_TRUE(GetScrollInfo(list, SB_VERT, &si));
    EXPECT_EQ(si.nMax, 19);
    EXPECT_EQ(si.nPage, 12u);  // the dropped list shows twelve rows
    EXPECT_EQ(si.nPos, 0);

    click(lower_arrow(list));
    EXPECT_EQ(top_of(list), 1);
    EXPECT_TRUE(SendMessageA(c.control, CB_GETDROPPEDSTATE, 0, 0)) << "a click on the bar closed the list";
    EXPECT_EQ(SendMessageA(c.control, CB_GETCURSEL, 0, 0), CB_ERR);

    SendMessageA(list, LB_SETTOPINDEX, 0, 0);
    RECT b = bar_rect(list);
    drag(thumb_at_top(list), POINT{(b.left + b.right) / 2, b.bottom + 30});
    EXPECT_EQ(top_of(list), 8);
    EXPECT_EQ(GetScrollPos(list, SB_VERT), 8);
    EXPECT_TRUE(SendMessageA(c.control, CB_GETDROPPEDSTATE, 0, 0)) << "a thumb drag closed the list";
    EXPECT_EQ(SendMessageA(c.control, CB_GETCURSEL, 0, 0), CB_ERR);
    SendMessageA(list, LB_SETCURSEL, 17, 0);
    EXPECT_EQ(top_of(list), 8);
    expect_drawn_selected_at_its_rect(list, 17);

    RECT r{};
    SendMessageA(list, LB_GETITEMRECT, 10, reinterpret_cast<LPARAM>(&r));
    POINT p{r.left + 5, r.top + 3};
    ClientToScreen(list, &p);
    click(p);
    EXPECT_FALSE(SendMessageA(c.control, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(SendMessageA(c.control, CB_GETCURSEL, 0, 0), 10);
}

// The scroll messages carry 16 bits of the thumb's position; a drag of a
// list longer than that still reaches its last page.
TEST(ListBoxScroll, ThumbDragPastSixteenBits) {
    if (!app_ready()) GTEST_SKIP() << "no display backend";
    OneControl c(WC_LISTBOXA, WS_BORDER | WS_VSCROLL, "", kWidth, kHeight);
    constexpr int kCount = 70000;
    for (int i = 0; i < kCount; ++i) SendMessageA(c.control, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("x"));
    c.paint();
    RECT b = bar_rect(c.control);
    drag(thumb_at_top(c.control), POINT{(b.left + b.right) / 2, b.bottom + 20});
    EXPECT_EQ(top_of(c.control), kCount - 5);
    EXPECT_EQ(GetScrollPos(c.control, SB_VERT), kCount - 5);
}

// A list box with WS_HSCROLL shows its sideways bar once LB_SETHORIZONTALEXTENT
// makes the rows wider than the box; the bar and WM_HSCROLL move the rows, which
// are drawn from the scrolled offset.
TEST(ListBoxScroll, RowsWiderThanTheBoxScrollSideways) {
    app_ready();
    OneControl c(WC_LISTBOXA, WS_BORDER | WS_HSCROLL, "", kWidth, kHeight + GetSystemMetrics(SM_CYHSCROLL));
    ASSERT_TRUE(c.control);
    SendMessageA(c.control, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Une ligne bien plus longue que la boîte"));
    add(c.control, 3);
    const int inner = kWidth - 2;
    auto horizontal = [&] {
        SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, -1, -1, 0, -1, 0};
        EXPECT_TRUE(GetScrollInfo(c.control, SB_HORZ, &si));
        return si;
    };
    EXPECT_FALSE(GetWindowLongA(c.control, GWL_STYLE) & WS_HSCROLL) << "no bar while the rows fit";
    const Client unscrolled = client_pixels(c.control);

    SendMessageA(c.control, LB_SETHORIZONTALEXTENT, 300, 0);
    EXPECT_EQ(SendMessageA(c.control, LB_GETHORIZONTALEXTENT, 0, 0), 300);
    EXPECT_TRUE(GetWindowLongA(c.control, GWL_STYLE) & WS_HSCROLL);
    SCROLLINFO si = horizontal();
    EXPECT_EQ(si.nMax, 299);
    EXPECT_EQ(si.nPage, static_cast<UINT>(inner));
    EXPECT_EQ(si.nPos, 0);

    struct Move {
        const char* what;
        int code, pos, expected;
    } moves[] = {
        {"thumb to 40", SB_THUMBPOSITION, 40, 40},
        {"page right", SB_PAGERIGHT, 0, 40 + inner},
        {"right end", SB_RIGHT, 0, 300 - inner},
        {"past the end", SB_THUMBTRACK, 900, 300 - inner},
        {"left end", SB_LEFT, 0, 0},
        {"line left at the start", SB_LINELEFT, 0, 0},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.what);
        SendMessageA(c.control, WM_HSCROLL, MAKEWPARAM(m.code, m.pos), 0);
        EXPECT_EQ(horizontal().nPos, m.expected);
    }
    // Scrolled by 40, the rows show what stood 40 pixels further right.
    SendMessageA(c.control, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 40), 0);
    const Client scrolled = client_pixels(c.control);
    ASSERT_EQ(scrolled.width, unscrolled.width);
    int same = 0, compared = 0;
    for (int y = 2; y < kRow - 2; ++y)
        for (int x = 0; x + 40 < unscrolled.width; ++x, ++compared)
            same += scrolled.px[static_cast<size_t>(y) * scrolled.width + x] ==
                    unscrolled.px[static_cast<size_t>(y) * unscrolled.width + x + 40];
    EXPECT_GT(same * 10, compared * 9);
    EXPECT_NE(scrolled.px, std::vector<uint32_t>(unscrolled.px.begin(), unscrolled.px.begin() + scrolled.px.size()));

    // An extent the box holds hides the bar again.
    SendMessageA(c.control, LB_SETHORIZONTALEXTENT, 50, 0);
    EXPECT_FALSE(GetWindowLongA(c.control, GWL_STYLE) & WS_HSCROLL);
    EXPECT_EQ(horizontal().nPos, 0);
}
