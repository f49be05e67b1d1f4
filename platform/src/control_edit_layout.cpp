// The edit controls' layout (where each line and character is shown, for
// painting and hit-testing alike), scrolling and painting.
#include <algorithm>
#include <cstring>

#include "control_edit_internal.h"

namespace ql::edit {

int text_width(HDC dc, const std::string& t, size_t from, size_t to) {
    if (to <= from) return 0;
    SIZE sz{};
    GetTextExtentPointA(dc, t.c_str() + from, static_cast<int>(to - from), &sz);
    return sz.cx;
}

// ---- Layout: where the control shows its text ------------------------------
// Painting, the face and mouse hit-testing all use it, so that a click lands
// on the character drawn under it.

// The text as drawn: a password shows one echo character per character
// (line breaks stay as they are).
struct Shown {
    std::string text;
    std::vector<size_t> to_shown, to_text;  // empty when the text is shown as it is
    size_t shown_at(size_t at) const { return to_shown.empty() ? at : to_shown[std::min(at, to_shown.size() - 1)]; }
    size_t text_at(size_t at) const { return to_text.empty() ? at : to_text[std::min(at, to_text.size() - 1)]; }
};

constexpr char kEcho = '*';

Shown shown_text(const std::string& t, bool password) {
    Shown v;
    if (!password) {
        v.text = t;
        return v;
    }
    v.to_shown.assign(t.size() + 1, 0);
    for (size_t i = 0; i < t.size();) {
        bool brk = t[i] == '\r' || t[i] == '\n';
        size_t n = i + 1;
        while (!brk && n < t.size() && continuation(static_cast<unsigned char>(t[n]))) ++n;
        for (size_t k = i; k < n; ++k) v.to_shown[k] = v.text.size();
        v.to_text.push_back(i);
        v.text += brk ? t[i] : kEcho;
        i = n;
    }
    v.to_shown[t.size()] = v.text.size();
    v.to_text.push_back(t.size());
    return v;
}

// The GDI font of a rich text format (its size is in twips, shown at 96
// pixels per inch, at most 1638 points as the RTF reader allows).
HFONT format_font(const Format& f) {
    LOGFONTA lf{};
    long long twips = std::clamp<long long>(f.height, 1, 32760);
    lf.lfHeight = -static_cast<LONG>(std::max<long long>(1, (twips * 96 + 720) / 1440));
    lf.lfWeight = (f.effects & CFE_BOLD) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (f.effects & CFE_ITALIC) ? 1 : 0;
    lf.lfUnderline = (f.effects & CFE_UNDERLINE) ? 1 : 0;
    lf.lfStrikeOut = (f.effects & CFE_STRIKEOUT) ? 1 : 0;
    lf.lfCharSet = f.charset;
    lf.lfPitchAndFamily = f.pitch;
    size_t n = std::min(f.face.size(), sizeof lf.lfFaceName - 1);
    while (n > 0 && n < f.face.size() && continuation(static_cast<unsigned char>(f.face[n]))) --n;
    std::memcpy(lf.lfFaceName, f.face.data(), n);
    return CreateFontIndirectA(&lf);
}

WORD alignment_of(HWND w, const EditState* s) {
    if (s->rich) return s->alignment;
    DWORD style = style_of(w);
    return (style & ES_RIGHT) ? PFA_RIGHT : (style & ES_CENTER) ? PFA_CENTER : PFA_LEFT;
}

// Multi-line plain edits wrap their lines at the client width unless they
// scroll sideways (ES_AUTOHSCROLL or WS_HSCROLL); rich edits wrap unless
// they have a horizontal scroll bar.
bool wraps(HWND w, const EditState* s) {
    DWORD style = style_of(w);
    if (s->rich) return !(style & WS_HSCROLL);
    return (style & ES_MULTILINE) && !(style & (ES_AUTOHSCROLL | WS_HSCROLL));
}

// The lines of the text as shown (wrapped at the client width when the
// control wraps), and the ones from the first visible one down to client
// height `until_y` measured on `dc` with the control's font (rich edits:
// each format's font). The text starts 2 pixels in from the side its
// alignment keeps (less the sideways scroll offset) and 1 pixel down.
class Layout {
public:
    Layout(HWND w, const EditState* s, HDC dc, int until_y) : s_(s), dc_(dc) {
        GetClientRect(w, &client);
        single_ = !multiline(w, s);
        shown = shown_text(s->text, !s->rich && (style_of(w) & ES_PASSWORD));
        base_ = control_font(s);
        old_ = SelectObject(dc, base_);
        TEXTMETRICA tm{};
        GetTextMetricsA(dc, &tm);
        base_height_ = tm.tmHeight > 0 ? tm.tmHeight : 13;
        base_ascent_ = tm.tmHeight > 0 ? tm.tmAscent : base_height_;
        average_ = tm.tmAveCharWidth > 0 ? tm.tmAveCharWidth : 6;
        align_ = alignment_of(w, s);
        room = std::max(1, static_cast<int>(client.right) - 4);
        bool wrap = !single_ && wraps(w, s);
        sideways_ = !wrap && (style_of(w) & (ES_AUTOHSCROLL | WS_HSCROLL));
        std::vector<size_t> starts = line_starts(shown.text);
        if (single_) starts.resize(1);
        for (size_t st : starts) {
            size_t le = line_end(shown.text, st);
            if (wrap)
                break_line(st, le);
            else
                all.push_back(Span{st, le});
        }
        first = std::min(static_cast<size_t>(std::max(0, s->first_line)), all.size() - 1);
        int y = 1;
        for (size_t li = first; li < all.size() && (li == first || y <= until_y); ++li) {
            EditFaceLine l = measure_line(li);
            l.y = y;
            y += l.height;
            lines.push_back(std::move(l));
        }
    }
    ~Layout() {
        SelectObject(dc_, old_);
        for (auto& f : fonts_) DeleteObject(f.second);
    }
    Layout(const Layout&) = delete;
    Layout& operator=(const Layout&) = delete;

