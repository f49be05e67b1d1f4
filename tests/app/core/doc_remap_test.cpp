// Palette index remapping and the two palette clean-up commands.
#include "core/doc/remap.h"

#include "doc_fixture.h"

using doctest::Doc;
using doctest::rendering;
using doctest::rgb;
using doctest::rows_of;
using doctest::set_rows;

namespace {

void set_pixel(DibSurface* s, int x, int y, int v) { SurfaceRow(s, y)[x] = static_cast<BYTE>(v); }

// Gives each layer the same table, in which index i has the colour (i, 255 - i, 7 * i mod 256). No
// two entries match, so the only duplicates are those a test makes itself.
void distinct_all(Doc& doc, int layers) {
    for (int n = 1; n <= layers; ++n) doctest::distinct_palette(doc.layer(n)->image);
}

TEST(DocRemap, IdentityMapChangesNothing) {
    DibSurface* s = SurfaceNewSized(5, 3);
    ASSERT_NE(s, nullptr);
    doctest::distinct_palette(s);
    set_rows(s, {"01234", "56789", "abcde"});
    uint8_t map[256];
    for (int i = 0; i < 256; ++i) map[i] = static_cast<uint8_t>(i);
    const auto before = rows_of(s);
    const auto colours_before = rendering(s);
    EXPECT_EQ(RemapPaletteIndices(s->header, s->bits, map), 1);
    EXPECT_EQ(rows_of(s), before);
    EXPECT_EQ(rendering(s), colours_before);
    SurfaceDelete(s, 1);
}

// Every pixel takes its entry of the map, whatever the map and the width
// (the common maps and rows of eight pixels take faster roads).
TEST(DocRemap, EveryPixelTakesItsMapEntry) {
    // The transpose map swaps the two hex digits: 0x12 becomes 0x21. The shuffled map is a
    // permutation too, because 37 is odd. The last one is not: 200 and 248 both give 7, and it
    // differs from the reverse map in just that one entry.
    uint8_t reverse[256], transpose[256], shuffled[256], hole[256];
    for (int i = 0; i < 256; ++i) {
        reverse[i] = static_cast<uint8_t>(255 - i);
        transpose[i] = static_cast<uint8_t>(16 * (i % 16) + i / 16);
        shuffled[i] = static_cast<uint8_t>(i * 37 + 11);
        hole[i] = static_cast<uint8_t>(i == 200 ? 7 : 255 - i);   // reverse but for one entry
    }
    const struct {
        const char* name;
        const uint8_t* map;
    } maps[] = {{"reverse", reverse}, {"transpose", transpose}, {"shuffled", shuffled}, {"almost reverse", hole}};
    for (const auto& m : maps) {
        // The widths lie just below, at and above eight, and 17 and 33 leave one pixel over after
        // whole groups of eight, so the rest of a row is tested too.
        for (int width : {1, 7, 8, 9, 17, 33}) {
            SCOPED_TRACE(testing::Message() << m.name << ", width " << width);
            DibSurface* s = SurfaceNewSized(width, 3);
            ASSERT_NE(s, nullptr);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < width; ++x) set_pixel(s, x, y, (x * 29 + y * 101) & 0xFF);
            // Makes sure index 200 occurs at every width, even 1. Without it, a map wrongly taken
            // for the plain reverse could go unnoticed.
            SurfaceRow(s, 1)[0] = 200;
            EXPECT_EQ(RemapPaletteIndices(s->header, s->bits, m.map), 1);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < width; ++x) {
                    // The old value is worked out again from the formula, as the remap has
                    // overwritten it in place.
                    const int before = y == 1 && x == 0 ? 200 : (x * 29 + y * 101) & 0xFF;
                    ASSERT_EQ(SurfaceRow(s, y)[x], m.map[before]) << x << "," << y;
                }
            SurfaceDelete(s, 1);
        }
    }
}

TEST(DocRemap, UnusedColoursAreDroppedAndTheRestMovesDown) {
    Doc doc(2, 1);
    ASSERT_NE(doc.d, nullptr);
    distinct_all(doc, 1);
    set_pixel(doc.layer(1)->image, 0, 0, 3);
    set_pixel(doc.layer(1)->image, 1, 0, 200);
    // The background has to follow its colour: index 3 moves to 0, and so must this field.
    doc.layer(1)->background = 3;
    EXPECT_EQ(RemoveUnusedColours(doc.d), 1);
    const DibSurface* s = doc.layer(1)->image;
    EXPECT_EQ(rows_of(s), std::vector<std::string>{"01"});
    EXPECT_EQ(rgb(s, 0), (std::array<int, 3>{3, 252, 21}));
    EXPECT_EQ(rgb(s, 1), (std::array<int, 3>{200, 55, (200 * 7) & 0xFF}));
    // The entries above the last used colour are set to black and do not keep their old colours.
    for (int i = 2; i < 256; ++i) EXPECT_EQ(rgb(s, i), (std::array<int, 3>{0, 0, 0})) << i;
    EXPECT_EQ(doc.layer(1)->transparent, 255);   // no pixel used 255
    EXPECT_EQ(doc.layer(1)->background, 0);
    // Undo returns to the old numbering.
    DocumentUndo(doc.d);
    // Undo has to bring back the pixel value 200 and not leave the compacted 1.
    EXPECT_EQ(SurfaceRow(doc.layer(1)->image, 0)[1], 200);
}

