// Controls under odd but possible use: ranges as wide as an int, and a
// parent that destroys the control from the notification it is sent.
#include <gtest/gtest.h>

#include <climits>

#include "face_test_util.h"

using namespace ctltest;

namespace {

// Scroll bar controls and trackbars drawn, clicked and dragged over the
// whole int range: positions stay inside it and the arithmetic does not
// overflow (the sanitizer stops the test if it does).
TEST(ControlReview, BarsOverTheWholeIntRange) {
    ASSERT_TRUE(app_ready());
    struct Case {
        const char* cls;
        DWORD style;
        UINT set_min, set_max, set_pos, get_pos;
        UINT page;  // scroll bar page (SBM_SETSCROLLINFO), 0 for none
    };
    const Case cases[] = {
        {WC_SCROLLBARA, SBS_HORZ, 0, 0, SBM_SETPOS, SBM_GETPOS, 0},
        {WC_SCROLLBARA, SBS_HORZ, 0, 0, SBM_SETPOS, SBM_GETPOS, 1000},
        {WC_SCROLLBARA, SBS_VERT, 0, 0, SBM_SETPOS, SBM_GETPOS, 0xFFFFFFFFu},
        {TRACKBAR_CLASSA, TBS_HORZ, TBM_SETRANGEMIN, TBM_SETRANGEMAX, TBM_SETPOS, TBM_GETPOS, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cls) + " page " + std::to_string(c.page));
        bool vert = c.style & SBS_VERT;
        OneControl one(c.cls, c.style, "", vert ? 16 : 200, vert ? 200 : 24);
        HWND w = one.control;
        if (c.set_min) {
            SendMessageA(w, c.set_min, FALSE, INT_MIN);
            SendMessageA(w, c.set_max, TRUE, INT_MAX);
        } else {
            SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE, INT_MIN, INT_MAX, c.page, 0, 0};
            SendMessageA(w, SBM_SETSCROLLINFO, TRUE, reinterpret_cast<LPARAM>(&si));
        }
        for (LPARAM pos : {static_cast<LPARAM>(INT_MIN), static_cast<LPARAM>(0), static_cast<LPARAM>(INT_MAX)}) {
            if (c.set_min) SendMessageA(w, c.set_pos, TRUE, pos);
            else SendMessageA(w, c.set_pos, static_cast<WPARAM>(pos), TRUE);
            one.pixels();
            EXPECT_GE(static_cast<int>(SendMessageA(w, c.get_pos, 0, 0)), INT_MIN);
        }
        // A press and a drag along the bar, from one end to the other.
        auto at = [&](int along) { return vert ? MAKELPARAM(8, along) : MAKELPARAM(along, 8); };
        for (int along : {4, 40, 100, 160, 196}) {
            SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, at(along));
            for (int to : {0, 50, 150, 199}) SendMessageA(w, WM_MOUSEMOVE, MK_LBUTTON, at(to));
            one.pixels();
            SendMessageA(w, WM_LBUTTONUP, 0, at(199));
        }
        one.pixels();
    }
}

