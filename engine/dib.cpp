// The image block: creation, BMP files, the clipboard and the virtual VRAM pair.
#include "engine_internal.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "qlrules/bmp_rle.h"
#include "qlrules/image_limits.h"
#include "qlrules/le_bytes.h"
#include "qlrules/replacement_file.h"

namespace {

// The engine's own message texts.
const char kAllocateCaption[] = "Allocate Error";
const char kReadCaption[] = "Read Error";
const char kCreateFailed[] = "ＤＩＢの作成に失敗しました。";
const char kReadFailed[] = "ＤＩＢの読み込みに失敗しました。";
const char kDepthRefused[] = "2色,16色,256色のDIB以外は読み込めません。";
const char kImageMemoryFailed[] = "ＤＩＢメモリの確保に失敗しました。";
const char kResourceMemoryFailed[] = "メモリが足りないよ．";
const char kResourceMissing[] = "リソースがないよ";

void warn(const char* text, const char* caption) { MessageBoxA(nullptr, text, caption, MB_OK | MB_ICONWARNING); }

// Valid only for blocks laid out as _LumoCreateDIB makes them, with the pixels straight behind the
// header and the full 256-entry table. Functions that take a separate bits pointer use that
// instead, since a caller's pixels may lie elsewhere.
BYTE* pixels_of_block(BITMAPINFOHEADER* info) { return reinterpret_cast<BYTE*>(info) + kLumoHeaderBytes; }

// The 40-byte info header, field by field.
void encode_info_header(BYTE out[40], const BITMAPINFOHEADER& h) {
    // Written byte by byte in little-endian order, so the stored layout does not depend on struct
    // padding. The casts to unsigned keep the bit pattern, so a negative (top-down) height
    // survives a round trip through decode_info_header.
    qlrules::PutLE32(out + 0, h.biSize);
    qlrules::PutLE32(out + 4, static_cast<uint32_t>(h.biWidth));
    qlrules::PutLE32(out + 8, static_cast<uint32_t>(h.biHeight));
    qlrules::PutLE16(out + 12, h.biPlanes);
    qlrules::PutLE16(out + 14, h.biBitCount);
    qlrules::PutLE32(out + 16, h.biCompression);
    qlrules::PutLE32(out + 20, h.biSizeImage);
    qlrules::PutLE32(out + 24, static_cast<uint32_t>(h.biXPelsPerMeter));
    qlrules::PutLE32(out + 28, static_cast<uint32_t>(h.biYPelsPerMeter));
    qlrules::PutLE32(out + 32, h.biClrUsed);
    qlrules::PutLE32(out + 36, h.biClrImportant);
}

// Reads exactly 40 bytes and needs no alignment of the input. Callers must make sure that many
// bytes are there; fields of longer headers are ignored here and skipped through biSize.
BITMAPINFOHEADER decode_info_header(const BYTE in[40]) {
    BITMAPINFOHEADER h;
    h.biSize = qlrules::GetLE32(in + 0);
    h.biWidth = static_cast<LONG>(qlrules::GetLE32(in + 4));
    h.biHeight = static_cast<LONG>(qlrules::GetLE32(in + 8));
    h.biPlanes = qlrules::GetLE16(in + 12);
    h.biBitCount = qlrules::GetLE16(in + 14);
    h.biCompression = qlrules::GetLE32(in + 16);
    h.biSizeImage = qlrules::GetLE32(in + 20);
    h.biXPelsPerMeter = static_cast<LONG>(qlrules::GetLE32(in + 24));
    h.biYPelsPerMeter = static_cast<LONG>(qlrules::GetLE32(in + 28));
    h.biClrUsed = qlrules::GetLE32(in + 32);
    h.biClrImportant = qlrules::GetLE32(in + 36);
    return h;
}

void encode_file_header(BYTE out[14], uint32_t file_size, uint32_t pixel_offset) {
    out[0] = 'B';
    out[1] = 'M';
    qlrules::PutLE32(out + 2, file_size);
    qlrules::PutLE16(out + 6, 0);
    qlrules::PutLE16(out + 8, 0);
    qlrules::PutLE32(out + 10, pixel_offset);
}

// True only when every byte was written; zero bytes succeed without touching the file. A failure
// can leave part of the data in the file. The 1 GiB pieces keep each count inside the DWORD that
// WriteFile takes.
bool write_all(HANDLE file, const void* data, int64_t bytes) {
    const BYTE* p = static_cast<const BYTE*>(data);
    while (bytes > 0) {
        DWORD chunk = bytes > (int64_t(1) << 30) ? DWORD(1) << 30 : static_cast<DWORD>(bytes);
        DWORD written = 0;
        if (!WriteFile(file, p, chunk, &written, nullptr) || written != chunk) return false;
        p += chunk;
        bytes -= chunk;
    }
    return true;
}

// Sequential reads with a known file size: every read must be whole.
struct FileReader {
    HANDLE file;
    int64_t size = 0;

