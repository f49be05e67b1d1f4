// The shape tool: drags that create and edit shapes, the picker, grouping
// order, painting into a new layer, the list captions, and the exchange of
// formatted text with an offscreen rich-edit control.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "canvas/rich_text_edit.h"
#include "canvas/shape_tool.h"
#include "canvas_fixture.h"
#include "core/doc/layers.h"
#include "quillet_plugin.h"
#include "testutil.h"

using canvastest::ToolDoc;

namespace {

// Drives the shape tool with window messages on a small test document, then checks the shape list,
// the selection, the modified flag and the painted surfaces. The helpers turn linked lists and
// list-box rows into plain vectors, so that a whole order is compared in one expectation. The
// tool's settings are shared global state: this scope copies them when constructed and writes them
// back when destroyed, so a test declares it before changing a field. The later tests call the
// grouping, layer, caption and rich-edit functions directly instead of sending messages to the
// tool.
struct ToolSettingsScope {
    ShapeToolSettings saved = GetShapeToolSettings();
    ~ToolSettingsScope() { GetShapeToolSettings() = saved; }
};

// The shape comes from new and the tests never delete it, so the caller hands it to a layer or a
// group. UpdateBounds follows FitToRect so that the bounds reflect the fitted rectangle.
RectShape* rect_at(RECT r, int32_t number) {
    auto* s = new RectShape;
    s->FitToRect(r);
    s->UpdateBounds();
    s->number = number;
    return s;
}

// The list is circular and its head is not a shape: the walk starts after the head and ends on
// reaching it again. An empty list gives an empty vector, and children inside a group are not
// visited.
std::vector<int32_t> numbers(const ListNode* head) {
    std::vector<int32_t> out;
    for (const ListNode* n = head->next; n != head; n = n->next) out.push_back(static_cast<const Shape*>(n)->number);
    return out;
}

std::vector<int32_t> children(const Shape* g) {
    std::vector<int32_t> out;
    ShapeForEachChild(g, [&](Shape* c) { out.push_back(c->number); });
    return out;
}

// LB_GETTEXT takes no buffer length, so a caption must fit in 255 bytes plus its terminator. A
// failed count is negative and gives an empty vector.
std::vector<std::string> entries(HWND list) {
    std::vector<std::string> out;
    const int n = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        char buffer[256] = "";
        SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(buffer));
        out.push_back(buffer);
    }
    return out;
}

}  // namespace

