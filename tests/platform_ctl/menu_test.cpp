// Menus from resources and from code, accelerators (not while the focus is
// in a dialog's edit field), menu help from string tables, popup menus and
// dropped files.
#include <gtest/gtest.h>

#include <cstring>

#include "face_test_util.h"
#include "ctl_resources.h"

using namespace ctltest;

namespace {

// The resources are linked into the test program itself, so the module handle of the running
// executable is the one to load them from.
HINSTANCE self() { return GetModuleHandleA(nullptr); }

// Reads an item's text; `flags` decides whether `id` is a command (MF_BYCOMMAND, searched through
// the submenus too) or a zero-based position in `m` alone. At most 63 bytes and the terminator
// fit.
std::string item_text(HMENU m, UINT id, UINT flags) {
    char buf[64];
    GetMenuStringA(m, id, buf, sizeof buf, flags);
    return buf;
}

}  // namespace

// The expected counts and states follow from kMenu in resources.cpp: three items on the bar, four
// under "&Fichier", two under "&Image". The edits then change this same loaded menu, so each
// expectation depends on the edits before it.
TEST(Menu, ResourceTreeAndEditsInCode) {
    HMENU bar = LoadMenuA(self(), "QUILLET_MENU");
    ASSERT_TRUE(bar);
    EXPECT_EQ(GetMenuItemCount(bar), 3);
    HMENU file = GetSubMenu(bar, 0), image = GetSubMenu(bar, 1);
    ASSERT_TRUE(file && image);
    EXPECT_EQ(GetMenuItemCount(file), 4);
    EXPECT_EQ(GetMenuItemID(file, 0), 101u);
    // A separator has no command and reports id 0, yet it takes a position: 106 sits at position
    // 3, not 2.
    EXPECT_EQ(GetMenuItemID(file, 2), 0u) << "separator";
    EXPECT_EQ(item_text(bar, 106, MF_BYCOMMAND), "&Quitter") << "found below the bar by command";
    EXPECT_EQ(GetMenuItemCount(image), 2);
    HMENU layers = GetSubMenu(image, 0);
    EXPECT_EQ(GetMenuState(bar, 145, MF_BYCOMMAND) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
    EXPECT_EQ(GetMenuState(bar, 103, MF_BYCOMMAND) & MF_GRAYED, static_cast<UINT>(MF_GRAYED));
    EXPECT_EQ(GetMenuItemCount(layers), 1);
    EXPECT_EQ(item_text(bar, 2, MF_BYPOSITION), "Fe&nêtre");

    // Edits: check, grey, insert by position, modify, delete.
    EXPECT_EQ(CheckMenuItem(bar, 145, MF_UNCHECKED), static_cast<DWORD>(MF_CHECKED));
    EXPECT_EQ(GetMenuState(bar, 145, MF_BYCOMMAND) & MF_CHECKED, 0u);
    EXPECT_EQ(CheckMenuItem(bar, 9999, MF_CHECKED), static_cast<DWORD>(-1));
    EnableMenuItem(bar, 101, MF_GRAYED);
    EXPECT_TRUE(GetMenuState(bar, 101, MF_BYCOMMAND) & MF_GRAYED);
    HMENU filters = CreatePopupMenu();
    AppendMenuA(filters, MF_STRING, 1000, "Flou");
    AppendMenuA(filters, MF_STRING, 1001, "Netteté");
    AppendMenuA(image, MF_SEPARATOR, 0, nullptr);
    // With MF_POPUP the id argument carries the submenu's handle. "&Image" held Calques and 110,
    // and the separator was just appended; inserting at 1 gives Calques, Filtre, 110, separator,
    // so four items.
    ASSERT_TRUE(InsertMenuA(image, 1, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(filters), "Filtre    "));
    EXPECT_EQ(GetMenuItemCount(image), 4);
    EXPECT_EQ(GetSubMenu(image, 1), filters);
    EXPECT_EQ(item_text(bar, 1001, MF_BYCOMMAND), "Netteté");
    // The item is found by its old command, 110, and gets a new one, 112. From here on 110 no
    // longer exists, and its state reads as -1.
    ASSERT_TRUE(ModifyMenuA(bar, 110, MF_BYCOMMAND | MF_STRING, 112, "Retourner"));
    EXPECT_EQ(item_text(bar, 112, MF_BYCOMMAND), "Retourner");
    EXPECT_EQ(GetMenuState(bar, 110, MF_BYCOMMAND), static_cast<UINT>(-1));
    // The inserted popup now belongs to `image`, so removing its item also destroys `filters`; the
    // handle must not be used or destroyed again.
    ASSERT_TRUE(DeleteMenu(image, 1, MF_BYPOSITION));
    EXPECT_FALSE(IsMenu(filters)) << "deleting a popup destroys it";
    EXPECT_EQ(GetMenuItemCount(image), 3);
    EXPECT_FALSE(DeleteMenu(image, 9, MF_BYPOSITION));
    // Destroying the bar takes its submenus with it, which is why `file` is no longer a menu
    // although nobody destroyed it directly.
    EXPECT_TRUE(DestroyMenu(bar));
    EXPECT_FALSE(IsMenu(file));
    EXPECT_FALSE(DestroyMenu(bar)) << "a destroyed menu is refused";
    EXPECT_EQ(GetMenuItemCount(bar), -1);
}

TEST(Menu, MenuBarTakesItsStripAboveTheClientArea) {
    HWND frame = make_parent();
    RECT before, after;
    GetClientRect(frame, &before);
    HMENU bar = LoadMenuA(self(), "QUILLET_MENU");
    ASSERT_TRUE(SetMenu(frame, bar));
    EXPECT_EQ(GetMenu(frame), bar);
    GetClientRect(frame, &after);
    // The window keeps its outer size, so the strip comes out of the client height: exactly one
    // SM_CYMENU, as the bar's three items fit in one row.
    EXPECT_EQ(after.bottom, before.bottom - GetSystemMetrics(SM_CYMENU));
    DestroyWindow(frame);
    DestroyMenu(bar);
    pump();
}

namespace {

std::vector<std::pair<UINT, WPARAM>> g_frame_log;

// Logs the two messages an accelerator can cause at its window, then lets the default procedure
// handle them. The log is global because a window procedure has no other way to reach the test.
LRESULT CALLBACK frame_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_COMMAND || m == WM_INITMENU) g_frame_log.push_back({m, wp});
    return DefWindowProcA(w, m, wp, lp);
}

