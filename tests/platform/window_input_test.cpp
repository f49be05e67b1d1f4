// Input: focus, capture, the key-state table with auto-repeat, mouse points
// beyond 16 bits, double clicks, WM_SETCURSOR and scroll bars of windows;
// typed text as characters, short text buffers, windows that take text.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <cstring>
#include <string>

#include "window_test_util.h"

using namespace wintest;

namespace {

// Creates a visible 400 x 300 window at screen point (100, 100) and records the handle in the
// Scope. The tests count on that corner: with these styles its client area is expected to begin at
// (100, 100) too, so a screen point minus 100 is a client point. The title doubles as the window's
// name in the trace, as in "top:SETCURSOR".
HWND make_top(Scope& s, const char* title) {
    register_class("WinInputTop");
    HWND w = CreateWindowExA(0, "WinInputTop", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300, nullptr,
                             nullptr, nullptr, nullptr);
    s.tops.push_back(w);
    return w;
}

// Position is in the parent's client coordinates, so a child at (10, 10) of a make_top window
// starts at screen (110, 110). The handle is not recorded in a Scope; a child window goes when its
// parent is destroyed. The class must be registered before the call.
HWND make_child(HWND parent, const char* title, const char* cls, int x, int y, int w, int h,
                DWORD style = WS_CHILD | WS_VISIBLE) {
    return CreateWindowExA(0, cls, title, style, x, y, w, h, parent, nullptr, nullptr, nullptr);
}

// Empties the message queue and returns what was in it, in order, without dispatching. Window
// procedures therefore don't see the returned messages through this path; tests that need them to
// react call pump() instead.
std::vector<MSG> take_input() {
    std::vector<MSG> out;
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        // Paint messages depend on window updates, not on the injected input, so they are kept out
        // of the result and the tests can assert exact counts. They must be dispatched, since a
        // WM_PAINT that nobody handles keeps coming back and the loop would not end.
        if (m.message == WM_PAINT) {
            DispatchMessageA(&m);
            continue;
        }
        out.push_back(m);
        // Translating a key-down puts its WM_CHAR in the queue while the loop still runs, so the
        // characters come back in the same result, right after their key.
        TranslateMessage(&m);
    }
    return out;
}

}  // namespace

TEST(WindowInput, FocusMovesWithKillBeforeSet) {
    Scope s;
    HWND top = make_top(s, "top");
    register_class("WinInputChild");
    HWND a = make_child(top, "a", "WinInputChild", 0, 0, 50, 50);
    HWND b = make_child(top, "b", "WinInputChild", 60, 0, 50, 50);
    pump();
    // SetFocus returns the previous holder, so this also proves that the new top window had the
    // focus.
    EXPECT_EQ(SetFocus(a), top);
    // Drops the messages of creation and of the first focus change, because the checks below index
    // the log from 0.
    log().clear();
    EXPECT_EQ(SetFocus(b), a);
    ASSERT_EQ(trace({WM_KILLFOCUS, WM_SETFOCUS}), (std::vector<std::string>{"a:KILLFOCUS", "b:SETFOCUS"}));
    // Each of the two messages names the other window: WM_KILLFOCUS carries the one that gains the
    // focus, WM_SETFOCUS the one that lost it.
    EXPECT_EQ(reinterpret_cast<HWND>(log()[0].wparam), b);
    EXPECT_EQ(reinterpret_cast<HWND>(log()[1].wparam), a);
    // Hiding or destroying the focus hands it to the parent.
    log().clear();
    ShowWindow(b, SW_HIDE);
    EXPECT_EQ(GetFocus(), top);
    SetFocus(a);
    DestroyWindow(a);
    EXPECT_EQ(GetFocus(), top);
    // A disabled window loses the focus.
    HWND c = make_child(top, "c", "WinInputChild", 0, 60, 50, 50);
    SetFocus(c);
    EnableWindow(c, FALSE);
    // Unlike hiding or destroying, disabling leaves no window with the focus; it does not pass to
    // the parent.
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_FALSE(IsWindowEnabled(c));
    EXPECT_NE(EnableWindow(c, TRUE), 0);  // it was disabled
}

