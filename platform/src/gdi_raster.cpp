// The raster engine: pixel access of every depth, colour mapping (first
// nearest entry of an indexed target), mix modes, and the drawing calls:
// lines, rectangles, ellipses, polygons, Béziers, paths and region fills.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "gdi_internal.h"

namespace ql::gdi {

// ---------------------------------------------------------------- pixels
uint32_t Target::get(int x, int y) const {
    // Neither accessor checks x or y against the bitmap. In this file paint_span, SetPixel and
    // GetPixel test the clip first, and a new caller has to do the same.
    const uint8_t* row = base + pitch * y;
    switch (bpp) {
        // The leftmost pixel sits in the top bit: x = 10 reads byte 1 and shifts it right by 5.
        case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
        // An even x takes the high half of the byte, an odd x the low half.
        case 4: return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
        case 8: return row[x];
        case 16: {
            uint16_t v;
            // memcpy reads the two bytes without asking for an aligned address.
            std::memcpy(&v, row + x * 2, 2);
            return v & value_mask();
        }
        // Blue comes first in memory, so putting the bytes together low to high gives 0xRRGGBB,
        // the same layout that to_rgb returns.
        case 24: return (uint32_t)row[x * 3] | (uint32_t)row[x * 3 + 1] << 8 | (uint32_t)row[x * 3 + 2] << 16;
        default: {
            uint32_t v;
            std::memcpy(&v, row + x * 4, 4);
            // The fourth byte is dropped, so pixels that differ only there read as the same value.
            return v & 0xFFFFFF;
        }
    }
}

// Takes a value in the target's own format (an index or packed bits), not an RGB colour; from_rgb
// or map_colour makes that value. Below 8 bits per pixel the neighbours share the byte, so it is
// read, changed and written back.
void Target::set(int x, int y, uint32_t v) {
    uint8_t* row = base + pitch * y;
    switch (bpp) {
        case 1: {
            // x = 10 gives the mask 0x80 >> 2 = 0x20 in byte 1, the same bit that get reads.
            uint8_t m = (uint8_t)(0x80 >> (x & 7));
            row[x >> 3] = (uint8_t)((row[x >> 3] & ~m) | ((v & 1) ? m : 0));
            break;
        }
        case 4:
            if (x & 1)
                row[x >> 1] = (uint8_t)((row[x >> 1] & 0xF0) | (v & 0x0F));
            else
                row[x >> 1] = (uint8_t)((row[x >> 1] & 0x0F) | ((v & 0x0F) << 4));
            break;
        case 8: row[x] = (uint8_t)v; break;
        case 16: {
            uint16_t w = (uint16_t)(v & value_mask());
            std::memcpy(row + x * 2, &w, 2);
            break;
        }
        case 24:
            row[x * 3] = (uint8_t)v;
            row[x * 3 + 1] = (uint8_t)(v >> 8);
            row[x * 3 + 2] = (uint8_t)(v >> 16);
            break;
        default: {
            // The fourth byte is stored as zero, whatever it held before.
            uint32_t w = v & 0xFFFFFF;
            std::memcpy(row + x * 4, &w, 4);
        }
    }
}

// Turns a stored value into 0xRRGGBB. For depths up to 8 the colour table decides; without a
// table, or with an index past its end, the result is black.
uint32_t Target::to_rgb(uint32_t v) const {
    if (bpp <= 8) {
        if (!table || (int)v >= table_size) return 0;
        const RGBQUAD& q = table[v];
        return (uint32_t)q.rgbRed << 16 | (uint32_t)q.rgbGreen << 8 | q.rgbBlue;
    }
    if (bpp == 16 && rgb565) {
        uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
        // The top bits are repeated in the low ones so that the full range is reached: 31 becomes
        // 248 | 7 = 255 and a green of 63 becomes 252 | 3 = 255, while 0 stays 0.
        return (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
    }
    if (bpp == 16) {
        uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
        return (r << 3 | r >> 2) << 16 | (g << 3 | g >> 2) << 8 | (b << 3 | b >> 2);
    }
    return v & 0xFFFFFF;
}

// The way back from to_rgb. For 16 bits the low bits are cut off, not rounded: a red of 135
// becomes 16, which to_rgb then shows as 132.
uint32_t Target::from_rgb(uint32_t rgb) const {
    // The search walks the whole table unless it meets an exact match, so callers map a colour
    // once and reuse the value instead of coming here for each pixel.
    if (bpp <= 8) return table ? (uint32_t)nearest_index(table, table_size, rgb) & value_mask() : 0;
    if (bpp == 16 && rgb565) return ((rgb >> 19) & 31) << 11 | ((rgb >> 10) & 63) << 5 | ((rgb >> 3) & 31);
    if (bpp == 16) return ((rgb >> 19) & 31) << 10 | ((rgb >> 11) & 31) << 5 | ((rgb >> 3) & 31);
    return rgb & 0xFFFFFF;
}

// The first entry at the smallest squared distance.
int nearest_index(const RGBQUAD* table, int count, uint32_t rgb) {
    int r = (int)(rgb >> 16) & 0xFF, g = (int)(rgb >> 8) & 0xFF, b = (int)rgb & 0xFF;
    int best = 0;
    // Starting at the largest long lets entry 0 win the first comparison. An empty table skips the
    // loop and yields 0, which is then not a valid index.
    long best_d = LONG_MAX;
    for (int i = 0; i < count; ++i) {
        long dr = table[i].rgbRed - r, dg = table[i].rgbGreen - g, db = table[i].rgbBlue - b;
        long dd = dr * dr + dg * dg + db * db;
        // The strict comparison keeps the earlier of two equally near entries. With black at 0 and
        // again at 5, black maps to 0. An exact match may stop the search, since nothing later can
        // be strictly nearer.
        if (dd < best_d) {
            best_d = dd;
            best = i;
            if (dd == 0) break;
        }
    }
    return best;
}

uint32_t colorref_rgb(const DCState& s, COLORREF c) {
    // A high byte of 1 marks a palette index (PALETTEINDEX) in the low 16 bits. Any other high
    // byte is ignored and the rest is read as plain RGB.
    if ((c >> 24) == 1) {
        const Palette* p = s.palette ? s.palette : default_palette();
        UINT i = c & 0xFFFF;
        // An index past the end falls back to entry 0. The next line then covers a missing or
        // empty palette, where even entry 0 does not exist, and gives black.
        if (!p || i >= p->entries.size()) i = 0;
        if (!p || p->entries.empty()) return 0;
        const PALETTEENTRY& e = p->entries[i];
        return (uint32_t)e.peRed << 16 | (uint32_t)e.peGreen << 8 | e.peBlue;
    }
    // A COLORREF keeps red in its lowest byte, while the raster code works with red on top, so the
    // outer two channels change places.
    return (uint32_t)GetRValue(c) << 16 | (uint32_t)GetGValue(c) << 8 | GetBValue(c);
}

uint32_t map_colour(const Target& t, const DCState& s, COLORREF c) {
    // On an indexed target a palette index becomes the pixel value itself. Neither the palette nor
    // the nearest-colour search is asked, so the number drawn is the number given, cut to the
    // depth.
    if (t.bpp <= 8 && (c >> 24) == 1) return (c & 0xFFFF) & t.value_mask();
    return t.from_rgb(colorref_rgb(s, c));
}

// Mixes on all 32 bits, so inverting modes also set bits above the pixel's depth; paint_span masks
// the result before it is stored.
uint32_t rop2_apply(int rop2, uint32_t p, uint32_t d) {
    switch (rop2) {
        case R2_COPYPEN: return p;
        case R2_NOT: return ~d;
        case R2_XORPEN: return p ^ d;
        case R2_NOP: return d;
        default: break;
    }
    // The R2 codes count from 1, and code minus 1 is a truth table with one bit per combination of
    // pen and destination. R2_MASKPEN is 9, so t = 8 and only the p & d term remains; R2_BLACK
    // gives t = 0 and no term at all.
    unsigned t = (unsigned)(rop2 - 1) & 15;
    uint32_t r = 0;
    if (t & 1) r |= ~p & ~d;
    if (t & 2) r |= ~p & d;
    if (t & 4) r |= p & ~d;
    if (t & 8) r |= p & d;
    return r;
}

// The common codes return early; the rest are built from the code itself, which is a truth table
// of eight bits. Bit i holds the result for pattern = bit 2 of i, source = bit 1 and destination =
// bit 0.
uint32_t rop3_apply(uint8_t rop, uint32_t p, uint32_t s, uint32_t d) {
    switch (rop) {
        case 0xCC: return s;
        case 0xF0: return p;
        case 0x55: return ~d;
        case 0x66: return s ^ d;
        case 0x88: return s & d;
        case 0xEE: return s | d;
        default: break;
    }
    uint32_t r = 0;
    for (int i = 0; i < 8; ++i) {
        if (!(rop & (1 << i))) continue;
        // Adds the pixels' bits where this combination holds. For 0x88 the set bits are 3 and 7,
        // both with source and destination 1, so the two terms join to s & d for either pattern
        // value.
        r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    }
    return r;
}

// ---------------------------------------------------------------- paints
static bool hatch_bit(int hatch, int x, int y) {
    // Masking also wraps negative offsets the right way (-1 becomes 7), so the hatch runs on
    // unbroken to the left of and above the brush origin.
    x &= 7;
    y &= 7;
    switch (hatch) {
        case HS_HORIZONTAL: return y == 3;
        case HS_VERTICAL: return x == 3;
        case HS_FDIAGONAL: return x == y;
        case HS_BDIAGONAL: return x + y == 7;
        case HS_CROSS: return x == 3 || y == 3;
        case HS_DIAGCROSS: return x == y || x + y == 7;
        default: return false;
    }
}

// Gives the paint's value for one target pixel, already in the target's format. False means the
// pixel is to be left alone, not that something failed.
bool Paint::at(int x, int y, uint32_t& v) const {
    switch (mode) {
        case Solid: v = colour; return true;
        case Hatch:
            if (hatch_bit(hatch, x - org_x, y - org_y)) {
                v = colour;
                return true;
            }
            // The gaps of a hatch stay see-through unless the background mode was OPAQUE when the
            // paint was made.
            if (!opaque_bk) return false;
            v = bk;
            return true;
        case Pattern: {
            int w = brush->pattern_w, h = brush->pattern_h;
            // The remainder of a negative number is negative in C++, hence the second step: with w
            // = 8, an offset of -1 gives -1, then 7, the last column of the tile.
            int px = ((x - org_x) % w + w) % w, py = ((y - org_y) % h + h) % h;
            v = pattern[(size_t)py * w + px];
            return true;
        }
        default: return false;
    }
}

// A pen is drawn as one flat colour. Dashes are not part of the paint: PenDraw chooses between two
// such paints, or skips the pixel.
Paint pen_paint(const Target& t, const DCState& s, COLORREF colour) {
    Paint p;
    p.mode = Paint::Solid;
    p.colour = map_colour(t, s, colour);
    p.rop2 = s.rop2;
    return p;
}

// Resolves a brush against one target and DC state. The Paint keeps the brush pointer, and
// Paint::at reads the tile size through it, so a scratch brush has to outlive the paint. The paint
// also fits only the target it was made for, as its colours are in that format.
Paint brush_paint(const Target& t, const DCState& s, const Brush* b) {
    Paint p;
    p.rop2 = s.rop2;
    // Without a brush the paint keeps its default mode; PatBlt checks the mode afterwards for that
    // case.
    if (!b) return p;
    p.brush = b;
    // Paint::at receives target pixels, so the brush origin is moved from device to target
    // coordinates here.
    p.org_x = s.brush_org.x + t.dev_to_pix_x;
    p.org_y = s.brush_org.y + t.dev_to_pix_y;
    switch (b->style) {
        case BS_SOLID:
            p.mode = Paint::Solid;
            p.colour = map_colour(t, s, b->colour);
            break;
        case BS_HATCHED:
            p.mode = Paint::Hatch;
            p.hatch = b->hatch;
            p.colour = map_colour(t, s, b->colour);
            p.bk = map_colour(t, s, s.bk_colour);
            p.opaque_bk = s.bk_mode == OPAQUE;
            break;
        case BS_PATTERN:
            // Paint::at takes remainders by the tile size, so a tile without width or height must
            // not become a Pattern paint.
            if (b->pattern_w <= 0 || b->pattern_h <= 0) break;
            p.mode = Paint::Pattern;
            p.pattern.resize(b->pattern_rgb.size());
            // The tile is converted once here, which saves a colour search per painted pixel.
            for (size_t i = 0; i < p.pattern.size(); ++i) p.pattern[i] = t.from_rgb(b->pattern_rgb[i]);
            break;
        default: break;
    }
    return p;
}

// Paints the half-open run [x0, x1) of row y, in target pixels, through the clip. The fills,
// frames and pen lines in this file end up here, so clipping, the mix mode and the marking of
// changed pixels are handled in one place.
void paint_span(Target& t, int y, int x0, int x1, const Paint& p) {
    if (p.mode == Paint::None || y < 0 || y >= t.height) return;
    const uint32_t mask = t.value_mask();
    for (const Band& b : t.clip.bands) {
        // Bands are ordered from top to bottom and do not overlap. The search can stop once a band
        // starts below y, and the break at the end of the loop leaves after the one band that
        // holds the row.
        if (y < b.top) break;
        if (y >= b.bottom) continue;
        for (const Span& s : b.spans) {
            // The horizontal limits come from the clip spans alone; unlike y, x is not compared
            // with the target's size, so the clip must lie inside the target.
            int a = std::max(x0, s.x0), e = std::min(x1, s.x1);
            if (a >= e) continue;
            t.mark(a, y, e, y + 1);
            // A flat colour in copy mode needs no reading of the old pixels, so at 8 and 32 bits a
            // run is filled in one go. Any other mode or depth takes the loop below.
            if (p.mode == Paint::Solid && p.rop2 == R2_COPYPEN && t.bpp == 8) {
                std::memset(t.base + t.pitch * y + a, (int)(p.colour & 0xFF), (size_t)(e - a));
                continue;
            }
            if (p.mode == Paint::Solid && p.rop2 == R2_COPYPEN && t.bpp == 32) {
                uint32_t* row = reinterpret_cast<uint32_t*>(t.base + t.pitch * y);
                std::fill(row + a, row + e, p.colour & 0xFFFFFF);
                continue;
            }
            for (int x = a; x < e; ++x) {
                uint32_t v;
                if (!p.at(x, y, v)) continue;
                // The mask removes the high bits that modes such as R2_NOT set: at 8 bits, ~0x0F
                // is cut to 0xF0.
                t.set(x, y, rop2_apply(p.rop2, v, t.get(x, y)) & mask);
            }
        }
        break;
    }
}

void paint_pixel(Target& t, int x, int y, const Paint& p) { paint_span(t, y, x, x + 1, p); }

// Takes a region in device coordinates and adds the target offset on the way; paint_pixels is the
// counterpart for regions that are already in target pixels.
void paint_region(Target& t, const RegionData& r, const Paint& p) {
    if (p.mode == Paint::None) return;
    for (const Band& b : r.bands) {
        // The rows are cut to the target before the loop, so a region much taller than the target
        // costs no extra passes.
        int top = std::max(b.top + t.dev_to_pix_y, 0);
        int bottom = std::min(b.bottom + t.dev_to_pix_y, t.height);
        for (int y = top; y < bottom; ++y)
            for (const Span& s : b.spans) paint_span(t, y, s.x0 + t.dev_to_pix_x, s.x1 + t.dev_to_pix_x, p);
    }
}

// ---------------------------------------------------------------- lines
namespace {

struct Bounds {
    long x0, y0, x1, y1;  // inclusive
};

// Visits the pixels of a line from a to b, b itself only when `with_end`, as
// f(index, x, y); only those inside `bd` (when given). This is the GDI's own
// line rule, not the engine's Bresenham (qlrules/bresenham.h): the minor
// coordinate is rounded to nearest, a half going back toward the start, the
// end point is left out as LineTo does, and any pixel is found by its index
// so clipping skips straight to the visible part.
template <class F>
long walk_gdi_line(POINT a, POINT b, bool with_end, const Bounds* bd, F&& f) {
    // The coordinates are widened before the subtraction, which is done in long.
    long dx = (long)b.x - a.x, dy = (long)b.y - a.y;
    long adx = std::labs(dx), ady = std::labs(dy);
    int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    // A perfect diagonal counts as x-major. A line with both ends equal also lands here, with adx
    // = 0.
    bool x_major = adx >= ady;
    // The number of pixels before clipping. A line with equal ends has none, or one when the end
    // is included.
    long n = std::max(adx, ady) + (with_end ? 1 : 0);
    auto at = [&](long i, long& x, long& y) {
        if (x_major) {
            x = a.x + sx * i;
            // Rounds to nearest with a half going down. From (0,0) to (4,2), i = 1 lies at 0.5 and
            // gives (4 + 3) / 8 = 0, while i = 2 gives (8 + 3) / 8 = 1. The test on adx avoids
            // dividing by zero for a single point, and 128 bits are needed because twice the
            // product of two full-range distances does not fit in 64.
            y = a.y + sy * (long)(adx ? ((__int128)2 * ady * i + adx - 1) / (2 * (__int128)adx) : 0);
        } else {
            y = a.y + sy * i;
            // No zero test is needed here: this branch is taken when ady is greater than adx, so
            // ady is at least 1.
            x = a.x + sx * (long)(((__int128)2 * adx * i + ady - 1) / (2 * (__int128)ady));
        }
    };
    long lo = 0, hi = n;
    // Along the major axis each index moves one pixel, so the visible range follows by
    // subtraction. Going right from x = -100 with a left bound of 0, lo becomes 100; going left
    // from 50 with a right bound of 39, lo becomes 11.
    if (bd && n > 0) {
        long m0 = x_major ? bd->x0 : bd->y0, m1 = x_major ? bd->x1 : bd->y1;
        long start = x_major ? a.x : a.y;
        int s = x_major ? sx : sy;
        if (s > 0) {
            lo = std::max(lo, m0 - start);
            hi = std::min(hi, m1 - start + 1);
        } else {
            lo = std::max(lo, start - m1);
            hi = std::min(hi, start - m0 + 1);
        }
        long n0 = x_major ? bd->y0 : bd->x0, n1 = x_major ? bd->y1 : bd->x1;
        int ms = x_major ? sy : sx;
        auto minor = [&](long i) {
            long x, y;
            at(i, x, y);
            return x_major ? y : x;
        };
        // The minor coordinate moves one way: find where it enters and leaves [n0, n1].
        auto first_where = [&](long l, long h, auto pred) {
            // Binary search for the first index in [l, h) where pred holds, or h when there is
            // none. It relies on pred changing from false to true at most once.
            while (l < h) {
                long m = l + (h - l) / 2;
                if (pred(m))
                    h = m;
                else
                    l = m + 1;
            }
            return l;
        };
        // The second search starts at the new lo, so a line that passes the bounds without
        // entering them ends with lo == hi and visits nothing.
        if (lo < hi) {
            if (ms > 0) {
                lo = first_where(lo, hi, [&](long i) { return minor(i) >= n0; });
                hi = first_where(lo, hi, [&](long i) { return minor(i) > n1; });
            } else {
                lo = first_where(lo, hi, [&](long i) { return minor(i) <= n1; });
                hi = first_where(lo, hi, [&](long i) { return minor(i) < n0; });
            }
        }
    }
    for (long i = lo; i < hi; ++i) {
        long x, y;
        at(i, x, y);
        f(i, (int)x, (int)y);
    }
    // The full length is returned, not the number of pixels visited, so that a dash pattern keeps
    // its place across the clipped parts.
    return n;
}

// Run lengths in pixels, starting with a drawn run and then alternating: a kDash pen draws 18
// pixels and leaves out 6.
const DWORD kDash[] = {18, 6};
const DWORD kDot[] = {3, 3};
const DWORD kDashDot[] = {9, 6, 3, 6};
const DWORD kDashDotDot[] = {9, 3, 3, 3, 3, 3};
const DWORD kAlternate[] = {1, 1};

// The on/off pattern of a one-pixel pen; empty for solid.
std::vector<DWORD> pen_pattern(const Pen* pen) {
    switch (pen->base_style()) {
        case PS_DASH: return {std::begin(kDash), std::end(kDash)};
        case PS_DOT: return {std::begin(kDot), std::end(kDot)};
        case PS_DASHDOT: return {std::begin(kDashDot), std::end(kDashDot)};
        case PS_DASHDOTDOT: return {std::begin(kDashDotDot), std::end(kDashDotDot)};
        case PS_ALTERNATE: return {std::begin(kAlternate), std::end(kAlternate)};
        case PS_USERSTYLE: return pen->user_style;
        default: return {};
    }
}

// The pen resolved for one drawing call. It holds plain pointers to the target, the DC state and
// the pen, so it must not outlive them or the DC lock. style_pos runs on from segment to segment,
// which carries the dashes round corners; each new PenDraw begins the pattern afresh.
struct PenDraw {
    Target* t;
    const DCState* s;
    const Pen* pen;
    COLORREF colour;
    int width;
    bool null_pen;
    std::vector<DWORD> pattern;
    DWORD pattern_total = 0;
    long style_pos = 0;  // position in the on/off pattern
    Paint fg, bg;
    bool bg_on = false;

    PenDraw(Target& target, const DCState& st, const Pen* p, COLORREF dc_pen) : t(&target), s(&st), pen(p) {
        null_pen = !p || p->base_style() == PS_NULL;
        // A width of 0 or less is drawn as one pixel.
        width = p ? std::max(p->width, 1) : 1;
        colour = p ? p->colour : 0;
        if (p && p->dc_colour) colour = dc_pen;
        // Only one-pixel pens get a pattern; wider ones are drawn solid.
        if (p && width == 1) pattern = pen_pattern(p);
        for (DWORD v : pattern) pattern_total += v;
        // A pattern whose runs add up to zero is dropped and the pen counts as solid, otherwise
        // on_at would divide by zero.
        if (pattern_total == 0) pattern.clear();
        fg = pen_paint(target, st, colour);
        // In OPAQUE mode the gaps between dashes are painted in the background colour; otherwise
        // they leave the target as it was.
        if (!pattern.empty() && st.bk_mode == OPAQUE) {
            bg = pen_paint(target, st, st.bk_colour);
            bg_on = true;
        }
    }
    bool wide() const { return width > 1; }
    bool on_at(long pos) const {
        if (pattern.empty()) return true;
        // Brings the position into one cycle, then walks the runs. For {18, 6}, position 44
        // becomes 20, passes the first run with 2 left over and falls in the second, which is a
        // gap.
        pos %= (long)pattern_total;
        for (size_t i = 0; i < pattern.size(); ++i) {
            if (pos < (long)pattern[i]) return (i & 1) == 0;
            pos -= (long)pattern[i];
        }
        return true;
    }
    // The margin lets a wide pen's centre line run outside the target, since its footprint can
    // still reach in.
    Bounds bounds(long margin) const { return Bounds{-margin, -margin, t->width - 1 + margin, t->height - 1 + margin}; }
    // Device -> target pixel of a logical point.
    POINT pix(POINT p) const {
        return POINT{p.x + t->log_to_dev_x + t->dev_to_pix_x, p.y + t->log_to_dev_y + t->dev_to_pix_y};
    }
    void thin_segment(POINT a, POINT b, bool with_end) {
        // The pattern position of the segment's first pixel. The callback adds the pixel's index
        // to it, and style_pos moves on by the full length only when the walk is over.
        long base = style_pos;
        Bounds bd = bounds(0);
        style_pos = base + walk_gdi_line(pix(a), pix(b), with_end, &bd, [&](long i, int x, int y) {
                        if (on_at(base + i))
                            paint_pixel(*t, x, y, fg);
                        else if (bg_on)
                            paint_pixel(*t, x, y, bg);
                    });
    }
    // Footprint of a wide pen around one pixel, as (dx, span) rows.
    void stamp_rows(std::vector<std::pair<int, int>>& rows, int top, int x, int y) const {
        // Covers the columns x - a up to x - a + width - 1, so an even width leans to the left and
        // top: width 4 spans x - 2 to x + 1.
        int a = width / 2;
        double r = width / 2.0;
        for (int j = 0; j < width; ++j) {
            int yy = y - a + j - top;
            if (yy < 0 || yy >= (int)rows.size()) continue;
            double cy = j + 0.5 - r;
            int x0 = INT_MAX, x1 = INT_MIN;
            for (int i = 0; i < width; ++i) {
                double cx = i + 0.5 - r;
                // Keeps the pixels whose centre lies within the pen's circle; the small allowance
                // absorbs rounding. At width 4 a corner is at 2.25 + 2.25 = 4.5, beyond 4, and is
                // dropped; at width 3 it is at 2, within 2.25, and stays.
                if (width > 2 && cx * cx + cy * cy > r * r + 1e-9) continue;
                x0 = std::min(x0, x - a + i);
                x1 = std::max(x1, x - a + i + 1);
            }
            if (x0 >= x1) continue;
            // A row remembers just its outermost edges, so whatever lies between two stamps on the
            // same row is filled as well. That suits a single straight segment; several segments
            // need their own rows.
            rows[yy].first = std::min(rows[yy].first, x0);
            rows[yy].second = std::max(rows[yy].second, x1);
        }
    }
    // Wide segment as a region of target pixels (both ends included).
    RegionData wide_segment(POINT a, POINT b) const {
        POINT pa = pix(a), pb = pix(b);
        // The rows are limited to the target plus one pen width on each side, which bounds the
        // buffer however long the line is.
        int top = std::max(std::min(pa.y, pb.y) - width, -width);
        int bottom = std::min(std::max(pa.y, pb.y) + width, t->height + width);
        if (top >= bottom) return RegionData();
        // Each row starts inside out, so the first stamp sets both edges and rows left untouched
        // are recognised as empty below.
        std::vector<std::pair<int, int>> rows((size_t)(bottom - top), {INT_MAX, INT_MIN});
        Bounds bd = bounds(width);
        // Unlike a thin segment, the end pixel is stamped too, so that neighbouring segments share
        // the footprint at their joint.
        walk_gdi_line(pa, pb, true, &bd, [&](long, int x, int y) { stamp_rows(rows, top, x, y); });
        std::vector<std::vector<Span>> spans(rows.size());
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].first < rows[i].second) spans[i].push_back(Span{rows[i].first, rows[i].second});
        return RegionData::from_rows(top, spans);
    }
};

void paint_pixels(Target& t, const RegionData& r, const Paint& p) {
    // r is in target pixels
    for (const Band& b : r.bands)
        for (int y = std::max(b.top, 0); y < std::min(b.bottom, t.height); ++y)
            for (const Span& s : b.spans) paint_span(t, y, s.x0, s.x1, p);
}

// Draws connected segments through `pts`; the last point is left out for a
// one-pixel pen, as LineTo does.
void draw_polyline(PenDraw& pd, const std::vector<POINT>& pts, bool closed) {
    if (pd.null_pen || pts.size() < 2) return;
    size_t n = pts.size();
    size_t segs = closed ? n : n - 1;
    if (pd.wide()) {
        // The segments are joined into one region before painting. Painted one by one, the
        // overlaps at the corners would be mixed twice, and an XOR pen would erase itself there.
        RegionData all;
        for (size_t i = 0; i < segs; ++i)
            all = RegionData::combine(all, pd.wide_segment(pts[i], pts[(i + 1) % n]), RGN_OR);
        paint_pixels(*pd.t, all, pd.fg);
        return;
    }
    // Each segment leaves out its end, which the next one draws as its start, so a joint is
    // painted once. A closed figure has one more segment back to the first point, and that covers
    // the last joint.
    for (size_t i = 0; i < segs; ++i) pd.thin_segment(pts[i], pts[(i + 1) % n], false);
}

// Builds a region from loose pixels, which may repeat and come in any order. The caller's vector
// is sorted in place.
RegionData region_from_pixels(std::vector<POINT>& px) {
    std::sort(px.begin(), px.end(), [](const POINT& a, const POINT& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    RegionData out;
    size_t i = 0;
    while (i < px.size()) {
        int y = px[i].y;
        std::vector<Span> spans;
        for (; i < px.size() && px[i].y == y; ++i) {
            // A pixel that repeats or touches the last span extends it: x values 3, 3, 4 give the
            // one span [3, 5). This depends on the sort by row and then column.
            if (!spans.empty() && spans.back().x1 >= px[i].x)
                spans.back().x1 = std::max(spans.back().x1, (int)px[i].x + 1);
            else
                spans.push_back(Span{px[i].x, px[i].x + 1});
        }
        // A row with the same spans as the one directly above lengthens that band instead of
        // starting a new one.
        if (!out.bands.empty() && out.bands.back().bottom == y && out.bands.back().spans == spans)
            out.bands.back().bottom = y + 1;
        else
            out.bands.push_back(Band{y, y + 1, std::move(spans)});
    }
    return out;
}

// Pixels of a pen outline of a closed figure (target pixels), for shapes
// whose inside must not be painted twice.
RegionData outline_pixels(PenDraw& pd, const std::vector<POINT>& pts) {
    RegionData all;
    size_t n = pts.size();
    if (pd.wide()) {
        for (size_t i = 0; i < n; ++i) all = RegionData::combine(all, pd.wide_segment(pts[i], pts[(i + 1) % n]), RGN_OR);
        return all;
    }
    // Neighbouring edges can visit the same pixels; turning the list into a region removes the
    // repeats.
    std::vector<POINT> px;
    Bounds bd = pd.bounds(0);
    // Edges leave out their end because the next edge starts there. A figure of one point has no
    // next edge, so its end is included to get a pixel at all.
    for (size_t i = 0; i < n; ++i)
        walk_gdi_line(pd.pix(pts[i]), pd.pix(pts[(i + 1) % n]), n == 1, &bd, [&](long, int x, int y) {
            px.push_back(POINT{x, y});
        });
    return region_from_pixels(px);
}

// Cubic Bézier flattened into points (the start excluded).
void flatten_bezier(double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3, int depth,
                    std::vector<POINT>& out) {
    // Each of u and v is three times the distance between an inner control point and the point a
    // third of the way along the chord from its end. Both are zero when the control points lie
    // evenly on a straight line.
    double ux = 3 * x1 - 2 * x0 - x3, uy = 3 * y1 - 2 * y0 - y3;
    double vx = 3 * x2 - 2 * x3 - x0, vy = 3 * y2 - 2 * y3 - y0;
    double flat = std::max(ux * ux, vx * vx) + std::max(uy * uy, vy * vy);
    // The product on the right is 16. The depth limit ends the recursion in any case, at no more
    // than 4096 pieces per curve.
    if (depth >= 12 || flat <= 16 * 0.25 * 0.25 * 16) {
        POINT p{(LONG)std::lround(x3), (LONG)std::lround(y3)};
        // Short pieces may round to the same pixel; the repeat is dropped.
        if (out.empty() || out.back().x != p.x || out.back().y != p.y) out.push_back(p);
        return;
    }
    // De Casteljau's construction: averaging neighbouring points three times splits the curve at
    // its middle (mx, my) into two cubics that together are the same curve.
    double ax = (x0 + x1) / 2, ay = (y0 + y1) / 2, bx = (x1 + x2) / 2, by = (y1 + y2) / 2;
    double cx = (x2 + x3) / 2, cy = (y2 + y3) / 2, dx = (ax + bx) / 2, dy = (ay + by) / 2;
    double ex = (bx + cx) / 2, ey = (by + cy) / 2, mx = (dx + ex) / 2, my = (dy + ey) / 2;
    // The first half has to be done first, since points are added in drawing order.
    flatten_bezier(x0, y0, ax, ay, dx, dy, mx, my, depth + 1, out);
    flatten_bezier(mx, my, ex, ey, cx, cy, x3, y3, depth + 1, out);
}

std::vector<POINT> bezier_points(POINT start, const POINT* ctrl, size_t triples) {
    // The result begins with the start point and strings the curves together; ctrl must hold three
    // points for each curve, two controls and an end.
    std::vector<POINT> out{start};
    POINT cur = start;
    for (size_t i = 0; i < triples; ++i) {
        const POINT* c = ctrl + i * 3;
        std::vector<POINT> seg;
        flatten_bezier(cur.x, cur.y, c[0].x, c[0].y, c[1].x, c[1].y, c[2].x, c[2].y, 0, seg);
        // Each curve is flattened into its own list, so the repeat check against the previous
        // curve's end is made here.
        for (const POINT& p : seg)
            if (out.back().x != p.x || out.back().y != p.y) out.push_back(p);
        cur = c[2];
    }
    return out;
}

RegionData to_pixels(RegionData r, const Target& t) {
    // Moves a logical region into target pixels. The region is taken by value, so the caller's own
    // stays where it was.
    r.offset(t.log_to_dev_x + t.dev_to_pix_x, t.log_to_dev_y + t.dev_to_pix_y);
    return r;
}

const Brush* current_brush(const DCState& s, Brush& scratch) {
    // A brush flagged dc_colour takes its colour from the DC at drawing time. It is then built in
    // the caller's scratch, which must live as long as the returned pointer and any Paint made
    // from it. The result is null when no brush is selected.
    if (s.brush && s.brush->dc_colour) {
        scratch.style = BS_SOLID;
        scratch.colour = s.dc_brush_colour;
        return &scratch;
    }
    return s.brush;
}

// A filled shape: brush inside, pen around. `outer` is the shape of the whole
// figure with a pen, `inner` what the brush shows (logical coordinates);
// `frame` the pen's pixels (target pixels).
void fill_and_frame(DC* d, Target& t, const RegionData& inside, const RegionData& frame, bool has_frame, PenDraw& pd) {
    Brush scratch;
    const Brush* b = current_brush(d->s, scratch);
    Paint bp = brush_paint(t, d->s, b);
    RegionData in_px = to_pixels(inside, t);
    // The frame is cut out of the inside first, so each pixel is mixed once; with an XOR mode a
    // double pass would show.
    if (has_frame) in_px = RegionData::combine(in_px, frame, RGN_DIFF);
    paint_pixels(t, in_px, bp);
    if (has_frame) paint_pixels(t, frame, pd.fg);
}

// ---------------------------------------------------------------- paths
void path_add(DC* d, POINT p, BYTE type) {
    // Points and types are parallel arrays and grow together. Points are stored in logical
    // coordinates and turned into pixels when the path is used.
    d->path.points.push_back(p);
    d->path.types.push_back(type);
}

void path_line_to(DC* d, POINT p) {
    // The figure's start is written with its first line, not when the position moves, so a run of
    // MoveToEx calls leaves no stray points behind.
    if (d->path.pending_move || d->path.points.empty()) {
        path_add(d, d->s.pos, PT_MOVETO);
        d->path.pending_move = false;
    }
    path_add(d, p, PT_LINETO);
}

void path_figure(DC* d, const std::vector<POINT>& pts, bool close) {
    if (pts.empty()) return;
    path_add(d, pts[0], PT_MOVETO);
    for (size_t i = 1; i < pts.size(); ++i) path_add(d, pts[i], PT_LINETO);
    if (close) d->path.types.back() |= PT_CLOSEFIGURE;
    d->path.pending_move = false;
}

// Figures of a path with Béziers flattened; `closed` tells which were closed.
void path_figures(const PathData& p, std::vector<std::vector<POINT>>& figs, std::vector<bool>& closed) {
    figs.clear();
    closed.clear();
    size_t i = 0, n = p.points.size();
    while (i < n) {
        BYTE ty = p.types[i] & ~PT_CLOSEFIGURE;
        // A figure also begins when the path's first point is not a move, so figs.back() is valid
        // from here on.
        if (ty == PT_MOVETO || figs.empty()) {
            figs.push_back({p.points[i]});
            closed.push_back(false);
            if (p.types[i] & PT_CLOSEFIGURE) closed.back() = true;
            ++i;
            if (ty == PT_MOVETO) continue;
        }
        // A curve takes three entries: two controls and the end, whose flag tells whether the
        // figure closes. The curve starts at the figure's last point, which is why the first
        // flattened point is skipped when adding.
        if (ty == PT_BEZIERTO && i + 2 < n) {
            std::vector<POINT> pts = bezier_points(figs.back().back(), &p.points[i], 1);
            figs.back().insert(figs.back().end(), pts.begin() + 1, pts.end());
            if (p.types[i + 2] & PT_CLOSEFIGURE) closed.back() = true;
            i += 3;
            continue;
        }
        if (ty == PT_LINETO || ty == PT_BEZIERTO) figs.back().push_back(p.points[i]);
        if (p.types[i] & PT_CLOSEFIGURE) closed.back() = true;
        ++i;
    }
}

// Flattened path (in place), Béziers become lines.
void flatten_path(PathData& p) {
    std::vector<std::vector<POINT>> figs;
    std::vector<bool> closed;
    path_figures(p, figs, closed);
    PathData out;
    out.open = p.open;
    out.closed = p.closed;
    for (size_t f = 0; f < figs.size(); ++f) {
        for (size_t i = 0; i < figs[f].size(); ++i) {
            out.points.push_back(figs[f][i]);
            out.types.push_back(i == 0 ? PT_MOVETO : PT_LINETO);
        }
        // Each figure has at least its first point, so there is a last type to carry the closing
        // flag.
        if (closed[f]) out.types.back() |= PT_CLOSEFIGURE;
    }
    p = std::move(out);
}

std::vector<POINT> ellipse_bezier(int l, int t, int r, int b) {
    // Four quarter arcs as Béziers, from the right middle counter-clockwise.
    const double k = 0.5522847498;
    // The box is taken with both edges included, so callers pass right - 1 and bottom - 1: for 0
    // to 10 the centre is 5 and the radius 5. The result has 13 points, a start and four curves of
    // three, and the last repeats the first.
    double cx = (l + r) / 2.0, cy = (t + b) / 2.0, rx = (r - l) / 2.0, ry = (b - t) / 2.0;
    auto P = [](double x, double y) { return POINT{(LONG)std::lround(x), (LONG)std::lround(y)}; };
    return {P(cx + rx, cy),          P(cx + rx, cy - k * ry), P(cx + k * rx, cy - ry), P(cx, cy - ry),
            P(cx - k * rx, cy - ry), P(cx - rx, cy - k * ry), P(cx - rx, cy),          P(cx - rx, cy + k * ry),
            P(cx - k * rx, cy + ry), P(cx, cy + ry),          P(cx + k * rx, cy + ry), P(cx + rx, cy + k * ry),
            P(cx + rx, cy)};
}

void normalise(int& l, int& t, int& r, int& b) {
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
}

// Pen frame and inside of a rectangle-like shape made by `shape(l, t, r, b)`.
template <class Shape>
BOOL draw_boxed(HDC dc, int l, int t, int r, int b, bool is_rect, Shape&& make) {
    DC* d = dc_from(dc);
    if (!d) return FALSE;
    std::lock_guard<std::recursive_mutex> g(d->lock);
    normalise(l, t, r, b);
    Target tg;
    // With nothing to draw on the call still counts as a success; only a bad DC handle fails.
    if (!make_target(d, tg)) return TRUE;
    PenDraw pd(tg, d->s, d->s.pen, d->s.dc_pen_colour);
    // Logical rows the target can show (a pen's width more on either side).
    int y0 = -(tg.log_to_dev_y + tg.dev_to_pix_y) - 2, y1 = y0 + tg.height + 4;
    auto shape = [&](int sl, int st, int sr, int sb) { return make(sl, st, sr, sb, y0, y1); };
    if (pd.null_pen) {
        // Without a pen the figure is one pixel smaller to the right and below.
        fill_and_frame(d, tg, shape(l, t, r - 1, b - 1), RegionData(), false, pd);
        return TRUE;
    }
    int w = pd.width;
    int ol, ot, orr, ob, il, it, ir, ib;
    // An inside-frame pen stays within the box: its outer edge is the box itself and the whole
    // width goes inwards.
    if (d->s.pen->base_style() == PS_INSIDEFRAME) {
        ol = l; ot = t; orr = r; ob = b;
        il = l + w; it = t + w; ir = r - w; ib = b - w;
    } else {
        // Other pens are centred on the outermost pixels, l and r - 1. For l = 10, r = 20 and w =
        // 3, the outer shape runs from 9 to 21 and the inner from 12 to 18, so the pen covers
        // columns 9 to 11 and 18 to 20.
        int a = w / 2;
        ol = l - a; ot = t - a; orr = r - 1 - a + w; ob = b - 1 - a + w;
        il = l - a + w; it = t - a + w; ir = r - 1 - a; ib = b - 1 - a;
    }
    RegionData outer = shape(ol, ot, orr, ob);
    // A one-pixel frame is what erode takes off the outer shape, so it follows the exact outline.
    // Wider pens use a second, smaller shape, which is empty when the pen leaves no room inside.
    RegionData inner = (w == 1) ? erode(outer, 1, 1) : (il < ir && it < ib ? shape(il, it, ir, ib) : RegionData());
    if (w == 1 && !pd.pattern.empty() && is_rect) {
        // Styled pens: the brush inside, then the outline walked as lines.
        fill_and_frame(d, tg, inner, RegionData(), false, pd);
        std::vector<POINT> pts{{l, t}, {r - 1, t}, {r - 1, b - 1}, {l, b - 1}};
        draw_polyline(pd, pts, true);
        return TRUE;
    }
    // fill_and_frame expects the inside in logical coordinates but the frame in target pixels, so
    // only the frame is converted here.
    RegionData frame = to_pixels(RegionData::combine(outer, inner, RGN_DIFF), tg);
    fill_and_frame(d, tg, inner, frame, true, pd);
    return TRUE;
}

}  // namespace

}  // namespace ql::gdi

using namespace ql::gdi;

// Declares d and holds the DC's lock until the enclosing block ends, so it can appear once per
// scope. The lock is recursive, so the same thread may enter another drawing call while holding
// it.
#define DC_OR(h, fail)                                  \
    DC* d = dc_from(h);                                 \
    if (!d) return fail;                                \
    std::lock_guard<std::recursive_mutex> dc_guard(d->lock)

extern "C" {

QLAPI BOOL MoveToEx(HDC dc, int x, int y, LPPOINT old) {
    DC_OR(dc, FALSE);
    if (old) *old = d->s.pos;
    d->s.pos = POINT{x, y};
    // An open path only notes the move; path_line_to or PolyBezierTo writes the start point when
    // something is drawn.
    if (d->path.open) d->path.pending_move = true;
    return TRUE;
}

QLAPI BOOL GetCurrentPositionEx(HDC dc, LPPOINT out) {
    DC_OR(dc, FALSE);
    if (!out) return FALSE;
    *out = d->s.pos;
    return TRUE;
}

QLAPI BOOL LineTo(HDC dc, int x, int y) {
    DC_OR(dc, FALSE);
    POINT to{x, y};
    if (d->path.open) {
        path_line_to(d, to);
    } else {
        Target t;
        if (make_target(d, t)) {
            PenDraw pd(t, d->s, d->s.pen, d->s.dc_pen_colour);
            draw_polyline(pd, {d->s.pos, to}, false);
        }
    }
    // The position is changed last, as both branches start from the old one. It moves even when
    // there is no target.
    d->s.pos = to;
    return TRUE;
}

QLAPI BOOL Polyline(HDC dc, const POINT* points, int count) {
    DC_OR(dc, FALSE);
    if (!points || count < 2) return FALSE;
    std::vector<POINT> pts(points, points + count);
    if (d->path.open) {
        path_figure(d, pts, false);
        return TRUE;
    }
    Target t;
    if (make_target(d, t)) {
        PenDraw pd(t, d->s, d->s.pen, d->s.dc_pen_colour);
        draw_polyline(pd, pts, false);
    }
    return TRUE;
}

QLAPI BOOL PolylineTo(HDC dc, const POINT* points, int count) {
    DC_OR(dc, FALSE);
    if (!points || count < 1) return FALSE;
    // The current position becomes the first point of the line, unlike Polyline, which neither
    // reads nor moves it.
    std::vector<POINT> pts{d->s.pos};
    pts.insert(pts.end(), points, points + count);
    if (d->path.open) {
        for (int i = 0; i < count; ++i) {
            path_line_to(d, points[i]);
            // The position follows each point and ends on the last one, as it does when drawing
            // directly.
            d->s.pos = points[i];
        }
        return TRUE;
    }
    Target t;
    if (make_target(d, t)) {
        PenDraw pd(t, d->s, d->s.pen, d->s.dc_pen_colour);
        draw_polyline(pd, pts, false);
    }
    d->s.pos = points[count - 1];
    return TRUE;
}

QLAPI BOOL PolyBezier(HDC dc, const POINT* points, DWORD count) {
    DC_OR(dc, FALSE);
    // One start point and three for each curve: 4, 7, 10 and so on. Testing for less than 4 first
    // keeps count - 1 from wrapping around at 0.
    if (!points || count < 4 || (count - 1) % 3 != 0) return FALSE;
    if (d->path.open) {
        path_add(d, points[0], PT_MOVETO);
        // Control points go into the path as they are; they are flattened when the path is used or
        // by FlattenPath.
        for (DWORD i = 1; i < count; ++i) path_add(d, points[i], PT_BEZIERTO);
        d->path.pending_move = false;
        return TRUE;
    }
    Target t;
    if (make_target(d, t)) {
        PenDraw pd(t, d->s, d->s.pen, d->s.dc_pen_colour);
        draw_polyline(pd, bezier_points(points[0], points + 1, (count - 1) / 3), false);
    }
    return TRUE;
}

QLAPI BOOL PolyBezierTo(HDC dc, const POINT* points, DWORD count) {
    DC_OR(dc, FALSE);
    // The start is the current position, so the count is a plain multiple of three.
    if (!points || count < 3 || count % 3 != 0) return FALSE;
    if (d->path.open) {
        if (d->path.pending_move || d->path.points.empty()) {
            path_add(d, d->s.pos, PT_MOVETO);
            d->path.pending_move = false;
        }
        for (DWORD i = 0; i < count; ++i) path_add(d, points[i], PT_BEZIERTO);
    } else {
        Target t;
        if (make_target(d, t)) {
            PenDraw pd(t, d->s, d->s.pen, d->s.dc_pen_colour);
            draw_polyline(pd, bezier_points(d->s.pos, points, count / 3), false);
        }
    }
    d->s.pos = points[count - 1];
    return TRUE;
}

QLAPI BOOL PolyPolygon(HDC dc, const POINT* points, const INT* counts, int polygons) {
    DC_OR(dc, FALSE);
    if (!points || !counts || polygons < 1) return FALSE;
    std::vector<std::vector<POINT>> figs;
    const POINT* p = points;
    for (int i = 0; i < polygons; ++i) {
        // All the counts are checked before anything is drawn or added to the path, so a refused
        // call leaves both unchanged.
        if (counts[i] < 2) return FALSE;
        figs.emplace_back(p, p + counts[i]);
        p += counts[i];
    }
    if (d->path.open) {
        for (const auto& f : figs) path_figure(d, f, true);
        return TRUE;
    }
    Target t;
    if (!make_target(d, t)) return TRUE;
    PenDraw pd(t, d->s, d->s.pen, d->s.dc_pen_colour);
    // The first visible logical row, less one spare; polygon_region is asked for the visible rows
    // and one more on either side.
    int y0 = -(t.log_to_dev_y + t.dev_to_pix_y) - 1;
    RegionData inside = polygon_region(figs, d->s.poly_fill, y0, y0 + t.height + 2);
    if (pd.null_pen) {
        fill_and_frame(d, t, inside, RegionData(), false, pd);
        return TRUE;
    }
    // A dashed outline is drawn over the full inside, so that the gaps between dashes show the
    // brush.
    if (!pd.pattern.empty()) {
        fill_and_frame(d, t, inside, RegionData(), false, pd);
        for (const auto& f : figs) draw_polyline(pd, f, true);
        return TRUE;
    }
    RegionData frame;
    // The outlines of all figures are joined before painting, so an edge shared by two polygons is
    // mixed once.
    for (const auto& f : figs) frame = RegionData::combine(frame, outline_pixels(pd, f), RGN_OR);
    fill_and_frame(d, t, inside, frame, true, pd);
    return TRUE;
}

QLAPI BOOL Polygon(HDC dc, const POINT* points, int count) {
    INT c = count;
    return PolyPolygon(dc, points, &c, 1);
}

QLAPI BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
    {
        // The lock taken here ends with the block; draw_boxed looks up the DC and locks it again
        // for itself.
        DC_OR(dc, FALSE);
        if (d->path.open) {
            normalise(left, top, right, bottom);
            // The path runs through the last pixels inside the box, hence right - 1 and bottom -
            // 1.
            path_figure(d, {{left, top}, {right - 1, top}, {right - 1, bottom - 1}, {left, bottom - 1}}, true);
            return TRUE;
        }
    }
    return draw_boxed(dc, left, top, right, bottom, true,
                      [](int l, int t, int r, int b, int y0, int y1) {
                          // Only the rows the target can show are made, however tall the rectangle
                          // is.
                          return RegionData::rect(l, std::max(t, y0), r, std::min(b, y1));
                      });
}

QLAPI BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
    {
        DC_OR(dc, FALSE);
        if (d->path.open) {
            normalise(left, top, right, bottom);
            std::vector<POINT> pts = ellipse_bezier(left, top, right - 1, bottom - 1);
            path_add(d, pts[0], PT_MOVETO);
            for (size_t i = 1; i < pts.size(); ++i) path_add(d, pts[i], PT_BEZIERTO);
            d->path.types.back() |= PT_CLOSEFIGURE;
            d->path.pending_move = false;
            return TRUE;
        }
    }
    return draw_boxed(dc, left, top, right, bottom, false,
                      [](int l, int t, int r, int b, int y0, int y1) { return ellipse_region(l, t, r, b, y0, y1); });
}

