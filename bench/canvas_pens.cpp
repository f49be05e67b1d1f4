// Two canvas moves from the mouse message to the repainted backing image of
// a 1024 x 768 window at 400 %, on a 2048 x 2048 document of 8 layers,
// against a full compose of the view in the same run ("of_full_compose" is
// the move's share of it):
// - the ink pen (loaded from the program's folder by the plug-in scan) moved
//   by 16 image pixels at full tablet pressure (level 255); goal under 1/100;
// - the brush in rectangle mode moving the far corner of a 1000 x 1000
//   preview; goal under 1/2.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "canvas/canvas_hooks.h"
#include "canvas_scene.h"
#include "qlwin/wintab.h"
#include "shell/plugin_host.h"

namespace {

using benchscene::Scene;
using benchscene::scene;
using benchscene::seconds_of;

constexpr int kZoom = 400;
constexpr int kBrushTool = 4;

void pump()
{
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

// The ink pen's tool slot after a scan of the program's folder, -1 when it
// is not there. Settings go to a scratch file; a tablet counts as present.
int ink_pen_slot()
{
    static int slot = [] {
        static char folder[] = "/tmp/ql_bench_pens_XXXXXX";
        if (mkdtemp(folder)) setenv("QL_REGISTRY_FILE", (std::string(folder) + "/registry").c_str(), 1);
        QlTabletSetPresent(TRUE);
        std::error_code error;
        const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
        if (error) return -1;
        ScanPluginsIn(exe.parent_path().c_str());
        for (int i = kBuiltinToolCount; i < tool_count; ++i)
            if (tool_names && std::string(tool_names[i]) == "Ftn Pen ") return i;
        return -1;
    }();
    return slot;
}

// The per-move time of `moves` run while the state lasts.
template <typename F>
double seconds_per_move(benchmark::State& state, F move)
{
    int64_t count = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        move(count);
        ++count;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
           static_cast<double>(count ? count : 1);
}

void BM_FullComposeOfTheView(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.ok()) return state.SkipWithError("window not made");
    s.zoom(kZoom);
    for (auto _ : state) {
        s.full_compose();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FullComposeOfTheView)->Unit(benchmark::kMillisecond);

// The ink pen dragged back and forth by 16 image pixels at full pressure,
// each move a tablet packet and its mouse message through the queue.
void BM_InkPenMove16Pixels(benchmark::State& state)
{
    Scene& s = scene();
    const int pen = ink_pen_slot();
    if (!s.ok()) return state.SkipWithError("window not made");
    if (pen < 0) return state.SkipWithError("the ink pen is not in the program's folder");
    s.zoom(kZoom);
    const double full = seconds_of([&] { s.full_compose(); }, 3);
    current_tool = pen;
    POINT at{512 - s.d->canvas_x, 384 - s.d->canvas_y};
    int32_t ix = 0, iy = 0;
    DocumentViewToImage(s.d, at.x, at.y, &ix, &iy);
    ClientToScreen(s.view, &at);
    static bool entered = false;
    if (!entered) {
        // The first click activates the window; then the pen opens its
        // tablet context on the view.
        QlInjectMouse(WM_LBUTTONDOWN, at.x, at.y, 0);
        QlInjectMouse(WM_LBUTTONUP, at.x, at.y, 0);
        pump();
        SendMessageA(s.image, UM_TOOL_ENTER, static_cast<WPARAM>(pen), 0);
        entered = true;
    }
    const int step = 16 * kZoom / 100;
    QlInjectTablet(WM_LBUTTONDOWN, at.x, at.y, 1.0);
    pump();
    const double each = seconds_per_move(state, [&](int64_t n) {
        QlInjectTablet(WM_MOUSEMOVE, (n & 1) ? at.x : at.x + step, at.y, 1.0);
        pump();
    });
    // Full ink under the nib's centre (one pixel below the point) is level 255.
    const bool full_ink = s.d->work && SurfaceRow(s.d->work, iy + 1)[ix] == 0;
    QlInjectTablet(WM_LBUTTONUP, at.x, at.y, 0.0);
    pump();
    if (!full_ink) return state.SkipWithError("the ink pen did not draw at level 255");
    state.counters["of_full_compose"] = full > 0 ? each / full : 0;
}
BENCHMARK(BM_InkPenMove16Pixels)->Unit(benchmark::kMicrosecond);

// The brush in rectangle mode: anchored in the middle of the view, the far
// corner moves between two points 1000 image pixels away (the preview
// reaches far outside the view).
void BM_RectanglePreviewMove1000(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.ok()) return state.SkipWithError("window not made");
    s.zoom(kZoom);
    const double full = seconds_of([&] { s.full_compose(); }, 3);
    current_tool = kBrushTool;
    const int saved_mode = draw_mode;
    draw_mode = DRAW_RECT;
    const int x0 = 512 - s.d->canvas_x, y0 = 384 - s.d->canvas_y, far = 1000 * kZoom / 100;
    SendMessageA(s.view, WM_LBUTTONDOWN, MK_LBUTTON, QL_MAKELPARAM_POINT(x0, y0));
    const double each = seconds_per_move(state, [&](int64_t n) {
        const int dy = (n & 1) ? 0 : kZoom / 100;
        SendMessageA(s.view, WM_MOUSEMOVE, MK_LBUTTON, QL_MAKELPARAM_POINT(x0 + far, y0 + far - dy));
    });
    // Escape drops the rectangle: the document stays as it was for the next run.
    SendMessageA(s.view, WM_KEYDOWN, VK_ESCAPE, 0);
    SendMessageA(s.view, WM_LBUTTONUP, 0, QL_MAKELPARAM_POINT(x0 + far, y0 + far));
    draw_mode = saved_mode;
    current_tool = 0;
    state.counters["of_full_compose"] = full > 0 ? each / full : 0;
}
BENCHMARK(BM_RectanglePreviewMove1000)->Unit(benchmark::kMicrosecond);

}  // namespace
