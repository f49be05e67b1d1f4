// The pixel mixer of the soften, darken and lighten tools, the stroke loops
// against the one-pixel form, the tools as the canvas drives them, and the
// strength fields of their dialog.
#include <gtest/gtest.h>

#include <vector>

#include "canvas/mix_tools.h"
#include "canvas_fixture.h"
#include "core/doc/undo.h"
#include "quillet_plugin.h"
#include "state/settings.h"

namespace {

using canvastest::ToolDoc;

// A 3 x 3 image of a few colours far apart, so that the ordered dither
// cannot move a result to another entry. Entries past 6 repeat black.
struct Tiny {
    Tiny()
    {
        // RGBQUAD lists blue first, so entry 3 is red. Entry 5 repeats the white of entry 1 to
        // show which of two equal entries a result is mapped to.
        const RGBQUAD table[7] = {{0, 0, 0, 0},       {255, 255, 255, 0}, {128, 128, 128, 0}, {0, 0, 255, 0},
                                  {51, 51, 51, 0},    {255, 255, 255, 0}, {60, 200, 60, 0}};
        for (int i = 0; i < 256; ++i) image.colours[i] = i < 7 ? table[i] : table[0];
        image.header.biSize = 40;
        image.header.biWidth = 3;
        image.header.biHeight = 3;
        image.header.biBitCount = 8;
        image.header.biPlanes = 1;
        for (int i = 0; i < 256; ++i) task.table.entries[i] = image.colours[i];
        // Rebuilt after the entries are filled in, since the lookup depends on them.
        task.table.Rebuild();
    }
    // Pixel (x, y) counted from the top, in bottom-up rows of stride 4.
    static int64_t at(int x, int y) { return (2 - y) * 4 + x; }
    // The colours follow the header directly, as in an 8-bit BITMAPINFO, because MixPixel is
    // handed just the address of the header.
    struct {
        BITMAPINFOHEADER header{};
        RGBQUAD colours[256];
    } image;
    ColourTableTask task;
};

// The mean takes in the pixel itself and its four direct neighbours: white among four blacks is
// 255 / 5 = 51, entry 4. With three neighbours masked off it is 255 / 2 = 127, nearest to grey.
// The weight leads from the pixel's own colour at 0 to the mean at 100; in the corner, half way
// between 255 and 85 is 170, again nearest to grey.
TEST(MixPixel, MixesWithTheCountedNeighbours)
{
    constexpr int W = 1, K = 0, G = 2, R = 3;  // white, black, grey, red (table order)
    struct Case {
        const char* name;
        int x, y;
        std::vector<int> pixels;  // 9, top row first
        std::vector<int> mask;    // 9 or empty
        int weight, mode, strength, expected;
    } cases[] = {
        {"white among four black: mean 51", 1, 1, {K, K, K, K, W, K, K, K, K}, {}, 100, MIX_SOFTEN, 0, 4},
        {"weight 0 still re-maps to the first equal entry", 1, 1, {K, K, K, K, 5, K, K, K, K}, {}, 0, MIX_SOFTEN, 0,
         W},
        {"a corner counts only its two inside neighbours", 0, 0, {W, K, K, K, K, K, K, K, K}, {}, 50, MIX_SOFTEN, 0,
         G},
        {"masked-off neighbours do not count", 1, 1, {K, K, K, K, W, K, K, K, K}, {1, 0, 1, 0, 1, 0, 1, 1, 1}, 100,
         MIX_SOFTEN, 0, G},
        {"darken 100 drives the brightest channel to 0", 1, 1, {W, W, W, W, R, W, W, W, W}, {}, 0, MIX_DARKEN, 100,
         K},
        {"darken 50 halves white", 1, 1, {K, K, K, K, W, K, K, K, K}, {}, 0, MIX_DARKEN, 50, G},
        {"lighten 100 drives the darkest channel to 255", 1, 1, {K, K, K, K, G, K, K, K, K}, {}, 0, MIX_LIGHTEN, 100,
         W},
        {"soften ignores the strength", 1, 1, {K, K, K, K, G, K, K, K, K}, {}, 0, MIX_SOFTEN, 100, G},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tiny t;
        // The 99 is not an expected result of any case, so a call that writes nothing fails.
        BYTE source[12] = {}, mask[12] = {}, out = 99;
        for (int i = 0; i < 9; ++i) {
            source[Tiny::at(i % 3, i / 3)] = static_cast<BYTE>(c.pixels[i]);
            mask[Tiny::at(i % 3, i / 3)] = c.mask.empty() ? 255 : static_cast<BYTE>(c.mask[i] * 255);
        }
        const MixParams params{c.weight, c.mode, c.strength, &t.task};
        const int64_t at = Tiny::at(c.x, c.y);
        // Source and mask point at the pixel itself, so its neighbours are reached by steps of 1
        // and of the stride; x and y tell which of them lie inside the image. A null mask lets
        // them all count.
        MixPixel(&t.image.header, &out, 4, c.x, c.y, source + at, c.mask.empty() ? nullptr : mask + at, params);
        EXPECT_EQ(out, c.expected);
    }
}

// A checkerboard layer with a palette of many colours, a stroke stamped in
// the work surface, and the box of the stroke.
struct Checker : ToolDoc {
    Checker() : ToolDoc(1, 24, 16)
    {
        RGBQUAD* c = SurfaceColours(layer(1)->image);
        // The products wrap at 256, so entry 200 has blue 1000 - 768 = 232. Green is 255 - i and
        // differs for every entry, so no two entries are equal.
        for (int i = 0; i < 256; ++i) c[i] = RGBQUAD{BYTE(i * 5), BYTE(255 - i), BYTE(i * 3), 0};
        SurfaceSyncPalette(layer(1)->image);
        DocumentPaletteChanged(d, 0);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 24; ++x) SurfaceRow(layer(1)->image, y)[x] = ((x + y) & 1) ? 10 : 200;
        // Taken once the checkerboard is complete: this backup is the source the strokes read
        // from.
        LayerSnapshot(layer(1));
        compose_all();
        // In the work surface 0 marks a pixel the stroke covers and 255 one it leaves alone.
        doctest::fill(d->work, 255);
        for (int y = 3; y < 9; ++y)
            for (int x = 2; x < 20; ++x) SurfaceRow(d->work, y)[x] = 0;
        d->selection = {0, 2, 22, 8};  // x, y, width, height
    }
};

