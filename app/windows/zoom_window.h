// The zoom (tile) editor: the window with its toolbar, status bar and the
// enlarged view of the active document's zoom region, where the user draws
// pixel by pixel, picks colours and runs the region commands; and the tile
// view that shows the region repeated 3 x 3. The model steps are in
// windows/zoom_edit.h.
#pragma once

#include "core/doc/document.h"
#include "qlwin.h"

LRESULT CALLBACK ZoomWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK ZoomViewWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK ZoomDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK TileViewWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// The parts of the open zoom window (null while closed), for callers and tests.
HWND ZoomViewWindow();
HWND ZoomDialogWindow();
HWND TileViewWindow();

// Draws the whole region, or the image-pixel rectangle between two corners
// (in any order, cut to the region), into the view with its grid.
void ZoomViewDraw(HWND view, ImageDocument* document);
void ZoomViewDrawRect(HWND view, ImageDocument* document, int x1, int y1, int x2, int y2);
// The drawing both use: image pixels left..right, top..bottom of the region
// scaled by the magnification into `dc` (the region's top-left at 0, 0),
// with the pixel grid when `grid` is set.
void ZoomDrawPixels(HDC dc, ImageDocument* document, int left, int top, int right, int bottom, bool grid);
void ZoomViewSetScrollBars(HWND view, const ImageDocument* document);
void ZoomSetTitle(HWND window, const ImageDocument* document);
HWND CreateZoomToolbar(HWND window);
void TileViewDraw(HDC dc, const ImageDocument* document);
int DocumentGetMagnification(const ImageDocument* document);
