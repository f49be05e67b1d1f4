// The edge pen through the canvas: the three modes on a shape the canvas
// stamps for it, the mask, hovers that must apply nothing (after Undo, over a
// selection), its dialog and its settings.
#include "pixel_pen_rig.h"

namespace {

using penrig::PenRig;

constexpr const char* kKey = "Software\\Halvorn!\\Quillet\\Add-In\\Rimnib";

// A two by two block at columns 3 and 4, rows 2 and 3. Its 0 is the primary colour the tests set,
// and 1, the secondary, appears nowhere in it, so any 1 found later was drawn by the pen.
const std::vector<std::string> kBlob = {"........", "........", "...00...", "...00...", "........", "........"};

class Rimnib : public ::testing::Test {
protected:
    // Mode 0 stores nothing. The mode is written before the image is opened, so it is already in
    // place when the pen starts.
    void open(int mode)
    {
        ASSERT_TRUE(r.pen.found);
        if (mode) penrig::set_dword(kKey, "mode", static_cast<DWORD>(mode));
        ASSERT_TRUE(r.open(8, 6));
        r.set_rows(kBlob);
        r.doc()->primary = 0;
        r.doc()->secondary = 1;
        draw_mode = DRAW_RECT_FILL;
    }
    void TearDown() override { draw_mode = DRAW_FREE; }
    // A filled rectangle over the whole image, drawn by the canvas for the pen.
    void cover()
    {
        r.press(0, 0);
        r.drag(7, 5);
        r.release(7, 5);
    }
    PenRig r{"Rimnib"};
};

TEST_F(Rimnib, DescribesItself)
{
    open(0);
    EXPECT_EQ(r.pen.info.flags, 0x12008u);
    EXPECT_TRUE(r.pen.flags & TOOL_HOST_SHAPES);
    // The two trailing spaces belong to the pen's name; the dialog's title, used to find it
    // further down, has none.
    EXPECT_STREQ(r.pen.pen_name, "Edge pen  ");
    EXPECT_STREQ(r.pen.info.version, "1.01");
    EXPECT_TRUE(r.pen.has_button);
    EXPECT_TRUE(r.pen.has_cursor);
}

struct ModeCase {
    const char* name;
    int stored;
    std::vector<std::string> after;
};

TEST(RimnibModes, OutlineThePrimaryColourInsideTheShape)
{
    // A background pixel beside a primary one takes the secondary colour. Mode 101 marks rows 1
    // and 4, above and below the block, and 102 marks columns 2 and 5. With both, the diagonal
    // neighbours such as (2, 1) stay as they were.
    const ModeCase cases[] = {
        {"101: vertical only", 101, {"........", "...11...", "...00...", "...00...", "...11...", "........"}},
        {"102: horizontal only", 102, {"........", "........", "..1001..", "..1001..", "........", "........"}},
        {"103: both", 103, {"........", "...11...", "..1001..", "..1001..", "...11...", "........"}},
        {"nothing stored: both", 0, {"........", "...11...", "..1001..", "..1001..", "...11...", "........"}},
        {"stored out of range: both", 7, {"........", "...11...", "..1001..", "..1001..", "...11...", "........"}},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own rig, so the pen starts again and reads the mode stored just
        // below. This is why the test does without the fixture and its single rig.
        PenRig r{"Rimnib"};
        ASSERT_TRUE(r.pen.found);
        if (c.stored) penrig::set_dword(kKey, "mode", static_cast<DWORD>(c.stored));
        ASSERT_TRUE(r.open(8, 6));
        r.set_rows(kBlob);
        r.doc()->primary = 0;
        r.doc()->secondary = 1;
        draw_mode = DRAW_RECT_FILL;
        r.press(0, 0);
        r.drag(7, 5);
        r.release(7, 5);
        // There is no fixture here to restore the global drawing mode, so it is done by hand.
        draw_mode = DRAW_FREE;
        EXPECT_EQ(r.rows(), c.after);
        r.leave();
        // Leaving stores the mode in use, so both the missing value and the out of range 7 come
        // back as 103.
        EXPECT_EQ(penrig::get_dword(kKey, "mode"), c.stored >= 101 && c.stored <= 103 ? c.stored : 103);
    }
}

TEST_F(Rimnib, OnlyInsideTheShapeAndWhereTheMaskAllows)
{
    open(103);
    // Zero protects (3, 1), which mode 103 would otherwise turn into 1, since it lies directly
    // above the block.
    SurfaceRow(r.layer()->mask, 1)[3] = 0;
    r.doc()->flags |= DOC_MASK_ON;
    r.press(0, 0);
    r.drag(3, 5);
    r.release(3, 5);
    // Columns 0 to 3: the mask keeps (3, 1); column 4 lies outside the shape.
    EXPECT_EQ(r.rows(), (std::vector<std::string>{"........", "........", "..100...", "..100...", "...1....",
                                                  "........"}));
}

TEST_F(Rimnib, HoversApplyNothingAfterUndoOrOverASelection)
{
    open(103);
    cover();
    // Undo proves something only if the shape changed the image first.
    ASSERT_NE(r.rows(), kBlob);
    DocumentUndo(r.doc());
    ASSERT_EQ(r.rows(), kBlob);
    // Reusing the finished shape's box on a hover would draw the undone outline again.
    r.hover(3, 3);
    r.hover(4, 1);
    EXPECT_EQ(r.rows(), kBlob);
    // A selection holds an inclusive rectangle, not a shape's box.
    r.doc()->selection = {0, 0, 7, 5};
    r.doc()->flags |= DOC_SELECTION;
    draw_mode = DRAW_FREE;
    r.hover(2, 2);
    EXPECT_EQ(r.rows(), kBlob);
}

TEST_F(Rimnib, DialogSetsTheModeAndStoresItsPlace)
{
    // 90000 lies beyond the screen's edges, so the dialog must be moved back into view when it
    // opens.
    penrig::set_dword(kKey, "wnd_left", 90000);
    penrig::set_dword(kKey, "wnd_top", 90000);
    open(101);
    HWND dialog = FindWindowA(nullptr, "Edge pen");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 101), static_cast<UINT>(BST_CHECKED));
    RECT place{};
    GetWindowRect(dialog, &place);
    EXPECT_LE(place.right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_LE(place.bottom, GetSystemMetrics(SM_CYSCREEN));
    // Sends the dialog the same notification a click on button 102 would, and the next shape must
    // already use the new mode.
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(102, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, 102)));
    cover();
    EXPECT_EQ(r.rows(), (std::vector<std::string>{"........", "........", "..1001..", "..1001..", "........",
                                                  "........"}));
    r.leave();
    // The checks follow a second leave, so a repeated call must not disturb the stored settings.
    r.leave();
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(penrig::get_dword(kKey, "mode"), 102);
    // What is stored is the place the dialog was moved to, not the 90000 it was given.
    EXPECT_EQ(penrig::get_dword(kKey, "wnd_left"), place.left);
}

}  // namespace
