// The shared low-level rules, each checked where it is defined.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "qlrules/bmp_rle.h"
#include "qlrules/bresenham.h"
#include "qlrules/dib_rows.h"
#include "qlrules/image_limits.h"
#include "qlrules/le_bytes.h"
#include "qlrules/rect_clip.h"
#include "qlrules/tone_pattern.h"

namespace {

using Points = std::vector<std::pair<int64_t, int64_t>>;

// Feeds small literal inputs to the shared rules for lines, clipping, row layout, tone patterns,
// byte order and run-length data, and compares the results with values worked out by hand. The
// line walker and the run-length decoder hand out their results through callbacks, so line and
// decode gather those into values that can be compared whole. The tests share no state and can run
// in any order.
Points line(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    Points p;
    qlrules::WalkBresenham(x1, y1, x2, y2, [&](int64_t x, int64_t y) { p.emplace_back(x, y); });
    return p;
}

TEST(QlRules, BresenhamVisitsBothEndsOnce) {
    struct Case {
        const char* what;
        int64_t x1, y1, x2, y2;
        Points expected;
    };
    // The points must come in walking order from the first end to the second, so a backwards line
    // lists its points backwards. In the shallow case y rises by a third for each column: 0.33
    // rounds to 0 and 0.67 to 1.
    const Case cases[] = {
        {"shallow", 0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {"steep", 0, 0, 1, 3, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
        {"diagonal backwards", 2, 2, 0, 0, {{2, 2}, {1, 1}, {0, 0}}},
        {"one point", 5, 7, 5, 7, {{5, 7}}},
        {"vertical up", 1, 3, 1, 1, {{1, 3}, {1, 2}, {1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(line(c.x1, c.y1, c.x2, c.y2), c.expected);
    }
    // A steep line between rows far apart keeps its error term in range:
    // it moves one column, half way down.
    int64_t count = 0, turn = -1, last_x = 0;
    // Counts instead of storing two million points. The -1 in turn means that no change of column
    // has been seen yet.
    qlrules::WalkBresenham(0, -1000000, 1, 1000000, [&](int64_t x, int64_t y) {
        if (x != last_x && turn < 0) turn = y;
        last_x = x;
        ++count;
    });
    // 2,000,000 steps down, plus the starting point.
    EXPECT_EQ(count, 2000001);
    EXPECT_EQ(last_x, 1);
    EXPECT_EQ(turn, 0);
}

TEST(QlRules, ClipRectCutsToTheImageAndReportsWhatItSkipped) {
    struct Case {
        const char* what;
        int32_t x, y, w, h;
        bool visible;
        int32_t cx, cy, cw, ch, skip_columns, skip_rows;
    };
    // In the second case x = -2 with width 5 loses columns -2 and -1: 3 columns remain at x = 0
    // and 2 are skipped. Cuts on the right or bottom only shorten the size and skip nothing. In
    // the last case x + w doesn't fit in 32 bits, so a sum made in int32 would wrap and could seem
    // visible.
    const Case cases[] = {
        {"inside", 1, 2, 3, 4, true, 1, 2, 3, 4, 0, 0},
        {"over the left and top", -2, -3, 5, 6, true, 0, 0, 3, 3, 2, 3},
        {"over the right and bottom", 8, 7, 5, 5, true, 8, 7, 2, 3, 0, 0},
        {"right of the image", 10, 0, 5, 5, false, 0, 0, 0, 0, 0, 0},
        {"zero width", 1, 1, 0, 5, false, 0, 0, 0, 0, 0, 0},
        {"near the int32 limits", 2147483000, -2147483000, 2147483000, 2147483000, false, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // ClipRect changes the rectangle in place, so it works on copies and leaves the table as
        // it is.
        int32_t x = c.x, y = c.y, w = c.w, h = c.h, sc = 0, sr = 0;
        ASSERT_EQ(qlrules::ClipRect(10, 10, x, y, w, h, &sc, &sr), c.visible);
        // When nothing is visible only the return value counts, and the rectangle left behind is
        // not checked.
        if (!c.visible) continue;
        EXPECT_EQ(x, c.cx);
        EXPECT_EQ(y, c.cy);
        EXPECT_EQ(w, c.cw);
        EXPECT_EQ(h, c.ch);
        EXPECT_EQ(sc, c.skip_columns);
        EXPECT_EQ(sr, c.skip_rows);
    }
}

TEST(QlRules, RowsOfBothOrientations) {
    // Rows are padded to a multiple of 4 bytes.
    EXPECT_EQ(qlrules::RowStride8(1), 4);
    EXPECT_EQ(qlrules::RowStride8(8), 8);
    EXPECT_EQ(qlrules::RowStride8(32767), 32768);
    // 33 pixels of 1 bit need 5 bytes, padded to 8. Below, 9 pixels of 4 bits also need 5, and 5
    // pixels of 24 bits need 15, padded to 16.
    EXPECT_EQ(qlrules::RowStride(1, 33), 8);
    EXPECT_EQ(qlrules::RowStride(4, 9), 8);
    EXPECT_EQ(qlrules::RowStride(24, 5), 16);
    EXPECT_EQ(qlrules::RowStride(8, 5), qlrules::RowStride8(5));
    // Row 0 is the top: the last row in memory of a bottom-up image, the first of a top-down one.
    EXPECT_EQ(qlrules::BottomUpRowOffset(3, 0, 8), 16);
    EXPECT_EQ(qlrules::BottomUpRowOffset(3, 2, 8), 0);
    // The sign of the height picks the orientation, as in a bitmap header: negative means
    // top-down.
    EXPECT_EQ(qlrules::RowOffset(3, 0, 8), 16);
    EXPECT_EQ(qlrules::RowOffset(-3, 0, 8), 0);
    EXPECT_EQ(qlrules::RowOffset(-3, 2, 8), 16);
    // 64-bit: the last row of the largest image lies past 2^30.
    EXPECT_EQ(qlrules::BottomUpRowOffset(32767, 0, 32768), int64_t(32766) * 32768);
}

TEST(QlRules, LargestImageSide) {
    EXPECT_FALSE(qlrules::ImageSideOk(0));
    EXPECT_TRUE(qlrules::ImageSideOk(1));
    EXPECT_TRUE(qlrules::ImageSideOk(32767));
    EXPECT_FALSE(qlrules::ImageSideOk(32768));
    EXPECT_FALSE(qlrules::ImageSideOk(-1));
}

TEST(QlRules, TonePatternsGrowOneCellPerLevel) {
    // 17 levels, since a 4 x 4 cell block can have from 0 to 16 cells set.
    for (int level = 0; level < 17; ++level) {
        SCOPED_TRACE(level);
        EXPECT_EQ(__builtin_popcount(qlrules::kTonePatterns[level]), level);
        if (level > 0) {
            // Every cell set at a level stays set at the next.
            EXPECT_EQ(qlrules::kTonePatterns[level] & qlrules::kTonePatterns[level - 1],
                      qlrules::kTonePatterns[level - 1]);
        }
    }
    // Levels outside 0 to 16 are held at the nearer end.
    EXPECT_EQ(qlrules::ToneLevel(-3), 0);
    EXPECT_EQ(qlrules::ToneLevel(99), 16);
    // Level 8 is 0xA5A5: cell (0, 0) set, (1, 0) clear, and the period is 4.
    EXPECT_TRUE(qlrules::TonePatternBit(0xA5A5, 0, 0));
    EXPECT_FALSE(qlrules::TonePatternBit(0xA5A5, 1, 0));
    // Both coordinates wrap with period 4, negative ones too, so (4, -4) is cell (0, 0) again.
    EXPECT_TRUE(qlrules::TonePatternBit(0xA5A5, 4, -4));
}

TEST(QlRules, RotatingToneByteFollowsTheCells) {
    // The byte form used by the fills and copies walks along a row exactly as
    // the cell bits do, from any start column, negative ones included.
    for (uint16_t pattern : {uint16_t(0x0001), uint16_t(0x8525), uint16_t(0xA5A7), uint16_t(0xEFBF)}) {
        for (int64_t y = -2; y < 6; ++y) {
            for (int64_t x0 = -5; x0 < 5; ++x0) {
                uint8_t m = qlrules::ToneByte(pattern, y, x0);
                // Nine steps take the byte through all its 8 bits and back to the first, so a
                // wrong wrap would show. The byte must turn once for each column to stay level
                // with x.
                for (int64_t x = x0; x < x0 + 9; ++x, m = qlrules::RotateToneByte(m)) {
                    ASSERT_EQ((m & 1) != 0, qlrules::TonePatternBit(pattern, x, y))
                        << std::hex << pattern << std::dec << " x " << x << " y " << y;
                }
            }
        }
    }
}

TEST(QlRules, LittleEndianFields) {
    uint8_t b[6] = {};
    qlrules::PutLE32(b, 0x89ABCDEFu);
    qlrules::PutLE16(b + 4, 0x1234);
    const uint8_t expected[6] = {0xEF, 0xCD, 0xAB, 0x89, 0x34, 0x12};
    EXPECT_EQ(std::memcmp(b, expected, 6), 0);
    EXPECT_EQ(qlrules::GetLE32(b), 0x89ABCDEFu);
    EXPECT_EQ(qlrules::GetLE16(b + 4), 0x1234);
    // The top bit is set, so the signed reading is negative: -1985229329.
    EXPECT_EQ(qlrules::GetLE32Signed(b), int32_t(0x89ABCDEFu));
}

// Decodes into rows written as text from the top, '.' where nothing landed.
struct RleResult {
    // False when the data ran out before the image was ended.
    bool ok;
    std::vector<std::string> rows;
    size_t left;  // bytes of the data not read
};

RleResult decode(int bits, int width, int height, const std::vector<uint8_t>& data) {
    std::vector<std::string> rows(height, std::string(width, '.'));
    size_t at = 0;
    auto take = [&](uint8_t* out, int64_t n) {
        // All or nothing: a read that can't be met in full leaves the position alone, so left
        // still counts those bytes.
        if (n > int64_t(data.size() - at)) return false;
        std::memcpy(out, data.data() + at, size_t(n));
        at += size_t(n);
        return true;
    };
    auto put = [&](int64_t x, int64_t y, uint8_t v) {
        // The decoder has to cut runs at the edges itself, and a pixel put outside the image fails
        // the test here.
        EXPECT_TRUE(x >= 0 && x < width && y >= 0 && y < height);
        // The decoder counts y from the bottom and the text runs from the top, so y = 0 goes into
        // the last string.
        rows[height - 1 - y][x] = "0123456789abcdef"[v & 15];
    };
    const bool ok = qlrules::DecodeBmpRle(bits, width, height, take, put);
    return {ok, rows, data.size() - at};
}

TEST(QlRules, BmpRunLengthCodes) {
    struct Case {
        const char* what;
        int bits, width, height;
        std::vector<uint8_t> data;
        bool ok;
        std::vector<std::string> rows;
        size_t left;
    };
    // In the first case 3, 7 puts three 7s in the bottom row, 0, 0 ends the line, 2, 1, 2, 2 gives
    // 1122 above it and 0, 1 ends the image. A 4-bit run alternates its two nibbles: 5, 0x12 gives
    // 12121. Leaving by the top counts as success with 4 bytes unread, while an absolute run of 4
    // with only 2 bytes left fails and draws nothing.
    const Case cases[] = {
        {"RLE8 runs and lines", 8, 4, 2, {3, 7, 0, 0, 2, 1, 2, 2, 0, 1}, true, {"1122", "777."}, 0},
        {"RLE8 absolute run padded", 8, 4, 1, {0, 3, 1, 2, 3, 0, 0, 1}, true, {"123."}, 0},
        {"RLE4 nibbles", 4, 5, 1, {5, 0x12, 0, 1}, true, {"12121"}, 0},
        {"RLE4 absolute run", 4, 4, 1, {0, 3, 0x45, 0x60, 0, 1}, true, {"456."}, 0},
        {"delta moves right and up", 8, 3, 2, {0, 2, 1, 1, 1, 9, 0, 1}, true, {".9.", "..."}, 0},
        {"a run past the right edge is cut", 8, 2, 1, {5, 4, 0, 1}, true, {"44"}, 0},
        {"a delta past the top ends the image", 8, 2, 2, {0, 2, 0, 5, 1, 3, 0, 1}, true, {"..", ".."}, 4},
        {"data ending early", 8, 2, 2, {2, 1, 0}, false, {"..", "11"}, 1},
        {"absolute run cut short", 8, 4, 1, {0, 4, 1, 2}, false, {"...."}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RleResult r = decode(c.bits, c.width, c.height, c.data);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.rows, c.rows);
        EXPECT_EQ(r.left, c.left);
    }
}

}  // namespace
