/*
 * Keeps 8-bit and 32-bit images in a DIB and gives access to them by pixel or rectangle, counted
 * from the top row. CreateStorage has the storage make the pixels, then the virtual Refresh caches
 * its sizes and builds the offset tables that PixelAddress reads, so nothing may be addressed
 * until Create has returned 1. A null row_offsets marks an image without pixels; the rectangle
 * operations that touch pixels test for it, the single-pixel ones do not.
 */
#include "core/image/raster_image.h"

#include <cstring>
#include <new>

// ---------------------------------------------------------------------------
// DibPixelStorage

DibPixelStorage::~DibPixelStorage() { delete dib; }

// The old DIB goes first, so a refused or failed call leaves the storage empty, with both pointers
// null, and the former pixels are lost.
int DibPixelStorage::Create(int width, int height, int bits) {
    delete dib;
    dib = nullptr;
    top_row = nullptr;
    if (width <= 0 || height <= 0 || (bits != 8 && bits != 32)) return 0;
    dib = new (std::nothrow) DibImage(static_cast<uint32_t>(bits));
    if (!dib) return 0;
    if (!dib->Create(width, height)) {
        delete dib;
        dib = nullptr;
        return 0;
    }
    // The DIB keeps its bottom row first, so the top row is the last one in memory: with rows of 8
    // bytes and a height of 3 it starts 16 bytes in. The 64-bit row length keeps the product from
    // overflowing an int.
    const int64_t row_bytes = static_cast<int64_t>(DibImage::StrideOf(bits, width));
    top_row = dib->pixels + row_bytes * (height - 1);
    return 1;
}

namespace {

// The colour table of the DIB's 1,064-byte header block: it has room for
// 256 entries whatever the depth, so a 32-bit image keeps a palette too.
RGBQUAD* TableOf(DibImage* dib) { return reinterpret_cast<RGBQUAD*>(reinterpret_cast<uint8_t*>(dib->info) + 40); }

}  // namespace

int DibPixelStorage::SetPalette(const Palette& palette) {
    if (!dib || !dib->info) return 0;
    std::memcpy(TableOf(dib), palette.entries, sizeof palette.entries);
    return 1;
}

int DibPixelStorage::GetPalette(Palette& palette) {
    if (!dib || !dib->info) return 0;
    std::memcpy(palette.entries, TableOf(dib), sizeof palette.entries);
    return 1;
}

int32_t DibPixelStorage::Stride() { return dib && dib->info ? -static_cast<int32_t>(dib->Stride()) : 0; }

int DibPixelStorage::BytesPerPixel() { return dib && dib->info ? (dib->Depth() + 7) / 8 : 1; }

int DibPixelStorage::Width() { return dib ? dib->Width() : 0; }

int DibPixelStorage::Height() { return dib ? dib->Height() : 0; }

// ---------------------------------------------------------------------------
// RasterImage

RasterImage::~RasterImage() {
    FreeTables();
    delete storage;
}

void RasterImage::FreeTables() {
    delete[] row_offsets;
    row_offsets = nullptr;
}

// Copies the geometry out of the storage, which must already have its pixels. With a row_step of
// -8 the table runs 0, -8, -16; the cast to 64 bits comes before the multiplication, so a large
// image cannot overflow it.
bool RasterImage::Refresh() {
    FreeTables();
    width = storage->Width();
    height = storage->Height();
    row_step = storage->Stride();
    bytes_per_pixel = storage->BytesPerPixel();
    row_offsets = new (std::nothrow) int64_t[height > 0 ? height : 1];
    if (!row_offsets) return false;
    for (int y = 0; y < height; ++y) row_offsets[y] = static_cast<int64_t>(y) * row_step;
    return true;
}

// Tables and sizes are cleared before the checks, so a refused size or a failed storage leaves an
// image of 0 x 0. Refresh is virtual: a GreyImage also gets its column table and grey ramp from
// this call.
int RasterImage::CreateStorage(int w, int h, int bits) {
    FreeTables();
    width = height = 0;
    if (!storage || w <= 0 || h <= 0) return 0;
    if (!storage->Create(w, h, bits)) return 0;
    if (!Refresh()) {
        // GreyImage's Refresh can fail after the base part has already built row_offsets; freeing
        // them makes HasPixels false again.
        FreeTables();
        return 0;
    }
    return 1;
}

// The base versions stand in for what a pixel kind lacks: setters do nothing and getters give a
// fixed value. The 8-bit kinds keep this SetRgb, so setting a colour on them has no effect.
void RasterImage::SetRgb(int, int, int, int, int) {}

void RasterImage::GetRgb(int, int, int* red, int* green, int* blue) { *red = *green = *blue = 0; }

void RasterImage::SetAlpha(int, int, int) {}

