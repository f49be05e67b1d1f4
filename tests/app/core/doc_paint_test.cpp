// Painting primitives: dithered plot and line, stamps, covers, blends, fill.
#include "core/ops/paint.h"

#include <array>

#include "doc_fixture.h"

using doctest::Doc;
using doctest::rows_of;
using doctest::set_rows;

namespace {

TEST(DocPaint, PlotFollowsThePatternAndItsProtections) {
    struct Case {
        const char* name;
        uint32_t flags;
        int transparent;
        int x, y;
        int expected_result;
        int expected_pixel;
        // Defaults to 0, so the cases that do not concern the key can leave it out.
        int mask_key_held = 0;
    };
    // Level 8 (0xA5A5): cell (0, 0) set (secondary 2), (1, 0) clear (primary 1).
    const Case cases[] = {
        {"set cell takes the secondary", 0, 255, 0, 0, 1, 2},
        {"clear cell takes the primary", 0, 255, 1, 0, 1, 1},
        {"transparency protects the transparent colour", DOC_TRANSPARENCY, 1, 1, 0, 0, 255},
        {"transparency lets the other colour through", DOC_TRANSPARENCY, 1, 0, 0, 1, 2},
        {"mask on protects masked pixels", DOC_MASK_ON, 255, 2, 1, 0, 255},
        {"mask on leaves open pixels", DOC_MASK_ON, 255, 3, 1, 1, 2},
        {"held mask key protects masked pixels", 0, 255, 2, 1, 0, 255, 1},
        {"held mask key leaves open pixels", 0, 255, 3, 1, 1, 2, 1},
        {"mask view ignores the held key", DOC_MASK_VIEW, 255, 2, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Doc doc(4, 2);
        ASSERT_NE(doc.d, nullptr);
        // Only (2, 1) is protected. Its neighbour (3, 1) is open, so the mask cases can compare a
        // refused plot with an allowed one in the same row.
        set_rows(doc.layer(1)->mask, {"....", "..0."});
        doc.d->flags = c.flags;
        doc.d->mask_key_held = c.mask_key_held;
        doc.d->primary = 1;
        doc.d->secondary = 2;
        doc.d->pattern = 8;
        doc.layer(1)->transparent = c.transparent;
        // The result tells whether the pixel was written. In the refused cases the image keeps the
        // 255 it was created with, which is why they expect that value.
        EXPECT_EQ(PlotDithered(doc.d, c.x, c.y), c.expected_result);
        // In mask view the plot writes the mask, not the image.
        const DibSurface* target = (c.flags & DOC_MASK_VIEW) ? doc.layer(1)->mask : doc.layer(1)->image;
        EXPECT_EQ(SurfaceRow(target, c.y)[c.x], c.expected_pixel);
        if (c.expected_result) {
            // The right edge of the dirty box is exclusive, so a single pixel at x gives left = x
            // and right = x + 1.
            EXPECT_EQ(doc.d->dirty.left, c.x);
            EXPECT_EQ(doc.d->dirty.right, c.x + 1);
            if (!(c.flags & DOC_MASK_VIEW)) {
                // The composite is brought up to date by the plot itself. It is checked only
                // outside mask view, where the image is what gets painted.
                EXPECT_EQ(SurfaceRow(doc.d->composite, c.y)[c.x], c.expected_pixel);
            }
        }
    }
}

TEST(DocPaint, PlotTestsTheCellItWritesWhenThePatternIsShifted) {
    Doc doc(4, 4);
    ASSERT_NE(doc.d, nullptr);
    doc.d->flags = DOC_TRANSPARENCY;
    doc.d->primary = 1;     // the layer's transparent colour
    doc.d->secondary = 2;
    doc.d->pattern = 8;
    doc.layer(1)->transparent = 1;
    // The shift moves the pattern under the image by one column. If the test for the transparent
    // colour looked at the unshifted cell, it would judge one colour and write the other.
    _LumoOffsetPattern(1, 0);
    // Whatever cell the engine uses, the transparent colour is never written.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) PlotDithered(doc.d, x, y);
    // The offset belongs to the paint engine and not to the document, so it outlives this test
    // unless it is taken back. No assertion that could leave the test early may stand between the
    // two calls.
    _LumoOffsetPattern(-1, 0);
    for (const std::string& row : rows_of(doc.layer(1)->image)) EXPECT_EQ(row.find('1'), std::string::npos) << row;
}

TEST(DocPaint, PlotInMaskViewWritesTheMask) {
    Doc doc(2, 1);
    ASSERT_NE(doc.d, nullptr);
    doc.d->flags = DOC_MASK_VIEW | DOC_MASK_ON;
    // With both colours equal the pattern no longer matters, and each plotted pixel gets this
    // value.
    doc.d->primary = 0;
    doc.d->secondary = 0;
    // Both flags are set, and mask view decides: the plot lands in the mask and leaves the image
    // as it was.
    EXPECT_EQ(PlotDithered(doc.d, 1, 0), 1);
    EXPECT_EQ(rows_of(doc.layer(1)->mask), std::vector<std::string>{".0"});
    EXPECT_EQ(rows_of(doc.layer(1)->image), std::vector<std::string>{".."});
}

TEST(DocPaint, LineDrawsBresenhamPointsAndSetsTheDirtyBox) {
    Doc doc(5, 3);
    ASSERT_NE(doc.d, nullptr);
    doc.d->primary = 4;
    doc.d->secondary = 4;
    EXPECT_EQ(LineDithered(doc.d, 0, 0, 3, 1), 1);
    // The line from (0, 0) to (3, 1) has four points and changes row halfway: columns 0 and 1 on
    // row 0, columns 2 and 3 on row 1.
    EXPECT_EQ(rows_of(doc.layer(1)->image), (std::vector<std::string>{"44...", "..44.", "....."}));
    EXPECT_EQ(doc.d->dirty.left, 0);
    EXPECT_EQ(doc.d->dirty.top, 0);
    // Right and bottom are exclusive, so the last point (3, 1) gives 4 and 2.
    EXPECT_EQ(doc.d->dirty.right, 4);
    EXPECT_EQ(doc.d->dirty.bottom, 2);
    // Both ends lie outside the image and no point falls inside, which the result 0 reports.
    EXPECT_EQ(LineDithered(doc.d, -5, -5, -1, -9), 0);
}

TEST(DocPaint, LineSkipsMaskedPixelsAndDrawsIntoTheMaskInMaskView) {
    Doc doc(5, 1);
    ASSERT_NE(doc.d, nullptr);
    // Pixels 1 and 2 are protected. With the mask on, the line passes over them and goes on,
    // drawing 0, 3 and 4.
    set_rows(doc.layer(1)->mask, {".00.."});
    doc.d->primary = 3;
    doc.d->secondary = 3;
    doc.d->flags = DOC_MASK_ON;
    LineDithered(doc.d, 0, 0, 4, 0);
    EXPECT_EQ(rows_of(doc.layer(1)->image), std::vector<std::string>{"3..33"});
    // In mask view the mask is the target and no longer protects itself, so the second line covers
    // its open and its masked pixels alike.
    doc.d->flags = DOC_MASK_VIEW;
    doc.d->primary = 0;
    doc.d->secondary = 0;
    LineDithered(doc.d, 0, 0, 4, 0);
    EXPECT_EQ(rows_of(doc.layer(1)->mask), std::vector<std::string>{"00000"});
}

TEST(DocPaint, CoverRectIncludesBothCornersInEveryOrientation) {
    Doc doc(8, 8);
    ASSERT_NE(doc.d, nullptr);
    // Three ways to give the same rectangle by opposite corners. Columns 1 to 5 and rows 2 to 6
    // are both included, hence a width and height of 5 - 1 + 1 = 5.
    for (auto corners : {std::array<int, 4>{5, 2, 1, 6}, std::array<int, 4>{1, 2, 5, 6}, std::array<int, 4>{1, 6, 5, 2}}) {
        // Reset on each turn to 255, the value for not covered; otherwise the result of the turn
        // before would pass for this one.
        doctest::fill(doc.d->work, 255);
        BoxRect box{};
        CoverRect(doc.d->work, corners[0], corners[1], corners[2], corners[3], nullptr, &box);
        EXPECT_EQ(box.x, 1);
        EXPECT_EQ(box.y, 2);
        EXPECT_EQ(box.width, 5);
        EXPECT_EQ(box.height, 5);
        const auto rows = rows_of(doc.d->work);
        EXPECT_EQ(rows[2], ".00000..");
        EXPECT_EQ(rows[6], ".00000..");
        EXPECT_EQ(rows[1], "........");
        EXPECT_EQ(rows[7], "........");
    }
}

TEST(DocPaint, CoverEllipseWithSmallRadii) {
    Doc doc(16, 16);
    ASSERT_NE(doc.d, nullptr);
    // The 7 tells untouched pixels from those the call sets: inside the box it writes 0 for
    // covered and 255 for not covered, and outside the 7 remains.
    doctest::fill(doc.d->work, 7);
    BoxRect box{};
    // The first point is the centre, and the second gives the radii by its distance: 12 - 10 = 2
    // and 11 - 10 = 1. The box thus starts at (8, 9) and measures 2 * 2 + 1 = 5 by 2 * 1 + 1 = 3.
    EXPECT_EQ(CoverEllipse(doc.d->work, 10, 10, 12, 11, nullptr, &box), 1);
    EXPECT_EQ(box.x, 8);
    EXPECT_EQ(box.y, 9);
    EXPECT_EQ(box.width, 5);
    EXPECT_EQ(box.height, 3);
    const auto rows = rows_of(doc.d->work);
    EXPECT_EQ(rows[9].substr(7, 7), "7..0..7");
    EXPECT_EQ(rows[10].substr(7, 7), "7000007");
    EXPECT_EQ(rows[11].substr(7, 7), "7..0..7");
    // This ellipse spans columns -12 to -8, wholly left of the surface, so nothing is covered and
    // the result is 0.
    EXPECT_EQ(CoverEllipse(doc.d->work, -10, 5, -12, 5, nullptr, &box), 0);
}

// A 32 x 32 pen shape with only its centre pixel (15, 15) inside.
DibSurface* dot_shape() {
    // The caller owns the surface and has to delete it. In a shape 0 means inside and 255 outside,
    // as in the cover tests.
    DibSurface* shape = SurfaceNewSized(32, 32);
    doctest::fill(shape, 255);
    SurfaceRow(shape, 15)[15] = 0;
    return shape;
}

TEST(DocPaint, StampEllipseWithZeroWidthDrawsTheColumn) {
    Doc doc(40, 40);
    ASSERT_NE(doc.d, nullptr);
    DibSurface* shape = dot_shape();
    doctest::fill(doc.d->work, 255);
    BoxRect box{};
    // Horizontal radius 0 and vertical radius 3 squeeze the ellipse into column 20, from row 20 -
    // 3 = 17 to row 23. A radius of 0 must neither fail nor leave gaps.
    EXPECT_EQ(StampBrushEllipse(doc.d->work, 20, 20, 20, 23, shape, &box), 1);
    const auto rows = rows_of(doc.d->work);
    for (int y = 0; y < 40; ++y) {
        const bool on_column = y >= 17 && y <= 23;
        EXPECT_EQ(rows[y][20], on_column ? '0' : '.') << y;
        EXPECT_EQ(rows[y].find('0') == std::string::npos || rows[y].find('0') == 20, true) << y;
    }
    SurfaceDelete(shape, 1);
}

TEST(DocPaint, StampEllipseVisitsTheFourQuarters) {
    Doc doc(40, 40);
    ASSERT_NE(doc.d, nullptr);
    DibSurface* shape = dot_shape();
    doctest::fill(doc.d->work, 255);
    // Radii 4 and 2 around (20, 20) put the outermost points at x = 16 and 24 and at y = 18 and
    // 22. The box may be null when the caller does not need it.
    EXPECT_EQ(StampBrushEllipse(doc.d->work, 20, 20, 24, 22, shape, nullptr), 1);
    const auto rows = rows_of(doc.d->work);
    // Each pair is x, y, while the rows are indexed by y first.
    for (auto p : {std::array<int, 2>{24, 20}, {16, 20}, {20, 22}, {20, 18}}) EXPECT_EQ(rows[p[1]][p[0]], '0');
    EXPECT_EQ(rows[20][20], '.');
    SurfaceDelete(shape, 1);
}

TEST(DocPaint, BlendsWriteThePatternWhereCoveredAndOpen) {
    Doc doc(4, 1);
    ASSERT_NE(doc.d, nullptr);
    DibSurface* pattern = SurfaceNewSized(2, 1);
    set_rows(pattern, {"5."});   // tiled: 5 . 5 .
    set_rows(doc.layer(1)->image, {"1111"});
    set_rows(doc.d->work, {"00.0"});
    DibSurface* image = doc.layer(1)->image;
    // The rectangle from -1 with width 10 is cut to the four columns of the image. The tiling
    // still counts from column 0 of the image: counted from -1, pixel 0 would meet the 255 and
    // stay 1. The last argument is the pattern index that is not written, so pixels 1 and 3 keep
    // their 1, and pixel 2 is not covered.
    BlendPatternMasked(image->header, image->bits, -1, 0, 10, 1, pattern->header, pattern->bits, doc.d->work->bits,
                       255);
    EXPECT_EQ(rows_of(image), std::vector<std::string>{"5111"});

    set_rows(image, {"1111"});
    set_rows(doc.d->work, {"0000"});
    set_rows(doc.layer(1)->mask, {"0..."});
    // The two masks have opposite senses: 0 in the work surface lets the pattern in, while 0 in
    // the layer mask keeps it out. Pixel 0 is protected and the pattern skips 1 and 3, so only
    // pixel 2 takes the 5.
    BlendPatternTwoMasks(image->header, image->bits, 0, 0, 4, 1, pattern->header, pattern->bits, doc.d->work->bits,
                         doc.layer(1)->mask->bits, 255);
    EXPECT_EQ(rows_of(image), std::vector<std::string>{"1151"});
    SurfaceDelete(pattern, 1);
}

TEST(DocPaint, BlendsWithoutAKeyWriteIndex255Too) {
    Doc doc(4, 1);
    ASSERT_NE(doc.d, nullptr);
    DibSurface* pattern = SurfaceNewSized(2, 1);
    set_rows(pattern, {"5."});
    DibSurface* image = doc.layer(1)->image;
    set_rows(image, {"1111"});
    set_rows(doc.d->work, {"000."});
    // With -1 no index is skipped, so pixel 1 receives 255. Pixel 3 keeps its 1 because it is not
    // covered.
    BlendPatternMasked(image->header, image->bits, 0, 0, 4, 1, pattern->header, pattern->bits, doc.d->work->bits, -1);
    EXPECT_EQ(rows_of(image), std::vector<std::string>{"5.51"});
    SurfaceDelete(pattern, 1);
}

TEST(DocPaint, InvertMaskExchangesOnlyTheTwoEnds) {
    Doc doc(3, 1);
    ASSERT_NE(doc.d, nullptr);
    SurfaceRow(doc.layer(1)->mask, 0)[0] = 0;
    // A value between the ends stays 128; a plain 255 - v would make it 127. Pixel 2 is left at
    // the 255 of a new mask and must become 0.
    SurfaceRow(doc.layer(1)->mask, 0)[1] = 128;
    InvertMask(doc.layer(1)->mask);
    EXPECT_EQ(SurfaceRow(doc.layer(1)->mask, 0)[0], 255);
    EXPECT_EQ(SurfaceRow(doc.layer(1)->mask, 0)[1], 128);
    EXPECT_EQ(SurfaceRow(doc.layer(1)->mask, 0)[2], 0);
}

TEST(DocPaint, FloodFillTable) {
    struct Case {
        const char* name;
        std::vector<std::string> before;
        int x, y;
        bool clipped;
        SelectionRect clip;
        int result;
        std::vector<std::string> after;
    };
    // The seed picks the area by its own value, and 4 is written. The clip includes both of its
    // corners, so {0, 0, 1, 1} allows two by two pixels. A seed that is already 4 counts as
    // success with nothing to change.
    const Case cases[] = {
        {"fills the connected area", {"11.1", "1..1", "1111"}, 1, 1, false, {}, 1, {"1141", "1441", "1111"}},
        {"bounded by the clip rectangle", {"....", "....", "...."}, 0, 0, true, {0, 0, 1, 1}, 1, {"44..", "44..", "...."}},
        {"a seed outside the bounds writes nothing", {"....", "....", "...."}, 3, 2, true, {0, 0, 1, 1}, 0,
         {"....", "....", "...."}},
        {"a seed outside the image writes nothing", {"....", "....", "...."}, 9, 9, false, {}, 0,
         {"....", "....", "...."}},
        {"a seed already filled stops at once", {"44..", "...."}, 0, 0, false, {}, 1, {"44..", "...."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int w = static_cast<int>(c.before[0].size()), h = static_cast<int>(c.before.size());
        DibSurface* s = SurfaceNewSized(w, h);
        ASSERT_NE(s, nullptr);
        set_rows(s, c.before);
        EXPECT_EQ(FloodFill(s, s, c.x, c.y, 4, c.clipped ? &c.clip : nullptr), c.result);
        EXPECT_EQ(rows_of(s), c.after);
        SurfaceDelete(s, 1);
    }
}

TEST(DocPaint, FloodFillOfALargeAreaDoesNotExhaustTheStack) {
    DibSurface* s = SurfaceNewSized(1000, 1000);
    ASSERT_NE(s, nullptr);
    doctest::fill(s, 3);
    // The area has a million connected pixels. A fill that called itself for each neighbour could
    // nest that deep and run out of stack.
    EXPECT_EQ(FloodFill(s, s, 500, 500, 9, nullptr), 1);
    for (int y = 0; y < 1000; ++y)
        for (int x = 0; x < 1000; ++x) ASSERT_EQ(SurfaceRow(s, y)[x], 9) << x << "," << y;
    SurfaceDelete(s, 1);
}

}  // namespace

namespace {

TEST(DocPaint, FloodFillWithAClipBeyondTheImageEnds) {
    DibSurface* s = SurfaceNewSized(6, 4);
    ASSERT_NE(s, nullptr);
    doctest::fill(s, 0);
    // Reaches past the image on all four sides, so the fill has to cut it to the 6 x 4 surface
    // before using it as its bounds; otherwise it would read and write outside the pixels.
    const SelectionRect clip{-50, -50, 5000, 5000};
    EXPECT_EQ(FloodFill(s, s, 2, 2, 7, &clip), 1);
    EXPECT_EQ(rows_of(s), (std::vector<std::string>{"777777", "777777", "777777", "777777"}));
    SurfaceDelete(s, 1);
}

}  // namespace
