// The zoom window offscreen, opened by the frame's command over real
// documents: its layout and menu checks, drawing with the mouse and the
// keyboard, the region commands and the notices it sends.
#include <gtest/gtest.h>

#include "../core/doc_fixture.h"
#include "../shell/shell_fixture.h"
#include "core/ui/active_document.h"
#include "windows/zoom_edit.h"
#include "windows/zoom_window.h"

namespace {

using doctest::rows_of;
using Rows = std::vector<std::string>;

// Each test opens an image window over a small document filled with 9, then opens the zoom window
// by sending command 136 to the frame, so Open comes before OpenZoom. From there it sends messages
// to the zoom window, its view or its dialog and at once checks the document, the settings, the
// menu checks or the pixels. The zoom_ settings are globals shared by all the tests, so SetUp puts
// the grid, the current position and the size mode back to known values.
class ZoomWindow : public shelltest::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        MakeFrame();
        zoom_ShowGrid = 1;
        zoom_ShowCurrent = 1;
        zoom_SizeMode = kZoomSizeFree;
    }
    // An image window over a width x height document filled with 9, magnification 10.
    ImageDocument* Open(int width, int height) {
        ImageDocument* d = DocumentCreate();
        EXPECT_TRUE(d && DocumentInitBlank(d, width, height));
        // The fill writes straight into the layer, so the dirty rectangle is set and composed
        // before the window exists. The grid test takes its colours from that composite.
        doctest::fill(DocumentGetCurrentLayer(d)->image, 9);
        d->magnification = 10;
        d->zoom_region = {0, 0, 8, 6};
        DocumentSetDirtyRect(d, nullptr);
        ComposeDirtyRect(d);
        // EXPECT is used in this helper because gtest's ASSERT macros need a function returning
        // void, and this one returns the document.
        EXPECT_NE(CreateImageWindow(d), nullptr);
        return d;
    }
    // Command 136 is a toggle: sent a second time it closes the window. Call this once for each
    // window wanted.
    void OpenZoom() {
        SendMessageA(frame_window, WM_COMMAND, 136, 0);
        ASSERT_NE(zoom_window, nullptr);
        ASSERT_NE(ZoomViewWindow(), nullptr);
    }
    bool Checked(HMENU menu, int id) { return GetMenuState(menu, UINT(id), MF_BYCOMMAND) & MF_CHECKED; }
    // The recorded events pile up, so clear them just before the action whose notices are to be
    // counted.
    int Count(HWND w, UINT message) {
        int n = 0;
        for (const auto& r : shelltest::events()) n += r.window == w && r.message == message;
        return n;
    }
    // Coordinates are client pixels of the view, not image pixels. At magnification 10, view x 25
    // falls in the third column of the region.
    static LPARAM At(int x, int y) { return QL_MAKELPARAM_POINT(x, y); }
};

