// Bitmaps and DIB sections, their colour tables, and the blits between DCs
// and from packed DIBs: colours are converted through the colour tables,
// rectangles clipped against source and destination, enlargements
// nearest-neighbour.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "gdi_internal.h"
#include "qlrules/dib_rows.h"
#include "qlrules/image_limits.h"

namespace ql::gdi {

namespace {

// Creates bitmaps and moves pixels between bitmaps, device contexts and packed DIBs. A transfer
// describes both sides as Targets, with a base, a signed pitch, a depth, a colour table and a
// clip, and stretch does the copying: it maps coordinates, converts colours and applies the raster
// operation. mem_dib builds the Target of a packed DIB after checking its header, and gives
// bottom-up rows a negative pitch so that row 0 is the top one. The blits hold the lock of a DC
// while they use it, and StretchBlt copies the source rows aside when source and destination share
// pixels.
bool valid_bpp(int bpp) { return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32; }

uint64_t stride_of(int width, int bpp) { return static_cast<uint64_t>(qlrules::RowStride(bpp, width)); }

// A packed DIB given by header and pixels, read as a target.
struct MemDib {
    // t.table points into `table` below, so a copied MemDib would still refer to the original's
    // colours; fill one in place.
    Target t;
    std::vector<RGBQUAD> table;
    int height = 0;     // rows
    bool top_down = false;
};

// Table of a BITMAPINFO: RGB quads, or with DIB_PAL_COLORS 16-bit indexes
// into the DC's palette.
bool read_table(const BITMAPINFO* info, UINT usage, const DCState* s, std::vector<RGBQUAD>& table) {
    const BITMAPINFOHEADER& h = info->bmiHeader;
    int bpp = h.biBitCount;
    table.clear();
    if (bpp > 8) return true;
    // A count of 0 means a full table, and one larger than the depth can index is cut: at 4 bpp, 0
    // and 20 both give 16, while 10 stays 10.
    uint32_t n = h.biClrUsed ? h.biClrUsed : (1u << bpp);
    if (n > (1u << bpp)) n = 1u << bpp;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(info) + h.biSize;
    table.resize(n);
    if (usage == DIB_PAL_COLORS) {
        const Palette* pal = s && s->palette ? s->palette : default_palette();
        for (uint32_t i = 0; i < n; ++i) {
            WORD idx;
            std::memcpy(&idx, p + i * 2, 2);
            PALETTEENTRY e{0, 0, 0, 0};
            // An index past the end of the palette gives black rather than a read outside it.
            if (pal && idx < pal->entries.size()) e = pal->entries[idx];
            table[i] = RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0};
        }
    } else {
        std::memcpy(table.data(), p, n * sizeof(RGBQUAD));
    }
    return true;
}

bool check_header(const BITMAPINFOHEADER& h) {
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0) return false;
    // Widened before abs, because the most negative 32-bit height has no positive counterpart.
    if (!qlrules::ImageSideOk(h.biWidth) || !qlrules::ImageSideOk(std::abs(int64_t(h.biHeight)))) return false;
    if (!valid_bpp(h.biBitCount)) return false;
    if (h.biCompression == BI_BITFIELDS) {
        if (h.biBitCount != 16 && h.biBitCount != 32) return false;
    } else if (h.biCompression != BI_RGB) {
        return false;
    }
    uint64_t size = stride_of(h.biWidth, h.biBitCount) * (uint64_t)std::abs(h.biHeight);
    // Keeps the image below 2 GiB, so that sizes and row offsets fit the 32-bit fields and the
    // casts made later.
    return size < (1ull << 31);
}

// Where the three colour masks of a BI_BITFIELDS header are: behind a
// 40-byte header, inside the longer ones.
const uint8_t* masks_of(const BITMAPINFO* info) {
    const BITMAPINFOHEADER& h = info->bmiHeader;
    return reinterpret_cast<const uint8_t*>(info) + (h.biSize >= 52 ? 40 : h.biSize);
}

// Bit fields other than the plain layouts are refused.
bool plain_masks(const BITMAPINFO* info) {
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biCompression != BI_BITFIELDS) return true;
    DWORD m[3];
    std::memcpy(m, masks_of(info), sizeof m);
    if (h.biBitCount == 32) return m[0] == 0xFF0000 && m[1] == 0xFF00 && m[2] == 0xFF;
    return (m[0] == 0x7C00 && m[1] == 0x3E0 && m[2] == 0x1F) || (m[0] == 0xF800 && m[1] == 0x7E0 && m[2] == 0x1F);
}

