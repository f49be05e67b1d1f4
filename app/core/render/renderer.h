// The view renderer: paints the composite into the canvas window's DC at
// the document's zoom, with the selection outline, the grid and, on a
// whole repaint, the frames and shape handles; and the view layout.
#pragma once

#include "core/doc/document.h"

// Paints the whole canvas.
void RenderView(ImageDocument* document);
// Paints only the screen area of `dirty`; the selection outline and grid
// are drawn clipped to that area, so the parts outside stay as they are.
void RenderViewDirtyRect(ImageDocument* document);
// `rect` holds the image window's client area on entry and canvas x, y,
// width, height (in left, top, right, bottom) on return.
void LayoutView(ImageDocument* document, RECT* rect, int take_position);
// Nearest-neighbour copy of a source rectangle onto a destination
// rectangle, rows counted from the top; clipped to both images.
void ScaleBlit8(DibSurface* destination, int32_t dx, int32_t dy, int32_t dw, int32_t dh, const DibSurface* source,
                int32_t sx, int32_t sy, int32_t sw, int32_t sh);
// Canvas-pixel rectangle (right and bottom excluded) that a repaint of the
// image rectangle `dirty` covers at the document's zoom; empty when nothing.
RECT ViewRectOfDirty(const ImageDocument* document, const DirtyRect& dirty);
