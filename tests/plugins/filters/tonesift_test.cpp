// Palette sort and colour reduction: its dialog and stored settings, and
// tables of palettes and pixels it must leave.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "filter_fixture.h"
#include "registry_scratch.h"
#include "testutil.h"

using filtertest::checked;
using filtertest::click;
using filtertest::DialogScript;
using filtertest::Plugin;
using filtertest::Request;

namespace {

const char* const kCaption = "Palette sort (v0.06)";
// Both registry helpers below open this key under HKEY_CURRENT_USER, so the tests that show the
// dialog create their ScratchRegistry before the first setup call.
const char* const kKey = "Software\\Marrowick\\Tonesift\\DialogBox";

// The value of colors is the offset of a radio button from id 1000. Zero means no reduction, and n
// from 1 to 7 allows 2^n used colours, so 2 allows four. The four flags follow the order of the
// checkboxes 1008 to 1011 and of the stored values delete, Tile, KeyColor and Space.
struct Settings {
    int colors;
    bool remove, tile, key_color, space;
};

// What the dialog showed when it opened.
struct Shown {
    // Stays -1 when none of the radio buttons is checked; otherwise it holds the control id, not
    // the colors value.
    int radio = -1;
    bool boxes[4] = {};
};

Shown read_dialog(HWND dialog) {
    Shown s;
    for (int id = 1000; id <= 1007; ++id)
        if (checked(dialog, id)) s.radio = id;
    for (int i = 0; i < 4; ++i) s.boxes[i] = checked(dialog, 1008 + i);
    return s;
}

// Opens the dialog, sets it to `want` as a user would, and presses OK (or
// Cancel). Returns the setup's result; `shown` gets the opening state.
int run_setup(const Plugin& p, const Settings& want, int close_id = IDOK, Shown* shown = nullptr) {
    DialogScript script;
    script.caption = kCaption;
    script.close_id = close_id;
    // The references captured here stay valid because the script runs inside run_scripted, before
    // run_setup returns.
    script.act = [&](HWND dialog) {
        // The state has to be read before the first click, or `shown` would report the wanted
        // settings instead of the ones the dialog loaded.
        const Shown at_open = read_dialog(dialog);
        if (shown) *shown = at_open;
        click(dialog, 1000 + want.colors);
        const bool boxes[4] = {want.remove, want.tile, want.key_color, want.space};
        // A click flips a checkbox, so a box is clicked only when its state differs from the
        // wanted one. The radio button above can be clicked regardless, since that selects it
        // whatever was set before.
        for (int i = 0; i < 4; ++i)
            if (checked(dialog, 1008 + i) != boxes[i]) click(dialog, 1008 + i);
    };
    const int r = filtertest::run_scripted(script, [&] { return p.setup(nullptr); });
    // EXPECT rather than ASSERT, because ASSERT needs a function that returns void.
    EXPECT_TRUE(script.seen) << "the dialog did not open";
    return r;
}

// Returns text so that a missing key, a missing value and a wrong type each give their own message
// in a failed comparison. A value larger than a DWORD fails the query and reads as "none".
std::string stored(const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return "no key";
    DWORD v = 0, type = 0, size = sizeof v;
    const LONG r = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size);
    RegCloseKey(key);
    if (r != ERROR_SUCCESS) return "none";
    return type == REG_DWORD ? std::to_string(v) : "not a DWORD";
}

// Creates the key if it does not exist yet. ASSERT_EQ on failure leaves this helper, not the test
// that called it.
void store(const char* name, DWORD value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, kKey, &key), ERROR_SUCCESS);
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
}