// Returns TRUE for WM_INITDIALOG, which leaves the initial focus to the dialog manager, and FALSE
// for the rest, so that default handling applies.
INT_PTR CALLBACK plain_dialog(HWND, UINT m, WPARAM, LPARAM) { return m == WM_INITDIALOG; }

}  // namespace

TEST(Menu, AcceleratorsTranslateKeysButNotInADialogEditField) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = frame_proc;
    wc.lpszClassName = "CtlAccelFrame";
    RegisterClassA(&wc);
    HWND frame = CreateWindowExA(0, "CtlAccelFrame", "f", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                                 LoadMenuA(self(), "QUILLET_MENU"), nullptr, nullptr);
    ASSERT_TRUE(frame);
    HACCEL acc = LoadAcceleratorsA(self(), "QUILLET_MENU");
    ASSERT_TRUE(acc);
    // With no buffer the call returns the number of entries, four in kAccel. The table shares its
    // name with the menu; the resource type keeps them apart.
    EXPECT_EQ(CopyAcceleratorTableA(acc, nullptr, 0), 4);
    EXPECT_EQ(LoadAcceleratorsA(self(), "QUILLET_ACCEL"), nullptr);
    // Holds the modifiers down by injected input, but hands the key itself over in a hand-made
    // message. The first pump lets the modifiers register, and the log is cleared after it, so it
    // starts empty at the translation. Releasing the modifiers keeps them out of the next case.
    auto press = [&](std::vector<int> mods, int vk) {
        for (int m : mods) QlInjectKey(m, TRUE, FALSE, nullptr);
        pump();
        MSG msg{frame, WM_KEYDOWN, static_cast<WPARAM>(vk), 0, 0, {0, 0}};
        g_frame_log.clear();
        int r = TranslateAcceleratorA(frame, acc, &msg);
        for (int m : mods) QlInjectKey(m, FALSE, FALSE, nullptr);
        pump();
        return r;
    };
    SetFocus(frame);
    struct Case {
        const char* name;
        std::vector<int> mods;
        int vk;
        int translated;
        // Modifiers must match exactly: Ctrl+Shift+N is not Ctrl+N. Commands 111 and 134 have no
        // menu item and are sent all the same. 103 is greyed in the menu, so its key counts as
        // translated (1) but sends nothing; otherwise the caller would go on to treat it as plain
        // typing.
        int command;  // 0: no WM_COMMAND
    } cases[] = {
        {"Ctrl+N", {VK_CONTROL}, 'N', 1, 101},
        {"N alone", {}, 'N', 0, 0},
        {"Ctrl+Shift+N", {VK_CONTROL, VK_SHIFT}, 'N', 0, 0},
        {"Ctrl+Shift+Z", {VK_CONTROL, VK_SHIFT}, 'Z', 1, 111},
        {"F1", {}, VK_F1, 1, 134},
        {"Ctrl+S greyed in the menu", {VK_CONTROL}, 'S', 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(press(c.mods, c.vk), c.translated);
        bool sent = false;
        // WM_INITMENU entries are passed over; only a command counts as sent. The low word of its
        // wParam is the command, and 1 in the high word marks an accelerator, where a menu choice
        // has 0.
        for (auto& [m, wp] : g_frame_log)
            if (m == WM_COMMAND) {
                sent = true;
                EXPECT_EQ(LOWORD(wp), c.command);
                EXPECT_EQ(HIWORD(wp), 1) << "from an accelerator";
            }
        EXPECT_EQ(sent, c.command != 0);
    }
    // The focus in an edit field of a child dialog keeps Ctrl+N for itself.
    static const QlDialogItem items[] = {{"Edit", "", 5, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 2, 2, 40, 12}};
    static const QlDialogTemplate t = {WS_CHILD | WS_VISIBLE, 0, 0, 0, 60, 20, "", nullptr, 8, QL_DIALOG_ITEMS(items), nullptr, nullptr};
    HWND bar = CreateDialogIndirectParamA(self(), &t, frame, plain_dialog, 0);
    ASSERT_TRUE(bar);
    // `press` still addresses its message to the frame, so only the focus differs from the first
    // case. Moving it back to the frame with the dialog still open gives 1 again: the focus
    // decides, not the dialog's presence.
    SetFocus(GetDlgItem(bar, 5));
    EXPECT_EQ(press({VK_CONTROL}, 'N'), 0);
    SetFocus(frame);
    EXPECT_EQ(press({VK_CONTROL}, 'N'), 1);
    // The menu handle has to be fetched while the frame still exists.
    HMENU menu = GetMenu(frame);
    DestroyWindow(frame);
    DestroyMenu(menu);
    DestroyAcceleratorTable(acc);
    pump();
}

