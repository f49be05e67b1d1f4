// Line thinning: the shapes it must reduce, the rule that it only ever
// writes the background index (or fills a hole), its faster passes against
// a word-for-word thinning, and the command on a layer.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "../core/doc_fixture.h"
#include "../shell/shell_fixture.h"
#include "thinning_reference.h"
#include "windows/image_tool_commands.h"
#include "windows/sharpening.h"

namespace {

// Checks line thinning on small pictures written as text, on random pictures and through the
// command on a document's layer. A picture goes through two steps: AnalyseOutline builds a plane
// of links between background pixels, then ThinForeground uses that plane to reduce the foreground
// in place. The random test runs a slower reference on the same pixels and links and wants
// identical results. The last tests cover the layer's own background index, the undo copy and the
// notices to other windows.
constexpr uint8_t kBg = 255;

// Rows of text: '.' background, any other digit a foreground index.
BytePlane plane_of(const std::vector<std::string>& rows) {
    // The first row gives the width, so there must be at least one row and none may be longer than
    // it. EXPECT_TRUE is used because the ASSERT macros can't appear in a function that returns a
    // value.
    BytePlane p;
    EXPECT_TRUE(p.Create(int32_t(rows[0].size()), int32_t(rows.size())));
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x) p.Row(int32_t(y))[x] = uint8_t(doctest::char_value(rows[y][x]));
    return p;
}
std::vector<std::string> rows_of(const BytePlane& p) {
    std::vector<std::string> out;
    for (int32_t y = 0; y < p.height; ++y) {
        std::string row;
        for (int32_t x = 0; x < p.width; ++x) row += doctest::value_char(p.Row(y)[x]);
        out.push_back(row);
    }
    return out;
}
// The links must be taken from the untouched picture, before ThinForeground changes w.
std::vector<std::string> thinned(const std::vector<std::string>& rows) {
    BytePlane w = plane_of(rows), k;
    EXPECT_TRUE(AnalyseOutline(w, kBg, &k));
    EXPECT_EQ(ThinForeground(w, kBg, 0, k), 1);
    return rows_of(w);
}

