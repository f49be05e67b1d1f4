// Undo, palette spreading and the palette edits over all layers.
#include "doc_fixture.h"

using doctest::Doc;
using doctest::rendering;
using doctest::rgb;
using doctest::rows_of;
using doctest::set_rows;

namespace {

TEST(DocUndo, UndoExchangesTheEditedLayerAndASecondUndoRedoes) {
    Doc doc(3, 1, 2);
    ASSERT_NE(doc.d, nullptr);
    set_rows(doc.layer(1)->image, {"111"});
    DocumentSelectLayer(doc.d, 2);
    // Layer 1 was changed after it was created, so its backup has to catch up. Exchanging image
    // and backup then leaves it showing 111.
    DocumentSnapshotOtherLayers(doc.d);
    // Must come before the edit: the backup now holds the empty row, and the exchange in
    // DocumentUndo puts 2.2 into the backup, where the second call finds it.
    LayerSnapshot(doc.layer(2));
    set_rows(doc.layer(2)->image, {"2.2"});
    DocumentUndo(doc.d);
    EXPECT_EQ(rows_of(doc.layer(2)->image), std::vector<std::string>{"..."});
    EXPECT_EQ(rows_of(doc.layer(1)->image), std::vector<std::string>{"111"});
    DocumentUndo(doc.d);
    EXPECT_EQ(rows_of(doc.layer(2)->image), std::vector<std::string>{"2.2"});
    EXPECT_EQ(rows_of(doc.layer(1)->image), std::vector<std::string>{"111"});
}

TEST(DocUndo, SnapshotRefusesSurfacesOfDifferentSizes) {
    Doc doc(3, 2);
    ASSERT_NE(doc.d, nullptr);
    LayerRecord* layer = doc.layer(1);
    DibSurface* small = SurfaceNewSized(2, 2);
    ASSERT_NE(small, nullptr);
    doctest::fill(small, 6);
    // The layer owns its backup, so the old one is freed before the small surface takes its place.
    // From here on the layer holds that surface and the test doesn't delete it.
    SurfaceDelete(layer->backup, 1);
    layer->backup = small;
    EXPECT_EQ(LayerSnapshot(layer), 0);
    // All four pixels are still 6: a refused snapshot neither resizes the backup nor copies part
    // of the image into it.
    EXPECT_EQ(rows_of(layer->backup), (std::vector<std::string>{"66", "66"}));
    // Undo leaves a layer whose backup has another size as it is.
    DocumentUndo(doc.d);
    EXPECT_EQ(SurfaceWidth(layer->image), 3);
}

TEST(DocUndo, SnapshotForOverwriteHandsTheOldImageToTheBackup) {
    Doc doc(3, 2);
    ASSERT_NE(doc.d, nullptr);
    LayerRecord* layer = doc.layer(1);
    doctest::distinct_palette(layer->image);
    set_rows(layer->image, {"123", "456"});
    set_rows(layer->backup, {"999", "999"});
    // RGBQUAD lists blue first, so this is red 3, green 2, blue 1. It differs from the image's
    // entry 5, and a table left over from the old backup would be noticed after the handover.
    SurfaceColours(layer->backup)[5] = RGBQUAD{1, 2, 3, 0};
    SurfaceSyncPalette(layer->backup);
    // After this call the image's pixels are unspecified, so the caller has to write every one of
    // them, as the 777 rows do below.
    ASSERT_EQ(LayerSnapshotForOverwrite(layer), 1);
    EXPECT_EQ(rows_of(layer->backup), (std::vector<std::string>{"123", "456"}));
    // The image keeps its own colour table and palette, whatever pixels it holds.
    EXPECT_EQ(rgb(layer->image, 5), (std::array<int, 3>{5, 250, 35}));
    EXPECT_EQ(rgb(layer->backup, 5), (std::array<int, 3>{5, 250, 35}));
    // The logical palette must agree with the colour table, since the two are stored separately.
    EXPECT_EQ(layer->image->logpal->palPalEntry[5].peRed, 5);
    set_rows(layer->image, {"777", "777"});
    DocumentUndo(doc.d);
    EXPECT_EQ(rows_of(layer->image), (std::vector<std::string>{"123", "456"}));
    // Refused, nothing exchanged, when the backup has another size.
    DibSurface* small = SurfaceNewSized(2, 2);
    ASSERT_NE(small, nullptr);
    SurfaceDelete(layer->backup, 1);
    layer->backup = small;
    DibSurface* image = layer->image;
    EXPECT_EQ(LayerSnapshotForOverwrite(layer), 0);
    // Comparing the pointers shows that the surfaces themselves stayed in place, not just that
    // their pixels look alike.
    EXPECT_EQ(layer->image, image);
    EXPECT_EQ(layer->backup, small);
}

// The swap exchanges two table entries and also every pixel that uses them, so the colours on
// screen stay the same while the indices change. Anything else that stores an index has to follow.
TEST(DocUndo, SwapColoursKeepsThePictureAndMovesEveryHolder) {
    Doc doc(4, 1, 2);
    ASSERT_NE(doc.d, nullptr);
    for (int n = 1; n <= 2; ++n) doctest::distinct_palette(doc.layer(n)->image);
    DocumentPaletteChanged(doc.d, 0);
    set_rows(doc.layer(1)->image, {"3731"});
    set_rows(doc.layer(2)->image, {"7..3"});
    doc.layer(2)->transparent = 7;
    doc.layer(1)->background = 3;
    doc.layer(1)->mask_colours[3] = 1;
    DibSurface* floating = SurfaceNewSized(2, 1);
    // The floating surface gets the layer's table so that 3 and 7 mean the same colours in it. The
    // document then takes the surface over.
    std::memcpy(SurfaceColours(floating), SurfaceColours(doc.layer(1)->image), kSurfaceTableBytes);
    set_rows(floating, {"37"});
    DocumentSetFloating(doc.d, floating);
    doc.d->primary = 3;
    doc.d->secondary = 7;
    // Taken as colours before the swap, because the indices are expected to differ afterwards.
    const auto before1 = rendering(doc.layer(1)->image), before2 = rendering(doc.layer(2)->image);
    const auto floating_before = rendering(floating);

    DocumentSwapColours(doc.d, 3, 7);

    EXPECT_EQ(rendering(doc.layer(1)->image), before1);
    EXPECT_EQ(rendering(doc.layer(2)->image), before2);
    EXPECT_EQ(rendering(doc.d->floating), floating_before);
    EXPECT_EQ(rows_of(doc.layer(1)->image), std::vector<std::string>{"7371"});
    // Entry 3 now has the colour that entry 7 had: red 7, green 255 - 7 = 248, blue 7 x 7 = 49.
    EXPECT_EQ(rgb(doc.layer(2)->image, 3), (std::array<int, 3>{7, 248, 49}));
    EXPECT_EQ(doc.layer(2)->transparent, 3);
    EXPECT_EQ(doc.layer(1)->background, 7);
    // mask_colours is indexed by colour, so the mark itself moves from slot 3 to slot 7.
    EXPECT_EQ(doc.layer(1)->mask_colours[7], 1);
    EXPECT_EQ(doc.layer(1)->mask_colours[3], 0);
    EXPECT_EQ(doc.d->primary, 7);
    EXPECT_EQ(doc.d->secondary, 3);
    EXPECT_NE(doc.d->flags & DOC_MODIFIED, 0u);

    DocumentUndo(doc.d);
    EXPECT_EQ(rows_of(doc.layer(1)->image), std::vector<std::string>{"3731"});
    // Undo brings back the table together with the pixels. Restoring only one of them would change
    // the picture.
    EXPECT_EQ(rgb(doc.layer(2)->image, 3), (std::array<int, 3>{3, 252, 21}));
}

TEST(DocUndo, GradientRampsEveryLayer) {
    Doc doc(2, 1, 2);
    ASSERT_NE(doc.d, nullptr);
    for (int n = 1; n <= 2; ++n) {
        SurfaceColours(doc.layer(n)->image)[10] = RGBQUAD{0, 0, 0, 0};
        SurfaceColours(doc.layer(n)->image)[14] = RGBQUAD{40, 200, 100, 9};
    }
    // The ends are given high to low, and the ramp still runs upwards from entry 10. Each of the
    // four steps adds a quarter of the difference: red 100 / 4 = 25, green 200 / 4 = 50, blue 40 /
    // 4 = 10.
    DocumentPaletteGradient(doc.d, 14, 10);
    for (int n = 1; n <= 2; ++n) {
        const DibSurface* s = doc.layer(n)->image;
        EXPECT_EQ(rgb(s, 10), (std::array<int, 3>{0, 0, 0}));
        EXPECT_EQ(rgb(s, 11), (std::array<int, 3>{25, 50, 10}));
        EXPECT_EQ(rgb(s, 12), (std::array<int, 3>{50, 100, 20}));
        EXPECT_EQ(rgb(s, 13), (std::array<int, 3>{75, 150, 30}));
        EXPECT_EQ(rgb(s, 14), (std::array<int, 3>{100, 200, 40}));
        // The reserved byte of the end entry survives the ramp.
        EXPECT_EQ(SurfaceColours(s)[14].rgbReserved, 9);
    }
    EXPECT_EQ(rgb(doc.d->composite, 12), (std::array<int, 3>{50, 100, 20}));
}

TEST(DocUndo, GradientBetweenNeighboursOnlyMarksTheDocument) {
    Doc doc(2, 1);
    ASSERT_NE(doc.d, nullptr);
    const auto before = rgb(doc.layer(1)->image, 5);
    // Entries 5 and 6 have nothing between them to fill, so the colours stay while the modified
    // flag is still set.
    DocumentPaletteGradient(doc.d, 5, 6);
    EXPECT_EQ(rgb(doc.layer(1)->image, 5), before);
    EXPECT_NE(doc.d->flags & DOC_MODIFIED, 0u);
}

TEST(DocUndo, PaletteEntryReachesEveryLayerAndTheDocumentsCopies) {
    Doc doc(2, 1, 3);
    ASSERT_NE(doc.d, nullptr);
    DocumentSelectLayer(doc.d, 2);
    // Only the low byte of the index counts, so 256 + 0 addresses entry 0. Layer 2 is current, but
    // layers 1 and 3 must change as well, since the layers share one set of colours.
    DocumentSetPaletteEntry(doc.d, 256 + 0, 255, 255, 255);
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(rgb(doc.layer(n)->image, 0), (std::array<int, 3>{255, 255, 255})) << n;
    EXPECT_EQ(rgb(doc.d->composite, 0), (std::array<int, 3>{255, 255, 255}));
    EXPECT_EQ(rgb(doc.d->strip, 0), (std::array<int, 3>{255, 255, 255}));
    EXPECT_EQ(rgb(doc.d->swatch, 0), (std::array<int, 3>{255, 255, 255}));
    // White and black are looked up again after the edit, because changing one entry can move
    // either index.
    EXPECT_EQ(doc.d->white_index, 0u);      // the lowest of the exact matches
    EXPECT_EQ(doc.d->black_index, 10u);     // entry 0 is no longer black
    // The logical-palette copy follows the table.
    EXPECT_EQ(doc.layer(3)->image->logpal->palPalEntry[0].peRed, 255);

    // The target comes first and the source second: entry 20 takes the white that entry 0 has just
    // received.
    DocumentCopyColour(doc.d, 20, 0);
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(rgb(doc.layer(n)->image, 20), (std::array<int, 3>{255, 255, 255})) << n;
}

TEST(DocUndo, PaletteEditsOnADocumentWithoutLayersDoNothing) {
    ImageDocument* d = DocumentCreate();
    ASSERT_NE(d, nullptr);
    // None of these calls has a current layer or a colour table to work on, so each must return
    // before using one.
    DocumentUndo(d);
    DocumentSnapshotOtherLayers(d);
    DocumentPaletteChanged(d, 1);
    DocumentSetPaletteEntry(d, 1, 2, 3, 4);
    DocumentSwapColours(d, 1, 2);
    DocumentCopyColour(d, 1, 2);
    DocumentPaletteGradient(d, 1, 9);
    EXPECT_EQ(d->layer_count, 0);
    DocumentDelete(d, 1);
}

}  // namespace
