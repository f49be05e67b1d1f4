// The index-shift pen through the canvas: +1 once per stroke, 255 kept, the
// mask, mask view, the hover preview and a leave in the middle of a stroke.
#include "pixel_pen_rig.h"

namespace {

using penrig::PenRig;

class Indexnudge : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(r.pen.found);
        ASSERT_TRUE(r.open(10, 3));
        r.pen_shape({"#"}, 0, 0, 16, 16);   // one pixel under the point
        r.set_rows({"5555555555", "5555555555", "5555555555"});
    }
    PenRig r{"Indexnudge"};
};

TEST_F(Indexnudge, DescribesItself)
{
    EXPECT_EQ(r.pen.info.flags, 0x2008u);
    EXPECT_STREQ(r.pen.pen_name, "Plus pen  ");
    EXPECT_STREQ(r.pen.info.file_type, "使用パレットをずらします");
    EXPECT_STREQ(r.pen.info.description, "パレット変更ツール");
    EXPECT_STREQ(r.pen.info.version, "0.01");
    EXPECT_TRUE(r.pen.has_button);
    EXPECT_TRUE(r.pen.has_cursor);
}

TEST_F(Indexnudge, CrossingTwiceRaisesOnceAndTheNextStrokeAgain)
{
    r.stroke({{2, 1}, {8, 1}, {1, 1}, {8, 1}});
    EXPECT_EQ(r.rows(), (std::vector<std::string>{"5555555555", "5666666665", "5555555555"}));
    r.stroke({{3, 1}, {5, 1}});
    EXPECT_EQ(r.rows(), (std::vector<std::string>{"5555555555", "5667776665", "5555555555"}));
    // The composite follows the layer.
    EXPECT_EQ(SurfaceRow(r.doc()->composite, 1)[4], 7);
}

TEST_F(Indexnudge, WholeShapeWithTheMaskAnd255)
{
    r.pen_shape({"###", "###", "###"}, 1, 1, 16, 16);
    SurfaceRow(r.target(), 1)[4] = 255;
    SurfaceRow(r.target(), 1)[5] = 254;
    SurfaceRow(r.layer()->mask, 0)[3] = 0;   // protected while the mask is on
    r.doc()->flags |= DOC_MASK_ON;
    r.stroke({{4, 1}, {5, 1}});
    EXPECT_EQ(r.rows(), (std::vector<std::string>{"5555666555", "5556..6555", "5556666555"}));
    EXPECT_EQ(SurfaceRow(r.target(), 1)[5], 255);
}

TEST_F(Indexnudge, MaskViewShiftsTheMask)
{
    doctest::set_rows(r.layer()->mask, {"..........", "7777777777", ".........."});
    r.doc()->flags |= DOC_MASK_VIEW;
    r.stroke({{1, 1}, {3, 1}});
    EXPECT_EQ(doctest::rows_of(r.layer()->mask), (std::vector<std::string>{"..........", "7888777777", ".........."}));
    EXPECT_EQ(r.rows()[1], "5555555555");
}

TEST_F(Indexnudge, HoverPreviewsThePenAndTakesItAway)
{
    r.doc()->primary = 9;
    r.hover(3, 1);
    EXPECT_EQ(SurfaceRow(r.doc()->composite, 1)[3], 9);
    EXPECT_EQ(r.rows()[1], "5555555555");
    r.hover(7, 1);
    EXPECT_EQ(SurfaceRow(r.doc()->composite, 1)[3], 5);
    EXPECT_EQ(SurfaceRow(r.doc()->composite, 1)[7], 9);
    SendMessageA(r.view(), WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(SurfaceRow(r.doc()->composite, 1)[7], 5);
}

TEST_F(Indexnudge, LeaveInTheMiddleOfAStrokeTakesANewSnapshot)
{
    r.press(2, 1);
    r.leave();
    r.leave();
    // The stroke goes on without its snapshot: one is taken anew, so the
    // pixels already raised are raised once more and the rest once.
    r.drag(4, 1);
    r.drag(2, 1);
    r.release(2, 1);
    EXPECT_EQ(r.rows()[1], "5576655555");
}

}  // namespace
