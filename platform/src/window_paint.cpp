// Window painting: backing images of each window's visible part, update
// rectangles, BeginPaint/EndPaint, window DCs over the backing images
// (the raster engine draws through them), scrolling, and composing a
// top-level window's picture for the backend: only what changed since the
// last present is composed again and shown.
#include "window_internal.h"
#include "control_face_bars.h"
#include "gdi_surface.h"
#include "qlwin/gdi.h"

#include <algorithm>
#include <atomic>
#include <cstring>

// The surface DC functions come from the raster engine under the names of
// the contract; an engine built with them one namespace deeper is served too.
namespace ql {
// Keeps for each window a backing image of the visible part of its client area, which programs
// draw into through surface DCs. Drawing and invalidation add damage to the top-level window;
// compose_damage rebuilds those parts of its picture from frames and backings and adds them to
// `unshown`, which present_pending hands to the backend and the hook. When a window's visible part
// changes, update_backing replaces the image, points its DCs at the new one and invalidates what
// was uncovered. Shared window state is used under window_lock, which is released before messages
// are sent or the backend is called.
__attribute__((weak)) HDC create_surface_dc(const PixelSurface32& surface, int origin_x, int origin_y, HWND window);
__attribute__((weak)) void retarget_surface_dc(HDC dc, const PixelSurface32& surface, int origin_x, int origin_y);
__attribute__((weak)) void set_surface_dc_clip(HDC dc, const RECT* clip);
namespace gdi {
__attribute__((weak)) HDC create_surface_dc(const PixelSurface32& surface, int origin_x, int origin_y, HWND window);
__attribute__((weak)) void retarget_surface_dc(HDC dc, const PixelSurface32& surface, int origin_x, int origin_y);
__attribute__((weak)) void set_surface_dc_clip(HDC dc, const RECT* clip);
}  // namespace gdi
}  // namespace ql

using namespace ql;

namespace ql {

// An undefined weak function has a null address, so the tests pick whichever engine was linked.
// With neither the result is null, and callers have to cope with having no DC.
HDC surface_dc_create(const PixelSurface32& s, int x, int y, HWND w) {
    if (&ql::create_surface_dc) return ql::create_surface_dc(s, x, y, w);
    if (&ql::gdi::create_surface_dc) return ql::gdi::create_surface_dc(s, x, y, w);
    return nullptr;
}

void surface_dc_retarget(HDC dc, const PixelSurface32& s, int x, int y) {
    if (&ql::retarget_surface_dc) ql::retarget_surface_dc(dc, s, x, y);
    else if (&ql::gdi::retarget_surface_dc) ql::gdi::retarget_surface_dc(dc, s, x, y);
}

void surface_dc_clip(HDC dc, const RECT* clip) {
    if (&ql::set_surface_dc_clip) ql::set_surface_dc_clip(dc, clip);
    else if (&ql::gdi::set_surface_dc_clip) ql::gdi::set_surface_dc_clip(dc, clip);
}

}  // namespace ql

