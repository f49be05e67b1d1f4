// The soften mixer over a 2048 x 2048 stroke: MixStroke (one lookup lock per
// stroke, divisions as multiplies) against a scalar transcription that
// locks the lookup and divides for every pixel. Both give the same pixels;
// the setup checks that before timing.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "canvas/mix_tools.h"
#include "core/doc/document.h"
#include "core/doc/layers.h"
#include "core/doc/undo.h"

namespace {

constexpr int kSide = 2048;

struct Scene {
    ImageDocument* d = nullptr;
    std::vector<BYTE> source, work;
    bool same = false;

    Scene()
    {
        d = DocumentCreate();
        if (!d || !DocumentInitBlank(d, kSide, kSide)) return;
        DibSurface* image = d->current->layer->image;
        RGBQUAD* colours = SurfaceColours(image);
        for (int i = 0; i < 256; ++i) colours[i] = RGBQUAD{BYTE(i * 7), BYTE(i * 3), BYTE(255 - i), 0};
        SurfaceSyncPalette(image);
        DocumentPaletteChanged(d, 0);
        const size_t bytes = size_t(SurfaceStride(kSide)) * kSide;
        source.resize(bytes);
        work.assign(bytes, 0);
        for (size_t i = 0; i < bytes; ++i) source[i] = static_cast<BYTE>((i * 2654435761u) >> 24);
        for (size_t i = 0; i < bytes; i += 7) work[i] = 255;  // a few uncovered pixels
        std::vector<BYTE> fast(bytes), slow(bytes);
        run_fast(fast.data());
        run_scalar(slow.data());
        same = fast == slow;
    }
    ~Scene() { DocumentDelete(d, 1); }
    MixParams params() const { return {60, MIX_SOFTEN, 10, &d->colour_task}; }
    BITMAPINFOHEADER* header() const { return d->current->layer->image->header; }

    void run_fast(BYTE* out)
    {
        MixStroke(header(), out, 0, 0, kSide, kSide, source.data(), work.data(), params());
    }
    // The loop as first written: every pixel through MixPixel, which locks
    // the lookup table and divides.
    void run_scalar(BYTE* out)
    {
        const int64_t stride = SurfaceStride(kSide);
        const MixParams p = params();
        for (int y = 0; y < kSide; ++y) {
            const int64_t row = (kSide - 1 - y) * stride;
            for (int x = 0; x < kSide; ++x)
                if (work[row + x] == 0) MixPixel(header(), out + row + x, stride, x, y, &source[row + x], nullptr, p);
        }
    }
};

Scene& scene()
{
    static Scene s;
    return s;
}

void BM_MixStroke(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.same) return state.SkipWithError("the two loops disagree or the document was not made");
    std::vector<BYTE> out(s.source.size());
    for (auto _ : state) {
        s.run_fast(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}
BENCHMARK(BM_MixStroke)->Unit(benchmark::kMillisecond);

// The reference: the per-pixel transcription.
void BM_MixPixelLoop(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.same) return state.SkipWithError("the two loops disagree or the document was not made");
    std::vector<BYTE> out(s.source.size());
    for (auto _ : state) {
        s.run_scalar(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}
BENCHMARK(BM_MixPixelLoop)->Unit(benchmark::kMillisecond);

}  // namespace