QLAPI BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height) {
    // The corner size is captured and handed on unchanged for whichever shape draw_boxed asks for,
    // outer or inner.
    return draw_boxed(dc, left, top, right, bottom, false, [width, height](int l, int t, int r, int b, int y0, int y1) {
        return round_rect_region(l, t, r, b, width, height, y0, y1);
    });
}

// ---------------------------------------------------------------- rectangles and regions
static BOOL brush_fill(HDC dc, const RegionData& logical, HBRUSH brush, int rop2) {
    DC_OR(dc, FALSE);
    Brush scratch;
    Brush* b = brush_from_handle(brush, scratch);
    if (!b) return FALSE;
    Target t;
    if (!make_target(d, t)) return TRUE;
    Paint p = brush_paint(t, d->s, b);
    // The caller's mix mode replaces the DC's: FillRect, FrameRect, FillRgn and FrameRgn copy even
    // while the DC is set to XOR.
    p.rop2 = rop2;
    paint_pixels(t, to_pixels(logical, t), p);
    return TRUE;
}

QLAPI int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    if (!rect) return 0;
    // An empty rectangle succeeds without a look at the brush, as long as the DC is valid.
    if (rect->left >= rect->right || rect->top >= rect->bottom) return dc_from(dc) ? 1 : 0;
    return brush_fill(dc, RegionData::rect(rect->left, rect->top, rect->right, rect->bottom), brush, R2_COPYPEN);
}

