// The program's device-independent bitmap of 1, 4, 8, 24 or 32 bits per
// pixel, with its BMP reader and writer, and the holder of a device context.
#pragma once

#include <cstdint>

#include "core/base/list.h"
#include "core/image/palette.h"
#include "core/io/file_stream.h"
#include "qlwin.h"

// flags: low byte the wanted depth (0: the file's depth); this bit keeps the
// rows in a DIB section.
enum : uint32_t { DIB_DEPTH_MASK = 0xFF, DIB_SECTION = 0x10000 };

// Dither methods of the colour quantizer.
enum { DITHER_NONE = 0, DITHER_DIFFUSION = 1, DITHER_ORDERED = 2 };
// The index a keyed full-colour source's see-through pixels take.
constexpr int kSeeThroughIndex = 255;

// One device context (a memory DC or a window's DC) and the objects selected
// into it, each remembering the object it replaced. Only the bitmap slot is
// used.
class DcHolder {
public:
    DcHolder();
    ~DcHolder();
    DcHolder(const DcHolder&) = delete;
    DcHolder& operator=(const DcHolder&) = delete;

    // Releases any held DC and makes a memory DC compatible with the screen.
    int CreateMemoryDC();
    // Puts the previous bitmap back (deleting it), then selects `bitmap`.
    int SelectBitmap(HBITMAP bitmap);
    // Selects every remembered object back, deletes those it selected, then
    // releases a window DC or deletes a memory DC.
    void Release();

    HDC dc = nullptr;
    HWND window = nullptr;  // set for a window DC
    HPALETTE palette = nullptr;
    HPALETTE old_palette = nullptr;
    HGDIOBJ objects[4] = {};
    HGDIOBJ old_objects[4] = {};
    OwnedBuffer buffer;
};

class DibImage {
public:
    explicit DibImage(uint32_t flags = 8) : flags(flags) {}
    virtual ~DibImage();
    DibImage(const DibImage&) = delete;
    DibImage& operator=(const DibImage&) = delete;

    // (Re)makes a zeroed image of width x height at the wanted depth
    // (1..32767 each, under 2^31 bytes of rows); 0 on failure.
    int Create(int width, int height);
    void Free();
    // Takes a foreign header (1,064-byte global block) and rows without
    // copying; the image then owns them. A null header detaches.
    int Attach(BITMAPINFOHEADER* header, uint8_t* rows);
    // Makes this image at the other's size and copies or converts its
    // content to this image's depth; 0 for a pair it cannot convert.
    int CopyFrom(const DibImage& other);
    int ConvertTo8(const BITMAPINFOHEADER* header, const RGBQUAD* colours, const uint8_t* rows);
    int ConvertTo32(const BITMAPINFOHEADER* header, const RGBQUAD* colours, const uint8_t* rows);
    void SetColourTable(const Palette& palette);
    void GetColourTable(Palette& palette) const;
    // Reads a BMP file (1, 4, 8, 24 or 32 bits, BI_RGB, or run-length 8 and
    // 4 bits), converting to the wanted depth; 0 and an empty image for
    // anything else.
    int ReadBmp(StreamFilter& stream);
    // Writes the image as a BMP file (32 bits as 24); 0 on any short write.
    int WriteBmp(StreamFilter& stream);

    // Writes this 8-bit image's pixels (and with `build` its colour table)
    // from a 24- or 32-bit source of the same size; 0 for other sources.
    // The method is asked through QuantDitherMethodQuery.
    int QuantizeTo8Bit(const BITMAPINFOHEADER* header, const uint8_t* rows, int build);
    int QuantizeTo8Bit(const BITMAPINFOHEADER* header, const uint8_t* rows, int build, int method);
    // A 32-bit source whose fourth byte is 0 for a see-through pixel: those
    // take kSeeThroughIndex, the others build a table that leaves that
    // entry unused (black). 0 for other sources.
    int QuantizeKeyedTo8Bit(const BITMAPINFOHEADER* header, const uint8_t* rows);

    int Width() const { return info ? info->biWidth : 0; }
    int Height() const { return info ? info->biHeight : 0; }
    int Depth() const { return info ? info->biBitCount : 0; }
    // Bytes of one row: ((bits x width + 7) / 8 + 3) & ~3.
    uint32_t Stride() const;
    static uint32_t StrideOf(int bits, int width);

    BITMAPINFOHEADER* info = nullptr;
    RGBQUAD* colours = nullptr;
    uint8_t* pixels = nullptr;
    uint32_t flags;
    DcHolder dc;

private:
    int Quantize(const BITMAPINFOHEADER* header, const uint8_t* rows, int build, int method, bool keyed);
    // Loads the colour table into the DIB section (depths up to 8).
    void LoadSectionColours();
    HBITMAP section_ = nullptr;
};

// How full-colour images become 8 bits: the shell sets this to its settings
// and method dialog; without it the ordered dither is used.
typedef int (*QuantDitherMethodQuery)();
void SetQuantDitherMethodQuery(QuantDitherMethodQuery query);
