// Painting primitives: dithered plot and line on the current layer with
// mask protection (DOC_MASK_ON, or the document's mask_key_held) and
// transparency protection, brush stamps into the work surface
// (255 untouched, 0 covered), pattern blends, mask inversion, seed fill.
#pragma once

#include <cstdint>

#include "core/doc/document.h"
#include "qlrules/tone_pattern.h"

// The program's tone patterns, levels 0 to 16.
inline constexpr const uint16_t (&tone_patterns)[17] = qlrules::kTonePatterns;

// 1 when written, 0 when the pixel is protected.
int PlotDithered(ImageDocument* document, int32_t x, int32_t y);
// 0 when the line lies outside the image.
int LineDithered(ImageDocument* document, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Stamp positions are the 32 x 32 shape's top-left corners. `box`, when
// given, receives the touched area.
void StampBrushLine(DibSurface* work, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const DibSurface* shape,
                    BoxRect* box, int clear);
void StampBrushFrame(DibSurface* work, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const DibSurface* shape,
                     BoxRect* box);
void CoverRect(DibSurface* work, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const DibSurface* unused,
               BoxRect* box);
int StampBrushEllipse(DibSurface* work, int32_t cx, int32_t cy, int32_t x2, int32_t y2, const DibSurface* shape,
                      BoxRect* box);
int CoverEllipse(DibSurface* work, int32_t cx, int32_t cy, int32_t x2, int32_t y2, const DibSurface* unused,
                 BoxRect* box);
// t := (c AND t) OR (NOT c AND p) where the tiled pattern pixel p is not key.
void BlendPatternMasked(BITMAPINFOHEADER* target, BYTE* target_bits, int32_t x, int32_t y, int32_t w, int32_t h,
                        const BITMAPINFOHEADER* pattern, const BYTE* pattern_bits, const BYTE* coverage, int32_t key);
// The same, also gated by the layer mask m: t := (t AND (NOT m OR c)) OR (m AND NOT c AND p).
void BlendPatternTwoMasks(BITMAPINFOHEADER* target, BYTE* target_bits, int32_t x, int32_t y, int32_t w, int32_t h,
                          const BITMAPINFOHEADER* pattern, const BYTE* pattern_bits, const BYTE* coverage,
                          const BYTE* mask, int32_t key);
void InvertMask(DibSurface* surface);
// Seed fill of the area of the seed's source colour; clip is inclusive
// (null: the source image). 0 when the seed lies outside the bounds.
int FloodFill(DibSurface* target, const DibSurface* source, int32_t x, int32_t y, int32_t fill,
              const SelectionRect* clip);