TEST(Thinning, ShapesBecomeLinesOnePixelWide) {
    struct Case {
        const char* name;
        std::vector<std::string> before, after;
    };
    // In the case with the hole the columns carry the digits 1 to 5, so the result tells where the
    // filled value came from: the centre ends as 2, its left neighbour's index, and not as 3 like
    // the rest of that column.
    const Case cases[] = {
        {"solid 3 x 3 square",
         {".....", ".111.", ".111.", ".111.", "....."},
         {".....", ".....", "..1..", ".....", "....."}},
        {"solid 5 x 5 square",
         {".......", ".11111.", ".11111.", ".11111.", ".11111.", ".11111.", "......."},
         {".......", ".......", ".......", "...1...", ".......", ".......", "......."}},
        {"5 x 5 square with a one-pixel hole, filled from its left",
         {".......", ".12345.", ".12345.", ".12.45.", ".12345.", ".12345.", "......."},
         {".......", ".......", ".......", "...2...", ".......", ".......", "......."}},
        {"bar 3 wide, 6 tall: middle column less its ends",
         {".....", ".111.", ".111.", ".111.", ".111.", ".111.", ".111.", "....."},
         {".....", ".....", "..1..", "..1..", "..1..", "..1..", ".....", "....."}},
        {"bar 2 wide, 5 tall: the left column whole",
         {"....", ".11.", ".11.", ".11.", ".11.", ".11.", "...."},
         {"....", ".1..", ".1..", ".1..", ".1..", ".1..", "...."}},
        {"one-pixel lines: horizontal, vertical, 45 degrees",
         {"........", ".1111...", "......1.", ".1....1.", "..1...1.", "...1....", "........"},
         {"........", ".1111...", "......1.", ".1....1.", "..1...1.", "...1....", "........"}},
        {"staircase two wide: a diagonal, the last row keeps both",
         {".......", ".11....", "..11...", "...11..", "....11.", "......."},
         {".......", ".1.....", "..1....", "...1...", "....11.", "......."}},
        {"nothing in the foreground", {"....", "....", "...."}, {"....", "....", "...."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(thinned(c.before), c.after);
    }
}

// On random pictures: the faster passes give exactly the word-for-word
// result, a foreground pixel only ever becomes the background index, and a
// background pixel changes only as a filled hole.
TEST(Thinning, RandomPicturesOnlyLoseForegroundAndMatchTheReference) {
    // A fixed seed gives the same pictures on each run, so a failure can be repeated.
    std::mt19937 random(20261217);
    struct Size {
        int32_t w, h;
        int density;  // percent of foreground
    };
    // The sizes with a width or height of 1 have no interior pixels, which tests the handling of
    // the borders.
    const Size sizes[] = {{1, 1, 50}, {1, 9, 70}, {9, 1, 70}, {2, 2, 90}, {17, 13, 55}, {32, 24, 75}, {40, 31, 90}};
    for (const Size& s : sizes)
        for (int limit : {0, 1, 3})
            for (int round = 0; round < 6; ++round) {
                SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " limit " << limit << " round " << round);
                BytePlane w;
                ASSERT_TRUE(w.Create(s.w, s.h));
                std::vector<uint8_t> before(size_t(s.w) * s.h);
                // Foreground values are 0 to 3 and so can't be mistaken for the background, 255. A
                // density of 75 makes about three pixels in four foreground.
                for (size_t i = 0; i < before.size(); ++i)
                    before[i] = int(random() % 100) < s.density ? uint8_t(random() % 4) : kBg;
                for (int32_t y = 0; y < s.h; ++y)
                    for (int32_t x = 0; x < s.w; ++x) w.Row(y)[x] = before[size_t(y) * s.w + x];
                BytePlane k;
                ASSERT_TRUE(AnalyseOutline(w, kBg, &k));
                std::vector<uint8_t> expected = before;
                // The reference gets the same link plane and limit, so a difference can come from
                // the thinning alone.
                thinref::Thin(expected, s.w, s.h, kBg, k, limit);
                ASSERT_EQ(ThinForeground(w, kBg, limit, k), 1);
                for (int32_t y = 0; y < s.h; ++y)
                    for (int32_t x = 0; x < s.w; ++x) {
                        const uint8_t was = before[size_t(y) * s.w + x], now = w.Row(y)[x];
                        ASSERT_EQ(now, expected[size_t(y) * s.w + x]) << "at " << x << "," << y;
                        if (was != kBg && now != was) {
                            ASSERT_EQ(now, kBg) << "at " << x << "," << y;
                        }
                        if (was == kBg && now != kBg) {
                            // A hole is filled from the pixel on its left, so nothing in column 0
                            // can be filled.
                            ASSERT_GT(x, 0);
                            ASSERT_NE(now, kBg);
                        }
                    }
            }
}

TEST(Thinning, OutlineLinksAreStoredAtBothEnds) {
    BytePlane w = plane_of({"......", ".1111.", ".1111.", "..11..", "......"}), k;
    ASSERT_TRUE(AnalyseOutline(w, kBg, &k));
    // The link plane has a border of one pixel all round, so a 6 x 5 picture gives 8 x 7. The
    // lambda below adds 1 to both coordinates, which makes -1 a valid position.
    ASSERT_EQ(k.width, 8);
    ASSERT_EQ(k.height, 7);
    auto at = [&](int x, int y) { return k.Row(y + 1)[x + 1]; };
    // Half of the eight directions is enough, as the other half are their far ends. Bit 0x01 at
    // (x, y) leads to (x - 1, y + 1), where 0x80 must lead back.
    const struct {
        uint8_t bit, far_bit;
        int dx, dy;
    } pairs[] = {{0x01, 0x80, -1, 1}, {0x02, 0x40, 0, 1}, {0x04, 0x20, 1, 1}, {0x08, 0x10, -1, 0}};
    int links = 0;
    for (int y = -1; y <= 5; ++y)
        for (int x = -1; x <= 6; ++x)
            for (const auto& p : pairs)
                if (at(x, y) & p.bit) {
                    SCOPED_TRACE(testing::Message() << x << "," << y << " bit " << int(p.bit));
                    ++links;
                    EXPECT_TRUE(at(x + p.dx, y + p.dy) & p.far_bit);
                    EXPECT_EQ(w.Row(y)[x], kBg);  // links join background pixels only
                }
    // Without any links the loop would pass without having checked anything.
    EXPECT_GT(links, 0);
}

TEST(Thinning, AMismatchedLinkPlaneIsRefusedAndLeavesTheWork) {
    BytePlane w = plane_of({".....", ".111.", ".111.", ".111.", "....."}), k;
    // A 5 x 5 picture needs a 7 x 7 link plane, so 3 x 3 doesn't fit. The call must return 0
    // before it has written a pixel.
    ASSERT_TRUE(k.Create(3, 3));
    const auto before = rows_of(w);
    EXPECT_EQ(ThinForeground(w, kBg, 0, k), 0);
    EXPECT_EQ(rows_of(w), before);
}

TEST(Sharpen, TheCommandThinsTheCurrentLayerByItsBackground) {
    doctest::Doc doc(8, 6, 2);
    LayerRecord* top = doc.layer(2);
    DocumentSelectLayer(doc.d, 2);
    // The layer's own background is 7 here, so the command has to read it from the layer. The 3 x
    // 3 block of 1s then shrinks to its centre at column 2, row 2.
    top->background = 7;
    doctest::fill(top->image, 7);
    doctest::set_rows(top->image, {"77777777", "71117777", "71117777", "71117777", "77777777", "77777777"});
    doctest::set_rows(doc.layer(1)->image, {"11111111", "11111111", "11111111", "11111111", "11111111", "11111111"});
    EXPECT_EQ(SharpenCommand(doc.d), 1);
    EXPECT_EQ(doctest::rows_of(top->image),
              (std::vector<std::string>{"77777777", "77777777", "77177777", "77777777", "77777777", "77777777"}));
    // The lower layer is all 1s and must stay as it was, since the command works on the selected
    // layer.
    EXPECT_EQ(doctest::rows_of(doc.layer(1)->image)[0], "11111111");
}

TEST(Sharpen, WithoutALayerTheCommandFails) {
    // A newly created document has no layer to work on, so the command returns 0 just as it does
    // for a null document.
    ImageDocument* d = DocumentCreate();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(SharpenCommand(d), 0);
    EXPECT_EQ(SharpenCommand(nullptr), 0);
    DocumentDelete(d, 1);
}

// "Netteté" from the image window: marked, undo copy, thinned, then the
// zoom and layer windows told.
class SharpenWindow : public shelltest::FrameTest {};

TEST_F(SharpenWindow, TheCommandMarksKeepsTheUndoCopyAndTellsTheWindows) {
    MakeFrame();
    // The zoom and layer windows must exist to receive the notices compared at the end.
    shelltest::MakeRecordingToolWindows();
    HWND image = OpenImage("a.bmp", 0);
    ImageDocument* d = GetImageDocument(image);
    ASSERT_NE(d, nullptr);
    LayerRecord* l = DocumentGetCurrentLayer(d);
    // The rows below use '.', which stands for 255, so the layer's background has to be the same
    // index.
    l->background = 255;
    doctest::set_rows(l->image, {"....", ".11.", ".11.", "...."});
    d->flags &= ~DOC_MODIFIED;
    shelltest::events().clear();
    EXPECT_EQ(RunImageToolCommand(image, d, 40024), 1);
    EXPECT_TRUE(d->flags & DOC_MODIFIED);
    // The backup must hold the pixels from before the thinning, so it has to be taken before the
    // layer is changed.
    EXPECT_EQ(doctest::rows_of(l->backup), (std::vector<std::string>{"....", ".11.", ".11.", "...."}));
    // The 2 x 2 block loses its lower right pixel, then its upper left corner.
    EXPECT_EQ(doctest::rows_of(l->image), (std::vector<std::string>{"....", "..1.", ".1..", "...."}));
    std::vector<std::pair<HWND, UINT>> notices;
    // UM_DOCUMENT_CHANGED is left out of the comparison. The remaining notices must come in this
    // order, the zoom window first and then the layer window, with no others.
    for (const auto& r : shelltest::events())
        if (r.message != UM_DOCUMENT_CHANGED) notices.push_back({r.window, r.message});
    EXPECT_EQ(notices, (std::vector<std::pair<HWND, UINT>>{{zoom_window, UM_PIXELS_CHANGED},
                                                          {layer_window, UM_LAYERS_CHANGED}}));
}

}  // namespace