QLAPI int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
    if (!rect) return 0;
    if (rect->left >= rect->right || rect->top >= rect->bottom) return dc_from(dc) ? 1 : 0;
    RegionData outer = RegionData::rect(rect->left, rect->top, rect->right, rect->bottom);
    RegionData inner = RegionData::rect(rect->left + 1, rect->top + 1, rect->right - 1, rect->bottom - 1);
    // Below three pixels in either direction there is no inside, so the whole rectangle is
    // painted.
    if (rect->right - rect->left < 3 || rect->bottom - rect->top < 3) inner = RegionData();
    return brush_fill(dc, RegionData::combine(outer, inner, RGN_DIFF), brush, R2_COPYPEN);
}

static BOOL invert_logical(HDC dc, const RegionData& logical) {
    DC_OR(dc, FALSE);
    Target t;
    if (!make_target(d, t)) return TRUE;
    Paint p;
    p.mode = Paint::Solid;
    // R2_NOT ignores the paint's value, so no colour is set. What is inverted is the stored value,
    // which on an indexed target is the index, and doing it twice brings the old pixels back.
    p.rop2 = R2_NOT;
    paint_pixels(t, to_pixels(logical, t), p);
    return TRUE;
}

QLAPI BOOL InvertRect(HDC dc, const RECT* rect) {
    if (!rect) return FALSE;
    return invert_logical(dc, RegionData::rect(rect->left, rect->top, rect->right, rect->bottom));
}

