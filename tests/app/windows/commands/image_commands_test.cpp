// The image window's commands on a three-layer 8 x 6 image with hand-set
// pixels and masks: layer, mask and undo pixels and the notices sent.
#include <cstring>
#include <string>
#include <vector>

#include "../../canvas/window_rig.h"
#include "core/doc/undo.h"
#include "files/clipboard_surface.h"
#include "windows/album.h"
#include "windows/image_commands.h"

using doctest::rows_of;
using doctest::set_rows;
using rig::Rig;
using rig::seen;

namespace {

using Rows = std::vector<std::string>;

const Rows kBottom = {"11111111", "11111111", "11111111", "11111111", "11111111", "11111111"};
// Each row is shifted by one, so an index such as 4 occurs once per row on a diagonal, and both a
// mirror and a flip change the picture.
const Rows kMiddle = {"01234567", "12345670", "23456701", "34567012", "45670123", "56701234"};
// Rows are uniform and only the two halves differ: a top-bottom flip shows here, a left-right
// mirror does not.
const Rows kTop = {"99999999", "99999999", "99999999", "aaaaaaaa", "aaaaaaaa", "aaaaaaaa"};
// The middle layer's mask: the left half editable.
const Rows kMask = {"....0000", "....0000", "....0000", "....0000", "....0000", "....0000"};
const Rows kFull = {"........", "........", "........", "........", "........", "........"};

// What the two choosers installed by the fixture answer. A colour of -1 or a null layer stands for
// a cancelled choice.
int scripted_colour = -1;
LayerRecord* scripted_layer = nullptr;

// The middle layer current, each layer with its own picture.
struct Image {
    Rig rig;
    HWND window = nullptr;
    ImageDocument* d = nullptr;
    LayerRecord* layers[3] = {};

