// Tone patterns, fills, pixels, clipped lines and filled rectangles, checked
// against small hand-made pixel tables.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <set>
#include <utility>

#include "dib_fixture.h"

using dibtest::Dib;
using Rows = std::vector<std::vector<uint8_t>>;

namespace {

// The 4 x 4 ordered-dither thresholds: a cell is on at level k when its value is below k.
const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
// Bit y * 4 + x of a word stands for column x of row y, so level 2, 0x0401, has bits 0 and 10 on:
// cells (0, 0) and (2, 2), whose thresholds are 0 and 1. Going up one level adds one bit and
// clears none.
const uint16_t kWords[17] = {0x0000, 0x0001, 0x0401, 0x0405, 0x0505, 0x0525, 0x8525, 0x85A5, 0xA5A5,
                             0xA5A7, 0xADA7, 0xADAF, 0xAFAF, 0xAFBF, 0xEFBF, 0xEFFF, 0xFFFF};

// The & 3 repeats the matrix every four pixels in both directions: image column 9 uses matrix
// column 1. The comparison is strict, so level 0 turns nothing on and level 16 turns on even the
// cell with threshold 15.
bool bayer_on(int level, int64_t x, int64_t y) { return kBayer[y & 3][x & 3] < level; }

Dib blank(int32_t width, int32_t height, BYTE fill = 0) {
    Dib dib(_LumoCreateDIB(width, height));
    // Only pixels below the width are written, so the filler bytes keep what _LumoCreateDIB left
    // in them. The filler checks further down rely on that being 0.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) dib.at(x, y) = fill;
    return dib;
}

// A top-down image: the same block with a negative height.
Dib blank_top_down(int32_t width, int32_t height) {
    Dib dib = blank(width, height);
    // The sign changes only after the pixels are written. As the block holds a single value,
    // reading its rows in the opposite order gives the same picture.
    dib.info()->biHeight = -height;
    return dib;
}

// The pattern word now in force for a level, read back through a 4 x 4 rectangle.
uint16_t current_word(int level) {
    Dib dib = blank(4, 4);
    // The off colour is 0 and the on colour is 1, so a nonzero pixel means that the pattern bit is
    // set. Starting at (0, 0) with size 4 x 4 meets each pattern cell once, without wrapping.
    _LumoDrawRectangleEx(dib.info(), dib.bits(), 0, 0, 4, 4, 0, 1, level);
    uint16_t word = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            if (dib.at(x, y)) word |= uint16_t(1u << (y * 4 + x));
    return word;
}

// Row filler bytes (between width and stride) of every row.
std::vector<uint8_t> filler(const Dib& dib) {
    // Rows are walked in memory order by stride, so the result does not depend on the sign of
    // biHeight. A 5-pixel row has 3 filler bytes, and a 4 x 3 image gives an empty list.
    std::vector<uint8_t> out;
    for (int32_t r = 0; r < dib.height(); ++r)
        for (int64_t x = dib.width(); x < dib.stride(); ++x) out.push_back(dib.bits()[r * dib.stride() + x]);
    return out;
}

// The pattern offset outlives a single drawing call and is shared by the functions that draw with
// a level. Tests that depend on the words or change them belong to this fixture, so that they hand
// the default pattern on.
class PatternTest : public ::testing::Test {
protected:
    // Runs even when an assertion ended the test early, so a shifted pattern cannot leak into the
    // next test. Offset (0, 0) brings the unshifted words back.
    void TearDown() override { _LumoOffsetPattern(0, 0); }
};

TEST_F(PatternTest, SeventeenLevelsFollowTheDitherMatrix) {
    for (int level = 0; level <= 16; ++level) {
        SCOPED_TRACE(level);
        EXPECT_EQ(current_word(level), kWords[level]);
        // The word is rebuilt from the thresholds as well, so the engine, the word table and the
        // matrix have to agree with one another. A slip in either hand-written table shows up here
        // without the engine being involved.
        uint16_t from_matrix = 0;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                if (bayer_on(level, x, y)) from_matrix |= uint16_t(1u << (y * 4 + x));
        EXPECT_EQ(from_matrix, kWords[level]);
        // The thresholds 0 to 15 occur once each, so exactly k of them lie below k and the word
        // for level k has k bits set.
        EXPECT_EQ(__builtin_popcount(kWords[level]), level);
    }
}

TEST_F(PatternTest, EveryPatternFunctionUsesImageCoordinatesAtEachLevel) {
    // A 9 x 7 image, rectangle at (1, 2) of 6 x 4 (clipped at neither edge).
    const int W = 9, H = 7, X = 1, Y = 2, RW = 6, RH = 4;
    // The right and bottom edges are exclusive: columns 1 to 6 and rows 2 to 5 are inside.
    auto in_rect = [&](int x, int y) { return x >= X && x < X + RW && y >= Y && y < Y + RH; };
    for (int level = 0; level <= 16; ++level) {
        SCOPED_TRACE(level);
        // Background 3 differs from the on colour 9 and the off colour 5, so an untouched pixel
        // can be told from one that was written in the off colour.
        Dib fill = blank(W, H, 3), ex = blank(W, H, 3), mask_fill = blank(W, H, 3), mask = blank(W, H);
        Dib rect = blank(W, H, 3), pixel = blank(W, H, 3), line = blank(W, H, 3);
        // The mask repeats every three pixels while the pattern repeats every four, so within the
        // rectangle the two do not stay in step and on cells meet both zero and nonzero mask
        // bytes.
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) mask.at(x, y) = BYTE((x + y) % 3 != 0);
        _LumoFillRectEx(fill.info(), fill.bits(), X, Y, RW, RH, 9, level);
        // This function takes the pattern word itself instead of a level, so it gets the table
        // entry for the same level and must produce the same image as _LumoFillRectEx.
        _LumoFillRectExAsm(ex.info(), ex.bits(), X, Y, RW, RH, 9, kWords[level]);
        _LumoMaskFillRectEx(mask_fill.info(), mask_fill.bits(), X, Y, RW, RH, 9, level, mask.bits());
        EXPECT_EQ(_LumoDrawRectangleEx(rect.info(), rect.bits(), X, Y, RW, RH, 5, 9, level), RH);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) EXPECT_EQ(_LumoPutPixelEx(pixel.info(), pixel.bits(), x, y, 5, 9, level), 1);
        // One horizontal line per row covers the whole image, which lets the line result be
        // compared pixel by pixel with the single-pixel result.
        for (int y = 0; y < H; ++y) EXPECT_EQ(_LumoDrawLineEx(line.info(), line.bits(), 0, y, W - 1, y, 5, 9, level), 1);
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                // x and y count from the image corner, not from the rectangle. The rectangle's
                // first pixel (1, 2) has threshold 11 and comes on at level 12; a pattern anchored
                // at the rectangle would give it threshold 0 and turn it on at level 1.
                const bool on = bayer_on(level, x, y);
                const BYTE filled = in_rect(x, y) && on ? 9 : 3;
                EXPECT_EQ(fill.at(x, y), filled) << x << "," << y;
                EXPECT_EQ(ex.at(x, y), filled) << x << "," << y;
                EXPECT_EQ(mask_fill.at(x, y), in_rect(x, y) && on && mask.at(x, y) ? 9 : 3) << x << "," << y;
                // A rectangle paints its off cells with the second colour, 5, whereas the fills
                // above leave off cells at the background value 3.
                EXPECT_EQ(rect.at(x, y), in_rect(x, y) ? (on ? 9 : 5) : 3) << x << "," << y;
                EXPECT_EQ(pixel.at(x, y), on ? 9 : 5) << x << "," << y;
                EXPECT_EQ(line.at(x, y), on ? 9 : 5) << x << "," << y;
            }
        }
    }
}