    // Must succeed before seek is called, because seek checks positions against size.
    bool init() {
        DWORD high = 0;
        SetLastError(ERROR_SUCCESS);
        DWORD low = GetFileSize(file, &high);
        // 0xFFFFFFFF can also be the genuine low half of a large size, so only the last error
        // tells failure from success. It is cleared beforehand because a successful call need not
        // reset it.
        if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) return false;
        size = (static_cast<int64_t>(high) << 32) | low;
        return true;
    }
    bool seek(int64_t pos) {
        // The position just past the last byte is accepted; a read of one or more bytes from there
        // then fails.
        if (pos < 0 || pos > size) return false;
        LONG high = static_cast<LONG>(pos >> 32);
        SetLastError(ERROR_SUCCESS);
        DWORD r = SetFilePointer(file, static_cast<LONG>(pos & 0xFFFFFFFF), &high, FILE_BEGIN);
        // As with the size, the failure value can be a valid low half of a position, so the last
        // error decides.
        return !(r == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS);
    }
    bool read(void* buffer, int64_t bytes) {
        BYTE* p = static_cast<BYTE*>(buffer);
        while (bytes > 0) {
            DWORD chunk = bytes > (int64_t(1) << 30) ? DWORD(1) << 30 : static_cast<DWORD>(bytes);
            DWORD got = 0;
            // A short read means the file ended early and counts as failure. The buffer may then
            // be partly filled, so callers discard it.
            if (!ReadFile(file, p, chunk, &got, nullptr) || got != chunk) return false;
            p += chunk;
            bytes -= chunk;
        }
        return true;
    }
};

// Bytes of a run-length stream: from memory (the clipboard) ...
struct MemorySource {
    const BYTE* data;
    int64_t size;
    int64_t at = 0;
    bool take(BYTE* out, int64_t n) {
        // The remaining length is compared, rather than at + n, so a huge n cannot overflow the
        // sum. A refused request leaves the position where it was.
        if (n > size - at) return false;
        std::memcpy(out, data + at, static_cast<size_t>(n));
        at += n;
        return true;
    }
};

// ... or from a file, read in blocks up to its end.
struct FileSource {
    // The reader must already stand at the first byte of the stream, with `bytes` counting from
    // there to the end of the file. It is held by reference and has to outlive this object.
    FileSource(FileReader& reader, int64_t bytes) : in(reader), left(bytes) {}
    FileReader& in;
    int64_t left;   // bytes of the file not yet read
    // The bytes from `at` up to `filled` are read but not yet handed out. Both start at 0, which
    // makes the first take load a block.
    int64_t filled = 0, at = 0;
    BYTE block[16384];
    bool take(BYTE* out, int64_t n) {
        // A request may span blocks: with 4 bytes left in the block and n = 10, 4 are copied, the
        // block is refilled and the other 6 follow. When the data runs out midway, the bytes
        // already copied stay in `out`, unlike in MemorySource.
        while (n > 0) {
            if (at == filled) {
                const int64_t chunk = left < int64_t(sizeof block) ? left : int64_t(sizeof block);
                if (chunk <= 0 || !in.read(block, chunk)) return false;
                left -= chunk;
                filled = chunk;
                at = 0;
            }
            const int64_t part = n < filled - at ? n : filled - at;
            std::memcpy(out, block + at, static_cast<size_t>(part));
            out += part;
            at += part;
            n -= part;
        }
        return true;
    }
};

