// A pencil move of 8 image pixels through the canvas, from WM_MOUSEMOVE to
// the repainted backing image of a 1024 x 768 window, on a 2048 x 2048
// document of 8 layers, against a full compose of the view (the whole image
// composed, then the whole view rendered) in the same run. The counter
// "of_full_compose" is the move's share of the full compose: the goal is
// under 1/200 at 400 % and under 1/20 at 4000 %.
#include <benchmark/benchmark.h>

#include <chrono>

#include "canvas/builtin_tools.h"
#include "canvas/canvas.h"
#include "canvas/image_window.h"
#include "core/render/compositor.h"
#include "core/doc/document.h"
#include "core/doc/layers.h"
#include "core/render/renderer.h"
#include "core/ui/active_document.h"
#include "shell/globals.h"
#include "shell/plugin_host.h"

namespace {

constexpr int kSide = 2048;
constexpr int kLayers = 8;

HWND bench_client = nullptr;
LRESULT CALLBACK frame_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefFrameProcA(w, bench_client, m, wp, lp); }

// A frame, its MDI client and one image window whose client area is 1024 x 768.
struct Scene {
    HWND frame = nullptr, image = nullptr, view = nullptr;
    ImageDocument* d = nullptr;

    Scene()
    {
        WNDCLASSA wc{};
        wc.lpfnWndProc = frame_proc;
        wc.lpszClassName = "BenchFrame";
        RegisterClassA(&wc);
        WNDCLASSA image_class{};
        image_class.lpfnWndProc = ImageWndProc;
        image_class.lpszClassName = "Quillet DIB window";
        RegisterClassA(&image_class);
        WNDCLASSA canvas_class{};
        canvas_class.style = CS_OWNDC | CS_DBLCLKS;
        canvas_class.lpfnWndProc = CanvasWndProc;
        canvas_class.lpszClassName = "Quillet DIB disp window";
        RegisterClassA(&canvas_class);
        frame = CreateWindowExA(0, "BenchFrame", "bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1400, 1000, nullptr,
                                nullptr, nullptr, nullptr);
        CLIENTCREATESTRUCT ccs{nullptr, 50000};
        bench_client = CreateWindowExA(0, "MDICLIENT", "", WS_CHILD | WS_VISIBLE, 0, 0, 1400, 1000, frame, nullptr,
                                       nullptr, &ccs);
        mdi_client = bench_client;
        d = DocumentCreate();
        if (!d || !DocumentInitBlank(d, kSide, kSide)) return;
        for (int i = 1; i < kLayers; ++i) DocumentAddLayer(d);
        int n = 0;
        for (LayerNode* node = d->layers->next; node != d->layers; node = node->next, ++n) {
            LayerRecord* layer = node->layer;
            for (int y = 0; y < kSide; ++y) {
                BYTE* row = SurfaceRow(layer->image, y);
                for (int x = 0; x < kSide; ++x) row[x] = ((x + y + n) & 3) ? static_cast<BYTE>((x ^ y) + n) : 255;
            }
        }
        MDICREATESTRUCTA mcs{"Quillet DIB window", "bench", nullptr, 0, 0, 300, 300, 0, reinterpret_cast<LPARAM>(d)};
        image = reinterpret_cast<HWND>(SendMessageA(bench_client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
        if (!image) return;
        view = GetWindow(image, GW_CHILD);
        current_tool = 3;   // the pencil, straight from the built-in table
        DocumentSetPrimary(d, 7);
    }
    bool ok() const { return image && view; }

    // The view at `zoom`, the window's client area 1024 x 768.
    void zoom(int z)
    {
        d->zoom = z;
        RECT outer, client;
        GetWindowRect(image, &outer);
        GetClientRect(image, &client);
        MoveWindow(image, 0, 0, 1024 + (outer.right - outer.left - client.right),
                   768 + (outer.bottom - outer.top - client.bottom), TRUE);
        RECT area{0, 0, 1024, 768};
        LayoutView(d, &area, 0);
        MoveWindow(view, d->canvas_x, d->canvas_y, d->canvas_width, d->canvas_height, FALSE);
        SetFocus(view);
    }

    void full_compose()
    {
        DocumentSetDirtyRect(d, nullptr);
        ComposeDirtyRect(d);
        RenderView(d);
    }
};

Scene& scene()
{
    static Scene s;
    return s;
}

// The seconds one call of `f` takes, the mean of a few.
template <typename F>
double seconds_of(F f, int times)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < times; ++i) f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / times;
}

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
