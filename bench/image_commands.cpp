// The image commands on 2048 x 2048 images, each beside its baseline in the
// same run: colour separation's OK over 8 layers against memcpy of their
// bytes; contour smoothing (size 4) on line art against a plain
// four-neighbour scan, and on the worst-case hatching at sizes 4 and 2048
// against itself at size 4; thinning of line art and of a solid disc of about
// 1000 pixels against the word-for-word thinning (same output, checked);
// the stretch to 3072 x 3072 against memcpy of its output.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "../tests/app/windows/thinning_reference.h"
#include "core/doc/document.h"
#include "core/doc/layers.h"
#include "windows/colour_separation.h"
#include "windows/contour_smoothing.h"
#include "windows/sharpening.h"
#include "windows/size_dialogs.h"

namespace {

constexpr int kSide = 2048;
constexpr uint8_t kBg = 255, kInk = 0;

struct Doc {
    ImageDocument* d = nullptr;
    explicit Doc(int layers) {
        d = DocumentCreate();
        if (!d || !DocumentInitBlank(d, kSide, kSide)) return;
        for (int i = 1; i < layers; ++i) DocumentAddLayer(d);
        DocumentSelectLayer(d, 1);
    }
    ~Doc() { DocumentDelete(d, 1); }
    bool ok(int layers) const { return d && d->layer_count == layers; }
};

// Stepped lines: shallow slopes every 24 rows and a vertical line every 96
// columns, one pixel wide, on the background.
// `pixels` is the top row; `stride` the step to the next row down.
void LineArt(uint8_t* pixels, int64_t stride) {
    for (int y = 0; y < kSide; ++y) std::memset(pixels + y * stride, kBg, kSide);
    for (int start = 0; start < kSide; start += 24)
        for (int x = 0; x < kSide; ++x) {
            const int y = start + x / 5;
            if (y < kSide) pixels[y * stride + x] = kInk;
        }
    for (int x = 7; x < kSide; x += 96)
        for (int y = 0; y < kSide; ++y) pixels[y * stride + x] = kInk;
}

void BM_MemcpyEightLayers(benchmark::State& state) {
    const size_t bytes = size_t(kSide) * kSide * 8;
    std::vector<uint8_t> from(bytes, 3), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_MemcpyEightLayers)->Unit(benchmark::kMillisecond);

void BM_SeparationOk(benchmark::State& state) {
    Doc doc(8);
    if (!doc.ok(8)) return state.SkipWithError("no document");
    Palette saved;
    for (int i = 0; i < 256; ++i) saved.entries[i] = RGBQUAD{uint8_t(i * 7), uint8_t(i * 3), uint8_t(i), 0};
    int n = 0;
    for (LayerNode* node = doc.d->layers->next; node != doc.d->layers; node = node->next, ++n)
        for (int y = 0; y < kSide; ++y) {
            uint8_t* row = SurfaceRow(node->layer->image, y);
            for (int x = 0; x < kSide; ++x) row[x] = uint8_t((x ^ y) + n);
        }
    const uint32_t switches[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    for (auto _ : state) SeparationApply(doc.d, saved, 128, 1, switches);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSide) * kSide * 8);
}
BENCHMARK(BM_SeparationOk)->Unit(benchmark::kMillisecond);

void BM_FourNeighbourScan(benchmark::State& state) {
    std::vector<uint8_t> art(size_t(kSide) * kSide);
    LineArt(art.data(), kSide);
    for (auto _ : state) {
        int64_t touching = 0;
        for (int y = 1; y < kSide - 1; ++y) {
            const uint8_t* row = art.data() + int64_t(y) * kSide;
            for (int x = 1; x < kSide - 1; ++x)
                touching +=
                    (row[x - 1] == kInk) + (row[x + 1] == kInk) + (row[x - kSide] == kInk) + (row[x + kSide] == kInk);
        }
        benchmark::DoNotOptimize(touching);
    }
}
BENCHMARK(BM_FourNeighbourScan)->Unit(benchmark::kMillisecond);

void BM_SmoothContours(benchmark::State& state) {
    Doc doc(1);
    if (!doc.ok(1)) return state.SkipWithError("no document");
    DibSurface* image = DocumentGetCurrentLayer(doc.d)->image;
    const SmoothSettings settings{4, kInk, 0};
    for (auto _ : state) {
        state.PauseTiming();
        LineArt(SurfaceRow(image, 0), -SurfaceStride(kSide));
        state.ResumeTiming();
        SmoothContours(doc.d, settings);
    }
}
BENCHMARK(BM_SmoothContours)->Unit(benchmark::kMillisecond);

// The worst case of the search for the line's next step: one-pixel lines
// every third column (or row) that never step, so each pixel between two
// lines touches one line and no step lies at any distance.
void Hatching(uint8_t* pixels, int64_t stride, bool vertical) {
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) pixels[y * stride + x] = (vertical ? x : y) % 3 == 0 ? kInk : kBg;
}

