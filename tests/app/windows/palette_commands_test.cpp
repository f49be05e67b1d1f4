// The palette commands and colour models: HSV, CMY, 15/16-bit, range loads,
// reverse and transpose (each twice), and the web palette against
// ImageMagick's "netscape:" set.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../core/doc_fixture.h"
#include "windows/palette_window.h"

namespace {

using doctest::Doc;
using doctest::rgb;
using doctest::rows_of;
using doctest::set_rows;

TEST(PaletteModels, RgbToHsv) {
    struct Case {
        int r, g, b, h, s, v;
    };
    const Case cases[] = {
        {255, 0, 0, 0, 100, 100},  {0, 255, 255, 180, 100, 100}, {128, 128, 128, 0, 0, 50},
        {0, 0, 0, 0, 0, 0},        {255, 255, 0, 60, 100, 100},  {255, 0, 128, 330, 100, 100},
        {10, 20, 30, 210, 67, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r << "," << c.g << "," << c.b);
        int h = -1, s = -1, v = -1;
        RgbToHsv(c.r, c.g, c.b, &h, &s, &v);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(s, c.s);
        EXPECT_EQ(v, c.v);
    }
}

TEST(PaletteModels, HsvToRgbTakesHue360AsRed) {
    struct Case {
        int h, s, v, r, g, b;
    };
    const Case cases[] = {
        {0, 100, 100, 255, 0, 0},   {360, 100, 100, 255, 0, 0}, {120, 100, 100, 0, 255, 0},
        {240, 100, 100, 0, 0, 255}, {180, 100, 100, 0, 255, 255}, {0, 0, 50, 128, 128, 128},
        {300, 100, 100, 255, 0, 255}, {30, 100, 100, 255, 128, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.h << "," << c.s << "," << c.v);
        int r = -1, g = -1, b = -1;
        HsvToRgb(c.h, c.s, c.v, &r, &g, &b);
        EXPECT_EQ(r, c.r);
        EXPECT_EQ(g, c.g);
        EXPECT_EQ(b, c.b);
    }
}

TEST(PaletteModels, CmyIsTheComplementInReverseOrder) {
    const int colours[][3] = {{0, 0, 0}, {255, 0, 0}, {12, 200, 77}};
    for (const auto& c : colours) {
        int f, s, t, r, g, b;
        RgbToCmy(c[0], c[1], c[2], &f, &s, &t);
        EXPECT_EQ(f, 255 - c[2]);
        EXPECT_EQ(s, 255 - c[1]);
        EXPECT_EQ(t, 255 - c[0]);
        CmyToRgb(f, s, t, &r, &g, &b);
        EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{c[0], c[1], c[2]}));
    }
}

void set_entry(DibSurface* s, int i, int r, int g, int b) {
    RGBQUAD& e = SurfaceColours(s)[i];
    e.rgbRed = static_cast<BYTE>(r);
    e.rgbGreen = static_cast<BYTE>(g);
    e.rgbBlue = static_cast<BYTE>(b);
    SurfaceSyncPalette(s);
}

