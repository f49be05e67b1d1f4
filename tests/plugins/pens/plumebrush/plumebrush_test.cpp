// The brush pen: its 32 x 32 kernels with a linear radius, the nib's centre
// one row below the point, strokes that never darken twice, the composite
// read as it was at the press in all-layers mode, and the tablet's pressure
// through the stand-in.
#include <gtest/gtest.h>

#include "../pen_rig.h"
#include "nib_engine.h"

using namespace pentest;

namespace {

// The pen and the tests' own nib::Engine both load from this key, which is what lets a test
// compute the kernels the pen should be using.
constexpr const char* kKey = "Software\\Halvorn!\\Quillet\\Add-In\\Plumebrush";

// One kernel cell and its expected value, where 0 is full ink and 255 is none. The centre is cell
// (15, 15) of 32 x 32, so there are 15 cells before it and 16 after: row 0 is 15 out, while column
// 31 is 16 out and past the largest rim.
struct KernelCase {
    const char* name;
    int width, aliasing, level;
    int row, column;
    int value;
};

TEST(PlumebrushKernels, FollowLevelWidthAndFlow)
{
    nib::Engine e;
    ASSERT_TRUE(nib::EngineLoad(&e, kKey, nib::kWideNib));
    const KernelCase cases[] = {
        {"full level: the centre is full ink", 255, 128, 255, 15, 15, 0},
        {"full level: 14 out still full", 255, 128, 255, 15, 29, 0},
        {"full level: the rim at 15 out", 255, 128, 255, 15, 30, 126},
        {"full level: the rim reaches the top row", 255, 128, 255, 0, 15, 126},
        {"full level: past the rim nothing", 255, 128, 255, 15, 31, 255},
        {"half width, half level: radius 3.75", 128, 128, 128, 15, 18, 0},
        {"half width, half level: its rim", 128, 128, 128, 15, 19, 153},
        {"a wider flow softens the rim", 128, 256, 128, 15, 19, 76},
        {"width 0: only the centre", 0, 128, 255, 15, 15, 102},
        {"width 0: not its neighbour", 0, 128, 255, 15, 16, 255},
        {"width 0, no flow: nothing", 0, 0, 255, 15, 15, 255},
        {"level 0 as width 0", 255, 128, 0, 15, 15, 102},
        {"no flow: a hard rim", 255, 0, 255, 0, 15, 255},
    };
    for (const KernelCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The settings take aliasing before width, the reverse of KernelCase. The kernels have to
        // be rebuilt after each change, since Kernel() only picks the one for a level.
        e.settings = {c.aliasing, c.width, 80};
        nib::BuildNibKernels(&e);
        EXPECT_EQ(nib::Kernel(&e, c.level)[c.row * nib::kWideNib + c.column], c.value);
    }
    nib::EngineUnload(&e);
}

class Plumebrush : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(p.ready());
        ASSERT_TRUE(p.open(48, 40));
    }
    // Runs after a failed ASSERT too, so a test that turned the tablet on cannot leave it present
    // for the next one.
    void TearDown() override { QlTabletSetPresent(FALSE); }
    int covered() const
    {
        // The work surface holds the coverage of the latest stroke alone, with 255 where it did
        // not reach, and keeps it after the release.
        int n = 0;
        for (int y = 0; y < SurfaceHeight(p.d->work); ++y)
            for (int x = 0; x < SurfaceWidth(p.d->work); ++x) n += SurfaceRow(p.d->work, y)[x] != 255;
        return n;
    }
    PenRig p{QL_PLUMEBRUSH_PATH, "Plumebrush.so"};
};

TEST_F(Plumebrush, DescribesItselfToTheScan)
{
    const PluginInfo info = p.info();
    EXPECT_EQ(info.flags, 0x2008u);
    EXPECT_STREQ(info.file_type, "圧力で太さが変化");
    EXPECT_STREQ(info.description, "筆ペン(筆圧対応)");
    EXPECT_STREQ(info.version, "1.02");
    EXPECT_EQ(p.name, "BrushP");
    EXPECT_NE(p.button, tool_default_button);
    EXPECT_TRUE(p.cursor);
}