TEST(MixStroke, EqualsTheOnePixelFormOverTheCoveredPixels)
{
    for (int mode : {MIX_SOFTEN, MIX_DARKEN, MIX_LIGHTEN}) {
        SCOPED_TRACE(mode);
        Checker doc;
        DibSurface* image = doc.layer(1)->image;
        std::vector<std::string> before = doc.image(1);
        const MixParams params{70, mode, 40, &doc.d->colour_task};
        // The box starts left of the image and is wider than its 24 columns, so the stroke loop
        // has to clip it.
        EXPECT_EQ(MixStroke(image->header, image->bits, -5, 2, 40, 8, doc.layer(1)->backup->bits, doc.d->work->bits,
                            params),
                  8);
        DibSurface* expected = SurfaceNewSized(24, 16);
        ASSERT_TRUE(expected);
        std::memcpy(SurfaceColours(expected), SurfaceColours(image), 1024);
        std::memcpy(expected->bits, doc.layer(1)->backup->bits, size_t(SurfaceStride(24)) * 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 24; ++x) {
                if (SurfaceRow(doc.d->work, y)[x] != 0) continue;
                // Reads from the backup and writes to the copy, so pixels already mixed do not
                // enter the mean of the next ones. Uncovered pixels keep the backup's value.
                MixPixel(image->header, SurfaceRow(expected, y) + x, SurfaceStride(24), x, y,
                         SurfaceRow(doc.layer(1)->backup, y) + x, nullptr, params);
            }
        EXPECT_EQ(doc.image(1), doctest::rows_of(expected));
        // Without this check the test would also pass if both forms changed nothing.
        EXPECT_NE(doc.image(1), before);
        SurfaceDelete(expected, 1);
    }
}

class MixTools : public ::testing::Test {
protected:
    // The strengths are globals shared with the dialog, so they are put to known values before a
    // test and again after it.
    void SetUp() override { soften_intensity = 100, env_intensity = 100, darken_intensity = 10, lighten_intensity = 10; }
    void TearDown() override { SetUp(); }
};

