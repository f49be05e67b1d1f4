// Composition of small three-layer documents against expected pixels.
#include <functional>

#include "doc_fixture.h"

using doctest::Doc;
using doctest::rows_of;
using doctest::set_rows;

namespace {

// Bottom "1111/111.", middle ".22./2..2", top "3..3/.333"; 255 is every
// layer's transparent index.
void build(Doc& doc) {
    set_rows(doc.layer(1)->image, {"1111", "111."});
    set_rows(doc.layer(2)->image, {".22.", "2..2"});
    set_rows(doc.layer(3)->image, {"3..3", ".333"});
}

void hide(Doc& doc, int n) { doc.layer(n)->flags &= ~LAYER_VISIBLE; }

// The width comes from the first row, so the rows must not be empty and should be equally long.
// The callers hand the surface to the document with DocumentSetFloating and do not delete it.
DibSurface* floating_of(const std::vector<std::string>& rows) {
    DibSurface* f = SurfaceNewSized(static_cast<int32_t>(rows[0].size()), static_cast<int32_t>(rows.size()));
    set_rows(f, rows);
    return f;
}

struct ComposeCase {
    const char* name;
    std::function<void(Doc&)> setup;
    std::vector<std::string> expected;
};

// Layers count from 1 at the bottom, and 1 is current unless a case selects another. With all
// visible, row 0 gives 3 at column 0 from the top layer and 2 at column 1, where the top has a
// hole. When the middle layer's key becomes 2, its 2s vanish and its 255s turn solid, but the top
// layer happens to cover those, giving "3113".
const ComposeCase kCases[] = {
    {"all visible", [](Doc&) {}, {"3223", "2333"}},
    {"top hidden", [](Doc& d) { hide(d, 3); }, {"1221", "2112"}},
    {"hidden bottom shows its background",
     [](Doc& d) {
         hide(d, 1);
         hide(d, 3);
         // The background replaces the whole hidden layer, so 4 appears wherever the middle layer
         // has a hole, including (3, 1) only if that layer were empty there; here it holds 2.
         d.layer(1)->background = 4;
     },
     {"4224", "2442"}},
    {"transparent index of the middle layer", [](Doc& d) { d.layer(2)->transparent = 2; }, {"3113", "1333"}},
    {"opacity 0 adds nothing",
     [](Doc& d) {
         // The top layer is hidden in the opacity cases so that the result shows the middle
         // layer's pixels alone over the bottom.
         hide(d, 3);
         d.layer(2)->flags |= LAYER_OPACITY;
         d.layer(2)->opacity = 0;
     },
     {"1111", "111."}},
    {"opacity 16 is a keyed copy",
     [](Doc& d) {
         hide(d, 3);
         d.layer(2)->flags |= LAYER_OPACITY;
         d.layer(2)->opacity = 16;
     },
     {"1221", "2112"}},
    {"opacity 8 copies the set cells",
     [](Doc& d) {
         hide(d, 3);
         d.layer(2)->flags |= LAYER_OPACITY;
         // Level 8 of 16 lets half of the cells through. Of the four 2s, those at (2, 0) and (3,
         // 1) are drawn, while (1, 0) and (0, 1) keep the 1 below.
         d.layer(2)->opacity = 8;
     },
     {"1121", "1112"}},
    {"own mask gates the layer",
     [](Doc& d) {
         hide(d, 3);
         d.layer(2)->flags |= LAYER_OWN_MASK;
         // Mask value 0 blocks a pixel and 255 lets it through. The zeros lie at columns 2 and 3
         // of row 0, so only the 2 at (2, 0) is lost.
         set_rows(d.layer(2)->mask, {"..00", "...."});
     },
     {"1211", "2112"}},
    {"a mask without its flag is ignored",
     [](Doc& d) {
         hide(d, 3);
         set_rows(d.layer(2)->mask, {"0000", "0000"});
     },
     {"1221", "2112"}},
    {"current layer only",
     [](Doc& d) {
         DocumentSelectLayer(d.d, 2);
         // Nothing lies beneath the layer in this view, so its holes come out as 255 and not as
         // the bottom layer's 1.
         d.d->flags |= DOC_CURRENT_ONLY;
     },
     {".22.", "2..2"}},
    {"current layer with the one below",
     [](Doc& d) {
         DocumentSelectLayer(d.d, 2);
         // Layer 1 is the one below here. In the next case the bottom layer is current and the
         // order wraps round: the top layer acts as the one below, so its 3 shows only through the
         // bottom's hole at (3, 1).
         d.d->flags |= DOC_CURRENT_ONLY | DOC_WITH_BELOW;
     },
     {"1221", "2112"}},
    {"bottom current with below takes the top layer",
     [](Doc& d) { d.d->flags |= DOC_CURRENT_ONLY | DOC_WITH_BELOW; },
     {"1111", "1113"}},
    {"layer marked always below the current one",
     [](Doc& d) {
         DocumentSelectLayer(d.d, 2);
         // The mark brings layer 1 into a view that would otherwise show layer 2 alone, so the
         // holes fill with 1.
         d.layer(1)->flags |= LAYER_ALWAYS;
         d.d->flags |= DOC_CURRENT_ONLY;
     },
     {"1221", "2112"}},
    {"layer marked always above the current one",
     [](Doc& d) {
         DocumentSelectLayer(d.d, 2);
         // The middle and top layers together cover all eight pixels, so the result equals the
         // full stack although the bottom layer is left out.
         d.layer(3)->flags |= LAYER_ALWAYS;
         d.d->flags |= DOC_CURRENT_ONLY;
     },
     {"3223", "2333"}},
    {"hidden current layer is still drawn first in its own view",
     [](Doc& d) {
         DocumentSelectLayer(d.d, 2);
         // Hiding the layer changes nothing here: the result is the same as for a visible current
         // layer.
         hide(d, 2);
         d.d->flags |= DOC_CURRENT_ONLY;
     },
     {".22.", "2..2"}},
    {"floating on the bottom layer, transparency off: copied whole",
     [](Doc& d) {
         hide(d, 2);
         hide(d, 3);
         DocumentSetFloating(d.d, floating_of({".6"}));
         // Right and bottom are inclusive, so this covers columns 1 and 2 of row 1. The floating
         // 255 overwrites the 1 at column 1.
         SelectionRect s{1, 1, 2, 1};
         DocumentSetSelection(d.d, &s);
     },
     {"1111", "1.6."}},
    {"floating with transparency on: its key is skipped",
     [](Doc& d) {
         hide(d, 2);
         hide(d, 3);
         // Same surface and place as in the case before, but the 255 now counts as a hole and the
         // 1 at column 1 survives.
         d.d->flags |= DOC_TRANSPARENCY;
         DocumentSetFloating(d.d, floating_of({".6"}));
         SelectionRect s{1, 1, 2, 1};
         DocumentSetSelection(d.d, &s);
     },
     {"1111", "116."}},
    {"floating under the layers above the current one",
     [](Doc& d) {
         DocumentSetFloating(d.d, floating_of({"56"}));
         // The floating pixels belong to the current bottom layer. The middle layer has 2s at both
         // places, so neither 5 nor 6 is seen.
         SelectionRect s{1, 0, 2, 0};
         DocumentSetSelection(d.d, &s);
     },
     {"3223", "2333"}},
    {"selection larger than the floating surface is cut to it",
     [](Doc& d) {
         hide(d, 2);
         hide(d, 3);
         DocumentSetFloating(d.d, floating_of({"56"}));
         // The selection spans three columns but the surface has two, so column 3 keeps the
         // layer's own 255.
         SelectionRect s{1, 1, 3, 1};
         DocumentSetSelection(d.d, &s);
     },
     {"1111", "156."}},
    {"floating gated by the mask when the mask is on",
     [](Doc& d) {
         hide(d, 2);
         hide(d, 3);
         d.d->flags |= DOC_MASK_ON;
         // The 0 protects (2, 1): the 5 lands at column 1, while the 6 is held back and the
         // layer's 1 stays.
         set_rows(d.layer(1)->mask, {"....", "..0."});
         DocumentSetFloating(d.d, floating_of({"56"}));
         SelectionRect s{1, 1, 2, 1};
         DocumentSetSelection(d.d, &s);
     },
     {"1111", "151."}},
    {"shape overlay over the layers",
     [](Doc& d) {
         d.d->flags |= DOC_SHAPES;
         // One overlay pixel is set, at (0, 1). It replaces the 2 there, and the rest of the
         // overlay lets the layers through.
         SurfaceRow(d.d->shapes.overlay, 1)[0] = 8;
     },
     {"3223", "8333"}},
    {"mask view shows white and black only",
     [](Doc& d) {
         d.d->flags |= DOC_MASK_VIEW;
         d.d->white_index = 7;
         d.d->black_index = 9;
         // 255 shows as the white index and 0 as the black one. The in-between value 4 also comes
         // out black, so the view has no shades.
         set_rows(d.layer(1)->mask, {"0...", ".4.."});
     },
     {"9777", "7977"}},
    {"mask over the image: black half-tone on protected pixels",
     [](Doc& d) {
         hide(d, 2);
         hide(d, 3);
         d.d->flags |= DOC_MASK_VIEW | DOC_MASK_OVER_IMAGE;
         d.d->black_index = 9;
         // The zeros protect columns 0 and 1. Black falls on every other pixel of that block, (0,
         // 0) and (1, 1), and the image shows through at (1, 0) and (0, 1).
         set_rows(d.layer(1)->mask, {"00..", "00.."});
     },
     {"9111", "191."}},
};

TEST(DocCompose, LayerStackTable) {
    for (const ComposeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Doc doc(4, 2, 3);
        ASSERT_NE(doc.d, nullptr);
        ASSERT_EQ(doc.d->layer_count, 3);
        build(doc);
        // Setup must follow build, since the cases alter the layers that build has filled.
        c.setup(doc);
        doc.compose_all();
        EXPECT_EQ(rows_of(doc.d->composite), c.expected);
    }
}

struct RectCase {
    DirtyRect dirty;
    std::vector<std::string> expected;   // composite after rebuilding from all 9
};

TEST(DocCompose, DirtyRectangleTakesItsRightColumnAndBottomRow) {
    // The size is right - left + 1 by bottom - top + 1. {-10, -10, -9, -10} is 2 by 1, and keeps
    // that size when its corner moves to (0, 0), so two pixels change. {7, 1, 9, 1} moves to
    // column 3 and is then cut to one column.
    const RectCase cases[] = {
        {{1, 1, 1, 1}, {"....", ".9..", "...."}},      // the single pixel (1, 1)
        {{1, 1, 0, 1}, {"....", "....", "...."}},      // nothing
        {{-10, -10, -9, -10}, {"99..", "....", "...."}},  // w, h taken before clamping
        {{7, 1, 9, 1}, {"....", "...9", "...."}},      // right of the image: last column
        {{2, 2, 2, 40}, {"....", "....", "..9."}},     // cut at the bottom
    };
    for (const RectCase& c : cases) {
        Doc doc(4, 3, 1);
        ASSERT_NE(doc.d, nullptr);
        // This fills the composite with 255 first, so that afterwards a 9 marks exactly the pixels
        // rebuilt by the second composition.
        doc.compose_all();
        doctest::fill(doc.layer(1)->image, 9);
        doc.d->dirty = c.dirty;
        ComposeDirtyRect(doc.d);
        EXPECT_EQ(rows_of(doc.d->composite), c.expected)
            << c.dirty.left << "," << c.dirty.top << "," << c.dirty.right << "," << c.dirty.bottom;
    }
}

TEST(DocCompose, FloatingIsDrawnOnlyInsideTheDirtyRectangle) {
    Doc doc(4, 2, 1);
    ASSERT_NE(doc.d, nullptr);
    set_rows(doc.layer(1)->image, {"1111", "1111"});
    doc.compose_all();
    DocumentSetFloating(doc.d, floating_of({"567"}));
    SelectionRect s{1, 1, 3, 1};
    DocumentSetSelection(doc.d, &s);
    // The floating row covers columns 1 to 3 of row 1. Only column 1 is also dirty, so the 5
    // appears while the places of 6 and 7 keep the old 1.
    doc.d->dirty = {0, 0, 1, 1};   // columns 0 and 1, rows 0 and 1
    ComposeDirtyRect(doc.d);
    EXPECT_EQ(rows_of(doc.d->composite), (std::vector<std::string>{"1111", "1511"}));
}

// The bottom layer is drawn only around a floating selection copied whole
// over it: every pixel of the rebuilt area must still come out right, with
// the composite holding stale pixels ('.') beforehand.
TEST(DocCompose, BaseLayerAroundAnOpaqueFloating) {
    struct Case {
        const char* name;
        std::vector<std::string> floating;
        SelectionRect selection;
        uint32_t flags;
        bool hidden;
        DirtyRect dirty;  // right and bottom inclusive; {0, 0, 5, 3} is the whole image
        std::vector<std::string> expected;
    };
    // The base pixel at (x, y) is x + y + 1, so a band that is missing or shifted shows up as a
    // wrong digit. For the area {1, 0, 2, 3}, row 1 rebuilds columns 1 and 2 only: the base's 3,
    // then the floating a.
    const Case cases[] = {
        {"inside: four bands around it", {"ab", "cd"}, {2, 1, 3, 2}, 0, false, {0, 0, 5, 3},
         {"123456", "23ab67", "34cd78", "456789"}},
        {"at the top-left corner", {"ab", "cd"}, {0, 0, 1, 1}, 0, false, {0, 0, 5, 3},
         {"ab3456", "cd4567", "345678", "456789"}},
        {"past the bottom-right corner", {"abcd", "efgh", "ijkl", "mnop"}, {4, 2, 7, 5}, 0, false, {0, 0, 5, 3},
         {"123456", "234567", "3456ab", "4567ef"}},
        {"covering the whole image", {"zzzzzz", "zzzzzz", "zzzzzz", "zzzzzz"}, {0, 0, 5, 3}, 0, false,
         {0, 0, 5, 3}, {"zzzzzz", "zzzzzz", "zzzzzz", "zzzzzz"}},
        {"hidden base: its background around it", {"ab", "cd"}, {2, 1, 3, 2}, 0, true, {0, 0, 5, 3},
         {"000000", "00ab00", "00cd00", "000000"}},
        {"the current layer's own view", {"ab", "cd"}, {2, 1, 3, 2}, DOC_CURRENT_ONLY, false, {0, 0, 5, 3},
         {"123456", "23ab67", "34cd78", "456789"}},
        {"a dirty area across its left edge", {"ab", "cd"}, {2, 1, 3, 2}, 0, false, {1, 0, 2, 3},
         {".23...", ".3a...", ".4c...", ".56..."}},
        {"a dirty area outside it", {"ab", "cd"}, {2, 1, 3, 2}, 0, false, {4, 0, 5, 0},
         {"....56", "......", "......", "......"}},
        {"transparency on: keyed over the whole base", {"a.", "cd"}, {2, 1, 3, 2}, DOC_TRANSPARENCY, false,
         {0, 0, 5, 3}, {"123456", "23a567", "34cd78", "456789"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Doc doc(6, 4, 1);
        ASSERT_NE(doc.d, nullptr);
        set_rows(doc.layer(1)->image, {"123456", "234567", "345678", "456789"});
        doc.layer(1)->transparent = 255;
        if (c.hidden) {
            hide(doc, 1);
            // Background 0 differs from the stale 255, so the test can tell a filled background
            // from pixels that were not drawn.
            doc.layer(1)->background = 0;
        }
        DocumentSetFloating(doc.d, floating_of(c.floating));
        DocumentSetSelection(doc.d, &c.selection);
        doc.d->flags |= c.flags;
        // Neither the base nor its background contains 255, so a '.' in the result marks a pixel
        // that composition left alone.
        doctest::fill(doc.d->composite, 255);
        doc.d->dirty = c.dirty;
        ComposeDirtyRect(doc.d);
        EXPECT_EQ(rows_of(doc.d->composite), c.expected);
    }
}

TEST(DocCompose, DocumentWithoutLayersComposesNothing) {
    ImageDocument* d = DocumentCreate();
    ASSERT_NE(d, nullptr);
    DocumentSetDirtyRect(d, nullptr);
    ComposeDirtyRect(d);
    // These flags ask for the current layer and its mask, neither of which exists. The test has no
    // expectation on pixels; it passes if both compositions return.
    d->flags |= DOC_MASK_VIEW | DOC_CURRENT_ONLY;
    ComposeDirtyRect(d);
    DocumentDelete(d, 1);
}

}  // namespace