    // Line `li` of `all`, measured, at y 0.
    EditFaceLine measure_line(size_t li) {
        EditFaceLine l;
        l.start = all[li].start;
        l.end = all[li].end;
        int width = 0;
        if (!s_->rich) {
            l.height = base_height_;
            l.ascent = base_ascent_;
            if (l.end > l.start) l.runs.push_back(EditFaceRun{l.start, l.end, base_, 0, 0, l.ascent});
            width = measure(base_, l.start, l.end);
        } else {
            int descent = 0;
            auto take = [&](const Format& f) {
                HFONT font = font_for(f);
                SelectObject(dc_, font);
                TEXTMETRICA m{};
                GetTextMetricsA(dc_, &m);
                l.ascent = std::max<int>(l.ascent, m.tmAscent);
                descent = std::max<int>(descent, m.tmDescent);
                return std::pair<HFONT, int>(font, m.tmAscent);
            };
            for (size_t at = l.start; at < l.end;) {
                const Format& f = format_at(at);
                size_t run = at + 1;
                while (run < l.end && format_at(run) == f) ++run;
                auto [font, ascent] = take(f);
                l.runs.push_back(EditFaceRun{at, run, font, f.colour, width, ascent});
                width += measure(font, at, run);
                at = run;
            }
            // An empty line is as high as the format its line break has.
            if (l.runs.empty()) take(format_at(l.start));
            l.height = l.ascent + descent;
        }
        l.x = left_of(width);
        for (EditFaceRun& run : l.runs) run.x += l.x;
        return l;
    }

    // Client x where a line `width` pixels wide starts.
    int left_of(int width) const {
        int off = s_->x_offset;
        // A line that scrolls sideways and is wider than the box (or
        // scrolled): it starts at the left margin, less the offset.
        if (sideways_ && (off > 0 || width > room)) return 2 - off;
        int x = align_ == PFA_RIGHT ? client.right - 2 - width : align_ == PFA_CENTER ? (client.right - width) / 2 : 2;
        return x - off;
    }

