// DibSurface: engine block for header and colours, DIB section for the rows.
#include "core/image/surface.h"

#include <cstring>
#include <new>

#include "lumo32.h"

namespace {

// True when the rows lie directly behind the colour table (a plain engine block).
bool rows_behind_table(const DibSurface* s) {
    // SurfaceRelease relies on this test: with a 40-byte header the rows of a single block start
    // at byte 1064, and they then go away with the header.
    return s->bits == reinterpret_cast<BYTE*>(s->header) + s->header->biSize + kSurfaceTableBytes;
}

bool size_acceptable(int32_t width, int32_t height) {
    if (!qlrules::ImageSideOk(width) || !qlrules::ImageSideOk(height)) return false;
    return SurfaceStride(width) * height < (int64_t(1) << 31);
}

// On failure dc stays null for the caller to test. The bitmap that was selected before is kept
// because SurfaceRelease must put it back before it deletes the section.
void make_dc(DibSurface* s, HDC screen) {
    HDC dc = CreateCompatibleDC(screen);
    if (!dc) return;
    s->saved_bitmap = SelectObject(dc, s->section);
    s->dc = dc;
}

}  // namespace

void SurfaceInit(DibSurface* surface) {
    surface->header = nullptr;
    surface->bits = nullptr;
    surface->section = nullptr;
    surface->dc = nullptr;
    surface->logpal = nullptr;
}

// Old contents are released before the size is checked, so a refused size also leaves the surface
// empty. The header is stored in the surface as soon as it is filled in, so that SurfaceRelease
// can clean up after a later failure.
static BITMAPINFOHEADER* create8(DibSurface* surface, int32_t width, int32_t height, bool zeroed) {
    if (surface->header || surface->section || surface->logpal) SurfaceRelease(surface);
    if (!size_acceptable(width, height)) return nullptr;

    // Asked for at 0 x 0 because the rows come from the DIB section; the real size goes into the
    // header afterwards, and the positive height makes the section bottom-up.
    BITMAPINFOHEADER* header = _LumoCreateDIB(0, 0);
    if (!header) return nullptr;
    header->biSize = 40;
    header->biWidth = width;
    header->biHeight = height;
    header->biPlanes = 1;
    header->biBitCount = 8;
    surface->header = header;

    HDC screen = GetDC(nullptr);
    void* bits = nullptr;
    HBITMAP section =
        zeroed ? CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(header), DIB_RGB_COLORS, &bits, nullptr, 0)
               : QlCreateDIBSectionUnfilled(screen, reinterpret_cast<BITMAPINFO*>(header), DIB_RGB_COLORS, &bits);
    if (section && bits) {
        surface->section = section;
        surface->bits = static_cast<BYTE*>(bits);
        if (!surface->dc) make_dc(surface, screen);
    } else if (section) {
        DeleteObject(section);
    }
    ReleaseDC(nullptr, screen);

    surface->logpal = static_cast<LOGPALETTE*>(GlobalAlloc(GMEM_ZEROINIT, kLogPaletteBytes));
    if (surface->logpal) _LumoCopyPaletteFromDIB(surface->logpal, header);

    // A surface without rows, DC or palette would look made to every caller.
    if (!surface->section || !surface->dc || !surface->logpal) {
        SurfaceRelease(surface);
        return nullptr;
    }
    return header;
}

BITMAPINFOHEADER* SurfaceCreate8(DibSurface* surface, int32_t width, int32_t height) {
    return create8(surface, width, height, true);
}

// The DC stays the surface's own and SurfaceRelease deletes it, so callers must not.
HDC SurfaceGetDC(DibSurface* surface) {
    if (!surface->section) return nullptr;
    if (surface->dc) return surface->dc;
    HDC screen = GetDC(nullptr);
    make_dc(surface, screen);
    ReleaseDC(nullptr, screen);
    return surface->dc;
}

// The header's table is the master; the logical palette and the section hold copies of their own.
// After writing through SurfaceColours, call this, or blits from the DC go on using the old
// colours.
void SurfaceSyncPalette(DibSurface* surface) {
    if (!surface->header) return;
    if (surface->logpal) _LumoCopyPaletteFromDIB(surface->logpal, surface->header);
    if (surface->dc) SetDIBColorTable(surface->dc, 0, 256, SurfaceColours(surface));
}

