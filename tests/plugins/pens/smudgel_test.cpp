// The smudge pen through the canvas: the pull length, a press alone, a flat
// area, the image border, the mask, and its dialog and settings.
#include "pixel_pen_rig.h"

namespace {

using penrig::PenRig;

constexpr const char* kKey = "Software\\Marrowick\\Smudgel\\DialogBox";

class Smudgel : public ::testing::Test {
protected:
    void open(int pull)
    {
        ASSERT_TRUE(r.pen.found);
        penrig::set_dword(kKey, "long", static_cast<DWORD>(pull));
        ASSERT_TRUE(r.open(12, 3));
        r.pen_shape({"#"}, 0, 0, 16, 16);   // one pixel under the point
        r.set_rows({"............", "0123456789ab", "............"});
    }
    PenRig r{"Smudgel"};
};

struct PullCase {
    const char* name;
    int pull;
    std::string row;   // row 1 after a press at 2 and one move to 6
};

TEST(SmudgelPull, PullLengthDecidesWhichStepsWrite)
{
    const PullCase cases[] = {
        {"999: every step writes the sample of the step before", 999, "0122345789ab"},
        {"450: every second step", 450, "0123355789ab"},
        {"0: a drag changes nothing", 0, "0123456789ab"},
        {"stored above the range: taken as 999", 5000, "0122345789ab"},
    };
    for (const PullCase& c : cases) {
        SCOPED_TRACE(c.name);
        PenRig rig{"Smudgel"};
        penrig::set_dword(kKey, "long", static_cast<DWORD>(c.pull));
        ASSERT_TRUE(rig.open(12, 3));
        rig.pen_shape({"#"}, 0, 0, 16, 16);
        rig.set_rows({"............", "0123456789ab", "............"});
        rig.press(2, 1);
        rig.drag(6, 1);
        rig.release(6, 1);
        EXPECT_EQ(rig.rows()[1], c.row);
        EXPECT_EQ(SurfaceRow(rig.doc()->composite, 1)[3], doctest::char_value(c.row[3]));
    }
}

TEST_F(Smudgel, PressAloneAndFlatAreasChangeNothing)
{
    open(999);
    r.press(4, 1);
    r.release(4, 1);
    EXPECT_EQ(r.rows()[1], "0123456789ab");
    r.pen_shape({"###", "###", "###"}, 1, 1, 16, 16);
    r.set_rows({"777777777777", "777777777777", "777777777777"});
    r.stroke({{1, 1}, {10, 1}, {4, 2}});
    EXPECT_EQ(r.rows(), (std::vector<std::string>{"777777777777", "777777777777", "777777777777"}));
}

TEST_F(Smudgel, TheBorderIsNeitherSampledNorWritten)
{
    open(999);
    // A drag that leaves the image on the right and comes back.
    r.press(9, 1);
    r.drag(15, 1);
    r.drag(11, 1);
    r.release(11, 1);
    // 10 takes 9's sample and 11 takes 10's. The steps outside sample and
    // write nothing, so on the way back 11 gets the value it had when it was
    // last sampled.
    EXPECT_EQ(r.rows()[1], "01234567899b");
    EXPECT_EQ(r.rows()[0], "............");
    EXPECT_EQ(r.rows()[2], "............");
}

TEST_F(Smudgel, MaskKeepsProtectedPixels)
{
    open(999);
    SurfaceRow(r.layer()->mask, 1)[4] = 0;
    r.doc()->flags |= DOC_MASK_ON;
    r.press(2, 1);
    r.drag(6, 1);
    r.release(6, 1);
    // 4 is protected, and 5 would take 4's sample, whose mask value was 0.
    EXPECT_EQ(r.rows()[1], "0122455789ab");
}

TEST_F(Smudgel, DialogShowsTheSettingAndStoresItsPlace)
{
    open(4000);
    HWND dialog = FindWindowA(nullptr, "指先ペン(v0.03)");
    ASSERT_TRUE(dialog);
    HWND bar = GetDlgItem(dialog, 1000);
    ASSERT_TRUE(bar);
    EXPECT_EQ(SendMessageA(bar, TBM_GETPOS, 0, 0), 999);
    EXPECT_EQ(GetWindow(dialog, GW_OWNER), GetParent(GetParent(GetParent(r.view()))));
    SendMessageA(bar, TBM_SETPOS, TRUE, 300);
    SendMessageA(dialog, WM_HSCROLL, TB_THUMBPOSITION, reinterpret_cast<LPARAM>(bar));
    SetWindowPos(dialog, nullptr, 40, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    r.leave();
    r.leave();
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(penrig::get_dword(kKey, "long"), 300);
    EXPECT_EQ(penrig::get_dword(kKey, "wnd_left"), 40);
    EXPECT_EQ(penrig::get_dword(kKey, "wnd_Top"), 50);
    // A stored place off the screen brings the dialog back onto it.
    penrig::set_dword(kKey, "wnd_left", 70000);
    penrig::set_dword(kKey, "wnd_Top", static_cast<DWORD>(-900));
    r.enter();
    r.enter();
    dialog = FindWindowA(nullptr, "指先ペン(v0.03)");
    ASSERT_TRUE(dialog);
    RECT place{};
    GetWindowRect(dialog, &place);
    EXPECT_GE(place.left, 0);
    EXPECT_GE(place.top, 0);
    EXPECT_LE(place.right, GetSystemMetrics(SM_CXSCREEN));
    r.leave();
}

}  // namespace