    // Width of shown bytes [from, to) of one line, in their fonts.
    int span_width(size_t from, size_t to) {
        if (!s_->rich) return measure(base_, from, to);
        int width = 0;
        for (size_t at = from; at < to;) {
            const Format& f = format_at(at);
            size_t run = at + 1;
            while (run < to && format_at(run) == f) ++run;
            width += measure(font_for(f), at, run);
            at = run;
        }
        return width;
    }

    // The index in `all` of the line that shows boundary `at` (shown bytes):
    // a boundary where wrapping broke a line is shown at the next line's start.
    size_t index_of(size_t at) const {
        size_t lo = 0, hi = all.size();
        while (hi - lo > 1) {
            size_t mid = (lo + hi) / 2;
            if (all[mid].start <= at)
                lo = mid;
            else
                hi = mid;
        }
        return lo;
    }

    // Whole lines of `all` that fit in the client area from line `from` down.
    int fitting_from(size_t from) {
        int y = 1, n = 0;
        for (size_t i = from; i < all.size(); ++i) {
            y += height_of(i);
            if (y > client.bottom) break;
            ++n;
        }
        return std::max(1, n);
    }
    // Lines that fit in the client area (the page of the scroll bar).
    int page() {
        if (!s_->rich) return std::max(1, (static_cast<int>(client.bottom) - 1) / base_height_);
        return fitting_from(first);
    }
    int height_of(size_t li) { return s_->rich ? measure_line(li).height : base_height_; }
    int average_width() const { return average_; }

    // Client x of the boundary `at` (a byte of the shown text) on line `l`.
    int x_of(const EditFaceLine& l, size_t at) {
        for (const EditFaceRun& run : l.runs)
            if (at <= run.end) return run.x + measure(run.font, run.start, std::max(at, run.start));
        return l.runs.empty() ? l.x
                              : l.runs.back().x + measure(l.runs.back().font, l.runs.back().start, l.runs.back().end);
    }

    // The line shown at client height y (single-line edits: their first).
    const EditFaceLine& line_at(int y) const {
        size_t li = 0;
        if (!single_)
            for (size_t i = 0; i < lines.size(); ++i)
                if (lines[i].y <= y) li = i;
        return lines[li];
    }

    // The boundary of line `l` nearest to client x (shown bytes).
    size_t hit_x(const EditFaceLine& l, int px) {
        const std::string& t = shown.text;
        size_t best = l.start;
        for (size_t at = l.start;; at = next_char(t, at)) {
            int x = x_of(l, at);
            if (x > px) {
                size_t before = prev_char(t, at);
                best = before >= l.start && before < at && px - x_of(l, before) < x - px ? before : at;
                break;
            }
            best = at;
            if (at >= l.end) break;
        }
        return best;
    }

    // The text offset nearest to a client point.
    size_t hit(POINT p) { return shown.text_at(hit_x(line_at(p.y), p.x)); }

    Shown shown;
    std::vector<Span> all;            // every line as shown
    size_t first = 0;                 // index in `all` of lines.front()
    std::vector<EditFaceLine> lines;  // measured, from the first visible one
    RECT client{};
    int room = 1;  // width the text has inside the margins

private:
    // Breaks shown line [from, to) into lines `room` wide: after the spaces
    // that follow the last word that fits, or inside a word wider than the
    // room (at least one character a line).
    void break_line(size_t from, size_t to) {
        const std::string& t = shown.text;
        auto space = [&](size_t i) { return t[i] == ' ' || t[i] == '\t'; };
        size_t start = from;
        for (;;) {
            int x = 0;
            size_t at = start, brk = start;
            while (at < to) {
                size_t word = at;
                while (word < to && !space(word)) ++word;
                size_t gap = word;
                while (gap < to && space(gap)) ++gap;
                int ww = span_width(at, word);
                if (x + ww > room) break;
                x += ww + span_width(word, gap);
                at = brk = gap;
            }
            if (at >= to) {
                all.push_back(Span{start, to});
                return;
            }
            if (brk == start) {
                int w = 0;
                size_t p = start;
                while (p < to) {
                    size_t n = next_char(t, p);
                    int cw = span_width(p, n);
                    if (p > start && w + cw > room) break;
                    w += cw;
                    p = n;
                }
                brk = p;
            }
            all.push_back(Span{start, brk});
            if (brk >= to) {
                // The line ended with the word that was broken: nothing follows.
                return;
            }
            start = brk;
        }
    }

