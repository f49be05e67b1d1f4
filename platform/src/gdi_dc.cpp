// Device contexts: memory DCs and DCs over window surfaces, selection of
// objects, modes, saved states, origins, clipping and device capabilities.
#include <algorithm>
#include <climits>
#include <cstring>
#include <atomic>
#include <new>

#include "gdi_internal.h"
#include "qlwin/window.h"

// The window area answers these; a build without it still links.
#pragma weak GetSystemMetrics

namespace ql::gdi {

namespace {

// The static is built once, on first use, and C++ makes that safe across threads. One pixel at 1
// bpp needs one bit, but the row is padded to 4 bytes. The zeroed bits make that pixel index 0,
// black in the table. The stock flag makes SelectObject skip the single-owner rule, so many DCs
// can hold this bitmap at once.
Bitmap* stock_bitmap() {
    static Bitmap* b = [] {
        auto* bm = new Bitmap;
        bm->width = bm->height = 1;
        bm->bpp = 1;
        bm->stride = 4;
        bm->bits = static_cast<uint8_t*>(std::calloc(1, 4));
        bm->table = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
        bm->stock = true;
        register_object(bm);
        return bm;
    }();
    return b;
}

// Every DCState that is kept, current or saved, holds its own reference to each of these objects.
// A copied state needs this call before both copies may go through release_state, or the second
// release would drop a reference that was never taken.
void retain_state(const DCState& s) {
    retain_object(s.bitmap);
    retain_object(s.pen);
    retain_object(s.brush);
    retain_object(s.font);
    retain_object(s.palette);
}

// Saved levels count as well as the current state. After selecting A, saving and selecting B,
// bitmap A is still in use because RestoreDC can bring it back.
bool state_uses_bitmap(const DC* d, const Bitmap* b) {
    if (d->s.bitmap == b) return true;
    for (const DCState& s : d->saved)
        if (s.bitmap == b) return true;
    return false;
}

// The caller must already have taken b out of the state being released, otherwise the search still
// finds it and the DC stays its owner. Ownership ends only when no level of this DC uses the
// bitmap. The table lock covers the owner change and is dropped before release_object.
void release_bitmap(DC* d, Bitmap* b) {
    if (!b) return;
    {
        std::lock_guard<std::mutex> g(table_mutex());
        if (!state_uses_bitmap(d, b) && b->owner_dc == d) b->owner_dc = nullptr;
    }
    release_object(b);
}

// The bitmap slot is cleared before release_bitmap so that this state no longer counts as a user.
// The other slots have no owner to update and are cleared after their release, which leaves no
// stale pointers behind.
void release_state(DC* d, DCState& s) {
    Bitmap* b = s.bitmap;
    s.bitmap = nullptr;
    release_bitmap(d, b);
    release_object(s.pen);
    release_object(s.brush);
    release_object(s.font);
    release_object(s.palette);
    s.pen = nullptr;
    s.brush = nullptr;
    s.font = nullptr;
    s.palette = nullptr;
}

void init_state(DCState& s) {
    s = DCState();
    s.pen = static_cast<Pen*>(lookup(GetStockObject(BLACK_PEN), Kind::Pen));
    s.brush = static_cast<Brush*>(lookup(GetStockObject(WHITE_BRUSH), Kind::Brush));
    s.font = static_cast<Font*>(lookup(GetStockObject(SYSTEM_FONT), Kind::Font));
    s.palette = default_palette();
    retain_state(s);
}

// A surface DC draws into the surface given to it later and gets no bitmap here. A memory DC
// starts with the one-pixel stock bitmap, so its first SelectObject of a bitmap has an old handle
// to return.
DC* new_dc(bool surface) {
    auto* d = new (std::nothrow) DC;
    if (!d) return nullptr;
    d->surface_dc = surface;
    init_state(d->s);
    if (!surface) {
        d->s.bitmap = stock_bitmap();
        retain_object(d->s.bitmap);
    }
    if (!register_object(d)) return nullptr;
    return d;
}

// The mapping is a pure shift, with no scale, which is enough because SetMapMode accepts only
// MM_TEXT. With viewport x 10 and window x 3 the shift is 7, so logical 5 becomes device 12.
POINT log_to_dev(const DCState& s) {
    return POINT{s.viewport_org.x - s.window_org.x, s.viewport_org.y - s.window_org.y};
}

// The area a DC can draw into, in device coordinates.
RegionData device_area(DC* d) {
    // Device coordinates of a surface DC do not start at the surface's first pixel but at the
    // origin. Origin (8, 30) with a 200 by 100 surface covers x 8 to 208 and y 30 to 130. The
    // surface clip uses the same coordinates, so it is intersected without a shift.
    if (d->surface_dc) {
        RegionData r = RegionData::rect(d->origin_x, d->origin_y, d->origin_x + d->surface.width,
                                        d->origin_y + d->surface.height);
        if (d->has_surface_clip) {
            const RECT& c = d->surface_clip;
            r = RegionData::combine(r, RegionData::rect(c.left, c.top, c.right, c.bottom), RGN_AND);
        }
        return r;
    }
    Bitmap* b = d->s.bitmap;
    return b ? RegionData::rect(0, 0, b->width, b->height) : RegionData();
}

// Reports the shape of the selected clip alone, not of its overlap with the drawable area. With no
// clip selected the answer is a simple region.
int clip_result(DC* d) {
    if (!d->s.has_clip) return SIMPLEREGION;
    return d->s.clip.complexity();
}

}  // namespace

// Builds the view that drawing works through: logical points are shifted to device, then device to
// pixel. The clip in t ends up in pixel coordinates. Returns false when there are no pixels to
// draw on. The target points into the DC and its surface or bitmap, so it must not outlive them.
bool make_target(DC* d, Target& t) {
    t = Target();
    if (d->surface_dc) {
        const PixelSurface32& s = d->surface;
        if (!s.pixels || s.width <= 0 || s.height <= 0) return false;
        // Gives drawing code direct access to the DC's damage rectangle, which
        // take_surface_dc_damage later collects.
        t.damage = &d->damage;
        t.base = reinterpret_cast<uint8_t*>(s.pixels);
        // The surface stride counts 32-bit pixels while pitch counts bytes, so a stride of 200
        // gives a pitch of 800.
        t.pitch = (ptrdiff_t)s.stride * 4;
        t.width = s.width;
        t.height = s.height;
        t.bpp = 32;
        // Undoes the origin: with origin x 8, device x 10 is pixel 2.
        t.dev_to_pix_x = -d->origin_x;
        t.dev_to_pix_y = -d->origin_y;
    } else {
        Bitmap* b = d->s.bitmap;
        if (!b || !b->bits) return false;
        // This replaces the whole target, so the logical shift and the clips have to be applied
        // after it.
        t = bitmap_target(b);
    }
    POINT o = log_to_dev(d->s);
    t.log_to_dev_x = o.x;
    t.log_to_dev_y = o.y;
    t.clip = RegionData::rect(0, 0, t.width, t.height);
    if (d->surface_dc && d->has_surface_clip) {
        const RECT& c = d->surface_clip;
        t.clip = RegionData::combine(
            t.clip,
            RegionData::rect(c.left + t.dev_to_pix_x, c.top + t.dev_to_pix_y, c.right + t.dev_to_pix_x,
                             c.bottom + t.dev_to_pix_y),
            RGN_AND);
    }
    if (d->s.has_clip) {
        // The shift is made on a copy because the DC's own clip must stay in device coordinates
        // for later calls.
        RegionData c = d->s.clip;
        c.offset(t.dev_to_pix_x, t.dev_to_pix_y);
        t.clip = RegionData::combine(t.clip, c, RGN_AND);
    }
    return true;
}

Target bitmap_target(Bitmap* b) {
    Target t;
    t.width = b->width;
    t.height = b->height;
    t.bpp = b->bpp;
    // At 16 bpp a red mask of 0xF800 means five red bits at the top, the 5-6-5 layout. Other
    // 16-bit masks leave the flag false.
    t.rgb565 = b->bpp == 16 && b->masks[0] == 0xF800;
    if (b->bits) {
        t.base = b->row(0);
        // A bottom-up bitmap stores its lowest row first, so the pitch is negative: adding it
        // still moves one row down the picture, though towards lower addresses.
        t.pitch = b->top_down ? (ptrdiff_t)b->stride : -(ptrdiff_t)b->stride;
    }
    // The target borrows the bitmap's colour table. Resizing that table while the target is in use
    // would leave the pointer dangling.
    t.table = b->table.empty() ? nullptr : b->table.data();
    t.table_size = (int)b->table.size();
    t.clip = RegionData::rect(0, 0, t.width, t.height);
    return t;
}

}  // namespace ql::gdi

