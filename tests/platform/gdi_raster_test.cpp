// Raster rules of the primitives on an 8-bit DIB section: end points, right
// and bottom edges, pen widths, clipping, mix modes and colour mapping.
#include <gtest/gtest.h>

#include <functional>

#include "gdi_test_util.h"

using gditest::Dib;
using gditest::joined;

namespace {

// One drawing and the pixels it must leave. The strings in expected are canvas rows from the top
// down, in the letters Dib::picture() produces, and name is printed when the comparison fails.
struct PictureCase {
    const char* name;
    std::function<void(HDC)> draw;
    std::vector<std::string> expected;
};

// Each case starts on a black 10 x 8 canvas with a red one-pixel pen and a
// green brush selected, R2_COPYPEN, opaque white background.
TEST(GdiRaster, PrimitivesMatchPixelSets) {
    // Runs f with a temporary pen selected. The old pen goes back before DeleteObject because a
    // pen must not be deleted while a DC still holds it. It takes f by reference, which is fine
    // since f is called before with_pen returns.
    auto with_pen = [](HDC dc, int style, int width, const std::function<void()>& f) {
        HPEN pen = CreatePen(style, width, RGB(255, 0, 0));
        HGDIOBJ old = SelectObject(dc, pen);
        f();
        SelectObject(dc, old);
        DeleteObject(pen);
    };
    // Coordinates follow the GDI rule that right and bottom are excluded: Rectangle(1, 1, 6, 5)
    // covers columns 1-5 and rows 1-4. The lambdas using with_pen capture it by reference, so the
    // table must not outlive this test body.
    const PictureCase cases[] = {
        {"line end point excluded",
         [](HDC dc) { MoveToEx(dc, 1, 1, nullptr); LineTo(dc, 5, 1); },
         {"..........", ".####.....", "..........", "..........", "..........", "..........", "..........", ".........."}},
        {"reversed line",
         [](HDC dc) { MoveToEx(dc, 5, 2, nullptr); LineTo(dc, 1, 2); },
         {"..........", "..........", "..####....", "..........", "..........", "..........", "..........", ".........."}},
        {"vertical line",
         [](HDC dc) { MoveToEx(dc, 2, 1, nullptr); LineTo(dc, 2, 5); },
         {"..........", "..#.......", "..#.......", "..#.......", "..#.......", "..........", "..........", ".........."}},
        {"shallow line rounds to nearest row",
         [](HDC dc) { MoveToEx(dc, 0, 0, nullptr); LineTo(dc, 3, 1); },
         {"##........", "..#.......", "..........", "..........", "..........", "..........", "..........", ".........."}},
        {"diagonal line",
         [](HDC dc) { MoveToEx(dc, 1, 1, nullptr); LineTo(dc, 4, 4); },
         {"..........", ".#........", "..#.......", "...#......", "..........", "..........", "..........", ".........."}},
        {"pen of width 3 covers both ends",
         [&](HDC dc) { with_pen(dc, PS_SOLID, 3, [&] { MoveToEx(dc, 2, 3, nullptr); LineTo(dc, 6, 3); }); },
         {"..........", "..........", ".#######..", ".#######..", ".#######..", "..........", "..........", ".........."}},
        {"polyline joins drawn once",
         [](HDC dc) { POINT p[] = {{1, 1}, {4, 1}, {4, 4}}; Polyline(dc, p, 3); },
         {"..........", ".####.....", "....#.....", "....#.....", "..........", "..........", "..........", ".........."}},
        {"rectangle: pen on the edges, brush inside, right and bottom excluded",
         [](HDC dc) { Rectangle(dc, 1, 1, 6, 5); },
         {"..........", ".#####....", ".#ooo#....", ".#ooo#....", ".#####....", "..........", "..........", ".........."}},
        {"rectangle without pen is one smaller",
         [](HDC dc) { SelectObject(dc, GetStockObject(NULL_PEN)); Rectangle(dc, 1, 1, 6, 5); },
         {"..........", ".oooo.....", ".oooo.....", ".oooo.....", "..........", "..........", "..........", ".........."}},
        {"rectangle without brush",
         [](HDC dc) { SelectObject(dc, GetStockObject(NULL_BRUSH)); Rectangle(dc, 1, 1, 6, 5); },
         {"..........", ".#####....", ".#...#....", ".#...#....", ".#####....", "..........", "..........", ".........."}},
        {"rectangle with a pen of width 2 centred on the edges",
         [&](HDC dc) { with_pen(dc, PS_SOLID, 2, [&] { Rectangle(dc, 2, 2, 8, 7); }); },
         {"..........", ".#######..", ".#######..", ".##ooo##..", ".##ooo##..", ".#######..", ".#######..", ".........."}},
        {"inside-frame pen stays in the box",
         [&](HDC dc) { with_pen(dc, PS_INSIDEFRAME, 2, [&] { Rectangle(dc, 1, 1, 7, 7); }); },
         {"..........", ".######...", ".######...", ".##oo##...", ".##oo##...", ".######...", ".######...", ".........."}},
        {"ellipse",
         [](HDC dc) { Ellipse(dc, 1, 1, 6, 4); },
         {"..........", "..###.....", ".#ooo#....", "..###.....", "..........", "..........", "..........", ".........."}},
        {"ellipse without pen is one smaller",
         [](HDC dc) { SelectObject(dc, GetStockObject(NULL_PEN)); Ellipse(dc, 1, 1, 7, 5); },
         {"..........", "..ooo.....", ".ooooo....", "..ooo.....", "..........", "..........", "..........", ".........."}},
        {"polygon without pen: left and top edges in, right and bottom out",
         [](HDC dc) {
             // The stock pen is left selected on purpose; RestoreDC in the loop below brings the
             // red pen back.
             SelectObject(dc, GetStockObject(NULL_PEN));
             // The slanted edge satisfies x + y = 7, and pixels on it are left out: row 1 fills
             // columns 1-5, row 2 columns 1-4, down to row 5 with column 1 alone.
             POINT p[] = {{1, 1}, {6, 1}, {1, 6}};
             Polygon(dc, p, 3);
         },
         {"..........", ".ooooo....", ".oooo.....", ".ooo......", ".oo.......", ".o........", "..........", ".........."}},
        {"polygon with pen",
         [](HDC dc) { POINT p[] = {{1, 1}, {7, 1}, {1, 7}}; Polygon(dc, p, 3); },
         {"..........", ".#######..", ".#oooo#...", ".#ooo#....", ".#oo#.....", ".#o#......", ".##.......", ".#........"}},
        {"straight Bezier",
         [](HDC dc) { POINT p[] = {{1, 1}, {3, 1}, {5, 1}, {7, 1}}; PolyBezier(dc, p, 4); },
         {"..........", ".######...", "..........", "..........", "..........", "..........", "..........", ".........."}},
        {"FillRect excludes right and bottom",
         [](HDC dc) {
             // Covers columns 2-4 and rows 2-3. FillRect uses the brush it is given, so the result
             // is blue although the green brush is selected.
             RECT r{2, 2, 5, 4};
             HBRUSH b = CreateSolidBrush(RGB(0, 0, 255));
             FillRect(dc, &r, b);
             DeleteObject(b);
         },
         {"..........", "..........", "..bbb.....", "..bbb.....", "..........", "..........", "..........", ".........."}},
        {"FrameRect",
         [](HDC dc) {
             // The border is one pixel thick just inside the rectangle: columns 1-4 and rows 1-3,
             // with columns 2-3 of row 2 left black.
             RECT r{1, 1, 5, 4};
             HBRUSH b = CreateSolidBrush(RGB(0, 0, 255));
             FrameRect(dc, &r, b);
             DeleteObject(b);
         },
         {"..........", ".bbbb.....", ".b..b.....", ".bbbb.....", "..........", "..........", "..........", ".........."}},
        {"PatBlt with the brush",
         [](HDC dc) { PatBlt(dc, 1, 1, 3, 2, PATCOPY); },
         {"..........", ".ooo......", ".ooo......", "..........", "..........", "..........", "..........", ".........."}},
        {"SetPixel",
         [](HDC dc) { SetPixel(dc, 3, 3, RGB(0, 0, 255)); },
         {"..........", "..........", "..........", "...b......", "..........", "..........", "..........", ".........."}},
        {"clip rectangle",
         [](HDC dc) { IntersectClipRect(dc, 0, 0, 4, 4); Rectangle(dc, 1, 1, 7, 7); },
         {"..........", ".###......", ".#oo......", ".#oo......", "..........", "..........", "..........", ".........."}},
        {"excluded clip rectangle",
         [](HDC dc) { ExcludeClipRect(dc, 2, 0, 4, 8); MoveToEx(dc, 0, 1, nullptr); LineTo(dc, 6, 1); },
         {"..........", "##..##....", "..........", "..........", "..........", "..........", "..........", ".........."}},
        {"viewport origin moves the drawing",
         [](HDC dc) { SetViewportOrgEx(dc, 2, 1, nullptr); MoveToEx(dc, 0, 0, nullptr); LineTo(dc, 3, 0); },
         {"..........", "..###.....", "..........", "..........", "..........", "..........", "..........", ".........."}},
        {"dotted pen, transparent background",
         [&](HDC dc) {
             // With a transparent background the gaps of the dotted pen keep the canvas colour.
             // Dots and gaps are three pixels long here, so columns 0-2 and 6-8 are red; the
             // opaque case after this one gets white in the same gaps.
             SetBkMode(dc, TRANSPARENT);
             with_pen(dc, PS_DOT, 1, [&] { MoveToEx(dc, 0, 0, nullptr); LineTo(dc, 10, 0); });
         },
         {"###...###.", "..........", "..........", "..........", "..........", "..........", "..........", ".........."}},
        {"dotted pen, opaque background",
         [&](HDC dc) { with_pen(dc, PS_DOT, 1, [&] { MoveToEx(dc, 0, 0, nullptr); LineTo(dc, 10, 0); }); },
         {"###www###w", "..........", "..........", "..........", "..........", "..........", "..........", ".........."}},
        {"path filled as a polygon",
         [](HDC dc) {
             // Between BeginPath and EndPath the rectangle is recorded instead of drawn. FillPath
             // then fills it with the selected brush and no outline, so it covers columns 1-4 and
             // rows 1-3, one less each way than a direct Rectangle with the pen.
             BeginPath(dc);
             Rectangle(dc, 1, 1, 6, 5);
             EndPath(dc);
             FillPath(dc);
         },
         {"..........", ".oooo.....", ".oooo.....", ".oooo.....", "..........", "..........", "..........", ".........."}},
        {"elliptic region filled",
         [](HDC dc) {
             // The same box as the plain ellipse case above, and it must give the same pixel set:
             // columns 2-4, then 1-5, then 2-4.
             HRGN r = CreateEllipticRgn(1, 1, 6, 4);
             HBRUSH b = CreateSolidBrush(RGB(0, 255, 0));
             FillRgn(dc, r, b);
             DeleteObject(b);
             DeleteObject(r);
         },
         {"..........", "..ooo.....", ".ooooo....", "..ooo.....", "..........", "..........", "..........", ".........."}},
        {"region frame two columns wide, one row high",
         [](HDC dc) {
             HRGN r = CreateRectRgn(1, 1, 8, 7);
             HBRUSH b = CreateSolidBrush(RGB(0, 0, 255));
             // The 2 is the thickness of the vertical sides and the 1 that of the horizontal ones.
             // The region spans columns 1-7 and rows 1-6, so columns 1-2 and 6-7 are blue in all
             // its rows, and rows 1 and 6 are blue throughout.
             FrameRgn(dc, r, b, 2, 1);
             DeleteObject(b);
             DeleteObject(r);
         },
         {"..........", ".bbbbbbb..", ".bb...bb..", ".bb...bb..", ".bb...bb..", ".bb...bb..", ".bbbbbbb..", ".........."}},
    };
    for (const PictureCase& c : cases) {
        // A new canvas for each case keeps one drawing from showing up in the next. Nothing fills
        // it first: the pictures rely on a new section starting out as index 0.
        Dib d(10, 8);
        HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
        HBRUSH brush = CreateSolidBrush(RGB(0, 255, 0));
        HGDIOBJ op = SelectObject(d.dc, pen);
        HGDIOBJ ob = SelectObject(d.dc, brush);
        // Saved after the pen and brush are selected, so that RestoreDC undoes whatever a case
        // changes in the DC: stock objects, clip region, viewport origin or background mode. The
        // cases therefore need not clean up after themselves.
        int saved = SaveDC(d.dc);
        c.draw(d.dc);
        RestoreDC(d.dc, saved);
        // Comparing one joined string instead of two vectors makes a failure print as two readable
        // pictures.
        EXPECT_EQ(joined(c.expected), joined(d.picture())) << c.name;
        // The DC's original objects go back first, since the pen and brush may be deleted only
        // once they are no longer selected.
        SelectObject(d.dc, op);
        SelectObject(d.dc, ob);
        DeleteObject(pen);
        DeleteObject(brush);
    }
}

// The selection outline of the view: at 400 % a selection from (2, 3) to
// (5, 7) is Rectangle(10, 14, 23, 31) with a 4-pixel pen, which must lie on
// the inside of the selected pixels' screen squares (x 8-23, y 12-31).
TEST(GdiRaster, WidePenRectangleRunsInsideTheSelection) {
    Dib d(40, 40);
    HPEN pen = CreatePen(PS_SOLID, 4, RGB(0, 0, 0));
    SelectObject(d.dc, pen);
    // Without a brush the interior keeps index 4, which is what lets the loop check the hole.
    SelectObject(d.dc, GetStockObject(NULL_BRUSH));
    d.fill8(4);
    // The pen's path runs along columns 10 and 22 and rows 14 and 30. A 4-pixel pen reaches two
    // pixels before the path and one after it, so the sides cover columns 8-11 and 20-23, and the
    // top and bottom cover rows 12-15 and 28-31.
    Rectangle(d.dc, 10, 14, 23, 31);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            bool in_box = x >= 8 && x <= 23 && y >= 12 && y <= 31;
            // What remains between the four sides: columns 12-19 and rows 16-27.
            bool in_hole = x >= 12 && x <= 19 && y >= 16 && y <= 27;
            EXPECT_EQ(in_box && !in_hole ? 0u : 4u, d.at(x, y)) << x << "," << y;
        }
    // Selecting a stock pen releases the test's own pen so that it can be deleted; stock objects
    // themselves need no deletion.
    SelectObject(d.dc, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
}

// R2_NOT drawn twice gives the image back; drawn once, every pixel of the
// figure is inverted exactly once (brush and pen do not overlap).
TEST(GdiRaster, NotMixDrawnTwiceRestores) {
    // A figure drawn twice by the same function under R2_NOT. InvertRect, PatBlt with DSTINVERT
    // and InvertRgn invert by themselves and share the same checks.
    struct Case {
        const char* name;
        std::function<void(HDC)> draw;
    };
    const Case cases[] = {
        {"line", [](HDC dc) { MoveToEx(dc, 1, 2, nullptr); LineTo(dc, 17, 9); }},
        {"wide line", [](HDC dc) {
             // The colour 0 has no effect, because R2_NOT computes the result from the destination
             // pixel alone. Only the width matters here.
             HPEN p = CreatePen(PS_SOLID, 5, 0);
             HGDIOBJ o = SelectObject(dc, p);
             MoveToEx(dc, 3, 3, nullptr);
             LineTo(dc, 15, 12);
             SelectObject(dc, o);
             DeleteObject(p);
         }},
        {"crossing polyline", [](HDC dc) { POINT p[] = {{1, 1}, {15, 12}, {15, 1}, {1, 12}}; Polyline(dc, p, 4); }},
        {"rectangle", [](HDC dc) { Rectangle(dc, 2, 2, 15, 11); }},
        {"ellipse", [](HDC dc) { Ellipse(dc, 1, 1, 18, 13); }},
        {"round rectangle", [](HDC dc) { RoundRect(dc, 1, 1, 18, 13, 6, 6); }},
        {"polygon", [](HDC dc) { POINT p[] = {{2, 1}, {17, 5}, {4, 12}}; Polygon(dc, p, 3); }},
        {"Bezier", [](HDC dc) { POINT p[] = {{1, 12}, {4, 0}, {12, 0}, {18, 12}}; PolyBezier(dc, p, 4); }},
        {"InvertRect", [](HDC dc) { RECT r{3, 3, 9, 9}; InvertRect(dc, &r); }},
        {"PatBlt DSTINVERT", [](HDC dc) { PatBlt(dc, 2, 1, 7, 5, DSTINVERT); }},
        {"InvertRgn", [](HDC dc) {
             HRGN r = CreateEllipticRgn(2, 2, 14, 12);
             InvertRgn(dc, r);
             DeleteObject(r);
         }},
    };
    for (const Case& c : cases) {
        Dib d(20, 14);
        // Neighbouring pixels get different values, so a pixel restored from the wrong place would
        // show. The cast wraps large sums: (19, 13) gives 307, stored as 51.
        for (int y = 0; y < 14; ++y)
            for (int x = 0; x < 20; ++x) d.set8(x, y, (uint8_t)(x * 7 + y * 13 + 5));
        std::vector<uint8_t> before = d.snapshot();
        SetROP2(d.dc, R2_NOT);
        c.draw(d.dc);
        // changed catches a figure that draws nothing, which would otherwise pass both other
        // checks. not_inverted counts pixels that differ from the original without being its
        // complement.
        int changed = 0, not_inverted = 0;
        for (int y = 0; y < 14; ++y)
            for (int x = 0; x < 20; ++x) {
                uint8_t orig = (uint8_t)(x * 7 + y * 13 + 5);
                if (d.at(x, y) != orig) {
                    ++changed;
                    // The cast is needed because ~ works on int: ~5 is -6, and only as a byte does
                    // it become the 250 found in the bitmap.
                    if (d.at(x, y) != (uint8_t)~orig) ++not_inverted;
                }
            }
        EXPECT_GT(changed, 0) << c.name;
        EXPECT_EQ(0, not_inverted) << c.name;
        // R2_NOT is still set, so the same drawing must undo itself. The snapshots compare the
        // whole pixel buffer, including pixels outside the figure.
        c.draw(d.dc);
        EXPECT_EQ(before, d.snapshot()) << c.name;
    }
}

// Once inverted, the pixels of Rectangle and Ellipse are exactly their box
// (right and bottom excluded) and the elliptic region of the same box.
TEST(GdiRaster, NotMixCoversTheFigureOnce) {
    // On a canvas of zeros, one inversion gives 255 and a second gives 0 again. A pixel touched by
    // both pen and brush would thus look undrawn and fail the comparison.
    Dib d(24, 16);
    SetROP2(d.dc, R2_NOT);
    Ellipse(d.dc, 2, 1, 21, 14);
    // The region serves as the expected mask, so outline and filling together must match it pixel
    // for pixel.
    HRGN r = CreateEllipticRgn(2, 1, 21, 14);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) EXPECT_EQ(PtInRegion(r, x, y) ? 255u : 0u, d.at(x, y)) << x << "," << y;
    DeleteObject(r);
    // Back to zeros, so that the rectangle is measured without the ellipse under it; the mix mode
    // stays R2_NOT.
    d.fill8(0);
    // Columns 3-10 and rows 2-8.
    Rectangle(d.dc, 3, 2, 11, 9);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x)
            EXPECT_EQ(x >= 3 && x < 11 && y >= 2 && y < 9 ? 255u : 0u, d.at(x, y)) << x << "," << y;
}

