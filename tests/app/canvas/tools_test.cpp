// The built-in tools on small multi-layer documents, against expected pixels.
#include <algorithm>

#include "canvas/select_tool.h"
#include "canvas/stroke_tools.h"
#include "canvas_fixture.h"
#include "quillet_plugin.h"

using canvastest::Keys;
using canvastest::ToolDoc;
using Rows = std::vector<std::string>;

namespace {

// Each row is a string of eight columns, one character per pixel. A dot stands for index 255, as
// the clip test further down shows when it swaps colour 255 and the dots turn into 3s.
const Rows kBlank(6, "........");

// One mouse message for the pencil: wparam carries the button and modifier keys, and x and y are
// the image pixel under the pointer.
struct PencilStep {
    UINT message;
    WPARAM wparam;
    int x, y;
};
struct PencilCase {
    const char* name;
    std::vector<PencilStep> steps;
    Rows expected;
};

TEST(ToolPencil, FreeHandLineAndRectangle)
{
    // Shift or Control appears only in the press message, so the mode must be fixed there and
    // survive moves and a release that no longer report the key. In the rectangle case the last
    // move is at (6, 5) but the outline ends at column 5, row 4, because the release point
    // decides.
    const PencilCase cases[] = {
        {"free hand follows the pointer",
         {{WM_LBUTTONDOWN, MK_LBUTTON, 1, 1}, {WM_MOUSEMOVE, MK_LBUTTON, 4, 1}, {WM_MOUSEMOVE, MK_LBUTTON, 4, 3},
          {WM_LBUTTONUP, 0, 4, 3}},
         {"........", ".1111...", "....1...", "....1...", "........", "........"}},
        {"line drawn only at the release",
         {{WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, 1, 1}, {WM_MOUSEMOVE, MK_LBUTTON, 3, 4},
          {WM_LBUTTONUP, 0, 6, 1}},
         {"........", ".111111.", "........", "........", "........", "........"}},
        {"rectangle outline from the anchor",
         {{WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, 1, 1}, {WM_MOUSEMOVE, MK_LBUTTON, 6, 5},
          {WM_LBUTTONUP, 0, 5, 4}},
         {"........", ".11111..", ".1...1..", ".1...1..", ".11111..", "........"}},
        {"a move without the button draws nothing",
         {{WM_MOUSEMOVE, 0, 2, 2}, {WM_MOUSEMOVE, 0, 5, 2}}, kBlank},
    };
    for (const PencilCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh document for each case keeps one drawing from showing up in the next.
        ToolDoc doc;
        doc.colours(1, 2, 0);
        for (const PencilStep& s : c.steps) doc.call(ToolPencil, s.message, s.wparam, s.x, s.y);
        EXPECT_EQ(doc.image(1), c.expected);
    }
}

TEST(ToolPencil, PreviewsLeaveTheLayerAndReleaseRequestsTheRepaint)
{
    ToolDoc doc;
    doc.colours(1, 2, 0);
    doc.call(ToolPencil, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, 1, 1);
    // The preview of the rectangle may be shown elsewhere, but the layer itself must still be
    // blank after this move.
    doc.call(ToolPencil, WM_MOUSEMOVE, MK_LBUTTON, 5, 4);
    EXPECT_EQ(doc.image(1), kBlank);
    // Clears the top eight bits of the flags just before the release, so whatever stands there
    // afterwards was set by the release and not left over from the press or the move.
    doc.d->flags &= 0xFFFFFF;
    doc.call(ToolPencil, WM_LBUTTONUP, 0, 5, 4);
    EXPECT_EQ(doc.d->flags & (REQ_REPAINT | REQ_NOTIFY_ZOOM), REQ_REPAINT | REQ_NOTIFY_ZOOM);
    // The dirty rectangle runs from the anchor to one past the release point on both axes: (1, 1)
    // and (5, 4) give left 1, top 1, right 6, bottom 5.
    EXPECT_EQ(doc.d->dirty.left, 1);
    EXPECT_EQ(doc.d->dirty.top, 1);
    EXPECT_EQ(doc.d->dirty.right, 6);
    EXPECT_EQ(doc.d->dirty.bottom, 5);
}

// Three layers; the work surface covers rows 1-2, columns 1-4 (the stroke
// box) and also pixel (6, 4), outside the box, which no tool may touch.
struct StrokeDoc : ToolDoc {
    explicit StrokeDoc(int current) : ToolDoc(3)
    {
        // The few odd digits are there to tell sources apart. Layer 1 has a 0 at (1, 1), and layer
        // 2 has 0 at (2, 1) and (3, 2) with a b at (3, 1), so a copied pixel shows which layer it
        // came from and whether 0 was treated as transparent.
        canvastest::set_rows(layer(1)->image, {"aaaaaaaa", "a0aaaaaa", "aaaaaaaa", "aaaaaaaa", "aaaaaaaa", "aaaaaaaa"});
        canvastest::set_rows(layer(2)->image, {"55555555", "550b5555", "55505555", "55555555", "55555555", "55555555"});
        canvastest::set_rows(layer(3)->image, Rows(6, "cccccccc"));
        DocumentSelectLayer(d, current);
        // Column 2 of the mask is 0, which protects it, and the rest is 255, which leaves it open.
        // The column crosses the stroke box, so each masked case has both kinds of pixel.
        canvastest::set_rows(layer(current)->mask, Rows(6, "..0....."));
        canvastest::set_rows(d->work, {"........", ".0000...", ".0000...", "........", "......0.", "........"});
        d->selection = {1, 1, 4, 2};
        compose_all();
    }
};

// One tool call and its full result. The transparent colour is set on the current layer only; the
// layers below keep what the fixture gave them.
struct StrokeCase {
    const char* name;
    ToolProcedure tool;
    int current;
    uint32_t flags;
    bool m_held;
    int primary, secondary, pattern, transparent;
    Rows image;   // the current layer's image afterwards
    Rows mask;    // its mask afterwards
};

TEST(StrokeTools, ApplyTheStrokeInsideTheBox)
{
    const Rows L2 = {"55555555", "550b5555", "55505555", "55555555", "55555555", "55555555"};
    const Rows L3(6, "cccccccc");
    const Rows M(6, "..0.....");
    // The mask after a mask view stroke writes 0 over the whole box. Column 2 was 0 already, so
    // only columns 1, 3 and 4 of rows 1 and 2 differ from M.
    const Rows M_box = {"..0.....", ".0000...", ".0000...", "..0.....", "..0.....", "..0....."};
    // Only rows 1 and 2 can differ, since the stroke box covers no others; the remaining rows are
    // taken from the untouched layer.
    auto l2 = [&](const char* r1, const char* r2) { return Rows{L2[0], r1, r2, L2[3], L2[4], L2[5]}; };
    auto l3 = [&](const char* r1, const char* r2) { return Rows{L3[0], r1, r2, L3[3], L3[4], L3[5]}; };
    // Worked through for the keyed copy over all layers: in row 1, columns 1 to 4, layer 1 holds
    // 0aaa and layer 2 holds 50b5. The 0 of layer 2 lets the a below show, giving 5ab5. Without
    // all layers the 0 is copied as it is, giving 50b5. For the swap, level 16 turns primary 5
    // into secondary 6, while level 0 puts the primary back and so changes nothing.
    const StrokeCase cases[] = {
        {"brush", ToolBrush, 2, 0, false, 7, 6, 0, 0, l2("57777555", "57777555"), M},
        {"brush, mask on", ToolBrush, 2, DOC_MASK_ON, false, 7, 6, 0, 0, l2("57077555", "57577555"), M},
        {"brush, M held", ToolBrush, 2, 0, true, 7, 6, 0, 0, l2("57077555", "57577555"), M},
        {"brush, mask view", ToolBrush, 2, DOC_MASK_VIEW, false, 0, 255, 0, 0, L2, M_box},
        {"brush, transparent colour skipped", ToolBrush, 2, DOC_TRANSPARENCY, false, 7, 6, 0, 7, L2, M},
        {"brush ignores all layers", ToolBrush, 2, DOC_ALL_LAYERS, false, 7, 6, 0, 0, l2("57777555", "57777555"), M},
        {"swap at level 16", ToolSwapColor, 2, 0, false, 5, 6, 16, 0, l2("560b6555", "56606555"), M},
        {"swap at level 0", ToolSwapColor, 2, 0, false, 5, 6, 0, 0, L2, M},
        {"swap, mask on", ToolSwapColor, 2, DOC_MASK_ON, false, 5, 6, 16, 0, l2("560b6555", "56506555"), M},
        {"swap, M held", ToolSwapColor, 2, 0, true, 5, 6, 16, 0, l2("560b6555", "56506555"), M},
        {"swap, mask view", ToolSwapColor, 2, DOC_MASK_VIEW, false, 255, 0, 16, 0, L2, M_box},
        {"copy lower: every pixel of the layer below", ToolCopyLower, 3, 0, false, 1, 2, 0, 0,
         l3("c50b5ccc", "c5505ccc"), M},
        {"copy lower, all layers bottom up, keyed", ToolCopyLower, 3, DOC_ALL_LAYERS, false, 1, 2, 0, 0,
         l3("c5ab5ccc", "c55a5ccc"), M},
        {"copy lower, mask on", ToolCopyLower, 3, DOC_MASK_ON, false, 1, 2, 0, 0, l3("c5cb5ccc", "c5c05ccc"), M},
        {"copy lower, M held", ToolCopyLower, 3, 0, true, 1, 2, 0, 0, l3("c5cb5ccc", "c5c05ccc"), M},
        {"copy lower in mask view", ToolCopyLower, 3, DOC_MASK_VIEW, false, 1, 2, 0, 0, L3, M},
    };
    for (const StrokeCase& c : cases) {
        SCOPED_TRACE(c.name);
        StrokeDoc doc(c.current);
        Keys keys;
        if (c.m_held) keys.hold('M');
        // Assigns the whole flag word, so a case runs with exactly the flags it lists.
        doc.d->flags = c.flags;
        // The canvas notes the held key in the document before each tool call.
        doc.d->mask_key_held = c.m_held ? 1 : 0;
        doc.colours(c.primary, c.secondary, c.pattern);
        doc.layer(c.current)->transparent = c.transparent;
        const Rows before1 = doc.image(1), before2 = doc.image(2);
        // The release alone is enough, because the work surface already holds the stroke that
        // earlier drag messages would have built up.
        doc.call(c.tool, WM_LBUTTONUP, 0, 3, 2);
        EXPECT_EQ(doc.image(c.current), c.image);
        EXPECT_EQ(doc.mask(c.current), c.mask);
        if (c.current != 1) {
            EXPECT_EQ(doc.image(1), before1);   // the layers below stay
        }
        if (c.current == 3) {
            EXPECT_EQ(doc.image(2), before2);
        }
    }
}

TEST(StrokeTools, DragsApplyAndRequestTheRepaintOfTheBox)
{
    StrokeDoc doc(2);
    doc.colours(7, 6, 0);
    doc.call(ToolBrush, WM_MOUSEMOVE, 0, 3, 2);   // no button: nothing
    EXPECT_EQ(doc.image(2)[1], "550b5555");
    doc.call(ToolBrush, WM_MOUSEMOVE, MK_LBUTTON, 3, 2);
    EXPECT_EQ(doc.image(2)[1], "57777555");
    EXPECT_EQ(doc.d->flags & (REQ_REPAINT | REQ_NOTIFY_ZOOM), REQ_REPAINT | REQ_NOTIFY_ZOOM);
    EXPECT_EQ(doc.d->dirty.left, 1);
    EXPECT_EQ(doc.d->dirty.top, 1);
    // Right and bottom lie one past the box, whose last column is 4 and last row is 2.
    EXPECT_EQ(doc.d->dirty.right, 5);
    EXPECT_EQ(doc.d->dirty.bottom, 3);
}

TEST(StrokeTools, CopyLowerOnTheBottomLayerChangesNothing)
{
    StrokeDoc doc(1);
    // Layer 1 has nothing below it to copy from, so the tool must leave the image as it was.
    const Rows before = doc.image(1);
    doc.call(ToolCopyLower, WM_LBUTTONUP, 0, 3, 2);
    EXPECT_EQ(doc.image(1), before);
}

TEST(StrokeTools, LoopsClipTheBoxToTheTarget)
{
    ToolDoc doc;
    DibSurface* image = doc.layer(1)->image;
    // Every work pixel is 0 and so belongs to the stroke, which leaves clipping as the only thing
    // that limits the result.
    canvastest::set_rows(doc.d->work, Rows(6, "00000000"));
    doc.colours(255, 3, 16);
    // A box that starts left of and above the image and ends past it.
    EXPECT_EQ(SwapColourInStroke(image->header, image->bits, -5, -2, 100, 4, doc.d->swatch->header,
                                 doc.d->swatch->bits, doc.d->work->bits, 255, 3),
              2);
    // The box is given as position and size: four rows starting at -2 cover rows -2 to 1, so rows
    // 0 and 1 remain, and the return value counts those two rows.
    EXPECT_EQ(doc.image(1), (Rows{"33333333", "33333333", "........", "........", "........", "........"}));
    DibSurface* source = doc.layer(1)->backup;
    doctest::fill(source, 9);
    // From (6, 4) a 10 by 10 box keeps only columns 6 and 7 of rows 4 and 5, hence two rows.
    EXPECT_EQ(CopyLayerInStroke(image->header, image->bits, 6, 4, 10, 10, source->bits, doc.d->work->bits, -1), 2);
    EXPECT_EQ(doc.image(1)[5], "......99");
    // Column 8 is one past the last column, so nothing is left of the box and the count is 0.
    EXPECT_EQ(CopyLayerInStroke(image->header, image->bits, 8, 0, 3, 3, source->bits, doc.d->work->bits, -1), 0);
}

// A closed ring of 2s around 1s, and three more 2s in the lower right corner that do not touch it.
// They must keep their value when the ring is filled.
const Rows kFillImage = {"11111111", "12222111", "12112111", "12222111", "11111112", "11111122"};

TEST(ToolFill, FillsTheRegionPrimaryThenSecondaryThroughTheLevel)
{
    struct FillCase {
        const char* name;
        int pattern;
        uint32_t flags;
        int x, y;
        Rows expected;
    };
    // In the masked case the seed (2, 1) is itself protected, yet the ring is filled on both sides
    // of it: the mask limits which pixels are written, not how far the region spreads.
    const FillCase cases[] = {
        {"level 0 gives the primary", 0, 0, 2, 1,
         {"11111111", "15555111", "15115111", "15555111", "11111112", "11111122"}},
        {"level 16 gives the secondary", 16, 0, 2, 1,
         {"11111111", "16666111", "16116111", "16666111", "11111112", "11111122"}},
        {"mask on keeps protected pixels", 0, DOC_MASK_ON, 2, 1,
         {"11111111", "15255111", "15115111", "15255111", "11111112", "11111122"}},
        {"a seed right of the image fills nothing", 0, 0, 8, 1, kFillImage},
        {"a seed above the image fills nothing", 0, 0, 2, -1, kFillImage},
    };
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.name);
        ToolDoc doc;
        canvastest::set_rows(doc.layer(1)->image, kFillImage);
        canvastest::set_rows(doc.layer(1)->mask, Rows(6, "..0....."));
        doc.d->flags = c.flags;
        doc.colours(5, 6, c.pattern);
        doc.call(ToolFill, WM_LBUTTONDOWN, MK_LBUTTON, c.x, c.y);   // only the release fills
        EXPECT_EQ(doc.image(1), kFillImage);
        doc.call(ToolFill, WM_LBUTTONUP, 0, c.x, c.y);
        EXPECT_EQ(doc.image(1), c.expected);
        // Holds for the seeds outside the image too, so the request does not depend on a pixel
        // having changed.
        EXPECT_TRUE(doc.d->flags & REQ_NOTIFY_ZOOM);
    }
}

