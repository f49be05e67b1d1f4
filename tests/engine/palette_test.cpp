// Palette functions: entries, copies, comparison, static colours, swaps,
// installation with remapping, nearest colours and colour-depth reduction.
#include <gtest/gtest.h>

#include <vector>

#include "copy_fixture.h"

using enginetest::Image;
using enginetest::Rows;

namespace {

// A LOGPALETTE with its 256 entries.
struct Palette256 {
    // The two WORDs palVersion and palNumEntries take the first 4 bytes and 256 entries of 4 bytes
    // follow, 1028 bytes in all, each starting at zero.
    Palette256() : bytes(4 + 256 * 4, 0) {}
    LOGPALETTE* get() { return reinterpret_cast<LOGPALETTE*>(bytes.data()); }
    // LOGPALETTE declares an array of one entry, so the entries are reached from byte 4 of the
    // buffer instead. The index is not checked and must be 0 to 255.
    PALETTEENTRY& entry(int i) { return reinterpret_cast<PALETTEENTRY*>(bytes.data() + 4)[i]; }
    std::vector<uint8_t> bytes;
};

// Every entry a different colour, with a reserved byte that must survive.
void distinct_colours(Image& image) {
    // Red alone tells the entries apart, since it equals the index. Entry 128 becomes (128, 127,
    // 128), because 128 x 7 = 896 and its low byte is 128.
    for (int i = 0; i < 256; ++i) image.set_colour(i, i, 255 - i, (i * 7) & 0xFF, 0x5A);
}

// Red, green and blue of the twenty static colours, in the order of their places: the first ten
// belong at the bottom of the table, the last ten at its top.
const uint8_t kStatic[20][3] = {{0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
                                {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
                                {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
                                {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};

void static_colours(Image& image) {
    // Values of k from 0 to 9 go to the entry of the same number; 10 to 19 go to 246 to 255 (236 +
    // 10 = 246, 236 + 19 = 255). Entries 10 to 245 are not touched.
    for (int k = 0; k < 20; ++k) image.set_colour(k < 10 ? k : 236 + k, kStatic[k][0], kStatic[k][1], kStatic[k][2]);
}

TEST(PaletteEntries, ChangePaletteTakesLowBytesAndKeepsReserved) {
    Image image(1, 1);
    image.set_colour(44, 9, 9, 9, 0x77);
    // Index and components are cut to their low bytes: 300 - 256 = 44 selects the entry, and 0x103
    // gives a blue of 3. The reserved byte 0x77 set above must outlast the change.
    _LumoChangePalette(image.info(), 300, 1, 2, 0x103);
    EXPECT_EQ(image.colour(44).rgbRed, 1);
    EXPECT_EQ(image.colour(44).rgbGreen, 2);
    EXPECT_EQ(image.colour(44).rgbBlue, 3);
    EXPECT_EQ(image.colour(44).rgbReserved, 0x77);
}

TEST(PaletteEntries, LogicalPaletteRoundTrip) {
    Image a(1, 1), b(1, 1);
    distinct_colours(a);
    Palette256 pal;
    // Filling the buffer with 0xCC first shows that the copy writes version, count and flags
    // itself. A flag byte left alone would read 0xCC below, not 0.
    for (auto& byte : pal.bytes) byte = 0xCC;
    EXPECT_EQ(_LumoCopyPaletteFromDIB(pal.get(), a.info()), 256);
    EXPECT_EQ(pal.get()->palVersion, 0x300);
    EXPECT_EQ(pal.get()->palNumEntries, 256);
    for (int i : {0, 1, 128, 255}) {
        EXPECT_EQ(pal.entry(i).peRed, a.colour(i).rgbRed);
        EXPECT_EQ(pal.entry(i).peGreen, a.colour(i).rgbGreen);
        EXPECT_EQ(pal.entry(i).peBlue, a.colour(i).rgbBlue);
        EXPECT_EQ(pal.entry(i).peFlags, 0);
    }
    // Version and count are not read; all 256 entries are taken.
    pal.get()->palNumEntries = 3;
    // The target starts black with a reserved byte of 0x11, while the source has 0x5A. The
    // palettes can then compare equal only if all colours arrive, and the reserved byte shows
    // whether it was overwritten.
    for (int i = 0; i < 256; ++i) b.set_colour(i, 0, 0, 0, 0x11);
    _LumoCopyPaletteToDIB(b.info(), pal.get());
    EXPECT_EQ(_LumoIsSamePalette(a.info(), b.info()), 1);
    EXPECT_EQ(b.colour(200).rgbReserved, 0x11);
}

TEST(PaletteEntries, CopyPaletteTakesTheReservedBytesToo) {
    Image a(1, 1), b(1, 1);
    distinct_colours(a);
    _LumoCopyPalette(b.info(), a.info());
    // The colour table lies behind the 40-byte header and takes 256 x 4 = 1024 bytes, so it ends
    // at 1064. Comparing raw bytes covers the reserved ones, which _LumoIsSamePalette ignores.
    EXPECT_EQ(std::vector<uint8_t>(b.block().begin() + 40, b.block().begin() + 1064),
              std::vector<uint8_t>(a.block().begin() + 40, a.block().begin() + 1064));
}

TEST(PaletteEntries, IsSamePaletteComparesColoursOnly) {
    struct Case {
        const char* name;
        int index;
        int component;  // 0 red, 1 green, 2 blue, 3 reserved
        int32_t expected;
    };
    // The entries lie at the start, middle and end of the table, so a comparison that stops early
    // or skips a component fails at least one case.
    const Case cases[] = {{"red of entry 0", 0, 0, 0},
                          {"green of entry 128", 128, 1, 0},
                          {"blue of entry 255", 255, 2, 0},
                          {"reserved only", 17, 3, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Image a(1, 1), b(1, 1);
        distinct_colours(a);
        distinct_colours(b);
        RGBQUAD& e = b.colour(c.index);
        // RGBQUAD stores blue first in memory, so the pointers are listed by name to match the
        // component numbers of Case. Flipping the lowest bit then makes the smallest possible
        // difference, which must still count for a colour.
        uint8_t* parts[4] = {&e.rgbRed, &e.rgbGreen, &e.rgbBlue, &e.rgbReserved};
        *parts[c.component] ^= 1;
        EXPECT_EQ(_LumoIsSamePalette(a.info(), b.info()), c.expected);
    }
}

TEST(PaletteEntries, SystemPaletteCheck) {
    struct Case {
        const char* name;
        int index;  // entry to change, or -1
        int32_t expected;
    };
    // Only entries 0 to 9 and 246 to 255 are compared. The cases sit on both sides of each border:
    // 9 and 246 matter, 10 and 245 do not.
    const Case cases[] = {{"static colours", -1, 1},     {"entry 9 changed", 9, 0},   {"entry 246 changed", 246, 0},
                          {"entry 255 changed", 255, 0}, {"entry 10 is free", 10, 1}, {"entry 245 is free", 245, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Image image(1, 1);
        static_colours(image);
        // A reserved byte of 0x33 in every entry must not make the check fail, which the first
        // case proves with its expected 1.
        for (int i = 0; i < 256; ++i) image.colour(i).rgbReserved = 0x33;
        // Index -1 leaves the table as it is. Otherwise blue changes by 128, for example from 240
        // to 112 in entry 9.
        if (c.index >= 0) image.colour(c.index).rgbBlue ^= 0x80;
        EXPECT_EQ(_LumoCheckDIBSystemPalette(image.info()), c.expected);
    }
}

TEST(SwapPalette, SwapsEntriesAndPixels) {
    // A positive height stores the rows bottom-up and a negative one top-down; the swap must give
    // the same picture and the same result for both.
    for (int32_t height : {3, -3}) {
        SCOPED_TRACE(height);
        Image image(3, height);
        distinct_colours(image);
        // The diagonal holds 4, the other diagonal 7 and the rest 1. The centre lies on both
        // diagonals and gets 4, because x == y is tested first.
        image.paint([](int32_t x, int32_t y) { return x == y ? 4 : (x + y == 2 ? 7 : 1); });
        // Three pixels are padded to a row of four bytes. A swap that ran over the whole stride
        // would turn this 4 into 7.
        image.memory_row(0, 3) = 4;  // row filler is no pixel
        // These are copies, since colour() returns a reference into the table that the swap is
        // about to change.
        const RGBQUAD four = image.colour(4), seven = image.colour(7);
        // The index is taken by its low byte, so 0x104 means entry 4. Pixels of value 1 are in
        // neither entry and must stay.
        EXPECT_EQ(_LumoSwapPalette(image.info(), image.bits(), 0x104, 7), 3);
        EXPECT_EQ(image.rows(), (Rows{{7, 1, 4}, {1, 7, 1}, {4, 1, 7}}));
        EXPECT_EQ(image.memory_row(0, 3), 4);
        EXPECT_EQ(image.colour(4).rgbRed, seven.rgbRed);
        EXPECT_EQ(image.colour(7).rgbBlue, four.rgbBlue);
        const auto before = image.block();
        // Swapping an entry with itself must leave the block exactly as it was, yet the result is
        // still 3.
        EXPECT_EQ(_LumoSwapPalette(image.info(), image.bits(), 4, 4), 3);
        EXPECT_EQ(image.block(), before);
    }
}

TEST(ChangeDIBPalette, RemapsEveryPixelToItsNearestNewEntry) {
    struct Case {
        const char* name;
        void (*edit)(Palette256& pal);
        std::vector<uint8_t> expected;  // new index of old values 0..5
    };
    // Old table: 0 black, 1 (10,10,10), 2 (10,10,10) duplicate, 3 (100,0,0),
    // 4 (0,100,0), 5 (0,0,100); the rest black.
    const Case cases[] = {
        {"same palette, duplicates included", [](Palette256&) {}, {0, 1, 2, 3, 4, 5}},
        {"entry 3 moved away: to its nearest, the first among equals",
         [](Palette256& p) {
             // Old value 3 was (100, 0, 0). Black is 100 away by summed differences and (10, 10,
             // 10) is 90 + 10 + 10 = 110, so black wins; squared distances would have chosen entry
             // 1. Entries 0 and 3 are now both black, and the lower index is taken.
             p.entry(3) = PALETTEENTRY{0, 0, 0, 0};
         },
         {0, 1, 2, 0, 4, 5}},
        {"entry 1 moved: the duplicate 2 takes its pixels",
         [](Palette256& p) {
             // Old value 1 was (10, 10, 10), which entry 2 still holds exactly, so its pixels move
             // there. Pixels of value 2 stay, as their own entry has not changed.
             p.entry(1) = PALETTEENTRY{200, 200, 200, 0};
         },
         {0, 2, 2, 3, 4, 5}},
        {"colours exchanged between entries 4 and 5",
         [](Palette256& p) { std::swap(p.entry(4), p.entry(5)); },
         {0, 1, 2, 3, 5, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Image image(6, 2);
        image.set_colour(1, 10, 10, 10);
        image.set_colour(2, 10, 10, 10);
        image.set_colour(3, 100, 0, 0);
        image.set_colour(4, 0, 100, 0);
        image.set_colour(5, 0, 0, 100, 0x44);
        // Column x holds the value x, so a pixel's position tells its old value after the
        // remapping.
        image.paint([](int32_t x, int32_t) { return x; });
        Palette256 pal;
        // The palette starts as a copy of the image's own table, which makes the edit of the case
        // the only difference between old and new.
        _LumoCopyPaletteFromDIB(pal.get(), image.info());
        c.edit(pal);
        // The call does both steps: it moves the pixels by comparing the old table with the new
        // one, then puts the new colours into the image.
        _LumoChangeDIBPalette(image.info(), image.bits(), pal.get());
        for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(image.at(x, 1), c.expected[x]) << "old value " << x;
        // The palette carries flags of 0, so 0x44 here means that only the three colour components
        // were replaced.
        EXPECT_EQ(image.colour(5).rgbReserved, 0x44);
        // _LumoIsSamePalette compares two images, so the palette is written into a second one to
        // serve as the expected table.
        Image expected_table(1, 1);
        _LumoCopyPaletteToDIB(expected_table.info(), pal.get());
        EXPECT_EQ(_LumoIsSamePalette(image.info(), expected_table.info()), 1);
    }
}

TEST(NearestColour, ExactFirstElseLowestAtTheSmallestDistance) {
    struct Case {
        const char* name;
        int r, g, b;
        int32_t expected;
    };
    // Table: 3 and 7 hold (50, 60, 70); 10 and 12 are both at distance 3 from
    // (200, 200, 200); everything else black.
    const Case cases[] = {
        {"exact twice: the first", 50, 60, 70, 3},           {"tie at distance 3: the lower index", 200, 200, 200, 10},
        {"near 7's colour goes to 3", 51, 60, 70, 3},        {"black is entry 0", 0, 0, 0, 0},
        {"components as low bytes", 0x132, 0x23C, 0x346, 3},
    };
    Image image(1, 1);
    image.set_colour(3, 50, 60, 70);
    image.set_colour(7, 50, 60, 70);
    image.set_colour(10, 201, 201, 201);
    image.set_colour(12, 199, 199, 199);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Components are cut to low bytes before the search: 0x132, 0x23C and 0x346 become 50, 60
        // and 70, an exact match. For (51, 60, 70) entries 3 and 7 are both 1 away, and the lower
        // index wins.
        EXPECT_EQ(_LumoGetNearestColor(image.info(), c.r, c.g, c.b), c.expected);
    }
}

TEST(NearestColour, DitheredChoiceFollowsThePattern) {
    // Entry 1 (100,100,100), entry 2 (200,200,200), the rest black. Target
    // 130 grey: n = 1 (d1 90), best partner 2 (mixture 120): level
    // 16 x 90 / (120 + 180) = 4, pattern 0x0505.
    Image image(1, 1);
    image.set_colour(1, 100, 100, 100);
    image.set_colour(2, 200, 200, 200);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            // Here y selects the group of four bits and x the bit inside it. Bits 0, 2, 8 and 10
            // of 0x0505 are the pixels with x and y both even, four in every sixteen.
            const bool set = (0x0505 >> ((y & 3) * 4 + (x & 3))) & 1;
            const bool odd = (x + y) & 1;
            // The level 1440 / 300 = 4.8 is cut to 4. Eight by eight pixels cover the pattern
            // twice in each direction, so its repetition is checked too.
            EXPECT_EQ(_LumoExtGetNearestColor(image.info(), x, y, 130, 130, 130), !odd && set ? 2 : 1) << x << "," << y;
            // An exact colour is taken everywhere.
            EXPECT_EQ(_LumoExtGetNearestColor(image.info(), x, y, 200, 200, 200), 2);
        }
}

TEST(NearestColour, DitheredChoiceIsAlwaysAValidIndex) {
    // Every entry black and a white target: no mixture comes below 1024.
    Image image(1, 1);
    // Coordinates start at -2 to show that negative positions also give an index inside the table.
    for (int32_t y = -2; y < 4; ++y)
        for (int32_t x = -2; x < 4; ++x) {
            const int32_t index = _LumoExtGetNearestColor(image.info(), x, y, 255, 255, 255);
            EXPECT_GE(index, 0);
            EXPECT_LE(index, 255);
        }
    // Far from two entries: the partner is the nearer mixture, still an index.
    image.set_colour(5, 0, 0, 40);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            const int32_t index = _LumoExtGetNearestColor(image.info(), x, y, 255, 255, 255);
            // White is 255 + 255 + 215 = 725 away from entry 5 and 765 from black. Whatever the
            // pattern picks must be one of these two, not some index left over from a search that
            // found nothing.
            EXPECT_TRUE(index == 0 || index == 5) << index;
        }
}

// ---- colour-depth reduction ----------------------------------------------------------------

TEST(DecreaseColorDepth, RefusesDepthsOutsideOneToSeven) {
    // 256 + 2 has the low byte 2, a valid depth. Its refusal shows that the depth is judged as a
    // whole number and not cut to a byte as colour indices are.
    for (int32_t depth : {0, 8, -1, 256 + 2}) {
        SCOPED_TRACE(depth);
        Image image(3, 2);
        distinct_colours(image);
        image.paint([](int32_t x, int32_t y) { return 40 + x + y; });
        const auto before = image.block();
        // The last two arguments switch on dithering and the choice of colours by frequency. A
        // refused depth returns 0 before anything in the block is changed.
        EXPECT_EQ(_LumoDecreaseColorDepth(image.info(), image.bits(), depth, nullptr, 1, 1), 0);
        EXPECT_EQ(image.block(), before);
    }
}

TEST(DecreaseColorDepth, TwoColoursByFrequency) {
    Image image(3, 2);
    image.set_colour(20, 10, 20, 30, 0x66);
    image.set_colour(90, 200, 100, 50);
    image.set_colour(250, 7, 7, 7);
    // Value 90 fills five pixels and value 20 one, so 90 becomes entry 0 and 20 entry 1. Value 250
    // has a colour but no pixel, so it must not take a place.
    image.paint([](int32_t x, int32_t y) { return x == 2 && y == 1 ? 20 : 90; });
    EXPECT_EQ(_LumoDecreaseColorDepth(image.info(), image.bits(), 1, nullptr, 0, 1), 1);
    EXPECT_EQ(image.rows(), (Rows{{0, 0, 0}, {0, 0, 1}}));
    EXPECT_EQ(image.colour(0).rgbRed, 200);
    EXPECT_EQ(image.colour(0).rgbBlue, 50);
    EXPECT_EQ(image.colour(1).rgbGreen, 20);
    // Depth 1 leaves two colours, and the other entries turn black, the old places 20, 90 and 250
    // included.
    for (int i = 2; i < 256; ++i) {
        EXPECT_EQ(image.colour(i).rgbRed | image.colour(i).rgbGreen | image.colour(i).rgbBlue, 0) << i;
    }
    // Clearing an entry touches its colour only; the reserved byte set at the start is still
    // there.
    EXPECT_EQ(image.colour(20).rgbReserved, 0x66);
}

TEST(DecreaseColorDepth, FrequencyTiesAndMissingValues) {
    // Values 7 and 2 three times each, 9 once: s = r[2], r[7], r[9], then the
    // lowest value not taken, r[0].
    Image image(7, 1);
    image.set_colour(0, 1, 1, 1);
    image.set_colour(2, 50, 0, 0);
    image.set_colour(7, 0, 50, 0);
    image.set_colour(9, 0, 0, 50);
    // Equal counts are ordered by the lower value, not by first appearance: 7 comes first in the
    // row, but 2 becomes entry 0 and 7 entry 1.
    const uint8_t values[7] = {7, 2, 9, 2, 7, 7, 2};
    for (int32_t x = 0; x < 7; ++x) image.at(x, 0) = values[x];
    EXPECT_EQ(_LumoDecreaseColorDepth(image.info(), image.bits(), 2, nullptr, 0, 1), 1);
    EXPECT_EQ(image.rows(), (Rows{{1, 0, 2, 0, 1, 1, 0}}));
    EXPECT_EQ(image.colour(0).rgbRed, 50);
    EXPECT_EQ(image.colour(1).rgbGreen, 50);
    EXPECT_EQ(image.colour(2).rgbBlue, 50);
    // Depth 2 needs four colours and only three values occur. The (1, 1, 1) of value 0 tells this
    // filled place from an entry that was merely cleared to black.
    EXPECT_EQ(image.colour(3).rgbRed, 1);
}

TEST(DecreaseColorDepth, GivenPaletteWithoutFrequency) {
    // The first two entries of the given palette; each own colour goes to its
    // nearest of them.
    Image image(4, 1);
    image.set_colour(10, 20, 20, 20);
    image.set_colour(11, 240, 240, 240);
    image.set_colour(12, 127, 127, 127);  // half way: the first
    // The pixels hold 10, 11, 12 and 12. By summed differences 20 grey is 60 from black, 240 grey
    // is 42 from 254 grey, and 127 grey is 381 from both, which goes to entry 0.
    image.paint([](int32_t x, int32_t) { return x < 2 ? 10 + x : 12; });
    // Grey 9 is nearer to 20 grey than black is (33 against 60), so a search beyond the first two
    // entries would give a wrong pixel.
    std::vector<RGBQUAD> given(256, RGBQUAD{9, 9, 9, 0});
    given[0] = RGBQUAD{0, 0, 0, 0};
    given[1] = RGBQUAD{254, 254, 254, 0};
    EXPECT_EQ(_LumoDecreaseColorDepth(image.info(), image.bits(), 1, given.data(), 0, 0), 1);
    EXPECT_EQ(image.rows(), (Rows{{0, 1, 0, 0}}));
    EXPECT_EQ(image.colour(1).rgbGreen, 254);
    // Entry 2 is black and not the grey 9 of the given palette: entries beyond the depth are
    // cleared, not copied.
    EXPECT_EQ(image.colour(2).rgbGreen, 0);
}

struct DitherCase {
    const char* name;
    // The initialisers follow the order of RGBQUAD, blue, green, red, reserved, so {0, 0, 250, 0}
    // is a red of 250.
    RGBQUAD own;  // the colour of value 50, which fills the 4 x 4 image
    RGBQUAD target0, target1;
    uint16_t second_bits;  // bit (x & 3) x 4 + (y & 3) set: pixel takes entry `second`
    // Pixels whose bit is clear take `nearest`. Where both are equal, the whole image must have
    // one value whatever the pattern says.
    uint8_t nearest, second;
};

TEST(DecreaseColorDepth, DitherLevelsAndTransposedPattern) {
    const DitherCase cases[] = {
        // Half way between 0 and 200 grey: c = 0, reflected 200 is entry 1,
        // level 16 x 300 / 900 = 5 (0x0525).
        {"half way", {100, 100, 100, 0}, {0, 0, 0, 0}, {200, 200, 200, 0}, 0x0525, 0, 1},
        // 60 grey: d1 180, reflected 120 -> entry 1 at 600: level 3 (0x0405),
        // whose bits 2 and 8 tell x from y.
        {"level 3, x and y exchanged", {60, 60, 60, 0}, {0, 0, 0, 0}, {200, 200, 200, 0}, 0x0405, 0, 1},
        // Exact colour: level 0, every pixel the nearest entry.
        {"exact", {200, 200, 200, 0}, {0, 0, 0, 0}, {200, 200, 200, 0}, 0x0000, 1, 1},
        // Red 250 over 200: the reflected red is 255 (kept in range), nearest
        // to entry 0 itself, so level 16 of entry 0 everywhere. Wrapping to 44
        // would pick entry 1 (red 60) for four pixels in sixteen.
        {"reflection kept in range", {0, 0, 250, 0}, {0, 0, 200, 0}, {0, 0, 60, 0}, 0xFFFF, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Image image(4, 4, 50);
        image.colour(50) = c.own;
        std::vector<RGBQUAD> given(256, RGBQUAD{0, 0, 0, 0});
        given[0] = c.target0;
        given[1] = c.target1;
        // Dithering is on and the colours come from the given palette, so frequency is off. The
        // level equals the number of set bits: 4800 / 900 is cut to 5, and 0x0525 has five.
        EXPECT_EQ(_LumoDecreaseColorDepth(image.info(), image.bits(), 1, given.data(), 1, 0), 1);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x) {
                // Here x selects the group of four and y the bit, the reverse of
                // _LumoExtGetNearestColor. With 0x0405, bit 2 gives entry 1 to the pixel (0, 2),
                // while bit 8 is clear and (2, 0) stays at entry 0.
                const bool set = (c.second_bits >> ((x & 3) * 4 + (y & 3))) & 1;
                EXPECT_EQ(image.at(x, y), set ? c.second : c.nearest) << x << "," << y;
            }
    }
}

}  // namespace
