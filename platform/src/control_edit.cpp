// Edit controls (single and multi-line, number-only, read-only, limits)
// and the rich edit control, which adds character formats, paragraph
// alignment, event masks and streaming in and out. Offsets are bytes of
// the UTF-8 text; the caret never stops inside a character.
#include "control_face_edit.h"

#include <algorithm>
#include <cstring>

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
    int first_line = 0;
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
int line_of(const std::string& t, size_t at) {
    std::vector<size_t> starts = line_starts(t);
    int line = 0;
    for (size_t i = 0; i < starts.size(); ++i)
        if (starts[i] <= at) line = static_cast<int>(i);
    return line;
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

void set_selection(HWND w, EditState* s, size_t anchor, size_t caret, bool notify = true) {
    anchor = snap(s->text, anchor);
    caret = snap(s->text, caret);
    if (anchor == s->anchor && caret == s->caret) return;
    s->anchor = anchor;
    s->caret = caret;
    if (s->rich && anchor == caret && caret > 0 && caret <= s->formats.size()) s->typing = s->formats[caret - 1];
    InvalidateRect(w, nullptr, FALSE);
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

// The lines from the first visible one down to client height `until_y`,
// measured on `dc` with the control's font (rich edits: each format's font).
// The text starts 2 pixels in from the side its alignment keeps and 1 pixel
// down.
class Layout {
public:
    Layout(HWND w, const EditState* s, HDC dc, int until_y) : s_(s), dc_(dc) {
        RECT r{};
        GetClientRect(w, &r);
        single_ = !multiline(w, s);
        shown = shown_text(s->text, !s->rich && (style_of(w) & ES_PASSWORD));
        HFONT base = control_font(s);
        old_ = SelectObject(dc, base);
        TEXTMETRICA tm{};
        GetTextMetricsA(dc, &tm);
        int base_height = tm.tmHeight > 0 ? tm.tmHeight : 13;
        WORD align = alignment_of(w, s);
        std::vector<size_t> starts = line_starts(shown.text);
        size_t first = std::min(static_cast<size_t>(std::max(0, s->first_line)), starts.size() - 1);
        int y = 1;
        for (size_t li = first; li < starts.size() && (li == first || y <= until_y); ++li) {
            EditFaceLine l;
            l.start = starts[li];
            l.end = line_end(shown.text, l.start);
            int width = 0;
            if (!s->rich) {
                l.height = base_height;
                l.ascent = tm.tmHeight > 0 ? tm.tmAscent : base_height;
                if (l.end > l.start) l.runs.push_back(EditFaceRun{l.start, l.end, base, 0, 0, l.ascent});
                width = measure(base, l.start, l.end);
            } else {
                int descent = 0;
                auto take = [&](const Format& f) {
                    HFONT font = font_for(f);
                    SelectObject(dc, font);
                    TEXTMETRICA m{};
                    GetTextMetricsA(dc, &m);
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
            l.x = align == PFA_RIGHT ? r.right - 2 - width : align == PFA_CENTER ? (r.right - width) / 2 : 2;
            for (EditFaceRun& run : l.runs) run.x += l.x;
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

    // The text offset nearest to a client point.
    size_t hit(POINT p) {
        const EditFaceLine& l = line_at(p.y);
        const std::string& t = shown.text;
        size_t best = l.start;
        for (size_t at = l.start;; at = next_char(t, at)) {
            int x = x_of(l, at);
            if (x > p.x) {
                size_t before = prev_char(t, at);
                best = before >= l.start && before < at && p.x - x_of(l, before) < x - p.x ? before : at;
                break;
            }
            best = at;
            if (at >= l.end) break;
        }
        return shown.text_at(best);
    }

    Shown shown;
    std::vector<EditFaceLine> lines;

private:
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
    bool single_ = false;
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
        face.align = alignment_of(w, s);
        face.read_only = (style & ES_READONLY) != 0;
        face.password = !s->rich && (style & ES_PASSWORD);
        face.echo = kEcho;
        face.text_colour = text_colour;
        if (show_sel) {
            face.sel_start = sa;
            face.sel_end = sb;
        }
        size_t caret = lay.shown.shown_at(s->caret);
        for (const EditFaceLine& l : visible) {
            if (!s->focused || caret < l.start || caret > l.end) continue;
            int cx = lay.x_of(l, caret);
            face.caret_shown = true;
            face.caret = RECT{cx, l.y, cx + 1, l.y + l.height};
            break;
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

LRESULT stream_in(HWND w, EditState* s, WPARAM flags, EDITSTREAM* es) {
    if (!es || !es->pfnCallback) return 0;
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
    if (!(flags & SFF_SELECTION)) {
        s->anchor = 0;
        s->caret = s->text.size();
    }
    size_t a = std::min(s->anchor, s->caret), b = std::max(s->anchor, s->caret);
    s->text.replace(a, b - a, text);
    s->formats.erase(s->formats.begin() + static_cast<long>(a), s->formats.begin() + static_cast<long>(b));
    s->formats.insert(s->formats.begin() + static_cast<long>(a), formats.begin(), formats.end());
    s->anchor = s->caret = a + text.size();
    sync_window_text(w, s);
    InvalidateRect(w, nullptr, FALSE);
    return static_cast<LRESULT>(text.size());
}

void key_move(HWND w, EditState* s, WPARAM key) {
    bool shift = GetKeyState(VK_SHIFT) < 0;
    bool ctrl = GetKeyState(VK_CONTROL) < 0;
    const std::string& t = s->text;
    size_t c = s->caret;
    std::vector<size_t> starts = line_starts(t);
    int line = line_of(t, c);
    size_t ls = starts[static_cast<size_t>(line)];
    switch (key) {
    case VK_LEFT: c = (!shift && s->anchor != s->caret) ? std::min(s->anchor, s->caret) : prev_char(t, c); break;
    case VK_RIGHT: c = (!shift && s->anchor != s->caret) ? std::max(s->anchor, s->caret) : next_char(t, c); break;
    case VK_HOME: c = ctrl ? 0 : ls; break;
    case VK_END: c = ctrl ? t.size() : line_end(t, ls); break;
    case VK_UP:
    case VK_DOWN: {
        if (!multiline(w, s)) {
            c = key == VK_UP ? prev_char(t, c) : next_char(t, c);
            break;
        }
        int to = line + (key == VK_UP ? -1 : 1);
        if (to < 0 || to >= static_cast<int>(starts.size())) break;
        size_t col = c - ls, ns = starts[static_cast<size_t>(to)];
        c = snap(t, std::min(ns + col, line_end(t, ns)));
        break;
    }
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
        sync_window_text(w, s);
        InvalidateRect(w, nullptr, FALSE);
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
            set_selection(w, s, s->caret, s->caret);
            return 0;
        }
        size_t n = s->text.size();
        size_t aa = static_cast<size_t>(std::min<long long>(a, static_cast<long long>(n)));
        size_t bb = b < 0 ? n : static_cast<size_t>(std::min<long long>(b, static_cast<long long>(n)));
        set_selection(w, s, aa, bb);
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
    case EM_GETLINECOUNT: return static_cast<LRESULT>(line_starts(s->text).size());
    case EM_LINEINDEX: {
        std::vector<size_t> st = line_starts(s->text);
        long long l = static_cast<int>(wp);
        if (l < 0) l = line_of(s->text, s->caret);
        return l < static_cast<long long>(st.size()) ? static_cast<LRESULT>(st[static_cast<size_t>(l)]) : -1;
    }
    case EM_LINEFROMCHAR: {
        long long c = static_cast<int>(wp);
        size_t at = c < 0 ? s->caret : std::min(static_cast<size_t>(c), s->text.size());
        return line_of(s->text, at);
    }
    case EM_LINELENGTH: {
        long long c = static_cast<int>(wp);
        size_t at = c < 0 ? s->caret : std::min(static_cast<size_t>(c), s->text.size());
        size_t st = line_starts(s->text)[static_cast<size_t>(line_of(s->text, at))];
        return static_cast<LRESULT>(line_end(s->text, st) - st);
    }
    case EM_GETLINE: {
        std::vector<size_t> st = line_starts(s->text);
        if (!lp || wp >= st.size()) return 0;
        WORD room;
        std::memcpy(&room, reinterpret_cast<void*>(lp), sizeof room);
        size_t a = st[wp], b = line_end(s->text, a);
        size_t n = std::min<size_t>(b - a, room);
        std::memcpy(reinterpret_cast<char*>(lp), s->text.data() + a, n);
        return static_cast<LRESULT>(n);
    }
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
        send_change(w, s);
        return TRUE;
    }
    case EM_SCROLLCARET: return TRUE;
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
        if (wp < 0x20) return 0;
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
        InvalidateRect(w, nullptr, FALSE);
        notify_command(w, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        s->focused = false;
        InvalidateRect(w, nullptr, FALSE);
        notify_command(w, EN_KILLFOCUS);
        return 0;
    case WM_SETFONT:
        s->font = reinterpret_cast<HFONT>(wp);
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
