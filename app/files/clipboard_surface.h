// Surfaces to and from the clipboard as packed DIBs (CF_DIB), and the
// checked reader of a clipboard DIB that the image window's paste uses.
// The clipboard is outside input: a block is read within its size only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/doc/document.h"
#include "core/image/surface.h"
#include "qlwin.h"

// Puts the surface, or its rectangle (x, y, width, height; null for the
// whole surface) cut to the surface, on the clipboard as an 8-bit DIB.
// 0 when the block cannot be made or nothing of the rectangle lies inside.
int SurfaceCopyToClipboard(const DibSurface* surface, HWND owner, const BoxRect* rectangle);
// Re-makes the surface from the clipboard's DIB of 1, 4 or 8 bits: 1 done;
// 0 after the "can't open clipboard" box, the surface unchanged.
int SurfacePasteFromClipboard(DibSurface* surface, HWND owner);

// A new 8-bit surface from a packed DIB of `size` bytes: 1, 4 and 8 bits
// keep their colour table (biClrUsed entries, or all the depth addresses);
// 16, 24 and 32 bits (BI_RGB or BI_BITFIELDS) are reduced onto
// `colours` (256 entries). Headers of 40 bytes or larger, bottom-up or
// top-down rows. Null for anything it cannot read: short blocks, tables
// past the block, sizes outside 1..32767, other depths or compressions.
DibSurface* SurfaceFromClipboardDib(const uint8_t* data, size_t size, const RGBQUAD* colours);
