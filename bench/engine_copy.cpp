// Rectangle copies of a 2048 x 2048 image against memcpy of the same bytes:
// plain, keyed (plain and SIMD routines), keyed through a pattern, masked,
// and stretches onto 2048 x 2048. Every case reports the destination's bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "lumo32.h"

namespace {

// Times the engine's rectangle routines on 8-bit images held in plain memory, next to a memcpy of
// the same size. Each case passes a small lambda to a common runner, which makes the source,
// destination and mask before the timed loop and calls the lambda once per pass. Rates are based
// on the 4 MiB destination, so a stretch from a smaller or larger source can be set beside a plain
// copy.
constexpr int32_t kSide = 2048;

// One buffer holds the header area followed by the pixels, as the engine's calls expect them
// through info() and bits(). Rows are rounded up to 4 bytes, so a width of 5 would take 8. Bytes
// between the 40-byte header and the pixels stay zero.
struct Block {
    Block(int32_t width, int32_t height) : bytes(kLumoHeaderBytes + static_cast<size_t>((width + 3) & ~3) * height) {
        BITMAPINFOHEADER h{};
        h.biSize = 40;
        h.biWidth = width;
        h.biHeight = height;
        h.biPlanes = 1;
        h.biBitCount = 8;
        h.biClrUsed = 256;
        std::memcpy(bytes.data(), &h, sizeof h);
        // Seeded from the size alone, so blocks of equal size hold equal bytes and every run sees
        // the same data.
        uint32_t seed = static_cast<uint32_t>(width * 31 + height);
        for (size_t i = kLumoHeaderBytes; i < bytes.size(); ++i) {
            // Unsigned arithmetic wraps at 32 bits, which the generator relies on.
            seed = seed * 1103515245u + 12345u;
            // About one pixel in four is the key 0.
            const uint8_t v = static_cast<uint8_t>(seed >> 16);
            // A value with its two low bits clear becomes the key: 20 turns into 0, while 21
            // stays. What is kept is therefore never 0 by chance.
            bytes[i] = (v & 3) == 0 ? 0 : v;
        }
    }
    // Points into the vector, so bytes must not be resized while the pointer is in use.
    LumoInfo info() { return reinterpret_cast<LumoInfo>(bytes.data()); }
    LumoBits bits() { return bytes.data() + kLumoHeaderBytes; }
    std::vector<uint8_t> bytes;
};

constexpr int64_t kBytes = int64_t(kSide) * kSide;

void Memcpy(benchmark::State& state) {
    Block src(kSide, kSide), dst(kSide, kSide);
    for (auto _ : state) {
        std::memcpy(dst.bits(), src.bits(), kBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(Memcpy)->Name("memcpy_reference")->Unit(benchmark::kMillisecond);

// Only the source size varies; destination and mask are always kSide square. The mask is made for
// every case, used or not, which costs setup time but no measured time.
template <class Copy>
void run(benchmark::State& state, int32_t src_width, int32_t src_height, Copy copy) {
    Block src(src_width, src_height), dst(kSide, kSide), mask(kSide, kSide);
    for (auto _ : state) {
        copy(dst, src, mask);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}

void PlainCopy(benchmark::State& state) {
    run(state, kSide, kSide, [](Block& d, Block& s, Block&) {
        _LumoCopyDIBBits(d.info(), d.bits(), 0, 0, kSide, kSide, s.info(), s.bits(), 0, 0);
    });
}
BENCHMARK(PlainCopy)->Unit(benchmark::kMillisecond);

void KeyedCopyPlain(benchmark::State& state) {
    run(state, kSide, kSide, [](Block& d, Block& s, Block&) {
        _LumoTransparentDIBBits_Normal(d.info(), d.bits(), 0, 0, kSide, kSide, s.info(), s.bits(), 0, 0, 0);
    });
}
BENCHMARK(KeyedCopyPlain)->Unit(benchmark::kMillisecond);

void KeyedCopySimd(benchmark::State& state) {
    run(state, kSide, kSide, [](Block& d, Block& s, Block&) {
        // Same arguments as the plain keyed case, so the two differ only in the routine.
        _LumoTransparentDIBBitsMMXClip(d.info(), d.bits(), 0, 0, kSide, kSide, s.info(), s.bits(), 0, 0, 0);
    });
}
BENCHMARK(KeyedCopySimd)->Unit(benchmark::kMillisecond);

// An unaligned destination column: the row head and tail go pixel by pixel.
void KeyedCopySimdUnaligned(benchmark::State& state) {
    run(state, kSide, kSide, [](Block& d, Block& s, Block&) {
        // The width shrinks by the 3 columns skipped, keeping the right edge at 2048. Rows are
        // 2048 bytes apart, so every row starts with the same misalignment.
        _LumoTransparentDIBBitsMMXClip(d.info(), d.bits(), 3, 0, kSide - 3, kSide, s.info(), s.bits(), 0, 0, 0);
    });
}
BENCHMARK(KeyedCopySimdUnaligned)->Unit(benchmark::kMillisecond);

void KeyedPatternCopyPlain(benchmark::State& state) {
    run(state, kSide, kSide, [](Block& d, Block& s, Block&) {
        _LumoTransparentDIBBitsEx_Normal(d.info(), d.bits(), 0, 0, kSide, kSide, s.info(), s.bits(), 0, 0, 0, 8);
    });
}
BENCHMARK(KeyedPatternCopyPlain)->Unit(benchmark::kMillisecond);

void KeyedPatternCopySimd(benchmark::State& state) {
    run(state, kSide, kSide, [](Block& d, Block& s, Block&) {
        // The pattern argument 8 matches the plain case; change both together or they no longer
        // compare.
        _LumoTransparentDIBBitsExMMXClip(d.info(), d.bits(), 0, 0, kSide, kSide, s.info(), s.bits(), 0, 0, 0, 8);
    });
}
BENCHMARK(KeyedPatternCopySimd)->Unit(benchmark::kMillisecond);

void MaskedCopy(benchmark::State& state) {
    run(state, kSide, kSide, [](Block& d, Block& s, Block& m) {
        // The mask holds the same kind of pseudo-random bytes as the images, about a quarter of
        // them 0, so it changes from pixel to pixel.
        _LumoMaskCopyDIBBits(d.info(), d.bits(), 0, 0, kSide, kSide, s.info(), s.bits(), 0, 0, m.bits());
    });
}
BENCHMARK(MaskedCopy)->Unit(benchmark::kMillisecond);

void StretchEnlarging(benchmark::State& state) {
    run(state, kSide / 2, kSide / 2, [](Block& d, Block& s, Block&) {
        // Doubles 1024 to 2048 each way, so one source pixel answers for four in the destination.
        _LumoStretchDIBBits(d.info(), d.bits(), 0, 0, kSide, kSide, s.info(), s.bits(), 0, 0, kSide / 2, kSide / 2);
    });
}
BENCHMARK(StretchEnlarging)->Unit(benchmark::kMillisecond);

void StretchReducing(benchmark::State& state) {
    run(state, kSide * 3 / 2, kSide * 3 / 2, [](Block& d, Block& s, Block&) {
        // Takes 3072 down to 2048, three source pixels to two each way; the source is 9 MiB, while
        // the rate counts the 4 MiB written.
        _LumoStretchDIBBits(d.info(), d.bits(), 0, 0, kSide, kSide, s.info(), s.bits(), 0, 0, kSide * 3 / 2,
                            kSide * 3 / 2);
    });
}
BENCHMARK(StretchReducing)->Unit(benchmark::kMillisecond);

}  // namespace
