// The pen interface, host side: the pen record and the results taken back
// (tables over small documents), the services of the canvas, and a recording
// pen found by the program's scan that checks the record's layout from its
// side and keeps the messages it gets.
#include <cstring>
#include <string>
#include <vector>

#include "canvas/pen_host.h"
#include "canvas_fixture.h"
#include "window_rig.h"
#include "test_pen.h"
#include "windows/pen_shapes.h"

using rig::at;
using rig::Rig;

namespace {

// ---- The record ----

struct BlockCase {
    const char* name;
    int mode;
    bool mask_view;
    // Anchor and pointer. The drag box is built from these two points.
    int32_t ax, ay, px, py;
    int32_t left, top, right, bottom;   // the drag box
};

// The box sorts the two points and, for shapes drawn with the pen, grows by 15 to the left and top
// and 16 to the right and bottom. An ellipse takes the anchor as centre: anchor (10, 10) and
// pointer (14, 7) lie 4 and 3 apart, giving 6 to 14 across and 7 to 13 down.
TEST(PenBlockFill, FromTheDocument)
{
    const BlockCase cases[] = {
        {"free hand: widened by the pen", DRAW_FREE, false, 2, 3, 5, 1, 2 - 15, 1 - 15, 5 + 16, 3 + 16},
        {"ellipse: centred on the anchor", DRAW_ELLIPSE, false, 10, 10, 14, 7, 6 - 15, 7 - 15, 14 + 16, 13 + 16},
        {"filled ellipse: no pen", DRAW_ELLIPSE_FILL, false, 10, 10, 14, 7, 6, 7, 14, 13},
        {"filled rectangle: no pen", DRAW_RECT_FILL, false, 10, 10, 14, 7, 10, 7, 14, 10},
        {"mask view: the mask is the target", DRAW_LINE, true, 0, 0, 0, 0, -15, -15, 16, 16},
    };
    // The shapes are a global table, so they are loaded here unless an earlier test has done it.
    ASSERT_TRUE(pen_shapes[0] || LoadDefaultPens());
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        doctest::Doc doc(8, 6, 2);
        ImageDocument* d = doc.d;
        DocumentSetBrush(d, pen_shapes, 3);
        // A request bit is set on purpose: the record has to come out with the top byte of the
        // flags cleared.
        d->flags |= DOC_TRANSPARENCY | REQ_REPAINT | (c.mask_view ? DOC_MASK_VIEW : 0);
        d->primary = 7;
        d->secondary = 9;
        d->pattern = 11;
        d->anchor_x = c.ax;
        d->anchor_y = c.ay;
        d->point_x = c.px;
        d->point_y = c.py;
        d->selection = {1, 2, 3, 4};
        LayerRecord* layer = DocumentCurrentLayerReady(d);
        layer->transparent = 12;
        layer->background = 13;
        draw_mode = c.mode;

        PenBlock b;
        // Filled with a pattern so that a field the builder forgets shows up, above all the dirty
        // rectangle, which must be written as zeros.
        std::memset(&b, 0xCD, sizeof b);
        BuildPenBlock(&b, d);
        EXPECT_EQ(b.size, sizeof(PenBlock));
        // In mask view the pen draws on the mask, so target_bits and mask_bits are then the same
        // memory.
        const DibSurface* target = c.mask_view ? layer->mask : layer->image;
        EXPECT_EQ(b.target_info, reinterpret_cast<BITMAPINFO*>(target->header));
        EXPECT_EQ(b.target_bits, target->bits);
        EXPECT_EQ(b.mask_bits, layer->mask->bits);
        EXPECT_EQ(b.composite_bits, d->composite->bits);
        EXPECT_EQ(b.pen_bits, pen_shapes[3]->bits);
        EXPECT_EQ(b.flags, d->flags & 0x00FFFFFFu);
        EXPECT_EQ((std::vector<int>{b.primary_colour, b.secondary_colour, b.transparent_index, b.background_index,
                                    b.pattern_index, b.x, b.y}),
                  (std::vector<int>{7, 9, 12, 13, 11, c.px, c.py}));
        EXPECT_EQ((std::vector<int>{b.dirty_left, b.dirty_top, b.dirty_right, b.dirty_bottom}),
                  (std::vector<int>{0, 0, 0, 0}));
        EXPECT_EQ(b.document, d);
        EXPECT_EQ(b.work_bits, d->work->bits);
        EXPECT_EQ((std::vector<int>{b.sel_left, b.sel_top, b.sel_right, b.sel_bottom}),
                  (std::vector<int>{1, 2, 3, 4}));
        EXPECT_EQ((std::vector<int>{b.drag_left, b.drag_top, b.drag_right, b.drag_bottom}),
                  (std::vector<int>{c.left, c.top, c.right, c.bottom}));
    }
    // The mode is a global, so later tests get the free-hand mode back.
    draw_mode = DRAW_FREE;
}