int RasterImage::GetAlpha(int, int) { return 255; }

void RasterImage::SetIndex(int, int, int) {}

int RasterImage::GetIndex(int, int) { return 0; }

int RasterImage::SetPalette(const Palette& palette) { return storage ? storage->SetPalette(palette) : 0; }

int RasterImage::GetPalette(Palette& palette) { return storage ? storage->GetPalette(palette) : 0; }

uint8_t* RasterImage::PixelAddress(int x, int y) {
    locked_base = storage->Lock();
    return locked_base + row_offsets[y] + static_cast<int64_t>(x) * bytes_per_pixel;
}

void RasterImage::Unlock() {
    if (storage) storage->Unlock();
}

int RasterImage::Copy(int, int, int, int, RasterImage&, int, int) { return 0; }

int RasterImage::Fill(int, int, int, int, uint32_t) { return 0; }

// ---------------------------------------------------------------------------
// RgbaImage

int RgbaImage::Create(int w, int h, int) { return CreateStorage(w, h, 32); }

uint8_t* RgbaImage::PixelAddress(int x, int y) {
    locked_base = storage->Lock();
    return locked_base + row_offsets[y] + static_cast<int64_t>(x) * 4;
}

// Alpha in p[3] keeps its value. The casts keep the low 8 bits and do not clamp: 256 is stored as
// 0.
void RgbaImage::SetRgb(int x, int y, int red, int green, int blue) {
    uint8_t* p = PixelAddress(x, y);
    p[0] = static_cast<uint8_t>(blue);
    p[1] = static_cast<uint8_t>(green);
    p[2] = static_cast<uint8_t>(red);
}

void RgbaImage::GetRgb(int x, int y, int* red, int* green, int* blue) {
    const uint8_t* p = PixelAddress(x, y);
    *blue = p[0];
    *green = p[1];
    *red = p[2];
}

void RgbaImage::SetAlpha(int x, int y, int alpha) { PixelAddress(x, y)[3] = static_cast<uint8_t>(alpha); }

int RgbaImage::GetAlpha(int x, int y) { return PixelAddress(x, y)[3]; }

// The 32-bit DIB still has a colour table, and the index is turned into its colour here; alpha
// stays. Index 256 wraps to entry 0. The table is copied out on each call.
void RgbaImage::SetIndex(int x, int y, int index) {
    Palette palette;
    GetPalette(palette);
    const RGBQUAD& e = palette.entries[index & 0xFF];
    uint8_t* p = PixelAddress(x, y);
    p[0] = e.rgbBlue;
    p[1] = e.rgbGreen;
    p[2] = e.rgbRed;
}

int RgbaImage::Copy(int dx, int dy, int w, int h, RasterImage& source, int sx, int sy) {
    if (source.bytes_per_pixel != 4 || !HasPixels() || !source.HasPixels()) return 0;
    // The key is compared with the whole 32-bit pixel, alpha included. Since only keys above 0
    // count, a pixel with an alpha of 128 or more, whose top bit is set, can never match.
    const int32_t key = source.transparent_key;
    for (int row = 0; row < h; ++row) {
        uint8_t* d = PixelAddress(dx, dy + row);
        const uint8_t* s = source.PixelAddress(sx, sy + row);
        if (key <= 0) {
            std::memcpy(d, s, static_cast<size_t>(w) * 4);
            continue;
        }
        for (int x = 0; x < w; ++x) {
            uint32_t v;
            std::memcpy(&v, s + 4 * x, 4);
            if (v != static_cast<uint32_t>(key)) std::memcpy(d + 4 * x, &v, 4);
        }
    }
    return 1;
}

int RgbaImage::Fill(int x, int y, int w, int h, uint32_t value) {
    if (!HasPixels()) return 0;
    for (int row = 0; row < h; ++row) {
        uint8_t* d = PixelAddress(x, y + row);
        for (int i = 0; i < w; ++i) std::memcpy(d + 4 * i, &value, 4);
    }
    return 1;
}

// ---------------------------------------------------------------------------
// 8-bit kinds

