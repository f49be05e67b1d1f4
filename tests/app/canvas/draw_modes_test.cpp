// The drawing modes offscreen: per-mode gestures through the canvas with a
// recording tool (what the tool is told, the stroke state, the stamped work
// surface and its box), the parallel projection, and the preview colours.
#include <string>
#include <vector>

#include "canvas/draw_modes.h"
#include "window_rig.h"
#include "windows/pen_shapes.h"

using rig::at;
using rig::Rig;

namespace {

// One step of a gesture: D press, M drag, U release, H move without buttons,
// K double click, R right press, E Escape; `mode` switches the drawing mode
// behind the canvas's back (as a mode change made in another image).
struct Act {
    char kind;
    int x, y;
    int mode = 0;
};

// Letters of the mouse messages the recording tool got, in order.
std::string tool_saw(HWND view)
{
    std::string out;
    for (const rig::Seen& s : rig::log()) {
        if (s.window != view) continue;
        switch (s.message) {
        case WM_LBUTTONDOWN: out += 'D'; break;
        case WM_MOUSEMOVE: out += 'M'; break;
        case WM_LBUTTONUP: out += 'U'; break;
        case WM_LBUTTONDBLCLK: out += 'K'; break;
        case WM_RBUTTONDOWN: out += 'R'; break;
        default: break;
        }
    }
    return out;
}

void play(HWND view, const std::vector<Act>& acts)
{
    for (const Act& a : acts) {
        if (a.mode) draw_mode = a.mode;
        switch (a.kind) {
        case 'D': SendMessageA(view, WM_LBUTTONDOWN, MK_LBUTTON, at(a.x, a.y)); break;
        case 'M': SendMessageA(view, WM_MOUSEMOVE, MK_LBUTTON, at(a.x, a.y)); break;
        case 'U': SendMessageA(view, WM_LBUTTONUP, 0, at(a.x, a.y)); break;
        case 'H': SendMessageA(view, WM_MOUSEMOVE, 0, at(a.x, a.y)); break;
        case 'K': SendMessageA(view, WM_LBUTTONDBLCLK, MK_LBUTTON, at(a.x, a.y)); break;
        case 'R': SendMessageA(view, WM_RBUTTONDOWN, MK_RBUTTON, at(a.x, a.y)); break;
        case 'E': SendMessageA(view, WM_KEYDOWN, VK_ESCAPE, 0); break;
        default: break;
        }
    }
}

std::vector<std::pair<int, int>> covered(const DibSurface* work)
{
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < SurfaceHeight(work); ++y)
        for (int x = 0; x < SurfaceWidth(work); ++x)
            if (SurfaceRow(work, y)[x] != 255) out.emplace_back(x, y);
    return out;
}

// The pixels of a straight horizontal or vertical run, both ends included.
std::vector<std::pair<int, int>> run(int x0, int y0, int x1, int y1)
{
    std::vector<std::pair<int, int>> out;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) out.emplace_back(x, y);
    return out;
}

class DrawModes : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pen_shapes[0] || LoadDefaultPens()); }
    static void TearDownTestSuite() { FreeDefaultPens(); }
};

// A stroke's first press sets `step` to 1; the single-drag modes end the
// stroke by clearing `active` only, the resets clear both.
struct ModeCase {
    const char* name;
    int mode;
    uint32_t tool_bits;
    std::vector<Act> acts;
    std::string tool_saw;
    int active, step;
    BoxRect box;                                  // the selection fields at the end
    std::vector<std::pair<int, int>> stamped;     // covered work pixels, when checked
    int stamped_count;                            // -1: not checked
};

