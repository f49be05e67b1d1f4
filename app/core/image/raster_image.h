// One way to address the pixels of 8-bit palette, 8-bit grey and 32-bit
// images (the PNG codec, the sharpening command): a RasterImage over a
// PixelStorage, pixel by pixel or by rectangles.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/image/dib_image.h"
#include "core/image/palette.h"

class PixelStorage {
public:
    virtual ~PixelStorage() = default;
    // Makes zeroed pixels of width x height at bits_per_pixel; 1/0.
    virtual int Create(int width, int height, int bits_per_pixel) = 0;
    virtual int SetPalette(const Palette& palette) = 0;
    virtual int GetPalette(Palette& palette) = 0;
    // The address of the top image row.
    virtual uint8_t* Lock() = 0;
    virtual void Unlock() {}
    // Signed bytes from one row to the next one down.
    virtual int32_t Stride() { return 0; }
    virtual int BytesPerPixel() { return 1; }
    virtual int Width() = 0;
    virtual int Height() = 0;
};

// Pixels kept in a DibImage (rows bottom-up in memory, so Stride < 0).
class DibPixelStorage : public PixelStorage {
public:
    DibPixelStorage() = default;
    ~DibPixelStorage() override;
    DibPixelStorage(const DibPixelStorage&) = delete;
    DibPixelStorage& operator=(const DibPixelStorage&) = delete;

    // Frees a DibImage it holds, then makes a new one; 0 when it cannot be
    // made (sizes outside 1..32767, 2^31 bytes or more, no memory).
    int Create(int width, int height, int bits_per_pixel) override;
    int SetPalette(const Palette& palette) override;
    int GetPalette(Palette& palette) override;
    uint8_t* Lock() override { return top_row; }
    int32_t Stride() override;
    int BytesPerPixel() override;
    int Width() override;
    int Height() override;

    DibImage* dib = nullptr;  // owned
    uint8_t* top_row = nullptr;
};

class RasterImage {
public:
    RasterImage() = default;
    virtual ~RasterImage();
    RasterImage(const RasterImage&) = delete;
    RasterImage& operator=(const RasterImage&) = delete;

    // Makes the pixels: 1, or 0 without storage, for a size of 0 or less, or
    // when the storage cannot be made (the image then has no pixels).
    virtual int Create(int width, int height, int key) = 0;
    virtual void SetRgb(int x, int y, int red, int green, int blue);
    virtual void GetRgb(int x, int y, int* red, int* green, int* blue);
    virtual void SetAlpha(int x, int y, int alpha);
    virtual int GetAlpha(int x, int y);
    virtual void SetIndex(int x, int y, int index);
    virtual int GetIndex(int x, int y);
    virtual int SetPalette(const Palette& palette);
    virtual int GetPalette(Palette& palette);
    // The address of pixel (x, y); no bounds test: callers stay inside.
    virtual uint8_t* PixelAddress(int x, int y);
    virtual void Unlock();
    // Copies height rows of width pixels from source (sx, sy) to (dx, dy);
    // with the source's transparent_key above 0 its key pixels are not
    // written. No clipping. 1, or 0 when the kinds do not fit together.
    virtual int Copy(int dx, int dy, int width, int height, RasterImage& source, int sx, int sy);
    // Sets height rows of width pixels from (x, y) to value. No clipping.
    virtual int Fill(int x, int y, int width, int height, uint32_t value);

    // There are pixels to address.
    bool HasPixels() const { return row_offsets != nullptr; }

    PixelStorage* storage = nullptr;  // owned
    int32_t width = 0;
    int32_t height = 0;
    int32_t row_step = 0;
    int32_t bytes_per_pixel = 1;
    int32_t transparent_key = -1;
    int64_t* row_offsets = nullptr;  // row_offsets[y] = y x row_step, in 64 bits
    uint8_t* locked_base = nullptr;

protected:
    // Sizes and row table from the storage; false when memory runs out.
    virtual bool Refresh();
    // Common part of Create: checks, storage.Create, Refresh.
    int CreateStorage(int width, int height, int bits);
    void FreeTables();
};

// 32 bits a pixel: blue, green, red, alpha.
class RgbaImage : public RasterImage {
public:
    int Create(int width, int height, int key) override;
    void SetRgb(int x, int y, int red, int green, int blue) override;
    void GetRgb(int x, int y, int* red, int* green, int* blue) override;
    void SetAlpha(int x, int y, int alpha) override;
    int GetAlpha(int x, int y) override;
    void SetIndex(int x, int y, int index) override;
    uint8_t* PixelAddress(int x, int y) override;
    int Copy(int dx, int dy, int width, int height, RasterImage& source, int sx, int sy) override;
    int Fill(int x, int y, int width, int height, uint32_t value) override;
};

// 8 bits a pixel: a palette index.
class IndexedImage : public RasterImage {
public:
    int Create(int width, int height, int key) override;
    void GetRgb(int x, int y, int* red, int* green, int* blue) override;
    void SetIndex(int x, int y, int index) override;
    int GetIndex(int x, int y) override;
    uint8_t* PixelAddress(int x, int y) override;
    int Copy(int dx, int dy, int width, int height, RasterImage& source, int sx, int sy) override;
    int Fill(int x, int y, int width, int height, uint32_t value) override;
};

// 8 bits a pixel: a grey level, with a grey ramp as palette.
class GreyImage : public RasterImage {
public:
    ~GreyImage() override;
    int Create(int width, int height, int key) override;
    void GetRgb(int x, int y, int* red, int* green, int* blue) override;
    void SetIndex(int x, int y, int index) override;
    int GetIndex(int x, int y) override;
    uint8_t* PixelAddress(int x, int y) override;
    int Copy(int dx, int dy, int width, int height, RasterImage& source, int sx, int sy) override;
    int Fill(int x, int y, int width, int height, uint32_t value) override;

    int32_t* column_offsets = nullptr;  // column_offsets[x] = x x bytes_per_pixel

protected:
    bool Refresh() override;
};

// 32: an RgbaImage; 8 with grey non-zero: a GreyImage; 8: an IndexedImage;
// any other depth (or no memory): null. The image owns a DibPixelStorage
// without pixels.
RasterImage* NewRasterImage(int bits_per_pixel, int grey);
