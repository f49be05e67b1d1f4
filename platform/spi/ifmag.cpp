// "ifmag.spi": the outside image plug-in that reads MAG ("MAKI02") pictures,
// with the three calls of the viewer plug-in interface the MAG loader uses.
// The picture comes back as two local-memory blocks: a BITMAPINFOHEADER with
// its colour table, and the pixel rows bottom-up, each padded to 4 bytes
// (4 bits a pixel for 16 colours, 8 bits for 256). Every offset and size read
// from the file is checked against the file before it is used.
#include <cstdint>
#include <cstring>
#include <vector>

#include "qlwin.h"

#define SPI_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Results of the viewer plug-in interface.
constexpr int kSuccess = 0;
constexpr int kUnknownFormat = 2;
constexpr int kBroken = 3;
constexpr int kNoMemory = 4;
constexpr int kReadError = 6;
constexpr int kInternal = 8;

constexpr int kLeft[16] = {0, 1, 2, 4, 0, 1, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0};
constexpr int kAbove[16] = {0, 0, 0, 0, 1, 1, 2, 2, 2, 4, 4, 4, 8, 8, 8, 16};

uint32_t u16(const uint8_t* p) { return static_cast<uint32_t>(p[0] | p[1] << 8); }
uint32_t u32(const uint8_t* p) { return u16(p) | u16(p + 2) << 16; }

}  // namespace

// A decoded picture: its size, depth, colour table and the rows top first,
// packed as a bitmap of that depth packs them (high nibble first).
struct MagPicture {
    int width = 0;
    int height = 0;
    int bits = 0;                    // 4 or 8
    std::vector<RGBQUAD> colours;    // 16 or 256 entries
    std::vector<uint8_t> rows;       // height rows of row_bytes
    size_t row_bytes = 0;
};