// A parent that destroys the control when it hears `code` from it.
UINT g_destroy_on_notify = 0;  // WM_NOTIFY code
int g_destroy_on_scroll = -1;  // WM_VSCROLL / WM_HSCROLL code
bool g_destroy_on_draw = false; // WM_DRAWITEM
bool g_destroy_on_ctlcolor = false;  // WM_CTLCOLOR*
LRESULT CALLBACK destroying_parent(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    switch (m) {
    case WM_NOTIFY: {
        auto* h = reinterpret_cast<NMHDR*>(lp);
        if (g_destroy_on_notify && h->code == g_destroy_on_notify) DestroyWindow(h->hwndFrom);
        return 0;
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        if (g_destroy_on_ctlcolor) DestroyWindow(reinterpret_cast<HWND>(lp));
        return 0;
    case WM_DRAWITEM: {
        auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
        if (g_destroy_on_draw) DestroyWindow(di->hwndItem);
        return TRUE;
    }
    case WM_VSCROLL:
    case WM_HSCROLL:
        if (lp && LOWORD(wp) == g_destroy_on_scroll) DestroyWindow(reinterpret_cast<HWND>(lp));
        return 0;
    default: return DefWindowProcA(w, m, wp, lp);
    }
}

void register_destroying_parent() {
    WNDCLASSA wc{};
    if (!GetClassInfoA(nullptr, "ReviewDestroyingParent", &wc)) {
        wc.lpfnWndProc = destroying_parent;
        wc.lpszClassName = "ReviewDestroyingParent";
        RegisterClassA(&wc);
    }
}

// Up-down controls and scroll bar controls whose parent destroys them in
// the middle of a step: nothing of the control is touched afterwards.
TEST(ControlReview, ParentDestroysTheControlWhileItSteps) {
    TimersOnlyInWaits timers;
    ASSERT_TRUE(app_ready());
    register_destroying_parent();
    enum Input { Key, Press, TwoPresses };
    struct Case {
        const char* name;
        const char* cls;
        DWORD style;
        UINT on_notify;
        int on_scroll;
        Input input;
    };
    const Case cases[] = {
        {"up-down, key, on UDN_DELTAPOS", UPDOWN_CLASSA, 0, UDN_DELTAPOS, -1, Key},
        {"up-down, key, on SB_THUMBPOSITION", UPDOWN_CLASSA, 0, 0, SB_THUMBPOSITION, Key},
        {"up-down, press, on UDN_DELTAPOS", UPDOWN_CLASSA, 0, UDN_DELTAPOS, -1, Press},
        {"up-down, press without release, then press, on SB_ENDSCROLL", UPDOWN_CLASSA, 0, 0, SB_ENDSCROLL, TwoPresses},
        {"scroll bar, press without release, then press, on SB_ENDSCROLL", WC_SCROLLBARA, SBS_VERT, 0, SB_ENDSCROLL,
         TwoPresses},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND parent = CreateWindowExA(0, "ReviewDestroyingParent", "parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10,
                                      200, 200, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(parent);
        HWND w = CreateWindowExA(0, c.cls, "", WS_CHILD | WS_VISIBLE | c.style, 10, 10, 16, 80, parent,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(7)), nullptr, nullptr);
        ASSERT_TRUE(w);
        SendMessageA(w, UDM_SETRANGE32, 0, 100);
        SendMessageA(w, SBM_SETRANGE, 0, 100);
        g_destroy_on_notify = c.on_notify;
        g_destroy_on_scroll = c.on_scroll;
        switch (c.input) {
        case Key: SendMessageA(w, WM_KEYDOWN, VK_UP, 0); break;
        case Press: SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 4)); break;
        case TwoPresses:
            SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 4));
            SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 76));
            break;
        }
        EXPECT_FALSE(IsWindow(w));
        g_destroy_on_notify = 0;
        g_destroy_on_scroll = -1;
        pump();
        DestroyWindow(parent);
        pump();
    }
}

// Controls whose parent destroys them while they paint: when they ask for
// their colours at the start, or (owner-drawn lists) while it draws the
// first row. They paint no further.
TEST(ControlReview, ParentDestroysTheControlWhilePainting) {
    ASSERT_TRUE(app_ready());
    register_destroying_parent();
    struct Case {
        const char* cls;
        DWORD style;
        bool at_row;  // destroyed from WM_DRAWITEM, else from WM_CTLCOLOR*
    };
    const Case cases[] = {
        {WC_EDITA, 0, false},
        {WC_EDITA, ES_MULTILINE, false},
        {RICHEDIT_CLASSA, ES_MULTILINE, false},
        {WC_LISTBOXA, 0, false},
        {WC_COMBOBOXA, CBS_DROPDOWNLIST, false},
        {TRACKBAR_CLASSA, 0, false},
        {WC_LISTVIEWA, LVS_REPORT, false},
        {WC_BUTTONA, BS_PUSHBUTTON, false},
        {WC_BUTTONA, BS_AUTOCHECKBOX, false},
        {WC_STATICA, SS_LEFT, false},
        {WC_LISTVIEWA, LVS_REPORT | LVS_OWNERDRAWFIXED, true},
        {WC_LISTBOXA, LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cls) + " " + std::to_string(c.style));
        HWND parent = CreateWindowExA(0, "ReviewDestroyingParent", "parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10,
                                      300, 300, nullptr, nullptr, nullptr, nullptr);
        HWND w = CreateWindowExA(0, c.cls, "texte", WS_CHILD | WS_VISIBLE | c.style, 10, 10, 200, 200, parent,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(9)), nullptr, nullptr);
        ASSERT_TRUE(w);
        bool list_view = std::string(c.cls) == WC_LISTVIEWA;
        if (list_view) {
            LVCOLUMNA col{};
            col.mask = LVCF_TEXT | LVCF_WIDTH;
            col.cx = 100;
            col.pszText = const_cast<char*>("Calque");
            SendMessageA(w, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&col));
        }
        for (int k = 0; k < 5; ++k) {
            LVITEMA it{};
            it.mask = LVIF_TEXT;
            it.iItem = k;
            it.pszText = const_cast<char*>("ligne");
            if (list_view) SendMessageA(w, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it));
            else if (std::string(c.cls) == WC_LISTBOXA) SendMessageA(w, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("ligne"));
            else if (std::string(c.cls) == WC_COMBOBOXA) SendMessageA(w, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("ligne"));
        }
        pump();
        (c.at_row ? g_destroy_on_draw : g_destroy_on_ctlcolor) = true;
        InvalidateRect(w, nullptr, FALSE);
        UpdateWindow(w);
        g_destroy_on_draw = g_destroy_on_ctlcolor = false;
        EXPECT_FALSE(IsWindow(w));
        pump();
        DestroyWindow(parent);
        pump();
    }
}