namespace ql {

using namespace ql::gdi;

// ---------------------------------------------------------------- surface contract
HDC create_surface_dc(const PixelSurface32& surface, int origin_x, int origin_y, HWND window) {
    // The surface description is copied but its pixels are not. They must stay valid while the DC
    // can draw, or until retarget_surface_dc points it elsewhere.
    DC* d = new_dc(true);
    if (!d) return nullptr;
    d->surface = surface;
    d->origin_x = origin_x;
    d->origin_y = origin_y;
    d->window = window;
    return (HDC)d->handle;
}

// Damage is kept in pixel coordinates of the current surface, so it must be shifted before the old
// origin is overwritten. Damage at pixel 10 with origin 5 is window 15; with a new origin of 8 it
// becomes pixel 7, which is still window 15.
void retarget_surface_dc(HDC dc, const PixelSurface32& surface, int origin_x, int origin_y) {
    DC* d = dc_from(dc);
    if (!d || !d->surface_dc) return;
    std::lock_guard<std::recursive_mutex> g(d->lock);
    // What was written stays where it is in the window.
    OffsetRect(&d->damage, d->origin_x - origin_x, d->origin_y - origin_y);
    d->surface = surface;
    d->origin_x = origin_x;
    d->origin_y = origin_y;
}

// Reads and clears the damage under one lock, so each written area is reported once. When nothing
// was drawn it returns false and leaves the caller's rectangle untouched.
bool take_surface_dc_damage(HDC dc, RECT* damage) {
    DC* d = dc_from(dc);
    if (!d || !d->surface_dc) return false;
    std::lock_guard<std::recursive_mutex> g(d->lock);
    RECT r = d->damage;
    d->damage = RECT{0, 0, 0, 0};
    if (r.right <= r.left || r.bottom <= r.top) return false;
    // Back to window coordinates.
    OffsetRect(&r, d->origin_x, d->origin_y);
    *damage = r;
    return true;
}

// The rectangle is in window coordinates and null removes it. It lives outside DCState, so
// SelectClipRgn, SaveDC and RestoreDC cannot widen or drop it.
void set_surface_dc_clip(HDC dc, const RECT* clip) {
    DC* d = dc_from(dc);
    if (!d || !d->surface_dc) return;
    std::lock_guard<std::recursive_mutex> g(d->lock);
    d->has_surface_clip = clip != nullptr;
    if (clip) d->surface_clip = *clip;
}

namespace {
// Atomic because GetDeviceCaps reads it without holding any lock.
std::atomic<DeviceCapsHook> g_caps_hook{nullptr};
}  // namespace

void set_device_caps_hook(DeviceCapsHook hook) { g_caps_hook.store(hook); }

}  // namespace ql

