// The stock pen shapes.
#include <gtest/gtest.h>

#include <algorithm>

#include "windows/pen_shapes.h"

namespace {

// Loads the stock pen shapes and checks them as 32 x 32 pictures in which index 0 is inside the
// shape and 255 outside. The test goes over all shapes for colours, pixel values and symmetry,
// then uses inside_count for the areas of the single pixel and the squares, and looks at the edges
// of the largest disc. LoadDefaultPens fills pen_shapes and FreeDefaultPens empties it again.
int inside_count(const DibSurface* s) {
    int n = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) n += SurfaceRow(s, y)[x] == 0;
    return n;
}

TEST(PenShapes, StockShapes) {
    ASSERT_EQ(LoadDefaultPens(), 1);
    for (int i = 0; i < kPenShapeCount; ++i) {
        ASSERT_NE(pen_shapes[i], nullptr);
        const RGBQUAD* c = SurfaceColours(pen_shapes[i]);
        EXPECT_EQ(c[0].rgbRed + c[0].rgbGreen + c[0].rgbBlue, 0);
        EXPECT_EQ(c[255].rgbRed + c[255].rgbGreen + c[255].rgbBlue, 765);
        EXPECT_EQ(c[128].rgbRed + c[128].rgbGreen + c[128].rgbBlue, 0);
        // Start values beyond both ends, so the first inside pixel sets both. A shape without
        // inside pixels would leave 32 and -1, and the symmetry loop would then compare nothing.
        int first = 32, last = -1;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                BYTE v = SurfaceRow(pen_shapes[i], y)[x];
                ASSERT_TRUE(v == 0 || v == 255);
                if (v == 0) {
                    first = std::min(first, y);
                    last = std::max(last, y);
                }
            }
        }
        // Every stock shape is symmetric top to bottom within its rows.
        for (int k = 0; first + k <= last; ++k)
            for (int x = 0; x < 32; ++x)
                ASSERT_EQ(SurfaceRow(pen_shapes[i], first + k)[x], SurfaceRow(pen_shapes[i], last - k)[x]) << i;
    }
    // One pixel; the squares; the whole cell.
    EXPECT_EQ(inside_count(pen_shapes[0]), 1);
    EXPECT_EQ(SurfaceRow(pen_shapes[0], 15)[15], 0);
    // Compared by area alone: shape 10 must have 6 * 6 = 36 inside pixels, and shape 13 fills the
    // cell with 32 * 32 = 1024.
    struct Square {
        int shape, side;
    } squares[] = {{8, 2}, {9, 3}, {10, 6}, {11, 10}, {12, 22}, {13, 32}};
    for (auto s : squares) EXPECT_EQ(inside_count(pen_shapes[s.shape]), s.side * s.side) << s.shape;
    // The largest disc touches each edge of its cell only in rows and columns 12 to 19.
    const DibSurface* big = pen_shapes[15];
    // One index serves all four edges, the top and bottom rows and the left and right columns.
    for (int i = 0; i < 32; ++i) {
        bool middle = i >= 12 && i <= 19;
        EXPECT_EQ(SurfaceRow(big, 0)[i] == 0, middle) << i;
        EXPECT_EQ(SurfaceRow(big, 31)[i] == 0, middle) << i;
        EXPECT_EQ(SurfaceRow(big, i)[0] == 0, middle) << i;
        EXPECT_EQ(SurfaceRow(big, i)[31] == 0, middle) << i;
    }
    FreeDefaultPens();
    EXPECT_EQ(pen_shapes[0], nullptr);
}

}  // namespace
