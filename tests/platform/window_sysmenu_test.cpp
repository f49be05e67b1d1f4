// System menus: each window with WS_SYSMENU has its own copy of the standard
// items, greyed by its style and state, that the program may add to; it
// opens from the keyboard (Alt+Space, F10 without a menu bar, Alt+minus in
// an MDI child) and with a right click on a caption the layer draws, and its
// command reaches the window procedure as WM_SYSCOMMAND.
#include <gtest/gtest.h>

#include <string>

#include "window_test_util.h"

using namespace wintest;

namespace {

// The id of the item a program adds. It lies far below the SC_ values, so the two cannot be
// confused.
constexpr UINT kSave = 100;

// The test sets choice before a menu opens; the other three are filled in by record_popup.
struct Opened {
    HMENU menu = nullptr;
    HWND owner = nullptr;
    UINT choice = 0;
    int count = 0;
};
// Reached through a function because the menu backend is a plain function pointer and has no other
// way to find its record.
Opened& opened() {
    static Opened o;
    return o;
}

// Takes the place of a menu on screen and returns at once, as if the user had picked choice. No
// test has to wait for input or steer a real menu.
UINT record_popup(HMENU menu, HWND owner, int, int) {
    opened().menu = menu;
    opened().owner = owner;
    ++opened().count;
    return opened().choice;
}

struct PopupRecorder {
    explicit PopupRecorder(UINT choice) {
        // The record is reset before the backend goes in, so count covers the menus opened during
        // this object's life.
        opened() = Opened{};
        opened().choice = choice;
        QlSetPopupMenuBackend(record_popup);
    }
    ~PopupRecorder() { QlSetPopupMenuBackend(nullptr); }
};

HWND make_top(Scope& s, const char* title, DWORD style, HMENU bar = nullptr) {
    register_class("WinSysTop");
    HWND w = CreateWindowExA(0, "WinSysTop", title, style | WS_VISIBLE, 0, 0, 300, 200, nullptr, bar, nullptr, nullptr);
    name(w, title);
    s.tops.push_back(w);
    return w;
}

// A separator is listed with id 0, which keeps it in its place when lists are compared position by
// position.
struct Item {
    UINT id;
    bool grey;
};

std::vector<Item> items_of(HMENU menu) {
    std::vector<Item> out;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        // Asked by position, since a separator has no id of its own to be found by.
        UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
        out.push_back(Item{(state & MF_SEPARATOR) ? 0u : GetMenuItemID(menu, i), (state & MF_GRAYED) != 0});
    }
    return out;
}

std::vector<UINT> commands(HWND window) {
    std::vector<UINT> out;
    // The low four bits of a WM_SYSCOMMAND belong to the system, so they are masked off for the
    // SC_KEYMENU test, which drops the request to open a menu. The id is kept whole: 100 would
    // turn into 96 under 0xFFF0.
    for (const Record& r : log())
        if (r.window == window && r.message == WM_SYSCOMMAND && (r.wparam & 0xFFF0) != SC_KEYMENU)
            out.push_back(static_cast<UINT>(r.wparam & 0xFFFF));
    return out;
}

void key(int vk, bool down) { QlInjectKey(vk, down ? TRUE : FALSE, FALSE, nullptr); }

}  // namespace

