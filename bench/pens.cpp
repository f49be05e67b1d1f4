// Pen steps on a 2048 x 2048 document of 8 layers, each against a baseline
// in the same run. A 64-pixel drag step of the colour pencil and of the
// brush pen at full pressure over fresh paper, as the canvas serves it (the pen composes its
// box, the canvas renders it), against composing and rendering the same boxes
// in the same order ("of_compose_render", goal: under 2; "of_one_box_repeated"
// against one box composed and rendered over and over). The gradient tool's linear and circular fills of the whole
// image, from the built library, against a tone-pattern fill of the same
// pixels ("of_pattern_fill", goal: under 8).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "canvas/pen_host.h"
#include "canvas_scene.h"
#include "lumo32.h"
#include "nib_engine.h"
#include "quillet_plugin.h"
#include "shape_engine.h"

namespace {

constexpr int kSide = benchscene::kSide;
constexpr int kStep = 64;

// The shared canvas scene with what the pens need besides: the undo copies
// and open masks, the colour table, a round 32 x 32 pen shape, and the
// registry in a scratch file.
struct PenScene {
    benchscene::Scene& s = benchscene::scene();
    ImageDocument* d = s.d;
    HWND view = s.view;
    DibSurface* shape = nullptr;

    PenScene()
    {
        char folder[] = "/tmp/ql_bench_pens_XXXXXX";
        if (mkdtemp(folder)) setenv("QL_REGISTRY_FILE", (std::string(folder) + "/registry").c_str(), 1);
        if (!s.ok()) return;
        s.zoom(100);
        for (LayerNode* node = d->layers->next; node != d->layers; node = node->next) {
            SurfaceCopy(node->layer->backup, node->layer->image);
            _LumoFillDIB(node->layer->mask->header, node->layer->mask->bits, 255);
        }
        d->colour_task.SetPalette(SurfaceColours(d->layers->next->layer->image));
        d->colour_task.table.Build();
        shape = SurfaceNewSized(32, 32);
        if (!shape) return;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                SurfaceRow(shape, y)[x] = (x - 15) * (x - 15) + (y - 15) * (y - 15) <= 100 ? 0 : 255;
        d->brush = shape;
    }
    bool ok() const { return s.ok() && shape; }
};

PenScene& scene()
{
    static PenScene s;
    return s;
}

using benchscene::seconds_of;

// The canvas's part after a pen step: the pen has composed the box it
// reports, the canvas repaints it.
void serve(ImageDocument* d)
{
    RenderViewDirtyRect(d);
    d->flags &= 0x00FFFFFF;
}

// Composes and renders the box a step from x to x + 64 on row y reports:
// the pen's reach around both points.
void compose_render(ImageDocument* d, int x, int y)
{
    d->dirty = {x - 15, y - 15, x + kStep + 17, y + 17};
    ComposeDirtyRect(d);
    serve(d);
}

// Each step draws over fresh paper: a stroke runs along a row band of what
// the window shows, 64 pixels a step; the next band starts a new stroke
// (`press`, untimed); when the bands are used up the current layer is put
// back from its undo copy, untimed too. `step` draws one step.
// The baseline composes and renders the same boxes in the same order, so
// that both find the layers' rows equally far from the processor.
template <typename Press, typename Step>
void drag_steps(benchmark::State& state, PenScene& s, Press press, Step step)
{
    // Inside what the 1024 x 768 window shows, so that the render draws;
    // bands 40 rows apart stay clear of the largest nib.
    constexpr int kLeft = 64, kTop = 64, kSteps = 14, kBand = 40, kBands = 16;
    // Also the old baseline, one box over and over, for comparison: its
    // layers' rows stay in the nearest caches, which no drag step finds.
    const double one_box = seconds_of([&] { compose_render(s.d, 300, 300); }, 500);
    const double baseline = seconds_of(
                                [&] {
                                    for (int band = 0; band < kBands; ++band)
                                        for (int x = kLeft; x < kLeft + kSteps * kStep; x += kStep)
                                            compose_render(s.d, x, kTop + band * kBand);
                                },
                                20) /
                            (kBands * kSteps);
    LayerRecord* layer = DocumentCurrentLayerReady(s.d);
    int x = kLeft, band = 0;
    auto start_stroke = [&] {
        if (band == kBands) {
            band = 0;
            if (layer) SurfaceCopy(layer->image, layer->backup);
        }
        x = kLeft;
        s.d->point_x = s.d->prev_x = x;
        s.d->point_y = s.d->prev_y = kTop + band * kBand;
        press();
        serve(s.d);
    };
    start_stroke();
    int64_t steps = 0;
    double total = 0;
    for (auto _ : state) {
        if (x == kLeft + kSteps * kStep) {
            state.PauseTiming();
            ++band;
            start_stroke();
            state.ResumeTiming();
        }
        const auto one = std::chrono::steady_clock::now();
        s.d->prev_x = x;
        s.d->prev_y = kTop + band * kBand;
        x += kStep;
        s.d->point_x = x;
        s.d->point_y = s.d->prev_y;
        step();
        serve(s.d);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - one).count();
        ++steps;
    }
    if (layer) SurfaceCopy(layer->image, layer->backup);
    const double each = total / static_cast<double>(steps ? steps : 1);
    state.counters["of_compose_render"] = baseline > 0 ? each / baseline : 0;
    state.counters["of_one_box_repeated"] = one_box > 0 ? each / one_box : 0;
}