TEST_F(PatternTest, LevelsAboveSixteenStayInsideTheTable) {
    struct Case {
        int32_t level;
        // The level from 0 to 16 whose pattern must appear. The argument is first cut to its low
        // bits, and a remainder above 16 then counts as 16.
        int as_level;
    };
    // Low five bits for the Ex fills; low byte for pixels, rectangles and lines.
    const Case five_bit[] = {{17, 16}, {31, 16}, {32, 0}, {40, 8}, {-1, 16}, {INT_MAX, 16}};
    // 259 is 0x103, whose low byte is 3, while 256 and INT_MIN have a low byte of 0. -1 has the
    // low byte 255 and so ends at 16. The five-bit table differs: 32 leaves 0 there and 40 leaves
    // 8.
    const Case byte_level[] = {{17, 16}, {200, 16}, {255, 16}, {256, 0}, {259, 3}, {-1, 16}, {INT_MIN, 0}};
    auto check = [](const Dib& dib, int as_level, BYTE on, BYTE off) {
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) EXPECT_EQ(dib.at(x, y), bayer_on(as_level, x, y) ? on : off) << x << "," << y;
    };
    for (const auto& c : five_bit) {
        SCOPED_TRACE(c.level);
        Dib fill = blank(4, 4), mask_fill = blank(4, 4), mask = blank(4, 4, 1);
        _LumoFillRectEx(fill.info(), fill.bits(), 0, 0, 4, 4, 7, c.level);
        _LumoMaskFillRectEx(mask_fill.info(), mask_fill.bits(), 0, 0, 4, 4, 7, c.level, mask.bits());
        // The fills skip off cells, so the off value expected here is the blank background 0. The
        // three checks in the next loop expect 1, the off colour that is really written.
        check(fill, c.as_level, 7, 0);
        check(mask_fill, c.as_level, 7, 0);
    }
    for (const auto& c : byte_level) {
        SCOPED_TRACE(c.level);
        Dib rect = blank(4, 4), pixel = blank(4, 4), line = blank(4, 4);
        _LumoDrawRectangleEx(rect.info(), rect.bits(), 0, 0, 4, 4, 1, 7, c.level);
        for (int y = 0; y < 4; ++y) {
            _LumoDrawLineEx(line.info(), line.bits(), 0, y, 3, y, 1, 7, c.level);
            for (int x = 0; x < 4; ++x) _LumoPutPixelEx(pixel.info(), pixel.bits(), x, y, 1, 7, c.level);
        }
        check(rect, c.as_level, 7, 1);
        check(pixel, c.as_level, 7, 1);
        check(line, c.as_level, 7, 1);
    }
}