TEST(Menu, MenuHelpAndStringsFromTheModule) {
    char buf[64];
    // The text has 23 characters, but é takes two bytes in UTF-8, so the result is 24.
    EXPECT_EQ(LoadStringA(self(), 101, buf, sizeof buf), 24) << "bytes of UTF-8";
    EXPECT_STREQ(buf, "Crée une nouvelle image");
    EXPECT_EQ(LoadStringA(self(), 40021, buf, sizeof buf), 15) << "from the second table";
    // Four bytes leave room for three and the terminator. "Cr" and the first byte of é would fill
    // them, but half a character is not kept, so two bytes come back.
    EXPECT_EQ(LoadStringA(self(), 101, buf, 4), 2) << "cut at a character boundary";
    EXPECT_STREQ(buf, "Cr");
    // A missing string gives 0 and also empties the buffer, which still held "Cr".
    EXPECT_EQ(LoadStringA(self(), 555, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");

    HWND frame = make_parent();
    HWND status = CreateStatusWindowA(WS_CHILD | WS_VISIBLE, "", frame, 9);
    ASSERT_TRUE(status);
    UINT ids[512];
    for (UINT i = 0; i < 512; ++i) ids[i] = i;
    HMENU bar = LoadMenuA(self(), "QUILLET_MENU");
    struct Case {
        WPARAM wp;
        LPARAM lp;
        const char* shown;
    } cases[] = {
        {MAKEWPARAM(106, MF_STRING), reinterpret_cast<LPARAM>(bar), "Quitte Quillet"},
        {MAKEWPARAM(0, MF_POPUP), reinterpret_cast<LPARAM>(bar), ""},
        {MAKEWPARAM(110, MF_STRING), reinterpret_cast<LPARAM>(bar), ""},
        {MAKEWPARAM(0, 0xFFFF), 0, ""},
    };
    for (const Case& c : cases) {
        // A known text goes in first, so that an empty result proves MenuHelp cleared the pane
        // rather than left it alone.
        SendMessageA(status, SB_SETTEXTA, 0, reinterpret_cast<LPARAM>("avant"));
        MenuHelp(WM_MENUSELECT, c.wp, c.lp, bar, self(), status, ids);
        SendMessageA(status, SB_GETTEXTA, 0, reinterpret_cast<LPARAM>(buf));
        EXPECT_STREQ(buf, c.shown);
    }
    DestroyMenu(bar);
    DestroyWindow(frame);
    pump();
}

namespace {
UINT g_choice = 0;
HMENU g_shown = nullptr;
// Stands in for showing the popup: it returns at once with the preset command, as if the user had
// picked it. 0 means that the menu was dismissed.
UINT choose(HMENU menu, HWND, int, int) {
    g_shown = menu;
    return g_choice;
}
}  // namespace

TEST(Menu, PopupMenuSendsTheChosenCommand) {
    HWND frame = make_parent();
    HMENU popup = CreatePopupMenu();
    AppendMenuA(popup, MF_STRING, 300, "Copier");
    QlSetPopupMenuBackend(choose);
    g_choice = 300;
    notes().clear();
    // Without TPM_RETURNCMD the choice reaches the owner as WM_COMMAND, and the call only tells
    // whether something was chosen. With the flag, further down, the command is the return value
    // itself.
    EXPECT_TRUE(TrackPopupMenu(popup, TPM_LEFTALIGN, 10, 10, 0, frame, nullptr));
    EXPECT_EQ(g_shown, popup);
    pump();
    EXPECT_EQ(notes(), std::vector<std::string>{cmd(300, 0)});
    EXPECT_EQ(TrackPopupMenu(popup, TPM_RETURNCMD, 10, 10, 0, frame, nullptr), 300);
    g_choice = 0;
    notes().clear();
    EXPECT_FALSE(TrackPopupMenu(popup, 0, 10, 10, 0, frame, nullptr));
    pump();
    EXPECT_TRUE(notes().empty());
    // The backend is global; left in place, it would answer the popups of later tests.
    QlSetPopupMenuBackend(nullptr);
    DestroyMenu(popup);
    DestroyWindow(frame);
    pump();
}

namespace {
std::vector<std::string> g_dropped;
POINT g_drop_point{};
// Index 0xFFFFFFFF asks for the number of files. For one file, a null buffer gives the length
// without the terminator, which must equal what the copying call returns. The paths and the point
// are copied out before DragFinish, which ends the handle's life.
LRESULT CALLBACK drop_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_DROPFILES) {
        HDROP d = reinterpret_cast<HDROP>(wp);
        UINT n = DragQueryFileA(d, 0xFFFFFFFFu, nullptr, 0);
        for (UINT i = 0; i < n; ++i) {
            char buf[MAX_PATH];
            EXPECT_EQ(DragQueryFileA(d, i, nullptr, 0), DragQueryFileA(d, i, buf, sizeof buf));
            g_dropped.push_back(buf);
        }
        DragQueryPoint(d, &g_drop_point);
        DragFinish(d);
        return 0;
    }
    return DefWindowProcA(w, m, wp, lp);
}
}  // namespace