TEST(Tonesift, DialogShowsAndStoresSettings) {
    if (!filtertest::app_ready()) GTEST_SKIP() << "no windowing backend";
    qltest::ScratchRegistry registry;
    Plugin p = filtertest::load_plugin("Tonesift");
    ASSERT_NE(p.setup, nullptr);

    // Nothing stored: no reduction, every box ticked.
    Shown shown;
    // Count 4 and an unticked gradient box differ from the opening state, so the stored values
    // checked below must come from the clicks.
    EXPECT_EQ(run_setup(p, {4, true, false, true, true}, IDOK, &shown), 1);
    EXPECT_EQ(shown.radio, 1000);
    EXPECT_TRUE(shown.boxes[0] && shown.boxes[1] && shown.boxes[2] && shown.boxes[3]);
    EXPECT_EQ(stored("colors"), "4");
    EXPECT_EQ(stored("delete"), "1");
    EXPECT_EQ(stored("Tile"), "0");
    EXPECT_EQ(stored("KeyColor"), "1");
    EXPECT_EQ(stored("Space"), "1");

    // The stored values come back; Cancel stores nothing and cancels.
    EXPECT_EQ(run_setup(p, {7, false, true, false, false}, IDCANCEL, &shown), 0);
    EXPECT_EQ(shown.radio, 1004);
    EXPECT_TRUE(shown.boxes[0] && !shown.boxes[1] && shown.boxes[2] && shown.boxes[3]);
    EXPECT_EQ(stored("colors"), "4");
    EXPECT_EQ(stored("Tile"), "0");

    // A count outside 1-7 shows "No soustractive".
    store("colors", 9);
    // The last OK left Space at 1, so an unticked box at the next opening shows that the dialog
    // reads the registry again.
    store("Space", 0);
    EXPECT_EQ(run_setup(p, {0, true, true, true, true}, IDOK, &shown), 1);
    EXPECT_EQ(shown.radio, 1000);
    EXPECT_FALSE(shown.boxes[3]);
    // OK writes what the dialog showed and the user picked, so the 9 that was out of range is
    // replaced by 0.
    EXPECT_EQ(stored("colors"), "0");
    EXPECT_EQ(stored("Space"), "1");
}

// Channels are listed red first for readable tables; RGBQUAD stores blue first, and set_colour
// does the reordering.
struct Colour {
    int index;
    int red, green, blue;
};

// One run of setup and filter. In the pixel strings a character names a palette index, with
// letters going on from 9, so "c" is index 12. The first string is the top row.
struct SortCase {
    const char* name;
    Settings settings;
    int transparent, primary;
    std::vector<Colour> palette;        // entries set before the run
    std::vector<std::string> before, after;
    std::vector<Colour> expected;       // entries after the run
    // Entries named in `expected` are compared by value instead, so this flag covers just the
    // remaining ones.
    bool others_black;                  // every other entry but the protected one is black after
    bool rect_and_mask = false;         // a selection and mask protection, which change nothing
};

void set_colour(RGBQUAD* table, const Colour& c) {
    table[c.index] = RGBQUAD{static_cast<BYTE>(c.blue), static_cast<BYTE>(c.green), static_cast<BYTE>(c.red), 0};
}