// The XOR pen flips exactly the pen's bits, twice restores.
TEST(GdiRaster, XorPenUsesTheIndex) {
    Dib d(4, 1);
    d.fill8(0x0F);
    SetROP2(d.dc, R2_XORPEN);
    // PALETTEINDEX names the table entry directly, so the pen's value is 0x33 without a colour
    // search. XOR with the background gives 0x0F ^ 0x33 = 0x3C.
    HPEN p = CreatePen(PS_SOLID, 1, PALETTEINDEX(0x33));
    SelectObject(d.dc, p);
    MoveToEx(d.dc, 0, 0, nullptr);
    // The end point is excluded, so going to x = 4 is what makes pixel 3 part of the line.
    LineTo(d.dc, 4, 0);
    EXPECT_EQ(0x3Cu, d.at(0, 0));
    EXPECT_EQ(0x3Cu, d.at(3, 0));
    SelectObject(d.dc, GetStockObject(BLACK_PEN));
    DeleteObject(p);
}

// A colour is written as the first nearest entry of the section's table;
// PALETTEINDEX(i) is i itself.
TEST(GdiRaster, ColoursMapToTheFirstNearestEntry) {
    // RGBQUAD stores blue, green, red in that order, so the third number is the red part. All of
    // these black entries are replaced below.
    std::vector<RGBQUAD> t(256, RGBQUAD{0, 0, 0, 0});
    t[0] = RGBQUAD{0, 0, 200, 0};    // (200, 0, 0)
    t[1] = RGBQUAD{0, 0, 10, 0};     // (10, 0, 0)
    t[2] = RGBQUAD{0, 0, 30, 0};     // (30, 0, 0)
    t[3] = RGBQUAD{50, 50, 50, 0};
    t[4] = RGBQUAD{50, 50, 50, 0};   // same colour as 3
    for (int i = 5; i < 256; ++i) t[i] = RGBQUAD{0, 0, 200, 0};
    // Must come after the loop, which would otherwise overwrite entry 9.
    t[9] = RGBQUAD{255, 255, 255, 0};
    struct Case {
        COLORREF colour;
        uint32_t index;
    };
    // RGB(20, 0, 0) is 10 away from both entry 1 and entry 2. Entry 200 has the same colour as
    // entry 0, and entry 4 the same as entry 3, so the two PALETTEINDEX cases show that an
    // explicit index is not replaced by the first match.
    const Case cases[] = {
        {RGB(20, 0, 0), 1},         // tie between 1 and 2: the lower
        {RGB(50, 50, 50), 3},       // duplicates: the first
        {RGB(200, 0, 0), 0},        // exact, first of many
        {RGB(250, 250, 240), 9},    // nearest
        {PALETTERGB(255, 255, 255), 9},
        {PALETTEINDEX(200), 200},
        {PALETTEINDEX(4), 4},
    };
    for (const Case& c : cases) {
        // One pixel for each way of writing a colour: SetPixel in column 0, a solid brush in
        // column 1 and a pen in column 2. All three must choose the same index.
        Dib d(3, 1, 8, t);
        // 77 is not an expected index in the table of cases, so a pixel that was not written is
        // noticed.
        d.fill8(77);
        SetPixel(d.dc, 0, 0, c.colour);
        EXPECT_EQ(c.index, d.at(0, 0)) << std::hex << c.colour;
        HBRUSH b = CreateSolidBrush(c.colour);
        RECT r{1, 0, 2, 1};
        FillRect(d.dc, &r, b);
        DeleteObject(b);
        EXPECT_EQ(c.index, d.at(1, 0)) << std::hex << c.colour;
        HPEN p = CreatePen(PS_SOLID, 1, c.colour);
        SelectObject(d.dc, p);
        // A line from x = 2 to x = 3 draws column 2 alone, as the end point is left out.
        MoveToEx(d.dc, 2, 0, nullptr);
        LineTo(d.dc, 3, 0);
        SelectObject(d.dc, GetStockObject(BLACK_PEN));
        DeleteObject(p);
        EXPECT_EQ(c.index, d.at(2, 0)) << std::hex << c.colour;
    }
}