TEST_F(ZoomWindow, OpensWithItsChecksAndAWholeRegion) {
    ImageDocument* d = Open(40, 30);
    OpenZoom();
    HMENU menu = GetMenu(zoom_window);
    EXPECT_TRUE(Checked(menu, 249));
    EXPECT_TRUE(Checked(menu, 250));
    EXPECT_TRUE(Checked(menu, kZoomSizeFree));
    EXPECT_FALSE(Checked(menu, kZoomSize10));
    EXPECT_TRUE(Checked(GetMenu(frame_window), 136));
    RECT client{};
    GetClientRect(ZoomViewWindow(), &client);
    // The client area holds whole enlarged pixels and nothing over. The region is read back from
    // the document, since opening the window may have changed the 8 x 6 given by Open.
    EXPECT_EQ(client.right, d->zoom_region.width * 10);
    EXPECT_EQ(client.bottom, d->zoom_region.height * 10);
    char title[80] = {};
    GetWindowTextA(zoom_window, title, sizeof title);
    char want[80];
    std::snprintf(want, sizeof want, "pos:(%d , %d)-[%d x %d]", d->zoom_region.x, d->zoom_region.y,
                  d->zoom_region.width, d->zoom_region.height);
    EXPECT_STREQ(title, want);
    EXPECT_EQ(GetDlgItemInt(ZoomDialogWindow(), 101, nullptr, FALSE), 10u);

    // "10x10": the region becomes a multiple of 10 each way.
    SendMessageA(zoom_window, WM_COMMAND, kZoomSize10, 0);
    EXPECT_EQ(zoom_SizeMode, kZoomSize10);
    EXPECT_TRUE(Checked(menu, kZoomSize10));
    EXPECT_FALSE(Checked(menu, kZoomSizeFree));
    EXPECT_EQ(d->zoom_region.width % 10, 0);
    EXPECT_EQ(d->zoom_region.height % 10, 0);
    GetClientRect(ZoomViewWindow(), &client);
    EXPECT_EQ(client.right, d->zoom_region.width * 10);

    // Grid and current position toggle their checks and settings.
    SendMessageA(zoom_window, WM_COMMAND, 250, 0);
    EXPECT_EQ(zoom_ShowGrid, 0);
    EXPECT_FALSE(Checked(menu, 250));
    SendMessageA(zoom_window, WM_COMMAND, 249, 0);
    EXPECT_EQ(zoom_ShowCurrent, 0);
    EXPECT_FALSE(Checked(menu, 249));
    // The dialog's box 103 follows the same setting as menu item 249, so switching it off by the
    // menu must clear both.
    EXPECT_EQ(IsDlgButtonChecked(ZoomDialogWindow(), 103), BST_UNCHECKED);

    SetWindowPos(zoom_window, nullptr, 33, 44, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    RECT r{};
    // The place is read back rather than taken as 33, 44, because a window manager may put the
    // window elsewhere. It has to be read before the command below destroys the window.
    GetWindowRect(zoom_window, &r);
    SendMessageA(frame_window, WM_COMMAND, 136, 0);
    EXPECT_EQ(zoom_window, nullptr);
    EXPECT_FALSE(Checked(GetMenu(frame_window), 136));
    EXPECT_EQ(zoom_left, r.left);
    EXPECT_EQ(zoom_top, r.top);
}

TEST_F(ZoomWindow, MagnificationFieldKeepsTheRegion) {
    ImageDocument* d = Open(40, 30);
    OpenZoom();
    const BoxRect before = d->zoom_region;
    // Setting the text is enough to apply the new magnification: no key or button message follows.
    SetDlgItemInt(ZoomDialogWindow(), 101, 4, FALSE);
    EXPECT_EQ(d->magnification, 4);
    EXPECT_EQ(zoom_DefZoom, 4);
    EXPECT_EQ(d->zoom_region.width, before.width);
    EXPECT_EQ(d->zoom_region.height, before.height);
    RECT client{};
    GetClientRect(ZoomViewWindow(), &client);
    // Only the view shrinks. A region 8 wide would go from 80 to 32 view pixels.
    EXPECT_EQ(client.right, before.width * 4);
    // Out of range: ignored.
    SetDlgItemInt(ZoomDialogWindow(), 101, 40, FALSE);
    EXPECT_EQ(d->magnification, 4);
}

TEST_F(ZoomWindow, PencilLineAndRectangleWithTheMouse) {
    ImageDocument* d = Open(12, 8);
    OpenZoom();
    // Set after the zoom window is open, so that opening can't change it. The region covers
    // columns 2 to 9 and rows 1 to 6 of the 12 x 8 image.
    d->zoom_region = {2, 1, 8, 6};
    d->primary = 1;
    d->secondary = 2;
    d->pattern = 0;
    HWND view = ZoomViewWindow();
    LayerRecord* layer = DocumentGetCurrentLayer(d);
    // Pencil: a press at view (15, 25) is pixel (2 + 1, 1 + 2).
    SendMessageA(view, WM_LBUTTONDOWN, MK_LBUTTON, At(15, 25));
    // View (35, 25) is pixel (2 + 3, 1 + 2) = (5, 3). No message names column 4, so the pencil has
    // to join the two points to give 111 in columns 3 to 5.
    SendMessageA(view, WM_MOUSEMOVE, MK_LBUTTON, At(35, 25));
    SendMessageA(view, WM_LBUTTONUP, 0, At(35, 25));
    EXPECT_TRUE(d->flags & DOC_MODIFIED);
    // Line with Shift, from (2, 1) to (2 + 7, 1), then a rectangle with Ctrl
    // dragged past the region's corner: cut to it.
    SendMessageA(view, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, At(1, 1));
    SendMessageA(view, WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, At(75, 1));
    SendMessageA(view, WM_LBUTTONUP, MK_SHIFT, At(75, 1));
    // A second colour tells the rectangle from the strokes drawn before it.
    d->primary = 4;
    // View (60, 45) is pixel (2 + 6, 1 + 4) = (8, 5). The drag to 300 stops at the region's last
    // pixel, (9, 6), which leaves a 2 x 2 block of 4.
    SendMessageA(view, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, At(60, 45));
    SendMessageA(view, WM_MOUSEMOVE, MK_LBUTTON | MK_CONTROL, At(300, 300));
    SendMessageA(view, WM_LBUTTONUP, MK_CONTROL, At(300, 300));
    EXPECT_EQ(rows_of(layer->image), (Rows{"999999999999", "991111111199", "999999999999", "999111999999",
                                           "999999999999", "999999994499", "999999994499", "999999999999"}));
    // The composite follows.
    EXPECT_EQ(rows_of(d->composite), rows_of(layer->image));
}

TEST_F(ZoomWindow, KeysStepColoursAndSpaceDrawsOnlyOverTheView) {
    ImageDocument* d = Open(12, 8);
    OpenZoom();
    HWND view = ZoomViewWindow();
    d->primary = 5;
    shelltest::events().clear();
    SendMessageA(view, WM_KEYDOWN, 'F', 0);
    EXPECT_EQ(d->primary, 6);
    EXPECT_EQ(Count(tool_window, UM_COLOURS_CHANGED), 1);
    SendMessageA(view, WM_KEYDOWN, 'X', 0);
    // The pattern is now 1, so it is set back to 0 before the plotted pixel is checked.
    EXPECT_EQ(d->pattern, 1);

    LayerRecord* layer = DocumentGetCurrentLayer(d);
    const Rows before = rows_of(layer->image);
    // Pointer far from the view: Space draws nothing.
    SetCursorPos(5000, 5000);
    SendMessageA(view, WM_KEYDOWN, VK_SPACE, 0);
    SendMessageA(view, WM_KEYUP, VK_SPACE, 0);
    EXPECT_EQ(rows_of(layer->image), before);
    // Stepping the colour and the pattern must not mark the document as modified either.
    EXPECT_FALSE(d->flags & DOC_MODIFIED);
    // Over the view it plots the pixel under the pointer.
    d->pattern = 0;
    // The middle of the cell in column 2, row 1 of the region, which is why the last check adds 2
    // and 1 to the region's corner.
    POINT at{25, 15};
    ClientToScreen(view, &at);
    SetCursorPos(at.x, at.y);
    POINT back{};
    GetCursorPos(&back);
    // Some displays refuse to move the pointer. Space acts on the real pointer position, so the
    // rest would prove nothing there.
    if (back.x != at.x || back.y != at.y) GTEST_SKIP() << "no pointer warping on this display";
    SendMessageA(view, WM_KEYDOWN, VK_SPACE, 0);
    SendMessageA(view, WM_KEYUP, VK_SPACE, 0);
    EXPECT_EQ(SurfaceRow(layer->image, d->zoom_region.y + 1)[d->zoom_region.x + 2], 6);
}

TEST_F(ZoomWindow, GridLinesAroundEveryPixel) {
    ImageDocument* d = Open(12, 8);
    OpenZoom();
    HWND view = ZoomViewWindow();
    // Drawn directly, so the pixels are there to read without waiting for a paint message.
    ZoomViewDraw(view, d);
    const RGBQUAD nine = SurfaceColours(d->composite)[9];
    const COLORREF pixel = RGB(nine.rgbRed, nine.rgbGreen, nine.rgbBlue);
    struct Case {
        const char* name;
        int x, y;
        COLORREF want;
    };
    // Cells are 10 view pixels wide, so boundaries fall on multiples of 10: a white line with a
    // black one on each side. The columns are sampled at y = 5, half way down a cell, where no
    // horizontal line interferes.
    const Case cases[] = {
        {"boundary column", 10, 5, RGB(255, 255, 255)}, {"right of it", 11, 5, RGB(0, 0, 0)},
        {"left of it", 9, 5, RGB(0, 0, 0)},             {"inside the cell", 15, 15, pixel},
        {"boundary row", 15, 20, RGB(255, 255, 255)},   {"below it", 15, 21, RGB(0, 0, 0)},
        {"crossing", 20, 20, RGB(255, 255, 255)},
    };
    HDC dc = GetDC(view);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetPixel(dc, c.x, c.y) & 0xFFFFFF, c.want);
    }
    // Without the grid every enlarged pixel is whole.
    SendMessageA(zoom_window, WM_COMMAND, 250, 0);
    // Nothing redraws the view between the command and this read, so the command itself has to do
    // it.
    EXPECT_EQ(GetPixel(dc, 10, 5) & 0xFFFFFF, pixel);
    EXPECT_EQ(GetPixel(dc, 11, 5) & 0xFFFFFF, pixel);
    ReleaseDC(view, dc);
}

