// The gradient's row-at-a-time colours against the pixel-at-a-time ramp
// they replace: random geometries, ramps and rows, odd widths, positions
// before the start, past the end and not a number, with and without AVX2.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "ramp_rows.h"

namespace {

// The row runs from left up to but not including right, so {5, 18} is 13 pixels. The widths 37,
// 13, 301, 257, 1 and 77 are all odd, which leaves pixels over after any even-sized vector group.
struct RampCase {
    const char* name;
    int colours;
    int64_t left, right;   // the row's pixels
};

const RampCase kCases[] = {
    {"one entry", 1, 0, 37},           {"two entries, odd width", 2, 5, 18},
    {"sixteen entries", 16, 0, 301},   {"a full ramp", ramp::kMaxColours, 3, 260},
    {"a single pixel", 7, 11, 12},     {"far columns", 200, 30000, 30077},
};

TEST(RampRows, RowColoursMatchTheRampPixelByPixel)
{
    // A fixed seed repeats the same geometries on each run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 rng(21);
    std::uniform_real_distribution<double> coordinate(-300, 600);
    std::uniform_int_distribution<int> byte(0, 255);
    for (const RampCase& c : kCases) {
        ramp::Settings s;
        s.colours = c.colours;
        // Fills the whole table, not just the first c.colours entries, so a path that alone reads
        // past the count is likely to pick a different colour.
        for (int i = 0; i < ramp::kMaxColours; ++i) s.data[i] = static_cast<uint8_t>(byte(rng));
        for (int shape = 0; shape < 12; ++shape) {
            ramp::Geometry g;
            g.linear = shape % 2 == 0;
            // Whole-pixel points as the drag box gives them.
            g.x0 = std::floor(coordinate(rng));
            g.y0 = std::floor(coordinate(rng));
            g.x1 = std::floor(coordinate(rng));
            g.y1 = std::floor(coordinate(rng));
            if (g.linear) {
                g.length = std::sqrt((g.x1 - g.x0) * (g.x1 - g.x0) + (g.y1 - g.y0) * (g.y1 - g.y0));
                g.per_length = g.length > 0 ? 1 / g.length : 0;
            } else {
                // The floor gives -300 to 599, so a circle's length lies between 1 and 900 and is
                // never zero.
                g.length = std::floor(coordinate(rng)) + 301;
            }
            // Zero length arises when a linear ramp's two points coincide; there is no direction
            // to measure along, so no Ramp is built.
            if (!(g.length > 0)) continue;
            const ramp::Ramp r(s, g.length);
            for (const bool wide : {false, true}) {
                ramp::RowColours colours(g, r, c.left, c.right, wide);
                std::vector<uint8_t> line(c.right - c.left);
                // The reference colour takes x and y besides the ramp position, so neighbouring
                // rows are compared as well as distant ones. Row 601 lies below every generated
                // point, whose coordinates stay under 600.
                for (const int64_t y : {int64_t(0), int64_t(1), int64_t(2), int64_t(3), int64_t(150), int64_t(601)}) {
                    SCOPED_TRACE(testing::Message() << c.name << (g.linear ? ", linear" : ", circular") << " from ("
                                                    << g.x0 << ", " << g.y0 << ") length " << g.length << ", row "
                                                    << y << (wide ? ", AVX2 where there" : ", plain"));
                    colours.Row(y, line.data());
                    for (int64_t x = c.left; x < c.right; ++x)
                        ASSERT_EQ(line[x - c.left], r.at(g.at(x, y), x, y)) << "column " << x;
                }
            }
        }
    }
}

// Positions around the entries' edges and outside the ramp, as both paths see them.
TEST(RampRows, WideEntriesMatchThePlainOnes)
{
    // EntriesAvx2 is called directly below, and its instructions would fault on a processor that
    // lacks them.
    if (!ramp::HaveAvx2()) GTEST_SKIP() << "no AVX2 here";
#if defined(__x86_64__)
    std::mt19937 rng(22);
    ramp::Settings s;
    for (const int n : {1, 2, 3, 17, ramp::kMaxColours}) {
        s.colours = n;
        for (const double length : {1.0, 7.0, 100.5, 2895.0}) {
            SCOPED_TRACE(testing::Message() << n << " entries, length " << length);
            const ramp::Ramp r(s, length);
            std::uniform_real_distribution<double> around(-0.2 * length, 1.2 * length);
            // 203 is fifty groups of four doubles, the width of an AVX2 register, plus three left
            // over, so the tail is compared too.
            std::vector<double> t(203);
            for (auto& v : t) v = around(rng);
            // Each entry's edges exactly, and values no fill should meet.
            for (int i = 0; i < 40 && i < n; ++i) t[i] = length * i / (n > 1 ? n - 1 : 1);
            // The edge loop stops at index 39, so these slots replace random values and no edge.
            // Converting NaN, infinity or 1e300 to an integer is undefined in C++, so the two
            // paths can agree dependably only if they settle such values before converting.
            t[41] = std::numeric_limits<double>::quiet_NaN();
            t[42] = std::numeric_limits<double>::infinity();
            t[43] = -std::numeric_limits<double>::infinity();
            t[44] = 1e300;
            t[45] = -0.0;
            std::vector<int32_t> plain_entry(t.size()), plain_level(t.size()), wide_entry(t.size()),
                wide_level(t.size());
            ramp::EntriesPlain(r, t.data(), int64_t(t.size()), plain_entry.data(), plain_level.data());
            ramp::EntriesAvx2(r, t.data(), int64_t(t.size()), wide_entry.data(), wide_level.data());
            EXPECT_EQ(wide_entry, plain_entry);
            EXPECT_EQ(wide_level, plain_level);
        }
    }
#endif
}

}  // namespace