// Decodes RLE8 (bits 8) or RLE4 (bits 4) codes into a bottom-up 8-bit block
// of width x height; false when the data ends before the image does.
template <typename Source>
bool decode_rle(Source& source, int bits, BYTE* pixels, int32_t width, int32_t height) {
    // Row 0 is the first row in memory, the bottom of the picture. Pixels the decoder never
    // reports keep the zero that _LumoCreateDIB left there.
    const int64_t stride = lumo::stride_of(width);
    return qlrules::DecodeBmpRle(
        bits, width, height, [&](BYTE* out, int64_t n) { return source.take(out, n); },
        [&](int64_t x, int64_t y, BYTE index) { pixels[y * stride + x] = index; });
}

// Unpacks one row of 1-, 4- or 8-bit pixels into 8-bit indexes.
void unpack_row(const BYTE* in, BYTE* out, int32_t width, int bits) {
    if (bits == 8) {
        std::memcpy(out, in, static_cast<size_t>(width));
    } else if (bits == 4) {
        // The high half of a byte is the left pixel: 0xA3 gives index 10, then 3.
        for (int32_t i = 0; i < width; ++i) out[i] = (i & 1) ? (in[i / 2] & 0x0F) : (in[i / 2] >> 4);
    } else {
        // The top bit is the leftmost pixel: 0xA0 gives 1, 0, 1 and then five zeros.
        for (int32_t i = 0; i < width; ++i) out[i] = (in[i / 8] >> (7 - (i % 8))) & 1;
    }
}

// Bytes of one stored row of a depth as the engine reads it (8, 4, else 1 bit).
int64_t stored_row_bytes(int32_t width, int bits) {
    return qlrules::RowStride(bits == 8 || bits == 4 ? bits : 1, width);
}

// The depth the pixels are read as: 8, 4, or 1 for every other depth below 9.
int read_depth(int bit_count) { return bit_count == 8 ? 8 : bit_count == 4 ? 4 : 1; }

// Colour entries taken from a table: biClrUsed bounded by the depth and 256,
// or the full table of the depth when biClrUsed is 0.
uint32_t entries_to_read(const BITMAPINFOHEADER& h) {
    const uint32_t full = h.biBitCount == 8 ? 256 : h.biBitCount == 4 ? 16 : 2;
    if (h.biClrUsed == 0) return full;
    // The shift relies on the caller having refused depths of 9 and more. With 4 bits, a biClrUsed
    // of 20 is cut to 16, while 5 stays 5.
    uint32_t limit = h.biBitCount >= 8 ? 256 : (1u << h.biBitCount);
    // A depth of 0 would give a limit of 1; it is read as 1-bit pixels, which need two entries.
    if (limit < 2) limit = 2;
    return h.biClrUsed < limit ? h.biClrUsed : limit;
}

// Entries the table holds as stored (what the pixels follow when no offset says otherwise).
int64_t entries_stored(const BITMAPINFOHEADER& h) {
    // Deliberately not bounded like entries_to_read: an 8-bit image that claims 300 entries has
    // its pixels after all 300, though only 256 are taken.
    if (h.biClrUsed != 0) return h.biClrUsed;
    return h.biBitCount == 8 ? 256 : h.biBitCount == 4 ? 16 : 2;
}

bool sides_ok(int32_t width, int32_t height) {
    // Widened before the sign is turned, since the most negative 32-bit height has no positive
    // counterpart in 32 bits.
    const int64_t h = height < 0 ? -static_cast<int64_t>(height) : height;
    return qlrules::ImageSideOk(width) && qlrules::ImageSideOk(h);
}

// Releases a half-built image, if there is one, before the message box, and returns null so that
// callers can fail in a single statement.
LumoInfo read_failed(LumoInfo image, const char* text) {
    if (image) _LumoDestroyDIB(image);
    warn(text, kReadCaption);
    return nullptr;
}

// Copies a row-wise source of `bits` depth into a new image's pixels, turning
// a top-down source into the engine's bottom-up rows.
void unpack_rows(const BYTE* src, int64_t src_row_bytes, int bits, bool top_down, LumoInfo image) {
    const int32_t width = image->biWidth, height = image->biHeight;
    const int64_t stride = lumo::stride_of(width);
    BYTE* pixels = pixels_of_block(image);
    for (int32_t r = 0; r < height; ++r) {
        // With height 4, top-down source row 0 lands in memory row 3 and row 3 in memory row 0.
        // The source must hold height x src_row_bytes bytes, which both callers check first.
        const int32_t memory_row = top_down ? height - 1 - r : r;
        unpack_row(src + r * src_row_bytes, pixels + memory_row * stride, width, bits);
    }
}

}  // namespace

