// Edit controls (single and multi-line, number-only, read-only, limits)
// and the rich edit control, which adds character formats, paragraph
// alignment, event masks and streaming in and out. Offsets are bytes of
// the UTF-8 text; the caret never stops inside a character.
#include "control_face_edit.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace ql {
namespace {

struct Format {
    DWORD effects = 0;       // CFE_BOLD, CFE_ITALIC, CFE_UNDERLINE, CFE_STRIKEOUT
    LONG height = 200;       // twips
    COLORREF colour = 0;
    BYTE charset = 1;
    BYTE pitch = 0;
    std::string face = "MS UI Gothic";
    bool operator==(const Format& o) const {
        return effects == o.effects && height == o.height && colour == o.colour && charset == o.charset &&
               pitch == o.pitch && face == o.face;
    }
};

struct EditState : ControlState {
    bool rich = false;
    std::string text;
    std::vector<Format> formats;  // rich: one per byte of text
    Format typing;                // rich: the format of what is typed next
    size_t anchor = 0, caret = 0;
    size_t limit = 32767;
    bool modified = false;
    bool focused = false;
    bool tracking = false;
    bool hide_selection = false;
    DWORD event_mask = 0;
    WORD alignment = PFA_LEFT;
    COLORREF background = 0;
    bool custom_background = false;
    std::string undo_text;
    bool can_undo = false;
    int first_line = 0;  // first line shown (lines as wrapped)
    int x_offset = 0;    // pixels the text is scrolled to the left
};

DWORD style_of(HWND w) { return static_cast<DWORD>(GetWindowLongA(w, GWL_STYLE)); }
bool multiline(HWND w, const EditState* s) { return s->rich || (style_of(w) & ES_MULTILINE); }

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }
size_t prev_char(const std::string& t, size_t at) {
    if (at == 0) return 0;
    --at;
    while (at > 0 && continuation(static_cast<unsigned char>(t[at]))) --at;
    if (at > 0 && t[at] == '\n' && t[at - 1] == '\r') --at;
    return at;
}
size_t next_char(const std::string& t, size_t at) {
    if (at >= t.size()) return t.size();
    if (t[at] == '\r' && at + 1 < t.size() && t[at + 1] == '\n') return at + 2;
    ++at;
    while (at < t.size() && continuation(static_cast<unsigned char>(t[at]))) ++at;
    return at;
}
size_t snap(const std::string& t, size_t at) {
    if (at > t.size()) at = t.size();
    while (at > 0 && at < t.size() && continuation(static_cast<unsigned char>(t[at]))) --at;
    return at;
}

// Line starts: after every "\n" (a "\r\n" pair counts once).
std::vector<size_t> line_starts(const std::string& t) {
    std::vector<size_t> out{0};
    for (size_t i = 0; i < t.size(); ++i)
        if (t[i] == '\n') out.push_back(i + 1);
    return out;
}
size_t line_end(const std::string& t, size_t start) {
    size_t e = start;
    while (e < t.size() && t[e] != '\n' && t[e] != '\r') ++e;
    return e;
}

void sync_window_text(HWND w, const EditState* s) { DefWindowProcA(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s->text.c_str())); }

void send_selchange(HWND w, EditState* s) {
    if (!s->rich || !(s->event_mask & ENM_SELCHANGE)) return;
    SELCHANGE sc{};
    sc.chrg.cpMin = static_cast<LONG>(std::min(s->anchor, s->caret));
    sc.chrg.cpMax = static_cast<LONG>(std::max(s->anchor, s->caret));
    sc.seltyp = sc.chrg.cpMin == sc.chrg.cpMax ? 0 : 1;
    notify_parent(w, &sc.nmhdr, EN_SELCHANGE);
}

void follow_caret(HWND w, EditState* s, bool always);
bool fits_box(HWND w, const EditState* s, const std::string& text);

// `follow`: the view scrolls to the caret (what the user does; plain edits'
// EM_SETSEL leaves the view as it is).
void set_selection(HWND w, EditState* s, size_t anchor, size_t caret, bool notify = true, bool follow = true) {
    anchor = snap(s->text, anchor);
    caret = snap(s->text, caret);
    if (anchor == s->anchor && caret == s->caret) return;
    s->anchor = anchor;
    s->caret = caret;
    if (s->rich && anchor == caret && caret > 0 && caret <= s->formats.size()) s->typing = s->formats[caret - 1];
    InvalidateRect(w, nullptr, FALSE);
    if (follow) follow_caret(w, s, false);
    if (notify) send_selchange(w, s);
}

void send_change(HWND w, EditState* s) {
    if (s->rich) {
        if (s->event_mask & ENM_UPDATE) notify_command(w, EN_UPDATE);
        if (s->event_mask & ENM_CHANGE) notify_command(w, EN_CHANGE);
        return;
    }
    notify_command(w, EN_UPDATE);
    notify_command(w, EN_CHANGE);
}

