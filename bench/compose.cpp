// Composing and rendering a 2048 x 2048 document of 8 layers, against
// memcpy of the same layer bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/doc/document.h"
#include "core/doc/layers.h"
#include "core/render/compositor.h"
#include "core/render/renderer.h"
#include "lumo32.h"

namespace {

// Times the compositor and the renderer on a scene of eight 2048 x 2048 layers, for the whole
// image and for one 32 x 32 rectangle, with a memcpy of the layer bytes as the yardstick. The
// benchmarks share a single scene, built by whichever runs first, so what one leaves behind
// reaches the next. For that reason those that change the SIMD switch or the zoom put them back to
// 0 and 100 after their loop.
constexpr int kSide = 2048;
constexpr int kLayers = 8;

// The document: every layer keyed by 255 (about a quarter of its pixels),
// composed through tone level 16.
struct Scene {
    ImageDocument* d = nullptr;
    HDC view = nullptr;
    HBITMAP section = nullptr;
    HGDIOBJ old = nullptr;

    // A failed step returns early and leaves view and section null, which ok() then reports.
    Scene() {
        d = DocumentCreate();
        if (!d || !DocumentInitBlank(d, kSide, kSide)) return;
        // Starts at 1 because the blank document is counted on to bring one layer already; ok()
        // checks that the total came to 8.
        for (int i = 1; i < kLayers; ++i) DocumentAddLayer(d);
        int n = 0;
        // The list is circular and d->layers is its head without a layer of its own, so the walk
        // starts at next and ends on reaching the head again.
        for (LayerNode* node = d->layers->next; node != d->layers; node = node->next, ++n) {
            LayerRecord* layer = node->layer;
            layer->flags |= LAYER_OPACITY;
            layer->opacity = 16;
            for (int y = 0; y < kSide; ++y) {
                BYTE* row = SurfaceRow(layer->image, y);
                // With n = 0 and y = 0, x = 4 gives 4 & 3 = 0 and so the key 255, while x = 5
                // gives the index 5. Adding n moves the diagonals of key pixels from one layer to
                // the next.
                for (int x = 0; x < kSide; ++x) row[x] = ((x + y + n) & 3) ? static_cast<BYTE>((x ^ y) + n) : 255;
            }
        }
        BITMAPINFO info = {};
        info.bmiHeader.biSize = 40;
        info.bmiHeader.biWidth = kSide;
        info.bmiHeader.biHeight = kSide;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        view = CreateCompatibleDC(nullptr);
        void* bits = nullptr;
        section = CreateDIBSection(view, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        // The previous bitmap is kept because the section has to be selected out of the DC before
        // it can be deleted.
        old = SelectObject(view, section);
        d->view_dc = view;
    }
    ~Scene() {
        // The DC belongs to the scene, so the document lets go of it before being deleted; the DC
        // itself goes last, after its bitmap.
        if (d) d->view_dc = nullptr;
        DocumentDelete(d, 1);
        SelectObject(view, old);
        DeleteObject(section);
        DeleteDC(view);
    }
    bool ok() const { return d && d->layer_count == kLayers && view && section; }
    void zoom(int z) {
        d->zoom = z;
        RECT r{0, 0, kSide, kSide};   // a window the size of the image at 100 %
        LayoutView(d, &r, 1);
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

// Argument: the engine's SIMD switch (the "useMMX" setting).
void BM_ComposeWholeDocument(benchmark::State& state) {
    Scene& s = scene();
    if (!s.ok()) return state.SkipWithError("document not made");
    _LumoUseMMX(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        // Set anew in each pass, so that every compose starts from the same rectangle whatever the
        // pass before left there.
        DocumentSetDirtyRect(s.d, nullptr);
        ComposeDirtyRect(s.d);
        benchmark::ClobberMemory();
    }
    _LumoUseMMX(0);
    state.SetBytesProcessed(state.iterations() * int64_t(kSide) * kSide * kLayers);
}
BENCHMARK(BM_ComposeWholeDocument)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The reference: memcpy of the same layer bytes into the composite.
void BM_MemcpyLayerBytes(benchmark::State& state) {
    Scene& s = scene();
    if (!s.ok()) return state.SkipWithError("document not made");
    const size_t bytes = size_t(kSide) * kSide;
    for (auto _ : state) {
        // Each layer lands on the same composite, so a pass reads 8 x 4 MiB but writes over one 4
        // MiB block.
        for (LayerNode* node = s.d->layers->next; node != s.d->layers; node = node->next)
            std::memcpy(s.d->composite->bits, node->layer->image->bits, bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(bytes) * kLayers);
}
BENCHMARK(BM_MemcpyLayerBytes)->Unit(benchmark::kMillisecond);

void BM_RenderWholeView(benchmark::State& state) {
    Scene& s = scene();
    if (!s.ok()) return state.SkipWithError("document not made");
    s.zoom(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Only painting is timed here; the composite is used as it stands.
        RenderView(s.d);
        benchmark::ClobberMemory();
    }
    s.zoom(100);
}
BENCHMARK(BM_RenderWholeView)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);

// One 32 x 32 edit: compose its rectangle and paint it. Arguments: zoom,
// SIMD switch.
void BM_ComposeAndRenderDirty32(benchmark::State& state) {
    Scene& s = scene();
    if (!s.ok()) return state.SkipWithError("document not made");
    s.zoom(static_cast<int>(state.range(0)));
    _LumoUseMMX(static_cast<int32_t>(state.range(1)));
    for (auto _ : state) {
        s.d->dirty = {1000, 1000, 1032, 1032};
        // Composing comes first, since the paint after it shows the composite.
        ComposeDirtyRect(s.d);
        RenderViewDirtyRect(s.d);
        benchmark::ClobberMemory();
    }
    _LumoUseMMX(0);
    s.zoom(100);
}
BENCHMARK(BM_ComposeAndRenderDirty32)
    ->Args({100, 0})
    ->Args({100, 1})
    ->Args({400, 0})
    ->Args({400, 1})
    ->Unit(benchmark::kMicrosecond);

// The compose part of the same edit alone.
void BM_ComposeDirty32(benchmark::State& state) {
    Scene& s = scene();
    if (!s.ok()) return state.SkipWithError("document not made");
    _LumoUseMMX(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        s.d->dirty = {1000, 1000, 1032, 1032};
        ComposeDirtyRect(s.d);
        benchmark::ClobberMemory();
    }
    _LumoUseMMX(0);
}
BENCHMARK(BM_ComposeDirty32)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
