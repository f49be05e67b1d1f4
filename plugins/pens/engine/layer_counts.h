// Which palette indexes the layers of the host's document use, for pens that
// give a colour to an entry no layer uses. Reads the document's layer list
// as the program lays it out (core/doc/document.h); user-interface thread.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/doc/document.h"
#include "core/doc/layers.h"

namespace nib {

// used[i] := 1 when a pixel of some layer's image has index i, else 0.
// Hidden and covered layers count too: their pixels keep their colours.
inline void MarkUsedIndexes(const ImageDocument* d, uint8_t used[256])
{
    std::memset(used, 0, 256);
    if (!d || !d->layers) return;
    for (const LayerNode* n = d->layers->next; n && n != d->layers; n = n->next) {
        const DibSurface* s = n->layer ? n->layer->image : nullptr;
        if (!s || !s->header || !s->bits || s->header->biBitCount != 8) continue;
        const int64_t width = s->header->biWidth;
        const int64_t height = s->header->biHeight < 0 ? -int64_t(s->header->biHeight) : s->header->biHeight;
        const int64_t stride = (width + 3) & ~int64_t(3);
        for (int64_t y = 0; y < height; ++y) {
            const uint8_t* p = s->bits + y * stride;
            int64_t x = 0;
            // Stores only: no count to read back, so the loop never waits on itself.
            for (; x + 8 <= width; x += 8) {
                used[p[x]] = 1;
                used[p[x + 1]] = 1;
                used[p[x + 2]] = 1;
                used[p[x + 3]] = 1;
                used[p[x + 4]] = 1;
                used[p[x + 5]] = 1;
                used[p[x + 6]] = 1;
                used[p[x + 7]] = 1;
            }
            for (; x < width; ++x) used[p[x]] = 1;
        }
    }
}

}  // namespace nib