bool is_565(const BITMAPINFO* info) {
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biCompression != BI_BITFIELDS || h.biBitCount != 16) return false;
    DWORD m[3];
    std::memcpy(m, masks_of(info), sizeof m);
    // The red mask alone can tell 5-6-5 from 5-5-5 because mem_dib calls plain_masks first, which
    // lets no other 16-bit layout through.
    return m[0] == 0xF800;
}

bool mem_dib(const BITMAPINFO* info, const void* bits, UINT usage, const DCState* s, MemDib& m, int rows = -1) {
    if (!info || !bits) return false;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (!check_header(h) || !plain_masks(info)) return false;
    read_table(info, usage, s, m.table);
    m.top_down = h.biHeight < 0;
    // With `rows` given, `bits` holds just that many scans instead of the whole image, as in
    // SetDIBits and SetDIBitsToDevice.
    m.height = rows >= 0 ? rows : std::abs(h.biHeight);
    uint64_t stride = stride_of(h.biWidth, h.biBitCount);
    m.t.width = h.biWidth;
    m.t.height = m.height;
    m.t.bpp = h.biBitCount;
    m.t.rgb565 = is_565(info);
    m.t.table = m.table.empty() ? nullptr : m.table.data();
    m.t.table_size = (int)m.table.size();
    // The pixels stay the caller's memory and must outlive the target. The const is dropped
    // because a Target serves both sides; stretch gets the DIB as its const source.
    auto* base = static_cast<uint8_t*>(const_cast<void*>(bits));
    // Leaves without a base, since the last row's offset below would be computed from row -1.
    if (m.height == 0) return true;
    if (m.top_down) {
        m.t.base = base;
        m.t.pitch = (ptrdiff_t)stride;
    } else {
        // Three rows of 8 bytes give base + 16 and pitch -8: row 0, the top one, is the last in
        // memory and row 2 the first.
        m.t.base = base + (size_t)stride * (size_t)(m.height - 1);
        m.t.pitch = -(ptrdiff_t)stride;
    }
    m.t.clip = RegionData::rect(0, 0, m.t.width, m.t.height);
    return true;
}

bool same_tables(const Target& a, const Target& b) {
    if (a.bpp != b.bpp || a.table_size != b.table_size) return false;
    for (int i = 0; i < a.table_size; ++i)
        if (a.table[i].rgbRed != b.table[i].rgbRed || a.table[i].rgbGreen != b.table[i].rgbGreen ||
            a.table[i].rgbBlue != b.table[i].rgbBlue)
            return false;
    return true;
}

bool rop_uses_source(DWORD rop) {
    uint8_t t = (uint8_t)(rop >> 16);
    // The operation byte is a truth table indexed by pattern (4), source (2) and destination (1).
    // The source matters if entries two apart differ: 0xCC compares 0x33 with 0x00 and needs it,
    // 0xF0 compares 0x30 with 0x30 and does not.
    return ((t >> 2) & 0x33) != (t & 0x33);
}
bool rop_uses_pattern(DWORD rop) {
    uint8_t t = (uint8_t)(rop >> 16);
    // The same test for entries four apart: 0xF0 compares 0x0F with 0x00 and needs the pattern,
    // 0xCC compares 0x0C with 0x0C and does not.
    return ((t >> 4) & 0x0F) != (t & 0x0F);
}

