// The image document record and the surfaces it is made of.
#include "core/doc/remap.h"
#include "core/ops/paint.h"
#include "core/ops/layer_ops.h"
#include "doc_fixture.h"

using doctest::Doc;
using doctest::rows_of;
using doctest::set_rows;

namespace {

TEST(DocDocument, NewDocumentHasItsDefaultsAndNoLayer) {
    // The record is made directly because the Doc fixture would add a first layer.
    ImageDocument* d = DocumentCreate();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->zoom, 100);
    EXPECT_EQ(d->next_layer_number, 1);
    EXPECT_EQ(d->magnification, 10);
    EXPECT_EQ(d->zoom_region.width, 32);
    EXPECT_EQ(d->grid_step_x, 16);
    EXPECT_EQ(d->gif_bits, 8);
    EXPECT_EQ(d->snack_count, 0xFFFF);
    EXPECT_EQ(d->snack_calories, 500);
    EXPECT_EQ(d->flags, 0u);
    EXPECT_EQ(SurfaceWidth(d->swatch), 16);
    EXPECT_EQ(SurfaceWidth(d->strip), 256);
    EXPECT_EQ(DocumentWidth(d), 0);
    EXPECT_EQ(DocumentHeight(d), 0);
    EXPECT_EQ(LayerCount(d), 0);
    EXPECT_EQ(DocumentCurrentLayerIndex(d), -1);   // no current layer yet
    // Operations on a document without a layer do nothing.
    DocumentSetPrimary(d, 3);
    // With these flags a pixel read would go to a mask or the composite instead of a layer's
    // image, so the calls below also try those paths without a layer.
    d->flags |= DOC_MASK_VIEW | DOC_ALL_LAYERS;
    DocumentSetPattern(d, 4);
    EXPECT_EQ(DocumentPixelAt(d, 0, 0), 0);
    // The image is 0 by 0, so no position but 0 is left for the region.
    BoxRect region{5, 5, 10, 10};
    DocumentSetZoomRegion(d, &region);
    EXPECT_EQ(region.x, 0);
    EXPECT_EQ(DocumentDeleteLayer(d, 0), 0);
    EXPECT_EQ(DocumentResize(d, 8, 8, 0), 0);
    EXPECT_EQ(PlotDithered(d, 0, 0), 0);
    EXPECT_EQ(LineDithered(d, 0, 0, 3, 3), 0);
    // Both colour clean-ups report 1 when there is no layer, unlike the calls above, which report
    // 0.
    EXPECT_EQ(RemoveUnusedColours(d), 1);
    EXPECT_EQ(RemoveDuplicateColours(d), 1);
    // The surface is handed over without a layer whose palette it could be matched to. The
    // document owns it from here, so the test does not delete it.
    DocumentSetFloating(d, SurfaceNewSized(2, 2));
    DocumentDelete(d, 1);
}

TEST(DocDocument, DrawingColoursAndPattern) {
    Doc doc(4, 4);
    ASSERT_NE(doc.d, nullptr);
    ImageDocument* d = doc.d;
    // Colours wrap to a byte, 300 - 256 = 44 and -1 becoming 255, while the pattern below is
    // clamped to 0 through 16.
    DocumentSetPrimary(d, 300);
    EXPECT_EQ(d->primary, 44);
    DocumentSetPrimary(d, -1);
    EXPECT_EQ(d->primary, 255);
    DocumentSetPattern(d, 20);
    EXPECT_EQ(d->pattern, 16);
    DocumentSetPattern(d, -3);
    EXPECT_EQ(d->pattern, 0);

    // In mask view the colours become mask values by their brightness.
    RGBQUAD* colours = SurfaceColours(doc.layer(1)->image);
    colours[20] = RGBQUAD{128, 128, 128, 0};
    // RGBQUAD lists blue first, so red is the 127 here. That takes the brightness just under 128
    // and the mask value from 255 to 0.
    colours[21] = RGBQUAD{128, 128, 127, 0};
    d->flags |= DOC_MASK_VIEW;
    DocumentSetPrimary(d, 20);
    DocumentSetSecondary(d, 21);
    EXPECT_EQ(d->primary, 255);
    EXPECT_EQ(d->secondary, 0);
}

