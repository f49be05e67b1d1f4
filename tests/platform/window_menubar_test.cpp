// The menu bar of a top-level window: drawn in its picture, and a press on
// an item opens its popup or sends its command.
#include <gtest/gtest.h>

#include "window_test_util.h"

using namespace wintest;

namespace {

// Presses the items of a real menu bar with injected mouse input, and checks the drawn bar and the
// commands that come out. In place of a popup on the screen, choose_first notes which menu was
// asked for and where, then answers at once. The test installs it before the presses and takes it
// out afterwards.
HMENU g_popup_seen = nullptr;
POINT g_popup_at{0, 0};

// The returned ID counts as the user's choice: for the "Fichier" popup it is 101, which the window
// then hears as WM_COMMAND.
UINT choose_first(HMENU menu, HWND, int x, int y) {
    g_popup_seen = menu;
    g_popup_at = POINT{x, y};
    return GetMenuItemID(menu, 0);
}

}  // namespace

TEST(WindowMenuBar, ItemsAreDrawnAndPressesReachTheWindow) {
    Scope s;
    register_class("WinMenuBarTop");
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuA(file, MF_STRING, 101, "&Nouveau");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&Fichier");
    AppendMenuA(bar, MF_STRING, 900, "&Aide");
    HWND top = CreateWindowExA(0, "WinMenuBarTop", "top", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 120, nullptr,
                               bar, nullptr, nullptr);
    s.tops.push_back(top);
    ASSERT_TRUE(top);
    pump();
    std::vector<uint32_t> pic(300 * 120);
    ASSERT_TRUE(QlCaptureWindow(top, pic.data(), 300, 120));
    COLORREF m = GetSysColor(COLOR_MENU);
    // A COLORREF keeps red in its low byte, the captured picture keeps it in bits 16 to 23. RGB(1,
    // 2, 3) is 0x030201 as a COLORREF and must become 0x010203 to compare.
    uint32_t menu_pixel = (uint32_t(GetRValue(m)) << 16) | (uint32_t(GetGValue(m)) << 8) | GetBValue(m);
    int ink = 0;
    for (int y = 0; y < GetSystemMetrics(SM_CYMENU); ++y)
        for (int x = 0; x < 300; ++x) ink += (pic[y * 300 + x] & 0xFFFFFF) != menu_pixel;
    // The labels are there (text needs the display's fonts).
    if (QlHaveDisplay()) {
        EXPECT_GT(ink, 20);
    }

    QlSetPopupMenuBackend(choose_first);
    log().clear();
    QlInjectMouse(WM_LBUTTONDOWN, 100 + 12, 100 + 8, 0);  // on "Fichier"
    QlInjectMouse(WM_LBUTTONUP, 100 + 12, 100 + 8, 0);
    pump();
    EXPECT_EQ(g_popup_seen, file);
    // The popup opens at the lower edge of the bar: the window's top at 100 plus the bar's height.
    EXPECT_EQ(g_popup_at.y, 100 + GetSystemMetrics(SM_CYMENU));
    QlInjectMouse(WM_LBUTTONDOWN, 100 + 85, 100 + 8, 0);  // on "Aide"
    QlInjectMouse(WM_LBUTTONUP, 100 + 85, 100 + 8, 0);
    pump();
    QlSetPopupMenuBackend(nullptr);
    std::vector<WPARAM> commands;
    for (const Record& r : log())
        if (r.message == WM_COMMAND) commands.push_back(LOWORD(r.wparam));
    EXPECT_EQ(commands, (std::vector<WPARAM>{101, 900}));
    DestroyWindow(top);
    DestroyMenu(bar);
}
