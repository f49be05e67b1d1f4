// The tool window offscreen: its layout for a number of tools, what a tool,
// mode or pen-size click tells the frame and the image, and which parts it
// repaints on the notices.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "canvas/canvas_hooks.h"
#include "core/doc/document.h"
#include "core/doc/layers.h"
#include "core/ui/active_document.h"
#include "quillet_plugin.h"
#include "state/frame_links.h"
#include "state/globals.h"
#include "shell/plugin_host.h"
#include "shell/tool_palette.h"
#include "windows/pen_shapes.h"

namespace {

struct Heard {
    std::string who;
    UINT message;
    WPARAM wparam;
};
// The frame, image and pen procedures append to this one list, so the order of notices between
// different windows can be compared too.
std::vector<Heard> heard;
std::vector<int> drawn;   // CtlID of every WM_DRAWITEM the tool window got
// DefFrameProcA needs the MDI client's handle. It is still null while the frame itself is being
// created, because the client is made afterwards as its child.
HWND test_client = nullptr;

LRESULT CALLBACK frame_proc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    // Notices are taken from the 64 messages starting at WM_USER; system messages go to the
    // default procedure unrecorded.
    if (m >= WM_USER && m < WM_USER + 64) heard.push_back({"frame", m, wp});
    return DefFrameProcA(w, test_client, m, wp, lp);
}

LRESULT CALLBACK image_proc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    if (m >= WM_USER && m < WM_USER + 64) heard.push_back({"image", m, wp});
    return DefMDIChildProcA(w, m, wp, lp);
}

LRESULT CALLBACK pen_proc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    if (m >= WM_USER && m < WM_USER + 64) heard.push_back({"pen", m, wp});
    return DefWindowProcA(w, m, wp, lp);
}

// The tool window's own procedure, with its owner-drawn items recorded.
LRESULT CALLBACK palette_proc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    // The id is noted before the real procedure draws the item, so the list keeps the order of the
    // repaints, which the tests compare exactly.
    if (m == WM_DRAWITEM && lp) drawn.push_back(static_cast<int>(reinterpret_cast<DRAWITEMSTRUCT*>(lp)->CtlID));
    return ToolPaletteWndProc(w, m, wp, lp);
}

void register_once(const char* name, WNDPROC proc, UINT style = 0)
{
    WNDCLASSA wc{};
    // SetUp runs before each test, but a class stays registered for the whole process. A name that
    // is already known is left with the procedure it has.
    if (GetClassInfoA(nullptr, name, &wc)) return;
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name;
    RegisterClassA(&wc);
}

class ToolWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The pen shapes are shared by the whole suite: loaded when the first entry is still null,
        // and freed once in TearDownTestSuite.
        ASSERT_TRUE(pen_shapes[0] || LoadDefaultPens());
        register_once("ToolWindowTestFrame", frame_proc);
        register_once("ToolWindowTestImage", image_proc);
        // A window created with this class name runs pen_proc, so its notices appear in the list
        // as "pen".
        register_once("Quillet pen window", pen_proc);
        register_once("ToolWindowUnderTest", palette_proc, CS_DBLCLKS);
        frame_window = CreateWindowExA(0, "ToolWindowTestFrame", "frame", WS_OVERLAPPEDWINDOW, 0, 0, 600, 400,
                                       nullptr, nullptr, nullptr, nullptr);
        // 50000 is the id the client gives its first MDI child, well away from the control ids
        // used here, such as 100 to 121 and 500 to 514.
        CLIENTCREATESTRUCT ccs{nullptr, 50000};
        mdi_client = test_client = CreateWindowExA(0, "MDICLIENT", "", WS_CHILD | WS_VISIBLE, 0, 0, 600, 400,
                                                   frame_window, nullptr, nullptr, &ccs);
        // The buttons get no pictures. The array has 20 entries and tool_buttons points straight
        // into the fixture, so a test must not ask for more than 20 tools; the largest layout case
        // uses 17.
        for (HBITMAP& b : buttons_) b = nullptr;
        tool_buttons = buttons_;
        // Tool 3 is the starting point the expectations rely on: its button is repainted when
        // another tool is chosen, and "frame enter 3" names it.
        current_tool = 3;
        draw_mode = DRAW_FREE;
        heard.clear();
        drawn.clear();
    }
    void TearDown() override
    {
        // The windows go before the documents, because an image window still holds a pointer to
        // its document in a property. Destroying the frame takes the MDI client and the image
        // windows with it.
        if (tool_window) DestroyWindow(tool_window);
        if (pen_window) DestroyWindow(pen_window);
        DestroyWindow(frame_window);
        for (ImageDocument* d : documents_) DocumentDelete(d, 1);
        tool_window = pen_window = frame_window = nullptr;
        mdi_client = test_client = nullptr;
        tool_buttons = nullptr;
        tool_count = 0;
        current_tool = 0;
        draw_mode = DRAW_FREE;
    }
    static void TearDownTestSuite() { FreeDefaultPens(); }

    HWND make_tool_window(int tools)
    {
        // The count is set before the window is created, since the window is expected to come up
        // with exactly that many tool buttons.
        tool_count = tools;
        tool_window = CreateWindowExA(WS_EX_TOOLWINDOW, "ToolWindowUnderTest", "Outils",
                                      WS_POPUP | WS_VISIBLE | WS_CAPTION, 10, 10, 40, 200, frame_window, nullptr,
                                      nullptr, nullptr);
        SendMessageA(tool_window, WM_SIZE, SIZE_RESTORED, 0);
        // What creation and the first layout sent or drew is dropped, so a test sees just the
        // effects of its own actions.
        heard.clear();
        drawn.clear();
        return tool_window;
    }

    // An active image window over a blank document of `layers` layers.
    ImageDocument* open_image(int layers = 1)
    {
        ImageDocument* d = DocumentCreate();
        if (!d || !DocumentInitBlank(d, 8, 8)) return nullptr;
        // A blank document already has one layer, so the loop starts at 1: two layers asked for
        // means one added.
        for (int i = 1; i < layers; ++i) DocumentAddLayer(d);
        // The document is noted before the window is made, so TearDown deletes it even when
        // creating the window fails.
        documents_.push_back(d);
        MDICREATESTRUCTA mcs{"ToolWindowTestImage", "image", nullptr, 0, 0, 200, 150, 0, 0};
        HWND image =
            reinterpret_cast<HWND>(SendMessageA(mdi_client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
        if (!image) return nullptr;
        // The property ties the window to its document. It is set after creation, and the lists
        // are cleared after that, so messages from creating and activating the window do not
        // count.
        SetPropA(image, "QL DIB prop", reinterpret_cast<HANDLE>(d));
        heard.clear();
        drawn.clear();
        return d;
    }

    static void command(int id, int code = BN_CLICKED)
    {
        // This is the message a control sends its parent: id in the low word, notification code in
        // the high word, control handle in lParam. SendMessageA returns after the handling, so
        // callers can check at once.
        SendMessageA(tool_window, WM_COMMAND, MAKEWPARAM(id, code),
                     reinterpret_cast<LPARAM>(GetDlgItem(tool_window, id)));
    }

    static std::vector<std::string> heard_text()
    {
        // An entry becomes "who name wparam", for example "image leave 15". Messages outside the
        // five named ones are skipped, so an empty result does not mean that nothing else was
        // sent.
        std::vector<std::string> out;
        for (const Heard& h : heard) {
            std::string name;
            switch (h.message) {
            case UM_TOOL_LEAVE: name = "leave"; break;
            case UM_TOOL_ENTER: name = "enter"; break;
            case UM_DRAW_MODE_CHANGED: name = "mode"; break;
            case UM_COLOURS_CHANGED: name = "colours"; break;
            case UM_PEN_CHANGED: name = "pen"; break;
            default: continue;
            }
            out.push_back(h.who + " " + name + " " + std::to_string(h.wparam));
        }
        return out;
    }

    static RECT place(int id)
    {
        RECT r{};
        HWND control = GetDlgItem(tool_window, id);
        GetWindowRect(control, &r);
        // The rectangle comes in screen coordinates; mapping it as two points converts both
        // corners to the tool window's client area.
        MapWindowPoints(nullptr, tool_window, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }

    HBITMAP buttons_[20];
    std::vector<ImageDocument*> documents_;
};

struct LayoutCase {
    int tools;
    int rows_height;   // R
};

TEST_F(ToolWindow, LayoutFollowsTheToolCount)
{
    // Buttons are 24 pixels square, four in a row: 15 and 16 tools need four rows, 4 * 24 = 96,
    // and 17 need a fifth, 120. For 17 the last button has index 16 and so sits at left 0, top 96,
    // and the client area is 120 + 108 = 228 high.
    const LayoutCase cases[] = {{15, 96}, {16, 96}, {17, 120}};
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.tools);
        EXPECT_EQ(ToolAreaHeight(c.tools), c.rows_height);
        make_tool_window(c.tools);
        RECT client{};
        GetClientRect(tool_window, &client);
        EXPECT_EQ(client.right, 96);
        EXPECT_EQ(client.bottom, c.rows_height + 108);
        const RECT last = place(kToolButtonFirst + c.tools - 1);
        EXPECT_EQ(last.left, ((c.tools - 1) % 4) * 24);
        EXPECT_EQ(last.top, ((c.tools - 1) / 4) * 24);
        EXPECT_FALSE(GetDlgItem(tool_window, kToolButtonFirst + c.tools));
        EXPECT_EQ(place(110).top, c.rows_height + 4);
        EXPECT_EQ(place(121).left, 72);
        EXPECT_EQ(place(121).top, c.rows_height + 52);
        EXPECT_EQ(place(kPenPreviewId).top, c.rows_height + 76);
        EXPECT_EQ(place(kSwatchBackgroundId).left, 64);
        EXPECT_EQ(place(kSwatchBackgroundId).top, c.rows_height + 92);
        EXPECT_EQ(place(kSwatchPatternId).bottom, c.rows_height + 108);
        // The next case builds its own window, and the null keeps TearDown from destroying this
        // one again.
        DestroyWindow(tool_window);
        tool_window = nullptr;
    }
}