QLAPI BOOL DrawFocusRect(HDC dc, const RECT* rect) {
    if (!rect) return FALSE;
    int l = rect->left, t = rect->top, r = rect->right, b = rect->bottom;
    if (l >= r || t >= b) return FALSE;
    std::vector<POINT> px;
    // Every second pixel is taken from the left edge on: a width of 5 gives offsets 0, 2 and 4, on
    // the top and bottom rows alike.
    for (int x = l; x < r; x += 2) {
        px.push_back(POINT{x, t});
        px.push_back(POINT{x, b - 1});
    }
    for (int y = t; y < b; y += 2) {
        px.push_back(POINT{l, y});
        px.push_back(POINT{r - 1, y});
    }
    // Corners are listed twice. The region merges them, otherwise they would be inverted back, and
    // a second call with the same rectangle removes the whole frame.
    return invert_logical(dc, region_from_pixels(px));
}

QLAPI BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
    DC_OR(dc, FALSE);
    // A negative size reaches to the left or upwards: x = 10 with width -4 covers columns 6 to 9.
    if (width < 0) { x += width; width = -width; }
    if (height < 0) { y += height; height = -height; }
    // The truth table is the third byte of the code. Only its four entries with source 0 are used,
    // regrouped into the order of the R2 codes: PATCOPY has 0xF0, giving t2 = 12 and code 13,
    // R2_COPYPEN; DSTINVERT has 0x55, giving 5 and code 6, R2_NOT.
    uint8_t t3 = (uint8_t)(rop >> 16);
    // Without a source the operation is a mix of pattern and destination.
    unsigned t2 = 0;
    if (t3 & (1 << 5)) t2 |= 8;  // P=1 D=1
    if (t3 & (1 << 4)) t2 |= 4;  // P=1 D=0
    if (t3 & (1 << 1)) t2 |= 2;  // P=0 D=1
    if (t3 & (1 << 0)) t2 |= 1;  // P=0 D=0
    Target t;
    if (!make_target(d, t)) return TRUE;
    Brush scratch;
    const Brush* b = current_brush(d->s, scratch);
    Paint p = brush_paint(t, d->s, b);
    // The upper half of the table is for pattern 1 and the lower for pattern 0. When they are
    // equal, as in 0x55, the pattern has no influence, and the call works without a brush.
    bool uses_pattern = ((t3 >> 4) & 0x0F) != (t3 & 0x0F);
    if (p.mode == Paint::None) {
        if (uses_pattern) return TRUE;
        p.mode = Paint::Solid;  // the pattern does not matter
    }
    p.rop2 = (int)t2 + 1;
    paint_pixels(t, to_pixels(RegionData::rect(x, y, x + width, y + height), t), p);
    return TRUE;
}

