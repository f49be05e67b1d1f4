// MDI: creation through the client, activation order (the child losing
// activation hears first), activation by a click, destruction, closing
// through WM_SYSCOMMAND/SC_CLOSE, maximised children and the frame.
#include <gtest/gtest.h>

#include "window_test_util.h"

using namespace wintest;

namespace {

// Sends real MDI messages and injected input to a frame, its client and its children, then checks
// which window heard what, and in which order. Each test starts with make_mdi, which builds the
// frame and client, and adds children through new_child. The frame procedure writes to the same
// log that trace reads, and a test clears that log just before the step it measures. Hooks let a
// test look at a message or answer it before the usual handling.
struct Mdi {
    HWND frame = nullptr;
    HWND client = nullptr;
};

// DefFrameProcA needs the client's handle beside the frame's, and a window procedure has no
// parameter for it, so it is kept here. It can only be set once the client exists, after the
// frame's own creation messages have run.
HWND g_client = nullptr;

// The window is named before its message is logged, so that creation messages carry a name too.
// Everything then goes to DefFrameProcA rather than DefWindowProcA, since the frame's default
// handling is what sizes the client and routes menu commands to the children.
LRESULT CALLBACK frame_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    name_from_create(w, m, lp);
    log().push_back(Record{w, m, wp, lp});
    return DefFrameProcA(w, g_client, m, wp, lp);
}