using namespace ql::gdi;

// Declares d and the guard in the caller's own scope, so the DC stays locked until the function
// returns. It therefore cannot be wrapped in a block or used twice in one scope. The mutex has to
// be recursive: SelectObject with a region calls SelectClipRgn, which locks the same DC again.
#define DC_OR(h, fail)                                  \
    DC* d = dc_from(h);                                 \
    if (!d) return fail;                                \
    std::lock_guard<std::recursive_mutex> dc_guard(d->lock)

extern "C" {

QLAPI HDC CreateCompatibleDC(HDC) {
    DC* d = new_dc(false);
    return d ? (HDC)d->handle : nullptr;
}

QLAPI BOOL DeleteDC(HDC dc) {
    DC* d = dc_from(dc);
    if (!d) return FALSE;
    {
        // The guard has its own block because the mutex is part of the DC, and must be unlocked
        // before the DC is freed below.
        std::lock_guard<std::recursive_mutex> g(d->lock);
        for (DCState& s : d->saved) release_state(d, s);
        d->saved.clear();
        release_state(d, d->s);
    }
    {
        std::lock_guard<std::mutex> g(table_mutex());
        if (d->pending_delete) return FALSE;
        d->pending_delete = true;
    }
    // Taking and dropping a reference makes release_object look at the DC after it was marked for
    // deletion.
    retain_object(d);
    release_object(d);  // frees it
    return TRUE;
}

QLAPI HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    DC_OR(dc, nullptr);
    Object* o = lookup_any(object);
    if (!o) return nullptr;
    // The new object is retained before the old one is released, so selecting the object already
    // in the slot never lets its count reach zero in between. The old handle is read first because
    // the release may free the object.
    auto swap_in = [&](auto*& slot, auto* obj) -> HGDIOBJ {
        auto* old = slot;
        retain_object(obj);
        slot = obj;
        HGDIOBJ h = old ? (HGDIOBJ)old->handle : nullptr;
        release_object(old);
        return h;
    };
    switch (o->kind) {
        case Kind::Pen: return swap_in(d->s.pen, static_cast<Pen*>(o));
        case Kind::Brush: return swap_in(d->s.brush, static_cast<Brush*>(o));
        case Kind::Font: return swap_in(d->s.font, static_cast<Font*>(o));
        case Kind::Bitmap: {
            if (d->surface_dc) return nullptr;
            auto* b = static_cast<Bitmap*>(o);
            if (!b->stock) {
                std::lock_guard<std::mutex> g(table_mutex());
                // Apart from stock bitmaps, a bitmap can be in only one DC at a time. Selecting it
                // again into its owner is allowed.
                if (b->owner_dc && b->owner_dc != d) return nullptr;
                b->owner_dc = d;
            }
            Bitmap* old = d->s.bitmap;
            retain_object(b);
            d->s.bitmap = b;
            HGDIOBJ h = old ? (HGDIOBJ)old->handle : nullptr;
            if (old) {
                std::lock_guard<std::mutex> g(table_mutex());
                // Runs after the slot has changed, so the search sees the new state. The old
                // bitmap stays owned if it was reselected or if a saved level still holds it.
                if (old != b && !state_uses_bitmap(d, old) && old->owner_dc == d) old->owner_dc = nullptr;
            }
            release_object(old);
            return h;
        }
        case Kind::Region: {
            // For a region the result is the clip's complexity code cast to a handle, not the
            // previous object.
            int r = SelectClipRgn(dc, (HRGN)object);
            return (HGDIOBJ)(intptr_t)r;
        }
        default: return nullptr;
    }
}