TEST_F(Plumebrush, WithoutATabletOnlyThePixelBelowThePointTakesInk)
{
    p.enter();
    p.press(10, 10);
    p.release(10, 10);
    EXPECT_EQ(covered(), 1);
    // Without pressure the level is 0, and 102 is the centre value the kernel table gives for that
    // level.
    EXPECT_EQ(SurfaceRow(p.d->work, 11)[10], 102);
    // Ink at 102 over white: 101, nearest the mid grey.
    EXPECT_EQ(p.pixel(10, 11), kMid);
    EXPECT_EQ(p.pixel(10, 10), kWhite);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(p.dialog(), 104)));
    p.leave();
}

// The same stroke over one layer showing the picture and over an upper
// layer in all-layers mode writes the same picture: each step reads the
// composite as it was at the press, not as the stroke has inked it.
TEST_F(Plumebrush, AllLayersReadsTheCompositeAsItWasAtThePress)
{
    auto run = [&](bool two_layers) {
        // The lambda returns a value, so a fatal ASSERT cannot be used in it.
        EXPECT_TRUE(p.open(24, 20, two_layers ? 2 : 1));
        grey_ramp(p.d);
        if (two_layers) {
            doctest::fill(p.d->layers->next->layer->image, 128);
            // open() filled the upper layer with entry 1, so making that entry transparent lets
            // the 128 below show everywhere. In the grey ramp it is no longer white.
            p.layer()->transparent = kWhite;
            p.d->flags |= DOC_ALL_LAYERS;
        } else {
            doctest::fill(p.layer()->image, 128);
        }
        SurfaceCopy(p.layer()->backup, p.layer()->image);
        DocumentSetDirtyRect(p.d, nullptr);
        ComposeDirtyRect(p.d);
        p.enter();
        // The path turns back over pixels it has already inked, where reading the live composite
        // would darken them again.
        p.stroke({{3, 5}, {4, 5}, {5, 5}, {12, 5}, {4, 5}, {9, 8}});
        p.leave();
        std::vector<int> shown;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 24; ++x) shown.push_back(p.shown(x, y));
        return shown;
    };
    const auto one = run(false);
    const auto all = run(true);
    EXPECT_EQ(all, one);
    // Two untouched pictures would be equal as well, so the stroke must have changed something.
    EXPECT_NE(one, std::vector<int>(one.size(), 128));
}

// The level is the pressure less the offset, held at 255: 180 - 80 gives 100, and 380 - 80 = 300
// gives 255.
struct PressureCase {
    const char* name;
    int offset, pressure;   // tablet pressure 0 to 1023
    int level;
};

TEST_F(Plumebrush, TheTabletsPressureAboveTheOffsetSetsTheLevel)
{
    ASSERT_TRUE(app_ready());
    store(kKey, {{"wnd_left", 2000}, {"wnd_top", 2000}});
    QlTabletSetPresent(TRUE);
    ShowWindow(p.rig->frame, SW_SHOW);
    ASSERT_TRUE(p.open(160, 120));
    p.enter();
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(p.dialog(), 104)));
    p.tablet_click(100, 100, 0);   // the first click activates the window
    // The kernels the pen builds from the same settings.
    nib::Engine e;
    ASSERT_TRUE(nib::EngineLoad(&e, kKey, nib::kWideNib));
    nib::BuildNibKernels(&e);
    // Counts the inked cells of a level's kernel, which equals covered() after one click as long
    // as no part of the nib falls outside the image.
    auto cells = [&](int level) {
        int n = 0;
        for (int i = 0; i < nib::kWideNib * nib::kWideNib; ++i) n += nib::Kernel(&e, level)[i] != 255;
        return n;
    };
    const PressureCase cases[] = {
        {"at the offset: level 0", 80, 80, 0},
        {"offset + 100", 80, 180, 100},
        {"offset + 300: level 255", 80, 380, 255},
        {"far above: still 255", 80, 1023, 255},
        {"offset 0: the pressure itself", 0, 200, 200},
    };
    // The clicks land at x = 20 to 140 in steps of 30. The last nib spans columns 125 to 156 of
    // 160, so none is clipped.
    int x = 20;
    for (const PressureCase& c : cases) {
        SCOPED_TRACE(c.name);
        p.slide(104, c.offset);
        p.tablet_click(x, 40, c.pressure / double(QL_TABLET_MAX_PRESSURE));
        EXPECT_EQ(covered(), cells(c.level));
        x += 30;
    }
    // The largest nib: its rim reaches the kernel's border, and every pixel
    // it changed was composed and shown (the dirty rectangle covered it).
    p.slide(104, 80);
    p.tablet_click(40, 80, 1.0);
    // Row 96 is the point's 80, plus 1 for the nib's centre, plus 15. Kernel row 0 lands below the
    // centre, so the kernel is laid down bottom up.
    EXPECT_EQ(SurfaceRow(p.d->work, 80 - 15 + 31 - 0)[40], 126);   // kernel row 0, 15 below the centre
    for (int y = 0; y < 120; ++y)
        for (int xx = 0; xx < 160; ++xx) ASSERT_EQ(p.shown(xx, y), p.pixel(xx, y)) << xx << " " << y;
    nib::EngineUnload(&e);
    p.leave();
}

