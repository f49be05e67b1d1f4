// The grid tool driven as the canvas drives it: adding lines, moving and
// dropping them, picks, and the inverted guide on a real window.
#include <gtest/gtest.h>

#include <vector>

#include "canvas/grid_tool.h"
#include "canvas_fixture.h"
#include "quillet_plugin.h"

namespace {

using canvastest::ToolDoc;

std::vector<int32_t> positions(const GridLine& head)
{
    std::vector<int32_t> out;
    for (const ListNode* n = head.next; n != &head; n = n->next) out.push_back(static_cast<const GridLine*>(n)->position);
    return out;
}

// Starts from an empty grid on a 64 by 48 image, so the lists hold just the given lines. The
// destructor resets the tool's globals, which would otherwise carry a mode or an unfinished drag
// into the next test.
struct GridDoc : ToolDoc {
    GridDoc(std::vector<int32_t> xs, std::vector<int32_t> ys) : ToolDoc(1, 64, 48)
    {
        GridClear(&d->grid);
        for (int32_t x : xs) GridInsertLine(&d->grid.x_lines, x);
        for (int32_t y : ys) GridInsertLine(&d->grid.y_lines, y);
    }
    ~GridDoc() { grid_editmode = 0, grid_dragging = 0, guide_shown = 0; }
    // Press at one point, release at another, in a mode.
    void drag(int mode, int x0, int y0, int x1, int y1)
    {
        grid_editmode = mode;
        call(ToolGrid, WM_LBUTTONDOWN, MK_LBUTTON, x0, y0);
        call(ToolGrid, WM_MOUSEMOVE, MK_LBUTTON, x1, y1);
        call(ToolGrid, WM_LBUTTONUP, 0, x1, y1);
    }
};

TEST(GridTool, AddsLinesInPlaceInsideTheImageOnly)
{
    struct Case {
        const char* name;
        // Mode 1 adds a vertical line from x, mode 2 a horizontal one from y. A new line must lie
        // strictly inside, so 0 and 64 are refused for x and 48 for y. It is inserted in order: 30
        // lands between 20 and 40.
        int mode, x, y;
        std::vector<int32_t> xs, ys;
    } cases[] = {
        {"vertical at 30", 1, 30, 5, {10, 20, 30, 40}, {24}},
        {"vertical at 0 is outside", 1, 0, 5, {10, 20, 40}, {24}},
        {"vertical at the width is outside", 1, 64, 5, {10, 20, 40}, {24}},
        {"horizontal at 5", 2, 30, 5, {10, 20, 40}, {5, 24}},
        {"horizontal at the height is outside", 2, 30, 48, {10, 20, 40}, {24}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridDoc doc({10, 20, 40}, {24});
        doc.drag(c.mode, c.x, c.y, c.x, c.y);
        EXPECT_EQ(positions(doc.d->grid.x_lines), c.xs);
        EXPECT_EQ(positions(doc.d->grid.y_lines), c.ys);
    }
}

TEST(GridTool, MovesAPickedLineAndDropsItOffTheImage)
{
    struct Case {
        const char* name;
        // A moved line has a wider range than a new one: it may rest on the width, 64, and is
        // deleted from 65 on or below 0. The list stays sorted, so 10 moved to 50 goes to the end.
        // A press at y 23 picks the line at 24, while (15, 15) is 5 and 9 pixels from the nearest
        // lines and picks nothing.
        int press_x, press_y, drop_x, drop_y;
        std::vector<int32_t> xs, ys;
    } cases[] = {
        {"10 to 50", 10, 2, 50, 2, {20, 30, 40, 50}, {24}},
        {"picked one pixel off", 11, 2, 50, 2, {20, 30, 40, 50}, {24}},
        {"kept at the width", 10, 2, 64, 2, {20, 30, 40, 64}, {24}},
        {"deleted past the width", 10, 2, 65, 2, {20, 30, 40}, {24}},
        {"deleted at -1", 10, 2, -1, 2, {20, 30, 40}, {24}},
        {"a horizontal line moves by y", 2, 23, 2, 47, {10, 20, 30, 40}, {47}},
        {"nothing within one pixel", 15, 15, 50, 50, {10, 20, 30, 40}, {24}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridDoc doc({10, 20, 30, 40}, {24});
        doc.drag(0, c.press_x, c.press_y, c.drop_x, c.drop_y);
        EXPECT_EQ(positions(doc.d->grid.x_lines), c.xs);
        EXPECT_EQ(positions(doc.d->grid.y_lines), c.ys);
        EXPECT_EQ(doc.d->grid.picked, nullptr);
        EXPECT_EQ(grid_dragging, 0);
    }
}

TEST(GridTool, ADocumentChangeEndsAMoveAndTurnsTheGridOn)
{
    GridDoc doc({10}, {});
    // Cleared first, so that finding the flag set later proves the message turned the grid on.
    doc.d->flags &= ~DOC_GRID;
    grid_editmode = 0;
    doc.call(ToolGrid, WM_LBUTTONDOWN, MK_LBUTTON, 10, 3);
    EXPECT_EQ(grid_dragging, 1);
    doc.call(ToolGrid, UM_DOCUMENT_CHANGED, 0, 0, 0);
    EXPECT_EQ(grid_dragging, 0);
    EXPECT_TRUE(doc.d->flags & DOC_GRID);
    // The drag has already ended, so this release must not carry the line from 10 to 30.
    doc.call(ToolGrid, WM_LBUTTONUP, 0, 30, 3);
    EXPECT_EQ(positions(doc.d->grid.x_lines), (std::vector<int32_t>{10}));
}

LRESULT CALLBACK plain_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

TEST(GridTool, AGuideDrawnTwiceLeavesTheViewAsItWasAndLeavingTwiceIsHarmless)
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = plain_proc;
    wc.lpszClassName = "GridToolTestView";
    RegisterClassA(&wc);
    HWND view = CreateWindowExA(0, "GridToolTestView", "", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 120, 90, nullptr, nullptr,
                                nullptr, nullptr);
    ASSERT_TRUE(view);
    HDC dc = GetDC(view);
    RECT client{};
    GetClientRect(view, &client);
    // A white ground makes the inverted guide exactly black, so it can be tested by colour.
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(dc, &client, white);
    DeleteObject(white);
    auto column_is = [&](int x, COLORREF colour) {
        // Samples every seventh row over the full client height, enough to tell a whole guide from
        // a missing one without reading each pixel.
        for (int y = 0; y < client.bottom; y += 7)
            if (GetPixel(dc, x, y) != colour) return false;
        return true;
    };

    GridDoc doc({}, {});
    grid_editmode = 1;
    // The document point differs from the window position on purpose: the guide has to appear at
    // 40, where the mouse is in the view, and not at 5.
    doc.d->point_x = 5;
    ToolGrid(view, WM_LBUTTONDOWN, MK_LBUTTON, QL_MAKELPARAM_POINT(40, 10), doc.d);
    EXPECT_TRUE(column_is(40, RGB(0, 0, 0))) << "the guide shows inverted";
    // Inverting a column twice restores it. The move must therefore invert column 40 again before
    // it draws at 60.
    ToolGrid(view, WM_MOUSEMOVE, MK_LBUTTON, QL_MAKELPARAM_POINT(60, 10), doc.d);
    EXPECT_TRUE(column_is(40, RGB(255, 255, 255))) << "the old guide is gone";
    EXPECT_TRUE(column_is(60, RGB(0, 0, 0)));
    // A single extra inversion here would wipe the guide out. Erasing and redrawing at the same
    // place has to leave it visible.
    ToolGrid(view, WM_MOUSEMOVE, MK_LBUTTON, QL_MAKELPARAM_POINT(60, 10), doc.d);
    EXPECT_TRUE(column_is(60, RGB(0, 0, 0))) << "a move to the same place keeps one guide";

    ToolGrid(view, UM_TOOL_LEAVE, 0, 0, doc.d);
    ToolGrid(view, UM_TOOL_LEAVE, 0, 0, doc.d);
    EXPECT_EQ(grid_dialog, nullptr);
    // A full gesture after leaving shows that the tool still copes with messages when its dialog
    // is gone.
    ToolGrid(view, WM_LBUTTONDOWN, MK_LBUTTON, QL_MAKELPARAM_POINT(20, 10), doc.d);
    ToolGrid(view, WM_MOUSEMOVE, MK_LBUTTON, QL_MAKELPARAM_POINT(22, 10), doc.d);
    ToolGrid(view, WM_LBUTTONUP, 0, QL_MAKELPARAM_POINT(22, 10), doc.d);
    ReleaseDC(view, dc);
    DestroyWindow(view);
}

}  // namespace
