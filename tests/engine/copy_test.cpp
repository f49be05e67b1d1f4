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