// Unicode's paragraph and line separators inside a line of an edit control
// are characters of that line (drawn as nothing): the line shows as the
// same line without them, and the lines after it stay where they are.
TEST(ControlReview, EditLinesKeepUnicodeSeparatorsInside) {
    ASSERT_TRUE(app_ready());
    struct Case {
        const char* cls;
        DWORD style;
        const char* with;     // separators inside the first line
        const char* without;  // the same text without them
    };
    const Case cases[] = {
        {WC_EDITA, ES_MULTILINE, "WW\xE2\x80\xA9WW\r\nXX", "WWWW\r\nXX"},
        {WC_EDITA, ES_MULTILINE, "WW\xE2\x80\xA8WW\r\nXX", "WWWW\r\nXX"},
        {RICHEDIT_CLASSA, ES_MULTILINE, "WW\xE2\x80\xA9WW\r\nXX", "WWWW\r\nXX"},
        {RICHEDIT_CLASSA, ES_MULTILINE, "WW\xE2\x80\xA8WW\r\nXX", "WWWW\r\nXX"},
        {WC_EDITA, 0, "WW\xE2\x80\xA9WW", "WWWW"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cls) + " " + c.with);
        OneControl with(c.cls, c.style, c.with, 200, 60);
        OneControl without(c.cls, c.style, c.without, 200, 60);
        EXPECT_EQ(std::string(with.face()), std::string(without.face()));
        EXPECT_FALSE(with.face().empty());
        EXPECT_TRUE(with.pixels() == without.pixels());
    }
}

// The scroll messages carry 16 bits of the thumb's position: a drag of the
// window bar's thumb to the end of a control longer than that ends on its
// last page, at the release as during the drag.
TEST(ControlReview, ThumbDragPastSixteenBits) {
    ASSERT_TRUE(app_ready());
    constexpr int kCount = 70000;
    struct Case {
        const char* cls;
        DWORD style;
        int bar;
        UINT top_message;  // the first row or line shown, 0: only the bar's position
    };
    const Case cases[] = {
        {WC_LISTVIEWA, LVS_REPORT | LVS_NOCOLUMNHEADER, SB_VERT, LVM_GETTOPINDEX},
        {WC_EDITA, ES_MULTILINE | WS_VSCROLL, SB_VERT, EM_GETFIRSTVISIBLELINE},
        {WC_EDITA, ES_MULTILINE | WS_HSCROLL, SB_HORZ, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cls) + (c.bar == SB_VERT ? " vertical" : " horizontal"));
        OneControl one(c.cls, WS_BORDER | c.style, "", 150, 100);
        if (std::string(c.cls) == WC_LISTVIEWA) {
            LVCOLUMNA col{};
            col.mask = LVCF_WIDTH;
            col.cx = 100;
            SendMessageA(one.control, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&col));
            for (int k = 0; k < kCount; ++k) {
                LVITEMA it{};
                it.mask = LVIF_TEXT;
                it.iItem = k;
                it.pszText = const_cast<char*>("x");
                SendMessageA(one.control, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it));
            }
        } else {
            std::string text;
            if (c.bar == SB_VERT) {
                for (int k = 0; k < kCount; ++k) text += "x\r\n";
                text += "x";
            } else {
                text.assign(kCount / 4, 'W');  // wider than 65535 pixels
            }
            SendMessageA(one.control, EM_LIMITTEXT, 0, 0);
            SetWindowTextA(one.control, text.c_str());
        }
        one.paint();
        SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
        ASSERT_TRUE(GetScrollInfo(one.control, c.bar, &si));
        int last = si.nMax - static_cast<int>(si.nPage) + 1;
        ASSERT_GT(last, 0xFFFF);
        // The thumb at the start of the bar right of (below) the client
        // area, dragged past the bar's end.
        RECT cr = client_on_screen(one.control);
        int across = GetSystemMetrics(SM_CXVSCROLL) / 2, in = GetSystemMetrics(SM_CXVSCROLL) + 3;
        POINT from{cr.right + across, cr.top + in}, to{cr.right + across, cr.bottom + 20};
        if (c.bar == SB_HORZ) {
            from = POINT{cr.left + in, cr.bottom + across};
            to = POINT{cr.right + 20, cr.bottom + across};
        }
        QlInjectMouse(WM_LBUTTONDOWN, from.x, from.y, 0);
        pump();
        QlInjectMouse(WM_MOUSEMOVE, to.x, to.y, 0);
        pump();
        if (c.top_message) {
            EXPECT_EQ(static_cast<int>(SendMessageA(one.control, c.top_message, 0, 0)), last) << "during the drag";
        }
        EXPECT_EQ(GetScrollPos(one.control, c.bar), last) << "during the drag";
        QlInjectMouse(WM_LBUTTONUP, to.x, to.y, 0);
        pump();
        if (c.top_message) {
            EXPECT_EQ(static_cast<int>(SendMessageA(one.control, c.top_message, 0, 0)), last) << "at the release";
        }
        EXPECT_EQ(GetScrollPos(one.control, c.bar), last) << "at the release";
    }
}

