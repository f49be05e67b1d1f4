// Regions, paths, Béziers and clipping.
#include <gtest/gtest.h>

#include "gdi_test_util.h"

using gditest::Dib;

namespace {

// Returns the rectangles a region is made of, in the order GDI stores them: top to bottom, then
// left to right. The first GetRegionData call asks for the size and the second fills the buffer. r
// must be a valid region; an empty one gives an empty vector.
std::vector<RECT> rects_of(HRGN r) {
    DWORD n = GetRegionData(r, 0, nullptr);
    std::vector<char> buf(n);
    auto* data = reinterpret_cast<RGNDATA*>(buf.data());
    EXPECT_EQ(n, GetRegionData(r, n, data));
    std::vector<RECT> out(data->rdh.nCount);
    // The rectangles follow directly after the header in the buffer.
    std::memcpy(out.data(), buf.data() + sizeof(RGNDATAHEADER), out.size() * sizeof(RECT));
    return out;
}

// The rectangles of a region do not overlap, so adding up their areas counts each pixel once.
int area_of(HRGN r) {
    int a = 0;
    for (const RECT& q : rects_of(r)) a += (q.right - q.left) * (q.bottom - q.top);
    return a;
}

TEST(GdiRegion, CombineModes) {
    // What combining the two squares must give: the return code, the bounding box, the pixel
    // count, and one point inside and one outside the result.
    struct Case {
        int mode;
        int result;
        RECT box;
        int area;
        POINT in, out;
    };
    // The squares cover 0-3 and 2-5 in both directions, 16 pixels each, and share 4. Hence OR has
    // 16 + 16 - 4 = 28 pixels, XOR 28 - 4 = 24 and DIFF 16 - 4 = 12.
    const Case cases[] = {
        {RGN_AND, SIMPLEREGION, {2, 2, 4, 4}, 4, {3, 3}, {1, 1}},
        {RGN_OR, COMPLEXREGION, {0, 0, 6, 6}, 28, {5, 5}, {5, 0}},
        {RGN_XOR, COMPLEXREGION, {0, 0, 6, 6}, 24, {0, 0}, {3, 3}},
        {RGN_DIFF, COMPLEXREGION, {0, 0, 4, 4}, 12, {0, 0}, {2, 2}},
        {RGN_COPY, SIMPLEREGION, {0, 0, 4, 4}, 16, {3, 3}, {4, 4}},
    };
    for (const Case& c : cases) {
        // CombineRgn writes into an existing region, so d is created empty just to have a handle.
        HRGN a = CreateRectRgn(0, 0, 4, 4), b = CreateRectRgn(2, 2, 6, 6), d = CreateRectRgn(0, 0, 0, 0);
        EXPECT_EQ(c.result, CombineRgn(d, a, b, c.mode)) << c.mode;
        RECT box;
        GetRgnBox(d, &box);
        EXPECT_EQ(c.box.left, box.left) << c.mode;
        EXPECT_EQ(c.box.top, box.top) << c.mode;
        EXPECT_EQ(c.box.right, box.right) << c.mode;
        EXPECT_EQ(c.box.bottom, box.bottom) << c.mode;
        EXPECT_EQ(c.area, area_of(d)) << c.mode;
        EXPECT_TRUE(PtInRegion(d, c.in.x, c.in.y)) << c.mode;
        EXPECT_FALSE(PtInRegion(d, c.out.x, c.out.y)) << c.mode;
        // the destination may be one of the sources
        EXPECT_EQ(c.result, CombineRgn(a, a, b, c.mode)) << c.mode;
        // a has been overwritten with its own result and must equal d, which was computed while a
        // was still intact.
        EXPECT_TRUE(EqualRgn(a, d)) << c.mode;
        DeleteObject(a);
        DeleteObject(b);
        DeleteObject(d);
    }
    // The squares are disjoint, so AND leaves nothing. The call after it lacks the second source
    // that RGN_OR needs and must report ERROR.
    HRGN a = CreateRectRgn(0, 0, 2, 2), b = CreateRectRgn(5, 5, 7, 7);
    EXPECT_EQ(NULLREGION, CombineRgn(a, a, b, RGN_AND));
    EXPECT_EQ(ERROR, CombineRgn(a, a, nullptr, RGN_OR));
    DeleteObject(a);
    DeleteObject(b);
}

TEST(GdiRegion, ShapesOfRegions) {
    // A box 5 wide and 3 high gives one rectangle per row: columns 1-3, 0-4 and 1-3.
    HRGN e = CreateEllipticRgn(0, 0, 5, 3);
    std::vector<RECT> r = rects_of(e);
    // ASSERT stops the test here, before r[2] could be read from a shorter vector.
    ASSERT_EQ(3u, r.size());
    EXPECT_EQ(1, r[0].left);
    EXPECT_EQ(4, r[0].right);
    EXPECT_EQ(0, r[1].left);
    EXPECT_EQ(5, r[1].right);
    EXPECT_EQ(1, r[2].left);
    DeleteObject(e);

    // The 4 x 4 corner ellipses cut off the corner pixels, while pixels in the middle of the sides
    // still belong to the region.
    HRGN rr = CreateRoundRectRgn(0, 0, 10, 10, 4, 4);
    RECT box;
    GetRgnBox(rr, &box);
    EXPECT_EQ(10, box.right);
    EXPECT_EQ(10, box.bottom);
    EXPECT_FALSE(PtInRegion(rr, 0, 0));
    EXPECT_FALSE(PtInRegion(rr, 9, 9));
    EXPECT_TRUE(PtInRegion(rr, 5, 0));
    EXPECT_TRUE(PtInRegion(rr, 0, 5));
    EXPECT_TRUE(PtInRegion(rr, 9, 5));
    DeleteObject(rr);

    // A five-pointed star: its centre is outside with ALTERNATE, inside with WINDING.
    POINT star[] = {{10, 0}, {16, 19}, {0, 7}, {20, 7}, {4, 19}};
    // The outline winds around the centre twice in the same direction. Two is even, so ALTERNATE
    // leaves the centre out; it is not zero, so WINDING keeps it. The tip at (10, 3) is enclosed
    // once and is inside with either mode.
    HRGN alt = CreatePolygonRgn(star, 5, ALTERNATE), wind = CreatePolygonRgn(star, 5, WINDING);
    EXPECT_FALSE(PtInRegion(alt, 10, 10));
    EXPECT_TRUE(PtInRegion(wind, 10, 10));
    EXPECT_TRUE(PtInRegion(alt, 10, 3));
    DeleteObject(alt);
    DeleteObject(wind);

    // Covers 1-2 in both directions; after the offset, columns 11-12 and rows 0-1. The probe
    // rectangle meets it in the single pixel (12, 1), which is enough for RectInRegion.
    HRGN o = CreateRectRgn(1, 1, 3, 3);
    EXPECT_EQ(SIMPLEREGION, OffsetRgn(o, 10, -1));
    EXPECT_TRUE(PtInRegion(o, 11, 0));
    EXPECT_FALSE(PtInRegion(o, 13, 2));
    RECT probe{12, 1, 20, 20}, away{0, 0, 5, 5};
    EXPECT_TRUE(RectInRegion(o, &probe));
    EXPECT_FALSE(RectInRegion(o, &away));
    // Empties the region in place, so the handle stays valid and still has to be deleted.
    SetRectRgn(o, 0, 0, 0, 0);
    EXPECT_EQ(NULLREGION, GetRgnBox(o, &box));
    DeleteObject(o);
}

// A Bézier given to a path comes back as flattened points from its start
// to its end, every point within the control polygon's box.
TEST(GdiRegion, PathOfABezierFlattens) {
    HDC dc = CreateCompatibleDC(nullptr);
    POINT c[] = {{10, 10}, {40, -20}, {80, 60}, {100, 10}};
    // No path has been recorded yet, which GetPath reports as -1.
    EXPECT_EQ(-1, GetPath(dc, nullptr, nullptr, 0));
    ASSERT_TRUE(BeginPath(dc));
    ASSERT_TRUE(PolyBezier(dc, c, 4));
    ASSERT_TRUE(EndPath(dc));
    // A null buffer with size 0 only asks for the count. The curve is still stored as its start
    // and three control points.
    EXPECT_EQ(4, GetPath(dc, nullptr, nullptr, 0));
    // Replaces the curve in the DC's path by line segments, so the points must be counted again.
    ASSERT_TRUE(FlattenPath(dc));
    int n = GetPath(dc, nullptr, nullptr, 0);
    ASSERT_GT(n, 8);
    std::vector<POINT> pts((size_t)n);
    std::vector<BYTE> types((size_t)n);
    ASSERT_EQ(n, GetPath(dc, pts.data(), types.data(), n));
    // A buffer one point too small is refused rather than filled in part.
    EXPECT_EQ(-1, GetPath(dc, pts.data(), types.data(), n - 1));
    EXPECT_EQ(PT_MOVETO, types[0]);
    EXPECT_EQ(10, pts[0].x);
    EXPECT_EQ(10, pts[0].y);
    EXPECT_EQ(100, pts[n - 1].x);
    EXPECT_EQ(10, pts[n - 1].y);
    for (int i = 1; i < n; ++i) {
        EXPECT_EQ(PT_LINETO, types[i]);
        EXPECT_GE(pts[i].x, pts[i - 1].x);  // this curve runs left to right
        EXPECT_TRUE(pts[i].y >= -20 && pts[i].y <= 60);
        // Two equal points in a row would make a segment of no length.
        EXPECT_FALSE(pts[i].x == pts[i - 1].x && pts[i].y == pts[i - 1].y);
    }
    // At t = 1/2 the curve passes (58.75, 17.5).
    bool near_middle = false;
    // The weights at t = 1/2 are 1, 3, 3, 1 over 8: x = (10 + 120 + 240 + 100) / 8 and y = (10 -
    // 60 + 180 + 10) / 8. One pixel of tolerance allows for rounding.
    for (const POINT& p : pts)
        if (std::abs(p.x - 59) <= 1 && std::abs(p.y - 18) <= 1) near_middle = true;
    EXPECT_TRUE(near_middle);
    DeleteDC(dc);
}

// A closed curve's region, as speech bubbles make them: Béziers through the
// points and back to the first, turned into a region.
TEST(GdiRegion, PathToRegionOfAClosedCurve) {
    HDC dc = CreateCompatibleDC(nullptr);
    // A start point and three points for each of two curves. The last point repeats the first,
    // which closes the outline.
    POINT c[] = {{0, 20}, {0, 0}, {40, 0}, {40, 20}, {40, 40}, {0, 40}, {0, 20}};
    BeginPath(dc);
    PolyBezier(dc, c, 7);
    EndPath(dc);
    HRGN r = PathToRegion(dc);
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(-1, GetPath(dc, nullptr, nullptr, 0));  // the path is used up
    EXPECT_TRUE(PtInRegion(r, 20, 20));
    EXPECT_FALSE(PtInRegion(r, 1, 1));
    EXPECT_FALSE(PtInRegion(r, 39, 39));
    RECT box;
    GetRgnBox(r, &box);
    EXPECT_EQ(0, box.left);
    // The upper curve peaks at t = 1/2 with y = (20 + 0 + 0 + 20) / 8 = 5, give or take a pixel of
    // rounding.
    EXPECT_GE(box.top, 4);
    EXPECT_LE(box.top, 6);
    EXPECT_EQ(40, box.right);
    DeleteObject(r);
    // Lines in a path make the same pixels as a polygon region.
    BeginPath(dc);
    MoveToEx(dc, 2, 1, nullptr);
    LineTo(dc, 17, 5);
    LineTo(dc, 4, 12);
    // Adds the edge from (4, 12) back to (2, 1).
    CloseFigure(dc);
    EndPath(dc);
    HRGN from_path = PathToRegion(dc);
    POINT tri[] = {{2, 1}, {17, 5}, {4, 12}};
    // ALTERNATE is also the default fill mode of the DC that converted the path, so both regions
    // follow the same rule.
    HRGN poly = CreatePolygonRgn(tri, 3, ALTERNATE);
    EXPECT_TRUE(EqualRgn(from_path, poly));
    DeleteObject(from_path);
    DeleteObject(poly);
    EXPECT_EQ(nullptr, PathToRegion(dc));
    DeleteDC(dc);
}

TEST(GdiRegion, ClipRegionLimitsDrawing) {
    Dib d(12, 12);
    HRGN e = CreateEllipticRgn(1, 2, 11, 9);
    EXPECT_EQ(COMPLEXREGION, SelectClipRgn(d.dc, e));
    RECT all{0, 0, 12, 12};
    FillRect(d.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // The region doubles as the expected mask: white inside it, the initial index 0 outside.
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) EXPECT_EQ(PtInRegion(e, x, y) ? 4u : 0u, d.at(x, y)) << x << "," << y;
    RECT box;
    EXPECT_EQ(COMPLEXREGION, GetClipBox(d.dc, &box));
    EXPECT_EQ(1, box.left);
    EXPECT_EQ(2, box.top);
    EXPECT_EQ(11, box.right);
    EXPECT_EQ(9, box.bottom);
    // the DC keeps its own copy
    OffsetRgn(e, 100, 100);
    // e has just been moved away, yet the clip region must still be where it was when selected.
    EXPECT_TRUE(PtVisible(d.dc, 5, 5));
    // GetClipRgn copies into an existing region. It returns 1 when a clip region is set and 0 when
    // there is none.
    HRGN got = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(1, GetClipRgn(d.dc, got));
    EXPECT_TRUE(PtInRegion(got, 5, 5));
    // A null region removes the clipping, which leaves the bitmap's own rectangle as the limit; x
    // = 12 is just past it.
    EXPECT_EQ(SIMPLEREGION, SelectClipRgn(d.dc, nullptr));
    EXPECT_EQ(0, GetClipRgn(d.dc, got));
    EXPECT_TRUE(PtVisible(d.dc, 0, 0));
    EXPECT_FALSE(PtVisible(d.dc, 12, 0));
    DeleteObject(got);
    DeleteObject(e);
}

// The clip region is in device coordinates; a moved viewport leaves it put.
TEST(GdiRegion, ClipIsInDeviceCoordinates) {
    Dib d(8, 4);
    HRGN r = CreateRectRgn(0, 0, 4, 4);
    SelectClipRgn(d.dc, r);
    DeleteObject(r);
    SetViewportOrgEx(d.dc, 2, 0, nullptr);
    // With the viewport origin at 2, logical x from -2 to 6 is device x from 0 to 8. The rectangle
    // covers the whole canvas, and only the clip region stops it at column 4.
    RECT all{-2, 0, 6, 4};
    FillRect(d.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    for (int x = 0; x < 8; ++x) EXPECT_EQ(x < 4 ? 4u : 0u, d.at(x, 1)) << x;
    RECT box;
    GetClipBox(d.dc, &box);
    // Device columns 0 to 4 are reported in logical units, 2 lower.
    EXPECT_EQ(-2, box.left);  // logical
    EXPECT_EQ(2, box.right);
    POINT p{1, 1};
    LPtoDP(d.dc, &p, 1);
    EXPECT_EQ(3, p.x);
}

}  // namespace
