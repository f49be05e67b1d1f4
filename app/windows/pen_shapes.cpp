/*
 * Builds the stock pen bitmaps from a compact table of pixel runs and holds them in one global
 * array that windows and brushes share. LoadDefaultPens makes a fresh set in a local array, where
 * draw_stock paints each shape's runs as 0 over a field of 255. It touches the global array only
 * once the whole set exists, freeing the old shapes and then copying in the new pointers, so a
 * failed load leaves the current pens in place.
 */
#include "windows/pen_shapes.h"

#include <cstring>

DibSurface* pen_shapes[kPenShapeCount] = {};

namespace {

// The stock shapes: their rows, and the inside run of each row of the upper
// half from the top down (the middle row last when the count is odd); the
// rows below the middle mirror them.
struct Run {
    // Both ends belong to the run: {14, 16} is three pixels.
    int8_t from, to;
};
struct StockShape {
    int8_t first_row, last_row;
    // Sixteen runs suffice for a shape of 32 rows, as only the upper half is stored.
    Run runs[16];
};
const StockShape kStock[kPenShapeCount] = {
    {15, 15, {{15, 15}}},
    {14, 17, {{16, 17}, {15, 18}}},
    {13, 17, {{14, 16}, {13, 17}, {13, 17}}},
    {12, 18, {{14, 16}, {13, 17}, {12, 18}, {12, 18}}},
    {11, 19, {{13, 17}, {12, 18}, {11, 19}, {11, 19}, {11, 19}}},
    {9, 21, {{14, 16}, {12, 18}, {11, 19}, {10, 20}, {10, 20}, {9, 21}, {9, 21}}},
    {8, 23, {{14, 17}, {12, 19}, {11, 20}, {10, 21}, {9, 22}, {9, 22}, {8, 23}, {8, 23}}},
    {6, 25, {{13, 18}, {11, 20}, {9, 22}, {8, 23}, {8, 23}, {7, 24}, {7, 24}, {6, 25}, {6, 25}, {6, 25}}},
    {15, 16, {{15, 16}}},
    {14, 16, {{14, 16}, {14, 16}}},
    {13, 18, {{13, 18}, {13, 18}, {13, 18}}},
    {11, 20, {{11, 20}, {11, 20}, {11, 20}, {11, 20}, {11, 20}}},
    {5, 26, {{5, 26}, {5, 26}, {5, 26}, {5, 26}, {5, 26}, {5, 26}, {5, 26}, {5, 26}, {5, 26}, {5, 26}, {5, 26}}},
    {0, 31, {{0, 31}, {0, 31}, {0, 31}, {0, 31}, {0, 31}, {0, 31}, {0, 31}, {0, 31},
             {0, 31}, {0, 31}, {0, 31}, {0, 31}, {0, 31}, {0, 31}, {0, 31}, {0, 31}}},
    {3, 28, {{12, 19}, {10, 21}, {8, 23}, {7, 24}, {6, 25}, {5, 26}, {5, 26}, {4, 27}, {4, 27}, {3, 28}, {3, 28},
             {3, 28}, {3, 28}}},
    {0, 31, {{12, 19}, {9, 22}, {7, 24}, {6, 25}, {5, 26}, {4, 27}, {3, 28}, {2, 29}, {2, 29}, {1, 30}, {1, 30},
             {1, 30}, {0, 31}, {0, 31}, {0, 31}, {0, 31}}},
};

void draw_stock(DibSurface* surface, const StockShape& shape) {
    const int rows = shape.last_row - shape.first_row + 1;
    for (int r = 0; r < rows; ++r) {
        // With 5 rows, r = 0, 1, 2 take runs 0, 1, 2 and r = 3, 4 take runs 1, 0.
        const Run& run = shape.runs[r < (rows + 1) / 2 ? r : rows - 1 - r];
        BYTE* row = SurfaceRow(surface, shape.first_row + r);
        for (int x = run.from; x <= run.to; ++x) row[x] = 0;
    }
}

}  // namespace

int LoadDefaultPens() {
    DibSurface* made[kPenShapeCount] = {};
    for (int i = 0; i < kPenShapeCount; ++i) {
        made[i] = SurfaceNewSized(32, 32);
        if (!made[i]) {
            for (DibSurface* s : made) SurfaceDelete(s, 1);
            return 0;
        }
        // Black everywhere but entry 255, which is white.
        RGBQUAD* colours = SurfaceColours(made[i]);
        std::memset(colours, 0, 256 * sizeof(RGBQUAD));
        colours[255] = RGBQUAD{255, 255, 255, 0};
        SurfaceSyncPalette(made[i]);
        // A width of 32 is a multiple of 4, so the 8-bit rows carry no padding and 1024 bytes
        // cover the image.
        std::memset(made[i]->bits, 255, 32 * 32);
        draw_stock(made[i], kStock[i]);
    }
    FreeDefaultPens();
    std::memcpy(pen_shapes, made, sizeof(made));
    return 1;
}

void FreeDefaultPens() {
    for (DibSurface*& shape : pen_shapes) {
        if (shape) SurfaceDelete(shape, 1);
        shape = nullptr;
    }
}