// Decodes a whole MAG file held in memory; returns one of the results above.
int mag_decode(const uint8_t* f, size_t size, MagPicture& out) {
    if (size < 8 || std::memcmp(f, "MAKI02  ", 8) != 0) return kUnknownFormat;
    size_t h = 8;
    while (h < size && f[h] != 0x1A) ++h;
    ++h;   // past the end mark
    if (h > size || size - h < 32) return kBroken;
    const uint8_t* head = f + h;
    const size_t rest = size - h;   // bytes from the header on
    const bool full = (head[3] & 0x80) != 0;
    const uint32_t x0 = u16(head + 4), y0 = u16(head + 6), x1 = u16(head + 8), y1 = u16(head + 10);
    if (x1 < x0 || y1 < y0) return kBroken;
    const int width = static_cast<int>(x1 - x0 + 1);
    const int height = static_cast<int>(y1 - y0 + 1);
    // A flag byte covers 8 pixels in 16 colours, 4 in 256; rows start on one.
    const uint32_t span = full ? 4 : 8;
    const size_t flag_bytes = x1 / span - x0 / span + 1;
    const size_t units = 2 * flag_bytes;
    const size_t row_bytes = 2 * units;
    const int skip = static_cast<int>(x0 % span);

    const size_t colour_count = full ? 256 : 16;
    if (rest < 32 + 3 * colour_count) return kBroken;
    const uint64_t flag_a = u32(head + 12), flag_b = u32(head + 16), flag_b_size = u32(head + 20);
    const uint64_t pixel_at = u32(head + 24), pixel_size = u32(head + 28);
    // Flag A holds one bit per flag byte of every row: it must be whole, which
    // also bounds the picture by the file's size.
    const uint64_t flag_a_bytes = (static_cast<uint64_t>(flag_bytes) * static_cast<uint64_t>(height) + 7) / 8;
    if (flag_a > rest || flag_a_bytes > rest - flag_a) return kBroken;
    if (flag_b > rest || flag_b_size > rest - flag_b) return kBroken;
    if (pixel_at > rest || pixel_size > rest - pixel_at) return kBroken;

    out.colours.assign(colour_count, RGBQUAD{});
    for (size_t i = 0; i < colour_count; ++i) {
        const uint8_t* c = head + 32 + 3 * i;   // green, red, blue
        out.colours[i] = RGBQUAD{c[2], c[0], c[1], 0};
    }

    std::vector<uint8_t> decoded(row_bytes * static_cast<size_t>(height));
    std::vector<uint8_t> flags(flag_bytes, 0);
    const uint8_t* a = head + flag_a;
    const uint8_t* b = head + flag_b;
    const uint8_t* b_end = b + flag_b_size;
    const uint8_t* p = head + pixel_at;
    const uint8_t* p_end = p + pixel_size;
    size_t bit = 0;
    for (int y = 0; y < height; ++y) {
        for (size_t i = 0; i < flag_bytes; ++i, ++bit) {
            if ((a[bit >> 3] >> (7 - (bit & 7))) & 1) {
                if (b == b_end) return kBroken;
                flags[i] ^= *b++;
            }
        }
        uint8_t* row = decoded.data() + static_cast<size_t>(y) * row_bytes;
        for (size_t u = 0; u < units; ++u) {
            const int k = (u & 1) ? flags[u / 2] & 15 : flags[u / 2] >> 4;
            if (k == 0) {
                if (p_end - p < 2) return kBroken;
                row[2 * u] = p[0];
                row[2 * u + 1] = p[1];
                p += 2;
            } else {
                if (u < static_cast<size_t>(kLeft[k]) || y < kAbove[k]) return kBroken;
                const uint8_t* from = decoded.data() + static_cast<size_t>(y - kAbove[k]) * row_bytes + 2 * (u - kLeft[k]);
                row[2 * u] = from[0];
                row[2 * u + 1] = from[1];
            }
        }
    }

    // Keep the pixels from x0 on, repacked at the picture's own width.
    out.width = width;
    out.height = height;
    out.bits = full ? 8 : 4;
    out.row_bytes = full ? static_cast<size_t>(width) : (static_cast<size_t>(width) + 1) / 2;
    if (skip == 0) {
        out.rows.resize(out.row_bytes * static_cast<size_t>(height));
        for (int y = 0; y < height; ++y)
            std::memcpy(out.rows.data() + static_cast<size_t>(y) * out.row_bytes,
                        decoded.data() + static_cast<size_t>(y) * row_bytes, out.row_bytes);
        if (!full && (width & 1))   // the unused low nibble of each row's last byte
            for (int y = 0; y < height; ++y) out.rows[static_cast<size_t>(y + 1) * out.row_bytes - 1] &= 0xF0;
        return kSuccess;
    }
    out.rows.assign(out.row_bytes * static_cast<size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = decoded.data() + static_cast<size_t>(y) * row_bytes;
        uint8_t* o = out.rows.data() + static_cast<size_t>(y) * out.row_bytes;
        for (int x = 0; x < width; ++x) {
            const size_t sx = static_cast<size_t>(x + skip);
            if (full) {
                o[x] = in[sx];
            } else {
                const uint8_t v = (sx & 1) ? in[sx / 2] & 15 : in[sx / 2] >> 4;
                o[x / 2] |= static_cast<uint8_t>((x & 1) ? v : v << 4);
            }
        }
    }
    return kSuccess;
}

namespace {

// Reads the whole file named by path, from `offset` on.
int read_named(const char* path, long offset, std::vector<uint8_t>& data) {
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return kReadError;
    DWORD high = 0;
    const DWORD low = GetFileSize(file, &high);
    const uint64_t size = static_cast<uint64_t>(high) << 32 | low;
    if ((low == INVALID_FILE_SIZE && high == 0) || offset < 0 || static_cast<uint64_t>(offset) > size ||
        size >= UINT64_C(0x80000000)) {
        CloseHandle(file);
        return kReadError;
    }
    data.resize(static_cast<size_t>(size));
    DWORD got = 0;
    const bool ok = size == 0 || (ReadFile(file, data.data(), static_cast<DWORD>(size), &got, nullptr) && got == size);
    CloseHandle(file);
    if (!ok) return kReadError;
    data.erase(data.begin(), data.begin() + offset);
    return kSuccess;
}

// The file (flag 0: buf names it, len is the offset) or the memory image.
int source_of(const char* buf, long len, unsigned flag, std::vector<uint8_t>& data) {
    if (!buf) return kInternal;
    if ((flag & 7) == 0) return read_named(buf, len, data);
    if (len < 0) return kInternal;
    data.assign(reinterpret_cast<const uint8_t*>(buf), reinterpret_cast<const uint8_t*>(buf) + len);
    return kSuccess;
}

}  // namespace

