// "ifmag.spi": the outside image plug-in that reads MAG ("MAKI02") pictures,
// with the three calls of the viewer plug-in interface the MAG loader uses.
// The picture comes back as two local-memory blocks: a BITMAPINFOHEADER with
// its colour table, and the pixel rows bottom-up, each padded to 4 bytes
// (4 bits a pixel for 16 colours, 8 bits for 256). Every offset and size read
// from the file is checked against the file before it is used.
#include <cstddef>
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


// What a MAG file's header says, checked against the file: the picture, its
// colours, and the three streams the rows are decoded from.
struct MagLayout {
    int width = 0;
    int height = 0;
    bool full = false;               // 256 colours (else 16)
    size_t flag_bytes = 0;           // a flag byte covers 8 pixels in 16 colours, 4 in 256
    size_t units = 0;                // two bytes each
    size_t row_bytes = 0;            // of the decoded units
    int skip = 0;                    // pixels of the first unit left of the picture
    std::vector<RGBQUAD> colours;    // 16 or 256 entries
    const uint8_t* a = nullptr;      // flag A: one bit per flag byte of every row
    const uint8_t* b = nullptr;      // flag B: the changed flag bytes
    const uint8_t* b_end = nullptr;
    const uint8_t* p = nullptr;      // the stored units
    const uint8_t* p_end = nullptr;
};

int mag_layout(const uint8_t* f, size_t size, MagLayout& out) {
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
    out.full = full;
    out.width = static_cast<int>(x1 - x0 + 1);
    out.height = static_cast<int>(y1 - y0 + 1);
    // Rows start on a flag byte.
    const uint32_t span = full ? 4 : 8;
    out.flag_bytes = x1 / span - x0 / span + 1;
    out.units = 2 * out.flag_bytes;
    out.row_bytes = 2 * out.units;
    out.skip = static_cast<int>(x0 % span);

    const size_t colour_count = full ? 256 : 16;
    if (rest < 32 + 3 * colour_count) return kBroken;
    const uint64_t flag_a = u32(head + 12), flag_b = u32(head + 16), flag_b_size = u32(head + 20);
    const uint64_t pixel_at = u32(head + 24), pixel_size = u32(head + 28);
    // Flag A must be whole, which also bounds the picture by the file's size.
    const uint64_t flag_a_bytes =
        (static_cast<uint64_t>(out.flag_bytes) * static_cast<uint64_t>(out.height) + 7) / 8;
    if (flag_a > rest || flag_a_bytes > rest - flag_a) return kBroken;
    if (flag_b > rest || flag_b_size > rest - flag_b) return kBroken;
    if (pixel_at > rest || pixel_size > rest - pixel_at) return kBroken;

    out.colours.assign(colour_count, RGBQUAD{});
    for (size_t i = 0; i < colour_count; ++i) {
        const uint8_t* c = head + 32 + 3 * i;   // green, red, blue
        out.colours[i] = RGBQUAD{c[2], c[0], c[1], 0};
    }
    out.a = head + flag_a;
    out.b = head + flag_b;
    out.b_end = out.b + flag_b_size;
    out.p = head + pixel_at;
    out.p_end = out.p + pixel_size;
    return kSuccess;
}