// ---- The results ----

struct TakeCase {
    const char* name;
    uint32_t requests;
    // Left, top, right, bottom as the pen leaves them in the record, before any clipping.
    int32_t dirty[4];
    int32_t colours[2];
    int32_t pattern;
    DirtyRect dirty_after;
    bool composed;               // the composite shows the layer's new pixels over the dirty rectangle
    int32_t primary, secondary, pattern_after;
};

// A field of the record counts only if its request bit is set. The rectangle is clipped to the 8 x
// 6 image and becomes all zeros if nothing is left, colours keep their low 8 bits (300 is 44, -1
// is 255) and the pattern is held between 0 and 16.
TEST(PenResults, TakenBack)
{
    const TakeCase cases[] = {
        {"repaint: the rectangle is composed", REQ_REPAINT, {1, 1, 3, 3}, {300, -1}, 20, {1, 1, 3, 3}, true, 2, 4,
         6},
        {"zoom notice takes the rectangle too", REQ_NOTIFY_ZOOM, {0, 0, 8, 6}, {0, 0}, 0, {0, 0, 8, 6}, true, 2, 4,
         6},
        {"the pen composed itself", REQ_REPAINT | REQ_NO_RECOMPOSE, {1, 1, 3, 3}, {0, 0}, 0, {1, 1, 3, 3}, false,
         2, 4, 6},
        {"an empty rectangle composes nothing", REQ_REPAINT, {3, 3, 3, 5}, {0, 0}, 0, {0, 0, 0, 0}, false, 2, 4, 6},
        {"a rectangle beyond the image is clipped", REQ_REPAINT, {-50, -9, 900, 70}, {0, 0}, 0, {0, 0, 8, 6}, true,
         2, 4, 6},
        {"a rectangle wholly outside is empty", REQ_REPAINT, {20, 20, 30, 30}, {0, 0}, 0, {0, 0, 0, 0}, false, 2,
         4, 6},
        {"colours masked to 8 bits", REQ_SET_COLOURS, {0, 0, 0, 0}, {300, -1}, 0, {5, 5, 5, 5}, false, 44, 255, 6},
        {"pattern clamped above", REQ_SET_PATTERN, {0, 0, 0, 0}, {0, 0}, 20, {5, 5, 5, 5}, false, 2, 4, 16},
        {"pattern clamped below", REQ_SET_PATTERN, {0, 0, 0, 0}, {0, 0}, -3, {5, 5, 5, 5}, false, 2, 4, 0},
        {"no request: nothing taken", 0, {1, 1, 3, 3}, {300, -1}, 9, {5, 5, 5, 5}, false, 2, 4, 6},
    };
    for (const TakeCase& c : cases) {
        SCOPED_TRACE(c.name);
        doctest::Doc doc(8, 6, 1);
        ImageDocument* d = doc.d;
        DocumentSetPrimary(d, 2);
        DocumentSetSecondary(d, 4);
        DocumentSetPattern(d, 6);
        // A value no case hands back, so it stays visible where the rectangle must not be taken.
        d->dirty = {5, 5, 5, 5};
        LayerRecord* layer = DocumentCurrentLayerReady(d);
        // The layer changes without a compose, so a '1' in the composite later proves that
        // TakePenResults composed that pixel.
        doctest::fill(layer->image, 1);   // the composite still shows the old pixels
        const auto stale = doctest::rows_of(d->composite);

        PenBlock b;
        // Built from the document first, so the fields a case does not touch hold what a pen would
        // have received.
        BuildPenBlock(&b, d);
        b.flags |= c.requests;
        b.dirty_left = c.dirty[0];
        b.dirty_top = c.dirty[1];
        b.dirty_right = c.dirty[2];
        b.dirty_bottom = c.dirty[3];
        b.primary_colour = c.colours[0];
        b.secondary_colour = c.colours[1];
        b.pattern_index = c.pattern;
        TakePenResults(&b, d);

        // The requests pass into the top byte of the document's flags, where the canvas can serve
        // them afterwards.
        EXPECT_EQ(d->flags & 0xFF000000u, c.requests);
        EXPECT_EQ((std::vector<int>{d->dirty.left, d->dirty.top, d->dirty.right, d->dirty.bottom}),
                  (std::vector<int>{c.dirty_after.left, c.dirty_after.top, c.dirty_after.right,
                                    c.dirty_after.bottom}));
        EXPECT_EQ((std::vector<int>{d->primary, d->secondary, d->pattern}),
                  (std::vector<int>{c.primary, c.secondary, c.pattern_after}));
        const auto now = doctest::rows_of(d->composite);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) {
                // The compositor takes the right column and bottom row too.
                const bool inside = c.composed && x >= c.dirty_after.left && x <= c.dirty_after.right &&
                                    y >= c.dirty_after.top && y <= c.dirty_after.bottom;
                // Outside the rectangle the old pixel must still stand, so composing too much
                // fails as well as composing too little. For {1, 1, 3, 3} the new pixels are
                // columns and rows 1 to 3, nine in all.
                ASSERT_EQ(now[y][x], inside ? '1' : stale[y][x]) << x << "," << y;
            }
    }
}

