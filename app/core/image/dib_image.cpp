/*
 * Holds an uncompressed image as an info block with a colour table and a separate block of rows,
 * and moves it between depths and BMP streams. Create makes a blank bottom-up image at the depth
 * given in flags; CopyFrom and ReadBmp call it, then fill the rows directly or through the
 * converters, which need a destination of the right size and depth. Rows live in global memory or
 * in a DIB section. A section has a second colour table inside GDI, which must be set again
 * whenever the one in the info block changes.
 */
#include "core/image/dib_image.h"

#include <cstdlib>
#include <cstring>

#include "qlrules/bmp_rle.h"
#include "qlrules/dib_rows.h"
#include "qlrules/image_limits.h"
#include "qlrules/le_bytes.h"

namespace {

// 40 header bytes plus 256 entries of 4 bytes. The room is the same at each depth, so copying 256
// entries fits even a 1-bit image.
constexpr size_t kInfoBytes = 1064;
constexpr int64_t kMaxImageBytes = int64_t(1) << 31;

bool DepthSupported(int bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32; }

// Widened before negating, because the lowest 32-bit height has no positive 32-bit counterpart.
int64_t AbsHeight(const BITMAPINFOHEADER* h) { return h->biHeight < 0 ? -int64_t(h->biHeight) : h->biHeight; }

// Row k counted from the bottom, whichever way up the rows are stored.
const uint8_t* RowFromBottom(const BITMAPINFOHEADER* h, const uint8_t* rows, int64_t k) {
    const uint32_t stride = DibImage::StrideOf(h->biBitCount, h->biWidth);
    // RowOffset is asked for a row counted from the top: with 10 rows, k = 0 asks for row 9. The
    // signed height tells it which way up the rows are stored.
    return rows + qlrules::RowOffset(h->biHeight, AbsHeight(h) - 1 - k, stride);
}

bool ReadExact(StreamFilter& s, void* buffer, uint32_t count) { return s.Read(buffer, count) == count; }

// Reads and drops `count` bytes; false on a short read.
bool Skip(StreamFilter& s, uint64_t count) {
    uint8_t scrap[512];
    while (count > 0) {
        const uint32_t n = count > sizeof(scrap) ? uint32_t(sizeof(scrap)) : uint32_t(count);
        if (!ReadExact(s, scrap, n)) return false;
        count -= n;
    }
    return true;
}

bool WriteExact(StreamFilter& s, const void* buffer, uint32_t count) { return s.Write(buffer, count) == count; }

// Reads bytes one at a time from a stream through a small buffer.
class ByteSource {
public:
    explicit ByteSource(StreamFilter& s) : stream_(s) {}
    bool Next(uint8_t* b) {
        if (at_ == got_) {
            // This reads ahead, so after decoding the stream may stand beyond the end of the image
            // data.
            got_ = stream_.Read(buffer_, sizeof(buffer_));
            at_ = 0;
            if (got_ == 0) return false;
        }
        *b = buffer_[at_++];
        return true;
    }

private:
    StreamFilter& stream_;
    uint8_t buffer_[4096];
    uint32_t got_ = 0, at_ = 0;
};

// Decodes BI_RLE8 / BI_RLE4 data into packed bottom-up rows (zeroed first).
// Pixels beyond the image are dropped; data that ends before the
// end-of-bitmap mark (or before the codes pass the top row) is a short read.
bool DecodeRle(StreamFilter& stream, int bits, int width, int height, uint32_t stride, uint8_t* rows) {
    // Codes may skip pixels, which then keep index 0, and the 4-bit branch of put ORs into its
    // bytes, so it needs them zeroed.
    std::memset(rows, 0, size_t(stride) * size_t(height));
    ByteSource in(stream);
    auto take = [&](uint8_t* out, int64_t n) {
        for (int64_t i = 0; i < n; ++i)
            if (!in.Next(out + i)) return false;
        return true;
    };
    // Rows from the bottom, at the image's own depth: RLE4 pixels pack two to a byte.
    auto put = [&](int64_t x, int64_t y, uint8_t index) {
        // No range check here: pixels outside the image must be dropped before put is called. At 4
        // bits the even pixel has the high half: index 9 at x = 4 adds 0x90 to byte 2, at x = 5 it
        // adds 0x09.
        uint8_t* row = rows + size_t(y) * stride;
        if (bits == 8)
            row[x] = index;
        else
            row[x >> 1] |= uint8_t((index & 15) << ((x & 1) ? 0 : 4));
    };
    return qlrules::DecodeBmpRle(bits, width, height, take, put);
}

}  // namespace

