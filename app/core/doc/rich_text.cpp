/*
 * Keeps a text as one byte buffer plus a circular list of format runs, and turns it into measured,
 * placed and drawn output or into a byte stream and back. The list head's start holds the text
 * length, so the text is set before runs are appended, and runs are appended in ascending order of
 * start. Measuring and layout share the same path: the text is cut at CR LF, each line is cut
 * again at run starts, and a TextMeasurer sizes each stretch. Layout aligns lines inside the
 * block's box, so the box has to be updated after a change and before drawing.
 */
#include "core/doc/rich_text.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "core/base/text.h"
#include "lumo32.h"
#include "qlrules/le_bytes.h"

namespace {

// Starts with a non-ASCII character, so vertical text in this face gets the "@" form in
// TextRunCreateFont.
const char kDefaultFace[] = "ＭＳ Ｐゴシック";
constexpr int32_t kDefaultDivisor = 8;
// GDI fonts stay within what a 32767-pixel image can show.
constexpr int64_t kLargestFontPixels = 32767;
// The same limit as a 32-bit value, because std::clamp needs all its arguments to have one type.
constexpr int32_t kLargestFontPixels32 = 32767;

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Font height in pixels; 64-bit so that no stored size or divisor can trap.
int32_t pixel_height(const TextRun& run) {
    // A stored divisor of 0 would trap, and so would the smallest 32-bit size divided by -1 in
    // 32-bit arithmetic. A size of 96 over 8 gives 12 pixels; the sign is kept, as GDI gives
    // negative heights a meaning of their own.
    const int64_t divisor = run.divisor == 0 ? kDefaultDivisor : run.divisor;
    const int64_t h = static_cast<int64_t>(run.size) / divisor;
    return static_cast<int32_t>(std::clamp<int64_t>(h, -kLargestFontPixels, kLargestFontPixels));
}

// The list is circular, so the last run's next is the head inside the block. The head must not be
// handed out as a run.
TextRun* next_run(const RichTextBlock* block, const TextRun* run) {
    return run->next == &block->runs ? nullptr : static_cast<TextRun*>(run->next);
}

// The start of the run after `run`, or the end of the text.
uint32_t end_of(const RichTextBlock* block, const TextRun* run) {
    const TextRun* n = next_run(block, run);
    return n ? n->start : RichTextLength(block);
}

// Half-open byte range without the line break; a blank line has start equal to end.
struct Line {
    uint32_t start;
    uint32_t end;  // the CR of its CR LF, or the end of the text
};

// The lines of the text; an empty text has none.
bool split_lines(const RichTextBlock* block, std::vector<Line>* lines) {
    const char* s = RichTextChars(block);
    const uint32_t n = RichTextLength(block);
    lines->clear();
    if (n == 0) return true;
    try {
        uint32_t start = 0;
        // Writing the test as i + 1 < n keeps the look at s[i + 1] inside the text. A lone CR or a
        // lone LF does not end a line.
        for (uint32_t i = 0; i + 1 < n; ++i) {
            if (s[i] == '\r' && s[i + 1] == '\n') {
                lines->push_back({start, i});
                start = i + 2;
                ++i;
            }
        }
        // The rest after the last break is a line too, even when empty: "ab\r\ncd" gives {0,2} and
        // {4,6}, and "a\r\n" gives {0,1} and {3,3}.
        lines->push_back({start, n});
    } catch (...) {
        return false;
    }
    return true;
}

// One stretch of a line: bytes [start, end) in one run; `boundary` when it
// ends where the next run starts.
template <typename Visit>
void walk_line(const RichTextBlock* block, const Line& line, Visit visit) {
    // With runs starting at 0 and 5 in a 10-byte text, the line {2,8} yields [2,5) with boundary
    // set and then [5,8) without. No run at or before the line's start means no visit at all.
    const TextRun* run = RichTextRunAt(block, line.start);
    uint32_t s = line.start;
    while (run && s < line.end) {
        const uint32_t b = end_of(block, run);
        // Runs of no length occur when two runs share a start; they are stepped over without a
        // visit.
        if (b > s) {
            const uint32_t e = std::min(b, line.end);
            // The end of the text is no run boundary: no spacing after it.
            visit(run, s, e, e == b && b < RichTextLength(block));
            s = e;
            // The line ended inside this run, so later runs cannot touch it.
            if (e < b) break;
        }
        run = next_run(block, run);
    }
}

// Sizes relative to the writing direction, so the same sums serve rows and columns. Only the
// callers map along and across to width and height.
struct LineBox {
    int64_t along;   // sum of the stretches' extents (and spacing at run ends)
    int64_t across;  // largest cross extent
    bool has_run;
};

LONG clamp32(int64_t v) { return static_cast<LONG>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

LineBox measure_line(const RichTextBlock* block, const Line& line, TextMeasurer& measurer) {
    // A blank line inside a run has has_run set but both extents 0, as walk_line visits nothing
    // there.
    LineBox box{0, 0, RichTextRunAt(block, line.start) != nullptr};
    const char* s = RichTextChars(block);
    walk_line(block, line, [&](const TextRun* run, uint32_t a, uint32_t b, bool boundary) {
        const SIZE e = measurer.Extent(*run, block->vertical, block->char_spacing, s + a, static_cast<int32_t>(b - a));
        box.along += e.cx + (boundary ? static_cast<int64_t>(block->char_spacing) : 0);
        box.across = std::max<int64_t>(box.across, e.cy);
    });
    return box;
}

// Holds no state: each call makes and deletes its own memory DC and font. A failure yields a size
// of 0 by 0 rather than an error.
class GdiMeasurer final : public TextMeasurer {
public:
    SIZE Extent(const TextRun& run, int32_t vertical, int32_t char_spacing, const char* text, int32_t bytes) override {
        SIZE size{0, 0};
        HDC dc = CreateCompatibleDC(nullptr);
        if (!dc) return size;
        HFONT font = TextRunCreateFont(&run, vertical);
        HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
        SetMapMode(dc, MM_TEXT);
        SetTextCharacterExtra(dc, char_spacing);
        // GDI reports the extent as if the text were horizontal even for a turned font, so cx runs
        // along the text and cy across it in both directions.
        if (!GetTextExtentPoint32A(dc, text, bytes, &size)) size = {0, 0};
        SetTextCharacterExtra(dc, 0);
        // The font has to leave the DC before it is deleted, since GDI does not delete a selected
        // object properly.
        if (old) SelectObject(dc, old);
        if (font) DeleteObject(font);
        DeleteDC(dc);
        return size;
    }
};

// Takes the cursor by reference and moves it past the value, so the order of calls is the layout
// of the stream.
void put32(uint8_t*& p, uint32_t v) {
    qlrules::PutLE32(p, v);
    p += 4;
}
void put16(uint8_t*& p, uint32_t v) {
    qlrules::PutLE16(p, v);
    p += 2;
}

// The stream's text as UTF-8, and each stored run start moved to the same
// character: CP932 text is converted one character at a time.
bool text_from_stream(const char* bytes, uint32_t n, std::string* out, std::vector<uint32_t>* map) {
    try {
        // One entry more than there are bytes, so a run start equal to the text length can be
        // looked up as well.
        map->assign(static_cast<size_t>(n) + 1, 0);
        if (TextIsUtf8(bytes, n)) {
            out->assign(bytes, n);
            for (uint32_t i = 0; i <= n; ++i) (*map)[i] = i;
            return true;
        }
        out->clear();
        uint32_t i = 0;
        while (i < n) {
            const unsigned char c = static_cast<unsigned char>(bytes[i]);
            // These ranges are the CP932 lead bytes. A lead byte at the very end has no partner
            // and is taken alone.
            const bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
            const uint32_t len = (lead && i + 1 < n) ? 2 : 1;
            const uint32_t at = static_cast<uint32_t>(out->size());
            // Both bytes of a pair map to the start of the converted character. For "A", a
            // two-byte kana that becomes three UTF-8 bytes, and "B", the map is 0, 1, 1, 4 and 5
            // for the end.
            for (uint32_t k = 0; k < len; ++k) (*map)[i + k] = at;
            *out += TextFromFile(bytes + i, len);
            i += len;
        }
        (*map)[n] = static_cast<uint32_t>(out->size());
    } catch (...) {
        return false;
    }
    return true;
}

}  // namespace

TextRun::TextRun() { TextRunInit(this); }

// Also runs for the list head inside each block, because the head is itself a TextRun.
void TextRunInit(TextRun* run) {
    run->bold = 0;
    run->italic = 0;
    run->size = 12;
    run->divisor = kDefaultDivisor;
    run->colour = 0;
    run->start = 0;
    run->length = 0;
    TextCopyField(run->face, sizeof(run->face), kDefaultFace);
    ListUnlink(run);
}

// One byte is allocated for the terminating NUL. If even that fails, RichTextChars and
// RichTextLength still present an empty text.
RichTextBlock::RichTextBlock()
    : divisor(kDefaultDivisor), spacing(0), char_spacing(0), box{0, 0, 0, 0}, vertical(1), alignment(0) {
    if (uint8_t* p = text.Allocate(1)) p[0] = 0;
    runs.start = 0;
}

// A virtual call in a destructor reaches this class's ClearRuns, not an override in a derived
// class, whose own part is already gone by then.
RichTextBlock::~RichTextBlock() { ClearRuns(); }

void RichTextBlock::ClearRuns() { ListDeleteAll(&runs); }

// Run starts and lengths are not adjusted, so the caller has to rebuild or correct them. On
// failure the length becomes 0. The buffer is allocated before the copy, so bytes should not point
// into the block's own text.
bool RichTextSetText(RichTextBlock* block, const char* bytes, uint32_t length) {
    uint8_t* p = block->text.Allocate(static_cast<size_t>(length) + 2);
    if (!p) {
        block->runs.start = 0;
        return false;
    }
    if (length) std::memcpy(p, bytes, length);
    p[length] = 0;
    p[length + 1] = 0;
    block->runs.start = length;
    return true;
}

// The start must not lie before the last run's start nor beyond the text, or the unsigned lengths
// wrap. In a 10-byte text, a run at 0 gets length 10; appending one at 4 cuts the first to 4 and
// gives the new one 6.
TextRun* RichTextAppendRun(RichTextBlock* block, const TextRun& format, uint32_t start) {
    TextRun* run = new (std::nothrow) TextRun;
    if (!run) return nullptr;
    // Fields are copied one by one so that the list links of format stay out of the new run.
    run->bold = format.bold;
    run->italic = format.italic;
    run->size = format.size;
    run->colour = format.colour;
    std::memcpy(run->face, format.face, sizeof(run->face));
    run->face[sizeof(run->face) - 1] = 0;
    // The divisor comes from the block and not from format, so it has to be set in the block
    // before runs are appended.
    run->divisor = block->divisor;
    run->start = start;
    if (block->runs.prev != &block->runs) {
        TextRun* last = static_cast<TextRun*>(block->runs.prev);
        last->length = start - last->start;
    }
    run->length = RichTextLength(block) - start;
    ListInsertBefore(&block->runs, run);
    return run;
}

uint32_t Utf8CharBytes(const char* text, uint32_t length, uint32_t at) {
    if (at >= length) return 0;
    const unsigned char c = static_cast<unsigned char>(text[at]);
    // The lead byte tells the wanted length; a stray continuation byte falls through to 1. The
    // loop then counts only continuation bytes that are present, so E3 81 at the end of the text
    // gives 2, not 3.
    uint32_t want = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
    uint32_t n = 1;
    while (n < want && at + n < length && is_continuation(static_cast<unsigned char>(text[at + n]))) ++n;
    return n;
}

uint32_t Utf8PreviousChar(const char* text, uint32_t at) {
    if (at == 0) return 0;
    // Goes back over continuation bytes, four bytes at most, so a long row of stray ones cannot
    // carry it far. After E3 81 82 at the start of a text, at = 3 leads to 0.
    uint32_t p = at - 1;
    while (p > 0 && at - p < 4 && is_continuation(static_cast<unsigned char>(text[p]))) --p;
    return p;
}

TextMeasurer& GdiTextMeasurer() {
    static GdiMeasurer measurer;
    return measurer;
}

// Only the first byte counts; an empty face gives 0.
BYTE FaceCharset(const char* face) {
    const unsigned char c = static_cast<unsigned char>(face[0]);
    return (c == '@' || c >= 0x80) ? 128 : 0;
}

HFONT TextRunCreateFont(const TextRun* run, int32_t vertical) {
    // One byte more than a run's face, to make room for the "@" in front.
    char face[kTextRunFaceBytes + 1];
    const unsigned char first = static_cast<unsigned char>(run->face[0]);
    // A face that already starts with "@", or with any other ASCII character, is used unchanged.
    if (vertical && first >= 0x80) {
        face[0] = '@';
        TextCopyField(face + 1, sizeof(face) - 1, std::string(run->face, strnlen(run->face, sizeof(run->face))));
    } else {
        TextCopyField(face, sizeof(face), std::string(run->face, strnlen(run->face, sizeof(run->face))));
    }
    // The angle is in tenths of a degree, counter-clockwise, so -900 turns the text to run
    // downwards. The caller owns the font and has to delete it.
    return CreateFontA(pixel_height(*run), 0, vertical ? -900 : 0, 0, run->bold ? 700 : 400, run->italic ? 1 : 0, 0, 0,
                       DEFAULT_CHARSET, 0, 0, 0, 0, face);
}

TextRun* RichTextRunAt(const RichTextBlock* block, uint32_t position) {
    TextRun* found = nullptr;
    for (ListNode* n = block->runs.next; n != &block->runs; n = n->next) {
        TextRun* run = static_cast<TextRun*>(n);
        // There is no early exit, so the last match wins: with starts 0, 4 and 4, position 4 finds
        // the third run and passes over the empty second one. Null comes back when no run starts
        // at or before the position.
        if (run->start <= position) found = run;
    }
    return found;
}

// Follows the same break rule as split_lines but allocates nothing; the two have to stay in step.
int32_t RichTextLineCount(const RichTextBlock* block) {
    const char* s = RichTextChars(block);
    const uint32_t n = RichTextLength(block);
    if (n == 0) return 0;
    int32_t lines = 1;
    for (uint32_t i = 0; i + 1 < n; ++i) {
        if (s[i] == '\r' && s[i + 1] == '\n') {
            ++lines;
            ++i;
        }
    }
    return lines;
}

int RichTextMeasureLine(const RichTextBlock* block, int32_t line, RECT* out, TextMeasurer& measurer) {
    *out = {0, 0, 0, 0};
    std::vector<Line> lines;
    // The negative test comes before the cast to size_t, which would turn -1 into a huge index.
    if (line < 0 || !split_lines(block, &lines) || static_cast<size_t>(line) >= lines.size()) return 0;
    const LineBox box = measure_line(block, lines[line], measurer);
    // A blank line covered by a run still returns 1, with an empty rectangle; 0 means no such line
    // or no run for it.
    if (!box.has_run) return 0;
    if (block->vertical) {
        out->right = clamp32(box.across);
        out->bottom = clamp32(box.along);
    } else {
        out->right = clamp32(box.along);
        out->bottom = clamp32(box.across);
    }
    return 1;
}

void RichTextUpdateBox(RichTextBlock* block, TextMeasurer& measurer) {
    RECT& b = block->box;
    // Collapsed first, so an empty text or a failed allocation leaves an empty box at the same
    // left and top.
    b.right = b.left;
    b.bottom = b.top;
    std::vector<Line> lines;
    if (!split_lines(block, &lines) || lines.empty()) return;
    const int64_t count = static_cast<int64_t>(lines.size());
    int64_t sum = 0, largest = 0;
    for (const Line& line : lines) {
        const LineBox box = measure_line(block, line, measurer);
        if (!box.has_run) continue;
        // Rows stack their heights, columns their widths: both the cross extent.
        sum += box.across;
        largest = std::max<int64_t>(largest, box.along);
    }
    // Spacing lies between lines only: three rows of height 10 with spacing 2 give 30 + 4 = 34.
    // Blank lines and lines without a run still count here.
    const int64_t spaced = sum + (count > 1 ? (count - 1) * static_cast<int64_t>(block->spacing) : 0);
    if (block->vertical) {
        b.right = clamp32(b.left + spaced);
        b.bottom = clamp32(b.top + largest);
    } else {
        b.bottom = clamp32(b.top + spaced);
        b.right = clamp32(b.left + largest);
    }
}

int32_t FindExactPaletteIndex(const RichTextBlock*, const RGBQUAD* table, COLORREF colour) {
    // The table must have 256 entries. The lowest match wins, and a colour that is not in the
    // table gives 0, the same as a match at entry 0.
    for (int32_t i = 0; i < 256; ++i) {
        if (table[i].rgbRed == GetRValue(colour) && table[i].rgbGreen == GetGValue(colour) &&
            table[i].rgbBlue == GetBValue(colour))
            return i;
    }
    return 0;
}

bool RichTextLayout(const RichTextBlock* block, TextMeasurer& measurer, std::vector<RichTextStretch>* out) {
    out->clear();
    std::vector<Line> lines;
    if (!split_lines(block, &lines)) return false;
    const char* s = RichTextChars(block);
    const RECT& box = block->box;
    try {
        std::vector<LineBox> sizes;
        // Every line is measured before any is placed, since the pen start needs the whole length
        // of a line and columns are placed from the last line on.
        for (const Line& line : lines) sizes.push_back(measure_line(block, line, measurer));
        const size_t count = lines.size();
        // Place every line: left/top of its cell and where its pen starts.
        // 64-bit: stored boxes and spacings may be anything.
        std::vector<int64_t> lead(count), pen0(count), cross(count);
        int64_t edge = block->vertical ? box.left : box.top;
        for (size_t k = 0; k < count; ++k) {
            const size_t i = block->vertical ? count - 1 - k : k;
            lead[i] = edge;
            edge += sizes[i].across + static_cast<int64_t>(block->spacing);
        }
        for (size_t i = 0; i < count; ++i) {
            const int64_t along = sizes[i].along;
            const int64_t from = block->vertical ? box.top : box.left;
            const int64_t to = block->vertical ? box.bottom : box.right;
            // In a box from 0 to 100, a line of length 40 starts at 30 when centred, at 60 for
            // alignment 2 and at 0 for any other value.
            pen0[i] = block->alignment == 1 ? (from + to - along) / 2 : block->alignment == 2 ? to - along : from;
            cross[i] = sizes[i].across;
        }
        for (size_t i = 0; i < count; ++i) {
            int64_t pen = pen0[i];
            // Extents of the whole line across the text, so stretches of different font size share
            // one cell height or column width.
            const int64_t near = lead[i], far = lead[i] + cross[i];
            walk_line(block, lines[i], [&](const TextRun* run, uint32_t a, uint32_t b, bool) {
                const SIZE e =
                    measurer.Extent(*run, block->vertical, block->char_spacing, s + a, static_cast<int32_t>(b - a));
                RichTextStretch st{run, a, b - a, {}, {}};
                if (block->vertical) {
                    // Turned text hangs to the left of its reference point, so half the font's
                    // extent is added to the column's middle. For a column from 10 to 30 and cy
                    // 12, x is 26 and the glyphs cover 14 to 26.
                    st.at = {clamp32((near + far) / 2 + e.cy / 2), clamp32(pen)};
                    st.cell = {clamp32(near), clamp32(pen), clamp32(far + 1), clamp32(pen + e.cx)};
                } else {
                    // Rows use bottom alignment, so small and large fonts in one line meet at its
                    // lower edge.
                    st.at = {clamp32(pen), clamp32(far)};
                    st.cell = {clamp32(pen), clamp32(near), clamp32(pen + e.cx), clamp32(far + 1)};
                }
                out->push_back(st);
                // Character spacing is added after each stretch; after the last one on a line it
                // has no effect, as the pen starts anew for the next line.
                pen += e.cx + static_cast<int64_t>(block->char_spacing);
            });
        }
    } catch (...) {
        // No partial layout is handed out.
        out->clear();
        return false;
    }
    return true;
}

void RichTextRender(const RichTextBlock* block, BITMAPINFOHEADER* target, BYTE* target_bits,
                    BITMAPINFOHEADER* coverage, BYTE* coverage_bits, HDC coverage_dc, const RECT& clip,
                    TextMeasurer& measurer) {
    if (RichTextLength(block) == 0 || !target || !coverage || !coverage_dc) return;
    // Layout coordinates and the clip are used for both images alike, so their sizes must agree.
    if (target->biWidth != coverage->biWidth || target->biHeight != coverage->biHeight) return;
    std::vector<RichTextStretch> stretches;
    if (!RichTextLayout(block, measurer, &stretches) || stretches.empty()) return;
    // The colour table follows the header directly, at the distance the header itself states.
    const RGBQUAD* table = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(target) + target->biSize);
    const char* s = RichTextChars(block);