// Copies (part of) `src` onto the destination rectangle of `dst`, in target
// pixels: destination (dx, dy, dw, dh), source (sx, sy, sw, sh) with rows
// counted from the top. Negative sizes mirror.
void stretch(Target& dst, const DCState& ds, int dx, int dy, int dw, int dh, const Target& src, int sx, int sy, int sw,
             int sh, DWORD rop, int mode) {
    if (dw == 0 || dh == 0 || sw == 0 || sh == 0) return;
    bool flip_x = false, flip_y = false;
    // A negative size becomes a positive one from the other edge: dx 10 with dw -4 turns into dx 6
    // with dw 4. The flips toggle, so a negative destination and a negative source cancel out.
    if (dw < 0) { dx += dw; dw = -dw; flip_x = !flip_x; }
    if (dh < 0) { dy += dh; dh = -dh; flip_y = !flip_y; }
    if (sw < 0) { sx += sw; sw = -sw; flip_x = !flip_x; }
    if (sh < 0) { sy += sh; sh = -sh; flip_y = !flip_y; }
    uint8_t r3 = (uint8_t)(rop >> 16);
    bool uses_pattern = rop_uses_pattern(rop);
    Brush scratch;
    Paint pat;
    if (uses_pattern) {
        const Brush* b = ds.brush;
        if (b && b->dc_colour) {
            scratch.style = BS_SOLID;
            scratch.colour = ds.dc_brush_colour;
            b = &scratch;
        }
        pat = brush_paint(dst, ds, b);
    }
    // Source value -> destination value.
    std::vector<uint32_t> lut;
    bool identity = false;
    if (src.bpp <= 8) {
        // Equal tables let the index be copied as it is; going through the colours could land on
        // another index of the same colour.
        if (dst.bpp == src.bpp && dst.bpp <= 8 && same_tables(dst, src)) {
            identity = true;
        } else {
            // With at most 256 source values, each is converted once in advance and a pixel needs
            // just a lookup.
            lut.resize(1u << src.bpp);
            for (size_t i = 0; i < lut.size(); ++i) lut[i] = dst.from_rgb(src.to_rgb((uint32_t)i));
        }
    }
    // Remembers the last conversion, which helps with runs of one colour. The start value has its
    // top byte set, so it equals no 0x00RRGGBB colour.
    uint32_t cache_rgb = 0xFFFFFFFFu, cache_val = 0;
    auto convert = [&](uint32_t v) -> uint32_t {
        if (identity) return v;
        if (!lut.empty()) return lut[v];
        uint32_t rgb = src.to_rgb(v);
        if (dst.bpp > 16) return rgb;
        if (rgb != cache_rgb) {
            cache_rgb = rgb;
            cache_val = dst.from_rgb(rgb);
        }
        return cache_val;
    };
    // Averaging needs shrinking in at least one direction, and since the average is stored as RGB
    // without conversion, a target of 24 or 32 bpp. Otherwise HALFTONE samples single pixels.
    bool halftone = mode == HALFTONE && dst.bpp >= 24 && (dw < sw || dh < sh);
    // Source column of every visible destination column (or -1 outside the
    // source); only columns the clip lets through are worked out.
    RECT cb = dst.clip.box();
    int64_t xa = std::max<int64_t>(dx, cb.left), xb = std::min<int64_t>((int64_t)dx + dw, cb.right);
    if (dst.clip.empty() || xa >= xb) return;
    std::vector<int> col((size_t)(xb - xa)), col_end((size_t)(xb - xa));
    for (int64_t x = xa; x < xb; ++x) {
        int64_t i = x - dx;
        int64_t k = flip_x ? dw - 1 - i : i;
        size_t slot = (size_t)(x - xa);
        // Samples at pixel centres: with sw 2 and dw 4 the four columns read source columns 0, 0,
        // 1, 1; with sw 4 and dw 2 they read 1 and 3.
        int64_t c = sx + ((2 * k + 1) * sw) / (2 * (int64_t)dw);
        col[slot] = (c >= 0 && c < src.width) ? (int)c : -1;
        if (halftone) {
            // The source columns [a, e) averaged into this one: sw 5 over dw 2 gives [0, 2) and
            // [2, 5), without gap or overlap. Where the width is enlarged the range can be empty
            // and is widened to one column.
            int64_t a = sx + k * sw / dw, e = sx + (k + 1) * sw / dw;
            if (e <= a) e = a + 1;
            a = std::max<int64_t>(a, 0);
            e = std::min<int64_t>(e, src.width);
            col[slot] = a < e ? (int)a : -1;
            col_end[slot] = (int)e;
        }
    }
    const int col0 = (int)xa;
    const uint32_t mask = dst.value_mask();
    dst.mark((int)xa, std::max(dy, cb.top), (int)xb, (int)std::min<int64_t>((int64_t)dy + dh, cb.bottom));
    for (const Band& b : dst.clip.bands) {
        int y0 = std::max(b.top, dy), y1 = std::min(b.bottom, dy + dh);
        for (int y = y0; y < y1; ++y) {
            int j = y - dy;
            int k = flip_y ? dh - 1 - j : j;
            // Rows follow the same rule as columns, but are worked out one at a time. A row
            // outside the source leaves the destination as it was.
            int64_t r = sy + ((2 * (int64_t)k + 1) * sh) / (2 * (int64_t)dh);
            int64_t r_end = r + 1;
            if (halftone) {
                r = sy + (int64_t)k * sh / dh;
                r_end = sy + ((int64_t)k + 1) * sh / dh;
                if (r_end <= r) r_end = r + 1;
                r = std::max<int64_t>(r, 0);
                r_end = std::min<int64_t>(r_end, src.height);
                if (r >= r_end) continue;
            } else if (r < 0 || r >= src.height) {
                continue;
            }
            for (const Span& s : b.spans) {
                int x0 = std::max(s.x0, dx), x1 = std::min(s.x1, dx + dw);
                if (x0 >= x1) continue;
                // Straight copies of one depth.
                if (r3 == 0xCC && !halftone && src.bpp == 8 && dst.bpp == 32) {
                    const uint8_t* sp = src.base + src.pitch * r;
                    uint32_t* dp = reinterpret_cast<uint32_t*>(dst.base + dst.pitch * y);
                    for (int x = x0; x < x1; ++x) {
                        int c = col[(size_t)(x - col0)];
                        if (c >= 0) dp[x] = lut[sp[c]];
                    }
                    continue;
                }
                if (r3 == 0xCC && !halftone && identity && src.bpp == 8) {
                    const uint8_t* sp = src.base + src.pitch * r;
                    uint8_t* dp = dst.base + dst.pitch * y;
                    int c0 = col[(size_t)(x0 - col0)];
                    // If the first and last columns lie inside the source and as far apart as in
                    // the destination, those between do too, and one memcpy serves. It needs
                    // separate memory, which the snapshot in StretchBlt provides.
                    if (!flip_x && dw == sw && c0 >= 0 && col[(size_t)(x1 - 1 - col0)] == c0 + (x1 - 1 - x0)) {
                        std::memcpy(dp + x0, sp + c0, (size_t)(x1 - x0));
                        continue;
                    }
                    for (int x = x0; x < x1; ++x) {
                        int c = col[(size_t)(x - col0)];
                        if (c >= 0) dp[x] = sp[c];
                    }
                    continue;
                }
                for (int x = x0; x < x1; ++x) {
                    int c = col[(size_t)(x - col0)];
                    if (c < 0) continue;
                    uint32_t sv;
                    if (halftone) {
                        uint64_t sr = 0, sg = 0, sb = 0, n = 0;
                        // Sums the channels separately over the block and divides by the pixel
                        // count, rounding down: reds 255 and 0 give 127.
                        for (int64_t yy = r; yy < r_end; ++yy)
                            for (int xx = c; xx < col_end[(size_t)(x - col0)]; ++xx) {
                                uint32_t rgb = src.to_rgb(src.get(xx, (int)yy));
                                sr += rgb >> 16;
                                sg += (rgb >> 8) & 0xFF;
                                sb += rgb & 0xFF;
                                ++n;
                            }
                        if (n == 0) continue;
                        sv = (uint32_t)((sr / n) << 16 | (sg / n) << 8 | (sb / n));
                    } else {
                        sv = convert(src.get(c, (int)r));
                    }
                    uint32_t out;
                    if (r3 == 0xCC) {
                        out = sv;
                    } else {
                        uint32_t pv = 0;
                        if (uses_pattern && !pat.at(x, y, pv)) pv = 0;
                        // Works on target values, so at 8 bpp and less it is indexes that are
                        // combined, not colours.
                        out = rop3_apply(r3, pv, sv, dst.get(x, y));
                    }
                    // An inverting operation can set bits above the pixel's depth, which the mask
                    // removes.
                    dst.set(x, y, out & mask);
                }
            }
        }
    }
}

