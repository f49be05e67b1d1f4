// Feeds the GIF readers (first image and every image) with arbitrary bytes.
// What decodes is written again by the engine and must read back the same.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_file.h"
#include "lumo32.h"

namespace {

void free_animation(GifAnimation& a) {
    for (uint32_t i = 0; i < a.frame_count; ++i) {
        _LumoDestroyDIB(a.frames[i]->dib);
        GlobalFree(a.frames[i]);
    }
    GlobalFree(a.frames);
    GlobalFree(a.palette);
}

// Pixels from the top row down.
std::string pixels_of(const BITMAPINFOHEADER* info, const BYTE* bits) {
    std::string out;
    const int64_t stride = (int64_t(info->biWidth) + 3) & ~int64_t(3);
    for (int32_t y = 0; y < info->biHeight; ++y)
        out.append(reinterpret_cast<const char*>(bits + (int64_t(info->biHeight) - 1 - y) * stride),
                   size_t(info->biWidth));
    return out;
}

// Writes a decoded image as an 8-bit GIF and reads it back.
void round_trip(LumoInfo image) {
    if (int64_t(image->biWidth) * image->biHeight > 65536) return;
    static FuzzFile file("gif_out");
    if (!file.fill(nullptr, 0)) __builtin_trap();
    const std::string& path = file.path;
    BYTE* bits = reinterpret_cast<BYTE*>(image) + image->biSize + 1024;
    HANDLE out = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE) __builtin_trap();
    const int32_t written = _LumoSaveGIFHandle(out, image, bits, 8, 1, 5, "fuzz");
    CloseHandle(out);
    if (written != 1) __builtin_trap();
    LumoInfo again = _LumoOpenGIF(path.c_str());
    if (!again || again->biWidth != image->biWidth || again->biHeight != image->biHeight) __builtin_trap();
    if (pixels_of(again, reinterpret_cast<BYTE*>(again) + again->biSize + 1024) != pixels_of(image, bits))
        __builtin_trap();
    _LumoDestroyDIB(again);
}

// True when the screen or anything that may be an image descriptor declares
// more than 16 million pixels: such images are sound but cost the fuzzer
// most of its time and memory.
bool declares_large_image(const uint8_t* data, size_t size) {
    auto area = [&](size_t at) { return uint64_t(data[at] | data[at + 1] << 8) * (data[at + 2] | data[at + 3] << 8); };
    const uint64_t limit = uint64_t(1) << 24;
    if (size >= 10 && area(6) > limit) return true;
    for (size_t at = 13; at + 9 < size; ++at) {
        if (data[at] == 0x2C && area(at + 5) > limit) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (declares_large_image(data, size)) return 0;
    static FuzzFile file("gif_in");
    if (!file.fill(data, size)) __builtin_trap();
    const std::string& path = file.path;

    LumoInfo image = _LumoOpenGIF(path.c_str());
    if (image) {
        round_trip(image);
        _LumoDestroyDIB(image);
    }

    GifAnimation animation;
    std::memset(&animation, 0, sizeof animation);
    if (_LumoOpenGIFEx(path.c_str(), &animation) == 1) {
        if (!std::memchr(animation.comment, 0, sizeof animation.comment)) __builtin_trap();
        for (uint32_t i = 0; i < animation.frame_count; ++i) {
            const GifFrame* frame = animation.frames[i];
            if (!frame || !frame->dib || frame->bits != reinterpret_cast<BYTE*>(frame->dib) + 1064) __builtin_trap();
        }
        free_animation(animation);
    }
    return 0;
}
