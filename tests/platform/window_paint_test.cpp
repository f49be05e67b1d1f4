// Window painting: backing images of the visible part only, update
// rectangles after moves and scrolls, kept DCs outside WM_PAINT, and the
// composed picture of a top-level window.
#include <gtest/gtest.h>

#include <cstring>

#include "window_test_util.h"

using namespace wintest;

namespace {

constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

HWND make_top(Scope& s, int w, int h) {
    register_class("WinPaintTop", 0, record_proc, 0, reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1)));
    HWND t = CreateWindowExA(0, "WinPaintTop", "top", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, w, h, nullptr, nullptr,
                             nullptr, nullptr);
    s.tops.push_back(t);
    return t;
}

// Paints every update with a solid brush and remembers the rectangles.
struct Painter {
    HWND window;
    COLORREF colour;
    std::vector<RECT> painted;
};

}  // namespace

TEST(WindowPaint, ChildrenShowOverTheirParentWithBackgrounds) {
    Scope s;
    HWND top = make_top(s, 200, 100);
    register_class("WinPaintChild");
    HWND child = CreateWindowExA(0, "WinPaintChild", "child", WS_CHILD | WS_VISIBLE, 20, 10, 30, 40, top, nullptr,
                                 nullptr, nullptr);
    Painter p{child, RGB(255, 0, 0), {}};
    hooks().push_back([&](HWND w, UINT m, WPARAM, LPARAM, LRESULT*) {
        if (w != p.window || m != WM_PAINT) return false;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        HBRUSH b = CreateSolidBrush(p.colour);
        FillRect(dc, &ps.rcPaint, b);
        DeleteObject(b);
        p.painted.push_back(ps.rcPaint);
        EndPaint(w, &ps);
        return true;
    });
    pump();
    Picture pic = capture(top);
    EXPECT_EQ(pic.at(20, 10), kRed);
    EXPECT_EQ(pic.at(49, 49), kRed);
    EXPECT_EQ(pic.at(50, 49), kWhite);  // the parent's class brush
    EXPECT_EQ(pic.at(19, 10), kWhite);
    ASSERT_EQ(p.painted.size(), 1u);
    EXPECT_EQ(p.painted[0].right, 30);
    EXPECT_EQ(p.painted[0].bottom, 40);
    // A child partly outside its parent keeps only what can be seen.
    MoveWindow(child, 180, 80, 30, 40, TRUE);
    int w = 0, h = 0;
    QlGetBackingSize(child, &w, &h);
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 20);
    ShowWindow(child, SW_HIDE);
    QlGetBackingSize(child, &w, &h);
    EXPECT_EQ(w, 0);
}

TEST(WindowPaint, HugeCanvasKeepsABackingImageOfItsVisiblePartOnly) {
    Scope s;
    HWND top = make_top(s, 600, 400);
    register_class("WinPaintCanvas");
    // A canvas at 4000 %: 40,000 pixels wide, inside a 600-pixel window.
    HWND canvas = CreateWindowExA(0, "WinPaintCanvas", "canvas", WS_CHILD | WS_VISIBLE, -20000, -5000, 40000, 20000,
                                  top, nullptr, nullptr, nullptr);
    ASSERT_TRUE(canvas);
    std::vector<RECT> painted;
    hooks().push_back([&](HWND w, UINT m, WPARAM, LPARAM, LRESULT*) {
        if (w != canvas || m != WM_PAINT) return false;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        painted.push_back(ps.rcPaint);
        HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
        FillRect(dc, &ps.rcPaint, blue);
        DeleteObject(blue);
        // A mark at canvas point (20010, 5010): beyond 16 bits of x.
        RECT mark{20010, 5010, 20020, 5020};
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        FillRect(dc, &mark, red);
        DeleteObject(red);
        EndPaint(w, &ps);
        return true;
    });
    pump();
    int bw = 0, bh = 0;
    QlGetBackingSize(canvas, &bw, &bh);
    EXPECT_EQ(bw, 600);
    EXPECT_EQ(bh, 400);
    ASSERT_EQ(painted.size(), 1u);
    EXPECT_EQ(painted[0].left, 20000);
    EXPECT_EQ(painted[0].top, 5000);
    EXPECT_EQ(painted[0].right, 20600);
    EXPECT_EQ(painted[0].bottom, 5400);
    Picture pic = capture(top);
    EXPECT_EQ(pic.at(10, 10), kRed);
    EXPECT_EQ(pic.at(9, 10), kBlue);
    EXPECT_EQ(pic.at(599, 399), kBlue);

    // Scroll by moving the canvas 100 pixels right: what was seen stays,
    // only the uncovered strip is painted, the image keeps its size.
    painted.clear();
    MoveWindow(canvas, -19900, -5000, 40000, 20000, TRUE);
    QlGetBackingSize(canvas, &bw, &bh);
    EXPECT_EQ(bw, 600);
    EXPECT_EQ(bh, 400);
    pic = capture(top);
    EXPECT_EQ(pic.at(110, 10), kRed);  // kept without a repaint
    pump();
    ASSERT_EQ(painted.size(), 1u);
    EXPECT_EQ(painted[0].left, 19900);
    EXPECT_EQ(painted[0].right, 20000);
    EXPECT_EQ(painted[0].top, 5000);
    EXPECT_EQ(painted[0].bottom, 5400);
    pic = capture(top);
    EXPECT_EQ(pic.at(110, 10), kRed);
    EXPECT_EQ(pic.at(50, 10), kBlue);

    // Invalidating the whole canvas asks only for its visible part.
    painted.clear();
    InvalidateRect(canvas, nullptr, FALSE);
    pump();
    ASSERT_EQ(painted.size(), 1u);
    EXPECT_EQ(painted[0].right - painted[0].left, 600);
    EXPECT_EQ(painted[0].bottom - painted[0].top, 400);
}