static RegionData logical_region(HRGN region, bool& ok) {
    auto* r = static_cast<RegionObject*>(lookup(region, Kind::Region));
    // ok tells a bad handle from a valid but empty region, as both return an empty one.
    ok = r != nullptr;
    return r ? r->data : RegionData();
}

QLAPI BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush) {
    bool ok;
    RegionData r = logical_region(region, ok);
    return ok ? brush_fill(dc, r, brush, R2_COPYPEN) : FALSE;
}

QLAPI BOOL PaintRgn(HDC dc, HRGN region) {
    bool ok;
    RegionData r = logical_region(region, ok);
    if (!ok) return FALSE;
    DC_OR(dc, FALSE);
    Target t;
    if (!make_target(d, t)) return TRUE;
    Brush scratch;
    // Uses the DC's own brush and mix mode, while FillRgn is given a brush and copies.
    Paint p = brush_paint(t, d->s, current_brush(d->s, scratch));
    paint_pixels(t, to_pixels(r, t), p);
    return TRUE;
}

QLAPI BOOL InvertRgn(HDC dc, HRGN region) {
    bool ok;
    RegionData r = logical_region(region, ok);
    return ok ? invert_logical(dc, r) : FALSE;
}

// The frame is the part of the region within `width` columns or `height` rows
// of its outside.
QLAPI BOOL FrameRgn(HDC dc, HRGN region, HBRUSH brush, int width, int height) {
    bool ok;
    RegionData r = logical_region(region, ok);
    if (!ok || width < 0 || height < 0) return FALSE;
    RegionData inner = r;
    // Peels one pixel at a time: width 3 and height 1 take one step in both directions, then two
    // sideways only. With both at 0 nothing is peeled and the frame is empty.
    for (int i = 0; i < std::max(width, height); ++i) inner = erode(inner, i < width ? 1 : 0, i < height ? 1 : 0);
    return brush_fill(dc, RegionData::combine(r, inner, RGN_DIFF), brush, R2_COPYPEN);
}

