// The window table: creation and destruction sequences, stale handles,
// SendMessage re-entrancy, classes, window longs, properties and the tree.
#include <gtest/gtest.h>

#include <cstring>

#include "window_test_util.h"

using namespace wintest;

namespace {

// Filter for trace(): record_proc logs each message it gets, and only these kinds are compared, so
// unrelated traffic such as painting cannot upset the expected sequences.
const std::vector<UINT> kLife = {WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE,   WM_SIZE,
                                 WM_MOVE,          WM_SHOWWINDOW, WM_PARENTNOTIFY, WM_DESTROY, WM_NCDESTROY};

// The title doubles as the window's name in traces, since record_proc picks it up from
// WM_NCCREATE. The handle is stored even when creation failed; Scope tests each one with IsWindow
// before destroying it. The default style lacks WS_VISIBLE, so no show or activation messages are
// sent unless a test asks for them.
HWND make_top(Scope& s, const char* title, DWORD style = WS_OVERLAPPEDWINDOW) {
    register_class("WinTestTop");
    HWND w = CreateWindowExA(0, "WinTestTop", title, style, 10, 20, 300, 200, nullptr, nullptr, nullptr, nullptr);
    s.tops.push_back(w);
    return w;
}

// Child handles are not stored in Scope, because destroying the parent takes them along. For a
// WS_CHILD window the menu argument carries the control id, which GetDlgItem and GetDlgCtrlID use
// later.
HWND make_child(HWND parent, const char* title, int id, DWORD style = WS_CHILD | WS_VISIBLE, int x = 0, int y = 0,
                int w = 50, int h = 40) {
    register_class("WinTestChild");
    return CreateWindowExA(0, "WinTestChild", title, style, x, y, w, h, parent,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
}

}  // namespace

TEST(WindowTable, CreationAndDestructionFollowWin32Order) {
    Scope s;
    HWND top = make_top(s, "top");
    ASSERT_TRUE(top);
    HWND child = make_child(top, "child", 7);
    ASSERT_TRUE(child);
    HWND grand = make_child(child, "grand", 8);
    ASSERT_TRUE(grand);
    // GETMINMAXINFO comes before NCCREATE, yet it prints as "top" because trace() looks names up
    // when it is called, not when the message is logged. WM_PARENTNOTIFY goes to the direct
    // parent: creating "grand" notifies "child" and not "top". Only the children are created
    // visible, so "top" has no SHOWWINDOW.
    EXPECT_EQ(trace(kLife), (std::vector<std::string>{
                                "top:GETMINMAXINFO", "top:NCCREATE", "top:NCCALCSIZE", "top:CREATE", "top:SIZE", "top:MOVE",
                                "child:NCCREATE", "child:NCCALCSIZE", "child:CREATE", "child:SIZE", "child:MOVE",
                                "top:PARENTNOTIFY", "child:SHOWWINDOW",
                                "grand:NCCREATE", "grand:NCCALCSIZE", "grand:CREATE", "grand:SIZE", "grand:MOVE",
                                "child:PARENTNOTIFY", "grand:SHOWWINDOW"}));
    // This empties the messages but keeps the name map, so the destruction trace can still print
    // names for handles that are already dead.
    log().clear();
    ASSERT_TRUE(DestroyWindow(top));
    // WM_DESTROY goes down the tree first, WM_NCDESTROY comes back up.
    EXPECT_EQ(trace({WM_DESTROY, WM_NCDESTROY}),
              (std::vector<std::string>{"top:DESTROY", "child:DESTROY", "grand:DESTROY", "grand:NCDESTROY",
                                        "child:NCDESTROY", "top:NCDESTROY"}));
    EXPECT_FALSE(IsWindow(top));
    EXPECT_FALSE(IsWindow(child));
    EXPECT_FALSE(IsWindow(grand));
}

TEST(WindowTable, ShowingATopLevelWindowActivatesAndFocusesIt) {
    Scope s;
    HWND top = make_top(s, "top", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    ASSERT_TRUE(top);
    EXPECT_EQ(trace({WM_SHOWWINDOW, WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS}),
              (std::vector<std::string>{"top:SHOWWINDOW", "top:NCACTIVATE", "top:ACTIVATE", "top:SETFOCUS"}));
    EXPECT_EQ(GetActiveWindow(), top);
    EXPECT_EQ(GetFocus(), top);
    EXPECT_TRUE(IsWindowVisible(top));
}

// The two refusals unwind differently. FALSE from WM_NCCREATE skips WM_CREATE and WM_DESTROY and
// leaves only WM_NCDESTROY, while -1 from WM_CREATE runs the full destroy pair.
TEST(WindowTable, RefusedCreationReturnsNullAndCleansUp) {
    struct Case {
        UINT refuse_at;
        LRESULT answer;
        std::vector<std::string> expected;
    } cases[] = {
        {WM_NCCREATE, FALSE, {"w:NCCREATE", "w:NCDESTROY"}},
        {WM_CREATE, -1, {"w:NCCREATE", "w:CREATE", "w:DESTROY", "w:NCDESTROY"}},
    };
    for (const Case& c : cases) {
        // A new Scope for each case drops the previous case's hook, which refers to that case's
        // data, and starts with an empty log.
        Scope s;
        // Hooks run after record_proc has named and logged the window, so even a refused window
        // appears as "w" and the refused message is in the trace.
        hooks().push_back([&](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
            if (m != c.refuse_at) return false;
            *r = c.answer;
            return true;
        });
        HWND top = make_top(s, "w");
        EXPECT_EQ(top, nullptr);
        EXPECT_EQ(trace({WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}), c.expected);
    }
}

TEST(WindowTable, StaleHandlesAreRefusedAndNotReusedSoon) {
    Scope s;
    HWND first = make_top(s, "first");
    ASSERT_TRUE(first);
    ASSERT_TRUE(DestroyWindow(first));
    // Clearing here lets the later check for an empty log prove that no call on the dead handle
    // reached the window procedure.
    log().clear();
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(SendMessageA(first, WM_USER, 1, 2), 0);
    EXPECT_FALSE(PostMessageA(first, WM_USER, 1, 2));
    EXPECT_FALSE(DestroyWindow(first));
    RECT r;
    EXPECT_FALSE(GetClientRect(first, &r));
    EXPECT_FALSE(SetWindowTextA(first, "x"));
    EXPECT_EQ(GetWindowLongPtrA(first, GWLP_USERDATA), 0);
    EXPECT_TRUE(log().empty());
    // If a freed handle came back quickly, old code holding it would act on a stranger's window.
    // Fifty create and destroy rounds must each give a value other than the first.
    for (int i = 0; i < 50; ++i) {
        HWND w = make_top(s, "again");
        EXPECT_NE(w, first);
        DestroyWindow(w);
    }
    EXPECT_FALSE(IsWindow(nullptr));
    EXPECT_FALSE(IsWindow(reinterpret_cast<HWND>(static_cast<uintptr_t>(0x12345))));
}

TEST(WindowTable, SendMessageIsReentrantAndSurvivesDestructionInside) {
    Scope s;
    HWND a = make_top(s, "a");
    HWND b = make_top(s, "b");
    ASSERT_TRUE(a && b);
    log().clear();
    // Starts at a value other than zero, so the later check for 0 shows that the nested send
    // really ran and returned 0.
    LRESULT after_destroy = 12345;
    // The lambda captures locals declared after the Scope, which are gone when its destructor
    // runs; that destructor clears the hooks before it destroys windows. A hook must not add or
    // remove hooks, as record_proc is iterating over the list while it runs.
    hooks().push_back([&](HWND w, UINT m, WPARAM wp, LPARAM, LRESULT* r) {
        if (w == a && m == WM_USER) {
            // a -> b -> a again, two levels deep.
            *r = SendMessageA(b, WM_USER + 1, wp + 1, 0) + 1;
            return true;
        }
        if (w == b && m == WM_USER + 1) {
            *r = SendMessageA(a, WM_USER + 2, wp + 1, 0) * 10;
            return true;
        }
        if (w == a && m == WM_USER + 2) {
            // The window goes away while two of its messages are still running.
            DestroyWindow(a);
            // This send must stop at the dead handle. If it reached the hook again, the same
            // branch would destroy and send once more without end; the trace below accordingly
            // holds a single a:USER+2.
            after_destroy = SendMessageA(a, WM_USER + 2, 0, 0);
            *r = static_cast<LRESULT>(wp);
            return true;
        }
        return false;
    });
    // WPARAM grows from 1 to 2 on the way to b and to 3 on the way back to a. The innermost call
    // returns 3, b makes it 30 and a adds 1.
    EXPECT_EQ(SendMessageA(a, WM_USER, 1, 0), 31);  // (3 * 10) + 1
    EXPECT_EQ(after_destroy, 0);
    EXPECT_FALSE(IsWindow(a));
    EXPECT_EQ(trace({WM_USER, WM_USER + 1, WM_USER + 2, WM_DESTROY, WM_NCDESTROY}),
              (std::vector<std::string>{"a:USER", "b:USER+1", "a:USER+2", "a:DESTROY", "a:NCDESTROY"}));
}

TEST(WindowTable, ClassesLongsAndProperties) {
    Scope s;
    // Registered directly because register_class skips names that exist and discards the result,
    // which is what is tested here. The first call must succeed, so the name must not have been
    // registered earlier in the process.
    WNDCLASSA wc{};
    wc.lpfnWndProc = record_proc;
    wc.cbWndExtra = 16;
    wc.lpszClassName = "WinTestExtra";
    ATOM atom = RegisterClassA(&wc);
    ASSERT_NE(atom, 0);
    EXPECT_EQ(RegisterClassA(&wc), 0);  // twice
    wc.lpszClassName = "WINTESTEXTRA";
    EXPECT_EQ(RegisterClassA(&wc), 0);  // names ignore case
    HWND w = CreateWindowExA(0, "wintestextra", "x", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    s.tops.push_back(w);
    ASSERT_TRUE(w);
    char name[64];
    // The name comes back as registered, not in the lower case used at creation. With a buffer of
    // 4 it is cut to 3 characters plus the terminator.
    EXPECT_EQ(GetClassNameA(w, name, sizeof name), 12);
    EXPECT_STREQ(name, "WinTestExtra");
    EXPECT_EQ(GetClassNameA(w, name, 4), 3);
    EXPECT_STREQ(name, "Win");

    // Extra bytes: in range they keep values, out of range they are refused.
    EXPECT_EQ(SetWindowLongPtrA(w, 8, static_cast<LONG_PTR>(0x1122334455667788LL)), 0);
    EXPECT_EQ(GetWindowLongPtrA(w, 8), static_cast<LONG_PTR>(0x1122334455667788LL));
    // The 8-byte value fills bytes 8 to 15 in little-endian order, so a 4-byte read at 8 gives the
    // low half and one at 12 gives the high half.
    EXPECT_EQ(GetWindowLongA(w, 8), static_cast<LONG>(0x55667788));
    // Zero is also a legal stored value, so the error code is reset first to tell a refusal from a
    // read of 0. Offset 9 fails because 9 + 8 = 17 passes the 16 extra bytes.
    SetLastError(0);
    EXPECT_EQ(GetWindowLongPtrA(w, 9), 0);
    EXPECT_NE(GetLastError(), 0u);
    EXPECT_EQ(SetWindowLongA(w, 14, 5), 0);  // would end past the 16 bytes
    // The refused write at 14 would have overlapped bytes 12 to 15; the old high half shows that
    // nothing was written in part.
    EXPECT_EQ(GetWindowLongA(w, 12), 0x11223344);
    EXPECT_EQ(SetWindowLongA(w, 12, 77), 0x11223344);
    EXPECT_EQ(GetWindowLongA(w, 12), 77);
    EXPECT_EQ(SetWindowLongPtrA(w, GWLP_USERDATA, 42), 0);
    EXPECT_EQ(GetWindowLongPtrA(w, GWLP_USERDATA), 42);
    EXPECT_EQ(GetWindowLongPtrA(w, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(record_proc));
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(w, GWL_STYLE)) & WS_CHILD, 0u);

    int value = 0;
    EXPECT_TRUE(SetPropA(w, "QL DIB prop", &value));
    EXPECT_EQ(GetPropA(w, "ql dib PROP"), &value);
    EXPECT_EQ(RemovePropA(w, "QL DIB prop"), &value);
    EXPECT_EQ(GetPropA(w, "QL DIB prop"), nullptr);

    EXPECT_TRUE(SetWindowTextA(w, "Image (3 x 4)"));
    EXPECT_EQ(GetWindowTextLengthA(w), 13);
    char text[8];
    // A buffer of 8 holds 7 characters and the terminator, and the result counts the copied
    // characters, not the full length of 13.
    EXPECT_EQ(GetWindowTextA(w, text, sizeof text), 7);
    EXPECT_STREQ(text, "Image (");
    // A null title matches any title, and the class name is compared without regard to case.
    EXPECT_EQ(FindWindowA("WINTESTEXTRA", nullptr), w);
    EXPECT_EQ(FindWindowA("WinTestExtra", "Image (3 x 4)"), w);
    EXPECT_EQ(FindWindowA("WinTestExtra", "other"), nullptr);
    EXPECT_EQ(FindWindowA("NoSuchClass", nullptr), nullptr);
    EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    // The class exists, so this refusal comes from asking for WS_CHILD without a parent.
    EXPECT_EQ(CreateWindowExA(0, "WinTestExtra", "", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST(WindowTable, TreeQueries) {
    Scope s;
    HWND top = make_top(s, "top");
    HWND a = make_child(top, "a", 1);
    HWND b = make_child(top, "b", 2);
    HWND c = make_child(b, "c", 3);
    ASSERT_TRUE(top && a && b && c);
    EXPECT_EQ(GetParent(a), top);
    EXPECT_EQ(GetParent(top), nullptr);
    // New windows come on top of their siblings.
    EXPECT_EQ(GetWindow(top, GW_CHILD), b);
    EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), a);
    EXPECT_EQ(GetWindow(a, GW_HWNDPREV), b);
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), nullptr);
    EXPECT_EQ(GetDlgItem(top, 2), b);
    EXPECT_EQ(GetDlgItem(top, 3), nullptr);  // only direct children
    EXPECT_EQ(GetDlgCtrlID(c), 3);
    EXPECT_TRUE(IsChild(top, c));
    EXPECT_FALSE(IsChild(a, c));
    EXPECT_EQ(GetAncestor(c, GA_ROOT), top);
    std::vector<HWND> seen;
    // The callback has to be a plain function pointer, so the lambda captures nothing and gets the
    // vector through LPARAM. Returning TRUE keeps the enumeration going.
    EnumChildWindows(top, [](HWND w, LPARAM p) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(p)->push_back(w);
        return TRUE;
    }, reinterpret_cast<LPARAM>(&seen));
    // Each child is followed by its own descendants before the next sibling: b is topmost, then
    // its child c, then a.
    EXPECT_EQ(seen, (std::vector<HWND>{b, c, a}));
    // Owned top-level windows go with their owner.
    HWND owned = CreateWindowExA(0, "WinTestTop", "owned", WS_POPUP, 0, 0, 10, 10, top, nullptr, nullptr, nullptr);
    ASSERT_TRUE(owned);
    EXPECT_EQ(GetWindow(owned, GW_OWNER), top);
    // For an owned popup GetParent answers with the owner, although the window is not a child.
    EXPECT_EQ(GetParent(owned), top);
    DestroyWindow(top);
    EXPECT_FALSE(IsWindow(owned));
}

