// Rectangle copies: clip rules, keys, masks, patterns, flips, stretches,
// tiles and the SIMD keyed paths against the plain ones.
#include <gtest/gtest.h>

#include "copy_fixture.h"

using enginetest::Image;
using enginetest::Rows;

namespace {

// Source pixel value at (x, y): distinct for every pixel of a small image.
uint8_t ramp(int32_t x, int32_t y) { return static_cast<uint8_t>(1 + x + 10 * y); }

// One copy to try: the rectangle in destination coordinates before clipping, and (sx, sy), the
// source pixel that belongs to (x, y). Cutting the rectangle at the left or top therefore moves
// the first source pixel by the same amount.
struct ClipCase {
    const char* name;
    int32_t x, y, width, height, sx, sy;
    // The source ramp starts at 1, so a 0 here means a pixel the copy must leave alone.
    Rows expected;  // destination 4 x 3, background 0
};

// Checks that destination pixel (X, Y) reads source pixel (sx + X - x, sy + Y - y) after clipping.
// With x = -3, width 5 and sx = 0, only columns 0 and 1 are drawn; they read source columns 3 and
// 4, hence 4 and 5. The table asks for no source pixel outside the 6 x 4 source, so what happens
// there isn't pinned down.
TEST(CopyDIBBits, ClipsOnlyTheDestination) {
    const ClipCase cases[] = {
        {"inside", 1, 1, 2, 2, 0, 0, {{0, 0, 0, 0}, {0, 1, 2, 0}, {0, 11, 12, 0}}},
        {"left overhang skips source columns", -3, 0, 5, 1, 0, 0, {{4, 5, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
        {"top overhang skips source rows", 0, -1, 2, 3, 1, 0, {{12, 13, 0, 0}, {22, 23, 0, 0}, {0, 0, 0, 0}}},
        {"right and bottom cut", 2, 1, 5, 5, 0, 0, {{0, 0, 0, 0}, {0, 0, 1, 2}, {0, 0, 11, 12}}},
        {"below the image", 0, 3, 4, 3, 0, 0, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
        {"right of the image", 4, 0, 2, 3, 0, 0, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
        {"zero width", 0, 0, 0, 3, 0, 0, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
        {"negative height", 0, 0, 2, -1, 0, 0, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
        {"source offset", 0, 0, 2, 1, 3, 2, {{24, 25, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both images are built again for each case, because a copy left in the destination would
        // show up as wrong background in the next one.
        Image src(6, 4), dst(4, 3);
        src.paint(ramp);
        _LumoCopyDIBBits(dst.info(), dst.bits(), c.x, c.y, c.width, c.height, src.info(), src.bits(), c.sx, c.sy);
        EXPECT_EQ(dst.rows(), c.expected);
    }
}

// Width 3 rounds up to a stride of 4, so byte 3 of each memory row is filler that belongs to no
// pixel.
TEST(CopyDIBBits, LeavesRowFillerAlone) {
    Image src(3, 2, 7), dst(3, 2, 0);
    // The marker differs from the source pixels (7), the destination pixels (0) and the source's
    // own filler (0), so a copy that moved whole 4-byte rows would be noticed.
    dst.memory_row(0, 3) = 0xEE;
    dst.memory_row(1, 3) = 0xEE;
    _LumoCopyDIBBits(dst.info(), dst.bits(), 0, 0, 3, 2, src.info(), src.bits(), 0, 0);
    EXPECT_EQ(dst.rows(), (Rows{{7, 7, 7}, {7, 7, 7}}));
    // rows() returns pixels only, so the filler has to be looked at through memory_row().
    EXPECT_EQ(dst.memory_row(0, 3), 0xEE);
    EXPECT_EQ(dst.memory_row(1, 3), 0xEE);
}

// A copy inside one image goes row by row from the top, each row as one
// move: where rows overlap, a row already written is read again. Separate
// images (whichever order their rows are copied in) give the same as the
// plain rectangle copy.
TEST(CopyDIBBits, CopiesInsideOneImageRowByRowFromTheTop) {
    // Rectangles that fit the 6 x 5 image without clipping, so only the order of reads and writes
    // matters. The first five overlap their own source; "apart" is the control without overlap.
    const struct {
        const char* name;
        int32_t x, y, width, height, sx, sy;
    } cases[] = {
        {"one row down", 0, 1, 6, 4, 0, 0},         {"one row up", 0, 0, 6, 4, 0, 1},
        {"down and right", 1, 2, 4, 3, 0, 0},       {"up and left", 0, 0, 5, 3, 1, 2},
        {"sideways within rows", 2, 0, 4, 5, 0, 0}, {"apart", 0, 0, 2, 2, 4, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // image is both source and destination of the first copy; apart starts with the same
        // pixels and receives the second copy from a separate image.
        Image image(6, 5), apart(6, 5);
        image.paint(ramp);
        apart.paint(ramp);
        // The expected result is built by playing the copy through on the same rows, so a row
        // written early is read in its new state later. For "one row down", row 1 takes row 0, row
        // 2 then takes the new row 1, and all five rows end as 1..6.
        Rows expected = image.rows();
        for (int32_t j = 0; j < c.height; ++j) {
            // The source row is saved before it is written, which makes each row one move. In
            // "sideways within rows" the top row becomes 1, 2, 1, 2, 3, 4; copying pixel by pixel
            // without the saved row would give 1, 2, 1, 2, 1, 2.
            const std::vector<uint8_t> from = expected[size_t(c.sy + j)];
            for (int32_t i = 0; i < c.width; ++i) expected[size_t(c.y + j)][size_t(c.x + i)] = from[size_t(c.sx + i)];
        }
        _LumoCopyDIBBits(image.info(), image.bits(), c.x, c.y, c.width, c.height, image.info(), image.bits(), c.sx,
                         c.sy);
        EXPECT_EQ(image.rows(), expected);
        // This source is never written, so the expected rows below don't depend on the order in
        // which rows are copied.
        Image other(6, 5);
        other.paint(ramp);
        Rows plain = apart.rows();
        for (int32_t j = 0; j < c.height; ++j)
            for (int32_t i = 0; i < c.width; ++i)
                plain[size_t(c.y + j)][size_t(c.x + i)] = other.rows()[size_t(c.sy + j)][size_t(c.sx + i)];
        _LumoCopyDIBBits(apart.info(), apart.bits(), c.x, c.y, c.width, c.height, other.info(), other.bits(), c.sx,
                         c.sy);
        EXPECT_EQ(apart.rows(), plain);
    }
}

}  // namespace

namespace {

// ---- the clipped family against the coordinate rule ---------------------------------
//
// Every member maps destination pixel (X, Y) of the clipped rectangle to
// source pixel (sx + X - x, sy + Y - y) and decides per pixel; the table
// gives each member's decision, the rectangles cover every clip side.

constexpr uint8_t kKey = 3;
// Neither this value nor kNew occurs in the test's source (1 to 6) or destination (100 to 168), so
// a stamped pixel can't be mistaken for a copied or an untouched one.
constexpr uint8_t kColour = 200;
constexpr uint8_t kMatch = 5;
constexpr uint8_t kNew = 9;
// Members that take a level get this number and the Asm members get the word itself. Both are
// judged by the same bits, so the table also demands that level 5 selects this word.
constexpr int32_t kLevel = 5;  // pattern word 0x0525
// Four bits for each of four rows, lowest bits first: row 0 opens columns 0 and 2, row 1 opens
// column 1, row 2 opens columns 0 and 2, and row 3 opens none. That makes five open positions in
// each 4 x 4 block.
constexpr uint16_t kWord = 0x0525;

// Pairs one library routine with the decision it must make for a single pixel. The rule knows
// nothing of geometry; the test loop works out the rectangle, the source position and the pattern
// bit and hands over the results.
struct Member {
    const char* name;
    // Gives the differing signatures one shape, so a single loop can run them. The lambdas in the
    // table capture nothing, which is what lets them convert to plain function pointers.
    void (*call)(Image& dst, Image& src, Image& mask, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx,
                 int32_t sy);
    // New destination value from (old, source, mask byte, pattern bit).
    uint8_t (*rule)(uint8_t old, uint8_t s, uint8_t m, bool bit);
};

// To add a member, supply a wrapper that puts the arguments in that routine's order and a rule
// that returns the old value wherever the routine must not write. Some wrappers pass extra high
// bits on purpose, to fix how much of an argument counts.
const Member kMembers[] = {
    {"CopyDIBBits",
     [](Image& d, Image& s, Image&, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy) {
         _LumoCopyDIBBits(d.info(), d.bits(), x, y, w, h, s.info(), s.bits(), sx, sy);
     },
     [](uint8_t, uint8_t s, uint8_t, bool) { return s; }},
    {"TransparentDIBBits",
     [](Image& d, Image& s, Image&, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy) {
         // The key passed is 0x103 while the rule compares with 3, so only the low byte of the key
         // may count.
         _LumoTransparentDIBBits(d.info(), d.bits(), x, y, w, h, s.info(), s.bits(), sx, sy, 0x100 | kKey);
     },
     [](uint8_t o, uint8_t s, uint8_t, bool) { return s != kKey ? s : o; }},
    {"TransparentDIBBits_Normal",
     [](Image& d, Image& s, Image&, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy) {
         _LumoTransparentDIBBits_Normal(d.info(), d.bits(), x, y, w, h, s.info(), s.bits(), sx, sy, kKey);
     },
     [](uint8_t o, uint8_t s, uint8_t, bool) { return s != kKey ? s : o; }},
    {"TransparentDIBBitsMMXClip",
     [](Image& d, Image& s, Image&, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy) {
         // Called directly, so it is tested here although the test has set _LumoUseMMX to 0.
         _LumoTransparentDIBBitsMMXClip(d.info(), d.bits(), x, y, w, h, s.info(), s.bits(), sx, sy, kKey);
     },
     [](uint8_t o, uint8_t s, uint8_t, bool) { return s != kKey ? s : o; }},
    {"MaskCopyDIBBits",
     [](Image& d, Image& s, Image& m, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy) {
         // The mask goes in as bare pixels without a header, so the routine can't learn its size
         // from it. The test gives it the destination's width and height, and the rule reads it at
         // the destination position.
         _LumoMaskCopyDIBBits(d.info(), d.bits(), x, y, w, h, s.info(), s.bits(), sx, sy, m.bits());
     },
     [](uint8_t o, uint8_t s, uint8_t m, bool) { return m ? s : o; }},
    {"MaskTransparentDIBBits",
     [](Image& d, Image& s, Image& m, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy) {
         _LumoMaskTransparentDIBBits(d.info(), d.bits(), x, y, w, h, s.info(), s.bits(), sx, sy, kKey, m.bits());
     },
     [](uint8_t o, uint8_t s, uint8_t m, bool) { return m && s != kKey ? s : o; }},
    {"ExchangeCopyDIBBits",
     [](Image& d, Image& s, Image&, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy) {
         // The new value comes before the value to match. It is passed as 0x309 and must be stored
         // as 9.
         _LumoExchangeCopyDIBBits(d.info(), d.bits(), x, y, w, h, s.info(), s.bits(), sx, sy, 0x300 | kNew, kMatch);
     },
     [](uint8_t o, uint8_t s, uint8_t, bool) { return s == kMatch ? kNew : o; }},
    {"MaskExchangeCopyDIBBits",
     [](Image& d, Image& s, Image& m, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy) {
         _LumoMaskExchangeCopyDIBBits(d.info(), d.bits(), x, y, w, h, s.info(), s.bits(), sx, sy, kNew, kMatch,
                                      m.bits());
     },
     [](uint8_t o, uint8_t s, uint8_t m, bool) { return m && s == kMatch ? kNew : o; }},
    {"CopyDIBBitsEx",
     [](Image& d, Image& s, Image&, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy) {
         // Passes 37, which must draw the same pattern as level 5.
         _LumoCopyDIBBitsEx(d.info(), d.bits(), x, y, w, h, s.info(), s.bits(), sx, sy, 32 + kLevel);
     },
     [](uint8_t o, uint8_t s, uint8_t, bool b) { return b ? s : o; }},
    {"CopyDIBBitsExAsm",
     [](Image& d, Image& s, Image&, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy) {
         // Passes 0x70525; the bits above the low 16 must not change the pattern.
         _LumoCopyDIBBitsExAsm(d.info(), d.bits(), x, y, w, h, s.info(), s.bits(), sx, sy, 0x70000 | kWord);
     },
     [](uint8_t o, uint8_t s, uint8_t, bool b) { return b ? s : o; }},
    {"TransparentDIBBitsEx",
     [](Image& d, Image& s, Image&, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy) {
         _LumoTransparentDIBBitsEx(d.info(), d.bits(), x, y, w, h, s.info(), s.bits(), sx, sy, kKey, kLevel);
     },
     [](uint8_t o, uint8_t s, uint8_t, bool b) { return b && s != kKey ? s : o; }},
    {"TransparentDIBBitsEx_Normal",
     [](Image& d, Image& s, Image&, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy) {
         _LumoTransparentDIBBitsEx_Normal(d.info(), d.bits(), x, y, w, h, s.info(), s.bits(), sx, sy, kKey, kLevel);
     },
     [](uint8_t o, uint8_t s, uint8_t, bool b) { return b && s != kKey ? s : o; }},
    {"TransparentDIBBitsExMMXClip",
     [](Image& d, Image& s, Image&, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy) {
         _LumoTransparentDIBBitsExMMXClip(d.info(), d.bits(), x, y, w, h, s.info(), s.bits(), sx, sy, kKey, kLevel);
     },
     [](uint8_t o, uint8_t s, uint8_t, bool b) { return b && s != kKey ? s : o; }},
    {"TransparentDIBBitsExAsm",
     [](Image& d, Image& s, Image&, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy) {
         // Takes the pattern word in the place where TransparentDIBBitsEx takes a level.
         _LumoTransparentDIBBitsExAsm(d.info(), d.bits(), x, y, w, h, s.info(), s.bits(), sx, sy, kKey, kWord);
     },
     [](uint8_t o, uint8_t s, uint8_t, bool b) { return b && s != kKey ? s : o; }},
    {"MaskTransparentDIBBitsEx",
     [](Image& d, Image& s, Image& m, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy) {
         _LumoMaskTransparentDIBBitsEx(d.info(), d.bits(), x, y, w, h, s.info(), s.bits(), sx, sy, kKey, kLevel,
                                       m.bits());
     },
     [](uint8_t o, uint8_t s, uint8_t m, bool b) { return b && m && s != kKey ? s : o; }},
    {"MaskTransparentDIBBitsExAsm",
     [](Image& d, Image& s, Image& m, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy) {
         _LumoMaskTransparentDIBBitsExAsm(d.info(), d.bits(), x, y, w, h, s.info(), s.bits(), sx, sy, kKey, kWord,
                                          m.bits());
     },
     [](uint8_t o, uint8_t s, uint8_t m, bool b) { return b && m && s != kKey ? s : o; }},
    {"TransparentDIBBitsExColor",
     [](Image& d, Image& s, Image&, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy) {
         // Here the colour comes before the level, whereas the Asm member below takes the pattern
         // word first and the colour last.
         _LumoTransparentDIBBitsExColor(d.info(), d.bits(), x, y, w, h, s.info(), s.bits(), sx, sy, kKey, kColour,
                                        kLevel);
     },
     [](uint8_t o, uint8_t s, uint8_t, bool b) { return b && s != kKey ? kColour : o; }},
    {"TransparentDIBBitsExColorAsm",
     [](Image& d, Image& s, Image&, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy) {
         _LumoTransparentDIBBitsExColorAsm(d.info(), d.bits(), x, y, w, h, s.info(), s.bits(), sx, sy, kKey, kWord,
                                           kColour);
     },
     [](uint8_t o, uint8_t s, uint8_t, bool b) { return b && s != kKey ? kColour : o; }},
};

// A rectangle before clipping, with the source pixel that belongs to its corner. {-3, 2, 6, 3, 0,
// 1} draws columns 0 to 2 from source columns 3 to 5, and rows 2 to 4 from source rows 1 to 3.
struct Rect {
    int32_t x, y, w, h, sx, sy;
};
// Destination 9 x 7, source 12 x 10: every rectangle keeps its source inside.
const Rect kRects[] = {
    {2, 1, 5, 4, 3, 2},      // inside
    {-3, 2, 6, 3, 0, 1},     // over the left edge
    {1, -2, 4, 5, 2, 0},     // over the top edge
    {6, 4, 6, 6, 1, 1},      // over the right and bottom edges
    {-2, -3, 12, 10, 0, 0},  // over every edge
    {0, 7, 4, 2, 0, 0},      // just below: nothing
    {9, 0, 3, 3, 0, 0},      // just right: nothing
    {-4, 0, 4, 3, 0, 0},     // just left: nothing
    {0, -3, 3, 3, 0, 0},     // just above: nothing
    {1, 1, 0, 3, 0, 0},      // no column
    {1, 1, 3, 0, 0, 0},      // no row
    {1, 1, -2, 3, 0, 0},     // negative width
};

// Runs each member on each rectangle and compares the whole destination with a result worked out
// pixel by pixel from the member's rule. Pixels outside the rectangle are compared too, so a clip
// that is one column or row too wide fails as well.
TEST(ClippedFamily, EveryMemberFollowsTheClipRuleAndItsPixelTest) {
    for (const auto& member : kMembers) {
        for (const auto& r : kRects) {
            SCOPED_TRACE(::testing::Message() << member.name << " rect " << r.x << "," << r.y << " " << r.w << "x"
                                              << r.h << " from " << r.sx << "," << r.sy);
            // The switch holds its setting between calls, so the test sets it and doesn't rely on
            // what ran before.
            _LumoUseMMX(0);
            Image src(12, 10), dst(9, 7), mask(9, 7);
            src.paint([](int32_t x, int32_t y) { return (x * 7 + y * 3) % 6 + 1; });  // holds kKey and kMatch
            // Values from 100 to 168 never equal a source value, so an untouched pixel and a
            // copied one can be told apart.
            dst.paint([](int32_t x, int32_t y) { return 100 + x + 10 * y; });
            // About a third of the mask is closed. The open bytes run from 1 to 9, so a routine
            // that accepted only 1 or only 255 as open would fail.
            mask.paint([](int32_t x, int32_t y) { return (x + 2 * y) % 3 == 0 ? 0 : 1 + x; });
            // Copying an Image copies its block, so this keeps the old pixels while the call
            // changes dst.
            Image before = dst;
            member.call(dst, src, mask, r.x, r.y, r.w, r.h, r.sx, r.sy);
            for (int32_t Y = 0; Y < 7; ++Y)
                for (int32_t X = 0; X < 9; ++X) {
                    // For a width or height of zero or less this is false everywhere, so those
                    // rectangles expect an unchanged image.
                    const bool inside = X >= r.x && X < r.x + r.w && Y >= r.y && Y < r.y + r.h;
                    uint8_t want = before.at(X, Y);
                    if (inside) {
                        // The bit is chosen by the destination position in the image, not in the
                        // rectangle. Pixel (4, 2) uses bit 2 * 4 + 0 = 8, which is set in 0x0525;
                        // pixel (5, 2) uses bit 9, which is clear.
                        const bool bit = (kWord >> ((Y & 3) * 4 + (X & 3))) & 1;
                        // The source position is worked out only for inside pixels. For others it
                        // could fall outside the 12 x 10 source, and at() has no range check.
                        want = member.rule(want, src.at(r.sx + X - r.x, r.sy + Y - r.y), mask.at(X, Y), bit);
                    }
                    // An ASSERT ends the whole test at the first wrong pixel, so the trace above
                    // names the one member and rectangle to look at.
                    ASSERT_EQ(dst.at(X, Y), want) << "at " << X << "," << Y;
                }
            // Row filler of the destination is never a pixel.
            for (int32_t row = 0; row < 7; ++row)
                for (int32_t pad = 9; pad < 12; ++pad) ASSERT_EQ(dst.memory_row(row, pad), 0);
        }
    }
}

// The same family through the SIMD routines selected by _LumoUseMMX.
TEST(ClippedFamily, KeyedCopiesThroughTheSwitchMatchThePlainOnes) {
    for (const auto& r : kRects) {
        // Covers no pattern bits (0), a full pattern (16), levels on both sides of 16 and the
        // largest 5-bit number, 31.
        for (int level : {0, 1, 5, 8, 15, 16, 17, 31}) {
            SCOPED_TRACE(::testing::Message() << "level " << level << " rect " << r.x << "," << r.y);
            Image src(12, 10);
            // Values run from 2 to 5, so key 3 of the first copy and key 4 of the second both
            // occur.
            src.paint([](int32_t x, int32_t y) { return (x * 5 + y) % 4 + 2; });
            Image plain(9, 7, 50), simd(9, 7, 50);
            _LumoUseMMX(0);
            _LumoTransparentDIBBits(plain.info(), plain.bits(), r.x, r.y, r.w, r.h, src.info(), src.bits(), r.sx, r.sy,
                                    kKey);
            // x and y are swapped here on purpose or not, the effect is a second rectangle at the
            // mirrored position, drawn over the first copy. Its source still fits: the largest
            // rectangle reads columns 3 to 11 and rows 2 to 8 of the 12 x 10 source.
            _LumoTransparentDIBBitsEx(plain.info(), plain.bits(), r.y, r.x, r.w, r.h, src.info(), src.bits(), r.sx,
                                      r.sy, 4, level);
            // From here the same two calls go through the switched routines. They must run in the
            // same order as above, because the second draws over the first.
            _LumoUseMMX(1);
            _LumoTransparentDIBBits(simd.info(), simd.bits(), r.x, r.y, r.w, r.h, src.info(), src.bits(), r.sx, r.sy,
                                    kKey);
            _LumoTransparentDIBBitsEx(simd.info(), simd.bits(), r.y, r.x, r.w, r.h, src.info(), src.bits(), r.sx, r.sy,
                                      4, level);
            // Switched off again before the check, so the setting doesn't reach later tests.
            _LumoUseMMX(0);
            // Compares the whole block, so a stray write into the header, the colour table or the
            // row filler fails too.
            EXPECT_EQ(simd.block(), plain.block());
        }
    }
}

}  // namespace

namespace {

// ---- edge cases of single members -------------------------------------------------------

TEST(KeyedCopy, KeyEverywhereLeavesTheDestinationForEveryWidthAndAlignment) {
    // With every source pixel equal to the key, nothing may change, with the switch off or on. A
    // routine that handles several pixels at once must therefore write old values back unchanged
    // or not write at all.
    for (int mmx : {0, 1}) {
        // Widths just below, at and just above 8 and 16 exercise both full groups of pixels and
        // the leftover ones at the end.
        for (int32_t width : {1, 2, 7, 8, 9, 15, 16, 17, 40}) {
            // Different starting columns change the alignment of the first pixel. The widest case
            // ends at 7 + 40 = 47, inside the 48 columns, so clipping plays no part.
            for (int32_t x : {0, 1, 3, 7}) {
                SCOPED_TRACE(::testing::Message() << "mmx " << mmx << " width " << width << " x " << x);
                Image src(48, 3, 255), dst(48, 3);
                // The values depend on position and stay below 255, so both a written key and a
                // pixel moved sideways would show.
                dst.paint([](int32_t X, int32_t Y) { return X + Y; });
                const Image before = dst;
                _LumoUseMMX(mmx);
                _LumoTransparentDIBBits(dst.info(), dst.bits(), x, 0, width, 3, src.info(), src.bits(), 0, 0, 255);
                _LumoUseMMX(0);
                EXPECT_EQ(dst.block(), before.block());
            }
        }
    }
}

// Fixes the two ends of the level scale: 16 opens every position and must equal the plain keyed
// copy, and 0 opens none and must leave the background of 9.
TEST(PatternCopy, LevelsSixteenAndZero) {
    Image src(8, 8), a(8, 8, 9), b(8, 8, 9), none(8, 8, 9);
    src.paint([](int32_t x, int32_t y) { return (x + y) % 3; });  // key 0 appears
    _LumoTransparentDIBBitsEx(a.info(), a.bits(), 1, 1, 6, 6, src.info(), src.bits(), 0, 0, 0, 16);
    _LumoTransparentDIBBits(b.info(), b.bits(), 1, 1, 6, 6, src.info(), src.bits(), 0, 0, 0);
    _LumoTransparentDIBBitsEx(none.info(), none.bits(), 1, 1, 6, 6, src.info(), src.bits(), 0, 0, 0, 0);
    EXPECT_EQ(a.block(), b.block());
    EXPECT_EQ(none.block(), Image(8, 8, 9).block());
}

// The shape only decides where to paint. Its key 255 on the diagonal keeps the old 1, and its
// other value, 4, must never reach the destination; 77 is drawn there instead.
TEST(PatternCopy, ColourStampPaintsTheShape) {
    Image shape(3, 2), dst(3, 2, 1);
    shape.paint([](int32_t x, int32_t y) { return x == y ? 255 : 4; });
    _LumoTransparentDIBBitsExColor(dst.info(), dst.bits(), 0, 0, 3, 2, shape.info(), shape.bits(), 0, 0, 255, 77, 16);
    EXPECT_EQ(dst.rows(), (Rows{{1, 77, 77}, {77, 1, 77}}));
}

TEST(PatternCopy, BitsFollowDestinationImageCoordinates) {
    // Level 1 (0x0001): only pixels with x % 4 == 0 and y % 4 == 0 take the
    // source, whatever the rectangle's origin.
    Image src(8, 8, 7), dst(8, 8);
    // The rectangle covers columns 3 to 7 and rows 2 to 7, where (4, 4) is the only position
    // divisible by 4 both ways. A pattern counted from the rectangle's corner would instead open
    // (3, 2), (7, 2), (3, 6) and (7, 6).
    _LumoCopyDIBBitsEx(dst.info(), dst.bits(), 3, 2, 5, 6, src.info(), src.bits(), 0, 0, 1);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(dst.at(x, y), (x == 4 && y == 4) ? 7 : 0) << x << "," << y;
}

// Source pixels are never copied: where the source is 5 the destination becomes 9, and where it is
// 6 the old 1 stays.
TEST(ExchangeCopy, TurnsOnlyTheMatchingPositions) {
    Image src(4, 2), dst(4, 2, 1);
    src.paint([](int32_t x, int32_t y) { return (x + y) % 2 ? 5 : 6; });
    _LumoExchangeCopyDIBBits(dst.info(), dst.bits(), 0, 0, 4, 2, src.info(), src.bits(), 0, 0, 9, 5);
    EXPECT_EQ(dst.rows(), (Rows{{1, 9, 1, 9}, {9, 1, 9, 1}}));
}

// The first call has a fully closed mask and must change nothing. The second opens one mask pixel
// to show which position is consulted.
TEST(MaskExchangeCopy, ReadsTheMaskAtTheDestinationPosition) {
    Image src(4, 4, 5), dst(4, 4, 1), mask(4, 4);
    _LumoMaskExchangeCopyDIBBits(dst.info(), dst.bits(), 0, 0, 4, 4, src.info(), src.bits(), 0, 0, 9, 5, mask.bits());
    EXPECT_EQ(dst.block(), Image(4, 4, 1).block());
    // For the rectangle at (2, 2), a mask read from its own corner would look at mask pixels (0,
    // 0) to (1, 1), which are closed, and nothing would be drawn.
    mask.at(3, 3) = 1;  // only the destination's bottom-right pixel is open
    _LumoMaskExchangeCopyDIBBits(dst.info(), dst.bits(), 2, 2, 2, 2, src.info(), src.bits(), 0, 0, 9, 5, mask.bits());
    EXPECT_EQ(dst.rows(), (Rows{{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 9}}));
}

// ---- flips ----------------------------------------------------------------------------------

struct FlipCase {
    // One mirrored copy. The routine is part of the case because the meaning of the source corner
    // depends on it: the keyed routines that turn upside down count sy from the bottom of the
    // source, the others from the top.
    const char* name;
    void (*call)(Image& dst, Image& src, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy);
    int32_t x, y, w, h, sx, sy;
    Rows expected;  // destination 4 x 3, background 0; source 6 x 4 = ramp
};

void ud(Image& d, Image& s, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy) {
    _LumoCopyDIBBitsUDInvert(d.info(), d.bits(), x, y, w, h, s.info(), s.bits(), sx, sy);
}
void lr(Image& d, Image& s, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy) {
    _LumoCopyDIBBitsLRInvert(d.info(), d.bits(), x, y, w, h, s.info(), s.bits(), sx, sy);
}
// Key 12 is the ramp value at (1, 1), so keyed cases that reach that source pixel expect a 0
// there.
void kud(Image& d, Image& s, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy) {
    _LumoTransparentDIBBitsUDInvert(d.info(), d.bits(), x, y, w, h, s.info(), s.bits(), sx, sy, 12);
}
void klr(Image& d, Image& s, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy) {
    _LumoTransparentDIBBitsLRInvert(d.info(), d.bits(), x, y, w, h, s.info(), s.bits(), sx, sy, 12);
}
void klrud(Image& d, Image& s, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy) {
    _LumoTransparentDIBBitsLRUDInvert(d.info(), d.bits(), x, y, w, h, s.info(), s.bits(), sx, sy, 12);
}

// Source ramp 6 x 4: row y holds 1 + x + 10 y, so rows are 1..6, 11..16, 21..26, 31..36.
TEST(FlippedCopies, ReadingOrderAndClipping) {
    // Clipping differs between the two kinds. With x = -1 and width 3, plain LR drops the first
    // source column and mirrors columns 1 and 2, giving 3, 2. Keyed LR from column 2 mirrors
    // columns 2 to 4 into 5, 4, 3 and then drops the first result, giving 4, 3. For keyed UD with
    // sy = 1, the top row reads source row 4 - 1 - 1 = 2.
    const FlipCase cases[] = {
        {"UD whole 4x3", ud, 0, 0, 4, 3, 0, 0, {{21, 22, 23, 24}, {11, 12, 13, 14}, {1, 2, 3, 4}}},
        {"UD at source offset", ud, 1, 0, 2, 2, 3, 1, {{0, 24, 25, 0}, {0, 14, 15, 0}, {0, 0, 0, 0}}},
        // Clipped at the top: the skipped rows come from the start of the
        // source, the destination is still written from the clipped bottom up.
        {"UD clipped top", ud, 0, -1, 2, 3, 0, 0, {{21, 22, 0, 0}, {11, 12, 0, 0}, {0, 0, 0, 0}}},
        {"LR whole", lr, 0, 0, 4, 1, 0, 0, {{4, 3, 2, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
        {"LR clipped left", lr, -1, 0, 3, 1, 0, 0, {{3, 2, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
        // Keyed upside down: sy counts from the bottom of the source, rows read upward.
        {"keyed UD", kud, 0, 0, 3, 2, 1, 1, {{22, 23, 24}, {0, 13, 14}, {0, 0, 0}}},
        {"keyed UD clipped top", kud, 0, -1, 2, 3, 0, 0, {{21, 22, 0, 0}, {11, 0, 0, 0}, {0, 0, 0, 0}}},
        {"keyed LR from column 0", klr, 0, 0, 4, 2, 0, 0, {{4, 3, 2, 1}, {14, 13, 0, 11}, {0, 0, 0, 0}}},
        // sx = 2: the mirror of source columns 2..4, never columns left of 0.
        {"keyed LR from column 2", klr, 0, 0, 3, 2, 2, 1, {{15, 14, 13, 0}, {25, 24, 23, 0}, {0, 0, 0, 0}}},
        {"keyed LR clipped left", klr, -1, 0, 3, 1, 2, 0, {{4, 3, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
        {"keyed LRUD from column 1", klrud, 1, 1, 3, 2, 1, 0, {{0, 0, 0, 0}, {0, 34, 33, 32}, {0, 24, 23, 22}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Image src(6, 4), dst(4, 3);
        src.paint(ramp);
        c.call(dst, src, c.x, c.y, c.w, c.h, c.sx, c.sy);
        Rows want = c.expected;
        // Some cases list only three columns; the missing fourth is background, so it is filled in
        // with 0 before the comparison.
        for (auto& row : want) row.resize(4, 0);
        EXPECT_EQ(dst.rows(), want);
    }
}

// Mirroring both ways turns the image by half a turn. The key sits at (2, 1), the centre of 5 x 3,
// which maps to itself, so exactly that pixel keeps the old 99.
TEST(FlippedCopies, KeyedTurnOfAWholeImageIsARotation) {
    Image src(5, 3), dst(5, 3, 99);
    src.paint([](int32_t x, int32_t y) { return (x == 2 && y == 1) ? 255 : ramp(x, y); });
    _LumoTransparentDIBBitsLRUDInvert(dst.info(), dst.bits(), 0, 0, 5, 3, src.info(), src.bits(), 0, 0, 255);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x) {
            const uint8_t s = src.at(4 - x, 2 - y);
            EXPECT_EQ(dst.at(x, y), s == 255 ? 99 : s) << x << "," << y;
        }
}

// Checks that sx is the left edge of the source rectangle, not its right edge: with sx = 4 and
// width 4 the mirror reads columns 7, 6, 5, 4.
TEST(FlippedCopies, KeyedMirrorReadsOnlyTheSourceRectangle) {
    // The source pixels live in an exact-size buffer: a read left of a row
    // start or before the buffer is caught by the address checker, and the
    // pixels show which columns were read.
    Image header(8, 2);
    // The header image only describes the size; the pixels passed to the calls are these 16 bytes,
    // two rows of 8.
    std::vector<uint8_t> pixels(static_cast<size_t>(header.stride()) * 2);
    for (int32_t row = 0; row < 2; ++row)
        for (int32_t x = 0; x < 8; ++x) pixels[row * 8 + x] = static_cast<uint8_t>(10 * row + x + 1);
    Image dst(4, 2);
    // Key 0 doesn't occur in the buffer, so all four columns of both rows must be written.
    _LumoTransparentDIBBitsLRInvert(dst.info(), dst.bits(), 0, 0, 4, 2, header.info(), pixels.data(), 4, 0, 0);
    // Image row 0 is memory row 1.
    EXPECT_EQ(dst.rows(), (Rows{{18, 17, 16, 15}, {8, 7, 6, 5}}));
    Image dst2(4, 2);
    // Upside down as well, the top row now comes from the last image row, which is memory row 0
    // and holds 1 to 8.
    _LumoTransparentDIBBitsLRUDInvert(dst2.info(), dst2.bits(), 0, 0, 4, 2, header.info(), pixels.data(), 4, 0, 0);
    EXPECT_EQ(dst2.rows(), (Rows{{8, 7, 6, 5}, {18, 17, 16, 15}}));
}

// ---- copies into top-down images, and tiles --------------------------------------------------

TEST(TopDownCopies, RowsAndClipping) {
    struct Case {
        const char* name;
        // Goes straight to the Image constructor, which stores the sign in the header; that sign
        // is how the routine learns the row order.
        int32_t dst_height;  // negative: top-down
        int32_t x, y, w, h;
        bool keyed;
        // The expected return value: the number of rows left after clipping. "top-down clipped
        // above" asks for 3 rows from y = -1 and must report 2.
        int32_t rows_copied;
        Rows expected;  // by image rows from the top, background 0, source 4 x 3 ramp, key 12
    };
    const Case cases[] = {
        {"top-down at 0,0", -3, 0, 0, 3, 2, false, 2, {{1, 2, 3}, {11, 12, 13}, {0, 0, 0}}},
        {"bottom-up at 0,1", 3, 0, 1, 3, 2, false, 2, {{0, 0, 0}, {1, 2, 3}, {11, 12, 13}}},
        {"top-down clipped above", -3, 1, -1, 3, 3, false, 2, {{0, 11, 12}, {0, 21, 22}, {0, 0, 0}}},
        {"top-down keyed", -3, 0, 1, 3, 2, true, 2, {{0, 0, 0}, {1, 2, 3}, {11, 0, 13}}},
        {"below", -3, 0, 3, 3, 2, false, 0, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
        {"negative width", -3, 0, 0, -1, 2, false, 0, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Image src(4, 3), dst(3, c.dst_height);
        src.paint(ramp);
        // The keyed call passes 0x10C as its key, and ramp value 12 must still be skipped, so only
        // the low byte counts.
        const int32_t rows =
            c.keyed ? _LumoSpriteCopyDIBtoDIB(dst.info(), dst.bits(), c.x, c.y, c.w, c.h, src.info(), src.bits(), 0, 0,
                                              0x100 | 12)
                    : _LumoCopyDIBtoDIB(dst.info(), dst.bits(), c.x, c.y, c.w, c.h, src.info(), src.bits(), 0, 0);
        EXPECT_EQ(rows, c.rows_copied);
        EXPECT_EQ(dst.rows(), c.expected);
    }
    // The first memory row of a top-down destination receives the source's top row.
    Image src(4, 3), dst(4, -3);
    src.paint(ramp);
    _LumoCopyDIBtoDIB(dst.info(), dst.bits(), 0, 0, 4, 3, src.info(), src.bits(), 0, 0);
    // rows() reads through at(), which follows the header's sign and hides the memory order, so
    // the order is checked here directly. In a bottom-up image this first byte would belong to the
    // bottom row and be 21.
    EXPECT_EQ(dst.memory_row(0, 0), 1);
    EXPECT_EQ(dst.memory_row(2, 3), 24);
}

// Tiles are clipped like every other copy: the destination blocks are exact,
// so a write outside one is caught by the address checker.
TEST(TileCopies, ClippedLikeEveryCopyAndUnchangedInside) {
    // The four tile routines share one loop, and these flags choose the call, the key test and
    // whether a return value is checked.
    struct Tile {
        const char* name;
        bool keyed;
        bool pattern_kind;  // the members that take a top-down destination
    };
    const Tile tiles[] = {{"Copy16x16DIBBits", false, false},
                          {"Transparent16x16DIBBits", true, false},
                          {"Copy16x16Pattern", false, true},
                          {"SpriteCopy16x16Pattern", true, true}};
    // On a 28 x 20 destination these give a tile inside, one cut at the bottom that just reaches
    // the right edge, one cut at the left and top, and one showing a single column. The last three
    // lie wholly outside and must draw nothing.
    const int32_t spots[][2] = {{2, 3}, {12, 12}, {-7, -9}, {27, 0}, {0, 27}, {-16, 0}, {20, 20}};
    for (const auto& t : tiles) {
        for (int32_t height : {20, -20}) {
            // Only the pattern members are run on a top-down destination.
            if (height < 0 && !t.pattern_kind) continue;
            for (const auto& spot : spots) {
                SCOPED_TRACE(::testing::Message()
                             << t.name << " height " << height << " at " << spot[0] << "," << spot[1]);
                Image src(40, 24), dst(28, height, 200);
                src.paint([](int32_t x, int32_t y) { return (x * 3 + y * 5) % 7; });
                // The 16 x 16 tile covers source columns 5 to 20 and rows 4 to 19, well inside 40
                // x 24. Key 2 is among the source values 0 to 6, and the background 200 is not.
                const int32_t sx = 5, sy = 4, key = 2;
                int32_t result = 0;
                if (!t.pattern_kind && !t.keyed)
                    _LumoCopy16x16DIBBits(dst.info(), dst.bits(), spot[0], spot[1], src.info(), src.bits(), sx, sy);
                if (!t.pattern_kind && t.keyed)
                    _LumoTransparent16x16DIBBits(dst.info(), dst.bits(), spot[0], spot[1], src.info(), src.bits(), sx,
                                                 sy, key);
                if (t.pattern_kind && !t.keyed)
                    result =
                        _LumoCopy16x16Pattern(dst.info(), dst.bits(), spot[0], spot[1], src.info(), src.bits(), sx, sy);
                if (t.pattern_kind && t.keyed)
                    result = _LumoSpriteCopy16x16Pattern(dst.info(), dst.bits(), spot[0], spot[1], src.info(),
                                                         src.bits(), sx, sy, key);
                if (t.pattern_kind) {
                    // The result is 16 even when the tile is cut or wholly outside, so it doesn't
                    // count drawn rows as the result of _LumoCopyDIBtoDIB does.
                    EXPECT_EQ(result, 16);
                }
                for (int32_t y = 0; y < 20; ++y)
                    for (int32_t x = 0; x < 28; ++x) {
                        // Position inside the unclipped tile. Values outside 0 to 15 mean the
                        // pixel must keep the background.
                        const int32_t i = x - spot[0], j = y - spot[1];
                        uint8_t want = 200;
                        if (i >= 0 && i < 16 && j >= 0 && j < 16) {
                            const uint8_t s = src.at(sx + i, sy + j);
                            if (!t.keyed || s != key) want = s;
                        }
                        ASSERT_EQ(dst.at(x, y), want) << x << "," << y;
                    }
            }
        }
    }
}

}  // namespace

namespace {

// ---- stretches ------------------------------------------------------------------------------

TEST(Stretch, SmallMappings) {
    // A source of sw x sh pixels from the corner (0, 0), stretched onto the rectangle at (x, y). A
    // clipped rectangle keeps the scale of its full size.
    struct Case {
        const char* name;
        int32_t sw, sh, x, y, w, h;
        Rows expected;  // destination 4 x 4, background 0; source = ramp
    };
    const Case cases[] = {
        {"2x2 onto 4x4 repeats blocks",
         2,
         2,
         0,
         0,
         4,
         4,
         {{1, 1, 2, 2}, {1, 1, 2, 2}, {11, 11, 12, 12}, {11, 11, 12, 12}}},
        {"4x4 onto 2x2 takes 0 and 2", 4, 4, 0, 0, 2, 2, {{1, 3, 0, 0}, {21, 23, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
        {"equal sizes copy", 3, 2, 1, 1, 3, 2, {{0, 0, 0, 0}, {0, 1, 2, 3}, {0, 11, 12, 13}, {0, 0, 0, 0}}},
        {"inside draws exactly the rectangle",
         1,
         1,
         1,
         1,
         2,
         2,
         {{0, 0, 0, 0}, {0, 1, 1, 0}, {0, 1, 1, 0}, {0, 0, 0, 0}}},
        // 2 -> 6 wide, 3 columns cut at the left: step 21845, start 65535, so
        // the drawn columns take 0, 1, 1 (floor of 65535, 87380, 109225 / 65536).
        {"enlarging, clipped left", 2, 1, -3, 0, 6, 1, {{1, 2, 2, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
        // 4 -> 2 tall, 1 row cut above: step 32768, start row 2.
        {"reducing, clipped top", 1, 4, 0, -1, 1, 2, {{21, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
        {"hanging over right and bottom", 2, 2, 2, 2, 4, 4, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 1, 1}, {0, 0, 1, 1}}},
        {"zero source width draws nothing", 0, 2, 0, 0, 4, 4, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
        {"zero destination height draws nothing",
         2,
         2,
         0,
         0,
         4,
         0,
         {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The source image is larger than the part being stretched, so a read past sw or sh would
        // bring in a ramp value that the expected rows don't contain.
        Image src(6, 6), dst(4, 4);
        src.paint(ramp);
        _LumoStretchDIBBits(dst.info(), dst.bits(), c.x, c.y, c.w, c.h, src.info(), src.bits(), 0, 0, c.sw, c.sh);
        EXPECT_EQ(dst.rows(), c.expected);
    }
}

// Two columns onto four repeats each twice. The key is passed as 0x121 and must match the pixel
// 0x21, so the right half keeps 50.
TEST(Stretch, KeyedStretchSkipsTheKey) {
    Image src(2, 1), dst(4, 1, 50);
    src.at(0, 0) = 7;
    src.at(1, 0) = 0x21;
    _LumoStretchTransparentDIBBits(dst.info(), dst.bits(), 0, 0, 4, 1, src.info(), src.bits(), 0, 0, 2, 1, 0x121);
    EXPECT_EQ(dst.rows(), (Rows{{7, 7, 50, 50}}));
}

// The source column of each drawn column, from the closed forms: enlarging
// floor((skipped + n) step / 65536), reducing start + ceil(n 65536 / step),
// both kept at or before the last source column.
int64_t unclamped_source(int64_t sw, int64_t dw, int64_t skipped, int64_t n) {
    // Gives the source position before it is held inside the source. Both sizes must be above
    // zero, and when reducing, dw * 65536 must be at least sw, or the step becomes 0 and divides.
    int64_t at;
    if (sw <= dw) {
        // When enlarging, the step is source pixels per drawn pixel in 16.16 form. Equal sizes
        // give exactly 65536, so the position is simply skipped + n.
        const uint64_t step = (uint64_t(sw) << 16) / uint64_t(dw);
        at = int64_t(((skipped + n) * step) >> 16);
    } else {
        // When reducing, the step is the other way round, drawn pixels per source pixel. For 1000
        // onto 999 it is 65470, and the last column, n = 998, gives 998 * 65536 / 65470 rounded up
        // = 1000, one past the end.
        const uint64_t step = (uint64_t(dw) << 16) / uint64_t(sw);
        // The skipped part is rounded down and the drawn part rounded up, each by itself. Joining
        // them into one division can give a different column.
        at = int64_t((uint64_t(skipped) << 16) / step) + int64_t((uint64_t(n) * 65536 + step - 1) / step);
    }
    return at;
}
// Holds the position at the last source column, so the 1000 in the example above becomes 999.
int64_t expected_source(int64_t sw, int64_t dw, int64_t skipped, int64_t n) {
    const int64_t at = unclamped_source(sw, dw, skipped, n);
    return at < sw - 1 ? at : sw - 1;
}

// One-row and one-column stretches with sources in exact-size buffers: a
// column past the row or a row before the pixels is caught by the address
// checker; the pixels give the column mapping (source pixel = its column).
struct AxisCase {
    // One axis of a stretch; the same cases serve for columns and for rows, where x is used as y.
    int32_t sw, dw, x;     // x < 0 clips -x positions at the start
    int32_t clamped_tail;  // drawn positions at the end that the clamp holds on the last source position
};
// The step is cut to a whole number, which shows most in the last case: 70000 onto 3 gives 196608
// / 70000 = 2, so the drawn positions read 0, 32768 and 65536.
const AxisCase kAxisCases[] = {
    {1000, 999, 0, 1},  // the last drawn column would read column 1000
    {1000, 999, -5, 1},       {1001, 1000, 0, 1},  {2000, 1999, 0, 1},
    {999, 1000, 0, 0},        {10, 3, 0, 0},       {7, 7, -2, 0},
    {300, 299, 0, 0},         {255, 254, -100, 0}, {65535, 65534, 0, 1},
    {65536, 65535, 0, 0},      // 16.16 steps with a width of 65536
    {65536, 65537, 0, 0},      // source x 65536 does not fit 32 bits
    {65537, 65536, -1000, 0},  // destination x 65536 does not fit 32 bits
    {70000, 3, 0, 0},
};

// Stretches a row whose pixels spell out their own column, so the destination shows directly which
// source column each drawn column read.
TEST(Stretch, ColumnMappingWithTheLastColumnClamped) {
    for (const auto& c : kAxisCases) {
        SCOPED_TRACE(::testing::Message() << c.sw << " -> " << c.dw << " x " << c.x);
        // Only its header and stride are used; the pixels come from the separate buffer below.
        Image header(c.sw, 1);
        std::vector<uint16_t> columns(static_cast<size_t>(c.sw));
        std::vector<uint8_t> pixels(static_cast<size_t>(header.stride()));
        // A negative x cuts that many columns at the start, and the remaining ones are numbered
        // from destination column 0.
        const int32_t drawn = c.dw + (c.x < 0 ? c.x : 0);
        // Two passes with the low and high byte of the column index.
        for (int pass = 0; pass < 2; ++pass) {
            // A pixel holds one byte but the columns go past 255, so one pass alone would accept a
            // column that is off by 256.
            for (int32_t i = 0; i < c.sw; ++i) pixels[i] = static_cast<uint8_t>(pass ? (i >> 8) : i);
            Image dst(c.dw, 1);
            _LumoStretchDIBBits(dst.info(), dst.bits(), c.x, 0, c.dw, 1, header.info(), pixels.data(), 0, 0, c.sw, 1);
            for (int32_t n = 0; n < drawn; ++n) {
                const int64_t want = expected_source(c.sw, c.dw, c.x < 0 ? -c.x : 0, n);
                ASSERT_EQ(dst.at(n, 0), pass ? uint8_t(want >> 8) : uint8_t(want)) << "column " << n;
            }
        }
        // The clamp acts only on the tail: before it the mapping stays inside by itself.
        int32_t held = 0;
        // Counts how often the formula alone would run past the source and compares this with the
        // table. It checks the test's own cases: without it, a case could stop reaching the clamp
        // unnoticed.
        for (int32_t n = 0; n < drawn; ++n)
            if (unclamped_source(c.sw, c.dw, c.x < 0 ? -c.x : 0, n) > c.sw - 1) ++held;
        EXPECT_EQ(held, c.clamped_tail);
    }
}

TEST(Stretch, RowMappingWithTheLastRowClamped) {
    for (const auto& c : kAxisCases) {
        if (c.sw > 70000 || c.dw > 70000) continue;
        SCOPED_TRACE(::testing::Message() << c.sw << " -> " << c.dw << " rows, y " << c.x);
        Image header(1, c.sw);
        // One pixel a row (stride 4): the value is the row from the top, low byte.
        std::vector<uint8_t> pixels(static_cast<size_t>(c.sw) * 4);
        // The header has a positive height, so memory starts with the bottom row and row r from
        // the top lies at memory row sw - 1 - r.
        for (int32_t r = 0; r < c.sw; ++r) pixels[static_cast<size_t>(c.sw - 1 - r) * 4] = static_cast<uint8_t>(r);
        Image dst(1, c.dw);
        // The column test with the axes exchanged: c.x is now the vertical position, and a
        // negative value cuts rows above.
        _LumoStretchDIBBits(dst.info(), dst.bits(), 0, c.x, 1, c.dw, header.info(), pixels.data(), 0, 0, 1, c.sw);
        const int32_t drawn = c.dw + (c.x < 0 ? c.x : 0);
        for (int32_t n = 0; n < drawn; ++n)
            ASSERT_EQ(dst.at(0, n), uint8_t(expected_source(c.sw, c.dw, c.x < 0 ? -c.x : 0, n))) << "row " << n;
    }
}

// Doubling 65536 columns gives a step of 32768. Column 1001 then reads 1001 * 32768 / 65536 = 500,
// whose low byte is 244.
TEST(Stretch, StepsAtAndBeyond65536KeepTheirShape) {
    // A 65536-wide source doubled: with 32-bit steps (65536 x 65536 wraps to
    // 0) every column would read column 0; the true mapping reads n / 2.
    Image header(65536, 1);
    std::vector<uint8_t> pixels(65536);
    for (int32_t i = 0; i < 65536; ++i) pixels[i] = static_cast<uint8_t>(i);
    Image dst(131072, 1);
    _LumoStretchDIBBits(dst.info(), dst.bits(), 0, 0, 131072, 1, header.info(), pixels.data(), 0, 0, 65536, 1);
    for (int32_t n : {0, 1, 2, 3, 511, 1001, 131070, 131071}) EXPECT_EQ(dst.at(n, 0), uint8_t(n / 2)) << n;
}

// ---- SIMD and plain keyed routines over a table of geometries ----------------------------------

TEST(KeyedCopySimd, AgreesWithThePlainRoutine) {
    // Position, size and source corner of one copy, tried with the plain and patterned pairs on
    // both destination widths.
    struct Geometry {
        int32_t x, y, w, h, sx, sy;
    };
    std::vector<Geometry> table;
    // Widths around 8, 16 and 32 are combined with aligned, unaligned and negative starts. In C++
    // the remainder of a negative number is negative or zero, so y runs from -3 to 1 and some
    // rectangles lose rows at the top. Source columns stay below 6 + 100 and rows below 1 + 4,
    // inside 120 x 6.
    for (int32_t w : {1, 3, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 64, 100})
        for (int32_t x : {0, 1, 2, 5, 8, 13, 15, -3, -17})
            for (int32_t sx : {0, 1, 6}) table.push_back({x, (w + x) % 3 - 1, w, 4, sx, (w % 2)});
    table.push_back({90, 0, 40, 3, 0, 0});   // cut at the right edge
    table.push_back({0, 5, 40, 3, 0, 0});    // cut at the bottom
    table.push_back({0, 8, 40, 3, 0, 0});    // below: nothing
    table.push_back({110, 0, 40, 3, 0, 0});  // right: nothing
    // A fixed start makes each run produce the same pixels, so a failure can be repeated. The
    // sequence carries on from case to case, so inserting a geometry changes the pixels of those
    // after it.
    uint32_t seed = 12345;
    auto random = [&seed] {
        // Unsigned arithmetic wraps modulo 2 to the 32, which the generator relies on; a signed
        // type would overflow.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0xFF;
    };
    // Destination widths 110 (every row at the same alignment) and 101 (rows
    // alternate between two alignments).
    for (int32_t dst_width : {110, 101})
        for (const auto& g : table) {
            Image src(120, 6);
            // About a third of the pixels are the key, mixed irregularly, so one group of pixels
            // usually holds both skipped and copied ones.
            src.paint([&](int32_t, int32_t) { return random() % 3 == 0 ? 0x42 : random(); });
            // The strides are 112 and 104 bytes. 112 is a multiple of 16, so each row starts
            // alike, while 104 shifts every second row by 8.
            Image base(dst_width, 8);
            base.paint([&](int32_t, int32_t) { return random(); });
            {
                SCOPED_TRACE(::testing::Message() << "dst width " << dst_width << " keyed w " << g.w << " x " << g.x
                                                  << " y " << g.y << " sx " << g.sx);
                // Both copies start from the same random background, so any difference comes from
                // the routines. They are called by name, without the switch.
                Image plain = base, simd = base;
                _LumoTransparentDIBBits_Normal(plain.info(), plain.bits(), g.x, g.y, g.w, g.h, src.info(), src.bits(),
                                               g.sx, g.sy, 0x42);
                _LumoTransparentDIBBitsMMXClip(simd.info(), simd.bits(), g.x, g.y, g.w, g.h, src.info(), src.bits(),
                                               g.sx, g.sy, 0x42);
                ASSERT_EQ(simd.block(), plain.block());
            }
            // Includes the empty and the full pattern and a level above 16. Each level starts from
            // base again, so results don't build up.
            for (int level : {0, 1, 3, 8, 13, 16, 20}) {
                SCOPED_TRACE(::testing::Message() << "dst width " << dst_width << " patterned level " << level << " w "
                                                  << g.w << " x " << g.x << " y " << g.y << " sx " << g.sx);
                Image plain = base, simd = base;
                _LumoTransparentDIBBitsEx_Normal(plain.info(), plain.bits(), g.x, g.y, g.w, g.h, src.info(), src.bits(),
                                                 g.sx, g.sy, 0x42, level);
                _LumoTransparentDIBBitsExMMXClip(simd.info(), simd.bits(), g.x, g.y, g.w, g.h, src.info(), src.bits(),
                                                 g.sx, g.sy, 0x42, level);
                ASSERT_EQ(simd.block(), plain.block());
            }
        }
}

}  // namespace

namespace {

// A keyed copy inside one image, moved by whole rows: the SIMD routine keeps
// the plain routine's top-down row order, so rows already written are read
// again the same way.
TEST(KeyedCopySimd, CopyInsideOneImageMatchesThePlainRowOrder) {
    // Destination and source corners of a copy inside one image, always 40 x 6 before clipping.
    struct Move {
        int32_t x, y, sx, sy;
    };
    // x equals sx in each move, so a row never overlaps itself sideways and the number of pixels
    // handled at once can't matter. In {5, 4, 5, 1} the copy is cut to rows 4 to 7, and row 7
    // reads row 4, which has already been written.
    const Move moves[] = {{0, 1, 0, 0}, {0, 0, 0, 1}, {3, 2, 3, 0}, {5, 4, 5, 1}};
    for (const auto& mv : moves) {
        // Level -1 is a marker of this test for the copy without a pattern; it is never passed to
        // a routine.
        for (int level : {-1, 8}) {
            SCOPED_TRACE(::testing::Message()
                         << "to " << mv.x << "," << mv.y << " from " << mv.sx << "," << mv.sy << " level " << level);
            Image plain(64, 8);
            plain.paint([](int32_t x, int32_t y) { return (x * 13 + y * 7) % 5; });
            // Taken before the first call, since that call overwrites its own source.
            Image simd = plain;
            if (level < 0) {
                _LumoTransparentDIBBits_Normal(plain.info(), plain.bits(), mv.x, mv.y, 40, 6, plain.info(),
                                               plain.bits(), mv.sx, mv.sy, 0);
                _LumoTransparentDIBBitsMMXClip(simd.info(), simd.bits(), mv.x, mv.y, 40, 6, simd.info(), simd.bits(),
                                               mv.sx, mv.sy, 0);
            } else {
                _LumoTransparentDIBBitsEx_Normal(plain.info(), plain.bits(), mv.x, mv.y, 40, 6, plain.info(),
                                                 plain.bits(), mv.sx, mv.sy, 0, level);
                _LumoTransparentDIBBitsExMMXClip(simd.info(), simd.bits(), mv.x, mv.y, 40, 6, simd.info(), simd.bits(),
                                                 mv.sx, mv.sy, 0, level);
            }
            EXPECT_EQ(simd.block(), plain.block());
        }
    }
}

}  // namespace