// Replaces the selection with `with`; false when the limit refuses it.
bool replace_selection(HWND w, EditState* s, std::string with, bool by_user, const Format* format = nullptr) {
    size_t a = std::min(s->anchor, s->caret), b = std::max(s->anchor, s->caret);
    size_t room = s->limit > s->text.size() - (b - a) ? s->limit - (s->text.size() - (b - a)) : 0;
    bool cut = false;
    if (with.size() > room) {
        with.resize(snap(with, room));
        cut = true;
    }
    // A single-line edit that does not scroll takes only what fits its box.
    if (by_user && !multiline(w, s) && !(style_of(w) & ES_AUTOHSCROLL)) {
        std::string rest = s->text;
        rest.erase(a, b - a);
        while (!with.empty() && !fits_box(w, s, std::string(rest).insert(a, with))) {
            with.resize(prev_char(with, with.size()));
            cut = true;
        }
    }
    if (by_user && cut && with.empty() && a == b) {
        notify_command(w, EN_MAXTEXT);
        return false;
    }
    s->undo_text = s->text;
    s->can_undo = true;
    s->text.replace(a, b - a, with);
    if (s->rich) {
        Format f = format ? *format : s->typing;
        s->formats.erase(s->formats.begin() + static_cast<long>(a), s->formats.begin() + static_cast<long>(b));
        s->formats.insert(s->formats.begin() + static_cast<long>(a), with.size(), f);
    }
    s->anchor = s->caret = a + with.size();
    s->modified = true;
    sync_window_text(w, s);
    InvalidateRect(w, nullptr, FALSE);
    follow_caret(w, s, false);
    send_change(w, s);
    send_selchange(w, s);
    if (cut && by_user) notify_command(w, EN_MAXTEXT);
    return true;
}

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