TEST(ShapeTool, PickerCellsClampToTheSixKinds) {
    struct Case {
        int x, y, kind;
    };
    // The cells form three columns and two rows, numbered row by row: 70,47 is still kind 2, while
    // 0,48 already lies in the second row and is kind 3. Points outside go to the nearest cell, as
    // -3,10 to 0 and 500,500 to 5.
    const Case cases[] = {{100, 60, 5}, {-3, 10, 0}, {40, 10, 1}, {70, 47, 2}, {0, 48, 3}, {33, 95, 4}, {500, 500, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(ShapeKindAt(c.x, c.y), c.kind);
    }
}

TEST(ShapeTool, CreationDragsAppendNumberedShapesAndLeavingFreesThePendingOne) {
    ToolSettingsScope scope;
    ShapeToolSettings& s = GetShapeToolSettings();
    // Mode 1 makes a press start a new shape; the modify test below uses 0.
    s.editmode = 1;
    s.shape = 1;
    s.size = 2;
    s.LC = s.RC = 7;
    ToolDoc doc(1, 40, 30);
    struct Case {
        const char* name;
        POINT from, to;
        RECT bounds;
    };
    // Right and bottom are exclusive and the corners get sorted, so both directions of the same
    // drag give 5,6,20,16. A click would leave an empty box, so it is widened to 9,9,10,10.
    const Case cases[] = {
        {"drag down-right", {5, 6}, {20, 16}, {5, 6, 20, 16}},
        {"drag up-left", {20, 16}, {5, 6}, {5, 6, 20, 16}},
        {"a click makes one pixel", {9, 9}, {9, 9}, {9, 9, 10, 10}},
    };
    // Read before the first drag, so the test does not rely on the number a new document starts
    // with.
    int32_t expect_number = doc.d->shapes.next_number;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared on each pass, or the flag left by the previous drag would satisfy the check
        // below.
        doc.d->flags &= ~DOC_MODIFIED;
        doc.call(ToolShape, WM_LBUTTONDOWN, MK_LBUTTON, c.from.x, c.from.y);
        ASSERT_NE(ShapeToolPending(), nullptr);
        doc.call(ToolShape, WM_MOUSEMOVE, MK_LBUTTON, c.to.x, c.to.y);
        doc.call(ToolShape, WM_LBUTTONUP, 0, c.to.x, c.to.y);
        EXPECT_EQ(ShapeToolPending(), nullptr);
        // In the circular list, the node before the head is the shape appended last.
        const Shape* last = static_cast<const Shape*>(doc.d->shapes.prev);
        EXPECT_TRUE(EqualRect(&last->bounds, &c.bounds));
        EXPECT_EQ(last->number, expect_number++);
        EXPECT_EQ(last->border_width, 2);
        EXPECT_TRUE(doc.d->flags & DOC_MODIFIED);
        EXPECT_EQ(SurfaceRow(doc.d->shapes.overlay, c.bounds.top)[c.bounds.left], 0);  // outline colour
    }
    // A press then leaving the tool (twice) or a new press leaves nothing behind.
    doc.call(ToolShape, WM_LBUTTONDOWN, MK_LBUTTON, 1, 1);
    // No release came after the first press, so the pending shape is replaced without being added
    // to the document.
    doc.call(ToolShape, WM_LBUTTONDOWN, MK_LBUTTON, 2, 2);
    doc.call(ToolShape, UM_TOOL_LEAVE, 0, 0, 0);
    // The second leave finds nothing pending and must cope with that.
    doc.call(ToolShape, UM_TOOL_LEAVE, 0, 0, 0);
    EXPECT_EQ(ShapeToolPending(), nullptr);
    doc.call(ToolShape, WM_LBUTTONDOWN, MK_LBUTTON, 1, 1);
    doc.call(ToolShape, UM_DOCUMENT_CHANGED, 0, 0, 0);
    EXPECT_EQ(ShapeToolPending(), nullptr);
    // The three finished drags of the table count; the three abandoned presses added nothing.
    EXPECT_EQ(ListCount(&doc.d->shapes), 3u);
}

TEST(ShapeTool, ModifyDragsMoveTheShapeAndMarkTheDocument) {
    ToolSettingsScope scope;
    GetShapeToolSettings().editmode = 0;
    ToolDoc doc(1, 40, 30);
    ShapeLayerAppend(&doc.d->shapes, rect_at({5, 5, 15, 15}, 0));
    // Cleared after the setup, so the flag found later comes from the drag.
    doc.d->flags &= ~DOC_MODIFIED;
    doc.call(ToolShape, WM_LBUTTONDOWN, MK_LBUTTON, 8, 8);
    ASSERT_NE(doc.d->shapes.selected, nullptr);
    doc.call(ToolShape, WM_MOUSEMOVE, MK_LBUTTON, 11, 9);
    doc.call(ToolShape, WM_LBUTTONUP, 0, 11, 9);
    // The drag goes 3 right and 1 down, and both corners shift by that: 5,5,15,15 becomes
    // 8,6,18,16, still 10 by 10.
    const RECT moved{8, 6, 18, 16};
    EXPECT_TRUE(EqualRect(&doc.d->shapes.selected->bounds, &moved));
    EXPECT_TRUE(doc.d->flags & DOC_MODIFIED);
    // A click away from every shape clears the selection.
    doc.call(ToolShape, WM_LBUTTONDOWN, MK_LBUTTON, 35, 28);
    EXPECT_EQ(doc.d->shapes.selected, nullptr);
}

