// The zoom editor's model: the region's size on a view resize, scrolling,
// the rectangle's colour rules, the region fill, paste, clear and mirror
// over every mix of mask modes, and the colour keys.
#include <gtest/gtest.h>

#include "../core/doc_fixture.h"
#include "windows/zoom_edit.h"

namespace {

using doctest::Doc;
using doctest::rows_of;
using doctest::set_rows;
using Rows = std::vector<std::string>;

// Each case gives the space for the view, the magnification, the size mode, whether to keep the
// size, the old region and the image size. In all of them the view comes out as the region's size
// times the magnification, so 165 at 10 holds 16 whole pixels, becomes a region of 20 and asks for
// a view of 200.
TEST(ZoomLayout, RegionFollowsTheView) {
    struct Case {
        const char* name;
        ZoomLayoutInput in;
        BoxRect region;
        int view_w, view_h;
    };
    // In free mode the old region decides about a partial pixel. At magnification 10, a view of
    // 105 shows 10.5 pixels: an old width of 10 becomes 11, but an old width of 12 becomes 10. The
    // image limits come on top: a region of 10 starting at 15 in a 20-pixel image is moved back to
    // start at 10.
    const Case cases[] = {
        {"10x10 rounds 16 to 20", {165, 165, 10, kZoomSize10, false, {0, 0, 10, 10}, 100, 100}, {0, 0, 20, 20}, 200,
         200},
        {"10x10 at least 10", {30, 30, 10, kZoomSize10, false, {0, 0, 10, 10}, 100, 100}, {0, 0, 10, 10}, 100, 100},
        {"16x16 raises 7 to 16", {70, 70, 10, kZoomSize16, false, {0, 0, 10, 10}, 100, 100}, {0, 0, 16, 16}, 160, 160},
        {"16x16 rounds 25 to 32", {250, 250, 10, kZoomSize16, false, {0, 0, 10, 10}, 100, 100}, {0, 0, 32, 32}, 320,
         320},
        {"free keeps a partial pixel when growing", {105, 95, 10, kZoomSizeFree, false, {0, 0, 10, 10}, 100, 100},
         {0, 0, 11, 9}, 110, 90},
        {"free drops it when shrinking", {105, 105, 10, kZoomSizeFree, false, {0, 0, 12, 12}, 100, 100},
         {0, 0, 10, 10}, 100, 100},
        {"kept size, new magnification", {500, 500, 4, kZoomSizeFree, true, {3, 4, 12, 8}, 100, 100}, {3, 4, 12, 8},
         48, 32},
        {"32 x 32 cut to a 20 x 20 image", {320, 320, 10, kZoomSize16, true, {0, 0, 32, 32}, 20, 20}, {0, 0, 20, 20},
         200, 200},
        {"moved back inside the image", {100, 100, 10, kZoomSize10, false, {15, 18, 5, 5}, 20, 20}, {10, 10, 10, 10},
         100, 100},
        {"magnification clamped", {64, 64, 0, kZoomSizeFree, false, {0, 0, 64, 64}, 100, 100}, {0, 0, 64, 64}, 64,
         64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A kept size ignores the space offered: 500 x 500 at magnification 4 still gives 12 * 4 =
        // 48 by 8 * 4 = 32. Magnification 0 is treated as 1, so 64 stays 64 and nothing is divided
        // by zero.
        const ZoomLayout out = ZoomLayoutRegion(c.in);
        EXPECT_EQ(out.region.x, c.region.x);
        EXPECT_EQ(out.region.y, c.region.y);
        EXPECT_EQ(out.region.width, c.region.width);
        EXPECT_EQ(out.region.height, c.region.height);
        EXPECT_EQ(out.view_width, c.view_w);
        EXPECT_EQ(out.view_height, c.view_h);
    }
}

// The last valid position is the image size less the region size, here 100 - 20 = 80. A line moves
// by 1 and a page by the region's size, so a page right from 70 reaches 90 and is cut to 80. The
// thumb value counts only for the two thumb codes.
TEST(ZoomScroll, StaysInsideTheImage) {
    struct Case {
        const char* name;
        int position, code, thumb, want;
    };
    // A 20-pixel region over a 100-pixel image.
    const Case cases[] = {
        {"line right", 5, SB_LINERIGHT, 0, 6},
        {"line left at 0", 0, SB_LINELEFT, 0, 0},
        {"page right at the edge", 80, SB_PAGERIGHT, 0, 80},
        {"page right near the edge", 70, SB_PAGERIGHT, 0, 80},
        {"line right at the edge", 80, SB_LINERIGHT, 0, 80},
        {"page left", 30, SB_PAGELEFT, 0, 10},
        {"thumb past the end", 0, SB_THUMBTRACK, 500, 80},
        {"thumb", 0, SB_THUMBPOSITION, 33, 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZoomScrollPosition(c.position, 20, 100, c.code, c.thumb), c.want);
    }
    // A region as large as the image has 0 as its only position.
    EXPECT_EQ(ZoomScrollPosition(0, 100, 100, SB_LINERIGHT, 0), 0);
}

// A 6 x 4 one-layer document filled with 9, region (1, 0) 4 x 4.
class ZoomDoc : public ::testing::Test {
protected:
    // Must stay declared before d, whose initializer reads it: members are built in declaration
    // order.
    Doc doc{6, 4};
    ImageDocument* d = doc.d;
    LayerRecord* layer = nullptr;
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so the tests can use d
        // without checking it again.
        ASSERT_NE(d, nullptr);
        layer = doc.layer(1);
        doctest::fill(layer->image, 9);
        d->zoom_region = {1, 0, 4, 4};
        d->primary = 1;
        d->secondary = 2;
        // Pattern 8 gives a one-pixel checkerboard in image coordinates: the primary falls where x
        // + y is odd and the secondary where it is even. Hence row 0 reads 1212 from column 1 and
        // row 1 reads 2121.
        d->pattern = 8;
    }
};

// With transparency on, a checker cell whose colour equals the layer's transparent index is
// skipped, and the pixel below it stays. With primary 1, secondary 2 and transparent 2, row 0
// becomes 919199: the cells of 2 at columns 2 and 4 keep their 9.
TEST_F(ZoomDoc, RectangleColourRules) {
    struct Case {
        const char* name;
        uint32_t flags;
        int primary, secondary, transparent;
        // In the row strings a digit or letter is the pixel's index, with a for 10, and a dot in a
        // mask is 255. A mask pixel of 0 is protected.
        Rows mask;
        Rows image, mask_after;
    };
    const Rows open = {"......", "......", "......", "......"};
    const Rows guarded = {"......", ".0....", "......", "......"};
    // The first case sets the transparent index to 2 with the flag off and still expects 2 to be
    // drawn, so the index alone must not suppress a colour. In mask view the same checker goes
    // into the mask, with 0 and 255 as its colours, and the image stays as it was.
    const Case cases[] = {
        {"transparency off", 0, 1, 2, 2, open, {"912129", "921219", "912129", "921219"}, open},
        {"both differ from the transparent", DOC_TRANSPARENCY, 1, 2, 5, open,
         {"912129", "921219", "912129", "921219"}, open},
        {"secondary transparent: only primary cells", DOC_TRANSPARENCY, 1, 2, 2, open,
         {"919199", "991919", "919199", "991919"}, open},
        {"primary transparent: only secondary cells", DOC_TRANSPARENCY, 1, 2, 1, open,
         {"992929", "929299", "992929", "929299"}, open},
        {"both transparent: nothing", DOC_TRANSPARENCY, 3, 3, 3, open, {"999999", "999999", "999999", "999999"}, open},
        {"through the mask", DOC_MASK_ON, 1, 2, 0, guarded, {"912129", "991219", "912129", "921219"}, guarded},
        {"mask view fills the mask", DOC_MASK_VIEW, 0, 255, 0, open, {"999999", "999999", "999999", "999999"},
         {".0.0..", "..0.0.", ".0.0..", "..0.0."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Image, mask and colours are set again for each case, because the rectangle before has
        // drawn over them.
        doctest::fill(layer->image, 9);
        set_rows(layer->mask, c.mask);
        d->flags = c.flags;
        d->primary = c.primary;
        d->secondary = c.secondary;
        layer->transparent = c.transparent;
        // Corners in any order, the far one outside the region.
        ASSERT_EQ(ZoomRectangle(d, 7, 9, 1, 0, false), 1);
        EXPECT_EQ(rows_of(layer->image), c.image);
        // The mask is checked in the image cases as well, so drawing into the wrong plane is
        // caught.
        EXPECT_EQ(rows_of(layer->mask), c.mask_after);
    }
}

// The last argument stands for the mask key and protects pixels without the test setting
// DOC_MASK_ON. Pattern 0 draws the primary alone, so the one 9 left inside the region, at (2, 1),
// is the masked pixel. Both corners are inclusive: columns 1 to 4 and rows 0 to 3.
TEST_F(ZoomDoc, MaskKeyProtectsLikeTheMask) {
    set_rows(layer->mask, {"......", "..0...", "......", "......"});
    d->pattern = 0;
    ASSERT_EQ(ZoomRectangle(d, 1, 0, 4, 3, true), 1);
    EXPECT_EQ(rows_of(layer->image), (Rows{"911119", "919119", "911119", "911119"}));
}

// The fill spreads over pixels of the seed's colour but not past the region. In the wall case
// column 2 holds 3, so only column 1 is filled; column 0 has the same 9 and touches it, yet lies
// outside the region and is kept.
TEST_F(ZoomDoc, FloodFillStaysInTheRegion) {
    struct Case {
        const char* name;
        uint32_t flags;
        bool mask_key;
        Rows image, mask, want;
    };
    const Rows open = {"......", "......", "......", "......"};
    // In the two mask cases the seed (1, 1) is itself protected. It keeps its 9, but the fill
    // still starts there and reaches the open pixels, so the mask limits what is written and does
    // not stop the fill at its seed.
    const Case cases[] = {
        {"whole region", 0, false, {"999999", "999999", "999999", "999999"}, open,
         {"912129", "921219", "912129", "921219"}},
        {"area cut by a wall", 0, false, {"993999", "993999", "993999", "993999"}, open,
         {"913999", "923999", "913999", "923999"}},
        {"protected pixels kept", DOC_MASK_ON, false, {"999999", "999999", "999999", "999999"},
         {"......", ".00...", "......", "......"}, {"912129", "999219", "912129", "921219"}},
        {"mask key like the mask", 0, true, {"999999", "999999", "999999", "999999"},
         {"......", ".00...", "......", "......"}, {"912129", "999219", "912129", "921219"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_rows(layer->image, c.image);
        set_rows(layer->mask, c.mask);
        d->flags = c.flags;
        d->pattern = 8;
        ASSERT_EQ(ZoomFloodFill(d, 1, 1, c.mask_key), 1);
        EXPECT_EQ(rows_of(layer->image), c.want);
    }
    // A seed outside the region does nothing.
    EXPECT_EQ(ZoomFloodFill(d, 0, 0, false), 0);
    // The region covers columns 1 to 4, so column 5 is the first one past it, as column 0 is the
    // last one before it. The return value is 0 when the seed misses and 1 when the fill runs.
    EXPECT_EQ(ZoomFloodFill(d, 5, 3, false), 0);
}

// Both commands share one table because the mask modes steer them alike. Mask on protects pixels
// of value 0, unless the layer has its own mask flag or the masks move with the image. Mask view
// edits the mask alone, and moving masks edits both planes, even together with mask view.
TEST_F(ZoomDoc, ClearAndMirrorOverTheMaskModes) {
    struct Case {
        const char* name;
        uint32_t doc_flags;
        bool own_mask;
        Rows clear_image, clear_mask, mirror_image, mirror_mask;
    };
    const Rows image = {"012345", "6789ab", "cdefgh", "ijklmn"};
    const Rows mask = {"0.....", ".0....", "..0...", "......"};
    // Mirroring under a mask reads the original pixels and skips only the protected targets. Row 1
    // holds 789a in the region with column 1 protected: it becomes 7987, so the 7 stays and is
    // also copied to column 4, while the a is lost. Clearing a mask sets it to 255, and the 0 at
    // (0, 0) survives because column 0 is outside the region.
    const Case cases[] = {
        {"plain", 0, false, {"077775", "67777b", "c7777h", "ijklmn"}, mask,
         {"043215", "6a987b", "cgfedh", "ijklmn"}, mask},
        {"mask on", DOC_MASK_ON, false, {"077775", "67777b", "c7e77h", "ijklmn"}, mask,
         {"043215", "67987b", "cgeedh", "ijklmn"}, mask},
        {"mask on, layer's own mask", DOC_MASK_ON, true, {"077775", "67777b", "c7777h", "ijklmn"}, mask,
         {"043215", "6a987b", "cgfedh", "ijklmn"}, mask},
        {"mask view", DOC_MASK_VIEW, false, image, {"0.....", "......", "......", "......"}, image,
         {"0.....", "....0.", "...0..", "......"}},
        {"masks move with the image", DOC_MASK_MERGE, false, {"077775", "67777b", "c7777h", "ijklmn"},
         {"0.....", "......", "......", "......"}, {"043215", "6a987b", "cgfedh", "ijklmn"},
         {"0.....", "....0.", "...0..", "......"}},
        {"mask on, masks moving", DOC_MASK_ON | DOC_MASK_MERGE, false, {"077775", "67777b", "c7777h", "ijklmn"},
         {"0.....", "......", "......", "......"}, {"043215", "6a987b", "cgfedh", "ijklmn"},
         {"0.....", "....0.", "...0..", "......"}},
        {"mask view, masks moving", DOC_MASK_VIEW | DOC_MASK_MERGE, false, {"077775", "67777b", "c7777h", "ijklmn"},
         {"0.....", "......", "......", "......"}, {"043215", "6a987b", "cgfedh", "ijklmn"},
         {"0.....", "....0.", "...0..", "......"}},
    };
    // One row shorter than the fixture's region, so row 3 must come through each command
    // unchanged.
    d->zoom_region = {1, 0, 4, 3};
    layer->background = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigning the flags also drops the DOC_MODIFIED bit left by the case before, which makes
        // the check after the clear meaningful.
        d->flags = c.doc_flags;
        // The layer's flag outlasts a case, so it is cleared as well as set. Otherwise the case
        // with the layer's own mask would change the ones after it.
        layer->flags = c.own_mask ? (layer->flags | LAYER_OWN_MASK) : (layer->flags & ~LAYER_OWN_MASK);
        set_rows(layer->image, image);
        set_rows(layer->mask, mask);
        ASSERT_EQ(ZoomClear(d), 1);
        EXPECT_EQ(rows_of(layer->image), c.clear_image);
        EXPECT_EQ(rows_of(layer->mask), c.clear_mask);
        // The backup holds the layer as it was just before the clear, including the pixels outside
        // the region.
        EXPECT_EQ(rows_of(layer->backup), image);
        EXPECT_TRUE(d->flags & DOC_MODIFIED);
        // The mirror must start from the original planes, not from what the clear left behind.
        set_rows(layer->image, image);
        set_rows(layer->mask, mask);
        ASSERT_EQ(ZoomMirror(d, true), 1);
        EXPECT_EQ(rows_of(layer->image), c.mirror_image);
        EXPECT_EQ(rows_of(layer->mask), c.mirror_mask);
    }
}

// Each layer gets a different background, so a clear that used one layer's colour for all of them
// would show. Layers are numbered from 1.
TEST(ZoomRegionCommands, AllLayersModeTouchesEveryLayer) {
    Doc doc(4, 2, 3);
    ImageDocument* d = doc.d;
    d->zoom_region = {0, 0, 2, 2};
    for (int n = 1; n <= 3; ++n) {
        set_rows(doc.layer(n)->image, {"0123", "4567"});
        doc.layer(n)->background = n;
    }
    d->flags = DOC_ALL_LAYERS;
    // With false the mirror swaps rows instead of columns: the left halves 01 and 45 trade places
    // and columns 2 and 3 stay.
    ASSERT_EQ(ZoomMirror(d, false), 1);
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(rows_of(doc.layer(n)->image), (Rows{"4523", "0167"})) << n;
    ASSERT_EQ(ZoomClear(d), 1);
    for (int n = 1; n <= 3; ++n) {
        const char b = char('0' + n);
        EXPECT_EQ(rows_of(doc.layer(n)->image), (Rows{std::string{b, b} + "23", std::string{b, b} + "67"})) << n;
        // The backup shows the mirrored rows, not the first ones, so the clear has taken a new
        // backup of its own on every layer.
        EXPECT_EQ(rows_of(doc.layer(n)->backup), (Rows{"4523", "0167"})) << n;
    }
}

// The pasted image lands at the region's top-left corner, cut to the smaller width and the smaller
// height, each on its own. A 7 x 1 image over the 4 x 4 region writes four pixels in one row, and
// the rest keep their 9.
TEST_F(ZoomDoc, PasteCopiesTheSmallerSizeEachWay) {
    struct Case {
        const char* name;
        int w, h;
        uint32_t flags;
        Rows want_image, want_mask;
    };
    const Rows open = {"......", "......", "......", "......"};
    // With transparency on and index 0 transparent, column 0 of the pasted image is skipped, so
    // the 9 at column 1 of the layer shows through. In mask view the pasted indices 0, 1 and 2 all
    // become 0 in the mask: values other than 255 are not stored as they are.
    const Case cases[] = {
        {"smaller image", 2, 3, 0, {"901999", "901999", "901999", "999999"}, open},
        {"wider and shorter", 7, 1, 0, {"901239", "999999", "999999", "999999"}, open},
        {"larger image", 8, 8, 0, {"901239", "901239", "901239", "901239"}, open},
        {"keyed by the transparent index", 8, 8, DOC_TRANSPARENCY, {"991239", "991239", "991239", "991239"}, open},
        {"mask view: 255 stays editable", 3, 2, DOC_MASK_VIEW, {"999999", "999999", "999999", "999999"},
         {".000..", ".000..", "......", "......"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doctest::fill(layer->image, 9);
        doctest::fill(layer->mask, 255);
        layer->transparent = 0;
        d->flags = c.flags;
        // Column x of the pasted image holds index x.
        BITMAPINFOHEADER* info = _LumoCreateDIB(c.w, c.h);
        ASSERT_NE(info, nullptr);
        // The pixels follow the 40-byte header and a palette of 256 entries of 4 bytes, 1024 in
        // all.
        BYTE* bits = reinterpret_cast<BYTE*>(info) + 40 + 1024;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) _LumoPutPixel(info, bits, x, y, x);
        ASSERT_EQ(ZoomPaste(d, info, bits), 1);
        // The layer is compared after the pasted image is gone, so the paste must have copied the
        // pixels rather than kept a pointer to them.
        _LumoDestroyDIB(info);
        EXPECT_EQ(rows_of(layer->image), c.want_image);
        EXPECT_EQ(rows_of(layer->mask), c.want_mask);
    }
}

// A key press is handled in two steps: the key is decoded into a colour choice and a change, then
// the change is applied to an index. Ctrl or a held numeric 0 picks the secondary colour, except
// that Ctrl+F is not a colour key at all.
TEST(ZoomColourKeys, StepsAndColumns) {
    struct Case {
        const char* name;
        int vk;
        bool ctrl, numpad0;
        bool handled, secondary;
        int from, to;
    };
    // Steps wrap within 0 to 255: D adds 16, so 250 gives 266 - 256 = 10, and Q takes 16, so 5
    // gives -11 + 256 = 245. Column keys keep the row and replace the low four bits, so 0x35
    // becomes 0x39.
    const Case cases[] = {
        {"F steps the primary", 'F', false, false, true, false, 10, 11},
        {"Ctrl+F is the fill: no step", 'F', true, false, false, false, 10, 10},
        {"Ctrl+R steps the secondary", 'R', true, false, true, true, 10, 11},
        {"numeric 6 with Ctrl", VK_NUMPAD6, true, false, true, true, 255, 0},
        {"F with numeric 0 held", 'F', false, true, true, true, 10, 11},
        {"W wraps below 0", 'W', false, false, true, false, 0, 255},
        {"D adds a row", 'D', false, false, true, false, 250, 10},
        {"Q takes a row", 'Q', false, false, true, false, 5, 245},
        {"0 is column 9", '0', false, false, true, false, 0x35, 0x39},
        {"Ctrl+P: secondary column 15", 'P', true, false, true, true, 0x40, 0x4F},
        {"other keys", 'K', false, false, false, false, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZoomColourKey key{};
        ASSERT_EQ(ZoomColourKeyOf(c.vk, c.ctrl, c.numpad0, &key), c.handled);
        // For a key that is not handled the decoded result is not looked at, so the from and to
        // values of those cases have no effect.
        if (!c.handled) continue;
        EXPECT_EQ(key.secondary, c.secondary);
        EXPECT_EQ(ZoomApplyColourKey(c.from, key), c.to);
    }
}

}  // namespace
