// The canvas ("Quillet DIB disp window"): the child of an image window that
// shows the image at its zoom, turns mouse and keys into image points and
// tool calls, handles the program-wide keys, lends the hand and zoom tools to
// Space and R, and serves the request bits a tool leaves in the document.
// Every handler but painting works on the active image window's document.
#pragma once

#include <cstdint>

#include "core/doc/document.h"
#include "qlwin.h"

LRESULT CALLBACK CanvasWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Calls the current tool: built-in slots with the document, pens through
// their hook. Returns the tool's result.
int CallTool(ImageDocument* document, HWND view, UINT message, WPARAM wparam, LPARAM lparam);
// Serves the request bits in the document's top byte, then clears them.
void ServeToolRequests(ImageDocument* document);
// Snaps an image point to the document's grid.
void SnapPointToGrid(ImageDocument* document, int32_t* x, int32_t* y);
// The Shift constraint: lines to the horizontal or vertical (drawing mode
// `mode` 111), every other shape to a square box around the anchor.
void ConstrainToAnchor(int mode, int32_t anchor_x, int32_t anchor_y, int32_t* x, int32_t* y);
// The image point under a mouse message's point (32-bit halves of lParam).
void CanvasImagePoint(const ImageDocument* document, LPARAM lparam, int32_t* x, int32_t* y);
