// The setup shared by the two inner-edge filters (header only: each plug-in
// keeps its own copy of the directions): the library finds its own module
// by the file it was loaded from, then asks for the four directions in its
// dialog IDD_B, which always opens with every direction ticked.
#pragma once

#include <dlfcn.h>

#include "quillet_plugin.h"
#include "qlwin.h"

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

const char kModuleAnchor = 0;

// This library's module, found by the name of the file it was loaded from
// (a renamed copy finds itself too); null when that fails.
HMODULE OwnModule() {
    Dl_info info{};
    if (!::dladdr(&kModuleAnchor, &info) || !info.dli_fname) return nullptr;
    return GetModuleHandleA(info.dli_fname);
}

INT_PTR CALLBACK EdgeDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        for (int id = IDC_EDGE_UP; id <= IDC_EDGE_RIGHT; ++id) CheckDlgButton(dialog, id, BST_CHECKED);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case IDOK:
            edge_directions.up = IsDlgButtonChecked(dialog, IDC_EDGE_UP) == BST_CHECKED;
            edge_directions.down = IsDlgButtonChecked(dialog, IDC_EDGE_DOWN) == BST_CHECKED;
            edge_directions.left = IsDlgButtonChecked(dialog, IDC_EDGE_LEFT) == BST_CHECKED;
            edge_directions.right = IsDlgButtonChecked(dialog, IDC_EDGE_RIGHT) == BST_CHECKED;
            EndDialog(dialog, 1);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, 2);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

int RunEdgeSetup(HWND frame) {
    HMODULE module = OwnModule();
    if (!module) {
        MessageBoxA(frame, "DLLのインスタンス読み込み失敗", "Dll_Open", MB_OK);
        return 0;
    }
    const INT_PTR result = DialogBoxParamA(module, MAKEINTRESOURCEA(IDD_B), frame, EdgeDialogProc, 0);
    return result == 2 ? 0 : 1;
}

}  // namespace
