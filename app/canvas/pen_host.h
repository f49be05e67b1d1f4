// The host side of the pen interface: the pen record filled from the active
// document before every pen call, the results taken back after it, and the
// pen services of the canvas that need the record (UM_GET_PEN_BLOCK,
// UM_SHARE_PALETTE). Pens are the tool slots from 15 on; the canvas calls
// them through its hooks (canvas_hooks.h).
#pragma once

#include "core/doc/document.h"
#include "quillet_plugin.h"
#include "qlwin.h"

// Fills `block` from the document: its current layer (the mask in mask
// view), composite, pen shape, colours, current point, view DC, work
// surface, selection fields and the box of the current drag.
void BuildPenBlock(PenBlock* block, ImageDocument* document);

// Takes a pen's results into the document: the request bits; with a repaint
// or zoom request the dirty rectangle, clipped to the image, recomposed
// unless the pen composed itself (nothing when it is empty); the colours
// (8 bits each) and the pattern level (0 to 16) when asked. The remaining
// work of the bits is the canvas's (ServeToolRequests).
void TakePenResults(const PenBlock* block, ImageDocument* document);

// Calls pen slot `tool` with a fresh record and takes its results back;
// returns what the pen returned (0 for an empty slot).
int CallPen(ImageDocument* document, HWND view, int tool, UINT message, WPARAM wparam, LPARAM lparam);

// UM_GET_PEN_BLOCK and UM_SHARE_PALETTE of the canvas `view`; 0 without an
// active image. The block UM_GET_PEN_BLOCK hands out is the view's own and
// stays valid until the next request to that view.
LRESULT PenService(HWND view, UINT message, WPARAM wparam, LPARAM lparam);
