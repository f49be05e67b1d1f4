// DibSurface: the one image buffer of the document core. An 8-bit bottom-up
// 256-colour image whose header and colour table form an engine block and
// whose rows live in a GDI DIB section, so that the engine's blits and the
// screen's device contexts work on the same pixels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qlrules/dib_rows.h"
#include "qlrules/image_limits.h"
#include "qlwin.h"

struct DibSurface {
    BITMAPINFOHEADER* header;  // engine block: header + 256 colours; null when empty
    BYTE* bits;                // first byte of the rows (bottom row first)
    HBITMAP section;           // the DIB section holding the rows
    HGDIOBJ saved_bitmap;      // selected in `dc` before the section
    HDC dc;                    // memory DC with the section selected
    LOGPALETTE* logpal;        // 256-entry logical-palette copy of the colour table
};

// Pens read header, bits and dc by position.
static_assert(offsetof(DibSurface, header) == 0);
static_assert(offsetof(DibSurface, bits) == 8);
static_assert(offsetof(DibSurface, dc) == 32);
static_assert(sizeof(DibSurface) == 48);

constexpr int32_t kSurfaceMaxSide = qlrules::kMaxImageSide;
constexpr DWORD kSurfaceTableBytes = 1024;
constexpr DWORD kSurfaceHeaderBytes = 40 + kSurfaceTableBytes;  // 1064
constexpr SIZE_T kLogPaletteBytes = 4 + 256 * 4;                // 1028

// Row length of an 8-bit image: the width raised to a multiple of 4.
inline int64_t SurfaceStride(int32_t width) { return qlrules::RowStride8(width); }

void SurfaceInit(DibSurface* surface);
// (Re)makes the surface as a width x height 8-bit DIB section with the
// engine's default colour table and all pixels 0, its memory DC and its
// logical palette. All or nothing: sizes outside 1..32767 or an image of
// 2^31 bytes or more, or any failed part, leave the surface empty and
// return null.
BITMAPINFOHEADER* SurfaceCreate8(DibSurface* surface, int32_t width, int32_t height);
HDC SurfaceGetDC(DibSurface* surface);
// Brings the logical palette and the section's colour table level with the
// header's colour table.
void SurfaceSyncPalette(DibSurface* surface);
void SurfaceRelease(DibSurface* surface);
// Release, then free the record itself when bit 0 of flags is set.
void SurfaceDelete(DibSurface* surface, int flags);
int32_t SurfaceWidth(const DibSurface* surface);
int32_t SurfaceHeight(const DibSurface* surface);
BITMAPINFOHEADER* SurfaceGetInfo(const DibSurface* surface);
BYTE* SurfaceGetBits(const DibSurface* surface);
// The colour table inside the header (null when empty).
RGBQUAD* SurfaceColours(const DibSurface* surface);
// Reads a BMP of any depth into the surface as 8 bits; null (surface
// untouched) when the file cannot be read.
BITMAPINFOHEADER* SurfaceLoadBmp(DibSurface* surface, const char* path);

// A new record made with SurfaceInit (null when memory runs out), and one
// made at a size (null, nothing left behind, when any part fails).
DibSurface* SurfaceNew();
DibSurface* SurfaceNewSized(int32_t width, int32_t height);
// The same with the pixels left undefined (the row padding still zeroed),
// for a caller that writes every pixel before anyone reads them: a large
// block is not zero-filled first.
DibSurface* SurfaceNewSizedUnfilled(int32_t width, int32_t height);

// The copy idiom: header and colour table, palette sync, rows. Refused (0)
// when either surface is empty or their sizes differ.
int SurfaceCopy(DibSurface* destination, const DibSurface* source);
// True when both surfaces are made and have the same width and height.
bool SurfaceSameSize(const DibSurface* a, const DibSurface* b);
// True when the surface has its block and its pixels.
inline bool SurfaceReady(const DibSurface* surface) { return surface && surface->header && surface->bits; }
// Address of row y counted from the top.
inline BYTE* SurfaceRow(const DibSurface* surface, int32_t y) {
    return surface->bits +
           qlrules::BottomUpRowOffset(surface->header->biHeight, y, SurfaceStride(surface->header->biWidth));
}
