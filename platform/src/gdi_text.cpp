// Fonts and text. Glyphs come from the text backend (Qt, without
// anti-aliasing) as a coverage mask that is written through the target's
// colour mapping; without a backend text measures with a fixed metric and
// draws nothing.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>

#include "gdi_internal.h"

namespace ql::gdi {

namespace {

// Swapped whole by set_text_backend. Each user loads the pointer once into a local and tests that
// local, so a swap halfway through a function can't pair a check on one backend with a call on
// another.
std::atomic<const TextBackend*> g_backend{nullptr};

// Characters of a UTF-8 text; a byte that starts no valid sequence counts one.
int char_count(const char* s, int n) {
    // A lead byte counts as a sequence only if all its continuation bytes are present. C3 A9
    // counts as one character; E2 82 at the end of the text claims three bytes, runs past n, and
    // so falls back to two single characters. Every step moves at least one byte, so the loop ends
    // on any input.
    int count = 0;
    for (int i = 0; i < n;) {
        unsigned char c = (unsigned char)s[i];
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        if (i + len > n) len = 1;
        for (int k = 1; k < len; ++k)
            if (((unsigned char)s[i + k] >> 6) != 2) {
                len = 1;
                break;
            }
        i += len;
        ++count;
    }
    return count;
}

int fixed_height(const LOGFONTA& f) { return f.lfHeight == 0 ? 16 : std::abs(f.lfHeight); }
// A width of 0 means half the height, rounded up: height 16 gives 8, height 13 gives 7.
int fixed_width(const LOGFONTA& f) { return f.lfWidth > 0 ? f.lfWidth : (fixed_height(f) + 1) / 2; }

void fixed_metrics(const LOGFONTA& f, TEXTMETRICA* tm) {
    std::memset(tm, 0, sizeof *tm);
    // Ascent is what remains after the descent, so the two add up to the height whatever the
    // rounding: 16 splits into 12 and 4, 13 into 10 and 3.
    int h = fixed_height(f);
    tm->tmHeight = h;
    tm->tmDescent = h / 4;
    tm->tmAscent = h - tm->tmDescent;
    tm->tmAveCharWidth = fixed_width(f);
    tm->tmMaxCharWidth = fixed_width(f);
    tm->tmWeight = f.lfWeight ? f.lfWeight : FW_NORMAL;
    tm->tmItalic = f.lfItalic;
    tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = 96;
    tm->tmFirstChar = 0x20;
    tm->tmLastChar = 0xFF;
    tm->tmDefaultChar = '?';
    tm->tmBreakChar = ' ';
    tm->tmCharSet = f.lfCharSet;
}

// The result refers into the selected font, or to the static fallback when none is selected, so
// callers keep the DC's lock for as long as they use it.
const LOGFONTA& font_of(const DCState& s) {
    static const LOGFONTA fallback = [] {
        LOGFONTA f{};
        f.lfHeight = 16;
        f.lfWeight = FW_NORMAL;
        return f;
    }();
    return s.font ? s.font->log : fallback;
}

// A missing backend, a missing function pointer and a backend call that reports failure all end in
// the fixed metric, so tm is filled on each path.
void metrics_of(const LOGFONTA& f, TEXTMETRICA* tm) {
    const TextBackend* b = g_backend.load();
    if (!b || !b->metrics || !b->metrics(f, tm)) fixed_metrics(f, tm);
}

SIZE extent_of(const LOGFONTA& f, const char* text, int n, int extra) {
    SIZE sz{0, 0};
    const TextBackend* b = g_backend.load();
    if (b && b->measure && b->measure(f, text, n, extra, &sz)) return sz;
    int chars = char_count(text, n);
    // Extra spacing is added after every character, the last included: three characters 8 wide
    // with extra 2 measure 30.
    sz.cx = chars * (fixed_width(f) + extra);
    sz.cy = fixed_height(f);
    return sz;
}

void copy_face(char* out, const char* face) {
    // out must hold LF_FACESIZE bytes. Clearing it first supplies the terminator, since at most
    // LF_FACESIZE - 1 bytes are copied, and leaves an empty name when face is null.
    std::memset(out, 0, LF_FACESIZE);
    if (!face) return;
    size_t n = std::strlen(face);
    if (n > LF_FACESIZE - 1) {
        n = LF_FACESIZE - 1;
        // cut at a character boundary
        while (n > 0 && ((unsigned char)face[n] >> 6) == 2) --n;
    }
    std::memcpy(out, face, n);
}

// Draws one run of text with its reference point at logical (x, y).
// Returns the advance vector.
POINT draw_text_run(DC* d, Target* t, int x, int y, const char* text, int n, bool opaque) {
    const LOGFONTA& f = font_of(d->s);
    int extra = d->s.char_extra;
    SIZE sz = extent_of(f, text, n, extra);
    TEXTMETRICA tm;
    metrics_of(f, &tm);
    UINT align = d->s.text_align;
    int cell_dx = 0, cell_dy = 0;
    // TA_CENTER contains the TA_RIGHT bit, and TA_BASELINE contains the TA_BOTTOM bit. The wider
    // value is therefore compared in full and tested first; testing TA_RIGHT first would treat
    // centred text as right-aligned.
    if ((align & TA_CENTER) == TA_CENTER)
        cell_dx = -sz.cx / 2;
    else if (align & TA_RIGHT)
        cell_dx = -sz.cx;
    if ((align & TA_BASELINE) == TA_BASELINE)
        cell_dy = -tm.tmAscent;
    else if (align & TA_BOTTOM)
        cell_dy = -sz.cy;
    // lfEscapement is in tenths of a degree, counter-clockwise. At 900 the cosine is 0 and the
    // sine 1, so the text point (10, 0) lands at (x, y - 10): the text runs up the surface.
    double angle = f.lfEscapement / 10.0 * 3.14159265358979323846 / 180.0;
    double ca = std::cos(angle), sa = std::sin(angle);
    // A point (u, v) of the unturned text lands at (x + u cos + v sin, y - u sin + v cos).
    auto turn = [&](double u, double v) {
        return POINT{(LONG)std::lround(x + u * ca + v * sa), (LONG)std::lround(y - u * sa + v * ca)};
    };
    // Without a target the run is still measured, so the caller gets an advance and can move the
    // current position.
    if (t) {
        if (opaque && sz.cx > 0) {
            std::vector<POINT> cell{turn(cell_dx, cell_dy), turn(cell_dx + sz.cx, cell_dy),
                                    turn(cell_dx + sz.cx, cell_dy + sz.cy), turn(cell_dx, cell_dy + sz.cy)};
            // Unturned text fills an exact rectangle; turned text needs the four rotated corners
            // as a polygon.
            RegionData r = f.lfEscapement == 0
                               ? RegionData::rect(x + cell_dx, y + cell_dy, x + cell_dx + sz.cx, y + cell_dy + sz.cy)
                               : polygon_region({cell}, ALTERNATE);
            Paint bg = pen_paint(*t, d->s, d->s.bk_colour);
            // Text and its background replace the pixels whatever raster operation the DC has
            // selected for its pens.
            bg.rop2 = R2_COPYPEN;
            r.offset(t->log_to_dev_x, t->log_to_dev_y);
            paint_region(*t, r, bg);
        }
        const TextBackend* b = g_backend.load();
        TextMask mask;
        if (b && b->render && n > 0 && b->render(f, text, n, extra, cell_dx, cell_dy, &mask)) {
            Paint fg = pen_paint(*t, d->s, d->s.text_colour);
            fg.rop2 = R2_COPYPEN;
            // The mask's origin is the mask pixel that lies on the reference point. With x = 50
            // and origin_x = 3, mask column 0 falls on 47 before the device and pixel offsets are
            // added. Spans need both offsets, while the background region above is handed over
            // with the device offset alone.
            int ox = x - mask.origin_x + t->log_to_dev_x + t->dev_to_pix_x;
            int oy = y - mask.origin_y + t->log_to_dev_y + t->dev_to_pix_y;
            for (int my = 0; my < mask.height; ++my) {
                const uint8_t* row = &mask.bits[(size_t)my * mask.width];
                int mx = 0;
                // Covered pixels are gathered into half-open runs, one span each. A row 0 1 1 0 1
                // gives the spans 1 to 3 and 4 to 5, end excluded.
                while (mx < mask.width) {
                    while (mx < mask.width && !row[mx]) ++mx;
                    int start = mx;
                    while (mx < mask.width && row[mx]) ++mx;
                    if (mx > start) paint_span(*t, oy + my, ox + start, ox + mx, fg);
                }
            }
        }
    }
    // The advance follows the baseline direction and ignores alignment, so turned text has a
    // vertical part too. Subtracting the reference point makes it a relative vector.
    POINT adv = turn(sz.cx, 0);
    return POINT{adv.x - x, adv.y - y};
}

// Shared body of TextOutA and ExtTextOutA. The order is: fill the opaque rectangle, narrow the
// clip, choose the start point, draw, then move the current position. A DC with no target to draw
// into still returns TRUE and still updates its position.
BOOL text_out(HDC dc, int x, int y, UINT options, const RECT* rect, const char* text, int n, const INT* dx) {
    DC* d = dc_from(dc);
    if (!d) return FALSE;
    std::lock_guard<std::recursive_mutex> g(d->lock);
    if (n < 0 || (!text && n > 0)) return FALSE;
    Target t;
    bool have = make_target(d, t);
    if (have && rect && (options & ETO_OPAQUE)) {
        Paint bg = pen_paint(t, d->s, d->s.bk_colour);
        bg.rop2 = R2_COPYPEN;
        RegionData r = RegionData::rect(rect->left, rect->top, rect->right, rect->bottom);
        r.offset(t.log_to_dev_x, t.log_to_dev_y);
        paint_region(t, r, bg);
    }
    if (have && rect && (options & ETO_CLIPPED)) {
        // The clip is kept in pixel coordinates, hence both offsets here against one for the
        // filled rectangle above. Target is a local, so the narrowed clip ends with this call.
        RegionData r = RegionData::rect(rect->left + t.log_to_dev_x + t.dev_to_pix_x,
                                        rect->top + t.log_to_dev_y + t.dev_to_pix_y,
                                        rect->right + t.log_to_dev_x + t.dev_to_pix_x,
                                        rect->bottom + t.log_to_dev_y + t.dev_to_pix_y);
        t.clip = RegionData::combine(t.clip, r, RGN_AND);
    }
    bool update_cp = (d->s.text_align & TA_UPDATECP) != 0;
    // With TA_UPDATECP the caller's x and y are ignored and the text starts at the current
    // position.
    if (update_cp) {
        x = d->s.pos.x;
        y = d->s.pos.y;
    }
    bool opaque = d->s.bk_mode == OPAQUE;
    POINT total{0, 0};
    if (!dx) {
        total = draw_text_run(d, have ? &t : nullptr, x, y, text, n, opaque);
    } else {
        // Each character at its own advance.
        UINT saved = d->s.text_align;
        // Each character is placed by its left edge, so horizontal alignment must be off while the
        // runs are drawn; otherwise every character would shift by its own width. The TA_CENTER
        // mask clears TA_RIGHT as well. Vertical alignment stays in force.
        d->s.text_align = (saved & ~(UINT)(TA_CENTER | TA_UPDATECP));
        int i = 0, k = 0, pen = 0;
        while (i < n) {
            int len = 1;
            while (i + len < n && ((unsigned char)text[i + len] >> 6) == 2) ++len;
            draw_text_run(d, have ? &t : nullptr, x + pen, y, text + i, len, opaque);
            // dx has one entry per UTF-8 character, not per byte. For "aé" with dx {7, 9} the
            // second character starts at x + 7 and the total advance is 16, though the text is
            // three bytes long.
            pen += dx[k++];
            i += len;
        }
        d->s.text_align = saved;
        total = POINT{pen, 0};
    }
    if (update_cp) {
        d->s.pos.x += total.x;
        d->s.pos.y += total.y;
    }
    return TRUE;
}

}  // namespace

// Only the pointer is kept, so the backend object must outlive its use. Null returns to the fixed
// metric.
void set_text_backend(const TextBackend* backend) { g_backend.store(backend); }

}  // namespace ql::gdi