// Valid positions on this canvas are x 0-3 and y 0-2. The test reads the last valid corner, then
// steps just over each of the four sides with either GetPixel or SetPixel, and expects CLR_INVALID
// there.
TEST(GdiRaster, PixelsOutsideAreRefused) {
    Dib d(4, 3);
    d.fill8(2);
    EXPECT_EQ(RGB(0, 255, 0), GetPixel(d.dc, 3, 2));
    EXPECT_EQ(CLR_INVALID, GetPixel(d.dc, 4, 0));
    EXPECT_EQ(CLR_INVALID, GetPixel(d.dc, 0, -1));
    EXPECT_EQ(CLR_INVALID, SetPixel(d.dc, -1, 0, RGB(255, 0, 0)));
    EXPECT_EQ(CLR_INVALID, SetPixel(d.dc, 0, 3, RGB(255, 0, 0)));
    // (250, 5, 5) is not in the table; the nearest entry is index 1, pure red, and that is the
    // colour returned.
    EXPECT_EQ(RGB(255, 0, 0), SetPixel(d.dc, 0, 0, RGB(250, 5, 5)));  // the colour actually set
}

// Figures far outside the canvas, or huge, draw only what lies inside.
TEST(GdiRaster, DrawingClipsToTheBitmap) {
    // The drawings build on one another, so their order matters. The DC's default black pen and
    // white brush are in use until the wide pen is selected.
    Dib d(8, 8);
    Rectangle(d.dc, -100, -100, 4, 4);
    // With a radius of 3000 around the origin, the whole canvas lies inside the ellipse and turns
    // white, covering the rectangle drawn before.
    Ellipse(d.dc, -3000, -3000, 3000, 3000);
    MoveToEx(d.dc, -50000, 3, nullptr);
    LineTo(d.dc, 50000, 3);
    EXPECT_EQ(0u, d.at(5, 3));  // the line, black
    EXPECT_EQ(4u, d.at(5, 5));  // inside the ellipse, white
    HPEN wide = CreatePen(PS_SOLID, 9, RGB(255, 0, 0));
    SelectObject(d.dc, wide);
    // The ends are 2^27 apart, so their squared distance is about 2^54, far beyond 32 bits. The
    // line passes y = 4 at x = 0 and hardly rises across the canvas, so pixel (4, 4) must be red.
    MoveToEx(d.dc, -(1 << 26), 2, nullptr);
    LineTo(d.dc, 1 << 26, 6);
    EXPECT_EQ(1u, d.at(4, 4));
    SelectObject(d.dc, GetStockObject(BLACK_PEN));
    DeleteObject(wide);
    // At y = 0 the triangle reaches 50000 to either side, so the canvas is all interior. The white
    // filling must replace the red line, and the outline stays out of sight.
    POINT p[] = {{-100000, -100000}, {100000, -100000}, {0, 100000}};
    Polygon(d.dc, p, 3);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(4u, d.at(x, y));
}

