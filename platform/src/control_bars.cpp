// Scroll bar controls, trackbars, up-down controls (with buddy) and status
// bars with parts.
#include "control_face_bars.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ql {
namespace {

DWORD style_of(HWND w) { return static_cast<DWORD>(GetWindowLongA(w, GWL_STYLE)); }

// A held arrow, track or up-down half repeats its step: first after the
// keyboard delay, then at the keyboard repeat rate, through the control's
// own timer under this id.
constexpr UINT_PTR kRepeatTimer = 0x5C0B;
constexpr UINT kRepeatDelay = 400;
constexpr UINT kRepeatPeriod = 50;

// A press starts a hold: the control takes the mouse, shows the part
// pressed and waits the delay for the first repeat.
void start_hold(HWND w, POINT* pointer, LPARAM lp) {
    *pointer = POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    SetCapture(w);
    InvalidateRect(w, nullptr, FALSE);
    SetTimer(w, kRepeatTimer, kRepeatDelay, nullptr);
}

// A tick of the repeat timer: false when nothing is held any more (the
// timer stops), else the next tick comes at the repeat rate.
bool next_repeat(HWND w, bool held) {
    if (!held) {
        KillTimer(w, kRepeatTimer);
        return false;
    }
    SetTimer(w, kRepeatTimer, kRepeatPeriod, nullptr);
    return true;
}

// ---- Scroll bar control ------------------------------------------------------

struct ScrollState : ControlState {
    int min = 0, max = 100, pos = 0;
    UINT page = 0;
    bool tracking = false;
    int grab = 0;        // pointer offset into the thumb while dragging
    int track_pos = 0;
    UINT disabled = ESB_ENABLE_BOTH;                // SBM_ENABLE_ARROWS
    ScrollBarFace::Part pressed = ScrollBarFace::None;  // held by the mouse, shown pressed
    int held = -1;       // arrow or track held: the step it repeats (SB_LINEUP...)
    POINT pointer{0, 0}; // where the pointer is while it is held
};

// The arrows and the thumb along the bar (pixels from its start).
struct ScrollGeometry {
    int len, arrow, track, thumb, at;
};

ScrollGeometry scroll_geometry(HWND w, const ScrollState* s, int pos) {
    RECT r;
    GetClientRect(w, &r);
    bool vert = GetWindowLongA(w, GWL_STYLE) & SBS_VERT;
    ScrollGeometry g{};
    g.len = vert ? r.bottom : r.right;
    int thick = vert ? r.right : r.bottom;
    g.arrow = std::min(thick, g.len / 2);
    g.track = g.len - 2 * g.arrow;
    // In 64 bits: a range may run from INT_MIN to INT_MAX.
    long long range = static_cast<long long>(s->max) - s->min + 1;
    g.thumb = s->page ? static_cast<int>(std::max<long long>(8, static_cast<long long>(g.track) * s->page / std::max(1LL, range))) : thick;
    g.thumb = std::max(0, std::min(g.thumb, g.track));
    long long span = range - (s->page ? static_cast<long long>(s->page) : 1);
    g.at = span > 0 ? static_cast<int>(static_cast<long long>(g.track - g.thumb) * (static_cast<long long>(pos) - s->min) / span) : 0;
    return g;
}

ScrollGeometry scroll_geometry(HWND w, const ScrollState* s) { return scroll_geometry(w, s, s->pos); }

bool arrows_all_disabled(const ScrollState* s) { return (s->disabled & ESB_DISABLE_BOTH) == ESB_DISABLE_BOTH; }

// A thumb is there to drag when it leaves room in the track and the bar
// is not wholly disabled.
bool has_thumb(const ScrollGeometry& g, const ScrollState* s) { return g.track > g.thumb && !arrows_all_disabled(s); }

int scroll_pos_at(const ScrollGeometry& g, const ScrollState* s, int thumb_start) {
    long long range = static_cast<long long>(s->max) - s->min + 1;
    long long span = range - (s->page ? static_cast<long long>(s->page) : 1);
    int room = g.track - g.thumb;
    if (room <= 0 || span <= 0) return s->min;
    long long v = s->min + (static_cast<long long>(thumb_start) * span + room / 2) / room;
    return clamp_int(v, s->min, s->min + span);
}

void clamp_scroll(ScrollState* s) {
    if (s->max < s->min) s->max = s->min;
    long long top = s->page ? static_cast<long long>(s->max) - s->page + 1 : s->max;
    if (top < s->min) top = s->min;
    s->pos = clamp_int(s->pos, s->min, static_cast<int>(top));
}

void scroll_to_parent(HWND w, int code, int pos) {
    HWND p = notify_target(w);
    if (!p) return;
    UINT msg = (style_of(w) & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
    SendMessageA(p, msg, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(w));
}

// The parts where the mouse finds them; the thumb at the tracking position
// while it is dragged.
ScrollBarFace scroll_face(HWND w, const ScrollState* s) {
    RECT r;
    GetClientRect(w, &r);
    ScrollBarFace f;
    f.vertical = style_of(w) & SBS_VERT;
    f.min = s->min;
    f.max = s->max;
    f.page = static_cast<int>(std::min<UINT>(s->page, 0x7FFFFFFF));
    f.pos = s->tracking ? s->track_pos : s->pos;
    f.disabled_arrows = s->disabled;
    f.pressed = s->pressed;
    ScrollGeometry g = scroll_geometry(w, s, f.pos);
    auto along = [&](int from, int to) {
        return f.vertical ? RECT{0, from, r.right, to} : RECT{from, 0, to, r.bottom};
    };
    int track_end = g.len - g.arrow;
    f.line_up = along(0, g.arrow);
    f.line_down = along(track_end, g.len);
    if (has_thumb(g, s)) {
        int t0 = g.arrow + g.at, t1 = t0 + g.thumb;
        f.page_up = along(g.arrow, t0);
        f.thumb = along(t0, t1);
        f.page_down = along(t1, track_end);
    } else {
        f.page_up = along(g.arrow, g.arrow);
        f.page_down = along(g.arrow, track_end);
    }
    return f;
}

void paint_scroll(HWND w, ScrollState* s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    if (!dc) return;
    ScrollBarFace f = scroll_face(w, s);
    FaceLook look = face_look(w, dc, s, 0, COLOR_SCROLLBAR, false);
    if (paint_face(FaceKind::ScrollBar, dc, look, &f)) {
        EndPaint(w, &ps);
        return;
    }
    RECT r;
    GetClientRect(w, &r);
    fill_sys(dc, r, COLOR_SCROLLBAR);
    fill_sys(dc, f.line_up, COLOR_BTNFACE);
    fill_sys(dc, f.line_down, COLOR_BTNFACE);
    draw_3d_frame(dc, f.line_up, f.pressed == ScrollBarFace::LineUp);
    draw_3d_frame(dc, f.line_down, f.pressed == ScrollBarFace::LineDown);
    if (f.pressed == ScrollBarFace::PageUp) fill_sys(dc, f.page_up, COLOR_3DDKSHADOW);
    if (f.pressed == ScrollBarFace::PageDown) fill_sys(dc, f.page_down, COLOR_3DDKSHADOW);
    if (!IsRectEmpty(&f.thumb)) {
        fill_sys(dc, f.thumb, COLOR_BTNFACE);
        draw_3d_frame(dc, f.thumb, false);
    }
    EndPaint(w, &ps);
}

void release_scroll_press(HWND w, ScrollState* s) {
    if (s->pressed == ScrollBarFace::None) return;
    s->pressed = ScrollBarFace::None;
    InvalidateRect(w, nullptr, FALSE);
}

// The step the part under a client point makes: -1 on the thumb or
// outside the bar. The track is split at the thumb where it is now, so a
// held page stops once the thumb reaches the pointer.
int scroll_code_at(HWND w, const ScrollState* s, POINT p) {
    RECT r;
    GetClientRect(w, &r);
    if (!PtInRect(&r, p)) return -1;
    bool vert = style_of(w) & SBS_VERT;
    int at = vert ? p.y : p.x;
    ScrollGeometry g = scroll_geometry(w, s);
    if (at < g.arrow) return SB_LINEUP;
    if (at >= g.len - g.arrow) return SB_LINEDOWN;
    int thumb_start = g.arrow + g.at;
    if (has_thumb(g, s) && at >= thumb_start && at < thumb_start + g.thumb) return -1;
    return at < thumb_start ? SB_PAGEUP : SB_PAGEDOWN;
}

// Whether the held part can no longer step: its arrow, or the whole bar,
// was disabled while it is held.
bool held_part_disabled(const ScrollState* s) {
    return arrows_all_disabled(s) || (s->held == SB_LINEUP && (s->disabled & ESB_DISABLE_UP)) ||
           (s->held == SB_LINEDOWN && (s->disabled & ESB_DISABLE_DOWN));
}

// Shows the held part pressed while the pointer is on it and it is
// enabled; true when it is.
bool update_scroll_hold(HWND w, ScrollState* s) {
    bool on = s->held >= 0 && !held_part_disabled(s) && scroll_code_at(w, s, s->pointer) == s->held;
    ScrollBarFace::Part part = on ? held_scroll_part(s->held) : ScrollBarFace::None;
    if (part != s->pressed) {
        s->pressed = part;
        InvalidateRect(w, nullptr, FALSE);
    }
    return on;
}

// The end of a hold: the repeat stops, the part comes up and the parent
// hears SB_ENDSCROLL.
void end_scroll_hold(HWND w, ScrollState* s) {
    if (s->held < 0) return;
    s->held = -1;
    KillTimer(w, kRepeatTimer);
    release_scroll_press(w, s);
    scroll_to_parent(w, SB_ENDSCROLL, 0);
}

// The end of a thumb drag, at the release or when the mouse is taken away:
// the thumb comes up and the parent hears the tracking position, then
// SB_ENDSCROLL.
void end_scroll_drag(HWND w, ScrollState* s, bool release_capture) {
    if (!s->tracking) return;
    s->tracking = false;
    release_scroll_press(w, s);
    InvalidateRect(w, nullptr, FALSE);
    if (release_capture) ReleaseCapture();
    int pos = s->track_pos;
    scroll_to_parent(w, SB_THUMBPOSITION, pos);
    if (IsWindow(w)) scroll_to_parent(w, SB_ENDSCROLL, 0);
}

}  // namespace

LRESULT CALLBACK scrollbar_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    ScrollState* s = control_attach<ScrollState>(w, m);
    if (!s) return m == WM_NCCREATE ? FALSE : DefWindowProcA(w, m, wp, lp);
    switch (m) {
    case SBM_SETPOS: {
        int old = s->pos;
        s->pos = static_cast<int>(wp);
        clamp_scroll(s);
        if (lp) InvalidateRect(w, nullptr, FALSE);
        return old;
    }
    case SBM_GETPOS: return s->pos;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW:
        s->min = static_cast<int>(wp);
        s->max = static_cast<int>(lp);
        clamp_scroll(s);
        InvalidateRect(w, nullptr, FALSE);
        return s->pos;
    case SBM_GETRANGE:
        if (wp) *reinterpret_cast<int*>(wp) = s->min;
        if (lp) *reinterpret_cast<int*>(lp) = s->max;
        return 0;
    case SBM_ENABLE_ARROWS: {
        UINT arrows = static_cast<UINT>(wp) & ESB_DISABLE_BOTH;
        if (arrows == s->disabled) return FALSE;
        s->disabled = arrows;
        InvalidateRect(w, nullptr, FALSE);
        if (s->held >= 0) update_scroll_hold(w, s);  // a held arrow now disabled comes up
        return TRUE;
    }
    case SBM_SETSCROLLINFO: {
        auto* si = reinterpret_cast<const SCROLLINFO*>(lp);
        if (!si) return s->pos;
        if (si->fMask & SIF_RANGE) {
            s->min = si->nMin;
            s->max = si->nMax;
        }
        if (si->fMask & SIF_PAGE) s->page = si->nPage;
        if (si->fMask & SIF_POS) s->pos = si->nPos;
        clamp_scroll(s);
        if (wp) InvalidateRect(w, nullptr, FALSE);
        return s->pos;
    }
    case SBM_GETSCROLLINFO: {
        auto* si = reinterpret_cast<SCROLLINFO*>(lp);
        if (!si) return FALSE;
        if (si->fMask & SIF_RANGE) {
            si->nMin = s->min;
            si->nMax = s->max;
        }
        if (si->fMask & SIF_PAGE) si->nPage = s->page;
        if (si->fMask & SIF_POS) si->nPos = s->pos;
        if (si->fMask & SIF_TRACKPOS) si->nTrackPos = s->tracking ? s->track_pos : s->pos;
        return TRUE;
    }
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN: {
        // A bar with both arrows disabled does not scroll.
        if (arrows_all_disabled(s)) return 0;
        bool vert = style_of(w) & SBS_VERT;
        int at = vert ? GET_Y_LPARAM(lp) : GET_X_LPARAM(lp);
        ScrollGeometry g = scroll_geometry(w, s);
        int thumb_start = g.arrow + g.at;
        if (at >= thumb_start && at < thumb_start + g.thumb && has_thumb(g, s)) {
            // The thumb: dragged until the button is released.
            s->tracking = true;
            s->grab = at - thumb_start;
            s->track_pos = s->pos;
            s->pressed = ScrollBarFace::Thumb;
            SetCapture(w);
            InvalidateRect(w, nullptr, FALSE);
            return 0;
        }
        int code = at < g.arrow ? SB_LINEUP : at >= g.len - g.arrow ? SB_LINEDOWN : at < thumb_start ? SB_PAGEUP : SB_PAGEDOWN;
        if ((code == SB_LINEUP && (s->disabled & ESB_DISABLE_UP)) || (code == SB_LINEDOWN && (s->disabled & ESB_DISABLE_DOWN)))
            return 0;
        end_scroll_hold(w, s);
        if (!IsWindow(w)) return 0;  // the parent destroyed it at the end of the last hold
        // The part shows pressed and repeats until the button is released.
        s->held = code;
        s->pressed = held_scroll_part(code);
        start_hold(w, &s->pointer, lp);
        scroll_to_parent(w, code, 0);
        return 0;
    }
    case WM_TIMER:
        if (wp != kRepeatTimer) return DefWindowProcA(w, m, wp, lp);
        if (next_repeat(w, s->held >= 0) && update_scroll_hold(w, s)) scroll_to_parent(w, s->held, 0);
        return 0;
    case WM_MOUSEMOVE: {
        if (s->held >= 0) {
            s->pointer = POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            update_scroll_hold(w, s);
            return 0;
        }
        if (!s->tracking) return 0;
        bool vert = style_of(w) & SBS_VERT;
        int at = vert ? GET_Y_LPARAM(lp) : GET_X_LPARAM(lp);
        ScrollGeometry g = scroll_geometry(w, s);
        int p = scroll_pos_at(g, s, at - s->grab - g.arrow);
        if (p != s->track_pos) InvalidateRect(w, nullptr, FALSE);
        s->track_pos = p;
        scroll_to_parent(w, SB_THUMBTRACK, s->track_pos);
        return 0;
    }
    case WM_LBUTTONUP:
        if (!s->tracking) {
            if (s->held >= 0) {
                end_scroll_hold(w, s);
                ReleaseCapture();
            }
            return 0;
        }
        end_scroll_drag(w, s, true);
        return 0;
    case WM_CAPTURECHANGED:
        // The mouse taken away ends a drag or a hold as a release would.
        if (reinterpret_cast<HWND>(lp) == w) return 0;
        if (s->tracking) end_scroll_drag(w, s, false);
        else end_scroll_hold(w, s);
        return 0;
    case WM_KEYDOWN: {
        int code = -1;
        switch (wp) {
        case VK_UP: case VK_LEFT: code = SB_LINEUP; break;
        case VK_DOWN: case VK_RIGHT: code = SB_LINEDOWN; break;
        case VK_PRIOR: code = SB_PAGEUP; break;
        case VK_NEXT: code = SB_PAGEDOWN; break;
        case VK_HOME: code = SB_TOP; break;
        case VK_END: code = SB_BOTTOM; break;
        default: break;
        }
        if (code >= 0) {
            scroll_to_parent(w, code, 0);
            scroll_to_parent(w, SB_ENDSCROLL, 0);
        }
        return 0;
    }
    case WM_ENABLE: InvalidateRect(w, nullptr, FALSE); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: paint_scroll(w, s); return 0;
    default: return DefWindowProcA(w, m, wp, lp);
    }
}

