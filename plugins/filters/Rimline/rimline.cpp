// Rimline: outlines every pixel of the primary (object) colour with the
// secondary (edge) colour. Tests read the image as it was before the run (a
// GHND copy of the rows already written), so new edge pixels never spread;
// writes go to the target, where the mask allows.
#include <cstring>
#include <utility>

#include "../filter_region.h"
#include "plugin_kit.h"
#include "qlwin.h"

// The flags and texts of _QLGetInfo.
constexpr plugkit::FilterInfo kInfo = {PLUGIN_KIND_FILTER, "Contour réhaussé", "Rimline by the Quillet authors", "0.00",
                                       "左の色を右の色で縁取り"};

PLUGKIT_GET_INFO(kInfo)

QL_PLUGIN_EXPORT int _QLFilter(FilterRequest* request) {
    FilterRegion region;
    if (!FilterRegionOf(request, &region)) return 0;
    // The row being written and the one below it are read from copies; the
    // row above is still as it was.
    HGLOBAL block = GlobalAlloc(GHND, static_cast<SIZE_T>(2 * region.stride));
    if (!block) return 0;
    auto* rows = static_cast<BYTE*>(GlobalLock(block));
    if (!rows) {
        GlobalFree(block);
        return 0;
    }
    BYTE* previous_copy = rows;
    BYTE* row_copy = rows + region.stride;

    const BYTE object = static_cast<BYTE>(request->primary_colour);
    const BYTE edge = static_cast<BYTE>(request->secondary_colour);
    const BYTE* mask = FilterProtectingMask(request);
    BYTE* target = request->target_bits;
    // The scan takes the object pixels of the region from its second column
    // and all rows but the last, and paints the four neighbours of each that
    // are not object pixels (left always, right and the row above only when
    // in the image, below always). Each pixel that could be painted asks
    // instead whether a scanned neighbour would paint it, row by row.
    // Rows go from the bottom up, in memory order, which the processor
    // streams best: the row below was written already and is read from its
    // copy, the row above not yet.
    const int32_t w = region.width, h = region.height;
    const auto scanned_row = [&](int32_t r) { return r >= 0 && r < h - 1; };
    for (int32_t r = h - 1, top = region.in_image(0, -1) ? -1 : 0; r >= top; --r) {
        const int64_t row = region.at(0, r);
        std::memcpy(row_copy, target + row - region.left, static_cast<size_t>(region.stride));
        const BYTE* here = row_copy + region.left;
        // The scanned row above paints down, the scanned row below paints up.
        const BYTE* above = scanned_row(r - 1) ? target + row + region.stride : nullptr;
        const BYTE* below = scanned_row(r + 1) ? previous_copy + region.left : nullptr;
        const bool sides = scanned_row(r);
        BYTE* out = target + row;
        const BYTE* allowed = mask ? mask + row : nullptr;
        const auto hit = [&](int32_t x) {
            if (sides && x + 1 >= 1 && x + 1 < w && here[x + 1] == object) return true;
            if (sides && x - 1 >= 1 && x - 1 < w && region.in_image(x, r) && here[x - 1] == object) return true;
            if (x >= 1 && x < w && below && below[x] == object) return true;
            return x >= 1 && x < w && above && above[x] == object;
        };
        const auto visit = [&](int32_t x) {
            if (hit(x) && here[x] != object && (!allowed || allowed[x])) out[x] = edge;
        };
        // Inside a scanned row with scanned rows on both sides every rule
        // holds: a branch-free pass that vectorises.
        int32_t x = 0;
        if (sides && above && below && w > 4) {
            for (; x < 2; ++x) visit(x);
            const int32_t end = w - 1;
            // The copies and the target never overlap.
            const BYTE* __restrict c = here;
            const BYTE* __restrict u = above;
            const BYTE* __restrict d = below;
            BYTE* __restrict o = out;
            if (allowed) {
                const BYTE* __restrict m = allowed;
                for (; x < end; ++x) {
                    const bool near = (c[x - 1] == object) | (c[x + 1] == object) | (u[x] == object) | (d[x] == object);
                    o[x] = (near & (c[x] != object) & (m[x] != 0)) ? edge : o[x];
                }
            } else {
                for (; x < end; ++x) {
                    const bool near = (c[x - 1] == object) | (c[x + 1] == object) | (u[x] == object) | (d[x] == object);
                    o[x] = (near & (c[x] != object)) ? edge : o[x];
                }
            }
        }
        for (; x < w; ++x) visit(x);
        // Right of the region, where the image goes on.
        if (sides && region.in_image(w, r)) visit(w);
        std::swap(previous_copy, row_copy);
    }
    GlobalUnlock(block);
    GlobalFree(block);
    return 1;
}
