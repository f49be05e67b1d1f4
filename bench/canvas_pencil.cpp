// A pencil move of 8 image pixels through the canvas, from WM_MOUSEMOVE to
// the repainted backing image of a 1024 x 768 window, on a 2048 x 2048
// document of 8 layers, against a full compose of the view (the whole image
// composed, then the whole view rendered) in the same run. The counter
// "of_full_compose" is the move's share of the full compose: the goal is
// under 1/200 at 400 % and under 1/20 at 4000 %.
#include <benchmark/benchmark.h>

#include "canvas_scene.h"
#include "shell/plugin_host.h"

namespace {

using benchscene::Scene;
using benchscene::scene;
using benchscene::seconds_of;

// The baseline: compose the whole image and render the whole view.
void BM_FullComposeOfTheView(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.ok()) return state.SkipWithError("window not made");
    s.zoom(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        s.full_compose();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FullComposeOfTheView)->Arg(400)->Arg(4000)->Unit(benchmark::kMillisecond);

// The pencil dragged back and forth by 8 image pixels in the middle of the view.
void BM_PencilMove8Pixels(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.ok()) return state.SkipWithError("window not made");
    current_tool = 3;  // the pencil, straight from the built-in table
    const int zoom = static_cast<int>(state.range(0));
    s.zoom(zoom);
    const double full = seconds_of([&] { s.full_compose(); }, 3);
    // Canvas pixels of the image point in the middle of the window.
    const int x0 = 512 - s.d->canvas_x, y0 = 384 - s.d->canvas_y, step = 8 * zoom / 100;
    SendMessageA(s.view, WM_LBUTTONDOWN, MK_LBUTTON, QL_MAKELPARAM_POINT(x0, y0));
    int x = x0;
    int64_t moves = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        x = x == x0 ? x0 + step : x0;
        SendMessageA(s.view, WM_MOUSEMOVE, MK_LBUTTON, QL_MAKELPARAM_POINT(x, y0));
        ++moves;
    }
    const double each = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                        static_cast<double>(moves ? moves : 1);
    SendMessageA(s.view, WM_LBUTTONUP, 0, QL_MAKELPARAM_POINT(x, y0));
    // A move that drew nothing, or a view without a backing image, measures nothing.
    int32_t ix = 0, iy = 0;
    DocumentViewToImage(s.d, x0, y0, &ix, &iy);
    int backing_width = 0, backing_height = 0;
    QlGetBackingSize(s.view, &backing_width, &backing_height);
    if (SurfaceRow(DocumentCurrentLayerReady(s.d)->image, iy)[ix] != 7 || backing_width <= 0 || backing_height <= 0)
        return state.SkipWithError("the pencil did not reach the view");
    state.counters["of_full_compose"] = full > 0 ? each / full : 0;
}
BENCHMARK(BM_PencilMove8Pixels)->Arg(400)->Arg(4000)->Unit(benchmark::kMicrosecond);

}  // namespace
