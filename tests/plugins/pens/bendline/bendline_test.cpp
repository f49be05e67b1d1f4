// The curve pen as the program finds and drives it: Shift presses during a
// drag mark points, the curve runs through them in order, Shift at the
// release closes it, auto-repeat adds nothing, and points outside the image
// are skipped.
#include <gtest/gtest.h>

#include <queue>
#include <set>

#include "../pen_rig.h"

using namespace pentest;

namespace {

using Points = std::vector<std::pair<int, int>>;

class Bendline : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(p.ready());
        ASSERT_TRUE(p.open(24, 20));
        p.enter();
    }
    void shift(bool repeat = false)
    {
        SendMessageA(p.view, WM_KEYDOWN, VK_SHIFT, repeat ? LPARAM(1) << 30 : 0);
    }
    // A press at the first point, a Shift press at each of the marks, a release at `release`.
    void curve(std::pair<int, int> press, const Points& marks, std::pair<int, int> release, bool shift_at_release)
    {
        p.press(press.first, press.second);
        for (const auto& [x, y] : marks) {
            p.drag(x, y);
            shift();
        }
        p.drag(release.first, release.second);
        p.release(release.first, release.second, shift_at_release ? MK_SHIFT : 0);
    }
    Points inked() const
    {
        Points out;
        for (int y = 0; y < SurfaceHeight(p.layer()->image); ++y)
            for (int x = 0; x < SurfaceWidth(p.layer()->image); ++x)
                if (p.pixel(x, y) == kBlack) out.emplace_back(x, y);
        return out;
    }
    // Whether the ink joins `from` to `to` through neighbouring pixels.
    bool joined(std::pair<int, int> from, std::pair<int, int> to) const
    {
        const Points ink = inked();
        const std::set<std::pair<int, int>> set(ink.begin(), ink.end());
        std::set<std::pair<int, int>> seen{from};
        std::queue<std::pair<int, int>> next;
        next.push(from);
        while (!next.empty()) {
            const auto at = next.front();
            next.pop();
            if (at == to) return true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const std::pair<int, int> n{at.first + dx, at.second + dy};
                    if (set.count(n) && seen.insert(n).second) next.push(n);
                }
        }
        return false;
    }
    std::string row(int y) const { return rows(p.layer()->image)[y]; }
    PenRig p{QL_BENDLINE_PATH, "Bendline.so"};
};

TEST_F(Bendline, DescribesItselfToTheScan)
{
    const PluginInfo info = p.info();
    EXPECT_EQ(info.flags, 0x2008u);
    EXPECT_STREQ(info.file_type, "ドラッグしながら Shift キーで点");
    EXPECT_STREQ(info.description, "点と点を曲線でつなぐ");
    EXPECT_STREQ(info.version, "0.4");
    EXPECT_EQ(p.name, "カーブペン");
    EXPECT_NE(p.button, tool_default_button);
    EXPECT_TRUE(p.cursor);
}

// Four marks on one row: each Shift press from the third on draws the piece
// between the two marks before the last, so the curve grows in their order.
TEST_F(Bendline, TheCurveRunsThroughTheMarksInOrder)
{
    p.press(2, 10);
    const char* after[] = {
        "111110111111111111111111",   // a dot at the first mark
        "111110111101111111111111",   // and at the second
        "111110000001111101111111",   // the third draws the first piece
        "111110000000000001111011",   // the fourth the second
    };
    const int marks[] = {5, 10, 16, 21};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(marks[i]);
        p.drag(marks[i], 10);
        shift();
        EXPECT_EQ(row(10), after[i]);
        EXPECT_EQ(p.shown(marks[i], 10), kBlack);   // reported and composed
    }
    p.drag(23, 10);
    p.release(23, 10);
    // The release steers the last piece without being reached.
    EXPECT_EQ(row(10), "111110000000000000000011");
    EXPECT_EQ(inked().size(), 17u);
}

