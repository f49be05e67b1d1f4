// The image window offscreen: menu checks on activation, scrolling, the
// margin around the canvas and the floating selection on activation.
#include <algorithm>
#include <cstdio>

#include "canvas/select_tool.h"
#include "core/render/renderer.h"
#include "canvas_fixture.h"
#include "window_rig.h"

using rig::at;
using rig::Rig;
using rig::seen;

namespace {

// A frame menu with the items the image window checks.
HMENU view_menu()
{
    HMENU bar = CreateMenu();
    HMENU popup = CreatePopupMenu();
    // The activation test walks this same id list. For an id missing here GetMenuState would
    // return -1, which has every bit set and would read as both checked and grey.
    for (UINT id : {114u, 115u, 116u, 149u, 150u, 151u, 164u, 190u, 191u, 193u, 194u})
        AppendMenuA(popup, MF_STRING, id, "item");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), "Vue");
    return bar;
}

// The search by command also goes through submenus, so asking the bar is enough. It reads
// frame_window while the test hangs its menu on r.frame, so the two have to be one window.
bool checked(UINT id)
{
    return (GetMenuState(GetMenu(frame_window), id, MF_BYCOMMAND) & MF_CHECKED) != 0;
}

bool greyed(UINT id)
{
    return (GetMenuState(GetMenu(frame_window), id, MF_BYCOMMAND) & MF_GRAYED) != 0;
}