    const Format& format_at(size_t at) const { return at < s_->formats.size() ? s_->formats[at] : s_->typing; }
    HFONT font_for(const Format& f) {
        for (auto& kv : fonts_)
            if (kv.first == f) return kv.second;
        HFONT font = format_font(f);
        if (!font)
            font = control_font(s_);
        else
            fonts_.emplace_back(f, font);
        return font;
    }
    int measure(HFONT font, size_t from, size_t to) {
        if (to <= from) return 0;
        SelectObject(dc_, font);
        return text_width(dc_, shown.text, from, to);
    }

    const EditState* s_;
    HDC dc_;
    HGDIOBJ old_ = nullptr;
    HFONT base_ = nullptr;
    int base_height_ = 13, base_ascent_ = 13, average_ = 6;
    WORD align_ = PFA_LEFT;
    bool single_ = false, sideways_ = false;
    std::vector<std::pair<Format, HFONT>> fonts_;
};

// The offset nearest to a client point.
size_t offset_at(HWND w, EditState* s, POINT p) {
    HDC dc = GetDC(w);
    if (!dc) return s->caret;
    size_t at;
    {
        RECT r{};
        GetClientRect(w, &r);
        Layout lay(w, s, dc, std::max<int>(p.y, r.bottom));
        at = lay.hit(p);
    }
    ReleaseDC(w, dc);
    return at;
}

// ---- Scrolling -------------------------------------------------------------

// Multi-line controls that keep the caret's line in view as it moves: rich
// edits, and edits with ES_AUTOVSCROLL or a vertical scroll bar.
bool follows_down(HWND w, const EditState* s) {
    return multiline(w, s) && (s->rich || (style_of(w) & (ES_AUTOVSCROLL | WS_VSCROLL)));
}
// Controls that scroll sideways to keep the caret in view: the ones that do
// not wrap, with ES_AUTOHSCROLL or a horizontal scroll bar.
bool follows_sideways(HWND w, const EditState* s) {
    return !wraps(w, s) && (style_of(w) & (ES_AUTOHSCROLL | WS_HSCROLL));
}

// The largest first line: the last lines fill the client area.
long long last_first(Layout& lay) {
    long long n = static_cast<long long>(lay.all.size());
    int y = 1;
    long long top = n;
    while (top > 0) {
        y += lay.height_of(static_cast<size_t>(top - 1));
        if (y > lay.client.bottom && top < n) break;
        --top;
    }
    return std::max<long long>(0, top);
}

// The window's vertical scroll bar in step: one position a line, the page
// the whole lines that fit. It stays shown, disabled, while all lines fit.
void update_bar(HWND w, EditState* s, Layout& lay) {
    if (!multiline(w, s) || !(style_of(w) & WS_VSCROLL)) return;
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    si.nMin = 0;
    si.nMax = static_cast<int>(std::min<size_t>(lay.all.size(), 0x7FFFFFFF)) - 1;
    si.nPage = static_cast<UINT>(lay.page());
    si.nPos = s->first_line;
    SetScrollInfo(w, SB_VERT, &si, TRUE);
}

// Width of the widest line.
int widest(Layout& lay) {
    int wide = 0;
    for (const Span& l : lay.all) wide = std::max(wide, lay.span_width(l.start, l.end));
    return wide;
}

// The window's horizontal scroll bar of a control that does not wrap in
// step: pixels, the page the box's width.
void update_hbar(HWND w, EditState* s, Layout& lay) {
    if (!(style_of(w) & WS_HSCROLL) || wraps(w, s)) return;
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    si.nMin = 0;
    si.nMax = std::max(widest(lay), s->x_offset + lay.room) - 1;
    si.nPage = static_cast<UINT>(lay.room);
    si.nPos = s->x_offset;
    SetScrollInfo(w, SB_HORZ, &si, TRUE);
}

// Shows `first` on top and the text `x` pixels to the left; repaints and
// moves the scroll bars. True when the view moved.
bool apply_scroll(HWND w, EditState* s, Layout& lay, long long first, long long x) {
    first = std::clamp<long long>(first, 0, static_cast<long long>(lay.all.size()) - 1);
    x = std::clamp<long long>(x, 0, 0x3FFFFFFF);
    bool moved = first != s->first_line || x != s->x_offset;
    s->first_line = static_cast<int>(first);
    s->x_offset = static_cast<int>(x);
    if (moved) InvalidateRect(w, nullptr, FALSE);
    update_bar(w, s, lay);
    update_hbar(w, s, lay);
    return moved;
}

// Scrolls so that the caret is in view, as far as the control's style lets
// it (`always`: EM_SCROLLCARET, whatever the style). A line leaving the top
// or bottom brings the caret's line just inside; sideways the text moves by
// a third of the box past the caret.
void follow_caret(HWND w, EditState* s, bool always) {
    HDC dc = GetDC(w);
    if (!dc) return;
    {
        Layout lay(w, s, dc, 0);
        size_t at = lay.shown.shown_at(s->caret);
        size_t ci = lay.index_of(at);
        long long first = static_cast<long long>(lay.first);
        if (multiline(w, s) && (always || follows_down(w, s))) {
            long long c = static_cast<long long>(ci);
            if (c < first) {
                first = c;
            } else {
                // The caret's line is at most the last whole line shown.
                int y = 1 + lay.height_of(ci);
                long long top = c;
                while (top > first && y + lay.height_of(static_cast<size_t>(top - 1)) <= lay.client.bottom) {
                    --top;
                    y += lay.height_of(static_cast<size_t>(top));
                }
                first = top;
            }
        }
        long long x = s->x_offset;
        if (!wraps(w, s) && (always || follows_sideways(w, s))) {
            const Span& line = lay.all[ci];
            int cx = lay.span_width(line.start, at);
            int third = std::max(1, lay.room / 3);
            if (!multiline(w, s) && lay.span_width(line.start, line.end) <= lay.room)
                x = 0;
            else if (cx < x)
                x = std::max(0, cx - third);
            else if (cx > x + lay.room)
                x = cx - lay.room + third;
        }
        apply_scroll(w, s, lay, first, x);
    }
    ReleaseDC(w, dc);
}

// Tells the parent the user scrolled (rich edits: when they asked for it).
void send_scroll(HWND w, EditState* s, int code) {
    if (s->rich && !(s->event_mask & ENM_SCROLL)) return;
    notify_command(w, code);
}

// Vertical scrolling of a multi-line control by a WM_VSCROLL request, or by
// `lines` lines when `code` is -1; `chars` moves sideways by average
// character widths. True when the view moved.
bool scroll_view(HWND w, EditState* s, int code, long long lines, long long chars) {
    if (!multiline(w, s)) return false;
    HDC dc = GetDC(w);
    if (!dc) return false;
    bool moved;
    {
        Layout lay(w, s, dc, 0);
        long long first = s->first_line, top = last_first(lay), page = lay.page();
        switch (code) {
        case -1: first += lines; break;
        case SB_LINEUP: --first; break;
        case SB_LINEDOWN: ++first; break;
        case SB_PAGEUP: first -= page; break;
        case SB_PAGEDOWN: first += page; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: first = lines; break;
        case SB_TOP: first = 0; break;
        case SB_BOTTOM: first = top; break;
        default: break;
        }
        first = std::clamp<long long>(first, 0, std::max<long long>(top, 0));
        moved = apply_scroll(w, s, lay, first, s->x_offset + chars * lay.average_width());
    }
    ReleaseDC(w, dc);
    return moved;
}

// Sideways scrolling of a control that does not wrap by a WM_HSCROLL
// request. True when the view moved.
bool scroll_sideways(HWND w, EditState* s, int code, long long pos) {
    if (wraps(w, s)) return false;
    HDC dc = GetDC(w);
    if (!dc) return false;
    bool moved;
    {
        Layout lay(w, s, dc, 0);
        long long x = s->x_offset, right = std::max(0, widest(lay) - lay.room);
        switch (code) {
        case SB_LINELEFT: x -= lay.average_width(); break;
        case SB_LINERIGHT: x += lay.average_width(); break;
        case SB_PAGELEFT: x -= lay.room; break;
        case SB_PAGERIGHT: x += lay.room; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: x = pos; break;
        case SB_LEFT: x = 0; break;
        case SB_RIGHT: x = right; break;
        default: break;
        }
        moved = apply_scroll(w, s, lay, s->first_line,
                             std::clamp<long long>(x, 0, std::max<long long>(right, s->x_offset)));
    }
    ReleaseDC(w, dc);
    return moved;
}

// The visual line of the caret and its neighbour `delta` lines away: the
// offset on that line under the caret's x (up and down arrow keys).
size_t offset_on_line(HWND w, EditState* s, size_t from, int delta) {
    HDC dc = GetDC(w);
    if (!dc) return from;
    size_t out = from;
    {
        Layout lay(w, s, dc, 0);
        size_t at = lay.shown.shown_at(from);
        long long ci = static_cast<long long>(lay.index_of(at)), to = ci + delta;
        if (to >= 0 && to < static_cast<long long>(lay.all.size())) {
            EditFaceLine here = lay.measure_line(static_cast<size_t>(ci));
            EditFaceLine there = lay.measure_line(static_cast<size_t>(to));
            out = lay.shown.text_at(lay.hit_x(there, lay.x_of(here, at)));
        }
    }
    ReleaseDC(w, dc);
    return out;
}

// Whether `text` fits the box of a single-line edit without ES_AUTOHSCROLL
// (an edit not laid out yet, with an empty client area, takes anything).
bool fits_box(HWND w, const EditState* s, const std::string& text) {
    RECT r{};
    GetClientRect(w, &r);
    if (r.right <= 0) return true;
    HDC dc = GetDC(w);
    if (!dc) return true;
    HGDIOBJ old = SelectObject(dc, control_font(s));
    Shown v = shown_text(text, style_of(w) & ES_PASSWORD);
    int width = text_width(dc, v.text, 0, v.text.size());
    SelectObject(dc, old);
    ReleaseDC(w, dc);
    return width <= std::max<int>(1, r.right - 4);
}

// Line queries over the lines as shown: their text offsets.
std::vector<Span> text_lines(HWND w, EditState* s) {
    std::vector<Span> out;
    HDC dc = GetDC(w);
    if (!dc) {
        for (size_t st : line_starts(s->text)) out.push_back(Span{st, line_end(s->text, st)});
        if (!multiline(w, s)) out.resize(1);
        return out;
    }
    {
        Layout lay(w, s, dc, 0);
        for (const Span& l : lay.all) out.push_back(Span{lay.shown.text_at(l.start), lay.shown.text_at(l.end)});
    }
    ReleaseDC(w, dc);
    return out;
}
size_t line_index_in(const std::vector<Span>& lines, size_t at) {
    size_t li = 0;
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].start <= at) li = i;
    return li;
}