TEST_F(Bendline, ShiftAtTheReleaseClosesTheCurveToTheFirstMark)
{
    for (bool closed : {false, true}) {
        SCOPED_TRACE(closed);
        ASSERT_TRUE(p.open(24, 20));
        curve({2, 2}, {{5, 5}, {16, 5}, {16, 15}, {5, 15}}, {2, 18}, closed);
        EXPECT_TRUE(joined({5, 5}, {16, 5}));
        EXPECT_TRUE(joined({16, 5}, {16, 15}));
        EXPECT_TRUE(joined({16, 15}, {5, 15}));
        // The closing piece runs down the left side.
        int left_side = 0;
        for (int x = 2; x <= 8; ++x) left_side += p.pixel(x, 10) == kBlack;
        EXPECT_EQ(left_side > 0, closed);
        EXPECT_FALSE(p.pixel(2, 2) == kBlack || p.pixel(2, 18) == kBlack);
    }
}

struct FewCase {
    const char* name;
    Points marks;
    Points expected;
};

TEST_F(Bendline, FewMarksDrawOnlyWhatTheyReach)
{
    const FewCase cases[] = {
        {"no Shift: nothing", {}, {}},
        {"one mark: its dot", {{6, 4}}, {{6, 4}}},
        {"two marks: the piece between them", {{6, 4}, {12, 4}}, {{6, 4}, {7, 4}, {8, 4}, {9, 4}, {10, 4}, {11, 4}, {12, 4}}},
    };
    for (const FewCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(p.open(24, 20));
        curve({2, 4}, c.marks, {20, 4}, false);
        EXPECT_EQ(inked(), c.expected);
    }
}

TEST_F(Bendline, HoldingShiftDownAddsOnePoint)
{
    p.press(2, 4);
    p.drag(6, 4);
    shift();
    for (int x : {8, 10, 12}) {
        p.drag(x, 4);
        shift(true);   // auto-repeat
    }
    p.release(14, 4);
    EXPECT_EQ(inked(), (Points{{6, 4}}));
}

TEST_F(Bendline, PointsOutsideTheImageAreSkipped)
{
    curve({2, 10}, {{4, 10}, {30, 10}, {40, 10}, {12, 14}}, {2, 14}, true);
    for (const auto& [x, y] : inked()) {
        EXPECT_GE(x, 0);
        EXPECT_LT(x, 24);
    }
    EXPECT_EQ(p.pixel(4, 10), kBlack);
    EXPECT_EQ(p.pixel(23, 10), kBlack);   // the curve leaves the image here
    EXPECT_EQ(p.pixel(12, 14), kBlack);   // and is back for the last mark
}

TEST_F(Bendline, MaskAndMaskViewAndLeavingStopTheCurve)
{
    SurfaceRow(p.layer()->mask, 4)[8] = 0;
    p.d->flags |= DOC_MASK_ON;
    curve({2, 4}, {{6, 4}, {12, 4}}, {20, 4}, false);
    EXPECT_EQ(p.pixel(7, 4), kBlack);
    EXPECT_EQ(p.pixel(8, 4), kWhite);
    p.d->flags &= ~DOC_MASK_ON;

    ASSERT_TRUE(p.open(24, 20));
    p.d->flags |= DOC_MASK_VIEW;
    curve({2, 4}, {{6, 4}, {12, 4}}, {20, 4}, false);
    p.d->flags &= ~DOC_MASK_VIEW;
    EXPECT_TRUE(inked().empty());
    EXPECT_EQ(SurfaceRow(p.layer()->mask, 4)[7], 255);

    for (UINT stop : {UINT(UM_TOOL_LEAVE), UINT(WM_KILLFOCUS)}) {
        SCOPED_TRACE(stop);
        ASSERT_TRUE(p.open(24, 20));
        p.press(2, 4);
        p.drag(6, 4);
        shift();
        SendMessageA(p.view, stop, 0, 0);
        p.drag(12, 4);
        shift();
        p.release(20, 4);
        EXPECT_EQ(inked(), (Points{{6, 4}}));
    }
}

}  // namespace