TEST(Menu, DroppedFilesReachAWindowThatAcceptsThem) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = drop_proc;
    wc.lpszClassName = "CtlDropTarget";
    RegisterClassA(&wc);
    HWND w = CreateWindowExA(0, "CtlDropTarget", "", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
    const char* paths[] = {"/tmp/a.bmp", "/tmp/é.qlx"};
    EXPECT_FALSE(QlDropFiles(w, paths, 2, POINT{3, 4})) << "not accepted yet";
    DragAcceptFiles(w, TRUE);
    EXPECT_TRUE(QlDropFiles(w, paths, 2, POINT{3, 4}));
    pump();
    // Two paths and not four: the refused drop before DragAcceptFiles left nothing behind.
    EXPECT_EQ(g_dropped, (std::vector<std::string>{"/tmp/a.bmp", "/tmp/é.qlx"}));
    EXPECT_EQ(g_drop_point.x, 3);
    EXPECT_EQ(DragQueryFileA(nullptr, 0xFFFFFFFFu, nullptr, 0), 0u) << "a finished or unknown drop";
    DestroyWindow(w);
    pump();
}

namespace {
std::vector<std::string> g_tips;
void record_tip(HWND, const char* text, int, int) { g_tips.push_back(text ? text : "<hidden>"); }
LRESULT CALLBACK tip_owner(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_NOTIFY && reinterpret_cast<NMHDR*>(lp)->code == TTN_NEEDTEXTA) {
        // As the frame does: the string resource whose id is the command.
        auto* tt = reinterpret_cast<TOOLTIPTEXTA*>(lp);
        tt->hinst = GetModuleHandleA(nullptr);
        // lpszText holds a string id here, not a pointer, and is resolved in the module named by
        // hinst, so both fields must be set together. idFrom is the button's command, 101 or 106.
        tt->lpszText = MAKEINTRESOURCEA(tt->hdr.idFrom);
        return 0;
    }
    return DefWindowProcA(w, m, wp, lp);
}
}  // namespace