namespace {

// Limit on each side of one window's backing, applied by compute_visible. At four bytes a pixel
// the largest image is 1 GiB.
constexpr int kMaxBacking = 16384;   // a top-level picture never exceeds this
// Gives surfaces of size zero a pixel pointer that is not null.
uint32_t g_dummy_pixel = 0;

struct PaintState {
    // Holds own DCs as well as passing ones, so ReleaseDC can find the window from the handle
    // alone.
    std::map<HDC, HWND> window_dcs;  // DCs made over backing images
    std::vector<HDC> screen_dcs;
    RECT paint_rect{0, 0, 0, 0};
};
PaintState& paint_state() {
    // Never deleted, so it stays valid while other statics are destroyed at exit.
    static PaintState* p = new PaintState;
    return *p;
}

uint32_t colorref_to_pixel(COLORREF c) {
    return (static_cast<uint32_t>(GetRValue(c)) << 16) | (static_cast<uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
}

// The surface only borrows the backing's memory. Once the backing is replaced, each DC made from
// it has to be retargeted. The stride counts pixels, not bytes.
PixelSurface32 surface_of(Window& w) {
    PixelSurface32 s;
    int vw = w.visible.right - w.visible.left;
    int vh = w.visible.bottom - w.visible.top;
    if (w.backing.empty() || vw <= 0 || vh <= 0) {
        s.pixels = &g_dummy_pixel;
        s.width = 0;
        s.height = 0;
        s.stride = 1;
    } else {
        s.pixels = w.backing.data();
        s.width = vw;
        s.height = vh;
        s.stride = vw;
    }
    return s;
}

// The part of a window's client area that can be seen: clipped by every
// ancestor's client area, in the window's client coordinates.
RECT compute_visible(Window& w) {
    if (!is_visible_chain(w)) return RECT{0, 0, 0, 0};
    RECT c = client_rect_in_window(w);
    RECT r{0, 0, c.right - c.left, c.bottom - c.top};
    // (ox, oy) is the client origin of `w` seen from the client area of the ancestor reached so
    // far.
    int ox = 0, oy = 0;
    Window* cur = &w;
    while (cur->parent) {
        RECT cc = client_rect_in_window(*cur);
        ox += cur->rect.left + cc.left;
        oy += cur->rect.top + cc.top;
        Window* p = find_window(cur->parent);
        if (!p) return RECT{0, 0, 0, 0};
        RECT pc = client_rect_in_window(*p);
        // The ancestor's client area in w's coordinates. For a borderless child at x = 30 in a
        // parent 100 wide it runs from -30 to 70, so a child 200 wide is cut at 70.
        RECT pr{-ox, -oy, pc.right - pc.left - ox, pc.bottom - pc.top - oy};
        r = rect_intersect(r, pr);
        if (rect_empty(r)) return RECT{0, 0, 0, 0};
        cur = p;
    }
    // The size is bounded, not the place (a scrolled canvas sits far out).
    if (r.right - r.left > kMaxBacking) r.right = r.left + kMaxBacking;
    if (r.bottom - r.top > kMaxBacking) r.bottom = r.top + kMaxBacking;
    return r;
}

// Has to follow every change of the backing or of `visible`: a DC left behind would draw into
// freed memory or at the wrong offset. The own DC is kept apart from `dcs`, hence the separate
// call.
void retarget_all(Window& w) {
    PixelSurface32 s = surface_of(w);
    if (w.own_dc) surface_dc_retarget(w.own_dc, s, w.visible.left, w.visible.top);
    for (HDC dc : w.dcs) surface_dc_retarget(dc, s, w.visible.left, w.visible.top);
}

void update_backing(Window& w) {
    RECT nv = compute_visible(w);
    // An unchanged rectangle is enough to stop only if there is an image for it, or nothing to
    // show.
    if (EqualRect(&nv, &w.visible) && (rect_empty(nv) || !w.backing.empty())) return;
    int nw = nv.right - nv.left, nh = nv.bottom - nv.top;
    std::vector<uint32_t> pixels;
    if (nw > 0 && nh > 0) {
        try {
            // New pixels are white until the window paints them.
            pixels.assign(static_cast<size_t>(nw) * nh, 0x00FFFFFFu);
        } catch (...) {
            // Without memory the window is treated as having no visible part. `visible` then
            // differs from the computed rectangle, so the next call tries again.
            nv = RECT{0, 0, 0, 0};
            nw = nh = 0;
        }
    }
    // Keep what was already drawn where the old and new parts overlap.
    RECT keep = rect_intersect(nv, w.visible);
    // The old image's row length; the source is indexed with `ow` and the target with `nw`, as the
    // two widths may differ.
    int ow = w.visible.right - w.visible.left;
    if (!rect_empty(keep) && !w.backing.empty()) {
        for (int y = keep.top; y < keep.bottom; ++y) {
            // If the visible part moves from 0..100 to 20..120, columns 20 to 100 are kept, read
            // from column 20 of the old image and written at column 0 of the new.
            const uint32_t* from = w.backing.data() + static_cast<size_t>(y - w.visible.top) * ow + (keep.left - w.visible.left);
            uint32_t* to = pixels.data() + static_cast<size_t>(y - nv.top) * nw + (keep.left - nv.left);
            std::memcpy(to, from, sizeof(uint32_t) * (keep.right - keep.left));
        }
    }
    RECT old = w.visible;
    // After the swap `pixels` holds the old image, which lives until the function returns, so the
    // DCs are moved off it before it is freed.
    w.backing.swap(pixels);
    w.visible = nv;
    retarget_all(w);
    // What comes into view must be painted.
    if (!rect_empty(nv)) {
        if (rect_empty(keep)) {
            invalidate_locked(w, &nv, true, false);
        } else {
            // Above and below take the full width, left and right only the height of `keep`, so
            // the strips do not overlap.
            RECT strips[4] = {
                RECT{nv.left, nv.top, nv.right, keep.top}, RECT{nv.left, keep.bottom, nv.right, nv.bottom},
                RECT{nv.left, keep.top, keep.left, keep.bottom}, RECT{keep.right, keep.top, nv.right, keep.bottom}};
            for (const RECT& s : strips)
                if (!rect_empty(s)) invalidate_locked(w, &s, true, false);
        }
    }
    (void)old;
    // Reached also when the visible part only shrank and no strip was invalidated.
    mark_present(w);
}

void update_subtree(HWND handle) {
    Window* w = find_window(handle);
    if (!w) return;
    update_backing(*w);
    // Walks a copy of the list, so the loop does not depend on the window's own vector staying
    // put.
    std::vector<HWND> kids = w->children;
    for (HWND c : kids) update_subtree(c);
}

// Marks what was drawn through one of a window's DCs since it was last asked.
void take_dc_damage(Window& w, HDC dc) {
    RECT r;
    if (dc && take_surface_dc_damage(dc, &r)) mark_client_damage(w, r);
}

// The same for every DC of a window and its children; each DC's record is
// taken, so each drawing is presented once and an idle loop presents nothing.
void collect_dc_damage(Window& w) {
    // A window without an own DC passes null here, which take_dc_damage ignores.
    take_dc_damage(w, w.own_dc);
    for (HDC dc : w.dcs) take_dc_damage(w, dc);
    for (HWND c : w.children)
        if (Window* cw = find_window(c)) collect_dc_damage(*cw);
}

HWND find_paint(HWND handle, DWORD thread) {
    Window* w = find_window(handle);
    // A hidden or dying window rules out its whole subtree.
    if (!w || !(w->style & WS_VISIBLE) || w->destroying) return nullptr;
    // A window of another thread, or one with redrawing off, is only passed over; its children are
    // still searched. internal_paint asks for a WM_PAINT even with an empty update rectangle.
    if (w->thread == thread && !w->redraw_off && (!rect_empty(w->update) || w->internal_paint)) return handle;
    for (HWND c : w->children)
        if (HWND h = find_paint(c, thread)) return h;
    return nullptr;
}

// ---- Composition -------------------------------------------------------------

struct Canvas {
    // Borrowed memory with rows packed end to end, so the row length is always `width`.
    uint32_t* pixels;
    int width;
    int height;
};

void fill(Canvas& cv, RECT r, const RECT& clip, uint32_t colour) {
    r = rect_intersect(r, clip);
    r = rect_intersect(r, RECT{0, 0, cv.width, cv.height});
    for (int y = r.top; y < r.bottom; ++y)
        std::fill(cv.pixels + static_cast<size_t>(y) * cv.width + r.left, cv.pixels + static_cast<size_t>(y) * cv.width + r.right, colour);
}

// The outline lies inside `r`. Each edge is clipped on its own, so a clip through the middle does
// not produce a false edge.
void frame(Canvas& cv, RECT r, const RECT& clip, uint32_t colour) {
    fill(cv, RECT{r.left, r.top, r.right, r.top + 1}, clip, colour);
    fill(cv, RECT{r.left, r.bottom - 1, r.right, r.bottom}, clip, colour);
    fill(cv, RECT{r.left, r.top, r.left + 1, r.bottom}, clip, colour);
    fill(cv, RECT{r.right - 1, r.top, r.right, r.bottom}, clip, colour);
}

}  // namespace

namespace ql {

// Parts of a window's scroll bar, window coordinates: the two arrows, the
// track between them and the thumb. False when the bar is not there.
bool scroll_bar_parts(const Window& w, int bar, RECT* arrow1, RECT* arrow2, RECT* track, RECT* thumb) {
    if (!has_bar(w, bar)) return false;
    RECT c = client_rect_in_window(w);
    // One thickness serves both directions.
    int s = GetSystemMetrics(SM_CXVSCROLL);
    RECT r;
    if (bar == SB_VERT) r = RECT{c.right, c.top, c.right + s, c.bottom};
    else r = RECT{c.left, c.bottom, c.right, c.bottom + s};
    bool vert = bar == SB_VERT;
    int length = vert ? r.bottom - r.top : r.right - r.left;
    // A bar shorter than two arrows is shared between them: with s = 16 and a length of 20 each
    // arrow gets 10 and the track is empty.
    int arrow = std::min(s, length / 2);
    if (vert) {
        *arrow1 = RECT{r.left, r.top, r.right, r.top + arrow};
        *arrow2 = RECT{r.left, r.bottom - arrow, r.right, r.bottom};
        *track = RECT{r.left, r.top + arrow, r.right, r.bottom - arrow};
    } else {
        *arrow1 = RECT{r.left, r.top, r.left + arrow, r.bottom};
        *arrow2 = RECT{r.right - arrow, r.top, r.right, r.bottom};
        *track = RECT{r.left + arrow, r.top, r.right - arrow, r.bottom};
    }
    const ScrollBarState& b = w.bars[bar];
    int track_len = vert ? track->bottom - track->top : track->right - track->left;
    // Computed in 64 bits, since max - min + 1 can overflow an int when the range spans most of
    // it.
    long long range = static_cast<long long>(b.max) - b.min + 1;
    *thumb = RECT{0, 0, 0, 0};
    // A track of 8 pixels or less, an empty range, or a bar with both arrows disabled has no
    // thumb; callers must expect the empty rectangle.
    if (range > 0 && track_len > 8 && !(b.disabled_arrows == ESB_DISABLE_BOTH)) {
        long long page = b.page ? b.page : 1;
        // Proportional to the page but at least 8 pixels. A range of 0 to 100 with page 10 on a
        // track of 200 gives 200 * 10 / 101 = 19.
        int thumb_len = static_cast<int>(std::max<long long>(8, track_len * std::min(page, range) / range));
        if (thumb_len > track_len) thumb_len = track_len;
        // The number of steps the position can take. With 0 to 100 and page 10 it is 91, so
        // position 91 puts the thumb at the very end; page 0 counts as 1 and leaves 100 steps.
        long long span = range - (b.page ? static_cast<long long>(b.page) : 1);
        // During a drag the thumb follows the tracked position, while `pos` may still hold the old
        // one.
        int pos = b.tracking ? b.track_pos : b.pos;
        int offset = span > 0 ? static_cast<int>((static_cast<long long>(pos) - b.min) * (track_len - thumb_len) / span) : 0;
        // Keeps the thumb on the track when the position lies outside the range.
        offset = std::clamp(offset, 0, track_len - thumb_len);
        if (vert) *thumb = RECT{track->left, track->top + offset, track->right, track->top + offset + thumb_len};
        else *thumb = RECT{track->left + offset, track->top, track->left + offset + thumb_len, track->bottom};
    }
    if (arrow1->bottom < arrow1->top) *arrow1 = RECT{0, 0, 0, 0};
    return true;
}

namespace {

std::atomic<WindowBarPainter> g_bar_painter{nullptr};

// A window scroll bar through the toolkit's painter (parts in window
// coordinates); false when there is none or it cannot draw here.
bool draw_bar_face(const Window& w, int bar, Canvas& cv, int ox, int oy, const RECT& clip, const RECT& a1,
                   const RECT& a2, const RECT& track, const RECT& thumb) {
    // Loaded once, so a painter replaced meanwhile cannot turn null between the test and the call.
    WindowBarPainter painter = g_bar_painter.load();
    if (!painter) return false;
    // The whole bar; the parts handed to the painter are relative to its top-left corner.
    RECT area = rect_union(rect_union(a1, a2), track);
    auto rel = [&](RECT r) {
        // Shifting an empty rectangle would give it a meaningless place, so it stays all zero.
        if (rect_empty(r)) return RECT{0, 0, 0, 0};
        OffsetRect(&r, -area.left, -area.top);
        return r;
    };
    const ScrollBarState& b = w.bars[bar];
    ScrollBarFace face;
    face.vertical = bar == SB_VERT;
    face.min = b.min;
    face.max = b.max;
    // The page is unsigned; without the cap a huge value would turn negative in the int.
    face.page = static_cast<int>(std::min<UINT>(b.page, 0x7FFFFFFF));
    face.pos = b.tracking ? b.track_pos : b.pos;
    face.line_up = rel(a1);
    face.line_down = rel(a2);
    face.thumb = rel(thumb);
    if (rect_empty(thumb)) {
        face.page_down = rel(track);  // a press there pages down
    } else if (face.vertical) {
        face.page_up = rel(RECT{track.left, track.top, track.right, thumb.top});
        face.page_down = rel(RECT{track.left, thumb.bottom, track.right, track.bottom});
    } else {
        face.page_up = rel(RECT{track.left, track.top, thumb.left, track.bottom});
        face.page_down = rel(RECT{thumb.right, track.top, track.right, track.bottom});
    }
    face.disabled_arrows = b.disabled_arrows;
    // A drag takes precedence over the recorded pressed part.
    face.pressed = b.tracking ? ScrollBarFace::Thumb : static_cast<ScrollBarFace::Part>(b.pressed);
    OffsetRect(&area, ox, oy);
    RECT c = rect_intersect(rect_intersect(clip, area), RECT{0, 0, cv.width, cv.height});
    // A bar wholly outside the clip counts as drawn, which keeps the caller from starting its own
    // plain drawing.
    if (rect_empty(c)) return true;
    // A false result sends compose_window to its plain drawing of the same parts.
    return painter(cv.pixels, cv.width, cv.height, c, area, face, !(w.style & WS_DISABLED));
}

// (ox, oy) is the window's corner on the canvas and `clip` is in canvas coordinates. Drawing goes
// from back to front: border, caption, menu, bars, client pixels, then the children by recursion.
void compose_window(Window& w, Canvas& cv, int ox, int oy, RECT clip, bool active) {
    int ww = w.rect.right - w.rect.left, wh = w.rect.bottom - w.rect.top;
    RECT whole{ox, oy, ox + ww, oy + wh};
    // The clip only narrows on the way down, so a subtree outside the damaged part ends here at
    // little cost.
    clip = rect_intersect(clip, whole);
    if (rect_empty(clip)) return;
    uint32_t face = colorref_to_pixel(GetSysColor(COLOR_BTNFACE));
    uint32_t shadow = colorref_to_pixel(GetSysColor(COLOR_BTNSHADOW));
    uint32_t dark = colorref_to_pixel(GetSysColor(COLOR_3DDKSHADOW));
    int b = border_width(w);
    // A maximised MDI child shows no border.
    if (w.maximized && (w.ex_style & WS_EX_MDICHILD)) b = 0;
    if (b > 0) {
        fill(cv, whole, clip, face);
        frame(cv, whole, clip, dark);
        if (w.ex_style & WS_EX_CLIENTEDGE) {
            RECT inner = whole;
            // Puts the edge on the innermost ring of the border: with b = 3 it is inset by 2.
            InflateRect(&inner, -(b - 1), -(b - 1));
            frame(cv, inner, clip, shadow);
        }
    }
    RECT c = client_rect_in_window(w);
    if (caption_height(w) > 0) draw_caption(w, cv.pixels, cv.width, cv.height, ox, oy, clip, active);
    // The menu bar is skipped when the clip misses it, which spares its drawing at each small
    // repaint lower down.
    if (w.menu_height > 0 && !rect_empty(rect_intersect(clip, RECT{ox, oy, ox + ww, oy + w.menu_height}))) {
        fill(cv, RECT{ox, oy, ox + ww, oy + w.menu_height}, clip, colorref_to_pixel(GetSysColor(COLOR_MENU)));
        draw_menu_bar(w, cv.pixels, cv.width, cv.height, ox, oy, &clip);
    }
    // The index is the Win32 bar number, SB_HORZ 0 and SB_VERT 1, and also selects the entry in
    // w.bars.
    for (int bar = 0; bar < 2; ++bar) {
        RECT a1, a2, track, thumb;
        if (!scroll_bar_parts(w, bar, &a1, &a2, &track, &thumb)) continue;
        // Everything below in this loop is the plain drawing for when the painter is absent or
        // declines.
        if (draw_bar_face(w, bar, cv, ox, oy, clip, a1, a2, track, thumb)) continue;
        OffsetRect(&a1, ox, oy);
        OffsetRect(&a2, ox, oy);
        OffsetRect(&track, ox, oy);
        fill(cv, track, clip, colorref_to_pixel(RGB(230, 230, 230)));
        int pressed = w.bars[bar].pressed;
        // The pointer tells which arrow is at hand, so both share one body and differ only in the
        // pressed code they compare with.
        for (RECT* r : {&a1, &a2}) {
            bool down = pressed == (r == &a1 ? ScrollBarFace::LineUp : ScrollBarFace::LineDown);
            fill(cv, *r, clip, down ? shadow : face);
            frame(cv, *r, clip, down ? dark : shadow);
        }
        if (!rect_empty(thumb)) OffsetRect(&thumb, ox, oy);
        // The held part of the track, on its side of the thumb.
        if (pressed == ScrollBarFace::PageUp || pressed == ScrollBarFace::PageDown) {
            RECT part = track;
            bool up = pressed == ScrollBarFace::PageUp;
            if (!rect_empty(thumb)) {
                // Cuts the track at the thumb. With a track from 16 to 184 and a thumb from 60 to
                // 80, paging up darkens 16 to 60 and paging down 80 to 184.
                if (bar == SB_VERT) (up ? part.bottom : part.top) = up ? thumb.top : thumb.bottom;
                else (up ? part.right : part.left) = up ? thumb.left : thumb.right;
            }
            if (!rect_empty(part)) fill(cv, part, clip, dark);
        }
        if (!rect_empty(thumb)) {
            fill(cv, thumb, clip, face);
            frame(cv, thumb, clip, dark);
        }
    }
    // Neither bar covers the square where the two meet.
    if (has_bar(w, SB_VERT) && has_bar(w, SB_HORZ)) {
        int s = GetSystemMetrics(SM_CXVSCROLL);
        fill(cv, RECT{ox + c.right, oy + c.bottom, ox + c.right + s, oy + c.bottom + s}, clip, face);
    }
    RECT client_abs{ox + c.left, oy + c.top, ox + c.right, oy + c.bottom};
    // Client pixels and children are both held to this, so a child cannot draw over its parent's
    // border or bars.
    RECT cclip = rect_intersect(clip, client_abs);
    if (rect_empty(cclip)) return;
    int vw = w.visible.right - w.visible.left;
    // Without a backing nothing is copied and the client area keeps what was filled beneath it.
    if (!w.backing.empty()) {
        // The backing starts at visible.left and visible.top rather than at the client corner, so
        // its place on the canvas is moved by as much.
        RECT dst{client_abs.left + w.visible.left, client_abs.top + w.visible.top, client_abs.left + w.visible.right,
                 client_abs.top + w.visible.bottom};
        // `d` lies within both the backing's area and the canvas, so the copy can run past neither
        // buffer.
        RECT d = rect_intersect(rect_intersect(dst, cclip), RECT{0, 0, cv.width, cv.height});
        for (int y = d.top; y < d.bottom; ++y) {
            const uint32_t* from = w.backing.data() + static_cast<size_t>(y - dst.top) * vw + (d.left - dst.left);
            std::memcpy(cv.pixels + static_cast<size_t>(y) * cv.width + d.left, from, sizeof(uint32_t) * (d.right - d.left));
        }
    }
    // The list has the topmost child first; drawing it backwards puts that one over the others.
    for (auto it = w.children.rbegin(); it != w.children.rend(); ++it) {
        Window* cw = find_window(*it);
        if (!cw || !(cw->style & WS_VISIBLE) || cw->destroying) continue;
        // A child's caption is active only while its parent names it in mdi_active.
        bool child_active = w.mdi_active == cw->handle;
        // A child's rectangle is relative to the parent's client area, not to its window corner.
        compose_window(*cw, cv, client_abs.left + cw->rect.left, client_abs.top + cw->rect.top, cclip, child_active);
    }
}

}  // namespace

void invalidate_locked(Window& w, const RECT* rect, bool erase, bool children) {
    // `rect` is in client coordinates, null meaning all that is visible. Parts out of view are
    // dropped, as update_backing invalidates them when they come into sight.
    RECT r = rect ? rect_intersect(*rect, w.visible) : w.visible;
    if (!rect_empty(r)) {
        // The update is a single box: two small rectangles in opposite corners make it cover
        // everything between them.
        w.update = rect_union(w.update, r);
        mark_client_damage(w, r);
        // Only ever set here, so a later call without `erase` does not cancel an erase already
        // asked for.
        if (erase) w.erase_pending = true;
        // The window's thread may be waiting for messages and has to look for painting again.
        if (ThreadQueue* q = existing_queue(w.thread)) wake_queue(*q);
    }
    if (!children) return;
    // Uses the rectangle as given rather than the clipped `r`; each child clips it again to its
    // own visible part.
    RECT area = rect ? *rect : RECT{w.visible.left, w.visible.top, w.visible.right, w.visible.bottom};
    if (rect_empty(area)) return;
    for (HWND h : w.children) {
        Window* c = find_window(h);
        if (!c || !(c->style & WS_VISIBLE)) continue;
        RECT cc = client_rect_in_window(*c);
        RECT local = area;
        // Into the child's client coordinates: for a child at x = 30 with a border of 2, parent
        // column 35 becomes 3.
        OffsetRect(&local, -(c->rect.left + cc.left), -(c->rect.top + cc.top));
        // Whether to go deeper is decided by each child's own WS_CLIPCHILDREN, not by that of the
        // window first invalidated.
        invalidate_locked(*c, &local, erase, !(c->style & WS_CLIPCHILDREN));
    }
}

void mark_damage(Window& w, const RECT* rect) {
    if (!is_visible_chain(w)) return;
    // Up to the top-level window, clipped by every ancestor's client area.
    RECT whole{0, 0, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top};
    // `rect` is in window coordinates, so it can name the border or the caption;
    // mark_client_damage is the entry for client coordinates.
    RECT r = rect ? rect_intersect(*rect, whole) : whole;
    Window* cur = &w;
    while (cur->parent && !rect_empty(r)) {
        Window* p = find_window(cur->parent);
        if (!p) return;
        RECT pc = client_rect_in_window(*p);
        // From the window coordinates of `cur` to those of its parent: the child's position counts
        // from the parent's client corner, which itself lies inside the parent's window.
        OffsetRect(&r, cur->rect.left + pc.left, cur->rect.top + pc.top);
        r = rect_intersect(r, pc);
        cur = p;
    }
    if (rect_empty(r)) return;
    // Kept as a region rather than a box, so changes far apart do not force what lies between to
    // be composed again. `cur` is the top-level window by now.
    cur->damage =
        gdi::RegionData::combine(cur->damage, gdi::RegionData::rect(r.left, r.top, r.right, r.bottom), RGN_OR);
    // Drawing done on a worker thread is shown by the window's own thread.
    if (cur->thread != GetCurrentThreadId())
        if (ThreadQueue* q = existing_queue(cur->thread)) wake_queue(*q);
}

void mark_client_damage(Window& w, const RECT& rect) {
    RECT c = client_rect_in_window(w);
    RECT r = rect_intersect(rect, RECT{0, 0, c.right - c.left, c.bottom - c.top});
    if (rect_empty(r)) return;
    OffsetRect(&r, c.left, c.top);
    mark_damage(w, &r);
}

void update_backing_tree(HWND handle) { update_subtree(handle); }

void set_window_bar_painter(WindowBarPainter painter) { g_bar_painter.store(painter); }

void destroy_painting(Window& w) {
    PaintState& ps = paint_state();
    std::vector<HDC> dcs = w.dcs;
    if (w.own_dc) dcs.push_back(w.own_dc);
    // Both records of a DC must go with it: a stale entry in window_dcs would lead ReleaseDC to a
    // handle that no longer exists.
    for (HDC dc : dcs) {
        ps.window_dcs.erase(dc);
        DeleteDC(dc);
    }
    w.dcs.clear();
    w.own_dc = nullptr;
    // Swapping with an empty vector gives the memory back, which clear() alone would not.
    std::vector<uint32_t>().swap(w.backing);
    w.visible = RECT{0, 0, 0, 0};
}

HWND window_needing_paint(DWORD thread) {
    for (HWND h : all_top_levels())
        if (HWND p = find_paint(h, thread)) return p;
    return nullptr;
}

bool compose_top_level(HWND handle, uint32_t* pixels, int width, int height) {
    Window* w = find_window(handle);
    if (!w || w->parent || !pixels) return false;
    // The buffer has to match the window exactly; nothing is scaled or cropped.
    if (width != w->rect.right - w->rect.left || height != w->rect.bottom - w->rect.top) return false;
    Canvas cv{pixels, width, height};
    // Areas that no window draws, such as a client area without a backing, keep this colour.
    std::fill(pixels, pixels + static_cast<size_t>(width) * height, colorref_to_pixel(GetSysColor(COLOR_BTNFACE)));
    compose_window(*w, cv, 0, 0, RECT{0, 0, width, height}, true);
    return true;
}

namespace {

std::atomic<QlPresentHook> g_present_hook{nullptr};

// Damage goes too, since without a picture there is nothing to bring up to date; the next
// compose_damage starts again with the whole window.
void drop_picture(Window& top) {
    std::vector<uint32_t>().swap(top.picture);
    top.picture_size = SIZE{0, 0};
    top.damage = gdi::RegionData();
    top.unshown = gdi::RegionData();
}

// Composes what changed of a top-level window's picture (all of it when it
// has none of the window's size) and adds it to what is to be shown.
void compose_damage(Window& top) {
    int width = top.rect.right - top.rect.left, height = top.rect.bottom - top.rect.top;
    // A hidden or empty window keeps no picture, which frees its memory until it shows again.
    if (width <= 0 || height <= 0 || !is_visible_chain(top)) return drop_picture(top);
    // A change of size discards the old picture instead of copying parts of it.
    if (top.picture_size.cx != width || top.picture_size.cy != height || top.picture.empty()) {
        try {
            top.picture.assign(static_cast<size_t>(width) * height, 0xFF000000u);
        } catch (...) {
            return drop_picture(top);
        }
        top.picture_size = SIZE{width, height};
        // Replaces the damage instead of adding to it, as the whole area covers whatever was
        // recorded.
        top.damage = gdi::RegionData::rect(0, 0, width, height);
    }
    if (top.damage.empty()) return;
    Canvas cv{top.picture.data(), width, height};
    const uint32_t face = colorref_to_pixel(GetSysColor(COLOR_BTNFACE));
    std::vector<RECT> parts = top.damage.rects();
    // Many small pieces cost more walks of the window tree than their box.
    if (parts.size() > 32) parts.assign(1, top.damage.box());
    for (RECT r : parts) {
        r = rect_intersect(r, RECT{0, 0, width, height});
        if (rect_empty(r)) continue;
        // Lays down a known ground first; otherwise old pixels would remain where no window draws.
        fill(cv, r, r, face);
        compose_window(top, cv, 0, 0, r, true);
        for (int y = r.top; y < r.bottom; ++y) {
            uint32_t* row = cv.pixels + static_cast<size_t>(y) * width;
            // Colours taken from COLORREFs have a zero top byte; the picture is kept opaque, and
            // QlGetPresentedPicture masks the byte off again.
            for (int x = r.left; x < r.right; ++x) row[x] |= 0xFF000000u;
        }
    }
    // Composed but not yet shown. Several compositions can add up here before one present takes
    // them all.
    top.unshown = gdi::RegionData::combine(top.unshown, top.damage, RGN_OR);
    top.damage = gdi::RegionData();
}

// Brings the picture of the top-level window over `w` up to date before its
// pixels move with a scroll; false when they cannot simply move (no picture
// yet, or other windows drawn over the area), and the area is then composed
// again instead. `area` is in w's client coordinates.
bool scroll_picture(Window& w, const RECT& area, int dx, int dy) {
    Window* top = find_window(top_level_of(w.handle));
    // False makes ScrollWindowEx mark the area as damaged, so it is composed from the backing
    // instead.
    if (!top || top->picture.empty() || !is_visible_chain(w)) return false;
    // The area in top-level coordinates, and nothing drawn over it: no
    // child of w, no window above w or above any of its ancestors.
    RECT c = client_rect_in_window(w);
    RECT r = area;  // from here on in the window coordinates of `cur`
    OffsetRect(&r, c.left, c.top);
    for (HWND h : w.children)
        if (Window* k = find_window(h); k && (k->style & WS_VISIBLE)) {
            // A child's rectangle counts from the client corner, while `r` is already in window
            // coordinates.
            RECT kr = k->rect;
            OffsetRect(&kr, c.left, c.top);
            if (!rect_empty(rect_intersect(kr, r))) return false;
        }
    Window* cur = &w;
    while (cur->parent) {
        Window* p = find_window(cur->parent);
        if (!p) return false;
        OffsetRect(&r, cur->rect.left, cur->rect.top);  // the parent's client coordinates
        for (HWND h : p->children) {
            // Children are listed from the top down, so only those before `cur` can cover it.
            if (h == cur->handle) break;  // the rest lie below
            Window* s = find_window(h);
            if (s && (s->style & WS_VISIBLE) && !rect_empty(rect_intersect(s->rect, r))) return false;
        }
        RECT pc = client_rect_in_window(*p);
        OffsetRect(&r, pc.left, pc.top);
        r = rect_intersect(r, pc);
        // True although nothing moved: with no part on screen there is nothing to compose either.
        if (rect_empty(r)) return true;  // nothing of it shows
        cur = p;
    }
    r = rect_intersect(r, RECT{0, 0, top->picture_size.cx, top->picture_size.cy});
    if (rect_empty(r)) return true;
    // Earlier drawing has to reach the picture at its old place before the pixels move; composed
    // afterwards, its damage would name the wrong place. It works because ScrollWindowEx calls
    // this before it moves the backing.
    collect_dc_damage(*top);
    compose_damage(*top);
    // Move what stays inside the area; the uncovered part is painted again
    // through the window's DCs.
    RECT src = r;
    // The source is the area cut with itself shifted back. For 0 to 100 and dx = 30 it is 0 to 70,
    // which lands on 30 to 100; a shift beyond the area leaves nothing.
    OffsetRect(&src, -dx, -dy);
    src = rect_intersect(src, r);
    if (rect_empty(src)) return true;
    RECT dst = src;
    OffsetRect(&dst, dx, dy);
    const int pw = top->picture_size.cx, rows = src.bottom - src.top;
    const size_t cols = static_cast<size_t>(src.right - src.left);
    uint32_t* pixels = top->picture.data();
    for (int i = 0; i < rows; ++i) {
        // Moving down starts with the lowest row, so no row is overwritten before it is read.
        // Overlap within a row, as in a purely sideways scroll, is left to memmove.
        int k = dy > 0 ? rows - 1 - i : i;  // rows in the order that reads each before it is written
        std::memmove(pixels + static_cast<size_t>(dst.top + k) * pw + dst.left,
                     pixels + static_cast<size_t>(src.top + k) * pw + src.left, cols * sizeof(uint32_t));
    }
    // The moved part must be shown but not composed, so it goes to `unshown` and not to `damage`.
    top->unshown =
        gdi::RegionData::combine(top->unshown, gdi::RegionData::rect(dst.left, dst.top, dst.right, dst.bottom), RGN_OR);
    return true;
}

}  // namespace

// Returns a pointer into the window's own picture, which goes stale as soon as the picture is
// dropped or resized. The caller needs the lock while using it.
const uint32_t* presented_picture(HWND handle, const RECT* painted, int count, int* width, int* height) {
    Window* top = find_window(handle);
    if (!top || top->parent) return nullptr;
    int w = top->rect.right - top->rect.left, h = top->rect.bottom - top->rect.top;
    // Composes only when there is no picture of the right size; otherwise the present picture is
    // returned and pending damage waits for present_pending.
    if (top->picture_size.cx != w || top->picture_size.cy != h || top->picture.empty()) {
        collect_dc_damage(*top);
        compose_damage(*top);
        if (top->picture.empty()) return nullptr;
        // What this paint shows need not be shown again.
        for (int i = 0; i < count; ++i)
            top->unshown = gdi::RegionData::combine(
                top->unshown,
                gdi::RegionData::rect(painted[i].left, painted[i].top, painted[i].right, painted[i].bottom), RGN_DIFF);
    }
    *width = top->picture_size.cx;
    *height = top->picture_size.cy;
    return top->picture.data();
}

void present_pending() {
    struct Shown {
        HWND window;
        std::vector<RECT> rects;
    };
    std::vector<Shown> todo;
    const WindowBackend* b;
    {
        std::lock_guard<std::mutex> g(window_lock());
        // The pointer is fetched under the lock, but serves_thread, present and the hook are all
        // called without it.
        b = window_backend();
    }
    // The callbacks are tested before use, and a thread the backend does not serve presents
    // nothing through it.
    const bool display = b && b->present && b->serves_thread && b->serves_thread();
    const QlPresentHook hook = g_present_hook.load();
    {
        std::lock_guard<std::mutex> g(window_lock());
        for (HWND h : all_top_levels()) {
            Window* w = find_window(h);
            // Each thread presents only its own windows.
            if (!w || w->thread != GetCurrentThreadId()) continue;
            // Comes before the tests below, because drawing through a DC turns into damage only
            // once its record is taken.
            collect_dc_damage(*w);
            // Nothing shows the picture: it is composed whole when something does.
            if (!display && !hook) {
                if (!w->picture.empty() || !w->damage.empty()) drop_picture(*w);
                continue;
            }
            if (w->damage.empty() && w->unshown.empty()) continue;
            compose_damage(*w);
            // compose_damage may have dropped the picture, for a hidden window or for want of
            // memory, leaving nothing to show.
            if (w->unshown.empty()) continue;
            todo.push_back(Shown{h, w->unshown.rects()});
            // Cleared under the same lock that copied the rectangles, so drawing done while the
            // backend works is recorded for the next round and not lost.
            w->unshown = gdi::RegionData();
        }
    }
    for (const Shown& s : todo) {
        // The lock is a plain mutex and is free here, so the backend can take it to read the
        // picture.
        if (display) b->present(s.window, s.rects.data(), static_cast<int>(s.rects.size()));
        if (hook) hook(s.window, s.rects.data(), static_cast<int>(s.rects.size()));
    }
}

}  // namespace ql

namespace {

// Fills the part being painted with the class background.
LRESULT erase_background(HWND window, HDC dc) {
    HBRUSH brush;
    RECT client{};
    {
        std::lock_guard<std::mutex> g(window_lock());
        Window* w = find_window(window);
        if (!w) return 0;
        brush = w->cls->background;
        RECT c = client_rect_in_window(*w);
        client = RECT{0, 0, c.right - c.left, c.bottom - c.top};
    }
    // Zero tells the sender of WM_ERASEBKGND that nothing was erased; BeginPaint then leaves
    // fErase set for the program.
    if (!brush || !dc) return 0;
    // Fills the whole client rectangle and relies on the DC's clip, set by BeginPaint, to limit it
    // to the update.
    FillRect(dc, &client, brush);
    return 1;
}

HDC make_window_dc(Window& w) {
    if (w.cls->style & CS_OWNDC) {
        // A CS_OWNDC window gets one DC at first use and the same one each time after, so the
        // settings a program selects into it last.
        if (!w.own_dc) {
            w.own_dc = surface_dc_create(surface_of(w), w.visible.left, w.visible.top, w.handle);
            if (w.own_dc) paint_state().window_dcs[w.own_dc] = w.handle;
        }
        return w.own_dc;
    }
    HDC dc = surface_dc_create(surface_of(w), w.visible.left, w.visible.top, w.handle);
    if (dc) {
        // Listed with the window so that retarget_all can move it to a new backing and
        // collect_dc_damage can see what was drawn through it.
        w.dcs.push_back(dc);
        paint_state().window_dcs[dc] = w.handle;
    }
    return dc;
}

}  // namespace

namespace ql {
LRESULT default_erase_background(HWND window, HDC dc) { return erase_background(window, dc); }
}  // namespace ql

extern "C" {

HDC BeginPaint(HWND window, LPPAINTSTRUCT paint) {
    if (!paint) return nullptr;
    std::memset(paint, 0, sizeof *paint);
    HDC dc;
    bool erase;
    RECT r;
    {
        std::lock_guard<std::mutex> g(window_lock());
        Window* w = find_window(window);
        if (!w) return nullptr;
        // Taken before the update is cleared; it becomes both the clip and rcPaint.
        r = rect_intersect(w->update, w->visible);
        erase = w->erase_pending;
        // Cleared before any drawing, so an invalidation made during the paint starts a new update
        // instead of being wiped at the end.
        w->update = RECT{0, 0, 0, 0};
        w->erase_pending = false;
        w->internal_paint = false;
        w->in_paint = true;
        caret_hide_for_paint(window, true);
        dc = make_window_dc(*w);
        if (!dc) return nullptr;
        surface_dc_clip(dc, &r);
    }
    paint->hdc = dc;
    paint->rcPaint = r;
    paint->fErase = TRUE;
    // Sent with the lock released, since the handler may call back into window functions that take
    // it. fErase stays TRUE only when the handler reports that it did not erase.
    if (erase && !rect_empty(r)) paint->fErase = send_message(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
    else if (!erase) paint->fErase = FALSE;
    return dc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) {
    if (!paint) return FALSE;
    HDC to_delete = nullptr;
    {
        std::lock_guard<std::mutex> g(window_lock());
        Window* w = find_window(window);
        if (!w) return FALSE;
        w->in_paint = false;
        caret_hide_for_paint(window, false);
        // The own DC outlives the paint, so only its clip is lifted; any other is unlisted here
        // and deleted once the lock is released.
        if (paint->hdc && paint->hdc == w->own_dc) {
            surface_dc_clip(paint->hdc, nullptr);
        } else {
            auto it = std::find(w->dcs.begin(), w->dcs.end(), paint->hdc);
            if (it != w->dcs.end()) {
                w->dcs.erase(it);
                paint_state().window_dcs.erase(paint->hdc);
                to_delete = paint->hdc;
            }
        }
        // Must come before DeleteDC: the DC is no longer in `dcs`, so collect_dc_damage would miss
        // what was drawn through it.
        take_dc_damage(*w, paint->hdc);
    }
    if (to_delete) DeleteDC(to_delete);
    return TRUE;
}

HDC GetDC(HWND window) {
    std::lock_guard<std::mutex> g(window_lock());
    if (!window) {
        // The screen: a DC that draws nowhere but answers like the display.
        PixelSurface32 s{&g_dummy_pixel, 0, 0, 1};
        HDC dc = surface_dc_create(s, 0, 0, nullptr);
        // Listed apart from the window DCs, because no window would lead ReleaseDC to it.
        if (dc) paint_state().screen_dcs.push_back(dc);
        return dc;
    }
    Window* w = find_window(window);
    if (!w) return nullptr;
    return make_window_dc(*w);
}

HDC GetWindowDC(HWND window) { return GetDC(window); }

int ReleaseDC(HWND window, HDC dc) {
    HDC to_delete = nullptr;
    {
        std::lock_guard<std::mutex> g(window_lock());
        PaintState& ps = paint_state();
        auto s = std::find(ps.screen_dcs.begin(), ps.screen_dcs.end(), dc);
        if (s != ps.screen_dcs.end()) {
            ps.screen_dcs.erase(s);
            to_delete = dc;
        } else {
            auto it = ps.window_dcs.find(dc);
            if (it == ps.window_dcs.end()) return 0;
            Window* w = find_window(it->second);
            // A DC that belongs to another window is refused and stays usable; a null window is
            // accepted for any of them.
            if (!w || (window && window != w->handle)) return 0;
            // Last chance to record the drawing of a passing DC before it is deleted.
            take_dc_damage(*w, dc);
            // Releasing an own DC reports success but keeps it for the next GetDC.
            if (dc == w->own_dc) return 1;
            w->dcs.erase(std::remove(w->dcs.begin(), w->dcs.end(), dc), w->dcs.end());
            ps.window_dcs.erase(it);
            to_delete = dc;
        }
    }
    DeleteDC(to_delete);
    return 1;
}

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
    std::lock_guard<std::mutex> g(window_lock());
    if (!window) {
        // A null window invalidates every top-level window with its children, whatever their
        // WS_CLIPCHILDREN says.
        for (HWND h : all_top_levels())
            if (Window* w = find_window(h)) invalidate_locked(*w, nullptr, erase != 0, true);
        return TRUE;
    }
    Window* w = find_window(window);
    if (!w) return FALSE;
    invalidate_locked(*w, rect, erase != 0, !(w->style & WS_CLIPCHILDREN));
    return TRUE;
}

BOOL ValidateRect(HWND window, const RECT* rect) {
    std::lock_guard<std::mutex> g(window_lock());
    Window* w = find_window(window);
    if (!w) return FALSE;
    if (!rect) {
        w->update = RECT{0, 0, 0, 0};
        w->erase_pending = false;
        w->internal_paint = false;
        return TRUE;
    }
    RECT rest;
    // SubtractRect returns the box of what is left. Cutting columns 0 to 40 at full height from an
    // update of 0 to 100 leaves 40 to 100, but cutting 20 to 60 leaves all of it. It returns zero
    // when nothing remains.
    if (!SubtractRect(&rest, &w->update, rect)) w->update = RECT{0, 0, 0, 0};
    else w->update = rest;
    // With nothing left to paint, a remembered erase would attach itself to some later update.
    if (rect_empty(w->update)) w->erase_pending = false;
    return TRUE;
}

BOOL GetUpdateRect(HWND window, LPRECT rect, BOOL) {
    std::lock_guard<std::mutex> g(window_lock());
    Window* w = find_window(window);
    if (!w) return FALSE;
    // Only reads: the update stays pending until it is painted or validated.
    if (rect) *rect = w->update;
    return !rect_empty(w->update);
}

BOOL UpdateWindow(HWND window) {
    std::vector<HWND> order;
    {
        std::lock_guard<std::mutex> g(window_lock());
        if (!find_window(window)) return FALSE;
        // Lists the subtree with each parent before its children. They are pushed in reverse so
        // that the first child is popped first.
        std::vector<HWND> stack{window};
        while (!stack.empty()) {
            HWND h = stack.back();
            stack.pop_back();
            order.push_back(h);
            if (Window* w = find_window(h))
                for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) stack.push_back(*it);
        }
    }
    for (HWND h : order) {
        bool needs;
        {
            // Looked up afresh for each window, because an earlier WM_PAINT handler may have
            // destroyed, hidden or validated it.
            std::lock_guard<std::mutex> g(window_lock());
            Window* w = find_window(h);
            needs = w && is_visible_chain(*w) && (!rect_empty(w->update) || w->internal_paint);
        }
        if (needs) send_message(h, WM_PAINT, 0, 0);
    }
    return TRUE;
}

BOOL RedrawWindow(HWND window, const RECT* rect, HRGN region, UINT flags) {
    RECT box;
    // A region is reduced to its bounding box, which then takes the place of `rect`.
    if (region && GetRgnBox(region, &box) != ERROR) rect = &box;
    {
        std::lock_guard<std::mutex> g(window_lock());
        Window* w = find_window(window);
        if (!w) return FALSE;
        // RDW_ALLCHILDREN wins over RDW_NOCHILDREN; with neither, the window's WS_CLIPCHILDREN
        // decides.
        bool children = (flags & RDW_ALLCHILDREN) || (!(flags & RDW_NOCHILDREN) && !(w->style & WS_CLIPCHILDREN));
        if (flags & RDW_INVALIDATE) invalidate_locked(*w, rect, (flags & RDW_ERASE) != 0, children);
        if (flags & RDW_INTERNALPAINT) w->internal_paint = true;
        if (flags & RDW_FRAME) mark_present(*w);
        if (flags & RDW_VALIDATE) {
            if (!rect) w->update = RECT{0, 0, 0, 0};
            else {
                RECT rest;
                w->update = SubtractRect(&rest, &w->update, rect) ? rest : RECT{0, 0, 0, 0};
            }
            if (flags & RDW_NOINTERNALPAINT) w->internal_paint = false;
            if (rect_empty(w->update)) w->erase_pending = false;
        }
    }
    // Placed after the locked block because UpdateWindow takes the same mutex, which a thread
    // cannot lock twice.
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) UpdateWindow(window);
    return TRUE;
}

