// The pen-shape window (sixteen owner-drawn buttons, one per shared shape;
// a click makes the shape the active document's brush) and the 10x editor
// of the current brush. Shapes are shared: an edit reaches every document
// that uses that shape.
#pragma once

#include "core/doc/document.h"
#include "qlwin.h"

LRESULT CALLBACK PenWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK PenEditorWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// The open editor (null when closed).
HWND PenEditorWindow();

// Model steps the windows take, for callers and tests.
// Makes shape `index` (0-15) the document's brush; 0 without a document.
int PenSelectShape(ImageDocument* document, int index);
// Sets pixel (x, y) of the document's brush (shape 0 without a document is
// left alone) to inside (0) or outside (255); 0 when out of the shape.
int PenEditPixel(ImageDocument* document, int x, int y, int inside);