// Keeps the rows a blit reads when it also writes them.
struct Snapshot {
    // t.base points into `rows`, so the snapshot must live until the blit is done.
    std::vector<uint8_t> rows;
    Target t;
};

void snapshot_if_shared(const Target& dst, Target& src, Snapshot& snap) {
    // Rows are written from the top, so moving a picture down one row within a bitmap would
    // otherwise read row 1 after row 0 was copied over it, and repeat the first row all the way
    // down.
    if (src.base != dst.base) return;
    size_t row_bytes = (size_t)std::abs(src.pitch);
    snap.rows.resize(row_bytes * (size_t)src.height);
    for (int y = 0; y < src.height; ++y) std::memcpy(&snap.rows[row_bytes * y], src.base + src.pitch * y, row_bytes);
    snap.t = src;
    snap.t.base = snap.rows.data();
    snap.t.pitch = (ptrdiff_t)row_bytes;
    src = snap.t;
}

// `zeroed` false leaves the pixels undefined, for callers that write every byte.
Bitmap* new_bitmap(int width, int height, int bpp, bool top_down, bool dib, bool zeroed = true) {
    if (width <= 0 || height <= 0 || !valid_bpp(bpp)) return nullptr;
    uint64_t stride = stride_of(width, bpp);
    uint64_t size = stride * (uint64_t)height;
    if (size >= (1ull << 31)) return nullptr;
    auto* b = new (std::nothrow) Bitmap;
    if (!b) return nullptr;
    b->bits = static_cast<uint8_t*>(zeroed ? std::calloc((size_t)size, 1) : std::malloc((size_t)size));
    if (!b->bits) {
        delete b;
        return nullptr;
    }
    b->width = width;
    b->height = height;
    b->bpp = bpp;
    b->stride = (uint32_t)stride;
    b->top_down = top_down;
    b->dib_section = dib;
    b->header.biSize = sizeof(BITMAPINFOHEADER);
    b->header.biWidth = width;
    b->header.biHeight = top_down ? -height : height;
    b->header.biPlanes = 1;
    b->header.biBitCount = (WORD)bpp;
    b->header.biCompression = BI_RGB;
    b->header.biSizeImage = (DWORD)size;
    return b;
}

