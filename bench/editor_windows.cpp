// Palette commands over a 2048 x 2048 document of 8 layers (reverse and the
// web palette) against memcpy of the same layer bytes, and the layer
// manager's thumbnail after a 32 x 32 stroke against a whole thumbnail.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/doc/document.h"
#include "core/doc/layers.h"
#include "windows/layer_windows.h"
#include "windows/palette_window.h"

namespace {

// Times two palette commands that work through a whole document, and the layer thumbnail made from
// scratch or updated for a small rectangle. Each benchmark builds a scene of its own, outside the
// timed loop, because the palette commands change the document in place and would otherwise pass
// their result on to the next. The memcpy case moves as many bytes as the eight layers hold and
// gives the scale for the palette figures.
constexpr int kSide = 2048;
constexpr int kLayers = 8;

struct Scene {
    ImageDocument* d = nullptr;
    Scene() {
        d = DocumentCreate();
        if (!d || !DocumentInitBlank(d, kSide, kSide)) return;
        for (int i = 1; i < kLayers; ++i) DocumentAddLayer(d);
        int n = 0;
        for (LayerNode* node = d->layers->next; node != d->layers; node = node->next, ++n) {
            LayerRecord* layer = node->layer;
            RGBQUAD* c = SurfaceColours(layer->image);
            // Each product is cut to a byte: entry 100 gets blue 700 mod 256 = 188, green 300 mod
            // 256 = 44 and red 100. Red equals the index, so all 256 colours differ.
            for (int i = 0; i < 256; ++i) c[i] = RGBQUAD{BYTE(i * 7), BYTE(i * 3), BYTE(i), 0};
            // The colours were written straight into the table, so the sync has to follow the
            // loop.
            SurfaceSyncPalette(layer->image);
            for (int y = 0; y < kSide; ++y) {
                BYTE* row = SurfaceRow(layer->image, y);
                // Cut to a byte as well: x = 300, y = 5, n = 2 gives 297 + 2 = 299, stored as 43.
                // Every 256 pixels of a row run through all 256 indexes.
                for (int x = 0; x < kSide; ++x) row[x] = static_cast<BYTE>((x ^ y) + n);
            }
        }
    }
    ~Scene() { DocumentDelete(d, 1); }
    bool ok() const { return d && d->layer_count == kLayers; }
};

void BM_MemcpyLayers(benchmark::State& state) {
    const size_t bytes = size_t(kSide) * kSide;
    std::vector<BYTE> from(bytes * kLayers, 1), to(bytes * kLayers);
    for (auto _ : state) {
        for (int i = 0; i < kLayers; ++i) std::memcpy(to.data() + i * bytes, from.data() + i * bytes, bytes);
        benchmark::DoNotOptimize(to.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes) * kLayers);
}
BENCHMARK(BM_MemcpyLayers)->Unit(benchmark::kMillisecond);

void BM_ReversePalette(benchmark::State& state) {
    Scene s;
    if (!s.ok()) {
        state.SkipWithError("no document");
        return;
    }
    // Passes are not reset: each one works on the indexes and colours the last one left.
    for (auto _ : state) ReversePaletteIndices(s.d);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSide) * kSide * kLayers);
}
BENCHMARK(BM_ReversePalette)->Unit(benchmark::kMillisecond);

void BM_WebPalette(benchmark::State& state) {
    Scene s;
    if (!s.ok()) {
        state.SkipWithError("no document");
        return;
    }
    for (auto _ : state) ApplyWebPalette(s.d);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSide) * kSide * kLayers);
}
BENCHMARK(BM_WebPalette)->Unit(benchmark::kMillisecond);

void BM_ThumbnailWhole(benchmark::State& state) {
    Scene s;
    if (!s.ok()) {
        state.SkipWithError("no document");
        return;
    }
    LayerRecord* layer = DocumentGetCurrentLayer(s.d);
    for (auto _ : state) {
        // Forgetting the thumbnail first makes every pass build it whole; without this a kept one
        // could be returned.
        LayerThumbnailForget(layer);
        benchmark::DoNotOptimize(LayerThumbnail(layer, nullptr));
    }
    // Clears the thumbnails while the layer still exists, before the scene's destructor deletes
    // the document.
    LayerThumbnailsClear();
}
BENCHMARK(BM_ThumbnailWhole)->Unit(benchmark::kMicrosecond);

void BM_ThumbnailAfterStroke(benchmark::State& state) {
    Scene s;
    if (!s.ok()) {
        state.SkipWithError("no document");
        return;
    }
    LayerRecord* layer = DocumentGetCurrentLayer(s.d);
    // Made once before the loop, so that the passes time the update for the stroke and not the
    // first build.
    LayerThumbnail(layer, nullptr);
    const DirtyRect stroke{1000, 1000, 1032, 1032};
    for (auto _ : state) benchmark::DoNotOptimize(LayerThumbnail(layer, &stroke));
    LayerThumbnailsClear();
}
BENCHMARK(BM_ThumbnailAfterStroke)->Unit(benchmark::kMicrosecond);

}  // namespace