// Two windows are opened so that activating the first is a real change of window. Its flags are
// written straight into the document beforehand, which leaves the activation to bring the menu
// into line.
TEST(ImageWindow, ActivationSetsTheMenuChecksFromTheDocument)
{
    struct Case {
        const char* name;
        uint32_t flags;
        // Ids that must be checked. The loop below expects the other ids of the menu to be
        // unchecked, so a stray check fails the case too.
        std::vector<UINT> on;
        bool item194_grey;
    };
    const Case cases[] = {
        {"image view, nothing else", 0, {115}, true},
        {"mask view", DOC_MASK_VIEW, {116}, true},
        {"mask on, grid, snap", DOC_MASK_ON | DOC_GRID | DOC_SNAP, {114, 115, 190, 191}, true},
        {"layer options", DOC_MASK_OVER_IMAGE | DOC_ALL_LAYERS | DOC_TRANSPARENCY | DOC_MASK_MERGE,
         {115, 149, 150, 151, 164}, true},
        {"current layer only", DOC_CURRENT_ONLY, {115, 193}, false},
        {"current layer with the one below", DOC_CURRENT_ONLY | DOC_WITH_BELOW, {115, 193, 194}, false},
        {"the one below without current only is unmarked", DOC_WITH_BELOW, {115}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r(3);
        SetMenu(r.frame, view_menu());
        HWND first = r.open();
        HWND second = r.open();
        Rig::doc(first)->flags = c.flags;
        SendMessageA(r.client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(first), 0);
        for (UINT id : {114u, 115u, 116u, 149u, 150u, 151u, 164u, 190u, 191u, 193u, 194u}) {
            const bool on = std::find(c.on.begin(), c.on.end(), id) != c.on.end();
            EXPECT_EQ(checked(id), on) << id;
        }
        EXPECT_EQ(greyed(194), c.item194_grey);
        // The document notices go to the open tool windows with the document.
        auto notices = seen(UM_DOCUMENT_CHANGED, tool_window);
        // back() on an empty vector is undefined, so the test stops here if nothing arrived.
        // Opening the windows can log notices as well, hence the last one is compared.
        ASSERT_FALSE(notices.empty());
        EXPECT_EQ(notices.back().lparam, reinterpret_cast<LPARAM>(Rig::doc(first)));
        (void)second;
    }
}

// A line request moves the canvas by one image pixel, but at least one screen pixel: 800 % gives
// 800 / 100 = 8, while 25 % gives 1 instead of 0. The canvas moves against the request, so going
// right or down makes its position smaller.
TEST(ImageWindow, ScrollRequestsMoveTheCanvas)
{
    struct Case {
        const char* name;
        int zoom;
        UINT message;
        WORD request;
        int thumb;
        // For the page cases these hold just a direction; the real target depends on the client
        // size and replaces ex or ey below.
        int dx, dy;   // expected move of the canvas (before clamping)
    };
    // An image much larger than the window at every zoom of the table.
    const Case cases[] = {
        {"line left at 25 %", 25, WM_HSCROLL, SB_LINELEFT, 0, 1, 0},
        {"line right at 800 %", 800, WM_HSCROLL, SB_LINERIGHT, 0, -8, 0},
        {"line down at 100 %", 100, WM_VSCROLL, SB_LINEDOWN, 0, 0, -1},
        {"page right: half the client", 100, WM_HSCROLL, SB_PAGERIGHT, 0, -1, 0},
        {"page up: half the client", 100, WM_VSCROLL, SB_PAGEUP, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r(3);
        HWND image = r.open(2500, 2500, 1, c.zoom);
        ImageDocument* d = Rig::doc(image);
        MoveWindow(image, 0, 0, 400, 300, TRUE);
        const int cw = d->client_rect.right, ch = d->client_rect.bottom;
        // Start somewhere in the middle of the image.
        RECT middle{-2000, -2000, cw, ch};
        LayoutView(d, &middle, 1);
        // The start is read back after the layout, not taken as -2000: at 25 % the canvas is just
        // 2500 * 25 / 100 = 625 pixels wide and would lie outside the window there.
        const int x0 = d->canvas_x, y0 = d->canvas_y;
        SendMessageA(image, c.message, MAKEWPARAM(c.request, c.thumb), 0);
        int ex = x0 + c.dx, ey = y0 + c.dy;
        if (c.request == SB_PAGERIGHT) ex = x0 - cw / 2;
        if (c.request == SB_PAGEUP) ey = y0 + ch / 2;
        EXPECT_EQ(d->canvas_x, ex);
        EXPECT_EQ(d->canvas_y, ey);
        // The thumb stands at the image column in the middle of the window.
        if (c.message == WM_HSCROLL) {
            // This is (cw / 2 - canvas_x) * 100 / zoom, rearranged so that an odd width is not
            // rounded early. With cw 380, canvas_x -1000 and zoom 100 it gives 2380 * 50 / 100 =
            // 1190.
            EXPECT_EQ(GetScrollPos(image, SB_HORZ), (cw - 2 * d->canvas_x) * 50 / c.zoom);
        }
    }
}

// The thumb formula solved for the canvas position. With cw 380, thumb 1000 gives (19000 - 400000)
// / 100 = -3810, so the window's middle at 190 lies over canvas pixel 4000, which is column 1000
// at 400 %. The canvas is 10000 pixels on a side, so both targets are far from its edges and
// clamping does not interfere.
TEST(ImageWindow, ThumbTrackingPlacesTheThumbsColumnInTheMiddle)
{
    Rig r(3);
    HWND image = r.open(2500, 2500, 1, 400);
    ImageDocument* d = Rig::doc(image);
    MoveWindow(image, 0, 0, 400, 300, TRUE);
    const int cw = d->client_rect.right, ch = d->client_rect.bottom;
    SendMessageA(image, WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 1000), 0);
    EXPECT_EQ(d->canvas_x, (cw * 50 - 1000 * 400) / 100);
    SendMessageA(image, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 2000), 0);
    EXPECT_EQ(d->canvas_y, (ch * 50 - 2000 * 400) / 100);
    EXPECT_EQ(GetScrollPos(image, SB_VERT), 2000);
}

TEST(ImageWindow, ScrollBarsFollowTheCanvas)
{
    Rig r(3);
    HWND image = r.open(1000, 800, 1, 200);
    ImageDocument* d = Rig::doc(image);
    MoveWindow(image, 0, 0, 400, 300, TRUE);
    const int cw = d->client_rect.right;
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(image, SB_HORZ, &si));
    EXPECT_EQ(si.nMin, 0);
    // The range is the 1000 image columns plus one page, because a scroll bar stops its thumb at
    // nMax - nPage + 1. With cw 380 the page is 190 columns and nMax 1190, so the thumb reaches
    // 1001 and the last column can come to the middle.
    EXPECT_EQ(si.nMax, cw * 100 / 200 + 1000);
    EXPECT_EQ(static_cast<int>(si.nPage), cw * 100 / 200);
    EXPECT_EQ(si.nPos, (cw - 2 * d->canvas_x) * 50 / 200);
}