// Declares the DC and holds its lock to the end of the enclosing scope, or leaves the function
// with `fail`. It expands to several statements, so it cannot be the body of an unbraced if. The
// recursive mutex lets the same thread lock the DC again.
#define LOCKED_DC(name, h, fail)                        \
    DC* name = dc_from(h);                              \
    if (!name) return fail;                             \
    std::lock_guard<std::recursive_mutex> name##_guard(name->lock)

// Destination rectangle in target pixels.
void dest_pixels(const Target& t, int& x, int& y) {
    // StretchBlt uses it for the source as well. It only shifts; widths and heights are not
    // scaled.
    x += t.log_to_dev_x + t.dev_to_pix_x;
    y += t.log_to_dev_y + t.dev_to_pix_y;
}

}  // namespace

}  // namespace ql::gdi

using namespace ql::gdi;

extern "C" {

namespace {

HBITMAP make_section(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, bool zeroed) {
    // Cleared first, so that the caller finds null after a failure.
    if (bits) *bits = nullptr;
    if (!info || !check_header(info->bmiHeader) || !plain_masks(info)) return nullptr;
    if (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS) return nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    DC* d = dc ? dc_from(dc) : nullptr;
    Bitmap* b = new_bitmap(h.biWidth, std::abs(h.biHeight), h.biBitCount, h.biHeight < 0, true, zeroed);
    if (!b) return nullptr;
    if (d) {
        // The lock covers the table alone: DIB_PAL_COLORS looks up the DC's palette, which must
        // not change meanwhile.
        std::lock_guard<std::recursive_mutex> g(d->lock);
        read_table(info, usage, &d->s, b->table);
    } else {
        read_table(info, usage, nullptr, b->table);
    }
    b->header.biClrUsed = (DWORD)b->table.size();
    if (h.biCompression == BI_BITFIELDS) {
        b->header.biCompression = BI_BITFIELDS;
        std::memcpy(b->masks, masks_of(info), sizeof b->masks);
    }
    void* p = b->bits;
    HBITMAP handle = (HBITMAP)register_object(b);
    if (handle && bits) *bits = p;
    return handle;
}

}  // namespace

// The file mapping handle and offset are ignored; the pixels are allocated with the bitmap and
// start as zero.
QLAPI HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE, DWORD) {
    return make_section(dc, info, usage, bits, true);
}

QLAPI HBITMAP QlCreateDIBSectionUnfilled(HDC dc, const BITMAPINFO* info, UINT usage, void** bits) {
    return make_section(dc, info, usage, bits, false);
}

QLAPI HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bits_per_pixel, const void* bits) {
    if (width == 0 || height == 0) {
        width = height = 1;
        bits_per_pixel = 1;
    }
    if (planes != 1 || width < 0 || height < 0) return nullptr;
    // Depths other than 1 become 32, so initial bits are taken only if given as 1 or 32 bpp;
    // others leave the bitmap zeroed.
    int bpp = bits_per_pixel == 1 ? 1 : 32;
    Bitmap* b = new_bitmap(width, height, bpp, true, false);
    if (!b) return nullptr;
    if (bpp == 1) b->table = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
    if (bits && bits_per_pixel == (UINT)bpp) {
        // Rows of device bitmaps are word-aligned.
        size_t src_stride = (size_t)(((uint64_t)width * bpp + 15) / 16) * 2;
        for (int y = 0; y < height; ++y)
            std::memcpy(b->row(y), static_cast<const uint8_t*>(bits) + src_stride * y, std::min<size_t>(src_stride, b->stride));
    }
    return (HBITMAP)register_object(b);
}

