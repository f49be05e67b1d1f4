// Tintswap: every pixel of the primary (left) colour in the region becomes
// the secondary (right) colour, where the mask allows.
#include "../filter_region.h"
#include "plugin_kit.h"
#include "qlwin.h"

// The flags and texts of _QLGetInfo: interface version 0, the
// oldest flags, and no setup export.
constexpr plugkit::FilterInfo kInfo = {PLUGIN_KIND_FILTER, "Swap Color   ", "Tintswap by the Quillet authors", "1.00",
                                       "左の色を右の色に変更"};

PLUGKIT_GET_INFO(kInfo)

QL_PLUGIN_EXPORT int _QLFilter(FilterRequest* request) {
    FilterRegion region;
    if (!FilterRegionOf(request, &region)) return 0;
    const BYTE from = static_cast<BYTE>(request->primary_colour);
    const BYTE to = static_cast<BYTE>(request->secondary_colour);
    const BYTE* mask = FilterProtectingMask(request);
    // Unconditional stores of a selected value: the loops vectorise. Rows
    // go from the bottom up, in memory order, which the processor streams
    // best.
    for (int32_t r = region.height - 1; r >= 0; --r) {
        const int64_t row = region.at(0, r);
        BYTE* pixels = request->target_bits + row;
        if (mask) {
            const BYTE* allowed = mask + row;
            for (int32_t x = 0; x < region.width; ++x) {
                const BYTE p = pixels[x];
                pixels[x] = ((p == from) & (allowed[x] != 0)) ? to : p;
            }
        } else {
            for (int32_t x = 0; x < region.width; ++x) {
                const BYTE p = pixels[x];
                pixels[x] = p == from ? to : p;
            }
        }
    }
    return 1;
}
