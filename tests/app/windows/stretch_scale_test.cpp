// The stretch's scaler against the engine's own stretch: every routine the
// processor has must write the engine's pixels, enlarging, reducing, one
// pixel wide or high, odd sizes, and rectangles touching the source's right
// and bottom edges (where a wide load would leave the row).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "lumo32.h"
#include "windows/stretch_scale.h"

namespace {

// Owns one DibSurface for the length of a scope. Copying is deleted because two owners would both
// hand the same pointer to SurfaceDelete. The allocation can fail and leave s null, so the tests
// assert on s before touching its pixels.
struct Surface {
    DibSurface* s;
    Surface(int32_t w, int32_t h) : s(SurfaceNewSized(w, h)) {}
    ~Surface() { SurfaceDelete(s, 1); }
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
};

// Every byte of the rows, padding included.
std::string Bytes(const DibSurface* s) {
    return std::string(reinterpret_cast<const char*>(s->bits),
                       size_t(SurfaceStride(SurfaceWidth(s)) * SurfaceHeight(s)));
}

// For each case the engine's stretch draws the reference once, then each routine scales the same
// random source into a fresh surface and is compared with that reference. An ASSERT leaves the
// whole test body, so the first wrong row ends the run, and the two traces name the case and
// routine it came from.
TEST(StretchScale, EveryRoutineWritesTheEnginesPixels) {
    struct Case {
        const char* name;
        int32_t source_width, source_height;  // the whole source image
        int32_t left, top, width, height;     // the rectangle scaled
        int32_t to_width, to_height;
    };
    // The rectangle rows are chosen so that left + width and top + height land exactly on the
    // source's size: 130 + 73 = 203 and 4 + 26 = 30 in one, 100 + 157 = 257 and 33 + 31 = 64 in
    // the other. Keep those sums if the numbers change, or the edge is no longer tested.
    const Case cases[] = {
        {"enlarging 2 x 2 to 4 x 4", 2, 2, 0, 0, 2, 2, 4, 4},
        {"reducing 4 x 4 to 2 x 2", 4, 4, 0, 0, 4, 4, 2, 2},
        {"equal size", 130, 7, 0, 0, 130, 7, 130, 7},
        {"enlarging by 1.5, wide", 300, 40, 0, 0, 300, 40, 450, 60},
        {"enlarging by a large odd ratio", 13, 5, 0, 0, 13, 5, 517, 41},
        {"reducing slightly", 333, 21, 0, 0, 333, 21, 301, 19},
        {"reducing by about 2", 401, 31, 0, 0, 401, 31, 199, 15},
        {"reducing by about 3.9", 1000, 9, 0, 0, 1000, 9, 257, 3},
        {"reducing past four pieces a block", 2000, 5, 0, 0, 2000, 5, 129, 2},
        {"one pixel wide", 1, 17, 0, 0, 1, 17, 1, 40},
        {"one pixel high", 97, 1, 0, 0, 97, 1, 211, 1},
        {"to one pixel", 97, 33, 0, 0, 97, 33, 1, 1},
        {"from one pixel", 1, 1, 0, 0, 1, 1, 131, 3},
        {"a rectangle at the right edge of an odd-wide image", 203, 30, 130, 4, 73, 26, 211, 50},
        {"a rectangle at the bottom right, reduced", 257, 64, 100, 33, 157, 31, 70, 9},
        {"a rectangle inside, enlarged", 500, 50, 77, 11, 65, 13, 640, 27},
    };
    // The fixed seed gives the same pixels on each run, so a failure can be repeated. The
    // generator runs on through the table, so inserting a case changes the pixels of those after
    // it.
    std::mt19937 random(20);
    const ScaleRoutine routines[] = {ScaleRoutine::kBest, ScaleRoutine::kPlain, ScaleRoutine::kShuffle16,
                                     ScaleRoutine::kShuffle64};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Surface from(c.source_width, c.source_height), expected(c.to_width, c.to_height);
        ASSERT_TRUE(from.s && expected.s);
        for (int32_t y = 0; y < c.source_height; ++y)
            for (int32_t x = 0; x < c.source_width; ++x) SurfaceRow(from.s, y)[x] = uint8_t(random());
        _LumoStretchDIBBits(expected.s->header, expected.s->bits, 0, 0, c.to_width, c.to_height, from.s->header,
                            from.s->bits, c.left, c.top, c.width, c.height);
        for (ScaleRoutine routine : routines) {
            SCOPED_TRACE(int(routine));
            // A routine the processor lacks is skipped, not failed, so a pass speaks only for the
            // routines this machine can run.
            if (!ScaleRoutineAvailable(routine)) continue;
            Surface to(c.to_width, c.to_height);
            ASSERT_TRUE(to.s);
            ASSERT_TRUE(ScaleSurfaceRect(to.s, from.s, c.left, c.top, c.width, c.height, routine));
            // Only to_width bytes of a row are compared. The padding up to the stride is left out,
            // so a routine may leave other bytes there than the engine does.
            for (int32_t y = 0; y < c.to_height; ++y)
                ASSERT_EQ(std::memcmp(SurfaceRow(to.s, y), SurfaceRow(expected.s, y), size_t(c.to_width)), 0)
                    << "row " << y;
        }
    }
}