TEST_F(Plumebrush, CrossingTheSameSpotTwiceIsNoDarker)
{
    ASSERT_TRUE(app_ready());
    store(kKey, {{"wnd_left", 2000}, {"wnd_top", 2000}});
    QlTabletSetPresent(TRUE);
    ShowWindow(p.rig->frame, SW_SHOW);
    ASSERT_TRUE(p.open(160, 120));
    grey_ramp(p.d);
    // open() filled the layer with entry 1, which is almost black once the grey ramp is in place;
    // white is now 255.
    doctest::fill(p.layer()->image, 255);
    p.enter();
    p.tablet_click(100, 100, 0);
    auto move = [&](int x, int y) {
        POINT at{x, y};
        ClientToScreen(p.view, &at);
        QlSendQtTabletEvent(p.rig->frame, WM_MOUSEMOVE, at.x, at.y, 0.25);
        pump();
    };
    POINT at{20, 40};
    ClientToScreen(p.view, &at);
    ASSERT_TRUE(QlSendQtTabletEvent(p.rig->frame, WM_LBUTTONDOWN, at.x, at.y, 0.25));
    pump();
    move(60, 40);
    // Taken after the first crossing; going back to 30 and out to 60 again must leave every row as
    // it is here.
    const auto once = rows(p.layer()->image);
    move(30, 40);
    move(60, 40);
    EXPECT_EQ(rows(p.layer()->image), once);
    QlSendQtTabletEvent(p.rig->frame, WM_LBUTTONUP, at.x, at.y, 0);
    pump();
    // Shows that a wide band was really inked, since a blank image would pass the comparison too.
    EXPECT_GT(covered(), 200);
    EXPECT_NE(SurfaceRow(p.layer()->image, 41)[40], 255);
    p.leave();
}

TEST_F(Plumebrush, SettingsRoundTripAndAreClamped)
{
    p.enter();
    // The sliders exist only while the tool is entered, and leaving it is what stores their
    // values.
    p.slide(102, 40);
    p.slide(103, 50);
    p.slide(104, 60);
    p.leave();
    EXPECT_EQ(stored(kKey, "A_Aliasing"), 40);
    EXPECT_EQ(stored(kKey, "width"), 50);
    EXPECT_EQ(stored(kKey, "offset"), 60);
    // 257 is just past the top of the range. 1 << 31 is negative when read as a signed 32-bit
    // value, so the width ends at 0 and not at 256; the shift is done in 64 bits to keep it from
    // overflowing an int.
    store(kKey, {{"A_Aliasing", 9999}, {"width", int64_t(1) << 31}, {"offset", 257}});
    p.enter();
    EXPECT_EQ(p.bar(102), 256);
    EXPECT_EQ(p.bar(103), 0);
    EXPECT_EQ(p.bar(104), 256);
    p.leave();
}

}  // namespace