// ---- Trackbar ------------------------------------------------------------------

namespace {

struct TrackState : ControlState {
    int min = 0, max = 100, pos = 0;
    int line = 1, page = 20;
    bool tracking = false;
    int tick_freq = 1;       // TBM_SETTICFREQ (TBS_AUTOTICKS)
    std::vector<int> tics;   // TBM_SETTIC
};

// The channel runs between margins of this size; a position's pixel is
// measured from the first margin.
constexpr int kTrackMargin = 8;
// A tick band: ticks 3 pixels long, one pixel away from the thumb.
constexpr int kTickBand = 4;

int track_len(HWND w) {
    RECT r;
    GetClientRect(w, &r);
    return ((style_of(w) & TBS_VERT) ? r.bottom : r.right) - 2 * kTrackMargin;
}

// The pixel of value `v` along the bar, rounded as the inverse of
// track_pos_at.
int track_pixel(const TrackState* s, int len, int v) {
    long long span = static_cast<long long>(s->max) - s->min;
    if (span <= 0 || len <= 0) return kTrackMargin;
    long long p = std::max(0LL, std::min(span, static_cast<long long>(v) - s->min));
    return kTrackMargin + static_cast<int>((2 * p * len + span) / (2 * span));
}

int track_pos_at(HWND w, TrackState* s, LPARAM lp) {
    bool vert = style_of(w) & TBS_VERT;
    int len = track_len(w);
    int at = (vert ? GET_Y_LPARAM(lp) : GET_X_LPARAM(lp)) - kTrackMargin;
    if (len <= 0) return s->pos;
    long long v = s->min + (static_cast<long long>(at) * (static_cast<long long>(s->max) - s->min) + len / 2) / len;
    return clamp_int(v, s->min, s->max);
}

// Channel, thumb and tick bands in client coordinates: the ticks go on the
// bottom (right) side, the top (left) side with TBS_TOP, both with TBS_BOTH.
TrackBarFace track_face(HWND w, const TrackState* s) {
    RECT r;
    GetClientRect(w, &r);
    DWORD st = style_of(w);
    TrackBarFace f;
    f.vertical = st & TBS_VERT;
    f.min = s->min;
    f.max = s->max;
    f.pos = s->pos;
    f.dragging = s->tracking;
    int length = f.vertical ? r.bottom : r.right, thick = f.vertical ? r.right : r.bottom;
    int len = std::max(0, length - 2 * kTrackMargin);
    bool ticks = !(st & TBS_NOTICKS);
    bool before = ticks && (st & (TBS_TOP | TBS_BOTH));
    bool after = ticks && (!(st & TBS_TOP) || (st & TBS_BOTH));
    int bands = (before ? kTickBand : 0) + (after ? kTickBand : 0);
    int th = std::max(6, std::min(20, thick - bands - 4));
    int top = (before ? kTickBand : 0) + (thick - bands - th) / 2;
    int mid = top + th / 2;
    // Rectangles across the bar: `a`..`b` along it, `c`..`d` across.
    auto box = [&](int a, int b, int c, int d) { return f.vertical ? RECT{c, a, d, b} : RECT{a, c, b, d}; };
    f.channel = box(kTrackMargin, kTrackMargin + len + 1, mid - 2, mid + 2);
    int at = track_pixel(s, len, s->pos);
    if (!(st & TBS_NOTHUMB)) f.thumb = box(at - 5, at + 6, top, top + th);
    if (before) f.ticks_before = box(kTrackMargin, kTrackMargin + len + 1, top - kTickBand, top - 1);
    if (after) f.ticks_after = box(kTrackMargin, kTrackMargin + len + 1, top + th + 1, top + th + kTickBand);
    if (ticks) {
        // The ends always; every TBM_SETTICFREQ step with TBS_AUTOTICKS; the
        // ticks set one by one. Denser than a pixel, a tick per pixel.
        std::vector<int> px{track_pixel(s, len, s->min), track_pixel(s, len, s->max)};
        if ((st & TBS_AUTOTICKS) && s->tick_freq > 0) {
            long long step = s->tick_freq;
            if ((static_cast<long long>(s->max) - s->min) / step > len) step = std::max(1LL, (static_cast<long long>(s->max) - s->min) / std::max(1, len));
            for (long long v = static_cast<long long>(s->min) + step; v < s->max; v += step) px.push_back(track_pixel(s, len, static_cast<int>(v)));
        }
        for (int v : s->tics) px.push_back(track_pixel(s, len, v));
        std::sort(px.begin(), px.end());
        px.erase(std::unique(px.begin(), px.end()), px.end());
        f.ticks = std::move(px);
    }
    return f;
}

void track_notify(HWND w, int code, int pos) {
    HWND p = notify_target(w);
    if (!p) return;
    UINT msg = (style_of(w) & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
    WPARAM wp = (code == TB_THUMBTRACK || code == TB_THUMBPOSITION) ? MAKEWPARAM(code, pos) : static_cast<WPARAM>(code);
    SendMessageA(p, msg, wp, reinterpret_cast<LPARAM>(w));
}

void paint_track(HWND w, TrackState* s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    if (!dc) return;
    TrackBarFace f = track_face(w, s);
    FaceLook look = face_look(w, dc, s, WM_CTLCOLORSTATIC, COLOR_BTNFACE, GetFocus() == w);
    if (!IsWindow(w)) {  // the parent destroyed it when asked for the colours
        EndPaint(w, &ps);
        return;
    }
    if (paint_face(FaceKind::TrackBar, dc, look, &f)) {
        EndPaint(w, &ps);
        return;
    }
    RECT r;
    GetClientRect(w, &r);
    FillRect(dc, &r, look.brush);
    fill_sys(dc, f.channel, COLOR_WINDOW);
    draw_3d_frame(dc, f.channel, true);
    for (const RECT* band : {&f.ticks_before, &f.ticks_after}) {
        if (IsRectEmpty(band)) continue;
        for (int t : f.ticks) {
            RECT tick = f.vertical ? RECT{band->left, t, band->right, t + 1} : RECT{t, band->top, t + 1, band->bottom};
            fill_sys(dc, tick, COLOR_BTNTEXT);
        }
    }
    if (!IsRectEmpty(&f.thumb)) {
        fill_sys(dc, f.thumb, COLOR_BTNFACE);
        draw_3d_frame(dc, f.thumb, f.dragging);
    }
    if (look.focused) DrawFocusRect(dc, &r);
    EndPaint(w, &ps);
}

}  // namespace

LRESULT CALLBACK trackbar_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    TrackState* s = control_attach<TrackState>(w, m);
    if (!s) return m == WM_NCCREATE ? FALSE : DefWindowProcA(w, m, wp, lp);
    auto fix = [&] {
        if (s->max < s->min) s->max = s->min;
        s->pos = std::max(s->min, std::min(s->pos, s->max));
    };
    switch (m) {
    case TBM_GETPOS: return s->pos;
    case TBM_GETRANGEMIN: return s->min;
    case TBM_GETRANGEMAX: return s->max;
    case TBM_SETPOS:
        s->pos = static_cast<int>(lp);
        fix();
        if (wp) InvalidateRect(w, nullptr, FALSE);
        return 0;
    case TBM_SETRANGE:
        s->min = static_cast<int16_t>(LOWORD(lp));
        s->max = static_cast<int16_t>(HIWORD(lp));
        fix();
        if (wp) InvalidateRect(w, nullptr, FALSE);
        return 0;
    case TBM_SETRANGEMIN: s->min = static_cast<int>(lp); fix(); if (wp) InvalidateRect(w, nullptr, FALSE); return 0;
    case TBM_SETRANGEMAX: s->max = static_cast<int>(lp); fix(); if (wp) InvalidateRect(w, nullptr, FALSE); return 0;
    case TBM_SETPAGESIZE: { int o = s->page; s->page = static_cast<int>(lp); return o; }
    case TBM_GETPAGESIZE: return s->page;
    case TBM_SETLINESIZE: { int o = s->line; s->line = static_cast<int>(lp); return o; }
    case TBM_GETLINESIZE: return s->line;
    case TBM_SETTIC:
        // Ticks inside the range; the ends have theirs already.
        if (lp <= s->min || lp >= s->max) return FALSE;
        if (s->tics.size() < 4096) s->tics.push_back(static_cast<int>(lp));
        InvalidateRect(w, nullptr, FALSE);
        return TRUE;
    case TBM_SETTICFREQ:
        s->tick_freq = static_cast<int>(wp);
        InvalidateRect(w, nullptr, FALSE);
        return TRUE;
    case TBM_CLEARTICS:
        s->tics.clear();
        if (wp) InvalidateRect(w, nullptr, FALSE);
        return TRUE;
    case TBM_GETTHUMBRECT:
    case TBM_GETCHANNELRECT: {
        if (!lp) return 0;
        TrackBarFace f = track_face(w, s);
        *reinterpret_cast<RECT*>(lp) = m == TBM_GETTHUMBRECT ? f.thumb : f.channel;
        return 0;
    }
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        InvalidateRect(w, nullptr, FALSE);
        return DefWindowProcA(w, m, wp, lp);
    case WM_LBUTTONDOWN:
        SetFocus(w);
        SetCapture(w);
        s->tracking = true;
        [[fallthrough]];
    case WM_MOUSEMOVE: {
        if (!s->tracking) return 0;
        int p = track_pos_at(w, s, lp);
        if (p != s->pos || m == WM_LBUTTONDOWN) {
            s->pos = p;
            InvalidateRect(w, nullptr, FALSE);
        }
        track_notify(w, TB_THUMBTRACK, s->pos);
        return 0;
    }
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED: {
        // The mouse taken away ends a drag as a release would.
        if (!s->tracking || (m == WM_CAPTURECHANGED && reinterpret_cast<HWND>(lp) == w)) return 0;
        s->tracking = false;
        InvalidateRect(w, nullptr, FALSE);
        if (m == WM_LBUTTONUP) ReleaseCapture();
        int pos = s->pos;
        track_notify(w, TB_THUMBPOSITION, pos);
        if (IsWindow(w)) track_notify(w, TB_ENDTRACK, 0);
        return 0;
    }
    case WM_KEYDOWN: {
        // In 64 bits: the line and page sizes may be as large as an int.
        int code = -1;
        long long p = s->pos;
        switch (wp) {
        case VK_LEFT: case VK_UP: code = TB_LINEUP; p -= s->line; break;
        case VK_RIGHT: case VK_DOWN: code = TB_LINEDOWN; p += s->line; break;
        case VK_PRIOR: code = TB_PAGEUP; p -= s->page; break;
        case VK_NEXT: code = TB_PAGEDOWN; p += s->page; break;
        case VK_HOME: code = TB_TOP; p = s->min; break;
        case VK_END: code = TB_BOTTOM; p = s->max; break;
        default: return 0;
        }
        s->pos = clamp_int(p, s->min, s->max);
        InvalidateRect(w, nullptr, FALSE);
        track_notify(w, code, 0);
        track_notify(w, TB_ENDTRACK, 0);
        return 0;
    }
    case WM_ENABLE: InvalidateRect(w, nullptr, FALSE); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: paint_track(w, s); return 0;
    default: return DefWindowProcA(w, m, wp, lp);
    }
}