TEST_F(ToolWindow, ToolClickWithoutAnImageChangesNothing)
{
    make_tool_window(15);
    command(kToolButtonFirst + 5);
    EXPECT_EQ(current_tool, 3);
    EXPECT_TRUE(heard_text().empty());
    EXPECT_TRUE(drawn.empty());
}

TEST_F(ToolWindow, ToolClickWithAnImage)
{
    make_tool_window(16);
    ASSERT_TRUE(open_image());
    command(kToolButtonFirst + 15);
    EXPECT_EQ(current_tool, 15);
    // The old tool has to be left before the new one is entered. The notices differ in their
    // parameter: the image's leave and the frame's enter carry the new tool 15, the image's enter
    // carries 0.
    EXPECT_EQ(heard_text(), (std::vector<std::string>{"image leave 15", "image enter 0", "frame enter 15"}));
    // The old and the new button are repainted.
    EXPECT_EQ(drawn, (std::vector<int>{kToolButtonFirst + 3, kToolButtonFirst + 15}));

    heard.clear();
    command(kToolButtonFirst + 15);   // the current tool: nothing
    EXPECT_TRUE(heard_text().empty());
}

TEST_F(ToolWindow, ModeClickTellsTheImageWhenThereIsOne)
{
    make_tool_window(15);
    // The mode buttons use the DRAW_ values as their control ids. Unlike a tool click, a mode
    // click takes effect without an image; just the notice is missing.
    command(DRAW_RECT);
    EXPECT_EQ(draw_mode, DRAW_RECT);
    EXPECT_TRUE(heard_text().empty());
    EXPECT_EQ(drawn, (std::vector<int>{DRAW_FREE, DRAW_RECT}));

    ASSERT_TRUE(open_image());
    command(DRAW_CURVE);
    EXPECT_EQ(draw_mode, DRAW_CURVE);
    EXPECT_EQ(heard_text(), (std::vector<std::string>{"image mode 0"}));
}

TEST_F(ToolWindow, PenSizeSelectsTheStockShape)
{
    make_tool_window(15);
    HWND updown = GetDlgItem(tool_window, kPenSizeId);
    ASSERT_TRUE(updown);
    ImageDocument* d = open_image();
    ASSERT_TRUE(d);
    for (int position = 15; position >= 0; --position) {
        SCOPED_TRACE(position);
        SendMessageA(updown, UDM_SETPOS, 0, MAKELPARAM(position, 0));
        // The high word of wParam stays 0 while the position runs from 15 to 0, so the handler has
        // to ask the up-down for the position.
        SendMessageA(tool_window, WM_VSCROLL, SB_THUMBPOSITION, reinterpret_cast<LPARAM>(updown));
        EXPECT_EQ(d->brush, pen_shapes[position]);
        EXPECT_EQ(d->brush_index, position);
    }
    // A pen change elsewhere moves the up-down to the document's index.
    DocumentSetBrush(d, pen_shapes, 9);
    SendMessageA(tool_window, UM_PEN_CHANGED, 0, 0);
    // UDM_GETPOS returns the position in the low word; the high word reports an error.
    EXPECT_EQ(LOWORD(SendMessageA(updown, UDM_GETPOS, 0, 0)), 9);
}