TEST(Menu, ToolbarTooltipsAskTheOwnerForTheirText) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = tip_owner;
    wc.lpszClassName = "CtlTipOwner";
    RegisterClassA(&wc);
    HWND frame = CreateWindowExA(0, "CtlTipOwner", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 100, nullptr, nullptr,
                                 nullptr, nullptr);
    // The separator counts as a button: the toolbar has three, and the one for 106 is at index 2.
    TBBUTTON buttons[] = {{0, 101, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, 0}, {0, 0, 0, TBSTYLE_SEP, {}, 0, 0},
                          {0, 106, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, 0}};
    HWND tb = CreateToolbarEx(frame, WS_CHILD | WS_VISIBLE | TBSTYLE_TOOLTIPS, 0, 0, nullptr, 0, buttons, 3, 0, 0, 20, 20,
                              sizeof(TBBUTTON));
    ASSERT_TRUE(tb);
    EXPECT_EQ(SendMessageA(tb, TB_BUTTONCOUNT, 0, 0), 3);
    QlSetTooltipPresenter(record_tip);
    RECT first, third;
    SendMessageA(tb, TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
    SendMessageA(tb, TB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&third));
    // Four moves give three records. The second stays inside the first button and must not present
    // its tip again; the last lands 50 pixels past the third button and hides the tip.
    SendMessageA(tb, WM_MOUSEMOVE, 0, QL_MAKELPARAM_POINT(first.left + 2, first.top + 2));
    SendMessageA(tb, WM_MOUSEMOVE, 0, QL_MAKELPARAM_POINT(first.left + 3, first.top + 2));
    SendMessageA(tb, WM_MOUSEMOVE, 0, QL_MAKELPARAM_POINT(third.left + 2, third.top + 2));
    SendMessageA(tb, WM_MOUSEMOVE, 0, QL_MAKELPARAM_POINT(third.right + 50, third.top + 2));
    EXPECT_EQ(g_tips, (std::vector<std::string>{"Crée une nouvelle image", "Quitte Quillet", "<hidden>"}));
    QlSetTooltipPresenter(nullptr);
    DestroyWindow(frame);
    pump();
}