// ---- Services ----

TEST(PenServices, WithoutAnImageOrWithNullPointers)
{
    Rig r(3);
    HWND image = r.open(8, 6);
    ASSERT_TRUE(image);
    HWND view = Rig::canvas(image);
    int x = 4, y = 2;
    PenBlock* block = nullptr;
    RECT rect{0, 0, 2, 2};
    struct Case {
        const char* name;
        UINT message;
        WPARAM wparam;
        LPARAM lparam;
        LRESULT expect;
    };
    // A missing address is answered with 0 instead of being written through. Sharing the palette
    // answers 0 with an image too, so its result does not tell whether it did anything.
    const Case with_image[] = {
        {"image to view, null x", UM_IMAGE_TO_VIEW, 0, reinterpret_cast<LPARAM>(&y), 0},
        {"view to image, null y", UM_VIEW_TO_IMAGE, reinterpret_cast<WPARAM>(&x), 0, 0},
        {"pen block, null address", UM_GET_PEN_BLOCK, 0, 0, 0},
        {"image to view", UM_IMAGE_TO_VIEW, reinterpret_cast<WPARAM>(&x), reinterpret_cast<LPARAM>(&y), 1},
        {"compose", UM_COMPOSE_RECT, 0, reinterpret_cast<LPARAM>(&rect), 1},
        {"share palette", UM_SHARE_PALETTE, 0, 0, 0},
    };
    for (const Case& c : with_image) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SendMessageA(view, c.message, c.wparam, c.lparam), c.expect);
    }
    // Status texts: parts 0 to 3 only, a null text is empty.
    rig::log().clear();
    SendMessageA(view, UM_SET_STATUS, 7, reinterpret_cast<LPARAM>("far"));
    // As an unsigned WPARAM the -1 becomes a huge number, so it checks the upper limit with an
    // extreme value.
    SendMessageA(view, UM_SET_STATUS, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("far"));
    SendMessageA(view, UM_SET_STATUS, 2, 0);
    SendMessageA(view, UM_SET_STATUS, 3, reinterpret_cast<LPARAM>("trois"));
    const auto status = rig::seen(SB_SETTEXT, status_bar);
    // Four were sent and the two with a part outside 0 to 3 are dropped. Checked with ASSERT
    // because the next lines index the list.
    ASSERT_EQ(status.size(), 2u);
    EXPECT_EQ(status[0].wparam, 2u);
    EXPECT_EQ(status[0].text, "");
    EXPECT_EQ(status[1].text, "trois");

    // Without an image every service but the status text answers 0.
    DestroyWindow(image);
    const Case without_image[] = {
        {"image to view", UM_IMAGE_TO_VIEW, reinterpret_cast<WPARAM>(&x), reinterpret_cast<LPARAM>(&y), 0},
        {"view to image", UM_VIEW_TO_IMAGE, reinterpret_cast<WPARAM>(&x), reinterpret_cast<LPARAM>(&y), 0},
        {"compose", UM_COMPOSE_RECT, 0, 0, 0},
        {"repaint", UM_REPAINT_RECT, 0, 0, 0},
        {"pen block", UM_GET_PEN_BLOCK, 0, reinterpret_cast<LPARAM>(&block), 0},
        {"share palette", UM_SHARE_PALETTE, 0, 0, 0},
    };
    HWND other = r.stand_in("no image");
    for (const Case& c : without_image) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CanvasWndProc(other, c.message, c.wparam, c.lparam), c.expect);
    }
    // The refused request must leave the caller's pointer as it was.
    EXPECT_EQ(block, nullptr);
    DestroyWindow(other);
}