TEST(WindowPaint, KeptDcDrawsOutsidePaintAndFollowsMoves) {
    Scope s;
    HWND top = make_top(s, 300, 200);
    register_class("WinPaintOwn", CS_OWNDC, record_proc, 0, reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1)));
    HWND view = CreateWindowExA(0, "WinPaintOwn", "view", WS_CHILD | WS_VISIBLE, 10, 10, 100, 100, top, nullptr,
                                nullptr, nullptr);
    pump();
    HDC dc = GetDC(view);
    ASSERT_TRUE(dc);
    EXPECT_EQ(GetDC(view), dc);  // CS_OWNDC: one DC for the window's life
    EXPECT_EQ(WindowFromDC(dc), view);
    RECT r{5, 5, 15, 15};
    InvertRect(dc, &r);
    Picture pic = capture(top);
    EXPECT_EQ(pic.at(15, 15), 0x000000u);  // white inverted
    EXPECT_EQ(pic.at(25, 25), kWhite);
    InvertRect(dc, &r);
    pic = capture(top);
    EXPECT_EQ(pic.at(15, 15), kWhite);  // twice restores
    // After the window moves, the same DC draws at the new place.
    MoveWindow(view, 50, 50, 100, 100, TRUE);
    pump();
    InvertRect(dc, &r);
    pic = capture(top);
    EXPECT_EQ(pic.at(55, 55), 0x000000u);
    EXPECT_EQ(pic.at(15, 15), kWhite);
    EXPECT_EQ(ReleaseDC(view, dc), 1);
    EXPECT_EQ(GetDC(view), dc);
    // A DC kept from a plain window (no CS_OWNDC) stays valid until released;
    // releasing it after its window died is refused.
    register_class("WinPaintPlain");
    HWND plain = CreateWindowExA(0, "WinPaintPlain", "plain", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, top, nullptr,
                                 nullptr, nullptr);
    HDC kept = GetDC(plain);
    ASSERT_TRUE(kept);
    HDC other = GetDC(plain);
    EXPECT_NE(kept, other);
    EXPECT_EQ(ReleaseDC(plain, other), 1);
    EXPECT_EQ(ReleaseDC(plain, other), 0);
    DestroyWindow(plain);
    EXPECT_EQ(ReleaseDC(plain, kept), 0);
}

TEST(WindowPaint, ScrollWindowMovesPixelsAndAsksForTheUncoveredStrip) {
    Scope s;
    HWND top = make_top(s, 100, 50);
    pump();
    HDC dc = GetDC(top);
    RECT left{0, 0, 10, 50};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, &left, red);
    DeleteObject(red);
    ReleaseDC(top, dc);
    RECT exposed{};
    EXPECT_EQ(ScrollWindowEx(top, 20, 0, nullptr, nullptr, nullptr, &exposed, SW_INVALIDATE), SIMPLEREGION);
    EXPECT_EQ(exposed.left, 0);
    EXPECT_EQ(exposed.right, 20);
    Picture pic = capture(top);
    EXPECT_EQ(pic.at(20, 5), kRed);
    EXPECT_EQ(pic.at(29, 5), kRed);
    EXPECT_NE(pic.at(30, 5), kRed);
    RECT u;
    ASSERT_TRUE(GetUpdateRect(top, &u, FALSE));
    EXPECT_EQ(u.left, 0);
    EXPECT_EQ(u.right, 20);
}

TEST(WindowPaint, StretchDIBitsOfAnEightBitImageAtFourHundredPercent) {
    Scope s;
    HWND top = make_top(s, 64, 64);
    pump();
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD colours[2];
    } info{};
    info.h.biSize = sizeof info.h;
    info.h.biWidth = 2;
    info.h.biHeight = 2;  // bottom-up
    info.h.biPlanes = 1;
    info.h.biBitCount = 8;
    info.h.biClrUsed = 2;
    info.colours[0] = RGBQUAD{0, 0, 255, 0};  // red
    info.colours[1] = RGBQUAD{255, 0, 0, 0};  // blue
    const uint8_t bits[8] = {1, 0, 0, 0,   // bottom row: blue, red
                             0, 1, 0, 0};  // top row: red, blue
    HDC dc = GetDC(top);
    StretchDIBits(dc, 0, 0, 8, 8, 0, 0, 2, 2, bits, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY);
    ReleaseDC(top, dc);
    Picture pic = capture(top);
    EXPECT_EQ(pic.at(0, 0), kRed);
    EXPECT_EQ(pic.at(3, 3), kRed);
    EXPECT_EQ(pic.at(4, 0), kBlue);
    EXPECT_EQ(pic.at(0, 4), kBlue);
    EXPECT_EQ(pic.at(7, 7), kRed);
}