TEST(WindowSysMenu, EachWindowHasTheStandardItemsGreyedByStyleAndState) {
    struct Case {
        const char* what;
        DWORD style;
        int show;
        // Left empty when the window should have no system menu at all.
        std::vector<Item> expected;
    };
    const std::vector<Item> none = {};
    // Restore is grey while the window is in its normal state, Move while it is maximised. Size,
    // Minimize and Maximize also depend on the style: the pen window has neither a sizing frame
    // nor the two boxes, so all three are grey.
    const Case cases[] = {
        {"overlapped window",
         WS_OVERLAPPEDWINDOW,
         SW_SHOWNORMAL,
         {{SC_RESTORE, true},
          {SC_MOVE, false},
          {SC_SIZE, false},
          {SC_MINIMIZE, false},
          {SC_MAXIMIZE, false},
          {0, false},
          {SC_CLOSE, false}}},
        {"maximised",
         WS_OVERLAPPEDWINDOW,
         SW_MAXIMIZE,
         {{SC_RESTORE, false},
          {SC_MOVE, true},
          {SC_SIZE, true},
          {SC_MINIMIZE, false},
          {SC_MAXIMIZE, true},
          {0, false},
          {SC_CLOSE, false}}},
        {"minimised",
         WS_OVERLAPPEDWINDOW,
         SW_MINIMIZE,
         {{SC_RESTORE, false},
          {SC_MOVE, false},
          {SC_SIZE, true},
          {SC_MINIMIZE, true},
          {SC_MAXIMIZE, false},
          {0, false},
          {SC_CLOSE, false}}},
        {"pen window",
         WS_POPUP | WS_CAPTION | WS_SYSMENU,
         SW_SHOWNORMAL,
         {{SC_RESTORE, true},
          {SC_MOVE, false},
          {SC_SIZE, true},
          {SC_MINIMIZE, true},
          {SC_MAXIMIZE, true},
          {0, false},
          {SC_CLOSE, false}}},
        {"no WS_SYSMENU", WS_POPUP | WS_CAPTION, SW_SHOWNORMAL, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scope s;
        HWND w = make_top(s, "w", c.style);
        // The state must be set before the menu is fetched, as the greying is read from that menu.
        ShowWindow(w, c.show);
        HMENU menu = GetSystemMenu(w, FALSE);
        if (c.expected.empty()) {
            EXPECT_EQ(menu, nullptr);
            continue;
        }
        ASSERT_TRUE(menu);
        std::vector<Item> got = items_of(menu);
        // Stops the test on a different length, so the loop below cannot index past the shorter
        // list.
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].id, c.expected[i].id);
            EXPECT_EQ(got[i].grey, c.expected[i].grey);
        }
    }
}

TEST(WindowSysMenu, AddedItemsStayWithTheWindowUntilReverted) {
    Scope s;
    HWND pens = make_top(s, "pens", WS_POPUP | WS_CAPTION | WS_SYSMENU);
    HWND other = make_top(s, "other", WS_POPUP | WS_CAPTION | WS_SYSMENU);
    HMENU menu = GetSystemMenu(pens, FALSE);
    ASSERT_TRUE(menu);
    // Put in at position 0, it pushes Restore to 1, so the first id tells an altered menu from a
    // standard one.
    EXPECT_TRUE(InsertMenuA(menu, 0, MF_BYPOSITION | MF_STRING, kSave, "Sauver Forme..."));
    EXPECT_EQ(GetSystemMenu(pens, FALSE), menu) << "the same menu each time";
    EXPECT_EQ(GetMenuItemID(menu, 0), kSave);
    EXPECT_NE(GetSystemMenu(other, FALSE), menu) << "each window has its own";
    EXPECT_EQ(GetMenuItemID(GetSystemMenu(other, FALSE), 0), static_cast<UINT>(SC_RESTORE));
    // TRUE throws the window's altered copy away and returns null. The old handle must not be used
    // after this; a new one is fetched below.
    EXPECT_EQ(GetSystemMenu(pens, TRUE), nullptr);
    HMENU fresh = GetSystemMenu(pens, FALSE);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(GetMenuItemID(fresh, 0), static_cast<UINT>(SC_RESTORE)) << "reverted to the standard items";
}

