// The filter plug-ins on one 2048 x 2048 drawn layer, against memcpy of the
// layer's bytes in the same run. The plug-ins are loaded from the program's
// folder as the program loads them; the dialogs of those with a setup are
// answered by pressing OK (offscreen), the settings coming from a scratch
// registry file.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/image/surface.h"
#include "quillet_plugin.h"
#include "qlwin.h"

namespace {

constexpr int kSide = 2048;

struct Filter {
    QLFilterProc filter = nullptr;
    QLFilterSetupProc setup = nullptr;
};
Filter load(const char* name) {
    Filter f;
    HMODULE module = LoadLibraryA((std::string(name) + ".so").c_str());
    if (!module) return f;
    f.filter = reinterpret_cast<QLFilterProc>(reinterpret_cast<void*>(GetProcAddress(module, QL_EXPORT_FILTER)));
    f.setup =
        reinterpret_cast<QLFilterSetupProc>(reinterpret_cast<void*>(GetProcAddress(module, QL_EXPORT_FILTER_SETUP)));
    return f;
}

// Presses OK in whatever dialog the setup shows, once it is up.
void CALLBACK press_ok(HWND, UINT, UINT_PTR id, DWORD) {
    HWND dialog = FindWindowExA(nullptr, nullptr, "#32770", nullptr);
    if (!dialog || !IsWindowVisible(dialog)) return;
    KillTimer(nullptr, id);
    SendMessageA(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
}
bool run_setup(const Filter& f) {
    if (!f.setup) return true;
    static bool app = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "bench_filters";
        static char* argv[] = {name, nullptr};
        return QlInitApplication(&argc, argv) != 0;
    }();
    if (!app) return false;
    SetTimer(nullptr, 0, 1, press_ok);
    return f.setup(nullptr) != 0;
}

// The palette sort's settings: 16 colours, gradient, sort, blanking.
void store_sort_settings() {
    static std::string path = [] {
        char folder[] = "/tmp/ql_bench_filters_XXXXXX";
        const char* made = ::mkdtemp(folder);
        return std::string(made ? made : "/tmp") + "/registry";
    }();
    ::setenv("QL_REGISTRY_FILE", path.c_str(), 1);
    HKEY key = nullptr;
    if (RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Marrowick\\Tonesift\\DialogBox", &key) != ERROR_SUCCESS) return;
    const std::pair<const char*, DWORD> values[] = {
        {"colors", 4}, {"delete", 1}, {"Tile", 1}, {"KeyColor", 1}, {"Space", 1}};
    for (const auto& [name, value] : values)
        RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
}

// One drawn layer: discs of colour 1 filled with 2 on a background of
// indexes 3 to 255 in bands; a full-scale palette of 256 distinct colours.
struct Layer {
    DibSurface image{}, source{}, mask{}, pristine{};
    bool ok = false;

    Layer() {
        SurfaceInit(&image);
        SurfaceInit(&source);
        SurfaceInit(&mask);
        SurfaceInit(&pristine);
        ok = SurfaceCreate8(&image, kSide, kSide) && SurfaceCreate8(&source, kSide, kSide) &&
             SurfaceCreate8(&mask, kSide, kSide) && SurfaceCreate8(&pristine, kSide, kSide);
        if (!ok) return;
        RGBQUAD* colours = SurfaceColours(&image);
        for (int i = 0; i < 256; ++i)
            colours[i] =
                RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>((i * 3) & 0xFF), static_cast<BYTE>(255 - i), 0};
        for (int y = 0; y < kSide; ++y) {
            BYTE* row = SurfaceRow(&image, y);
            for (int x = 0; x < kSide; ++x) {
                const int cx = (x & 127) - 64, cy = (y & 127) - 64, r2 = cx * cx + cy * cy;
                row[x] = r2 < 40 * 40 ? 2 : r2 < 44 * 44 ? 1 : static_cast<BYTE>(3 + ((x / 8 + y / 16) % 253));
            }
        }
        std::memset(mask.bits, 255, static_cast<size_t>(SurfaceStride(kSide) * kSide));
        SurfaceCopy(&pristine, &image);
        SurfaceCopy(&source, &image);
    }
    ~Layer() {
        SurfaceRelease(&image);
        SurfaceRelease(&source);
        SurfaceRelease(&mask);
        SurfaceRelease(&pristine);
    }
    size_t bytes() const { return static_cast<size_t>(SurfaceStride(kSide) * kSide); }
    void restore() { SurfaceCopy(&image, &pristine); }
    FilterRequest request(int primary, int secondary) {
        FilterRequest r{};
        r.size = sizeof r;
        r.target_info = reinterpret_cast<BITMAPINFO*>(image.header);
        r.target_bits = image.bits;
        r.mask_bits = mask.bits;
        r.source_info = reinterpret_cast<BITMAPINFO*>(source.header);
        r.source_bits = source.bits;
        r.flags = FILTER_TARGET_IS_LAYER | FILTER_CURRENT_LAYER | FILTER_MASK_ON;
        r.primary_colour = primary;
        r.secondary_colour = secondary;
        r.transparent_index = 255;
        return r;
    }
};

Layer& layer() {
    static Layer l;
    return l;
}

// The reference: memcpy of the layer's bytes.
void BM_MemcpyLayer(benchmark::State& state) {
    Layer& l = layer();
    if (!l.ok) return state.SkipWithError("layer not made");
    for (auto _ : state) {
        std::memcpy(l.source.bits, l.image.bits, l.bytes());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(l.bytes()));
}
BENCHMARK(BM_MemcpyLayer)->Unit(benchmark::kMillisecond);

// Swap Color, 1 -> 2 and back, so every call finds as many pixels.
void BM_SwapColor(benchmark::State& state) {
    Layer& l = layer();
    const Filter f = load("Tintswap");
    if (!l.ok || !f.filter) return state.SkipWithError("no layer or no filter");
    l.restore();
    int from = 1, to = 2;
    for (auto _ : state) {
        FilterRequest r = l.request(from, to);
        f.filter(&r);
        std::swap(from, to);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(l.bytes()));
}
BENCHMARK(BM_SwapColor)->Unit(benchmark::kMillisecond);

// The outline and the two inner edges (every direction), each on the
// layer as drawn.
void edge_filter(benchmark::State& state, const char* name) {
    Layer& l = layer();
    const Filter f = load(name);
    if (!l.ok || !f.filter) return state.SkipWithError("no layer or no filter");
    if (!run_setup(f)) return state.SkipWithError("setup failed");
    for (auto _ : state) {
        state.PauseTiming();
        l.restore();
        state.ResumeTiming();
        FilterRequest r = l.request(1, 2);
        f.filter(&r);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(l.bytes()));
}
void BM_Outline(benchmark::State& state) { edge_filter(state, "Rimline"); }
void BM_InnerEdgeA(benchmark::State& state) { edge_filter(state, "Insetline"); }
void BM_InnerEdgeB(benchmark::State& state) { edge_filter(state, "Hemline"); }
BENCHMARK(BM_Outline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InnerEdgeA)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InnerEdgeB)->Unit(benchmark::kMillisecond);

// Palette sort reducing the 256 used colours to 16 with the gradient and
// the sort: the whole first call of a run (counting, merging, the gradient,
// the sort and the renumbering).
void BM_PaletteSort256To16(benchmark::State& state) {
    Layer& l = layer();
    const Filter f = load("Tonesift");
    if (!l.ok || !f.filter) return state.SkipWithError("no layer or no filter");
    store_sort_settings();
    for (auto _ : state) {
        state.PauseTiming();
        l.restore();
        const bool set_up = run_setup(f);
        state.ResumeTiming();
        if (!set_up) return state.SkipWithError("setup failed");
        FilterRequest r = l.request(1, 2);
        f.filter(&r);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(l.bytes()));
}
BENCHMARK(BM_PaletteSort256To16)->Unit(benchmark::kMillisecond);

}  // namespace