TEST(ToolFill, MaskViewPaintsSecondaryFirstAndPrimaryThroughTheOtherLevel)
{
    // At level 8 the image view puts the secondary where the tone pattern
    // is set; the mask view puts the primary there.
    ToolDoc image_view, mask_view;
    // One uniform colour makes the whole image a single region, so the result shows the tone
    // pattern at every pixel.
    canvastest::set_rows(image_view.layer(1)->image, Rows(6, "00000000"));
    image_view.colours(5, 6, 8);
    image_view.call(ToolFill, WM_LBUTTONUP, 0, 0, 0);

    canvastest::set_rows(mask_view.layer(1)->mask, Rows(6, "........"));
    mask_view.d->flags = DOC_MASK_VIEW;
    mask_view.colours(0, 255, 8);   // black and white: mask values 0 and 255
    // The characters expected below hold only if these two colours are really the values 0 and
    // 255, so the test stops here otherwise.
    ASSERT_EQ(mask_view.d->primary, 0);
    ASSERT_EQ(mask_view.d->secondary, 255);
    mask_view.call(ToolFill, WM_LBUTTONUP, 0, 0, 0);
    EXPECT_EQ(mask_view.image(1), kBlank);   // the image is not the target

    const Rows painted = image_view.image(1), mask = mask_view.mask(1);
    // Level 0 sets no pixel and level 16 sets all of them, so level 8 should set 8/16 of the 48
    // pixels, which is 24.
    int secondaries = 0;
    for (size_t y = 0; y < painted.size(); ++y)
        for (size_t x = 0; x < painted[y].size(); ++x) {
            const bool pattern_bit = painted[y][x] == '6';
            secondaries += pattern_bit;
            EXPECT_EQ(mask[y][x], pattern_bit ? '0' : '.') << x << "," << y;
        }
    EXPECT_EQ(secondaries, 24);   // half of the pixels
}

}  // namespace