DibImage::~DibImage() { Free(); }

// DIB rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes and a stride of
// 16.
uint32_t DibImage::StrideOf(int bits, int width) { return uint32_t(qlrules::RowStride(bits, width)); }

uint32_t DibImage::Stride() const { return info ? StrideOf(info->biBitCount, info->biWidth) : 0; }

// The old image goes first, so a failed call leaves none. A depth of 0 in flags becomes 8 and is
// stored there, so later calls use it too.
int DibImage::Create(int width, int height) {
    if (info) Free();
    int depth = int(flags & DIB_DEPTH_MASK);
    if (depth == 0) {
        depth = 8;
        flags |= 8;
    }
    if (!DepthSupported(depth)) return 0;
    if (!qlrules::ImageSideOk(width) || !qlrules::ImageSideOk(height)) return 0;
    // Computed in 64 bits, so a product too large for 32 bits reaches the size check unwrapped.
    const int64_t bytes = int64_t(StrideOf(depth, width)) * height;
    if (bytes >= kMaxImageBytes) return 0;
    info = static_cast<BITMAPINFOHEADER*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, kInfoBytes));
    if (!info) return 0;
    info->biSize = 40;
    info->biWidth = width;
    info->biHeight = height;
    info->biPlanes = 1;
    info->biBitCount = WORD(depth);
    info->biCompression = BI_RGB;
    if (flags & DIB_SECTION) {
        // The rows live in a DIB section selected into the holder's memory DC.
        void* bits = nullptr;
        // GDI takes the section's colours from the info block, where they are still zero. Whoever
        // fills the table later has to pass it on with SetDIBColorTable.
        HBITMAP h = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(info), DIB_RGB_COLORS, &bits, nullptr, 0);
        if (h && bits && dc.CreateMemoryDC() && dc.SelectBitmap(h)) {
            section_ = h;
            pixels = static_cast<uint8_t*>(bits);
        } else {
            // A bitmap the holder has taken is deleted by its Release; the test keeps it from
            // being deleted twice.
            if (h && dc.objects[0] != h) DeleteObject(h);
            dc.Release();
        }
    } else {
        pixels = static_cast<uint8_t*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size_t(bytes)));
    }
    if (!pixels) {
        GlobalFree(info);
        info = nullptr;
        return 0;
    }
    // Null colours mark an image without a table, and the other methods test for that.
    colours = depth <= 8 ? reinterpret_cast<RGBQUAD*>(reinterpret_cast<uint8_t*>(info) + 40) : nullptr;
    return 1;
}

void DibImage::Free() {
    // A section's rows belong to its bitmap and must not go to GlobalFree, so this case is tested
    // first. flags stay, so a later Create makes the same kind of image.
    if (section_) {
        dc.Release();  // deletes the section with its rows
        section_ = nullptr;
    } else if (pixels) {
        GlobalFree(pixels);
    }
    if (info) GlobalFree(info);
    info = nullptr;
    colours = nullptr;
    pixels = nullptr;
}