// The copy made row by row: the scaled pixels in the copy's top-left
// corner, as far as they reach, and every other byte of it untouched.
TEST(StretchScale, TheRowCopyIsAPlainCopyAtTheCorner) {
    struct Case {
        const char* name;
        int32_t to_width, to_height;
        int32_t copy_width, copy_height;
    };
    // Worked case: a 130 x 9 result against a 101 x 43 copy fills columns 0 to 100 of rows 0 to 8,
    // and rows 9 to 42 keep their fill.
    const Case cases[] = {
        {"larger than the copy", 150, 70, 101, 43},
        {"the copy's size", 101, 43, 101, 43},
        {"smaller than the copy", 67, 20, 101, 43},
        {"wider, lower", 130, 9, 101, 43},
        {"one pixel", 1, 1, 3, 3},
    };
    std::mt19937 random(9);
    Surface from(101, 43);
    ASSERT_TRUE(from.s);
    for (int32_t y = 0; y < 43; ++y)
        for (int32_t x = 0; x < 101; ++x) SurfaceRow(from.s, y)[x] = uint8_t(random());
    const ScaleRoutine routines[] = {ScaleRoutine::kPlain, ScaleRoutine::kShuffle16, ScaleRoutine::kShuffle64};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (ScaleRoutine routine : routines) {
            SCOPED_TRACE(int(routine));
            if (!ScaleRoutineAvailable(routine)) continue;
            Surface to(c.to_width, c.to_height), copy(c.copy_width, c.copy_height);
            ASSERT_TRUE(to.s && copy.s);
            // The marker value covers the padding too, so a store running past the copied pixels
            // shows up in the check below.
            std::memset(copy.s->bits, 0xAB, size_t(SurfaceStride(c.copy_width) * c.copy_height));
            ASSERT_TRUE(ScaleSurfaceRect(to.s, from.s, 0, 0, 101, 43, routine, copy.s));
            for (int32_t y = 0; y < c.copy_height; ++y) {
                const BYTE* row = SurfaceRow(copy.s, y);
                for (int32_t x = 0; x < int32_t(SurfaceStride(c.copy_width)); ++x) {
                    // The row needs no test against copy_height, since the loop already stops
                    // there. The same condition guards the read from `to`, which may be smaller
                    // than the copy: in the one-pixel case only (0, 0) is read from it.
                    const bool copied = x < c.to_width && x < c.copy_width && y < c.to_height;
                    ASSERT_EQ(row[x], copied ? SurfaceRow(to.s, y)[x] : 0xAB) << x << "," << y;
                }
            }
        }
    }
    Surface to(10, 10);
    ASSERT_TRUE(to.s);
    // The copy must be a surface of its own. Passing the source or the destination as the copy is
    // refused with false, although the 5 x 5 rectangle itself lies well inside the 101 x 43
    // source.
    EXPECT_FALSE(ScaleSurfaceRect(to.s, from.s, 0, 0, 5, 5, ScaleRoutine::kBest, from.s));
    EXPECT_FALSE(ScaleSurfaceRect(to.s, from.s, 0, 0, 5, 5, ScaleRoutine::kBest, to.s));
}

// Zero width and zero height are tried separately, and both must return false. The snapshot taken
// beforehand includes the padding, so a stray write anywhere in the rows would be noticed.
TEST(StretchScale, AnEmptyRectangleWritesNothing) {
    Surface from(8, 8), to(4, 4);
    ASSERT_TRUE(from.s && to.s);
    std::memset(to.s->bits, 9, size_t(SurfaceStride(4) * 4));
    const std::string before = Bytes(to.s);
    EXPECT_FALSE(ScaleSurfaceRect(to.s, from.s, 0, 0, 0, 8));
    EXPECT_FALSE(ScaleSurfaceRect(to.s, from.s, 0, 0, 8, 0));
    EXPECT_EQ(Bytes(to.s), before);
}

}  // namespace