void lumo::warn_read_failed() { warn(kReadFailed, kReadCaption); }

LUMO_API LumoInfo _LumoCreateDIB(int32_t width, int32_t height) {
    const int64_t bytes = lumo::stride_of(width) * height + kLumoHeaderBytes;
    HGLOBAL block = nullptr;
    // Negative sides and blocks of 2 GiB or more leave the handle null and end in the warning
    // below. A side of 0 is accepted and gives a block with header and table but no pixels.
    if (width >= 0 && height >= 0 && bytes < (int64_t(1) << 31))
        block = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, static_cast<SIZE_T>(bytes));
    if (!block) {
        warn(kCreateFailed, kAllocateCaption);
        return nullptr;
    }
    auto* info = static_cast<BITMAPINFOHEADER*>(block);
    info->biSize = 40;
    info->biWidth = width;
    info->biHeight = height;
    info->biPlanes = 1;
    info->biBitCount = 8;
    info->biCompression = BI_RGB;
    info->biClrUsed = 256;
    RGBQUAD* table = lumo::colours_of(info);
    // Only these 20 entries get a colour; the zeroed allocation leaves the others black. Loaders
    // and _LumoCreateDIBPart overwrite the table with their own.
    for (int i = 0; i < 20; ++i) {
        RGBQUAD& entry = table[lumo::static_entry_index(i)];
        entry.rgbRed = lumo::kStaticColours[i][0];
        entry.rgbGreen = lumo::kStaticColours[i][1];
        entry.rgbBlue = lumo::kStaticColours[i][2];
    }
    return info;
}

// The image pointer can serve as the handle because the block was allocated GMEM_FIXED. The result
// is null on success and the handle itself on failure.
LUMO_API HGLOBAL _LumoDestroyDIB(LumoInfo info) { return GlobalFree(info); }

LUMO_API LumoInfo _LumoCreateDIBPart(LumoInfo info, LumoBits bits, int32_t x, int32_t y, int32_t width,
                                     int32_t height) {
    LumoInfo part = _LumoCreateDIB(width, height);
    if (!part) return nullptr;
    // The whole table is copied, not just the colours in use, so the copied indexes keep their
    // meaning.
    std::memcpy(lumo::colours_of(part), lumo::colours_of(info), 256 * sizeof(RGBQUAD));
    _LumoCopyDIBBits(part, pixels_of_block(part), 0, 0, width, height, info, bits, x, y);
    return part;
}