TEST(ShapeTool, GroupingKeepsTheOrderOfChildrenAndUngroupingRestoresThem) {
    ToolDoc doc(1, 40, 30);
    ShapeLayer* layer = &doc.d->shapes;
    // Fixes the number that the new group has to take from the layer.
    layer->next_number = 20;
    Shape* group = new GroupShape;
    group->number = 9;
    ShapeAppendChild(group, rect_at({0, 0, 2, 2}, 'K'));
    ShapeAppendChild(group, rect_at({2, 2, 4, 4}, 'L'));
    ShapeAppendChild(group, rect_at({4, 4, 6, 6}, 'M'));
    group->UpdateBounds();
    ShapeLayerAppend(layer, group);
    Shape* n = rect_at({10, 10, 12, 12}, 'N');
    n->fill_primary = 3;
    ShapeLayerAppend(layer, n);
    Shape* chosen[] = {group, n};
    Shape* g = GroupShapes(layer, chosen, 2);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->number, 20);
    // The inner group is dissolved, so 9 is absent. Its first child moves to the end, K, L, M
    // becoming L, M, K, and N follows.
    EXPECT_EQ(children(g), (std::vector<int32_t>{'L', 'M', 'K', 'N'}));
    EXPECT_EQ(numbers(layer), (std::vector<int32_t>{20}));
    const RECT all{0, 0, 12, 12};
    EXPECT_TRUE(EqualRect(&g->bounds, &all));
    UngroupShape(layer, g);
    // Ungrouping rotates in the same way: L, M, K, N becomes M, K, N, L. Code that relinks
    // children must reproduce exactly this order.
    EXPECT_EQ(numbers(layer), (std::vector<int32_t>{'M', 'K', 'N', 'L'}));
    // Fewer than two: nothing.
    Shape* one[] = {n};
    EXPECT_EQ(GroupShapes(layer, one, 1), nullptr);
}

TEST(ShapeTool, PaintingIntoANewLayerKeysItAndNamesIt) {
    ToolDoc doc(1, 12, 8);
    doc.d->shapes.key = 200;
    RectShape* s = rect_at({2, 1, 6, 4}, 0);
    s->fill_primary = s->fill_secondary = 5;
    ShapeLayerAppend(&doc.d->shapes, s);
    Shape* chosen[] = {s};
    // Taken after the shape is added but before painting, to show later that the source layer
    // keeps its pixels.
    const std::vector<std::string> before = doc.image(1);
    ASSERT_EQ(ShapesToNewLayer(doc.d, chosen, 1), 1);
    ASSERT_EQ(LayerCount(doc.d), 2);
    LayerRecord* added = doc.layer(2);
    EXPECT_STREQ(added->name, "ふきだし");
    EXPECT_EQ(added->transparent, 200);
    int painted = 0, key = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x) {
            const int v = SurfaceRow(added->image, y)[x];
            // Right and bottom are exclusive, so the shape covers x 2 to 5 and y 1 to 3, which is
            // 4 times 3 = 12 pixels. The rest must hold the key, 200.
            const bool inside = x >= 2 && x < 6 && y >= 1 && y < 4;
            EXPECT_EQ(v, inside ? 5 : 200) << x << "," << y;
            (inside ? painted : key)++;
        }
    EXPECT_EQ(painted, 12);
    // Painting consumes the shapes: they leave the shape list once they are pixels.
    EXPECT_TRUE(ShapeLayerEmpty(&doc.d->shapes));
    EXPECT_EQ(doc.image(1), before);
    EXPECT_TRUE(doc.d->flags & DOC_MODIFIED);
}

