// The frame tool driven as the canvas drives it, and the page generation
// against expected pixels and layers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "canvas/frame_tool.h"
#include "canvas_fixture.h"
#include "quillet_plugin.h"

namespace {

using canvastest::ToolDoc;
using Corners = std::vector<std::pair<int32_t, int32_t>>;

// Walks the panel's circular list, whose head is the points member itself, and copies the corners
// out in list order. The head of a panel without corners links to itself, so the loop ends at once
// and the result is empty.
Corners corners_of(const FramePanel* p)
{
    Corners out;
    for (const ListNode* n = p->points.next; n != &p->points; n = n->next) {
        auto* c = static_cast<const FramePoint*>(n);
        out.push_back({c->x, c->y});
    }
    return out;
}

// The tool's mode and its creating flag are globals that outlive a document. The constructor sets
// them for drawing and the destructor puts them back, so a test that switches to move mode or
// stops in mid-drawing doesn't pass its state on to the next.
struct FrameDoc : ToolDoc {
    FrameDoc(int width = 100, int height = 80) : ToolDoc(1, width, height) { frame_editmode = 1, frame_creating = 0; }
    ~FrameDoc()
    {
        frame_editmode = 1;
        frame_creating = 0;
    }
    // Returns a copy in list order that doesn't follow later changes, so the tests call it again
    // after a gesture.
    std::vector<Corners> panels() const
    {
        std::vector<Corners> out;
        for (const ListNode* n = d->frames.panels.next; n != &d->frames.panels; n = n->next)
            out.push_back(corners_of(static_cast<const FramePanel*>(n)));
        return out;
    }
    void press(int x, int y) { call(ToolFrame, WM_LBUTTONDOWN, MK_LBUTTON, x, y); }
    void move(int x, int y) { call(ToolFrame, WM_MOUSEMOVE, MK_LBUTTON, x, y); }
    void release(int x, int y) { call(ToolFrame, WM_LBUTTONUP, 0, x, y); }
    void click(int x, int y) { press(x, y), move(x, y), release(x, y); }
    // Draws a panel through its corners: the first by a drag from it, the
    // others by clicks, ended by a right click.
    void panel(const Corners& corners)
    {
        // Needs at least one corner. Press and release at the same point leave the first corner
        // where it is given, and the closing right click adds no corner at its own (0, 0).
        press(corners[0].first, corners[0].second);
        release(corners[0].first, corners[0].second);
        for (size_t i = 1; i < corners.size(); ++i) click(corners[i].first, corners[i].second);
        call(ToolFrame, WM_RBUTTONDOWN, MK_RBUTTON, 0, 0);
    }
};

TEST(FrameTool, TheDrawingGestureAndItsClamps)
{
    struct Case {
        const char* name;
        Corners expected;
        std::vector<int32_t> box;
        void (*gesture)(FrameDoc&);
    } cases[] = {
        {"drag, click, double click", {{50, 10}, {50, 40}, {10, 40}}, {10, 10, 50, 40},
         [](FrameDoc& f) {
             // The first corner follows the drag: pressed at (10, 10), it settles where the button
             // is released, at (50, 10). That is why (10, 10) is missing from the expected
             // corners.
             f.press(10, 10), f.move(30, 10), f.move(50, 10), f.release(50, 10);
             f.click(50, 40);
             // The plain click already adds (10, 40). The double click after it ends the panel
             // without adding the corner twice, and the release that trails it must add nothing
             // either.
             f.press(10, 40), f.release(10, 40);
             f.call(ToolFrame, WM_LBUTTONDBLCLK, MK_LBUTTON, 10, 40);
             f.release(10, 40);
         }},
        {"releases beyond the edges are clamped", {{99, 5}, {0, 79}}, {0, 5, 99, 79},
         [](FrameDoc& f) {
             // The image is 100 by 80, so 150 becomes 99, -20 becomes 0 and 200 becomes 79. Esc
             // then ends the panel but keeps its two corners.
             f.press(20, 5), f.release(150, 5);
             f.click(-20, 200);
             f.call(ToolFrame, WM_KEYDOWN, VK_ESCAPE, 0, 0);
         }},
        {"Esc in the first drag leaves no corner", {}, {},
         [](FrameDoc& f) {
             // The button is still down when Esc arrives, so the first corner was never settled.
             // The panel itself stays in the list without corners, and the empty box skips the
             // check of its bounds.
             f.press(20, 5), f.move(25, 5);
             f.call(ToolFrame, WM_KEYDOWN, VK_ESCAPE, 0, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameDoc doc;
        c.gesture(doc);
        // Stops here on a wrong count, because the lines below index the first panel and cast the
        // first node, which in an empty list would be the head.
        ASSERT_EQ(doc.panels().size(), 1u);
        EXPECT_EQ(doc.panels()[0], c.expected);
        const FramePanel* p = static_cast<const FramePanel*>(doc.d->frames.panels.next);
        if (!c.box.empty()) {
            EXPECT_EQ((std::vector<int32_t>{p->left, p->top, p->right, p->bottom}), c.box);
        }
        EXPECT_EQ(doc.d->frames.picked, nullptr) << "an ended panel is no longer picked";
        EXPECT_EQ(frame_creating, 0);
        // A new panel can start at once.
        doc.press(1, 1);
        EXPECT_EQ(doc.panels().size(), 2u);
    }
}

TEST(FrameTool, MoveModePicksWithinFourAndClamps)
{
    FrameDoc doc;
    doc.panel({{10, 10}, {50, 10}, {50, 40}});
    // Switched after drawing, since panel() relies on the drawing mode that the constructor set.
    frame_editmode = 0;
    doc.move(60, 60);  // nothing picked: nothing moves, nothing crashes
    // Four off from (50, 40) in both directions, the farthest that still picks. The move then
    // keeps x at 70 and clamps y from 200 to 79.
    doc.press(54, 44);
    doc.move(70, 200);
    EXPECT_EQ(doc.panels()[0], (Corners{{10, 10}, {50, 10}, {70, 79}}));
    // The release moves the corner once more, with x clamped from -3 to 0, before it lets go of
    // the pick.
    doc.release(-3, 200);
    EXPECT_EQ(doc.panels()[0], (Corners{{10, 10}, {50, 10}, {0, 79}}));
    EXPECT_EQ(doc.d->frames.picked, nullptr);
    doc.press(15, 15);  // 5 off: no pick
    doc.move(30, 30);
    doc.release(30, 30);
    EXPECT_EQ(doc.panels()[0], (Corners{{10, 10}, {50, 10}, {0, 79}}));
}

TEST(FrameTool, RightClicksInMoveModeDeleteCorners)
{
    FrameDoc doc;
    doc.panel({{10, 10}, {50, 10}, {50, 40}});
    doc.panel({{60, 10}, {90, 10}, {90, 40}, {60, 40}});
    frame_editmode = 0;
    // One pixel off (90, 40) in both directions, so that corner goes. Three are left and the panel
    // survives.
    doc.call(ToolFrame, WM_RBUTTONDOWN, MK_RBUTTON, 91, 39);
    EXPECT_EQ(doc.panels(), (std::vector<Corners>{{{10, 10}, {50, 10}, {50, 40}}, {{60, 10}, {90, 10}, {60, 40}}}));
    // This panel has three corners. Losing one would leave two, so the whole panel is removed.
    doc.call(ToolFrame, WM_RBUTTONDOWN, MK_RBUTTON, 10, 10);
    EXPECT_EQ(doc.panels(), (std::vector<Corners>{{{60, 10}, {90, 10}, {60, 40}}}));
    EXPECT_EQ(doc.d->frames.picked, nullptr);
}

// A one-pixel pen: the 32 x 32 shape covers only its centre (15, 15).
struct DotPen {
    DotPen()
    {
        shape = SurfaceNewSized(32, 32);
        doctest::fill(shape, 255);
        SurfaceRow(shape, 15)[15] = 0;
    }
    ~DotPen() { SurfaceDelete(shape, 1); }
    DibSurface* shape;
};

// Two solid colours make the result readable as digits: 1 is the outline, 3 the ground between
// panels, and 0 a panel's interior.
struct Swatches {
    Swatches()
    {
        line = SurfaceNewSized(16, 16);
        point = SurfaceNewSized(16, 16);
        doctest::fill(line, 1);
        doctest::fill(point, 3);
    }
    ~Swatches() { SurfaceDelete(line, 1), SurfaceDelete(point, 1); }
    DibSurface *line, *point;
};

TEST(FrameGenerate, PaintsGroundInteriorsAndOutlines)
{
    // The first option turns the outline on, the second leaves out edges that lie on the image
    // border. The fill stops short of the right and bottom edges, so corners at x 2 and 9 fill
    // columns 2 to 8, and an outline adds column 9. An unstroked border edge thus leaves column 11
    // and row 9 as ground.
    struct Case {
        const char* name;
        FrameOptions options;
        Corners corners;
        std::vector<std::string> rows;
    } cases[] = {
        {"rectangle with outline", {1, 0, 0, 0}, {{2, 2}, {9, 2}, {9, 7}, {2, 7}},
         {"333333333333", "333333333333", "331111111133", "331000000133", "331000000133", "331000000133",
          "331000000133", "331111111133", "333333333333", "333333333333"}},
        {"no outline: the polygon's right and bottom edges stay outside", {0, 0, 0, 0}, {{2, 2}, {9, 2}, {9, 7}, {2, 7}},
         {"333333333333", "333333333333", "330000000333", "330000000333", "330000000333", "330000000333",
          "330000000333", "333333333333", "333333333333", "333333333333"}},
        {"no outline on the image border", {1, 1, 0, 0}, {{0, 0}, {11, 0}, {11, 9}, {0, 9}},
         {"000000000003", "000000000003", "000000000003", "000000000003", "000000000003", "000000000003",
          "000000000003", "000000000003", "000000000003", "333333333333"}},
        {"a diagonal touching the border is stroked", {1, 1, 0, 0}, {{0, 0}, {11, 0}, {0, 9}},
         {"000000000001", "000000000013", "000000001133", "000000013333", "000000133333", "000001333333",
          "000013333333", "001133333333", "013333333333", "133333333333"}},
        {"a panel of two corners is left out", {1, 0, 0, 0}, {{2, 2}, {9, 7}},
         {"333333333333", "333333333333", "333333333333", "333333333333", "333333333333", "333333333333",
          "333333333333", "333333333333", "333333333333", "333333333333"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameDoc doc(12, 10);
        DotPen pen;
        Swatches swatches;
        doc.d->brush = pen.shape;
        // Built without the tool, so the bounds must be updated once the corners are in. Inserting
        // before the head of a circular list appends at its end.
        auto* panel = new FramePanel;
        for (auto [x, y] : c.corners) FramePanelAddPoint(&panel->points, x, y);
        FramePanelUpdateBounds(panel);
        ListInsertBefore(&doc.d->frames.panels, panel);
        FrameGenerate(doc.d, c.options, swatches.line, swatches.point);
        EXPECT_EQ(doc.image(1), c.rows);
        EXPECT_EQ(doc.panels().size(), 1u) << "generating keeps the panels";
        EXPECT_TRUE(doc.d->flags & DOC_MODIFIED);
        // Locals are destroyed in reverse order, so the pen goes before the document. Clearing the
        // pointer keeps the document from holding a deleted shape.
        doc.d->brush = nullptr;
    }
}

TEST(FrameGenerate, MaskLayersOnePerPanel)
{
    FrameDoc doc(12, 10);
    DotPen pen;
    Swatches swatches;
    doc.d->brush = pen.shape;
    // Right and bottom edges are exclusive. The first panel covers columns 0 to 5 and rows 0 to 4;
    // the second runs to 12 and 10, one past the last pixel, to cover columns 6 to 11 and rows 5
    // to 9.
    for (const Corners& corners : {Corners{{0, 0}, {6, 0}, {6, 5}, {0, 5}}, Corners{{6, 5}, {12, 5}, {12, 10}, {6, 10}}}) {
        auto* panel = new FramePanel;
        for (auto [x, y] : corners) FramePanelAddPoint(&panel->points, x, y);
        FramePanelUpdateBounds(panel);
        ListInsertBefore(&doc.d->frames.panels, panel);
    }
    FrameGenerate(doc.d, {0, 0, 1, 0}, swatches.line, swatches.point);
    ASSERT_EQ(doc.d->layer_count, 4);
    std::vector<std::string> names;
    for (int i = 1; i <= 4; ++i) names.push_back(doc.layer(i)->name);
    // The last entry repeats the actual name, so the fourth layer may have any name.
    EXPECT_EQ(names, (std::vector<std::string>{"Canvas", "frame:0", "frame:1", names[3]}));
    // The last panel's layer becomes current, not the layer that follows it.
    EXPECT_EQ(doc.d->current->layer, doc.layer(3));
    EXPECT_FALSE(doc.layer(1)->flags & LAYER_DELETABLE);
    EXPECT_TRUE(doc.layer(4)->flags & LAYER_DELETABLE);
    EXPECT_TRUE(doc.layer(2)->flags & LAYER_OWN_MASK);
    EXPECT_EQ(doc.mask(2), (std::vector<std::string>{"......000000", "......000000", "......000000", "......000000",
                                                     "......000000", "000000000000", "000000000000", "000000000000",
                                                     "000000000000", "000000000000"}));
    EXPECT_EQ(doc.mask(3), (std::vector<std::string>{"000000000000", "000000000000", "000000000000", "000000000000",
                                                     "000000000000", "000000......", "000000......", "000000......",
                                                     "000000......", "000000......"}));
    doc.d->brush = nullptr;
}

TEST(FrameGenerate, IntoANewLayerWithoutPanels)
{
    FrameDoc doc(12, 10);
    Swatches swatches;
    const std::vector<std::string> before = doc.image(1);
    // The fourth option sends the page to a new layer. With no panels there is nothing to stroke,
    // so no pen is set and the layer is ground throughout, while layer 1 must match the copy taken
    // before.
    FrameGenerate(doc.d, {1, 0, 0, 1}, swatches.line, swatches.point);
    ASSERT_EQ(doc.d->layer_count, 2);
    EXPECT_STREQ(doc.layer(2)->name, "Frame");
    EXPECT_EQ(doc.image(1), before);
    EXPECT_EQ(doc.image(2), std::vector<std::string>(10, "333333333333"));
}

}  // namespace