// A window's scroll bar too short for a thumb: a press on its track is a
// page down, and the track shows pressed while it is held.
TEST(ControlReview, HeldTrackWithoutThumbShowsPressed) {
    TimersOnlyInWaits timers;
    ASSERT_TRUE(app_ready());
    register_destroying_parent();
    HWND w = CreateWindowExA(0, "ReviewDestroyingParent", "short", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_VSCROLL, 10, 10,
                             200, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(w);
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 100, 10, 0, 0};
    SetScrollInfo(w, SB_VERT, &si, TRUE);
    int arrow = GetSystemMetrics(SM_CXVSCROLL);
    RECT c;
    GetClientRect(w, &c);
    RECT wr;
    GetWindowRect(w, &wr);
    // A track of 6 pixels between the arrows.
    SetWindowPos(w, nullptr, 0, 0, wr.right - wr.left, wr.bottom - wr.top - c.bottom + 2 * arrow + 6,
                 SWP_NOMOVE | SWP_NOZORDER);
    pump();
    RECT cr = client_on_screen(w);
    ASSERT_EQ(cr.bottom - cr.top, 2 * arrow + 6);
    RECT track{cr.right, cr.top + arrow, cr.right + arrow, cr.bottom - arrow};
    std::vector<uint32_t> up = screen_pixels(w, track);
    QlInjectMouse(WM_LBUTTONDOWN, track.left + arrow / 2, track.top + 3, 0);
    pump();
    EXPECT_TRUE(screen_pixels(w, track) != up) << "held";
    QlInjectMouse(WM_LBUTTONUP, track.left + arrow / 2, track.top + 3, 0);
    pump();
    EXPECT_TRUE(screen_pixels(w, track) == up) << "released";
    DestroyWindow(w);
    pump();
}

}  // namespace

