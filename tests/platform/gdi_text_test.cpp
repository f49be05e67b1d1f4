// Text: measuring with character spacing, glyphs written through the colour
// mapping inside the measured cell, alignment, escapement, DrawText. Glyph
// checks need the Qt text backend and an application; without them the text
// measures with a fixed metric and draws nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ctl_test_util.h"
#include "gdi_test_util.h"

using ctltest::app_ready;
using gditest::Dib;

namespace {

// Can glyphs be drawn here at all?
bool glyphs_drawn() {
    // The call is made for its effect and its result ignored: whether text reached the surface
    // decides the answer. Without a text backend the white "HW" leaves all 1200 pixels at 0 and
    // the caller skips its glyph checks.
    app_ready();
    Dib d(40, 30);
    SetBkMode(d.dc, TRANSPARENT);
    SetTextColor(d.dc, RGB(255, 255, 255));
    TextOutA(d.dc, 2, 2, "HW", 2);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            if (d.at(x, y) != 0) return true;
    return false;
}

// The coverage surface of the shapes and the text tool: entries 0 to 254
// black, 255 white.
std::vector<RGBQUAD> coverage_table() {
    // All 256 entries start black and the last is then overwritten, so white has exactly one match
    // in the table, entry 255.
    std::vector<RGBQUAD> t(256, RGBQUAD{0, 0, 0, 0});
    t[255] = RGBQUAD{255, 255, 255, 0};
    return t;
}

// Bounds of the pixels found by written(), all four edges inclusive: a box from 10 to 13 is four
// pixels wide, r - l + 1. A caller that needs drawn pixels must check empty() first, since the
// edges of an empty box are meaningless.
struct Box {
    // The box starts inside out, beyond any surface used here, so the first pixel found replaces
    // all four edges through min and max. If none is found, l stays above r, which is what empty()
    // tests.
    int l = 1 << 30, t = 1 << 30, r = -(1 << 30), b = -(1 << 30);
    bool empty() const { return l > r; }
};

// Scans the whole surface and widens the box around each pixel that differs from the background.
// Whatever an earlier step drew counts too, so the tests clear the surface or take a new one
// between drawings.
Box written(const Dib& d, uint32_t background) {
    Box box;
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x)
            if (d.at(x, y) != background) {
                box.l = std::min(box.l, x);
                box.r = std::max(box.r, x);
                box.t = std::min(box.t, y);
                box.b = std::max(box.b, y);
            }
    return box;
}

// Escapement is in tenths of a degree, counterclockwise, so 900 turns the text upward. The caller
// owns the font and must select another one into the device context before deleting it.
HFONT font(int height, int escapement = 0, int weight = FW_NORMAL) {
    return CreateFontA(height, 0, escapement, 0, weight, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, 0, "Sans");
}