QLAPI HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL) {
    DC_OR(dc, nullptr);
    auto* p = static_cast<Palette*>(lookup(palette, Kind::Palette));
    if (!p) return nullptr;
    Palette* old = d->s.palette;
    retain_object(p);
    d->s.palette = p;
    HPALETTE h = old ? (HPALETTE)old->handle : nullptr;
    release_object(old);
    return h;
}

// A true-colour screen: every entry is available at once.
QLAPI UINT RealizePalette(HDC dc) {
    DC_OR(dc, GDI_ERROR);
    return d->s.palette ? (UINT)d->s.palette->entries.size() : 0;
}

QLAPI COLORREF GetNearestColor(HDC dc, COLORREF colour) {
    DC_OR(dc, CLR_INVALID);
    Target t;
    uint32_t rgb = colorref_rgb(d->s, colour);
    // At 8 bpp or less, converting to a pixel value and back gives the colour the bitmap can
    // really show; on the stock bitmap that is black or white. Deeper targets, and DCs without
    // pixels, return the resolved colour unchanged.
    if (make_target(d, t) && t.bpp <= 8) rgb = t.to_rgb(t.from_rgb(rgb));
    // The working value has red in its high byte while COLORREF has it in the low one, so 0xFF0000
    // becomes 0x0000FF.
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

QLAPI int SaveDC(HDC dc) {
    DC_OR(dc, 0);
    // The bitmap's owner needs no change, since the current state and the saved copy belong to the
    // same DC. The result is the new level's number, counted from 1.
    d->saved.push_back(d->s);
    retain_state(d->s);
    return (int)d->saved.size();
}

QLAPI BOOL RestoreDC(HDC dc, int saved) {
    DC_OR(dc, FALSE);
    int n = (int)d->saved.size();
    // Negative values count back from the newest level. With three saved, -1 is level 3 and -3 is
    // level 1. Zero falls outside the range and fails.
    int level = saved < 0 ? n + 1 + saved : saved;
    if (level < 1 || level > n) return FALSE;
    // Levels above the wanted one are discarded. Restoring level 2 of 3 drops level 3, applies
    // level 2 and leaves one level saved.
    while ((int)d->saved.size() > level) {
        release_state(d, d->saved.back());
        d->saved.pop_back();
    }
    DCState s = d->saved.back();
    d->saved.pop_back();
    Bitmap* new_bitmap = s.bitmap;
    DCState old = d->s;
    d->s = s;  // takes over the saved state's references
    if (new_bitmap && !new_bitmap->stock) {
        std::lock_guard<std::mutex> g(table_mutex());
        new_bitmap->owner_dc = d;
    }
    // Must follow the assignment to d->s: if the old and restored states share a bitmap, the
    // search then finds it in use and keeps the owner.
    release_state(d, old);
    return TRUE;
}

// Reads nothing of the DC, so it takes no lock (the screen size may come
// from the window area, which must not wait on a DC). Printer DCs answer
// through the hook.
QLAPI int GetDeviceCaps(HDC dc, int index) {
    if (!dc_from(dc)) return 0;
    int hooked = 0;
    // The hook is loaded once into a local, so the pointer tested is the one called even if
    // another thread replaces it. When it returns false, the built-in answers below apply.
    if (ql::DeviceCapsHook hook = ql::g_caps_hook.load(); hook && hook(dc, index, &hooked)) return hooked;
    switch (index) {
        case DRIVERVERSION: return 0x4000;
        case TECHNOLOGY: return DT_RASDISPLAY;
        // GetSystemMetrics is a weak symbol and its address is null when nothing defines it, hence
        // the test before the call and the fixed size as fallback.
        case HORZRES: return GetSystemMetrics ? GetSystemMetrics(0) : 1920;
        case VERTRES: return GetSystemMetrics ? GetSystemMetrics(1) : 1080;
        // Converts pixels to millimetres at 96 per inch: 25.4 / 96 is written as 254 / 960 to stay
        // in integers. 1920 pixels give 508 mm.
        case HORZSIZE: return (GetSystemMetrics ? GetSystemMetrics(0) : 1920) * 254 / 960;
        case VERTSIZE: return (GetSystemMetrics ? GetSystemMetrics(1) : 1080) * 254 / 960;
        case BITSPIXEL: return 32;
        case PLANES: return 1;
        case NUMBRUSHES:
        case NUMPENS:
        case NUMCOLORS: return -1;
        case NUMFONTS: return 0;
        case RASTERCAPS: return RC_BITBLT | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
        case LOGPIXELSX:
        case LOGPIXELSY: return 96;
        case ASPECTX:
        case ASPECTY: return 36;
        case SIZEPALETTE: return 0;
        case NUMRESERVED: return 20;
        case COLORRES: return 24;
        default: return 0;
    }
}

QLAPI HWND WindowFromDC(HDC dc) {
    DC_OR(dc, nullptr);
    return d->surface_dc ? d->window : nullptr;
}

QLAPI BOOL GdiFlush(void) { return TRUE; }

QLAPI int SetROP2(HDC dc, int mode) {
    DC_OR(dc, 0);
    // An invalid mode changes nothing and returns 0, which cannot be mistaken for an earlier mode
    // because R2_BLACK is 1.
    if (mode < R2_BLACK || mode > R2_WHITE) return 0;
    int old = d->s.rop2;
    d->s.rop2 = mode;
    return old;
}
QLAPI int GetROP2(HDC dc) {
    DC_OR(dc, 0);
    return d->s.rop2;
}
QLAPI int SetBkMode(HDC dc, int mode) {
    DC_OR(dc, 0);
    if (mode != TRANSPARENT && mode != OPAQUE) return 0;
    int old = d->s.bk_mode;
    d->s.bk_mode = mode;
    return old;
}
QLAPI int GetBkMode(HDC dc) {
    DC_OR(dc, 0);
    return d->s.bk_mode;
}
QLAPI COLORREF SetBkColor(HDC dc, COLORREF colour) {
    DC_OR(dc, CLR_INVALID);
    COLORREF old = d->s.bk_colour;
    d->s.bk_colour = colour;
    return old;
}
QLAPI COLORREF GetBkColor(HDC dc) {
    DC_OR(dc, CLR_INVALID);
    return d->s.bk_colour;
}
QLAPI COLORREF SetTextColor(HDC dc, COLORREF colour) {
    DC_OR(dc, CLR_INVALID);
    COLORREF old = d->s.text_colour;
    d->s.text_colour = colour;
    return old;
}
QLAPI COLORREF GetTextColor(HDC dc) {
    DC_OR(dc, CLR_INVALID);
    return d->s.text_colour;
}
QLAPI UINT SetTextAlign(HDC dc, UINT align) {
    DC_OR(dc, GDI_ERROR);
    UINT old = d->s.text_align;
    d->s.text_align = align;
    return old;
}
QLAPI UINT GetTextAlign(HDC dc) {
    DC_OR(dc, GDI_ERROR);
    return d->s.text_align;
}
QLAPI int SetTextCharacterExtra(HDC dc, int extra) {
    // Zero and small negative spacings are valid old values, so failure is reported with the
    // lowest int instead.
    DC_OR(dc, (int)0x80000000);
    int old = d->s.char_extra;
    d->s.char_extra = extra;
    return old;
}
QLAPI int GetTextCharacterExtra(HDC dc) {
    DC_OR(dc, (int)0x80000000);
    return d->s.char_extra;
}
QLAPI int SetStretchBltMode(HDC dc, int mode) {
    DC_OR(dc, 0);
    if (mode < BLACKONWHITE || mode > HALFTONE) return 0;
    int old = d->s.stretch_mode;
    d->s.stretch_mode = mode;
    return old;
}
QLAPI int GetStretchBltMode(HDC dc) {
    DC_OR(dc, 0);
    return d->s.stretch_mode;
}
QLAPI int SetPolyFillMode(HDC dc, int mode) {
    DC_OR(dc, 0);
    if (mode != ALTERNATE && mode != WINDING) return 0;
    int old = d->s.poly_fill;
    d->s.poly_fill = mode;
    return old;
}
QLAPI int GetPolyFillMode(HDC dc) {
    DC_OR(dc, 0);
    return d->s.poly_fill;
}
QLAPI int SetMapMode(HDC dc, int mode) {
    DC_OR(dc, 0);
    // MM_TEXT is the only mode, so the previous mode returned on success is MM_TEXT too. Accepting
    // another would break log_to_dev and its users, which only shift.
    return mode == MM_TEXT ? MM_TEXT : 0;
}
QLAPI int GetMapMode(HDC dc) {
    DC_OR(dc, 0);
    return MM_TEXT;
}
QLAPI int SetGraphicsMode(HDC dc, int mode) {
    DC_OR(dc, 0);
    return mode == GM_COMPATIBLE ? GM_COMPATIBLE : 0;
}
QLAPI COLORREF SetDCBrushColor(HDC dc, COLORREF colour) {
    DC_OR(dc, CLR_INVALID);
    COLORREF old = d->s.dc_brush_colour;
    d->s.dc_brush_colour = colour;
    return old;
}
QLAPI COLORREF SetDCPenColor(HDC dc, COLORREF colour) {
    DC_OR(dc, CLR_INVALID);
    COLORREF old = d->s.dc_pen_colour;
    d->s.dc_pen_colour = colour;
    return old;
}

// The member pointer selects which origin to change, so the viewport, window and brush calls share
// this code. The old value is written out before the change, and old may be null.
static BOOL set_point(HDC dc, POINT DCState::*field, int x, int y, LPPOINT old, bool offset) {
    DC_OR(dc, FALSE);
    POINT& p = d->s.*field;
    if (old) *old = p;
    if (offset) {
        p.x += x;
        p.y += y;
    } else {
        p = POINT{x, y};
    }
    return TRUE;
}
static BOOL get_point(HDC dc, POINT DCState::*field, LPPOINT out) {
    DC_OR(dc, FALSE);
    if (!out) return FALSE;
    *out = d->s.*field;
    return TRUE;
}

QLAPI BOOL SetViewportOrgEx(HDC dc, int x, int y, LPPOINT old) {
    return set_point(dc, &DCState::viewport_org, x, y, old, false);
}
QLAPI BOOL GetViewportOrgEx(HDC dc, LPPOINT out) { return get_point(dc, &DCState::viewport_org, out); }
QLAPI BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, LPPOINT old) {
    return set_point(dc, &DCState::viewport_org, dx, dy, old, true);
}
QLAPI BOOL SetWindowOrgEx(HDC dc, int x, int y, LPPOINT old) {
    return set_point(dc, &DCState::window_org, x, y, old, false);
}
QLAPI BOOL GetWindowOrgEx(HDC dc, LPPOINT out) { return get_point(dc, &DCState::window_org, out); }
QLAPI BOOL SetBrushOrgEx(HDC dc, int x, int y, LPPOINT old) {
    return set_point(dc, &DCState::brush_org, x, y, old, false);
}
QLAPI BOOL GetBrushOrgEx(HDC dc, LPPOINT out) { return get_point(dc, &DCState::brush_org, out); }