namespace {
HWND g_bar_frame = nullptr;
std::vector<uint32_t> g_bar_while_open;
// Takes the pixels of the menu row: the SM_CYMENU rows just above the client area, across the
// whole window width, in screen coordinates.
std::vector<uint32_t> bar_strip(HWND frame) {
    RECT wr;
    GetWindowRect(frame, &wr);
    POINT origin{0, 0};
    ClientToScreen(frame, &origin);
    return screen_pixels(frame, RECT{wr.left, origin.y - GetSystemMetrics(SM_CYMENU), wr.right, origin.y});
}
// Runs in place of the popup, at the moment its item is open on the bar, so the picture can be
// taken then. Returning 0 closes the menu with no command.
UINT capture_while_open(HMENU, HWND, int, int) {
    g_bar_while_open = bar_strip(g_bar_frame);
    return 0;
}
}  // namespace

// The bar is drawn in the toolkit's menu-bar style, and the item whose
// popup shows is drawn highlighted until the popup closes.
TEST(Menu, MenuBarShowsTheOpenItem) {
    if (!app_ready()) GTEST_SKIP() << "no display backend";
    HWND frame = make_parent();
    g_bar_frame = frame;
    HMENU bar = LoadMenuA(self(), "QUILLET_MENU");
    ASSERT_TRUE(SetMenu(frame, bar));
    pump();
    std::vector<uint32_t> closed = bar_strip(frame);
    ASSERT_FALSE(closed.empty());
    // A strip of one single colour would be background without text.
    EXPECT_GE(std::set<uint32_t>(closed.begin(), closed.end()).size(), 2u) << "no labels drawn";
    QlSetPopupMenuBackend(capture_while_open);
    RECT wr;
    GetWindowRect(frame, &wr);
    POINT origin{0, 0};
    ClientToScreen(frame, &origin);
    // 12 pixels in from the window's left edge and half a menu row above the client area falls on
    // the first item.
    QlInjectMouse(WM_LBUTTONDOWN, wr.left + 12, origin.y - GetSystemMetrics(SM_CYMENU) / 2, 0);  // on "Fichier"
    QlInjectMouse(WM_LBUTTONUP, wr.left + 12, origin.y - GetSystemMetrics(SM_CYMENU) / 2, 0);
    pump();
    QlSetPopupMenuBackend(nullptr);
    // If the click never opened the popup, the capture is empty and the test stops here, instead
    // of passing the next comparison for the wrong reason.
    ASSERT_EQ(g_bar_while_open.size(), closed.size());
    EXPECT_NE(g_bar_while_open, closed) << "the open item is not highlighted";
    EXPECT_EQ(bar_strip(frame), closed) << "the highlight stays after the popup closed";
    DestroyWindow(frame);
    DestroyMenu(bar);
    pump();
}