TEST_F(DrawModes, GesturesAsTheToolSeesThem)
{
    const uint32_t kHost = TOOL_HOST_SHAPES | TOOL_PEN_SHAPE_CURSOR;
    const ModeCase cases[] = {
        // The release re-clears its own box: only the last stamp is left.
        {"free hand", DRAW_FREE, kHost, {{'D', 10, 10}, {'M', 20, 10}, {'U', 20, 10}}, "DMU", 0, 1,
         {5, -5, 33, 33}, {{20, 10}}, 1},
        {"free hand the tool draws itself", DRAW_FREE, kHost | TOOL_OWN_FREEHAND,
         {{'D', 10, 10}, {'M', 20, 10}, {'M', 25, 10}, {'U', 25, 10}}, "D", 0, 1, {0, 0, 0, 0}, {}, 0},
        {"line: moves preview, the release stamps", DRAW_LINE, kHost,
         {{'D', 10, 10}, {'M', 30, 20}, {'U', 40, 10}}, "DU", 0, 1, {-5, -5, 63, 33}, run(10, 10, 40, 10), 31},
        {"rectangle", DRAW_RECT, kHost, {{'D', 10, 10}, {'M', 12, 40}, {'U', 20, 30}}, "DU", 0, 1,
         {-5, -5, 43, 53}, {}, 2 * 11 + 2 * 21 - 4},
        {"filled rectangle without the pen", DRAW_RECT_FILL, kHost, {{'D', 13, 12}, {'U', 10, 10}}, "DU", 0, 1,
         {10, 10, 4, 3}, run(10, 10, 13, 12), 12},
        {"filled ellipse", DRAW_ELLIPSE_FILL, kHost, {{'D', 20, 20}, {'U', 20, 22}}, "DU", 0, 1, {20, 18, 1, 5},
         run(20, 18, 20, 22), 5},
        {"ellipse: a zero width is a column", DRAW_ELLIPSE, kHost, {{'D', 20, 20}, {'U', 20, 23}}, "DU", 0, 1,
         {5, 2, 34, 40}, run(20, 17, 20, 23), 7},
        {"polyline: drags do nothing, releases add segments, a double click ends", DRAW_POLYLINE, kHost,
         {{'D', 10, 10}, {'M', 50, 50}, {'U', 20, 10}, {'D', 20, 10}, {'U', 30, 10}, {'K', 30, 10}}, "DUDUK", 0, 0,
         {5, -5, 43, 33}, run(20, 10, 30, 10), 11},
        {"polyline goes on after a release", DRAW_POLYLINE, kHost, {{'D', 10, 10}, {'U', 20, 10}}, "DU", 1, 1,
         {-5, -5, 43, 33}, run(10, 10, 20, 10), 11},
        // The first move of a free piece reaches the tool twice: through the
        // move sent again, then with the straight join.
        {"free polyline", DRAW_POLYLINE_FREE, kHost, {{'D', 10, 10}, {'M', 12, 10}, {'M', 14, 10}, {'U', 14, 10}},
         "DMMMU", 1, 1, {-1, -5, 33, 33}, {{14, 10}}, 1},
        {"dots: one stamp at the release", DRAW_DOT, kHost, {{'D', 10, 10}, {'M', 12, 12}, {'U', 14, 14}}, "DMU",
         0, 1, {-1, -1, 33, 33}, {{14, 14}}, 1},
        {"radial: rays from the first point", DRAW_RADIAL, kHost,
         {{'D', 10, 10}, {'U', 20, 10}, {'D', 40, 40}, {'M', 10, 30}, {'U', 10, 20}}, "DUDMU", 1, 1,
         {-5, -5, 33, 43}, run(10, 10, 10, 20), 11},
        {"radial ends with Escape", DRAW_RADIAL, kHost, {{'D', 10, 10}, {'U', 20, 10}, {'E', 0, 0}}, "DU", 0, 0,
         {-5, -5, 43, 33}, run(10, 10, 20, 10), 11},
        {"polyline ends with a right press", DRAW_POLYLINE, kHost, {{'D', 10, 10}, {'U', 20, 10}, {'R', 5, 5}},
         "DUR", 0, 0, {-5, -5, 43, 33}, run(10, 10, 20, 10), 11},
        {"parallel: a click first draws one stamp and ends", DRAW_PARALLEL, kHost, {{'D', 10, 10}, {'U', 10, 10}},
         "DU", 0, 0, {-5, -5, 33, 33}, {{10, 10}}, 1},
        {"parallel: the second line follows the first", DRAW_PARALLEL, kHost,
         {{'D', 10, 10}, {'U', 20, 10}, {'D', 10, 20}, {'M', 15, 25}, {'U', 16, 26}}, "DUDU", 1, 2,
         {-5, 5, 39, 33}, run(10, 20, 16, 20), 7},
        {"curve: three presses, one release", DRAW_CURVE, kHost,
         {{'D', 10, 10}, {'U', 40, 10}, {'D', 20, 0}, {'M', 20, 2}, {'U', 20, 0}, {'D', 30, 0}, {'U', 30, 0}},
         "DDDU", 0, 0, {0, 0, 64, 64}, {}, -1},
        // A curve begun with a click leaves both end points equal; a mode
        // change made in another image does not reset this one.
        {"parallel over equal end points ends unstamped", DRAW_CURVE, kHost,
         {{'D', 10, 10}, {'U', 10, 10}, {'D', 20, 20, DRAW_PARALLEL}, {'M', 25, 25}, {'U', 25, 25}}, "DD", 0, 0,
         {0, 0, 0, 0}, {}, 0},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r(3, c.tool_bits);
        HWND image = r.open(64, 64);
        ASSERT_TRUE(image);
        HWND view = Rig::canvas(image);
        ImageDocument* d = Rig::doc(image);
        DocumentSetBrush(d, pen_shapes, 0);
        doctest::fill(d->work, 255);
        d->selection = {0, 0, 0, 0};
        draw_mode = c.mode;
        play(view, c.acts);
        EXPECT_EQ(tool_saw(view), c.tool_saw);
        EXPECT_EQ(d->stroke_state.active, c.active);
        EXPECT_EQ(d->stroke_state.step, c.step);
        const SelectionRect& s = d->selection;
        EXPECT_EQ((std::vector<int>{s.left, s.top, s.right, s.bottom}),
                  (std::vector<int>{c.box.x, c.box.y, c.box.width, c.box.height}));
        EXPECT_FALSE(d->flags & DOC_SELECTION);
        const auto got = covered(d->work);
        if (c.stamped_count >= 0) {
            EXPECT_EQ(static_cast<int>(got.size()), c.stamped_count);
        }
        for (const auto& p : c.stamped) {
            EXPECT_NE(SurfaceRow(d->work, p.second)[p.first], 255) << p.first << "," << p.second;
        }
    }
}

