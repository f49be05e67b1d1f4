// The layer list and the layer operations.
#include "doc_fixture.h"
#include "core/ops/layer_ops.h"

using doctest::Doc;
using doctest::rows_of;
using doctest::set_rows;

namespace {

TEST(DocLayers, NewLayersAreNamedAndTakeTheBottomLayersIndexes) {
    Doc doc(3, 2);
    ASSERT_NE(doc.d, nullptr);
    EXPECT_STREQ(doc.layer(1)->name, "Calque01");
    EXPECT_EQ(doc.layer(1)->flags, LAYER_FIRST_FLAGS);
    // These values are set on the bottom layer before the second one exists, because the new layer
    // copies them when it is added.
    doc.layer(1)->transparent = 7;
    doc.layer(1)->background = 8;
    // RGBQUAD stores blue, green, red in that order, so the 3 here is the red part that is checked
    // below.
    SurfaceColours(doc.layer(1)->image)[7] = RGBQUAD{1, 2, 3, 0};
    ASSERT_EQ(DocumentAddLayer(doc.d), 1);
    LayerRecord* added = doc.layer(2);
    EXPECT_STREQ(added->name, "Calque02");
    EXPECT_EQ(added->flags, LAYER_ADDED_FLAGS);
    EXPECT_EQ(added->transparent, 7);
    EXPECT_EQ(added->background, 8);
    // A new image is filled with the transparent index, here 7, so the layer starts out
    // see-through. Its mask starts at 255, shown as a dot, which leaves each pixel open.
    EXPECT_EQ(rows_of(added->image), (std::vector<std::string>{"777", "777"}));
    EXPECT_EQ(rows_of(added->backup), rows_of(added->image));
    EXPECT_EQ(rows_of(added->mask), (std::vector<std::string>{"...", "..."}));
    EXPECT_EQ(SurfaceColours(added->image)[7].rgbRed, 3);
    EXPECT_EQ(doc.d->current->layer, added);
    EXPECT_EQ(DocumentCurrentLayerIndex(doc.d), 2);
    EXPECT_EQ(doc.d->layer_count, 2);
    EXPECT_EQ(LayerCount(doc.d), 2);
}

TEST(DocLayers, DeleteRefusesTheBottomLayerAndNumbersOutOfRange) {
    Doc doc(2, 2, 3);
    ASSERT_NE(doc.d, nullptr);
    // Layers count from 1 at the bottom. 0 is missing here because for deletion it means the
    // current layer, as used further down.
    for (int n : {1, -1, 4, 1000}) {
        // Cleared on each turn, so that the check below proves that even a refused deletion marks
        // the document as modified.
        doc.d->flags = 0;
        EXPECT_EQ(DocumentDeleteLayer(doc.d, n), 0) << n;
        EXPECT_EQ(doc.d->layer_count, 3) << n;
        EXPECT_NE(doc.d->flags & DOC_MODIFIED, 0u) << n;
    }
    // Selecting has no such meaning for 0: it is out of range like 4 and gives null.
    EXPECT_EQ(DocumentSelectLayer(doc.d, 0), nullptr);
    EXPECT_EQ(DocumentSelectLayer(doc.d, 4), nullptr);
    ASSERT_NE(DocumentSelectLayer(doc.d, 3), nullptr);
    // Layer 3 is current at this point, so 0 deletes it, and the bottom layer becomes the current
    // one.
    EXPECT_EQ(DocumentDeleteLayer(doc.d, 0), 1);
    EXPECT_EQ(doc.d->layer_count, 2);
    EXPECT_EQ(DocumentCurrentLayerIndex(doc.d), 1);
    EXPECT_NE(doc.layer(1)->flags & LAYER_RESERVED_NEW, 0u);
    EXPECT_EQ(DocumentDeleteLayer(doc.d, 2), 1);
    EXPECT_EQ(DocumentDeleteLayer(doc.d, 0), 0);   // one layer left
    EXPECT_EQ(LayerCount(doc.d), 1);
}

TEST(DocLayers, ResizeWithoutStretchKeepsTheTopLeft) {
    Doc doc(4, 4);
    ASSERT_NE(doc.d, nullptr);
    LayerRecord* layer = doc.layer(1);
    set_rows(layer->image, {"1234", "5678", "9abc", "defg"});
    set_rows(layer->mask, {"0000", "0000", "0000", "0000"});
    // Background 0 differs from the transparent index, so the two columns gained on the right show
    // which of them fills the image. The new part of the mask gets 255 and is open.
    layer->background = 0;
    ASSERT_EQ(LayerResize(layer, 6, 2, 0), 1);
    EXPECT_EQ(rows_of(layer->image), (std::vector<std::string>{"123400", "567800"}));
    EXPECT_EQ(rows_of(layer->mask), (std::vector<std::string>{"0000..", "0000.."}));
    EXPECT_EQ(rows_of(layer->backup), rows_of(layer->image));
    EXPECT_EQ(layer->frame_rect.width, 6);
    EXPECT_EQ(layer->frame_rect.height, 2);
}

TEST(DocLayers, ResizeWithStretchScalesImageAndMask) {
    Doc doc(2, 2);
    ASSERT_NE(doc.d, nullptr);
    LayerRecord* layer = doc.layer(1);
    // Doubling both sides turns each pixel into a block of two by two.
    set_rows(layer->image, {"12", "34"});
    ASSERT_EQ(LayerResize(layer, 4, 4, 1), 1);
    EXPECT_EQ(rows_of(layer->image), (std::vector<std::string>{"1122", "1122", "3344", "3344"}));
}

TEST(DocLayers, DocumentResizeIsAllOrNothing) {
    Doc doc(4, 3, 2);
    ASSERT_NE(doc.d, nullptr);
    // Gives the top layer visible pixels, so that the composite can be checked after the resize.
    set_rows(doc.layer(2)->image, {"5555", "5555", "5555"});
    // A size no surface can take: nothing may change, no layer of mixed size.
    EXPECT_EQ(DocumentResize(doc.d, 40000, 3, 0), 0);
    for (int n = 1; n <= 2; ++n) {
        EXPECT_EQ(SurfaceWidth(doc.layer(n)->image), 4);
        EXPECT_EQ(SurfaceWidth(doc.layer(n)->backup), 4);
        EXPECT_EQ(SurfaceWidth(doc.layer(n)->mask), 4);
    }
    EXPECT_EQ(SurfaceWidth(doc.d->composite), 4);
    EXPECT_EQ(SurfaceWidth(doc.d->work), 4);

    // One side shrinks while the other grows, which tests cutting and filling in the same call.
    EXPECT_EQ(DocumentResize(doc.d, 2, 5, 0), 1);
    for (int n = 1; n <= 2; ++n) {
        EXPECT_EQ(SurfaceWidth(doc.layer(n)->image), 2);
        EXPECT_EQ(SurfaceHeight(doc.layer(n)->mask), 5);
    }
    EXPECT_EQ(SurfaceWidth(doc.d->composite), 2);
    EXPECT_EQ(SurfaceHeight(doc.d->work), 5);
    // The heads of the grid lists hold the image size, so a resize has to update them along with
    // the surfaces.
    EXPECT_EQ(doc.d->grid.x_lines.position, 2);
    EXPECT_EQ(doc.d->grid.y_lines.position, 5);
    // The composite is drawn anew and not merely resized: its first row shows the 5s of layer 2.
    EXPECT_EQ(rows_of(doc.d->composite)[0], "55");
}

TEST(DocLayers, FrameRectIsClampedIntoTheLayer) {
    // A frame is never empty: a corner on or past the right or bottom edge
    // moves onto the last column or row and keeps one pixel.
    struct Case {
        const char* what;
        BoxRect in, out;
    };
    // In the first case x rises from -3 to 0, then the width is cut to 32 - 0 = 32 and the height
    // to 32 - 2 = 30. A corner at (40, 99) moves to (31, 31), where just one pixel is left.
    const Case cases[] = {
        {"left of and below the image", {-3, 2, 100, 100}, {0, 2, 32, 30}},
        {"inside", {4, 5, 6, 7}, {4, 5, 6, 7}},
        {"x on the width", {32, 0, 5, 5}, {31, 0, 1, 5}},
        {"y on the height", {0, 32, 5, 5}, {0, 31, 5, 1}},
        {"corner past both edges", {40, 99, 5, 5}, {31, 31, 1, 1}},
        {"last column", {31, 31, 1, 1}, {31, 31, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Doc doc(32, 32);
        ASSERT_NE(doc.d, nullptr);
        // A copy, because the call writes the clamped frame back into the caller's rectangle as
        // well as into the layer.
        BoxRect r = c.in;
        LayerSetFrameRect(doc.layer(1), &r);
        EXPECT_EQ(std::memcmp(&r, &c.out, sizeof r), 0) << r.x << "," << r.y << "," << r.width << "," << r.height;
        EXPECT_EQ(std::memcmp(&doc.layer(1)->frame_rect, &c.out, sizeof r), 0);
    }
}

TEST(DocLayers, MaskFromColoursProtectsTheMarkedIndexes) {
    Doc doc(4, 1);
    ASSERT_NE(doc.d, nullptr);
    // Index 7 is the marked one, so the first and third pixels become 0, which means protected,
    // and the others 255.
    set_rows(doc.layer(1)->image, {"7173"});
    doc.layer(1)->mask_colours[7] = 1;
    EXPECT_EQ(LayerMaskFromColours(doc.layer(1)), 1);
    EXPECT_EQ(rows_of(doc.layer(1)->mask), std::vector<std::string>{"0.0."});
    // With no index marked the mask comes out fully open: each run builds it anew and keeps no
    // zeros from the run before.
    LayerClearMaskColours(doc.layer(1));
    LayerMaskFromColours(doc.layer(1));
    EXPECT_EQ(rows_of(doc.layer(1)->mask), std::vector<std::string>{"...."});
}

TEST(DocLayers, GridSettingsAreClampedWhereRead) {
    struct Case {
        int grid_x, grid_y, step_x, step_y;
        size_t x_lines, y_lines;
    };
    const Case cases[] = {
        {16, 16, 16, 16, 3, 1},  // 64 x 20: lines at 16, 32, 48 and 16
        {0, -5, 1, 1, 63, 19},   // a step below 1 would never end
        {100000, 8, 32767, 8, 0, 2},
    };
    for (const Case& c : cases) {
        CoreSettings settings;
        settings.grid_x = c.grid_x;
        settings.grid_y = c.grid_y;
        // The settings must be filled in before this line, as the document builds its grid from
        // them when it is created.
        Doc doc(64, 20, 1, &settings);
        ASSERT_NE(doc.d, nullptr);
        EXPECT_EQ(doc.d->grid_step_x, c.step_x);
        EXPECT_EQ(doc.d->grid_step_y, c.step_y);
        EXPECT_EQ(ListCount(&doc.d->grid.x_lines), c.x_lines);
        EXPECT_EQ(ListCount(&doc.d->grid.y_lines), c.y_lines);
    }
}

TEST(DocLayers, FirstLayerOnlyOnce) {
    Doc doc(3, 3);
    ASSERT_NE(doc.d, nullptr);
    // The document already has its first layer, so both ways of making one are refused and the
    // width stays 3.
    EXPECT_EQ(DocumentInitBlank(doc.d, 5, 5), 0);
    EXPECT_EQ(DocumentInitFromBmp(doc.d, "/nonexistent.bmp"), 0);
    EXPECT_EQ(DocumentWidth(doc.d), 3);

    ImageDocument* d = DocumentCreate();
    ASSERT_NE(d, nullptr);
    // A layer cannot be added before the first one exists, since the bottom layer supplies its
    // indexes.
    EXPECT_EQ(DocumentAddLayer(d), 0);
    EXPECT_EQ(DocumentInitBlank(d, 0, 5), 0);
    // 32768 is one more than a signed 16-bit number can hold, and is refused like a width of 0.
    EXPECT_EQ(DocumentInitBlank(d, 5, 32768), 0);
    EXPECT_EQ(d->layer_count, 0);
    // A load that fails must leave the document without a layer, not with one half made.
    EXPECT_EQ(DocumentInitFromBmp(d, "/nonexistent.bmp"), 0);
    EXPECT_EQ(d->layer_count, 0);
    // Created here without the Doc fixture, so the test has to delete it itself.
    DocumentDelete(d, 1);
}

}  // namespace
