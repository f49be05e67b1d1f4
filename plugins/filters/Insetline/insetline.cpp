// Insetline: inner edge of type A. Pixels of the secondary (inside) colour
// that touch a pixel of another colour in a chosen direction take the
// primary (edge) colour; the scan works in place, in the order below.
#include <cstring>
#include <vector>

#include "../filter_region.h"
#include "../inner_edge_setup.h"

namespace {

const DWORD kCheck = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
const QlDialogItem kItems[] = {
    {"Button", "up", IDC_EDGE_UP, kCheck | WS_GROUP, 0, 10, 8, 60, 10},
    {"Button", "down", IDC_EDGE_DOWN, kCheck, 0, 10, 22, 60, 10},
    {"Button", "left ", IDC_EDGE_LEFT, kCheck, 0, 10, 36, 60, 10},
    {"Button", "right", IDC_EDGE_RIGHT, kCheck, 0, 10, 50, 60, 10},
    {"Button", "OK", IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 0, 84, 8, 50, 14},
    {"Button", "ｷｬﾝｾﾙ", IDCANCEL, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 84, 26, 50, 14},
};
const QlDialogTemplate kDialog = {DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 0, 144, 68,
                                  "内側の縁取りTypeA", "ＭＳ Ｐゴシック", 9, QL_DIALOG_ITEMS(kItems),
                                  nullptr, nullptr};

}  // namespace

QL_RESOURCE_TABLE{
    {RT_DIALOG, MAKEINTRESOURCEA(IDD_B), &kDialog, sizeof kDialog},
    {},
};

QL_PLUGIN_EXPORT int _QLGetInfo(PluginInfo* info) {
    info->flags = PLUGIN_KIND_FILTER | (PLUGIN_INTERFACE_VERSION << PLUGIN_VERSION_SHIFT);
    info->name = "内側の縁取り TypeA[縁取り色(左)内側の色(右)]";
    info->credit_line = "Insetline by the Quillet authors";
    info->version = "Ver0.3";
    info->description = "縁取り";
    return 1;
}

QL_PLUGIN_EXPORT int _QLFilterSetup(HWND frame) { return RunEdgeSetup(frame); }

QL_PLUGIN_EXPORT int _QLFilter(FilterRequest* request) {
    FilterRegion region;
    if (!FilterRegionOf(request, &region)) return 0;
    const BYTE edge = static_cast<BYTE>(request->primary_colour);
    const BYTE inside = static_cast<BYTE>(request->secondary_colour);
    const EdgeDirections d = edge_directions;
    const int32_t w = region.width, h = region.height;
    // Row r of the region; rows above lie at higher addresses.
    auto row = [&](int32_t r) { return request->target_bits + region.at(0, r); };

    // The first position at or after `from` (and before `end`) holding the
    // inside colour, or `end`.
    auto next_inside = [&](const BYTE* line, int32_t from, int32_t end) -> int32_t {
        if (from >= end) return end;
        const void* found = std::memchr(line + from, inside, static_cast<size_t>(end - from));
        return found ? static_cast<int32_t>(static_cast<const BYTE*>(found) - line) : end;
    };

    // Up, left and right: from every pixel that is not the inside colour.
    if (h > 1) {
        for (int32_t r = 1; r < h; ++r) {
            BYTE* above = row(r - 1);
            BYTE* here = row(r);
            int32_t x = 1;
            while (x < w - 1) {
                if (here[x] != inside) {
                    const bool up = d.up && above[x] == inside, left = d.left && here[x - 1] == inside;
                    const bool right = d.right && here[x + 1] == inside;
                    if (up) above[x] = edge;
                    if (left) here[x - 1] = edge;
                    if (right) {
                        here[x + 1] = edge;
                        x += 2;   // the new edge pixel is not examined
                        continue;
                    }
                    if (!up && !left) {
                        // Nothing happens at a centre without an inside
                        // pixel above, left or right of it: skip to the
                        // first centre that has one. Writes only ever remove
                        // inside pixels, so no centre is missed.
                        const int32_t a = next_inside(above, x + 1, w - 1);
                        const int32_t q = next_inside(here, x + 1, w) - 1;
                        const int32_t next = a < q ? a : q;
                        x = next > x ? next : x + 1;
                        continue;
                    }
                }
                ++x;
            }
        }
    }
    // Down: each column from its second row, skipping the row below a new
    // edge pixel. Columns do not touch each other, so all of them advance
    // together, row by row (memory order), each with its own skip flag.
    if (d.down && w > 1 && h > 2) {
        std::vector<BYTE> skip(static_cast<size_t>(w), 0);
        BYTE* __restrict skipped = skip.data();
        for (int32_t r = 1; r < h - 1; ++r) {
            const BYTE* __restrict here = row(r);
            BYTE* __restrict below = row(r + 1);
            for (int32_t x = 1; x < w; ++x) {
                const BYTE b = below[x];
                const BYTE hit = (skipped[x] == 0) & (here[x] != inside) & (b == inside);
                below[x] = hit ? edge : b;
                skipped[x] = hit;
            }
        }
    }
    return 1;
}