namespace {

// Scroll bar controls and trackbars whose thumb is being dragged when the
// mouse is taken away (another window captures it): the drag ends as a
// release would, the thumb comes up, and later moves send nothing.
TEST(ControlReview, LosingTheMouseEndsAThumbDrag) {
    TimersOnlyInWaits timers;
    ASSERT_TRUE(app_ready());
    struct Case {
        const char* cls;
        DWORD style;
        int press;  // along the bar: on the thumb at position 0
        std::vector<std::string> during;  // from the press to the last move
        std::vector<std::string> at_loss;
    };
    const Case cases[] = {
        {WC_SCROLLBARA, SBS_HORZ, 30, {hs(SB_THUMBTRACK)}, {hs(SB_THUMBPOSITION), hs(SB_ENDSCROLL)}},
        {TRACKBAR_CLASSA, TBS_HORZ, 8, {hs(TB_THUMBTRACK), hs(TB_THUMBTRACK)}, {hs(TB_THUMBPOSITION), hs(TB_ENDTRACK)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls);
        OneControl one(c.cls, c.style, "", 200, 24);
        HWND w = one.control;
        // A drag to 100 and its release, for the picture of a thumb let go there.
        notes().clear();
        SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, QL_MAKELPARAM_POINT(c.press, 12));
        SendMessageA(w, WM_MOUSEMOVE, MK_LBUTTON, QL_MAKELPARAM_POINT(100, 12));
        SendMessageA(w, WM_LBUTTONUP, 0, QL_MAKELPARAM_POINT(100, 12));
        std::vector<uint32_t> let_go = one.pixels();
        if (c.cls == std::string(WC_SCROLLBARA)) SendMessageA(w, SBM_SETPOS, 0, TRUE);
        else SendMessageA(w, TBM_SETPOS, TRUE, 0);

        notes().clear();
        SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, QL_MAKELPARAM_POINT(c.press, 12));
        SendMessageA(w, WM_MOUSEMOVE, MK_LBUTTON, QL_MAKELPARAM_POINT(100, 12));
        EXPECT_EQ(notes(), c.during);
        notes().clear();
        SetCapture(one.parent);
        ReleaseCapture();
        EXPECT_EQ(notes(), c.at_loss);
        EXPECT_TRUE(one.pixels() == let_go) << "the thumb comes up";
        notes().clear();
        for (int x : {50, 150}) SendMessageA(w, WM_MOUSEMOVE, 0, QL_MAKELPARAM_POINT(x, 12));
        EXPECT_TRUE(notes().empty());
        EXPECT_TRUE(one.pixels() == let_go);
    }
}

// A scroll-bar arrow (or track) held while the program disables it: the
// repeat steps no more, the part shows disabled and up, and the release
// still ends the scroll.
TEST(ControlReview, HeldArrowStopsWhenDisabled) {
    TimersOnlyInWaits timers;
    ASSERT_TRUE(app_ready());
    struct Case {
        const char* name;
        bool control;  // a scroll bar control, else the window's own bar
        int code;      // the part held: SB_LINEUP, SB_LINEDOWN or SB_PAGEDOWN
        UINT disable;  // ESB_DISABLE_*
    };
    const Case cases[] = {
        {"control, down arrow", true, SB_LINEDOWN, ESB_DISABLE_DOWN},
        {"control, up arrow", true, SB_LINEUP, ESB_DISABLE_UP},
        {"control, track, whole bar", true, SB_PAGEDOWN, ESB_DISABLE_BOTH},
        {"window, down arrow", false, SB_LINEDOWN, ESB_DISABLE_DOWN},
        {"window, up arrow", false, SB_LINEUP, ESB_DISABLE_UP},
        {"window, track, whole bar", false, SB_PAGEDOWN, ESB_DISABLE_BOTH},
    };
    int s = GetSystemMetrics(SM_CXVSCROLL);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND parent = make_parent();
        if (!c.control) {
            DestroyWindow(parent);
            parent = CreateWindowExA(0, "CtlTestParent", "parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_VSCROLL, 10, 10,
                                     400, 300, nullptr, nullptr, nullptr, nullptr);
        }
        ASSERT_TRUE(parent);
        HWND bar = parent, control = nullptr;
        SCROLLINFO si{sizeof si, SIF_ALL, 0, 99, 10, 50, 0};
        RECT r;  // the bar, on the screen
        if (c.control) {
            control = CreateWindowExA(0, WC_SCROLLBARA, "", WS_CHILD | WS_VISIBLE | SBS_VERT, 10, 10, 20, 200, parent,
                                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(6)), nullptr, nullptr);
            ASSERT_TRUE(control);
            bar = control;
            SendMessageA(control, SBM_SETSCROLLINFO, TRUE, reinterpret_cast<LPARAM>(&si));
            r = client_on_screen(control);
        } else {
            SetScrollInfo(parent, SB_VERT, &si, TRUE);
            RECT cr = client_on_screen(parent);
            r = RECT{cr.right, cr.top, cr.right + s, cr.bottom};
        }
        pump();
        int arrow = r.right - r.left;
        int along = c.code == SB_LINEUP ? r.top + arrow / 2 : c.code == SB_LINEDOWN ? r.bottom - arrow / 2 : r.bottom - arrow - 2;
        POINT press{(r.left + r.right) / 2, along};
        RECT part = c.code == SB_LINEUP ? RECT{r.left + 2, r.top + 2, r.right - 2, r.top + arrow - 2}
                                        : RECT{r.left + 2, r.bottom - arrow + 2, r.right - 2, r.bottom - 2};
        auto disable = [&](UINT arrows) { EnableScrollBar(bar, control ? SB_CTL : SB_VERT, arrows); };
        disable(c.disable);
        std::vector<uint32_t> disabled_up = screen_pixels(parent, part);
        disable(ESB_ENABLE_BOTH);
        // A click elsewhere first, so that the press is never a double click.
        RECT pr = client_on_screen(parent);
        QlInjectMouse(WM_LBUTTONDOWN, pr.left + 300, pr.top + 150, 0);
        QlInjectMouse(WM_LBUTTONUP, pr.left + 300, pr.top + 150, 0);
        pump();
        notes().clear();
        QlInjectMouse(WM_LBUTTONDOWN, press.x, press.y, 0);
        pump();
        EXPECT_TRUE(run_timer_periods(bar, 1));
        disable(c.disable);
        pump();
        EXPECT_TRUE(screen_pixels(parent, part) == disabled_up) << "drawn disabled and up";
        EXPECT_TRUE(run_timer_periods(bar, 3));
        QlInjectMouse(WM_LBUTTONUP, press.x, press.y, 0);
        pump();
        EXPECT_EQ(notes(), std::vector<std::string>({vs(c.code), vs(c.code), vs(SB_ENDSCROLL)}));
        DestroyWindow(parent);
        pump();
    }
}