using namespace ql::gdi;

extern "C" {

QLAPI HFONT CreateFontIndirectA(const LOGFONTA* font) {
    if (!font) return nullptr;
    auto* f = new (std::nothrow) Font;
    if (!f) return nullptr;
    f->log = *font;
    // A face name may fill all LF_FACESIZE bytes with no terminator. The spare byte terminates it
    // before copy_face measures it with strlen.
    char face[LF_FACESIZE + 1];
    std::memcpy(face, font->lfFaceName, LF_FACESIZE);
    face[LF_FACESIZE] = 0;
    copy_face(f->log.lfFaceName, face);
    return (HFONT)register_object(f);
}

QLAPI HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                        DWORD underline, DWORD strike_out, DWORD charset, DWORD out_precision, DWORD clip_precision,
                        DWORD quality, DWORD pitch_and_family, LPCSTR face) {
    LOGFONTA f{};
    f.lfHeight = height;
    f.lfWidth = width;
    f.lfEscapement = escapement;
    f.lfOrientation = orientation;
    f.lfWeight = weight;
    f.lfItalic = (BYTE)(italic ? 1 : 0);
    f.lfUnderline = (BYTE)(underline ? 1 : 0);
    f.lfStrikeOut = (BYTE)(strike_out ? 1 : 0);
    f.lfCharSet = (BYTE)charset;
    f.lfOutPrecision = (BYTE)out_precision;
    f.lfClipPrecision = (BYTE)clip_precision;
    f.lfQuality = (BYTE)quality;
    f.lfPitchAndFamily = (BYTE)pitch_and_family;
    copy_face(f.lfFaceName, face);
    return CreateFontIndirectA(&f);
}