// The order matters: GDI does not delete a bitmap that is still selected in a DC, so the old one
// goes back first. Deleting the section frees its rows, and bits is nulled so they are not freed
// again below.
void SurfaceRelease(DibSurface* surface) {
    if (surface->section) {
        if (surface->dc) {
            SelectObject(surface->dc, surface->saved_bitmap);
            DeleteDC(surface->dc);
        }
        DeleteObject(surface->section);
        surface->bits = nullptr;
    } else if (surface->dc) {
        DeleteDC(surface->dc);
    }
    if (surface->header) {
        // Without a section the rows are either a block of their own, freed here, or part of the
        // header's block. The test reads the header, so it must come before _LumoDestroyDIB.
        if (surface->bits && !rows_behind_table(surface)) GlobalFree(surface->bits);
        _LumoDestroyDIB(surface->header);
    }
    if (surface->logpal) GlobalFree(surface->logpal);
    surface->header = nullptr;
    surface->bits = nullptr;
    surface->section = nullptr;
    surface->dc = nullptr;
    surface->logpal = nullptr;
}

void SurfaceDelete(DibSurface* surface, int flags) {
    if (!surface) return;
    SurfaceRelease(surface);
    if (flags & 1) delete surface;
}

int32_t SurfaceWidth(const DibSurface* surface) { return surface && surface->header ? surface->header->biWidth : 0; }

int32_t SurfaceHeight(const DibSurface* surface) { return surface && surface->header ? surface->header->biHeight : 0; }

BITMAPINFOHEADER* SurfaceGetInfo(const DibSurface* surface) { return surface->header; }
BYTE* SurfaceGetBits(const DibSurface* surface) { return surface->bits; }

RGBQUAD* SurfaceColours(const DibSurface* surface) {
    if (!surface || !surface->header) return nullptr;
    return reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(surface->header) + surface->header->biSize);
}

DibSurface* SurfaceNew() {
    DibSurface* s = new (std::nothrow) DibSurface;
    if (!s) return nullptr;
    SurfaceInit(s);
    s->saved_bitmap = nullptr;
    return s;
}

namespace {

DibSurface* new_sized(int32_t width, int32_t height, bool zeroed) {
    DibSurface* s = SurfaceNew();
    if (!s) return nullptr;
    if (!create8(s, width, height, zeroed)) {
        SurfaceDelete(s, 1);
        return nullptr;
    }
    // The bytes past each row's pixels are still zeroed: nobody writes them.
    const int64_t stride = SurfaceStride(width);
    // Width 5 has a stride of 8, so bytes 5 to 7 of each row are cleared; a multiple of 4 has no
    // padding.
    if (!zeroed && stride > width)
        for (int32_t y = 0; y < height; ++y) std::memset(s->bits + stride * y + width, 0, size_t(stride - width));
    return s;
}

}  // namespace

DibSurface* SurfaceNewSized(int32_t width, int32_t height) { return new_sized(width, height, true); }

DibSurface* SurfaceNewSizedUnfilled(int32_t width, int32_t height) { return new_sized(width, height, false); }

bool SurfaceSameSize(const DibSurface* a, const DibSurface* b) {
    if (!a || !b || !a->header || !b->header || !a->bits || !b->bits) return false;
    return a->header->biWidth == b->header->biWidth && a->header->biHeight == b->header->biHeight;
}

int SurfaceCopy(DibSurface* destination, const DibSurface* source) {
    if (!SurfaceSameSize(destination, source)) return 0;
    if (destination == source) return 1;
    // Only the block's 1,064 bytes are copied, so the destination keeps its own handles and row
    // pointer; the sync then carries the new colours to its section and logical palette. Equal
    // sizes make the row copy fit.
    std::memcpy(destination->header, source->header, kSurfaceHeaderBytes);
    SurfaceSyncPalette(destination);
    std::memcpy(destination->bits, source->bits,
                static_cast<size_t>(SurfaceStride(source->header->biWidth) * source->header->biHeight));
    return 1;
}