void BM_PencilDragStep64(benchmark::State& state)
{
    PenScene& s = scene();
    if (!s.ok()) return state.SkipWithError("window not made");
    nib::Engine e;
    const nib::ShapeMix mix{50, 80, 100};
    drag_steps(
        state, s, [&] { nib::ShapePress(&e, s.d, mix, false); }, [&] { nib::ShapeDrag(&e, s.d, mix, false); });
    nib::EngineUnload(&e);
}
BENCHMARK(BM_PencilDragStep64)->Unit(benchmark::kMicrosecond);

void BM_BrushPenDragStep64(benchmark::State& state)
{
    PenScene& s = scene();
    if (!s.ok()) return state.SkipWithError("window not made");
    nib::Engine e;
    if (!nib::EngineLoad(&e, "Software\\Halvorn!\\Quillet\\Add-In\\BenchBrush", nib::kWideNib))
        return state.SkipWithError("engine not loaded");
    nib::BuildNibKernels(&e);
    e.pressure = 80 + 300;   // the largest nib
    drag_steps(state, s, [&] { nib::PenPress(&e, s.d, false); }, [&] { nib::PenDrag(&e, s.d, false); });
    nib::EngineUnload(&e);
}
BENCHMARK(BM_BrushPenDragStep64)->Unit(benchmark::kMicrosecond);

// ---- The gradient tool ----

QLPenProc load_rampfill()
{
    static QLPenProc pen = [] {
        HMODULE module = LoadLibraryA("Rampfill.so");
        return module ? reinterpret_cast<QLPenProc>(reinterpret_cast<void (*)()>(GetProcAddress(module, "_QLPen")))
                      : nullptr;
    }();
    return pen;
}

// The tool's settings as stored, taken when it is selected.
void select_gradient(QLPenProc pen, HWND view, bool linear)
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Halvorn!\\Quillet\\Add-In\\Rampfill", 0, nullptr, 0,
                    KEY_ALL_ACCESS, nullptr, &key, &disposition);
    const DWORD is_line = linear ? 1 : 0, colours = 16;
    RegSetValueExA(key, "IsLine", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&is_line), sizeof is_line);
    RegSetValueExA(key, "Colors", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&colours), sizeof colours);
    BYTE ramp[16];
    for (int i = 0; i < 16; ++i) ramp[i] = static_cast<BYTE>(16 + i);
    RegSetValueExA(key, "Data", 0, REG_BINARY, ramp, sizeof ramp);
    RegCloseKey(key);
    pen(view, UM_TOOL_LEAVE, 0, 0, nullptr);
    pen(view, UM_TOOL_ENTER, 0, 0, nullptr);
}

void BM_GradientFill(benchmark::State& state)
{
    PenScene& s = scene();
    QLPenProc pen = load_rampfill();
    if (!s.ok() || !pen) return state.SkipWithError("window or gradient tool not made");
    const bool linear = state.range(0) == 1;
    select_gradient(pen, s.view, linear);
    LayerRecord* layer = DocumentCurrentLayerReady(s.d);
    DibSurface* target = layer->image;
    const double baseline = seconds_of(
        [&] { _LumoFillRectEx(target->header, target->bits, 0, 0, kSide, kSide, 9, 8); }, 10);
    PenBlock block;
    int64_t fills = 0;
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        _LumoFillDIB(s.d->work->header, s.d->work->bits, 0);   // the whole image is the shape
        s.d->selection = {0, 0, kSide, kSide};
        s.d->anchor_x = s.d->anchor_y = 0;
        s.d->point_x = s.d->point_y = kSide;
        BuildPenBlock(&block, s.d);
        block.drag_left = block.drag_top = 0;
        block.drag_right = block.drag_bottom = kSide;
        state.ResumeTiming();
        const auto one = std::chrono::steady_clock::now();
        pen(s.view, WM_LBUTTONUP, 0, 0, &block);
        benchmark::ClobberMemory();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - one).count();
        ++fills;
    }
    const double each = total / static_cast<double>(fills ? fills : 1);
    pen(s.view, UM_TOOL_LEAVE, 0, 0, nullptr);
    if (!(block.flags & REQ_REPAINT)) return state.SkipWithError("the gradient filled nothing");
    state.counters["of_pattern_fill"] = baseline > 0 ? each / baseline : 0;
}
BENCHMARK(BM_GradientFill)->Arg(1)->Arg(0)->ArgNames({"linear"})->Unit(benchmark::kMillisecond);

}  // namespace