QLAPI BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length) {
    return text_out(dc, x, y, 0, nullptr, text, length, nullptr);
}

QLAPI BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT length,
                       const INT* dx) {
    // A larger length would turn negative in the cast to int.
    if (length > 0x7FFFFFFF) return FALSE;
    return text_out(dc, x, y, options, rect, text, (int)length, dx);
}

QLAPI BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int length, LPSIZE size) {
    DC* d = dc_from(dc);
    // Null text is accepted when the length is 0, and is then measured as an empty string.
    if (!d || !size || length < 0 || (!text && length > 0)) return FALSE;
    std::lock_guard<std::recursive_mutex> g(d->lock);
    *size = extent_of(font_of(d->s), text ? text : "", length, d->s.char_extra);
    return TRUE;
}

QLAPI BOOL GetTextExtentPointA(HDC dc, LPCSTR text, int length, LPSIZE size) {
    return GetTextExtentPoint32A(dc, text, length, size);
}

QLAPI BOOL GetTextMetricsA(HDC dc, LPTEXTMETRICA out) {
    DC* d = dc_from(dc);
    if (!d || !out) return FALSE;
    std::lock_guard<std::recursive_mutex> g(d->lock);
    metrics_of(font_of(d->s), out);
    return TRUE;
}

QLAPI int GetTextFaceA(HDC dc, int bytes, LPSTR face) {
    DC* d = dc_from(dc);
    if (!d) return 0;
    std::lock_guard<std::recursive_mutex> g(d->lock);
    // The face actually drawn with, as Windows answers for a substituted face.
    char used[LF_FACESIZE + 1] = {};
    const TextBackend* b = g_backend.load();
    const LOGFONTA& lf = font_of(d->s);
    const char* name = b && b->face_in_use && b->face_in_use(lf, used, sizeof used) ? used : lf.lfFaceName;
    int n = (int)strnlen(name, LF_FACESIZE);
    // A null buffer asks for the size needed, terminator included: "Arial" answers 6. With a
    // buffer the count leaves the terminator out: 4 bytes receive "Ari" and the answer is 3.
    if (!face) return n + 1;
    if (bytes <= 0) return 0;
    int copy = std::min(n, bytes - 1);
    std::memcpy(face, name, (size_t)copy);
    face[copy] = 0;
    return copy;
}