// The image takes ownership: Free later passes both blocks to GlobalFree, so they must come from
// GlobalAlloc. The header must not be the image's own, since Free runs before it is stored. A
// colour table is expected right behind 40 header bytes.
int DibImage::Attach(BITMAPINFOHEADER* header, uint8_t* rows) {
    if (!header) {
        // Detach: the blocks now belong to somebody else.
        info = nullptr;
        // The pointers are dropped without freeing, so the new owner must have fetched them before
        // this call.
        colours = nullptr;
        pixels = nullptr;
        return 1;
    }
    Free();
    info = header;
    pixels = rows;
    // Replaces the earlier flags with the bare depth, so a later Create no longer asks for a
    // section.
    flags = header->biBitCount;
    colours = header->biBitCount <= 8 ? reinterpret_cast<RGBQUAD*>(reinterpret_cast<uint8_t*>(header) + 40) : nullptr;
    return 1;
}

// The target depth comes from this image's flags, not from the source. Equal depths are copied, 8
// and 32 are converted to, and other pairs fail and leave the image empty.
int DibImage::CopyFrom(const DibImage& other) {
    if (&other == this) return info ? 1 : 0;
    if (!other.info || !other.pixels) {
        Free();
        return 0;
    }
    const BITMAPINFOHEADER* src = other.info;
    const int source_depth = src->biBitCount;
    // The absolute height makes the copy bottom-up even when the source is top-down.
    if (!Create(src->biWidth, int(AbsHeight(src)))) return 0;
    const int depth = Depth();
    int ok = 0;
    if (depth == source_depth) {
        const uint32_t stride = Stride();
        const int height = Height();
        // Copied row by row, since a top-down source has its rows in the opposite order.
        for (int k = 0; k < height; ++k)
            std::memcpy(pixels + size_t(k) * stride, RowFromBottom(src, other.pixels, k), stride);
        if (colours && other.colours) std::memcpy(colours, other.colours, 256 * sizeof(RGBQUAD));
        ok = 1;
    } else if (depth == 32) {
        ok = ConvertTo32(src, other.colours, other.pixels);
    } else if (depth == 8) {
        ok = ConvertTo8(src, other.colours, other.pixels);
    }
    if (!ok) {
        Free();  // no conversion between these depths: no blank image either
        return 0;
    }
    LoadSectionColours();
    return 1;
}

// Create must already have made an 8-bit image of the source's size; a mismatch returns 0 and
// changes nothing. Sources of 24 and 32 bits need their colours reduced, while the lower depths
// keep their indexes and bring their table along.
int DibImage::ConvertTo8(const BITMAPINFOHEADER* header, const RGBQUAD* source_colours, const uint8_t* rows) {
    if (!info || !header || !rows || (flags & DIB_DEPTH_MASK) != 8 || Depth() != 8) return 0;
    if (header->biWidth != Width() || AbsHeight(header) != Height()) return 0;
    const int bits = header->biBitCount;
    if (bits == 24 || bits == 32) return QuantizeTo8Bit(header, rows, 1);
    if (bits != 1 && bits != 4 && bits != 8) return 0;
    // The source's table, never more entries than its depth can address.
    const uint32_t limit = 1u << bits;
    // A count of 0 means a full table: 16 entries at 4 bits. A count of 300 at 8 bits is cut to
    // 256.
    uint32_t n = header->biClrUsed ? header->biClrUsed : limit;
    if (n > limit) n = limit;
    // Entries the source does not supply become black instead of keeping old colours.
    std::memset(colours, 0, 256 * sizeof(RGBQUAD));
    if (source_colours) std::memcpy(colours, source_colours, n * sizeof(RGBQUAD));
    const uint32_t stride = Stride();
    const int width = Width(), height = Height();
    for (int k = 0; k < height; ++k) {
        const uint8_t* s = RowFromBottom(header, rows, k);
        uint8_t* d = pixels + size_t(k) * stride;
        if (bits == 8) {
            std::memcpy(d, s, size_t(width));
        } else if (bits == 4) {
            // The left pixel of a pair is in the high half: byte 0xA3 gives 10, then 3.
            for (int x = 0; x < width; ++x) d[x] = (x & 1) ? (s[x >> 1] & 0x0F) : (s[x >> 1] >> 4);
        } else {
            // The leftmost pixel is the top bit: x = 10 reads byte 1 shifted right by 5.
            for (int x = 0; x < width; ++x) d[x] = (s[x >> 3] >> (7 - (x & 7))) & 1;
        }
    }
    return 1;
}

