// The five filter plug-ins as the program runs them: found by the scan of
// the program's folder, called through the filter run on two-layer
// documents, their dialogs answered by a script.
#include "../../plugins/filters/filter_fixture.h"
#include "filter_run_fixture.h"

#include "core/doc/layers.h"
#include "registry_scratch.h"
#include "shell/plugin_host.h"

using doctest::rows_of;
using doctest::set_rows;
using filterrun::Host;

namespace {

// The program's tables, scanned once per test and freed after it.
struct ScannedTables {
    // Tying the tables to a scope frees them even when a failed ASSERT leaves the test early.
    ScannedTables() { ScanPlugins(); }
    ~ScannedTables() { FreeTables(); }
    // Names are compared byte for byte, trailing spaces included. A filter the scan did not find
    // gives -1, which the tests turn into a failure before calling RunFilter.
    int row(const char* name) const {
        for (int i = 0; i < filter_table.count; ++i)
            if (std::strcmp(filter_table.names[i], name) == 0) return i;
        return -1;
    }
};

// Answers an inner-edge dialog with the given directions ticked.
std::function<void(HWND)> directions(bool up, bool down, bool left, bool right) {
    // The boxes 1000 to 1003 are expected to start ticked, so the unwanted ones are clicked off:
    // directions(false, false, true, false) clicks 1000, 1001 and 1003. The flags are captured by
    // value because the script runs after this function has returned.
    return [=](HWND dialog) {
        const bool want[4] = {up, down, left, right};
        for (int i = 0; i < 4; ++i)
            if (!want[i]) filtertest::click(dialog, 1000 + i);
    };
}
// Answers the palette sort's dialog with these settings.
std::function<void(HWND)> sort_settings(int colors, bool remove, bool tile, bool key_color, bool space) {
    // The colour choice is one click on 1000 + colors. The boxes 1008 to 1011 are read first and
    // clicked only when they differ, so their starting state does not matter.
    return [=](HWND dialog) {
        filtertest::click(dialog, 1000 + colors);
        const bool boxes[4] = {remove, tile, key_color, space};
        for (int i = 0; i < 4; ++i)
            if (filtertest::checked(dialog, 1008 + i) != boxes[i]) filtertest::click(dialog, 1008 + i);
    };
}

const char* const kSwap = "Swap Color   ";
const char* const kOutline = "Contour réhaussé";
const char* const kInsetA = "内側の縁取り TypeA[縁取り色(左)内側の色(右)]";
const char* const kInsetB = "Inner edge Type B                           ";
const char* const kSort = "Palette sort ";

// One filter run on a two-layer document: the dialog's answer, the document's settings, the rows
// before and the rows expected after.
struct PluginCase {
    const char* name;
    const char* filter;
    const char* caption;                    // the setup dialog's caption, null without one
    std::function<void(HWND)> answer;
    uint32_t flags;
    SelectionRect selection;                // used when right >= left
    int primary, secondary;
    std::vector<std::string> bottom, top, top_mask;
    std::vector<std::string> bottom_after, top_after;
};

const std::vector<std::string> kRing = {"111111", "100001", "101101", "101101", "100001", "111111"};
const std::vector<std::string> kDots = {"......", "..11..", ".1..1.", ".1..1.", "..11..", "......"};
const std::vector<std::string> kBlock = {"......", ".2222.", ".2222.", ".2222.", ".2222.", "......"};
const std::vector<std::string> kOpen(6, "......");
// With right less than left the rectangle counts as no selection, and the test then never calls
// DocumentSetSelection.
const SelectionRect kNoSelection{0, 0, -1, -1};

TEST(FilterPluginsInTheProgram, Grids) {
    if (!filtertest::app_ready()) GTEST_SKIP() << "no windowing backend";
    qltest::ScratchRegistry registry;
    ScannedTables tables;
    // In "swap, mask on" the mask's 0s cover columns 0 to 2, so the top layer's row ".1..1."
    // becomes ".1..2.": the 1 in column 1 stays and the one in column 4 turns into 2. The
    // selection {0, 1, 5, 1} is row 1 alone, counted from the top, so just "..11.." changes there.
    const PluginCase cases[] = {
        {"swap, current layer", kSwap, nullptr, nullptr, 0, kNoSelection, 1, 2, kRing, kDots, kOpen, kRing,
         {"......", "..22..", ".2..2.", ".2..2.", "..22..", "......"}},
        {"swap, all layers", kSwap, nullptr, nullptr, DOC_ALL_LAYERS, kNoSelection, 1, 2, kRing, kDots, kOpen,
         {"222222", "200002", "202202", "202202", "200002", "222222"},
         {"......", "..22..", ".2..2.", ".2..2.", "..22..", "......"}},
        {"swap, one row one below the top", kSwap, nullptr, nullptr, 0, {0, 1, 5, 1}, 1, 2, kRing, kDots, kOpen,
         kRing, {"......", "..22..", ".1..1.", ".1..1.", "..11..", "......"}},
        {"swap, mask on", kSwap, nullptr, nullptr, DOC_MASK_ON, kNoSelection, 1, 2, kRing, kDots,
         {"000...", "000...", "000...", "000...", "000...", "000..."}, kRing,
         {"......", "..12..", ".1..2.", ".1..2.", "..12..", "......"}},
        {"swap, equal colours", kSwap, nullptr, nullptr, 0, kNoSelection, 1, 1, kRing, kDots, kOpen, kRing, kDots},
        {"outline, region one row below the top", kOutline, nullptr, nullptr, 0, {0, 1, 5, 3}, 1, 3, kRing, kDots,
         kOpen, kRing, {"..33..", ".3113.", "313313", ".1..1.", "..11..", "......"}},
        {"outline, mask on", kOutline, nullptr, nullptr, DOC_MASK_ON, {0, 1, 5, 3}, 1, 3, kRing, kDots,
         {"000000", "......", "......", "......", "......", "......"}, kRing,
         {"......", ".3113.", "313313", ".1..1.", "..11..", "......"}},
        {"outline, region one pixel high", kOutline, nullptr, nullptr, 0, {0, 2, 5, 2}, 1, 3, kRing, kDots, kOpen,
         kRing, kDots},
        {"inner edge A, all directions", kInsetA, "内側の縁取りTypeA", directions(true, true, true, true), 0,
         kNoSelection, 1, 2, kRing, kBlock, kOpen, kRing,
         {"......", ".2222.", ".2222.", ".2222.", ".1111.", "......"}},
        {"inner edge A, region one pixel high", kInsetA, "内側の縁取りTypeA", directions(true, true, true, true), 0,
         {0, 4, 5, 4}, 1, 2, kRing, kBlock, kOpen, kRing, kBlock},
        {"inner edge B, all directions", kInsetB, "Inner edge Type B", directions(true, true, true, true), 0,
         kNoSelection, 1, 2, kRing, kBlock, kOpen, kRing,
         {"......", ".1221.", ".2222.", ".2222.", ".1221.", "......"}},
        {"inner edge B, one direction", kInsetB, "Inner edge Type B", directions(false, false, true, false), 0,
         kNoSelection, 1, 2, kRing, kBlock, kOpen, kRing, kBlock},
    };
    for (const PluginCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int row = tables.row(c.filter);
        ASSERT_GE(row, 0) << "not found by the scan";
        // A new host and document for each case keep one case's messages, selection and undo
        // copies out of the next.
        Host host;
        doctest::Doc doc(6, 6, 2);
        ImageDocument* d = doc.d;
        set_rows(doc.layer(1)->image, c.bottom);
        set_rows(doc.layer(2)->image, c.top);
        set_rows(doc.layer(2)->mask, c.top_mask);
        // Layer 2, the top one, is current, so without DOC_ALL_LAYERS the bottom rows are expected
        // to come back unchanged.
        DocumentSelectLayer(d, 2);
        d->flags = c.flags;
        d->primary = c.primary;
        d->secondary = c.secondary;
        if (c.selection.right >= c.selection.left) DocumentSetSelection(d, &c.selection);
        host.open(d);
        filtertest::DialogScript script;
        // A filter without a dialog leaves the script without an answer, and the check after the
        // run then requires that no dialog was seen.
        if (c.caption) {
            script.caption = c.caption;
            script.act = c.answer;
        }
        filtertest::run_scripted(script, [&] {
            RunFilter(row);
            return 0;
        });
        EXPECT_EQ(script.seen, c.caption != nullptr);
        EXPECT_EQ(rows_of(doc.layer(1)->image), c.bottom_after);
        EXPECT_EQ(rows_of(doc.layer(2)->image), c.top_after);
        // The mark depends on the filter having been called and not on pixels having changed: the
        // case with equal colours leaves both layers alone and still expects it.
        EXPECT_NE(d->flags & DOC_MODIFIED, 0u);
    }
}

void set_colour(DibSurface* s, int index, int red, int green, int blue) {
    // RGBQUAD lists blue, green, red, the reverse of the arguments. The sync has to come after the
    // write, once the new entry is in the table.
    SurfaceColours(s)[index] = RGBQUAD{static_cast<BYTE>(blue), static_cast<BYTE>(green), static_cast<BYTE>(red), 0};
    SurfaceSyncPalette(s);
}

// Palette sort on the current layer only: the other layer is moved to the
// sorted table and every layer shows what it showed.
TEST(FilterPluginsInTheProgram, PaletteSortKeepsEveryLayersColours) {
    if (!filtertest::app_ready()) GTEST_SKIP() << "no windowing backend";
    qltest::ScratchRegistry registry;
    ScannedTables tables;
    const int row = tables.row(kSort);
    ASSERT_GE(row, 0);
    Host host;
    doctest::Doc doc(6, 6, 2);
    ImageDocument* d = doc.d;
    for (int n = 1; n <= 2; ++n) doctest::distinct_palette(doc.layer(n)->image);
    set_rows(doc.layer(1)->image, {"123456", "789abc", "defghi", "jklmno", "pqrstu", "vwxyz."});
    set_rows(doc.layer(2)->image, {"......", ".9ab..", "......", "..zy..", "......", "3....."});
    DocumentSelectLayer(d, 2);
    // The colour tables were written straight into the surfaces, so the document is told of the
    // change before the run relies on it.
    DocumentPaletteChanged(d, 0);
    d->primary = 12;
    host.open(d);
    // The sort renumbers pixels, so the rows may differ afterwards while the picture must not; the
    // colours shown are therefore what is kept for comparison.
    const auto bottom = doctest::rendering(doc.layer(1)->image);
    const auto top = doctest::rendering(doc.layer(2)->image);
    filtertest::DialogScript script;
    script.caption = "Palette sort (v0.06)";
    script.act = sort_settings(0, false, true, true, true);
    filtertest::run_scripted(script, [&] {
        RunFilter(row);
        return 0;
    });
    ASSERT_TRUE(script.seen);
    // Without this check a sort that did nothing would pass the comparisons of renderings below.
    EXPECT_NE(rows_of(doc.layer(2)->image),
              (std::vector<std::string>{"......", ".9ab..", "......", "..zy..", "......", "3....."}));
    // The filter was called for layer 2 alone, so layer 1 keeps its look only if the run renumbers
    // its pixels for the new table.
    EXPECT_EQ(doctest::rendering(doc.layer(1)->image), bottom);
    EXPECT_EQ(doctest::rendering(doc.layer(2)->image), top);
    EXPECT_TRUE(filterrun::same_tables(doc.layer(1)->image, doc.layer(2)->image));
    EXPECT_TRUE(filterrun::same_tables(d->composite, doc.layer(2)->image));
}

// In all-layers mode the palette and the renumbering come from the
// composite, on the bottom layer's call, and serve every layer.
TEST(FilterPluginsInTheProgram, PaletteSortAllLayersCountsTheComposite) {
    if (!filtertest::app_ready()) GTEST_SKIP() << "no windowing backend";
    qltest::ScratchRegistry registry;
    ScannedTables tables;
    const int row = tables.row(kSort);
    ASSERT_GE(row, 0);
    Host host;
    doctest::Doc doc(6, 6, 2);
    ImageDocument* d = doc.d;
    for (int n = 1; n <= 2; ++n) {
        DibSurface* image = doc.layer(n)->image;
        set_colour(image, 1, 100, 100, 100);
        set_colour(image, 2, 108, 100, 100);
        set_colour(image, 3, 0, 0, 200);
    }
    // Alone, the bottom layer's 1s outnumber its 2s; in the composite the
    // top layer hides all 1s but one.
    set_rows(doc.layer(1)->image, {"111111", "111111", "111111", "111111", "111111", "111222"});
    // The bottom layer holds 33 pixels of 1 and 3 of 2. Where the top layer is open the composite
    // shows one 1 and three 2s, so the two ways of counting pick different winners.
    set_rows(doc.layer(2)->image, {"333333", "333333", "333333", "333333", "33333.", "333..."});
    DocumentSelectLayer(d, 2);
    DocumentPaletteChanged(d, 0);
    d->flags = DOC_ALL_LAYERS;
    // Composed after the rows and flags are set, since the composite is what the filter counts in
    // this mode.
    doc.compose_all();
    // Stops here if the composite is not as planned, because the expected colours below rest on
    // its counts.
    ASSERT_EQ(rows_of(d->composite),
              (std::vector<std::string>{"333333", "333333", "333333", "333333", "333331", "333222"}));
    host.open(d);
    filtertest::DialogScript script;
    script.caption = "Palette sort (v0.06)";
    script.act = sort_settings(1, true, false, true, false);
    filtertest::run_scripted(script, [&] {
        RunFilter(row);
        return 0;
    });
    ASSERT_TRUE(script.seen);
    // 1 and 2 lie 24 apart: 1 goes into 2, the more used in the composite.
    EXPECT_EQ(rows_of(doc.layer(1)->image), std::vector<std::string>(6, "222222"));
    EXPECT_EQ(rows_of(doc.layer(2)->image),
              (std::vector<std::string>{"333333", "333333", "333333", "333333", "33333.", "333..."}));
    for (int n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        // A mean weighted by the composite's counts gives red (1 * 100 + 3 * 108) / 4 = 106. The
        // bottom layer's own counts would give about 101, so this value shows which image was
        // counted.
        EXPECT_EQ(doctest::rgb(doc.layer(n)->image, 2), (std::array<int, 3>{106, 100, 100}));
        // Index 1 is left without pixels by the merge, and its entry is expected to be black.
        EXPECT_EQ(doctest::rgb(doc.layer(n)->image, 1), (std::array<int, 3>{0, 0, 0}));
        EXPECT_EQ(doctest::rgb(doc.layer(n)->image, 3), (std::array<int, 3>{0, 0, 200}));
    }
    EXPECT_TRUE(filterrun::same_tables(doc.layer(1)->image, doc.layer(2)->image));
}

}  // namespace