TEST(GdiText, ExtentCountsTheSpacingAfterEveryCharacter) {
    app_ready();
    Dib d(4, 4);
    HFONT f = font(20);
    SelectObject(d.dc, f);
    // Lengths are passed in bytes while spacing is counted in characters. The last text is five
    // bytes but three characters, so a spacing of 3 must widen it by 9, not 15; "Hello" widens by
    // 15.
    const std::string texts[] = {"A", "Hello", "mmm iii", "\xC3\xA9t\xC3\xA9"};  // the last: 3 characters
    const int chars[] = {1, 5, 7, 3};
    for (int i = 0; i < 4; ++i) {
        SIZE plain, spaced;
        // The spacing is state of the device context. The previous turn left it at 3, so it must
        // go back to 0 before the plain measurement.
        SetTextCharacterExtra(d.dc, 0);
        ASSERT_TRUE(GetTextExtentPoint32A(d.dc, texts[i].c_str(), (int)texts[i].size(), &plain));
        SetTextCharacterExtra(d.dc, 3);
        ASSERT_TRUE(GetTextExtentPoint32A(d.dc, texts[i].c_str(), (int)texts[i].size(), &spaced));
        EXPECT_EQ(plain.cx + 3 * chars[i], spaced.cx) << texts[i];
        EXPECT_EQ(plain.cy, spaced.cy);
        EXPECT_GT(plain.cx, 0);
    }
    // An empty text succeeds with zero width but still has the full line height, which must agree
    // with tmHeight. A negative length is refused.
    SIZE none;
    EXPECT_TRUE(GetTextExtentPoint32A(d.dc, "", 0, &none));
    EXPECT_EQ(0, none.cx);
    TEXTMETRICA tm;
    ASSERT_TRUE(GetTextMetricsA(d.dc, &tm));
    EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
    EXPECT_EQ(tm.tmHeight, none.cy);
    EXPECT_FALSE(GetTextExtentPoint32A(d.dc, "x", -1, &none));
    // The stock font goes back in first, because a font should not be deleted while it is selected
    // into a device context.
    SelectObject(d.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(f);
}

// The text tool draws with PALETTERGB(255, 255, 255) on a transparent
// background into the coverage surface: only entry 255 is written, and only
// inside the measured cell.
TEST(GdiText, GlyphsLandInsideTheMeasuredCell) {
    if (!glyphs_drawn()) GTEST_SKIP() << "no text backend";
    Dib d(120, 60, 8, coverage_table());
    HFONT f = font(24, 0, FW_BOLD);
    SelectObject(d.dc, f);
    SetBkMode(d.dc, TRANSPARENT);
    SetTextColor(d.dc, PALETTERGB(255, 255, 255));
    SIZE sz;
    // Measuring and drawing use the same context, font and text, so the extent can serve as the
    // bounds for the pixels checked below.
    GetTextExtentPoint32A(d.dc, "Quill", 5, &sz);
    TextOutA(d.dc, 10, 12, "Quill", 5);
    Box box = written(d, 0);
    ASSERT_FALSE(box.empty());
    // Any blended edge colour would map to the nearest table entry, so a pixel that is neither 0
    // nor 255 means something other than plain white was written.
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 120; ++x) EXPECT_TRUE(d.at(x, y) == 0 || d.at(x, y) == 255);
    // Glyph ink may overhang its advance width a little, so the sides get a small tolerance: two
    // pixels on the left, and on the right up to and including column 10 + cx + 1. Top and bottom
    // get none, as the cell's height covers ascent and descent.
    EXPECT_GE(box.l, 10 - 2);
    EXPECT_LE(box.r, 10 + sz.cx + 1);
    EXPECT_GE(box.t, 12);
    EXPECT_LT(box.b, 12 + sz.cy);
    SelectObject(d.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(f);
}

TEST(GdiText, OpaqueBackgroundFillsTheCell) {
    app_ready();
    Dib d(100, 40);
    // Entry 7 differs from the background colour's entry 3 and the text colour's entry 1, so each
    // pixel tells who wrote it. The background mode is left at its default for a new context,
    // which is opaque.
    d.fill8(7);
    HFONT f = font(16);
    SelectObject(d.dc, f);
    SetBkColor(d.dc, RGB(0, 0, 255));
    SetTextColor(d.dc, RGB(255, 0, 0));
    SIZE sz;
    GetTextExtentPoint32A(d.dc, "abc", 3, &sz);
    TextOutA(d.dc, 5, 6, "abc", 3);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 100; ++x) {
            // The cell is half open: it starts at (5, 6) and ends before 5 + cx and 6 + cy. Inside
            // it, the old 7 must be gone. Outside it, 7 must survive, except where a glyph's
            // overhang puts the text colour.
            bool in_cell = x >= 5 && x < 5 + sz.cx && y >= 6 && y < 6 + sz.cy;
            if (in_cell)
                EXPECT_TRUE(d.at(x, y) == 3 || d.at(x, y) == 1) << x << "," << y;
            else
                EXPECT_TRUE(d.at(x, y) == 7 || d.at(x, y) == 1) << x << "," << y;
        }
    SelectObject(d.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(f);
}

TEST(GdiText, AlignmentMovesTheCell) {
    app_ready();
    struct Case {
        UINT align;
        int dx_in_widths2, dy;  // cell offset: dx in halves of the width, dy 0 / -1 (height) / -2 (ascent)
    };
    const Case cases[] = {
        {TA_LEFT | TA_TOP, 0, 0},     {TA_RIGHT | TA_TOP, -2, 0},       {TA_CENTER | TA_TOP, -1, 0},
        {TA_LEFT | TA_BOTTOM, 0, -1}, {TA_LEFT | TA_BASELINE, 0, -2},
    };
    // A new surface for each case keeps the previous cell from widening the box.
    for (const Case& c : cases) {
        Dib d(120, 80);
        HFONT f = font(20);
        SelectObject(d.dc, f);
        // Text and background share one colour, so the opaque cell comes out solid whatever the
        // glyphs look like. The box then equals the cell exactly, and the test also works where no
        // glyphs are drawn.
        SetBkColor(d.dc, RGB(0, 0, 255));
        SetTextColor(d.dc, RGB(0, 0, 255));
        SetTextAlign(d.dc, c.align);
        SIZE sz;
        GetTextExtentPoint32A(d.dc, "Tx", 2, &sz);
        TEXTMETRICA tm;
        GetTextMetricsA(d.dc, &tm);
        TextOutA(d.dc, 60, 40, "Tx", 2);
        Box box = written(d, 0);
        // Both offsets are relative to the reference point (60, 40). With a width of 25, right
        // alignment starts the cell at 60 - 25 = 35 and centring at 60 - 12 = 48, the half being
        // truncated. The last column of the centred cell is then 48 + 25 - 1 = 72.
        int l = 60 + (c.dx_in_widths2 == -2 ? -sz.cx : c.dx_in_widths2 == -1 ? -sz.cx / 2 : 0);
        int t = 40 + (c.dy == -1 ? -sz.cy : c.dy == -2 ? -tm.tmAscent : 0);
        EXPECT_EQ(l, box.l) << c.align;
        EXPECT_EQ(l + sz.cx - 1, box.r) << c.align;
        EXPECT_EQ(t, box.t) << c.align;
        EXPECT_EQ(t + sz.cy - 1, box.b) << c.align;
        SelectObject(d.dc, GetStockObject(SYSTEM_FONT));
        DeleteObject(f);
    }
}

// ExtTextOut: the opaque rectangle is filled whatever the background mode,
// the clipped one bounds the text cell, and given advances place the
// characters.
TEST(GdiText, ExtTextOutRectanglesAndAdvances) {
    app_ready();
    Dib d(100, 40);
    SetBkColor(d.dc, RGB(0, 0, 255));
    SetTextColor(d.dc, RGB(0, 0, 255));
    SetBkMode(d.dc, TRANSPARENT);
    // Right and bottom are exclusive, so the filled pixels run from 2 to 8 across and from 3 to 6
    // down. The text is empty, which leaves the rectangle as the only thing that can be drawn.
    RECT r{2, 3, 9, 7};
    ExtTextOutA(d.dc, 50, 50, ETO_OPAQUE, &r, "", 0, nullptr);
    Box box = written(d, 0);
    EXPECT_EQ(2, box.l);
    EXPECT_EQ(3, box.t);
    EXPECT_EQ(8, box.r);
    EXPECT_EQ(6, box.b);
    d.fill8(0);
    SetBkMode(d.dc, OPAQUE);
    // The text starts at 5, left of the clip, and its cell is cut to columns 10 to 13. The clip
    // spans the full height, so only the sides are under test.
    RECT clip{10, 0, 14, 40};
    ExtTextOutA(d.dc, 5, 5, ETO_CLIPPED, &clip, "WWWW", 4, nullptr);
    box = written(d, 0);
    EXPECT_EQ(10, box.l);
    EXPECT_EQ(13, box.r);
    d.fill8(0);
    SIZE one;
    GetTextExtentPoint32A(d.dc, "W", 1, &one);
    // The first advance is 20 wider than the character, and that gap must stay unfilled. If "W" is
    // 15 wide, columns 0 to 14 and 35 to 49 hold entry 3 while 15 to 34 stay 0. Row 1 is enough to
    // see it, because both cells start at the top.
    const INT dx[2] = {one.cx + 20, one.cx};
    ExtTextOutA(d.dc, 0, 0, 0, nullptr, "WW", 2, dx);
    for (int x = 0; x < 100; ++x) {
        bool cell = x < one.cx || (x >= one.cx + 20 && x < 2 * one.cx + 20);
        EXPECT_EQ(cell ? 3u : 0u, d.at(x, 1)) << x;
    }
}

TEST(GdiText, UpdateCurrentPositionAdvances) {
    app_ready();
    Dib d(10, 10);
    // In this mode the text starts at the current position, and the coordinates given to TextOutA
    // are ignored. The (100, 100) below would show up in the result if it were used. Afterwards x
    // has moved on by the text's width and y is unchanged.
    SetTextAlign(d.dc, TA_UPDATECP);
    MoveToEx(d.dc, 3, 4, nullptr);
    SIZE sz;
    GetTextExtentPoint32A(d.dc, "ab", 2, &sz);
    TextOutA(d.dc, 100, 100, "ab", 2);
    POINT p;
    GetCurrentPositionEx(d.dc, &p);
    EXPECT_EQ(3 + sz.cx, p.x);
    EXPECT_EQ(4, p.y);
}

// At 90 degrees the text runs upward from the reference point.
TEST(GdiText, EscapementTurnsTheText) {
    if (!glyphs_drawn()) GTEST_SKIP() << "no text backend";
    Dib d(80, 120, 8, coverage_table());
    HFONT f = font(20, 900);
    SelectObject(d.dc, f);
    SetBkMode(d.dc, TRANSPARENT);
    SetTextColor(d.dc, PALETTERGB(255, 255, 255));
    SIZE sz;
    GetTextExtentPoint32A(d.dc, "HHHH", 4, &sz);
    TextOutA(d.dc, 30, 100, "HHHH", 4);
    Box box = written(d, 0);
    ASSERT_FALSE(box.empty());
    // Turned upward, the measured width runs from y = 100 toward the top and the cell's height
    // runs right from x = 30, so cx bounds the vertical extent and cy the horizontal one. One or
    // two pixels of slack allow for the rotation.
    EXPECT_LE(box.b, 100 + 1);
    EXPECT_GE(box.t, 100 - sz.cx - 2);
    EXPECT_GE(box.l, 30 - 1);
    EXPECT_LE(box.r, 30 + sz.cy + 1);
    EXPECT_GT(box.b - box.t, box.r - box.l);  // taller than wide
    SelectObject(d.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(f);
}

int CALLBACK count_family(const LOGFONTA* lf, const TEXTMETRICA*, DWORD type, LPARAM data);

// A vertical face ("@" before the name) turned down the page stands a
// full-width character upright: the one stroke of U+4E00 stays level, while
// the plain face lays it on its side.
TEST(GdiText, VerticalFaceStandsWideCharactersUpright) {
    if (!glyphs_drawn()) GTEST_SKIP() << "no text backend";
    int found = 0;
    // The callback counts into found through the data pointer. A count of zero means the face is
    // not installed, and the test is skipped, since a substituted font would prove nothing.
    EnumFontFamiliesA(nullptr, "Droid Sans Fallback", count_family, (LPARAM)&found);
    if (found == 0) GTEST_SKIP() << "no CJK face (package fonts-droid-fallback)";
    const char* one = "\xE4\xB8\x80";
    struct Case {
        const char* face;
        bool level;
    };
    for (const Case& c : {Case{"@Droid Sans Fallback", true}, Case{"Droid Sans Fallback", false}}) {
        Dib d(80, 80, 8, coverage_table());
        // A negative escapement turns clockwise, so the text runs down the page.
        HFONT f = CreateFontA(40, 0, -900, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, c.face);
        SelectObject(d.dc, f);
        SetBkMode(d.dc, TRANSPARENT);
        SetTextColor(d.dc, PALETTERGB(255, 255, 255));
        TextOutA(d.dc, 60, 10, one, 3);
        Box box = written(d, 0);
        ASSERT_FALSE(box.empty()) << c.face;
        // Sizes from inclusive edges. The factor of two demands a clearly elongated stroke: 36 by
        // 4 counts as level, 4 by 36 as upright, and a nearly square blot fails one of the two
        // checks for either face.
        int w = box.r - box.l + 1, h = box.b - box.t + 1;
        EXPECT_EQ(c.level, w > 2 * h) << c.face << " " << w << "x" << h;
        EXPECT_EQ(!c.level, h > 2 * w) << c.face << " " << w << "x" << h;
        SelectObject(d.dc, GetStockObject(SYSTEM_FONT));
        DeleteObject(f);
    }
}

TEST(GdiText, DrawTextMeasuresAndAligns) {
    app_ready();
    Dib d(200, 100);
    TEXTMETRICA tm;
    GetTextMetricsA(d.dc, &tm);
    RECT r{10, 10, 190, 90};
    // The CR LF pair is a single break, giving two lines. DT_CALCRECT draws nothing; it keeps the
    // rectangle's left and top, and moves the right edge to the widest line and the bottom below
    // the last.
    EXPECT_EQ(2 * tm.tmHeight, DrawTextA(d.dc, "one\r\ntwo", -1, &r, DT_CALCRECT));
    EXPECT_EQ(10 + 2 * tm.tmHeight, r.bottom);
    SIZE sz, sz2;
    GetTextExtentPoint32A(d.dc, "one", 3, &sz);
    GetTextExtentPoint32A(d.dc, "two", 3, &sz2);
    EXPECT_EQ(10 + std::max(sz.cx, sz2.cx), r.right);
    // "&&" is one ampersand, a single "&" vanishes
    RECT a{0, 0, 0, 0}, b{0, 0, 0, 0};
    // With prefixes handled, "A&&B&C" must measure the same as the literal "A&BC", which the
    // second call measures with DT_NOPREFIX.
    DrawTextA(d.dc, "A&&B&C", -1, &a, DT_CALCRECT | DT_SINGLELINE);
    DrawTextA(d.dc, "A&BC", -1, &b, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_EQ(b.right, a.right);
    // centred on one line, inside the rectangle only
    SetBkColor(d.dc, RGB(0, 0, 255));
    RECT c{20, 20, 180, 80};
    DrawTextA(d.dc, "mid", 3, &c, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    GetTextExtentPoint32A(d.dc, "mid", 3, &sz);
    Box box = written(d, 0);
    // The rectangle is 160 by 60. A text 30 wide and 16 high would start at 20 + 130 / 2 = 85 and
    // 20 + 44 / 2 = 42. The calls above only measured, so the surface was still blank before this
    // text.
    EXPECT_EQ(20 + (160 - sz.cx) / 2, box.l);
    EXPECT_EQ(20 + (60 - tm.tmHeight) / 2, box.t);
}

// Font enumeration callback; data must be the address of an int that starts at 0. Returning
// nonzero continues: the first call makes the count 1 and goes on, the second makes it 2 and ends
// the enumeration.
int CALLBACK count_family(const LOGFONTA* lf, const TEXTMETRICA*, DWORD type, LPARAM data) {
    auto* n = reinterpret_cast<int*>(data);
    EXPECT_NE(0, lf->lfFaceName[0]);
    EXPECT_EQ((DWORD)TRUETYPE_FONTTYPE, type);
    ++*n;
    return *n < 2;  // stop after the second
}

TEST(GdiText, FontEnumerationStopsWhenAsked) {
    app_ready();
    int n = 0;
    EnumFontFamiliesA(nullptr, nullptr, count_family, (LPARAM)&n);
    EXPECT_GE(n, 1);
    // A higher count would mean the enumeration went on after the callback returned 0. One is
    // allowed for a system with a single family.
    EXPECT_LE(n, 2);
}

// A face name longer than the field is cut at a character boundary.
TEST(GdiText, LongFaceNamesAreCutAtACharacter) {
    std::string face;
    for (int i = 0; i < 16; ++i) face += "\xC3\xA9";  // 32 bytes
    HFONT f = CreateFontA(12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, face.c_str());
    LOGFONTA lf{};
    GetObjectA(f, sizeof lf, &lf);
    // The field holds 32 bytes including the terminator, so at most 31 of the name fit. The 31st
    // would be the first half of the sixteenth two-byte character, so the cut falls at 30, after
    // fifteen whole characters.
    EXPECT_EQ(30u, std::strlen(lf.lfFaceName));
    DeleteObject(f);
}

}  // namespace