// ---------------------------------------------------------------- paths
QLAPI BOOL BeginPath(HDC dc) {
    DC_OR(dc, FALSE);
    d->path.clear();
    d->path.open = true;
    // Makes the first line start at whatever the current position is by then, without a MoveToEx.
    d->path.pending_move = true;
    return TRUE;
}

QLAPI BOOL EndPath(HDC dc) {
    DC_OR(dc, FALSE);
    if (!d->path.open) return FALSE;
    d->path.open = false;
    // Only a finished path can be filled, stroked, flattened, read or made into a region; those
    // calls test this flag.
    d->path.closed = true;
    return TRUE;
}

QLAPI BOOL AbortPath(HDC dc) {
    DC_OR(dc, FALSE);
    d->path.clear();
    return TRUE;
}

QLAPI BOOL CloseFigure(HDC dc) {
    DC_OR(dc, FALSE);
    if (!d->path.open || d->path.points.empty()) return FALSE;
    d->path.types.back() |= PT_CLOSEFIGURE;
    // Whatever line comes next starts a new figure at the current position instead of continuing
    // the closed one.
    d->path.pending_move = true;
    return TRUE;
}

QLAPI BOOL FlattenPath(HDC dc) {
    DC_OR(dc, FALSE);
    if (!d->path.closed) return FALSE;
    flatten_path(d->path);
    return TRUE;
}