// A hatched brush writes its lines in the brush colour and, with an opaque
// background, the rest in the background colour.
TEST(GdiRaster, HatchedBrushHonoursTheBackgroundMode) {
    Dib d(8, 8);
    HBRUSH b = CreateHatchBrush(HS_HORIZONTAL, RGB(255, 0, 0));
    RECT r{0, 0, 8, 8};
    // Index 3 is neither the hatch colour nor the later background colour, so untouched pixels can
    // be counted.
    d.fill8(3);
    SetBkMode(d.dc, TRANSPARENT);
    FillRect(d.dc, &r, b);
    int red = 0, kept = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            red += d.at(x, y) == 1;
            kept += d.at(x, y) == 3;
        }
    // The horizontal hatch has one line in every eight rows: 8 red pixels here, with the other 56
    // left alone.
    EXPECT_EQ(8, red);
    EXPECT_EQ(56, kept);
    // The second fill goes over the first. The gaps must now be written as white, so index 3 may
    // no longer appear.
    SetBkMode(d.dc, OPAQUE);
    SetBkColor(d.dc, RGB(255, 255, 255));
    FillRect(d.dc, &r, b);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_TRUE(d.at(x, y) == 1 || d.at(x, y) == 4);
    // The brush was passed to FillRect and not selected into the DC, so it can be deleted
    // directly.
    DeleteObject(b);
}

}  // namespace
