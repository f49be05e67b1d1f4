// Pixel loops of the tools that apply a stamped stroke: the canvas leaves the
// stroke in the work surface (0 covered, 255 untouched) and its box in the
// document's selection fields as left, top, width and height. The work
// surface, the target and the mask have the same size; the box is clipped to
// the target and rows are counted from the top.
#pragma once

#include "qlwin.h"

// Where the work byte is 0, the swatch cell (tiled from the image origin)
// holds `secondary` and the target holds `primary`: target := secondary.
// Returns the number of rows left after clipping.
int SwapColourInStroke(BITMAPINFOHEADER* target, BYTE* bits, int left, int top, int width, int height,
                       const BITMAPINFOHEADER* swatch, const BYTE* swatch_bits, const BYTE* work_bits, int primary,
                       int secondary);
// The same, gated by the layer mask m: new = (old AND (NOT m OR work)) OR (m AND NOT work AND secondary).
int SwapColourInStrokeMasked(BITMAPINFOHEADER* target, BYTE* bits, int left, int top, int width, int height,
                             const BITMAPINFOHEADER* swatch, const BYTE* swatch_bits, const BYTE* work_bits,
                             const BYTE* mask_bits, int primary, int secondary);
// Where the work byte is 0, the source pixel (same size as the target) is
// copied unless it equals `key`; key -1 copies every pixel. Returns the
// number of rows left after clipping.
int CopyLayerInStroke(BITMAPINFOHEADER* target, BYTE* bits, int left, int top, int width, int height,
                      const BYTE* source_bits, const BYTE* work_bits, int key);