QLAPI BOOL LPtoDP(HDC dc, LPPOINT points, int count) {
    DC_OR(dc, FALSE);
    // A null array is accepted when count is zero or less, since the loop then touches nothing.
    if (!points && count > 0) return FALSE;
    POINT o = log_to_dev(d->s);
    for (int i = 0; i < count; ++i) {
        points[i].x += o.x;
        points[i].y += o.y;
    }
    return TRUE;
}
QLAPI BOOL DPtoLP(HDC dc, LPPOINT points, int count) {
    DC_OR(dc, FALSE);
    if (!points && count > 0) return FALSE;
    POINT o = log_to_dev(d->s);
    for (int i = 0; i < count; ++i) {
        points[i].x -= o.x;
        points[i].y -= o.y;
    }
    return TRUE;
}

// ---------------------------------------------------------------- clipping
QLAPI int ExtSelectClipRgn(HDC dc, HRGN region, int mode) {
    DC_OR(dc, ERROR);
    // A null region with RGN_COPY removes the clip entirely, which differs from selecting an empty
    // region: that one would hide everything.
    if (!region) {
        if (mode != RGN_COPY) return ERROR;
        d->s.has_clip = false;
        d->s.clip = RegionData();
        return SIMPLEREGION;
    }
    auto* r = static_cast<RegionObject*>(lookup(region, Kind::Region));
    if (!r || mode < RGN_AND || mode > RGN_COPY) return ERROR;
    if (mode == RGN_COPY) {
        // The region's data is copied in device coordinates, without applying the logical shift,
        // so the caller may change or delete the region afterwards.
        d->s.clip = r->data;
    } else {
        // With no clip yet, combining starts from a huge rectangle, so RGN_DIFF leaves everything
        // but the region. Halving the limits keeps its width at 2147483647, which just fits an
        // int.
        RegionData cur = d->s.has_clip ? d->s.clip : RegionData::rect(INT_MIN / 2, INT_MIN / 2, INT_MAX / 2, INT_MAX / 2);
        d->s.clip = RegionData::combine(cur, r->data, mode);
    }
    d->s.has_clip = true;
    return clip_result(d);
}

