// The engine's whole-image fill and plain rectangle copy (the copy the
// clipboard uses) against memcpy and memset of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "lumo32.h"

namespace {

// Times the engine's solid fill and plain copy beside memset and memcpy, at sizes given as width
// and height arguments. This helper supplies the byte count for all four cases: rows are rounded
// up to 4 bytes, so 1023 x 1023 counts as 1024 x 1023 = 1,047,552 bytes. The references use plain
// vectors, the engine cases images that the engine itself allocates and that are released when the
// benchmark returns.
int64_t image_bytes(int32_t width, int32_t height) { return ((int64_t(width) + 3) & ~int64_t(3)) * height; }

// Owns the engine's image from constructor to destructor. Do not copy it: both copies would
// destroy the same image.
struct Image {
    LumoInfo info;
    Image(int32_t width, int32_t height) : info(_LumoCreateDIB(width, height)) {}
    ~Image() {
        if (info) _LumoDestroyDIB(info);
    }
    // Valid only when info is not null, so callers check that first; the pixels begin right after
    // the fixed header area.
    LumoBits bits() const { return reinterpret_cast<BYTE*>(info) + kLumoHeaderBytes; }
};

void BM_MemcpyReference(benchmark::State& state) {
    const int32_t width = int32_t(state.range(0)), height = int32_t(state.range(1));
    std::vector<uint8_t> src(size_t(image_bytes(width, height)), 7), dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
        // Makes the compiler treat memory as read and changed here, so the repeated identical
        // writes cannot be dropped.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
}

void BM_MemsetReference(benchmark::State& state) {
    const int32_t width = int32_t(state.range(0)), height = int32_t(state.range(1));
    std::vector<uint8_t> dst(size_t(image_bytes(width, height)));
    for (auto _ : state) {
        std::memset(dst.data(), 9, dst.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(dst.size()));
}

void BM_LumoFillRect(benchmark::State& state) {
    const int32_t width = int32_t(state.range(0)), height = int32_t(state.range(1));
    Image image(width, height);
    if (!image.info) {
        state.SkipWithError("no image");
        return;
    }
    for (auto _ : state) {
        _LumoFillRect(image.info, image.bits(), 0, 0, width, height, 9);
        benchmark::DoNotOptimize(image.bits());
        benchmark::ClobberMemory();
    }
    // Counts row filler too, like the memset reference, so both rates rest on the same number of
    // bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * image_bytes(width, height));
}

void BM_LumoCopyDIBBits(benchmark::State& state) {
    const int32_t width = int32_t(state.range(0)), height = int32_t(state.range(1));
    Image src(width, height), dst(width, height);
    // If only one image was made, its destructor still releases it on this return.
    if (!src.info || !dst.info) {
        state.SkipWithError("no image");
        return;
    }
    // The source gets its content before the loop, so the fill is not timed.
    _LumoFillDIB(src.info, src.bits(), 7);
    for (auto _ : state) {
        _LumoCopyDIBBits(dst.info, dst.bits(), 0, 0, width, height, src.info, src.bits(), 0, 0);
        benchmark::DoNotOptimize(dst.bits());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * image_bytes(width, height));
}

// A screen-sized image and a large canvas; widths that are not multiples of 4
// leave row filler, which the engine skips.
#define QL_SIZES Args({640, 480})->Args({4000, 3000})->Args({1023, 1023})
// The macro expands to a chain of Args calls, each giving range(0) as width and range(1) as
// height. All four cases share it, so every engine figure has a reference of the same size.
BENCHMARK(BM_MemcpyReference)->QL_SIZES;
BENCHMARK(BM_MemsetReference)->QL_SIZES;
BENCHMARK(BM_LumoFillRect)->QL_SIZES;
BENCHMARK(BM_LumoCopyDIBBits)->QL_SIZES;

}  // namespace