void paint_edit(HWND w, EditState* s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    if (!dc) return;
    RECT r;
    GetClientRect(w, &r);
    DWORD style = style_of(w);
    bool grey = (style & ES_READONLY) || !IsWindowEnabled(w);
    bool static_look = grey && !s->rich;
    FaceLook look = face_look(w, dc, s, static_look ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT,
                              static_look ? COLOR_BTNFACE : COLOR_WINDOW, s->focused);
    if (!IsWindow(w)) {  // the parent destroyed it when asked for the colours
        EndPaint(w, &ps);
        return;
    }
    if (s->rich && s->custom_background) look.background = s->background;
    // Grey edits keep the grey text; others take the colour the parent chose.
    COLORREF text_colour = grey                  ? GetSysColor(COLOR_GRAYTEXT)
                           : look.custom_colours ? look.text
                                                 : GetSysColor(COLOR_WINDOWTEXT);
    {
        Layout lay(w, s, dc, r.bottom);
        const std::string& shown = lay.shown.text;
        size_t sa = lay.shown.shown_at(std::min(s->anchor, s->caret));
        size_t sb = lay.shown.shown_at(std::max(s->anchor, s->caret));
        bool show_sel = (s->focused || (style & ES_NOHIDESEL)) && !s->hide_selection && sa != sb;
        std::vector<EditFaceLine> visible;
        for (const EditFaceLine& l : lay.lines) {
            if (l.y >= r.bottom || (!multiline(w, s) && !visible.empty())) break;
            visible.push_back(l);
        }
        EditFace face;
        face.kind = s->rich ? EditFace::Rich : multiline(w, s) ? EditFace::MultiLine : EditFace::SingleLine;
        face.text = shown;
        face.read_only = (style & ES_READONLY) != 0;
        face.text_colour = text_colour;
        if (show_sel) {
            face.sel_start = sa;
            face.sel_end = sb;
        }
        size_t caret = lay.shown.shown_at(s->caret);
        size_t caret_line = lay.index_of(caret);
        if (s->focused && caret_line >= lay.first && caret_line - lay.first < visible.size()) {
            const EditFaceLine& l = visible[caret_line - lay.first];
            int cx = lay.x_of(l, caret);
            face.caret_shown = true;
            face.caret = RECT{cx, l.y, cx + 1, l.y + l.height};
            // The system caret (never shown) follows, for input methods.
            CreateCaret(w, nullptr, 1, l.height);
            SetCaretPos(cx, l.y);
        }
        face.lines = visible;
        if (paint_face(s->rich ? FaceKind::RichEdit : FaceKind::Edit, dc, look, &face)) {
            EndPaint(w, &ps);
            return;
        }
        // Drawn by the control itself.
        if (s->rich && s->custom_background) {
            HBRUSH b = CreateSolidBrush(s->background);
            FillRect(dc, &r, b);
            DeleteObject(b);
        } else {
            FillRect(dc, &r, look.brush);
        }
        SetBkMode(dc, TRANSPARENT);
        for (const EditFaceLine& l : lay.lines) {
            if (l.y > r.bottom) break;
            if (show_sel && sb > l.start && sa <= l.end) {
                RECT hl{lay.x_of(l, std::max(sa, l.start)), l.y, lay.x_of(l, std::min(sb, l.end)), l.y + l.height};
                fill_sys(dc, hl, COLOR_HIGHLIGHT);
            }
            for (const EditFaceRun& run : l.runs) {
                // Pieces of one colour: the selected part in the highlight's.
                size_t cuts[] = {run.start, std::clamp(sa, run.start, run.end), std::clamp(sb, run.start, run.end),
                                 run.end};
                for (int k = 0; k < 3; ++k) {
                    size_t a = cuts[k], b = cuts[k + 1];
                    if (b <= a) continue;
                    bool selected = show_sel && a >= sa && a < sb;
                    SetTextColor(dc, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : s->rich ? run.colour : text_colour);
                    int x = lay.x_of(l, a);
                    SelectObject(dc, run.font);
                    TextOutA(dc, x, l.y + l.ascent - run.ascent, shown.c_str() + a, static_cast<int>(b - a));
                }
            }
        }
        if (face.caret_shown) fill_sys(dc, face.caret, COLOR_WINDOWTEXT);
    }
    EndPaint(w, &ps);
}

}  // namespace ql::edit
