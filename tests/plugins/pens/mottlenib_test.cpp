// The mixing pen through the canvas: the 16 phases, the reset on focus loss,
// the mask, mask view and the hover preview.
#include <algorithm>

#include "pixel_pen_rig.h"

namespace {

using penrig::PenRig;

// Each test gets a new rig. With the point at (0, 0) the square covers the whole image, so a
// stroke there shows one full phase as 0 on a ground of 255.
class Mottlenib : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(r.pen.found);
        ASSERT_TRUE(r.open(8, 8));
        // An 8 x 8 square whose top-left lies on the point.
        r.pen_shape(std::vector<std::string>(8, "########"), 0, 0, 15, 15);
        r.doc()->primary = 0;
        r.leave();   // the stroke count starts again
        r.enter();
    }
    // The pixels painted, as (x, y).
    std::vector<std::pair<int, int>> painted() const
    {
        // Scanned row by row, so the list is ordered by y, then x; the expected lists and added[0]
        // depend on that order.
        std::vector<std::pair<int, int>> out;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                if (SurfaceRow(r.target(), y)[x] == 0) out.emplace_back(x, y);
        return out;
    }
    PenRig r{"Mottlenib"};
};

TEST_F(Mottlenib, DescribesItself)
{
    EXPECT_EQ(r.pen.info.flags, 0x2008u);
    EXPECT_STREQ(r.pen.pen_name, "Pinc.Mél");
    EXPECT_STREQ(r.pen.info.file_type, "Pinceau mélangeur   ");
    EXPECT_TRUE(r.pen.has_button);
    EXPECT_TRUE(r.pen.has_cursor);
}

// Sixteen strokes of four new pixels make 64, the whole square, so no phase may repeat an earlier
// pixel.
TEST_F(Mottlenib, SixteenStrokesCoverTheShapeAndTheSeventeenthStartsAgain)
{
    // Each stroke adds the four pixels of its phase; the first four phases in order.
    const std::pair<int, int> first[] = {{0, 0}, {2, 2}, {2, 0}, {0, 2}};
    auto before = painted();
    for (int k = 0; k < 16; ++k) {
        SCOPED_TRACE(k);
        r.stroke({{0, 0}});
        const auto now = painted();
        std::vector<std::pair<int, int>> added;
        for (const auto& p : now)
            if (std::find(before.begin(), before.end(), p) == before.end()) added.push_back(p);
        ASSERT_EQ(added.size(), 4u);
        if (k < 4) {
            EXPECT_EQ(added[0], first[k]);
        }
        before = now;
    }
    EXPECT_EQ(painted().size(), 64u);
    // The fill writes the surface directly and leaves the pen's count alone.
    doctest::fill(r.target(), 255);
    r.stroke({{0, 0}});
    EXPECT_EQ(painted(), (std::vector<std::pair<int, int>>{{0, 0}, {4, 0}, {0, 4}, {4, 4}}));
}

TEST_F(Mottlenib, FocusLossStartsAgainAtTheFirstPhase)
{
    r.stroke({{0, 0}});
    r.stroke({{0, 0}});
    // After two strokes the next phase would begin at (2, 0); the list below holds only if this
    // message resets the count.
    SendMessageA(r.view(), WM_KILLFOCUS, 0, 0);
    doctest::fill(r.target(), 255);
    r.stroke({{0, 0}});
    EXPECT_EQ(painted(), (std::vector<std::pair<int, int>>{{0, 0}, {4, 0}, {0, 4}, {4, 4}}));
}

TEST_F(Mottlenib, DragStipplesAlongTheWay)
{
    r.pen_shape({"#"}, 0, 0, 15, 15);
    // (4, 0) lies between two messages, so it takes ink only if the pen fills in the path. The
    // whole drag stays in the first phase, so (7, 0) gets nothing.
    r.stroke({{0, 0}, {7, 0}, {0, 4}});
    EXPECT_EQ(painted(), (std::vector<std::pair<int, int>>{{0, 0}, {4, 0}, {0, 4}}));
}

TEST_F(Mottlenib, MaskAndMaskView)
{
    SurfaceRow(r.layer()->mask, 4)[4] = 0;
    SurfaceRow(r.layer()->mask, 0)[4] = 128;   // only 255 lets the stipple through
    r.doc()->flags |= DOC_MASK_ON;
    // Without the mask this stroke would also paint (4, 0) and (4, 4).
    r.stroke({{0, 0}});
    EXPECT_EQ(painted(), (std::vector<std::pair<int, int>>{{0, 0}, {0, 4}}));

    doctest::fill(r.target(), 255);
    doctest::fill(r.layer()->mask, 255);
    r.doc()->flags = (r.doc()->flags & ~DOC_MASK_ON) | DOC_MASK_VIEW;
    r.doc()->primary = 0;
    // The stroke above used up the first phase; entering again brings it back, so (4, 4) is due
    // once more.
    r.leave();
    r.enter();
    r.stroke({{0, 0}});
    EXPECT_TRUE(painted().empty());
    EXPECT_EQ(SurfaceRow(r.layer()->mask, 4)[4], 0);
    EXPECT_EQ(SurfaceRow(r.layer()->mask, 4)[5], 255);
}

TEST_F(Mottlenib, HoverPreviewsTheNextStrokeInTheComposite)
{
    r.hover(0, 0);
    EXPECT_EQ(SurfaceRow(r.doc()->composite, 4)[4], 0);
    EXPECT_EQ(SurfaceRow(r.doc()->composite, 4)[5], 255);
    EXPECT_TRUE(painted().empty());
    // The square now starts at (4, 4), so the preview at (0, 0) must be taken back. Hovering uses
    // up no phase, so (4, 4) is still due.
    r.hover(4, 4);
    EXPECT_EQ(SurfaceRow(r.doc()->composite, 0)[0], 255);
    EXPECT_EQ(SurfaceRow(r.doc()->composite, 4)[4], 0);
}

}  // namespace
