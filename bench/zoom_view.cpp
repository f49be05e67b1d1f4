// The zoom editor's enlarged view: a 256 x 256 region drawn at 4x with its
// grid, against the image view's renderer drawing the same pixels at 400 %
// (the baseline, in the same run); and one pencil step of the view (plot,
// recompose the pixel, redraw its enlarged cell).
#include <benchmark/benchmark.h>

#include "core/doc/document.h"
#include "core/doc/layers.h"
#include "core/ops/paint.h"
#include "core/render/compositor.h"
#include "core/render/renderer.h"
#include "lumo32.h"
#include "windows/zoom_window.h"

namespace {

// All the benchmarks draw one shared document into one 32-bit memory bitmap, so their times differ
// by drawing path and not by target. The scene is built on first use, outside the timed loops, and
// each benchmark checks it before drawing. The renderer reaches the bitmap through the document's
// view_dc, which is lent for that run only, while the zoom drawing is handed the DC directly. The
// pencil benchmark alters the image and is registered last, so in the default order the others see
// the original pattern.
constexpr int kSide = 256;
constexpr int kMagnification = 4;
constexpr int kView = kSide * kMagnification;

// Owns the document, the DC and the bitmap. A failed document setup returns early with dc and
// section still null, which ok() reports as false.
struct Scene {
    ImageDocument* d = nullptr;
    HDC dc = nullptr;
    HBITMAP section = nullptr;
    HGDIOBJ old = nullptr;

    Scene() {
        d = DocumentCreate();
        if (!d || !DocumentInitBlank(d, kSide, kSide)) return;
        LayerRecord* layer = DocumentGetCurrentLayer(d);
        for (int y = 0; y < kSide; ++y) {
            BYTE* row = SurfaceRow(layer->image, y);
            // Both operands are below 256, so the result fits a byte, and each row holds every
            // palette index exactly once.
            for (int x = 0; x < kSide; ++x) row[x] = static_cast<BYTE>(x ^ y);
        }
        DocumentSetDirtyRect(d, nullptr);
        ComposeDirtyRect(d);
        d->magnification = kMagnification;
        d->zoom_region = {0, 0, kSide, kSide};
        BITMAPINFO info = {};
        info.bmiHeader.biSize = 40;
        info.bmiHeader.biWidth = kView;
        info.bmiHeader.biHeight = kView;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        dc = CreateCompatibleDC(nullptr);
        void* bits = nullptr;
        section = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        // The previous bitmap is kept because the section must be selected out before it can be
        // deleted.
        old = SelectObject(dc, section);
    }
    ~Scene() {
        // The DC belongs to the scene, so the document lets go of it before being deleted.
        if (d) d->view_dc = nullptr;
        DocumentDelete(d, 1);
        SelectObject(dc, old);
        DeleteObject(section);
        DeleteDC(dc);
    }
    bool ok() const { return d && dc && section; }
};

Scene& scene() {
    static Scene s;
    return s;
}

void BM_RendererAt400(benchmark::State& state) {
    Scene& s = scene();
    if (!s.ok()) return state.SkipWithError("document not made");
    s.d->view_dc = s.dc;
    s.d->zoom = 400;
    RECT r{0, 0, kView, kView};
    // Laid out once, before timing: 256 pixels at 400 % fill the 1024-pixel view exactly.
    LayoutView(s.d, &r, 1);
    for (auto _ : state) RenderView(s.d);
    s.d->view_dc = nullptr;
    // Counts source pixels, 65536 per iteration, not enlarged ones, so the rates compare directly
    // with the zoom drawing.
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}
BENCHMARK(BM_RendererAt400)->Unit(benchmark::kMicrosecond);

void BM_ZoomViewDrawWithGrid(benchmark::State& state) {
    Scene& s = scene();
    if (!s.ok()) return state.SkipWithError("document not made");
    // The last corner is inclusive, hence kSide - 1; the pencil step passes the same point twice
    // for a single cell.
    for (auto _ : state) ZoomDrawPixels(s.dc, s.d, 0, 0, kSide - 1, kSide - 1, true);
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}
BENCHMARK(BM_ZoomViewDrawWithGrid)->Unit(benchmark::kMicrosecond);

void BM_ZoomViewDrawNoGrid(benchmark::State& state) {
    Scene& s = scene();
    if (!s.ok()) return state.SkipWithError("document not made");
    for (auto _ : state) ZoomDrawPixels(s.dc, s.d, 0, 0, kSide - 1, kSide - 1, false);
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}
BENCHMARK(BM_ZoomViewDrawNoGrid)->Unit(benchmark::kMicrosecond);

void BM_ZoomPencilStep(benchmark::State& state) {
    Scene& s = scene();
    if (!s.ok()) return state.SkipWithError("document not made");
    int step = 0;
    for (auto _ : state) {
        // Walks the image row by row: step 300 gives x = 44, y = 1, and step 65536 starts again at
        // the first pixel.
        const int x = step % kSide, y = (step / kSide) % kSide;
        ++step;
        PlotDithered(s.d, x, y);
        ComposeDirtyRect(s.d);
        ZoomDrawPixels(s.dc, s.d, x, y, x, y, true);
    }
}
BENCHMARK(BM_ZoomPencilStep)->Unit(benchmark::kMicrosecond);

}  // namespace
