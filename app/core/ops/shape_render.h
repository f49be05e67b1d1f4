// Painting speech-bubble shapes: the shape layer's overlay, redrawn over its
// dirty rectangle only, and one shape with its texts into any image (the
// shape tool's "to an image" and "to a layer").
#pragma once

#include "core/doc/document.h"

// Fills the clip with the shape's fill pattern where its region lies, its
// outline band over that, then its texts (a group: its children's), all
// within `clip` (right and bottom excluded). `coverage` is an image of the
// target's size with a DC and white at 255; `tile` is a 16 x 16 scratch.
void PaintShape(DibSurface* target, DibSurface* coverage, DibSurface* tile, const RECT& clip, Shape* shape);
// Redraws the overlay over `dirty_shapes`: the key, then every top-level
// shape in list order.
void ShapeLayerRender(ShapeLayer* shapes);
// The SHAP chunk into a document: shapes appended, the whole overlay
// redrawn, DOC_SHAPES set.
void DocumentReadShapes(ImageDocument* document, const uint8_t* bytes, size_t length);