TEST_F(ZoomWindow, RegionCommandsTellTheTileView) {
    ImageDocument* d = Open(12, 8);
    OpenZoom();
    d->zoom_region = {1, 1, 3, 2};
    LayerRecord* layer = DocumentGetCurrentLayer(d);
    // Command 111 fills the region with this colour, so the cleared pixels show as 0 among the 9s.
    layer->background = 0;
    SendMessageA(zoom_window, WM_COMMAND, 264, 0);
    HWND tile = TileViewWindow();
    ASSERT_NE(tile, nullptr);
    EXPECT_TRUE(Checked(GetMenu(zoom_window), 264));
    RECT client{};
    SendMessageA(tile, WM_SIZE, 0, 0);
    GetClientRect(tile, &client);
    // The tile view is three regions wide and three high: 3 x 3 = 9 by 3 x 2 = 6.
    EXPECT_EQ(client.right, 9);
    EXPECT_EQ(client.bottom, 6);
    SendMessageA(zoom_window, WM_COMMAND, 111, 0);
    EXPECT_EQ(rows_of(layer->image), (Rows{"999999999999", "900099999999", "900099999999", "999999999999",
                                           "999999999999", "999999999999", "999999999999", "999999999999"}));
    // The backup keeps the pixels from before the command.
    EXPECT_EQ(rows_of(layer->backup)[1], "999999999999");
    SendMessageA(zoom_window, WM_COMMAND, 264, 0);
    EXPECT_EQ(TileViewWindow(), nullptr);
    EXPECT_FALSE(Checked(GetMenu(zoom_window), 264));
}

}  // namespace