    const int old_mode = SetBkMode(coverage_dc, TRANSPARENT);
    const COLORREF old_colour = SetTextColor(coverage_dc, PALETTERGB(255, 255, 255));
    // Has to match the points from RichTextLayout: the top left of the turned text for columns,
    // the bottom left for rows.
    const UINT old_align = SetTextAlign(coverage_dc, block->vertical ? (TA_LEFT | TA_TOP) : (TA_LEFT | TA_BOTTOM));
    SetMapMode(coverage_dc, MM_TEXT);
    SetTextCharacterExtra(coverage_dc, block->char_spacing);
    const TextRun* font_run = nullptr;
    HFONT font = nullptr;
    HGDIOBJ old_font = nullptr;
    int32_t colour = 0;
    for (const RichTextStretch& st : stretches) {
        // Stretches of one run follow each other across lines, so the font and palette index are
        // looked up again only when the run changes.
        if (st.run != font_run) {
            HFONT next = TextRunCreateFont(st.run, block->vertical);
            HGDIOBJ was = next ? SelectObject(coverage_dc, next) : nullptr;
            // Only the font the DC held at the start is kept, to be put back at the end.
            if (!old_font) old_font = was;
            if (font) DeleteObject(font);
            font = next;
            font_run = st.run;
            colour = FindExactPaletteIndex(block, table, st.run->colour);
        }
        RECT r;
        if (!IntersectRect(&r, &st.cell, &clip)) continue;
        // The cell is cleared before its glyphs are drawn. Cells overlap by a pixel and glyphs can
        // reach outside their own, and leftovers from an earlier stretch would otherwise be
        // painted in this run's colour.
        _LumoFillRect(coverage, coverage_bits, r.left, r.top, r.right - r.left, r.bottom - r.top, 0);
        TextOutA(coverage_dc, st.at.x, st.at.y, s + st.start, static_cast<int>(st.bytes));
        _LumoMaskFillRect(target, target_bits, r.left, r.top, r.right - r.left, r.bottom - r.top, colour,
                          coverage_bits);
    }
    SetTextCharacterExtra(coverage_dc, 0);
    if (old_font) SelectObject(coverage_dc, old_font);
    if (font) DeleteObject(font);
    SetTextAlign(coverage_dc, old_align);
    SetTextColor(coverage_dc, old_colour);
    // SetBkMode returns 0 on failure, which is no valid mode, so the GDI default is used instead.
    SetBkMode(coverage_dc, old_mode ? old_mode : OPAQUE);
}