TEST_F(ToolWindow, PenPreviewDoubleClickOpensThePenWindowOnce)
{
    make_tool_window(15);
    command(kPenPreviewId, BN_DOUBLECLICKED);
    EXPECT_FALSE(pen_window);   // no image
    ASSERT_TRUE(open_image());
    command(kPenPreviewId, BN_DOUBLECLICKED);
    ASSERT_TRUE(pen_window);
    HWND first = pen_window;
    char title[32] = {};
    GetWindowTextA(pen_window, title, sizeof title);
    EXPECT_STREQ(title, "Pen Selector");
    command(kPenPreviewId, BN_DOUBLECLICKED);
    EXPECT_EQ(pen_window, first);
}

struct NoticeCase {
    const char* name;
    UINT message;
    std::vector<int> repainted;
    std::vector<std::string> told;
};

TEST_F(ToolWindow, NoticesRepaintTheirParts)
{
    // The message goes to the tool window alone, so whatever the image or frame hears was passed
    // on by it. "tool enter" is sent with 0, yet the frame hears 3: the number comes from
    // current_tool.
    const NoticeCase cases[] = {
        {"colours", UM_COLOURS_CHANGED, {101, 102, 103, 104, 105}, {"image colours 0"}},
        {"palette", UM_PALETTE_CHANGED, {101, 102, 103, 104, 105}, {}},
        {"layer selected", UM_LAYER_SELECTED, {101, 102, 103, 104, 105}, {}},
        {"document", UM_DOCUMENT_CHANGED, {101, 102, 103, 104, 105, 100}, {}},
        {"pen", UM_PEN_CHANGED, {100}, {}},
        {"tool enter", UM_TOOL_ENTER, {500, 501, 502, 503, 504, 505, 506, 507, 508, 509, 510, 511, 512, 513, 514},
         {"frame enter 3"}},
    };
    make_tool_window(15);
    ASSERT_TRUE(open_image());
    for (const NoticeCase& c : cases) {
        SCOPED_TRACE(c.name);
        heard.clear();
        drawn.clear();
        SendMessageA(tool_window, c.message, 0, 0);
        EXPECT_EQ(drawn, c.repainted);
        EXPECT_EQ(heard_text(), c.told);
    }
}

// The transparent-index swatch shows the layer selected after a switch.
TEST_F(ToolWindow, SwatchesFollowALayerSwitch)
{
    make_tool_window(15);
    ImageDocument* d = open_image(2);
    ASSERT_TRUE(d);
    // Layers are numbered from 1 at the bottom, so 2 is the one added by open_image.
    ASSERT_TRUE(DocumentSelectLayer(d, 1));
    LayerRecord* bottom = DocumentCurrentLayerReady(d);
    ASSERT_TRUE(DocumentSelectLayer(d, 2));
    LayerRecord* top = DocumentCurrentLayerReady(d);
    ASSERT_TRUE(bottom && top && bottom != top);
    RGBQUAD* colours = SurfaceColours(top->image);
    // RGBQUAD stores blue, green, red: {10, 200, 30} is RGB(30, 200, 10), and {250, 5, 60} is
    // RGB(60, 5, 250).
    colours[20] = {10, 200, 30, 0};
    colours[40] = {250, 5, 60, 0};
    SurfaceSyncPalette(top->image);
    // Both layers now have the same colours and differ in their transparent index, so a changed
    // pixel can come only from the layer switch.
    SurfaceCopy(bottom->image, top->image);
    bottom->transparent = 20;
    top->transparent = 40;
    SendMessageA(tool_window, UM_LAYER_SELECTED, 0, 0);

    HWND swatch = GetDlgItem(tool_window, kSwatchTransparentId);
    HDC dc = GetDC(swatch);
    EXPECT_EQ(GetPixel(dc, 8, 8), RGB(60, 5, 250));
    DocumentSelectLayer(d, 1);
    // DocumentSelectLayer is followed by the notice here, and the pixel is read right after it, so
    // the swatch must be repainted before the message returns.
    SendMessageA(tool_window, UM_LAYER_SELECTED, 0, 0);
    EXPECT_EQ(GetPixel(dc, 8, 8), RGB(30, 200, 10));
    ReleaseDC(swatch, dc);
}

}  // namespace