int ScrollWindowEx(HWND window, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN, LPRECT update_rect,
                   UINT flags) {
    // New child positions are noted under the lock and applied after it, since set_window_pos is
    // called with the lock free.
    std::vector<std::pair<HWND, POINT>> moves;
    RECT exposed{0, 0, 0, 0};
    {
        std::lock_guard<std::mutex> g(window_lock());
        Window* w = find_window(window);
        if (!w) return ERROR;
        RECT c = client_rect_in_window(*w);
        RECT area{0, 0, c.right - c.left, c.bottom - c.top};
        if (scroll) area = rect_intersect(area, *scroll);
        if (clip) area = rect_intersect(area, *clip);
        // Only pixels in the backing can move, so the area is also cut to the visible part.
        RECT vis = rect_intersect(area, w->visible);
        int vw = w->visible.right - w->visible.left;
        if (!rect_empty(vis) && (dx || dy)) {
            // The top-level picture moves its pixels along, or composes the area again.
            if (!scroll_picture(*w, vis, dx, dy)) mark_client_damage(*w, vis);
            // Move the pixels that stay inside the area.
            RECT src = vis;
            OffsetRect(&src, -dx, -dy);
            src = rect_intersect(src, vis);
            RECT dst = src;
            OffsetRect(&dst, dx, dy);
            int rows = src.bottom - src.top, cols = src.right - src.left;
            if (rows > 0 && cols > 0) {
                // Copying through a buffer makes the overlap of source and target harmless in
                // every direction, at the price of one allocation for each scroll.
                std::vector<uint32_t> copy(static_cast<size_t>(rows) * cols);
                for (int y = 0; y < rows; ++y)
                    std::memcpy(copy.data() + static_cast<size_t>(y) * cols,
                                w->backing.data() + static_cast<size_t>(src.top + y - w->visible.top) * vw + (src.left - w->visible.left),
                                sizeof(uint32_t) * cols);
                for (int y = 0; y < rows; ++y)
                    std::memcpy(w->backing.data() + static_cast<size_t>(dst.top + y - w->visible.top) * vw + (dst.left - w->visible.left),
                                copy.data() + static_cast<size_t>(y) * cols, sizeof(uint32_t) * cols);
            }
            // The pending update moves with the pixels.
            if (!rect_empty(w->update)) {
                RECT u = rect_intersect(w->update, area);
                if (!rect_empty(u)) {
                    OffsetRect(&w->update, dx, dy);
                    w->update = rect_union(rect_intersect(w->update, area), u);
                }
            }
            // Uncovered strips.
            RECT strips[2] = {RECT{0, 0, 0, 0}, RECT{0, 0, 0, 0}};
            // The strip is held to the area: in 0 to 100, dx = 30 uncovers 0 to 30 and dx = -30
            // uncovers 70 to 100, while dx = 150 uncovers all of it.
            if (dx > 0) strips[0] = RECT{vis.left, vis.top, std::min(vis.left + dx, vis.right), vis.bottom};
            if (dx < 0) strips[0] = RECT{std::max(vis.right + dx, vis.left), vis.top, vis.right, vis.bottom};
            if (dy > 0) strips[1] = RECT{vis.left, vis.top, vis.right, std::min(vis.top + dy, vis.bottom)};
            if (dy < 0) strips[1] = RECT{vis.left, std::max(vis.bottom + dy, vis.top), vis.right, vis.bottom};
            // The box of both strips, so a diagonal scroll reports the entire visible area, though
            // only the strips themselves are invalidated.
            exposed = rect_union(strips[0], strips[1]);
            // Without this flag nothing is queued for painting, and the caller has to repaint from
            // update_rect.
            if (flags & SW_INVALIDATE)
                for (const RECT& s : strips)
                    if (!rect_empty(s)) invalidate_locked(*w, &s, (flags & SW_ERASE) != 0, false);
        }
        if (flags & SW_SCROLLCHILDREN)
            for (HWND h : w->children)
                if (Window* cw = find_window(h)) moves.emplace_back(h, POINT{cw->rect.left + dx, cw->rect.top + dy});
    }
    for (auto& m : moves)
        set_window_pos(m.first, nullptr, m.second.x, m.second.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE, false);
    if (update_rect) *update_rect = exposed;
    return rect_empty(exposed) ? NULLREGION : SIMPLEREGION;
}