Mdi make_mdi(Scope& s) {
    WNDCLASSA wc{};
    // A window class outlives the test that registered it, so a later test in the same process
    // finds it and skips registration.
    if (!GetClassInfoA(nullptr, "WinMdiFrame", &wc)) {
        wc.lpfnWndProc = frame_proc;
        wc.lpszClassName = "WinMdiFrame";
        RegisterClassA(&wc);
    }
    register_class("WinMdiChild", 0, record_mdi_child_proc);
    Mdi m;
    m.frame = CreateWindowExA(0, "WinMdiFrame", "frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                              nullptr, nullptr, nullptr);
    s.tops.push_back(m.frame);
    // Children are numbered upwards from 50000 in the order they are made: the first is 50000, the
    // second 50001. The tests use these numbers both as control IDs and as menu commands.
    CLIENTCREATESTRUCT ccs{nullptr, 50000};
    m.client = CreateWindowExA(WS_EX_CLIENTEDGE, "MDICLIENT", "client", WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0,
                               640, 480, m.frame, nullptr, nullptr, &ccs);
    // Set before any child is made, because commands and size changes that reach the frame from
    // now on need the client to act on.
    g_client = m.client;
    name(m.client, "client");
    pump();
    return m;
}

// Creation goes through WM_MDICREATE, not CreateWindowExA, so that the client gives the child its
// number and activates it. The send is synchronous: when this returns, the new child is already
// the active one.
HWND new_child(const Mdi& m, const char* title, int x = CW_USEDEFAULT, int y = CW_USEDEFAULT, int w = 200,
               int h = 150, LPARAM param = 0) {
    MDICREATESTRUCTA mcs{"WinMdiChild", title, nullptr, x, y, w, h, 0, param};
    HWND c = reinterpret_cast<HWND>(SendMessageA(m.client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
    name(c, title);
    return c;
}

// Asks the client rather than keeping a copy of the state. When maximized is given, the client
// writes the child's maximised state there; null asks for the handle alone.
HWND active(const Mdi& m, BOOL* maximized = nullptr) {
    return reinterpret_cast<HWND>(SendMessageA(m.client, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(maximized)));
}

}  // namespace

TEST(WindowMdi, ActivationTellsTheLosingChildFirst) {
    Scope s;
    Mdi m = make_mdi(s);
    HWND one = new_child(m, "one");
    ASSERT_TRUE(one);
    EXPECT_EQ(active(m), one);
    EXPECT_EQ(GetFocus(), one);
    // Drops what the first child's own activation logged, so that the trace below holds the switch
    // from one to two and nothing earlier.
    log().clear();
    HWND two = new_child(m, "two");
    ASSERT_TRUE(two);
    EXPECT_EQ(active(m), two);
    EXPECT_EQ(trace({WM_MDIACTIVATE}), (std::vector<std::string>{"one:MDIACTIVATE", "two:MDIACTIVATE"}));
    // Both children receive the same pair of handles. A child learns whether it gains or loses by
    // comparing its own handle with the two.
    for (const Record& r : log()) {
        if (r.message != WM_MDIACTIVATE) continue;
        EXPECT_EQ(reinterpret_cast<HWND>(r.wparam), one);  // losing
        EXPECT_EQ(reinterpret_cast<HWND>(r.lparam), two);  // gaining
    }
    EXPECT_EQ(GetFocus(), two);
    // The created child saw its MDICREATESTRUCT through WM_CREATE.
    // Switching back by message.
    log().clear();
    // Sent to the client, this message names the child to activate in wParam; the notice the
    // children then receive has the losing child there instead.
    SendMessageA(m.client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(one), 0);
    EXPECT_EQ(trace({WM_MDIACTIVATE, WM_KILLFOCUS, WM_SETFOCUS}),
              (std::vector<std::string>{"two:MDIACTIVATE", "one:MDIACTIVATE", "two:KILLFOCUS", "one:SETFOCUS"}));
    // GW_CHILD gives the child at the top of the Z order, so this checks stacking as well as
    // activation.
    EXPECT_EQ(GetWindow(m.client, GW_CHILD), one);  // brought to the top
}

TEST(WindowMdi, CreateRecordReachesTheChild) {
    Scope s;
    Mdi m = make_mdi(s);
    LPARAM seen = 0;
    // Installed after make_mdi because the cast below fits only an MDI child: the frame is created
    // with null parameters and the client with a CLIENTCREATESTRUCT. Returning false lets creation
    // carry on as usual.
    hooks().push_back([&](HWND, UINT msg, WPARAM, LPARAM lp, LRESULT*) {
        if (msg == WM_CREATE) {
            auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
            // The value lies two records deep: lpCreateParams points to the MDICREATESTRUCT that
            // new_child filled, and its lParam is the 0x5150 passed below.
            seen = reinterpret_cast<MDICREATESTRUCTA*>(cs->lpCreateParams)->lParam;
        }
        return false;
    });
    HWND c = new_child(m, "doc", 10, 20, 300, 200, 0x5150);
    ASSERT_TRUE(c);
    EXPECT_EQ(seen, 0x5150);
    EXPECT_NE(GetWindowLongA(c, GWL_EXSTYLE) & WS_EX_MDICHILD, 0);
    EXPECT_EQ(GetParent(c), m.client);
    RECT r;
    GetWindowRect(c, &r);
    EXPECT_EQ(r.right - r.left, 300);
    EXPECT_EQ(GetDlgCtrlID(c), 50000);
}

TEST(WindowMdi, ClickingAnInactiveChildActivatesIt) {
    Scope s;
    Mdi m = make_mdi(s);
    // The two children stand side by side, from 0 to 200 and from 300 to 500, so the click can
    // only land in the inactive one.
    HWND one = new_child(m, "one", 0, 0, 200, 150);
    HWND two = new_child(m, "two", 300, 0, 200, 150);
    ASSERT_EQ(active(m), two);
    register_class("WinMdiCanvas");
    // The click goes to a window inside the MDI child, not to the child itself, so activation has
    // to work its way up from the canvas.
    HWND canvas = CreateWindowExA(0, "WinMdiCanvas", "canvas", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, one, nullptr,
                                  nullptr, nullptr);
    ASSERT_TRUE(canvas);
    pump();
    log().clear();
    POINT p{10, 10};
    // Injected mouse input is given in screen coordinates, while the point was chosen inside the
    // canvas.
    ClientToScreen(canvas, &p);
    QlInjectMouse(WM_LBUTTONDOWN, p.x, p.y, 0);
    QlInjectMouse(WM_LBUTTONUP, p.x, p.y, 0);
    pump();
    EXPECT_EQ(active(m), one);
    std::vector<std::string> t = trace({WM_MDIACTIVATE, WM_LBUTTONDOWN});
    // The switch is complete before the canvas hears the press, so a program handling the button
    // already sees its own document active.
    EXPECT_EQ(t, (std::vector<std::string>{"two:MDIACTIVATE", "one:MDIACTIVATE", "canvas:LBUTTONDOWN"}));
}

TEST(WindowMdi, DestroyingTheActiveChildActivatesTheNext) {
    Scope s;
    Mdi m = make_mdi(s);
    HWND one = new_child(m, "one");
    HWND two = new_child(m, "two");
    HWND three = new_child(m, "three");
    ASSERT_TRUE(one && two && three);
    log().clear();
    SendMessageA(m.client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(three), 0);
    EXPECT_FALSE(IsWindow(three));
    EXPECT_EQ(active(m), two);
    // Activation moves on while the closing child still exists: three hears that it loses before
    // it hears WM_DESTROY.
    EXPECT_EQ(trace({WM_MDIACTIVATE, WM_DESTROY}),
              (std::vector<std::string>{"three:MDIACTIVATE", "two:MDIACTIVATE", "three:DESTROY"}));
    // Destroying a child directly also moves activation on.
    DestroyWindow(two);
    EXPECT_EQ(active(m), one);
    log().clear();
    SendMessageA(m.client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(one), 0);
    EXPECT_EQ(active(m), nullptr);
    // With no child left to gain activation there is one notice instead of two.
    EXPECT_EQ(trace({WM_MDIACTIVATE}), std::vector<std::string>{"one:MDIACTIVATE"});
    // The last child's caption is told to look inactive before anything else is logged, ahead of
    // its WM_MDIACTIVATE.
    EXPECT_EQ(log().front().message, static_cast<UINT>(WM_NCACTIVATE));
}

TEST(WindowMdi, CloseRequestsArriveAsSysCommandAndCanBeRefused) {
    Scope s;
    Mdi m = make_mdi(s);
    HWND keep = new_child(m, "keep");
    HWND go = new_child(m, "go");
    // "keep" asks the user and is told to stay (the program cancels).
    hooks().push_back([&](HWND w, UINT msg, WPARAM wp, LPARAM, LRESULT* r) {
        // The system uses the low four bits of a WM_SYSCOMMAND wParam for itself, so they are
        // masked off before comparing.
        if (w == keep && msg == WM_SYSCOMMAND && (wp & 0xFFF0) == SC_CLOSE) {
            *r = 0;
            // True ends the handling here with *r as the result. The default handling never sees
            // the request, which is why "keep" gets no WM_CLOSE in the trace below while "go"
            // does.
            return true;
        }
        return false;
    });
    log().clear();
    SendMessageA(keep, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(IsWindow(keep));
    SendMessageA(go, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(IsWindow(go));
    EXPECT_EQ(trace({WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}),
              (std::vector<std::string>{"keep:SYSCOMMAND", "go:SYSCOMMAND", "go:CLOSE", "go:DESTROY"}));
    // The close box on the caption asks the same way.
    RECT r;
    GetWindowRect(keep, &r);
    log().clear();
    // Eight pixels in from the top right corner lies on the close box. The hook is still in place,
    // so "keep" refuses again.
    QlInjectMouse(WM_LBUTTONDOWN, r.right - 8, r.top + 8, 0);
    QlInjectMouse(WM_LBUTTONUP, r.right - 8, r.top + 8, 0);
    pump();
    EXPECT_EQ(trace({WM_SYSCOMMAND}), std::vector<std::string>{"keep:SYSCOMMAND"});
}

TEST(WindowMdi, MaximisedChildFillsTheClientAndPassesItOn) {
    Scope s;
    Mdi m = make_mdi(s);
    HWND one = new_child(m, "one");
    HWND two = new_child(m, "two");
    SendMessageA(m.client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(two), 0);
    BOOL maximized = FALSE;
    EXPECT_EQ(active(m, &maximized), two);
    EXPECT_TRUE(maximized);
    EXPECT_TRUE(IsZoomed(two));
    RECT client, child;
    GetClientRect(m.client, &client);
    GetClientRect(two, &child);
    // Client rectangles start at 0,0, so right and bottom are the width and height. Comparing
    // client areas leaves the child's borders and caption out of the sum.
    EXPECT_EQ(child.right, client.right);
    EXPECT_EQ(child.bottom, client.bottom);
    SendMessageA(m.client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(one), 0);
    EXPECT_TRUE(IsZoomed(one));
    EXPECT_FALSE(IsZoomed(two));
    SendMessageA(m.client, WM_MDIRESTORE, reinterpret_cast<WPARAM>(one), 0);
    EXPECT_FALSE(IsZoomed(one));
    // The variable still holds TRUE from the first call, so the check below passes only if the
    // client writes FALSE into it.
    active(m, &maximized);
    EXPECT_FALSE(maximized);
}

// As on Win32, a maximised child's system menu stands first in the frame's
// bar (the frame's own menus move up by one) and goes when it is restored;
// its commands reach the child as WM_SYSCOMMAND.
TEST(WindowMdi, MaximisedChildPutsItsSystemMenuFirstInTheFrameBar) {
    Scope s;
    Mdi m = make_mdi(s);
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuA(file, MF_STRING, 7, "Open");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "File");
    SetMenu(m.frame, bar);
    HWND one = new_child(m, "one");
    HWND two = new_child(m, "two");
    // Children that are not maximised add nothing to the bar: it still holds just "File".
    ASSERT_EQ(GetMenuItemCount(bar), 1);
    SendMessageA(m.client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(two), 0);
    ASSERT_EQ(GetMenuItemCount(bar), 2);
    EXPECT_EQ(GetSubMenu(bar, 1), file);
    HMENU sys = GetSubMenu(bar, 0);
    ASSERT_TRUE(sys);
    EXPECT_NE(sys, file);
    // Passing the maximised state on keeps one system menu in the bar.
    SendMessageA(m.client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(one), 0);
    EXPECT_EQ(GetMenuItemCount(bar), 2);
    EXPECT_EQ(GetSubMenu(bar, 1), file);
    log().clear();
    // A menu command has its ID in the low word and 0 in the high word. This one goes to the
    // frame, whose default handling must hand it to the maximised child as WM_SYSCOMMAND.
    SendMessageA(m.frame, WM_COMMAND, MAKEWPARAM(SC_RESTORE, 0), 0);
    bool restored = false;
    for (const Record& r : log())
        if (r.window == one && r.message == WM_SYSCOMMAND && r.wparam == SC_RESTORE) restored = true;
    EXPECT_TRUE(restored);
    SendMessageA(m.client, WM_MDIRESTORE, reinterpret_cast<WPARAM>(one), 0);
    EXPECT_EQ(GetMenuItemCount(bar), 1);
    EXPECT_EQ(GetSubMenu(bar, 0), file);
    // A window destroys the menu attached to it, so the bar is detached before it is destroyed
    // here.
    SetMenu(m.frame, nullptr);
    DestroyMenu(bar);
}

TEST(WindowMdi, FrameSizeFillsTheClientAndMenuCommandsActivate) {
    Scope s;
    Mdi m = make_mdi(s);
    HWND one = new_child(m, "one");
    new_child(m, "two");
    MoveWindow(m.frame, 0, 0, 500, 300, TRUE);
    RECT r;
    GetWindowRect(m.client, &r);
    // The frame has no menu here, so the client takes its whole 500 by 300. The window rectangle
    // is measured because the client's sunken edge takes space from its client area.
    EXPECT_EQ(r.right - r.left, 500);
    EXPECT_EQ(r.bottom - r.top, 300);
    // 50000 is the number of "one". "two", made last, was active until now, so the command has to
    // cause a real switch.
    SendMessageA(m.frame, WM_COMMAND, MAKEWPARAM(50000, 0), 0);
    EXPECT_EQ(active(m), one);
    MSG key{m.client, WM_KEYDOWN, VK_F4, 0, 0, {0, 0}};
    // The key message says nothing about Ctrl; that state is read from the keyboard, so Ctrl must
    // be down before the F4 message is offered.
    QlInjectKey(VK_CONTROL, TRUE, FALSE, nullptr);
    pump();
    EXPECT_TRUE(TranslateMDISysAccel(m.client, &key));
    EXPECT_FALSE(IsWindow(one));
    QlInjectKey(VK_CONTROL, FALSE, FALSE, nullptr);
    pump();
    // The same F4 message without Ctrl is no MDI shortcut and is left to the caller.
    EXPECT_FALSE(TranslateMDISysAccel(m.client, &key));
}

TEST(WindowMdi, WindowMenuListsTheChildrenWithTheActiveOneChecked) {
    Scope s;
    Mdi m = make_mdi(s);
    HMENU menu = CreatePopupMenu();
    ASSERT_TRUE(menu);
    AppendMenuA(menu, MF_STRING, 10, "Cascade");
    SendMessageA(m.client, WM_MDISETMENU, 0, reinterpret_cast<LPARAM>(menu));
    HWND one = new_child(m, "one");
    HWND two = new_child(m, "two");
    new_child(m, "three");
    ASSERT_EQ(GetMenuItemCount(menu), 5);  // Cascade, separator, three children
    char text[64];
    GetMenuStringA(menu, 2, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "&1 one");
    // Positions 2, 3 and 4 hold the children, so the last entry is 50000 + 2.
    EXPECT_EQ(GetMenuItemID(menu, 4), 50002u);
    EXPECT_TRUE(GetMenuState(menu, 50002, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_FALSE(GetMenuState(menu, 50000, MF_BYCOMMAND) & MF_CHECKED);
    // Closing one renumbers the others; renaming shows at once.
    SendMessageA(m.client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(one), 0);
    SetWindowTextA(two, "deux");
    ASSERT_EQ(GetMenuItemCount(menu), 4);
    GetMenuStringA(menu, 2, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "&1 deux");
    // The child's own number moves with its menu entry, from 50001 to 50000, so the command sent
    // next finds "two" and not the child that was closed.
    EXPECT_EQ(GetDlgCtrlID(two), 50000);
    SendMessageA(m.frame, WM_COMMAND, MAKEWPARAM(50000, 0), 0);
    EXPECT_EQ(active(m), two);
    EXPECT_TRUE(GetMenuState(menu, 50000, MF_BYCOMMAND) & MF_CHECKED);
    // The frame, and the client with it, goes before the menu, so no client is left listing
    // children in a destroyed menu.
    DestroyWindow(m.frame);
    DestroyMenu(menu);
}