// Has the same preconditions as ConvertTo8, but a source of up to 8 bits also needs its table,
// since the indexes themselves are not kept. That table must cover each index used in the rows.
int DibImage::ConvertTo32(const BITMAPINFOHEADER* header, const RGBQUAD* source_colours, const uint8_t* rows) {
    if (!info || !header || !rows || (flags & DIB_DEPTH_MASK) != 32 || Depth() != 32) return 0;
    if (header->biWidth != Width() || AbsHeight(header) != Height()) return 0;
    const int bits = header->biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return 0;
    if (bits <= 8 && !source_colours) return 0;
    const uint32_t stride = Stride();
    const int width = Width(), height = Height();
    for (int k = 0; k < height; ++k) {
        const uint8_t* s = RowFromBottom(header, rows, k);
        uint8_t* d = pixels + size_t(k) * stride;
        for (int x = 0; x < width; ++x, d += 4) {
            if (bits == 24) {
                // The fourth byte is not written here and keeps its value, zero after Create.
                // ReadBmp expands 24-bit rows in a loop of its own, which sets it to 255.
                d[0] = s[3 * x];
                d[1] = s[3 * x + 1];
                d[2] = s[3 * x + 2];
                continue;
            }
            int index;
            if (bits == 8)
                index = s[x];
            else if (bits == 4)
                index = (x & 1) ? (s[x >> 1] & 0x0F) : (s[x >> 1] >> 4);
            else
                index = (s[x >> 3] >> (7 - (x & 7))) & 1;
            // An RGBQUAD has the byte order of a 32-bit pixel (blue, green, red, fourth byte), so
            // the entry is copied whole.
            std::memcpy(d, &source_colours[index], 4);
        }
    }
    return 1;
}

void DibImage::SetColourTable(const Palette& palette) {
    if (!colours) return;
    std::memcpy(colours, palette.entries, 256 * sizeof(RGBQUAD));
    // Drawing from the section's DC uses GDI's own table, which does not follow changes made in
    // the info block.
    if (section_ && dc.dc) SetDIBColorTable(dc.dc, 0, 256, colours);
}

void DibImage::LoadSectionColours() {
    // Passes on as many entries as the depth addresses: 2, 16 or 256.
    if (section_ && dc.dc && colours && Depth() <= 8) SetDIBColorTable(dc.dc, 0, 1u << Depth(), colours);
}

void DibImage::GetColourTable(Palette& palette) const {
    if (colours) std::memcpy(palette.entries, colours, 256 * sizeof(RGBQUAD));
}

