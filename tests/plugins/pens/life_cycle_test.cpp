// The seven pixel pens told to leave twice, moved after a leave, entered
// twice, and given a document of another size without a new enter: no pen
// reads or writes outside the image in front of it, and each still paints.
#include "pixel_pen_rig.h"

namespace {

using penrig::PenRig;

int accept_box(HWND, const char*, const char*, UINT, void*)
{
    return IDOK;
}

struct LifeCase {
    const char* name;
    bool paints_a_checker;   // a stroke over a checker of two colours changes pixels
};

TEST(PixelPens, LeaveEnterMovesAndAnotherSize)
{
    QlSetMessageBoxHandler(accept_box, nullptr);
    WNDCLASSA wc{};
    if (!GetClassInfoA(nullptr, "Quillet palette window", &wc)) {
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "Quillet palette window";
        RegisterClassA(&wc);
    }
    HWND palette = CreateWindowExA(0, "Quillet palette window", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                   nullptr, nullptr);
    const LifeCase cases[] = {{"Indexnudge", true}, {"Smudgel", true},   {"Mottlenib", true}, {"Smoothedge", false},
                              {"Rimnib", false},    {"Meanbrush", true}, {"Mosaicnib", true}};
    const std::vector<std::string> checker = {"0z0z0z", "z0z0z0", "0z0z0z", "z0z0z0", "0z0z0z"};
    for (const LifeCase& c : cases) {
        SCOPED_TRACE(c.name);
        PenRig r{c.name};
        ASSERT_TRUE(r.pen.found);
        HWND big = r.open(40, 30);
        r.pen_shape({"###", "###", "###"}, 1, 1, 16, 16, big);
        r.doc(big)->primary = 9;
        r.enter();
        r.stroke({{5, 5}, {20, 10}, {39, 29}});
        r.leave();
        r.leave();
        // Moves after a leave, with and without the button.
        r.hover(8, 8);
        r.press(9, 9);
        r.leave();
        r.drag(30, 25);
        r.drag(-5, 40);
        r.release(-5, 40);
        r.hover(39, 29);
        SendMessageA(r.view(), WM_KILLFOCUS, 0, 0);

        // A smaller image becomes the active one; the tool stays without a new enter.
        HWND small = r.open(6, 5, 1, false);
        r.pen_shape({"###", "###", "###"}, 1, 1, 16, 16, small);
        r.set_rows(checker, small);
        r.doc(small)->primary = 9;
        r.hover(5, 4);
        r.stroke({{0, 0}, {5, 4}, {60, 50}});
        r.hover(100, 100);
        if (c.paints_a_checker) {
            EXPECT_NE(r.rows(small), checker);
        }
        r.enter();
        r.enter();
        r.stroke({{2, 2}, {3, 1}});
        r.leave();
        EXPECT_EQ(r.rows(small).size(), 5u);
    }
    DestroyWindow(palette);
    QlSetMessageBoxHandler(nullptr, nullptr);
}

}  // namespace
