// The layer windows' model: list order, moves, show/hide, field ranges,
// the frame clamp, merge down and the thumbnail cache.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../core/doc_fixture.h"
#include "windows/layer_windows.h"

namespace {

using doctest::Doc;
using doctest::rows_of;
using doctest::set_rows;

// Three layers L1 (bottom), L2, L3 (top).
void name_layers(Doc& doc) {
    // Layers are numbered from 1 at the bottom, so the name records where a layer started. After a
    // move the name travels with its record, and that is how stack() shows the new order.
    for (int n = 1; n <= doc.d->layer_count; ++n)
        std::snprintf(doc.layer(n)->name, sizeof doc.layer(n)->name, "L%d", n);
}

// The names from the top down, with '*' after the deletable ones.
std::string stack(const Doc& doc) {
    std::string out;
    // Runs from the highest number down to 1, the order of the list in the window. A new
    // three-layer document reads "L3* L2* L1", the bottom layer being the one without a star.
    for (int n = doc.d->layer_count; n >= 1; --n) {
        out += doc.layer(n)->name;
        if (doc.layer(n)->flags & LAYER_DELETABLE) out += '*';
        // The space goes only between names, so the result can be compared exactly with the
        // literals in the cases.
        if (n > 1) out += ' ';
    }
    return out;
}

TEST(LayerModel, ListShowsTheTopFirstAndLinesMapToLayers) {
    Doc doc(4, 4, 3);
    ASSERT_NE(doc.d, nullptr);
    name_layers(doc);
    EXPECT_EQ(CurrentLayerLine(doc.d), 2);   // the bottom layer is current
    EXPECT_EQ(LayerAtLine(0, 3), 3);
    EXPECT_EQ(LayerAtLine(2, 3), 1);
    DocumentSelectLayer(doc.d, LayerAtLine(0, 3));
    EXPECT_STREQ(DocumentGetCurrentLayer(doc.d)->name, "L3");
    EXPECT_EQ(CurrentLayerLine(doc.d), 0);
}

// The deletable flag belongs to the position, not to the layer. When L1 moves up past L2 the stack
// becomes "L3* L1* L2": L1 gains the flag and L2, now at the bottom, loses it. A move past either
// end returns 0 and changes nothing.
TEST(LayerModel, MovesKeepTheBottomLayerUndeletable) {
    struct Case {
        const char* name;
        int current;   // from the bottom
        bool up;
        int result;
        const char* stack;
    };
    const Case cases[] = {
        {"bottom up", 1, true, 1, "L3* L1* L2"},
        {"middle up", 2, true, 1, "L2* L3* L1"},
        {"top up: nothing", 3, true, 0, "L3* L2* L1"},
        {"into the bottom", 2, false, 1, "L3* L1* L2"},
        {"top down", 3, false, 1, "L2* L3* L1"},
        {"bottom down: nothing", 1, false, 0, "L3* L2* L1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Doc doc(4, 4, 3);
        ASSERT_NE(doc.d, nullptr);
        name_layers(doc);
        DocumentSelectLayer(doc.d, c.current);
        // Keeps the record's address, not its number: the move changes the number, while the
        // current layer must remain this same record.
        LayerRecord* moved = DocumentGetCurrentLayer(doc.d);
        // Cleared after the setup, so that a modified mark found below can only come from the
        // move.
        doc.d->flags = 0;
        EXPECT_EQ(c.up ? LayerMoveUp(doc.d) : LayerMoveDown(doc.d), c.result);
        EXPECT_EQ(stack(doc), c.stack);
        EXPECT_EQ(DocumentGetCurrentLayer(doc.d), moved);
        EXPECT_EQ((doc.d->flags & DOC_MODIFIED) != 0, c.result == 1);
        // The moved layer is still the one a delete would remove.
        if (c.result) {
            // Expects 0 when the moved layer has landed at the bottom, as L2 does in "into the
            // bottom", and 1 elsewhere, as for L1 in "bottom up".
            EXPECT_EQ(DocumentGetCurrentLayer(doc.d)->flags & LAYER_DELETABLE ? 1 : 0,
                      DocumentBottomLayer(doc.d) == moved ? 0 : 1);
        }
    }
}

TEST(LayerModel, MovingTwiceGivesBackTheStack) {
    Doc doc(4, 4, 3);
    ASSERT_NE(doc.d, nullptr);
    name_layers(doc);
    const std::string before = stack(doc);
    // The bottom layer is current at first. The second call brings the same layer back only
    // because the selection followed it on the first move; the flags must return as well, since
    // stack() includes the stars.
    ASSERT_EQ(LayerMoveUp(doc.d), 1);
    ASSERT_EQ(LayerMoveDown(doc.d), 1);
    EXPECT_EQ(stack(doc), before);
}

TEST(LayerModel, ShowHideFlipsAllButTheAlwaysShown) {
    Doc doc(4, 4, 3);
    ASSERT_NE(doc.d, nullptr);
    doc.layer(1)->flags |= LAYER_VISIBLE;
    doc.layer(2)->flags &= ~LAYER_VISIBLE;
    doc.layer(3)->flags |= LAYER_VISIBLE | LAYER_ALWAYS;
    doc.d->flags = 0;
    LayerToggleAllVisibility(doc.d);
    EXPECT_FALSE(doc.layer(1)->flags & LAYER_VISIBLE);
    EXPECT_TRUE(doc.layer(2)->flags & LAYER_VISIBLE);
    EXPECT_TRUE(doc.layer(3)->flags & LAYER_VISIBLE);
    EXPECT_TRUE(doc.d->flags & DOC_MODIFIED);
    // Hides the always-shown layer by hand. The next toggle must turn it back on, so such a layer
    // is forced visible and not merely skipped.
    doc.layer(3)->flags &= ~LAYER_VISIBLE;
    LayerToggleAllVisibility(doc.d);
    EXPECT_TRUE(doc.layer(1)->flags & LAYER_VISIBLE);
    EXPECT_FALSE(doc.layer(2)->flags & LAYER_VISIBLE);
    EXPECT_TRUE(doc.layer(3)->flags & LAYER_VISIBLE);
}

TEST(LayerModel, FieldsAcceptTheirRangesAndMarkTheImage) {
    struct Case {
        const char* name;
        int field;
        int32_t value;
        // 0 stands both for a value out of range and for one the layer already holds; in either
        // case the image must stay unmarked.
        int accepted;
        // A plain function pointer, which the lambdas in the table convert to because they capture
        // nothing.
        void (*check)(const LayerRecord*);
    };
    const Case cases[] = {
        {"opacity 16 clears the flag", kFieldOpacity, 16, 1,
         [](const LayerRecord* l) { EXPECT_FALSE(l->flags & LAYER_OPACITY); }},
        {"opacity 0 keeps the flag", kFieldOpacity, 0, 1,
         [](const LayerRecord* l) {
             EXPECT_TRUE(l->flags & LAYER_OPACITY);
             EXPECT_EQ(l->opacity, 0);
         }},
        {"opacity 17", kFieldOpacity, 17, 0, [](const LayerRecord* l) { EXPECT_EQ(l->opacity, 9); }},
        {"transparent 255", kFieldTransparent, 255, 1, [](const LayerRecord* l) { EXPECT_EQ(l->transparent, 255); }},
        {"transparent 256", kFieldTransparent, 256, 0, [](const LayerRecord* l) { EXPECT_EQ(l->transparent, 7); }},
        {"background -1", kFieldBackground, -1, 0, [](const LayerRecord* l) { EXPECT_EQ(l->background, 8); }},
        {"delay -1", kFieldDelay, -1, 0, [](const LayerRecord* l) { EXPECT_EQ(l->delay_ms, 40); }},
        {"delay 0", kFieldDelay, 0, 1, [](const LayerRecord* l) { EXPECT_EQ(l->delay_ms, 0); }},
        {"disposal 3", kFieldDisposal + 3, 1, 1, [](const LayerRecord* l) { EXPECT_EQ(l->disposal, 3); }},
        {"wait for input", kFieldWaitInput, 1, 1,
         [](const LayerRecord* l) { EXPECT_TRUE(l->flags & LAYER_WAIT_INPUT); }},
        {"hidden", kFieldVisible, 0, 1, [](const LayerRecord* l) { EXPECT_FALSE(l->flags & LAYER_VISIBLE); }},
        // Values the layer already holds are no edit: nothing is marked.
        {"same transparent", kFieldTransparent, 7, 0, [](const LayerRecord* l) { EXPECT_EQ(l->transparent, 7); }},
        {"same opacity", kFieldOpacity, 9, 0, [](const LayerRecord* l) { EXPECT_EQ(l->opacity, 9); }},
        {"same visibility", kFieldVisible, 1, 0, [](const LayerRecord* l) { EXPECT_TRUE(l->flags & LAYER_VISIBLE); }},
        {"same disposal", kFieldDisposal, 1, 0, [](const LayerRecord* l) { EXPECT_EQ(l->disposal, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Doc doc(640, 4);
        ASSERT_NE(doc.d, nullptr);
        LayerRecord* l = doc.layer(1);
        // The starting values differ from one another and from the refused ones, so a refused edit
        // shows as the old number still in place. Both flags start set, so that opacity 16 and
        // hiding have something to clear.
        l->flags |= LAYER_OPACITY | LAYER_VISIBLE;
        l->opacity = 9;
        l->transparent = 7;
        l->background = 8;
        l->delay_ms = 40;
        doc.d->flags = 0;
        // For disposal the mode is part of the field number: kFieldDisposal + 3 with value 1
        // selects mode 3, and kFieldDisposal alone selects mode 0, which the new layer already
        // has.
        EXPECT_EQ(LayerSetField(doc.d, c.field, c.value), c.accepted);
        c.check(l);
        EXPECT_EQ((doc.d->flags & DOC_MODIFIED) != 0, c.accepted == 1);
    }
}

// A layer drawn without its opacity flag shows 16 in the dialog; that 16
// coming back keeps the stored level (a file may hold one).
TEST(LayerModel, OpacitySixteenOnALayerWithoutTheFlagKeepsItsLevel) {
    Doc doc(4, 4);
    ASSERT_NE(doc.d, nullptr);
    LayerRecord* l = doc.layer(1);
    l->flags &= ~LAYER_OPACITY;
    l->opacity = 5;
    doc.d->flags = 0;
    // With the flag set, 16 is a real edit that clears it, as in the test above. Here the flag is
    // already clear, so the call must return 0 before touching the stored 5.
    EXPECT_EQ(LayerSetField(doc.d, kFieldOpacity, 16), 0);
    EXPECT_EQ(l->opacity, 5);
    EXPECT_FALSE(doc.d->flags & DOC_MODIFIED);
    // Giving a layer the name it already has is no edit either. The argument is the layer's own
    // name buffer.
    EXPECT_EQ(LayerSetName(doc.d, l->name), 0);
    EXPECT_FALSE(doc.d->flags & DOC_MODIFIED);
}

TEST(LayerModel, FrameZoneIsClampedIntoTheImageAndNeverEmpty) {
    // The origin is clamped first, then the size is cut to what remains. An x of 1000 becomes 639,
    // leaving a width of 640 - 639 = 1; a width of 700 at x 10 becomes 630. A negative x becomes 0
    // and keeps the width of 100.
    struct Case {
        const char* name;
        int field;
        int32_t value;
        BoxRect expected;
    };
    // The zone starts at (10, 5), 100 x 50 on a 640 x 480 layer.
    const Case cases[] = {
        {"x past the edge", kFieldFrameX, 1000, {639, 5, 1, 50}},
        {"negative x", kFieldFrameX, -4, {0, 5, 100, 50}},
        {"y past the edge", kFieldFrameY, 480, {10, 479, 100, 1}},
        {"width too wide", kFieldFrameWidth, 700, {10, 5, 630, 50}},
        {"width 0", kFieldFrameWidth, 0, {10, 5, 1, 50}},
        {"negative height", kFieldFrameHeight, -20, {10, 5, 100, 1}},
        {"height that fits", kFieldFrameHeight, 475, {10, 5, 100, 475}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Doc doc(640, 480);
        ASSERT_NE(doc.d, nullptr);
        doc.layer(1)->frame_rect = {10, 5, 100, 50};
        // A value that had to be clamped still counts as accepted, unlike an opacity or colour
        // index out of range, which is refused.
        ASSERT_EQ(LayerSetField(doc.d, c.field, c.value), 1);
        const BoxRect& r = doc.layer(1)->frame_rect;
        EXPECT_EQ(r.x, c.expected.x);
        EXPECT_EQ(r.y, c.expected.y);
        EXPECT_EQ(r.width, c.expected.width);
        EXPECT_EQ(r.height, c.expected.height);
    }
}

// Over "1111", the row "5722" with transparent index 5 gives "1722": the 5 lets the 1 below show.
// With the layer's own mask in force, the 0 at the second pixel also holds back the 7, giving
// "1122".
TEST(LayerModel, MergeDownDrawsTheLayerOverTheOneBelowKeyedByItsTransparentIndex) {
    struct Case {
        const char* name;
        uint32_t flags;
        int opacity;
        const char* mask;
        const char* expected;
    };
    const Case cases[] = {
        {"keyed", 0, 16, "....", "1722"},
        {"through its own mask", LAYER_OWN_MASK, 16, ".0..", "1122"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Doc doc(4, 1, 3);
        ASSERT_NE(doc.d, nullptr);
        name_layers(doc);
        set_rows(doc.layer(2)->image, {"1111"});
        set_rows(doc.layer(3)->image, {"5722"});
        set_rows(doc.layer(3)->mask, {c.mask});
        doc.layer(3)->transparent = 5;
        doc.layer(3)->flags |= c.flags;
        // The merge takes the current layer as the upper one, so the top has to be selected first.
        DocumentSelectLayer(doc.d, 3);
        doc.d->flags = 0;
        ASSERT_EQ(LayerMergeDown(doc.d), 1);
        EXPECT_EQ(doc.d->layer_count, 2);
        EXPECT_EQ(rows_of(doc.layer(2)->image), std::vector<std::string>{c.expected});
        // The lower layer receives the pixels and keeps its own name; the upper one leaves the
        // stack.
        EXPECT_STREQ(doc.layer(2)->name, "L2");
        EXPECT_TRUE(doc.d->flags & DOC_MODIFIED);
    }
}

TEST(LayerModel, MergeDownOnTheBottomLayerDoesNothing) {
    Doc doc(4, 1, 2);
    ASSERT_NE(doc.d, nullptr);
    set_rows(doc.layer(1)->image, {"1234"});
    // The bottom layer is current in a new document. The layer above it is no target, so the count
    // and the pixels stay as they were.
    EXPECT_EQ(LayerMergeDown(doc.d), 0);
    EXPECT_EQ(doc.d->layer_count, 2);
    EXPECT_EQ(rows_of(doc.layer(1)->image), std::vector<std::string>{"1234"});
}

TEST(LayerModel, ThumbnailPartEqualsAWholeRebuild) {
    Doc doc(300, 200);
    ASSERT_NE(doc.d, nullptr);
    LayerRecord* l = doc.layer(1);
    // This first call fills the cache, giving the later partial call an existing thumbnail to
    // update.
    const DibSurface* t = LayerThumbnail(l, nullptr);
    ASSERT_NE(t, nullptr);
    // 300 x 200 is reduced by 2.5 on both sides, to 120 x 80, which keeps the proportions.
    EXPECT_EQ(SurfaceHeight(t), 80);
    EXPECT_EQ(SurfaceWidth(t), 120);
    // A 32 x 32 stroke, then only its rectangle redrawn.
    for (int y = 100; y < 132; ++y)
        for (int x = 150; x < 182; ++x) SurfaceRow(l->image, y)[x] = static_cast<BYTE>((x * 3 + y) & 0xFF);
    // Right and bottom are exclusive, matching the loops above. At 2.5 to 1 the stroke ends at
    // 72.8 across and 52.8 down, partway through a thumbnail pixel, where a wrongly rounded
    // partial redraw could differ from a full one.
    const DirtyRect stroke{150, 100, 182, 132};
    // The rows are copied into strings before the cached thumbnail is dropped, so the comparison
    // does not depend on its surface.
    const std::vector<std::string> part = rows_of(LayerThumbnail(l, &stroke));
    // Without this the next call could return the thumbnail just updated, and the test would
    // compare it with itself.
    LayerThumbnailForget(l);
    const std::vector<std::string> whole = rows_of(LayerThumbnail(l, nullptr));
    EXPECT_EQ(part, whole);
    // Empties the cache so that no entry for this document's layer is left for later tests.
    LayerThumbnailsClear();
}

}  // namespace
