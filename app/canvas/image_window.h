// The image window ("Quillet DIB window"): the MDI child that owns an open
// image's document (window property "QL DIB prop"), holds its canvas, lays
// the canvas out at the zoom and scrolls it, keeps the frame's menu checks in
// step with the document when it becomes active, and passes the tool and
// document notices to its canvas. The document dies with the window.
#pragma once

#include "core/doc/document.h"
#include "qlwin.h"

// The view zoom percentages of commands 1413 to 1433, in order.
constexpr int kZoomLevelTotal = 21;
extern const int zoom_levels[kZoomLevelTotal];
// The index of a zoom in zoom_levels, -1 when it is none of them.
int ZoomLevelIndex(int zoom);

// The help text status part 0 shows while tool `slot` is current: the tool
// table's, or the built-in tool's before the table is made.
const char* ToolHelpText(int slot);

LRESULT CALLBACK ImageWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Title "name (width x height)", then the frame's menu bar is redrawn.
void UpdateImageTitle(HWND window);
// Resizes the window so that its client area holds the whole canvas.
void FitImageWindow(HWND window);
// Both scroll bars from the canvas position.
void UpdateImageScrollBars(HWND window);

// Zooms the image window's view to entry `level` of zoom_levels (the
// commands 1413 to 1433): menu marks, layout, repaint, scroll bars.
void ZoomImageWindow(HWND window, int level);

// The image window commands (WM_COMMAND), set by the commands' own code.
// Returns 1 when it handled the command. Until it is set, only the zoom
// commands are handled; the others go to the default MDI child processing.
extern int (*image_window_commands)(HWND window, ImageDocument* document, WPARAM wparam, LPARAM lparam);
