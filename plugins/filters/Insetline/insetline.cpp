// Insetline: inner edge of type A. Pixels of the secondary (inside) colour
// that touch a pixel of another colour in a chosen direction take the
// primary (edge) colour; the scan works in place, in the order below.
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
    BYTE* bits = request->target_bits;
    auto px = [&](int32_t x, int32_t r) -> BYTE& { return bits[region.at(x, r)]; };
    const int32_t w = region.width, h = region.height;

    // Up, left and right: from every pixel that is not the inside colour.
    if (h > 1) {
        for (int32_t r = 1; r < h; ++r) {
            for (int32_t x = 1; x < w - 1; ++x) {
                if (px(x, r) == inside) continue;
                BYTE& above = px(x, r - 1);
                BYTE& left = px(x - 1, r);
                BYTE& right = px(x + 1, r);
                const BYTE a = above, l = left, rt = right;
                if (d.up && a == inside) above = edge;
                if (d.left && l == inside) left = edge;
                if (d.right && rt == inside) {
                    right = edge;
                    ++x;   // the new edge pixel is not examined
                }
            }
        }
    }
    // Down: column by column.
    if (d.down && w > 1) {
        for (int32_t x = 1; x < w; ++x) {
            for (int32_t r = 1; r < h - 1; ++r) {
                if (px(x, r) == inside) continue;
                BYTE& below = px(x, r + 1);
                if (below == inside) {
                    below = edge;
                    ++r;
                }
            }
        }
    }
    return 1;
}
