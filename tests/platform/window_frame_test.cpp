// Non-client areas: for each window style the program uses, the rectangle
// AdjustWindowRectEx gives for a client rectangle holds exactly that client
// once the window is made, and the caption, borders and client are drawn
// where those metrics say; MDI children size from their borders and
// corners, minimise to their caption along the bottom of the client and,
// maximised, lend their title and system menu to the frame; the MDI
// client's scroll bars show only while a child stands outside it.
#include <gtest/gtest.h>

#include <string>

#include "ctl_test_util.h"
#include "window_test_util.h"

using namespace wintest;

namespace {

constexpr COLORREF kClient = RGB(10, 200, 30);

// A point of `window` (window coordinates) in its top-level window's picture.
POINT in_top(HWND window, int x, int y) {
    RECT w, t;
    GetWindowRect(window, &w);
    GetWindowRect(GetAncestor(window, GA_ROOT), &t);
    return POINT{w.left - t.left + x, w.top - t.top + y};
}

HBRUSH client_brush() {
    static HBRUSH b = CreateSolidBrush(kClient);
    return b;
}

HWND g_client = nullptr;
LRESULT CALLBACK frame_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefFrameProcA(w, g_client, m, wp, lp); }

struct Mdi {
    HWND frame = nullptr;
    HWND client = nullptr;
};

Mdi make_mdi(Scope& s, DWORD client_bars = 0) {
    WNDCLASSA wc{};
    if (!GetClassInfoA(nullptr, "WinFrameFrame", &wc)) {
        wc.lpfnWndProc = frame_proc;
        wc.lpszClassName = "WinFrameFrame";
        RegisterClassA(&wc);
    }
    register_class("WinFrameChild", 0, record_mdi_child_proc, 0, client_brush());
    Mdi m;
    HMENU bar = CreateMenu();
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(CreatePopupMenu()), "&Fichier");
    m.frame = CreateWindowExA(0, "WinFrameFrame", "frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                              bar, nullptr, nullptr);
    s.tops.push_back(m.frame);
    CLIENTCREATESTRUCT ccs{nullptr, 50000};
    RECT c;
    GetClientRect(m.frame, &c);
    m.client =
        CreateWindowExA(WS_EX_CLIENTEDGE, "MDICLIENT", "client", WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE | client_bars,
                        0, 0, c.right, c.bottom, m.frame, nullptr, nullptr, &ccs);
    g_client = m.client;
    pump();
    return m;
}