// Reads from the start of the file wherever its pointer stands, and leaves closing the handle to
// the caller. The headers and the extent of table and pixels are checked against the file size
// before an image is allocated; failures after that destroy the image.
LUMO_API LumoInfo _LumoOpenDIBfromHandle(HANDLE file) {
    FileReader in{file};
    BYTE file_header[14], info_bytes[40];
    if (!in.init() || !in.seek(0) || !in.read(file_header, 14)) return read_failed(nullptr, kReadFailed);
    if (!in.read(info_bytes, 40)) return read_failed(nullptr, kReadFailed);
    const BITMAPINFOHEADER h = decode_info_header(info_bytes);
    if (h.biBitCount >= 9) return read_failed(nullptr, kDepthRefused);

    // An older or shorter header, a size out of range, or a compression the
    // depth does not take: the file cannot be read.
    const int bits = read_depth(h.biBitCount);
    const bool rle = (h.biCompression == BI_RLE8 && h.biBitCount == 8) ||
                     (h.biCompression == BI_RLE4 && h.biBitCount == 4);
    if (h.biSize < 40 || !sides_ok(h.biWidth, h.biHeight)) return read_failed(nullptr, kReadFailed);
    // Run-length data is accepted only with a positive height, because such streams are defined
    // bottom-up.
    if (h.biCompression != BI_RGB && !(rle && h.biHeight > 0)) return read_failed(nullptr, kReadFailed);

    const bool top_down = h.biHeight < 0;
    const int32_t width = h.biWidth, height = top_down ? -h.biHeight : h.biHeight;
    // Counted from biSize rather than 40, so the extra fields of longer headers are stepped over.
    const int64_t table_at = 14 + static_cast<int64_t>(h.biSize);
    const uint32_t entries = entries_to_read(h);
    const uint32_t offset_field = qlrules::GetLE32(file_header + 10);
    // Fallback position behind the stored table: a 40-byte header at 8 bits with biClrUsed 0 gives
    // 54 + 256 x 4 = 1078. The 64-bit sum holds even for an absurd biClrUsed, which the size check
    // then refuses.
    int64_t pixels_at = table_at + entries_stored(h) * 4;
    // The file's own offset is believed only if it lies behind the entries to be read and inside
    // the file; an offset of 0, for example, keeps the computed position.
    if (offset_field >= table_at + int64_t(entries) * 4 && offset_field < in.size) pixels_at = offset_field;

    const int64_t row_bytes = stored_row_bytes(width, bits);
    // The length of a run-length stream is not known in advance, so it may use everything up to
    // the end of the file.
    const int64_t pixel_bytes = rle ? in.size - pixels_at : row_bytes * height;
    // The order matters: pixels_at is compared with the size first, so that the subtraction after
    // it is not negative when it is used.
    if (table_at + int64_t(entries) * 4 > in.size || pixels_at > in.size || pixel_bytes > in.size - pixels_at ||
        pixel_bytes <= 0)
        return read_failed(nullptr, kReadFailed);

    LumoInfo image = _LumoCreateDIB(width, height);
    if (!image) {
        warn(kImageMemoryFailed, kAllocateCaption);
        return nullptr;
    }
    RGBQUAD* table = lumo::colours_of(image);
    // Clears the static colours set by _LumoCreateDIB; otherwise a file with a short table would
    // show them in the entries it does not define.
    std::memset(table, 0, 256 * sizeof(RGBQUAD));
    if (!in.seek(table_at) || !in.read(table, int64_t(entries) * 4)) return read_failed(image, kReadFailed);
    if (!in.seek(pixels_at)) return read_failed(image, kReadFailed);

    BYTE* pixels = pixels_of_block(image);
    if (rle) {
        // Decoded as it is read: the stream is bounded by the file, not held whole.
        FileSource* source = new (std::nothrow) FileSource(in, in.size - pixels_at);
        if (!source) {
            _LumoDestroyDIB(image);
            warn(kImageMemoryFailed, kAllocateCaption);
            return nullptr;
        }
        const bool ok = decode_rle(*source, bits, pixels, width, height);
        delete source;
        if (!ok) return read_failed(image, kReadFailed);
        return image;
    }
    if (bits == 8 && !top_down) {
        // Stored rows are the block's rows.
        if (!in.read(pixels, pixel_bytes)) return read_failed(image, kReadFailed);
        return image;
    }
    // The remaining cases need unpacking or their rows turned over, so the stored rows are held in
    // full beside the image for a moment.
    BYTE* stored = static_cast<BYTE*>(std::malloc(static_cast<size_t>(pixel_bytes)));
    if (!stored) {
        _LumoDestroyDIB(image);
        warn(kImageMemoryFailed, kAllocateCaption);
        return nullptr;
    }
    const bool ok = in.read(stored, pixel_bytes);
    if (ok) unpack_rows(stored, row_bytes, bits, top_down, image);
    std::free(stored);
    if (!ok) return read_failed(image, kReadFailed);
    return image;
}