TEST(DocDocument, SwatchShowsThePattern) {
    Doc doc(4, 4);
    ASSERT_NE(doc.d, nullptr);
    // The fields are written directly, and the swatch is expected to show them after
    // DocumentSetPattern. Pattern 8 of 16 makes a checkerboard with the secondary colour at (0,
    // 0).
    doc.d->primary = 1;
    doc.d->secondary = 2;
    DocumentSetPattern(doc.d, 8);
    const auto rows = rows_of(doc.d->swatch);
    EXPECT_EQ(rows[0].substr(0, 4), "2121");
    EXPECT_EQ(rows[1].substr(0, 4), "1212");
}

TEST(DocDocument, RectanglesAndZoomRegion) {
    Doc doc(640, 480);
    ASSERT_NE(doc.d, nullptr);
    ImageDocument* d = doc.d;
    // A null rectangle means the whole image. The selection ends on the last column, 639, but the
    // dirty rectangle gets 640, one past it; composition cuts the excess at the image edge.
    DocumentSetSelection(d, nullptr);
    EXPECT_EQ(d->selection.right, 639);
    EXPECT_EQ(d->selection.bottom, 479);
    EXPECT_NE(d->flags & DOC_SELECTION, 0u);
    DocumentSetDirtyRect(d, nullptr);
    EXPECT_EQ(d->dirty.right, 640);
    EXPECT_EQ(d->dirty.bottom, 480);

    struct Case {
        BoxRect in, out;
    };
    // A region that sticks out is moved, not shrunk: 630 + 32 passes 640, so x becomes 640 - 32 =
    // 608. One larger than the image is cut to the image size first, which leaves 0 as its
    // position.
    const Case cases[] = {
        {{630, -5, 32, 32}, {608, 0, 32, 32}},
        {{-4, 470, 16, 16}, {0, 464, 16, 16}},
        {{10, 10, 1000, 900}, {0, 0, 640, 480}},   // larger than the image: never negative
    };
    for (const Case& c : cases) {
        BoxRect r = c.in;
        // The corrected region is written back to the caller's rectangle as well as stored in the
        // document.
        DocumentSetZoomRegion(d, &r);
        EXPECT_EQ(r.x, c.out.x);
        EXPECT_EQ(r.y, c.out.y);
        EXPECT_EQ(r.width, c.out.width);
        EXPECT_EQ(r.height, c.out.height);
        EXPECT_EQ(d->zoom_region.x, c.out.x);
    }
    // At 300 percent, view point (5, 8) is 5 * 100 / 300 = 1.67 and 8 * 100 / 300 = 2.67, both
    // rounded down.
    d->zoom = 300;
    int32_t ix, iy;
    DocumentViewToImage(d, 5, 8, &ix, &iy);
    EXPECT_EQ(ix, 1);
    EXPECT_EQ(iy, 2);
}

TEST(DocDocument, FloatingSelectionIsOwnedAndKeptWhenSetAgain) {
    Doc doc(4, 4);
    ASSERT_NE(doc.d, nullptr);
    DibSurface* f = SurfaceNewSized(2, 2);
    ASSERT_NE(f, nullptr);
    // With the layer's own palette the pixels need no remapping, so the rows can be compared
    // unchanged below.
    std::memcpy(SurfaceColours(f), SurfaceColours(doc.layer(1)->image), kSurfaceTableBytes);
    set_rows(f, {"12", "34"});
    DocumentSetFloating(doc.d, f);
    DocumentSetFloating(doc.d, f);   // the same surface: kept, not freed
    ASSERT_EQ(doc.d->floating, f);
    EXPECT_EQ(rows_of(f), (std::vector<std::string>{"12", "34"}));
    // Setting null gives up the surface, and the document disposes of it. From here f must not be
    // used or deleted.
    DocumentSetFloating(doc.d, nullptr);
    EXPECT_EQ(doc.d->floating, nullptr);
}