// The depth in flags selects the result, and 0 takes the file's own. The old image is freed first,
// so after a failure the image is empty; the stream stays wherever reading stopped.
int DibImage::ReadBmp(StreamFilter& stream) {
    if (info) Free();
    uint8_t fh[14];
    // The letters BM, read as a little-endian word.
    if (!ReadExact(stream, fh, 14) || qlrules::GetLE16(fh) != 0x4D42) return 0;
    const uint32_t off_bits = qlrules::GetLE32(fh + 10);
    uint8_t ih[40];
    if (!ReadExact(stream, ih, 40)) return 0;
    const uint32_t header_size = qlrules::GetLE32(ih);
    const int32_t width = int32_t(qlrules::GetLE32(ih + 4));
    const int32_t raw_height = int32_t(qlrules::GetLE32(ih + 8));
    const int bits = qlrules::GetLE16(ih + 14);
    const uint32_t compression = qlrules::GetLE32(ih + 16);
    const uint32_t clr_used = qlrules::GetLE32(ih + 32);
    // The sum is made in 64 bits, so a huge header size cannot wrap round and pass.
    if (header_size < 40 || uint64_t(14) + header_size > off_bits) return 0;
    const bool rle = (compression == BI_RLE8 && bits == 8) || (compression == BI_RLE4 && bits == 4);
    if (!DepthSupported(bits) || (compression != BI_RGB && !rle)) return 0;
    if (rle && raw_height < 0) return 0;  // run-length rows are always bottom-up
    const int64_t height = raw_height < 0 ? -int64_t(raw_height) : raw_height;
    if (!qlrules::ImageSideOk(width) || !qlrules::ImageSideOk(height)) return 0;
    const uint32_t file_stride = StrideOf(bits, width);
    if (int64_t(file_stride) * height >= kMaxImageBytes) return 0;
    const bool top_down = raw_height < 0;
    // When the stream knows its size, a file too short for its rows is refused before allocating.
    const uint32_t stream_size = stream.Size();
    // A size of 0 counts as unknown. Run-length data is exempt because its length does not follow
    // from the dimensions.
    if (!rle && stream_size > 0 && uint64_t(off_bits) + uint64_t(file_stride) * uint64_t(height) > stream_size)
        return 0;

    // The colour table follows the whole info header; never more entries than the depth addresses.
    if (!Skip(stream, header_size - 40)) return 0;
    RGBQUAD table[256];
    std::memset(table, 0, sizeof(table));
    uint32_t entries = 0;
    if (bits <= 8) {
        const uint32_t limit = 1u << bits;
        entries = clr_used ? clr_used : limit;
        if (entries > limit) entries = limit;
        // The table has to end at or before the rows; otherwise the unsigned subtraction in the
        // Skip below would wrap to a huge count. A full 8-bit table after a 40-byte header ends at
        // 14 + 40 + 1024 = 1078.
        if (uint64_t(14) + header_size + uint64_t(entries) * 4 > off_bits) return 0;
        if (!ReadExact(stream, table, entries * 4)) return 0;
    }
    // The rows start at bfOffBits.
    if (!Skip(stream, off_bits - (14 + uint64_t(header_size) + uint64_t(entries) * 4))) return 0;

    int wanted = int(flags & DIB_DEPTH_MASK);
    if (wanted == 0) {
        wanted = bits;
        // Create reads the depth from flags, so the file's depth has to be stored there first.
        flags = (flags & ~DIB_DEPTH_MASK) | uint32_t(bits);
    }
    // Conversions lead to 8 or 32 bits; other targets are refused before the rows are allocated
    // and read.
    if (wanted != bits && wanted != 8 && wanted != 32) return 0;

    // The file's rows, bottom-up in memory.
    const size_t row_bytes = size_t(file_stride) * size_t(height);
    // The rows are gathered in a buffer of their own, so the image is made after the whole file
    // has been read.
    uint8_t* rows = static_cast<uint8_t*>(std::malloc(row_bytes));
    if (!rows) return 0;
    if (rle) {
        if (!DecodeRle(stream, bits, width, int(height), file_stride, rows)) {
            std::free(rows);
            return 0;
        }
    } else {
        for (int64_t r = 0; r < height; ++r) {
            // The first row of a top-down file is the top one: with 10 rows, r = 0 is stored at k
            // = 9.
            const int64_t k = top_down ? height - 1 - r : r;
            if (!ReadExact(stream, rows + size_t(k) * file_stride, file_stride)) {
                std::free(rows);
                return 0;
            }
        }
    }
    if (!Create(width, int(height))) {
        std::free(rows);
        return 0;
    }
    // Describes the buffer, not the file: the height is positive because the rows are bottom-up by
    // now, and the colour count is the clamped one.
    BITMAPINFOHEADER source;
    std::memset(&source, 0, sizeof(source));
    source.biSize = 40;
    source.biWidth = width;
    source.biHeight = int32_t(height);
    source.biPlanes = 1;
    source.biBitCount = WORD(bits);
    source.biClrUsed = entries;
    int ok;
    if (wanted == bits) {
        // One copy is enough: Create used the same depth and width, so the strides agree.
        std::memcpy(pixels, rows, row_bytes);
        if (colours) std::memcpy(colours, table, sizeof(table));
        ok = 1;
    } else if (wanted == 8) {
        ok = ConvertTo8(&source, table, rows);
    } else if (bits == 24) {
        const uint32_t stride = Stride();
        for (int64_t k = 0; k < height; ++k) {
            const uint8_t* s = rows + size_t(k) * file_stride;
            uint8_t* d = pixels + size_t(k) * stride;
            for (int x = 0; x < width; ++x, s += 3, d += 4) {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
                d[3] = 255;
            }
        }
        ok = 1;
    } else {
        ok = ConvertTo32(&source, table, rows);
    }
    std::free(rows);
    if (!ok) {
        Free();
        return 0;
    }
    LoadSectionColours();
    return 1;
}