// ---- Up-down --------------------------------------------------------------------

namespace {

struct UpDownState : ControlState {
    int lower = 100, upper = 0;  // Win32's initial range runs downwards
    int pos = 0;
    HWND buddy = nullptr;
    UpDownFace::Half pressed = UpDownFace::None;  // held by the mouse and under the pointer
    UpDownFace::Half held = UpDownFace::None;     // held by the mouse
    POINT pointer{0, 0};                          // where the pointer is while held
};

// The two halves the mouse presses: top and bottom, or with UDS_HORZ the
// right half ("up") and the left one.
UpDownFace updown_face(HWND w, const UpDownState* s) {
    RECT r;
    GetClientRect(w, &r);
    UpDownFace f;
    f.horizontal = style_of(w) & UDS_HORZ;
    f.pressed = s->pressed;
    if (f.horizontal) {
        f.up = RECT{r.right / 2, 0, r.right, r.bottom};
        f.down = RECT{0, 0, r.right / 2, r.bottom};
    } else {
        f.up = RECT{0, 0, r.right, r.bottom / 2};
        f.down = RECT{0, r.bottom / 2, r.right, r.bottom};
    }
    return f;
}

void set_buddy_text(HWND w, UpDownState* s) {
    if (!s->buddy || !(style_of(w) & UDS_SETBUDDYINT)) return;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d", s->pos);
    if (!(style_of(w) & UDS_NOTHOUSANDS) && (s->pos >= 1000 || s->pos <= -1000)) {
        std::string digits = std::to_string(std::abs(s->pos)), out;
        for (size_t i = 0; i < digits.size(); ++i) {
            if (i && (digits.size() - i) % 3 == 0) out += ',';
            out += digits[i];
        }
        std::snprintf(buf, sizeof buf, "%s%s", s->pos < 0 ? "-" : "", out.c_str());
    }
    // A buddy that already reads the number keeps its text, caret and
    // selection: a dialog that sets the position from what is being typed
    // does not disturb the typing.
    if (window_text(s->buddy) == buf) return;
    SetWindowTextA(s->buddy, buf);
}

// The position read back from the buddy, as the control does before a step.
void read_buddy(HWND w, UpDownState* s) {
    if (!s->buddy || !(style_of(w) & UDS_SETBUDDYINT)) return;
    std::string t = window_text(s->buddy), digits;
    for (char c : t)
        if (c != ',') digits += c;
    char* end = nullptr;
    long v = std::strtol(digits.c_str(), &end, 10);
    if (end && end != digits.c_str() && *end == 0) {
        int lo = std::min(s->lower, s->upper), hi = std::max(s->lower, s->upper);
        s->pos = clamp_int(v, lo, hi);
    }
}

void place_beside_buddy(HWND w, UpDownState* s) {
    DWORD st = style_of(w);
    if (!s->buddy || !(st & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT))) return;
    RECT b;
    GetWindowRect(s->buddy, &b);
    HWND parent = GetParent(w);
    POINT tl{b.left, b.top}, br{b.right, b.bottom};
    ScreenToClient(parent, &tl);
    ScreenToClient(parent, &br);
    RECT me;
    GetWindowRect(w, &me);
    int width = me.right - me.left;
    if (width <= 0) width = 16;
    int x = (st & UDS_ALIGNRIGHT) ? br.x - width : tl.x;
    MoveWindow(s->buddy, (st & UDS_ALIGNLEFT) ? tl.x + width : tl.x, tl.y, br.x - tl.x - width, br.y - tl.y, TRUE);
    MoveWindow(w, (st & UDS_ALIGNRIGHT) ? x : tl.x, tl.y, width, br.y - tl.y, TRUE);
}

