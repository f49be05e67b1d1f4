// The paint path of a view: an 8-bit DIB section blitted onto a 32-bit one
// (1:1 and enlarged 4 times) and a packed DIB drawn with StretchDIBits, against
// memcpy of the destination's bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "qlwin.h"

namespace {

// Measures GDI drawing between memory bitmaps, with no window involved. Each benchmark builds its
// Section objects before the loop, so only the drawing calls are timed. A Section ties a bitmap to
// a device context and exposes its pixel memory and its header. Throughput is counted in bytes
// written to the destination, so the 32-bit cases compare directly with the memcpy run.
constexpr int kWidth = 1024, kHeight = 768;
constexpr int64_t kDestBytes = int64_t(kWidth) * kHeight * 4;

struct Section {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    uint8_t* bits = nullptr;
    std::vector<uint8_t> info;
    // Room for the header and 256 colours of 4 bytes, whatever the depth, so the colour loop below
    // stays in bounds for 32-bit sections too.
    Section(int w, int h, int bpp) : info(sizeof(BITMAPINFOHEADER) + 1024) {
        auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
        bi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi->bmiHeader.biWidth = w;
        bi->bmiHeader.biHeight = h;
        bi->bmiHeader.biPlanes = 1;
        bi->bmiHeader.biBitCount = (WORD)bpp;
        bi->bmiHeader.biClrUsed = bpp == 8 ? 256 : 0;
        for (int i = 0; i < 256; ++i) bi->bmiColors[i] = RGBQUAD{(BYTE)i, (BYTE)(255 - i), (BYTE)(i * 7), 0};
        void* p = nullptr;
        // The pixel memory belongs to the bitmap: bits is valid only until DeleteObject and is
        // never freed by itself.
        bitmap = CreateDIBSection(nullptr, bi, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<uint8_t*>(p);
        dc = CreateCompatibleDC(nullptr);
        // The context's previous bitmap is kept because the destructor has to put it back.
        old = SelectObject(dc, bitmap);
        if (bits && bpp == 8) {
            uint32_t seed = 12345;
            // Rows are padded to 4 bytes, so a width of 1023 would take 1024. The generator wraps
            // at 32 bits, and bits 16 to 23 are used because its low bits repeat quickly.
            for (size_t i = 0; i < (size_t)((w + 3) & ~3) * h; ++i) {
                seed = seed * 1103515245u + 12345u;
                bits[i] = (uint8_t)(seed >> 16);
            }
        }
    }
    ~Section() {
        // The bitmap must leave the context before it is deleted, since GDI does not delete one
        // that is still selected.
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
};

void Memcpy(benchmark::State& state) {
    std::vector<uint8_t> a((size_t)kDestBytes, 1), b((size_t)kDestBytes);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), (size_t)kDestBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kDestBytes);
}
BENCHMARK(Memcpy)->Name("memcpy_reference")->Unit(benchmark::kMillisecond);

void BitBlt8To32(benchmark::State& state) {
    Section src(kWidth, kHeight, 8), dst(kWidth, kHeight, 32);
    for (auto _ : state) {
        BitBlt(dst.dc, 0, 0, kWidth, kHeight, src.dc, 0, 0, SRCCOPY);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kDestBytes);
}
BENCHMARK(BitBlt8To32)->Unit(benchmark::kMillisecond);

void StretchBlt400(benchmark::State& state) {
    // A 256 x 192 source, so every source pixel covers a 4 x 4 block of the destination.
    Section src(kWidth / 4, kHeight / 4, 8), dst(kWidth, kHeight, 32);
    for (auto _ : state) {
        StretchBlt(dst.dc, 0, 0, kWidth, kHeight, src.dc, 0, 0, kWidth / 4, kHeight / 4, SRCCOPY);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kDestBytes);
}
BENCHMARK(StretchBlt400)->Unit(benchmark::kMillisecond);

void StretchDIBits1To1(benchmark::State& state) {
    Section src(kWidth, kHeight, 8), dst(kWidth, kHeight, 32);
    // The header and colour table that made the section also describe its memory, so the call
    // reads src.bits directly instead of going through src.dc.
    auto* bi = reinterpret_cast<BITMAPINFO*>(src.info.data());
    for (auto _ : state) {
        StretchDIBits(dst.dc, 0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, src.bits, bi, DIB_RGB_COLORS, SRCCOPY);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kDestBytes);
}
BENCHMARK(StretchDIBits1To1)->Unit(benchmark::kMillisecond);

void BitBlt8To8(benchmark::State& state) {
    Section src(kWidth, kHeight, 8), dst(kWidth, kHeight, 8);
    for (auto _ : state) {
        BitBlt(dst.dc, 0, 0, kWidth, kHeight, src.dc, 0, 0, SRCCOPY);
        benchmark::ClobberMemory();
    }
    // One byte per destination pixel here: 786432 per iteration, a quarter of kDestBytes.
    state.SetBytesProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BitBlt8To8)->Unit(benchmark::kMillisecond);

// The dotted grid of a view: one LineTo per pixel, against memcpy above.
void SinglePixelLines(benchmark::State& state) {
    Section dst(kWidth, kHeight, 32);
    // Inverts what is already there, so every pass changes the pixels and the next one restores
    // them.
    SetROP2(dst.dc, R2_NOT);
    for (auto _ : state) {
        for (int y = 0; y < kHeight; y += 8)
            for (int x = 0; x < kWidth; x += 8) {
                MoveToEx(dst.dc, x, y, nullptr);
                // LineTo leaves out its end point, so a line to y + 1 sets just the pixel at (x,
                // y).
                LineTo(dst.dc, x, y + 1);
            }
        benchmark::ClobberMemory();
    }
    // Counts lines, not bytes: 128 * 96 = 12288 per iteration.
    state.SetItemsProcessed(state.iterations() * (kWidth / 8) * (kHeight / 8));
}
BENCHMARK(SinglePixelLines)->Unit(benchmark::kMillisecond);

}  // namespace