TEST_F(DrawModes, FreeHandTheToolDrawsItselfStillMovesPrev)
{
    Rig r(3, TOOL_HOST_SHAPES | TOOL_OWN_FREEHAND);
    HWND image = r.open(64, 64);
    ASSERT_TRUE(image);
    ImageDocument* d = Rig::doc(image);
    play(Rig::canvas(image), {{'D', 10, 10}, {'M', 20, 12}});
    EXPECT_EQ(d->prev_x, 20);
    EXPECT_EQ(d->prev_y, 12);
    play(Rig::canvas(image), {{'U', 22, 14}});
    EXPECT_EQ(d->prev_x, 22);
}

TEST_F(DrawModes, CurveStampsAlongItsPath)
{
    Rig r(3, TOOL_HOST_SHAPES);
    HWND image = r.open(64, 64);
    ASSERT_TRUE(image);
    ImageDocument* d = Rig::doc(image);
    DocumentSetBrush(d, pen_shapes, 0);
    draw_mode = DRAW_CURVE;
    // Control points on the line between the ends: the curve is that line.
    play(Rig::canvas(image), {{'D', 10, 30}, {'U', 50, 30}, {'D', 20, 30}, {'U', 20, 30}, {'D', 40, 30},
                              {'U', 40, 30}});
    const auto got = covered(d->work);
    EXPECT_EQ(got, run(10, 30, 50, 30));
}

struct ProjectionCase {
    const char* name;
    StrokePoint c0, c1, c2, p;
    bool ok;
    StrokePoint q;
};

TEST(ParallelProjection, FootOfThePerpendicular)
{
    const ProjectionCase cases[] = {
        {"horizontal", {0, 0}, {10, 0}, {0, 5}, {3, 8}, true, {3, 5}},
        {"vertical", {4, 4}, {4, 9}, {20, 0}, {7, 13}, true, {20, 13}},
        {"diagonal, truncated", {0, 0}, {1, 1}, {0, 0}, {3, 0}, true, {1, 1}},
        {"diagonal, truncated toward zero", {0, 0}, {1, 1}, {0, 0}, {-3, 0}, true, {-1, -1}},
        {"equal end points: no direction", {7, 7}, {7, 7}, {1, 2}, {30, 40}, false, {-99, -99}},
    };
    for (const ProjectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        StrokePoint q{-99, -99};
        EXPECT_EQ(ProjectParallel(c.c0, c.c1, c.c2, c.p, &q), c.ok);
        EXPECT_EQ(q.x, c.q.x);
        EXPECT_EQ(q.y, c.q.y);
    }
}

struct PreviewCase {
    const char* name;
    bool transparency;
    int transparent;    // the layer's transparent index
    int pattern;
    int expect;         // every covered pixel of the composite; -1: unchanged
};