    Image()
    {
        image_window_commands = RunImageWindowCommand;
        // These read the globals at the time of the call, so a test can set its answers after
        // building the fixture.
        image_command_choosers = {[](int) { return scripted_colour; },
                                  [](ImageDocument*) { return scripted_layer; }};
        window = rig.open(8, 6, 3);
        d = Rig::doc(window);
        // The list head carries no layer of its own; the layers follow it from the bottom up.
        LayerNode* n = d->layers->next;
        for (int i = 0; i < 3; ++i, n = n->next) layers[i] = n->layer;
        set_rows(layers[0]->image, kBottom);
        set_rows(layers[1]->image, kMiddle);
        set_rows(layers[2]->image, kTop);
        set_rows(layers[1]->mask, kMask);
        for (LayerRecord* l : layers) {
            l->transparent = 0;
            l->background = 9;
            // The snapshot must come after the pixels are set: tests compare the backup with the
            // picture as it was before the command.
            LayerSnapshot(l);
        }
        // This position counts from one, so 2 selects layers[1].
        DocumentSelectLayer(d, 2);
        DocumentSetDirtyRect(d, nullptr);
        ComposeDirtyRect(d);
        // Setting up has marked the document and sent notices; both are cleared last, so that what
        // a test sees comes from its command.
        d->flags &= ~DOC_MODIFIED;
        rig::log().clear();
    }
    ~Image()
    {
        // The destructor body runs before the rig member is destroyed, so the command handler is
        // already gone when the rig takes its windows down.
        image_window_commands = nullptr;
        AlbumClear();
        album_counter = 0;
    }
    // Goes through the window procedure synchronously, so pixels and notices are final when it
    // returns.
    void run(int id) { SendMessageA(window, WM_COMMAND, static_cast<WPARAM>(id), 0); }
    // A floating selection lifted at (1, 1)-(3, 2) and not moved.
    void lift()
    {
        DibSurface* s = SurfaceNewSized(3, 2);
        ASSERT_NE(s, nullptr);
        d->floating = s;
        d->flags |= DOC_SELECTION;
        // Right and bottom are inclusive: 1 to 3 is three columns and 1 to 2 is two rows, matching
        // the 3 x 2 surface. An anchor equal to the left and top edges means the selection has not
        // been moved.
        d->selection = {1, 1, 3, 2};
        d->anchor_x = 1;
        d->anchor_y = 1;
    }
    // Counts the logged notices of one kind sent to one window.
    size_t notices(UINT message, HWND to) { return seen(message, to).size(); }
};

Rows reversed_rows(const Rows& rows)
{
    Rows out;
    for (const std::string& r : rows) out.emplace_back(r.rbegin(), r.rend());
    return out;
}

// Reverses the order of the rows and leaves each row as it is, the counterpart of reversed_rows.
Rows flipped_rows(const Rows& rows) { return Rows(rows.rbegin(), rows.rend()); }

TEST(ImageCommands, MirrorFollowsTheMaskAndLayerSwitches)
{
    // Row 0 turns from 01234567 into 76543210. When gated, only its first four pixels are written
    // back, giving 7654 followed by the old 4567.
    const Rows mirrored = reversed_rows(kMiddle);
    // Left half mirrored, right half kept: the mask gates the copy back.
    const Rows gated = {"76544567", "07655670", "10766701", "21077012", "32100123", "43211234"};
    struct Case {
        const char* name;
        uint32_t flags;
        int id;
        Rows middle, mask, bottom, top;
    };
    const Case cases[] = {
        {"plain left-right", 0, 128, mirrored, kMask, kBottom, kTop},
        {"top-bottom", 0, 157, flipped_rows(kMiddle), kMask, kBottom, kTop},
        {"mask on gates the image", DOC_MASK_ON, 128, gated, kMask, kBottom, kTop},
        {"mask view mirrors only the mask", DOC_MASK_VIEW, 128, kMiddle, reversed_rows(kMask), kBottom, kTop},
        {"mask merge mirrors both, ungated", DOC_MASK_ON | DOC_MASK_MERGE, 128, mirrored, reversed_rows(kMask),
         kBottom, kTop},
        // Index 0 is the transparent index: a keyed copy back would keep the old 7 at the row's end.
        {"transparency copies back opaque", DOC_TRANSPARENCY, 128, mirrored, kMask, kBottom, kTop},
        {"all layers", DOC_ALL_LAYERS, 157, flipped_rows(kMiddle), kMask, kBottom, flipped_rows(kTop)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case, since the command changes pixels, flags and backups.
        Image im;
        im.d->flags |= c.flags;
        im.run(c.id);
        EXPECT_EQ(rows_of(im.layers[1]->image), c.middle);
        EXPECT_EQ(rows_of(im.layers[1]->mask), c.mask);
        EXPECT_EQ(rows_of(im.layers[0]->image), c.bottom);
        EXPECT_EQ(rows_of(im.layers[2]->image), c.top);
        // The backup keeps the picture from before the command, which is what undo relies on.
        EXPECT_EQ(rows_of(im.layers[1]->backup), kMiddle);
        EXPECT_TRUE(im.d->flags & DOC_MODIFIED);
        EXPECT_FALSE(im.d->flags & DOC_SELECTION);
        // One notice per command, even when several layers change.
        EXPECT_EQ(im.notices(UM_LAYERS_CHANGED, layer_window), 1u);
        EXPECT_EQ(im.notices(UM_PIXELS_CHANGED, zoom_window), 1u);
    }
}

// The mirror acts inside the rectangle only. In row 1, 12345670, columns 1 to 3 hold 234 and
// become 432, giving 14325670. A moved or pasted selection leaves the layer alone.
TEST(ImageCommands, MirrorOfAFloatingSelectionOnlyWhenLiftedAndNotMoved)
{
    struct Case {
        const char* name;
        bool pasted;
        int anchor_x;
        Rows middle;
    };
    const Case cases[] = {
        {"lifted in place", false, 1, {"01234567", "14325670", "25436701", "34567012", "45670123", "56701234"}},
        {"moved", false, 0, kMiddle},
        {"pasted", true, 1, kMiddle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image im;
        im.lift();
        if (c.pasted) im.d->flags |= DOC_FLOAT_PASTED;
        im.d->anchor_x = c.anchor_x;
        // The expected picture also decides the rest: only a mirror that took place drops the
        // floating selection and sends a layer notice.
        const bool moves = c.middle != kMiddle;
        im.run(128);
        EXPECT_EQ(rows_of(im.layers[1]->image), c.middle);
        // The modified flag is set even when the layer's pixels stay as they were.
        EXPECT_TRUE(im.d->flags & DOC_MODIFIED);
        EXPECT_EQ(im.d->floating == nullptr, moves);
        EXPECT_EQ(im.notices(UM_LAYERS_CHANGED, layer_window), moves ? 1u : 0u);
    }
}

TEST(ImageCommands, DeleteFillsTheSelectionWithTheBackgroundOnlyWithAFloatingSelection)
{
    // Index 9, the background set by the fixture, fills columns 1 to 3 of rows 1 and 2.
    const Rows filled = {"01234567", "19995670", "29996701", "34567012", "45670123", "56701234"};
    const Rows gated = filled;  // (1, 1)-(3, 2) lies in the editable half
    // The rectangle lies where kMask is already editable, so opening it there would give the same
    // rows.
    const Rows mask_filled = kMask;
    struct Case {
        const char* name;
        bool floating;
        uint32_t flags;
        Rows middle, top;
    };
    // In the all-layers case the top layer already holds 9 in rows 1 and 2, so a fill with the
    // background leaves it looking unchanged.
    const Case cases[] = {
        {"no floating selection", false, 0, kMiddle, kTop},
        {"current layer", true, 0, filled, kTop},
        {"mask on", true, DOC_MASK_ON, gated, kTop},
        {"mask view: only the mask", true, DOC_MASK_VIEW, kMiddle, kTop},
        {"all layers", true, DOC_ALL_LAYERS, filled,
         {"99999999", "99999999", "99999999", "aaaaaaaa", "aaaaaaaa", "aaaaaaaa"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image im;
        im.d->flags |= c.flags;
        // The other branch sets the same rectangle without lifting anything; the command must then
        // do nothing and leave the document unmodified.
        if (c.floating)
            im.lift();
        else
            im.d->flags |= DOC_SELECTION, im.d->selection = {1, 1, 3, 2};
        im.run(111);
        EXPECT_EQ(rows_of(im.layers[1]->image), c.middle);
        EXPECT_EQ(rows_of(im.layers[2]->image), c.top);
        EXPECT_EQ(rows_of(im.layers[1]->mask), mask_filled);
        EXPECT_EQ(im.d->floating, nullptr);
        EXPECT_EQ(bool(im.d->flags & DOC_MODIFIED), c.floating);
        EXPECT_EQ(im.notices(UM_LAYERS_CHANGED, layer_window), c.floating ? 1u : 0u);
    }
}

TEST(ImageCommands, DeleteInMaskMergeOpensTheMaskRectangle)
{
    Image im;
    // Starts from a fully closed mask, so that the opened rectangle stands out.
    set_rows(im.layers[1]->mask, {"00000000", "00000000", "00000000", "00000000", "00000000", "00000000"});
    im.d->flags |= DOC_MASK_MERGE | DOC_MASK_ON;
    im.lift();
    im.run(111);
    EXPECT_EQ(rows_of(im.layers[1]->mask),
              (Rows{"00000000", "0...0000", "0...0000", "00000000", "00000000", "00000000"}));
    // The image is filled as well, although DOC_MASK_ON is set and the mask was closed there when
    // the command began.
    EXPECT_EQ(rows_of(im.layers[1]->image),
              (Rows{"01234567", "19995670", "29996701", "34567012", "45670123", "56701234"}));
}

TEST(ImageCommands, ColourMasksAfterTheChosenColour)
{
    // Index 4 in the middle layer: one pixel per row.
    const Rows zero4 = {"....0000", "...00000", "..0.0000", ".0..0000", "0...0000", "....0000"};
    struct Case {
        const char* name;
        int id;
        int colour;
        uint32_t flags;
        Rows mask;
        bool modified;
    };
    // "New" replaces the mask, while "added" only closes further pixels of the existing one. In
    // row 1 the 4 is at column 3, so 141 turns ....0000 into ...00000. 159 leaves open only what
    // was open and has the colour: in row 0 the 4 is at column 4, already closed, so the whole row
    // ends closed.
    const Case cases[] = {
        {"139 new: 0 on the colour", 139, 4, 0, {"....0...", "...0....", "..0.....", ".0......", "0.......", ".......0"}, true},
        {"141 added", 141, 4, 0, zero4, true},
        {"156 new inverted", 156, 4, 0,
         {"0000.000", "000.0000", "00.00000", "0.000000", ".0000000", "0000000."}, true},
        {"159 added inverted", 159, 4, 0,
         {"00000000", "000.0000", "00.00000", "0.000000", ".0000000", "00000000"}, true},
        {"40007 unmask", 40007, 4, 0,
         {".....000", "....0000", "....0000", "....0000", "....0000", "....000."}, true},
        {"cancelled", 139, -1, 0, kMask, false},
        {"nothing in mask view", 139, 4, DOC_MASK_VIEW, kMask, false},
        {"all layers reads the composite", 141, 9, DOC_ALL_LAYERS,
         {"00000000", "00000000", "00000000", "....0000", "....0000", "....0000"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image im;
        im.d->flags |= c.flags;
        scripted_colour = c.colour;
        im.run(c.id);
        EXPECT_EQ(rows_of(im.layers[1]->mask), c.mask);
        EXPECT_EQ(bool(im.d->flags & DOC_MODIFIED), c.modified);
        // Colour masks read the image but must not change it.
        EXPECT_EQ(rows_of(im.layers[1]->image), kMiddle);
        // No repaint follows a colour mask.
        EXPECT_EQ(im.notices(UM_PIXELS_CHANGED, zoom_window), 0u);
    }
}

TEST(ImageCommands, ColourLayerCopiesOneColourIntoAnotherLayer)
{
    struct Case {
        const char* name;
        int id;
        int colour;
        int chosen;  // layer the chooser gives, -1 none
        uint32_t flags;
        int layers_after;
        Rows target;
        bool modified;
    };
    // The 5 of row 0 is at column 5, so only that pixel of the solid bottom layer changes, and so
    // on down the diagonal.
    const Rows onto_bottom = {"11111511", "11115111", "11151111", "11511111", "15111111", "51111111"};
    const Rows gated_onto_bottom = {"11111111", "11111111", "11151111", "11511111", "15111111", "11111111"};
    // Choosing the current layer as target changes no pixel but still marks the document modified;
    // a cancelled colour does not.
    const Case cases[] = {
        {"113 into the bottom layer", 113, 5, 0, 0, 3, onto_bottom, true},
        {"113 gated by the target's mask", 113, 5, 0, DOC_MASK_ON, 3, gated_onto_bottom, true},
        {"113 refuses the current layer", 113, 5, 1, 0, 3, kMiddle, true},
        {"113 cancelled colour", 113, -1, 0, 0, 3, kBottom, false},
        {"112 makes a new layer", 112, 5, -1, 0, 4, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image im;
        im.d->flags |= c.flags;
        // This mask differs from the current layer's, which shows whose mask gates the copy: kMask
        // would let the 5 at column 0 of row 5 through, and this one stops it.
        if (c.flags & DOC_MASK_ON) set_rows(im.layers[0]->mask, {"00000000", "00000000", "........", "........", "........", "00000000"});
        scripted_colour = c.colour;
        // The pointers exist only once the fixture has been built, so the cases store an index.
        scripted_layer = c.chosen >= 0 ? im.layers[c.chosen] : nullptr;
        im.run(c.id);
        EXPECT_EQ(bool(im.d->flags & DOC_MODIFIED), c.modified);
        EXPECT_EQ(LayerCount(im.d), c.layers_after);
        // Neither command changes which layer is current, not even when a layer is added.
        EXPECT_EQ(DocumentGetCurrentLayer(im.d), im.layers[1]);
        // The list is circular, so the head's prev is the last node, where the new layer is put.
        LayerRecord* target = c.id == 112 ? im.d->layers->prev->layer : im.layers[c.chosen];
        if (c.id == 112) {
            // A new layer of the background colour with the 5s of the middle layer.
            const Rows rows = rows_of(target->image);
            EXPECT_EQ(rows[0][5], '5');
            EXPECT_EQ(rows[5][0], '5');
            // A new layer changes the structure of the document, which has its own notice.
            EXPECT_EQ(seen(UM_DOCUMENT_CHANGED, layer_window).size(), 1u);
        } else {
            EXPECT_EQ(rows_of(target->image), c.target);
        }
    }
}

// The digits come from the middle layer: columns 1 to 3 of its row 1 hold 234 and of its row 2
// hold 345, and they land at the same place in the bottom layer.
TEST(ImageCommands, SelectionLayerCopiesTheRectangleUnderTheLayerRule)
{
    Image im;
    im.lift();
    scripted_layer = im.layers[0];
    im.run(142);
    EXPECT_EQ(rows_of(im.layers[0]->image),
              (Rows{"11111111", "12341111", "13451111", "11111111", "11111111", "11111111"}));
    // The target is backed up before it is written, so the copy can be undone.
    EXPECT_EQ(rows_of(im.layers[0]->backup), kBottom);
    EXPECT_TRUE(im.d->flags & DOC_MODIFIED);
    EXPECT_EQ(im.notices(UM_PIXELS_CHANGED, zoom_window), 1u);
}

TEST(ImageCommands, MaskClearAndInvert)
{
    struct Case {
        int id;
        uint32_t flags;
        Rows mask;
        size_t repaints;
    };
    // A change of mask repaints only in mask view, where the mask is the picture on show.
    // Inverting kMask swaps its open and closed halves, which gives the same rows as mirroring it.
    const Case cases[] = {
        {137, 0, kFull, 0},
        {137, DOC_MASK_VIEW, kFull, 1},
        {138, 0, reversed_rows(kMask), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Image im;
        im.d->flags |= c.flags;
        im.run(c.id);
        EXPECT_EQ(rows_of(im.layers[1]->mask), c.mask);
        EXPECT_TRUE(im.d->flags & DOC_MODIFIED);
        EXPECT_EQ(im.notices(UM_PIXELS_CHANGED, zoom_window), c.repaints);
    }
}

TEST(ImageCommands, SelectAllFloatsTheShownPicture)
{
    struct Case {
        const char* name;
        uint32_t flags;
        Rows floating;
    };
    const Case cases[] = {
        {"image", 0, kMiddle},
        {"mask view", DOC_MASK_VIEW, kMask},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image im;
        im.d->flags |= c.flags;
        im.run(160);
        ASSERT_NE(im.d->floating, nullptr);
        EXPECT_EQ(rows_of(im.d->floating), c.floating);
        // Selecting all also switches to tool 2, which accounts for the one leave and one enter
        // notice checked below.
        EXPECT_EQ(current_tool, 2);
        // The edges are inclusive, so an 8 x 6 image ends at 7 and 5.
        EXPECT_EQ(im.d->selection.right, 7);
        EXPECT_EQ(im.d->selection.bottom, 5);
        EXPECT_TRUE(im.d->flags & DOC_SELECTION);
        EXPECT_EQ(seen(UM_TOOL_ENTER, tool_window).size(), 1u);
        EXPECT_EQ(seen(UM_TOOL_LEAVE).size(), 1u);
    }
}

TEST(ImageCommands, AlbumCopyNamesEntriesAndPastesThemBackFloating)
{
    Image im;
    // The fixture resets the counter only when it is destroyed, and the names below depend on
    // starting from 0.
    album_counter = 0;
    im.run(153);
    im.run(153);
    ASSERT_NE(album_selected, nullptr);
    EXPECT_STREQ(album_selected->name, "Scrapped2");
    EXPECT_EQ(rows_of(album_selected->image), kMiddle);
    // Changing the layer after the copy shows that the album entry has pixels of its own. It also
    // makes the backup check below meaningful, as the fixture's backup was kMiddle.
    set_rows(im.layers[1]->image, kBottom);
    im.run(154);
    ASSERT_NE(im.d->floating, nullptr);
    EXPECT_EQ(rows_of(im.d->floating), kMiddle);
    EXPECT_TRUE(im.d->flags & DOC_FLOAT_PASTED);
    EXPECT_EQ(im.d->selection.right, 7);
    // The paste takes a snapshot of the layer as it stands, before anything is dropped onto it.
    EXPECT_EQ(rows_of(im.layers[1]->backup), kBottom);
}

TEST(ImageCommands, CopyPutsTheShownPictureOnTheClipboard)
{
    struct Case {
        const char* name;
        uint32_t flags;
        Rows expected;
    };
    // The composite of opaque layers is the top layer.
    const Case cases[] = {
        {"current layer", 0, kMiddle},
        {"mask view", DOC_MASK_VIEW, kMask},
        {"all layers: the composite", DOC_ALL_LAYERS, kTop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image im;
        im.d->flags |= c.flags;
        im.run(108);
        ASSERT_TRUE(OpenClipboard(nullptr));
        // The handle still belongs to the clipboard: it is locked and read but never freed, and
        // the surface is built before the clipboard is closed.
        HANDLE block = GetClipboardData(CF_DIB);
        ASSERT_NE(block, nullptr);
        const auto* data = static_cast<const uint8_t*>(GlobalLock(block));
        DibSurface* s = SurfaceFromClipboardDib(data, GlobalSize(block), nullptr);
        GlobalUnlock(block);
        CloseClipboard();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(rows_of(s), c.expected);
        // The surface was made from the clipboard data for this test alone, so the test deletes
        // it.
        SurfaceDelete(s, 1);
    }
}

TEST(ImageCommands, ViewSwitchesToggleFlagsAndChecks)
{
    struct Case {
        int id;
        uint32_t flag;
    };
    const Case cases[] = {{114, DOC_MASK_ON},   {149, DOC_MASK_OVER_IMAGE}, {150, DOC_TRANSPARENCY},
                          {151, DOC_ALL_LAYERS}, {164, DOC_MASK_MERGE},       {190, DOC_SNAP},
                          {191, DOC_GRID},       {193, DOC_CURRENT_ONLY},     {194, DOC_WITH_BELOW}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Image im;
        // A menu holding just the one item is enough, since the check mark is looked up by command
        // number through the bar.
        HMENU bar = CreateMenu();
        HMENU popup = CreatePopupMenu();
        AppendMenuA(popup, MF_STRING, static_cast<UINT_PTR>(c.id), "item");
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), "Vue");
        SetMenu(frame_window, bar);
        im.run(c.id);
        EXPECT_TRUE(im.d->flags & c.flag);
        EXPECT_TRUE(GetMenuState(bar, static_cast<UINT>(c.id), MF_BYCOMMAND) & MF_CHECKED);
        // The same command a second time must clear both the flag and the check mark.
        im.run(c.id);
        EXPECT_FALSE(im.d->flags & c.flag);
        EXPECT_FALSE(GetMenuState(bar, static_cast<UINT>(c.id), MF_BYCOMMAND) & MF_CHECKED);
        // The menu is detached from the frame before it is destroyed. Destroying the bar also
        // destroys the popup attached to it.
        SetMenu(frame_window, nullptr);
        DestroyMenu(bar);
    }
}

TEST(ImageCommands, MaskViewTurnsTheDrawingColoursBlackOrWhite)
{
    Image im;
    RGBQUAD* colours = SurfaceColours(im.layers[1]->image);
    // One light and one dark grey: on entering mask view the colour at 200 becomes 255 and the one
    // at 100 becomes 0, so brightness decides and not the index.
    colours[3] = RGBQUAD{200, 200, 200, 0};
    colours[4] = RGBQUAD{100, 100, 100, 0};
    im.d->primary = 3;
    im.d->secondary = 4;
    im.run(116);
    EXPECT_TRUE(im.d->flags & DOC_MASK_VIEW);
    EXPECT_EQ(im.d->primary, 255);
    EXPECT_EQ(im.d->secondary, 0);
    im.run(115);
    EXPECT_FALSE(im.d->flags & DOC_MASK_VIEW);
}

// Mirroring leaves the old picture in the backup and 107 swaps the two, so the original rows
// return. Each of the two commands sends one layer notice, hence 2.
TEST(ImageCommands, UndoExchangesImageAndBackup)
{
    Image im;
    im.run(128);
    im.run(107);
    EXPECT_EQ(rows_of(im.layers[1]->image), kMiddle);
    EXPECT_EQ(im.notices(UM_LAYERS_CHANGED, layer_window), 2u);
}

TEST(ImageCommands, AnimationFrameFromTheSelection)
{
    Image im;
    im.d->flags |= DOC_SELECTION;
    im.d->selection = {2, 1, 5, 3};
    im.run(161);
    // The inclusive selection becomes a position and a size: 5 - 2 + 1 = 4 wide and 3 - 1 + 1 = 3
    // high.
    const BoxRect r = im.layers[1]->frame_rect;
    EXPECT_EQ(r.x, 2);
    EXPECT_EQ(r.y, 1);
    EXPECT_EQ(r.width, 4);
    EXPECT_EQ(r.height, 3);
}

// ---- Close ----

struct Boxes {
    std::vector<std::string> texts;
    int answer = IDNO;
    // Static, so that it can be passed as a plain function; the object arrives through self.
    static int answer_box(HWND, const char* text, const char* caption, UINT, void* self)
    {
        auto* b = static_cast<Boxes*>(self);
        b->texts.push_back(std::string(caption) + "|" + text);
        return b->answer;
    }
};

// The save replacement captures nothing, so its answer and its call count are kept here and set
// again for each case.
int save_result = 0;
int saves = 0;

TEST(ImageCommands, CloseAsksToSaveAModifiedImage)
{
    struct Case {
        const char* name;
        bool modified;
        int answer;
        int save_ok;
        bool closed;
        int saves;
    };
    // A failed save and a cancel both keep the window open, so no changes are lost. An unmodified
    // image closes without a question, whatever the answer would have been.
    const Case cases[] = {
        {"unchanged asks nothing", false, IDCANCEL, 1, true, 0},
        {"yes, saved", true, IDYES, 1, true, 1},
        {"yes, save failed", true, IDYES, 0, false, 1},
        {"no", true, IDNO, 1, true, 0},
        {"cancel", true, IDCANCEL, 1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image im;
        // The file name appears in the text of the question.
        std::strcpy(im.d->file_name, "a.bmp");
        if (c.modified) im.d->flags |= DOC_MODIFIED;
        Boxes boxes;
        boxes.answer = c.answer;
        QlSetMessageBoxHandler(&Boxes::answer_box, &boxes);
        save_result = c.save_ok;
        saves = 0;
        frame_services.save_document = [](ImageDocument*, int quick) {
            EXPECT_EQ(quick, 1);
            ++saves;
            return save_result;
        };
        HWND window = im.window;
        im.run(105);
        // Both replacements are removed before the checks, and the box handler must not outlive
        // the Boxes object it points to.
        QlSetMessageBoxHandler(nullptr, nullptr);
        frame_services.save_document = nullptr;
        EXPECT_EQ(IsWindow(window) == 0, c.closed);
        EXPECT_EQ(saves, c.saves);
        if (c.modified) {
            ASSERT_EQ(boxes.texts.size(), 1u);
            EXPECT_EQ(boxes.texts[0],
                      "Fermer|a.bmp\n\na été changé.   Enregistrer avant de fermer l'image?         ");
        } else {
            EXPECT_TRUE(boxes.texts.empty());
        }
    }
}

TEST(ImageCommands, UnknownCommandsGoToTheDefaultProcessing)
{
    Image im;
    // 0 leaves the command to the caller's default processing, while 1 means it was handled; 1419
    // sets the zoom to 200.
    EXPECT_EQ(RunImageWindowCommand(im.window, im.d, 99, 0), 0);
    EXPECT_EQ(RunImageWindowCommand(im.window, im.d, 1413 + 6, 0), 1);
    EXPECT_EQ(im.d->zoom, 200);
}

}  // namespace

// ---- Paste (109) ----

namespace {

void put_dib_on_clipboard(const std::vector<uint8_t>& dib)
{
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, dib.size());
    std::memcpy(GlobalLock(block), dib.data(), dib.size());
    GlobalUnlock(block);
    // The clipboard takes over the block, which is therefore not freed here.
    SetClipboardData(CF_DIB, block);
    CloseClipboard();
}

// A bottom-up packed DIB of 4, 8 or 24 bits from rows listed top first.
std::vector<uint8_t> packed(int bits, int width, const std::vector<std::vector<uint32_t>>& rows,
                            const std::vector<uint32_t>& table)
{
    std::vector<uint8_t> b(40, 0);
    // Writes a 32-bit value low byte first, as the header fields require.
    auto at32 = [&](size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k) b[at + size_t(k)] = uint8_t(v >> (8 * k));
    };
    at32(0, 40);
    at32(4, uint32_t(width));
    // A positive height marks the rows as stored bottom-up.
    at32(8, uint32_t(rows.size()));
    b[12] = 1;
    b[14] = uint8_t(bits);
    // The number of colours in use; it is 0 for the 24-bit images, which pass an empty table.
    at32(32, uint32_t(table.size()));
    // Colours are given as 0xRRGGBB, so writing the low byte first yields the blue, green, red,
    // zero order of a DIB table.
    for (uint32_t c : table)
        for (int k = 0; k < 4; ++k) b.push_back(uint8_t(c >> (8 * k)));
    // Rows are padded to whole 32-bit words: three pixels of 4 bits are 12 bits, which takes 4
    // bytes.
    const size_t stride = size_t((bits * width + 31) / 32) * 4;
    // Walks from the last row to the first. The test comes before the decrement, so the unsigned
    // counter stops at 0 without wrapping inside the loop.
    for (size_t k = rows.size(); k-- > 0;) {
        std::vector<uint8_t> r(stride, 0);
        for (int x = 0; x < width; ++x) {
            const uint32_t v = rows[k][size_t(x)];
            // Two pixels share a byte, the left one in the high half.
            if (bits == 4)
                r[size_t(x / 2)] |= uint8_t(x % 2 ? v : v << 4);
            else if (bits == 8)
                r[size_t(x)] = uint8_t(v);
            else
                for (int c = 0; c < 3; ++c) r[size_t(3 * x + c)] = uint8_t(v >> (8 * c));
        }
        b.insert(b.end(), r.begin(), r.end());
    }
    return b;
}

}  // namespace

// The paste starts at the left and top of the earlier selection. Two pixels at (3, 5) reach column
// 4, as edges are inclusive. A start at 500 is pulled back to 320 - 16 = 304 in the 320-pixel
// image.
TEST(ImageCommands, PastePlacesTheClipboardImageAsAFloatingSelection)
{
    const uint32_t R = 0xFF0000, G = 0x00FF00, B = 0x0000FF;
    struct Case {
        const char* name;
        std::vector<uint8_t> dib;
        SelectionRect before;
        SelectionRect after;
        Rows floating;
    };
    const Case cases[] = {
        // The layer holds red at 1, green at 2, blue at 3: both are remapped onto it.
        {"4 bits with its own table",
         packed(4, 3, {{0, 1, 2}, {2, 1, 0}}, {R, G, B}),
         {0, 0, 0, 0},
         {0, 0, 2, 1},
         {"123", "321"}},
        {"8 bits with a table of three", packed(8, 3, {{2, 1, 0}}, {R, G, B}), {0, 0, 0, 0}, {0, 0, 2, 0}, {"321"}},
        {"24 bits reduced onto the layer", packed(24, 2, {{B, R}}, {}), {3, 5, 3, 5}, {3, 5, 4, 5}, {"31"}},
        {"kept 16 pixels inside", packed(24, 1, {{G}}, {}), {500, 10, 510, 12}, {304, 10, 304, 10}, {"2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        image_window_commands = RunImageWindowCommand;
        HWND window = rig.open(320, 40);
        ImageDocument* d = Rig::doc(window);
        LayerRecord* layer = DocumentGetCurrentLayer(d);
        RGBQUAD* colours = SurfaceColours(layer->image);
        // Everything but 1 to 3 is grey, so the pure colours of the pasted images have a single
        // exact match each. RGBQUAD lists blue first, so {0, 0, 255, 0} is red.
        for (int i = 0; i < 256; ++i) colours[i] = RGBQUAD{128, 128, 128, 0};
        colours[1] = {0, 0, 255, 0};
        colours[2] = {0, 255, 0, 0};
        colours[3] = {255, 0, 0, 0};
        SurfaceSyncPalette(layer->image);
        doctest::fill(layer->image, 7);
        d->selection = c.before;
        put_dib_on_clipboard(c.dib);
        rig::log().clear();
        SendMessageA(window, WM_COMMAND, 109, 0);
        // Reset before the assertions, so that one ending the test early cannot leave the handler
        // installed.
        image_window_commands = nullptr;
        ASSERT_NE(d->floating, nullptr);
        EXPECT_EQ(rows_of(d->floating), c.floating);
        EXPECT_EQ(d->selection.left, c.after.left);
        EXPECT_EQ(d->selection.top, c.after.top);
        EXPECT_EQ(d->selection.right, c.after.right);
        EXPECT_EQ(d->selection.bottom, c.after.bottom);
        EXPECT_EQ(d->flags & (DOC_SELECTION | DOC_FLOAT_PASTED), DOC_SELECTION | DOC_FLOAT_PASTED);
        EXPECT_EQ(current_tool, 2);
        // The fill was never snapshotted here, so a 7 in the backup shows that the paste itself
        // took one.
        EXPECT_EQ(SurfaceRow(layer->backup, 0)[0], 7);
        EXPECT_EQ(seen(UM_TOOL_ENTER, tool_window).size(), 1u);
        EXPECT_EQ(seen(UM_LAYERS_CHANGED, layer_window).size(), 1u);
    }
}

TEST(ImageCommands, PasteRefusesWhatTheClipboardDoesNotHoldWhole) {
    // An 8-bit DIB of 2000 x 2000 whose rows stop after 100 bytes.
    std::vector<uint8_t> truncated = packed(8, 4, {{1, 2, 3, 4}}, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0});
    // 2000 does not fit in one byte, so all four bytes of width and height are written.
    for (int k = 0; k < 4; ++k)
        truncated[4 + size_t(k)] = uint8_t(2000 >> (8 * k)), truncated[8 + size_t(k)] = uint8_t(2000 >> (8 * k));
    // Keeps the header, the five colours and 100 bytes of pixels, where 2000 rows of 2000 bytes
    // would need 4,000,000.
    truncated.resize(40 + 5 * 4 + 100, 7);
    // An 8-bit DIB that says it has 300 colours.
    std::vector<uint8_t> too_many = packed(8, 2, {{1, 2}}, std::vector<uint32_t>(300, 0x808080));
    struct Case {
        const char* name;
        std::vector<uint8_t> dib;  // empty: no image on the clipboard
    };
    const Case cases[] = {
        {"an 8-bit DIB whose rows stop short", truncated},
        {"a colour table above 256 entries", too_many},
        {"a block too short for a header", std::vector<uint8_t>(30, 0)},
        {"no image", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image im;
        if (c.dib.empty()) {
            ASSERT_TRUE(OpenClipboard(nullptr));
            EmptyClipboard();
            CloseClipboard();
        } else {
            put_dib_on_clipboard(c.dib);
        }
        im.run(109);
        EXPECT_EQ(im.d->floating, nullptr);
        // A successful paste switches to tool 2, so a refused one must leave the earlier tool in
        // place.
        EXPECT_EQ(current_tool, 3);
    }
}