TEST(ImageWindow, AMarginPressReachesTheCanvasAtANegativePoint)
{
    Rig r(3);
    HWND image = r.open(8, 6, 1, 100);
    ImageDocument* d = Rig::doc(image);
    MoveWindow(image, 0, 0, 300, 200, TRUE);   // a small image in a large window: a margin
    // The press below lands 5 pixels left of the canvas; this margin keeps that point inside the
    // image window.
    ASSERT_GT(d->canvas_x, 10);
    rig::log().clear();
    // Sent to the image window in its own client coordinates, but expected in the log of the
    // canvas, less the canvas position. At 100 % a screen pixel is an image pixel, so -5 stays -5.
    SendMessageA(image, WM_LBUTTONDOWN, MK_LBUTTON, at(d->canvas_x - 5, d->canvas_y + 2));
    auto press = seen(WM_LBUTTONDOWN, Rig::canvas(image));
    ASSERT_EQ(press.size(), 1u);
    EXPECT_EQ(press[0].point_x, -5);
    EXPECT_EQ(press[0].point_y, 2);
    SendMessageA(Rig::canvas(image), WM_LBUTTONUP, 0, at(-5, 2));
}

TEST(ImageWindow, CloseRequestBecomesTheCloseCommand)
{
    Rig r(3);
    HWND image = r.open();
    int seen_command = 0;
    // The lambda has no captures, so it reaches the local result through a static pointer.
    static int* out = nullptr;
    out = &seen_command;
    image_window_commands = [](HWND, ImageDocument*, WPARAM wparam, LPARAM) {
        *out = static_cast<int>(LOWORD(wparam));
        return 1;
    };
    // Windows uses the low four bits of this parameter itself, so the request must be recognised
    // with them set: 0xF063 still means SC_CLOSE, 0xF060.
    SendMessageA(image, WM_SYSCOMMAND, SC_CLOSE | 3, 0);
    // The hook is global and writes to a local of this test, so it is taken out before the
    // function returns.
    image_window_commands = nullptr;
    EXPECT_EQ(seen_command, 105);
}

TEST(ImageWindow, ActivatingAnotherImagePastesTheFloatingSelectionIntoTheImageLeft)
{
    Rig r(2);
    // Set after the rig, which puts its own tool tables in place, and before a window sends the
    // tool its first message.
    tool_procs[2] = ToolSelect;
    HWND first = r.open(8, 6);
    ImageDocument* d = Rig::doc(first);
    doctest::set_rows(DocumentCurrentLayerReady(d)->image,
                      {"........", ".ab.....", ".cd.....", "........", "........", "........"});
    HWND view = Rig::canvas(first);
    // Lift (1, 1)-(2, 2) and drag it by (3, 2).
    SendMessageA(view, WM_LBUTTONDOWN, MK_LBUTTON, at(1, 1));
    SendMessageA(view, WM_MOUSEMOVE, MK_LBUTTON, at(2, 2));
    SendMessageA(view, WM_LBUTTONUP, 0, at(2, 2));
    ASSERT_NE(d->floating, nullptr);
    // This press falls inside the lifted pixels, so the drag moves them instead of selecting anew:
    // from (1, 1) to (4, 3) the pixel a goes from column 1, row 1 to column 4, row 3. The release
    // leaves them floating; the paste comes with the next window.
    SendMessageA(view, WM_LBUTTONDOWN, MK_LBUTTON, at(1, 1));
    SendMessageA(view, WM_MOUSEMOVE, MK_LBUTTON, at(4, 3));
    SendMessageA(view, WM_LBUTTONUP, 0, at(4, 3));
    ASSERT_NE(d->floating, nullptr);

    HWND second = r.open(8, 6);
    ASSERT_TRUE(second);
    EXPECT_EQ(d->floating, nullptr);
    // The old place keeps its pixels, so the lift was a copy and the paste adds a second one.
    EXPECT_EQ(doctest::rows_of(DocumentCurrentLayerReady(d)->image),
              (std::vector<std::string>{"........", ".ab.....", ".cd.....", "....ab..", "....cd..", "........"}));
    EXPECT_EQ(Rig::doc(second)->floating, nullptr);
}

