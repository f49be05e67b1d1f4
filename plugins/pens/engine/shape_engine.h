// The shape pens (the colour pencil and the sign pen) on the pressure pens'
// stroke engine: the document's 32 x 32 pen shape is the nib, each pixel is
// painted once per stroke (work surface: 255 untouched, 0 stamped, 1
// painted), and the painted colour mixes the ink with a weighted average of
// the source pixel and its four neighbours. While no button is down the pen
// shape is previewed in the composite only. User-interface thread only.
#pragma once

#include <cstdint>

#include "nib_engine.h"

namespace nib {

constexpr int kPenSide = 32;    // the pen shape is 32 x 32
constexpr int kPenReach = 15;   // its top-left lies 15 pixels up and left of the point

// The paper grain, row y & 7, column x & 7 (a permutation of 0 to 63).
extern const uint8_t kGrain[8][8];

// How a step mixes: `strength` is the share of ink in percent (the effective
// pressure or the fixed share; may exceed 100, the mix clamps), `neighbour`
// the weight of each of the four neighbours beside the centre's 100,
// `grain` the grain amplitude (0: none).
struct ShapeMix {
    int32_t strength = 100;
    int32_t neighbour = 80;
    int32_t grain = 0;
};

// Wherever the pen pixel is 0 and the work pixel 255 the work pixel becomes
// 0; pen pixel (column i, row k from the top) lands on (x + i, y + k).
void StampPenShape(const DibSurface* pen, DibSurface* work, int32_t x, int32_t y);
// StampPenShape at every corner of the walk from (x0, y0) to (x1, y1): the
// same pixels, as a union of the shape's rows kept as bits, a chunk of
// corners at a time, laid on the work surface once per chunk.
void StampPenShapeWalk(const DibSurface* pen, DibSurface* work, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// The layer index for the pixel (x, y) of the stroke's source; `layer` is the current layer.
uint8_t MixShapePixel(const Engine* engine, const LayerRecord* layer, const LockedLookup& lookup, const ShapeMix& mix,
                      int32_t x, int32_t y, bool masked);
// How ComposePaintOnce mixes unmasked rows: the fastest the processor runs,
// or the portable, AVX2 or AVX-512 row mix (a vector one only where it
// runs, else the portable one).
enum class RowMix { Best, Portable, Wide, Widest };
// Whether the processor runs the AVX2 row mix, and the AVX-512 one.
bool HaveWideRowMix();
bool HaveWidestRowMix();
// Paints every stamped, not yet painted pixel of the box once, each as
// MixShapePixel gives it (rows and lookups hoisted out of the pixel loop;
// unmasked, a chunk of a row is mixed at once and only the lookup is per pixel).
void ComposePaintOnce(Engine* engine, ImageDocument* document, const ShapeMix& mix, const BoxRect& box, bool masked,
                      RowMix rows = RowMix::Best);

// Press, drag (left button) and hover (no button) steps. `masked`: the mask
// flag or the M key. The preview goes before an all-layers press reads the
// composite.
void ShapePress(Engine* engine, ImageDocument* document, const ShapeMix& mix, bool masked);
void ShapeDrag(Engine* engine, ImageDocument* document, const ShapeMix& mix, bool masked);
void ShapeHover(ImageDocument* document);

}  // namespace nib