QLAPI int GetPath(HDC dc, LPPOINT points, LPBYTE types, int count) {
    DC_OR(dc, -1);
    if (!d->path.closed) return -1;
    int n = (int)d->path.points.size();
    // A count of 0 asks for the size only, so a caller can call twice: once to size its arrays and
    // once to fill them. The path is kept.
    if (count == 0) return n;
    if (count < n || !points || !types) return -1;
    std::copy(d->path.points.begin(), d->path.points.end(), points);
    std::copy(d->path.types.begin(), d->path.types.end(), types);
    return n;
}

static HRGN new_region_object(RegionData r) {
    auto* o = new (std::nothrow) RegionObject;
    if (!o) return nullptr;
    o->data = std::move(r);
    return (HRGN)register_object(o);
}

// The path's region; only rows [y0, y1) of the result are made.
static bool take_path_region(DC* d, RegionData& out, int y0 = kAllRows0, int y1 = kAllRows1) {
    if (!d->path.closed) return false;
    std::vector<std::vector<POINT>> figs;
    std::vector<bool> closed;
    path_figures(d->path, figs, closed);
    // Each figure is handed over without its closed flag, so open ones take part in the region
    // too. The path stays in the DC; path_to_region clears it.
    out = polygon_region(figs, d->s.poly_fill, y0, y1);
    return true;
}