TEST(WindowInput, CaptureTakesTheMouseEverywhere) {
    Scope s;
    HWND top = make_top(s, "top");
    register_class("WinInputChild");
    HWND a = make_child(top, "a", "WinInputChild", 10, 10, 50, 50);
    HWND b = make_child(top, "b", "WinInputChild", 200, 10, 50, 50);
    pump();
    log().clear();
    EXPECT_EQ(SetCapture(a), nullptr);
    EXPECT_EQ(GetCapture(), a);
    // Injected points are screen coordinates. Window b covers x 300 to 349 and y 110 to 159, so
    // (320, 120) would hit it if a had no capture.
    QlInjectMouse(WM_MOUSEMOVE, 100 + 220, 100 + 20, 0);  // over b
    QlInjectMouse(WM_MOUSEMOVE, 20, 30, 0);               // outside the top window
    std::vector<MSG> in = take_input();
    ASSERT_EQ(in.size(), 2u);
    EXPECT_EQ(in[0].hwnd, a);
    // The point is relative to the capturing window, whose corner is at screen (110, 110): 320 -
    // 110 = 210 and 120 - 110 = 10, although a is just 50 pixels wide.
    EXPECT_EQ(GET_X_LPARAM(in[0].lParam), 210);
    EXPECT_EQ(GET_Y_LPARAM(in[0].lParam), 10);
    EXPECT_EQ(in[1].hwnd, a);
    // Left of and above the window the coordinates go negative, here -90 and -80, so they have to
    // be read as signed values.
    EXPECT_EQ(GET_X_LPARAM(in[1].lParam), 20 - 110);
    EXPECT_EQ(GET_Y_LPARAM(in[1].lParam), 30 - 110);
    // Taking the capture away tells the old window who has it now.
    SetCapture(b);
    ReleaseCapture();
    EXPECT_EQ(GetCapture(), nullptr);
    ASSERT_EQ(trace({WM_CAPTURECHANGED}), (std::vector<std::string>{"a:CAPTURECHANGED", "b:CAPTURECHANGED"}));
    EXPECT_EQ(trace({WM_CAPTURECHANGED}).size(), 2u);
    // The lParam names the window that gains the capture: a is told about b, and b gets 0 because
    // ReleaseCapture leaves no successor.
    std::vector<LPARAM> who;
    for (const Record& r : log())
        if (r.message == WM_CAPTURECHANGED) who.push_back(r.lparam);
    EXPECT_EQ(reinterpret_cast<HWND>(who[0]), b);
    EXPECT_EQ(who[1], 0);
    // Without capture the window under the pointer gets it.
    QlInjectMouse(WM_MOUSEMOVE, 100 + 220, 100 + 20, 0);
    in = take_input();
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(in[0].hwnd, b);
}

