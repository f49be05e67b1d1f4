// The compositor: rebuilds one rectangle of the document's composite from
// its layers, the floating selection, the shape overlay and the mask view.
#pragma once

#include "core/doc/document.h"

// Rebuilds `dirty` widened by its right column and bottom row, clipped to
// the image.
void ComposeDirtyRect(ImageDocument* document);
