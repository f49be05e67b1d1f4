// The canvas offscreen: what a tool sees of presses, moves and releases, the
// key table, the R and Space pans, the wheel and the Shift constraint.
#include <cstdio>

#include "canvas_fixture.h"
#include "core/render/renderer.h"
#include "window_rig.h"

using canvastest::Keys;
using rig::at;
using rig::Rig;
using rig::seen;

namespace {

// Follows one stroke step by step: the press, move and release each go through the window
// procedure, and the log shows the state the tool saw during the call. The checks on d made
// afterwards show what the canvas changed once the tool had returned.
TEST(Canvas, PressMoveReleaseAsTheToolSeesThem)
{
    Rig r(3);
    HWND image = r.open();
    ASSERT_TRUE(image);
    HWND view = Rig::canvas(image);
    ImageDocument* d = Rig::doc(image);
    LayerRecord* layer = DocumentCurrentLayerReady(d);
    doctest::fill(layer->image, 4);   // the backup still holds the old pixels
    // The layer now differs from its backup and the flag is down, so a flag seen by the tool and a
    // backup equal to the image can only come from the press itself.
    d->flags &= ~DOC_MODIFIED;

    // Hands the recording tool two requests to raise on its next call. They live in the top byte
    // of the flags, which the canvas must empty after acting on them, or the same repaint would be
    // served again on the next message.
    rig::next_requests() = REQ_REPAINT | REQ_NOTIFY_ZOOM;
    // The recording tool answers 7, and the canvas returns the tool's result as the result of the
    // message.
    EXPECT_EQ(SendMessageA(view, WM_LBUTTONDOWN, MK_LBUTTON, at(2, 3)), 7);
    auto press = seen(WM_LBUTTONDOWN, view);
    ASSERT_EQ(press.size(), 1u);
    // The capture has to be taken before the tool is called, so that a drag leaving the window
    // still reaches it.
    EXPECT_TRUE(press[0].captured);
    EXPECT_TRUE(press[0].flags & DOC_MODIFIED);
    EXPECT_EQ(press[0].point_x, 2);
    EXPECT_EQ(press[0].point_y, 3);
    EXPECT_EQ(doctest::rows_of(layer->backup), doctest::rows_of(layer->image));   // the undo copy
    EXPECT_EQ(d->prev_x, 2);
    EXPECT_EQ(d->flags & 0xFF000000u, 0u);   // served and cleared
    EXPECT_EQ(seen(UM_PIXELS_CHANGED, zoom_window).size(), 1u);

    // The log only grows, so it is emptied before each step to let the counts below speak of one
    // message.
    rig::log().clear();
    EXPECT_EQ(SendMessageA(view, WM_MOUSEMOVE, MK_LBUTTON, at(5, 4)), 7);
    auto move = seen(WM_MOUSEMOVE, view);
    ASSERT_EQ(move.size(), 1u);
    EXPECT_EQ(move[0].point_x, 5);
    // During the call prev is still the press point (2) while point is already 5, which gives the
    // tool both ends of the segment to draw.
    EXPECT_EQ(move[0].prev_x, 2);   // prev moves after the call
    EXPECT_EQ(d->prev_x, 5);
    auto status = seen(SB_SETTEXT, status_bar);
    ASSERT_EQ(status.size(), 1u);
    // The wparam of SB_SETTEXT is the zero-based part index, so the coordinates go to the second
    // part of the status bar, each padded to five places.
    EXPECT_EQ(status[0].wparam, 1u);
    EXPECT_EQ(status[0].text, "(    5 ,    4 )");

    rig::log().clear();
    EXPECT_EQ(SendMessageA(view, WM_LBUTTONUP, 0, at(6, 5)), 7);
    auto release = seen(WM_LBUTTONUP, view);
    ASSERT_EQ(release.size(), 1u);
    // On a release the order is the reverse of a press: the capture is dropped first and the tool
    // is called after it.
    EXPECT_FALSE(release[0].captured);
    EXPECT_EQ(release[0].point_x, 6);
    EXPECT_EQ(GetCapture(), nullptr);
    // The right edge is exclusive, so equal edges make an empty rectangle: the dirty area starts
    // afresh at the release point.
    EXPECT_EQ(d->dirty.left, 6);
    EXPECT_EQ(d->dirty.right, 6);
    EXPECT_EQ(seen(UM_LAYERS_CHANGED, layer_window).size(), 1u);

    // A move with the left button but without the capture reaches no tool.
    rig::log().clear();
    SendMessageA(view, WM_MOUSEMOVE, MK_LBUTTON, at(1, 1));
    EXPECT_TRUE(seen(WM_MOUSEMOVE, view).empty());
}

TEST(Canvas, ZoomAndHandTakeNoUndoCopy)
{
    // Tool 2 is the counter-example: it is the first index for which the press must mark the
    // document modified and copy the layer, so an off-by-one in the canvas's test of the tool
    // index shows up here.
    for (int tool : {0, 1, 2}) {
        SCOPED_TRACE(tool);
        Rig r(tool);
        HWND image = r.open();
        ImageDocument* d = Rig::doc(image);
        LayerRecord* layer = DocumentCurrentLayerReady(d);
        doctest::fill(layer->image, 4);
        d->flags &= ~DOC_MODIFIED;
        SendMessageA(Rig::canvas(image), WM_LBUTTONDOWN, MK_LBUTTON, at(1, 1));
        const bool copies = tool > 1;
        EXPECT_EQ((d->flags & DOC_MODIFIED) != 0, copies);
        EXPECT_EQ(doctest::rows_of(layer->backup) == doctest::rows_of(layer->image), copies);
        SendMessageA(Rig::canvas(image), WM_LBUTTONUP, 0, at(1, 1));
    }
}

TEST(Canvas, StrokeToolsGetTheAnchorAndTheStampedBox)
{
    // TOOL_HOST_SHAPES leaves the stroke geometry to the canvas: it records the anchor at the
    // press and passes the stamped area to the tool in the selection fields.
    Rig r(4, TOOL_HOST_SHAPES);
    HWND image = r.open(64, 48);
    HWND view = Rig::canvas(image);
    ImageDocument* d = Rig::doc(image);
    SendMessageA(view, WM_LBUTTONDOWN, MK_LBUTTON, at(20, 10));
    EXPECT_EQ(d->anchor_x, 20);
    EXPECT_EQ(d->anchor_y, 10);
    rig::log().clear();
    SendMessageA(view, WM_MOUSEMOVE, MK_LBUTTON, at(30, 12));
    auto move = seen(WM_MOUSEMOVE, view);
    ASSERT_EQ(move.size(), 1u);
    // The selection fields carry the stamp box during the call, so the flag must be down or the
    // tool would take the box for a real selection.
    EXPECT_FALSE(move[0].flags & DOC_SELECTION);
    // The free-hand stamp box: prev - 15 to point - 15, grown by the 32-pixel pen.
    EXPECT_EQ(d->selection.left, 5);
    EXPECT_EQ(d->selection.top, -5);
    // The right and bottom fields hold a width and a height here, not edges: from x 20 to 30 is
    // 10, plus 32 for the pen and 1 because both ends count, gives 43. The height is 2 + 33 = 35.
    EXPECT_EQ(d->selection.right, 10 + 33);
    EXPECT_EQ(d->selection.bottom, 2 + 33);
    SendMessageA(view, WM_LBUTTONUP, 0, at(30, 12));
}

TEST(Canvas, ShiftConstraint)
{
    struct Case {
        const char* name;
        int mode, x, y, ex, ey;
    };
    // All cases are measured from the anchor (10, 10). A line drops its smaller distance: (12, 19)
    // is 2 across and 9 down, so x returns to 10. A box takes the larger distance for both sides
    // and keeps each direction: (17, 8) is 7 right and 2 up, so y becomes 10 - 7 = 3.
    const Case cases[] = {
        {"line, mostly vertical", DRAW_LINE, 12, 19, 10, 19},
        {"line, mostly horizontal", DRAW_LINE, 16, 8, 16, 10},
        {"line, a tie counts as horizontal", DRAW_LINE, 14, 14, 14, 10},
        {"box, down right", DRAW_RECT, 13, 16, 16, 16},
        {"box, up left", DRAW_RECT, 8, 4, 4, 4},
        {"box, taller, leftwards", DRAW_ELLIPSE, 8, 17, 3, 17},
        {"box, wider, upwards", DRAW_RECT_FILL, 17, 8, 17, 3},
        {"box, a tie", DRAW_RECT, 6, 14, 6, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t x = c.x, y = c.y;
        ConstrainToAnchor(c.mode, 10, 10, &x, &y);
        EXPECT_EQ(x, c.ex);
        EXPECT_EQ(y, c.ey);
    }
}

TEST(Canvas, ShiftDragIsConstrainedExceptInFreeHand)
{
    for (int mode : {DRAW_FREE, DRAW_LINE}) {
        SCOPED_TRACE(mode);
        Rig r(3);
        draw_mode = mode;
        HWND image = r.open(32, 32);
        HWND view = Rig::canvas(image);
        SendMessageA(view, WM_LBUTTONDOWN, MK_LBUTTON, at(10, 10));
        // The constraint measures from the anchor, so the test fixes it at the press point instead
        // of relying on what the press does for this tool.
        Rig::doc(image)->anchor_x = 10;
        Rig::doc(image)->anchor_y = 10;
        rig::log().clear();
        SendMessageA(view, WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, at(12, 19));
        auto move = seen(WM_MOUSEMOVE, view);
        ASSERT_EQ(move.size(), 1u);
        // From (10, 10) to (12, 19) the vertical distance wins, so a line has its x pulled back to
        // 10, while free hand keeps 12. The release must be constrained too, or the stroke would
        // end away from its preview.
        EXPECT_EQ(move[0].point_x, mode == DRAW_LINE ? 10 : 12);
        SendMessageA(view, WM_LBUTTONUP, MK_SHIFT, at(12, 19));
        EXPECT_EQ(Rig::doc(image)->point_x, mode == DRAW_LINE ? 10 : 12);
    }
}

TEST(Canvas, AClickFarRightAtTheLargestZoomHitsItsPixel)
{
    Rig r(3);
    HWND image = r.open(1200, 4, 1, 4000);
    ASSERT_TRUE(image);
    HWND view = Rig::canvas(image);
    // At 4000 % one image pixel covers 40 view pixels, so 40000 / 40 = 1000 and 85 / 40 = 2 with
    // the rest dropped. 40000 is beyond a signed 16-bit coordinate, where it would read back as
    // -25536 and miss the image.
    SendMessageA(view, WM_LBUTTONDOWN, MK_LBUTTON, at(40000, 85));
    auto press = seen(WM_LBUTTONDOWN, view);
    ASSERT_EQ(press.size(), 1u);
    EXPECT_EQ(press[0].point_x, 1000);
    EXPECT_EQ(press[0].point_y, 2);
    SendMessageA(view, WM_LBUTTONUP, 0, at(40000, 85));
}

struct KeyCase {
    const char* name;
    WPARAM key;
    int held;        // key held during the press, 0 for none
    int tool;
    int primary, secondary;   // expected afterwards (from 255 and 17)
    // When true, the case also expects that no colour change is announced: a key is either used by
    // the canvas or passed on.
    bool to_tool;
};

TEST(Canvas, KeyTable)
{
    // Colours form rows of 16 and steps wrap at 256. From 255, one more gives 0 and 16 more gives
    // 15. The row of 255 starts at 240, so column 2 is 242 and column 9 is 249; the row of 17
    // starts at 16, so column 15 is 31.
    const KeyCase cases[] = {
        {"F: primary + 1 wraps", 'F', 0, 3, 0, 17, false},
        {"R: primary + 1", 'R', 0, 3, 0, 17, false},
        {"numpad 6 with Ctrl: secondary + 1", VK_NUMPAD6, VK_CONTROL, 3, 255, 18, false},
        {"S with numpad 0 held: secondary - 1", 'S', VK_NUMPAD0, 3, 255, 16, false},
        {"A: primary + 16", 'A', 0, 3, 15, 17, false},
        {"Q with Ctrl: secondary - 16", 'Q', VK_CONTROL, 3, 255, 1, false},
        {"3: column 2 of the primary's row", '3', 0, 3, 242, 17, false},
        {"P with Ctrl: column 15 of the secondary's row", 'P', VK_CONTROL, 3, 255, 31, false},
        {"0: column 9", '0', 0, 3, 249, 17, false},
        {"Tab exchanges", VK_TAB, 0, 3, 17, 255, false},
        {"numpad 1: primary := transparent", VK_NUMPAD1, 0, 3, 9, 17, false},
        {"numpad 9: secondary := background", VK_NUMPAD9, 0, 3, 255, 5, false},
        {"with the text tool F goes to the tool", 'F', 0, 8, 255, 17, true},
        {"with the text tool Tab goes to the tool", VK_TAB, 0, 8, 255, 17, true},
        {"other keys go to the tool", 'K', 0, 3, 255, 17, true},
        {"numpad + without Ctrl goes to the tool", VK_ADD, 0, 3, 255, 17, true},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r(c.tool);
        HWND image = r.open();
        HWND view = Rig::canvas(image);
        ImageDocument* d = Rig::doc(image);
        LayerRecord* layer = DocumentCurrentLayerReady(d);
        // Transparent, background, primary and secondary all get different values, so a result
        // shows which of them the key copied.
        layer->transparent = 9;
        layer->background = 5;
        DocumentSetPrimary(d, 255);
        DocumentSetSecondary(d, 17);
        Keys keys;
        // The message sent below names only the pressed key, so a held key has to be present in
        // the key state. Holding it also takes its own key message off the queue undispatched, so
        // the canvas does not act on it.
        if (c.held) keys.hold(c.held);
        rig::log().clear();
        SendMessageA(view, WM_KEYDOWN, c.key, 0);
        EXPECT_EQ(d->primary, c.primary);
        EXPECT_EQ(d->secondary, c.secondary);
        EXPECT_EQ(seen(WM_KEYDOWN, view).size(), c.to_tool ? 1u : 0u);
        // A colour change is announced to the tool window (no palette window here).
        EXPECT_EQ(seen(UM_COLOURS_CHANGED, tool_window).size(), c.to_tool ? 0u : 1u);
    }
}

// A pen that records its messages and leaves every key to the canvas.
int leaving_pen(HWND view, UINT message, WPARAM wparam, LPARAM lparam, void* context)
{
    rig::recording_tool(view, message, wparam, lparam, context);
    // Dropping the recorder's 7 and returning 0 tells the canvas that the key was not used, so its
    // own key table applies.
    return 0;
}

struct PenKeyCase {
    const char* name;
    bool pen_takes;   // the pen returns non-zero for the key
    int32_t primary;
};

TEST(Canvas, APenSeesEachKeyFirstAndOnce)
{
    const PenKeyCase cases[] = {
        {"a pen that takes F: the canvas leaves the colours", true, 3},
        {"a pen that leaves F: the canvas steps the colour", false, 4},
    };
    for (const PenKeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Built-in tools use the indexes below kBuiltinToolCount, so this is the first slot after
        // them, where a pen sits.
        Rig r(kBuiltinToolCount);
        if (!c.pen_takes) tool_procs[kBuiltinToolCount] = leaving_pen;
        HWND image = r.open();
        HWND view = Rig::canvas(image);
        ImageDocument* d = Rig::doc(image);
        DocumentSetPrimary(d, 3);
        rig::log().clear();
        EXPECT_EQ(SendMessageA(view, WM_KEYDOWN, 'F', 0), c.pen_takes ? 7 : 0);
        // One call in both cases: after a pen returns 0 the canvas handles the key itself and must
        // not offer it to the pen a second time.
        EXPECT_EQ(seen(WM_KEYDOWN, view).size(), 1u);
        EXPECT_EQ(d->primary, c.primary);
    }
}

TEST(Canvas, PatternAndPenSizeKeys)
{
    Rig r(3);
    HWND image = r.open();
    HWND view = Rig::canvas(image);
    ImageDocument* d = Rig::doc(image);
    DocumentSetPattern(d, 15);
    SendMessageA(view, WM_KEYDOWN, VK_PRIOR, 0);
    SendMessageA(view, WM_KEYDOWN, 'H', 0);   // stops at 16
    EXPECT_EQ(d->pattern, 16);
    SendMessageA(view, WM_KEYDOWN, 'G', 0);
    EXPECT_EQ(d->pattern, 15);

    // With the palette window open the level goes through its trackbar.
    palette_window = r.stand_in("palette");
    rig::log().clear();
    SendMessageA(view, WM_KEYDOWN, 'X', 0);
    EXPECT_EQ(d->pattern, 15);
    auto scroll = seen(WM_HSCROLL, palette_window);
    ASSERT_EQ(scroll.size(), 1u);
    EXPECT_EQ(scroll[0].wparam, static_cast<WPARAM>(SB_LINERIGHT));

    Keys keys;
    // With Ctrl the same keys step the pen size instead of the pattern level. The index is written
    // directly at each end of its range, 15 and 0, to check that it neither wraps nor leaves the
    // range.
    keys.hold(VK_CONTROL);
    d->brush_index = 15;
    SendMessageA(view, WM_KEYDOWN, VK_PRIOR, 0);   // the largest pen stays
    EXPECT_EQ(d->brush_index, 15);
    d->brush_index = 0;
    SendMessageA(view, WM_KEYDOWN, 'Z', 0);   // the smallest too
    EXPECT_EQ(d->brush_index, 0);
}

// A main toolbar dialog stand-in with the zoom list (combo box 102).
HWND zoom_list_dialog(Rig& r, int selected)
{
    HWND dialog = r.stand_in("toolbar");
    // For a child window the menu argument is the control id, which is how the dialog item calls
    // find the list as 102.
    HWND combo = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 80, 200, dialog,
                                 reinterpret_cast<HMENU>(102), nullptr, nullptr);
    // Entries are added in the order of zoom_levels, so a list index is also an index into that
    // table.
    for (int z : zoom_levels) {
        char text[16];
        std::snprintf(text, sizeof text, "%d%%", z);
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    // CB_SETCURSEL sends no CBN_SELCHANGE to the parent. The canvas therefore has to send that
    // command itself after moving the selection, and the test below looks for it.
    SendMessageA(combo, CB_SETCURSEL, selected, 0);
    return dialog;
}

TEST(Canvas, ZoomKeysMoveTheZoomListAndStopAtItsEnds)
{
    struct Case {
        const char* name;
        WPARAM key;
        int from, to;
        bool command;
    };
    const Case cases[] = {
        {"numpad + zooms in", VK_ADD, 8, 9, true},
        {"= zooms in", 0x3D, 8, 9, true},
        {"numpad - zooms out", VK_SUBTRACT, 8, 7, true},
        {"Insert zooms out", VK_INSERT, 8, 7, true},
        {"nothing past 4000 %", VK_ADD, 20, 20, false},
        {"nothing below 25 %", VK_SUBTRACT, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r(3);
        HWND image = r.open();
        main_toolbar_dialog = zoom_list_dialog(r, c.from);
        Keys keys;
        // Ctrl is needed for every row, since numpad + alone belongs to the tool.
        keys.hold(VK_CONTROL);
        rig::log().clear();
        SendMessageA(Rig::canvas(image), WM_KEYDOWN, c.key, 0);
        EXPECT_EQ(SendDlgItemMessageA(main_toolbar_dialog, 102, CB_GETCURSEL, 0, 0), c.to);
        auto commands = seen(WM_COMMAND, main_toolbar_dialog);
        // At either end of the list the command must be absent as well, or the dialog would apply
        // the same zoom again for nothing.
        ASSERT_EQ(commands.size(), c.command ? 1u : 0u);
        if (c.command) {
            EXPECT_EQ(commands[0].wparam, MAKEWPARAM(102, CBN_SELCHANGE));
        }
    }
}

TEST(Canvas, RPanLeavesTheToolOnceAndEntersItAgainAtTheEnd)
{
    Rig r(3);
    HWND image = r.open(400, 300);
    HWND view = Rig::canvas(image);
    ImageDocument* d = Rig::doc(image);
    LayerRecord* layer = DocumentCurrentLayerReady(d);
    doctest::fill(layer->image, 4);
    d->flags &= ~DOC_MODIFIED;
    Keys keys;
    // R is also a colour key, but its key message is removed from the queue here, so only the held
    // state reaches the canvas and turns the press into a pan.
    keys.hold('R');
    rig::log().clear();
    SendMessageA(view, WM_LBUTTONDOWN, MK_LBUTTON, at(50, 50));
    SendMessageA(view, WM_MOUSEMOVE, MK_LBUTTON, at(60, 50));
    SendMessageA(view, WM_MOUSEMOVE, MK_LBUTTON, at(70, 55));
    // No undo copy and no modification: the tool never gets the press.
    EXPECT_FALSE(d->flags & DOC_MODIFIED);
    EXPECT_NE(doctest::rows_of(layer->backup), doctest::rows_of(layer->image));
    EXPECT_TRUE(seen(WM_LBUTTONDOWN, view).empty());
    EXPECT_TRUE(seen(WM_MOUSEMOVE, view).empty());
    // Two moves follow the press, yet the tool is told to leave only once. It must not be entered
    // again before the release, while the pan still runs.
    EXPECT_EQ(seen(UM_TOOL_LEAVE, view).size(), 1u);
    EXPECT_TRUE(seen(UM_TOOL_ENTER, view).empty());
    SendMessageA(view, WM_LBUTTONUP, 0, at(70, 55));
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_TRUE(seen(WM_LBUTTONUP, view).empty());
    auto enter = seen(UM_TOOL_ENTER, view);
    ASSERT_EQ(enter.size(), 1u);
    // The enter notice carries the index of the current tool, which is 3 in this rig.
    EXPECT_EQ(enter[0].wparam, 3u);
    EXPECT_EQ(enter[0].lparam, 0);
}

// Unlike the R pan, this one lets the press through to the tool and withholds only the moves and
// the release, so a tool must cope with a press that has no matching release.
TEST(Canvas, SpacePansWithTheHandAndStillPressesTheTool)
{
    Rig r(3);
    HWND image = r.open(400, 300);
    HWND view = Rig::canvas(image);
    Keys keys;
    keys.hold(VK_SPACE);
    rig::log().clear();
    SendMessageA(view, WM_LBUTTONDOWN, MK_LBUTTON, at(50, 50));
    EXPECT_EQ(seen(WM_LBUTTONDOWN, view).size(), 1u);
    SendMessageA(view, WM_MOUSEMOVE, MK_LBUTTON, at(60, 50));
    EXPECT_TRUE(seen(WM_MOUSEMOVE, view).empty());
    SendMessageA(view, WM_LBUTTONUP, 0, at(60, 50));
    EXPECT_TRUE(seen(WM_LBUTTONUP, view).empty());
    // The capture goes anyway, so the next click elsewhere is not taken here.
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST(Canvas, AReleaseAfterTheFocusWentElsewhereStillReleasesTheCapture)
{
    Rig r(3);
    HWND image = r.open();
    HWND view = Rig::canvas(image);
    SendMessageA(view, WM_LBUTTONDOWN, MK_LBUTTON, at(2, 2));
    ASSERT_EQ(GetCapture(), view);
    // Moving the focus does not release the mouse capture, so the canvas still gets the release
    // and has to give the capture up even though it skips the tool.
    SetFocus(tool_window);
    rig::log().clear();
    SendMessageA(view, WM_LBUTTONUP, 0, at(3, 2));
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_TRUE(seen(WM_LBUTTONUP, view).empty());   // the tool is not called without the focus
}

TEST(Canvas, HandDragMovesTheCanvasUnderThePointer)
{
    Rig r(1);
    // Puts the real hand tool in place of the recorder, because the result checked here is the
    // moved canvas and not a logged message.
    tool_procs[1] = ToolHand;
    HWND image = r.open(400, 300, 1, 200);
    HWND view = Rig::canvas(image);
    ImageDocument* d = Rig::doc(image);
    const int32_t x0 = d->canvas_x;
    SendMessageA(view, WM_LBUTTONDOWN, MK_LBUTTON, at(100, 100));   // image pixel (50, 50)
    SendMessageA(view, WM_MOUSEMOVE, MK_LBUTTON, at(80, 100));      // 10 image pixels left
    // canvas_x counts view pixels: the pointer went from 100 to 80, so the canvas moves by 20,
    // which is 10 image pixels at 200 %. The start position is read first because it depends on
    // the layout of the window.
    EXPECT_EQ(d->canvas_x, x0 - 20);
    SendMessageA(view, WM_LBUTTONUP, 0, at(80, 100));
}

TEST(Canvas, WheelWithCtrlCallsTheZoomTool)
{
    Rig r(3);
    wheel_message = RegisterWindowMessageA("MSWHEEL_ROLLMSG");
    HWND image = r.open(64, 48, 1, 200);
    HWND view = Rig::canvas(image);
    ImageDocument* d = Rig::doc(image);
    // The wheel message is sent with an lparam of 0, so the position has to come from the last
    // point: (10, 7) at 200 % becomes (20, 14) in the press the zoom tool gets. A positive delta
    // becomes a left press and a negative one a right press.
    d->point_x = 10;
    d->point_y = 7;
    SendMessageA(view, wheel_message, 120, 0);   // no Ctrl: nothing
    EXPECT_TRUE(rig::log().empty());
    Keys keys;
    keys.hold(VK_CONTROL);
    SendMessageA(view, wheel_message, 120, 0);
    SendMessageA(view, wheel_message, static_cast<WPARAM>(-120), 0);
    ASSERT_EQ(rig::log().size(), 2u);
    EXPECT_EQ(rig::log()[0].message, static_cast<UINT>(WM_LBUTTONDOWN));
    EXPECT_EQ(rig::log()[0].wparam, static_cast<WPARAM>(MK_LBUTTON));
    EXPECT_EQ(rig::log()[0].lparam, at(20, 14));
    EXPECT_EQ(rig::log()[1].message, static_cast<UINT>(WM_RBUTTONDOWN));
}

TEST(Canvas, ColourPicks)
{
    Rig r(3);
    HWND image = r.open();
    HWND view = Rig::canvas(image);
    ImageDocument* d = Rig::doc(image);
    // Row 2, column 3 is the pixel at (3, 2), the point used by the picks below.
    SurfaceRow(DocumentCurrentLayerReady(d)->image, 2)[3] = 42;
    DocumentSetPrimary(d, 1);
    DocumentSetSecondary(d, 2);
    SendMessageA(view, WM_RBUTTONDOWN, MK_RBUTTON, at(3, 2));
    EXPECT_EQ(d->primary, 42);
    SendMessageA(view, WM_RBUTTONDOWN, MK_RBUTTON | MK_SHIFT, at(3, 2));
    EXPECT_EQ(d->secondary, 42);
    // Outside the image nothing is picked.
    SendMessageA(view, WM_RBUTTONDOWN, MK_RBUTTON, at(30, 2));
    SendMessageA(view, WM_RBUTTONDOWN, MK_RBUTTON, at(-1, 2));
    EXPECT_EQ(d->primary, 42);
    // Ctrl with the left button picks during the drag.
    DocumentSetPrimary(d, 1);
    SendMessageA(view, WM_LBUTTONDOWN, MK_LBUTTON, at(0, 0));
    rig::log().clear();
    // Ctrl is given only in the wparam and no key is held, so the pick has to read the mouse
    // message's own flags. The tool must not get this move, or it would draw where the user only
    // picks.
    SendMessageA(view, WM_MOUSEMOVE, MK_LBUTTON | MK_CONTROL, at(3, 2));
    EXPECT_EQ(d->primary, 42);
    EXPECT_TRUE(seen(WM_MOUSEMOVE, view).empty());
    SendMessageA(view, WM_LBUTTONUP, 0, at(3, 2));
}

TEST(Canvas, NoticesPassToTheToolAndServicesAnswerPens)
{
    Rig r(3);
    HWND image = r.open();
    HWND view = Rig::canvas(image);
    ImageDocument* d = Rig::doc(image);
    // Set up as an unfinished stroke, so that the zeros after the loop show that these notices
    // ended it.
    d->stroke_state.active = 1;
    d->stroke_state.step = 2;
    // The last value is none of the named notices: a message the canvas does not know must reach
    // the tool too, with the tool's 7 as the result.
    for (UINT m : {UINT(UM_TOOL_LEAVE), UINT(UM_COLOURS_CHANGED), UINT(UM_LAYER_CHANGING), UINT(0x7FF0)}) {
        rig::log().clear();
        EXPECT_EQ(SendMessageA(view, m, 1, 2), 7);
        EXPECT_EQ(seen(m, view).size(), 1u);
    }
    EXPECT_EQ(d->stroke_state.active, 0);
    EXPECT_EQ(d->stroke_state.step, 0);
    d->zoom = 400;
    int x = 3, y = 2;
    // Both arguments are pointers, and the canvas converts the values in place: at 400 % (3, 2)
    // becomes (12, 8), and the reverse call turns the same variables back.
    EXPECT_EQ(SendMessageA(view, UM_IMAGE_TO_VIEW, reinterpret_cast<WPARAM>(&x), reinterpret_cast<LPARAM>(&y)), 1);
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, 8);
    EXPECT_EQ(SendMessageA(view, UM_VIEW_TO_IMAGE, reinterpret_cast<WPARAM>(&x), reinterpret_cast<LPARAM>(&y)), 1);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 2);
}

// The zoom region's caret in the canvas is an inverted rectangle: every
// repaint of the canvas hides it around the painting, so that it still shows
// afterwards and hiding it leaves the picture as painted.
TEST(Canvas, RegionCaretSurvivesTheCanvasRepaints)
{
    Rig r(3);
    HWND image = r.open(40, 30);
    ASSERT_TRUE(image);
    HWND view = Rig::canvas(image);
    ImageDocument* d = Rig::doc(image);
    ShowWindow(r.frame, SW_SHOWNORMAL);
    UpdateWindow(view);
    // The caret is 8 x 6 and placed at (4, 3), so it covers x 4 to 11 and y 3 to 8. Pixel (6, 5)
    // lies inside it and (20, 5) outside.
    ASSERT_TRUE(CreateCaret(view, reinterpret_cast<HBITMAP>(1), 8, 6));
    SetCaretPos(4, 3);
    ShowCaret(view);
    const COLORREF shown_in = GetPixel(d->view_dc, 6, 5), plain_out = GetPixel(d->view_dc, 20, 5);
    ASSERT_TRUE(HideCaret(view));
    const COLORREF plain_in = GetPixel(d->view_dc, 6, 5);
    ASSERT_TRUE(ShowCaret(view));
    // Confirms that the caret inverts the sampled pixel in all 24 bits; without that, the
    // comparisons below could not tell shown from hidden.
    ASSERT_EQ(shown_in, plain_in ^ 0xFFFFFFu);
    struct Case {
        const char* name;
        void (*repaint)(HWND, ImageDocument*);
    };
    const Case cases[] = {
        {"whole canvas", [](HWND, ImageDocument* doc) { RenderView(doc); }},
        {"dirty rectangle",
         [](HWND, ImageDocument* doc) {
             DocumentSetDirtyRect(doc, nullptr);
             RenderViewDirtyRect(doc);
         }},
        {"WM_PAINT",
         [](HWND canvas, ImageDocument*) {
             // UpdateWindow delivers WM_PAINT before it returns, so the pixels can be read
             // straight afterwards.
             InvalidateRect(canvas, nullptr, FALSE);
             UpdateWindow(canvas);
         }},
        {"a tool's repaint request",
         [](HWND canvas, ImageDocument* doc) {
             DocumentSetDirtyRect(doc, nullptr);
             rig::next_requests() = REQ_REPAINT;
             // The press is at (30, 20), clear of the caret, so the sampled pixels can change only
             // through the repaint the tool asks for.
             SendMessageA(canvas, WM_LBUTTONDOWN, MK_LBUTTON, at(30, 20));
             SendMessageA(canvas, WM_LBUTTONUP, 0, at(30, 20));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.repaint(view, d);
        // Painting over a visible caret would leave the plain colour here. Hiding it afterwards
        // would then invert the fresh picture, which the check after HideCaret catches.
        EXPECT_EQ(GetPixel(d->view_dc, 6, 5), shown_in);
        EXPECT_EQ(GetPixel(d->view_dc, 20, 5), plain_out);
        ASSERT_TRUE(HideCaret(view));
        EXPECT_EQ(GetPixel(d->view_dc, 6, 5), plain_in);
        // Hide calls add up, so each one is matched by a show, and the next case starts with the
        // caret visible.
        ASSERT_TRUE(ShowCaret(view));
    }
    DestroyCaret();
}

}  // namespace