HWND new_child(const Mdi& m, const char* title, int x, int y, int w, int h, DWORD style = 0) {
    MDICREATESTRUCTA mcs{"WinFrameChild", title, nullptr, x, y, w, h, style, 0};
    HWND c = reinterpret_cast<HWND>(SendMessageA(m.client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
    name(c, title);
    pump();
    return c;
}

RECT rect_in_parent(HWND w) {
    RECT r;
    GetWindowRect(w, &r);
    MapWindowPoints(nullptr, GetParent(w), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

SIZE client_size(HWND w) {
    RECT c;
    GetClientRect(w, &c);
    return SIZE{c.right, c.bottom};
}

// A press and release of the left button at screen points, moving between.
void drag(POINT from, POINT to) {
    QlInjectMouse(WM_MOUSEMOVE, from.x, from.y, 0);
    QlInjectMouse(WM_LBUTTONDOWN, from.x, from.y, 0);
    pump();
    QlInjectMouse(WM_MOUSEMOVE, (from.x + to.x) / 2, (from.y + to.y) / 2, 0);
    QlInjectMouse(WM_MOUSEMOVE, to.x, to.y, 0);
    QlInjectMouse(WM_LBUTTONUP, to.x, to.y, 0);
    pump();
}

POINT screen_of(HWND w, int x, int y) {
    RECT r;
    GetWindowRect(w, &r);
    return POINT{r.left + x, r.top + y};
}

}  // namespace

TEST(WindowFrame, AdjustWindowRectHoldsTheClientEveryStyleLaysOut) {
    struct Case {
        const char* what;
        DWORD style;
        DWORD ex_style;
        bool menu;
        int border;  // the frame the layer draws on each side, from the system metrics
        int caption;
    };
    const int frame = GetSystemMetrics(SM_CXFRAME), dialog = GetSystemMetrics(SM_CXDLGFRAME);
    const int line = GetSystemMetrics(SM_CXBORDER), edge = GetSystemMetrics(SM_CXEDGE);
    const int caption = GetSystemMetrics(SM_CYCAPTION);
    const DWORD child_window = WS_CHILD | WS_VISIBLE;
    const Case cases[] = {
        // Child windows: the layer draws their frames.
        {"image window (MDI child)",
         child_window | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_VSCROLL |
             WS_HSCROLL,
         WS_EX_MDICHILD, false, frame, caption},
        {"MDI client", child_window | WS_CLIPCHILDREN, WS_EX_CLIENTEDGE, false, edge, 0},
        {"canvas", child_window, 0, false, 0, 0},
        {"zoom view", child_window, WS_EX_CLIENTEDGE, false, edge, 0},
        {"bordered child", child_window | WS_BORDER, 0, false, line, 0},
        {"child with a caption", child_window | WS_CAPTION, 0, false, dialog, caption},
        {"child in a modal frame", child_window, WS_EX_DLGMODALFRAME, false, dialog, 0},
        {"sizable child with an edge", child_window | WS_THICKFRAME, WS_EX_CLIENTEDGE, false, frame + edge, 0},
        // Top-level windows: the desktop frames them outside their rectangle.
        {"frame with its menu bar", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE, 0, true, 0, 0},
        {"tool window", WS_POPUP | WS_CAPTION | WS_VISIBLE, WS_EX_TOOLWINDOW, false, 0, 0},
        {"palette window", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_VISIBLE, WS_EX_WINDOWEDGE, false, 0,
         0},
        {"splash", WS_POPUP | WS_DLGFRAME | WS_VISIBLE, WS_EX_WINDOWEDGE | WS_EX_TOPMOST, false, 0, 0},
        {"dialog", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, WS_EX_DLGMODALFRAME, false, 0, 0},
    };
    Scope s;
    register_class("WinFrameBox", 0, record_proc, 0, client_brush());
    HWND top = CreateWindowExA(0, "WinFrameBox", "top", WS_POPUP | WS_VISIBLE, 0, 0, 500, 400, nullptr, nullptr,
                               nullptr, nullptr);
    s.tops.push_back(top);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RECT r{0, 0, 200, 150};
        ASSERT_TRUE(AdjustWindowRectEx(&r, c.style, c.menu, c.ex_style));
        const int outer_w = r.right - r.left, outer_h = r.bottom - r.top;
        const int bars_w = (c.style & WS_VSCROLL) ? GetSystemMetrics(SM_CXVSCROLL) : 0;
        const int bars_h = (c.style & WS_HSCROLL) ? GetSystemMetrics(SM_CYHSCROLL) : 0;
        const int menu = c.menu ? GetSystemMetrics(SM_CYMENU) : 0;
        EXPECT_EQ(outer_w, 200 + 2 * c.border);
        EXPECT_EQ(outer_h, 150 + 2 * c.border + c.caption + menu);
        HMENU bar = nullptr;
        if (c.menu) {
            bar = CreateMenu();
            AppendMenuA(bar, MF_STRING, 1, "&Fichier");
        }
        const bool child = (c.style & WS_CHILD) != 0;
        HWND w = CreateWindowExA(c.ex_style, "WinFrameBox", "window", c.style, 20, 30, outer_w, outer_h,
                                 child ? top : nullptr, bar, nullptr, nullptr);
        ASSERT_TRUE(w);
        if (!child) s.tops.push_back(w);
        pump();
        // Scroll bars take their room from the client, as on Win32.
        EXPECT_EQ(client_size(w).cx, 200 - bars_w);
        EXPECT_EQ(client_size(w).cy, 150 - bars_h);
        // The client's first pixel lies right inside the frame the metrics give.
        POINT corner{0, 0};
        ClientToScreen(w, &corner);
        RECT outer;
        GetWindowRect(w, &outer);
        EXPECT_EQ(corner.x - outer.left, c.border);
        EXPECT_EQ(corner.y - outer.top, c.border + c.caption + menu);
        if (child) {
            Picture p = capture(top);
            ASSERT_FALSE(p.pixels.empty());
            POINT in = in_top(w, c.border, c.border + c.caption);
            EXPECT_EQ(p.at(in.x, in.y), pixel_of(kClient));
            if (c.border > 0) {
                EXPECT_NE(p.at(in.x - 1, in.y), pixel_of(kClient));
            }
            if (c.caption > 0) {
                uint32_t bar_colour = p.at(in.x + 1, in.y - c.caption / 2);
                EXPECT_TRUE(bar_colour == pixel_of(GetSysColor(COLOR_ACTIVECAPTION)) ||
                            bar_colour == pixel_of(GetSysColor(COLOR_INACTIVECAPTION)));
                EXPECT_NE(p.at(in.x + 1, in.y - c.caption - 1), bar_colour);
            }
            DestroyWindow(w);
        }
    }
}

TEST(WindowFrame, CaptionsShowTheirTitleCutToFitBeforeTheButtons) {
    if (!ctltest::app_ready()) GTEST_SKIP() << "no display toolkit";
    Scope s;
    Mdi m = make_mdi(s);
    HWND child = new_child(m, "", 10, 10, 300, 120);
    const uint32_t bar = pixel_of(GetSysColor(COLOR_ACTIVECAPTION));
    const int b = GetSystemMetrics(SM_CXFRAME), cap = GetSystemMetrics(SM_CYCAPTION);
    // The text pixels of the caption bar left of x (window coordinates).
    auto text_pixels = [&](int right) {
        Picture p = capture(m.frame);
        int n = 0, last = -1;
        for (int y = b; y < b + cap; ++y)
            for (int x = b; x < right; ++x) {
                POINT at = in_top(child, x, y);
                if (p.at(at.x, at.y) != bar) {
                    ++n;
                    last = std::max(last, x);
                }
            }
        return std::make_pair(n, last);
    };
    EXPECT_EQ(text_pixels(200).first, 0) << "an empty title leaves the bar empty";
    SetWindowTextA(child, "dessin.png (64 x 48)");
    auto titled = text_pixels(200);
    EXPECT_GT(titled.first, 20);
    // A new title is drawn at once.
    SetWindowTextA(child, "dessin.png (80 x 60)");
    auto retitled = text_pixels(200);
    EXPECT_GT(retitled.first, 20);
    // A title far wider than the caption stops before the first button.
    SetWindowTextA(child, std::string(200, 'W').c_str());
    const int buttons_left = 300 - b - 2 - 3 * (cap - 2) - 2;
    auto cut = text_pixels(buttons_left);
    EXPECT_GT(cut.first, 20);
    EXPECT_LT(cut.second, buttons_left - 2);
}

TEST(WindowFrame, MdiChildrenSizeFromTheirBordersAndCorners) {
    Scope s;
    Mdi m = make_mdi(s);
    HWND child = new_child(m, "one", 10, 10, 200, 150);
    struct Case {
        const char* what;
        POINT grab;  // window coordinates of the press
        int dx, dy;
        RECT expected;  // in the MDI client
    };
    const Case cases[] = {
        {"bottom-right corner", {198, 148}, 30, 20, {10, 10, 240, 180}},
        {"square between the scroll bars", {0, 0}, 10, 10, {10, 10, 250, 190}},
        {"left edge", {1, 80}, -10, 40, {0, 10, 250, 190}},
        {"top edge, past the smallest size", {100, 1}, 0, 400, {0, 190 - GetSystemMetrics(SM_CYMIN), 250, 190}},
    };
    ShowScrollBar(child, SB_BOTH, TRUE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        POINT grab = c.grab;
        if (grab.x == 0 && grab.y == 0) {
            // The square between the two scroll bars, right below the client's corner.
            RECT client;
            GetClientRect(child, &client);
            POINT corner{client.right + 4, client.bottom + 4};
            ClientToScreen(child, &corner);
            RECT w;
            GetWindowRect(child, &w);
            grab = POINT{corner.x - w.left, corner.y - w.top};
        }
        POINT from = screen_of(child, grab.x, grab.y);
        drag(from, POINT{from.x + c.dx, from.y + c.dy});
        RECT r = rect_in_parent(child);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
    }
}

TEST(WindowFrame, MdiChildrenMinimiseMaximiseAndRestore) {
    Scope s;
    Mdi m = make_mdi(s);
    HWND one = new_child(m, "one", 10, 10, 200, 150);
    HWND two = new_child(m, "two", 40, 40, 200, 150);
    const int b = GetSystemMetrics(SM_CXFRAME), cap = GetSystemMetrics(SM_CYCAPTION);
    // The minimise button: the leftmost of the three at the caption's right end.
    const int button = cap - 2;
    POINT min_button = screen_of(two, 200 - b - 2 - 2 * button - 2 - button / 2, b + cap / 2);
    QlInjectMouse(WM_MOUSEMOVE, min_button.x, min_button.y, 0);
    QlInjectMouse(WM_LBUTTONDOWN, min_button.x, min_button.y, 0);
    QlInjectMouse(WM_LBUTTONUP, min_button.x, min_button.y, 0);
    pump();
    ASSERT_TRUE(IsIconic(two));
    RECT client_area;
    GetClientRect(m.client, &client_area);
    RECT icon = rect_in_parent(two);
    EXPECT_EQ(icon.left, 0);
    EXPECT_EQ(icon.bottom, client_area.bottom);
    EXPECT_EQ(icon.bottom - icon.top, cap + 2 * b) << "only the caption shows";
    EXPECT_EQ(client_size(two).cy, 0);
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageA(m.client, WM_MDIGETACTIVE, 0, 0)), one)
        << "the next child takes the activation";
    // A double click on its caption restores it where it was.
    SendMessageA(two, WM_SYSCOMMAND, SC_RESTORE, 0);
    pump();
    EXPECT_FALSE(IsIconic(two));
    RECT back = rect_in_parent(two);
    EXPECT_EQ(back.left, 40);
    EXPECT_EQ(back.bottom, 190);

    // Maximised: the child fills the client, the frame shows its title and
    // its system menu first in the bar.
    SendMessageA(m.client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(one), 0);
    SendMessageA(one, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    pump();
    ASSERT_TRUE(IsZoomed(one));
    EXPECT_EQ(client_size(one).cx, client_area.right);
    char title[64];
    GetWindowTextA(m.frame, title, sizeof title);
    EXPECT_STREQ(title, "frame - [one]");
    EXPECT_EQ(GetSubMenu(GetMenu(m.frame), 0), GetSystemMenu(one, FALSE));
    SetWindowTextA(one, "uno");
    GetWindowTextA(m.frame, title, sizeof title);
    EXPECT_STREQ(title, "frame - [uno]");
    // Another child activated takes the maximised state and the frame's title.
    SendMessageA(m.client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(two), 0);
    pump();
    EXPECT_TRUE(IsZoomed(two));
    GetWindowTextA(m.frame, title, sizeof title);
    EXPECT_STREQ(title, "frame - [two]");
    EXPECT_EQ(GetSubMenu(GetMenu(m.frame), 0), GetSystemMenu(two, FALSE));
    // The frame's own title set meanwhile stays its own part.
    SetWindowTextA(m.frame, "Quillet");
    GetWindowTextA(m.frame, title, sizeof title);
    EXPECT_STREQ(title, "Quillet - [two]");
    SendMessageA(two, WM_SYSCOMMAND, SC_RESTORE, 0);
    pump();
    GetWindowTextA(m.frame, title, sizeof title);
    EXPECT_STREQ(title, "Quillet");
    EXPECT_EQ(GetMenuItemCount(GetMenu(m.frame)), 1) << "the child's system menu left the bar";
}

TEST(WindowFrame, MdiClientScrollBarsShowOnlyForChildrenOutside) {
    Scope s;
    Mdi m = make_mdi(s, WS_HSCROLL | WS_VSCROLL);
    const LONG bars = WS_HSCROLL | WS_VSCROLL;
    EXPECT_EQ(GetWindowLongA(m.client, GWL_STYLE) & bars, 0) << "an empty client shows no scroll bar";
    HWND child = new_child(m, "one", 10, 10, 200, 150);
    EXPECT_EQ(GetWindowLongA(m.client, GWL_STYLE) & bars, 0);
    RECT area;
    GetClientRect(m.client, &area);
    MoveWindow(child, area.right - 50, 10, 200, 150, TRUE);
    pump();
    EXPECT_EQ(GetWindowLongA(m.client, GWL_STYLE) & bars, WS_HSCROLL);
    // Scrolling right brings the child in: the children move, not the client.
    SendMessageA(m.client, WM_HSCROLL, SB_PAGEDOWN, 0);
    pump();
    EXPECT_LT(rect_in_parent(child).left, area.right - 50);
    MoveWindow(child, 10, 10, 200, 150, TRUE);
    pump();
    EXPECT_EQ(GetWindowLongA(m.client, GWL_STYLE) & bars, 0);
}
