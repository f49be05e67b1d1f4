// The anti-jaggy pen through the canvas: a diagonal line, the in-place pass,
// clicks outside the image or on protected pixels, and mask view.
#include "pixel_pen_rig.h"

namespace {

using penrig::PenRig;

// A fatal failure in SetUp skips the test body, so the tests can rely on a pen and an open 6 by 5
// image.
class Smoothedge : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(r.pen.found);
        ASSERT_TRUE(r.open(6, 5));
    }
    void click(int x, int y)
    {
        r.press(x, y);
        r.release(x, y);
    }
    PenRig r{"Smoothedge"};
};

TEST_F(Smoothedge, DescribesItself)
{
    EXPECT_EQ(r.pen.info.flags, 0x2008u);
    EXPECT_STREQ(r.pen.pen_name, "シャギ消しペン");
    EXPECT_STREQ(r.pen.info.version, "0.1");
    EXPECT_TRUE(r.pen.has_button);
}

struct SmoothCase {
    const char* name;
    std::vector<std::string> before;
    int primary, secondary, x, y;
    uint32_t flags;
    std::vector<std::string> after;
};

TEST_F(Smoothedge, SmoothsStairSteps)
{
    // The click picks the colour to smooth, and the pass then covers matching pixels across the
    // image. In the in-place case (1, 1) has 1 above and to its left and becomes 1. That gives (2,
    // 1) a 1 on its left where it had a 2, so it changes too, and so on until the whole block is
    // 1.
    const SmoothCase cases[] = {
        {"a one-pixel diagonal on the secondary colour takes the primary",
         {"111111", "121111", "112111", "111211", "111121"}, 7, 1, 2, 2, 0,
         {"111111", "171111", "117111", "111711", "111171"}},
        {"only pixels of the clicked colour change",
         {"111111", "121111", "113111", "111211", "111111"}, 7, 1, 1, 1, 0,
         {"111111", "171111", "113111", "111711", "111111"}},
        {"one secondary side is not a corner", {"555555", "512555", "555555", "555555", "555555"}, 7, 1, 2, 1, 0,
         {"555555", "512555", "555555", "555555", "555555"}},
        {"in place: with primary and secondary equal the writes spread through the pass",
         {"111155", "122255", "122255", "555555", "555555"}, 1, 1, 1, 1, 0,
         {"111155", "111155", "111155", "555555", "555555"}},
        {"a click outside the image does nothing", {"111111", "121111", "112111", "111111", "111111"}, 7, 1, 9, 2, 0,
         {"111111", "121111", "112111", "111111", "111111"}},
        {"mask view does nothing", {"111111", "121111", "112111", "111111", "111111"}, 7, 1, 2, 2, DOC_MASK_VIEW,
         {"111111", "121111", "112111", "111111", "111111"}},
    };
    for (const SmoothCase& c : cases) {
        SCOPED_TRACE(c.name);
        r.set_rows(c.before);
        r.doc()->primary = c.primary;
        r.doc()->secondary = c.secondary;
        // The cases share one document, so the mask view flag is cleared before the case's own
        // flags go in; other flags are kept.
        r.doc()->flags = (r.doc()->flags & ~DOC_MASK_VIEW) | c.flags;
        click(c.x, c.y);
        EXPECT_EQ(r.rows(), c.after);
    }
}

TEST_F(Smoothedge, MaskProtectsAndAClickOnAProtectedPixelDoesNothing)
{
    r.set_rows({"111111", "121111", "112111", "111211", "111111"});
    r.doc()->primary = 7;
    r.doc()->secondary = 1;
    r.doc()->flags |= DOC_MASK_ON;
    SurfaceRow(r.layer()->mask, 1)[1] = 0;
    // The whole pass is refused, not just the protected pixel: (2, 2) and (3, 3) hold the same
    // colour and are unprotected, yet they stay 2.
    click(1, 1);
    EXPECT_EQ(r.rows(), (std::vector<std::string>{"111111", "121111", "112111", "111211", "111111"}));
    // From an unprotected pixel the pass runs and also reaches (3, 3), while the mask still keeps
    // (1, 1) at 2.
    click(2, 2);
    EXPECT_EQ(r.rows(), (std::vector<std::string>{"111111", "121111", "117111", "111711", "111111"}));
    // What changed was recomposed.
    EXPECT_EQ(SurfaceRow(r.doc()->composite, 3)[3], 7);
}

}  // namespace
