// Layer operations that also bring the view up to date: deleting a layer
// repaints the view, resizing the document recomposes it.
#pragma once

#include "core/doc/layers.h"

// Deletes layer n (0: the current one) and repaints the whole view from the
// present composite (the caller recomposes); 0 when refused (one layer
// left, the bottom layer, n out of range).
int DocumentDeleteLayer(ImageDocument* document, int32_t n);
// Resizes every layer and the image-sized members, all or nothing (0 with
// the document unchanged when any surface cannot be made), then rebuilds
// the whole composite.
int DocumentResize(ImageDocument* document, int32_t width, int32_t height, int stretch);