// A text of 10 bytes with two runs takes 40 + 10 + 2 x 52 = 154 bytes. WriteRichText relies on
// this sum as its only bounds check.
uint32_t RichTextStreamSize(const RichTextBlock* block) {
    return kTextStreamHeaderBytes + RichTextLength(block) +
           kTextStreamRunBytes * static_cast<uint32_t>(ListCount(&block->runs));
}

bool WriteRichText(const RichTextBlock* block, uint8_t* out, size_t capacity) {
    if (capacity < RichTextStreamSize(block)) return false;
    const uint32_t n = RichTextLength(block);
    uint8_t* p = out;
    // The order and widths from here on are the fixed offsets ReadRichText uses: 40 bytes up to
    // the text, then 52 for each run after it.
    put32(p, static_cast<uint32_t>(ListCount(&block->runs)));
    put32(p, static_cast<uint32_t>(block->divisor));
    put32(p, static_cast<uint32_t>(block->spacing));
    put32(p, static_cast<uint32_t>(block->char_spacing));
    put16(p, static_cast<uint32_t>(block->alignment));
    put16(p, static_cast<uint32_t>(block->vertical));
    put32(p, static_cast<uint32_t>(block->box.left));
    put32(p, static_cast<uint32_t>(block->box.top));
    put32(p, static_cast<uint32_t>(block->box.right));
    put32(p, static_cast<uint32_t>(block->box.bottom));
    put32(p, n);
    if (n) std::memcpy(p, RichTextChars(block), n);
    p += n;
    for (const ListNode* node = block->runs.next; node != &block->runs; node = node->next) {
        const TextRun* run = static_cast<const TextRun*>(node);
        // Only the low 16 bits of bold and italic are stored; ReadRichText extends their sign
        // again.
        put16(p, static_cast<uint32_t>(run->bold));
        put16(p, static_cast<uint32_t>(run->italic));
        put32(p, run->colour);
        put32(p, static_cast<uint32_t>(run->size));
        put32(p, run->start);
        // Computed from the next run's start rather than taken from the length field, so the
        // stored lengths always join up.
        put32(p, end_of(block, run) - run->start);
        // The face's first 32 bytes, cut before a character that would not fit.
        char field[kTextStreamFaceBytes + 1];
        TextCopyField(field, sizeof(field), std::string(run->face, strnlen(run->face, sizeof(run->face))));
        std::memcpy(p, field, kTextStreamFaceBytes);
        p += kTextStreamFaceBytes;
    }
    return true;
}