QLAPI int SelectClipRgn(HDC dc, HRGN region) { return ExtSelectClipRgn(dc, region, RGN_COPY); }

QLAPI int GetClipBox(HDC dc, LPRECT box) {
    DC_OR(dc, ERROR);
    if (!box) return ERROR;
    RegionData area = device_area(d);
    if (d->s.has_clip) area = RegionData::combine(area, d->s.clip, RGN_AND);
    RECT r = area.box();
    POINT o = log_to_dev(d->s);
    // The box is returned in logical coordinates. A 200-pixel-wide bitmap with viewport x 10 gives
    // left -10 and right 190. An empty area has no position to convert, so its box is left alone.
    if (!area.empty()) {
        r.left -= o.x;
        r.right -= o.x;
        r.top -= o.y;
        r.bottom -= o.y;
    }
    *box = r;
    return area.complexity();
}

QLAPI int GetClipRgn(HDC dc, HRGN region) {
    DC_OR(dc, -1);
    auto* r = static_cast<RegionObject*>(lookup(region, Kind::Region));
    if (!r) return -1;
    // Returns 0 for no clip, leaving the caller's region as it was; 1 means the clip was copied in
    // device coordinates, and -1 means a bad handle.
    if (!d->s.has_clip) return 0;
    r->data = d->s.clip;
    return 1;
}

