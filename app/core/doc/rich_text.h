// Formatted text of speech-bubble shapes: UTF-8 text with CR LF lines, cut
// into runs of one face, size, weight, slant and colour, laid out in rows or
// in columns (right to left), measured, drawn into 8-bit images and stored
// as a text stream. Every position is a byte offset that starts a character.
// Stream bytes are outside input: counts are bounded by the bytes given,
// non-UTF-8 text is taken as CP932 and converted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/base/list.h"
#include "qlwin.h"

constexpr int kTextRunFaceBytes = 64;
constexpr int kTextStreamFaceBytes = 32;
constexpr uint32_t kTextStreamHeaderBytes = 40;
constexpr uint32_t kTextStreamRunBytes = 52;

// A stretch of one format. A list head's `start` holds the text length, so
// the start after the last run is the end of the text.
class TextRun : public ListNode {
public:
    TextRun();
    ~TextRun() override = default;

    int32_t bold;
    int32_t italic;
    int32_t size;     // in the editor's units: pixels x divisor
    int32_t divisor;  // font height in pixels = size / divisor
    COLORREF colour;
    uint32_t start;
    uint32_t length;
    char face[kTextRunFaceBytes];
};

// Defaults of a run: regular, size 12 over 8, black, the Far-Eastern face.
void TextRunInit(TextRun* run);

class RichTextBlock {
public:
    RichTextBlock();
    virtual ~RichTextBlock();
    RichTextBlock(const RichTextBlock&) = delete;
    RichTextBlock& operator=(const RichTextBlock&) = delete;

    virtual void ClearRuns();

    OwnedBuffer text;  // NUL-terminated, never null once made
    TextRun runs;      // head; runs.start is the text length
    int32_t divisor;
    int32_t spacing;       // pixels between lines or columns
    int32_t char_spacing;  // extra pixels after each character
    RECT box;              // left, top set by the owner; right, bottom measured
    int32_t vertical;
    int32_t alignment;  // 0 left (top), 1 centre, 2 right (bottom)
};

// The block's text and its length in bytes.
inline const char* RichTextChars(const RichTextBlock* block) {
    return block->text.data ? reinterpret_cast<const char*>(block->text.data) : "";
}
inline uint32_t RichTextLength(const RichTextBlock* block) { return block->text.data ? block->runs.start : 0; }
// Replaces the text (the runs stay); false when memory runs out.
bool RichTextSetText(RichTextBlock* block, const char* bytes, uint32_t length);
// Appends a run of `format` starting at `start`; null when memory runs out.
TextRun* RichTextAppendRun(RichTextBlock* block, const TextRun& format, uint32_t start);

// Bytes of the UTF-8 character at `at` (1 for a stray byte, 0 at the end).
uint32_t Utf8CharBytes(const char* text, uint32_t length, uint32_t at);
// The start of the character before `at` (0 at the start).
uint32_t Utf8PreviousChar(const char* text, uint32_t at);

// The extent (cx along the text, cy across) of `bytes` of text in the run's
// font, with the character spacing. The default measures with GDI; tests
// pass their own.
class TextMeasurer {
public:
    virtual SIZE Extent(const TextRun& run, int32_t vertical, int32_t char_spacing, const char* text,
                        int32_t bytes) = 0;

protected:
    ~TextMeasurer() = default;
};
TextMeasurer& GdiTextMeasurer();

// The GDI font of a run; vertical text turns down and takes the "@" face of
// a Far-Eastern face.
HFONT TextRunCreateFont(const TextRun* run, int32_t vertical);
// 128 for a face starting with "@" or with a non-ASCII character, else 0.
BYTE FaceCharset(const char* face);

TextRun* RichTextRunAt(const RichTextBlock* block, uint32_t position);
int32_t RichTextLineCount(const RichTextBlock* block);
int RichTextMeasureLine(const RichTextBlock* block, int32_t line, RECT* out, TextMeasurer& measurer);
inline int RichTextMeasureLine(const RichTextBlock* block, int32_t line, RECT* out) {
    return RichTextMeasureLine(block, line, out, GdiTextMeasurer());
}
void RichTextUpdateBox(RichTextBlock* block, TextMeasurer& measurer);
inline void RichTextUpdateBox(RichTextBlock* block) { RichTextUpdateBox(block, GdiTextMeasurer()); }
int32_t FindExactPaletteIndex(const RichTextBlock* block, const RGBQUAD* table, COLORREF colour);

// Where each stretch of the text is drawn: a text point and the cell it
// covers (right and bottom excluded, before the clip). Rendering walks this
// layout; tests read it.
struct RichTextStretch {
    const TextRun* run;
    uint32_t start;
    uint32_t bytes;
    POINT at;
    RECT cell;
};
// Every non-empty stretch in drawing order; false when memory runs out.
bool RichTextLayout(const RichTextBlock* block, TextMeasurer& measurer, std::vector<RichTextStretch>* out);

// Draws the text into `target` where the coverage DC's glyphs land, over the
// clip (right and bottom excluded) only. Nothing for an empty text. The
// coverage image has the target's size and white at entry 255.
void RichTextRender(const RichTextBlock* block, BITMAPINFOHEADER* target, BYTE* target_bits,
                    BITMAPINFOHEADER* coverage, BYTE* coverage_bits, HDC coverage_dc, const RECT& clip,
                    TextMeasurer& measurer);
inline void RichTextRender(const RichTextBlock* block, BITMAPINFOHEADER* target, BYTE* target_bits,
                           BITMAPINFOHEADER* coverage, BYTE* coverage_bits, HDC coverage_dc, const RECT& clip) {
    RichTextRender(block, target, target_bits, coverage, coverage_bits, coverage_dc, clip, GdiTextMeasurer());
}

// The text stream.
uint32_t RichTextStreamSize(const RichTextBlock* block);
// Writes the stream into `out` (RichTextStreamSize bytes); false when it
// does not fit.
bool WriteRichText(const RichTextBlock* block, uint8_t* out, size_t capacity);
// Reads one stream from `bytes`; returns the bytes it took, 0 when the
// stream is cut short (the block is then left empty).
size_t ReadRichText(RichTextBlock* block, const uint8_t* bytes, size_t length);
void DeleteRichTextBlock(RichTextBlock* block);
