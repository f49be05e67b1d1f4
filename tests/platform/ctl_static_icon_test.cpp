// Icon statics: a dialog template names the icon in the static's text, the
// static loads it from the dialog's module and shows its picture.
#include <gtest/gtest.h>

#include <vector>

#include "ctl_test_util.h"
#include "qlwin.h"

// A 2 x 2 red icon (ICO file bytes), icon 131 of this test program's resource table.
extern const BYTE kRedIcon[] = {
    0, 0, 1, 0, 1, 0, 2, 2, 16, 0, 1, 0, 4, 0, 120, 0, 0, 0, 22, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 1, 0,
    4, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 17, 0, 0, 0, 17, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};
extern const DWORD kRedIconSize = sizeof kRedIcon;

namespace {

using ctltest::app_ready;

constexpr int kIconStatic = 100, kEmptyStatic = 101;

INT_PTR CALLBACK quiet_proc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

TEST(StaticIcon, TemplateTextNamesTheIconShown) {
    ASSERT_TRUE(app_ready());
    const QlDialogItem items[] = {
        {"Static", "#131", kIconStatic, WS_CHILD | WS_VISIBLE | SS_ICON, 0, 10, 10, 20, 20},
        {"Static", "", kEmptyStatic, WS_CHILD | WS_VISIBLE | SS_ICON, 0, 40, 10, 20, 20},
    };
    const QlDialogTemplate tmpl = {WS_POPUP | WS_VISIBLE, 0, 0, 0, 80, 40, "icons", nullptr, 0,
                                   QL_DIALOG_ITEMS(items), nullptr, nullptr};
    HWND dialog = CreateDialogIndirectParamA(nullptr, &tmpl, nullptr, quiet_proc, 0);
    ASSERT_NE(dialog, nullptr);
    HWND icon = GetDlgItem(dialog, kIconStatic);
    EXPECT_NE(SendMessageA(icon, STM_GETICON, 0, 0), 0);
    EXPECT_EQ(SendMessageA(GetDlgItem(dialog, kEmptyStatic), STM_GETICON, 0, 0), 0);

    UpdateWindow(dialog);
    RECT outer{}, inner{};
    GetWindowRect(dialog, &outer);
    GetWindowRect(icon, &inner);
    const int w = outer.right - outer.left, h = outer.bottom - outer.top;
    std::vector<uint32_t> pixels(size_t(w) * size_t(h), 0);
    ASSERT_TRUE(QlCaptureWindow(dialog, pixels.data(), w, h));
    // The icon's top-left pixel sits at the static's top-left corner.
    const int x = inner.left - outer.left, y = inner.top - outer.top;
    EXPECT_EQ(pixels[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(pixels[size_t(y + 1) * size_t(w) + size_t(x + 1)] & 0xFFFFFF, 0xFF0000u);
    DestroyWindow(dialog);
}

}  // namespace
