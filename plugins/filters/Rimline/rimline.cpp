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
    BYTE* target = request->target_bits;
    // A neighbour may lie outside the region (above its top row, right of
    // its last column) as long as it lies in the image.
    auto paint = [&](int64_t at) {
        if (copy[at] != object && (!mask || mask[at])) target[at] = edge;
    };
    for (int32_t r = 0; r + 1 < region.height; ++r) {
        const int64_t row = region.at(0, r);
        const BYTE* pixels = copy + row;
        const bool up_in = region.in_image(0, r - 1), down_in = region.in_image(0, r + 1);
        for (int32_t x = 1; x < region.width; ++x) {
            // Straight to the next object pixel of the row.
            const void* found = std::memchr(pixels + x, object, static_cast<size_t>(region.width - x));
            if (!found) break;
            x = static_cast<int32_t>(static_cast<const BYTE*>(found) - pixels);
            const int64_t at = row + x;
            paint(at - 1);   // x starts at 1: always in the region
            if (region.in_image(x + 1, r)) paint(at + 1);
            if (up_in) paint(at + region.stride);     // the row above lies one memory row higher
            if (down_in) paint(at - region.stride);
        }
    }
    GlobalUnlock(block);
    GlobalFree(block);
    return 1;
}
