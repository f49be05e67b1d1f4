// The colour pencil as the program finds and drives it: the mix of ink,
// neighbours and grain, the strength from the tablet's pressure through the
// stand-in, paint-once strokes, the preview and its stored settings.
#include <gtest/gtest.h>

#include "../pen_rig.h"

using namespace pentest;

namespace {

constexpr const char* kKey = "Software\\Halvorn!\\Quillet\\Add-In\\Crayonette";

class Crayonette : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(p.ready());
        ASSERT_TRUE(p.open(12, 10));
    }
    void TearDown() override { QlTabletSetPresent(FALSE); }
    PenRig p{QL_CRAYONETTE_PATH, "Crayonette.so"};
};

TEST_F(Crayonette, DescribesItselfToTheScan)
{
    const PluginInfo info = p.info();
    EXPECT_EQ(info.flags, 0x2008u);
    EXPECT_STREQ(info.file_type, "色鉛筆");
    EXPECT_STREQ(info.description, "256色 色鉛筆(筆圧対応)");
    EXPECT_STREQ(info.version, "1.05");
    EXPECT_EQ(p.name, "色鉛筆");
    EXPECT_NE(p.button, tool_default_button);
    EXPECT_TRUE(p.cursor);
}

struct MixCase {
    const char* name;
    int pressure, stiffness, blur;
    int x, y;   // the press, with a one-pixel pen shape
    std::vector<std::pair<std::pair<int, int>, int>> around;
    int expected;
};

TEST_F(Crayonette, MixesInkNeighboursAndGrain)
{
    const MixCase cases[] = {
        {"full pressure, no grain: the ink", 100, 80, 0, 5, 5, {{{4, 5}, kLight}}, kBlack},
        {"no pressure, no neighbours: the pixel", 0, 0, 0, 5, 5, {{{4, 5}, kBlack}}, kWhite},
        {"half pressure over white", 50, 0, 0, 5, 5, {}, kMid},
        // (100 x 255 + 3 x 80 x 255) / 420 = 206
        {"one black neighbour of four", 0, 80, 0, 5, 5, {{{4, 5}, kBlack}}, kLight},
        // (0 + 3 x 100 x 255) / 400 = 191: the missing upper neighbour is left out
        {"on row 0", 0, 100, 0, 6, 0, {{{6, 0}, kBlack}}, kLight},
        {"on the last column", 0, 100, 0, 11, 4, {{{11, 4}, kBlack}}, kLight},
        // Grain: strength 50 + (grain x 100 >> 6) - 50.
        {"grain 63: 98 % ink", 50, 0, 100, 0, 0, {}, kBlack},
        {"grain 31: 48 % ink", 50, 0, 100, 1, 0, {}, kMid},
        {"grain 16: 25 % ink", 50, 0, 100, 0, 1, {}, kLight},
        {"grain 0: no ink", 50, 0, 100, 4, 3, {}, kWhite},
    };
    for (const MixCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(p.open(12, 10));
        store(kKey, {{"pressure", c.pressure}, {"stiffness", c.stiffness}, {"blur", c.blur}});
        p.enter();
        for (const auto& [at, index] : c.around) SurfaceRow(p.layer()->image, at.second)[at.first] = BYTE(index);
        p.press(c.x, c.y);
        p.release(c.x, c.y);
        EXPECT_EQ(p.pixel(c.x, c.y), c.expected);
        EXPECT_EQ(p.shown(c.x, c.y), c.expected);
        p.leave();
    }
}

TEST_F(Crayonette, PaintsEachPixelOncePerStrokeAndAgainAtTheNextPress)
{
    store(kKey, {{"pressure", 50}, {"stiffness", 0}, {"blur", 0}});
    p.enter();
    p.press(5, 5);
    EXPECT_EQ(p.pixel(5, 5), kMid);
    p.slide(101, 100);
    p.drag(7, 5);
    p.drag(5, 5);
    EXPECT_EQ(p.pixel(5, 5), kMid);
    EXPECT_EQ(p.pixel(6, 5), kBlack);
    p.release(5, 5);
    p.press(5, 5);
    EXPECT_EQ(p.pixel(5, 5), kBlack);
    p.release(5, 5);
    // A pen shape without a 0 paints nothing.
    p.shape({});
    p.press(8, 8);
    p.release(8, 8);
    EXPECT_EQ(p.pixel(8, 8), kWhite);
}