TEST(WindowTable, RectanglesAndCoordinates) {
    Scope s;
    HWND top = make_top(s, "top");
    HWND child = make_child(top, "child", 1, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL, 30, 40, 100, 80);
    ASSERT_TRUE(child);
    RECT r;
    ASSERT_TRUE(GetClientRect(top, &r));
    // The client area equals the full 300 x 200 window: here WS_OVERLAPPEDWINDOW takes no room for
    // a caption or frame.
    EXPECT_EQ(r.right, 300);
    EXPECT_EQ(r.bottom, 200);
    ASSERT_TRUE(GetWindowRect(top, &r));
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    // A border of one pixel and a vertical scroll bar of 16.
    ASSERT_TRUE(GetClientRect(child, &r));
    EXPECT_EQ(r.right, 100 - 2 - 16);
    EXPECT_EQ(r.bottom, 80 - 2);
    ASSERT_TRUE(GetWindowRect(child, &r));
    EXPECT_EQ(r.left, 10 + 30);
    EXPECT_EQ(r.top, 20 + 40);
    POINT p{0, 0};
    ClientToScreen(child, &p);
    EXPECT_EQ(p.x, 10 + 30 + 1);
    EXPECT_EQ(p.y, 20 + 40 + 1);
    // The point is now (41, 61) on the screen; taking off the top window's origin (10, 20) leaves
    // (31, 41).
    ScreenToClient(top, &p);
    EXPECT_EQ(p.x, 31);
    EXPECT_EQ(p.y, 41);
    RECT want{0, 0, 84, 78};
    AdjustWindowRectEx(&want, WS_CHILD | WS_BORDER, FALSE, 0);
    EXPECT_EQ(want.right - want.left, 86);
    log().clear();
    ASSERT_TRUE(MoveWindow(child, 5, 6, 200, 100, TRUE));
    EXPECT_EQ(trace({WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}),
              (std::vector<std::string>{"child:WINDOWPOSCHANGING", "child:WINDOWPOSCHANGED", "child:MOVE", "child:SIZE"}));
    // Relies on WM_SIZE being the very last message logged, of any kind. The reference is valid
    // only until the log changes, so it is read before the next clear. WM_SIZE carries the client
    // size, here 182 x 98, not the outer size.
    const Record& size = log().back();
    EXPECT_EQ(LOWORD(size.lparam), 200 - 2 - 16);
    EXPECT_EQ(HIWORD(size.lparam), 100 - 2);
    log().clear();
    MoveWindow(child, 5, 6, 200, 100, TRUE);  // no change: no WM_MOVE, no WM_SIZE
    EXPECT_EQ(trace({WM_MOVE, WM_SIZE}), std::vector<std::string>{});
}

TEST(WindowTable, MenuBarTakesItsHeightFromTheClientArea) {
    Scope s;
    register_class("WinTestTop");
    RECT want{0, 0, 300, 200};
    // Grows the wanted client size to an outer size with room for a menu bar; the window built
    // from it must give exactly 300 x 200 back.
    AdjustWindowRect(&want, WS_OVERLAPPEDWINDOW, TRUE);
    HWND w = CreateWindowExA(0, "WinTestTop", "menu", WS_OVERLAPPEDWINDOW, 0, 0, want.right - want.left,
                             want.bottom - want.top, nullptr, reinterpret_cast<HMENU>(static_cast<uintptr_t>(0x4321)),
                             nullptr, nullptr);
    s.tops.push_back(w);
    ASSERT_TRUE(w);
    RECT c;
    GetClientRect(w, &c);
    EXPECT_EQ(c.right, 300);
    EXPECT_EQ(c.bottom, 200);
    POINT p{0, 0};
    ClientToScreen(w, &p);
    RECT r;
    GetWindowRect(w, &r);
    // The client origin sits below the window's top edge by the menu height alone, as no caption
    // or frame adds to it.
    EXPECT_EQ(p.y - r.top, GetSystemMetrics(SM_CYMENU));
}