// Lines of text in a rectangle: alignment, single line, word breaks, '&'
// prefixes and measuring with DT_CALCRECT.
QLAPI int DrawTextA(HDC dc, LPCSTR text, int length, LPRECT rect, UINT format) {
    DC* d = dc_from(dc);
    if (!d || !text || !rect) return 0;
    std::lock_guard<std::recursive_mutex> g(d->lock);
    // A negative length means the text is null-terminated.
    std::string s = length < 0 ? std::string(text) : std::string(text, (size_t)length);
    if (!(format & DT_NOPREFIX)) {
        std::string out;
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '&') {
                // A doubled '&' becomes one and a single '&' disappears, so "Save && &Quit" is
                // measured and drawn as "Save & Quit".
                if (i + 1 < s.size() && s[i + 1] == '&') out += '&', ++i;
                continue;
            }
            out += s[i];
        }
        s = out;
    }
    const LOGFONTA& f = font_of(d->s);
    TEXTMETRICA tm;
    metrics_of(f, &tm);
    int extra = d->s.char_extra;
    int width = rect->right - rect->left;
    std::vector<std::string> lines;
    if (format & DT_SINGLELINE) {
        std::string one;
        // Line breaks are dropped, not replaced by a space: "a\r\nb" becomes "ab". Word breaking
        // is not applied in this mode.
        for (char c : s)
            if (c != '\r' && c != '\n') one += c;
        lines.push_back(one);
    } else {
        std::string cur;
        // The loop runs one step past the end to flush the last line. Text that ends in a newline
        // therefore yields a final empty line, which counts towards the height.
        for (size_t i = 0; i <= s.size(); ++i) {
            if (i == s.size() || s[i] == '\n') {
                if (!cur.empty() && cur.back() == '\r') cur.pop_back();
                lines.push_back(cur);
                cur.clear();
            } else {
                cur += s[i];
            }
        }
        if (format & DT_WORDBREAK) {
            std::vector<std::string> wrapped;
            for (const std::string& line : lines) {
                std::string cur_line;
                size_t i = 0;
                if (line.empty()) wrapped.push_back("");
                while (i < line.size()) {
                    size_t j = line.find(' ', i);
                    // A word keeps its trailing space so that joined words stay apart. The fit
                    // test uses a trimmed copy, so a space at the line's end never forces a break.
                    std::string word = line.substr(i, j == std::string::npos ? std::string::npos : j - i + 1);
                    std::string trial = cur_line + word;
                    std::string trimmed = trial;
                    while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
                    // A break needs something already on the line, so a word wider than the
                    // rectangle keeps a line to itself and is not split. With 8-pixel characters
                    // and width 40, "one two three" gives three lines: "one two" would need 56,
                    // "two three" 72, and "three" just fits.
                    if (!cur_line.empty() && extent_of(f, trimmed.data(), (int)trimmed.size(), extra).cx > width) {
                        while (!cur_line.empty() && cur_line.back() == ' ') cur_line.pop_back();
                        wrapped.push_back(cur_line);
                        cur_line = word;
                    } else {
                        cur_line = trial;
                    }
                    i = j == std::string::npos ? line.size() : j + 1;
                }
                if (!line.empty()) {
                    while (!cur_line.empty() && cur_line.back() == ' ') cur_line.pop_back();
                    wrapped.push_back(cur_line);
                }
            }
            lines = wrapped;
        }
    }
    int line_h = tm.tmHeight;
    int total_h = line_h * (int)lines.size();
    // Measuring returns before anything is drawn. Only right and bottom change; the wrapping above
    // used the width the rectangle came in with.
    if (format & DT_CALCRECT) {
        int maxw = 0;
        for (const std::string& l : lines) maxw = std::max(maxw, (int)extent_of(f, l.data(), (int)l.size(), extra).cx);
        rect->right = rect->left + maxw;
        rect->bottom = rect->top + total_h;
        return total_h;
    }
    int y = rect->top;
    if (format & DT_SINGLELINE) {
        // Vertical placement applies to single lines only. A 16-high line in a 30-high rectangle
        // starts 7 below the top.
        if (format & DT_VCENTER)
            y = rect->top + (rect->bottom - rect->top - line_h) / 2;
        else if (format & DT_BOTTOM)
            y = rect->bottom - line_h;
    }
    Target t;
    bool have = make_target(d, t);
    if (have && !(format & DT_NOCLIP)) {
        RegionData r = RegionData::rect(rect->left, rect->top, rect->right, rect->bottom);
        r.offset(t.log_to_dev_x + t.dev_to_pix_x, t.log_to_dev_y + t.dev_to_pix_y);
        t.clip = RegionData::combine(t.clip, r, RGN_AND);
    }
    UINT saved = d->s.text_align;
    // The x and y below are already the top left corner of each line, so the DC's own alignment
    // must not shift them again. It is restored after the loop.
    d->s.text_align = TA_LEFT | TA_TOP;
    for (const std::string& l : lines) {
        int w = extent_of(f, l.data(), (int)l.size(), extra).cx;
        int x = rect->left;
        if (format & DT_CENTER)
            x = rect->left + (width - w) / 2;
        else if (format & DT_RIGHT)
            x = rect->right - w;
        draw_text_run(d, have ? &t : nullptr, x, y, l.data(), (int)l.size(), d->s.bk_mode == OPAQUE);
        y += line_h;
    }
    d->s.text_align = saved;
    return total_h;
}

