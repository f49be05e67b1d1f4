// Hemline: inner edge of type B. A pixel of the secondary (inside) colour
// with two or more outside neighbours (neither inside nor edge colour) in
// the chosen directions takes the primary (edge) colour. The scan works in
// place, so a pixel made edge earlier no longer counts as outside.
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
    {"Button", "Cancel", IDCANCEL, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 84, 26, 50, 14},
};
const QlDialogTemplate kDialog = {DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 0, 144, 68,
                                  "Inner edge Type B", nullptr, 0, QL_DIALOG_ITEMS(kItems), nullptr, nullptr};

}  // namespace

QL_RESOURCE_TABLE{
    {RT_DIALOG, MAKEINTRESOURCEA(IDD_B), &kDialog, sizeof kDialog},
    {},
};

QL_PLUGIN_EXPORT int _QLGetInfo(PluginInfo* info) {
    info->flags = PLUGIN_KIND_FILTER | (PLUGIN_INTERFACE_VERSION << PLUGIN_VERSION_SHIFT);
    info->name = "Inner edge Type B                           ";
    info->credit_line = "Hemline by the Quillet authors";
    info->version = "Ver0.2";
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
    if (h <= 2 || w <= 2) return 1;
    // Making a pixel the edge colour never changes whether it counts as
    // outside (neither colour does), so each row can be decided from its
    // values before the row is written, without branches.
    const int up = d.up, down = d.down, left = d.left, right = d.right;
    auto row = [&](int32_t r) { return request->target_bits + region.at(0, r); };
    std::vector<BYTE> line(static_cast<size_t>(w));
    for (int32_t r = 1; r < h - 1; ++r) {
        BYTE* __restrict here = row(r);
        std::memcpy(line.data(), here, static_cast<size_t>(w));
        const BYTE* __restrict was = line.data();
        const BYTE* __restrict above = row(r - 1);
        const BYTE* __restrict below = row(r + 1);
        for (int32_t x = 1; x < w - 1; ++x) {
            auto outside = [&](BYTE v) { return (v != inside) & (v != edge); };
            const BYTE p = was[x];
            const int n = (up & outside(above[x])) + (down & outside(below[x])) + (left & outside(was[x - 1])) +
                          (right & outside(was[x + 1]));
            here[x] = (p == inside) & (n >= 2) ? edge : p;
        }
    }
    return 1;
}
