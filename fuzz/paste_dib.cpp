// The clipboard's packed DIB as outside input to the image window's paste:
// read within its size only, any depth, header size or row order, giving a
// whole 8-bit surface of the header's size or nothing; what comes out floats
// over a small image and is pasted into its layer.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "canvas/select_tool.h"
#include "core/doc/document.h"
#include "core/doc/layers.h"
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
    static ImageDocument* document = [] {
        ImageDocument* d = DocumentCreate();
        if (d && !DocumentInitBlank(d, 48, 32)) {
            DocumentDelete(d, 1);
            d = nullptr;
        }
        return d;
    }();
    if (!document) {
        SurfaceDelete(s, 1);
        return 0;
    }
    // Floating at a corner that the input picks, partly outside the image.
    const int32_t x = size > 1 ? int32_t(data[size - 1] % 64) - 8 : 0;
    const int32_t y = size > 2 ? int32_t(data[size - 2] % 48) - 8 : 0;
    document->selection = {x, y, x + width - 1, y + height - 1};
    document->point_x = document->prev_x = 0;
    document->point_y = document->prev_y = 0;
    DocumentSetFloating(document, s);
    document->flags |= DOC_SELECTION | DOC_FLOAT_PASTED;
    CommitFloatingSelection(document);
    if (document->floating) std::abort();
    return 0;
}
