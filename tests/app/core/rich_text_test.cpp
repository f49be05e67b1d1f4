// Formatted text of shapes: lines, measuring and layout with a fixed-metric
// measurer, the text stream against bytes built from its layout, damaged
// and CP932 streams, and glyphs drawn into an 8-bit image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/doc/rich_text.h"
#include "doc_fixture.h"
#include "testutil.h"

namespace {

// Every character is `size / divisor` pixels wide and high, plus the
// character spacing after each; a vertical font measures the same.
class FixedMeasurer final : public TextMeasurer {
public:
    // Counts characters by skipping UTF-8 continuation bytes (10xxxxxx), so the two bytes of "é"
    // count once. The spacing follows the last character as well: "AB" at 8 pixels with spacing 1
    // is 2 x 9 = 18 wide. The height ignores the spacing.
    SIZE Extent(const TextRun& run, int32_t, int32_t char_spacing, const char* text, int32_t bytes) override {
        int32_t chars = 0;
        for (int32_t i = 0; i < bytes; ++i)
            if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++chars;
        const int32_t px = run.size / run.divisor;
        return {chars * (px + char_spacing), px};
    }
};
// It holds no state, so the tests can share one instance.
FixedMeasurer fixed;

// A block with the given text and runs of pixel sizes: {start, pixels}.
struct RunSpec {
    // A byte offset into the UTF-8 text, not a character number.
    uint32_t start;
    int32_t pixels;
};
// Set the block's divisor before calling, since run sizes are scaled by it: 8 pixels with divisor
// 16 give size 128. A failed ASSERT leaves only this function, and the calling test goes on.
void fill_block(RichTextBlock* b, const std::string& text, const std::vector<RunSpec>& runs) {
    ASSERT_TRUE(RichTextSetText(b, text.data(), static_cast<uint32_t>(text.size())));
    for (const RunSpec& r : runs) {
        TextRun f;
        f.size = r.pixels * b->divisor;
        ASSERT_NE(RichTextAppendRun(b, f, r.start), nullptr);
    }
}

// Writes the low byte first whatever the host's byte order. Negative values arrive converted to
// unsigned, so -5 becomes FB FF FF FF.
void le32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void le16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}
// Writes exactly width bytes: a longer string is cut, even inside a character, and a shorter one
// is padded with zeros. A string that fills the width gets no terminator.
void bytes(std::vector<uint8_t>& v, const std::string& s, size_t width) {
    for (size_t i = 0; i < width; ++i) v.push_back(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
}

struct StreamRun {
    int bold, italic;
    uint32_t colour;
    int32_t size;
    // Both count bytes of the text. The length is never handed to the block under test, so the
    // writer has to derive it: with 14 bytes of text and runs at 0 and 8, the lengths are 8 and 6.
    uint32_t start, length;
    std::string face;  // written into its 32 bytes as given
};
// Builds the expected bytes independently of the writer under test. The header takes 40 bytes,
// then comes the text without a terminator, then 52 bytes per run: 20 of fields and 32 of face
// name. Nothing is checked, so streams with bad values can be built too.
std::vector<uint8_t> stream(int32_t divisor, int32_t spacing, int32_t char_spacing, int alignment, int vertical,
                            RECT box, const std::string& text, const std::vector<StreamRun>& runs) {
    std::vector<uint8_t> v;
    le32(v, static_cast<uint32_t>(runs.size()));
    le32(v, divisor);
    le32(v, spacing);
    le32(v, char_spacing);
    le16(v, alignment);
    le16(v, vertical);
    le32(v, box.left);
    le32(v, box.top);
    le32(v, box.right);
    le32(v, box.bottom);
    le32(v, static_cast<uint32_t>(text.size()));
    bytes(v, text, text.size());
    for (const StreamRun& r : runs) {
        le16(v, r.bold);
        le16(v, r.italic);
        le32(v, r.colour);
        le32(v, r.size);
        le32(v, r.start);
        le32(v, r.length);
        bytes(v, r.face, 32);
    }
    return v;
}

// The buffer has exactly the announced size, so a RichTextStreamSize that disagrees with the
// writer shows up as a failure or as differing bytes.
std::vector<uint8_t> written(const RichTextBlock& b) {
    std::vector<uint8_t> out(RichTextStreamSize(&b));
    EXPECT_TRUE(WriteRichText(&b, out.data(), out.size()));
    return out;
}

// The run list is circular and its head sits in the block itself. The walk ends on coming back to
// that head, which is not a TextRun and must not be cast to one.
std::vector<std::pair<uint32_t, std::string>> runs_of(const RichTextBlock& b) {
    std::vector<std::pair<uint32_t, std::string>> out;
    for (const ListNode* n = b.runs.next; n != &b.runs; n = n->next) {
        const TextRun* r = static_cast<const TextRun*>(n);
        out.push_back({r->start, r->face});
    }
    return out;
}

}  // namespace

