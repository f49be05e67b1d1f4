// Surfaces and the clipboard.
#include "files/clipboard_surface.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#include "core/image/dib_image.h"
#include "lumo32.h"
#include "qlrules/dib_rows.h"
#include "qlrules/image_limits.h"
#include "qlrules/le_bytes.h"
#include "qlrules/rect_clip.h"

int SurfaceCopyToClipboard(const DibSurface* surface, HWND owner, const BoxRect* rectangle)
{
    if (!SurfaceReady(surface)) return 0;
    const int32_t w = SurfaceWidth(surface), h = SurfaceHeight(surface);
    int32_t x = 0, y = 0, width = w, height = h;
    if (rectangle) {
        x = rectangle->x;
        y = rectangle->y;
        width = rectangle->width;
        height = rectangle->height;
        // The engine copies what it is given: cut the rectangle to the surface.
        if (!qlrules::ClipRect(w, h, x, y, width, height)) return 0;
    }
    return _LumoCopyDIB(owner, surface->header, surface->bits, x, y, width, height);
}

int SurfacePasteFromClipboard(DibSurface* surface, HWND owner)
{
    LumoInfo pasted = _LumoPasteDIB(owner);
    if (!pasted) {
        MessageBoxA(nullptr, "can't open clipboard", "error", MB_TASKMODAL | MB_ICONINFORMATION);
        return 0;
    }
    const int32_t width = pasted->biWidth, height = pasted->biHeight;
    if (!SurfaceCreate8(surface, width, height)) {
        _LumoDestroyDIB(pasted);
        return 0;
    }
    const BYTE* block = reinterpret_cast<const BYTE*>(pasted);
    std::memcpy(SurfaceColours(surface), block + 40, kSurfaceTableBytes);
    std::memcpy(surface->bits, block + kSurfaceHeaderBytes, size_t(SurfaceStride(width)) * size_t(height));
    _LumoDestroyDIB(pasted);
    SurfaceSyncPalette(surface);
    return 1;
}

namespace {

constexpr uint32_t kRgb = 0, kBitfields = 3;

// One colour channel of a bit-field pixel, scaled to 0..255.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t top = 0;  // the largest value of the field

    explicit Channel(uint32_t m) : mask(m)
    {
        if (!m) return;
        shift = std::countr_zero(m);
        top = m >> shift;
        // Only the lowest run of bits counts when the mask has holes.
        if (top != 0xFFFFFFFFu) top = (uint64_t(1) << std::countr_one(top)) - 1;
    }
    uint8_t operator()(uint32_t pixel) const
    {
        if (!top) return 0;
        const uint64_t v = (pixel >> shift) & top;
        return static_cast<uint8_t>((v * 255 + top / 2) / top);
    }
};

struct DibLayout {
    int32_t width = 0, height = 0;  // height positive
    bool top_down = false;
    int bits = 0;
    uint32_t table_entries = 0;  // colour entries the block holds
    uint64_t table_at = 0, rows_at = 0, stride = 0;
    uint32_t masks[3] = {};      // red, green, blue
};

bool read_layout(const uint8_t* data, size_t size, DibLayout& out)
{
    if (!data || size < 40) return false;
    const uint32_t header_size = qlrules::GetLE32(data);
    if (header_size < 40 || header_size > size) return false;
    const int32_t width = qlrules::GetLE32Signed(data + 4);
    const int32_t raw_height = qlrules::GetLE32Signed(data + 8);
    const int bits = qlrules::GetLE16(data + 14);
    const uint32_t compression = qlrules::GetLE32(data + 16);
    const uint32_t used = qlrules::GetLE32(data + 32);
    const int64_t height = raw_height < 0 ? -int64_t(raw_height) : int64_t(raw_height);
    if (!qlrules::ImageSideOk(width) || !qlrules::ImageSideOk(height)) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    if (compression != kRgb && !(compression == kBitfields && (bits == 16 || bits == 32))) return false;
    uint64_t at = header_size;
    if (compression == kBitfields) {
        // A 40-byte header is followed by the three masks; larger ones hold them.
        if (header_size == 40) {
            if (size < 52) return false;
            at += 12;
        } else if (header_size < 52) {
            return false;
        }
        for (int k = 0; k < 3; ++k) out.masks[k] = qlrules::GetLE32(data + 40 + 4 * k);
    } else if (bits == 16) {
        out.masks[0] = 0x7C00, out.masks[1] = 0x03E0, out.masks[2] = 0x001F;
    } else if (bits == 32) {
        out.masks[0] = 0xFF0000, out.masks[1] = 0xFF00, out.masks[2] = 0xFF;
    }
    uint32_t entries = used;
    if (bits <= 8) {
        if (used > (1u << bits)) return false;
        if (!entries) entries = 1u << bits;
    } else if (used > 256) {
        return false;
    }
    out.table_at = at;
    at += uint64_t(entries) * 4;
    const uint64_t stride = uint64_t(qlrules::RowStride(bits, width));
    if (at > size || stride * uint64_t(height) > size - at) return false;
    out.width = width;
    out.height = static_cast<int32_t>(height);
    out.top_down = raw_height < 0;
    out.bits = bits;
    out.table_entries = entries;
    out.rows_at = at;
    out.stride = stride;
    return true;
}

