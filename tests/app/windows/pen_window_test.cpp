// The pen-shape window and editor offscreen, opened by the frame's command:
// a button click makes its shape the brush and tells the tool window; the
// editor changes the shared shape for every document that uses it.
#include <gtest/gtest.h>

#include "../shell/shell_fixture.h"
#include "windows/pen_shapes.h"
#include "windows/pen_window.h"
#include "core/ui/active_document.h"

namespace {

// Opens the pen window through the frame and clicks its buttons by sending the messages a real
// button would send. A document's brush points at one of the shared pen_shapes, so choosing a
// shape changes the pointer, while editing one shows in each document that uses it. ToolPenNotices
// counts in the shared event log how often the tool window was told.
class PenWindow : public shelltest::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        ASSERT_EQ(LoadDefaultPens(), 1);
        MakeFrame();
    }
    // The reverse of SetUp: the frame goes first, because open documents still point at the shapes
    // that FreeDefaultPens releases.
    void TearDown() override {
        FrameTest::TearDown();
        FreeDefaultPens();
    }
    // Button i has the control id 100 + i. The code can be replaced to send a double click instead
    // of a click.
    void Click(int index, int code = BN_CLICKED) {
        SendMessageA(pen_window, WM_COMMAND, MAKEWPARAM(100 + index, code),
                     reinterpret_cast<LPARAM>(GetDlgItem(pen_window, 100 + index)));
    }
    int ToolPenNotices() {
        int n = 0;
        for (const auto& r : shelltest::events()) n += r.window == tool_window && r.message == UM_PEN_CHANGED;
        return n;
    }
};

TEST_F(PenWindow, ButtonsPickTheBrushAndTellTheToolWindow) {
    HWND image = OpenImage("a.bmp", 0);
    ImageDocument* d = GetImageDocument(image);
    SendMessageA(frame_window, WM_COMMAND, 133, 0);
    ASSERT_NE(pen_window, nullptr);
    RECT client{};
    GetClientRect(pen_window, &client);
    EXPECT_EQ(client.right, 320);
    EXPECT_EQ(client.bottom, 80);
    for (int i = 0; i < 16; ++i) EXPECT_NE(GetDlgItem(pen_window, 100 + i), nullptr) << i;
    shelltest::events().clear();
    Click(15);
    EXPECT_EQ(d->brush_index, 15);
    EXPECT_EQ(d->brush, pen_shapes[15]);
    EXPECT_EQ(ToolPenNotices(), 1);
    // The button already chosen changes nothing more.
    Click(15);
    EXPECT_EQ(d->brush, pen_shapes[15]);
    SendMessageA(frame_window, WM_COMMAND, 133, 0);
    EXPECT_EQ(pen_window, nullptr);
    EXPECT_FALSE(GetMenuState(GetMenu(frame_window), 133, MF_BYCOMMAND) & MF_CHECKED);
}

TEST_F(PenWindow, EditorChangesTheSharedShapeOfEveryDocument) {
    HWND first = OpenImage("a.bmp", 0);
    ImageDocument* a = GetImageDocument(first);
    ImageDocument* b = GetImageDocument(OpenImage("b.bmp", 0));
    // Both documents take shape 2, so their brush pointers lead to the same surface.
    PenSelectShape(a, 2);
    PenSelectShape(b, 2);
    SendMessageA(frame_window, WM_COMMAND, 133, 0);
    ASSERT_NE(pen_window, nullptr);
    Click(2, BN_DOUBLECLICKED);
    HWND editor = PenEditorWindow();
    ASSERT_NE(editor, nullptr);
    // The document opened last is the current one. The edit goes through b, and a has to see it
    // without being current.
    ASSERT_EQ(GetImageDocument(nullptr), b);
    shelltest::events().clear();
    // The editor shows a pixel as a 10 x 10 square, so the point (34, 79) falls in column 3, row
    // 7. The left button writes 0, inside the shape, and the right button below writes 255.
    SendMessageA(editor, WM_LBUTTONDOWN, MK_LBUTTON, QL_MAKELPARAM_POINT(3 * 10 + 4, 7 * 10 + 9));
    EXPECT_EQ(SurfaceRow(b->brush, 7)[3], 0);
    EXPECT_EQ(SurfaceRow(a->brush, 7)[3], 0);
    EXPECT_EQ(ToolPenNotices(), 1);
    SendMessageA(editor, WM_RBUTTONDOWN, MK_RBUTTON, QL_MAKELPARAM_POINT(15 * 10, 15 * 10));
    EXPECT_EQ(SurfaceRow(pen_shapes[2], 15)[15], 255);
    // Outside the shape: nothing.
    shelltest::events().clear();
    // Columns run from 0 to 31, so 32 is the first one outside, and the return value 0 says that
    // nothing was written.
    EXPECT_EQ(PenEditPixel(b, 32, 0, 1), 0);
    // The command that closes the pen window takes the editor with it.
    SendMessageA(frame_window, WM_COMMAND, 133, 0);
    EXPECT_EQ(PenEditorWindow(), nullptr);
}

TEST_F(PenWindow, WithoutADocumentClicksDoNothing) {
    // Created directly with no image open, so the clicks meet a frame without a current document.
    pen_window = CreateWindowExA(0, "Quillet pen window", "Formes   ", WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0,
                                 100, 100, frame_window, nullptr, program_instance, nullptr);
    ASSERT_NE(pen_window, nullptr);
    shelltest::events().clear();
    Click(3);
    EXPECT_EQ(ToolPenNotices(), 0);
    EXPECT_EQ(PenSelectShape(nullptr, 3), 0);
    EXPECT_EQ(PenEditPixel(nullptr, 1, 1, 1), 0);
    DestroyWindow(pen_window);
    EXPECT_EQ(pen_window, nullptr);
}

}  // namespace