TEST(DocDocument, FloatingWithAnotherPaletteIsMovedToTheLayersColours) {
    Doc doc(4, 4);
    ASSERT_NE(doc.d, nullptr);
    DibSurface* f = SurfaceNewSized(1, 1);
    ASSERT_NE(f, nullptr);
    SurfaceColours(f)[40] = RGBQUAD{0, 0, 255, 0};   // pure red; entry 249 of the layer is red
    SurfaceRow(f, 0)[0] = 40;
    // Index 40 becomes 249, the layer's entry for the same red, and the surface takes over the
    // layer's table. Both must change together for the pixel to keep its colour.
    DocumentSetFloating(doc.d, f);
    EXPECT_EQ(SurfaceRow(f, 0)[0], 249);
    EXPECT_EQ(_LumoIsSamePalette(f->header, doc.layer(1)->image->header), 1);
}

TEST(DocDocument, PixelAtReadsTheViewedSurface) {
    Doc doc(2, 1, 2);
    ASSERT_NE(doc.d, nullptr);
    set_rows(doc.layer(1)->image, {"12"});
    set_rows(doc.layer(1)->mask, {"0."});
    set_rows(doc.layer(2)->image, {".5"});
    // The all-layers read takes its pixel from the composite, so that must be built first. It
    // holds layer 2's 5 at (1, 0), while the plain read gives 2 from the current layer 1.
    doc.compose_all();
    EXPECT_EQ(DocumentPixelAt(doc.d, 1, 0), 2);
    doc.d->flags = DOC_ALL_LAYERS;
    EXPECT_EQ(DocumentPixelAt(doc.d, 1, 0), 5);
    doc.d->flags = DOC_MASK_VIEW;
    EXPECT_EQ(DocumentPixelAt(doc.d, 0, 0), 0);
    // Column 5 lies outside the two-pixel image, and such a read gives 0.
    EXPECT_EQ(DocumentPixelAt(doc.d, 5, 0), 0);
}

TEST(DocSurface, CreationChecksSizesAndIsAllOrNothing) {
    struct Case {
        int w, h;
        bool made;
    };
    // Each side must lie between 1 and 32767: 3 by 32767 is made, 32768 by 1 is refused.
    const Case cases[] = {{1, 1, true}, {0, 5, false}, {5, -1, false}, {32768, 1, false}, {3, 32767, true}};
    for (const Case& c : cases) {
        DibSurface* s = SurfaceNew();
        ASSERT_NE(s, nullptr);
        const bool made = SurfaceCreate8(s, c.w, c.h) != nullptr;
        EXPECT_EQ(made, c.made) << c.w << "x" << c.h;
        if (made) {
            EXPECT_NE(s->bits, nullptr);
            EXPECT_NE(s->dc, nullptr);
            EXPECT_NE(s->logpal, nullptr);
            EXPECT_EQ(SurfaceWidth(s), c.w);
        } else {
            // A refused size leaves the record empty, with null pointers and width 0, so it can
            // still be released and deleted.
            EXPECT_EQ(s->header, nullptr);
            EXPECT_EQ(s->bits, nullptr);
            EXPECT_EQ(SurfaceWidth(s), 0);
        }
        SurfaceRelease(s);
        SurfaceRelease(s);   // twice is harmless
        SurfaceDelete(s, 1);
    }
}

TEST(DocSurface, OnePixelSurfaceHasFourByteRowsAndTheDefaultTable) {
    DibSurface* s = SurfaceNewSized(1, 1);
    ASSERT_NE(s, nullptr);
    // DIB rows are padded to a multiple of four bytes, so a single one-byte pixel still takes 4.
    EXPECT_EQ(SurfaceStride(SurfaceWidth(s)), 4);
    EXPECT_EQ(SurfaceHeight(s), 1);
    EXPECT_EQ(s->bits[0], 0);
    EXPECT_EQ(SurfaceColours(s)[255].rgbRed, 255);
    EXPECT_EQ(s->logpal->palVersion, 0x300);
    EXPECT_EQ(s->logpal->palNumEntries, 256);
    SurfaceDelete(s, 1);
}