LUMO_API LumoInfo _LumoOpenDIB(HMODULE module, LPCSTR name) {
    if (!name) return nullptr;
    const size_t length = std::strlen(name);
    // Five extra bytes hold ".bmp" and its terminating zero.
    char* path = static_cast<char*>(std::malloc(length + 5));
    if (!path) return nullptr;
    std::memcpy(path, name, length + 1);
    // A dot four characters from the end counts as an extension, whatever follows it. "a.bmp"
    // stays as it is, "title" becomes "title.bmp", and a bare ".bmp" is too short and gets a
    // second one.
    if (!(length >= 5 && name[length - 4] == '.')) std::memcpy(path + length, ".bmp", 5);
    HANDLE file = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    std::free(path);
    // Once the file opens, its result is final, even null. The resource is tried only when the
    // file cannot be opened, and then under the name as given, without the added extension.
    if (file != INVALID_HANDLE_VALUE) {
        LumoInfo image = _LumoOpenDIBfromHandle(file);
        CloseHandle(file);
        return image;
    }

    // A bitmap resource: an 8-bit header with its 256 entries, then the pixels.
    HRSRC found = FindResourceA(module, name, RT_BITMAP);
    // The resource memory belongs to the module, so it is neither unlocked nor freed; the image
    // returned is a separate block.
    const void* data = found ? LockResource(LoadResource(module, found)) : nullptr;
    const int64_t available = found ? SizeofResource(module, found) : 0;
    if (!data || available < 40) {
        warn(kResourceMissing, "DIB open error");
        return nullptr;
    }
    BITMAPINFOHEADER h;
    std::memcpy(&h, data, sizeof h);
    const int64_t bytes = lumo::stride_of(h.biWidth) * h.biHeight + kLumoHeaderBytes;
    HGLOBAL block = nullptr;
    if (h.biWidth >= 0 && h.biHeight >= 0 && bytes < (int64_t(1) << 31))
        block = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, static_cast<SIZE_T>(bytes));
    if (!block) {
        warn(kResourceMemoryFailed, "DIB Open Error");
        return nullptr;
    }
    // Never read past the resource: a short one leaves the rest zero.
    std::memcpy(block, data, static_cast<size_t>(bytes < available ? bytes : available));
    return static_cast<LumoInfo>(block);
}

LUMO_API int32_t _LumoSaveDIBHandle(HANDLE file, LumoInfo info, LumoBits bits) {
    // The absolute height gives the byte count for top-down images too, whose header is written
    // with its negative height unchanged. The 1078 below is 14 bytes of file header, 40 of info
    // header and 256 x 4 of table.
    const int64_t pixel_bytes = lumo::stride_of(info->biWidth) * lumo::abs_height(info);
    BYTE file_header[14];
    encode_file_header(file_header, static_cast<uint32_t>(pixel_bytes + 1078), 1078);
    // The header block as it stands: header and 256 entries.
    const bool ok = write_all(file, file_header, 14) && write_all(file, info, kLumoHeaderBytes) &&
                    write_all(file, bits, pixel_bytes);
    return ok ? 1 : 0;
}

LUMO_API int32_t _LumoSaveDIBHandle4bit(HANDLE file, LumoInfo info, LumoBits bits) {
    // Map every entry onto the nearest of entries 0-15 (the lowest wins ties).
    const RGBQUAD* table = lumo::colours_of(info);
    BYTE map[256];
    for (int i = 0; i < 256; ++i) {
        map[i] = static_cast<BYTE>(i);
        // The first 16 entries keep their own index, even where two of them hold the same colour.
        if (i < 16) continue;
        // Above the largest possible distance, 3 x 255 = 765, so the first candidate is always
        // taken.
        int best = 1024;
        for (int j = 0; j < 16; ++j) {
            const int d = std::abs(table[i].rgbRed - table[j].rgbRed) +
                          std::abs(table[i].rgbGreen - table[j].rgbGreen) +
                          std::abs(table[i].rgbBlue - table[j].rgbBlue);
            if (d < best) {
                best = d;
                map[i] = static_cast<BYTE>(j);
            }
        }
    }
    const int32_t width = info->biWidth, height = lumo::abs_height(info);
    const int64_t row_bytes = qlrules::RowStride(4, width);
    const int64_t stride = lumo::stride_of(width);

    BYTE file_header[14], info_bytes[40];
    // 118 is 14 + 40 + 16 x 4, the two headers and the shortened table.
    encode_file_header(file_header, static_cast<uint32_t>(118 + height * row_bytes), 118);
    // Changed in a copy, so the caller's image keeps its 8-bit header.
    BITMAPINFOHEADER h = *info;
    h.biBitCount = 4;
    h.biClrUsed = 16;
    encode_info_header(info_bytes, h);
    if (!write_all(file, file_header, 14) || !write_all(file, info_bytes, 40) || !write_all(file, table, 64))
        return 0;

    // At least one byte is asked for, because malloc(0) may return null and an image of width 0
    // would then look like a memory failure.
    BYTE* row = static_cast<BYTE*>(std::malloc(static_cast<size_t>(row_bytes > 0 ? row_bytes : 1)));
    if (!row) return 0;
    bool ok = true;
    for (int32_t r = 0; r < height && ok; ++r) {
        // Pixels are OR-ed into the row, so the previous row must be cleared first; this also
        // leaves the padding zero.
        std::memset(row, 0, static_cast<size_t>(row_bytes));
        const BYTE* src = bits + r * stride;
        // Even columns take the high half of the byte: mapped indexes 3 and 12 become 0x3C.
        for (int32_t i = 0; i < width; ++i) row[i / 2] |= static_cast<BYTE>((i & 1) ? map[src[i]] : map[src[i]] << 4);
        ok = write_all(file, row, row_bytes);
    }
    std::free(row);
    return ok ? 1 : 0;
}