TEST(WindowInput, KeyStateFollowsTheMessagesWithAutoRepeat) {
    Scope s;
    HWND top = make_top(s, "top");
    pump();
    SetFocus(top);
    // One press held long enough to repeat twice, then released. All four events are queued before
    // any message is taken, which lets the two key states be told apart below.
    QlInjectKey('A', TRUE, FALSE, "a");
    QlInjectKey('A', TRUE, TRUE, "a");
    QlInjectKey('A', TRUE, TRUE, "a");
    QlInjectKey('A', FALSE, FALSE, nullptr);
    // The asynchronous state already says released; the synchronous one
    // follows the messages taken from the queue.
    EXPECT_EQ(GetAsyncKeyState('A'), 0);
    EXPECT_EQ(GetKeyState('A'), 0);
    struct Step {
        UINT message;
        bool previous;   // lParam bit 30
        bool released;   // lParam bit 31
        bool key_down;   // GetKeyState after taking it
    } steps[] = {
        {WM_KEYDOWN, false, false, true}, {WM_CHAR, false, false, true},  {WM_KEYDOWN, true, false, true},
        {WM_CHAR, true, false, true},     {WM_KEYDOWN, true, false, true}, {WM_CHAR, true, false, true},
        {WM_KEYUP, true, true, false},
    };
    // The low bit is the toggle state. It is read before the first message is taken, so the
    // comparison after the loop covers the whole press.
    SHORT toggle_before = GetKeyState('A') & 1;
    for (const Step& st : steps) {
        MSG m;
        ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
        // A paint message may come in between; it is dispatched and the next message is taken in
        // its place, so that the steps stay aligned with the queue.
        if (m.message == WM_PAINT) {
            DispatchMessageA(&m);
            ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
        }
        EXPECT_EQ(m.message, st.message);
        EXPECT_EQ(m.hwnd, top);
        // Bit 30 says whether the key was already down: clear for the first press, set for the
        // repeats and for the release. Each WM_CHAR shows the same bits as the key-down it came
        // from.
        EXPECT_EQ(((static_cast<uint32_t>(m.lParam) >> 30) & 1) != 0, st.previous);
        EXPECT_EQ(((static_cast<uint32_t>(m.lParam) >> 31) & 1) != 0, st.released);
        // Repeats are not merged: three key-downs arrive with a count of 1 each, not one with a
        // count of 3.
        EXPECT_EQ(LOWORD(m.lParam), 1);  // repeat count
        if (m.message == WM_CHAR) EXPECT_EQ(m.wParam, static_cast<WPARAM>('a'));
        else EXPECT_EQ(m.wParam, static_cast<WPARAM>('A'));
        // The down state is the top bit of a SHORT, so a key that is down reads as negative.
        EXPECT_EQ(GetKeyState('A') < 0, st.key_down);
        // Needed for the next step: this call queues the WM_CHAR that the table expects after each
        // key-down.
        TranslateMessage(&m);
    }
    // One press toggles once, however long it repeats.
    EXPECT_NE(GetKeyState('A') & 1, toggle_before);
    // Shift shows in the mouse flags; losing the application clears all.
    QlInjectKey(VK_SHIFT, TRUE, FALSE, nullptr);
    QlInjectMouse(WM_MOUSEMOVE, 150, 150, 0);
    std::vector<MSG> in = take_input();
    // Shift was injected without text, so it yields a key-down and no WM_CHAR; the mouse move is
    // the second message.
    ASSERT_EQ(in.size(), 2u);
    EXPECT_EQ(in[0].message, static_cast<UINT>(WM_KEYDOWN));
    EXPECT_EQ(in[1].message, static_cast<UINT>(WM_MOUSEMOVE));
    EXPECT_EQ(in[1].wParam & MK_SHIFT, static_cast<WPARAM>(MK_SHIFT));
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    QlClearKeyState();
    EXPECT_EQ(GetKeyState(VK_SHIFT) & 0x8000, 0);
    EXPECT_EQ(GetAsyncKeyState(VK_SHIFT), 0);
    // Alt turns keys into system keys.
    QlInjectKey(VK_MENU, TRUE, FALSE, nullptr);
    QlInjectKey(VK_F4, TRUE, FALSE, nullptr);
    in = take_input();
    ASSERT_EQ(in.size(), 2u);
    EXPECT_EQ(in[1].message, static_cast<UINT>(WM_SYSKEYDOWN));
    // Bit 29 is the context code, set while Alt is held. Entry 0 is the Alt key itself, entry 1 is
    // F4.
    EXPECT_NE(static_cast<uint32_t>(in[1].lParam) & (1u << 29), 0u);
    // Neither Alt nor F4 was released, so the table is cleared to keep them from counting as held
    // later.
    QlClearKeyState();
}

TEST(WindowInput, MousePointsBeyondSixteenBitsStayExact) {
    Scope s;
    HWND top = make_top(s, "top");
    register_class("WinInputChild");
    // A canvas 40,000 pixels wide, scrolled far to the left.
    HWND canvas = make_child(top, "canvas", "WinInputChild", -39000, -100, 40000, 1000);
    pump();
    QlInjectMouse(WM_LBUTTONDOWN, 100 + 350, 100 + 50, 0);
    std::vector<MSG> in = take_input();
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(in[0].hwnd, canvas);
    EXPECT_EQ(in[0].message, static_cast<UINT>(WM_LBUTTONDOWN));
    EXPECT_EQ(GET_X_LPARAM(in[0].lParam), 39350);
    EXPECT_EQ(GET_Y_LPARAM(in[0].lParam), 150);
    EXPECT_EQ(in[0].wParam & MK_LBUTTON, static_cast<WPARAM>(MK_LBUTTON));
    // Releases the button and drains the queue so that the press does not stay held after the
    // test.
    QlInjectMouse(WM_LBUTTONUP, 100 + 350, 100 + 50, 0);
    take_input();
}

