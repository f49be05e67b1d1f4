// The grid tool (slot 12): adds, moves and deletes the document's guide
// lines with the mouse, with GRID_DIALOG as its options while it is the
// current tool. Its state is program-wide, not per document.
#pragma once

#include "qlwin.h"

int ToolGrid(HWND view, UINT message, WPARAM wparam, LPARAM lparam, void* context);
INT_PTR CALLBACK GridDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
// grid_left, grid_top and grid_editmode in the settings key; the position
// is bounded by the screen when the dialog opens.
void SaveGridToolSettings(HKEY key);
void LoadGridToolSettings(HKEY key);

// 0 move lines, 1 add vertical lines, 2 add horizontal lines.
extern int grid_editmode;
extern HWND grid_dialog;
extern int grid_dragging;
// An inverted guide line on the canvas, in client coordinates.
extern int guide_shown, guide_x, guide_y;
extern int grid_left, grid_top, grid_pos_known;
