// The sign pen as the program finds and drives it: the mix of ink and
// neighbours, paint-once strokes, masks, the preview, all-layers strokes and
// its settings, read at each selection and never written.
#include <gtest/gtest.h>

#include "../../../app/canvas/canvas_fixture.h"
#include "../pen_rig.h"

using namespace pentest;

namespace {

std::vector<int> shown_values(const ImageDocument* d)
{
    std::vector<int> out;
    for (int y = 0; y < SurfaceHeight(d->composite); ++y)
        for (int x = 0; x < SurfaceWidth(d->composite); ++x) out.push_back(SurfaceRow(d->composite, y)[x]);
    return out;
}

class Feltmark : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(p.ready());
        ASSERT_TRUE(p.open(12, 10));
    }
    void store(int paint, int param) { pentest::store(kKey, {{"paint", paint}, {"param", param}}); }
    static constexpr const char* kKey = "Software\\Halvorn!\\Quillet\\Add-In\\Feltmark";
    PenRig p{QL_FELTMARK_PATH, "Feltmark.so"};
};

TEST_F(Feltmark, DescribesItselfToTheScan)
{
    const PluginInfo info = p.info();
    EXPECT_EQ(info.flags, 0x2008u);
    EXPECT_STREQ(info.file_type, "サインペン");
    EXPECT_STREQ(info.description, "256色サインペン");
    EXPECT_STREQ(info.version, "1.05");
    EXPECT_EQ(p.name, "ｻｲﾝﾍﾟﾝ");
    EXPECT_NE(p.button, tool_default_button);
    EXPECT_TRUE(p.cursor);
}

struct MixCase {
    const char* name;
    int paint, param;
    int x, y;                 // the press, with a one-pixel pen shape
    std::vector<std::pair<std::pair<int, int>, int>> around;   // pixels set before, as (x, y), index
    int expected;
};

TEST_F(Feltmark, MixesInkWithThePixelAndItsNeighbours)
{
    const MixCase cases[] = {
        {"full ink whatever the neighbours", 100, 80, 5, 5, {{{4, 5}, kLight}}, kBlack},
        {"no ink, no neighbours: the pixel itself", 0, 0, 5, 5, {{{4, 5}, kBlack}}, kWhite},
        // (100 x 255 + 3 x 80 x 255) / 420 = 206
        {"no ink: one black neighbour of four", 0, 80, 5, 5, {{{4, 5}, kBlack}}, kLight},
        // 255 x 50 / 100 = 127
        {"half ink over white", 50, 0, 5, 5, {}, kMid},
        // (0 + 3 x 100 x 255) / 400 = 191: the missing left neighbour is left out
        {"on column 0", 0, 100, 0, 4, {{{0, 4}, kBlack}}, kLight},
        {"on the last row", 0, 100, 6, 9, {{{6, 9}, kBlack}}, kLight},
        // (100 x 255 + 100 x 255 + 2 x 100 x 0) / 400 = 127, then half ink: 63
        {"half ink, two black neighbours", 50, 100, 5, 5, {{{5, 4}, kBlack}, {{5, 6}, kBlack}}, kDark},
    };
    for (const MixCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(p.open(12, 10));
        store(c.paint, c.param);
        p.enter();
        for (const auto& [at, index] : c.around) SurfaceRow(p.layer()->image, at.second)[at.first] = BYTE(index);
        p.press(c.x, c.y);
        p.release(c.x, c.y);
        EXPECT_EQ(p.pixel(c.x, c.y), c.expected);
        EXPECT_EQ(p.shown(c.x, c.y), c.expected);   // composed
        p.leave();
    }
}

TEST_F(Feltmark, PaintsEachPixelOncePerStrokeAndAgainAtTheNextPress)
{
    store(50, 0);
    p.enter();
    p.press(5, 5);
    EXPECT_EQ(p.pixel(5, 5), kMid);
    // More ink in the middle of the stroke: the pixel already painted keeps its mix.
    p.slide(101, 100);
    p.drag(7, 5);
    p.drag(5, 5);
    EXPECT_EQ(p.pixel(5, 5), kMid);
    EXPECT_EQ(p.pixel(6, 5), kBlack);
    p.release(5, 5);
    p.press(5, 5);
    EXPECT_EQ(p.pixel(5, 5), kBlack);
    p.release(5, 5);
}

TEST_F(Feltmark, DrawsTheWholePenShapeAlongTheDrag)
{
    p.shape({{14, 15}, {15, 15}, {15, 16}});
    p.enter();
    p.stroke({{3, 2}, {6, 2}});
    EXPECT_EQ(rows(p.layer()->image), (std::vector<std::string>{
                                          "111111111111",
                                          "111111111111",
                                          "110000011111",
                                          "111000011111",
                                          "111111111111",
                                          "111111111111",
                                          "111111111111",
                                          "111111111111",
                                          "111111111111",
                                          "111111111111",
                                      }));
    p.shape({});
    p.stroke({{8, 8}, {9, 8}});
    EXPECT_EQ(p.pixel(8, 8), kWhite);   // a shape without a 0 paints nothing
}

