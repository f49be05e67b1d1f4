// The ink pen with the tablet stand-in, offscreen: Qt tablet events of
// rising pressure over the canvas widen the stroke; without a tablet the pen
// draws at level 0.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "../../app/canvas/window_rig.h"
#include "qlwin/wintab.h"
#include "registry_scratch.h"

#pragma weak QlInitApplication

using rig::Rig;

namespace {

bool app_ready()
{
    static bool ready = [] {
        if (!QlInitApplication) return false;
        static int argc = 1;
        static char name[] = "test_plugins_pens";
        static char* argv[] = {name, nullptr};
        return QlInitApplication(&argc, argv) != 0;
    }();
    return ready;
}

void pump()
{
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

int covered(const DibSurface* work)
{
    int n = 0;
    for (int y = 0; y < SurfaceHeight(work); ++y)
        for (int x = 0; x < SurfaceWidth(work); ++x) n += SurfaceRow(work, y)[x] != 255;
    return n;
}

class WetnibTablet : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(app_ready());
        // The pen's dialog stands clear of the canvas the presses aim at.
        HKEY key = nullptr;
        DWORD disposition = 0;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Halvorn!\\Quillet\\Add-In\\Wetnib", 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, &disposition),
                  ERROR_SUCCESS);
        const DWORD far_away = 2000;
        for (const char* name : {"wnd_left", "wnd_top"})
            RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&far_away), sizeof far_away);
        RegCloseKey(key);
        std::filesystem::copy_file(QL_WETNIB_PATH, folder.file("Wetnib.so"));
        ASSERT_EQ(ScanPluginsIn(folder.path().c_str()), 1);
        pen = tool_procs[kBuiltinToolCount];
        // The rig puts tables of its own in place; the scanned ones are freed at the end.
        procs = tool_procs;
        tool_procs = nullptr;
        std::swap(flags, tool_flags);
        std::swap(buttons, tool_buttons);
        std::swap(cursors, tool_cursors);
        std::swap(help, tool_help_texts);
        std::swap(names, tool_names);
        std::swap(shapes, tool_uses_pen_shape);
        count = tool_count;
        tool_count = 0;
    }
    void TearDown() override
    {
        QlTabletSetPresent(FALSE);
        tool_procs = procs;
        tool_flags = flags;
        tool_buttons = buttons;
        tool_cursors = cursors;
        tool_help_texts = help;
        tool_names = names;
        tool_uses_pen_shape = shapes;
        tool_count = count;
        FreeTables();
    }

    // Width of a stroke pressed at `pressure` over the canvas of `image`,
    // each press at a point of its own (two at one point make a double click).
    int press_at(HWND frame, HWND image, double pressure)
    {
        HWND view = Rig::canvas(image);
        POINT at{8 + 12 * (presses++ % 5), 20};
        ClientToScreen(view, &at);
        EXPECT_TRUE(QlSendQtTabletEvent(frame, WM_LBUTTONDOWN, at.x, at.y, pressure));
        pump();
        const int n = covered(Rig::doc(image)->work);
        QlSendQtTabletEvent(frame, WM_LBUTTONUP, at.x, at.y, 0);
        pump();
        return n;
    }

    // The first click on a window activates it.
    void first_click(HWND image)
    {
        POINT at{50, 50};
        ClientToScreen(Rig::canvas(image), &at);
        QlInjectMouse(WM_LBUTTONDOWN, at.x, at.y, 0);
        QlInjectMouse(WM_LBUTTONUP, at.x, at.y, 0);
        pump();
    }

    int presses = 0;
    qltest::ScratchRegistry registry;
    qltest::ScratchDir folder;
    ToolProcedure pen = nullptr;
    ToolProcedure* procs = nullptr;
    uint32_t* flags = nullptr;
    HBITMAP* buttons = nullptr;
    HCURSOR* cursors = nullptr;
    char (*help)[kToolTextSize] = nullptr;
    char (*names)[kToolTextSize] = nullptr;
    int* shapes = nullptr;
    int count = 0;
};

TEST_F(WetnibTablet, RisingPressureWidensTheStroke)
{
    QlTabletSetPresent(TRUE);
    Rig r(kBuiltinToolCount, 0);
    tool_procs[kBuiltinToolCount] = pen;
    ShowWindow(r.frame, SW_SHOW);
    HWND image = r.open(64, 64);
    ASSERT_TRUE(image);
    SendMessageA(image, UM_TOOL_ENTER, kBuiltinToolCount, 0);
    first_click(image);
    int last = 0;
    // Levels 22, 176, 227 and 255 at the default offset: one pixel, then wider.
    for (double pressure : {0.1, 0.25, 0.3, 1.0}) {
        SCOPED_TRACE(pressure);
        const int n = press_at(r.frame, image, pressure);
        EXPECT_GT(n, last);
        last = n;
    }
    SendMessageA(image, UM_TOOL_LEAVE, 3, 0);
}

TEST_F(WetnibTablet, WithoutATabletTheLevelIsZero)
{
    Rig r(kBuiltinToolCount, 0);
    tool_procs[kBuiltinToolCount] = pen;
    ShowWindow(r.frame, SW_SHOW);
    HWND image = r.open(64, 64);
    ASSERT_TRUE(image);
    SendMessageA(image, UM_TOOL_ENTER, kBuiltinToolCount, 0);
    first_click(image);
    EXPECT_EQ(press_at(r.frame, image, 1.0), 1);
    SendMessageA(image, UM_TOOL_LEAVE, 3, 0);
}

}  // namespace