TEST(Tonesift, PalettesAndPixels) {
    if (!filtertest::app_ready()) GTEST_SKIP() << "no windowing backend";
    qltest::ScratchRegistry registry;
    Plugin p = filtertest::load_plugin("Tonesift");
    ASSERT_NE(p.setup, nullptr);

    const Colour red{5, 255, 0, 0}, white{9, 255, 255, 255}, dark_red{12, 128, 0, 0};
    // The distances and mixtures can be checked by hand. In the distance 24 case, 100,100,100 and
    // 108,100,100 differ by 8 in red, which counts three times in ref_distance. With 5 and 3
    // pixels the mixed red is (5*100 + 3*108) / 8 = 103. In the distance 25 case, index 3 has 4
    // pixels and takes in index 1 with 6, giving (4*0 + 6*100) / 10 = 60.
    const SortCase cases[] = {
        {"3 colours into 4: no merge, unused entries blanked", {2, true, true, true, false}, 255, 1,
         {{1, 200, 10, 10}, {2, 10, 200, 10}, {3, 10, 10, 200}},
         {"1123", "1123", "3321", "2222"}, {"1123", "1123", "3321", "2222"},
         {{1, 200, 10, 10}, {2, 10, 200, 10}, {3, 10, 10, 200}}, true},
        // Both pairs lie 24 apart: the first pair met merges first, each into
        // its more used colour, with the colours mixed by count.
        {"two merges at distance 24 go by pairs", {1, true, false, true, false}, 255, 1,
         {{1, 100, 100, 100}, {2, 108, 100, 100}, {3, 20, 20, 200}, {4, 28, 20, 200}},
         {"1112", "1122", "3334", "3344"}, {"1111", "1111", "3333", "3333"},
         {{1, 103, 100, 100}, {3, 23, 20, 200}}, true},
        // 25 apart: the least-used colour takes in its nearest colour.
        {"distance 25 merges into the least-used colour", {1, true, false, true, false}, 255, 1,
         {{1, 100, 100, 100}, {2, 107, 104, 100}, {3, 0, 0, 0}},
         {"1111", "1122", "2222", "3333"}, {"3333", "3322", "2222", "3333"},
         {{3, 60, 60, 60}, {2, 107, 104, 100}}, true},
        // Grey goes into white (least used), which moves to 142; grey is then
        // imitated by level 1 of that and black: one cell in row 0.
        {"gradient imitates the removed colour", {1, true, true, true, false}, 255, 1,
         {{1, 0, 0, 0}, {2, 255, 255, 255}, {3, 128, 128, 128}},
         {"3333", "3333", "1111", "1112"}, {"2221", "2222", "1111", "1112"},
         {{1, 0, 0, 0}, {2, 142, 142, 142}}, true},
        {"sort only: from the primary colour to its nearest", {0, true, true, true, true}, 255, 9,
         {red, white, dark_red},
         {"9955", "cc59", "5555", "9ccc"}, {"0022", "1120", "2222", "0111"},
         {{0, 255, 255, 255}, {1, 128, 0, 0}, {2, 255, 0, 0}}, true},
        {"the selection and the mask do not limit it", {0, true, true, true, true}, 255, 9,
         {red, white, dark_red},
         {"9955", "cc59", "5555", "9ccc"}, {"0022", "1120", "2222", "0111"},
         {{0, 255, 255, 255}, {1, 128, 0, 0}, {2, 255, 0, 0}}, true, true},
        // The protected index 5 keeps its entry and place; the sort goes on
        // past it.
        {"sort keeps the transparent index 5", {0, true, true, true, true}, 5, 10,
         {{10, 200, 200, 200}, {11, 160, 160, 160}, {12, 120, 120, 120}, {13, 80, 80, 80}, {14, 40, 40, 40},
          {15, 0, 0, 0}, {5, 0, 255, 0}},
         {"ab5c", "d5ef", "abcd", "ef55"}, {"0152", "3546", "0123", "4655"},
         {{0, 200, 200, 200}, {1, 160, 160, 160}, {2, 120, 120, 120}, {3, 80, 80, 80}, {4, 40, 40, 40},
          {5, 0, 255, 0}, {6, 0, 0, 0}}, true},
        // The transparent index is counted among the used colours and never
        // merged: three others into 2 leaves two of them.
        {"the transparent index is never merged", {1, true, false, true, false}, 3, 1,
         {{1, 100, 100, 100}, {2, 108, 100, 100}, {3, 104, 100, 100}},
         {"1111", "1122", "2233", "3333"}, {"1111", "1111", "1133", "3333"},
         {{1, 103, 100, 100}, {3, 104, 100, 100}}, true},
        {"without protection the transparent index merges too", {1, true, false, false, false}, 3, 1,
         {{1, 100, 100, 100}, {2, 108, 100, 100}, {3, 104, 100, 100}},
         {"1111", "1122", "2233", "3333"}, {"1111", "1122", "2211", "1111"},
         {{1, 102, 100, 100}, {2, 108, 100, 100}}, true},
    };
    for (const SortCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A setup before each filter call starts a new run; without it the filter would reuse the
        // mapping of the case before.
        ASSERT_EQ(run_setup(p, c.settings), 1);
        Request r(c.before);
        for (const Colour& colour : c.palette) set_colour(r.target.colours(), colour);
        // Copied after the colours are set, so that source and target start with the same table
        // and pixels.
        r.source = r.target;
        r.request.transparent_index = c.transparent;
        r.request.primary_colour = c.primary;
        r.request.secondary_colour = 0;
        if (c.rect_and_mask) {
            // The small rectangle and the mask of zeros would hold back most pixels if they were
            // honoured. The expected rows are those of the case before, which has neither.
            r.set_rect(1, 1, 1, 1);
            r.set_mask(std::vector<std::string>(c.before.size(), std::string(c.before[0].size(), '0')));
            r.request.flags |= FILTER_MASK_ON;
        }
        // The filter rewrites the table in place, so the old entries must be copied first. The
        // header buffer holds a BITMAPINFOHEADER followed by the colour table.
        const std::vector<uint8_t> table_before(r.target.header);
        EXPECT_EQ(p.filter(r.get()), 1);
        // An exact comparison: FILTER_MASK_ON, set above for one case, must be gone from the flags
        // after the call.
        EXPECT_EQ(r.request.flags, FILTER_PALETTE_CHANGED);
        EXPECT_EQ(r.target.rows(), c.after);
        EXPECT_TRUE(r.target.padding_intact());
        const RGBQUAD* after = r.target.colours();
        std::vector<bool> listed(256, false);
        for (const Colour& e : c.expected) {
            listed[e.index] = true;
            EXPECT_EQ(after[e.index].rgbRed, e.red) << "entry " << e.index;
            EXPECT_EQ(after[e.index].rgbGreen, e.green) << "entry " << e.index;
            EXPECT_EQ(after[e.index].rgbBlue, e.blue) << "entry " << e.index;
        }
        const auto* before_table =
            reinterpret_cast<const RGBQUAD*>(table_before.data() + sizeof(BITMAPINFOHEADER));
        for (int i = 0; i < 256; ++i) {
            if (listed[i]) continue;
            const RGBQUAD& e = after[i];
            // With protection on, the transparent entry must keep its bytes even when no pixel
            // uses it. That is the case for index 255 here, which would otherwise be blanked like
            // its unused neighbours.
            if (c.settings.key_color && i == c.transparent) {
                EXPECT_EQ(std::memcmp(&e, &before_table[i], sizeof e), 0) << "protected entry " << i << " changed";
            } else if (c.others_black) {
                EXPECT_TRUE(e.rgbRed == 0 && e.rgbGreen == 0 && e.rgbBlue == 0) << "entry " << i << " not blanked";
            }
        }
    }
}