namespace {

// Moves the first byte of each pixel and steps by each image's own pixel size, so a 32-bit source
// gives its blue channel. Indices are not matched between palettes. The key is cut to its low
// byte: 300 would skip pixels of 44.
int CopyBytes(RasterImage& dest, int dx, int dy, int w, int h, RasterImage& source, int sx, int sy) {
    if (!dest.HasPixels() || !source.HasPixels()) return 0;
    const int32_t key = source.transparent_key;
    const int ds = dest.bytes_per_pixel, ss = source.bytes_per_pixel;
    for (int row = 0; row < h; ++row) {
        uint8_t* d = dest.PixelAddress(dx, dy + row);
        const uint8_t* s = source.PixelAddress(sx, sy + row);
        for (int x = 0; x < w; ++x) {
            uint8_t v = s[static_cast<int64_t>(x) * ss];
            if (key > 0 && v == static_cast<uint8_t>(key)) continue;
            d[static_cast<int64_t>(x) * ds] = v;
        }
    }
    return 1;
}

int FillBytes(RasterImage& image, int x, int y, int w, int h, uint32_t value) {
    if (!image.HasPixels()) return 0;
    const int step = image.bytes_per_pixel;
    for (int row = 0; row < h; ++row) {
        uint8_t* d = image.PixelAddress(x, y + row);
        for (int i = 0; i < w; ++i) d[static_cast<int64_t>(i) * step] = static_cast<uint8_t>(value);
    }
    return 1;
}

}  // namespace

int IndexedImage::Create(int w, int h, int key) {
    if (!CreateStorage(w, h, 8)) return 0;
    transparent_key = key;
    return 1;
}

uint8_t* IndexedImage::PixelAddress(int x, int y) {
    locked_base = storage->Lock();
    return locked_base + row_offsets[y] + x;
}

// The colour comes from the stored table, which is copied whole for each pixel asked for; a loop
// over many pixels does better with one GetPalette and then GetIndex.
void IndexedImage::GetRgb(int x, int y, int* red, int* green, int* blue) {
    Palette palette;
    GetPalette(palette);
    const RGBQUAD& e = palette.entries[*PixelAddress(x, y)];
    *red = e.rgbRed;
    *green = e.rgbGreen;
    *blue = e.rgbBlue;
}

void IndexedImage::SetIndex(int x, int y, int index) { *PixelAddress(x, y) = static_cast<uint8_t>(index); }

int IndexedImage::GetIndex(int x, int y) { return *PixelAddress(x, y); }

int IndexedImage::Copy(int dx, int dy, int w, int h, RasterImage& source, int sx, int sy) {
    return CopyBytes(*this, dx, dy, w, h, source, sx, sy);
}

int IndexedImage::Fill(int x, int y, int w, int h, uint32_t value) { return FillBytes(*this, x, y, w, h, value); }

GreyImage::~GreyImage() { delete[] column_offsets; }

int GreyImage::Create(int w, int h, int key) {
    if (!CreateStorage(w, h, 8)) return 0;
    transparent_key = key;
    return 1;
}

// The base part must run first, since the column table needs its width and bytes_per_pixel. On
// failure CreateStorage drops the row table, so HasPixels turns false.
bool GreyImage::Refresh() {
    if (!RasterImage::Refresh()) return false;
    delete[] column_offsets;
    column_offsets = new (std::nothrow) int32_t[width > 0 ? width : 1];
    if (!column_offsets) return false;
    for (int x = 0; x < width; ++x) column_offsets[x] = x * bytes_per_pixel;
    Palette grey;
    for (int k = 0; k < 256; ++k) {
        grey.entries[k].rgbRed = grey.entries[k].rgbGreen = grey.entries[k].rgbBlue = static_cast<uint8_t>(k);
        grey.entries[k].rgbReserved = 0;
    }
    storage->SetPalette(grey);
    return true;
}

uint8_t* GreyImage::PixelAddress(int x, int y) {
    locked_base = storage->Lock();
    return locked_base + row_offsets[y] + column_offsets[x];
}

// The byte itself is the level; the table is not asked, so a later SetPalette does not change this
// result.
void GreyImage::GetRgb(int x, int y, int* red, int* green, int* blue) { *red = *green = *blue = *PixelAddress(x, y); }

void GreyImage::SetIndex(int x, int y, int index) { *PixelAddress(x, y) = static_cast<uint8_t>(index); }

int GreyImage::GetIndex(int x, int y) { return *PixelAddress(x, y); }

int GreyImage::Copy(int dx, int dy, int w, int h, RasterImage& source, int sx, int sy) {
    return CopyBytes(*this, dx, dy, w, h, source, sx, sy);
}

int GreyImage::Fill(int x, int y, int w, int h, uint32_t value) { return FillBytes(*this, x, y, w, h, value); }

// ---------------------------------------------------------------------------

RasterImage* NewRasterImage(int bits_per_pixel, int grey) {
    RasterImage* image = nullptr;
    if (bits_per_pixel == 32)
        image = new (std::nothrow) RgbaImage;
    else if (bits_per_pixel == 8 && grey)
        image = new (std::nothrow) GreyImage;
    else if (bits_per_pixel == 8)
        image = new (std::nothrow) IndexedImage;
    if (!image) return nullptr;
    image->storage = new (std::nothrow) DibPixelStorage;
    if (!image->storage) {
        delete image;
        return nullptr;
    }
    return image;
}