LUMO_API int32_t _LumoSaveDIB(LPCSTR path, LumoInfo info, LumoBits bits) {
    return qlrules::WriteReplacing(path, [&](HANDLE file) { return _LumoSaveDIBHandle(file, info, bits); });
}

LUMO_API int32_t _LumoSaveDIB4bit(LPCSTR path, LumoInfo info, LumoBits bits) {
    return qlrules::WriteReplacing(path, [&](HANDLE file) { return _LumoSaveDIBHandle4bit(file, info, bits); });
}

LUMO_API int32_t _LumoCopyDIB(HWND owner, LumoInfo info, LumoBits bits, int32_t x, int32_t y, int32_t width,
                              int32_t height) {
    const int64_t bytes = lumo::stride_of(width) * height + kLumoHeaderBytes;
    if (width < 0 || height < 0 || bytes >= (int64_t(1) << 31)) return 0;
    // The clipboard needs a movable block, unlike the fixed ones of _LumoCreateDIB. Zeroing also
    // sets BI_RGB and a biClrUsed of 0, which at 8 bits means the full 256 entries.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT, static_cast<SIZE_T>(bytes));
    if (!block) return 0;
    auto* dib = static_cast<BITMAPINFOHEADER*>(GlobalLock(block));
    if (!dib) {
        GlobalFree(block);
        return 0;
    }
    dib->biSize = 40;
    dib->biWidth = width;
    dib->biHeight = height;
    dib->biPlanes = 1;
    dib->biBitCount = 8;
    std::memcpy(lumo::colours_of(dib), lumo::colours_of(info), 256 * sizeof(RGBQUAD));
    _LumoCopyDIBBits(dib, pixels_of_block(dib), 0, 0, width, height, info, bits, x, y);
    GlobalUnlock(block);

    // The block is complete before the clipboard is opened, so a failure up to here leaves the old
    // clipboard contents alone.
    if (!OpenClipboard(owner)) {
        GlobalFree(block);
        return 0;
    }
    EmptyClipboard();
    // Once this succeeds the system owns the block and it must not be freed; only after a refusal
    // is it still ours to release.
    const bool taken = SetClipboardData(CF_DIB, block) != nullptr;
    CloseClipboard();
    if (!taken) {
        GlobalFree(block);
        return 0;
    }
    return 1;
}

