// Feeds the "FRAM" chunk reader with arbitrary bytes, writes the panels back
// and draws them over a small view at a large zoom.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/doc/document.h"

// Checks that a frame list read from any bytes keeps its chunk size through a write and a second
// read, then draws the first list through a memory DC.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint32_t length = static_cast<uint32_t>(size < (1u << 20) ? size : (1u << 20));
    ImageDocument* d = DocumentCreate();
    if (!d) return 0;
    FrameReadChunk(&d->frames, data, length);
    std::vector<uint8_t> body(FrameChunkSize(&d->frames));
    FrameWriteChunk(&d->frames, body.data());
    ImageDocument* back = DocumentCreate();
    if (back) {
        FrameReadChunk(&back->frames, body.data(), static_cast<uint32_t>(body.size()));
        // Only the sizes are compared, not the contents.
        if (FrameChunkSize(&back->frames) != body.size()) std::abort();
        DocumentDelete(back, 1);
    }
    BITMAPINFO info{};
    info.bmiHeader = {40, 48, 32, 1, 32, 0, 0, 0, 0, 0, 0};
    HDC dc = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    HBITMAP section = dc ? CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    if (section) {
        HGDIOBJ old = SelectObject(dc, section);
        d->view_dc = dc;
        d->zoom = 4000;
        FrameListDraw(&d->frames, d, 4, 4);
        // Cleared while the DC still exists, so the document, deleted last, does not keep a handle
        // to a deleted DC.
        d->view_dc = nullptr;
        // A bitmap cannot be deleted while it is selected into a DC.
        SelectObject(dc, old);
        DeleteObject(section);
    }
    if (dc) DeleteDC(dc);
    DocumentDelete(d, 1);
    return 0;
}
