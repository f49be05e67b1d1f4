// PNG files: every standard colour type and depth read into a raster image,
// 8-bit palette images written with optional bKGD, tRNS and Adam7.
#pragma once

#include <cstdint>

#include "core/image/raster_image.h"
#include "core/io/buffered_stream.h"
#include "files/deflate.h"

// Chunk types as read from the file (the four characters in file order,
// taken as a little-endian value).
constexpr uint32_t PngChunkType(const char (&name)[5]) {
    return uint32_t(uint8_t(name[0])) | uint32_t(uint8_t(name[1])) << 8 | uint32_t(uint8_t(name[2])) << 16 |
           uint32_t(uint8_t(name[3])) << 24;
}

// The chunk stream: reads never pass the end of the current chunk (image
// data runs on into the next IDAT chunk); writes keep the chunk's CRC and
// byte count.
class PngStream : public BufferedStream {
public:
    // Over a new FileStream.
    PngStream();
    ~PngStream() override;

    // 1 when a length and a type were read (bytes used 0); else 0 with both
    // 0. A length above 2^31 - 1 (outside the standard) counts as none.
    int ReadChunkHeader();
    // Skips the rest of the current chunk's data and its CRC; chunk fields 0.
    int SkipChunk();
    // Skips chunks until the next IDAT (1, ready to read it); 0 at IEND or
    // the end of the file.
    int NextIdat();
    uint32_t Read(void* buffer, uint32_t count) override;
    uint8_t ReadByte() override;
    void OnWritten(const void* buffer, uint32_t count) override;

    // Writing: the length, then (CRC and count reset) the type; EndChunk
    // writes the CRC. false when a write fell short.
    bool BeginChunk(uint32_t type, uint32_t length);
    bool EndChunk();
    bool WriteBigEndian(uint32_t value);

    uint32_t chunk_length = 0;   // reading: data length; writing: bytes since the length
    uint32_t bytes_used = 0;
    uint32_t chunk_type = 0;
    uint32_t crc = 0xFFFFFFFF;
    uint32_t* crc_table = nullptr;
    bool chunk_open = false;     // reading: a chunk header was read and not yet skipped
};

class PngCodec : public PngStream {
public:
    PngCodec() = default;
    ~PngCodec() override;

    // Reading.
    bool ReadHeader();
    void ReadPalette();
    void ReadTransparency();
    void ReadBackground();
    // Decodes the image data into the target; false when the data ends or
    // fails before the last row (the image is then not whole).
    bool DecodeImageData();
    void UnfilterRow(uint8_t* row, const uint8_t* previous, uint32_t length, int filter);
    static int Paeth(int a, int b, int c);
    void UnpackRow(const uint8_t* row, int y);
    void UnpackPassRow(const uint8_t* row, int y, int x_start, int x_step, int count);
    // Writing.
    bool EncodeImageData();

    RasterImage* target = nullptr;      // the caller's once returned
    DeflateCodec* deflate = nullptr;    // only while image data is read or written
    int32_t width = 0;
    int32_t height = 0;
    uint8_t bit_depth = 0;
    uint8_t colour_type = 0;
    uint8_t compression_method = 0;
    uint8_t filter_method = 0;
    uint8_t interlace_method = 0;
    int32_t wanted_interlace = 0;       // writing: 1 for Adam7
    // Palette and grey images: an index or grey sample; -1 none. Reading an
    // RGB image leaves them -1 and fills the colours below instead.
    int32_t transparent_key = -1;
    int32_t background_key = -1;
    // RGB images: (red << 16) | (green << 8) | blue of tRNS and bKGD; -1 none.
    int32_t transparent_colour = -1;
    int32_t background_colour = -1;

    bool header_seen = false;
    bool data_decoded = false;
    bool created_target = false;
};

// Reads the PNG file at path into image (or, when null, a new raster image
// of the file's colour type); the image, which the caller owns, or null when
// the file cannot be opened, is no PNG, or has no valid header.
RasterImage* PngLoad(PngCodec& codec, const char* path, RasterImage* image);
// Writes the 8-bit indexed image (palette and pixels) with the codec's
// wanted interlace, transparent key and background key, through a
// temporary file that replaces path only when everything was written;
// 1, or 0 on any failure (the old file then stays).
int PngSave(PngCodec& codec, const char* path, RasterImage* image);
