// The sixteen shared 32 x 32 pen shapes: 0 inside the pen, 255 outside.
// A document's brush borrows one of them.
#pragma once
#include "core/image/surface.h"

constexpr int kPenShapeCount = 16;
extern DibSurface* pen_shapes[kPenShapeCount];

// Makes the sixteen stock shapes; 1 on success, 0 (nothing kept) on failure.
int LoadDefaultPens();
// Frees the shapes at the end of the run.
void FreeDefaultPens();