// An unfilled surface is made like a zeroed one, but only the bytes past
// each row's pixels are promised: they are zero, so that files written
// from it hold no stray bytes.
TEST(DocSurface, UnfilledSurfaceHasZeroRowPadding) {
    struct Case {
        int w, h;
        bool made;
    };
    // Width 5 gives a stride of 8 and three padding bytes, 4099 gives 4100 and one, and 64 gives
    // none to check.
    const Case cases[] = {{1, 1, true}, {5, 3, true}, {64, 2, true}, {4099, 7, true}, {0, 5, false}, {5, 32768, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        DibSurface* s = SurfaceNewSizedUnfilled(c.w, c.h);
        EXPECT_EQ(s != nullptr, c.made);
        if (!s) continue;
        EXPECT_NE(s->dc, nullptr);
        EXPECT_EQ(SurfaceWidth(s), c.w);
        EXPECT_EQ(SurfaceColours(s)[255].rgbRed, 255);
        const int64_t stride = SurfaceStride(c.w);
        for (int y = 0; y < c.h; ++y)
            for (int64_t x = c.w; x < stride; ++x) EXPECT_EQ(SurfaceRow(s, y)[x], 0) << x << "," << y;
        SurfaceDelete(s, 1);
    }
}

TEST(DocSurface, CopyRefusesDifferentSizes) {
    DibSurface* a = SurfaceNewSized(3, 2);
    // Both surfaces have six pixels, so a check of the pixel count alone would wrongly let this
    // copy through.
    DibSurface* b = SurfaceNewSized(2, 3);
    DibSurface* c = SurfaceNewSized(3, 2);
    DibSurface* empty = SurfaceNew();
    ASSERT_TRUE(a && b && c && empty);
    set_rows(a, {"123", "456"});
    SurfaceColours(a)[1] = RGBQUAD{9, 8, 7, 0};
    EXPECT_EQ(SurfaceCopy(b, a), 0);
    EXPECT_EQ(SurfaceWidth(b), 2);
    EXPECT_EQ(SurfaceCopy(empty, a), 0);
    EXPECT_EQ(SurfaceCopy(a, empty), 0);
    EXPECT_EQ(SurfaceCopy(c, a), 1);
    EXPECT_EQ(rows_of(c), (std::vector<std::string>{"123", "456"}));
    // The colour {9, 8, 7} has red 7. Finding it here shows that a copy brings the logical palette
    // up to date along with the pixels.
    EXPECT_EQ(c->logpal->palPalEntry[1].peRed, 7);
    for (DibSurface* s : {a, b, c, empty}) SurfaceDelete(s, 1);
}

TEST(DocSurface, SyncBringsTheSectionAndLogicalPaletteLevel) {
    DibSurface* s = SurfaceNewSized(2, 2);
    ASSERT_NE(s, nullptr);
    // The colours live in three places: this table, the logical palette and the DIB section. A
    // write to the table reaches the other two only through SurfaceSyncPalette.
    SurfaceColours(s)[5] = RGBQUAD{1, 2, 3, 0};
    EXPECT_NE(s->logpal->palPalEntry[5].peRed, 3);
    SurfaceSyncPalette(s);
    EXPECT_EQ(s->logpal->palPalEntry[5].peRed, 3);
    RGBQUAD section[256] = {};
    ASSERT_EQ(GetDIBColorTable(s->dc, 0, 256, section), 256u);
    EXPECT_EQ(section[5].rgbRed, 3);
    EXPECT_EQ(section[5].rgbBlue, 1);
    SurfaceDelete(s, 1);
}

TEST(DocSurface, RowsBehindTheTableAreReleasedWithTheBlock) {
    DibSurface s;
    SurfaceInit(&s);
    s.saved_bitmap = nullptr;
    s.header = _LumoCreateDIB(4, 4);
    ASSERT_NE(s.header, nullptr);
    // The rows lie in the same allocation as the header, right behind the colour table. Freeing
    // them separately would pass a pointer into the middle of a block.
    s.bits = reinterpret_cast<BYTE*>(s.header) + kSurfaceHeaderBytes;
    EXPECT_EQ(SurfaceWidth(&s), 4);
    SurfaceRelease(&s);   // no separate free of the rows
    EXPECT_EQ(s.header, nullptr);
}

}  // namespace