TEST_F(DrawModes, PreviewColoursFollowTheTransparencyRules)
{
    constexpr int kPrimary = 3, kSecondary = 5;
    const PreviewCase cases[] = {
        {"both colours, level 0: the primary", false, kPrimary, 0, kPrimary},
        {"both colours, level 16: the secondary over it", false, kPrimary, 16, kSecondary},
        {"transparency off ignores the transparent index", false, kSecondary, 0, kPrimary},
        {"primary transparent: the secondary only", true, kPrimary, 16, kSecondary},
        {"primary transparent at level 0: nothing", true, kPrimary, 0, -1},
        {"secondary transparent: the primary on the inverse level", true, kSecondary, 0, kPrimary},
        {"secondary transparent at level 16: nothing", true, kSecondary, 16, -1},
    };
    for (const PreviewCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r(4, TOOL_HOST_SHAPES);
        HWND image = r.open(64, 64);
        ASSERT_TRUE(image);
        ImageDocument* d = Rig::doc(image);
        HWND view = Rig::canvas(image);
        DocumentSetPrimary(d, kPrimary);
        DocumentSetSecondary(d, kSecondary);
        DocumentSetPattern(d, c.pattern);
        DocumentCurrentLayerReady(d)->transparent = c.transparent;
        if (c.transparency) d->flags |= DOC_TRANSPARENCY;
        const auto before = doctest::rows_of(d->composite);
        draw_mode = DRAW_RECT_FILL;
        play(view, {{'D', 10, 10}, {'M', 13, 12}});
        const auto after = doctest::rows_of(d->composite);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const bool inside = x >= 10 && x <= 13 && y >= 10 && y <= 12;
                const char want = inside && c.expect >= 0 ? doctest::value_char(c.expect) : before[y][x];
                ASSERT_EQ(after[y][x], want) << x << "," << y;
            }
        // The preview is the dirty rectangle, so the next compose removes it.
        EXPECT_EQ(d->dirty.left, 10);
        EXPECT_EQ(d->dirty.right, 14);
        play(view, {{'U', 13, 12}});
        EXPECT_EQ(doctest::rows_of(d->composite), before);
    }
}

// A large frame's preview is composed and repainted by its edge bands only:
// after the far corner moves, no part of the old frame stays and the inside
// is as composed, also across a mode change in the middle of the drag.
TEST_F(DrawModes, MovingALargeFrameLeavesNothingOfTheOldOne)
{
    struct Case {
        const char* name;
        std::vector<Act> moves;
    };
    const Case cases[] = {
        {"corner moved out", {{'M', 100, 90}, {'M', 110, 115}}},
        {"corner moved in", {{'M', 110, 115}, {'M', 100, 90}}},
        {"corner moved across the anchor", {{'M', 110, 115}, {'M', 2, 3}, {'M', 100, 90}}},
        {"small, then large", {{'M', 30, 30}, {'M', 100, 90}}},
        {"a line after a frame", {{'M', 110, 115}, {'M', 100, 90, DRAW_LINE}}},
    };
    const auto preview_of = [](const std::vector<Act>& moves) {
        Rig r(4, TOOL_HOST_SHAPES);
        HWND image = r.open(128, 128);
        ImageDocument* d = Rig::doc(image);
        // A pattern under the frame shows what the preview leaves behind.
        LayerRecord* layer = DocumentCurrentLayerReady(d);
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x) SurfaceRow(layer->image, y)[x] = static_cast<BYTE>((x * 7 + y * 3) & 15);
        DocumentSetDirtyRect(d, nullptr);
        ComposeDirtyRect(d);
        DocumentSetPrimary(d, 20);
        DocumentSetBrush(d, pen_shapes, 13);
        draw_mode = DRAW_RECT;
        std::vector<Act> acts{{'D', 20, 25}};
        acts.insert(acts.end(), moves.begin(), moves.end());
        play(Rig::canvas(image), acts);
        auto rows = doctest::rows_of(d->composite);
        play(Rig::canvas(image), {{'E', 0, 0}});
        return rows;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(preview_of(c.moves), preview_of({c.moves.back()}));
    }
}

TEST_F(DrawModes, BothColoursTransparentShowNoPreview)
{
    Rig r(4, TOOL_HOST_SHAPES);
    HWND image = r.open(64, 64);
    ASSERT_TRUE(image);
    ImageDocument* d = Rig::doc(image);
    DocumentSetPrimary(d, 7);
    DocumentSetSecondary(d, 7);
    DocumentCurrentLayerReady(d)->transparent = 7;
    d->flags |= DOC_TRANSPARENCY;
    DocumentSetBrush(d, pen_shapes, 13);
    const auto before = doctest::rows_of(d->composite);
    draw_mode = DRAW_LINE;
    play(Rig::canvas(image), {{'D', 10, 10}, {'M', 40, 30}});
    EXPECT_EQ(doctest::rows_of(d->composite), before);
}

