// What the two inner-edge filters share (header only: each plug-in keeps its
// own copy of the directions): the dialog IDD_B asking for the four
// directions, which always opens with every direction ticked, its run from
// _QLFilterSetup, the filter call that scans the region in place, and the
// library's resource table and exports.
#pragma once

#include <array>

#include "edge_rows.h"
#include "filter_region.h"
#include "plugin_kit.h"
#include "qlwin.h"
#include "quillet_plugin.h"

#define IDD_B 101
#define IDC_EDGE_UP 1000
#define IDC_EDGE_DOWN 1001
#define IDC_EDGE_LEFT 1002
#define IDC_EDGE_RIGHT 1003

namespace {

// Directions kept while the library stays loaded; all off until the first
// setup.
struct EdgeDirections {
    int up = 0, down = 0, left = 0, right = 0;
};
EdgeDirections edge_directions;

// The four boxes, OK and the cancel button in the plug-in's own words.
constexpr std::array<QlDialogItem, 6> EdgeDialogItems(const char* cancel) {
    constexpr DWORD kCheck = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
    return {{
        {"Button", "up", IDC_EDGE_UP, kCheck | WS_GROUP, 0, 10, 8, 60, 10},
        {"Button", "down", IDC_EDGE_DOWN, kCheck, 0, 10, 22, 60, 10},
        {"Button", "left ", IDC_EDGE_LEFT, kCheck, 0, 10, 36, 60, 10},
        {"Button", "right", IDC_EDGE_RIGHT, kCheck, 0, 10, 50, 60, 10},
        plugkit::OkButton(84, 8),
        plugkit::CancelButton(cancel, 84, 26),
    }};
}

INT_PTR CALLBACK EdgeDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        for (int id = IDC_EDGE_UP; id <= IDC_EDGE_RIGHT; ++id) CheckDlgButton(dialog, id, BST_CHECKED);
        return TRUE;
    case WM_COMMAND:
        return plugkit::OkOrCancel(dialog, wparam, 1, 2, [dialog] {
            edge_directions.up = IsDlgButtonChecked(dialog, IDC_EDGE_UP) == BST_CHECKED;
            edge_directions.down = IsDlgButtonChecked(dialog, IDC_EDGE_DOWN) == BST_CHECKED;
            edge_directions.left = IsDlgButtonChecked(dialog, IDC_EDGE_LEFT) == BST_CHECKED;
            edge_directions.right = IsDlgButtonChecked(dialog, IDC_EDGE_RIGHT) == BST_CHECKED;
            return true;
        });
    }
    return FALSE;
}

// _QLFilterSetup: the library finds its own module by the file it was
// loaded from, then asks for the directions; 0 when cancelled.
int RunEdgeSetup(HWND frame) {
    HMODULE module = plugkit::OwnModule();
    if (!module) {
        MessageBoxA(frame, "DLLのインスタンス読み込み失敗", "Dll_Open", MB_OK);
        return 0;
    }
    const INT_PTR result = DialogBoxParamA(module, MAKEINTRESOURCEA(IDD_B), frame, EdgeDialogProc, 0);
    return result == 2 ? 0 : 1;
}

// _QLFilter: `scan` (edgerows::InnerEdgeA or InnerEdgeB) over the region in
// the directions of the last setup.
int RunInnerEdge(FilterRequest* request,
                 void (*scan)(const FilterRequest*, const FilterRegion&, edgerows::Directions)) {
    FilterRegion region;
    if (!FilterRegionOf(request, &region)) return 0;
    if (region.empty()) return 1;
    const EdgeDirections d = edge_directions;
    scan(request, region, {d.up != 0, d.down != 0, d.left != 0, d.right != 0});
    return 1;
}

}  // namespace

// The resource table and exports of an inner-edge filter library: its setup
// dialog template `dialog` as IDD_B, _QLGetInfo with its plugkit::FilterInfo
// `info`, the setup, and the filter call running `scan`.
#define QL_INNER_EDGE_FILTER(info, dialog, scan)                                          \
    PLUGKIT_RESOURCES_AND_INFO(info, PLUGKIT_DIALOG_ROW(MAKEINTRESOURCEA(IDD_B), dialog)) \
    QL_PLUGIN_EXPORT int _QLFilterSetup(HWND frame) { return RunEdgeSetup(frame); }       \
    QL_PLUGIN_EXPORT int _QLFilter(FilterRequest* request) { return RunInnerEdge(request, scan); }
