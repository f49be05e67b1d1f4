// The GDI object table (handles with generations, safe from any thread),
// stock objects, pens, brushes, fonts, palettes and object selection.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "gdi_internal.h"
#include "qlwin/window.h"

// The window area answers it; a build without it still links.
#pragma weak GetSysColor

namespace ql::gdi {

namespace {

// One entry of the handle table. The generation outlives the object: it is raised when the slot is
// freed, so handles to the former occupant no longer match once the slot is used again.
struct Slot {
    Object* obj = nullptr;
    uint32_t gen = 1;
};

// The mutex guards the slots, the free list and the select and pending-delete state that the
// functions below change. Entries of free_list before free_head are already used up; those from
// free_head on are waiting, so the list works as a queue.
struct Table {
    std::mutex m;
    std::vector<Slot> slots;
    std::vector<uint32_t> free_list;  // reused oldest first
    size_t free_head = 0;
};

// The table is never destroyed, so code that runs during static destruction can still look up and
// release handles.
Table& table() {
    static Table* t = new Table;  // lives for the whole process
    return *t;
}

// handle = generation << 32 | index << 4 | kind; never null.
uintptr_t make_handle(uint32_t index, uint32_t gen, Kind k) {
    // The kind takes bits 0 to 3, the index bits 4 to 31 and the generation the upper half, which
    // needs a 64-bit uintptr_t. Index 5, generation 1 and Kind::Brush (2) give 0x100000052.
    return ((uintptr_t)gen << 32) | ((uintptr_t)index << 4) | (uintptr_t)k;
}

// The caller must hold the table mutex. Objects marked pending_delete are still returned here;
// lookup and lookup_any filter them out, while DeleteObject tests the flag itself.
Object* lookup_locked(const void* handle) {
    uintptr_t h = (uintptr_t)handle;
    if (h == 0) return nullptr;
    uint32_t index = (uint32_t)((h >> 4) & 0x0FFFFFFFu);
    uint32_t gen = (uint32_t)(h >> 32);
    Table& t = table();
    if (index >= t.slots.size()) return nullptr;
    Slot& s = t.slots[index];
    // A slot that is empty, has moved on to a later generation or holds another kind makes the
    // handle stale. The kind is compared too, so a handle with altered low bits does not match.
    if (!s.obj || s.gen != gen || (uintptr_t)s.obj->kind != (h & 0xF)) return nullptr;
    return s.obj;
}

// The caller holds the table mutex and deletes the object itself afterwards; this only detaches it
// from its slot. If the slot no longer holds this object nothing happens, so an index cannot enter
// the free list twice.
void free_slot_locked(Object* o) {
    Table& t = table();
    uint32_t index = (uint32_t)((o->handle >> 4) & 0x0FFFFFFFu);
    if (index < t.slots.size() && t.slots[index].obj == o) {
        t.slots[index].obj = nullptr;
        t.slots[index].gen++;
        // Generation 0 is skipped on wrap-around. Without an upper half, index 0 with Kind::Brush
        // would give handle 2, which brush_from_handle reads as a system colour.
        if (t.slots[index].gen == 0) t.slots[index].gen = 1;
        t.free_list.push_back(index);
    }
}

}  // namespace

std::mutex& table_mutex() { return table().m; }

// Ownership passes in even on failure: when no slot can be had the object is deleted and 0
// returned, so the Create functions can return the result directly and must not touch the object
// afterwards.
uintptr_t register_object(Object* o) {
    if (!o) return 0;
    Table& t = table();
    std::lock_guard<std::mutex> g(t.m);
    uint32_t index;
    // Keep a good stock of freed slots before reusing one, so a stale handle
    // does not soon name a new object.
    if (t.free_list.size() - t.free_head > 256) {
        index = t.free_list[t.free_head++];
        // The used-up front of the queue is cut off only after more than 4096 entries, which keeps
        // the list from growing for ever without moving its contents on each reuse.
        if (t.free_head > 4096) {
            t.free_list.erase(t.free_list.begin(), t.free_list.begin() + (ptrdiff_t)t.free_head);
            t.free_head = 0;
        }
    } else {
        // The index has 28 bits in the handle; a larger one would spill into the generation.
        if (t.slots.size() >= 0x0FFFFFFFu) {
            delete o;
            return 0;
        }
        index = (uint32_t)t.slots.size();
        // No room for another slot: the object is not made.
        try {
            t.slots.push_back(Slot{});
        } catch (const std::bad_alloc&) {
            delete o;
            return 0;
        }
    }
    t.slots[index].obj = o;
    // The generation is read from the slot, not restarted, since a reused slot carries the value
    // raised by free_slot_locked.
    o->handle = make_handle(index, t.slots[index].gen, o->kind);
    return o->handle;
}

// The kind in the low four bits is checked before the lock is taken, so a handle of the wrong kind
// costs no locking. The mutex is not recursive: code that already holds it must use lookup_locked.
// The lock is gone on return, so it does not protect the use of the returned pointer.
Object* lookup(const void* handle, Kind kind) {
    if (((uintptr_t)handle & 0xF) != (uintptr_t)kind) return nullptr;
    std::lock_guard<std::mutex> g(table().m);
    Object* o = lookup_locked(handle);
    // After DeleteObject a still selected object counts as gone for handle users, though the DCs
    // holding it keep using it by pointer.
    return (o && !o->pending_delete) ? o : nullptr;
}

Object* lookup_any(const void* handle) {
    std::lock_guard<std::mutex> g(table().m);
    Object* o = lookup_locked(handle);
    return (o && !o->pending_delete) ? o : nullptr;
}

// Each retain needs one matching release_object; while the count is above zero, DeleteObject only
// marks the object.
void retain_object(Object* o) {
    if (!o) return;
    std::lock_guard<std::mutex> g(table().m);
    o->select_count++;
}

// Lets go of one selection. The object is freed here only if DeleteObject was called earlier and
// this was the last holder; otherwise it lives on unselected.
void release_object(Object* o) {
    if (!o) return;
    bool free_it = false;
    {
        std::lock_guard<std::mutex> g(table().m);
        if (o->select_count > 0) o->select_count--;
        if (o->select_count == 0 && o->pending_delete) {
            free_slot_locked(o);
            free_it = true;
        }
    }
    // The slot is emptied under the lock but the destructor runs outside it, so freeing a large
    // object does not hold up other threads and a destructor may use the table.
    if (free_it) delete o;
}

DC* dc_from(HDC h) { return static_cast<DC*>(lookup(h, Kind::DC)); }

// The pixels are released with free, so bits must come from malloc or its relatives, or be null.
Bitmap::~Bitmap() { std::free(bits); }

// ---------------------------------------------------------------- stock objects
namespace {

// The twenty static colours in palette order. The default palette holds them in one run, while
// GetSystemPaletteEntries puts the first ten at the bottom and the last ten at the top of its 256
// entries.
const PALETTEENTRY kSystemColours[20] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},   {0, 0, 128, 0},
    {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0}, {192, 220, 192, 0}, {166, 202, 240, 0},
    {255, 251, 240, 0}, {160, 160, 164, 0}, {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},
    {255, 255, 0, 0},   {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
};

// Handles indexed by the stock object number; numbers without an object stay null. The palette is
// also kept as a pointer so that default_palette needs no table lookup.
struct Stock {
    HGDIOBJ objects[20] = {};
    Palette* palette = nullptr;
};

// Builds one stock object without registering it; stock() does that and sets the stock flag.
// Numbers without a case give null.
Object* make_stock(int i) {
    auto brush = [](UINT style, COLORREF c) {
        auto* b = new Brush;
        b->style = style;
        b->colour = c;
        return b;
    };
    auto pen = [](int style, COLORREF c) {
        auto* p = new Pen;
        p->style = (UINT)style;
        p->colour = c;
        return p;
    };
    auto font = [](const char* face, int height, bool fixed) {
        auto* f = new Font;
        f->log.lfHeight = height;
        f->log.lfWeight = FW_NORMAL;
        f->log.lfPitchAndFamily = fixed ? (FIXED_PITCH | FF_MODERN) : (VARIABLE_PITCH | FF_SWISS);
        std::strncpy(f->log.lfFaceName, face, LF_FACESIZE - 1);
        return f;
    };
    switch (i) {
        case WHITE_BRUSH: return brush(BS_SOLID, RGB(255, 255, 255));
        case LTGRAY_BRUSH: return brush(BS_SOLID, RGB(192, 192, 192));
        case GRAY_BRUSH: return brush(BS_SOLID, RGB(128, 128, 128));
        case DKGRAY_BRUSH: return brush(BS_SOLID, RGB(64, 64, 64));
        case BLACK_BRUSH: return brush(BS_SOLID, RGB(0, 0, 0));
        case NULL_BRUSH: return brush(BS_NULL, 0);
        case WHITE_PEN: return pen(PS_SOLID, RGB(255, 255, 255));
        case BLACK_PEN: return pen(PS_SOLID, RGB(0, 0, 0));
        case NULL_PEN: return pen(PS_NULL, 0);
        case OEM_FIXED_FONT:
        case ANSI_FIXED_FONT:
        case SYSTEM_FIXED_FONT: return font("Monospace", 16, true);
        case ANSI_VAR_FONT:
        case SYSTEM_FONT:
        case DEVICE_DEFAULT_FONT: return font("Sans Serif", 16, false);
        // A negative lfHeight asks for a character height, here 11, whereas the positive 16 of the
        // other stock fonts is the height of the whole cell.
        case DEFAULT_GUI_FONT: return font("Sans Serif", -11, false);
        case DEFAULT_PALETTE: {
            auto* p = new Palette;
            p->entries.assign(kSystemColours, kSystemColours + 20);
            return p;
        }
        // The white set here is only the object's own colour; dc_colour makes the fill take the
        // brush colour of the DC instead. DC_PEN below works the same way.
        case DC_BRUSH: {
            Brush* b = brush(BS_SOLID, RGB(255, 255, 255));
            b->dc_colour = true;
            return b;
        }
        case DC_PEN: {
            Pen* p = pen(PS_SOLID, 0);
            p->dc_colour = true;
            return p;
        }
        default: return nullptr;
    }
}

// Built once on first use, even if several threads arrive together. It registers objects and so
// takes the table mutex; a first call made while holding that mutex would deadlock.
Stock& stock() {
    static Stock* s = [] {
        auto* st = new Stock;
        for (int i = 0; i < 20; ++i) {
            Object* o = make_stock(i);
            if (!o) continue;
            // Set before registration, so the object is already protected from DeleteObject when
            // its handle comes into being.
            o->stock = true;
            st->objects[i] = (HGDIOBJ)register_object(o);
            if (i == DEFAULT_PALETTE) st->palette = static_cast<Palette*>(o);
        }
        return st;
    }();
    return *s;
}

// GetSysColor is a weak symbol, so its address is null in a build without it and light grey is
// used. A COLORREF has red in its low byte; the result has red in bits 16 to 23.
uint32_t sys_colour_rgb(int index) {
    COLORREF c = GetSysColor ? GetSysColor(index) : RGB(192, 192, 192);
    return (uint32_t)GetRValue(c) << 16 | (uint32_t)GetGValue(c) << 8 | GetBValue(c);
}

}  // namespace