TEST_F(DrawModes, HoverShowsThePenOrTheRubberBand)
{
    Rig r(4, TOOL_HOST_SHAPES | TOOL_PEN_SHAPE_CURSOR);
    HWND image = r.open(64, 64);
    ASSERT_TRUE(image);
    ImageDocument* d = Rig::doc(image);
    HWND view = Rig::canvas(image);
    DocumentSetBrush(d, pen_shapes, 0);
    DocumentSetPrimary(d, 9);
    DocumentSetPattern(d, 0);
    draw_mode = DRAW_POLYLINE;
    const auto before = doctest::rows_of(d->composite);

    // No stroke: the pen shape under the pointer, and the tool gets the move.
    play(view, {{'H', 30, 20}});
    EXPECT_EQ(doctest::rows_of(d->composite)[20][30], '9');
    EXPECT_EQ(tool_saw(view), "M");
    EXPECT_EQ(d->dirty.left, 15);
    EXPECT_EQ(d->dirty.right, 47);

    // An unfinished polyline: the rubber band from the last release point,
    // and the tool is not called.
    play(view, {{'D', 10, 10}, {'U', 20, 10}});
    rig::log().clear();
    play(view, {{'H', 20, 30}});
    EXPECT_EQ(tool_saw(view), "");
    const auto band = doctest::rows_of(d->composite);
    for (int y = 10; y <= 30; ++y) EXPECT_EQ(band[y][20], '9') << y;
    EXPECT_EQ(band[20][30], before[20][30]);   // the pen preview went
}

// The active image follows the pointer while another window of the program
// (the tool window, after a click on a tool) has the focus: preview and
// coordinates; the preview goes when the pointer leaves the canvas. An
// image that is not the active one takes no move.
TEST_F(DrawModes, HoverFollowsThePointerWhileAToolWindowHasTheFocus) {
    Rig r(4, TOOL_HOST_SHAPES | TOOL_PEN_SHAPE_CURSOR);
    HWND back = r.open(64, 64);
    HWND image = r.open(64, 64);
    ASSERT_TRUE(back && image);
    ImageDocument* d = Rig::doc(image);
    HWND view = Rig::canvas(image);
    DocumentSetBrush(d, pen_shapes, 0);
    DocumentSetPrimary(d, 9);
    DocumentSetPattern(d, 0);
    draw_mode = DRAW_FREE;
    const auto before = doctest::rows_of(d->composite);
    const auto back_before = doctest::rows_of(Rig::doc(back)->composite);
    SetFocus(tool_window);
    ASSERT_NE(GetFocus(), view);

    play(view, {{'H', 30, 20}});
    EXPECT_EQ(doctest::rows_of(d->composite)[20][30], '9');
    EXPECT_EQ(tool_saw(view), "M");
    std::vector<rig::Seen> texts = rig::seen(SB_SETTEXT, status_bar);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back().text, "(   30 ,   20 )");

    SendMessageA(view, WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(doctest::rows_of(d->composite), before);

    rig::log().clear();
    play(Rig::canvas(back), {{'H', 10, 10}});
    EXPECT_EQ(tool_saw(Rig::canvas(back)), "");
    EXPECT_TRUE(rig::seen(SB_SETTEXT, status_bar).empty());
    EXPECT_EQ(doctest::rows_of(Rig::doc(back)->composite), back_before);
}

TEST_F(DrawModes, NoRubberBandForAToolWithoutThePenShapeMark)
{
    Rig r(4, TOOL_HOST_SHAPES);
    tool_uses_pen_shape[4] = 0;
    HWND image = r.open(64, 64);
    ASSERT_TRUE(image);
    ImageDocument* d = Rig::doc(image);
    HWND view = Rig::canvas(image);
    DocumentSetBrush(d, pen_shapes, 0);
    DocumentSetPrimary(d, 9);
    draw_mode = DRAW_POLYLINE;
    play(view, {{'D', 10, 10}, {'U', 20, 10}});
    ComposeDirtyRect(d);
    const auto before = doctest::rows_of(d->composite);
    rig::log().clear();
    play(view, {{'H', 20, 30}});
    EXPECT_EQ(tool_saw(view), "M");
    EXPECT_EQ(doctest::rows_of(d->composite), before);
}

}  // namespace
