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
        for (int64_t y = 0; y < height && width > 0; ++y) {
            const uint8_t* p = s->bits + y * stride;
            int64_t x = 0;
            // Eight pixels of the index marked last are skipped whole: pixel
            // art has wide flat areas. Otherwise stores only, no count to read back.
            uint64_t run = 0x0101010101010101ull * p[0];
            used[p[0]] = 1;
            for (; x + 8 <= width; x += 8) {
                uint64_t eight;
                std::memcpy(&eight, p + x, 8);
                if (eight == run) continue;
                run = 0x0101010101010101ull * p[x + 7];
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