TEST(WindowSysMenu, KeysOpenItAndItsCommandsComeAsSysCommand) {
    Scope s;
    HWND pens = make_top(s, "pens", WS_POPUP | WS_CAPTION | WS_SYSMENU);
    InsertMenuA(GetSystemMenu(pens, FALSE), 0, MF_BYPOSITION | MF_STRING, kSave, "Sauver Forme...");
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuA(file, MF_STRING, 7, "&Ouvrir");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&Fichier");
    HWND frame = make_top(s, "frame", WS_OVERLAPPEDWINDOW, bar);
    struct Case {
        const char* what;
        HWND window;
        std::vector<int> keys;  // pressed in order, released in reverse
        HMENU menu;
        std::vector<UINT> expected;
    };
    // Menus are compared by handle, which works because GetSystemMenu returns the same one until
    // reverted. The frame has no kSave item, yet the command still arrives: the backend's answer
    // is passed on as it is. A pick from the bar is no WM_SYSCOMMAND, hence the empty list.
    const Case cases[] = {
        {"F10 without a menu bar", pens, {VK_F10}, GetSystemMenu(pens, FALSE), {kSave}},
        {"Alt+Space", pens, {VK_MENU, VK_SPACE}, GetSystemMenu(pens, FALSE), {kSave}},
        {"Alt+Space with a menu bar", frame, {VK_MENU, VK_SPACE}, GetSystemMenu(frame, FALSE), {kSave}},
        {"F10 with a menu bar opens the bar", frame, {VK_F10}, file, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PopupRecorder popup(kSave);
        // Injected keys go to the window with the focus, so the right one is made active first.
        // The log is cleared after that, to leave out the activation.
        SetActiveWindow(c.window);
        SetFocus(c.window);
        pump();
        log().clear();
        // For Alt+Space this gives Alt down, Space down, Space up, Alt up. A count of 1 afterwards
        // also shows that letting go of Alt opens no second menu.
        for (int k : c.keys) key(k, true);
        for (auto it = c.keys.rbegin(); it != c.keys.rend(); ++it) key(*it, false);
        pump();
        EXPECT_EQ(opened().count, 1);
        EXPECT_EQ(opened().menu, c.menu);
        EXPECT_EQ(opened().owner, c.window);
        EXPECT_EQ(commands(c.window), c.expected);
    }
}

TEST(WindowSysMenu, ARightClickOnADrawnCaptionOpensTheChildsMenu) {
    Scope s;
    // Without a caption of its own, so the one caption here is the child's.
    HWND top = make_top(s, "top", WS_POPUP);
    register_class("WinSysChild");
    HWND child = CreateWindowExA(0, "WinSysChild", "child", WS_CHILD | WS_VISIBLE | WS_CAPTION | WS_SYSMENU, 10, 10,
                                 200, 120, top, nullptr, nullptr, nullptr);
    name(child, "child");
    pump();
    PopupRecorder popup(SC_CLOSE);
    auto right_click = [](POINT p) {
        // The pointer is moved first, so that press and release both happen where it already
        // stands.
        QlInjectMouse(WM_MOUSEMOVE, p.x, p.y, 0);
        QlInjectMouse(WM_RBUTTONDOWN, p.x, p.y, 0);
        QlInjectMouse(WM_RBUTTONUP, p.x, p.y, 0);
        pump();
    };
    RECT r;
    GetWindowRect(child, &r);
    // In the client area: no system menu.
    right_click(POINT{r.left + 50, r.bottom - 20});
    EXPECT_EQ(opened().count, 0);
    log().clear();
    // Fetched before the click, because the chosen SC_CLOSE destroys the child and its menu could
    // not be asked for afterwards.
    HMENU menu = GetSystemMenu(child, FALSE);
    // A caption without a sizing frame has the dialog border, so the caption starts that far below
    // the top edge; 5 more pixels land inside it.
    right_click(POINT{r.left + 40, r.top + GetSystemMetrics(SM_CXDLGFRAME) + 5});
    EXPECT_EQ(opened().count, 1);
    EXPECT_EQ(opened().menu, menu);
    // The child is gone by now, but the log still holds its handle, and the handle is all that is
    // compared.
    EXPECT_EQ(commands(child), (std::vector<UINT>{SC_CLOSE}));
    EXPECT_FALSE(IsWindow(child)) << "its close reached DefWindowProc";
}