QLAPI HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
    LOCKED_DC(d, dc, nullptr);
    if (width == 0 || height == 0) return CreateBitmap(1, 1, 1, 1, nullptr);
    if (width < 0 || height < 0) return nullptr;
    int bpp = 32;
    std::vector<RGBQUAD> table;
    // A DC that is not a surface DC passes on the depth and colours of its selected bitmap;
    // otherwise the result has 32 bpp.
    if (!d->surface_dc && d->s.bitmap) {
        bpp = d->s.bitmap->bpp;
        table = d->s.bitmap->table;
    }
    Bitmap* b = new_bitmap(width, height, bpp, true, false);
    if (!b) return nullptr;
    b->table = std::move(table);
    return (HBITMAP)register_object(b);
}

QLAPI int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
                    UINT usage) {
    auto* b = static_cast<Bitmap*>(lookup(bitmap, Kind::Bitmap));
    if (!b || !info || !bits) return 0;
    DC* d = dc ? dc_from(dc) : nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (!check_header(h)) return 0;
    int total = std::abs(h.biHeight);
    if (start >= (UINT)total) return 0;
    lines = std::min<UINT>(lines, (UINT)total - start);
    MemDib m;
    if (!mem_dib(info, bits, usage, d ? &d->s : nullptr, m, (int)lines)) return 0;
    Target dst = bitmap_target(b);
    DCState s;
    // Scan `start` is the bottom row of a bottom-up DIB.
    int dst_top = m.top_down ? (int)start : b->height - (int)start - (int)lines;
    // In a bitmap 100 rows high, start 0 with 10 lines fills rows 90 to 99 from a bottom-up DIB
    // and rows 0 to 9 from a top-down one.
    stretch(dst, s, 0, dst_top, m.t.width, (int)lines, m.t, 0, 0, m.t.width, (int)lines, SRCCOPY,
            COLORONCOLOR);
    return (int)lines;
}

QLAPI HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                             const BITMAPINFO* info, UINT usage) {
    if (!header || header->biWidth <= 0 || header->biHeight == 0) return nullptr;
    HBITMAP h = nullptr;
    // The result has 1 or 32 bpp, whatever other depth the header names; SetDIBits converts the
    // pixels.
    if (header->biBitCount == 1) {
        h = CreateBitmap(header->biWidth, std::abs(header->biHeight), 1, 1, nullptr);
    } else {
        Bitmap* b = new_bitmap(header->biWidth, std::abs(header->biHeight), 32, true, false);
        if (b) h = (HBITMAP)register_object(b);
    }
    // The return value is not looked at: if the copy is refused, the caller still gets the bitmap,
    // all zero.
    if (h && (init & CBM_INIT) && bits && info) SetDIBits(dc, h, 0, (UINT)std::abs(header->biHeight), bits, info, usage);
    return h;
}

QLAPI UINT SetDIBColorTable(HDC dc, UINT start, UINT count, const RGBQUAD* colours) {
    LOCKED_DC(d, dc, 0);
    Bitmap* b = d->s.bitmap;
    if (!b || !b->dib_section || b->bpp > 8 || !colours) return 0;
    UINT n = (UINT)b->table.size();
    if (start >= n) return 0;
    count = std::min(count, n - start);
    // The pixels stay, only the meaning of their indexes changes. In a table of 16, start 10 and
    // count 10 set 6 entries.
    std::memcpy(b->table.data() + start, colours, count * sizeof(RGBQUAD));
    return count;
}

QLAPI UINT GetDIBColorTable(HDC dc, UINT start, UINT count, RGBQUAD* colours) {
    LOCKED_DC(d, dc, 0);
    Bitmap* b = d->s.bitmap;
    if (!b || !b->dib_section || b->bpp > 8 || !colours) return 0;
    UINT n = (UINT)b->table.size();
    if (start >= n) return 0;
    count = std::min(count, n - start);
    std::memcpy(colours, b->table.data() + start, count * sizeof(RGBQUAD));
    return count;
}