TEST_F(Feltmark, MaskAndTheMKeyProtectPixels)
{
    p.enter();
    for (bool m_key : {false, true}) {
        SCOPED_TRACE(m_key);
        doctest::fill(p.layer()->image, kWhite);
        SurfaceRow(p.layer()->mask, 5)[5] = 0;
        canvastest::Keys keys;
        SetFocus(p.view);
        if (m_key)
            keys.hold('M');
        else
            p.d->flags |= DOC_MASK_ON;
        p.stroke({{4, 5}, {6, 5}});
        EXPECT_EQ(p.pixel(4, 5), kBlack);
        EXPECT_EQ(p.pixel(5, 5), kWhite);
        EXPECT_EQ(p.pixel(6, 5), kBlack);
        p.d->flags &= ~DOC_MASK_ON;
    }
    // Neither: the protected pixel takes ink.
    p.stroke({{5, 5}, {5, 5}});
    EXPECT_EQ(p.pixel(5, 5), kBlack);
}

TEST_F(Feltmark, MaskViewDrawsNothing)
{
    p.enter();
    p.d->flags |= DOC_MASK_VIEW;
    p.stroke({{4, 5}, {8, 5}});
    p.d->flags &= ~DOC_MASK_VIEW;
    EXPECT_EQ(p.pixel(6, 5), kWhite);
    EXPECT_EQ(SurfaceRow(p.layer()->mask, 5)[6], 255);
}

TEST_F(Feltmark, ThePreviewTouchesTheCompositeOnly)
{
    std::vector<std::pair<int, int>> square;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) square.emplace_back(x, y);
    p.shape(square);
    p.d->primary = kDark;
    p.enter();
    const auto layer_before = rows(p.layer()->image);
    SetFocus(p.view);   // the canvas follows the pointer only with the keyboard
    p.hover(3, 3);
    // Half the cells of the image around the pointer show the primary: tone level 8.
    int dark = 0;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) dark += p.shown(x, y) == kDark;
    EXPECT_EQ(dark, 60);
    EXPECT_EQ(rows(p.layer()->image), layer_before);
    // Moving far away takes the old preview with it.
    ASSERT_TRUE(p.open(60, 60));
    p.d->primary = kDark;
    SetFocus(p.view);
    p.hover(5, 5);
    EXPECT_EQ(p.shown(5, 5) == kDark || p.shown(6, 5) == kDark, true);
    p.hover(50, 50);
    EXPECT_EQ(p.shown(5, 5), kWhite);
    EXPECT_EQ(p.shown(6, 5), kWhite);
    EXPECT_EQ(rows(p.layer()->image), rows(p.layer()->backup));
    p.leave();
    EXPECT_EQ(p.shown(50, 50), kWhite);
}

// In all-layers mode the stroke reads the picture as it was at the press,
// so it writes what the same stroke writes over one layer showing that picture.
TEST_F(Feltmark, AllLayersReadsTheCompositeAsItWasAtThePress)
{
    store(50, 100);
    auto run = [&](bool two_layers) {
        EXPECT_TRUE(p.open(16, 12, two_layers ? 2 : 1));
        grey_ramp(p.d);
        if (two_layers) {
            doctest::fill(p.rig->doc(p.image)->layers->next->layer->image, 128);
            p.layer()->transparent = kWhite;
            p.d->flags |= DOC_ALL_LAYERS;
        } else {
            doctest::fill(p.layer()->image, 128);
        }
        SurfaceCopy(p.layer()->backup, p.layer()->image);
        DocumentSetDirtyRect(p.d, nullptr);
        ComposeDirtyRect(p.d);
        p.shape({{15, 15}, {16, 15}, {15, 16}});
        p.enter();
        SetFocus(p.view);
        p.hover(8, 8);   // a preview that the press must not read
        p.stroke({{3, 5}, {9, 5}, {4, 6}, {10, 7}});
        p.leave();
        return shown_values(p.d);
    };
    const auto one = run(false);
    const auto all = run(true);
    EXPECT_EQ(all, one);
    EXPECT_NE(one, std::vector<int>(one.size(), 128));
}

TEST_F(Feltmark, SettingsAreReadAtEachSelectionAndNeverWritten)
{
    store(30, 40);
    p.enter();
    ASSERT_TRUE(p.dialog());
    EXPECT_EQ(p.bar(101), 30);
    EXPECT_EQ(p.bar(102), 40);
    p.slide(101, 90);
    RECT r{};
    GetWindowRect(p.dialog(), &r);
    SetWindowPos(p.dialog(), nullptr, r.left + 37, r.top + 11, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    GetWindowRect(p.dialog(), &r);
    p.leave();
    EXPECT_FALSE(p.dialog());
    const std::string stored = p.registry.text();
    EXPECT_EQ(stored.find("wnd_left"), std::string::npos);
    // Selected again: the stored value wins over the moved slider, the dialog comes back where it was left.
    p.enter();
    EXPECT_EQ(p.bar(101), 30);
    RECT again{};
    GetWindowRect(p.dialog(), &again);
    EXPECT_EQ(again.left, r.left);
    EXPECT_EQ(again.top, r.top);
    p.leave();
    EXPECT_EQ(p.registry.text(), stored);
    // Stored values out of range are clamped.
    store(5000, -3);
    p.enter();
    EXPECT_EQ(p.bar(101), 100);
    EXPECT_EQ(p.bar(102), 0);
    p.leave();
}

}  // namespace