Palette* default_palette() { return stock().palette; }

// Handles 1 to 31 mean system colour index plus one, so 6 gives colour 5. They cannot clash with
// table handles, which have a nonzero upper half. For these the result points at the caller's
// scratch brush, which must live as long as the result is used; only its style and colour are set.
Brush* brush_from_handle(HBRUSH h, Brush& scratch) {
    uintptr_t v = (uintptr_t)h;
    if (v >= 1 && v <= 31) {
        uint32_t rgb = sys_colour_rgb((int)v - 1);
        scratch.style = BS_SOLID;
        scratch.colour = RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
        return &scratch;
    }
    return static_cast<Brush*>(lookup(h, Kind::Brush));
}

}  // namespace ql::gdi

using namespace ql::gdi;

extern "C" {

// The first call creates the whole set. The handles stay the same for the life of the process, as
// DeleteObject leaves stock objects alone.
QLAPI HGDIOBJ GetStockObject(int object) {
    if (object < 0 || object >= 20) return nullptr;
    return stock().objects[object];
}

// Stock objects report success without being deleted, DCs are refused, and a second delete of the
// same handle fails.
QLAPI BOOL DeleteObject(HGDIOBJ object) {
    Object* o = nullptr;
    {
        // One lock covers the lookup, the tests and the mark, so of two threads deleting the same
        // handle only one goes on. lookup would lock the mutex again, hence lookup_locked.
        std::lock_guard<std::mutex> g(table_mutex());
        o = lookup_locked(object);
        if (!o || o->kind == Kind::DC || o->pending_delete) return FALSE;
        if (o->stock) return TRUE;
        o->pending_delete = true;
        // Still selected: freed when the last DC lets it go.
        if (o->select_count > 0) return TRUE;
        free_slot_locked(o);
    }
    delete o;
    return TRUE;
}

QLAPI DWORD GetObjectType(HGDIOBJ object) {
    Object* o = lookup_any(object);
    if (!o) return 0;
    switch (o->kind) {
        case Kind::Pen: return static_cast<Pen*>(o)->extended ? OBJ_EXTPEN : OBJ_PEN;
        case Kind::Brush: return OBJ_BRUSH;
        case Kind::Font: return OBJ_FONT;
        case Kind::Palette: return OBJ_PAL;
        case Kind::Bitmap: return OBJ_BITMAP;
        case Kind::Region: return OBJ_REGION;
        case Kind::DC: return static_cast<DC*>(o)->surface_dc ? OBJ_DC : OBJ_MEMDC;
        default: return 0;
    }
}

// A null buffer asks for the size needed. Otherwise the result is the size of the data, or 0 for a
// bad handle, a negative size or a buffer too small; only fonts may be cut short to fit.
QLAPI int GetObjectA(HGDIOBJ object, int bytes, LPVOID out) {
    Object* o = lookup_any(object);
    if (!o || bytes < 0) return 0;
    switch (o->kind) {
        case Kind::Pen: {
            auto* p = static_cast<Pen*>(o);
            if (p->extended) {
                // The structure declares one style entry in its tail, so the size counts from the
                // offset of that entry: a pen without user styles needs only the part before it.
                int need = (int)(offsetof(EXTLOGPEN, elpStyleEntry) + sizeof(DWORD) * p->user_style.size());
                if (!out) return need;
                if (bytes < (int)sizeof(EXTLOGPEN) && bytes < need) return 0;
                EXTLOGPEN e{};
                e.elpPenStyle = p->style;
                e.elpWidth = (DWORD)p->width;
                e.elpBrushStyle = BS_SOLID;
                e.elpColor = p->colour;
                e.elpNumEntries = (DWORD)p->user_style.size();
                std::memcpy(out, &e, std::min((size_t)bytes, offsetof(EXTLOGPEN, elpStyleEntry)));
                if ((size_t)bytes >= (size_t)need)
                    std::memcpy(static_cast<char*>(out) + offsetof(EXTLOGPEN, elpStyleEntry), p->user_style.data(),
                                p->user_style.size() * sizeof(DWORD));
                return need;
            }
            if (!out) return sizeof(LOGPEN);
            if (bytes < (int)sizeof(LOGPEN)) return 0;
            LOGPEN l{p->style, POINT{p->width, 0}, p->colour};
            std::memcpy(out, &l, sizeof l);
            return sizeof(LOGPEN);
        }
        case Kind::Brush: {
            auto* b = static_cast<Brush*>(o);
            if (!out) return sizeof(LOGBRUSH);
            if (bytes < (int)sizeof(LOGBRUSH)) return 0;
            LOGBRUSH l{b->style, b->colour, (ULONG_PTR)b->hatch};
            std::memcpy(out, &l, sizeof l);
            return sizeof(LOGBRUSH);
        }
        case Kind::Font: {
            auto* f = static_cast<Font*>(o);
            if (!out) return sizeof(LOGFONTA);
            // A shorter buffer gets the leading part of the LOGFONTA, and the count returned says
            // how much was copied.
            int n = std::min(bytes, (int)sizeof(LOGFONTA));
            std::memcpy(out, &f->log, (size_t)n);
            return n;
        }
        case Kind::Palette: {
            if (!out) return sizeof(WORD);
            if (bytes < (int)sizeof(WORD)) return 0;
            WORD n = (WORD)static_cast<Palette*>(o)->entries.size();
            std::memcpy(out, &n, sizeof n);
            return sizeof(WORD);
        }
        case Kind::Bitmap: {
            auto* b = static_cast<Bitmap*>(o);
            // The pixel pointer is given out only for DIB sections; other bitmaps report null.
            BITMAP bm{0, b->width, b->height, (LONG)b->stride, 1, (WORD)b->bpp, b->dib_section ? b->bits : nullptr};
            // Other bitmaps report rows padded to 16 bits, whatever the stride in memory: 17
            // pixels at 1 bit give (17 + 15) / 16 = 2 words, so 4 bytes.
            if (!b->dib_section) bm.bmWidthBytes = (LONG)(((b->width * b->bpp + 15) / 16) * 2);
            if (!out) return b->dib_section ? (int)sizeof(DIBSECTION) : (int)sizeof(BITMAP);
            // A section asked with a buffer too small for DIBSECTION falls through and fills a
            // plain BITMAP, so callers that know only BITMAP still work.
            if (b->dib_section && bytes >= (int)sizeof(DIBSECTION)) {
                DIBSECTION ds{};
                ds.dsBm = bm;
                ds.dsBmih = b->header;
                std::memcpy(ds.dsBitfields, b->masks, sizeof ds.dsBitfields);
                std::memcpy(out, &ds, sizeof ds);
                return sizeof(DIBSECTION);
            }
            if (bytes < (int)sizeof(BITMAP)) return 0;
            std::memcpy(out, &bm, sizeof bm);
            return sizeof(BITMAP);
        }
        default: return 0;
    }
}

// Reads the DC's pointers directly, so an object already passed to DeleteObject but still selected
// is returned too, with a handle that lookup no longer accepts.
QLAPI HGDIOBJ GetCurrentObject(HDC dc, UINT type) {
    DC* d = dc_from(dc);
    if (!d) return nullptr;
    Object* o = nullptr;
    switch (type) {
        case OBJ_PEN: o = d->s.pen; break;
        case OBJ_BRUSH: o = d->s.brush; break;
        case OBJ_FONT: o = d->s.font; break;
        case OBJ_PAL: o = d->s.palette; break;
        case OBJ_BITMAP: o = d->s.bitmap; break;
        default: return nullptr;
    }
    return o ? (HGDIOBJ)o->handle : nullptr;
}

// Nothing is reset; the result only tells whether the handle is live.
QLAPI BOOL UnrealizeObject(HGDIOBJ object) { return lookup_any(object) != nullptr; }

// Bad input is corrected rather than refused: an unknown style becomes solid and a negative width
// 0.
QLAPI HPEN CreatePen(int style, int width, COLORREF colour) {
    if (style < PS_SOLID || style > PS_INSIDEFRAME) style = PS_SOLID;
    auto* p = new (std::nothrow) Pen;
    if (!p) return nullptr;
    p->style = (UINT)style;
    p->width = width < 0 ? 0 : width;
    // Styled lines exist only one pixel wide; wider ones are solid.
    if (p->width > 1 && style >= PS_DASH && style <= PS_DASHDOTDOT) p->style = PS_SOLID;
    p->colour = colour;
    return (HPEN)register_object(p);
}

QLAPI HPEN CreatePenIndirect(const LOGPEN* pen) {
    if (!pen) return nullptr;
    return CreatePen((int)pen->lopnStyle, pen->lopnWidth.x, pen->lopnColor);
}

// Cosmetic pens must be exactly 1 wide. A user style needs 1 to 16 entries, and any other style
// must come with a count of 0.
QLAPI HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD style_count, const DWORD* styles) {
    if (!brush) return nullptr;
    bool geometric = (style & PS_TYPE_MASK) == PS_GEOMETRIC;
    if (!geometric && width != 1) return nullptr;
    if ((style & PS_STYLE_MASK) == PS_USERSTYLE) {
        if (!styles || style_count == 0 || style_count > 16) return nullptr;
    } else if (style_count != 0) {
        return nullptr;
    }
    auto* p = new (std::nothrow) Pen;
    if (!p) return nullptr;
    p->extended = true;
    p->style = style;
    // The cap keeps the unsigned width well inside the range of int, so a huge value cannot turn
    // negative.
    p->width = (int)std::min<DWORD>(width, 1u << 20);
    p->colour = brush->lbStyle == BS_NULL ? 0 : brush->lbColor;
    // A null brush makes the pen invisible: only the style bits change to PS_NULL, the type, cap
    // and join bits stay.
    if (brush->lbStyle == BS_NULL) p->style = (style & ~(DWORD)PS_STYLE_MASK) | PS_NULL;
    if ((style & PS_STYLE_MASK) == PS_USERSTYLE) p->user_style.assign(styles, styles + style_count);
    return (HPEN)register_object(p);
}

