// Insetline: inner edge of type A. Pixels of the secondary (inside) colour
// that touch a pixel of another colour in a chosen direction take the
// primary (edge) colour; the scan works in place (see edge_rows.h).
#include "../edge_rows.h"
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
    if (region.empty()) return 1;
    const EdgeDirections d = edge_directions;
    edgerows::InnerEdgeA(request, region, {d.up != 0, d.down != 0, d.left != 0, d.right != 0});
    return 1;
}
