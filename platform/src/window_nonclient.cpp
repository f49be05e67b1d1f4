// The caption the layer draws for child windows (MDI children): the bar in
// the active or inactive colour, the title in the caption font cut with an
// ellipsis, and the minimise, maximise or restore and close buttons; where
// a press on it lands; and where a minimised child stands.
#include "window_internal.h"
#include "gdi_surface.h"
#include "qlwin/gdi.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace ql;

namespace {

// Paints the title bar and its buttons into a 32-bit pixel buffer and answers where they are.
// caption_bar and caption_buttons work out rectangles in window coordinates; drawing and hit
// testing both start from them, so a press lands on what is seen. draw_caption shifts them by (ox,
// oy) into the picture, fills through Picture, then writes the title through a temporary DC over
// the same pixels. Separate helpers place the buttons of a maximised child in its frame's menu
// bar, find that child, and pick a free slot for a minimised one.
struct Picture {
    uint32_t* pixels;
    int width;
    int height;
    RECT clip;  // picture coordinates
};

// A COLORREF keeps red in its low byte and the picture keeps blue there, so the channels swap:
// RGB(1, 2, 3) is 0x00030201 and becomes 0x00010203. The top byte stays zero.
uint32_t pixel_of(COLORREF c) {
    return (static_cast<uint32_t>(GetRValue(c)) << 16) | (static_cast<uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
}

uint32_t sys(int index) { return pixel_of(GetSysColor(index)); }

// Callers may pass rectangles that hang over an edge; cutting to both the clip and the picture
// keeps the writes inside the buffer.
void fill(Picture& p, RECT r, uint32_t colour) {
    r = rect_intersect(rect_intersect(r, p.clip), RECT{0, 0, p.width, p.height});
    for (int y = r.top; y < r.bottom; ++y)
        std::fill(p.pixels + static_cast<size_t>(y) * p.width + r.left,
                  p.pixels + static_cast<size_t>(y) * p.width + r.right, colour);
}

// A raised button face: light top and left edges, dark bottom and right.
void button_face(Picture& p, const RECT& r) {
    fill(p, r, sys(COLOR_BTNFACE));
    fill(p, RECT{r.left, r.top, r.right, r.top + 1}, sys(COLOR_BTNHIGHLIGHT));
    fill(p, RECT{r.left, r.top, r.left + 1, r.bottom}, sys(COLOR_BTNHIGHLIGHT));
    fill(p, RECT{r.left, r.bottom - 1, r.right, r.bottom}, sys(COLOR_3DDKSHADOW));
    fill(p, RECT{r.right - 1, r.top, r.right, r.bottom}, sys(COLOR_3DDKSHADOW));
    fill(p, RECT{r.left + 1, r.bottom - 2, r.right - 1, r.bottom - 1}, sys(COLOR_BTNSHADOW));
    fill(p, RECT{r.right - 2, r.top + 1, r.right - 1, r.bottom - 1}, sys(COLOR_BTNSHADOW));
}

// A window outline of a glyph: thick top edge, thin other edges.
void box_glyph(Picture& p, const RECT& r, uint32_t ink) {
    fill(p, RECT{r.left, r.top, r.right, r.top + 2}, ink);
    fill(p, RECT{r.left, r.bottom - 1, r.right, r.bottom}, ink);
    fill(p, RECT{r.left, r.top, r.left + 1, r.bottom}, ink);
    fill(p, RECT{r.right - 1, r.top, r.right, r.bottom}, ink);
}

// `kind` is a hit-test code. Any value other than the three named ones draws the restore glyph,
// which is how draw_caption gets it with HTNOWHERE.
void draw_button(Picture& p, RECT r, int kind, bool enabled) {
    button_face(p, r);
    uint32_t ink = enabled ? sys(COLOR_BTNTEXT) : sys(COLOR_GRAYTEXT);
    int w = r.right - r.left, h = r.bottom - r.top;
    int cx = r.left + w / 2, cy = r.top + h / 2;
    switch (kind) {
    case HTCLOSE:
        // Seven rows, each with a two-pixel run on either diagonal. At i = -3 the runs start at cx
        // - 4 and cx + 2; at i = 0 they coincide and form the crossing.
        for (int i = -3; i <= 3; ++i) {
            fill(p, RECT{cx + i - 1, cy + i - 1, cx + i + 1, cy + i}, ink);
            fill(p, RECT{cx - i - 1, cy + i - 1, cx - i + 1, cy + i}, ink);
        }
        break;
    case HTMINBUTTON: fill(p, RECT{cx - 4, cy + 2, cx + 2, cy + 4}, ink); break;
    case HTMAXBUTTON: box_glyph(p, RECT{cx - 5, cy - 5, cx + 4, cy + 4}, ink); break;
    default:  // restore: two windows, one behind the other
        box_glyph(p, RECT{cx - 2, cy - 5, cx + 4, cy + 1}, ink);
        // The front window's area is wiped first, or the lines of the rear one would show through
        // it.
        fill(p, RECT{cx - 5, cy - 2, cx + 1, cy + 4}, sys(COLOR_BTNFACE));
        box_glyph(p, RECT{cx - 5, cy - 2, cx + 1, cy + 4}, ink);
        break;
    }
}

HFONT caption_font() {
    // Made at the first call and kept for the whole run, so callers must not delete it. The
    // negative height asks for 11-pixel characters, not an 11-pixel cell.
    static HFONT font = CreateFontA(-11, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Sans Serif");
    return font;
}

// The longest start of `text` (whole characters) that fits `room` pixels
// with "..." after it; the whole text when it fits. Found by halving, so a
// long path costs a few measures at each repaint.
std::string fitted_title(HDC dc, const std::string& text, int room) {
    auto width = [&](const std::string& t) {
        SIZE size{};
        GetTextExtentPoint32A(dc, t.c_str(), static_cast<int>(t.size()), &size);
        return size.cx;
    };
    if (width(text) <= room) return text;
    // Cuts are made only at these offsets, so a character of several bytes is never split.
    std::vector<size_t> ends;  // the byte ends of each character
    size_t at = 0;
    uint32_t cp;
    while (next_code_point(text, at, cp)) ends.push_back(at);
    size_t low = 0, high = ends.size();  // prefixes of `low` characters fit
    // No prefix longer than `high` fits. Rounding `mid` up guarantees progress: with low 3 and
    // high 4 it tries 4, where rounding down would try 3 for ever.
    while (low < high) {
        size_t mid = (low + high + 1) / 2;
        if (width(text.substr(0, ends[mid - 1]) + "...") <= room)
            low = mid;
        else
            high = mid - 1;
    }
    // When not even one character fits the dots stand alone, even if they are wider than `room`;
    // draw_caption's clip then cuts them.
    return (low ? text.substr(0, ends[low - 1]) : std::string()) + "...";
}

}  // namespace

namespace ql {

// Window coordinates, inside the border. A window 200 wide with a border of 4 and a caption of 18
// gives {4, 4, 196, 22}; without a caption the result is empty.
RECT caption_bar(const Window& w) {
    int cap = caption_height(w);
    if (cap <= 0) return RECT{0, 0, 0, 0};
    int b = border_width(w);
    return RECT{b, b, w.rect.right - w.rect.left - b, b + cap};
}

bool caption_buttons(const Window& w, RECT* close, RECT* max, RECT* min) {
    *close = *max = *min = RECT{0, 0, 0, 0};
    RECT bar = caption_bar(w);
    if (rect_empty(bar) || !(w.style & WS_SYSMENU)) return false;
    // For a bar from 4 to 22 ending at x = 196, h is 14 and bw 16: close spans 178 to 194, max 160
    // to 176, min 144 to 160. Either box style brings both buttons, the one not asked for being
    // drawn disabled.
    int h = bar.bottom - bar.top - 4, bw = h + 2;
    int top = bar.top + 2;
    *close = RECT{bar.right - 2 - bw, top, bar.right - 2, top + h};
    if (w.style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) {
        *max = RECT{close->left - 2 - bw, top, close->left - 2, top + h};
        *min = RECT{max->left - bw, top, max->left, top + h};
    }
    // A caption too narrow for its buttons shows none.
    RECT first = rect_empty(*min) ? *close : *min;
    // The leftmost button decides for all of them, so a caption never shows just some.
    if (first.left < bar.left) *close = *max = *min = RECT{0, 0, 0, 0};
    return !rect_empty(*close);
}

void mark_caption(Window& w) {
    RECT bar = caption_bar(w);
    if (!rect_empty(bar)) mark_damage(w, &bar);
}

// `p` is in window coordinates, not client ones. The gap between close and max counts as caption,
// and a disabled button still returns its own code.
LRESULT caption_hit(const Window& w, POINT p) {
    RECT bar = caption_bar(w);
    if (!PtInRect(&bar, p)) return HTNOWHERE;
    RECT close, max, min;
    if (caption_buttons(w, &close, &max, &min)) {
        if (PtInRect(&close, p)) return HTCLOSE;
        if (PtInRect(&max, p)) return HTMAXBUTTON;
        if (PtInRect(&min, p)) return HTMINBUTTON;
    }
    return HTCAPTION;
}

void draw_caption(const Window& w, uint32_t* pixels, int width, int height, int ox, int oy, const RECT& clip,
                  bool active) {
    RECT bar = caption_bar(w);
    if (rect_empty(bar)) return;
    Picture p{pixels, width, height, clip};
    RECT at = bar;
    OffsetRect(&at, ox, oy);
    fill(p, at, sys(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
    RECT close, max, min;
    int text_right = bar.right - 4;
    if (caption_buttons(w, &close, &max, &min)) {
        // Takes the button in window coordinates and moves the title's right limit before the
        // shift, because the text rectangle stays in window coordinates.
        auto put = [&](RECT r, int kind, bool enabled) {
            if (rect_empty(r)) return;
            text_right = std::min<int>(text_right, r.left - 4);
            OffsetRect(&r, ox, oy);
            draw_button(p, r, kind, enabled);
        };
        put(close, HTCLOSE, true);
        // A maximised or minimised window offers its restore in the place of what it became.
        put(max, w.maximized ? HTNOWHERE : HTMAXBUTTON, (w.style & WS_MAXIMIZEBOX) != 0);
        put(min, w.minimized ? HTNOWHERE : HTMINBUTTON, (w.style & WS_MINIMIZEBOX) != 0);
    }
    RECT text{bar.left + 4, bar.top, text_right, bar.bottom};
    if (w.text.empty() || text.right <= text.left) return;
    PixelSurface32 s{pixels, width, height, width};
    // The negative origin lets the DC be addressed in window coordinates: x = 4 lands on picture
    // column ox + 4.
    HDC dc = surface_dc_create(s, -ox, -oy, nullptr);
    if (!dc) return;
    // The clip comes in picture coordinates and is taken back to window coordinates to match the
    // DC.
    RECT dc_clip = rect_intersect(text, RECT{clip.left - ox, clip.top - oy, clip.right - ox, clip.bottom - oy});
    if (!rect_empty(dc_clip)) {
        surface_dc_clip(dc, &dc_clip);
        SelectObject(dc, caption_font());
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
        TEXTMETRICA tm{};
        GetTextMetricsA(dc, &tm);
        std::string shown = fitted_title(dc, w.text, text.right - text.left);
        // Centres the line in the bar: a text 14 high in a bar of 18 starts 2 pixels down.
        int y = text.top + (text.bottom - text.top - static_cast<int>(tm.tmHeight)) / 2;
        TextOutA(dc, text.left, y, shown.c_str(), static_cast<int>(shown.size()));
    }
    DeleteDC(dc);
}

void draw_caption_button(uint32_t* pixels, int width, int height, const RECT& clip, const RECT& r, LRESULT kind) {
    Picture p{pixels, width, height, clip};
    draw_button(p, r, static_cast<int>(kind), true);
}

void child_bar_buttons(const Window& frame, RECT* close, RECT* restore, RECT* min) {
    *close = *restore = *min = RECT{0, 0, 0, 0};
    if (frame.menu_height <= 4) return;
    int h = frame.menu_height - 6, bw = h + 2, top = 3;
    int right = frame.rect.right - frame.rect.left - 2;
    *close = RECT{right - bw, top, right, top + h};
    *restore = RECT{close->left - 2 - bw, top, close->left - 2, top + h};
    *min = RECT{restore->left - bw, top, restore->left, top + h};
}

// The pointer is borrowed from the window table. Only a top-level frame with a menu qualifies, and
// the MDI client's flag is not enough: its active child must itself be maximised and not on its
// way out.
const Window* bar_child(const Window& frame) {
    if (frame.parent || !frame.menu) return nullptr;
    for (HWND h : frame.children) {
        Window* c = find_window(h);
        if (!c || !c->mdi_maximized) continue;
        Window* a = find_window(c->mdi_active);
        if (a && a->maximized && !a->destroying) return a;
    }
    return nullptr;
}

RECT minimized_place(const Window& w) {
    int b = border_width(w);
    int width = 160, height = GetSystemMetrics(SM_CYCAPTION) + 2 * b;
    Window* parent = find_window(w.parent);
    if (!parent) return RECT{0, 0, width, height};
    RECT pc = client_rect_in_window(*parent);
    int bottom = pc.bottom - pc.top;
    // The first free place along the bottom, left to right, then a row up.
    for (int slot = 0; slot < 1000; ++slot) {
        // In a client area 500 wide, three places of 160 fit a row, so slot 4 is the second column
        // of the second row from the bottom. The minimum of 1 avoids a division by zero in a
        // narrow parent.
        int per_row = std::max(1, static_cast<int>((pc.right - pc.left) / width));
        RECT r{(slot % per_row) * width, bottom - (slot / per_row + 1) * height, 0, 0};
        r.right = r.left + width;
        r.bottom = r.top + height;
        bool taken = false;
        for (HWND h : parent->children) {
            Window* s = find_window(h);
            // The window itself is passed over, so its present position does not block it; hidden
            // and dying ones hold no place either.
            if (!s || s == &w || !s->minimized || !(s->style & WS_VISIBLE) || s->destroying) continue;
            RECT both;
            // Overlap counts, not an equal position, so a minimised child lying across two slots
            // blocks both.
            if (IntersectRect(&both, &r, &s->rect)) taken = true;
        }
        if (!taken) return r;
    }
    // With every slot tried and taken, the first one is shared.
    return RECT{0, bottom - height, width, bottom};
}

}  // namespace ql