static HRGN path_to_region(HDC dc, const RECT* within) {
    DC_OR(dc, nullptr);
    RegionData r;
    // The region is returned in device coordinates, while path points are logical; this is the
    // shift between them.
    const int dx = d->s.viewport_org.x - d->s.window_org.x, dy = d->s.viewport_org.y - d->s.window_org.y;
    if (within && (within->left >= within->right || within->top >= within->bottom)) {
        d->path.clear();
        return new_region_object(RegionData());
    }
    // `within` is in device coordinates, so its rows are shifted back before the logical figures
    // are scanned: with dy = 5, rows 20 to 30 become 15 to 25. The intersection below then trims
    // the columns.
    if (within ? !take_path_region(d, r, within->top - dy, within->bottom - dy) : !take_path_region(d, r))
        return nullptr;
    d->path.clear();
    r.offset(dx, dy);
    if (within)
        r = RegionData::combine(r, RegionData::rect(within->left, within->top, within->right, within->bottom), RGN_AND);
    return new_region_object(std::move(r));
}

QLAPI HRGN PathToRegion(HDC dc) { return path_to_region(dc, nullptr); }

QLAPI HRGN QlPathToRegionWithin(HDC dc, const RECT* within) {
    // A null rectangle is refused here, since path_to_region would take it to mean no limit.
    if (!within) return nullptr;
    return path_to_region(dc, within);
}

static BOOL path_draw(HDC dc, bool fill, bool stroke) {
    DC_OR(dc, FALSE);
    if (!d->path.closed) return FALSE;
    std::vector<std::vector<POINT>> figs;
    std::vector<bool> closed;
    path_figures(d->path, figs, closed);
    Target t;
    if (make_target(d, t)) {
        PenDraw pd(t, d->s, d->s.pen, d->s.dc_pen_colour);
        int y0 = -(t.log_to_dev_y + t.dev_to_pix_y) - 1;
        // The fill goes first and covers the whole inside; the stroke is then drawn over it.
        if (fill)
            fill_and_frame(d, t, polygon_region(figs, d->s.poly_fill, y0, y0 + t.height + 2), RegionData(), false, pd);
        if (stroke)
            for (size_t i = 0; i < figs.size(); ++i) draw_polyline(pd, figs[i], closed[i] || fill);
    }
    // The path is used up by drawing, even when there was no target.
    d->path.clear();
    return TRUE;
}

QLAPI BOOL FillPath(HDC dc) { return path_draw(dc, true, false); }
QLAPI BOOL StrokePath(HDC dc) { return path_draw(dc, false, true); }
QLAPI BOOL StrokeAndFillPath(HDC dc) { return path_draw(dc, true, true); }

QLAPI BOOL SelectClipPath(HDC dc, int mode) {
    // PathToRegion clears the path and returns device coordinates. The region is a temporary one,
    // deleted whether or not the clip call succeeded.
    HRGN r = PathToRegion(dc);
    if (!r) return FALSE;
    int res = ExtSelectClipRgn(dc, r, mode);
    DeleteObject(r);
    return res != ERROR;
}

// ---------------------------------------------------------------- pixels
QLAPI COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour) {
    DC_OR(dc, CLR_INVALID);
    Target t;
    if (!make_target(d, t)) return CLR_INVALID;
    int px = x + t.log_to_dev_x + t.dev_to_pix_x, py = y + t.log_to_dev_y + t.dev_to_pix_y;
    // Outside the clip nothing is written and CLR_INVALID is returned, which SetPixelV reports as
    // FALSE.
    if (!t.clip.contains(px, py)) return CLR_INVALID;
    uint32_t v = map_colour(t, d->s, colour);
    t.set(px, py, v);
    t.mark(px, py, px + 1, py + 1);
    // Returns the colour as the target stores it, which may differ from the one asked for: a grey
    // on a black and white target comes back as one of those two. The mix mode plays no part here.
    uint32_t rgb = t.to_rgb(v);
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

QLAPI BOOL SetPixelV(HDC dc, int x, int y, COLORREF colour) { return SetPixel(dc, x, y, colour) != CLR_INVALID; }

QLAPI COLORREF GetPixel(HDC dc, int x, int y) {
    DC_OR(dc, CLR_INVALID);
    Target t;
    if (!make_target(d, t)) return CLR_INVALID;
    int px = x + t.log_to_dev_x + t.dev_to_pix_x, py = y + t.log_to_dev_y + t.dev_to_pix_y;
    // The clip applies to reading as well, so a hidden pixel gives CLR_INVALID and get is not
    // called outside the bitmap.
    if (!t.clip.contains(px, py)) return CLR_INVALID;
    uint32_t rgb = t.to_rgb(t.get(px, py));
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

}  // extern "C"