BOOL ScrollWindow(HWND window, int dx, int dy, const RECT* scroll, const RECT* clip) {
    // Child windows travel along only when the whole client area scrolls; with a given rectangle
    // they stay where they are.
    UINT flags = SW_INVALIDATE | SW_ERASE | (scroll ? 0u : SW_SCROLLCHILDREN);
    return ScrollWindowEx(window, dx, dy, scroll, clip, nullptr, nullptr, flags) != ERROR;
}

BOOL LockWindowUpdate(HWND) { return TRUE; }

BOOL QlCaptureWindow(HWND window, uint32_t* pixels, int width, int height) {
    std::lock_guard<std::mutex> g(window_lock());
    // Composed afresh into the caller's buffer, leaving the window's picture, its damage and what
    // is still to be shown untouched.
    return compose_top_level(window, pixels, width, height) ? TRUE : FALSE;
}

BOOL QlGetBackingSize(HWND window, int* width, int* height) {
    std::lock_guard<std::mutex> g(window_lock());
    Window* w = find_window(window);
    if (!w) return FALSE;
    // A window without a backing reports zero by zero, though it may have a size on screen.
    if (width) *width = w->backing.empty() ? 0 : w->visible.right - w->visible.left;
    if (height) *height = w->backing.empty() ? 0 : w->visible.bottom - w->visible.top;
    return TRUE;
}

void QlFlushWindows(void) { present_pending(); }

void QlSetPresentHook(QlPresentHook hook) { g_present_hook.store(hook); }

BOOL QlGetPresentedPicture(HWND window, uint32_t* pixels, int width, int height) {
    std::lock_guard<std::mutex> g(window_lock());
    Window* w = find_window(window);
    // Gives the picture as last composed, without bringing it up to date, and refuses any size but
    // its own.
    if (!w || w->parent || !pixels || w->picture.empty() || w->picture_size.cx != width || w->picture_size.cy != height)
        return FALSE;
    for (size_t i = 0; i < w->picture.size(); ++i) pixels[i] = w->picture[i] & 0x00FFFFFFu;
    return TRUE;
}

HBRUSH GetSysColorBrush(int index) {
    static HBRUSH brushes[32];
    // A lock of its own, so the function can be called whether or not the window lock is held.
    static std::mutex lock;
    if (index < 0 || index >= 32) return nullptr;
    std::lock_guard<std::mutex> g(lock);
    // Made at the first request and then shared by all callers, so none of them may delete it.
    if (!brushes[index]) brushes[index] = CreateSolidBrush(GetSysColor(index));
    return brushes[index];
}

}  // extern "C"