static int clip_rect_op(HDC dc, int l, int t, int r, int b, int mode) {
    DC_OR(dc, ERROR);
    POINT o = log_to_dev(d->s);
    // Logical edges become device edges now, so later origin changes do not move the clip. With
    // viewport x 10, a rectangle from 0 to 50 clips device 10 to 60.
    RegionData rect = RegionData::rect(l + o.x, t + o.y, r + o.x, b + o.y);
    RegionData cur = d->s.has_clip ? d->s.clip : RegionData::rect(INT_MIN / 2, INT_MIN / 2, INT_MAX / 2, INT_MAX / 2);
    d->s.clip = RegionData::combine(cur, rect, mode);
    d->s.has_clip = true;
    return clip_result(d);
}

QLAPI int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
    return clip_rect_op(dc, left, top, right, bottom, RGN_AND);
}
QLAPI int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom) {
    return clip_rect_op(dc, left, top, right, bottom, RGN_DIFF);
}
QLAPI int OffsetClipRgn(HDC dc, int dx, int dy) {
    DC_OR(dc, ERROR);
    // The distances are applied directly in device units. Without a clip there is nothing to move,
    // and none is created.
    if (d->s.has_clip) d->s.clip.offset(dx, dy);
    return clip_result(d);
}
QLAPI BOOL PtVisible(HDC dc, int x, int y) {
    DC_OR(dc, FALSE);
    POINT o = log_to_dev(d->s);
    RegionData area = device_area(d);
    if (d->s.has_clip) area = RegionData::combine(area, d->s.clip, RGN_AND);
    // The logical point is shifted to device coordinates to match the area, which already combines
    // the drawable bounds with the selected clip.
    return area.contains(x + o.x, y + o.y);
}

}  // extern "C"