// "Sort only" changes the numbering, never what a pixel shows; with
// "delete" off every entry is still there, only moved.
TEST(Tonesift, SortKeepsEveryPixelsColour) {
    if (!filtertest::app_ready()) GTEST_SKIP() << "no windowing backend";
    qltest::ScratchRegistry registry;
    Plugin p = filtertest::load_plugin("Tonesift");
    ASSERT_NE(p.setup, nullptr);
    for (bool remove : {true, false}) {
        SCOPED_TRACE(remove ? "delete on" : "delete off");
        ASSERT_EQ(run_setup(p, {0, remove, true, true, true}), 1);
        Request r({"0123456789", "abcdefghij", "klmnopqrst", "uvwxyz#012", "9876543210"});
        r.request.primary_colour = 20;
        const std::vector<uint8_t> table_before(r.target.header);
        // Pixels and table are both rewritten by the filter, so a copy of each is needed to look
        // up what a pixel showed before.
        filtertest::Image8 original = r.target;
        p.filter(r.get());
        const auto* old_table = reinterpret_cast<const RGBQUAD*>(table_before.data() + sizeof(BITMAPINFOHEADER));
        for (int32_t y = 0; y < r.target.height; ++y)
            for (int32_t x = 0; x < r.target.width; ++x) {
                const RGBQUAD was = old_table[original.at(x, y)];
                const RGBQUAD now = r.target.colours()[r.target.at(x, y)];
                EXPECT_TRUE(was.rgbRed == now.rgbRed && was.rgbGreen == now.rgbGreen && was.rgbBlue == now.rgbBlue)
                    << "pixel " << x << "," << y;
            }
        // With "delete" on, unused entries turn black, so the table is a permutation of the old
        // one only in the other round.
        if (!remove) {
            // A permutation: the multiset of entries is unchanged.
            std::vector<uint32_t> a, b;
            for (int i = 0; i < 256; ++i) {
                auto pack = [](const RGBQUAD& q) {
                    // The reserved byte is left out, so the comparison rests on the three colour
                    // channels.
                    return uint32_t(q.rgbRed) << 16 | uint32_t(q.rgbGreen) << 8 | q.rgbBlue;
                };
                a.push_back(pack(old_table[i]));
                b.push_back(pack(r.target.colours()[i]));
            }
            std::sort(a.begin(), a.end());
            std::sort(b.begin(), b.end());
            EXPECT_EQ(a, b);
        }
    }
}