namespace {
// Builds an image from a CF_DIB block of `size` bytes; null when it cannot.
LumoInfo image_from_clipboard_block(const BYTE* data, int64_t size) {
    if (size < 40) return nullptr;
    const BITMAPINFOHEADER h = decode_info_header(data);
    // Every header field comes from another program, so biSize is checked against the block before
    // it is used to find the table.
    if (h.biBitCount >= 9 || h.biSize < 40 || h.biSize > size || !sides_ok(h.biWidth, h.biHeight)) return nullptr;
    const bool rle = (h.biCompression == BI_RLE8 && h.biBitCount == 8) ||
                     (h.biCompression == BI_RLE4 && h.biBitCount == 4);
    if (h.biCompression != BI_RGB && !(rle && h.biHeight > 0)) return nullptr;

    const bool top_down = h.biHeight < 0;
    const int32_t width = h.biWidth, height = top_down ? -h.biHeight : h.biHeight;
    // The stored table holds biClrUsed entries, or 1 << biBitCount when 0.
    const int64_t stored = h.biClrUsed ? h.biClrUsed : (int64_t(1) << h.biBitCount);
    uint32_t entries = h.biClrUsed ? h.biClrUsed : (1u << h.biBitCount);
    const uint32_t limit = h.biBitCount >= 8 ? 256 : (1u << h.biBitCount);
    // Only the count to copy is capped; `stored` keeps the full count, because the pixels follow
    // every stored entry.
    if (entries > limit) entries = limit;
    const int64_t pixels_at = static_cast<int64_t>(h.biSize) + stored * 4;
    // Also covers the table copy below, since `entries` is never more than `stored`.
    if (pixels_at > size) return nullptr;

    // Other depths below 9 still give an image with its colour table, but with all pixels left at
    // index 0.
    const bool unpacked = h.biBitCount == 8 || h.biBitCount == 4 || h.biBitCount == 1;
    const int64_t row_bytes = stored_row_bytes(width, h.biBitCount);
    if (unpacked && !rle && row_bytes * height > size - pixels_at) return nullptr;

    LumoInfo image = _LumoCreateDIB(width, height);
    if (!image) return nullptr;
    RGBQUAD* table = lumo::colours_of(image);
    std::memset(table, 0, 256 * sizeof(RGBQUAD));
    std::memcpy(table, data + h.biSize, size_t(entries) * 4);
    if (rle) {
        MemorySource source{data + pixels_at, size - pixels_at};
        if (!decode_rle(source, h.biBitCount, pixels_of_block(image), width, height)) {
            _LumoDestroyDIB(image);
            return nullptr;
        }
    } else if (unpacked) {
        unpack_rows(data + pixels_at, row_bytes, h.biBitCount, top_down, image);
    }
    return image;
}
}  // namespace

LUMO_API LumoInfo _LumoPasteDIB(HWND owner) {
    if (!OpenClipboard(owner)) return nullptr;
    // The handle stays the clipboard's: it is locked and read but not freed, and the image is
    // built before CloseClipboard, after which the handle may no longer be used.
    HANDLE block = GetClipboardData(CF_DIB);
    LumoInfo image = nullptr;
    if (block) {
        if (const BYTE* data = static_cast<const BYTE*>(GlobalLock(block))) {
            image = image_from_clipboard_block(data, static_cast<int64_t>(GlobalSize(block)));
            GlobalUnlock(block);
        }
    }
    CloseClipboard();
    return image;
}

LUMO_API LumoInfo _LumoCreateVirtualVRAM(int32_t width, int32_t height) {
    LumoInfo info = _LumoCreateDIB(width, height);
    if (!info) return nullptr;
    // Palette indexes for drawing through the selected logical palette.
    BYTE* table = reinterpret_cast<BYTE*>(lumo::colours_of(info));
    // With DIB_PAL_COLORS the table is an array of 16-bit palette indexes instead of colours.
    // Entry i names palette slot i, so pixel values pass straight through; the 256 indexes take
    // 512 of the table's 1024 bytes.
    for (int i = 0; i < 256; ++i) qlrules::PutLE16(table + 2 * i, static_cast<uint32_t>(i));
    return info;
}

// Expects an image whose table holds palette indexes, as _LumoCreateVirtualVRAM writes it. The
// pixels are still found behind the full 1024-byte table, although the indexes fill only half of
// it. The result is that of StretchDIBits.
LUMO_API int32_t _LumoCopyVRAMtoDisplay(HDC dc, int32_t x, int32_t y, int32_t width, int32_t height, LumoInfo info,
                                        int32_t src_x, int32_t src_y) {
    // Drawn 1:1 through the palette selected in the device context.
    const BYTE* pixels = reinterpret_cast<const BYTE*>(info) + info->biSize + 256 * sizeof(RGBQUAD);
    return StretchDIBits(dc, x, y, width, height, src_x, src_y, width, height, pixels,
                         reinterpret_cast<const BITMAPINFO*>(info), DIB_PAL_COLORS, SRCCOPY);
}

namespace {
// On load the plain keyed copies are selected.
[[maybe_unused]] const bool g_started = [] {
    // Runs while the module's static objects are initialised, before callers can choose a routine.
    // The returned value only gives the constant something to hold.
    _LumoUseMMX(0);
    return true;
}();
}  // namespace