QLAPI int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO info, UINT usage) {
    auto* b = static_cast<Bitmap*>(lookup(bitmap, Kind::Bitmap));
    if (!b || !info || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) return 0;
    (void)dc;
    BITMAPINFOHEADER& h = info->bmiHeader;
    // A zero bit count asks for a description only: the header is filled in, but neither table nor
    // pixels. The height comes out positive even for a top-down bitmap.
    if (h.biBitCount == 0) {
        h.biWidth = b->width;
        h.biHeight = b->height;
        h.biPlanes = 1;
        h.biBitCount = (WORD)b->bpp;
        h.biCompression = BI_RGB;
        h.biSizeImage = (DWORD)(stride_of(b->width, b->bpp) * (uint64_t)b->height);
        h.biClrUsed = 0;
        h.biClrImportant = 0;
        return b->height;
    }
    int bpp = h.biBitCount;
    if (!valid_bpp(bpp) || (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS)) return 0;
    bool top_down = h.biHeight < 0;
    // The size fields are overwritten with the bitmap's own; of the caller's height only the sign
    // counts, which picks the row order.
    h.biWidth = b->width;
    h.biHeight = top_down ? -b->height : b->height;
    h.biPlanes = 1;
    h.biSizeImage = (DWORD)(stride_of(b->width, bpp) * (uint64_t)b->height);
    // Colour table of the result.
    std::vector<RGBQUAD> table;
    if (bpp <= 8) {
        size_t n = 1u << bpp;
        // The bitmap's own colours are kept if they fit the requested depth; otherwise a fixed
        // table is used and stretch converts to it.
        if (b->bpp <= 8 && b->table.size() <= n) {
            table = b->table;
        } else if (bpp == 1) {
            table = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
        } else if (bpp == 4) {
            const int v[16][3] = {{0, 0, 0},     {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                  {0, 0, 128},   {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                  {128, 128, 128}, {255, 0, 0}, {0, 255, 0},   {255, 255, 0},
                                  {0, 0, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
            for (auto& c : v) table.push_back(RGBQUAD{(BYTE)c[2], (BYTE)c[1], (BYTE)c[0], 0});
        } else {
            // A 6 x 6 x 6 cube in steps of 51, blue running fastest, so pure red is entry 5 * 36 =
            // 180. Its 216 colours are then padded with black to 256.
            for (int r = 0; r < 6; ++r)
                for (int g = 0; g < 6; ++g)
                    for (int bl = 0; bl < 6; ++bl) table.push_back(RGBQUAD{(BYTE)(bl * 51), (BYTE)(g * 51), (BYTE)(r * 51), 0});
        }
        table.resize(n, RGBQUAD{0, 0, 0, 0});
        // `info` needs room for the full table behind the header: 2^bpp entries of 4 bytes, or of
        // 2 with DIB_PAL_COLORS, where they simply count up from 0.
        uint8_t* t = reinterpret_cast<uint8_t*>(info) + h.biSize;
        if (usage == DIB_PAL_COLORS) {
            for (size_t i = 0; i < n; ++i) {
                WORD w = (WORD)i;
                std::memcpy(t + i * 2, &w, 2);
            }
        } else {
            std::memcpy(t, table.data(), n * sizeof(RGBQUAD));
        }
        h.biClrUsed = 0;
    } else if (h.biCompression == BI_BITFIELDS) {
        DWORD m[3] = {bpp == 16 ? 0x7C00u : 0xFF0000u, bpp == 16 ? 0x3E0u : 0xFF00u, bpp == 16 ? 0x1Fu : 0xFFu};
        std::memcpy(reinterpret_cast<uint8_t*>(info) + h.biSize, m, sizeof m);
    }
    if (start >= (UINT)b->height) return 0;
    lines = std::min<UINT>(lines, (UINT)b->height - start);
    if (!bits) return (int)lines;
    // Scans start .. start + lines - 1; scan 0 is the bottom row (the top
    // row for a top-down request).
    uint64_t stride = stride_of(b->width, bpp);
    Target out;
    out.width = b->width;
    out.height = (int)lines;
    out.bpp = bpp;
    out.table = table.empty() ? nullptr : table.data();
    out.table_size = (int)table.size();
    if (top_down) {
        out.base = static_cast<uint8_t*>(bits);
        out.pitch = (ptrdiff_t)stride;
    } else {
        out.base = static_cast<uint8_t*>(bits) + (size_t)stride * (lines - 1);
        out.pitch = -(ptrdiff_t)stride;
    }
    out.clip = RegionData::rect(0, 0, out.width, out.height);
    Target src = bitmap_target(b);
    // With height 100, start 10 and 20 lines, a bottom-up request reads rows 70 to 89, which are
    // scans 29 to 10.
    int src_top = top_down ? (int)start : b->height - (int)start - (int)lines;
    DCState s;
    stretch(out, s, 0, 0, out.width, out.height, src, 0, src_top, out.width, out.height, SRCCOPY, COLORONCOLOR);
    return (int)lines;
}

QLAPI BOOL StretchBlt(HDC dc, int x, int y, int width, int height, HDC src, int src_x, int src_y, int src_width,
                      int src_height, DWORD rop) {
    // Operations such as PATCOPY ignore the source, so `src` may be null for them.
    if (!rop_uses_source(rop)) return PatBlt(dc, x, y, width, height, rop);
    DC* d = dc_from(dc);
    DC* s = dc_from(src);
    if (!d || !s) return FALSE;
    // std::lock takes both without deadlock when another thread blits the opposite way. A DC
    // copied onto itself is locked once.
    std::unique_lock<std::recursive_mutex> l1(d->lock, std::defer_lock), l2(s->lock, std::defer_lock);
    if (d == s)
        l1.lock();
    else
        std::lock(l1, l2);
    Target dt, st;
    if (!make_target(d, dt) || !make_target(s, st)) return TRUE;
    dest_pixels(dt, x, y);
    dest_pixels(st, src_x, src_y);
    Snapshot snap;
    // Must come before the first pixel is written; `snap` owns the rows that st may point to
    // afterwards.
    snapshot_if_shared(dt, st, snap);
    stretch(dt, d->s, x, y, width, height, st, src_x, src_y, src_width, src_height, rop, d->s.stretch_mode);
    return TRUE;
}

QLAPI BOOL BitBlt(HDC dc, int x, int y, int width, int height, HDC src, int src_x, int src_y, DWORD rop) {
    if (!rop_uses_source(rop)) return PatBlt(dc, x, y, width, height, rop);
    if (width < 0 || height < 0) return FALSE;
    return StretchBlt(dc, x, y, width, height, src, src_x, src_y, width, height, rop);
}

QLAPI int StretchDIBits(HDC dc, int x, int y, int width, int height, int src_x, int src_y, int src_width,
                        int src_height, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
    LOCKED_DC(d, dc, 0);
    MemDib m;
    if (!mem_dib(info, bits, usage, &d->s, m)) return 0;
    Target dt;
    if (!make_target(d, dt)) return height < 0 ? -height : height;
    dest_pixels(dt, x, y);
    // For a bottom-up DIB the source rectangle is measured from the bottom row.
    int sy = m.top_down ? src_y : m.height - src_y - src_height;
    // With 100 rows, src_y 10 and src_height 20 start at row 70. A height of -20 starts at 90;
    // stretch moves that back to 70 and flips, so the same rows are read upside down.
    if (src_height < 0 && !m.top_down) sy = m.height - src_y;
    stretch(dt, d->s, x, y, width, height, m.t, src_x, sy, src_width, src_height, rop, d->s.stretch_mode);
    return std::abs(src_height);
}

QLAPI int SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height, int src_x, int src_y, UINT start,
                            UINT lines, const void* bits, const BITMAPINFO* info, UINT usage) {
    LOCKED_DC(d, dc, 0);
    if (!info || width > DWORD(qlrules::kMaxImageSide) || height > DWORD(qlrules::kMaxImageSide)) return 0;
    int total = std::abs(info->bmiHeader.biHeight);
    if (start >= (UINT)total || lines == 0) return 0;
    lines = std::min<UINT>(lines, (UINT)total - start);
    MemDib m;
    if (!mem_dib(info, bits, usage, &d->s, m, (int)lines)) return 0;
    Target dt;
    if (!make_target(d, dt)) return (int)lines;
    dest_pixels(dt, x, y);
    int w = (int)width, h = (int)height;
    if (m.top_down) {
        // Rows counted from the top: band row r is DIB row start + r.
        int first = std::max(src_y, (int)start), last = std::min(src_y + h, (int)(start + lines));
        // Draws the overlap of the wanted and the supplied rows: src_y 10, height 30, start 20 and
        // 5 lines give rows 20 to 24, drawn from y + 10 on.
        if (first < last)
            stretch(dt, d->s, x, y + (first - src_y), w, last - first, m.t, src_x, first - (int)start, w,
                    last - first, SRCCOPY, COLORONCOLOR);
        return (int)lines;
    }
    // Bottom-up: scan s (from the bottom) lands on row y + src_y + h - 1 - s.
    int first = std::max(src_y, (int)start), last = std::min(src_y + h, (int)(start + lines));  // scans [first, last)
    if (first < last) {
        // Scan last - 1 is the topmost of the overlap. For src_y 0, height 100, start 0 and 10
        // lines it is scan 9, which goes from band row 0 to y + 90.
        int dest_top = y + src_y + h - last;
        int band_top = (int)(start + lines) - last;  // band row of scan last - 1
        stretch(dt, d->s, x, dest_top, w, last - first, m.t, src_x, band_top, w, last - first, SRCCOPY, COLORONCOLOR);
    }
    return (int)lines;
}

}  // extern "C"