TEST(WindowInput, DoubleClicksOnlyForClassesThatAsk) {
    struct Case {
        UINT style;
        UINT second;
    } cases[] = {{CS_DBLCLKS, WM_LBUTTONDBLCLK}, {0, WM_LBUTTONDOWN}};
    register_class("WinInputDbl", CS_DBLCLKS);
    register_class("WinInputNoDbl", 0);
    for (const Case& c : cases) {
        Scope s;
        HWND top = make_top(s, "top");
        HWND w = make_child(top, "w", c.style ? "WinInputDbl" : "WinInputNoDbl", 0, 0, 100, 100);
        pump();
        // Two clicks at the same point with no pause give down, up, second press, up. The second
        // press is entry 2, the one place where the two classes differ.
        for (int i = 0; i < 2; ++i) {
            QlInjectMouse(WM_LBUTTONDOWN, 110, 110, 0);
            QlInjectMouse(WM_LBUTTONUP, 110, 110, 0);
        }
        std::vector<MSG> in = take_input();
        ASSERT_EQ(in.size(), 4u);
        EXPECT_EQ(in[0].hwnd, w);
        EXPECT_EQ(in[0].message, static_cast<UINT>(WM_LBUTTONDOWN));
        EXPECT_EQ(in[2].message, c.second);
    }
}

TEST(WindowInput, SetCursorAsksParentsFirstThenUsesTheClassCursor) {
    Scope s;
    HWND top = make_top(s, "top");
    // Registered by hand because the test needs a class cursor; record_proc still logs the
    // messages for trace().
    WNDCLASSA wc{};
    wc.lpfnWndProc = record_proc;
    wc.lpszClassName = "WinInputCross";
    wc.hCursor = LoadCursorA(nullptr, IDC_CROSS);
    RegisterClassA(&wc);
    HWND w = make_child(top, "w", "WinInputCross", 0, 0, 100, 100);
    pump();
    log().clear();
    QlInjectMouse(WM_MOUSEMOVE, 120, 120, 0);
    EXPECT_EQ(WindowFromPoint(POINT{120, 120}), w);
    take_input();
    // The child's procedure is called first and its default handling asks the parent. When the
    // parent declines as well, the child's class cursor is set.
    EXPECT_EQ(trace({WM_SETCURSOR}), (std::vector<std::string>{"w:SETCURSOR", "top:SETCURSOR"}));
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_CROSS));
    // The last WM_SETCURSOR (WindowFromPoint asks the window for its hit test too).
    auto last_setcursor =
        std::find_if(log().rbegin(), log().rend(), [](const Record& r) { return r.message == WM_SETCURSOR; });
    ASSERT_NE(last_setcursor, log().rend());
    EXPECT_EQ(LOWORD(last_setcursor->lparam), HTCLIENT);
    EXPECT_EQ(HIWORD(last_setcursor->lparam), WM_MOUSEMOVE);
    // A parent that answers TRUE decides the cursor.
    hooks().push_back([&](HWND h, UINT m, WPARAM, LPARAM, LRESULT* r) {
        if (h != top || m != WM_SETCURSOR) return false;
        SetCursor(LoadCursorA(nullptr, IDC_WAIT));
        *r = TRUE;
        return true;
    });
    QlInjectMouse(WM_MOUSEMOVE, 121, 120, 0);
    take_input();
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_WAIT));
    POINT p;
    GetCursorPos(&p);
    // Without a pointer of its own the layer reports where input last was; on an X server it reports the
    // server's pointer, which injected input does not move.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!QlHaveDisplay() || !platform || std::string(platform) != "xcb") {
        EXPECT_EQ(p.x, 121);
    }
    SetCursorPos(5, 6);
    GetCursorPos(&p);
    EXPECT_EQ(p.x, 5);
    EXPECT_EQ(p.y, 6);
}