// Later calls of a run (the other layers) get the first call's palette and
// renumbering, whatever their own pixels and colour table.
TEST(Tonesift, LaterCallsOfARunReuseTheMapping) {
    if (!filtertest::app_ready()) GTEST_SKIP() << "no windowing backend";
    qltest::ScratchRegistry registry;
    Plugin p = filtertest::load_plugin("Tonesift");
    ASSERT_NE(p.setup, nullptr);
    // One setup serves the two filter calls below, which makes the second a later call of the same
    // run.
    ASSERT_EQ(run_setup(p, {1, true, true, true, false}), 1);

    Request first({"3333", "3333", "1111", "1112"});
    set_colour(first.target.colours(), {1, 0, 0, 0});
    set_colour(first.target.colours(), {2, 255, 255, 255});
    set_colour(first.target.colours(), {3, 128, 128, 128});
    first.source = first.target;
    first.request.primary_colour = 1;
    p.filter(first.get());

    // The first call mapped 3 to 2, with partner 1 at level 1. That level sets column 3 of row 0
    // and column 1 of row 2, so "3333" becomes "2222" in row 1 and "2122" in row 2.
    Request second({"2222", "3333", "3333", "1233"});   // other counts: not looked at
    second.request.primary_colour = 2;
    p.filter(second.get());
    EXPECT_EQ(second.request.flags, FILTER_PALETTE_CHANGED);
    EXPECT_EQ(std::memcmp(second.target.colours(), first.target.colours(), 256 * sizeof(RGBQUAD)), 0);
    EXPECT_EQ(second.target.rows(), (std::vector<std::string>{"2222", "2222", "2122", "1222"}));

    // A new run works its mapping out again.
    ASSERT_EQ(run_setup(p, {0, false, true, true, false}), 1);
    Request third({"3333", "3333", "1111", "1112"});
    const std::vector<uint8_t> table(third.target.header);
    p.filter(third.get());
    EXPECT_EQ(third.target.rows(), (std::vector<std::string>{"3333", "3333", "1111", "1112"}));
    EXPECT_EQ(third.target.header, table);
}

// A fresh copy of the library, never set up, has no palette to write: a
// filter call leaves the image and reports no change.
TEST(Tonesift, WithoutASetUpRunNothingChanges) {
    qltest::ScratchDir dir;
    // A file of its own loads as a separate module with its own globals, so setups done by other
    // tests on Tonesift do not reach it.
    const std::string copy = dir.file("FreshSort.so");
    ASSERT_TRUE(qltest::write_file(copy, qltest::read_file(qltest::bin_dir() + "/Tonesift.so")));
    HMODULE module = LoadLibraryA(copy.c_str());
    ASSERT_NE(module, nullptr);
    auto filter = reinterpret_cast<QLFilterProc>(reinterpret_cast<void*>(GetProcAddress(module, QL_EXPORT_FILTER)));
    ASSERT_NE(filter, nullptr);
    Request r({"0123", "4567", "89ab", "cdef"});
    const std::vector<uint8_t> bits(r.target.bits), header(r.target.header);
    // The call still reports success; only the missing palette flag tells the caller that nothing
    // was done.
    EXPECT_EQ(filter(r.get()), 1);
    EXPECT_EQ(r.target.bits, bits);
    EXPECT_EQ(r.target.header, header);
    EXPECT_EQ(r.request.flags & FILTER_PALETTE_CHANGED, 0u);
    FreeLibrary(module);
}