TEST(ImageWindow, TitleAndFit)
{
    Rig r(3);
    HWND image = r.open(120, 90, 1, 200);
    ImageDocument* d = Rig::doc(image);
    std::snprintf(d->file_name, sizeof d->file_name, "%s", "dessin.png");
    UpdateImageTitle(image);
    char title[64];
    GetWindowTextA(image, title, sizeof title);
    EXPECT_STREQ(title, "dessin.png (120 x 90)");
    FitImageWindow(image);
    RECT client;
    GetClientRect(image, &client);
    EXPECT_EQ(client.right, 240);
    EXPECT_EQ(client.bottom, 180);
}

// A new window, and the fit command, show the whole image: also with space
// around the image, whose scroll bars stay shown and take client room.
TEST(ImageWindow, FitHoldsTheWholeImageWithOrWithoutSpaceAround)
{
    struct Case {
        int use_space, width, height, zoom;
    };
    const Case cases[] = {{0, 40, 40, 100}, {1, 40, 40, 100}, {1, 120, 90, 200}, {0, 120, 90, 200}};
    const int saved = GetCoreSettings().use_space;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "space " << c.use_space << ", " << c.width << " x " << c.height << " at "
                                        << c.zoom);
        // Set before the window is opened, so that its first layout already uses the value.
        GetCoreSettings().use_space = c.use_space;
        Rig r(3);
        HWND image = r.open(c.width, c.height, 1, c.zoom);
        ASSERT_TRUE(image);
        // The first pass checks the window as it was opened, the second the same window after the
        // fit command.
        for (int fitted = 0; fitted < 2; ++fitted) {
            if (fitted) FitImageWindow(image);
            RECT client;
            GetClientRect(image, &client);
            EXPECT_EQ(client.right, c.width * c.zoom / 100) << "fitted " << fitted;
            EXPECT_EQ(client.bottom, c.height * c.zoom / 100) << "fitted " << fitted;
            // Shown from the client's corner: a layout in the larger window
            // made first must not leave the canvas in its middle.
            RECT canvas;
            GetWindowRect(Rig::canvas(image), &canvas);
            // A RECT is two POINTs in a row, so a count of 2 converts both corners from the screen
            // to the client of the image window.
            MapWindowPoints(nullptr, image, reinterpret_cast<POINT*>(&canvas), 2);
            EXPECT_EQ(canvas.left, 0) << "fitted " << fitted;
            EXPECT_EQ(canvas.top, 0) << "fitted " << fitted;
        }
    }
    GetCoreSettings().use_space = saved;
}

}  // namespace