QLAPI HBRUSH CreateSolidBrush(COLORREF colour) {
    auto* b = new (std::nothrow) Brush;
    if (!b) return nullptr;
    b->style = BS_SOLID;
    b->colour = colour;
    return (HBRUSH)register_object(b);
}

QLAPI HBRUSH CreateHatchBrush(int hatch, COLORREF colour) {
    if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return nullptr;
    auto* b = new (std::nothrow) Brush;
    if (!b) return nullptr;
    b->style = BS_HATCHED;
    b->colour = colour;
    b->hatch = hatch;
    return (HBRUSH)register_object(b);
}

// The pixels are converted to 0x00RRGGBB and copied, so the bitmap may be changed or deleted
// afterwards without affecting the brush.
QLAPI HBRUSH CreatePatternBrush(HBITMAP bitmap) {
    auto* bm = static_cast<Bitmap*>(lookup(bitmap, Kind::Bitmap));
    if (!bm) return nullptr;
    auto* b = new (std::nothrow) Brush;
    if (!b) return nullptr;
    b->style = BS_PATTERN;
    b->pattern_w = bm->width;
    b->pattern_h = bm->height;
    Target t = bitmap_target(bm);
    b->pattern_rgb.resize((size_t)bm->width * bm->height);
    for (int y = 0; y < bm->height; ++y)
        for (int x = 0; x < bm->width; ++x) b->pattern_rgb[(size_t)y * bm->width + x] = t.to_rgb(t.get(x, y));
    return (HBRUSH)register_object(b);
}