TEST(WindowInput, ScrollBarsShowHideClampAndTrack) {
    Scope s;
    HWND top = make_top(s, "top");
    register_class("WinInputChild");
    HWND w = make_child(top, "w", "WinInputChild", 0, 0, 200, 100);
    pump();
    log().clear();
    // The range is 0 to 999 with a page of 100, so the last position that still fills the page is
    // 999 - 100 + 1 = 900; the requested 2000 is cut to that.
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 999, 100, 2000, 0};
    EXPECT_EQ(SetScrollInfo(w, SB_VERT, &si, TRUE), 900);  // position clamped to max - page + 1
    RECT c;
    GetClientRect(w, &c);
    // The bar takes its width from the client area, which is why showing it also sends one
    // WM_SIZE.
    EXPECT_EQ(c.right, 200 - GetSystemMetrics(SM_CXVSCROLL));
    EXPECT_EQ(trace({WM_SIZE}), std::vector<std::string>{"w:SIZE"});
    // Not scrollable: the bar goes, unless asked to stay disabled.
    si = SCROLLINFO{sizeof si, SIF_RANGE | SIF_PAGE, 0, 50, 100, 0, 0};
    SetScrollInfo(w, SB_VERT, &si, TRUE);
    GetClientRect(w, &c);
    EXPECT_EQ(c.right, 200);
    si.fMask |= SIF_DISABLENOSCROLL;
    SetScrollInfo(w, SB_VERT, &si, TRUE);
    GetClientRect(w, &c);
    EXPECT_EQ(c.right, 200 - GetSystemMetrics(SM_CXVSCROLL));

    // Clicks: the lower arrow is a line down; the thumb drags.
    si = SCROLLINFO{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 0, 0};
    SetScrollInfo(w, SB_VERT, &si, TRUE);
    RECT wr;
    GetWindowRect(w, &wr);
    // Eight pixels in from the right edge lies on the vertical bar; four pixels up from the
    // bottom, as used next, lies on its lower arrow.
    int bar_x = wr.right - 8;
    log().clear();
    QlInjectMouse(WM_LBUTTONDOWN, bar_x, wr.bottom - 4, 0);
    QlInjectMouse(WM_LBUTTONUP, bar_x, wr.bottom - 4, 0);
    pump();
    std::vector<int> codes;
    for (const Record& r : log())
        if (r.message == WM_VSCROLL) codes.push_back(LOWORD(r.wparam));
    EXPECT_EQ(codes, (std::vector<int>{SB_LINEDOWN, SB_ENDSCROLL}));
    // Drag the thumb (at the top) to the bottom of the track.
    log().clear();
    int arrow = GetSystemMetrics(SM_CYVSCROLL);
    // At position 0 the thumb starts right below the upper arrow, so two pixels past the arrow's
    // height grabs it.
    QlInjectMouse(WM_LBUTTONDOWN, bar_x, wr.top + arrow + 2, 0);
    // The press has to be handled before the move is injected, so that the move finds a drag in
    // progress.
    pump();
    // The window's bottom edge lies beyond the end of the track, so the thumb stops at its last
    // position.
    QlInjectMouse(WM_MOUSEMOVE, bar_x, wr.bottom, 0);
    // SIF_TRACKPOS asks for the position under the drag. It is already 90 here, before the next
    // pump and while the scroll position itself is still 0.
    SCROLLINFO track{sizeof track, SIF_TRACKPOS, 0, 0, 0, 0, 0};
    GetScrollInfo(w, SB_VERT, &track);
    EXPECT_EQ(track.nTrackPos, 90);
    QlInjectMouse(WM_LBUTTONUP, bar_x, wr.bottom, 0);
    pump();
    codes.clear();
    std::vector<int> positions;
    for (const Record& r : log())
        if (r.message == WM_VSCROLL) {
            codes.push_back(LOWORD(r.wparam));
            positions.push_back(HIWORD(r.wparam));
        }
    EXPECT_EQ(codes, (std::vector<int>{SB_THUMBTRACK, SB_THUMBPOSITION, SB_ENDSCROLL}));
    // The high word of wParam carries the position for the track and the final position message;
    // that of SB_ENDSCROLL is not checked.
    EXPECT_EQ(positions[0], 90);
    EXPECT_EQ(positions[1], 90);
    EXPECT_EQ(GetScrollPos(w, SB_VERT), 0);  // the program sets the position itself
    // SetScrollPos returns the previous position, so 0 confirms that the drag left it alone.
    EXPECT_EQ(SetScrollPos(w, SB_VERT, 90, TRUE), 0);
    EXPECT_EQ(GetScrollPos(w, SB_VERT), 90);
}