TEST_F(Crayonette, ThePreviewIsAHalfToneOfThePenShapeInTheCompositeOnly)
{
    p.shape({{15, 15}, {16, 15}, {15, 16}, {16, 16}});
    p.d->primary = kDark;
    p.enter();
    SetFocus(p.view);   // the canvas follows the pointer only with the keyboard
    p.hover(5, 4);
    int dark = 0;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) dark += p.shown(x, y) == kDark;
    EXPECT_EQ(dark, 2);   // level 8 sets two cells of every 2 x 2
    EXPECT_EQ(rows(p.layer()->image), rows(p.layer()->backup));
    p.hover(8, 2);
    EXPECT_EQ(p.shown(5, 4) == kDark || p.shown(6, 4) == kDark || p.shown(5, 5) == kDark, false);
    // Focus loss takes it away.
    SendMessageA(p.view, WM_KILLFOCUS, 0, 0);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) ASSERT_EQ(p.shown(x, y), kWhite) << x << " " << y;
    p.leave();
}

struct TabletCase {
    const char* name;
    int range, threshold, pressure;   // tablet pressure 0 to 1023
    int expected;
};

// Pressure 0, no neighbours, no grain: the strength is the tablet's alone.
TEST_F(Crayonette, TheTabletsPressureAboveTheThresholdRaisesTheStrength)
{
    ASSERT_TRUE(app_ready());
    store(kKey, {{"pressure", 0}, {"stiffness", 0}, {"blur", 0}, {"wnd_left", 2000}, {"wnd_top", 2000}});
    QlTabletSetPresent(TRUE);
    ShowWindow(p.rig->frame, SW_SHOW);
    ASSERT_TRUE(p.open(64, 64));
    p.enter();
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(p.dialog(), 104)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(p.dialog(), 105)));
    p.tablet_click(40, 40, 0);   // the first click activates the window
    const TabletCase cases[] = {
        {"at the threshold: none", 256, 80, 80, kWhite},
        {"50 above at full range", 256, 80, 130, kMid},
        {"100 above at half range", 128, 80, 180, kMid},
        {"far above: clamped to full ink", 256, 80, 1023, kBlack},
        {"below a higher threshold", 256, 200, 180, kWhite},
        {"no range: none", 0, 80, 1023, kWhite},
    };
    int x = 4;
    for (const TabletCase& c : cases) {
        SCOPED_TRACE(c.name);
        p.slide(104, c.range);
        p.slide(105, c.threshold);
        p.tablet_click(x, 10, c.pressure / double(QL_TABLET_MAX_PRESSURE));
        EXPECT_EQ(p.pixel(x, 10), c.expected);
        x += 6;
    }
    p.leave();
    // The tablet's settings are never stored.
    EXPECT_EQ(stored(kKey, "range"), -1);
    EXPECT_EQ(p.registry.text().find("104"), std::string::npos);
}

TEST_F(Crayonette, WithoutATabletItsTrackbarsAreDisabled)
{
    p.enter();
    ASSERT_TRUE(p.dialog());
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(p.dialog(), 104)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(p.dialog(), 105)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(p.dialog(), 101)));
    p.leave();
}

TEST_F(Crayonette, SettingsRoundTripClampedAndThePlaceKeptOnTheScreen)
{
    p.enter();
    p.slide(101, 33);
    p.slide(102, 44);
    p.slide(103, 55);
    p.leave();
    EXPECT_EQ(stored(kKey, "pressure"), 33);
    EXPECT_EQ(stored(kKey, "stiffness"), 44);
    EXPECT_EQ(stored(kKey, "blur"), 55);
    EXPECT_NE(stored(kKey, "wnd_left"), -1);
    p.enter();
    EXPECT_EQ(p.bar(102), 44);
    p.leave();
    // A stiffness of 2^31 would overflow the mix; a far place would hide the dialog.
    store(kKey, {{"stiffness", int64_t(1) << 31}, {"blur", 101}, {"pressure", 4000000000}, {"wnd_left", 90000},
                 {"wnd_top", -5000}});
    p.enter();
    EXPECT_EQ(p.bar(102), 0);
    EXPECT_EQ(p.bar(103), 100);
    EXPECT_EQ(p.bar(101), 0);
    RECT r{};
    GetWindowRect(p.dialog(), &r);
    EXPECT_GE(r.left, 0);
    EXPECT_GE(r.top, 0);
    EXPECT_LE(r.right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_LE(r.bottom, GetSystemMetrics(SM_CYSCREEN));
    p.leave();
}

}  // namespace