namespace {

// The zoom moves one step along the table of levels, and the canvas is shifted so that the pressed
// image pixel stays put. At either end of the table the zoom stays as it is.
TEST(ToolZoom, KeepsTheClickedPixelUnderThePointer)
{
    struct Case {
        const char* name;
        int zoom;
        UINT message;
        int x, y;      // the press, in canvas pixels
        int expected;  // zoom afterwards
    };
    const Case cases[] = {
        {"in from 100 %", 100, WM_LBUTTONDOWN, 50, 40, 200},
        {"out from 400 %", 400, WM_RBUTTONDOWN, 404, 208, 300},
        {"in from 33 %", 33, WM_LBUTTONDOWN, 30, 20, 50},
        {"nothing past 4000 %", 4000, WM_LBUTTONDOWN, 400, 400, 4000},
        {"nothing below 25 %", 25, WM_RBUTTONDOWN, 10, 10, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r(0);
        tool_procs[0] = ToolZoom;
        HMENU bar = CreateMenu();
        HMENU popup = CreatePopupMenu();
        for (int i = 0; i < kZoomLevelTotal; ++i) AppendMenuA(popup, MF_STRING, 1413 + i, "zoom");
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), "Zoom");
        SetMenu(r.frame, bar);
        HWND image = r.open(200, 150, 1, c.zoom);
        MoveWindow(image, 0, 0, 300, 200, TRUE);
        ImageDocument* d = Rig::doc(image);
        // Read before the press, which moves the canvas.
        const int32_t left = d->canvas_x, top = d->canvas_y;
        const int32_t px = c.x * 100 / c.zoom, py = c.y * 100 / c.zoom;
        SendMessageA(Rig::canvas(image), c.message, c.message == WM_LBUTTONDOWN ? MK_LBUTTON : MK_RBUTTON,
                     at(c.x, c.y));
        EXPECT_EQ(d->zoom, c.expected);
        if (c.expected != c.zoom) {
            // The pointer stands where it stood in the window.
            EXPECT_EQ((left + c.x - d->canvas_x) * 100 / d->zoom, px);
            EXPECT_EQ((top + c.y - d->canvas_y) * 100 / d->zoom, py);
            const int index = ZoomLevelIndex(c.expected);
            EXPECT_TRUE(GetMenuState(bar, 1413 + index, MF_BYCOMMAND) & MF_CHECKED);
            EXPECT_FALSE(GetMenuState(bar, 1413 + ZoomLevelIndex(c.zoom), MF_BYCOMMAND) & MF_CHECKED);
            RECT placed;
            GetWindowRect(Rig::canvas(image), &placed);
            EXPECT_EQ(placed.right - placed.left, 200 * c.expected / 100);
        }
        SendMessageA(Rig::canvas(image), WM_LBUTTONUP, 0, at(c.x, c.y));
    }
}

// The tool is called directly, without the canvas procedure, so the test fills in the document's
// point itself along with the message parameter.
TEST(ToolZoom, AClickOutsideTheImageDoesNothingButTheEdgeCounts)
{
    Rig r(0);
    tool_procs[0] = ToolZoom;
    HWND image = r.open(20, 10, 1, 100);
    ImageDocument* d = Rig::doc(image);
    d->point_x = 21;
    d->point_y = 3;
    ToolZoom(Rig::canvas(image), WM_LBUTTONDOWN, MK_LBUTTON, at(21, 3), d);
    EXPECT_EQ(d->zoom, 100);
    d->point_x = 20;   // x = width is still taken
    ToolZoom(Rig::canvas(image), WM_LBUTTONDOWN, MK_LBUTTON, at(20, 3), d);
    EXPECT_EQ(d->zoom, 200);
}

}  // namespace

namespace {

TEST(ImageWindow, ZoomCommandsLayTheViewOutAtTheNewZoom)
{
    Rig r(3);
    HWND image = r.open(100, 80, 1, 100);
    MoveWindow(image, 0, 0, 300, 200, TRUE);
    ImageDocument* d = Rig::doc(image);
    SendMessageA(image, WM_COMMAND, 1413 + 8, 0);   // 400 %
    EXPECT_EQ(d->zoom, 400);
    EXPECT_EQ(d->canvas_width, 400);
    EXPECT_EQ(d->canvas_height, 320);
    RECT placed;
    GetWindowRect(Rig::canvas(image), &placed);
    EXPECT_EQ(placed.right - placed.left, 400);
    // A click then lands on the image pixel at the new zoom.
    SendMessageA(Rig::canvas(image), WM_LBUTTONDOWN, MK_LBUTTON, at(41, 83));
    auto press = seen(WM_LBUTTONDOWN, Rig::canvas(image));
    ASSERT_EQ(press.size(), 1u);
    // Divided by the new zoom and rounded down: 41 * 100 / 400 = 10 and 83 * 100 / 400 = 20.
    EXPECT_EQ(press[0].point_x, 10);
    EXPECT_EQ(press[0].point_y, 20);
    SendMessageA(Rig::canvas(image), WM_LBUTTONUP, 0, at(41, 83));
}

}  // namespace