QLAPI HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
    if (!brush) return nullptr;
    switch (brush->lbStyle) {
        case BS_SOLID: return CreateSolidBrush(brush->lbColor);
        case BS_HATCHED: return CreateHatchBrush((int)brush->lbHatch, brush->lbColor);
        case BS_NULL: {
            auto* b = new (std::nothrow) Brush;
            if (!b) return nullptr;
            b->style = BS_NULL;
            return (HBRUSH)register_object(b);
        }
        // For patterns lbHatch carries a bitmap handle instead of a hatch number.
        case BS_PATTERN: return CreatePatternBrush((HBITMAP)brush->lbHatch);
        default: return nullptr;
    }
}

// ---------------------------------------------------------------- palettes
QLAPI HPALETTE CreatePalette(const LOGPALETTE* palette) {
    if (!palette || palette->palNumEntries == 0 || palette->palVersion != 0x300) return nullptr;
    auto* p = new (std::nothrow) Palette;
    if (!p) return nullptr;
    p->entries.assign(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
    return (HPALETTE)register_object(p);
}

// A 6 by 6 by 6 colour cube of 216 entries in steps of 51, blue changing fastest. Levels r = 1, g
// = 2, b = 3 land at index 36 + 12 + 3 = 51 with the colour (51, 102, 153).
QLAPI HPALETTE CreateHalftonePalette(HDC) {
    auto* p = new (std::nothrow) Palette;
    if (!p) return nullptr;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                p->entries.push_back(PALETTEENTRY{(BYTE)(r * 51), (BYTE)(g * 51), (BYTE)(b * 51), 0});
    return (HPALETTE)register_object(p);
}

QLAPI UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, LPPALETTEENTRY out) {
    auto* p = static_cast<Palette*>(lookup(palette, Kind::Palette));
    if (!p) return 0;
    UINT n = (UINT)p->entries.size();
    if (!out) return n;
    // This test must come before the next line, as n - start is unsigned and would wrap to a huge
    // count.
    if (start >= n) return 0;
    count = std::min(count, n - start);
    std::memcpy(out, p->entries.data() + start, count * sizeof(PALETTEENTRY));
    return count;
}