// The palette sort written out plainly from its rules: the closest pair
// searched afresh for every merge, the mixtures by division, the pixels
// one by one. The filter must leave exactly the same table and pixels.
struct Reference {
    RGBQUAD palette[256];
    std::vector<uint8_t> pixels;   // rows from the top
};

// Adds the three channel differences and the differences between them, so a change of hue costs
// more than an even change of brightness. Moving all channels by 10 costs 30, while moving red
// alone by 10 costs 40.
int ref_distance(const RGBQUAD& a, const RGBQUAD& b) {
    const int db = a.rgbBlue - b.rgbBlue, dg = a.rgbGreen - b.rgbGreen, dr = a.rgbRed - b.rgbRed;
    return std::abs(db) + std::abs(dg) + std::abs(dr) + std::abs(db - dg) + std::abs(dg - dr) + std::abs(db - dr);
}

// Weighted mean per channel, rounded down: weights 6 and 4 on 100 and 108 give 1032 / 10 = 103.
// The weights must not both be zero. Merges pass counts above zero, and the gradient passes
// weights that add up to 8.
RGBQUAD ref_mixture(const RGBQUAD& a, int64_t wa, const RGBQUAD& b, int64_t wb) {
    auto mix = [&](BYTE x, BYTE y) { return static_cast<BYTE>((wa * x + wb * y) / (wa + wb)); };
    return RGBQUAD{mix(a.rgbBlue, b.rgbBlue), mix(a.rgbGreen, b.rgbGreen), mix(a.rgbRed, b.rgbRed), 0};
}