TEST(PaletteCommands, FifteenAndSixteenBitRepeatTheTopBits) {
    struct Case {
        const char* name;
        int (*command)(ImageDocument*);
        std::array<int, 3> in, out;
    };
    const Case cases[] = {
        {"15-bit low", ReducePaletteTo15Bit, {0x07, 0x08, 0xFF}, {0x00, 0x08, 0xFF}},
        {"15-bit mid", ReducePaletteTo15Bit, {0x80, 0x03, 0xFE}, {0x84, 0x00, 0xFF}},
        {"16-bit green", ReducePaletteTo16Bit, {0x07, 0x03, 0x08}, {0x00, 0x00, 0x08}},
        {"16-bit green high", ReducePaletteTo16Bit, {0xFF, 0xFE, 0x80}, {0xFF, 0xFF, 0x84}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Doc doc(2, 1, 2);
        ASSERT_NE(doc.d, nullptr);
        for (int n = 1; n <= 2; ++n) set_entry(doc.layer(n)->image, 9, c.in[0], c.in[1], c.in[2]);
        set_rows(doc.layer(1)->image, {"99"});
        ASSERT_EQ(c.command(doc.d), 1);
        for (int n = 1; n <= 2; ++n) EXPECT_EQ(rgb(doc.layer(n)->image, 9), c.out);
        EXPECT_EQ(rows_of(doc.layer(1)->image), std::vector<std::string>{"99"});
        EXPECT_TRUE(doc.d->flags & DOC_MODIFIED);
    }
}

TEST(PaletteCommands, RangeLoadPlacesEntriesAndCutsAtTheEnd) {
    struct Case {
        const char* name;
        int from, to, placed_at, result;
        int first_changed, last_changed;   // -1: none
    };
    const Case cases[] = {
        {"all at 250", 0, 255, 250, 1, 250, 255},
        {"three at 10", 5, 7, 10, 1, 10, 12},
        {"to below from", 9, 8, 0, 0, -1, -1},
        {"placed past 255", 0, 3, 256, 0, -1, -1},
    };
    RGBQUAD source[256];
    for (int i = 0; i < 256; ++i) source[i] = RGBQUAD{static_cast<BYTE>(i), 1, 2, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Doc doc(2, 1, 2);
        ASSERT_NE(doc.d, nullptr);
        for (int n = 1; n <= 2; ++n)
            for (int i = 0; i < 256; ++i) set_entry(doc.layer(n)->image, i, 9, 9, 9);
        set_rows(doc.layer(1)->image, {"0."});
        EXPECT_EQ(LoadPaletteRange(doc.d, source, c.from, c.to, c.placed_at, 0), c.result);
        for (int n = 1; n <= 2; ++n) {
            for (int i = 0; i < 256; ++i) {
                const bool changed = c.first_changed >= 0 && i >= c.first_changed && i <= c.last_changed;
                const int from_entry = c.from + i - c.placed_at;
                const std::array<int, 3> expected =
                    changed ? std::array<int, 3>{2, 1, from_entry} : std::array<int, 3>{9, 9, 9};
                ASSERT_EQ(rgb(doc.layer(n)->image, i), expected) << "layer " << n << " entry " << i;
            }
        }
        EXPECT_EQ(rows_of(doc.layer(1)->image), std::vector<std::string>{"0."});
    }
}

TEST(PaletteCommands, RangeLoadWithFitRemapsThePixels) {
    Doc doc(2, 1);
    ASSERT_NE(doc.d, nullptr);
    for (int i = 0; i < 256; ++i) set_entry(doc.layer(1)->image, i, 0, 0, 0);
    set_entry(doc.layer(1)->image, 3, 200, 0, 0);
    set_rows(doc.layer(1)->image, {"30"});
    // Entry 3 becomes black and red 200 arrives at entry 7.
    RGBQUAD source[256] = {};
    source[4] = RGBQUAD{0, 0, 200, 0};
    ASSERT_EQ(LoadPaletteRange(doc.d, source, 0, 4, 3, 1), 1);
    EXPECT_EQ(rgb(doc.layer(1)->image, 3), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(rgb(doc.layer(1)->image, 7), (std::array<int, 3>{200, 0, 0}));
    EXPECT_EQ(rows_of(doc.layer(1)->image)[0][0], '7');
}

// A document whose two layers use distinct colours, with index holders set.
struct Marked {
    Doc doc{3, 1, 2};
    Marked() {
        for (int n = 1; n <= 2; ++n) doctest::distinct_palette(doc.layer(n)->image);
        set_rows(doc.layer(1)->image, {"12a"});
        set_rows(doc.layer(2)->image, {"0f."});
        doc.layer(1)->transparent = 1;
        doc.layer(1)->background = 17;
        doc.layer(2)->transparent = 255;
        doc.layer(1)->mask_colours[2] = 1;
        DibSurface* f = SurfaceNewSized(2, 1);
        doctest::distinct_palette(f);
        set_rows(f, {"2a"});
        DocumentSetFloating(doc.d, f);
        doc.d->primary = 5;
        doc.d->secondary = 6;
    }
};

TEST(PaletteCommands, ReverseAndTransposeMoveEveryHolderAndUndoThemselves) {
    struct Case {
        const char* name;
        int (*command)(ImageDocument*);
        int (*map)(int);
    };
    const Case cases[] = {
        {"reverse", ReversePaletteIndices, [](int i) { return 255 - i; }},
        {"transpose", TransposePaletteIndices, [](int i) { return 16 * (i % 16) + i / 16; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Marked m;
        ASSERT_NE(m.doc.d, nullptr);
        const auto looks1 = doctest::rendering(m.doc.layer(1)->image);
        const auto looks2 = doctest::rendering(m.doc.layer(2)->image);
        const auto floating = doctest::rendering(m.doc.d->floating);
        const auto rows1 = rows_of(m.doc.layer(1)->image);
        ASSERT_EQ(c.command(m.doc.d), 1);
        // The picture is the same under the new numbers.
        EXPECT_EQ(doctest::rendering(m.doc.layer(1)->image), looks1);
        EXPECT_EQ(doctest::rendering(m.doc.layer(2)->image), looks2);
        EXPECT_EQ(doctest::rendering(m.doc.d->floating), floating);
        EXPECT_EQ(SurfaceRow(m.doc.layer(1)->image, 0)[0], c.map(1));
        EXPECT_EQ(m.doc.layer(1)->transparent, c.map(1));
        EXPECT_EQ(m.doc.layer(1)->background, c.map(17));
        EXPECT_EQ(m.doc.layer(2)->transparent, c.map(255));
        EXPECT_EQ(m.doc.layer(1)->mask_colours[c.map(2)], 1);
        if (c.map(2) != 2) {
            EXPECT_EQ(m.doc.layer(1)->mask_colours[2], 0);
        }
        EXPECT_EQ(SurfaceRow(m.doc.d->floating, 0)[0], c.map(2));
        EXPECT_EQ(m.doc.d->primary, 5);
        EXPECT_EQ(m.doc.d->secondary, 6);
        ASSERT_EQ(c.command(m.doc.d), 1);
        EXPECT_EQ(rows_of(m.doc.layer(1)->image), rows1);
        EXPECT_EQ(m.doc.layer(1)->transparent, 1);
        EXPECT_EQ(m.doc.layer(1)->background, 17);
        EXPECT_EQ(m.doc.layer(1)->mask_colours[2], 1);
        EXPECT_EQ(SurfaceRow(m.doc.d->floating, 0)[0], 2);
        EXPECT_EQ(doctest::rgb(m.doc.layer(1)->image, 7), (std::array<int, 3>{7, 248, 49}));
    }
}

TEST(PaletteCommands, WebPaletteRemapsPixelsToTheNearestWebColour) {
    Doc doc(3, 1);
    ASSERT_NE(doc.d, nullptr);
    for (int i = 0; i < 256; ++i) set_entry(doc.layer(1)->image, i, 0, 0, 0);
    set_entry(doc.layer(1)->image, 220, 250, 10, 60);   // nearest (255, 0, 51)
    set_entry(doc.layer(1)->image, 230, 0, 0, 0);       // black: entry 0 or 216..255
    set_entry(doc.layer(1)->image, 240, 100, 100, 100); // (102, 102, 102)
    set_rows(doc.layer(1)->image, {"mw2"});
    SurfaceRow(doc.layer(1)->image, 0)[0] = 220;
    SurfaceRow(doc.layer(1)->image, 0)[1] = 230;
    SurfaceRow(doc.layer(1)->image, 0)[2] = 240;
    doc.layer(1)->transparent = 230;
    ASSERT_EQ(ApplyWebPalette(doc.d), 1);
    const auto looks = doctest::rendering(doc.layer(1)->image);
    EXPECT_EQ(looks[0], (std::array<int, 3>{255, 0, 51}));
    EXPECT_EQ(looks[1], (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(looks[2], (std::array<int, 3>{102, 102, 102}));
    EXPECT_EQ(doc.layer(1)->transparent, 230);
    EXPECT_TRUE(doc.d->flags & DOC_MODIFIED);
}

// ImageMagick's "netscape:" image holds the 216 web colours.
TEST(PaletteCommands, WebPaletteIsImageMagicksNetscapeSet) {
    if (std::system("command -v convert > /dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick is not installed";
    FILE* pipe = popen("convert netscape: -depth 8 txt:- 2>/dev/null", "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<std::array<int, 3>> theirs;
    char line[256];
    while (std::fgets(line, sizeof line, pipe)) {
        int x, y, r, g, b;
        if (std::sscanf(line, "%d,%d: (%d,%d,%d", &x, &y, &r, &g, &b) == 5) theirs.push_back({r, g, b});
    }
    pclose(pipe);
    ASSERT_FALSE(theirs.empty());
    RGBQUAD table[256];
    WebPaletteTable(table);
    std::vector<std::array<int, 3>> ours;
    for (int i = 0; i < 216; ++i) ours.push_back({table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue});
    std::sort(theirs.begin(), theirs.end());
    theirs.erase(std::unique(theirs.begin(), theirs.end()), theirs.end());
    std::sort(ours.begin(), ours.end());
    EXPECT_EQ(ours, theirs);
    for (int i = 216; i < 256; ++i) EXPECT_EQ(table[i].rgbRed + table[i].rgbGreen + table[i].rgbBlue, 0);
}

}  // namespace