QLAPI UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries) {
    auto* p = static_cast<Palette*>(lookup(palette, Kind::Palette));
    // Stock palettes are shared by the whole process and stay unchanged; the same test guards
    // AnimatePalette and ResizePalette.
    if (!p || !entries || p->stock) return 0;
    UINT n = (UINT)p->entries.size();
    if (start >= n) return 0;
    count = std::min(count, n - start);
    std::memcpy(p->entries.data() + start, entries, count * sizeof(PALETTEENTRY));
    return count;
}

QLAPI BOOL AnimatePalette(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries) {
    auto* p = static_cast<Palette*>(lookup(palette, Kind::Palette));
    if (!p || !entries || p->stock) return FALSE;
    UINT n = (UINT)p->entries.size();
    for (UINT i = 0; i < count && start + i < n; ++i)
        if (p->entries[start + i].peFlags & PC_RESERVED) p->entries[start + i] = entries[i];
    return TRUE;
}

QLAPI BOOL ResizePalette(HPALETTE palette, UINT count) {
    auto* p = static_cast<Palette*>(lookup(palette, Kind::Palette));
    if (!p || p->stock || count == 0 || count > 1024) return FALSE;
    // Growing adds black entries at the end, shrinking drops the last ones.
    p->entries.resize(count, PALETTEENTRY{0, 0, 0, 0});
    return TRUE;
}