// Works out a new index, a partner and a dither level for each old index, while merging, blanking
// and sorting the palette. The pixels are translated once at the end. The order of the steps
// matters: the gradient needs the merged palette, and the sort must carry along the indexes that
// both earlier steps chose.
Reference reference_sort(const Settings& s, const RGBQUAD* table, const std::vector<uint8_t>& pixels, int width,
                         int transparent, int primary) {
    // Level n sets 2n of the 16 cells, so the partner gets n/8 of the pixels, matching the weights
    // used when the level is chosen.
    static const char* const kCells[9][4] = {
        {"0000", "0000", "0000", "0000"}, {"0001", "0000", "0100", "0000"}, {"0101", "0000", "0101", "0000"},
        {"0101", "0010", "0101", "1000"}, {"0101", "1010", "0101", "1010"}, {"0111", "1010", "1101", "1010"},
        {"1111", "1010", "1111", "1010"}, {"1111", "1011", "1111", "1110"}, {"1111", "1111", "1111", "1111"},
    };
    Reference out;
    RGBQUAD* palette = out.palette;
    // Keeps the colours from before the merges, since the gradient compares its mixtures with what
    // a pixel showed originally.
    RGBQUAD old[256];
    int new_index[256], partner[256], level[256];
    int64_t count[256] = {};
    for (int i = 0; i < 256; ++i) {
        palette[i] = old[i] = table[i];
        // The defaults leave a pixel alone: level 0 has no cell set, so new_index is used and
        // partner is not.
        new_index[i] = partner[i] = i;
        level[i] = 0;
    }
    // Taken before the merges, so the sort starts from the original primary colour even if that
    // entry is mixed or blanked later.
    RGBQUAD previous = palette[primary];
    for (uint8_t v : pixels) ++count[v];
    // -1 equals no index, so without protection the comparisons with `protect` exclude nothing.
    const int protect = s.key_color ? transparent : -1;
    auto usable = [&](int i) { return count[i] > 0 && i != protect; };
    if (s.colors) {
        int used = 0;
        // The protected index counts towards the limit although it cannot be merged. With three
        // used colours, one of them protected, a limit of 2 leaves it and one other.
        for (int i = 0; i < 256; ++i) used += count[i] > 0;
        while ((1 << s.colors) < used) {
            int best = INT32_MAX, bj = -1, bk = -1;
            for (int j = 0; j < 256; ++j)
                for (int k = j + 1; k < 256; ++k)
                    if (usable(j) && usable(k) && ref_distance(palette[j], palette[k]) < best) {
                        best = ref_distance(palette[j], palette[k]);
                        bj = j;
                        bk = k;
                    }
            // Fewer than two colours can still be merged, so the loop ends even if the limit is
            // not reached.
            if (bj < 0) break;
            // The more used colour keeps its entry; on equal counts the lower index does.
            int into = count[bj] >= count[bk] ? bj : bk, from = into == bj ? bk : bj;
            // Beyond 24 the closest pair is dropped. The least used colour, the lowest index on a
            // tie, becomes the one that stays and takes in its nearest neighbour, however often
            // that one is used.
            if (best > 24) {
                into = -1;
                for (int i = 0; i < 256; ++i)
                    if (usable(i) && (into < 0 || count[i] < count[into])) into = i;
                int nearest = INT32_MAX;
                for (int i = 0; i < 256; ++i)
                    if (usable(i) && i != into && ref_distance(palette[into], palette[i]) < nearest) {
                        nearest = ref_distance(palette[into], palette[i]);
                        from = i;
                    }
            }
            // The mixture needs the counts of both colours as they were, so it comes before they
            // are added up.
            palette[into] = ref_mixture(palette[into], count[into], palette[from], count[from]);
            // Earlier merges may already point at `from`. Redirecting them too keeps new_index
            // pointing straight at a surviving entry, with no chains to follow.
            for (int& n : new_index)
                if (n == from) n = into;
            count[into] += count[from];
            // A zero count takes the entry out of later merges and partner choices, and lets the
            // delete step blank it.
            count[from] = 0;
            --used;
        }
        if (s.tile)
            for (int j = 0; j < 256; ++j) {
                // An index that still maps to itself was not merged away, so there is no lost
                // colour to imitate.
                if (new_index[j] == j || j == protect) continue;
                int best = INT32_MAX;
                for (int k = 0; k < 256; ++k) {
                    // A partner must be another surviving colour. If there is none, level stays 0
                    // and the pixel takes new_index.
                    if (k == new_index[j] || count[k] <= 0 || k == protect) continue;
                    for (int l = 0; l <= 8; ++l) {
                        // The second term favours partners that are themselves close to the old
                        // colour. For grey 128 merged into 142, with black as partner, level 1
                        // mixes to 124 and costs 12 + 384. Level 0 costs 42 + 384 and level 2
                        // costs 66 + 384, so level 1 wins.
                        const int cost = ref_distance(old[j], ref_mixture(palette[new_index[j]], 8 - l, palette[k], l)) +
                                         ref_distance(old[j], palette[k]);
                        if (cost < best) {
                            best = cost;
                            partner[j] = k;
                            level[j] = l;
                        }
                    }
                }
            }
    }
    if (s.remove)
        for (int i = 0; i < 256; ++i)
            if (count[i] == 0 && i != protect) palette[i] = RGBQUAD{0, 0, 0, 0};
    // A selection sort that chains colours: slot j gets the remaining entry nearest to the one
    // placed before it. The protected slot is neither filled nor moved, and `previous` carries
    // over it.
    if (s.space)
        for (int j = 0; j < 255; ++j) {
            if (j == protect) continue;
            int best = INT32_MAX, k = -1;
            for (int c = j; c < 256; ++c) {
                // With "delete" off, unused entries are sorted as well, so they move but are not
                // lost.
                if ((s.remove && count[c] < 1) || c == protect) continue;
                if (ref_distance(palette[c], previous) < best) {
                    best = ref_distance(palette[c], previous);
                    k = c;
                }
            }
            if (k < 0) continue;
            std::swap(palette[j], palette[k]);
            // Both tables hold palette positions, so references to j and k are exchanged along
            // with the entries. Doing it in one expression keeps a value from being swapped twice.
            for (int* table_of : {new_index, partner})
                for (int i = 0; i < 256; ++i)
                    table_of[i] = table_of[i] == j ? k : table_of[i] == k ? j : table_of[i];
            // Counts belong to entries, not slots; left behind, they would make the test for
            // unused entries look at the wrong colour.
            std::swap(count[j], count[k]);
            previous = palette[j];
        }
    out.pixels = pixels;
    for (size_t i = 0; i < pixels.size(); ++i) {
        const int x = static_cast<int>(i % width), y = static_cast<int>(i / width), v = pixels[i];
        // Level, partner and new index are looked up by the old pixel value, and the cell pattern
        // repeats every 4 pixels from the top left corner.
        out.pixels[i] = static_cast<uint8_t>(kCells[level[v]][y % 4][x % 4] == '1' ? partner[v] : new_index[v]);
    }
    return out;
}

