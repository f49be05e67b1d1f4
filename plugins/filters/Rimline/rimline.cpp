// Rimline: outlines every pixel of the primary (object) colour with the
// secondary (edge) colour. Tests read a copy of the image taken before the
// run, so new edge pixels never spread; writes go to the target, where the
// mask allows.
#include <cstring>

#include "../filter_region.h"
#include "qlwin.h"

QL_PLUGIN_EXPORT int _QLGetInfo(PluginInfo* info) {
    info->flags = PLUGIN_KIND_FILTER;
    info->name = "Contour réhaussé";
    info->credit_line = "Rimline by the Quillet authors";
    info->version = "0.00";
    info->description = "左の色を右の色で縁取り";
    return 1;
}

QL_PLUGIN_EXPORT int _QLFilter(FilterRequest* request) {
    FilterRegion region;
    if (!FilterRegionOf(request, &region)) return 0;
    const int64_t bytes = region.stride * region.image_height;
    HGLOBAL block = GlobalAlloc(GHND, static_cast<SIZE_T>(bytes));
    if (!block) return 0;
    auto* copy = static_cast<BYTE*>(GlobalLock(block));
    if (!copy) {
        GlobalFree(block);
        return 0;
    }
    std::memcpy(copy, request->target_bits, static_cast<size_t>(bytes));

    const BYTE object = static_cast<BYTE>(request->primary_colour);
    const BYTE edge = static_cast<BYTE>(request->secondary_colour);
    const BYTE* mask = FilterProtectingMask(request);
    // A neighbour may lie outside the region (above its top row, right of
    // its last column) as long as it lies in the image.
    auto paint = [&](int32_t x, int32_t r) {
        if (!region.in_image(x, r)) return;
        const int64_t at = region.at(x, r);
        if (copy[at] != object && (!mask || mask[at])) request->target_bits[at] = edge;
    };
    for (int32_t r = 0; r + 1 < region.height; ++r) {
        for (int32_t x = 1; x < region.width; ++x) {
            if (copy[region.at(x, r)] != object) continue;
            paint(x - 1, r);
            paint(x + 1, r);
            paint(x, r - 1);
            paint(x, r + 1);
        }
    }
    GlobalUnlock(block);
    GlobalFree(block);
    return 1;
}
