// Presenting what changed on screen, in a frame holding an image window over
// a 2048 x 2048 document of 8 layers, with the display toolkit running
// (offscreen unless QT_QPA_PLATFORM says otherwise):
// - a 32 x 32 square drawn into the view and presented, against a present of
//   the whole 1920 x 1200 frame (what a resize or an expose costs); the
//   counter "of_full_present" is the square's share, the goal under 1/30;
// - a pencil move from the mouse message through the tool, compose, render
//   and present, against the same move sent straight to the canvas (the
//   pencil move alone), with the frame at 640 x 480 and at 1920 x 1200; the
//   counter "of_pencil_move" is the ratio, the goal under 10 at any size.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "canvas_scene.h"
#include "shell/plugin_host.h"

namespace {

using benchscene::Scene;
using benchscene::seconds_of;

// Runs every queued message, then presents and lets the toolkit paint.
void pump() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

bool have_display() {
    static const bool ok = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // The offscreen display cannot grab the mouse, and says so at every press.
        setenv("QT_LOGGING_RULES", "default.warning=false", 0);
        return QlInitApplication(nullptr, nullptr) != FALSE;
    }();
    return ok;
}

// The frame at `width` x `height`, its image window filling the MDI client,
// the view at `zoom`; everything painted and presented once.
Scene& scene_at(int width, int height, int zoom) {
    Scene& s = benchscene::scene();
    if (!s.ok()) return s;
    MoveWindow(s.frame, 0, 0, width, height, TRUE);
    RECT client;
    GetClientRect(s.frame, &client);
    MoveWindow(benchscene::bench_client, 0, 0, client.right, client.bottom, TRUE);
    GetClientRect(benchscene::bench_client, &client);
    MoveWindow(s.image, 0, 0, client.right, client.bottom, TRUE);
    s.d->zoom = zoom;
    RECT area;
    GetClientRect(s.image, &area);
    LayoutView(s.d, &area, 0);
    MoveWindow(s.view, s.d->canvas_x, s.d->canvas_y, s.d->canvas_width, s.d->canvas_height, FALSE);
    SetFocus(s.view);
    s.full_compose();
    InvalidateRect(s.frame, nullptr, TRUE);
    UpdateWindow(s.frame);
    pump();
    return s;
}

// The whole frame presented: every part of it composed again and shown.
void BM_FullPresent(benchmark::State& state) {
    if (!have_display()) return state.SkipWithError("no display toolkit");
    Scene& s = scene_at(1920, 1200, 100);
    if (!s.ok()) return state.SkipWithError("window not made");
    for (auto _ : state) {
        RedrawWindow(s.frame, nullptr, nullptr, RDW_FRAME);
        pump();
    }
}
BENCHMARK(BM_FullPresent)->Unit(benchmark::kMillisecond);

// A 32 x 32 square drawn through the view's DC, then presented.
void BM_Present32x32(benchmark::State& state) {
    if (!have_display()) return state.SkipWithError("no display toolkit");
    Scene& s = scene_at(1920, 1200, 100);
    if (!s.ok()) return state.SkipWithError("window not made");
    const double full = seconds_of(
        [&] {
            RedrawWindow(s.frame, nullptr, nullptr, RDW_FRAME);
            pump();
        },
        5);
    HDC dc = GetDC(s.view);
    HBRUSH brushes[2] = {CreateSolidBrush(RGB(200, 0, 0)), CreateSolidBrush(RGB(0, 0, 200))};
    int n = 0;
    int64_t presents = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        RECT r{400, 300, 432, 332};
        FillRect(dc, &r, brushes[++n & 1]);
        pump();
        ++presents;
    }
    const double each = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                        static_cast<double>(presents ? presents : 1);
    ReleaseDC(s.view, dc);
    for (HBRUSH b : brushes) DeleteObject(b);
    state.counters["of_full_present"] = full > 0 ? each / full : 0;
}
BENCHMARK(BM_Present32x32)->Unit(benchmark::kMicrosecond);

// The pencil dragged back and forth by 8 image pixels at 400 %: the baseline
// sends the move straight to the canvas; the measured path takes it as the
// display delivers it (a screen point), through the queue, and presents.
void BM_PencilMoveToScreen(benchmark::State& state) {
    if (!have_display()) return state.SkipWithError("no display toolkit");
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    Scene& s = scene_at(width, height, 400);
    if (!s.ok()) return state.SkipWithError("window not made");
    current_tool = 3;  // the pencil, straight from the built-in table
    RECT view_client;
    GetClientRect(s.image, &view_client);
    // A point in the middle of the image window, in canvas pixels and on the screen.
    POINT mid{view_client.right / 2, view_client.bottom / 2};
    MapWindowPoints(s.image, s.view, &mid, 1);
    const int step = 8 * 4;
    POINT screen = mid;
    ClientToScreen(s.view, &screen);

    SendMessageA(s.view, WM_LBUTTONDOWN, MK_LBUTTON, QL_MAKELPARAM_POINT(mid.x, mid.y));
    int x = mid.x;
    const double alone = seconds_of(
        [&] {
            x = x == mid.x ? mid.x + step : mid.x;
            SendMessageA(s.view, WM_MOUSEMOVE, MK_LBUTTON, QL_MAKELPARAM_POINT(x, mid.y));
        },
        2000);
    SendMessageA(s.view, WM_LBUTTONUP, 0, QL_MAKELPARAM_POINT(x, mid.y));
    pump();

    QlInjectMouse(WM_LBUTTONDOWN, screen.x, screen.y, 0);
    pump();
    int sx = screen.x;
    int64_t moves = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        sx = sx == screen.x ? screen.x + step : screen.x;
        QlInjectMouse(WM_MOUSEMOVE, sx, screen.y, 0);
        pump();
        ++moves;
    }
    const double each = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                        static_cast<double>(moves ? moves : 1);
    QlInjectMouse(WM_LBUTTONUP, sx, screen.y, 0);
    pump();
    int32_t ix = 0, iy = 0;
    DocumentViewToImage(s.d, mid.x, mid.y, &ix, &iy);
    if (SurfaceRow(DocumentCurrentLayerReady(s.d)->image, iy)[ix] != 7)
        return state.SkipWithError("the pencil did not reach the view");
    state.counters["of_pencil_move"] = alone > 0 ? each / alone : 0;
}
BENCHMARK(BM_PencilMoveToScreen)->Args({640, 480})->Args({1920, 1200})->Unit(benchmark::kMicrosecond);

}  // namespace