namespace {

// Travels through the backend's void pointer to emit_family. result begins at 1, which is what the
// caller gets when no family matches.
struct EnumCtx {
    const char* only;
    FONTENUMPROCA callback;
    LPARAM data;
    int result = 1;
    bool stopped = false;
};

void emit_family(const char* family, void* p) {
    auto* c = static_cast<EnumCtx*>(p);
    // The backend may go on listing families after the callback has returned 0; those calls are
    // dropped here, so result keeps the 0.
    if (c->stopped) return;
    if (c->only && strcasecmp(c->only, family) != 0) return;
    LOGFONTA lf{};
    copy_face(lf.lfFaceName, family);
    lf.lfHeight = 16;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    TEXTMETRICA tm;
    metrics_of(lf, &tm);
    c->result = c->callback(&lf, &tm, TRUETYPE_FONTTYPE, c->data);
    if (c->result == 0) c->stopped = true;
}

}  // namespace

QLAPI int EnumFontFamiliesA(HDC, LPCSTR family, FONTENUMPROCA callback, LPARAM data) {
    if (!callback) return 0;
    // A null or empty family name lists all families; otherwise names are compared without regard
    // to case.
    EnumCtx c{family && *family ? family : nullptr, callback, data};
    const TextBackend* b = g_backend.load();
    if (b && b->families)
        b->families(emit_family, &c);
    else
        emit_family("Monospace", &c);
    return c.result;
}

QLAPI int EnumFontsA(HDC dc, LPCSTR face, FONTENUMPROCA callback, LPARAM data) {
    return EnumFontFamiliesA(dc, face, callback, data);
}

}  // extern "C"