TEST(ShapeTool, ListCaptionsCutTextAtACharacterAndShowBreaksAsBlanks) {
    ASSERT_TRUE(qltest::start_application("shape_tool_test"));
    ToolDoc doc(1, 20, 20);
    RectShape* a = rect_at({0, 0, 4, 4}, 1);
    a->text = new RichTextBlock;
    // Up to "bu" the text takes 31 bytes, and "é" needs two more, so a cut at 32 would keep half
    // of it. CR and LF each turn into one blank, hence the two blanks in the caption.
    const std::string text = "Bonjour\r\nle monde, voici une buébulle";
    ASSERT_TRUE(RichTextSetText(a->text, text.data(), static_cast<uint32_t>(text.size())));
    ShapeLayerAppend(&doc.d->shapes, a);
    Shape* g = new GroupShape;
    g->number = 5;
    ShapeAppendChild(g, rect_at({0, 0, 2, 2}, 3));
    ShapeAppendChild(g, rect_at({2, 2, 4, 4}, 4));
    ShapeLayerAppend(&doc.d->shapes, g);
    // Extended selection is needed because LB_GETSELCOUNT fails on a single-selection list.
    HWND list = CreateWindowExA(0, "ListBox", "", WS_POPUP | LBS_EXTENDEDSEL, 0, 0, 100, 100, nullptr, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(list, nullptr);
    FillShapeList(list, doc.d);
    // 32 bytes: "é" would be split at byte 31, so the caption stops before it.
    EXPECT_EQ(entries(list), (std::vector<std::string>{"Forme1Bonjour  le monde, voici une bu", "Group5",
                                                       "  Forme3:", "  Forme4:"}));
    // Rows count groups and their children alike: 0 is shape 1, 1 the group, 2 and 3 its children.
    // Index 4 is past the end and gives null.
    EXPECT_EQ(ShapeAtListIndex(doc.d, 3)->number, 4);
    EXPECT_EQ(ShapeAtListIndex(doc.d, 4), nullptr);
    doc.d->shapes.selected = ShapeAtListIndex(doc.d, 2);
    SyncShapeListSelection(list, doc.d);
    EXPECT_EQ(SendMessageA(list, LB_GETSEL, 2, 0), 1);
    EXPECT_EQ(SendMessageA(list, LB_GETSELCOUNT, 0, 0), 1);
    DestroyWindow(list);
}

TEST(ShapeTool, RichEditExchangeSplitsRunsAtFormatChangesAndKeepsCharactersWhole) {
    ASSERT_TRUE(qltest::start_application("shape_tool_test"));
    HWND edit = CreateWindowExA(0, "RICHEDIT", "", WS_POPUP | ES_MULTILINE, 0, 0, 200, 100, nullptr, nullptr, nullptr,
                                nullptr);
    ASSERT_NE(edit, nullptr);
    // "Béメx\r\nyz", a colour change inside the word at "メ".
    const std::string text = "Béメx\r\nyz";
    SetWindowTextA(edit, text.c_str());
    auto set = [&](int from, int to, COLORREF colour, LONG height) {
        SendMessageA(edit, EM_SETSEL, from, to);
        CHARFORMATA cf{};
        cf.cbSize = sizeof cf;
        // Only attributes named in the mask are applied. The effects stay zero, so bold and italic
        // are switched off and the explicit colour is used.
        cf.dwMask = CFM_COLOR | CFM_SIZE | CFM_FACE | CFM_BOLD | CFM_ITALIC;
        cf.crTextColor = colour;
        cf.yHeight = height;
        std::strcpy(cf.szFaceName, "Arial");
        SendMessageA(edit, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
    };
    set(0, static_cast<int>(text.size()), RGB(0, 0, 0), 256);
    set(3, 6, RGB(255, 0, 0), 256);  // "メ"
    RichTextBlock block;
    // Set before reading, because the block's divisor is expected in each run.
    block.divisor = 16;
    ASSERT_EQ(RichTextFromEdit(&block, edit), 1);
    // Built from pointer and length, so the comparison covers the exact byte count.
    EXPECT_EQ(std::string(RichTextChars(&block), RichTextLength(&block)), text);
    std::vector<std::pair<uint32_t, COLORREF>> runs;
    for (const ListNode* n = block.runs.next; n != &block.runs; n = n->next) {
        const TextRun* r = static_cast<const TextRun*>(n);
        runs.push_back({r->start, r->colour});
        EXPECT_EQ(r->size, 256);
        EXPECT_EQ(r->divisor, 16);
    }
    // Starts are byte offsets: "B" takes 1 and "é" 2, so "メ" starts at 3, and after its 3 bytes
    // black resumes at 6. The line break opens no run of its own.
    EXPECT_EQ(runs, (std::vector<std::pair<uint32_t, COLORREF>>{{0, 0}, {3, RGB(255, 0, 0)}, {6, 0}}));

    // To the control and back: the same runs and sizes.
    HWND other = CreateWindowExA(0, "RICHEDIT", "", WS_POPUP | ES_MULTILINE, 0, 0, 200, 100, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_EQ(RichTextToEdit(&block, other), 1);
    RichTextBlock back;
    // The same divisor as in the first block, so that both readings are made on equal terms.
    back.divisor = 16;
    ASSERT_EQ(RichTextFromEdit(&back, other), 1);
    std::vector<std::pair<uint32_t, COLORREF>> back_runs;
    for (const ListNode* n = back.runs.next; n != &back.runs; n = n->next) {
        const TextRun* r = static_cast<const TextRun*>(n);
        back_runs.push_back({r->start, r->colour});
        EXPECT_EQ(r->size, 256);
        EXPECT_STREQ(r->face, "Arial");
    }
    EXPECT_EQ(back_runs, runs);
    DestroyWindow(edit);
    DestroyWindow(other);
}
