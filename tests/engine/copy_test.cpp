// Rectangle copies: clip rules, keys, masks, patterns, flips, stretches,
// tiles and the SIMD keyed paths against the plain ones.
#include <gtest/gtest.h>

#include "copy_fixture.h"

using enginetest::Image;
using enginetest::Rows;

namespace {

// Source pixel value at (x, y): distinct for every pixel of a small image.
uint8_t ramp(int32_t x, int32_t y) { return static_cast<uint8_t>(1 + x + 10 * y); }

struct ClipCase {
    const char* name;
    int32_t x, y, width, height, sx, sy;
    Rows expected;  // destination 4 x 3, background 0
};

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
        Image src(6, 4), dst(4, 3);
        src.paint(ramp);
        _LumoCopyDIBBits(dst.info(), dst.bits(), c.x, c.y, c.width, c.height, src.info(), src.bits(), c.sx, c.sy);
        EXPECT_EQ(dst.rows(), c.expected);
    }
}

TEST(CopyDIBBits, LeavesRowFillerAlone) {
    Image src(3, 2, 7), dst(3, 2, 0);
    dst.memory_row(0, 3) = 0xEE;
    dst.memory_row(1, 3) = 0xEE;
    _LumoCopyDIBBits(dst.info(), dst.bits(), 0, 0, 3, 2, src.info(), src.bits(), 0, 0);
    EXPECT_EQ(dst.rows(), (Rows{{7, 7, 7}, {7, 7, 7}}));
    EXPECT_EQ(dst.memory_row(0, 3), 0xEE);
    EXPECT_EQ(dst.memory_row(1, 3), 0xEE);
}

}  // namespace

namespace {

// ---- the clipped family against the coordinate rule ---------------------------------
//
// Every member maps destination pixel (X, Y) of the clipped rectangle to
// source pixel (sx + X - x, sy + Y - y) and decides per pixel; the table
// gives each member's decision, the rectangles cover every clip side.

constexpr uint8_t kKey = 3;
constexpr uint8_t kColour = 200;
constexpr uint8_t kMatch = 5;
constexpr uint8_t kNew = 9;
constexpr int32_t kLevel = 5;       // pattern word 0x0525
constexpr uint16_t kWord = 0x0525;

struct Member {
    const char* name;
    void (*call)(Image& dst, Image& src, Image& mask, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx,
                 int32_t sy);
    // New destination value from (old, source, mask byte, pattern bit).
    uint8_t (*rule)(uint8_t old, uint8_t s, uint8_t m, bool bit);
};

const Member kMembers[] = {
    {"CopyDIBBits",
     [](Image& d, Image& s, Image&, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy) {
         _LumoCopyDIBBits(d.info(), d.bits(), x, y, w, h, s.info(), s.bits(), sx, sy);
     },
     [](uint8_t, uint8_t s, uint8_t, bool) { return s; }},
    {"TransparentDIBBits",
     [](Image& d, Image& s, Image&, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy) {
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
         _LumoTransparentDIBBitsMMXClip(d.info(), d.bits(), x, y, w, h, s.info(), s.bits(), sx, sy, kKey);
     },
     [](uint8_t o, uint8_t s, uint8_t, bool) { return s != kKey ? s : o; }},
    {"MaskCopyDIBBits",
     [](Image& d, Image& s, Image& m, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy) {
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
         _LumoCopyDIBBitsEx(d.info(), d.bits(), x, y, w, h, s.info(), s.bits(), sx, sy, 32 + kLevel);
     },
     [](uint8_t o, uint8_t s, uint8_t, bool b) { return b ? s : o; }},
    {"CopyDIBBitsExAsm",
     [](Image& d, Image& s, Image&, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy) {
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

struct Rect {
    int32_t x, y, w, h, sx, sy;
};
// Destination 9 x 7, source 12 x 10: every rectangle keeps its source inside.
const Rect kRects[] = {
    {2, 1, 5, 4, 3, 2},     // inside
    {-3, 2, 6, 3, 0, 1},    // over the left edge
    {1, -2, 4, 5, 2, 0},    // over the top edge
    {6, 4, 6, 6, 1, 1},     // over the right and bottom edges
    {-2, -3, 12, 10, 0, 0}, // over every edge
    {0, 7, 4, 2, 0, 0},     // just below: nothing
    {9, 0, 3, 3, 0, 0},     // just right: nothing
    {-4, 0, 4, 3, 0, 0},    // just left: nothing
    {0, -3, 3, 3, 0, 0},    // just above: nothing
    {1, 1, 0, 3, 0, 0},     // no column
    {1, 1, 3, 0, 0, 0},     // no row
    {1, 1, -2, 3, 0, 0},    // negative width
};

TEST(ClippedFamily, EveryMemberFollowsTheClipRuleAndItsPixelTest) {
    for (const auto& member : kMembers) {
        for (const auto& r : kRects) {
            SCOPED_TRACE(::testing::Message() << member.name << " rect " << r.x << "," << r.y << " " << r.w << "x"
                                              << r.h << " from " << r.sx << "," << r.sy);
            _LumoUseMMX(0);
            Image src(12, 10), dst(9, 7), mask(9, 7);
            src.paint([](int32_t x, int32_t y) { return (x * 7 + y * 3) % 6 + 1; });  // holds kKey and kMatch
            dst.paint([](int32_t x, int32_t y) { return 100 + x + 10 * y; });
            mask.paint([](int32_t x, int32_t y) { return (x + 2 * y) % 3 == 0 ? 0 : 1 + x; });
            Image before = dst;
            member.call(dst, src, mask, r.x, r.y, r.w, r.h, r.sx, r.sy);
            for (int32_t Y = 0; Y < 7; ++Y)
                for (int32_t X = 0; X < 9; ++X) {
                    const bool inside = X >= r.x && X < r.x + r.w && Y >= r.y && Y < r.y + r.h;
                    uint8_t want = before.at(X, Y);
                    if (inside) {
                        const bool bit = (kWord >> ((Y & 3) * 4 + (X & 3))) & 1;
                        want = member.rule(want, src.at(r.sx + X - r.x, r.sy + Y - r.y), mask.at(X, Y), bit);
                    }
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
        for (int level : {0, 1, 5, 8, 15, 16, 17, 31}) {
            SCOPED_TRACE(::testing::Message() << "level " << level << " rect " << r.x << "," << r.y);
            Image src(12, 10);
            src.paint([](int32_t x, int32_t y) { return (x * 5 + y) % 4 + 2; });
            Image plain(9, 7, 50), simd(9, 7, 50);
            _LumoUseMMX(0);
            _LumoTransparentDIBBits(plain.info(), plain.bits(), r.x, r.y, r.w, r.h, src.info(), src.bits(), r.sx, r.sy,
                                    kKey);
            _LumoTransparentDIBBitsEx(plain.info(), plain.bits(), r.y, r.x, r.w, r.h, src.info(), src.bits(), r.sx,
                                      r.sy, 4, level);
            _LumoUseMMX(1);
            _LumoTransparentDIBBits(simd.info(), simd.bits(), r.x, r.y, r.w, r.h, src.info(), src.bits(), r.sx, r.sy,
                                    kKey);
            _LumoTransparentDIBBitsEx(simd.info(), simd.bits(), r.y, r.x, r.w, r.h, src.info(), src.bits(), r.sx,
                                      r.sy, 4, level);
            _LumoUseMMX(0);
            EXPECT_EQ(simd.block(), plain.block());
        }
    }
}

}  // namespace