// UDS_ARROWKEYS: the buddy's Up and Down keys step the up-down control.
constexpr char kBuddyOf[] = "QlUpDown", kBuddyProc[] = "QlUpDownBuddyProc";

LRESULT CALLBACK buddy_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    auto old = reinterpret_cast<WNDPROC>(GetPropA(w, kBuddyProc));
    HWND updown = static_cast<HWND>(GetPropA(w, kBuddyOf));
    if (m == WM_KEYDOWN && (wp == VK_UP || wp == VK_DOWN) && IsWindow(updown)) {
        SendMessageA(updown, WM_KEYDOWN, wp, lp);
        return 0;
    }
    if (m == WM_NCDESTROY) {
        RemovePropA(w, kBuddyOf);
        RemovePropA(w, kBuddyProc);
        if (old) SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
    }
    return old ? CallWindowProcA(old, w, m, wp, lp) : DefWindowProcA(w, m, wp, lp);
}

void release_buddy(HWND buddy) {
    if (!IsWindow(buddy) || !GetPropA(buddy, kBuddyProc)) return;
    auto old = reinterpret_cast<WNDPROC>(RemovePropA(buddy, kBuddyProc));
    RemovePropA(buddy, kBuddyOf);
    SetWindowLongPtrA(buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
}

void take_buddy_keys(HWND w, HWND buddy) {
    if (!IsWindow(buddy) || !(style_of(w) & UDS_ARROWKEYS) || GetPropA(buddy, kBuddyProc)) return;
    LONG_PTR old = GetWindowLongPtrA(buddy, GWLP_WNDPROC);
    SetPropA(buddy, kBuddyOf, w);
    SetPropA(buddy, kBuddyProc, reinterpret_cast<HANDLE>(old));
    SetWindowLongPtrA(buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(buddy_proc));
}

// A step: UDN_DELTAPOS, which the parent may refuse, then the new position
// as SB_THUMBPOSITION. A key press ends there; a held half ends with
// SB_ENDSCROLL when the button is released.
void send_updown_scroll(HWND w, int pos, int code) {
    if (HWND parent = notify_target(w)) {
        UINT msg = (style_of(w) & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
        SendMessageA(parent, msg, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(w));
    }
}

void step(HWND w, UpDownState* s, int delta, bool end = true) {
    read_buddy(w, s);
    // "Up" moves towards the upper bound, whichever way the range runs.
    int dir = s->upper >= s->lower ? 1 : -1;
    NMUPDOWN nm{};
    nm.iPos = s->pos;
    nm.iDelta = delta * dir;
    // The parent may refuse the step, or destroy the control while it answers.
    if (notify_parent(w, &nm.hdr, UDN_DELTAPOS) || !IsWindow(w)) return;
    int lo = std::min(s->lower, s->upper), hi = std::max(s->lower, s->upper);
    long long p = static_cast<long long>(s->pos) + nm.iDelta;
    if (p < lo) p = (style_of(w) & UDS_WRAP) ? hi : lo;
    if (p > hi) p = (style_of(w) & UDS_WRAP) ? lo : hi;
    s->pos = static_cast<int>(p);
    set_buddy_text(w, s);
    InvalidateRect(w, nullptr, FALSE);
    // `s` is not read again: the parent may destroy the control.
    int pos = s->pos;
    send_updown_scroll(w, pos, SB_THUMBPOSITION);
    if (end) send_updown_scroll(w, pos, SB_ENDSCROLL);
}

UpDownFace::Half half_at(HWND w, const UpDownState* s, POINT p) {
    UpDownFace f = updown_face(w, s);
    if (PtInRect(&f.up, p)) return UpDownFace::Up;
    if (PtInRect(&f.down, p)) return UpDownFace::Down;
    return UpDownFace::None;
}

// Shows the held half pressed while the pointer is on it; true when it is.
bool update_updown_hold(HWND w, UpDownState* s) {
    UpDownFace::Half shown = half_at(w, s, s->pointer) == s->held ? s->held : UpDownFace::None;
    if (shown != s->pressed) {
        s->pressed = shown;
        InvalidateRect(w, nullptr, FALSE);
    }
    return shown != UpDownFace::None;
}

// The end of a hold: the repeat stops, the half comes up and the parent
// hears SB_ENDSCROLL with the position.
void end_updown_hold(HWND w, UpDownState* s) {
    if (s->held == UpDownFace::None) return;
    s->held = UpDownFace::None;
    KillTimer(w, kRepeatTimer);
    if (s->pressed != UpDownFace::None) {
        s->pressed = UpDownFace::None;
        InvalidateRect(w, nullptr, FALSE);
    }
    send_updown_scroll(w, s->pos, SB_ENDSCROLL);
}

void paint_updown(HWND w, UpDownState* s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    if (!dc) return;
    UpDownFace f = updown_face(w, s);
    FaceLook look = face_look(w, dc, s, 0, COLOR_BTNFACE, false);
    if (paint_face(FaceKind::UpDown, dc, look, &f)) {
        EndPaint(w, &ps);
        return;
    }
    RECT r;
    GetClientRect(w, &r);
    fill_sys(dc, r, COLOR_BTNFACE);
    draw_3d_frame(dc, f.up, f.pressed == UpDownFace::Up);
    draw_3d_frame(dc, f.down, f.pressed == UpDownFace::Down);
    // A small triangle in each half, pointing its way.
    for (int half = 0; half < 2; ++half) {
        const RECT& b = half ? f.down : f.up;
        int cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
        bool forward = half == 0;  // up, or right when horizontal
        for (int k = 0; k < 3; ++k) {
            int d = forward ? k : 2 - k;
            RECT a = f.horizontal ? RECT{cx - 1 + k, cy - d, cx + k, cy + d + 1} : RECT{cx - d, cy - 1 + k, cx + d + 1, cy + k};
            fill_sys(dc, a, COLOR_BTNTEXT);
        }
    }
    EndPaint(w, &ps);
}

}  // namespace

LRESULT CALLBACK updown_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    UpDownState* s = control_attach<UpDownState>(w, m);
    if (!s) return m == WM_NCCREATE ? FALSE : DefWindowProcA(w, m, wp, lp);
    switch (m) {
    case WM_CREATE:
        if (style_of(w) & UDS_AUTOBUDDY) {
            // The previous sibling in dialog order: the next one in Z order.
            HWND prev = GetWindow(w, GW_HWNDNEXT);
            if (prev) SendMessageA(w, UDM_SETBUDDY, reinterpret_cast<WPARAM>(prev), 0);
        }
        return 0;
    case UDM_SETRANGE:
        s->upper = static_cast<int16_t>(LOWORD(lp));
        s->lower = static_cast<int16_t>(HIWORD(lp));
        return 0;
    case UDM_SETRANGE32:
        s->lower = static_cast<int>(wp);
        s->upper = static_cast<int>(lp);
        return 0;
    case UDM_GETRANGE: return MAKELONG(static_cast<WORD>(s->upper), static_cast<WORD>(s->lower));
    case UDM_GETRANGE32:
        if (wp) *reinterpret_cast<int*>(wp) = s->lower;
        if (lp) *reinterpret_cast<int*>(lp) = s->upper;
        return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
        int old = s->pos;
        int v = m == UDM_SETPOS ? static_cast<int16_t>(LOWORD(lp)) : static_cast<int>(lp);
        int lo = std::min(s->lower, s->upper), hi = std::max(s->lower, s->upper);
        s->pos = std::max(lo, std::min(v, hi));
        set_buddy_text(w, s);
        InvalidateRect(w, nullptr, FALSE);
        return old;
    }
    case UDM_GETPOS: {
        read_buddy(w, s);
        return MAKELONG(static_cast<WORD>(s->pos), 0);
    }
    case UDM_GETPOS32: {
        read_buddy(w, s);
        if (lp) *reinterpret_cast<BOOL*>(lp) = FALSE;
        return s->pos;
    }
    case UDM_SETBUDDY: {
        HWND old = s->buddy;
        release_buddy(old);
        s->buddy = reinterpret_cast<HWND>(wp);
        take_buddy_keys(w, s->buddy);
        place_beside_buddy(w, s);
        return reinterpret_cast<LRESULT>(old);
    }
    case UDM_GETBUDDY: return reinterpret_cast<LRESULT>(s->buddy);
    case WM_DESTROY: release_buddy(s->buddy); return 0;
    case WM_LBUTTONDOWN: {
        UpDownFace f = updown_face(w, s);
        bool up = f.horizontal ? GET_X_LPARAM(lp) >= f.up.left : GET_Y_LPARAM(lp) < f.up.bottom;
        end_updown_hold(w, s);
        if (!IsWindow(w)) return 0;  // the parent destroyed it at the end of the last hold
        // The half shows pressed and repeats until the button is released.
        s->held = s->pressed = up ? UpDownFace::Up : UpDownFace::Down;
        start_hold(w, &s->pointer, lp);
        step(w, s, up ? 1 : -1, false);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (s->held != UpDownFace::None) {
            s->pointer = POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            update_updown_hold(w, s);
        }
        return 0;
    case WM_TIMER:
        if (wp != kRepeatTimer) return DefWindowProcA(w, m, wp, lp);
        if (next_repeat(w, s->held != UpDownFace::None) && update_updown_hold(w, s))
            step(w, s, s->held == UpDownFace::Up ? 1 : -1, false);
        return 0;
    case WM_LBUTTONUP:
        if (s->held != UpDownFace::None) {
            end_updown_hold(w, s);
            ReleaseCapture();
        }
        return 0;
    case WM_CAPTURECHANGED:
        if (reinterpret_cast<HWND>(lp) != w) end_updown_hold(w, s);
        return 0;
    case WM_KEYDOWN:
        if (wp == VK_UP || wp == VK_DOWN) step(w, s, wp == VK_UP ? 1 : -1);
        return 0;
    case WM_ENABLE: InvalidateRect(w, nullptr, FALSE); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: paint_updown(w, s); return 0;
    default: return DefWindowProcA(w, m, wp, lp);
    }
}