// A pen may keep the address from one request to the next, but the contents are a copy from the
// time of the request: moving the point from 3 to 6 shows in the record after the second request
// and not before.
TEST(PenServices, PenBlockTwiceIsOneBlockWithTheLatestSnapshot)
{
    Rig r(3);
    HWND image = r.open(8, 6);
    ASSERT_TRUE(image);
    HWND view = Rig::canvas(image);
    ImageDocument* d = Rig::doc(image);
    PenBlock* first = nullptr;
    PenBlock* second = nullptr;
    d->point_x = 3;
    ASSERT_EQ(SendMessageA(view, UM_GET_PEN_BLOCK, 0, reinterpret_cast<LPARAM>(&first)), 1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->x, 3);
    d->point_x = 6;
    EXPECT_EQ(first->x, 3);   // a snapshot
    ASSERT_EQ(SendMessageA(view, UM_GET_PEN_BLOCK, 0, reinterpret_cast<LPARAM>(&second)), 1);
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->x, 6);
    EXPECT_EQ(second->size, sizeof(PenBlock));
    EXPECT_EQ(second->document, d);
}

TEST(PenServices, SharePaletteGivesEveryLayerTheCurrentTable)
{
    Rig r(3);
    HWND image = r.open(8, 6, 3);
    ASSERT_TRUE(image);
    ImageDocument* d = Rig::doc(image);
    LayerRecord* current = DocumentCurrentLayerReady(d);
    // Changed in the current layer alone, so the other two can get it only through the service.
    // The values are blue, green, red.
    SurfaceColours(current->image)[17] = {1, 2, 3, 0};
    EXPECT_EQ(SendMessageA(Rig::canvas(image), UM_SHARE_PALETTE, 0, 0), 0);
    // The list is a ring with a head node that holds no layer of its own, so the walk starts after
    // the head and ends on coming back to it.
    for (LayerNode* n = d->layers->next; n != d->layers; n = n->next) {
        const RGBQUAD c = SurfaceColours(n->layer->image)[17];
        EXPECT_EQ((std::vector<int>{c.rgbBlue, c.rgbGreen, c.rgbRed}), (std::vector<int>{1, 2, 3}));
    }
}