// Mixing reads the snapshot and not the current image, so going over the same pixels again gives
// the same result instead of softening them further.
TEST_F(MixTools, MovesOverTheSamePixelsEqualOnePass)
{
    Checker once, twice;
    // Keeps the first move away from the previous point, where a move does nothing.
    once.d->prev_x = 0;
    once.call(ToolBlur, WM_MOUSEMOVE, MK_LBUTTON, 5, 5);
    twice.d->prev_x = 0;
    twice.call(ToolBlur, WM_MOUSEMOVE, MK_LBUTTON, 5, 5);
    twice.call(ToolBlur, WM_MOUSEMOVE, MK_LBUTTON, 6, 5);
    twice.call(ToolBlur, WM_MOUSEMOVE, MK_LBUTTON, 5, 5);
    EXPECT_EQ(once.image(1), twice.image(1));
    EXPECT_NE(once.image(1), once.d ? doctest::rows_of(once.layer(1)->backup) : std::vector<std::string>{});
}

TEST_F(MixTools, WhenAStrokeApplies)
{
    struct Case {
        const char* name;
        UINT message;
        WPARAM buttons;
        bool same_point, mask_view, changes;
    } cases[] = {
        {"a move", WM_MOUSEMOVE, MK_LBUTTON, false, false, true},
        {"a move to the previous point", WM_MOUSEMOVE, MK_LBUTTON, true, false, false},
        {"a move without the button", WM_MOUSEMOVE, 0, false, false, false},
        {"a click at the previous point", WM_LBUTTONUP, 0, true, false, true},
        {"in mask view", WM_LBUTTONUP, 0, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Checker doc;
        const std::vector<std::string> before = doc.image(1), mask_before = doc.mask(1);
        if (c.mask_view) doc.d->flags |= DOC_MASK_VIEW;
        // The previous row is 5 in every case, so the column alone decides whether the point is
        // the same.
        doc.d->prev_x = c.same_point ? 5 : 4;
        doc.d->prev_y = 5;
        doc.call(ToolDarken, c.message, c.buttons, 5, 5);
        EXPECT_EQ(doc.image(1) != before, c.changes);
        EXPECT_EQ(doc.mask(1), mask_before);
    }
}

TEST_F(MixTools, MaskedPixelsStay)
{
    Checker doc;
    // Row 5 lies inside the stamped rows 3 to 8. The other stamped rows are covered by the stroke
    // but closed by the mask, so a change there would show the mask being ignored.
    doctest::fill(doc.layer(1)->mask, 0);
    for (int x = 0; x < 24; ++x) SurfaceRow(doc.layer(1)->mask, 5)[x] = 255;
    doc.d->flags |= DOC_MASK_ON;
    const std::vector<std::string> before = doc.image(1);
    doc.call(ToolLighten, WM_LBUTTONUP, 0, 5, 5);
    const std::vector<std::string> after = doc.image(1);
    for (int y = 0; y < 16; ++y) {
        SCOPED_TRACE(y);
        if (y == 5)
            EXPECT_NE(after[y], before[y]);
        else
            EXPECT_EQ(after[y], before[y]);
    }
}

TEST_F(MixTools, TheDialogTakesOnlyValuesFrom0To100)
{
    struct Case {
        int mode, field;
        const char* text;
        int* value;
        int expected;
    } cases[] = {
        {MIX_SOFTEN, 101, "42", &soften_intensity, 42},   {MIX_SOFTEN, 101, "101", &soften_intensity, 100},
        {MIX_SOFTEN, 101, "-1", &soften_intensity, 100},  {MIX_SOFTEN, 101, "abc", &soften_intensity, 100},
        {MIX_DARKEN, 101, "0", &darken_intensity, 0},     {MIX_DARKEN, 102, "55", &env_intensity, 55},
        {MIX_LIGHTEN, 101, "100", &lighten_intensity, 100}, {MIX_LIGHTEN, 102, "500", &env_intensity, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Resets the values for each case; otherwise the 42 taken by the first case would still
        // stand when the second expects its refused text to leave 100.
        SetUp();
        HWND dialog = CreateDialogParamA(GetModuleHandleA(nullptr), "BOKASI_DIALOG", nullptr, BokasiDlgProc, c.mode);
        ASSERT_TRUE(dialog);
        SetDlgItemTextA(dialog, c.field, c.text);
        // The change notice as an edit control sends it: id in the low word, code in the high
        // word, and the control's handle.
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(c.field, EN_CHANGE), reinterpret_cast<LPARAM>(GetDlgItem(dialog, c.field)));
        EXPECT_EQ(*c.value, c.expected);
        if (c.mode == MIX_SOFTEN) {
            // Softening ignores the strength, so its second field is disabled.
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 102)));
        }
        DestroyWindow(dialog);
    }
}

}  // namespace