TEST_F(PatternTest, LevelEightRectangleIsACheckerboard) {
    // The starting value 7 is neither of the two colours, so a cell the rectangle failed to write
    // would show up. In row 0 the thresholds 0, 8, 2, 10 against level 8 give 1, 0, 1, 0.
    Dib dib = blank(4, 4, 7);
    _LumoDrawRectangleEx(dib.info(), dib.bits(), 0, 0, 4, 4, 0, 1, 8);
    EXPECT_EQ(dib.rows(), (Rows{{1, 0, 1, 0}, {0, 1, 0, 1}, {1, 0, 1, 0}, {0, 1, 0, 1}}));
}

TEST_F(PatternTest, ExtremeLevelsEqualNothingAndPlainFill) {
    Dib none = blank(6, 5, 2), full = blank(6, 5, 2), plain = blank(6, 5, 2);
    _LumoFillRectEx(none.info(), none.bits(), 1, 1, 4, 3, 8, 0);
    _LumoFillRectEx(full.info(), full.bits(), 1, 1, 4, 3, 8, 16);
    _LumoFillRect(plain.info(), plain.bits(), 1, 1, 4, 3, 8);
    // No threshold lies below 0, so level 0 must leave the background alone. All sixteen lie below
    // 16, so the other end must match the fill that has no pattern.
    EXPECT_EQ(none.rows(), blank(6, 5, 2).rows());
    EXPECT_EQ(full.rows(), plain.rows());
}

