/*
 * Reads PNG files into a raster image and writes 8-bit palette images back as PNG. PngLoad loops
 * over the chunks: the header sizes the target, the palette, transparency and background chunks
 * set its colours and keys, and the first IDAT chunk starts DecodeImageData, which inflates,
 * unfilters and unpacks one row at a time. The inflater reads through the codec itself, so image
 * data split over several IDAT chunks reaches it as one run of bytes. PngSave goes the other way,
 * with a running CRC and byte count kept between BeginChunk and EndChunk. Both directions use the
 * same chunk fields, so a codec does one job at a time.
 */
#include "files/png.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "qlrules/image_limits.h"

namespace {

constexpr uint32_t kIHDR = PngChunkType("IHDR");
constexpr uint32_t kPLTE = PngChunkType("PLTE");
constexpr uint32_t kIDAT = PngChunkType("IDAT");
constexpr uint32_t kIEND = PngChunkType("IEND");
constexpr uint32_t kTRNS = PngChunkType("tRNS");
constexpr uint32_t kBKGD = PngChunkType("bKGD");

const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Adam7: first column, first row, column step, row step of each pass.
const int kPassX[7] = {0, 4, 0, 2, 0, 1, 0};
// Together the seven passes visit each pixel once: the last takes the odd rows whole, the one
// before it the odd columns of the even rows, and the earlier ones share out what is left.
const int kPassY[7] = {0, 0, 4, 0, 2, 0, 1};
const int kPassDX[7] = {8, 8, 4, 4, 2, 2, 1};
const int kPassDY[7] = {8, 8, 8, 4, 4, 2, 2};

// Counts the positions start, start + step, ... that lie below size, rounding up. For size 10,
// start 4, step 8 it gives (10 - 4 + 7) / 8 = 1, column 4 alone; a size of 4 or less gives 0, and
// callers skip such a pass.
int PassCount(int size, int start, int step) {
    return size > start ? (size - start + step - 1) / step : 0;
}

uint32_t BigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint32_t BigEndian16(const uint8_t* p) {
    return uint32_t(p[0]) << 8 | p[1];
}

// Samples per pixel; the default covers grey (0) and palette (3). Other values are refused earlier
// by ValidDepth.
int Channels(int colour_type) {
    switch (colour_type) {
        case 2: return 3;
        case 4: return 2;
        case 6: return 4;
        default: return 1;
    }
}

// The depths the PNG standard allows for each colour type.
bool ValidDepth(int colour_type, int depth) {
    switch (colour_type) {
        case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
        case 2:
        case 4:
        case 6: return depth == 8 || depth == 16;
        default: return false;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// PngStream

PngStream::PngStream() : BufferedStream(NewFileStream()) {}

PngStream::~PngStream() {
    delete[] crc_table;
}

// Must be called with the file at the start of a chunk, so after the signature or a SkipChunk. The
// fields are cleared first, so a short read or a refused length leaves no chunk open. The base
// class's Read is called by name because the override stops at chunk ends.
int PngStream::ReadChunkHeader() {
    chunk_length = bytes_used = chunk_type = 0;
    chunk_open = false;
    uint8_t header[8];
    if (BufferedStream::Read(header, 8) != 8) return 0;
    uint32_t length = BigEndian32(header);
    if (length > 0x7FFFFFFFu) return 0;
    chunk_length = length;
    // The length is big-endian but the type is packed first character lowest, to match
    // PngChunkType and so the constants above.
    chunk_type = uint32_t(header[4]) | uint32_t(header[5]) << 8 | uint32_t(header[6]) << 16 | uint32_t(header[7]) << 24;
    chunk_open = true;
    return 1;
}

int PngStream::SkipChunk() {
    if (!chunk_open) return 1;
    // What is left of the data plus the 4 CRC bytes, which are stepped over and not compared. It
    // needs 64 bits: a length of 0x7FFFFFFF plus 4 no longer fits in an int32_t.
    int64_t rest = int64_t(chunk_length) - bytes_used + 4;
    chunk_length = bytes_used = chunk_type = 0;
    chunk_open = false;
    while (rest > 0) {
        // Seek takes a signed 32-bit distance, so a long chunk is passed in steps of at most 2^30.
        // The largest, 2147483651 bytes, takes two full steps and one of 3.
        int32_t step = rest > 0x40000000 ? 0x40000000 : int32_t(rest);
        if (!Seek(step, STREAM_SEEK_CURRENT)) return 0;
        rest -= step;
    }
    return 1;
}

// Other chunks between two IDAT chunks are passed over, not taken as the end of the data. When
// IEND stops the search it stays the open chunk, so later reads find no data in it.
int PngStream::NextIdat() {
    if (!SkipChunk()) return 0;
    while (ReadChunkHeader()) {
        if (chunk_type == kIDAT) return 1;
        if (chunk_type == kIEND) return 0;
        if (!SkipChunk()) return 0;
    }
    return 0;
}

// With no chunk open this is a plain file read, which PngLoad uses for the signature. Inside a
// chunk it hands out at most the chunk's own bytes, and a count below the one asked for means that
// the data ended.
uint32_t PngStream::Read(void* out, uint32_t count) {
    if (!chunk_open) return BufferedStream::Read(out, count);
    uint8_t* dst = static_cast<uint8_t*>(out);
    uint32_t done = 0;
    while (done < count) {
        if (bytes_used >= chunk_length) {
            // Only image data runs on into another chunk; a palette or key chunk ends here. The
            // loop then checks again, because the next IDAT chunk may be empty.
            if (chunk_type != kIDAT || !NextIdat()) break;
            continue;
        }
        uint32_t k = chunk_length - bytes_used;
        if (k > count - done) k = count - done;
        uint32_t got = BufferedStream::Read(dst + done, k);
        bytes_used += got;
        done += got;
        // The file itself ended inside the chunk, so asking again would bring nothing.
        if (got < k) break;
    }
    return done;
}

// Follows the same rules as Read, one byte at a time. Since 0 is also a valid byte, the end of the
// data shows only in at_end.
uint8_t PngStream::ReadByte() {
    if (!chunk_open) return BufferedStream::ReadByte();
    while (bytes_used >= chunk_length) {
        if (chunk_type != kIDAT || !NextIdat()) {
            at_end = true;
            return 0;
        }
    }
    uint8_t b = BufferedStream::ReadByte();
    // A byte that was not there must not count as used, or SkipChunk would work out the wrong
    // distance.
    if (!AtEnd()) ++bytes_used;
    return b;
}

// Brings the CRC and the byte count up to date for bytes going out. The table is built on the
// first write, so a codec that only reads never allocates it; without memory for it the file is
// marked as failed, since no valid CRC could be written.
void PngStream::OnWritten(const void* data, uint32_t count) {
    if (!crc_table) {
        crc_table = new (std::nothrow) uint32_t[256];
        if (!crc_table) {
            write_failed = true;
            return;
        }
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            // The usual CRC-32 with its polynomial bit-reversed, lowest bit first. Entry 128 shows
            // the steps: seven shifts bring it to 1, and the eighth turns it into 0xEDB88320.
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            crc_table[n] = c;
        }
    }
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t c = crc;
    for (uint32_t i = 0; i < count; ++i) c = crc_table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    crc = c;
    chunk_length += count;
}

bool PngStream::WriteBigEndian(uint32_t value) {
    const uint8_t b[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    return Write(b, 4) == 4;
}

bool PngStream::BeginChunk(uint32_t type, uint32_t length) {
    bool ok = WriteBigEndian(length);
    // The reset stands between the two writes because a chunk's CRC covers its type and data but
    // not its length. From here chunk_length counts the 4 type bytes too.
    crc = 0xFFFFFFFF;
    chunk_length = 0;
    const uint8_t t[4] = {uint8_t(type), uint8_t(type >> 8), uint8_t(type >> 16), uint8_t(type >> 24)};
    return Write(t, 4) == 4 && ok;
}

bool PngStream::EndChunk() {
    // The inverted value is worked out before the write, so the CRC bytes changing crc on their
    // way out do no harm.
    return WriteBigEndian(~crc);
}

// ---------------------------------------------------------------------------
// PngCodec: reading

PngCodec::~PngCodec() {
    // The deflate codec works on this stream, so it goes first, while the base class is still
    // whole. The target is not deleted here: it belongs to the caller.
    delete deflate;
}

// Takes the 13 bytes in file order: width, height, depth, colour type and three method bytes. The
// members are set only after the sides and the depth pass, so a refused header changes none of
// them.
bool PngCodec::ReadHeader() {
    uint8_t h[13];
    if (Read(h, 13) != 13) return false;
    uint32_t w = BigEndian32(h), hh = BigEndian32(h + 4);
    if (!qlrules::ImageSideOk(w) || !qlrules::ImageSideOk(hh)) return false;
    if (!ValidDepth(h[9], h[8])) return false;
    width = int32_t(w);
    height = int32_t(hh);
    bit_depth = h[8];
    colour_type = h[9];
    compression_method = h[10];
    filter_method = h[11];
    interlace_method = h[12];
    return true;
}

void PngCodec::ReadPalette() {
    Palette palette;
    // Whole colours only, at most 256. A 770-byte chunk gives 256 entries and leaves 2 bytes for
    // SkipChunk; a chunk cut short by the end of the file sets just the complete triples that were
    // read.
    uint32_t entries = chunk_length / 3;
    if (entries > 256) entries = 256;
    uint8_t rgb[768];
    uint32_t got = Read(rgb, entries * 3) / 3;
    for (uint32_t i = 0; i < got; ++i) {
        palette.entries[i].rgbRed = rgb[3 * i];
        palette.entries[i].rgbGreen = rgb[3 * i + 1];
        palette.entries[i].rgbBlue = rgb[3 * i + 2];
    }
    target->SetPalette(palette);
}

// Turns tRNS into a single key, so bit_depth and colour_type must already be known from the
// header. Images with their own alpha channel (types 4 and 6) take nothing from it.
void PngCodec::ReadTransparency() {
    uint8_t data[256];
    if (colour_type == 3) {
        uint32_t n = Read(data, chunk_length < 256 ? chunk_length : 256);
        for (uint32_t i = 0; i < n; ++i) {
            // The first fully transparent entry becomes the key. Partly transparent entries and
            // later zeros are dropped, and with no zero the key stays -1.
            if (data[i] == 0) {
                transparent_key = int32_t(i);
                return;
            }
        }
    } else if (colour_type == 0) {
        if (Read(data, 2) != 2) return;
        uint32_t v = BigEndian16(data);
        // 16-bit samples keep only their high byte, as in UnpackPassRow, so key and pixels still
        // compare. At smaller depths a value beyond the sample range, such as 4 at depth 2,
        // matches no pixel and is ignored.
        if (bit_depth == 16) transparent_key = int32_t(v >> 8);
        else if (v < (1u << bit_depth)) transparent_key = int32_t(v);
    } else if (colour_type == 2) {
        if (Read(data, 6) != 6) return;
        int shift = bit_depth == 16 ? 8 : 0;
        uint32_t r = BigEndian16(data) >> shift, g = BigEndian16(data + 2) >> shift, b = BigEndian16(data + 4) >> shift;
        // Each component is stored in 16 bits even for 8-bit images, so one above 255 is out of
        // range there and the colour stays -1.
        if (r < 256 && g < 256 && b < 256) transparent_colour = int32_t(r << 16 | g << 8 | b);
    }
}

// Background chunks come in three shapes: a palette index, one grey sample, or three RGB samples.
// Types 2 and 6 fill background_colour, the others background_key, with the range rules of
// ReadTransparency.
void PngCodec::ReadBackground() {
    uint8_t data[6];
    if (colour_type == 3) {
        if (Read(data, 1) == 1) background_key = data[0];
    } else if (colour_type == 0 || colour_type == 4) {
        if (Read(data, 2) != 2) return;
        uint32_t v = BigEndian16(data);
        if (bit_depth == 16) background_key = int32_t(v >> 8);
        else if (v < (1u << bit_depth)) background_key = int32_t(v);
    } else {
        if (Read(data, 6) != 6) return;
        int shift = bit_depth == 16 ? 8 : 0;
        uint32_t r = BigEndian16(data) >> shift, g = BigEndian16(data + 2) >> shift, b = BigEndian16(data + 4) >> shift;
        if (r < 256 && g < 256 && b < 256) background_colour = int32_t(r << 16 | g << 8 | b);
    }
}

// Picks the neighbour (a left, b above, c above left) nearest to a + b - c. For 10, 20, 12 the
// estimate is 18, the distances are 8, 2 and 6, and b wins. Ties go to a, then b; another order
// would decode wrong pixels.
int PngCodec::Paeth(int a, int b, int c) {
    int p = a + b - c;
    int pa = p > a ? p - a : a - p;
    int pb = p > b ? p - b : b - p;
    int pc = p > c ? p - c : c - p;
    if (pa <= pb && pa <= pc) return a;
    if (pb <= pc) return b;
    return c;
}

// Undoes the row's filter in place. It works from left to right because row[i - bpp] must already
// be restored, and prev must be the restored row above, or zeros for the first row.
void PngCodec::UnfilterRow(uint8_t* row, const uint8_t* prev, uint32_t length, int filter) {
    // Distance in bytes to the same sample of the pixel on the left: 3 for 8-bit RGB, 8 for 16-bit
    // RGBA. Below 8 bits a pixel it would come to 0, and the filters then work on the neighbouring
    // byte.
    uint32_t bpp = uint32_t(Channels(colour_type) * bit_depth / 8);
    if (bpp < 1) bpp = 1;
    if (bpp > length) bpp = length;
    switch (filter) {
        case 1:
            for (uint32_t i = bpp; i < length; ++i) row[i] = uint8_t(row[i] + row[i - bpp]);
            break;
        case 2:
            for (uint32_t i = 0; i < length; ++i) row[i] = uint8_t(row[i] + prev[i]);
            break;
        case 3:
            // The first pixel has nothing to its left, which counts as 0, so only half of the byte
            // above is added.
            for (uint32_t i = 0; i < bpp; ++i) row[i] = uint8_t(row[i] + (prev[i] >> 1));
            for (uint32_t i = bpp; i < length; ++i) row[i] = uint8_t(row[i] + ((row[i - bpp] + prev[i]) >> 1));
            break;
        case 4:
            for (uint32_t i = 0; i < bpp; ++i) row[i] = uint8_t(row[i] + prev[i]);   // Paeth(0, b, 0) = b
            for (uint32_t i = bpp; i < length; ++i)
                row[i] = uint8_t(row[i] + Paeth(row[i - bpp], prev[i], prev[i - bpp]));
            break;
        // Type 0 needs no work, and an unknown type leaves the bytes as they are.
        default:
            break;
    }
}

// Puts sample i into column x0 + i * dx of row y, which serves both an Adam7 pass and, with x0 = 0
// and dx = 1, a plain row.
void PngCodec::UnpackPassRow(const uint8_t* row, int y, int x0, int dx, int count) {
    RasterImage& image = *target;
    const int depth = bit_depth;
    if (depth < 8) {
        const int mask = (1 << depth) - 1;
        for (int i = 0; i < count; ++i) {
            uint32_t bit = uint32_t(i) * depth;
            // Depths below 8 occur only with one channel, and the leftmost pixel sits in the
            // highest bits. At depth 2, pixel 5 starts at bit 10: byte 1, shifted right by 8 - 2 -
            // 2 = 4, masked with 3.
            int sample = (row[bit >> 3] >> (8 - depth - int(bit & 7))) & mask;
            image.SetIndex(x0 + i * dx, y, sample);
        }
        return;
    }
    // 16-bit samples are big-endian, so the first byte is the high one. A 16-bit RGBA pixel takes
    // 8 bytes, of which p[0], p[2], p[4] and p[6] are used.
    const int step = depth / 8;   // bytes per sample; only the first is used
    const int channels = Channels(colour_type);
    const uint8_t* p = row;
    for (int i = 0; i < count; ++i, p += channels * step) {
        int x = x0 + i * dx;
        switch (colour_type) {
            case 2:
                image.SetRgb(x, y, p[0], p[step], p[2 * step]);
                break;
            case 4:
                image.SetIndex(x, y, p[0]);
                image.SetAlpha(x, y, p[step]);
                break;
            case 6:
                image.SetRgb(x, y, p[0], p[step], p[2 * step]);
                image.SetAlpha(x, y, p[3 * step]);
                break;
            default:
                // Grey samples are stored as indices too; the grey palette set in PngLoad gives
                // them their brightness.
                image.SetIndex(x, y, p[0]);
                break;
        }
    }
}

void PngCodec::UnpackRow(const uint8_t* row, int y) {
    UnpackPassRow(row, y, 0, 1, width);
}

// Inflates one row at a time and keeps just two rows in memory, the current one and the one above
// that the filters refer to. Rows decoded before a failure are already in the target, so the
// result must be checked before the image is used.
bool PngCodec::DecodeImageData() {
    const int64_t bits_per_pixel = int64_t(Channels(colour_type)) * bit_depth;
    // Rows are padded to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes.
    auto row_length = [&](int w) { return uint32_t((int64_t(w) * bits_per_pixel + 7) / 8); };
    const uint32_t full = row_length(width);
    uint8_t* buffers = static_cast<uint8_t*>(std::calloc(2, size_t(full) + 8));
    delete deflate;
    deflate = new (std::nothrow) DeflateCodec(this);
    if (!buffers || !deflate || !deflate->Ok()) {
        std::free(buffers);
        delete deflate;
        deflate = nullptr;
        return false;
    }
    bool whole = true;
    // The 8 spare bytes before each row leave room for the filter byte at current[-1], so one
    // Inflate call fetches filter and data together. Zeroed memory also gives the first row the
    // blank row above that the filters expect.
    uint8_t* current = buffers + 8;
    uint8_t* previous = buffers + full + 16;
    if (interlace_method == 1) {
        for (int pass = 0; pass < 7 && whole; ++pass) {
            const int columns = PassCount(width, kPassX[pass], kPassDX[pass]);
            const int rows = PassCount(height, kPassY[pass], kPassDY[pass]);
            if (columns == 0 || rows == 0) continue;
            const uint32_t length = row_length(columns);
            // Each pass is filtered as an image of its own, so its first row must not see the last
            // row of the pass before.
            std::memset(previous, 0, length);
            for (int r = 0; r < rows && whole; ++r) {
                if (deflate->Inflate(current - 1, length + 1) < length + 1) {
                    whole = false;
                    break;
                }
                UnfilterRow(current, previous, length, current[-1]);
                UnpackPassRow(current, kPassY[pass] + r * kPassDY[pass], kPassX[pass], kPassDX[pass], columns);
                // The restored row becomes the row above for the next one; swapping pointers saves
                // a copy.
                uint8_t* t = current;
                current = previous;
                previous = t;
            }
        }
    } else {
        for (int y = 0; y < height; ++y) {
            if (deflate->Inflate(current - 1, full + 1) < full + 1) {
                whole = false;
                break;
            }
            UnfilterRow(current, previous, full, current[-1]);
            UnpackRow(current, y);
            uint8_t* t = current;
            current = previous;
            previous = t;
        }
    }
    target->Unlock();
    std::free(buffers);
    delete deflate;
    deflate = nullptr;
    return whole;
}

namespace {

// Deflate codes at most 258 bytes in a code of 1 bit or more: a stream cannot
// decode to more than 1,032 times its own bytes (plus its small end pieces).
constexpr uint64_t kDeflateMostRatio = 1032;

// The bytes the image data of a `width` x `height` image decodes to, filter
// bytes counted (the smallest of the plain and the interlaced layouts).
uint64_t DecodedBytes(uint32_t width, uint32_t height, int colour_type, int bit_depth) {
    const uint64_t bits = uint64_t(Channels(colour_type)) * uint64_t(bit_depth);
    // The width is multiplied as 64 bits, so the bit count of a wide row does not wrap before it
    // is rounded up to bytes.
    return (uint64_t(width) * bits + 7) / 8 * height;
}

void ShowPngReadError() { MessageBoxA(nullptr, "Failed to open file", "Read Error", MB_OK); }

}  // namespace

// The codec's results are reset first, so a codec can load one file after another without keys
// left over from the last. The codec keeps the target pointer as well, and PngSave can fall back
// on it.
RasterImage* PngLoad(PngCodec& codec, const char* path, RasterImage* image) {
    codec.target = image;
    codec.created_target = false;
    codec.header_seen = false;
    codec.data_decoded = false;
    codec.transparent_key = codec.background_key = -1;
    codec.transparent_colour = codec.background_colour = -1;
    codec.chunk_length = codec.bytes_used = codec.chunk_type = 0;
    codec.chunk_open = false;
    if (!codec.Open(path, STREAM_READ)) return nullptr;
    uint8_t signature[8];
    if (codec.Read(signature, 8) != 8 || std::memcmp(signature, kSignature, 8) != 0) {
        codec.Close();
        return nullptr;
    }
    bool refused = false;
    while (codec.ReadChunkHeader()) {
        const uint32_t type = codec.chunk_type;
        if (type == kIHDR) {
            // Only the first header counts.
            if (!codec.header_seen) {
                if (!codec.ReadHeader()) {
                    refused = true;
                    break;
                }
                // The sides a file declares are checked against the bytes it
                // has before memory is taken for them.
                const uint64_t most = kDeflateMostRatio * uint64_t(codec.Size()) + 64;
                // For example, a file of 1,000 bytes may declare at most 1,032,064 bytes of image
                // data, so an 8-bit image of 2,000 x 2,000 is refused.
                if (DecodedBytes(uint32_t(codec.width), uint32_t(codec.height), codec.colour_type, codec.bit_depth) >
                    most) {
                    ShowPngReadError();
                    refused = true;
                    break;
                }
                if (!codec.target) {
                    const int ct = codec.colour_type;
                    // RGB types get 32 bits a pixel, palette and grey types 8. created_target
                    // records that the image was made here, since only such an image may be
                    // deleted on failure.
                    codec.target = NewRasterImage(ct == 2 || ct == 6 ? 32 : 8, ct == 0 || ct == 4);
                    codec.created_target = codec.target != nullptr;
                }
                if (!codec.target || !codec.target->Create(codec.width, codec.height, -1)) {
                    refused = true;
                    break;
                }
                if (codec.colour_type == 0 || codec.colour_type == 4) {
                    // Grey levels spread so that the largest sample is white.
                    Palette grey;
                    const int levels = codec.bit_depth <= 8 ? 1 << codec.bit_depth : 256;
                    for (int k = 0; k < levels; ++k) {
                        // Depth 2 has 4 levels: 0, 85, 170 and 255. Samples of 16 bits were cut to
                        // their high byte, so they use 256 levels directly.
                        const uint8_t v = uint8_t(codec.bit_depth == 16 ? k : k * 255 / (levels - 1));
                        grey.entries[k].rgbRed = grey.entries[k].rgbGreen = grey.entries[k].rgbBlue = v;
                    }
                    codec.target->SetPalette(grey);
                }
                // Set only once the target has its pixels. The other chunk readers and the decoder
                // write to the target, so chunks that come before the header are skipped.
                codec.header_seen = true;
            }
        } else if (type == kIEND) {
            break;
        } else if (codec.header_seen) {
            if (type == kPLTE) {
                codec.ReadPalette();
            } else if (type == kTRNS) {
                codec.ReadTransparency();
            } else if (type == kBKGD) {
                codec.ReadBackground();
            } else if (type == kIDAT && !codec.data_decoded) {
                // DecodeImageData follows the data through the later IDAT chunks itself, so the
                // loop must not start on another one.
                codec.data_decoded = true;
                // Data that ends before the last row: no half-read image.
                if (!codec.DecodeImageData()) {
                    ShowPngReadError();
                    refused = true;
                    break;
                }
            }
        }
        // Passes whatever the chunk's reader left over, and its CRC. If the file ends here after
        // the image data was decoded, the image is still returned.
        if (!codec.SkipChunk()) break;
    }
    codec.Close();
    codec.chunk_length = codec.bytes_used = codec.chunk_type = 0;
    codec.chunk_open = false;
    if (!refused && codec.header_seen && !codec.data_decoded) {
        ShowPngReadError();  // a header without image data
        refused = true;
    }
    if (refused || !codec.header_seen) {
        // An image supplied by the caller stays alive on failure, though its size and pixels may
        // have changed; only the codec's pointer to it is dropped.
        if (codec.created_target) delete codec.target;
        codec.target = nullptr;
        codec.created_target = false;
        return nullptr;
    }
    return codec.target;
}

// ---------------------------------------------------------------------------
// PngCodec: writing

bool PngCodec::EncodeImageData() {
    const bool interlaced = wanted_interlace == 1;
    delete deflate;
    deflate = new (std::nothrow) DeflateCodec(this, interlaced ? 24 : 256);
    uint8_t* row = static_cast<uint8_t*>(std::malloc(size_t(width) + 1));
    bool ok = deflate && deflate->Ok() && row && deflate->StartStream() && deflate->SetBlockMode(2, 1);
    RasterImage& image = *target;
    if (ok) {
        // The filter byte is set once, since the loop below fills the row from byte 1 on. The
        // buffer holds width + 1 bytes, enough for any pass, as no pass has more columns than the
        // image.
        row[0] = 0;   // filter type None
        const int passes = interlaced ? 7 : 1;
        for (int pass = 0; pass < passes && ok; ++pass) {
            const int x0 = interlaced ? kPassX[pass] : 0, dx = interlaced ? kPassDX[pass] : 1;
            const int y0 = interlaced ? kPassY[pass] : 0, dy = interlaced ? kPassDY[pass] : 1;
            const int columns = PassCount(width, x0, dx), rows = PassCount(height, y0, dy);
            if (columns == 0 || rows == 0) continue;
            for (int r = 0; r < rows && ok; ++r) {
                const int y = y0 + r * dy;
                for (int i = 0; i < columns; ++i) row[1 + i] = uint8_t(image.GetIndex(x0 + i * dx, y));
                ok = deflate->Write(row, size_t(columns) + 1) != 0;
            }
        }
        ok = ok && deflate->SetBlockMode(0, 0);
    }
    image.Unlock();
    std::free(row);
    delete deflate;
    deflate = nullptr;
    return ok;
}

// A null image means the target left from the last load or save. Only images of one byte a pixel
// are accepted, and this is checked before the file is opened.
int PngSave(PngCodec& codec, const char* path, RasterImage* image) {
    if (image) codec.target = image;
    RasterImage* target = codec.target;
    if (!target || !target->HasPixels() || target->bytes_per_pixel != 1) return 0;
    if (!codec.Open(path, STREAM_WRITE)) return 0;
    codec.width = target->width;
    codec.height = target->height;
    bool ok = codec.Write(kSignature, 8) == 8;

    uint8_t ihdr[13];
    const uint32_t w = uint32_t(codec.width), h = uint32_t(codec.height);
    const uint8_t size_bytes[8] = {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w),
                                   uint8_t(h >> 24), uint8_t(h >> 16), uint8_t(h >> 8), uint8_t(h)};
    std::memcpy(ihdr, size_bytes, 8);
    // Depth 8 and colour type 3 (palette), whatever file the image came from; the palette chunk
    // below therefore has its full 256 entries.
    ihdr[8] = 8;
    ihdr[9] = 3;
    ihdr[10] = 0;
    ihdr[11] = 0;
    ihdr[12] = codec.wanted_interlace == 1 ? 1 : 0;
    ok = ok && codec.BeginChunk(kIHDR, 13) && codec.Write(ihdr, 13) == 13 && codec.EndChunk();

    Palette palette;
    target->GetPalette(palette);
    uint8_t plte[768];
    for (int i = 0; i < 256; ++i) {
        plte[3 * i] = palette.entries[i].rgbRed;
        plte[3 * i + 1] = palette.entries[i].rgbGreen;
        plte[3 * i + 2] = palette.entries[i].rgbBlue;
    }
    ok = ok && codec.BeginChunk(kPLTE, 768) && codec.Write(plte, 768) == 768 && codec.EndChunk();

    // The standard wants bKGD and tRNS after the palette and before the image data, hence their
    // place here. A key of -1 writes no chunk.
    if (codec.background_key >= 0 && codec.background_key <= 255) {
        const uint8_t b = uint8_t(codec.background_key);
        ok = ok && codec.BeginChunk(kBKGD, 1) && codec.Write(&b, 1) == 1 && codec.EndChunk();
    }
    if (codec.transparent_key >= 0 && codec.transparent_key <= 255) {
        uint8_t alpha[256];
        std::memset(alpha, 0xFF, sizeof alpha);
        // One alpha byte for each palette entry, all opaque but the key. ReadTransparency finds
        // the same key again as the first zero.
        alpha[codec.transparent_key] = 0;
        ok = ok && codec.BeginChunk(kTRNS, 256) && codec.Write(alpha, 256) == 256 && codec.EndChunk();
    }

    // Image data in one IDAT chunk whose length is written once known.
    const uint32_t length_at = codec.Tell();
    // length_at was taken before BeginChunk and so points at the length field, which holds 0 for
    // now.
    ok = ok && codec.BeginChunk(kIDAT, 0) && codec.EncodeImageData();
    // The count includes the 4 type bytes, which a PNG length leaves out. It must be read before
    // EndChunk, whose CRC bytes would be counted as well.
    const uint32_t data_length = codec.chunk_length - 4;
    ok = ok && data_length <= 0x7FFFFFFFu && codec.EndChunk();
    // The length can be filled in after the CRC because the CRC does not cover it. The stream must
    // then return to the end, or IEND would overwrite the start of the image data.
    ok = ok && codec.Seek(int32_t(length_at), STREAM_SEEK_BEGIN) && codec.WriteBigEndian(data_length) &&
         codec.Seek(0, STREAM_SEEK_END);

    ok = ok && codec.BeginChunk(kIEND, 0) && codec.EndChunk();
    if (!ok || codec.WriteFailed()) {
        codec.Abandon();
        return 0;
    }
    return codec.Close() ? 1 : 0;
}