TEST(WindowInput, CaretInvertsItsRectangleAndHidesWhilePainting) {
    Scope s;
    HWND top = make_top(s, "top");
    pump();
    RECT wr;
    GetWindowRect(top, &wr);
    // Captures are rows of 400 pixels, so pixel (x, y) is at index y * 400 + x.
    std::vector<uint32_t> before(400 * 300), shown(400 * 300), after(400 * 300);
    ASSERT_TRUE(QlCaptureWindow(top, before.data(), 400, 300));
    // Without a bitmap the caret is a solid block, and it stays hidden until ShowCaret.
    ASSERT_TRUE(CreateCaret(top, nullptr, 2, 10));
    SetCaretPos(20, 30);
    ShowCaret(top);
    QlCaptureWindow(top, shown.data(), 400, 300);
    // A caret of 2 x 10 at (20, 30) covers x 20 to 21 and y 30 to 39. Its first and last pixels
    // must be inverted, and row 40 just below must not. The XOR flips the three colour bytes and
    // leaves the top byte as it was.
    EXPECT_EQ(shown[30 * 400 + 20], before[30 * 400 + 20] ^ 0x00FFFFFFu);
    EXPECT_EQ(shown[39 * 400 + 21], before[39 * 400 + 21] ^ 0x00FFFFFFu);
    EXPECT_EQ(shown[40 * 400 + 21], before[40 * 400 + 21]);
    HideCaret(top);
    QlCaptureWindow(top, after.data(), 400, 300);
    // Inverting twice restores the old colours, so hiding must give back the exact picture.
    EXPECT_EQ(after, before);
    DestroyCaret();
}

TEST(WindowInput, WheelGoesToTheFocusAlsoAsTheWheelDriversMessage) {
    Scope s;
    HWND top = make_top(s, "top");
    register_class("WinInputChild");
    HWND canvas = make_child(top, "canvas", "WinInputChild", 0, 0, 100, 100);
    pump();
    SetFocus(canvas);
    UINT roll = RegisterWindowMessageA("MSWHEEL_ROLLMSG");
    // The point lies outside the top window, which ends at x 500 and y 400, so the canvas can get
    // the message through the focus alone. 240 is two wheel notches of 120.
    QlInjectMouse(WM_MOUSEWHEEL, 500, 501, 240);
    std::vector<MSG> in = take_input();
    ASSERT_EQ(in.size(), 2u);
    EXPECT_EQ(in[0].message, static_cast<UINT>(WM_MOUSEWHEEL));
    EXPECT_EQ(in[0].hwnd, canvas);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(in[0].wParam), 240);
    // One roll yields two messages. WM_MOUSEWHEEL holds the distance in the high word of wParam,
    // the registered message in the whole wParam.
    EXPECT_EQ(in[1].message, roll);
    EXPECT_EQ(in[1].hwnd, canvas);
    EXPECT_EQ(static_cast<int>(in[1].wParam), 240);
    // The wheel point stays in screen coordinates; relative to the canvas it would be 401.
    EXPECT_EQ(GET_Y_LPARAM(in[1].lParam), 501);
}