// Row y counted from the top.
const uint8_t* row_of(const uint8_t* data, const DibLayout& l, int32_t y)
{
    const int64_t k = l.top_down ? y : l.height - 1 - y;
    return data + l.rows_at + uint64_t(k) * l.stride;
}

uint32_t index_at(const uint8_t* row, int bits, int32_t x)
{
    switch (bits) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
    default: return row[x];
    }
}

bool indexed_into(DibSurface* s, const uint8_t* data, const DibLayout& l)
{
    RGBQUAD* table = SurfaceColours(s);
    std::memset(table, 0, kSurfaceTableBytes);
    for (uint32_t i = 0; i < l.table_entries; ++i) {
        const uint8_t* c = data + l.table_at + 4 * uint64_t(i);
        table[i] = RGBQUAD{c[0], c[1], c[2], 0};
    }
    for (int32_t y = 0; y < l.height; ++y) {
        const uint8_t* src = row_of(data, l, y);
        BYTE* dst = SurfaceRow(s, y);
        for (int32_t x = 0; x < l.width; ++x) dst[x] = static_cast<BYTE>(index_at(src, l.bits, x));
    }
    return true;
}

// Full-colour rows: spread to 32-bit blue, green, red bytes, then reduced
// onto the given table by the quantizer with its dither choice.
bool reduced_into(DibSurface* s, const uint8_t* data, const DibLayout& l, const RGBQUAD* colours)
{
    const uint64_t bytes = uint64_t(l.width) * uint64_t(l.height) * 4;
    if (bytes >= (uint64_t(1) << 31)) return false;
    auto* rgb = static_cast<uint8_t*>(std::malloc(bytes));
    if (!rgb) return false;
    const Channel red(l.masks[0]), green(l.masks[1]), blue(l.masks[2]);
    for (int32_t y = 0; y < l.height; ++y) {
        const uint8_t* src = row_of(data, l, y);
        // The quantizer reads bottom-up rows.
        uint8_t* dst = rgb + uint64_t(l.height - 1 - y) * uint64_t(l.width) * 4;
        for (int32_t x = 0; x < l.width; ++x, dst += 4) {
            if (l.bits == 24) {
                dst[0] = src[3 * x], dst[1] = src[3 * x + 1], dst[2] = src[3 * x + 2];
            } else {
                const uint32_t p = l.bits == 16 ? qlrules::GetLE16(src + 2 * x) : qlrules::GetLE32(src + 4 * x);
                dst[0] = blue(p), dst[1] = green(p), dst[2] = red(p);
            }
            dst[3] = 0;
        }
    }
    BITMAPINFOHEADER header{};
    header.biSize = 40;
    header.biWidth = l.width;
    header.biHeight = l.height;
    header.biPlanes = 1;
    header.biBitCount = 32;
    DibImage reduced(8);
    bool done = false;
    if (reduced.Create(l.width, l.height)) {
        std::memcpy(reduced.colours, colours, kSurfaceTableBytes);
        if (reduced.QuantizeTo8Bit(&header, rgb, 0)) {
            std::memcpy(SurfaceColours(s), colours, kSurfaceTableBytes);
            const uint64_t stride = reduced.Stride();
            for (int32_t y = 0; y < l.height; ++y)
                std::memcpy(SurfaceRow(s, y), reduced.pixels + uint64_t(l.height - 1 - y) * stride, size_t(l.width));
            done = true;
        }
    }
    std::free(rgb);
    return done;
}

}  // namespace

DibSurface* SurfaceFromClipboardDib(const uint8_t* data, size_t size, const RGBQUAD* colours)
{
    DibLayout layout;
    if (!read_layout(data, size, layout)) return nullptr;
    if (layout.bits > 8 && !colours) return nullptr;
    DibSurface* s = SurfaceNewSized(layout.width, layout.height);
    if (!s) return nullptr;
    const bool done = layout.bits <= 8 ? indexed_into(s, data, layout) : reduced_into(s, data, layout, colours);
    if (!done) {
        SurfaceDelete(s, 1);
        return nullptr;
    }
    SurfaceSyncPalette(s);
    return s;
}