// ---- Status bar ------------------------------------------------------------------

namespace {

struct StatusState : ControlState {
    std::vector<int> edges{-1};
    std::vector<std::string> texts{""};
    std::vector<UINT> kinds{0};
    bool simple = false;
    std::string simple_text;
};

// Part `part`'s rectangle (SB_GETRECT): from two pixels after the previous
// part's edge to its own, the last one (-1) to the bar's end.
RECT status_part_rect(HWND w, const StatusState* s, size_t part) {
    RECT r;
    GetClientRect(w, &r);
    // In 64 bits, kept inside an int: an edge may be as large as an int.
    int left = part ? clamp_int(s->edges[part - 1] + 2LL, INT_MIN, INT_MAX) : 0;
    int right = s->edges[part] < 0 ? r.right : s->edges[part];
    return RECT{left, 2, right, r.bottom};
}

StatusBarFace status_face(HWND w, const StatusState* s) {
    RECT r;
    GetClientRect(w, &r);
    StatusBarFace f;
    if (style_of(w) & SBARS_SIZEGRIP) {
        int g = std::max(0, std::min(static_cast<int>(r.bottom) - 2, GetSystemMetrics(SM_CXVSCROLL)));
        f.grip = RECT{r.right - g, r.bottom - g, r.right, r.bottom};
    }
    size_t n = s->simple ? 1 : s->edges.size();
    for (size_t i = 0; i < n; ++i) {
        StatusBarFace::Part p;
        p.rect = s->simple ? RECT{0, 2, r.right, r.bottom} : status_part_rect(w, s, i);
        // Drawn within half the int range either way, far past any screen:
        // a part's width and its text's margins stay inside an int.
        constexpr int kFar = INT_MAX / 2;
        p.rect.left = std::clamp(p.rect.left, -kFar, kFar);
        p.rect.right = std::clamp(p.rect.right, -kFar, kFar);
        p.text_rect = RECT{p.rect.left + 3, p.rect.top, p.rect.right - 3, p.rect.bottom};
        // Text stays clear of the size grip.
        if (!IsRectEmpty(&f.grip) && p.text_rect.right > f.grip.left) p.text_rect.right = std::max(p.text_rect.left, f.grip.left);
        p.text = s->simple ? s->simple_text : s->texts[i];
        p.kind = s->simple ? SBT_NOBORDERS : s->kinds[i];
        f.parts.push_back(std::move(p));
    }
    return f;
}

void paint_status(HWND w, StatusState* s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    if (!dc) return;
    StatusBarFace f = status_face(w, s);
    FaceLook look = face_look(w, dc, s, 0, COLOR_BTNFACE, false);
    look.text = GetSysColor(COLOR_BTNTEXT);
    if (paint_face(FaceKind::StatusBar, dc, look, &f)) {
        EndPaint(w, &ps);
        return;
    }
    RECT r;
    GetClientRect(w, &r);
    fill_sys(dc, r, COLOR_BTNFACE);
    HGDIOBJ old = SelectObject(dc, control_font(s));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    for (StatusBarFace::Part& p : f.parts) {
        if (!(p.kind & SBT_NOBORDERS)) draw_3d_frame(dc, p.rect, !(p.kind & SBT_POPOUT));
        DrawTextA(dc, p.text.c_str(), -1, &p.text_rect, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
    }
    SelectObject(dc, old);
    EndPaint(w, &ps);
}

void fit_to_parent(HWND w) {
    HWND parent = GetParent(w);
    if (!parent) return;
    RECT pr;
    GetClientRect(parent, &pr);
    int h = 22;
    SetWindowPos(w, nullptr, 0, pr.bottom - h, pr.right, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

LRESULT CALLBACK statusbar_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    StatusState* s = control_attach<StatusState>(w, m);
    if (!s) return m == WM_NCCREATE ? FALSE : DefWindowProcA(w, m, wp, lp);
    switch (m) {
    case WM_CREATE: fit_to_parent(w); return 0;
    case WM_SIZE: return 0;
    case WM_WINDOWPOSCHANGING: {
        // The bar keeps its own height at the bottom of the parent.
        auto* pos = reinterpret_cast<WINDOWPOS*>(lp);
        HWND parent = GetParent(w);
        if (pos && parent && !(pos->flags & SWP_NOSIZE)) {
            RECT pr;
            GetClientRect(parent, &pr);
            pos->x = 0;
            pos->y = pr.bottom - 22;
            pos->cx = pr.right;
            pos->cy = 22;
            pos->flags &= ~static_cast<UINT>(SWP_NOMOVE);
        }
        return 0;
    }
    case SB_SETPARTS: {
        int n = static_cast<int>(wp);
        if (n < 1 || n > 256 || !lp) return FALSE;
        const int* edges = reinterpret_cast<const int*>(lp);
        s->edges.assign(edges, edges + n);
        s->texts.resize(static_cast<size_t>(n));
        s->kinds.resize(static_cast<size_t>(n));
        InvalidateRect(w, nullptr, FALSE);
        return TRUE;
    }
    case SB_GETPARTS: {
        int n = static_cast<int>(s->edges.size());
        if (lp) for (int i = 0; i < std::min(n, static_cast<int>(wp)); ++i) reinterpret_cast<int*>(lp)[i] = s->edges[static_cast<size_t>(i)];
        return n;
    }
    case SB_SETTEXTA: {
        int part = static_cast<int>(wp & 0xFF);
        const char* t = reinterpret_cast<const char*>(lp);
        if (part == SB_SIMPLEID) {
            s->simple_text = t ? t : "";
        } else {
            if (part >= static_cast<int>(s->texts.size())) return FALSE;
            s->texts[static_cast<size_t>(part)] = t ? t : "";
            s->kinds[static_cast<size_t>(part)] = static_cast<UINT>(wp & 0xFF00);
        }
        // Only the part shows the new text (the pointer position changes at every move).
        if (part != SB_SIMPLEID && !s->simple && static_cast<size_t>(part) < s->edges.size()) {
            RECT r = status_part_rect(w, s, static_cast<size_t>(part));
            InvalidateRect(w, &r, FALSE);
        } else {
            InvalidateRect(w, nullptr, FALSE);
        }
        return TRUE;
    }
    case SB_GETTEXTA:
    case SB_GETTEXTLENGTHA: {
        size_t part = wp & 0xFF;
        if (part >= s->texts.size()) return 0;
        const std::string& t = s->texts[part];
        if (m == SB_GETTEXTA && lp) std::memcpy(reinterpret_cast<char*>(lp), t.c_str(), t.size() + 1);
        return MAKELONG(static_cast<WORD>(t.size()), static_cast<WORD>(s->kinds[part]));
    }
    case SB_SIMPLE:
        s->simple = wp != 0;
        InvalidateRect(w, nullptr, FALSE);
        return 0;
    case SB_GETRECT: {
        size_t part = wp;
        if (part >= s->edges.size() || !lp) return FALSE;
        *reinterpret_cast<RECT*>(lp) = status_part_rect(w, s, part);
        return TRUE;
    }
    case WM_SETTEXT:
        DefWindowProcA(w, m, wp, lp);
        return SendMessageA(w, SB_SETTEXTA, 0, lp);
    case WM_SETFONT: s->font = reinterpret_cast<HFONT>(wp); return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_ENABLE: InvalidateRect(w, nullptr, FALSE); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: paint_status(w, s); return 0;
    default: return DefWindowProcA(w, m, wp, lp);
    }
}

}  // namespace ql

using namespace ql;

extern "C" {

HWND CreateUpDownControl(DWORD style, int x, int y, int cx, int cy, HWND parent, int id, HINSTANCE instance, HWND buddy,
                         int upper, int lower, int pos) {
    register_control_classes();
    HWND w = CreateWindowExA(0, UPDOWN_CLASSA, "", style, x, y, cx, cy, parent,
                             reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), instance, nullptr);
    if (!w) return nullptr;
    SendMessageA(w, UDM_SETRANGE, 0, MAKELONG(static_cast<WORD>(upper), static_cast<WORD>(lower)));
    if (buddy) SendMessageA(w, UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy), 0);
    SendMessageA(w, UDM_SETPOS, 0, MAKELONG(static_cast<WORD>(pos), 0));
    return w;
}

HWND CreateStatusWindowA(LONG style, LPCSTR text, HWND parent, UINT id) {
    register_control_classes();
    HWND w = CreateWindowExA(0, STATUSCLASSNAMEA, text, static_cast<DWORD>(style), 0, 0, 0, 0, parent,
                             reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr, nullptr);
    if (w && text) SendMessageA(w, SB_SETTEXTA, 0, reinterpret_cast<LPARAM>(text));
    return w;
}

void MenuHelp(UINT message, WPARAM wparam, LPARAM lparam, HMENU, HINSTANCE instance, HWND status, UINT* ids) {
    if (message != WM_MENUSELECT || !status) return;
    UINT flags = HIWORD(wparam);
    std::string text;
    if (!(flags == 0xFFFF && lparam == 0) && !(flags & (MF_POPUP | MF_SEPARATOR | MF_SYSMENU))) {
        UINT base = ids ? ids[0] : 0;
        load_string(instance, LOWORD(wparam) + base, text);
    }
    SendMessageA(status, SB_SETTEXTA, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

}  // extern "C"