// One line as shown: a line of the text, or a part of one that wrapping
// broke off. `end` leaves the line break out; a broken line keeps its
// trailing spaces and the next one starts where it ends.
struct Span {
    size_t start = 0, end = 0;
};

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
            if (wrap) break_line(st, le);
            else all.push_back(Span{st, le});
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
            if (all[mid].start <= at) lo = mid;
            else hi = mid;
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
        return l.runs.empty() ? l.x : l.runs.back().x + measure(l.runs.back().font, l.runs.back().start, l.runs.back().end);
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
    std::vector<Span> all;             // every line as shown
    size_t first = 0;                  // index in `all` of lines.front()
    std::vector<EditFaceLine> lines;   // measured, from the first visible one
    RECT client{};
    int room = 1;                      // width the text has inside the margins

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
        if (!font) font = control_font(s_);
        else fonts_.emplace_back(f, font);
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
            if (!multiline(w, s) && lay.span_width(line.start, line.end) <= lay.room) x = 0;
            else if (cx < x) x = std::max(0, cx - third);
            else if (cx > x + lay.room) x = cx - lay.room + third;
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
bool scroll_view(HWND w, EditState* s, int code, long long lines, long long chars = 0) {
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
        moved = apply_scroll(w, s, lay, s->first_line, std::clamp<long long>(x, 0, std::max<long long>(right, s->x_offset)));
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
    COLORREF text_colour = grey ? GetSysColor(COLOR_GRAYTEXT) : look.custom_colours ? look.text : GetSysColor(COLOR_WINDOWTEXT);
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
                size_t cuts[] = {run.start, std::clamp(sa, run.start, run.end), std::clamp(sb, run.start, run.end), run.end};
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

// ---- Rich text streaming: the control's own subset of RTF ------------------

std::string rtf_escape(const std::string& t, size_t from, size_t to) {
    std::string out;
    for (size_t i = from; i < to;) {
        unsigned char c = static_cast<unsigned char>(t[i]);
        if (c == '\r') {
            ++i;
            continue;
        }
        if (c == '\n') {
            out += "\\par\n";
            ++i;
            continue;
        }
        if (c == '\\' || c == '{' || c == '}') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // A UTF-8 sequence as \uN? (UTF-16 units, signed).
        uint32_t cp = 0;
        int n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        cp = n == 4 ? (c & 0x07) : n == 3 ? (c & 0x0F) : n == 2 ? (c & 0x1F) : '?';
        for (int k = 1; k < n && i + static_cast<size_t>(k) < t.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(t[i + static_cast<size_t>(k)]) & 0x3F);
        i += static_cast<size_t>(n);
        auto unit = [&](uint32_t u) { out += "\\u" + std::to_string(static_cast<int16_t>(u)) + "?"; };
        if (cp >= 0x10000) {
            cp -= 0x10000;
            unit(0xD800 + (cp >> 10));
            unit(0xDC00 + (cp & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return out;
}

std::string rtf_write(const EditState* s, size_t from, size_t to) {
    std::vector<std::string> faces;
    std::vector<COLORREF> colours;
    auto face_index = [&](const std::string& f) {
        for (size_t i = 0; i < faces.size(); ++i)
            if (faces[i] == f) return i;
        faces.push_back(f);
        return faces.size() - 1;
    };
    auto colour_index = [&](COLORREF c) {
        for (size_t i = 0; i < colours.size(); ++i)
            if (colours[i] == c) return i + 1;
        colours.push_back(c);
        return colours.size();
    };
    std::string body;
    const char* align = s->alignment == PFA_CENTER ? "\\qc" : s->alignment == PFA_RIGHT ? "\\qr" : "\\ql";
    body += std::string("\\pard") + align + " ";
    for (size_t at = from; at < to;) {
        const Format& f = at < s->formats.size() ? s->formats[at] : s->typing;
        size_t run = at + 1;
        while (run < to && run < s->formats.size() && s->formats[run] == f) ++run;
        body += "{\\f" + std::to_string(face_index(f.face)) + "\\fs" + std::to_string(f.height / 10) + "\\cf" +
                std::to_string(colour_index(f.colour)) + ((f.effects & CFE_BOLD) ? "\\b" : "") +
                ((f.effects & CFE_ITALIC) ? "\\i" : "") + ((f.effects & CFE_UNDERLINE) ? "\\ul" : "") +
                ((f.effects & CFE_STRIKEOUT) ? "\\strike" : "") + " " + rtf_escape(s->text, at, run) + "}";
        at = run;
    }
    std::string out = "{\\rtf1\\ansi\\ansicpg65001\\deff0{\\fonttbl";
    for (size_t i = 0; i < faces.size(); ++i) out += "{\\f" + std::to_string(i) + "\\fcharset1 " + rtf_escape(faces[i], 0, faces[i].size()) + ";}";
    out += "}{\\colortbl;";
    for (COLORREF c : colours)
        out += "\\red" + std::to_string(GetRValue(c)) + "\\green" + std::to_string(GetGValue(c)) + "\\blue" +
               std::to_string(GetBValue(c)) + ";";
    out += "}\n" + body + "}";
    return out;
}

void put_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) out += static_cast<char>(cp);
    else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Reads the subset rtf_write produces (and plain RTF of the same kinds):
// groups, \b \i \ul \strike (with 0 to end), \fs, \f, \cf, \par, \qc \qr
// \ql, \'hh, \uN, font and colour tables. Anything else is skipped. Bounded
// by the input; nesting deeper than 64 groups is refused.
bool rtf_read(const std::string& in, const Format& base, std::string& text, std::vector<Format>& formats, WORD* alignment) {
    struct Group {
        Format f;
        int dest = 0;  // 0 text, 1 font table, 2 colour table, 3 skipped
    };
    std::vector<Group> stack{{base, 0}};
    std::vector<std::string> faces;
    std::vector<COLORREF> colours;  // entry 0 is the empty "auto" entry before the first ';'
    int red = 0, green = 0, blue = 0;
    std::string face_name;
    int face_number = 0;
    uint32_t pending_high = 0;
    size_t i = 0;
    auto emit = [&](const std::string& bytes) {
        Group& g = stack.back();
        if (g.dest == 1) face_name += bytes;
        else if (g.dest == 0) {
            text += bytes;
            formats.insert(formats.end(), bytes.size(), g.f);
        }
    };
    while (i < in.size()) {
        char c = in[i];
        if (c == '{') {
            if (stack.size() > 64) return false;
            stack.push_back(stack.back());
            ++i;
            continue;
        }
        if (c == '}') {
            if (stack.back().dest == 1 && stack.size() >= 2 && stack[stack.size() - 2].dest == 1 && !face_name.empty()) {
                if (!face_name.empty() && face_name.back() == ';') face_name.pop_back();
                if (static_cast<size_t>(face_number) >= faces.size() && face_number < 4096) faces.resize(static_cast<size_t>(face_number) + 1);
                if (face_number >= 0 && static_cast<size_t>(face_number) < faces.size()) faces[static_cast<size_t>(face_number)] = face_name;
                face_name.clear();
            }
            if (stack.size() > 1) stack.pop_back();
            ++i;
            continue;
        }
        if (c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        if (c != '\\') {
            if (stack.back().dest == 2 && c == ';') {
                colours.push_back(RGB(red, green, blue));
                red = green = blue = 0;
                ++i;
                continue;
            }
            size_t j = i;
            while (j < in.size() && in[j] != '\\' && in[j] != '{' && in[j] != '}' && in[j] != '\r' && in[j] != '\n' &&
                   !(stack.back().dest == 2 && in[j] == ';'))
                ++j;
            emit(in.substr(i, j - i));
            i = j;
            continue;
        }
        // A control word or symbol.
        ++i;
        if (i >= in.size()) break;
        char d = in[i];
        if (d == '\\' || d == '{' || d == '}') {
            emit(std::string(1, d));
            ++i;
            continue;
        }
        if (d == '\'') {
            if (i + 2 >= in.size() + 0 && i + 2 > in.size()) break;
            auto hex = [](char h) { return h >= '0' && h <= '9' ? h - '0' : (h | 32) >= 'a' && (h | 32) <= 'f' ? (h | 32) - 'a' + 10 : -1; };
            int hi = i + 1 < in.size() ? hex(in[i + 1]) : -1, lo = i + 2 < in.size() ? hex(in[i + 2]) : -1;
            if (hi >= 0 && lo >= 0) emit(std::string(1, static_cast<char>(hi * 16 + lo)));
            i += 3;
            continue;
        }
        if (!((d >= 'a' && d <= 'z') || (d >= 'A' && d <= 'Z'))) {
            if (d == '*') stack.back().dest = 3;
            ++i;
            continue;
        }
        size_t j = i;
        while (j < in.size() && ((in[j] >= 'a' && in[j] <= 'z') || (in[j] >= 'A' && in[j] <= 'Z'))) ++j;
        std::string word = in.substr(i, j - i);
        bool has_num = false, neg = false;
        long long num = 0;
        if (j < in.size() && in[j] == '-') {
            neg = true;
            ++j;
        }
        // Every digit belongs to the word; the value saturates.
        while (j < in.size() && in[j] >= '0' && in[j] <= '9') {
            if (num < 100000000) num = num * 10 + (in[j] - '0');
            has_num = true;
            ++j;
        }
        if (neg) num = -num;
        if (j < in.size() && in[j] == ' ') ++j;
        i = j;
        Group& g = stack.back();
        if (word == "fonttbl") g.dest = 1;
        else if (word == "colortbl") g.dest = 2;
        else if (word == "stylesheet" || word == "info" || word == "pict" || word == "header" || word == "footer") g.dest = 3;
        else if (word == "red") red = clamp_int(num, 0, 255);
        else if (word == "green") green = clamp_int(num, 0, 255);
        else if (word == "blue") blue = clamp_int(num, 0, 255);
        else if (word == "b") g.f.effects = (has_num && num == 0) ? g.f.effects & ~CFE_BOLD : g.f.effects | CFE_BOLD;
        else if (word == "i") g.f.effects = (has_num && num == 0) ? g.f.effects & ~CFE_ITALIC : g.f.effects | CFE_ITALIC;
        else if (word == "ul") g.f.effects = (has_num && num == 0) ? g.f.effects & ~CFE_UNDERLINE : g.f.effects | CFE_UNDERLINE;
        else if (word == "ulnone") g.f.effects &= ~CFE_UNDERLINE;
        else if (word == "strike") g.f.effects = (has_num && num == 0) ? g.f.effects & ~CFE_STRIKEOUT : g.f.effects | CFE_STRIKEOUT;
        else if (word == "fs" && has_num) g.f.height = clamp_int(num, 1, 3276) * 10;
        else if (word == "f" && has_num) {
            if (g.dest == 1) face_number = clamp_int(num, 0, 4095);
            else if (num >= 0 && static_cast<size_t>(num) < faces.size()) g.f.face = faces[static_cast<size_t>(num)];
        } else if (word == "cf" && has_num) {
            if (num >= 0 && static_cast<size_t>(num) < colours.size()) g.f.colour = colours[static_cast<size_t>(num)];
        } else if (word == "par" || word == "line") emit("\r\n");
        else if (word == "tab") emit("\t");
        else if (word == "qc" && alignment) *alignment = PFA_CENTER;
        else if (word == "qr" && alignment) *alignment = PFA_RIGHT;
        else if (word == "ql" && alignment) *alignment = PFA_LEFT;
        else if (word == "u" && has_num) {
            uint32_t unit = static_cast<uint32_t>(static_cast<uint16_t>(static_cast<int16_t>(num)));
            if (unit >= 0xD800 && unit < 0xDC00) pending_high = unit;
            else {
                std::string bytes;
                if (unit >= 0xDC00 && unit < 0xE000 && pending_high) put_utf8(bytes, 0x10000 + ((pending_high - 0xD800) << 10) + (unit - 0xDC00));
                else put_utf8(bytes, unit);
                pending_high = 0;
                emit(bytes);
            }
            if (i < in.size() && in[i] == '?') ++i;  // the stand-in character
        }
    }
    // A final paragraph mark of the writer is not text.
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0 && in.find("\\par\n}") != std::string::npos) {
        text.resize(text.size() - 2);
        formats.resize(text.size());
    }
    return true;
}

void apply_format(Format& f, const CHARFORMATA& cf) {
    DWORD m = cf.dwMask;
    const DWORD bits[] = {CFM_BOLD, CFM_ITALIC, CFM_UNDERLINE, CFM_STRIKEOUT};
    const DWORD effs[] = {CFE_BOLD, CFE_ITALIC, CFE_UNDERLINE, CFE_STRIKEOUT};
    for (int i = 0; i < 4; ++i)
        if (m & bits[i]) f.effects = (f.effects & ~effs[i]) | (cf.dwEffects & effs[i]);
    if ((m & CFM_SIZE) && cf.yHeight > 0) f.height = cf.yHeight;
    if (m & CFM_COLOR) f.colour = (cf.dwEffects & CFE_AUTOCOLOR) ? 0 : cf.crTextColor;
    if (m & CFM_CHARSET) f.charset = cf.bCharSet;
    if (m & CFM_FACE) {
        f.face.assign(cf.szFaceName, strnlen(cf.szFaceName, sizeof cf.szFaceName));
        f.pitch = cf.bPitchAndFamily;
    }
}

void read_format(const Format& f, CHARFORMATA* cf, DWORD mask) {
    cf->dwMask = mask;
    cf->dwEffects = f.effects;
    cf->yHeight = f.height;
    cf->yOffset = 0;
    cf->crTextColor = f.colour;
    cf->bCharSet = f.charset;
    cf->bPitchAndFamily = f.pitch;
    size_t n = std::min(f.face.size(), sizeof cf->szFaceName - 1);
    while (n > 0 && n < f.face.size() && continuation(static_cast<unsigned char>(f.face[n]))) --n;
    std::memcpy(cf->szFaceName, f.face.data(), n);
    cf->szFaceName[n] = 0;
}

LRESULT stream_out(EditState* s, WPARAM flags, EDITSTREAM* es) {
    if (!es || !es->pfnCallback) return 0;
    size_t a = 0, b = s->text.size();
    if (flags & SFF_SELECTION) {
        a = std::min(s->anchor, s->caret);
        b = std::max(s->anchor, s->caret);
    }
    std::string out = (flags & SF_RTF) ? rtf_write(s, a, b) : s->text.substr(a, b - a);
    size_t done = 0;
    es->dwError = 0;
    while (done < out.size()) {
        LONG chunk = static_cast<LONG>(std::min<size_t>(out.size() - done, 4096));
        LONG wrote = 0;
        DWORD err = es->pfnCallback(es->dwCookie, reinterpret_cast<LPBYTE>(out.data() + done), chunk, &wrote);
        if (err) {
            es->dwError = err;
            break;
        }
        if (wrote <= 0 || wrote > chunk) break;
        done += static_cast<size_t>(wrote);
    }
    return static_cast<LRESULT>(done);
}

LRESULT stream_in_whole(HWND w, EditState* s, WPARAM flags, EDITSTREAM* es) {
    std::string in;
    es->dwError = 0;
    const size_t cap = 64u << 20;
    for (;;) {
        BYTE buf[4096];
        LONG got = 0;
        DWORD err = es->pfnCallback(es->dwCookie, buf, sizeof buf, &got);
        if (err) {
            es->dwError = err;
            break;
        }
        if (got <= 0 || got > static_cast<LONG>(sizeof buf)) break;
        if (in.size() + static_cast<size_t>(got) > cap) {
            es->dwError = static_cast<DWORD>(-16);
            break;
        }
        in.append(reinterpret_cast<char*>(buf), static_cast<size_t>(got));
    }
    std::string text;
    std::vector<Format> formats;
    if (flags & SF_RTF) {
        if (in.compare(0, 5, "{\\rtf") != 0 || !rtf_read(in, s->typing, text, formats, &s->alignment)) {
            es->dwError = static_cast<DWORD>(-1);
            return 0;
        }
    } else {
        text = in;
        formats.assign(text.size(), s->typing);
    }
    size_t a = 0, b = s->text.size();
    if (flags & SFF_SELECTION) {
        a = std::min(s->anchor, s->caret);
        b = std::max(s->anchor, s->caret);
    }
    // The new text and formats are made aside and swapped in whole, so that
    // running out of memory leaves the control as it was.
    std::string new_text = s->text;
    new_text.replace(a, b - a, text);
    std::vector<Format> new_formats = s->formats;
    new_formats.erase(new_formats.begin() + static_cast<long>(a), new_formats.begin() + static_cast<long>(b));
    new_formats.insert(new_formats.begin() + static_cast<long>(a), formats.begin(), formats.end());
    s->text.swap(new_text);
    s->formats.swap(new_formats);
    s->anchor = s->caret = a + text.size();
    sync_window_text(w, s);
    InvalidateRect(w, nullptr, FALSE);
    return static_cast<LRESULT>(text.size());
}

LRESULT stream_in(HWND w, EditState* s, WPARAM flags, EDITSTREAM* es) {
    if (!es || !es->pfnCallback) return 0;
    try {
        return stream_in_whole(w, s, flags, es);
    } catch (const std::bad_alloc&) {
        es->dwError = ERROR_NOT_ENOUGH_MEMORY;
        return 0;
    }
}

void key_move(HWND w, EditState* s, WPARAM key) {
    bool shift = GetKeyState(VK_SHIFT) < 0;
    bool ctrl = GetKeyState(VK_CONTROL) < 0;
    const std::string& t = s->text;
    size_t c = s->caret;
    switch (key) {
    case VK_LEFT: c = (!shift && s->anchor != s->caret) ? std::min(s->anchor, s->caret) : prev_char(t, c); break;
    case VK_RIGHT: c = (!shift && s->anchor != s->caret) ? std::max(s->anchor, s->caret) : next_char(t, c); break;
    case VK_HOME:
    case VK_END: {
        if (ctrl) {
            c = key == VK_HOME ? 0 : t.size();
            break;
        }
        // The line as shown: a wrapped line ends before the space it broke at.
        std::vector<Span> lines = text_lines(w, s);
        size_t li = line_index_in(lines, c);
        c = key == VK_HOME ? lines[li].start : lines[li].end;
        if (key == VK_END && li + 1 < lines.size() && lines[li + 1].start == c && c > lines[li].start) c = prev_char(t, c);
        break;
    }
    case VK_UP:
    case VK_DOWN:
        if (!multiline(w, s)) {
            c = key == VK_UP ? prev_char(t, c) : next_char(t, c);
            break;
        }
        // To the character under the caret on the line shown above or below.
        c = offset_on_line(w, s, c, key == VK_UP ? -1 : 1);
        break;
    default: return;
    }
    set_selection(w, s, shift ? s->anchor : c, c);
}

}  // namespace

static LRESULT edit_common(HWND w, UINT m, WPARAM wp, LPARAM lp, bool rich) {
    EditState* s = control_attach<EditState>(w, m);
    if (!s) return m == WM_NCCREATE ? FALSE : DefWindowProcA(w, m, wp, lp);
    DWORD style = style_of(w);
    switch (m) {
    case WM_NCCREATE: {
        s->rich = rich;
        QlSetWindowTakesText(w, TRUE);
        if (rich) s->limit = 32767;
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
        if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) {
            s->text = cs->lpszName;
            s->formats.assign(s->text.size(), s->typing);
        }
        return DefWindowProcA(w, m, wp, lp);
    }
    case WM_GETDLGCODE: {
        LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        if (multiline(w, s)) code |= DLGC_WANTALLKEYS;
        return code;
    }
    case WM_SETTEXT: {
        const char* t = reinterpret_cast<const char*>(lp);
        s->text = t ? t : "";
        if (s->text.size() > s->limit && !rich) s->text.resize(snap(s->text, s->limit));
        s->formats.assign(s->text.size(), s->typing);
        s->anchor = s->caret = 0;
        s->modified = false;
        s->can_undo = false;
        s->first_line = 0;
        s->x_offset = 0;
        sync_window_text(w, s);
        InvalidateRect(w, nullptr, FALSE);
        follow_caret(w, s, false);
        // A multi-line edit does not tell its parent about WM_SETTEXT.
        if (rich || !(style & ES_MULTILINE)) send_change(w, s);
        return TRUE;
    }
    case EM_GETSEL: {
        DWORD a = static_cast<DWORD>(std::min(s->anchor, s->caret)), b = static_cast<DWORD>(std::max(s->anchor, s->caret));
        if (wp) *reinterpret_cast<DWORD*>(wp) = a;
        if (lp) *reinterpret_cast<DWORD*>(lp) = b;
        return MAKELONG(std::min<DWORD>(a, 0xFFFF), std::min<DWORD>(b, 0xFFFF));
    }
    case EM_SETSEL: {
        long long a = static_cast<int>(wp), b = static_cast<int>(lp);
        if (a < 0) {
            set_selection(w, s, s->caret, s->caret, true, rich);
            return 0;
        }
        size_t n = s->text.size();
        size_t aa = static_cast<size_t>(std::min<long long>(a, static_cast<long long>(n)));
        size_t bb = b < 0 ? n : static_cast<size_t>(std::min<long long>(b, static_cast<long long>(n)));
        set_selection(w, s, aa, bb, true, rich);
        return 0;
    }
    case EM_REPLACESEL: {
        const char* t = reinterpret_cast<const char*>(lp);
        replace_selection(w, s, t ? t : "", false);
        if (!wp) s->can_undo = false;
        return 0;
    }
    case EM_LIMITTEXT:
        s->limit = wp ? static_cast<size_t>(wp) : 0x7FFFFFFE;
        return 0;
    case EM_EXLIMITTEXT:
        s->limit = lp ? static_cast<size_t>(lp) : 0x7FFFFFFE;
        return 0;
    case EM_GETLIMITTEXT: return static_cast<LRESULT>(s->limit);
    case EM_GETMODIFY: return s->modified;
    case EM_SETMODIFY: s->modified = wp != 0; return 0;
    case EM_SETREADONLY:
        SetWindowLongA(w, GWL_STYLE, wp ? static_cast<LONG>(style | ES_READONLY) : static_cast<LONG>(style & ~ES_READONLY));
        InvalidateRect(w, nullptr, FALSE);
        return TRUE;
    case EM_GETLINECOUNT: return static_cast<LRESULT>(text_lines(w, s).size());
    case EM_LINEINDEX: {
        std::vector<Span> lines = text_lines(w, s);
        long long l = static_cast<int>(wp);
        if (l < 0) l = static_cast<long long>(line_index_in(lines, s->caret));
        return l < static_cast<long long>(lines.size()) ? static_cast<LRESULT>(lines[static_cast<size_t>(l)].start) : -1;
    }
    case EM_LINEFROMCHAR: {
        long long c = static_cast<int>(wp);
        size_t at = c < 0 ? s->caret : std::min(static_cast<size_t>(c), s->text.size());
        return static_cast<LRESULT>(line_index_in(text_lines(w, s), at));
    }
    case EM_LINELENGTH: {
        long long c = static_cast<int>(wp);
        size_t at = c < 0 ? s->caret : std::min(static_cast<size_t>(c), s->text.size());
        std::vector<Span> lines = text_lines(w, s);
        const Span& l = lines[line_index_in(lines, at)];
        return static_cast<LRESULT>(l.end - l.start);
    }
    case EM_GETLINE: {
        std::vector<Span> lines = text_lines(w, s);
        if (!lp || wp >= lines.size()) return 0;
        WORD room;
        std::memcpy(&room, reinterpret_cast<void*>(lp), sizeof room);
        size_t a = lines[wp].start, b = lines[wp].end;
        size_t n = b - a > room ? snap(s->text, a + room) - a : b - a;
        std::memcpy(reinterpret_cast<char*>(lp), s->text.data() + a, n);
        return static_cast<LRESULT>(n);
    }
    case EM_GETFIRSTVISIBLELINE: {
        if (multiline(w, s)) return s->first_line;
        // A single-line edit: the first character shown.
        if (s->x_offset <= 0) return 0;
        return static_cast<LRESULT>(offset_at(w, s, POINT{2, 1}));
    }
    case EM_LINESCROLL:
        if (!multiline(w, s)) return FALSE;
        if (!wraps(w, s)) scroll_view(w, s, -1, static_cast<int>(lp), static_cast<int>(wp));
        else scroll_view(w, s, -1, static_cast<int>(lp));
        return TRUE;
    case WM_VSCROLL: {
        if (!multiline(w, s)) break;
        int code = LOWORD(wp);
        long long pos = thumb_request_pos(w, SB_VERT, wp);
        if (code != SB_ENDSCROLL && scroll_view(w, s, code, pos)) send_scroll(w, s, EN_VSCROLL);
        return 0;
    }
    case WM_HSCROLL: {
        int code = LOWORD(wp);
        if (code != SB_ENDSCROLL && scroll_sideways(w, s, code, thumb_request_pos(w, SB_HORZ, wp)))
            send_scroll(w, s, EN_HSCROLL);
        return 0;
    }
    case WM_MOUSEWHEEL: {
        if (!multiline(w, s)) break;
        int delta = GET_WHEEL_DELTA_WPARAM(wp);
        if (scroll_view(w, s, -1, -static_cast<long long>(delta) * 3 / WHEEL_DELTA)) send_scroll(w, s, EN_VSCROLL);
        return 0;
    }
    case WM_SIZE:
        follow_caret(w, s, false);
        break;
    case EM_CANUNDO: return s->can_undo;
    case EM_UNDO:
    case WM_UNDO: {
        if (!s->can_undo) return FALSE;
        std::string back = s->undo_text;
        s->undo_text = s->text;
        s->text = back;
        s->formats.assign(s->text.size(), s->typing);
        s->anchor = s->caret = std::min(s->caret, s->text.size());
        s->caret = s->anchor = snap(s->text, s->caret);
        sync_window_text(w, s);
        InvalidateRect(w, nullptr, FALSE);
        follow_caret(w, s, false);
        send_change(w, s);
        return TRUE;
    }
    case EM_SCROLLCARET:
        follow_caret(w, s, true);
        return TRUE;
    case EM_GETRECT:
        if (lp) {
            GetClientRect(w, reinterpret_cast<RECT*>(lp));
            InflateRect(reinterpret_cast<RECT*>(lp), -2, -1);
        }
        return 0;
    case WM_COPY:
    case WM_CUT: {
        size_t a = std::min(s->anchor, s->caret), b = std::max(s->anchor, s->caret);
        if (a == b || (style & ES_PASSWORD)) return 0;
        std::string t = s->text.substr(a, b - a);
        if (OpenClipboard(w)) {
            EmptyClipboard();
            if (HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, t.size() + 1)) {
                if (void* p = GlobalLock(g)) {
                    std::memcpy(p, t.c_str(), t.size() + 1);
                    GlobalUnlock(g);
                    SetClipboardData(CF_TEXT, g);
                } else {
                    GlobalFree(g);
                }
            }
            CloseClipboard();
        }
        if (m == WM_CUT && !(style & ES_READONLY)) replace_selection(w, s, "", false);
        return 0;
    }
    case WM_PASTE: {
        if (style & ES_READONLY) return 0;
        std::string t;
        if (OpenClipboard(w)) {
            if (HGLOBAL g = GetClipboardData(CF_TEXT)) {
                SIZE_T n = GlobalSize(g);
                if (const char* p = static_cast<const char*>(GlobalLock(g))) {
                    t.assign(p, strnlen(p, n));
                    GlobalUnlock(g);
                }
            }
            CloseClipboard();
        }
        if (!multiline(w, s)) t = t.substr(0, t.find_first_of("\r\n"));
        if (style & ES_NUMBER)
            for (char c : t)
                if (c < '0' || c > '9') return 0;
        if (!t.empty()) replace_selection(w, s, t, true);
        return 0;
    }
    case WM_CLEAR:
        if (!(style & ES_READONLY)) replace_selection(w, s, "", false);
        return 0;
    case WM_CHAR: {
        if (style & ES_READONLY) {
            if (wp >= 0x20) MessageBeep(0);
            return 0;
        }
        if (wp == VK_BACK) {
            if (s->anchor == s->caret) {
                if (s->caret == 0) return 0;
                s->anchor = prev_char(s->text, s->caret);
            }
            replace_selection(w, s, "", true);
            return 0;
        }
        if (wp == '\r' || wp == '\n') {
            if (multiline(w, s)) replace_selection(w, s, "\r\n", true);
            return 0;
        }
        if (wp == '\t') {
            if (multiline(w, s)) replace_selection(w, s, "\t", true);
            return 0;
        }
        // Other control characters, and numbers that are no character.
        if (wp < 0x20 || wp == 0x7F || wp > 0x10FFFF || (wp >= 0xD800 && wp <= 0xDFFF)) return 0;
        std::string ch;
        put_utf8(ch, static_cast<uint32_t>(wp));
        if ((style & ES_NUMBER) && !(wp >= '0' && wp <= '9')) {
            MessageBeep(0);
            return 0;
        }
        if (style & ES_UPPERCASE) for (char& c : ch) if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        if (style & ES_LOWERCASE) for (char& c : ch) if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        replace_selection(w, s, ch, true);
        return 0;
    }
    case WM_KEYDOWN:
        if (wp == VK_DELETE) {
            if (style & ES_READONLY) return 0;
            if (s->anchor == s->caret) {
                if (s->caret >= s->text.size()) return 0;
                s->anchor = next_char(s->text, s->caret);
            }
            replace_selection(w, s, "", true);
            return 0;
        }
        key_move(w, s, wp);
        return 0;
    case WM_LBUTTONDOWN: {
        SetFocus(w);
        size_t at = offset_at(w, s, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
        set_selection(w, s, (wp & MK_SHIFT) ? s->anchor : at, at);
        SetCapture(w);
        s->tracking = true;
        return 0;
    }
    case WM_MOUSEMOVE:
        if (s->tracking) set_selection(w, s, s->anchor, offset_at(w, s, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}));
        return 0;
    case WM_LBUTTONUP:
        if (s->tracking) {
            s->tracking = false;
            ReleaseCapture();
        }
        return 0;
    case WM_LBUTTONDBLCLK: set_selection(w, s, 0, s->text.size()); return 0;
    case WM_SETFOCUS:
        s->focused = true;
        CreateCaret(w, nullptr, 1, 1);
        InvalidateRect(w, nullptr, FALSE);
        notify_command(w, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        s->focused = false;
        DestroyCaret();
        InvalidateRect(w, nullptr, FALSE);
        notify_command(w, EN_KILLFOCUS);
        return 0;
    case WM_SETFONT:
        s->font = reinterpret_cast<HFONT>(wp);
        follow_caret(w, s, false);
        if (lp) InvalidateRect(w, nullptr, FALSE);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_ENABLE: InvalidateRect(w, nullptr, FALSE); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: paint_edit(w, s); return 0;
    default: break;
    }
    if (!rich) return DefWindowProcA(w, m, wp, lp);
    switch (m) {
    case EM_EXGETSEL:
        if (lp) {
            auto* cr = reinterpret_cast<CHARRANGE*>(lp);
            cr->cpMin = static_cast<LONG>(std::min(s->anchor, s->caret));
            cr->cpMax = static_cast<LONG>(std::max(s->anchor, s->caret));
        }
        return 0;
    case EM_EXSETSEL: {
        if (!lp) return 0;
        auto* cr = reinterpret_cast<CHARRANGE*>(lp);
        size_t n = s->text.size();
        if (cr->cpMin < 0) set_selection(w, s, s->caret, s->caret);
        else set_selection(w, s, std::min<size_t>(static_cast<size_t>(cr->cpMin), n),
                           cr->cpMax < 0 ? n : std::min<size_t>(static_cast<size_t>(cr->cpMax), n));
        return static_cast<LRESULT>(std::max(s->anchor, s->caret));
    }
    case EM_GETSELTEXT: {
        size_t a = std::min(s->anchor, s->caret), b = std::max(s->anchor, s->caret);
        if (lp) {
            std::memcpy(reinterpret_cast<char*>(lp), s->text.data() + a, b - a);
            reinterpret_cast<char*>(lp)[b - a] = 0;
        }
        return static_cast<LRESULT>(b - a);
    }
    case EM_GETTEXTRANGE: {
        auto* tr = reinterpret_cast<TEXTRANGEA*>(lp);
        if (!tr || !tr->lpstrText) return 0;
        size_t n = s->text.size();
        size_t a = tr->chrg.cpMin < 0 ? 0 : std::min<size_t>(static_cast<size_t>(tr->chrg.cpMin), n);
        size_t b = tr->chrg.cpMax < 0 ? n : std::min<size_t>(static_cast<size_t>(tr->chrg.cpMax), n);
        if (b < a) b = a;
        std::memcpy(tr->lpstrText, s->text.data() + a, b - a);
        tr->lpstrText[b - a] = 0;
        return static_cast<LRESULT>(b - a);
    }
    case EM_HIDESELECTION:
        s->hide_selection = wp != 0;
        InvalidateRect(w, nullptr, FALSE);
        return 0;
    case EM_SETEVENTMASK: {
        DWORD old = s->event_mask;
        s->event_mask = static_cast<DWORD>(lp);
        return old;
    }
    case EM_GETEVENTMASK: return s->event_mask;
    case EM_SETBKGNDCOLOR: {
        COLORREF old = s->background;
        s->custom_background = wp == 0;
        s->background = static_cast<COLORREF>(lp);
        InvalidateRect(w, nullptr, FALSE);
        return old;
    }
    case EM_SETCHARFORMAT: {
        auto* cf = reinterpret_cast<const CHARFORMATA*>(lp);
        if (!cf || cf->cbSize < sizeof(CHARFORMATA)) return 0;
        if (wp & SCF_ALL) {
            for (Format& f : s->formats) apply_format(f, *cf);
            apply_format(s->typing, *cf);
        } else if (wp & (SCF_SELECTION | SCF_WORD)) {
            size_t a = std::min(s->anchor, s->caret), b = std::max(s->anchor, s->caret);
            for (size_t i = a; i < b && i < s->formats.size(); ++i) apply_format(s->formats[i], *cf);
            apply_format(s->typing, *cf);
        } else {
            apply_format(s->typing, *cf);
            if (s->text.empty()) s->formats.clear();
        }
        InvalidateRect(w, nullptr, FALSE);
        follow_caret(w, s, false);
        return 1;
    }
    case EM_GETCHARFORMAT: {
        auto* cf = reinterpret_cast<CHARFORMATA*>(lp);
        if (!cf || cf->cbSize < sizeof(CHARFORMATA)) return 0;
        size_t a = std::min(s->anchor, s->caret), b = std::max(s->anchor, s->caret);
        if (!wp || a == b || a >= s->formats.size()) {
            read_format(wp ? s->typing : s->typing, cf, CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_SIZE |
                                                            CFM_COLOR | CFM_FACE | CFM_CHARSET);
            return static_cast<LRESULT>(cf->dwMask);
        }
        // The attributes that hold for the whole selection are in the mask.
        const Format& f0 = s->formats[a];
        DWORD mask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_SIZE | CFM_COLOR | CFM_FACE | CFM_CHARSET;
        for (size_t i = a + 1; i < b && i < s->formats.size(); ++i) {
            const Format& f = s->formats[i];
            if ((f.effects ^ f0.effects) & CFE_BOLD) mask &= ~CFM_BOLD;
            if ((f.effects ^ f0.effects) & CFE_ITALIC) mask &= ~CFM_ITALIC;
            if ((f.effects ^ f0.effects) & CFE_UNDERLINE) mask &= ~CFM_UNDERLINE;
            if ((f.effects ^ f0.effects) & CFE_STRIKEOUT) mask &= ~CFM_STRIKEOUT;
            if (f.height != f0.height) mask &= ~CFM_SIZE;
            if (f.colour != f0.colour) mask &= ~CFM_COLOR;
            if (f.face != f0.face) mask &= ~CFM_FACE;
            if (f.charset != f0.charset) mask &= ~CFM_CHARSET;
        }
        read_format(f0, cf, mask);
        return static_cast<LRESULT>(mask);
    }
    case EM_SETPARAFORMAT: {
        auto* pf = reinterpret_cast<const PARAFORMAT*>(lp);
        if (!pf) return FALSE;
        if ((pf->dwMask & PFM_ALIGNMENT) && pf->wAlignment >= PFA_LEFT && pf->wAlignment <= PFA_CENTER) s->alignment = pf->wAlignment;
        InvalidateRect(w, nullptr, FALSE);
        return TRUE;
    }
    case EM_GETPARAFORMAT: {
        auto* pf = reinterpret_cast<PARAFORMAT*>(lp);
        if (!pf) return 0;
        pf->dwMask = PFM_ALIGNMENT;
        pf->wAlignment = s->alignment;
        return PFM_ALIGNMENT;
    }
    case EM_STREAMOUT: return stream_out(s, wp, reinterpret_cast<EDITSTREAM*>(lp));
    case EM_STREAMIN: {
        LRESULT n = stream_in(w, s, wp, reinterpret_cast<EDITSTREAM*>(lp));
        follow_caret(w, s, false);
        send_change(w, s);
        return n;
    }
    case EM_CANPASTE: return IsClipboardFormatAvailable(CF_TEXT);
    default: return DefWindowProcA(w, m, wp, lp);
    }
}

LRESULT CALLBACK edit_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return edit_common(w, m, wp, lp, false); }
LRESULT CALLBACK richedit_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return edit_common(w, m, wp, lp, true); }

}  // namespace ql
