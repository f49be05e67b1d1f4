// The tool window ("Quillet tool window", title "Outils"): one owner-drawn
// button per tool, the twelve drawing-mode buttons, the pen-shape preview
// with its up-down control and the colour swatches of the active image. The
// frame creates it with itself; it lives until the program ends.
#pragma once

#include "qlwin.h"

// Control ids.
constexpr int kToolButtonFirst = 500;   // tool s is 500 + s
constexpr int kPenPreviewId = 100;
constexpr int kSwatchPatternId = 101;
constexpr int kSwatchPrimaryId = 102;
constexpr int kSwatchSecondaryId = 103;
constexpr int kSwatchTransparentId = 104;
constexpr int kSwatchBackgroundId = 105;
constexpr int kPenSizeId = 106;
constexpr int kModeButtonFirst = 110;   // DRAW_FREE .. DRAW_CURVE
constexpr int kModeButtonLast = 121;
constexpr int kToolWindowClientWidth = 96;

// Height of the tool button area for `tools` tools: rows of four, 24 pixels each.
int ToolAreaHeight(int tools);

LRESULT CALLBACK ToolPaletteWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