TEST_F(PatternTest, OffsetRotatesColumnsAndMovesRows) {
    // Each row of a word, as four nibbles from row 0 up.
    auto rows_of = [](uint16_t w) { return std::vector<int>{w & 0xF, (w >> 4) & 0xF, (w >> 8) & 0xF, (w >> 12) & 0xF}; };
    // Column c of the result takes column (c + by) & 3 of the source, which moves bits towards
    // column 0 with wrap-around. Row 0x1 rotated by 1 becomes 0x8, because column 3 reads column
    // 0.
    auto rotate_columns = [](int row, int by) {
        int out = 0;
        for (int c = 0; c < 4; ++c)
            if ((row >> ((c + by) & 3)) & 1) out |= 1 << c;
        return out;
    };
    // A negative y reverses the row order. With -4, row r lands on row 3 - r, so the single bit of
    // level 1 moves from row 0 to row 3, and 0x0001 becomes 0x1000.
    _LumoOffsetPattern(0, -4);
    EXPECT_EQ(current_word(1), 0x1000);
    for (int level = 0; level <= 16; ++level) {
        const auto base = rows_of(kWords[level]), now = rows_of(current_word(level));
        for (int r = 0; r < 4; ++r) EXPECT_EQ(now[3 - r], base[r]) << "level " << level << " row " << r;
    }
    // The bit in row 0 wraps from column 0 to column 3, giving 0x0008. That row 0 holds it also
    // shows that the earlier reversal is gone.
    _LumoOffsetPattern(1, 0);
    EXPECT_EQ(current_word(1), 0x0008);
    // A positive y moves rows down with wrap-around, and both shifts apply together. For level 1
    // the bit goes from column 0 to column 2 and from row 0 to row 1, so 0x0001 becomes 0x0040.
    _LumoOffsetPattern(2, 1);
    for (int level = 0; level <= 16; ++level) {
        const auto base = rows_of(kWords[level]), now = rows_of(current_word(level));
        for (int r = 0; r < 4; ++r) EXPECT_EQ(now[(r + 1) % 4], rotate_columns(base[r], 2)) << "level " << level;
    }
    // Always from the base table: a repeated shift does not accumulate.
    _LumoOffsetPattern(2, 1);
    // With -1 the rows are reversed around row 0: rows 0 and 2 stay, and rows 1 and 3 change
    // places. The column shift of 2 from the calls before must have no effect here.
    _LumoOffsetPattern(0, -1);
    for (int level = 0; level <= 16; ++level) {
        const auto base = rows_of(kWords[level]), now = rows_of(current_word(level));
        for (int r = 0; r < 4; ++r) EXPECT_EQ(now[(4 - r) % 4], base[r]) << "level " << level;
    }
    _LumoOffsetPattern(0, 0);
    for (int level = 0; level <= 16; ++level) EXPECT_EQ(current_word(level), kWords[level]);
}

// ---------------------------------------------------------------- fills and pixels

TEST(Fill, RectanglesAreClippedToTheImage) {
    struct Case {
        const char* name;
        int32_t x, y, width, height;
        Rows rows;   // 5 x 4 image after filling with 1
    };
    // Clipping keeps the part between the image edges: x = -2 with width 4 ends before column 2,
    // so columns 0 and 1 remain. For the extreme rows, INT_MIN + INT_MAX is -1 and INT_MIN + 1 +
    // INT_MAX is 0; as the right edge is exclusive, neither reaches column 0. The row near INT_MAX
    // has a sum that does not fit in 32 bits.
    const Case cases[] = {
        {"inside", 1, 1, 2, 2, {{0, 0, 0, 0, 0}, {0, 1, 1, 0, 0}, {0, 1, 1, 0, 0}, {0, 0, 0, 0, 0}}},
        {"top-left corner from (-2, -2)", -2, -2, 4, 4, {{1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}}},
        {"bottom-right overhang", 3, 2, 10, 10, {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 1, 1}, {0, 0, 0, 1, 1}}},
        {"larger than the image", -5, -5, 50, 50, {{1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}}},
        {"at the right edge", 5, 0, 3, 3, {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}}},
        {"below", 0, 4, 3, 3, {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}}},
        {"negative size", 2, 2, -1, -1, {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}}},
        {"zero width", 2, 2, 0, 2, {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}}},
        {"sums past the int range", INT_MAX - 1, INT_MAX - 1, INT_MAX, INT_MAX, {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}}},
        {"far left, wide", INT_MIN, 0, INT_MAX, 1, {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}}},
        {"from the lowest int to past the image", INT_MIN + 1, 3, INT_MAX, 1, {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A mask of ones and level 16 let every pixel through, so the four fill functions must
        // give the same picture and one table of expected rows serves them all.
        Dib plain = blank(5, 4), ex = blank(5, 4), mask_fill = blank(5, 4), mask_ex = blank(5, 4), mask = blank(5, 4, 1);
        _LumoFillRect(plain.info(), plain.bits(), c.x, c.y, c.width, c.height, 1);
        _LumoFillRectEx(ex.info(), ex.bits(), c.x, c.y, c.width, c.height, 1, 16);
        _LumoMaskFillRect(mask_fill.info(), mask_fill.bits(), c.x, c.y, c.width, c.height, 1, mask.bits());
        _LumoMaskFillRectEx(mask_ex.info(), mask_ex.bits(), c.x, c.y, c.width, c.height, 1, 16, mask.bits());
        for (const Dib* dib : {&plain, &ex, &mask_fill, &mask_ex}) {
            EXPECT_EQ(dib->rows(), c.rows);
            // Five pixels leave three filler bytes per row, which makes 12 over four rows. A span
            // that ran past the right edge would change them.
            EXPECT_EQ(filler(*dib), std::vector<uint8_t>(12, 0));
        }
    }
}