// A failure part way leaves the bytes already written in the stream.
int DibImage::WriteBmp(StreamFilter& stream) {
    if (!info || !pixels) return 0;
    const int depth = Depth();
    if (!DepthSupported(depth)) return 0;
    const int width = Width();
    const int64_t height = AbsHeight(info);
    const uint32_t n = depth <= 8 ? (1u << depth) : 0;
    // 14 + 40 header bytes, then the table: 1078 at 8 bits, 54 at 24.
    const uint32_t off_bits = 54 + 4 * n;
    // 32-bit images are written as 24-bit, so the fourth byte of each pixel is lost.
    const bool as24 = depth == 32;
    const uint32_t out_stride = as24 ? StrideOf(24, width) : Stride();
    const uint64_t file_size = uint64_t(out_stride) * uint64_t(height) + off_bits;
    // The size field of the file header has 32 bits.
    if (file_size > 0xFFFFFFFFu) return 0;

    uint8_t h[54];
    std::memset(h, 0, sizeof(h));
    qlrules::PutLE16(h, 0x4D42);
    qlrules::PutLE32(h + 2, uint32_t(file_size));
    qlrules::PutLE32(h + 10, off_bits);
    qlrules::PutLE32(h + 14, 40);
    qlrules::PutLE32(h + 18, uint32_t(info->biWidth));
    // The sign is kept and the rows go out in stored order, so an attached top-down image is
    // written as a top-down file.
    qlrules::PutLE32(h + 22, uint32_t(info->biHeight));
    qlrules::PutLE16(h + 26, 1);
    qlrules::PutLE16(h + 28, WORD(as24 ? 24 : depth));
    qlrules::PutLE32(h + 30, BI_RGB);
    qlrules::PutLE32(h + 34, info->biSizeImage);
    qlrules::PutLE32(h + 38, uint32_t(info->biXPelsPerMeter));
    qlrules::PutLE32(h + 42, uint32_t(info->biYPelsPerMeter));
    qlrules::PutLE32(h + 46, 0);  // all 2^depth entries are written
    qlrules::PutLE32(h + 50, 0);
    if (!WriteExact(stream, h, sizeof(h))) return 0;
    if (n > 0) {
        if (!colours || !WriteExact(stream, colours, n * 4)) return 0;
    }
    const uint32_t stride = Stride();
    if (!as24) {
        for (int64_t k = 0; k < height; ++k)
            if (!WriteExact(stream, pixels + size_t(k) * stride, stride)) return 0;
        return 1;
    }
    // Zeroed once, so the padding after the last pixel is written as zeros; the loop below does
    // not touch it.
    uint8_t* line = static_cast<uint8_t*>(std::calloc(out_stride, 1));
    if (!line) return 0;
    int ok = 1;
    for (int64_t k = 0; k < height && ok; ++k) {
        const uint8_t* s = pixels + size_t(k) * stride;
        for (int x = 0; x < width; ++x) {
            line[3 * x] = s[4 * x];
            line[3 * x + 1] = s[4 * x + 1];
            line[3 * x + 2] = s[4 * x + 2];
        }
        ok = WriteExact(stream, line, out_stride) ? 1 : 0;
    }
    std::free(line);
    return ok;
}