#pragma pack(push, 1)
struct SpiPictureInfo {
    long left, top;
    long width, height;
    WORD x_density, y_density;
    short colour_depth;
    HLOCAL text;
};
#pragma pack(pop)

// Non-zero when the file, open for reading at its start, is a MAG picture.
SPI_EXPORT int IsSupported(const char* path, DWORD_PTR handle) {
    (void)path;
    uint8_t head[8] = {};
    DWORD got = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(handle), head, sizeof head, &got, nullptr) || got != sizeof head) return 0;
    return std::memcmp(head, "MAKI02  ", 8) == 0;
}

SPI_EXPORT int GetPictureInfo(const char* buf, long len, unsigned flag, SpiPictureInfo* info) {
    if (!info) return kInternal;
    std::vector<uint8_t> data;
    if (int r = source_of(buf, len, flag, data); r != kSuccess) return r;
    MagPicture picture;
    if (int r = mag_decode(data.data(), data.size(), picture); r != kSuccess) return r;
    *info = SpiPictureInfo{0, 0, picture.width, picture.height, 0, 0, static_cast<short>(picture.bits), nullptr};
    return kSuccess;
}

// Decodes the picture into a header block and a pixel block; no progress
// callback is called.
SPI_EXPORT int GetPicture(const char* buf, long len, unsigned flag, HLOCAL* info_out, HLOCAL* pixels_out, void* progress,
                          long data_word) {
    (void)progress;
    (void)data_word;
    if (!info_out || !pixels_out) return kInternal;
    std::vector<uint8_t> data;
    if (int r = source_of(buf, len, flag, data); r != kSuccess) return r;
    MagPicture picture;
    if (int r = mag_decode(data.data(), data.size(), picture); r != kSuccess) return r;

    const size_t stride = ((static_cast<size_t>(picture.width) * picture.bits + 31) / 32) * 4;
    const size_t table = picture.colours.size() * sizeof(RGBQUAD);
    HLOCAL info = LocalAlloc(LMEM_MOVEABLE | LMEM_ZEROINIT, sizeof(BITMAPINFOHEADER) + table);
    HLOCAL pixels = LocalAlloc(LMEM_MOVEABLE | LMEM_ZEROINIT, stride * static_cast<size_t>(picture.height));
    if (!info || !pixels) {
        if (info) LocalFree(info);
        if (pixels) LocalFree(pixels);
        return kNoMemory;
    }
    auto* header = static_cast<BITMAPINFOHEADER*>(LocalLock(info));
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = picture.width;
    header->biHeight = picture.height;
    header->biPlanes = 1;
    header->biBitCount = static_cast<WORD>(picture.bits);
    header->biCompression = BI_RGB;
    header->biSizeImage = static_cast<DWORD>(stride * static_cast<size_t>(picture.height));
    header->biClrUsed = static_cast<DWORD>(picture.colours.size());
    std::memcpy(reinterpret_cast<uint8_t*>(header) + sizeof(BITMAPINFOHEADER), picture.colours.data(), table);
    LocalUnlock(info);

    auto* rows = static_cast<uint8_t*>(LocalLock(pixels));
    for (int y = 0; y < picture.height; ++y)
        std::memcpy(rows + static_cast<size_t>(picture.height - 1 - y) * stride,
                    picture.rows.data() + static_cast<size_t>(y) * picture.row_bytes, picture.row_bytes);
    LocalUnlock(pixels);
    *info_out = info;
    *pixels_out = pixels;
    return kSuccess;
}