TEST(Fill, MaskGatesEveryPixel) {
    Dib dib = blank(5, 3), mask = blank(5, 3);
    // This mask pixel lies in column 0, outside the rectangle that starts at column 1, so it must
    // stay unpainted. A set mask byte does not widen the area.
    mask.at(0, 0) = 1;
    // Any nonzero mask byte opens a pixel, not just 1, and the pixel receives the fill colour 6
    // rather than the mask value.
    mask.at(2, 1) = 255;
    mask.at(4, 2) = 1;
    mask.at(1, 2) = 1;
    _LumoMaskFillRect(dib.info(), dib.bits(), 1, 0, 4, 3, 6, mask.bits());
    EXPECT_EQ(dib.rows(), (Rows{{0, 0, 0, 0, 0}, {0, 0, 6, 0, 0}, {0, 6, 0, 0, 6}}));
}

TEST(Fill, WholeImageLeavesRowFiller) {
    Dib dib = blank(5, 3);
    _LumoFillDIB(dib.info(), dib.bits(), 0x1FE);   // the low byte counts
    EXPECT_EQ(dib.rows(), (Rows{{0xFE, 0xFE, 0xFE, 0xFE, 0xFE}, {0xFE, 0xFE, 0xFE, 0xFE, 0xFE}, {0xFE, 0xFE, 0xFE, 0xFE, 0xFE}}));
    EXPECT_EQ(filler(dib), std::vector<uint8_t>(9, 0));
    Dib empty(_LumoCreateDIB(0, 3));
    _LumoFillDIB(empty.info(), empty.bits(), 1);   // nothing to write
}

TEST(Pixels, AddressBottomUpAndTopDownImages) {
    for (bool top_down : {false, true}) {
        SCOPED_TRACE(top_down ? "top-down" : "bottom-up");
        Dib dib = top_down ? blank_top_down(3, 2) : blank(3, 2);
        EXPECT_EQ(_LumoPutPixel(dib.info(), dib.bits(), 2, 0, 7), 1);
        EXPECT_EQ(_LumoPutPixel(dib.info(), dib.bits(), 0, 1, 9), 1);
        EXPECT_EQ(dib.rows(), (Rows{{0, 0, 7}, {9, 0, 0}}));
        // Memory row 0 is the bottom row of a bottom-up image and the top row of a top-down one.
        EXPECT_EQ(dib.bits()[top_down ? 2 : 0], top_down ? 7 : 9);
        EXPECT_EQ(_LumoGetPixel(dib.info(), dib.bits(), 2, 0), 7);
        EXPECT_EQ(_LumoGetPixel(dib.info(), dib.bits(), 0, 1), 9);
        // The first four pairs are one step past an edge: column 3 and row 2 equal the width and
        // height and are already outside. The last one uses the ends of the int range.
        const std::pair<int, int> outside[] = {{3, 0}, {0, -1}, {-1, 0}, {0, 2}, {INT_MIN, INT_MAX}};
        for (auto [x, y] : outside) {
            EXPECT_EQ(_LumoGetPixel(dib.info(), dib.bits(), x, y), 0);
            EXPECT_EQ(_LumoPutPixel(dib.info(), dib.bits(), x, y, 5), 0);
            EXPECT_EQ(_LumoPutPixelEx(dib.info(), dib.bits(), x, y, 5, 5, 16), 0);
        }
        // Repeating the comparison after the rejected writes shows that they changed no pixel,
        // beyond having returned 0.
        EXPECT_EQ(dib.rows(), (Rows{{0, 0, 7}, {9, 0, 0}}));
        EXPECT_EQ(filler(dib), std::vector<uint8_t>(2, 0));
    }
}

// ---------------------------------------------------------------- filled rectangles