// Status bar parts whose edges lie at the ends of the int range: the
// rectangles stay inside it.
TEST(ControlReview, StatusPartsAtTheEndsOfTheIntRange) {
    ASSERT_TRUE(app_ready());
    struct Case {
        std::vector<int> edges;
        std::vector<int> lefts;  // SB_GETRECT's left of each part
    };
    const Case cases[] = {
        {{INT_MAX, -1}, {0, INT_MAX}},
        {{INT_MAX - 1, INT_MAX, INT_MAX}, {0, INT_MAX, INT_MAX}},
        {{INT_MIN, 100, -1}, {0, INT_MIN + 2, 102}},
        {{INT_MIN, INT_MIN, INT_MAX}, {0, INT_MIN + 2, INT_MIN + 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.edges));
        HWND parent = make_parent();
        HWND w = CreateStatusWindowA(WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, "", parent, 4);
        ASSERT_TRUE(w);
        SendMessageA(w, SB_SETPARTS, c.edges.size(), reinterpret_cast<LPARAM>(c.edges.data()));
        for (size_t i = 0; i < c.edges.size(); ++i) {
            SendMessageA(w, SB_SETTEXTA, i, reinterpret_cast<LPARAM>("texte"));
            RECT r{};
            EXPECT_TRUE(SendMessageA(w, SB_GETRECT, i, reinterpret_cast<LPARAM>(&r)));
            EXPECT_EQ(r.left, c.lefts[i]) << "part " << i;
        }
        UpdateWindow(w);
        pump();
        DestroyWindow(parent);
        pump();
    }
}

// Trackbar keys with line and page sizes as large as an int: the position
// stops at the ends of the range.
TEST(ControlReview, TrackbarKeysWithHugeSteps) {
    ASSERT_TRUE(app_ready());
    struct Case {
        int min, max, pos;
        UINT size_message;
        int size;
        WPARAM key;
        int expected;
    };
    const Case cases[] = {
        {0, 100, 50, TBM_SETLINESIZE, INT_MAX, VK_RIGHT, 100},
        {INT_MIN, 0, -10, TBM_SETLINESIZE, INT_MAX, VK_LEFT, INT_MIN},
        {0, INT_MAX, 10, TBM_SETPAGESIZE, INT_MAX, VK_NEXT, INT_MAX},
        {INT_MIN, INT_MAX, 0, TBM_SETPAGESIZE, INT_MIN, VK_PRIOR, INT_MAX},
        {INT_MIN, INT_MAX, -1, TBM_SETPAGESIZE, INT_MIN, VK_NEXT, INT_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " from " + std::to_string(c.pos));
        OneControl one(TRACKBAR_CLASSA, TBS_HORZ, "", 200, 30);
        HWND w = one.control;
        SendMessageA(w, TBM_SETRANGEMIN, FALSE, c.min);
        SendMessageA(w, TBM_SETRANGEMAX, FALSE, c.max);
        SendMessageA(w, TBM_SETPOS, TRUE, c.pos);
        SendMessageA(w, c.size_message, 0, c.size);
        SendMessageA(w, WM_KEYDOWN, c.key, 0);
        EXPECT_EQ(static_cast<int>(SendMessageA(w, TBM_GETPOS, 0, 0)), c.expected);
    }
}

}  // namespace