TEST(Tonesift, AgreesWithAPlainSortOnRandomImages) {
    if (!filtertest::app_ready()) GTEST_SKIP() << "no windowing backend";
    qltest::ScratchRegistry registry;
    Plugin p = filtertest::load_plugin("Tonesift");
    ASSERT_NE(p.setup, nullptr);
    uint32_t seed = 99;
    // A fixed seed gives the same 40 rounds on each run. The upper 16 bits are used because the
    // low bits of such a generator repeat quickly.
    auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int round = 0; round < 40; ++round) {
        // Braced initialisers are evaluated from left to right, so the order of the random draws
        // is fixed.
        const Settings s{static_cast<int>(next() % 8), next() % 4 != 0, next() % 4 != 0, next() % 2 != 0,
                         next() % 4 != 0};
        SCOPED_TRACE(testing::Message() << "round " << round << ": colors " << s.colors << ", delete " << s.remove
                                        << ", gradient " << s.tile << ", key " << s.key_color << ", sort "
                                        << s.space);
        ASSERT_EQ(run_setup(p, s), 1);
        // Colours in a few clusters (merges both within 24 and beyond), on
        // up to 60 indexes spread over the table; runs and noise.
        const int width = 3 + static_cast<int>(next() % 70), height = 1 + static_cast<int>(next() % 9);
        Request r(std::vector<std::string>(height, std::string(width, '0')));
        RGBQUAD* table = r.target.colours();
        for (int i = 0; i < 256; ++i) {
            // Centres are 0, 70, 140 and 210, and the offset is at most 11, so the highest channel
            // value is 221 and fits a byte.
            const int centre = static_cast<int>(next() % 4) * 70;
            auto near = [&] { return static_cast<BYTE>(centre + static_cast<int>(next() % 12)); };
            table[i] = RGBQUAD{near(), near(), near(), 0};
        }
        // Between 1 and 60 draws, possibly with repeats, so some rounds have fewer used colours
        // than the limit and need no merge.
        std::vector<uint8_t> indexes(1 + next() % 60);
        for (uint8_t& v : indexes) v = static_cast<uint8_t>(next() % 256);
        std::vector<uint8_t> pixels;
        while (pixels.size() < size_t(width * height)) {
            const uint8_t v = indexes[next() % indexes.size()];
            for (size_t n = 1 + next() % 9; n && pixels.size() < size_t(width * height); --n) pixels.push_back(v);
        }
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) r.target.at(x, y) = pixels[size_t(y * width + x)];
        r.source = r.target;
        // Half of the draws choose 255 and the others one of the candidate indexes, so protection
        // is tried on colours likely to be in use.
        const int transparent = next() % 2 ? 255 : indexes[next() % indexes.size()];
        const int primary = indexes[next() % indexes.size()];
        r.request.transparent_index = transparent;
        r.request.primary_colour = primary;
        // `table` points into the target the filter rewrites, so the reference works from a copy
        // taken before the call.
        const std::vector<RGBQUAD> before(table, table + 256);
        const Reference expected = reference_sort(s, before.data(), pixels, width, transparent, primary);

        EXPECT_EQ(p.filter(r.get()), 1);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(std::memcmp(&r.target.colours()[i], &expected.palette[i], sizeof(RGBQUAD)), 0) << "entry " << i;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(r.target.at(x, y), expected.pixels[size_t(y * width + x)]) << "pixel " << x << ", " << y;
    }
}

}  // namespace