// Decodes the units of every row, row y (top first) into the row_bytes bytes
// at first + y * step: a negative step fills a bottom-up bitmap.
int mag_units(const MagLayout& m, uint8_t* first, ptrdiff_t step) {
    std::vector<uint8_t> flags(m.flag_bytes, 0);
    const uint8_t* a = m.a;
    const uint8_t* b = m.b;
    const uint8_t* p = m.p;
    size_t bit = 0;
    // Where each copy position's unit starts, relative to the unit being made.
    ptrdiff_t from[16];
    for (int k = 0; k < 16; ++k) from[k] = -static_cast<ptrdiff_t>(kAbove[k]) * step - 2 * kLeft[k];
    for (int y = 0; y < m.height; ++y) {
        for (size_t i = 0; i < m.flag_bytes; ++i, ++bit) {
            if ((a[bit >> 3] >> (7 - (bit & 7))) & 1) {
                if (b == m.b_end) return kBroken;
                flags[i] ^= *b++;
            }
        }
        uint8_t* row = first + static_cast<ptrdiff_t>(y) * step;
        for (size_t u = 0; u < m.units; ++u) {
            const int k = (u & 1) ? flags[u / 2] & 15 : flags[u / 2] >> 4;
            uint8_t* to = row + 2 * u;
            if (k == 0) {
                if (m.p_end - p < 2) return kBroken;
                to[0] = p[0];
                to[1] = p[1];
                p += 2;
            } else {
                if (u < static_cast<size_t>(kLeft[k]) || y < kAbove[k]) return kBroken;
                std::memcpy(to, to + from[k], 2);
            }
        }
    }
    return kSuccess;
}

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
    MagLayout m;
    if (int r = mag_layout(f, size, m); r != kSuccess) return r;
    out.colours = m.colours;
    std::vector<uint8_t> decoded(m.row_bytes * static_cast<size_t>(m.height));
    if (int r = mag_units(m, decoded.data(), static_cast<ptrdiff_t>(m.row_bytes)); r != kSuccess) return r;

    // Keep the pixels from x0 on, repacked at the picture's own width.
    const int width = m.width, height = m.height, skip = m.skip;
    const bool full = m.full;
    const size_t row_bytes = m.row_bytes;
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
    MagLayout m;
    if (int r = mag_layout(data.data(), data.size(), m); r != kSuccess) return r;

    const int bits = m.full ? 8 : 4;
    const size_t height = static_cast<size_t>(m.height);
    const size_t stride = ((static_cast<size_t>(m.width) * bits + 31) / 32) * 4;
    const size_t used = m.full ? static_cast<size_t>(m.width) : (static_cast<size_t>(m.width) + 1) / 2;
    const size_t table = m.colours.size() * sizeof(RGBQUAD);
    HLOCAL info = LocalAlloc(LMEM_MOVEABLE | LMEM_ZEROINIT, sizeof(BITMAPINFOHEADER) + table);
    HLOCAL pixels = LocalAlloc(LMEM_MOVEABLE, stride * height);   // every byte is written below
    if (!info || !pixels) {
        if (info) LocalFree(info);
        if (pixels) LocalFree(pixels);
        return kNoMemory;
    }
    auto* rows = static_cast<uint8_t*>(LocalLock(pixels));
    int result;
    if (m.skip == 0 && m.row_bytes == stride) {
        // The units of a row fill one bitmap row exactly: decoded in place, bottom-up.
        result = mag_units(m, rows + (height - 1) * stride, -static_cast<ptrdiff_t>(stride));
    } else {
        MagPicture picture;
        result = mag_decode(data.data(), data.size(), picture);
        if (result == kSuccess)
            for (size_t y = 0; y < height; ++y)
                std::memcpy(rows + (height - 1 - y) * stride, picture.rows.data() + y * used, used);
    }
    if (result == kSuccess) {
        // Nothing past the width: the pad bytes and the unused low nibble of an odd 16-colour row.
        for (size_t y = 0; y < height; ++y) {
            uint8_t* row = rows + y * stride;
            std::memset(row + used, 0, stride - used);
            if (!m.full && (m.width & 1)) row[used - 1] &= 0xF0;
        }
    }
    LocalUnlock(pixels);
    if (result != kSuccess) {
        LocalFree(info);
        LocalFree(pixels);
        return result;
    }

    auto* header = static_cast<BITMAPINFOHEADER*>(LocalLock(info));
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = m.width;
    header->biHeight = m.height;
    header->biPlanes = 1;
    header->biBitCount = static_cast<WORD>(bits);
    header->biCompression = BI_RGB;
    header->biSizeImage = static_cast<DWORD>(stride * height);
    header->biClrUsed = static_cast<DWORD>(m.colours.size());
    std::memcpy(reinterpret_cast<uint8_t*>(header) + sizeof(BITMAPINFOHEADER), m.colours.data(), table);
    LocalUnlock(info);
    *info_out = info;
    *pixels_out = pixels;
    return kSuccess;
}