// ---- A pen found by the scan ----

class ScannedPen : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(ScanPluginsIn(QL_TEST_PEN_DIR), 1);
        ASSERT_EQ(tool_count, kBuiltinToolCount + 1);
        // Scanned pens are placed after the built-in tools. Procedure and flags are copied now
        // because the tables are put aside below.
        pen_proc = tool_procs[kBuiltinToolCount];
        pen_flags = tool_flags[kBuiltinToolCount];
        // The step through void (*)() avoids the compiler's warning about casting between unlike
        // function types.
        auto get = reinterpret_cast<TestPenGetStateProc>(
            reinterpret_cast<void (*)()>(GetProcAddress(plugin_libraries.handles[0], "TestPenGetState")));
        ASSERT_TRUE(get);
        state = get();
        // The state belongs to the pen, so calls and actions left from an earlier use are cleared
        // here.
        std::memset(state->call, 0, sizeof state->call);
        state->calls = 0;
        state->act_on = 0;
        // The rig puts tables of its own in place; the scanned ones come back to be freed.
        saved = {tool_procs, tool_buttons, tool_cursors, tool_help_texts, tool_names, tool_flags,
                 tool_uses_pen_shape, tool_count};
        tool_procs = nullptr;
        tool_buttons = nullptr;
        tool_cursors = nullptr;
        tool_help_texts = nullptr;
        tool_names = nullptr;
        tool_flags = nullptr;
        tool_uses_pen_shape = nullptr;
        tool_count = 0;
    }
    // Runs after the test body, when its local rig is already gone. The scanned tables go back
    // into the globals first, so that FreeTables finds them and not the rig's.
    void TearDown() override
    {
        tool_procs = saved.procs;
        tool_buttons = saved.buttons;
        tool_cursors = saved.cursors;
        tool_help_texts = saved.help;
        tool_names = saved.names;
        tool_flags = saved.flags;
        tool_uses_pen_shape = saved.shapes;
        tool_count = saved.count;
        FreeTables();
    }
    // A rig whose slot 15 is the scanned pen, current.
    void install(Rig&)
    {
        // Call this after the rig is built and before a window is opened, so that the pen is in
        // its slot for the first message.
        tool_procs[kBuiltinToolCount] = pen_proc;
        tool_flags[kBuiltinToolCount] = pen_flags;
    }
    // Turns the calls into short texts such as "down 1", the message and its wparam. Messages not
    // named in the switch are skipped, so an index into this list need not match one into
    // state->call.
    std::vector<std::string> messages() const
    {
        std::vector<std::string> out;
        // The counter may run past the array, so the loop stops at whichever ends first.
        for (int i = 0; i < state->calls && i < TEST_PEN_MAX_CALLS; ++i) {
            const TestPenCall& c = state->call[i];
            std::string name;
            switch (c.message) {
            case WM_LBUTTONDOWN: name = "down"; break;
            case WM_MOUSEMOVE: name = "move"; break;
            case WM_LBUTTONUP: name = "up"; break;
            case UM_TOOL_ENTER: name = "enter"; break;
            case UM_TOOL_LEAVE: name = "leave"; break;
            case WM_MDIACTIVATE: name = "activate"; break;
            case UM_DOCUMENT_CHANGED: name = "document"; break;
            // Inside the switch, continue goes on with the loop, so no text is added for this
            // call.
            default: continue;
            }
            out.push_back(name + " " + std::to_string(c.wparam));
        }
        return out;
    }

    // The members stand in the order of the brace list in SetUp, which fills them by position.
    struct Saved {
        ToolProcedure* procs;
        HBITMAP* buttons;
        HCURSOR* cursors;
        char (*help)[kToolTextSize];
        char (*names)[kToolTextSize];
        uint32_t* flags;
        int* shapes;
        int count;
    } saved{};
    ToolProcedure pen_proc = nullptr;
    uint32_t pen_flags = 0;
    TestPenState* state = nullptr;
};