QLAPI UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF colour) {
    auto* p = static_cast<Palette*>(lookup(palette, Kind::Palette));
    if (!p || p->entries.empty()) return CLR_INVALID;
    // The entries are copied into RGBQUAD order so that nearest_index, which also serves bitmap
    // colour tables, can search them.
    std::vector<RGBQUAD> t(p->entries.size());
    for (size_t i = 0; i < t.size(); ++i)
        t[i] = RGBQUAD{p->entries[i].peBlue, p->entries[i].peGreen, p->entries[i].peRed, 0};
    uint32_t rgb = (uint32_t)GetRValue(colour) << 16 | (uint32_t)GetGValue(colour) << 8 | GetBValue(colour);
    return (UINT)nearest_index(t.data(), (int)t.size(), rgb);
}

// The 256-entry system palette of an 8-bit screen: the static colours at both
// ends, black between.
QLAPI UINT GetSystemPaletteEntries(HDC, UINT start, UINT count, LPPALETTEENTRY out) {
    if (!out) return 256;
    if (start >= 256) return 0;
    count = std::min(count, 256 - start);
    for (UINT i = 0; i < count; ++i) {
        UINT k = start + i;
        // Indices 0 to 9 map straight to the table and 246 to 255 to its second half: 250 gives
        // entry 14.
        out[i] = k < 10 ? kSystemColours[k] : k >= 246 ? kSystemColours[k - 236] : PALETTEENTRY{0, 0, 0, 0};
    }
    return count;
}
// The requested use is ignored; the static colours are always reported as in force.
QLAPI UINT SetSystemPaletteUse(HDC, UINT) { return SYSPAL_STATIC; }
QLAPI UINT GetSystemPaletteUse(HDC) { return SYSPAL_STATIC; }

}  // extern "C"