TEST(RichText, LinesAndTheirMeasures) {
    struct Case {
        const char* name;
        std::string text;
        int32_t lines;
        std::vector<RECT> measured;  // per line, with 8-pixel characters
    };
    const Case cases[] = {
        {"empty", "", 0, {}},
        {"two lines", "A\r\nB", 2, {{0, 0, 8, 8}, {0, 0, 8, 8}}},
        {"a closing CR LF adds an empty line", "A\r\n", 2, {{0, 0, 8, 8}, {0, 0, 0, 0}}},
        {"a lone CR or LF is no break", "A\rB\nC", 1, {{0, 0, 40, 8}}},
        {"a multi-byte character counts once", "é\r\nメモ", 2, {{0, 0, 8, 8}, {0, 0, 16, 8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RichTextBlock b;
        b.vertical = 0;
        fill_block(&b, c.text, {{0, 8}});
        EXPECT_EQ(RichTextLineCount(&b), c.lines);
        for (size_t i = 0; i < c.measured.size(); ++i) {
            RECT r;
            EXPECT_EQ(RichTextMeasureLine(&b, static_cast<int32_t>(i), &r, fixed), 1);
            EXPECT_TRUE(EqualRect(&r, &c.measured[i])) << i << ": " << r.right << " x " << r.bottom;
        }
        // The rectangle starts with ones, so the 0 read afterwards proves that a refused line
        // number clears it. The index c.lines is one past the last line.
        RECT r{1, 1, 1, 1};
        EXPECT_EQ(RichTextMeasureLine(&b, c.lines, &r, fixed), 0);
        EXPECT_EQ(r.right, 0);
    }
}

TEST(RichText, BoxesStackLinesWithSpacingAndAnEmptyLineTakesOnlyItsSpacing) {
    struct Case {
        const char* name;
        int32_t vertical;
        std::string text;
        std::vector<RunSpec> runs;
        int32_t spacing, char_spacing;
        // Width and height wanted. For rows, "AB", an empty line and "C" give 8 + 0 + 8 plus two
        // gaps of 2, so 20 high and 16 wide; columns swap the two. Across a run boundary, "AB"
        // takes 18, the extra spacing 1 and "CD" at 4 pixels 10, so 29.
        SIZE box;
    };
    const Case cases[] = {
        {"empty text, no box", 0, "", {{0, 8}}, 5, 0, {0, 0}},
        {"rows: heights and spacing", 0, "AB\r\n\r\nC", {{0, 8}}, 2, 0, {16, 8 + 0 + 8 + 2 * 2}},
        {"columns: widths and spacing", 1, "AB\r\n\r\nC", {{0, 8}}, 2, 0, {8 + 0 + 8 + 2 * 2, 16}},
        {"a run boundary adds the character spacing once more", 0, "ABCD", {{0, 8}, {2, 4}}, 0, 1,
         {2 * 9 + 1 + 2 * 5, 8}},
        {"no run: nothing measured", 0, "AB", {}, 0, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RichTextBlock b;
        b.vertical = c.vertical;
        b.spacing = c.spacing;
        b.char_spacing = c.char_spacing;
        // The corner is away from the origin and the far edges start at 0, which shows that the
        // update keeps left and top and computes right and bottom from them.
        b.box = {10, 20, 0, 0};
        fill_block(&b, c.text, c.runs);
        RichTextUpdateBox(&b, fixed);
        EXPECT_EQ(b.box.left, 10);
        EXPECT_EQ(b.box.top, 20);
        EXPECT_EQ(b.box.right - b.box.left, c.box.cx);
        EXPECT_EQ(b.box.bottom - b.box.top, c.box.cy);
    }
}

TEST(RichText, LayoutPlacesRowsByAlignmentAndColumnsFromTheRight) {
    // A 10-pixel line centred in a box from 0 to 21 starts at 5.
    {
        RichTextBlock b;
        b.vertical = 0;
        b.alignment = 1;
        fill_block(&b, "A", {{0, 10}});
        b.box = {0, 0, 21, 10};
        std::vector<RichTextStretch> s;
        ASSERT_TRUE(RichTextLayout(&b, fixed, &s));
        ASSERT_EQ(s.size(), 1u);
        // The spare width is 21 - 10 = 11, and half of it rounds down to 5.
        EXPECT_EQ(s[0].at.x, 5);
        EXPECT_EQ(s[0].at.y, 10);  // drawn on the row's bottom
        EXPECT_EQ(s[0].cell.left, 5);
        EXPECT_EQ(s[0].cell.right, 15);
        // The row is 10 high, yet the cell ends at 11, one pixel below the line on which the text
        // is placed.
        EXPECT_EQ(s[0].cell.bottom, 11);
    }
    // Right alignment and the second row under the first, spacing apart.
    {
        RichTextBlock b;
        b.vertical = 0;
        b.alignment = 2;
        b.spacing = 3;
        fill_block(&b, "AB\r\nC", {{0, 4}});
        // The height of 0 does not stop the layout; right alignment needs just the right edge at
        // 20.
        b.box = {0, 0, 20, 0};
        std::vector<RichTextStretch> s;
        ASSERT_TRUE(RichTextLayout(&b, fixed, &s));
        ASSERT_EQ(s.size(), 2u);
        // "AB" is 8 wide and starts at 20 - 8 = 12, while "C" is 4 wide and starts at 16. Each
        // line is aligned by its own width.
        EXPECT_EQ(s[0].cell.left, 12);
        EXPECT_EQ(s[0].cell.top, 0);
        EXPECT_EQ(s[1].cell.left, 16);
        EXPECT_EQ(s[1].cell.top, 4 + 3);
    }
    // Columns: the last line at the box's left, the first right of it.
    {
        RichTextBlock b;
        b.vertical = 1;
        b.spacing = 3;
        fill_block(&b, "AB\r\nC", {{0, 6}});
        b.box = {100, 50, 0, 0};
        // Columns are placed within the box's width, so the box has to be measured first: 6 + 3 +
        // 6 = 15 puts its right edge at 115.
        RichTextUpdateBox(&b, fixed);
        std::vector<RichTextStretch> s;
        ASSERT_TRUE(RichTextLayout(&b, fixed, &s));
        ASSERT_EQ(s.size(), 2u);
        EXPECT_EQ(s[1].cell.left, 100);      // second line, leftmost
        EXPECT_EQ(s[0].cell.left, 100 + 9);  // first line, one column and the spacing further
        EXPECT_EQ(s[0].cell.top, 50);
        EXPECT_EQ(s[0].cell.bottom, 50 + 12);
        // The first column spans 109 to 115. Its middle is 112, and half the 6-pixel size brings
        // the drawing point to 115.
        EXPECT_EQ(s[0].at.x, (109 + 115) / 2 + 3);  // the turned glyphs hang left of their point
    }
    // A run boundary mid-line: the pen goes on by the extent and the spacing.
    {
        RichTextBlock b;
        b.vertical = 0;
        b.char_spacing = 2;
        fill_block(&b, "ABC", {{0, 4}, {1, 8}});
        b.box = {0, 0, 0, 0};
        std::vector<RichTextStretch> s;
        ASSERT_TRUE(RichTextLayout(&b, fixed, &s));
        ASSERT_EQ(s.size(), 2u);
        EXPECT_EQ(s[0].bytes, 1u);
        EXPECT_EQ(s[1].start, 1u);
        // "A" has an extent of 4 + 2 = 6, which already contains its spacing, and the run boundary
        // adds another 2. The second stretch therefore starts at 8, the same rule as in the box
        // measurement.
        EXPECT_EQ(s[1].cell.left, 6 + 2);
    }
}

TEST(RichText, FontsTakeSizeOverDivisorAndTheFarEasternVerticalFace) {
    struct Case {
        const char* name;
        int32_t size, divisor, vertical;
        const char* face;
        LONG height, escapement;
        const char* made_face;
    };
    const Case cases[] = {
        {"256 / 16 is 16 pixels", 256, 16, 0, "Arial", 16, 0, "Arial"},
        {"vertical latin face unchanged", 96, 8, 1, "Arial", 12, -900, "Arial"},
        {"vertical Far-Eastern face turned", 96, 8, 1, "メイリオ", 12, -900, "@メイリオ"},
        {"the smallest size and the largest divisor", INT32_MIN, -1, 0, "Arial", 32767, 0, "Arial"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextRun run;
        run.size = c.size;
        run.divisor = c.divisor;
        std::strcpy(run.face, c.face);
        // The division has to survive extremes: INT32_MIN / -1 is 2147483648, which does not fit
        // in 32 bits, and the height is held at 32767 instead.
        HFONT f = TextRunCreateFont(&run, c.vertical);
        ASSERT_NE(f, nullptr);
        LOGFONTA lf{};
        ASSERT_GT(GetObjectA(f, sizeof lf, &lf), 0);
        EXPECT_EQ(lf.lfHeight, c.height);
        // Escapement is in tenths of a degree, so -900 turns the line a quarter clockwise for
        // vertical text.
        EXPECT_EQ(lf.lfEscapement, c.escapement);
        // In Windows a face name starting with "@" selects glyphs turned for vertical writing. It
        // is added for the Japanese face name, while Arial keeps its name.
        EXPECT_STREQ(lf.lfFaceName, c.made_face);
        DeleteObject(f);
    }
    // The leading "@" is enough to give charset 128 (Shift-JIS), even before a Latin name; without
    // it Arial gets 0.
    EXPECT_EQ(FaceCharset("@Arial"), 128);
    EXPECT_EQ(FaceCharset("メイリオ"), 128);
    EXPECT_EQ(FaceCharset("Arial"), 0);
}

TEST(RichText, StreamBytesFollowTheLayoutAndReadBack) {
    const std::string face40 = "FaceNameOfFortyBytesXXXXXXXXXXXXYYYYYYYY";
    ASSERT_EQ(face40.size(), 40u);
    struct Case {
        const char* name;
        int vertical, alignment;
        int32_t divisor, spacing, char_spacing;
        RECT box;
        std::string text;
        std::vector<StreamRun> runs;
        // It differs from the name given when that is longer than the 32 bytes a stream holds.
        std::string face_back;  // the first run's face after reading
    };
    const Case cases[] = {
        {"horizontal, two runs", 0, 1, 16, 3, 1, {10, 20, 60, 44}, "Bonjour é\r\nà", {
             {1, 0, 0x0000FF, 256, 0, 8, "Arial"}, {0, 1, 0x00FF00, 320, 8, 6, "Arial"}}, "Arial"},
        {"vertical, one run", 1, 2, 16, 0, 0, {-5, -6, 7, 8}, "メモ", {{0, 0, 0x123456, 192, 0, 6, "メイリオ"}},
         "メイリオ"},
        {"a 40-byte face is cut to 32", 0, 0, 8, 0, 0, {0, 0, 0, 0}, "x", {{0, 0, 0, 96, 0, 1, face40}},
         face40.substr(0, 32)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RichTextBlock b;
        b.vertical = c.vertical;
        b.alignment = c.alignment;
        b.divisor = c.divisor;
        b.spacing = c.spacing;
        b.char_spacing = c.char_spacing;
        b.box = c.box;
        ASSERT_TRUE(RichTextSetText(&b, c.text.data(), static_cast<uint32_t>(c.text.size())));
        for (const StreamRun& r : c.runs) {
            TextRun f;
            f.bold = r.bold;
            f.italic = r.italic;
            f.colour = r.colour;
            f.size = r.size;
            // The copy below brings no terminator of its own, so the cleared array has to supply
            // it. That is also why the copy stops one byte short of the array's size.
            std::memset(f.face, 0, sizeof f.face);
            std::memcpy(f.face, r.face.data(), std::min(r.face.size(), sizeof f.face - 1));
            ASSERT_NE(RichTextAppendRun(&b, f, r.start), nullptr);
        }
        const std::vector<uint8_t> expect =
            stream(c.divisor, c.spacing, c.char_spacing, c.alignment, c.vertical, c.box, c.text, c.runs);
        EXPECT_EQ(RichTextStreamSize(&b), 40 + c.text.size() + 52 * c.runs.size());
        EXPECT_EQ(written(b), expect);

        RichTextBlock back;
        // The return value is the number of bytes consumed, here the whole stream.
        EXPECT_EQ(ReadRichText(&back, expect.data(), expect.size()), expect.size());
        EXPECT_EQ(std::string(RichTextChars(&back), RichTextLength(&back)), c.text);
        EXPECT_EQ(back.vertical, c.vertical);
        EXPECT_EQ(back.alignment, c.alignment);
        EXPECT_EQ(back.divisor, c.divisor);
        EXPECT_EQ(back.spacing, c.spacing);
        EXPECT_TRUE(EqualRect(&back.box, &c.box));
        const auto runs = runs_of(back);
        ASSERT_EQ(runs.size(), c.runs.size());
        EXPECT_EQ(runs[0].second, c.face_back);
        const TextRun* first = static_cast<const TextRun*>(back.runs.next);
        // A run's record in the stream has no divisor. The reader has to pass on the one from the
        // header, or the run's size could not be turned into pixels.
        EXPECT_EQ(first->divisor, c.divisor);
        EXPECT_EQ(first->size, c.runs[0].size);
        EXPECT_EQ(first->colour, c.runs[0].colour);
        EXPECT_EQ(first->bold, c.runs[0].bold);
        // Written again, the stream is the same (the face already cut).
        std::vector<uint8_t> again = written(back);
        EXPECT_EQ(again, expect);
    }
}

TEST(RichText, FacesAreCutBeforeACharacterThatWouldNotFit) {
    // 31 ASCII bytes then a three-byte character: only the 31 fit.
    const std::string face = std::string(31, 'a') + "メ";
    RichTextBlock b;
    ASSERT_TRUE(RichTextSetText(&b, "x", 1));
    TextRun f;
    std::memcpy(f.face, face.data(), face.size() + 1);
    ASSERT_NE(RichTextAppendRun(&b, f, 0), nullptr);
    const std::vector<uint8_t> out = written(b);
    // The face follows 40 header bytes, 1 byte of text and the run's 20 bytes of fields.
    const std::string stored(reinterpret_cast<const char*>(out.data()) + 40 + 1 + 20, 32);
    EXPECT_EQ(stored, std::string(31, 'a') + std::string(1, '\0'));
}

TEST(RichText, ACp932StreamReadsAsUtf8WithRunsOnTheSameCharacters) {
    // "メモA" in CP932: 83 81, 83 82, 41; runs at the second and third character.
    const std::string sjis = "\x83\x81\x83\x82" "A";
    const std::string face_sjis = "\x82\x6c\x82\x72";  // "ＭＳ"
    // The stream has no field for its encoding. The reader can tell from the bytes, as 83 cannot
    // begin a UTF-8 character. The starts 0, 2 and 4 count CP932 bytes, two for each kana.
    std::vector<uint8_t> s = stream(16, 0, 0, 0, 1, {0, 0, 0, 0}, sjis,
                                    {{0, 0, 0, 256, 0, 2, face_sjis}, {1, 0, 0, 256, 2, 1, "Arial"},
                                     {0, 0, 0, 256, 4, 1, "Arial"}});
    RichTextBlock b;
    ASSERT_EQ(ReadRichText(&b, s.data(), s.size()), s.size());
    EXPECT_EQ(std::string(RichTextChars(&b), RichTextLength(&b)), "メモA");
    const auto runs = runs_of(b);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0], (std::pair<uint32_t, std::string>{0, "ＭＳ"}));
    // Each kana grows from two bytes to three, so the starts 2 and 4 must move to 3 and 6. Left as
    // they were, they would fall inside characters.
    EXPECT_EQ(runs[1].first, 3u);  // "モ"
    EXPECT_EQ(runs[2].first, 6u);  // "A"
}

TEST(RichText, DamagedStreamsAreBoundedAndMended) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        // Bytes consumed; 0 means the stream was refused, and then the block has neither text nor
        // runs.
        size_t used;
        std::string text;
        std::vector<uint32_t> starts;
        int32_t divisor;
    };
    const std::vector<uint8_t> good = stream(16, 0, 0, 0, 0, {0, 0, 0, 0}, "AéB", {{0, 0, 0, 256, 0, 4, "F"}});
    std::vector<uint8_t> short_text = good;
    // The text length comes after 36 bytes of header, and this is its low byte. The claimed 200
    // bytes exceed the 56 that follow the header.
    short_text[36] = 200;  // more text than there are bytes
    std::vector<uint8_t> many_runs = good;
    // The run count opens the stream. Its low byte now promises 2 x 52 bytes of runs where 52 are
    // present.
    many_runs[0] = 2;  // a second run that is not there
    Case cases[] = {
        {"header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 39), 0, "", {}, 8},
        {"text longer than the bytes", short_text, 0, "", {}, 8},
        {"more runs than the bytes", many_runs, 0, "", {}, 8},
        {"divisor 0 becomes 8", stream(0, 0, 0, 0, 0, {0, 0, 0, 0}, "A", {{0, 0, 0, 64, 0, 1, "F"}}), 93, "A", {0},
         8},
        {"starts clamped: first at 0, ascending, inside, on a character",
         stream(8, 0, 0, 0, 0, {0, 0, 0, 0}, "AéB",
                {{0, 0, 0, 64, 3, 1, "F"}, {0, 0, 0, 64, 2, 1, "F"}, {0, 0, 0, 64, 1, 1, "F"},
                 {0, 0, 0, 64, 99, 1, "F"}}),
         40 + 4 + 4 * 52, "AéB", {0, 1, 1, 4}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RichTextBlock b;
        EXPECT_EQ(ReadRichText(&b, c.bytes.data(), c.bytes.size()), c.used);
        EXPECT_EQ(std::string(RichTextChars(&b), RichTextLength(&b)), c.text);
        std::vector<uint32_t> starts;
        for (const auto& r : runs_of(b)) starts.push_back(r.first);
        // In "AéB" the "é" takes bytes 1 and 2. The stored starts 3, 2, 1 and 99 become 0 because
        // the first run must cover the beginning, 1 because 2 lies inside "é", 1 again, and 4, the
        // text's length. Two runs may share a start.
        EXPECT_EQ(starts, c.starts);
        // After a refusal the divisor is left unchecked, so the 8 in those cases has no effect.
        if (c.used) {
            EXPECT_EQ(b.divisor, c.divisor);
        }
        // Whatever was read measures and lays out without trouble.
        RichTextUpdateBox(&b, fixed);
        std::vector<RichTextStretch> s;
        EXPECT_TRUE(RichTextLayout(&b, fixed, &s));
    }
}

TEST(RichText, TextIsDrawnInTheRunsExactIndexOrZeroAndOnlyInsideTheClip) {
    using namespace doctest;
    // This comes before the surfaces, the device context and the real fonts used below.
    ASSERT_TRUE(qltest::start_application("rich_text_test"));
    struct Case {
        const char* name;
        COLORREF colour;
        int expect_index;
        RECT clip;
    };
    const Case cases[] = {
        {"exact colour", RGB(10, 20, 30), 7, {0, 0, 64, 32}},
        {"no exact entry draws index 0", RGB(11, 20, 30), 0, {0, 0, 64, 32}},
        {"clip keeps the left half", RGB(10, 20, 30), 7, {0, 0, 12, 32}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DibSurface* target = SurfaceNewSized(64, 32);
        DibSurface* coverage = SurfaceNewSized(64, 32);
        ASSERT_TRUE(target && coverage);
        // The value 200 marks untouched pixels. It differs from the expected indexes 7 and 0, so
        // the scan below can tell drawn pixels from background.
        fill(target, 200);
        // Palette entries store blue first, so this is RGB(10, 20, 30). The second case asks for
        // red 11 and misses it by one, which shows that no nearest colour is taken.
        SurfaceColours(target)[7] = {30, 20, 10, 0};
        SurfaceColours(target)[0] = {0, 0, 0, 0};
        RGBQUAD* cov = SurfaceColours(coverage);
        // Glyphs are first drawn on this second surface. Its palette offers black and white and no
        // greys, so the edges of letters have no intermediate shades to land on.
        for (int i = 0; i < 256; ++i) cov[i] = i == 255 ? RGBQUAD{255, 255, 255, 0} : RGBQUAD{0, 0, 0, 0};
        SurfaceSyncPalette(coverage);
        RichTextBlock b;
        b.vertical = 0;
        b.divisor = 16;
        ASSERT_TRUE(RichTextSetText(&b, "HHHH", 4));
        TextRun f;
        // 16 pixels times the divisor of 16.
        f.size = 16 * 16;
        f.colour = c.colour;
        std::strcpy(f.face, "DejaVu Sans");
        ASSERT_NE(RichTextAppendRun(&b, f, 0), nullptr);
        b.box = {2, 2, 0, 0};
        // No measurer is passed here, unlike in the other tests, so the box comes from the default
        // one and has to suit the glyphs that are really drawn.
        RichTextUpdateBox(&b);
        RichTextRender(&b, target->header, target->bits, coverage->header, coverage->bits, SurfaceGetDC(coverage),
                       c.clip);
        int drawn = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x) {
                const int v = SurfaceRow(target, y)[x];
                if (v == 200) continue;
                EXPECT_EQ(v, c.expect_index) << x << "," << y;
                // The clip's right and bottom edges are exclusive. In the third case the four
                // letters start near x = 2 and run past 12, so there is something to cut off.
                EXPECT_TRUE(x >= c.clip.left && x < c.clip.right && y >= c.clip.top && y < c.clip.bottom);
                // The box is tested with its right and bottom edges included, one pixel more
                // generous than the clip.
                EXPECT_TRUE(x >= b.box.left && x <= b.box.right && y >= b.box.top && y <= b.box.bottom);
                ++drawn;
            }
        // Without this check a render that draws nothing would pass, since the scan skips
        // untouched pixels.
        EXPECT_GT(drawn, 0);
        SurfaceDelete(target, 1);
        SurfaceDelete(coverage, 1);
    }
}