TEST_F(ScannedPen, SeesTheRecordAsTheHostLaysItOut)
{
    // The order has to match the one in which the pen fills its offsets, with the size of the
    // whole record last. A field that moves on one side alone makes the lists differ.
    const uint32_t host[TEST_PEN_FIELDS] = {
        offsetof(PenBlock, size), offsetof(PenBlock, target_info), offsetof(PenBlock, target_bits),
        offsetof(PenBlock, mask_bits), offsetof(PenBlock, composite_bits), offsetof(PenBlock, pen_info),
        offsetof(PenBlock, pen_bits), offsetof(PenBlock, flags), offsetof(PenBlock, primary_colour),
        offsetof(PenBlock, secondary_colour), offsetof(PenBlock, transparent_index),
        offsetof(PenBlock, background_index), offsetof(PenBlock, pattern_index), offsetof(PenBlock, x),
        offsetof(PenBlock, y), offsetof(PenBlock, dirty_left), offsetof(PenBlock, dirty_top),
        offsetof(PenBlock, dirty_right), offsetof(PenBlock, dirty_bottom), offsetof(PenBlock, view_dc),
        offsetof(PenBlock, document), offsetof(PenBlock, work_bits), offsetof(PenBlock, sel_left),
        offsetof(PenBlock, sel_top), offsetof(PenBlock, sel_right), offsetof(PenBlock, sel_bottom),
        offsetof(PenBlock, drag_left), offsetof(PenBlock, drag_top), offsetof(PenBlock, drag_right),
        offsetof(PenBlock, drag_bottom), sizeof(PenBlock),
    };
    EXPECT_EQ(std::vector<uint32_t>(state->offsets, state->offsets + TEST_PEN_FIELDS),
              std::vector<uint32_t>(host, host + TEST_PEN_FIELDS));
    EXPECT_EQ(state->size, sizeof(PenBlock));
    EXPECT_TRUE(pen_flags & TOOL_HOST_SHAPES);
}