// Smoothing of the hatching at the size of the first argument, vertical
// lines when the second is 1. The counter "of_size_4" is its time over the
// time at size 4, each run beside one at size 4 so that both see the same
// load: the goal is at most 1.5 at size 2048.
void BM_SmoothHatching(benchmark::State& state) {
    Doc doc(1);
    if (!doc.ok(1)) return state.SkipWithError("no document");
    DibSurface* image = DocumentGetCurrentLayer(doc.d)->image;
    const bool vertical = state.range(1) != 0;
    // One smoothing of a fresh hatching, in seconds.
    auto once = [&](int32_t size) {
        Hatching(SurfaceRow(image, 0), -SurfaceStride(kSide), vertical);
        const auto start = std::chrono::steady_clock::now();
        SmoothContours(doc.d, SmoothSettings{size, kInk, 0});
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    once(4);  // builds the document's nearest-colour table
    double total = 0, base = 0;
    for (auto _ : state) {
        base += once(4);
        const double seconds = once(int32_t(state.range(0)));
        state.SetIterationTime(seconds);
        total += seconds;
    }
    state.counters["of_size_4"] = base > 0 ? total / base : 0;
}
BENCHMARK(BM_SmoothHatching)
    ->ArgNames({"size", "vertical"})
    ->ArgsProduct({{4, 2048}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A disc of about 1000 pixels (radius 17.8) in the middle of the image.
void Disc(BytePlane& w) {
    for (int y = 0; y < kSide; ++y) std::memset(w.Row(y), kBg, kSide);
    const double r = std::sqrt(1000.0 / 3.14159265358979);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const double dx = x - kSide / 2 + 0.5, dy = y - kSide / 2 + 0.5;
            if (dx * dx + dy * dy <= r * r) w.Row(y)[x] = kInk;
        }
}
void Art(BytePlane& w) { LineArt(w.Row(0), kSide); }

// Both thinnings on the same picture; the output is compared once.
template <bool kReference>
void Thinning(benchmark::State& state, void (*picture)(BytePlane&)) {
    BytePlane w, k;
    if (!w.Create(kSide, kSide)) return state.SkipWithError("no memory");
    picture(w);
    if (!AnalyseOutline(w, kBg, &k)) return state.SkipWithError("no memory");
    std::vector<uint8_t> plain(w.Row(0), w.Row(0) + size_t(kSide) * kSide);
    {
        BytePlane fast;
        fast.Create(kSide, kSide);
        std::memcpy(fast.Row(0), plain.data(), plain.size());
        std::vector<uint8_t> slow = plain;
        ThinForeground(fast, kBg, 0, k);
        thinref::Thin(slow, kSide, kSide, kBg, k, 0);
        if (std::memcmp(fast.Row(0), slow.data(), slow.size()) != 0) return state.SkipWithError("outputs differ");
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(w.Row(0), plain.data(), plain.size());
        std::vector<uint8_t> slow = plain;
        state.ResumeTiming();
        if (kReference)
            thinref::Thin(slow, kSide, kSide, kBg, k, 0);
        else
            ThinForeground(w, kBg, 0, k);
        benchmark::DoNotOptimize(slow.data());
    }
}
void BM_ThinLineArt(benchmark::State& s) { Thinning<false>(s, Art); }
void BM_ThinLineArtWordForWord(benchmark::State& s) { Thinning<true>(s, Art); }
void BM_ThinDisc(benchmark::State& s) { Thinning<false>(s, Disc); }
void BM_ThinDiscWordForWord(benchmark::State& s) { Thinning<true>(s, Disc); }
BENCHMARK(BM_ThinLineArt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThinLineArtWordForWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThinDisc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThinDiscWordForWord)->Unit(benchmark::kMillisecond);

constexpr int kStretched = 3072;

void BM_MemcpyStretchOutput(benchmark::State& state) {
    const size_t bytes = size_t(kStretched) * kStretched;
    std::vector<uint8_t> from(bytes, 3), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_MemcpyStretchOutput)->Unit(benchmark::kMillisecond);

void BM_StretchTo3072(benchmark::State& state) {
    Doc doc(1);
    if (!doc.ok(1)) return state.SkipWithError("no document");
    DibSurface* image = DocumentGetCurrentLayer(doc.d)->image;
    for (int y = 0; y < kSide; ++y) {
        uint8_t* row = SurfaceRow(image, y);
        for (int x = 0; x < kSide; ++x) row[x] = uint8_t(x ^ y);
    }
    const SelectionRect whole{0, 0, kSide - 1, kSide - 1};
    for (auto _ : state) {
        if (!StretchImageTo(doc.d, whole, kStretched, kStretched)) return state.SkipWithError("no memory");
        doc.d->flags &= ~(DOC_SELECTION | DOC_FLOAT_PASTED);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kStretched) * kStretched);
}
BENCHMARK(BM_StretchTo3072)->Unit(benchmark::kMillisecond);

}  // namespace