// What a key typed arrives as one WM_CHAR per code point, in order with the
// key messages; text typed without a key (a key with no code, an input
// method) arrives the same way. Malformed UTF-8 types nothing.
TEST(WindowInput, TypedTextArrivesAsOneCharacterPerCodePoint) {
    Scope s;
    HWND top = make_top(s, "top");
    pump();
    SetFocus(top);
    take_input();
    // Each case pairs UTF-8 bytes with the code points expected: C3 A9 gives 0xE9, and four bytes
    // give the single value 0x1F600, not a surrogate pair. A bad byte is dropped without its
    // neighbours, so "a", "b" and "c" survive. The literals are split because a hex escape would
    // otherwise swallow the letters b and c as digits.
    struct Case {
        const char* name;
        const char* text;
        std::vector<WPARAM> chars;
    } cases[] = {
        {"ASCII", "a", {'a'}},
        {"two bytes", "\xC3\xA9", {0xE9}},
        {"three bytes, two characters", "\xE3\x83\xA1\xE3\x83\xA2", {0x30E1, 0x30E2}},
        {"four bytes", "\xF0\x9F\x98\x80", {0x1F600}},
        {"cut short", "\xC3", {}},
        {"a stray byte among letters", "a\x80" "b\xE9" "c", {'a', 'b', 'c'}},
        {"overlong", "\xC0\xAF", {}},
        {"a surrogate", "\xED\xA0\x80", {}},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool with_key : {true, false}) {
            SCOPED_TRACE(with_key ? "with a key" : "without a key");
            if (with_key) {
                QlInjectKey('X', TRUE, FALSE, c.text);
                QlInjectKey('X', FALSE, FALSE, nullptr);
            } else {
                QlInjectText(c.text);
            }
            std::vector<MSG> in = take_input();
            std::vector<WPARAM> chars;
            std::vector<UINT> keys;
            for (const MSG& m : in) {
                EXPECT_EQ(m.hwnd, top);
                if (m.message == WM_CHAR) chars.push_back(m.wParam);
                else keys.push_back(m.message);
            }
            EXPECT_EQ(chars, c.chars);
            if (with_key) {
                EXPECT_EQ(keys, (std::vector<UINT>{WM_KEYDOWN, WM_KEYUP}));
                if (!c.chars.empty()) {
                    // The two extra messages are the key-down and the key-up. With a key,
                    // malformed text still gives both, just no characters.
                    ASSERT_EQ(in.size(), c.chars.size() + 2);
                    EXPECT_EQ(in.back().message, static_cast<UINT>(WM_KEYUP)) << "characters before the key-up";
                }
            } else {
                EXPECT_TRUE(keys.empty());
            }
        }
    }
    // Keys and text keep the order they were typed in.
    QlInjectKey('A', TRUE, FALSE, "a");
    QlInjectKey('A', FALSE, FALSE, nullptr);
    QlInjectText("\xC3\xA9");
    QlInjectKey('B', TRUE, FALSE, "b");
    std::vector<MSG> in = take_input();
    std::vector<std::pair<UINT, WPARAM>> seen;
    for (const MSG& m : in) seen.emplace_back(m.message, m.wParam);
    EXPECT_EQ(seen, (std::vector<std::pair<UINT, WPARAM>>{{WM_KEYDOWN, 'A'}, {WM_CHAR, 'a'}, {WM_KEYUP, 'A'},
                                                           {WM_CHAR, 0xE9}, {WM_KEYDOWN, 'B'}, {WM_CHAR, 'b'}}));
    // B is still held at this point, so the key table is cleared.
    QlClearKeyState();
}

// A buffer too short for a window's text takes whole characters only.
TEST(WindowInput, ShortTextBuffersTakeWholeCharacters) {
    Scope s;
    // The title is 2 + 1 + 2 = 5 bytes and needs a buffer of 6 with its terminator. Size 5 leaves
    // room for 4 bytes, but the last character would end at byte 5, so the text stops after 3.
    HWND top = make_top(s, "\xC3\x89t\xC3\xA9");  // "Été"
    struct Case {
        int size;
        const char* text;
    } cases[] = {{1, ""}, {2, ""}, {3, "\xC3\x89"}, {4, "\xC3\x89t"}, {5, "\xC3\x89t"}, {6, "\xC3\x89t\xC3\xA9"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        char buf[8];
        // Filling the buffer first makes a missing terminator show up as trailing x characters in
        // the comparison.
        std::memset(buf, 'x', sizeof buf);
        int n = GetWindowTextA(top, buf, c.size);
        EXPECT_EQ(std::string(buf), c.text);
        // The result counts bytes without the terminator, not characters: size 4 gives 3 for two
        // characters.
        EXPECT_EQ(n, static_cast<int>(std::strlen(c.text)));
    }
}

// Windows that take typed text: a mark of the window, off while disabled.
TEST(WindowInput, WindowsTakeTextOnlyWhenMarked) {
    Scope s;
    HWND top = make_top(s, "top");
    EXPECT_FALSE(QlWindowTakesText(top));
    EXPECT_TRUE(QlSetWindowTakesText(top, TRUE));
    EXPECT_TRUE(QlWindowTakesText(top));
    // Disabling masks the mark without erasing it: once enabled again, the window takes text with
    // no second call to set it.
    EnableWindow(top, FALSE);
    EXPECT_FALSE(QlWindowTakesText(top));
    EnableWindow(top, TRUE);
    EXPECT_TRUE(QlWindowTakesText(top));
    EXPECT_TRUE(QlSetWindowTakesText(top, FALSE));
    EXPECT_FALSE(QlWindowTakesText(top));
    DestroyWindow(top);
    // The setter returns whether the mark could be applied, so it fails for a destroyed window,
    // even though clearing the mark above returned true.
    EXPECT_FALSE(QlSetWindowTakesText(top, TRUE)) << "a stale handle";
    EXPECT_FALSE(QlWindowTakesText(top));
}
