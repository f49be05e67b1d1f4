// The pixel pens loaded from the program's folder as the program loads them:
// one average-colour pen call on a 2048 x 2048 document of 8 layers against
// memcpy of the layers' bytes (goal: within 3x), and the tile pen's flood
// fill and polygon fill of 2048 x 2048 against _LumoFillRect of the same
// area (goal: within 6x).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "core/doc/document.h"
#include "core/doc/layers.h"
#include "lumo32.h"
#include "quillet_plugin.h"
#include "qlwin.h"

namespace {

constexpr int kSide = 2048;
constexpr int kLayers = 8;

QLPenProc load(const char* name)
{
    HMODULE module = LoadLibraryA((std::string(name) + ".so").c_str());
    return module ? reinterpret_cast<QLPenProc>(reinterpret_cast<void*>(GetProcAddress(module, QL_EXPORT_PEN)))
                  : nullptr;
}

// A document of 8 layers of one colour, an image window with its view, and
// a window of the palette window's class (the average-colour pen asks for one).
struct Scene {
    ImageDocument* d = nullptr;
    HWND frame = nullptr, view = nullptr, palette = nullptr;
    PenBlock block{};

    Scene()
    {
        d = DocumentCreate();
        if (!d || !DocumentInitBlank(d, kSide, kSide)) return;
        for (int i = 1; i < kLayers; ++i) DocumentAddLayer(d);
        for (LayerNode* node = d->layers->next; node != d->layers; node = node->next)
            std::memset(node->layer->image->bits, 5, size_t(kSide) * kSide);
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "Quillet palette window";
        RegisterClassA(&wc);
        wc.lpszClassName = "BenchPixelPenWindow";
        RegisterClassA(&wc);
        frame = CreateWindowExA(0, "BenchPixelPenWindow", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                nullptr);
        view = CreateWindowExA(0, "BenchPixelPenWindow", "", WS_CHILD, 0, 0, 10, 10, frame, nullptr, nullptr, nullptr);
        palette = CreateWindowExA(0, "Quillet palette window", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                  nullptr, nullptr);
    }
    ~Scene()
    {
        DestroyWindow(palette);
        DestroyWindow(frame);
        DocumentDelete(d, 1);
    }
    bool ok() const { return d && d->layer_count == kLayers && view && palette; }
    LayerRecord* layer() const { return DocumentCurrentLayerReady(d); }
    PenBlock* fresh(int32_t x, int32_t y, int32_t primary)
    {
        block = PenBlock{};
        block.size = sizeof(PenBlock);
        block.target_info = reinterpret_cast<BITMAPINFO*>(layer()->image->header);
        block.target_bits = layer()->image->bits;
        block.mask_bits = layer()->mask ? layer()->mask->bits : nullptr;
        block.composite_bits = d->composite->bits;
        block.primary_colour = primary;
        block.transparent_index = 254;
        block.background_index = 253;
        block.x = x;
        block.y = y;
        block.document = d;
        return &block;
    }
};

Scene& scene()
{
    static Scene s;
    return s;
}

void BM_MeanbrushCall(benchmark::State& state)
{
    Scene& s = scene();
    QLPenProc pen = load("Meanbrush");
    if (!s.ok() || !pen) return state.SkipWithError("document or pen not there");
    for (auto _ : state) {
        pen(s.view, WM_LBUTTONDOWN, MK_LBUTTON, 0, s.fresh(1000, 1000, 0));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kSide) * kSide * kLayers);
}
BENCHMARK(BM_MeanbrushCall)->Unit(benchmark::kMillisecond);

// The reference of the average-colour pen: memcpy of the same layer bytes.
void BM_MemcpyLayerBytes(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.ok()) return state.SkipWithError("document not made");
    const size_t bytes = size_t(kSide) * kSide;
    for (auto _ : state) {
        for (LayerNode* node = s.d->layers->next; node != s.d->layers; node = node->next)
            std::memcpy(s.d->composite->bits, node->layer->image->bits, bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(bytes) * kLayers);
}
BENCHMARK(BM_MemcpyLayerBytes)->Unit(benchmark::kMillisecond);

// The tile pen with a 4 x 4 tile captured from a patterned corner of a flat layer.
QLPenProc tile_pen(Scene& s)
{
    static QLPenProc pen = load("Mosaicnib");
    if (!pen) return nullptr;
    BYTE* bits = s.layer()->image->bits;
    std::memset(bits, 0, size_t(kSide) * kSide);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) bits[size_t(kSide - 1 - y) * kSide + x] = static_cast<BYTE>(10 + 4 * y + x);
    pen(s.view, UM_TOOL_ENTER, 0, 0, s.fresh(0, 0, 1));
    pen(s.view, WM_RBUTTONDOWN, MK_RBUTTON, 0, s.fresh(0, 0, 1));
    pen(s.view, WM_RBUTTONUP, 0, 0, s.fresh(4, 4, 1));
    return pen;
}

// Steps the pen's mode (0 free hand, 1 paint, 2 polygon) with its key.
void set_mode(Scene& s, QLPenProc pen, int& current, int mode)
{
    while (current != mode) {
        pen(s.view, WM_KEYDOWN, 'A', 0, s.fresh(0, 0, 1));
        current = (current + 1) % 3;
    }
}

int tile_mode = 0;   // the mode the loaded pen is in

void BM_TileFloodFill(benchmark::State& state)
{
    Scene& s = scene();
    QLPenProc pen = s.ok() ? tile_pen(s) : nullptr;
    if (!pen) return state.SkipWithError("document or pen not there");
    set_mode(s, pen, tile_mode, 1);
    BYTE* bits = s.layer()->image->bits;
    for (auto _ : state) {
        state.PauseTiming();
        std::memset(bits, 0, size_t(kSide) * kSide);
        state.ResumeTiming();
        pen(s.view, WM_LBUTTONDOWN, MK_LBUTTON, 0, s.fresh(kSide / 2, kSide / 2, 1));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kSide) * kSide);
}
BENCHMARK(BM_TileFloodFill)->Unit(benchmark::kMillisecond);

void BM_TilePolygonFill(benchmark::State& state)
{
    Scene& s = scene();
    QLPenProc pen = s.ok() ? tile_pen(s) : nullptr;
    if (!pen) return state.SkipWithError("document or pen not there");
    set_mode(s, pen, tile_mode, 2);
    const int32_t corners[][2] = {{kSide - 1, 0}, {kSide - 1, kSide - 1}, {0, kSide - 1}};
    for (auto _ : state) {
        pen(s.view, WM_LBUTTONDOWN, MK_LBUTTON, 0, s.fresh(0, 0, 1));
        for (const auto& c : corners) pen(s.view, WM_MOUSEMOVE, MK_LBUTTON, 0, s.fresh(c[0], c[1], 1));
        pen(s.view, WM_LBUTTONUP, 0, 0, s.fresh(0, kSide - 1, 1));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kSide) * kSide);
}
BENCHMARK(BM_TilePolygonFill)->Unit(benchmark::kMillisecond);

// The reference of both fills: the engine's rectangle fill of the same area.
void BM_LumoFillRect(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.ok()) return state.SkipWithError("document not made");
    for (auto _ : state) {
        _LumoFillRect(s.layer()->image->header, s.layer()->image->bits, 0, 0, kSide, kSide, 7);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kSide) * kSide);
}
BENCHMARK(BM_LumoFillRect)->Unit(benchmark::kMillisecond);

}  // namespace
