// Palette sort and colour reduction: its dialog and stored settings, and
// tables of palettes and pixels it must leave.
#include <algorithm>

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
const char* const kKey = "Software\\Marrowick\\Tonesift\\DialogBox";

struct Settings {
    int colors;
    bool remove, tile, key_color, space;
};

// What the dialog showed when it opened.
struct Shown {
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
    script.act = [&](HWND dialog) {
        const Shown at_open = read_dialog(dialog);
        if (shown) *shown = at_open;
        click(dialog, 1000 + want.colors);
        const bool boxes[4] = {want.remove, want.tile, want.key_color, want.space};
        for (int i = 0; i < 4; ++i)
            if (checked(dialog, 1008 + i) != boxes[i]) click(dialog, 1008 + i);
    };
    const int r = filtertest::run_scripted(script, [&] { return p.setup(nullptr); });
    EXPECT_TRUE(script.seen) << "the dialog did not open";
    return r;
}

std::string stored(const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return "no key";
    DWORD v = 0, type = 0, size = sizeof v;
    const LONG r = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size);
    RegCloseKey(key);
    if (r != ERROR_SUCCESS) return "none";
    return type == REG_DWORD ? std::to_string(v) : "not a DWORD";
}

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
    store("Space", 0);
    EXPECT_EQ(run_setup(p, {0, true, true, true, true}, IDOK, &shown), 1);
    EXPECT_EQ(shown.radio, 1000);
    EXPECT_FALSE(shown.boxes[3]);
    EXPECT_EQ(stored("colors"), "0");
    EXPECT_EQ(stored("Space"), "1");
}

struct Colour {
    int index;
    int red, green, blue;
};

struct SortCase {
    const char* name;
    Settings settings;
    int transparent, primary;
    std::vector<Colour> palette;        // entries set before the run
    std::vector<std::string> before, after;
    std::vector<Colour> expected;       // entries after the run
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
        ASSERT_EQ(run_setup(p, c.settings), 1);
        Request r(c.before);
        for (const Colour& colour : c.palette) set_colour(r.target.colours(), colour);
        r.source = r.target;
        r.request.transparent_index = c.transparent;
        r.request.primary_colour = c.primary;
        r.request.secondary_colour = 0;
        if (c.rect_and_mask) {
            r.set_rect(1, 1, 1, 1);
            r.set_mask(std::vector<std::string>(c.before.size(), std::string(c.before[0].size(), '0')));
            r.request.flags |= FILTER_MASK_ON;
        }
        const std::vector<uint8_t> table_before(r.target.header);
        EXPECT_EQ(p.filter(r.get()), 1);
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
        if (!remove) {
            // A permutation: the multiset of entries is unchanged.
            std::vector<uint32_t> a, b;
            for (int i = 0; i < 256; ++i) {
                auto pack = [](const RGBQUAD& q) {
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
    ASSERT_EQ(run_setup(p, {1, true, true, true, false}), 1);

    Request first({"3333", "3333", "1111", "1112"});
    set_colour(first.target.colours(), {1, 0, 0, 0});
    set_colour(first.target.colours(), {2, 255, 255, 255});
    set_colour(first.target.colours(), {3, 128, 128, 128});
    first.source = first.target;
    first.request.primary_colour = 1;
    p.filter(first.get());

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
    const std::string copy = dir.file("FreshSort.so");
    ASSERT_TRUE(qltest::write_file(copy, qltest::read_file(qltest::bin_dir() + "/Tonesift.so")));
    HMODULE module = LoadLibraryA(copy.c_str());
    ASSERT_NE(module, nullptr);
    auto filter = reinterpret_cast<QLFilterProc>(reinterpret_cast<void*>(GetProcAddress(module, QL_EXPORT_FILTER)));
    ASSERT_NE(filter, nullptr);
    Request r({"0123", "4567", "89ab", "cdef"});
    const std::vector<uint8_t> bits(r.target.bits), header(r.target.header);
    EXPECT_EQ(filter(r.get()), 1);
    EXPECT_EQ(r.target.bits, bits);
    EXPECT_EQ(r.target.header, header);
    EXPECT_EQ(r.request.flags & FILTER_PALETTE_CHANGED, 0u);
    FreeLibrary(module);
}

}  // namespace