TEST(Rectangle, ClipsAndCountsRowsOnBothRowOrders) {
    struct Case {
        const char* name;
        int32_t x, y, width, height;
        // The expected return is the clipped bottom minus the clipped top, and it is not held at
        // 0. From y = -10 with height 5 the bottom is -5 and the top is clipped to 0, giving -5;
        // from y = 5 with height 2 the bottom is clipped to 3, giving -2. A right edge that falls
        // before the left one gives 0, yet a width of exactly 0 still counts its rows.
        int32_t result;
        Rows rows;   // 4 x 3 image
    };
    const Case cases[] = {
        {"inside", 1, 0, 2, 2, 2, {{0, 1, 1, 0}, {0, 1, 1, 0}, {0, 0, 0, 0}}},
        {"overhanging every edge", -1, -1, 9, 9, 3, {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}}},
        {"bottom edge", 2, 2, 5, 5, 1, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 1, 1}}},
        {"negative width", 1, 1, -2, 1, 0, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
        {"left of the image", -6, 0, 2, 3, 0, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
        {"above the image", 0, -10, 4, 5, -5, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
        {"below the image", 0, 5, 4, 2, -2, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
        {"zero width counts rows", 1, 0, 0, 2, 2, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
    };
    for (bool top_down : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (top_down ? ", top-down" : ""));
            Dib plain = top_down ? blank_top_down(4, 3) : blank(4, 3);
            Dib ex = top_down ? blank_top_down(4, 3) : blank(4, 3);
            EXPECT_EQ(_LumoDrawRectangle(plain.info(), plain.bits(), c.x, c.y, c.width, c.height, 1), c.result);
            // Both colours are 1, so the pattern at level 3 cannot be seen and the expected rows
            // of the plain rectangle apply here too.
            EXPECT_EQ(_LumoDrawRectangleEx(ex.info(), ex.bits(), c.x, c.y, c.width, c.height, 1, 1, 3), c.result);
            EXPECT_EQ(plain.rows(), c.rows);
            EXPECT_EQ(ex.rows(), c.rows);
        }
    }
}

TEST(Rectangle, ExtremeArgumentsDrawNothingOutside) {
    Dib dib = blank(4, 3);
    // Seven values in four positions give 2401 combinations, including many where position plus
    // size does not fit in 32 bits.
    const int32_t values[] = {INT_MIN, INT_MIN + 1, -1, 0, 2, INT_MAX - 1, INT_MAX};
    for (int32_t x : values)
        for (int32_t y : values)
            for (int32_t w : values)
                for (int32_t h : values) {
                    const int32_t rows = _LumoDrawRectangle(dib.info(), dib.bits(), x, y, w, h, 1);
                    // Only the upper bound is fixed, the image height of 3, because a rectangle
                    // above or below the image may return a negative count.
                    EXPECT_LE(rows, 3);
                    _LumoDrawRectangleEx(dib.info(), dib.bits(), x, y, w, h, 1, 2, 8);
                    _LumoFillRect(dib.info(), dib.bits(), x, y, w, h, 1);
                    _LumoFillRectEx(dib.info(), dib.bits(), x, y, w, h, 1, 8);
                }
    EXPECT_EQ(filler(dib), std::vector<uint8_t>(0));
}

// ---------------------------------------------------------------- clipping and lines

TEST(Clip, OutcodesAgainstWidthAndHeight) {
    Dib down = blank(10, 8), up = blank_top_down(10, 8);
    const struct {
        // The code adds 1 for left of the image, 2 for right of it, 4 for below and 8 for above; 0
        // means inside. Point (10, 8) of a 10 x 8 image is right and below, so it gets 2 + 4 = 6.
        int32_t x, y, code;
    } cases[] = {{0, 0, 0}, {9, 7, 0}, {-1, 3, 1}, {10, 3, 2}, {3, -1, 8}, {3, 8, 4},
                 {-1, -1, 9}, {10, -1, 10}, {-1, 8, 5}, {10, 8, 6}, {INT_MIN, INT_MAX, 5}};
    for (const auto& c : cases) {
        EXPECT_EQ(_LumoGetClippingCode(down.info(), c.x, c.y), c.code) << c.x << "," << c.y;
        // The top-down image has a biHeight of -8, and the codes must come out as for 8, since y
        // counts from the top in both.
        EXPECT_EQ(_LumoGetClippingCode(up.info(), c.x, c.y), c.code) << c.x << "," << c.y;
    }
}

TEST(Clip, CrossPointsUseWideProducts) {
    const struct {
        // With code 1 or 2 the edge is an x and the result is the y there; with 4 or 8 the edge is
        // a y and the result is the x. The first row computes 0 + 20 * 5 / 10 = 10. The offset is
        // truncated before the start is added: in the fourth row -56 / 10 becomes -5, and 3 - 5
        // gives -2.
        int32_t x1, y1, x2, y2, edge, code, result;
    } cases[] = {
        {0, 0, 10, 20, 5, 1, 10},      // y at x = 5
        {0, 0, 10, 20, 5, 2, 10},
        {0, 0, 10, 20, 5, 8, 2},       // x at y = 5 (2.5 truncated)
        {-7, 3, 3, -5, 0, 1, -2},      // (-8 * 7) / 10 truncated toward zero
        {0, 0, -3, 10, 5, 4, -1},      // -1.5 truncated toward zero
        // Products past 32 bits: the old arithmetic wrapped here.
        {-2000000000, 0, 2000000000, 2000000000, 0, 1, 1000000000},
        {-2000000000, -2000000000, 2000000000, 2000000000, 9, 1, 9},
        {5, INT_MIN, 5, INT_MAX, 0, 4, 5},
        {0, 5, 0, 9, 3, 1, 5},         // parallel to the edge: the start
    };
    for (const auto& c : cases)
        EXPECT_EQ(_LumoGetCrossPoint(c.x1, c.y1, c.x2, c.y2, c.edge, c.code), c.result)
            << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2 << " edge " << c.edge << " code " << c.code;
}

TEST(Clip, SegmentsAreMovedIntoTheImageOrRejected) {
    Dib dib = blank(10, 10);
    const struct {
        const char* name;
        int32_t in[4];
        int32_t result;
        int32_t out[4];
    } cases[] = {
        {"inside", {1, 2, 8, 9}, 1, {1, 2, 8, 9}},
        {"outside the top-left corner", {-5, 3, 3, -5}, 0, {}},
        {"both left", {-5, 0, -1, 9}, 0, {}},
        {"both below", {0, 10, 9, 12}, 0, {}},
        {"across horizontally", {-5, 4, 20, 4}, 1, {0, 4, 9, 4}},
        {"across vertically, reversed", {6, 30, 6, -30}, 1, {6, 9, 6, 0}},
        {"diagonal through both corners", {-3, -3, 12, 12}, 1, {0, 0, 9, 9}},
        {"long horizontal", {-2000000000, 5, 2000000000, 5}, 1, {0, 5, 9, 5}},
        {"long diagonal", {-1000000000, -1000000000, 1000000000, 1000000000}, 1, {0, 0, 9, 9}},
        {"longest possible", {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, 1, {0, 0, 9, 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t x1 = c.in[0], y1 = c.in[1], x2 = c.in[2], y2 = c.in[3];
        ASSERT_EQ(_LumoClipLine(dib.info(), &x1, &y1, &x2, &y2), c.result);
        // The end points are changed in place, and for a rejected segment their final values are
        // not part of what is checked.
        if (c.result) {
            EXPECT_EQ((std::vector<int32_t>{x1, y1, x2, y2}), std::vector<int32_t>(c.out, c.out + 4));
        }
    }
}

TEST(Line, BresenhamPlotsBothEnds) {
    const struct {
        const char* name;
        int32_t x1, y1, x2, y2;
        // A set ignores drawing order, so the reversed shallow line must cover the same pixels as
        // the forward one. For the step, the true y is 1/3 at x = 1 and 2/3 at x = 2, which round
        // to 0 and 1.
        std::set<std::pair<int, int>> points;
    } cases[] = {
        {"shallow", 0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {"shallow, reversed", 3, 1, 0, 0, {{3, 1}, {2, 1}, {1, 0}, {0, 0}}},
        {"steep", 1, 0, 2, 3, {{1, 0}, {1, 1}, {2, 2}, {2, 3}}},
        {"single point", 2, 2, 2, 2, {{2, 2}}},
        {"diagonal up", 0, 4, 4, 0, {{0, 4}, {1, 3}, {2, 2}, {3, 1}, {4, 0}}},
        {"clipped", -2, 1, 2, 1, {{0, 1}, {1, 1}, {2, 1}}},
    };
    for (bool top_down : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (top_down ? ", top-down" : ""));
            Dib dib = top_down ? blank_top_down(6, 5) : blank(6, 5);
            EXPECT_EQ(_LumoDrawLine(dib.info(), dib.bits(), c.x1, c.y1, c.x2, c.y2, 4), 1);
            // Collecting the nonzero pixels of the whole image makes the comparison catch stray
            // points as well as absent ones.
            std::set<std::pair<int, int>> drawn;
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 6; ++x)
                    if (dib.at(x, y)) drawn.insert({x, y});
            EXPECT_EQ(drawn, c.points);
        }
    }
    Dib dib = blank(10, 10);
    // Both ends are outside and the segment passes by the corner without touching the image, so
    // both line functions must return 0 and leave the image blank.
    EXPECT_EQ(_LumoDrawLine(dib.info(), dib.bits(), -5, 3, 3, -5, 4), 0);
    EXPECT_EQ(_LumoDrawLineEx(dib.info(), dib.bits(), -5, 3, 3, -5, 4, 5, 8), 0);
    EXPECT_EQ(dib.rows(), blank(10, 10).rows());
    Dib empty(_LumoCreateDIB(0, 0));
    EXPECT_EQ(_LumoDrawLine(empty.info(), empty.bits(), 0, 0, 5, 5, 4), 0);
}

TEST(Line, ArbitrarySegmentsNeverPlotOutside) {
    // Blocks sized exactly by the engine: any write outside is caught by the
    // address checker; the row filler must stay 0 too.
    std::mt19937 rng(7);
    const int32_t sides[][2] = {{1, 1}, {17, 13}, {3, 40}};
    for (const auto& side : sides) {
        Dib down = blank(side[0], side[1]), up = blank_top_down(side[0], side[1]);
        for (int i = 0; i < 4000; ++i) {
            // The three ranges are mixed separately for each coordinate, so one segment may join a
            // huge value to one beside the image. The last range runs from -2 to limit + 1, which
            // puts many ends just inside or just outside an edge.
            auto coordinate = [&](int32_t limit) -> int32_t {
                switch (rng() % 3) {
                    case 0: return static_cast<int32_t>(rng());                      // anywhere in 32 bits
                    case 1: return static_cast<int32_t>(rng() % 2000) - 1000;        // near the image
                    default: return static_cast<int32_t>(rng() % (limit + 4)) - 2;   // around the edges
                }
            };
            const int32_t x1 = coordinate(side[0]), y1 = coordinate(side[1]);
            const int32_t x2 = coordinate(side[0]), y2 = coordinate(side[1]);
            // _LumoClipLine writes through its pointers, so it works on copies. The drawing calls
            // below need the unclipped ends, as does the failure message.
            int32_t cx1 = x1, cy1 = y1, cx2 = x2, cy2 = y2;
            if (_LumoClipLine(down.info(), &cx1, &cy1, &cx2, &cy2)) {
                const bool inside = cx1 >= 0 && cx1 < side[0] && cx2 >= 0 && cx2 < side[0] && cy1 >= 0 &&
                                    cy1 < side[1] && cy2 >= 0 && cy2 < side[1];
                ASSERT_TRUE(inside) << x1 << "," << y1 << " " << x2 << "," << y2;
            }
            _LumoDrawLine(down.info(), down.bits(), x1, y1, x2, y2, 1);
            // The patterned line goes to the top-down image and the plain one to the bottom-up
            // image, so one pass covers both functions and both row orders.
            _LumoDrawLineEx(up.info(), up.bits(), x1, y1, x2, y2, 2, 3, 8);
        }
        EXPECT_EQ(filler(down), std::vector<uint8_t>(filler(down).size(), 0));
        EXPECT_EQ(filler(up), std::vector<uint8_t>(filler(up).size(), 0));
    }
}

TEST(Line, PatternColoursFollowImagePosition) {
    Dib dib = blank(8, 1);
    // Level 2 (0x0401): row 0 has column 0 on.
    EXPECT_EQ(_LumoDrawLineEx(dib.info(), dib.bits(), 7, 0, 0, 0, 5, 6, 2), 1);
    EXPECT_EQ(dib.rows(), (Rows{{6, 5, 5, 5, 6, 5, 5, 5}}));
}

}  // namespace
