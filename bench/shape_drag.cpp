// Speech-bubble shapes on a 2048 x 2048 image: twenty shapes of every kind,
// half of them with two lines of text. One step of dragging a 256 x 256
// bubble (move, then redraw the overlay over the old and new places) beside
// the baseline of the same run, a redraw of the whole overlay; the step's
// share of it is reported as "of_whole_overlay" (goal: under 1/20).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "core/doc/document.h"
#include "core/doc/layers.h"
#include "core/doc/rich_text.h"
#include "core/doc/shapes.h"
#include "core/ops/shape_render.h"

namespace {

constexpr int kSide = 2048;
constexpr int kShapes = 20;
constexpr int kShapeSide = 256;

void add_text(Shape* s, const RGBQUAD* table) {
    auto* block = new RichTextBlock;
    block->divisor = 16;
    block->vertical = 0;
    block->alignment = 1;
    const char text[] = "Bonjour le monde\r\nふきだし";
    if (!RichTextSetText(block, text, sizeof text - 1)) {
        delete block;
        return;
    }
    TextRun format;
    format.size = 16 * 16;
    format.colour = RGB(table[3].rgbRed, table[3].rgbGreen, table[3].rgbBlue);
    std::strcpy(format.face, "DejaVu Sans");
    RichTextAppendRun(block, format, 0);
    block->box = {0, 0, 0, 0};
    RichTextUpdateBox(block);
    const int32_t w = block->box.right - block->box.left, h = block->box.bottom - block->box.top;
    OffsetRect(&block->box, (s->bounds.left + s->bounds.right - w) / 2, (s->bounds.top + s->bounds.bottom - h) / 2);
    s->text = block;
}

struct Scene {
    ImageDocument* d = nullptr;
    Shape* dragged = nullptr;

    Scene() {
        // Text is drawn through the display toolkit's fonts.
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "bench_shape_drag";
        static char* argv[] = {name, nullptr};
        if (!QlInitApplication(&argc, argv)) return;
        d = DocumentCreate();
        if (!d || !DocumentInitBlank(d, kSide, kSide) || !SurfaceReady(d->shapes.overlay)) return;
        const RGBQUAD* table = SurfaceColours(d->shapes.overlay);
        for (int i = 0; i < kShapes; ++i) {
            NewShapeOptions o{};
            o.kind = i % 6;
            o.points = 12;
            o.fill_primary = 10 + i;
            o.fill_secondary = 40 + i;
            o.fill_pattern = i % 17;
            o.border_primary = o.border_secondary = 0;
            o.border_width = 3;
            Shape* s = NewShape(o);
            if (!s) return;
            const int x = 40 + (i % 5) * 400, y = 60 + (i / 5) * 500;
            s->FitToRect({x, y, x + kShapeSide, y + kShapeSide});
            s->UpdateBounds();
            s->number = i;
            if (i % 2 == 0) add_text(s, table);
            ShapeLayerAppend(&d->shapes, s);
            if (i == 6) dragged = s;  // an ellipse with text, on the second row
        }
        ShapeLayerSetDirty(&d->shapes, nullptr);
        ShapeLayerRender(&d->shapes);
        d->shapes.selected = dragged;
        d->shapes.handle_drag = 0;
    }
    ~Scene() { DocumentDelete(d, 1); }
    bool ok() const { return d && dragged; }
};

Scene& scene() {
    static Scene s;
    return s;
}

void whole_overlay(Scene& s) {
    ShapeLayerSetDirty(&s.d->shapes, nullptr);
    ShapeLayerRender(&s.d->shapes);
}

// As the shape tool's move: the shape follows the pointer one pixel, then
// the overlay is redrawn over the old and new bounds, outline and text.
void drag_step(Scene& s, int step) {
    Shape* shape = s.dragged;
    const RECT before = shape->bounds;
    s.d->shapes.last_x = shape->bounds.left;
    s.d->shapes.last_y = shape->bounds.top;
    ShapeLayerDrag(&s.d->shapes, shape->bounds.left + ((step & 1) ? -1 : 1), shape->bounds.top);
    RECT r;
    UnionRect(&r, &before, &shape->bounds);
    InflateRect(&r, shape->border_width + 1, shape->border_width + 1);
    if (shape->text) UnionRect(&r, &r, &shape->text->box);
    ShapeLayerSetDirty(&s.d->shapes, &r);
    ShapeLayerRender(&s.d->shapes);
}

void BM_WholeOverlay(benchmark::State& state) {
    Scene& s = scene();
    if (!s.ok()) return state.SkipWithError("scene not made");
    for (auto _ : state) whole_overlay(s);
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}
BENCHMARK(BM_WholeOverlay)->Unit(benchmark::kMillisecond);

void BM_DragStep256(benchmark::State& state) {
    Scene& s = scene();
    if (!s.ok()) return state.SkipWithError("scene not made");
    // The baseline of this run, timed here so that the share is of the same moment.
    const auto start = std::chrono::steady_clock::now();
    constexpr int kWholeRuns = 3;
    for (int i = 0; i < kWholeRuns; ++i) whole_overlay(s);
    const double whole =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kWholeRuns;
    int step = 0;
    const auto steps_start = std::chrono::steady_clock::now();
    for (auto _ : state) drag_step(s, step++);
    const double each =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - steps_start).count() / (step ? step : 1);
    state.counters["of_whole_overlay"] = whole > 0 ? each / whole : 0;
}
BENCHMARK(BM_DragStep256)->Unit(benchmark::kMicrosecond);

}  // namespace