size_t ReadRichText(RichTextBlock* block, const uint8_t* bytes, size_t length) {
    // Emptied before anything is checked, so a stream rejected by its counts leaves no old text or
    // runs behind.
    block->ClearRuns();
    RichTextSetText(block, "", 0);
    if (length < kTextStreamHeaderBytes) return 0;
    const uint32_t run_count = qlrules::GetLE32(bytes);
    const uint32_t n = qlrules::GetLE32(bytes + 36);
    size_t left = length - kTextStreamHeaderBytes;
    // Counts are bounded by the bytes that are there.
    if (n > left) return 0;
    left -= n;
    // Dividing avoids the overflow that multiplying a huge count could cause. With 200 bytes given
    // and 56 of text, 104 are left, which allows two runs.
    if (run_count > left / kTextStreamRunBytes) return 0;

    // Set before the runs are read, because RichTextAppendRun copies the divisor from the block.
    int32_t divisor = qlrules::GetLE32Signed(bytes + 4);
    block->divisor = divisor == 0 ? kDefaultDivisor : divisor;
    // Spacings beyond the largest image side mean nothing and would make
    // the text measures overflow.
    block->spacing = std::clamp(qlrules::GetLE32Signed(bytes + 8), -kLargestFontPixels32, kLargestFontPixels32);
    block->char_spacing = std::clamp(qlrules::GetLE32Signed(bytes + 12), -kLargestFontPixels32, kLargestFontPixels32);
    block->alignment = qlrules::GetLE16(bytes + 16);
    block->vertical = qlrules::GetLE16(bytes + 18);
    block->box = {qlrules::GetLE32Signed(bytes + 20), qlrules::GetLE32Signed(bytes + 24),
                  qlrules::GetLE32Signed(bytes + 28), qlrules::GetLE32Signed(bytes + 32)};

    std::string text;
    std::vector<uint32_t> map;
    if (!text_from_stream(reinterpret_cast<const char*>(bytes) + kTextStreamHeaderBytes, n, &text, &map)) return 0;
    // Conversion can make the text longer than n, and RichTextSetText needs two more bytes for the
    // NULs.
    if (text.size() > UINT32_MAX - 2 || !RichTextSetText(block, text.data(), static_cast<uint32_t>(text.size())))
        return 0;
    const uint32_t size = RichTextLength(block);
    const char* s = RichTextChars(block);

    // The run records follow the stored text, so their place depends on n and not on the converted
    // size.
    const uint8_t* r = bytes + kTextStreamHeaderBytes + n;
    // The lowest start the next run may have, which is the start of the one before it.
    uint32_t floor = 0;
    for (uint32_t i = 0; i < run_count; ++i, r += kTextStreamRunBytes) {
        TextRun format;
        format.bold = static_cast<int16_t>(qlrules::GetLE16(r));
        format.italic = static_cast<int16_t>(qlrules::GetLE16(r + 2));
        format.colour = qlrules::GetLE32(r + 4);
        format.size = qlrules::GetLE32Signed(r + 8);
        const std::string face =
            TextFromFile(reinterpret_cast<const char*>(r + 20), strnlen(reinterpret_cast<const char*>(r + 20), 32));
        TextCopyField(format.face, kTextStreamFaceBytes + 1, face);
        std::memset(format.face + kTextStreamFaceBytes + 1, 0, sizeof(format.face) - kTextStreamFaceBytes - 1);
        // Starts move with their character, stay ascending inside the text,
        // begin at 0 and never split a character.
        uint32_t start = qlrules::GetLE32(r + 12);
        // Stored starts count bytes of the unconverted text; anything beyond its end moves to the
        // end of the converted one.
        start = start > n ? size : map[start];
        if (i == 0) start = 0;
        // Stored starts 0, 7 and 3 in a plain ASCII text become 0, 7 and 7, so the middle run is
        // empty. This keeps the unsigned lengths in RichTextAppendRun from wrapping.
        start = std::max(start, floor);
        while (start > 0 && start < size && is_continuation(static_cast<unsigned char>(s[start]))) --start;
        start = std::max(start, floor);
        floor = start;
        // The run length stored in the record is not read; appending derives it from the starts.
        if (!RichTextAppendRun(block, format, start)) {
            block->ClearRuns();
            return 0;
        }
    }
    // Counts the stored bytes, not the converted ones, so a caller can find what follows the
    // stream.
    return kTextStreamHeaderBytes + static_cast<size_t>(n) + static_cast<size_t>(run_count) * kTextStreamRunBytes;
}

// The destructor is virtual, so a derived block may be passed; null does nothing.
void DeleteRichTextBlock(RichTextBlock* block) { delete block; }
