// Hemline: inner edge of type B. A pixel of the secondary (inside) colour
// with two or more outside neighbours (neither inside nor edge colour) in
// the chosen directions takes the primary (edge) colour. The scan works in
// place, so a pixel made edge earlier no longer counts as outside.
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
    if (region.empty()) return 1;
    const EdgeDirections d = edge_directions;
    edgerows::InnerEdgeB(request, region, {d.up != 0, d.down != 0, d.left != 0, d.right != 0});
    return 1;
}