TEST_F(ScannedPen, GetsToolSwitchMouseAndResults)
{
    Rig r(kBuiltinToolCount, TOOL_HOST_SHAPES);
    install(r);
    HWND image = r.open(16, 16);
    ASSERT_TRUE(image);
    HWND view = Rig::canvas(image);
    ImageDocument* d = Rig::doc(image);
    // Opening the window already sends the pen messages; they are dropped so that the list starts
    // with the tool switch.
    state->calls = 0;

    SendMessageA(image, UM_TOOL_ENTER, 0, 0);
    // Tells the pen on which message to write the requests and the rectangle below into its
    // record.
    state->act_on = WM_LBUTTONDOWN;
    state->requests = REQ_REPAINT | REQ_NOTIFY_ZOOM;
    const int32_t dirty[4] = {2, 3, 6, 7};
    std::memcpy(state->dirty, dirty, sizeof dirty);
    EXPECT_EQ(SendMessageA(view, WM_LBUTTONDOWN, MK_LBUTTON, at(4, 5)), 5);
    SendMessageA(view, WM_MOUSEMOVE, MK_LBUTTON, at(6, 5));
    SendMessageA(view, WM_LBUTTONUP, 0, at(6, 5));
    SendMessageA(image, UM_TOOL_LEAVE, 3, 0);
    EXPECT_EQ(messages(), (std::vector<std::string>{"enter 0", "down 1", "move 1", "up 0", "leave 3"}));

    // These indexes count the raw calls: 0 is the enter, 1 the press and 2 the move.
    const PenBlock& press = state->call[1].block;
    EXPECT_EQ(press.size, sizeof(PenBlock));
    EXPECT_EQ(press.document, d);
    EXPECT_EQ(press.x, 4);
    EXPECT_EQ(press.y, 5);
    EXPECT_EQ(press.target_bits, DocumentCurrentLayerReady(d)->image->bits);
    // Request bits are for the pen to set, so it must receive the record with that byte clear.
    EXPECT_EQ(press.flags & 0xFF000000u, 0u);
    // The press's requests were served: the zoom window heard of the pixels.
    EXPECT_EQ(rig::seen(UM_PIXELS_CHANGED, zoom_window).size(), 1u);
    // The drag box of the move follows the anchor set at the press.
    const PenBlock& move = state->call[2].block;
    // The press at (4, 5) set the anchor and the move went to (6, 5), so the box spans columns 4
    // to 6 and row 5, widened by the pen.
    EXPECT_EQ((std::vector<int>{move.drag_left, move.drag_top, move.drag_right, move.drag_bottom}),
              (std::vector<int>{4 - 15, 5 - 15, 6 + 16, 5 + 16}));
    // The canvas stamped the free-hand piece and left its box for the pen.
    EXPECT_FALSE(move.flags & DOC_SELECTION);
    // The third number of the box is a width, not an edge: the 2 is the travel from column 4 to 6,
    // added to the 33 of the pen at rest.
    EXPECT_EQ(move.sel_right, 33 + 2);
}

// With R held the drag pans the view. The pen is told to leave and to enter again, once each, and
// none of the three mouse messages reaches it.
TEST_F(ScannedPen, RPanLeavesAndEntersOnce)
{
    Rig r(kBuiltinToolCount, TOOL_HOST_SHAPES);
    install(r);
    HWND image = r.open(16, 16);
    ASSERT_TRUE(image);
    HWND view = Rig::canvas(image);
    canvastest::Keys keys;
    SetFocus(view);
    state->calls = 0;
    // Held before the press, since the press is what has to find the key down.
    keys.hold('R');
    SendMessageA(view, WM_LBUTTONDOWN, MK_LBUTTON, at(4, 5));
    SendMessageA(view, WM_MOUSEMOVE, MK_LBUTTON, at(6, 5));
    SendMessageA(view, WM_LBUTTONUP, 0, at(6, 5));
    keys.release('R');
    EXPECT_EQ(messages(), (std::vector<std::string>{"leave 1", "enter " + std::to_string(kBuiltinToolCount)}));
}

TEST_F(ScannedPen, ActivationReachesThePen)
{
    Rig r(kBuiltinToolCount, TOOL_HOST_SHAPES);
    install(r);
    HWND first = r.open(16, 16);
    ASSERT_TRUE(first);
    state->calls = 0;
    // Opening a second window activates it. WM_MDIACTIVATE names the window losing the activation
    // in wparam, so the pen must hear of the first one.
    HWND second = r.open(16, 16);
    ASSERT_TRUE(second);
    const auto got = messages();
    EXPECT_NE(std::find(got.begin(), got.end(), "activate " + std::to_string(reinterpret_cast<WPARAM>(first))),
              got.end());
    // The texts of messages() leave out lparam, so the raw calls are searched for the notice that
    // names both windows, the one left and the one entered.
    bool document_with_pair = false;
    for (int i = 0; i < state->calls && i < TEST_PEN_MAX_CALLS; ++i) {
        const TestPenCall& c = state->call[i];
        if (c.message == UM_DOCUMENT_CHANGED && c.wparam == reinterpret_cast<WPARAM>(first) &&
            c.lparam == reinterpret_cast<LPARAM>(second))
            document_with_pair = true;
    }
    EXPECT_TRUE(document_with_pair);
}

}  // namespace
