// The magnifier: where the 9 x 9 block lands for pointers at the corners and
// on small images, and the pixels it really shows offscreen (16 x 16
// squares, black where the block is cut, the four inverting lines).
#include <gtest/gtest.h>

#include "../shell/shell_fixture.h"
#include "core/ui/active_document.h"
#include "windows/mini_zoom.h"

namespace {

TEST(MiniZoomPlan, BlockAndPlace) {
    struct Case {
        const char* name;
        int x, y, w, h;
        MiniZoomPlan want;
    };
    const Case cases[] = {
        {"top-left corner", 0, 0, 20, 20, {true, true, 0, 0, 5, 5, 64, 64}},
        {"bottom-right corner", 19, 19, 20, 20, {true, true, 15, 15, 5, 5, 0, 0}},
        {"inside by four", 4, 4, 20, 20, {true, false, 0, 0, 9, 9, 0, 0}},
        {"inside by three", 3, 10, 20, 20, {true, true, 0, 6, 8, 9, 16, 0}},
        {"image under 9 x 9", 2, 1, 4, 3, {true, true, 0, 0, 4, 3, 32, 48}},
        {"one pixel image", 0, 0, 1, 1, {true, true, 0, 0, 1, 1, 64, 64}},
        {"pointer far left of the image", -5, 3, 20, 20, {false, false, 0, 0, 0, 0, 0, 0}},
        {"pointer just past the right edge", 23, 3, 20, 20, {true, true, 19, 0, 1, 8, 0, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MiniZoomPlan p = PlanMiniZoom(c.x, c.y, c.w, c.h);
        EXPECT_EQ(p.draw, c.want.draw);
        if (!p.draw) continue;
        EXPECT_EQ(p.black, c.want.black);
        EXPECT_EQ(p.src_x, c.want.src_x);
        EXPECT_EQ(p.src_y, c.want.src_y);
        EXPECT_EQ(p.src_width, c.want.src_width);
        EXPECT_EQ(p.src_height, c.want.src_height);
        EXPECT_EQ(p.dest_x, c.want.dest_x);
        EXPECT_EQ(p.dest_y, c.want.dest_y);
    }
}

class MiniZoomWindow : public shelltest::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        MakeFrame();
    }
    // An image window over a w x h document whose composite pixel (x, y)
    // is index 1 + (x + 3 y) % 200, each with its own grey.
    ImageDocument* OpenPattern(int w, int h) {
        ImageDocument* d = DocumentCreate();
        EXPECT_TRUE(d && DocumentInitBlank(d, w, h));
        RGBQUAD* colours = SurfaceColours(d->composite);
        for (int i = 0; i < 256; ++i) colours[i] = {BYTE(i), BYTE(255 - i), BYTE(i / 2), 0};
        SurfaceSyncPalette(d->composite);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) SurfaceRow(d->composite, y)[x] = BYTE(1 + (x + 3 * y) % 200);
        EXPECT_NE(CreateImageWindow(d), nullptr);
        return d;
    }
    COLORREF Expected(const ImageDocument* d, int px, int py, int X, int Y) {
        const int sx = px - 4 + X / 16, sy = py - 4 + Y / 16;
        COLORREF c = RGB(0, 0, 0);
        if (sx >= 0 && sy >= 0 && sx < DocumentWidth(d) && sy < DocumentHeight(d)) {
            const RGBQUAD q = SurfaceColours(d->composite)[SurfaceRow(d->composite, sy)[sx]];
            c = RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
        }
        const bool line = X == 63 || X == 80 || Y == 63 || Y == 80;
        const bool twice = (X == 63 || X == 80) && (Y == 63 || Y == 80);
        return line && !twice ? (~c & 0xFFFFFF) : c;
    }
    void ExpectShows(const ImageDocument* d, int px, int py) {
        HDC dc = GetDC(mini_zoom_window);
        int wrong = 0;
        for (int Y = 0; Y < kMiniZoomSide; ++Y)
            for (int X = 0; X < kMiniZoomSide; ++X)
                if ((GetPixel(dc, X, Y) & 0xFFFFFF) != Expected(d, px, py, X, Y) && wrong++ < 5)
                    ADD_FAILURE() << "pixel " << X << "," << Y;
        ReleaseDC(mini_zoom_window, dc);
    }
};

TEST_F(MiniZoomWindow, ShowsTheBlockAroundThePointer) {
    ImageDocument* d = OpenPattern(20, 12);
    SendMessageA(frame_window, WM_COMMAND, 165, 0);
    ASSERT_NE(mini_zoom_window, nullptr);
    RECT client{};
    GetClientRect(mini_zoom_window, &client);
    EXPECT_EQ(client.right, kMiniZoomSide);
    EXPECT_EQ(client.bottom, kMiniZoomSide);
    const POINT points[] = {{0, 0}, {19, 11}, {10, 6}, {3, 8}};
    for (POINT p : points) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        d->point_x = p.x;
        d->point_y = p.y;
        SendMessageA(mini_zoom_window, UM_CURSOR_MOVED, 0, 0);
        ExpectShows(d, p.x, p.y);
    }
    SendMessageA(frame_window, WM_COMMAND, 165, 0);
    EXPECT_EQ(mini_zoom_window, nullptr);
    EXPECT_FALSE(GetMenuState(GetMenu(frame_window), 165, MF_BYCOMMAND) & MF_CHECKED);
}

TEST_F(MiniZoomWindow, SmallImageIsFramedInBlack) {
    ImageDocument* d = OpenPattern(3, 2);
    SendMessageA(frame_window, WM_COMMAND, 165, 0);
    ASSERT_NE(mini_zoom_window, nullptr);
    d->point_x = 1;
    d->point_y = 1;
    SendMessageA(mini_zoom_window, UM_CURSOR_MOVED, 0, 0);
    ExpectShows(d, 1, 1);
}

TEST_F(MiniZoomWindow, StoresItsPlaceWhenClosed) {
    OpenPattern(4, 4);
    mini_left = mini_top = 0;
    SendMessageA(frame_window, WM_COMMAND, 165, 0);
    ASSERT_NE(mini_zoom_window, nullptr);
    SetWindowPos(mini_zoom_window, nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    RECT r{};
    GetWindowRect(mini_zoom_window, &r);
    DestroyWindow(mini_zoom_window);
    EXPECT_EQ(mini_zoom_window, nullptr);
    EXPECT_EQ(mini_left, r.left);
    EXPECT_EQ(mini_top, r.top);
}

}  // namespace