TEST(DocRemap, UnusedColoursKeepBackgroundsAndTheFloatingSelection) {
    Doc doc(2, 1, 2);
    ASSERT_NE(doc.d, nullptr);
    distinct_all(doc, 2);
    set_rows(doc.layer(1)->image, {"44"});
    set_rows(doc.layer(2)->image, {"4."});
    doc.layer(1)->background = 9;   // shows where the bottom layer is hidden
    DibSurface* floating = SurfaceNewSized(1, 1);
    // The floating selection shares the layers' numbering, so it needs the same colours. The table
    // is written directly, and the palette is brought in line with it by the next call.
    std::memcpy(SurfaceColours(floating), SurfaceColours(doc.layer(1)->image), kSurfaceTableBytes);
    SurfaceSyncPalette(floating);
    set_pixel(floating, 0, 0, 50);
    // From here on the surface is reached through doc.d->floating, and the test does not delete
    // it.
    DocumentSetFloating(doc.d, floating);
    // No layer pixel uses 50, only the floating selection does. The primary colour must move to 2
    // with it, just as the mark on index 9 must move to 1.
    doc.d->primary = 50;
    doc.layer(1)->mask_colours[9] = 1;

    RemoveUnusedColours(doc.d);
    // Used: 4, 9 (background), 50 (floating), 255 -> 0, 1, 2, 3.
    EXPECT_EQ(doc.layer(1)->background, 1);
    EXPECT_EQ(rgb(doc.layer(1)->image, 1), (std::array<int, 3>{9, 246, 63}));
    EXPECT_EQ(SurfaceRow(doc.d->floating, 0)[0], 2);
    EXPECT_EQ(rgb(doc.d->floating, 2), (std::array<int, 3>{50, 205, (50 * 7) & 0xFF}));
    EXPECT_EQ(doc.d->primary, 2);
    EXPECT_EQ(doc.layer(1)->mask_colours[1], 1);
    EXPECT_EQ(doc.layer(1)->mask_colours[9], 0);
    // Here a pixel does use 255, so that entry is kept and moves to 3, and the layer's transparent
    // index goes with it.
    EXPECT_EQ(rows_of(doc.layer(2)->image), std::vector<std::string>{"03"});
    EXPECT_EQ(doc.layer(2)->transparent, 3);
}

TEST(DocRemap, DuplicatesMergeIntoTheLowestIndexThenCompact) {
    Doc doc(4, 1, 2);
    ASSERT_NE(doc.d, nullptr);
    distinct_all(doc, 2);
    // In both layers 5 and 9 get the colour of 2, so the entries match across the whole document
    // and can be merged.
    for (int n = 1; n <= 2; ++n)
        for (int i : {5, 9}) SurfaceColours(doc.layer(n)->image)[i] = SurfaceColours(doc.layer(n)->image)[2];
    set_rows(doc.layer(1)->image, {"2596"});
    set_rows(doc.layer(2)->image, {"9.a."});
    // The indexes are going to change but the colours seen must not, so the rendering is what is
    // kept for comparison.
    const auto before1 = rendering(doc.layer(1)->image), before2 = rendering(doc.layer(2)->image);
    EXPECT_EQ(RemoveDuplicateColours(doc.d), 1);
    // 5 and 9 become 2; 6 moves to 5 (3, 4 below it and 5 gone), 10 to 8.
    EXPECT_EQ(rows_of(doc.layer(1)->image), std::vector<std::string>{"2225"});
    EXPECT_EQ(rows_of(doc.layer(2)->image), std::vector<std::string>{"2?8?"});   // 255 is now 253
    EXPECT_EQ(rendering(doc.layer(1)->image), before1);
    EXPECT_EQ(rendering(doc.layer(2)->image), before2);
    EXPECT_EQ(doc.layer(1)->transparent, 253);   // 255 moved down by the two merged entries
    // Two entries were merged away, so the table ends two places earlier and 254 is black.
    EXPECT_EQ(rgb(doc.layer(1)->image, 254), (std::array<int, 3>{0, 0, 0}));
}

TEST(DocRemap, TransparentIndexesAreNeverMerged) {
    Doc doc(2, 1);
    ASSERT_NE(doc.d, nullptr);
    distinct_all(doc, 1);
    SurfaceColours(doc.layer(1)->image)[5] = SurfaceColours(doc.layer(1)->image)[2];
    // Indexes 2 and 5 now have the same colour but not the same meaning, as 5 is see-through.
    // Merging them would turn pixel 1 opaque or pixel 0 transparent.
    doc.layer(1)->transparent = 5;
    set_rows(doc.layer(1)->image, {"25"});
    RemoveDuplicateColours(doc.d);
    EXPECT_EQ(rows_of(doc.layer(1)->image), std::vector<std::string>{"25"});
    EXPECT_EQ(doc.layer(1)->transparent, 5);
}

TEST(DocRemap, RemappingKeepsEveryLayersRendering) {
    Doc doc(16, 16, 3);
    ASSERT_NE(doc.d, nullptr);
    distinct_all(doc, 3);
    for (int n = 1; n <= 3; ++n) {
        // Gives each layer three duplicates of colour 30 for the first command. The pixels stay
        // below 160, which leaves unused entries above for the second.
        for (int i : {40, 80, 120}) SurfaceColours(doc.layer(n)->image)[i] = SurfaceColours(doc.layer(n)->image)[30];
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) set_pixel(doc.layer(n)->image, x, y, (x * 37 + y * 11 + n * 53) % 160);
    }
    std::vector<std::vector<std::array<int, 3>>> before;
    for (int n = 1; n <= 3; ++n) before.push_back(rendering(doc.layer(n)->image));
    // The second command works on the numbering the first one left behind, so an error in either
    // shows in the final comparison.
    RemoveDuplicateColours(doc.d);
    RemoveUnusedColours(doc.d);
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(rendering(doc.layer(n)->image), before[n - 1]) << n;
}

}  // namespace
