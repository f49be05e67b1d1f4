// The rectangle selection and its floating copy.
#include "canvas/select_tool.h"
#include "canvas_fixture.h"
#include "quillet_plugin.h"

using canvastest::ToolDoc;
using Rows = std::vector<std::string>;

namespace {

// The 2x2 block covers (1, 1) to (2, 2), and its four pixels differ within a layer and between
// layers, so a shifted, mirrored or wrongly sourced copy shows up in a comparison of rows.
const Rows kImage1 = {"........", ".ab.....", ".cd.....", "........", "........", "........"};
const Rows kImage2 = {"........", ".12.....", ".34.....", "........", "........", "........"};
const Rows kMask1 = {"........", ".0......", "..0.....", "........", "........", "........"};
// Expected rows after a move by (3, 2): the block appears again at (4, 3) to (5, 4), while its
// first place keeps its pixels. Moving a selection therefore copies and does not cut.
const Rows kMovedImage1 = {"........", ".ab.....", ".cd.....", "....ab..", "....cd..", "........"};
const Rows kMovedImage2 = {"........", ".12.....", ".34.....", "....12..", "....34..", "........"};
const Rows kMovedMask1 = {"........", ".0......", "..0.....", "....0...", ".....0..", "........"};
const Rows kFullMask(6, "........");

// A two-layer document with layer 1 current and its own pixels in each image. Only layer 1 gets
// mask rows here. The composite is built last, after the rows are in place, because the all-layers
// case lifts from it.
struct SelectDoc : ToolDoc {
    SelectDoc() : ToolDoc(2)
    {
        canvastest::set_rows(layer(1)->image, kImage1);
        canvastest::set_rows(layer(2)->image, kImage2);
        canvastest::set_rows(layer(1)->mask, kMask1);
        DocumentSelectLayer(d, 1);
        d->client_rect = {0, 0, 800, 600};
        compose_all();
    }
    // One complete gesture: press, a single move, release. The release carries no button flag, as
    // in a real button-up message. Equal end points give a click, though a move message to the
    // same point is still sent.
    void drag(int x0, int y0, int x1, int y1)
    {
        call(ToolSelect, WM_LBUTTONDOWN, MK_LBUTTON, x0, y0);
        call(ToolSelect, WM_MOUSEMOVE, MK_LBUTTON, x1, y1);
        call(ToolSelect, WM_LBUTTONUP, 0, x1, y1);
    }
};

enum class Trigger { outside_click, right_click, tool_leave, layer_changing, activation, reset };

void fire(SelectDoc& doc, Trigger trigger)
{
    // Every point sent here lies outside the moved block at (4, 3) to (5, 4) and differs from the
    // last drag point. A paste that used the message's position instead of the selection would
    // land in the wrong place.
    switch (trigger) {
    case Trigger::outside_click: doc.call(ToolSelect, WM_LBUTTONDOWN, MK_LBUTTON, 0, 5); break;
    case Trigger::right_click: doc.call(ToolSelect, WM_RBUTTONDOWN, MK_RBUTTON, 7, 0); break;
    case Trigger::tool_leave: doc.call(ToolSelect, UM_TOOL_LEAVE, 3, 6, 5); break;
    case Trigger::layer_changing: doc.call(ToolSelect, UM_LAYER_CHANGING, 0, 6, 5); break;
    case Trigger::activation: doc.call(ToolSelect, WM_MDIACTIVATE, 0, 6, 5); break;
    case Trigger::reset: doc.call(ToolSelect, UM_TOOL_RESET, 0, 6, 5); break;
    }
}

struct SelectCase {
    const char* name;
    uint32_t flags;
    Trigger trigger;
    // The layers' expected contents once the trigger has fired. The cases that leave them as they
    // were use the starting rows.
    Rows image1, image2, mask1;
};

TEST(ToolSelect, LiftMoveAndPaste)
{
    // The first six cases vary the trigger with no flags set, and the rest vary the flags. Mask
    // view alone limits the move to the mask, but together with merged masks both image and mask
    // move.
    const SelectCase cases[] = {
        {"a click outside pastes where it is shown", 0, Trigger::outside_click, kMovedImage1, kImage2, kMask1},
        {"a right click pastes where it is shown", 0, Trigger::right_click, kMovedImage1, kImage2, kMask1},
        {"leaving the tool pastes", 0, Trigger::tool_leave, kMovedImage1, kImage2, kMask1},
        {"a layer change pastes into the old layer", 0, Trigger::layer_changing, kMovedImage1, kImage2, kMask1},
        {"an activation change pastes", 0, Trigger::activation, kMovedImage1, kImage2, kMask1},
        {"a reset drops it and leaves the layer", 0, Trigger::reset, kImage1, kImage2, kMask1},
        {"with snapping the drag stops before the snapped point", DOC_SNAP, Trigger::tool_leave, kMovedImage1,
         kImage2, kMask1},
        {"all layers: each layer moves its own pixels", DOC_ALL_LAYERS, Trigger::tool_leave, kMovedImage1,
         kMovedImage2, kMask1},
        {"mask view moves only the mask", DOC_MASK_VIEW, Trigger::tool_leave, kImage1, kImage2, kMovedMask1},
        {"merged masks move with the image", DOC_MASK_MERGE, Trigger::tool_leave, kMovedImage1, kImage2,
         kMovedMask1},
        {"merged masks in mask view", DOC_MASK_MERGE | DOC_MASK_VIEW, Trigger::tool_leave, kMovedImage1, kImage2,
         kMovedMask1},
    };
    // A new document for each case, since a paste changes the layers for good.
    for (const SelectCase& c : cases) {
        SCOPED_TRACE(c.name);
        SelectDoc doc;
        // Set before the drag, because the flags decide both what is lifted and how the release
        // point is read.
        doc.d->flags = c.flags;
        // Snapping selects up to the pixel before the (snapped) release point.
        if (c.flags & DOC_SNAP)
            doc.drag(1, 1, 3, 3);
        else
            doc.drag(1, 1, 2, 2);
        ASSERT_NE(doc.d->floating, nullptr);
        // The selection's right and bottom are inclusive: 1 to 2 is two pixels. With snapping, the
        // release at 3 gives the same 2, the pixel before it.
        EXPECT_EQ(doc.d->selection.left, 1);
        EXPECT_EQ(doc.d->selection.top, 1);
        EXPECT_EQ(doc.d->selection.right, 2);
        EXPECT_EQ(doc.d->selection.bottom, 2);
        EXPECT_TRUE(doc.d->flags & DOC_SELECTION);
        // Drag it by (3, 2); the release ends the move.
        doc.drag(1, 1, 4, 3);
        ASSERT_NE(doc.d->floating, nullptr);
        // The press at (1, 1) falls inside the selection, so the drag moves it and starts no new
        // one: 1 + 3 = 4 and 1 + 2 = 3.
        EXPECT_EQ(doc.d->selection.left, 4);
        EXPECT_EQ(doc.d->selection.top, 3);
        EXPECT_EQ(doc.image(1), kImage1);   // nothing pasted yet
        fire(doc, c.trigger);
        EXPECT_EQ(doc.d->floating, nullptr);
        EXPECT_FALSE(doc.d->flags & (DOC_SELECTION | DOC_FLOAT_PASTED));
        EXPECT_EQ(doc.image(1), c.image1);
        EXPECT_EQ(doc.image(2), c.image2);
        EXPECT_EQ(doc.mask(1), c.mask1);
    }
}

TEST(ToolSelect, LiftsFromTheLayerTheCompositeOrTheMask)
{
    struct Case {
        const char* name;
        uint32_t flags;
        Rows floating;
    };
    // The same rectangle gives three different pictures. Layer 2 covers layer 1 in the composite,
    // so all-layers mode yields its digits, and mask view yields the diagonal of the mask.
    const Case cases[] = {
        {"the current layer", 0, {"ab", "cd"}},
        {"the composite with all layers", DOC_ALL_LAYERS, {"12", "34"}},
        {"the mask in mask view", DOC_MASK_VIEW, {"0.", ".0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SelectDoc doc;
        doc.d->flags = c.flags;
        // The constructor composed before these flags were set, so the composite is built again
        // with them in force.
        doc.compose_all();
        doc.drag(2, 2, 1, 1);   // dragged up and left: the same rectangle
        ASSERT_NE(doc.d->floating, nullptr);
        EXPECT_EQ(canvastest::rows_of(doc.d->floating), c.floating);
        // The anchor is the rectangle's top left corner, not the point where the drag began, which
        // was (2, 2).
        EXPECT_EQ(doc.d->anchor_x, 1);
        EXPECT_EQ(doc.d->anchor_y, 1);
    }
}

TEST(ToolSelect, ClicksAndEmptyDragsMakeNoSelection)
{
    SelectDoc doc;
    doc.drag(1, 1, 2, 2);
    DibSurface* floating = doc.d->floating;
    ASSERT_NE(floating, nullptr);
    // A click inside the floating selection without a drag leaves it as it was.
    doc.drag(2, 2, 2, 2);
    // The pointer itself is compared, so dropping the selection and lifting an equal one again
    // would fail here.
    EXPECT_EQ(doc.d->floating, floating);
    EXPECT_EQ(doc.d->selection.left, 1);
    EXPECT_EQ(doc.image(1), kImage1);

    // A second document is needed because the first still holds a floating selection, which
    // changes what a press means.
    SelectDoc fresh;
    fresh.drag(3, 3, 3, 3);   // a click
    EXPECT_EQ(fresh.d->floating, nullptr);
    EXPECT_FALSE(fresh.d->flags & DOC_SELECTION);
    // Both points left of the image (a drag inside it would clamp the anchor).
    fresh.call(ToolSelect, WM_LBUTTONDOWN, MK_LBUTTON, -3, 1);
    // Columns -3 to -1 hold no image pixel even though rows 1 to 4 do, so nothing can be lifted.
    fresh.call(ToolSelect, WM_LBUTTONUP, 0, -1, 4);
    EXPECT_EQ(fresh.d->floating, nullptr);
    // With snapping, a drag that spans no whole pixel is taken as a click.
    fresh.d->flags = DOC_SNAP;
    // The snapped right edge is the pixel before 1, which is 0 and lies left of the start at 1.
    // The width is empty although the drag covers several rows.
    fresh.drag(1, 1, 1, 4);
    EXPECT_EQ(fresh.d->floating, nullptr);
    EXPECT_FALSE(fresh.d->flags & DOC_SELECTION);
}

TEST(ToolSelect, ADragPastTheImageIsClampedIntoIt)
{
    SelectDoc doc;
    // The image is 8 by 6, so its last pixel is (7, 5). The release at (20, 30) is pulled back to
    // it, leaving columns 6 to 7 and rows 4 to 5.
    doc.drag(6, 4, 20, 30);
    ASSERT_NE(doc.d->floating, nullptr);
    EXPECT_EQ(doc.d->selection.left, 6);
    EXPECT_EQ(doc.d->selection.top, 4);
    EXPECT_EQ(doc.d->selection.right, 7);
    EXPECT_EQ(doc.d->selection.bottom, 5);
    EXPECT_EQ(SurfaceWidth(doc.d->floating), 2);
    EXPECT_EQ(SurfaceHeight(doc.d->floating), 2);
}

TEST(ToolSelect, APastedSelectionGoesOnlyIntoTheCurrentLayerWithoutUndoCopy)
{
    SelectDoc doc;
    // The undo copy is filled with a value found nowhere else in the test, so that any write to it
    // by the paste is seen.
    canvastest::set_rows(doc.layer(1)->backup, Rows(6, "99999999"));
    DibSurface* pasted = SurfaceNewSized(2, 2);
    ASSERT_NE(pasted, nullptr);
    canvastest::set_rows(pasted, {"e0", "0f"});
    DocumentSetFloating(doc.d, pasted);
    // Inclusive bounds that match the 2x2 surface: 6 - 5 + 1 = 2 columns and 4 - 3 + 1 = 2 rows.
    const SelectionRect at{5, 3, 6, 4};
    DocumentSetSelection(doc.d, &at);
    doc.d->flags |= DOC_FLOAT_PASTED | DOC_TRANSPARENCY | DOC_ALL_LAYERS;
    doc.call(ToolSelect, UM_TOOL_LEAVE, 0, 0, 0);
    EXPECT_EQ(doc.d->floating, nullptr);
    EXPECT_FALSE(doc.d->flags & (DOC_SELECTION | DOC_FLOAT_PASTED));
    // The transparent index (0) is skipped; the layer above is untouched.
    EXPECT_EQ(doc.image(1), (Rows{"........", ".ab.....", ".cd.....", ".....e..", "......f.", "........"}));
    // All-layers mode is on, yet layer 2 keeps its rows: the pasted flag takes precedence over it.
    EXPECT_EQ(doc.image(2), kImage2);
    // A null undo copy is turned into empty rows, so it fails the comparison instead of being
    // read.
    EXPECT_EQ(doc.layer(1)->backup ? canvastest::rows_of(doc.layer(1)->backup) : Rows{}, Rows(6, "99999999"));
}

TEST(ToolSelect, ALaterSelectionIsNotTakenForAPaste)
{
    SelectDoc doc;
    DibSurface* pasted = SurfaceNewSized(1, 1);
    ASSERT_NE(pasted, nullptr);
    DocumentSetFloating(doc.d, pasted);
    // With inclusive bounds this is one pixel, the size of the surface, and not an empty
    // rectangle.
    const SelectionRect at{0, 0, 0, 0};
    DocumentSetSelection(doc.d, &at);
    doc.d->flags |= DOC_FLOAT_PASTED;
    doc.call(ToolSelect, UM_TOOL_RESET, 0, 0, 0);
    EXPECT_FALSE(doc.d->flags & DOC_FLOAT_PASTED);
    // A selection lifted now, moved and pasted, writes every layer in
    // all-layers mode: it is a moved selection, not a paste.
    doc.d->flags |= DOC_ALL_LAYERS;
    doc.drag(1, 1, 2, 2);
    doc.drag(1, 1, 4, 3);
    doc.call(ToolSelect, UM_TOOL_LEAVE, 0, 0, 0);
    // If the pasted flag had outlived the reset, the paste would have gone into layer 1 alone and
    // these rows would still be the starting ones.
    EXPECT_EQ(doc.image(2), kMovedImage2);
}

}  // namespace
