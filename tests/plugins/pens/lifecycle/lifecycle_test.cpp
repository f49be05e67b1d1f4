// Every one of the five pens through the life the canvas gives a tool: told
// to leave more than once (an R pan does), drawn with after a leave, entered
// twice, and moved to another document of another size.
#include <gtest/gtest.h>

#include "../pen_rig.h"

using namespace pentest;

namespace {

struct PenCase {
    const char* path;
    const char* file;
    int dialogs;   // dialogs an entered pen shows
    int mode;      // drawing mode of its strokes
};

const PenCase kPens[] = {
    {QL_FELTMARK_PATH, "Feltmark.so", 1, DRAW_FREE},       {QL_CRAYONETTE_PATH, "Crayonette.so", 1, DRAW_FREE},
    {QL_PLUMEBRUSH_PATH, "Plumebrush.so", 1, DRAW_FREE},   {QL_BENDLINE_PATH, "Bendline.so", 0, DRAW_FREE},
    {QL_RAMPFILL_PATH, "Rampfill.so", 1, DRAW_RECT_FILL},
};

// A stroke that every pen draws something with: a drag with Shift presses
// along the way (the curve pen's marks), in the pen's drawing mode.
void stroke(PenRig& p, int x0, int y0, int x1, int y1)
{
    p.press(x0, y0);
    for (int i = 1; i <= 5; ++i) {
        p.drag(x0 + (x1 - x0) * i / 5, y0 + (y1 - y0) * i / 5 + (i % 2));
        SendMessageA(p.view, WM_KEYDOWN, VK_SHIFT, 0);
    }
    p.release(x1, y1);
}

int changed(const PenRig& p)
{
    int n = 0;
    for (int y = 0; y < SurfaceHeight(p.layer()->image); ++y)
        for (int x = 0; x < SurfaceWidth(p.layer()->image); ++x) n += p.pixel(x, y) != kWhite;
    return n;
}

TEST(PenLifeCycle, LeaveTwiceDrawAfterLeaveEnterTwiceAndAnotherDocument)
{
    for (const PenCase& c : kPens) {
        SCOPED_TRACE(c.file);
        PenRig p(c.path, c.file);
        ASSERT_TRUE(p.ready());
        store("Software\\Halvorn!\\Quillet\\Add-In\\Rampfill", {{"Colors", 1}});
        {
            HKEY key = nullptr;
            DWORD disposition = 0;
            RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Halvorn!\\Quillet\\Add-In\\Rampfill", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, &disposition);
            const BYTE black = kBlack;
            RegSetValueExA(key, "Data", 0, REG_BINARY, &black, 1);
            RegCloseKey(key);
        }
        draw_mode = c.mode;
        ASSERT_TRUE(p.open(40, 30));

        p.enter();
        p.enter();
        EXPECT_EQ(p.owned(), c.dialogs);
        p.leave();
        p.leave();
        EXPECT_EQ(p.owned(), 0);
        // Messages after a leave, also one without a record.
        stroke(p, 4, 4, 30, 20);
        SetFocus(p.view);
        p.hover(12, 12);
        SendMessageA(p.view, WM_KILLFOCUS, 0, 0);
        p.pen(p.view, UM_TOOL_LEAVE, 0, 0, nullptr);
        p.pen(p.view, WM_LBUTTONUP, 0, 0, nullptr);

        // Another document, of another size, becomes the active one.
        p.enter();
        ASSERT_TRUE(p.open(70, 12));
        p.enter();
        EXPECT_EQ(p.owned(), c.dialogs);
        stroke(p, 60, 2, 8, 10);
        EXPECT_GT(changed(p), 0);
        p.leave();
        p.leave();
        EXPECT_EQ(p.owned(), 0);
        draw_mode = DRAW_FREE;
    }
}

}  // namespace
