// The clipboard's packed DIB as outside input to the image window's paste:
// read within its size only, any depth, header size or row order, giving a
// whole 8-bit surface of the header's size or nothing.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "files/clipboard_surface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A block of exactly the clipboard's size, so that a read past it is caught.
    std::vector<uint8_t> block(data, data + size);
    RGBQUAD colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = RGBQUAD{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), 0};
    DibSurface* s = SurfaceFromClipboardDib(block.empty() ? nullptr : block.data(), block.size(), colours);
    if (!s) return 0;
    const int32_t width = SurfaceWidth(s), height = SurfaceHeight(s);
    if (width < 1 || width > 32767 || height < 1 || height > 32767 || !SurfaceReady(s)) std::abort();
    SurfaceDelete(s, 1);
    return 0;
}
