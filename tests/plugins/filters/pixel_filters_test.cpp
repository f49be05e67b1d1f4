// The colour swap, inner-edge and outline filters, called as the host calls
// them: their records, and tables of grids with the pixels they must leave.
#include <climits>

#include "../../../plugins/filters/filter_region.h"
#include "filter_fixture.h"
#include "testutil.h"

using filtertest::checked;
using filtertest::click;
using filtertest::DialogScript;
using filtertest::Plugin;
using filtertest::Request;

namespace {

// Loads five filter libraries by name and checks what they report about themselves and which
// pixels they leave in small 8-bit images. A grid case goes through run_case, which builds a
// request from a Given, calls the filter and compares the rows, the padding, the colour table and
// the palette flag. Insetline and Hemline keep their chosen directions inside the loaded library,
// so set_directions has to work their dialog before a grid is run. Rimline is also compared with
// OutlineByScan on generated images that both receive alike.
TEST(FilterPlugins, RecordsAndExports) {
    // The trailing blanks in the names are part of the expected text, since the strings are
    // compared exactly. In this table flags 0x2004 goes with a setup export and 0x4 with none.
    struct Case {
        const char* library;
        uint32_t flags;
        const char* name;
        const char* version;
        const char* description;
        bool has_setup;
    } cases[] = {
        {"Tonesift", 0x2004, "Palette sort ", "0.06", "パレットの色を並べ替える", true},
        {"Tintswap", 0x4, "Swap Color   ", "1.00", "左の色を右の色に変更", false},
        {"Insetline", 0x2004, "内側の縁取り TypeA[縁取り色(左)内側の色(右)]", "Ver0.3", "縁取り", true},
        {"Hemline", 0x2004, "Inner edge Type B                           ", "Ver0.2", "縁取り", true},
        {"Rimline", 0x4, "Contour réhaussé", "0.00", "左の色を右の色で縁取り", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        Plugin p = filtertest::load_plugin(c.library);
        ASSERT_NE(p.module, nullptr);
        ASSERT_NE(p.info, nullptr);
        ASSERT_NE(p.filter, nullptr);
        EXPECT_EQ(p.setup != nullptr, c.has_setup);
        PluginInfo info{};
        EXPECT_EQ(p.info(&info), 1);
        EXPECT_EQ(info.flags, c.flags);
        ASSERT_NE(info.name, nullptr);
        EXPECT_STREQ(info.name, c.name);
        EXPECT_STREQ(info.version, c.version);
        EXPECT_STREQ(info.description, c.description);
        EXPECT_NE(info.credit_line, nullptr);
        EXPECT_EQ(info.file_type, nullptr);
        EXPECT_EQ(info.extension, nullptr);
    }
    // Hemline's name is 44 characters: the words and 27 blanks.
    EXPECT_EQ(std::strlen(cases[3].name), 44u);
}

// A request a filter cannot use (no target, not 8 bits, no rows) leaves
// everything as it is.
TEST(FilterPlugins, UnusableRequestsChangeNothing) {
    for (const char* library : {"Tonesift", "Tintswap", "Insetline", "Hemline", "Rimline"}) {
        SCOPED_TRACE(library);
        Plugin p = filtertest::load_plugin(library);
        ASSERT_NE(p.filter, nullptr);
        struct Case {
            const char* name;
            void (*spoil)(FilterRequest*);
        } cases[] = {
            {"no target header", [](FilterRequest* r) { r->target_info = nullptr; }},
            {"no target rows", [](FilterRequest* r) { r->target_bits = nullptr; }},
            {"24 bits", [](FilterRequest* r) { r->target_info->bmiHeader.biBitCount = 24; }},
            {"zero height", [](FilterRequest* r) { r->target_info->bmiHeader.biHeight = 0; }},
            {"top-down rows", [](FilterRequest* r) { r->target_info->bmiHeader.biHeight = -4; }},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Request r({"1212", "2121", "1212", "2121"});
            r.request.primary_colour = 1;
            r.request.secondary_colour = 2;
            FilterRequest* request = r.get();
            // Spoiled after get(), which fills in target_info and target_bits; a second get()
            // would put those two pointers back.
            c.spoil(request);
            // Taken after the spoiling, so that the changed bit count or height counts as the
            // starting state.
            const std::vector<uint8_t> bits(r.target.bits), header(r.target.header);
            p.filter(request);
            EXPECT_EQ(r.target.bits, bits);
            EXPECT_EQ(r.target.header.size(), header.size());
            EXPECT_EQ(std::memcmp(r.target.header.data() + sizeof(BITMAPINFOHEADER),
                                  header.data() + sizeof(BITMAPINFOHEADER), 256 * sizeof(RGBQUAD)),
                      0);
            EXPECT_EQ(request->flags & FILTER_PALETTE_CHANGED, 0u);
        }
    }
}

// The part of a request a case sets: colours, rectangle, mask.
struct Given {
    // The meaning depends on the filter: Tintswap turns primary into secondary, Rimline outlines
    // primary pixels in secondary, and Insetline and Hemline paint primary on the rim of areas of
    // secondary.
    int primary = 1, secondary = 2;
    int rect[4] = {0, 0, 0, 0};   // x, y, width, height; width 0: no rectangle
    std::vector<std::string> mask;
    bool mask_on = false;
    bool target_is_mask = false;

    Given colours(int p, int s) const { Given t = *this; t.primary = p; t.secondary = s; return t; }
    Given in(int x, int y, int w, int h) const {
        Given t = *this;
        t.rect[0] = x;
        t.rect[1] = y;
        t.rect[2] = w;
        t.rect[3] = h;
        return t;
    }
    Given masked(std::vector<std::string> rows, bool on) const {
        Given t = *this;
        t.mask = std::move(rows);
        t.mask_on = on;
        return t;
    }
    // Leaves the mask rows empty, so the request carries the mask-on flag with a null mask_bits.
    Given on_mask() const { Given t = *this; t.mask_on = true; t.target_is_mask = true; return t; }
};

struct GridCase {
    const char* name;
    Given given;
    std::vector<std::string> before, after;
};

void run_case(const Plugin& p, const GridCase& c) {
    SCOPED_TRACE(c.name);
    Request r(c.before);
    r.request.primary_colour = c.given.primary;
    r.request.secondary_colour = c.given.secondary;
    // A width or a height other than 0 is enough to set the rectangle; with both 0 the filter gets
    // no FILTER_HAS_RECT flag.
    if (c.given.rect[2] || c.given.rect[3])
        r.set_rect(c.given.rect[0], c.given.rect[1], c.given.rect[2], c.given.rect[3]);
    if (!c.given.mask.empty()) r.set_mask(c.given.mask);
    if (c.given.mask_on) r.request.flags |= FILTER_MASK_ON;
    if (c.given.target_is_mask) r.request.flags = (r.request.flags & ~FILTER_TARGET_IS_LAYER) | FILTER_TARGET_IS_MASK;
    const std::vector<uint8_t> table(r.target.header);
    // get() comes last because it takes the addresses of the buffers; set_mask gives the mask a
    // new one, so calling it later would leave mask_bits stale.
    p.filter(r.get());
    EXPECT_EQ(r.target.rows(), c.after);
    EXPECT_TRUE(r.target.padding_intact());
    EXPECT_EQ(r.target.header, table) << "the colour table must not change";
    EXPECT_EQ(r.request.flags & FILTER_PALETTE_CHANGED, 0u);
}

TEST(Tintswap, Grids) {
    Plugin p = filtertest::load_plugin("Tintswap");
    ASSERT_NE(p.filter, nullptr);
    const std::vector<std::string> image = {"01110", "01210", "11111", "00100", "30113"};
    const std::vector<std::string> mask = {"00000", "11111", "00011", "11111", "11111"};
    // The rectangle at (3, -2) sized 4 x 4 asks for columns 3 to 6 and rows -2 to 1; columns 3 and
    // 4 of rows 0 and 1 are in the image, so 01110 becomes 01120. With INT_MAX sides at (2, 3) the
    // sum of start and size does not fit 32 bits, yet the area from there to the far corner must
    // change. From INT_MIN with width 3 the rectangle ends far left of the image and nothing
    // changes.
    const GridCase cases[] = {
        {"whole image", {}, image, {"02220", "02220", "22222", "00200", "30223"}},
        {"rectangle", Given{}.in(1, 1, 3, 2), image, {"01110", "02220", "12221", "00100", "30113"}},
        {"mask on", Given{}.masked(mask, true), image, {"01110", "02220", "11122", "00200", "30223"}},
        {"mask given but off", Given{}.masked(mask, false), image, {"02220", "02220", "22222", "00200", "30223"}},
        {"the mask as target is not protected", Given{}.on_mask(), image,
         {"02220", "02220", "22222", "00200", "30223"}},
        {"equal colours", Given{}.colours(1, 1), image, image},
        {"rectangle partly above and right of the image", Given{}.in(3, -2, 4, 4), image,
         {"01120", "01220", "11111", "00100", "30113"}},
        {"rectangle wholly outside", Given{}.in(10, 0, 2, 2), image, image},
        {"rectangle with huge sides", Given{}.in(2, 3, INT_MAX, INT_MAX), image,
         {"01110", "01210", "11111", "00200", "30223"}},
        {"rectangle from far left", Given{}.in(INT_MIN, 0, 3, 5), image, image},
    };
    for (const GridCase& c : cases) run_case(p, c);
}

// Inner-edge filters: directions are set through the library's dialog.
struct Directions {
    // The order is relied on twice: the cases fill it by position, and set_directions pairs it
    // with the controls 1000 to 1003.
    bool up, down, left, right;
};
// The dialog is looked up by this exact caption; with another one the script would not find it and
// nothing would press its button.
const char* const kInsetlineCaption = "内側の縁取りTypeA";
const char* const kHemlineCaption = "Inner edge Type B";

// Opens the dialog, records that it opened with every box ticked, leaves
// ticked only the wanted directions and presses OK.
void set_directions(const Plugin& p, const char* caption, Directions d) {
    DialogScript script;
    script.caption = caption;
    bool all_ticked = false;
    script.act = [&](HWND dialog) {
        all_ticked = checked(dialog, 1000) && checked(dialog, 1001) && checked(dialog, 1002) && checked(dialog, 1003);
        const bool want[4] = {d.up, d.down, d.left, d.right};
        // A click toggles, so this relies on the boxes starting ticked: for up alone, 1001, 1002
        // and 1003 are clicked.
        for (int i = 0; i < 4; ++i)
            if (!want[i]) click(dialog, 1000 + i);
    };
    // setup does not return until the dialog closes. The script runs meanwhile from a timer, and
    // the locals it captures have to live until then.
    const int r = filtertest::run_scripted(script, [&] { return p.setup(nullptr); });
    EXPECT_TRUE(script.seen);
    EXPECT_TRUE(all_ticked) << "the dialog opens with every direction ticked";
    EXPECT_EQ(r, 1);
}

struct EdgeCase {
    const char* name;
    Directions directions;
    GridCase grid;
};

const std::vector<std::string> kBlock = {"00000000", "00000000", "00222200", "00222200",
                                         "00222200", "00222200", "00000000", "00000000"};
const std::vector<std::string> kLine = {"00000000", "00000000", "00000000", "02222220",
                                        "00000000", "00000000", "00000000", "00000000"};
const Directions kAll{true, true, true, true};

TEST(Insetline, Grids) {
    if (!filtertest::app_ready()) GTEST_SKIP() << "no windowing backend";
    Plugin p = filtertest::load_plugin("Insetline");
    ASSERT_NE(p.setup, nullptr);
    // A direction names the way the filter looks from a background pixel, so it paints the
    // opposite side of the block: with up, the background in row 6 finds row 5 above it and that
    // bottom row turns to 1. Left likewise gives the right-hand column 5. In the region at (4,
    // -3), 10 x 20, image column 4 is the region's column 0, which is not a starting point, so
    // column 5 is painted and the 2 at the bottom of column 4 stays.
    const EdgeCase cases[] = {
        // The top row and first column of the block are reached from their
        // left and upper neighbours only through the right and down rules.
        {"all directions", kAll,
         {"", {}, kBlock,
          {"00000000", "00000000", "00111100", "00122100", "00122100", "00111100", "00000000", "00000000"}}},
        {"up only", {true, false, false, false},
         {"", {}, kBlock,
          {"00000000", "00000000", "00222200", "00222200", "00222200", "00111100", "00000000", "00000000"}}},
        {"down only", {false, true, false, false},
         {"", {}, kBlock,
          {"00000000", "00000000", "00111100", "00222200", "00222200", "00222200", "00000000", "00000000"}}},
        {"left only", {false, false, true, false},
         {"", {}, kBlock,
          {"00000000", "00000000", "00222100", "00222100", "00222100", "00222100", "00000000", "00000000"}}},
        {"right only", {false, false, false, true},
         {"", {}, kBlock,
          {"00000000", "00000000", "00122200", "00122200", "00122200", "00122200", "00000000", "00000000"}}},
        // Rows count from the region's top: the block's top row is now row
        // 1, whose upper neighbour is never examined for the down rule.
        {"region one row below the top", kAll,
         {"", Given{}.in(0, 1, 8, 6), kBlock,
          {"00000000", "00000000", "00122100", "00122100", "00122100", "00111100", "00000000", "00000000"}}},
        {"region one pixel high", kAll, {"", Given{}.in(0, 3, 8, 1), kBlock, kBlock}},
        {"region partly outside the image", kAll,
         {"", Given{}.in(4, -3, 10, 20), kBlock,
          {"00000000", "00000000", "00222100", "00222100", "00222100", "00222100", "00000000", "00000000"}}},
        {"equal colours", kAll, {"", Given{}.colours(2, 2), kBlock, kBlock}},
        // No mask protection in the inner-edge filters.
        {"mask on is ignored", kAll,
         {"", Given{}.masked(std::vector<std::string>(8, "00000000"), true), kBlock,
          {"00000000", "00000000", "00111100", "00122100", "00122100", "00111100", "00000000", "00000000"}}},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Repeated for each case, because the library keeps the directions of the last OK and
        // would carry them into the next grid.
        set_directions(p, kInsetlineCaption, c.directions);
        run_case(p, c.grid);
    }
}

TEST(Hemline, Grids) {
    if (!filtertest::app_ready()) GTEST_SKIP() << "no windowing backend";
    Plugin p = filtertest::load_plugin("Hemline");
    ASSERT_NE(p.setup, nullptr);
    const auto corners = std::vector<std::string>{"00000000", "00000000", "00122100", "00222200",
                                                  "00222200", "00122100", "00000000", "00000000"};
    // Here a direction names the neighbour looked at, and a pixel needs two of them in background.
    // On the line, up and down both count and it is painted; left and right give the end pixel at
    // column 1 a count of one, too few. With the region at (-4, 4), 10 x 10, columns 0 to 5 and
    // rows 4 to 7 are left: (2, 5) has background left and below and is painted, while (5, 5) lies
    // on the region's last column and stays.
    const EdgeCase cases[] = {
        {"all directions: corners have two outside neighbours", kAll, {"", {}, kBlock, corners}},
        {"one direction changes nothing", {true, false, false, false}, {"", {}, kLine, kLine}},
        {"a line with up and down", {true, true, false, false},
         {"", {}, kLine,
          {"00000000", "00000000", "00000000", "01111110", "00000000", "00000000", "00000000", "00000000"}}},
        {"a line with left and right", {false, false, true, true}, {"", {}, kLine, kLine}},
        {"region one row below the top", kAll, {"", Given{}.in(0, 1, 8, 6), kBlock, corners}},
        {"border rows and columns of the region stay", kAll, {"", Given{}.in(2, 2, 4, 4), kBlock, kBlock}},
        {"region one pixel high", kAll, {"", Given{}.in(0, 3, 8, 1), kLine, kLine}},
        {"region partly outside the image", kAll,
         {"", Given{}.in(-4, 4, 10, 10), kBlock,
          {"00000000", "00000000", "00222200", "00222200", "00222200", "00122200", "00000000", "00000000"}}},
        {"equal colours", kAll, {"", Given{}.colours(2, 2), kBlock, kBlock}},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        set_directions(p, kHemlineCaption, c.directions);
        run_case(p, c.grid);
    }
}

// Cancel leaves the directions of the last OK; the dialog still opens with
// every box ticked.
TEST(InnerEdgeSetup, CancelKeepsDirections) {
    if (!filtertest::app_ready()) GTEST_SKIP() << "no windowing backend";
    // The same two ticks touch opposite corners: Insetline paints the bottom row and the right
    // column, Hemline the top-left pixel, the one place with background both above and to the
    // left.
    struct Case {
        const char* library;
        const char* caption;
        std::vector<std::string> up_and_left;   // kBlock filtered with up and left only
    } cases[] = {
        {"Insetline", kInsetlineCaption,
         {"00000000", "00000000", "00222100", "00222100", "00222100", "00111100", "00000000", "00000000"}},
        {"Hemline", kHemlineCaption,
         {"00000000", "00000000", "00122200", "00222200", "00222200", "00222200", "00000000", "00000000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        Plugin p = filtertest::load_plugin(c.library);
        ASSERT_NE(p.setup, nullptr);
        set_directions(p, c.caption, {true, false, true, false});
        DialogScript script;
        script.caption = c.caption;
        script.close_id = IDCANCEL;
        bool all_ticked = false;
        script.act = [&](HWND dialog) {
            all_ticked =
                checked(dialog, 1000) && checked(dialog, 1001) && checked(dialog, 1002) && checked(dialog, 1003);
            // Unticks left before cancelling. Had the boxes been taken over, up, down and right
            // would be in force and the grid would differ.
            click(dialog, 1002);
        };
        EXPECT_EQ(filtertest::run_scripted(script, [&] { return p.setup(nullptr); }), 0);
        EXPECT_TRUE(script.seen);
        EXPECT_TRUE(all_ticked);
        Request r(kBlock);
        r.request.primary_colour = 1;
        r.request.secondary_colour = 2;
        p.filter(r.get());
        EXPECT_EQ(r.target.rows(), c.up_and_left);
    }
}

TEST(Rimline, Grids) {
    Plugin p = filtertest::load_plugin("Rimline");
    ASSERT_NE(p.filter, nullptr);
    // An object pixel in the middle, one in the first column and one in the
    // last row: the scan examines neither of the last two.
    const std::vector<std::string> dots = {"00000000", "00000000", "00000000", "00010000",
                                           "00000000", "10000000", "00000000", "00000010"};
    const std::vector<std::string> top = {"00010000", "00000000", "00000000", "00000000"};
    const std::vector<std::string> second = {"00000000", "00010000", "00000000", "00000000"};
    const std::vector<std::string> right = {"00000000", "00010000", "00000000", "00000000"};
    // With equal colours (3, 3) gains four neighbours of index 1, which must not be taken for
    // objects in turn. With the mask, row 2 and the point (2, 3) are protected, leaving (4, 3) and
    // (3, 4) painted. The region limits where objects are looked for, not where paint may land:
    // starting at row 1 it still paints (3, 0), and with columns 0 to 3 it paints column 4. A
    // region one pixel high has its single row as the last one, which is not examined.
    const GridCase cases[] = {
        {"whole image", {}, dots,
         {"00000000", "00000000", "00020000", "00212000", "00020000", "10000000", "00000000", "00000010"}},
        {"object and outline colours equal: no spreading", Given{}.colours(1, 1), dots,
         {"00000000", "00000000", "00010000", "00111000", "00010000", "10000000", "00000000", "00000010"}},
        {"mask on protects",
         Given{}.masked(
             {"11111111", "11111111", "00000000", "11011111", "11111111", "11111111", "11111111", "11111111"}, true),
         dots, {"00000000", "00000000", "00000000", "00012000", "00020000", "10000000", "00000000", "00000010"}},
        {"region touching the top paints nothing outside the image", Given{}.in(0, 0, 8, 3), top,
         {"00212000", "00020000", "00000000", "00000000"}},
        {"region one row below the top paints the row above it", Given{}.in(0, 1, 8, 3), second,
         {"00020000", "00212000", "00020000", "00000000"}},
        {"region ending at the object paints right of it", Given{}.in(0, 0, 4, 3), right,
         {"00020000", "00212000", "00020000", "00000000"}},
        {"region one pixel high", Given{}.in(0, 3, 8, 1), dots, dots},
        {"region partly outside the image", Given{}.in(2, 2, 100, 100), dots,
         {"00000000", "00000000", "00020000", "00212000", "00020000", "10000000", "00000000", "00000010"}},
        {"region wholly outside", Given{}.in(0, 9, 8, 3), dots, dots},
    };
    for (const GridCase& c : cases) run_case(p, c);
}

// The outline as a plain scan of the object pixels, each painting its four
// neighbours: the rules the row-wise pass must keep, edges included.
void OutlineByScan(FilterRequest* request) {
    FilterRegion region;
    if (!FilterRegionOf(request, &region)) return;
    // Decisions are read from this copy, so a pixel painted a moment ago is not seen as an object,
    // even when both colours are equal.
    const std::vector<BYTE> copy(request->target_bits,
                                 request->target_bits + region.stride * region.image_height);
    const BYTE object = static_cast<BYTE>(request->primary_colour);
    const BYTE edge = static_cast<BYTE>(request->secondary_colour);
    const BYTE* mask = FilterProtectingMask(request);
    // Object pixels keep their colour. A null mask lets paint through everywhere, and otherwise a
    // zero mask byte blocks it.
    auto paint = [&](int64_t at) {
        if (copy[at] != object && (!mask || mask[at])) request->target_bits[at] = edge;
    };
    for (int32_t r = 0; r + 1 < region.height; ++r) {
        for (int32_t x = 1; x < region.width; ++x) {
            const int64_t at = region.at(x, r);
            if (copy[at] != object) continue;
            // No range check is needed: x is at least 1, so the pixel to the left is in the
            // region.
            paint(at - 1);
            // Tested against the image and not the region. On the image's last column, at + 1
            // would be padding or the next stored row.
            if (region.in_image(x + 1, r)) paint(at + 1);
            // Rows are stored bottom-up, so the row above lies one stride further on and the row
            // below one stride back.
            if (region.in_image(0, r - 1)) paint(at + region.stride);
            if (region.in_image(0, r + 1)) paint(at - region.stride);
        }
    }
}

TEST(Rimline, AgreesWithAPlainScanOnRandomImages) {
    Plugin p = filtertest::load_plugin("Rimline");
    ASSERT_NE(p.filter, nullptr);
    uint32_t seed = 12345;
    // Unsigned arithmetic wraps by definition; the shift drops the low bits, which repeat quickly
    // in such a generator, and leaves 0 to 65535.
    auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int round = 0; round < 300; ++round) {
        const int w = 1 + next() % 90, h = 1 + next() % 19;   // wide enough for the vector loop
        std::vector<std::string> rows(h, std::string(w, '0')), mask(h, std::string(w, '1'));
        for (auto& row : rows)
            for (char& c : row) c = static_cast<char>('0' + next() % 3);
        for (auto& row : mask)
            for (char& c : row) c = next() % 5 ? '1' : '0';
        Request ours(rows), plain(rows);
        const int primary = next() % 3, secondary = next() % 3;
        const bool rect = next() % 2, masked = next() % 2;
        // With w = 10, rx runs from -1 to 10 and rw from 0 to 11, so the region may start outside,
        // reach past the edge or be empty.
        const int rx = static_cast<int>(next() % (w + 2)) - 1, ry = static_cast<int>(next() % (h + 2)) - 1;
        const int rw = static_cast<int>(next() % (w + 2)), rh = static_cast<int>(next() % (h + 2));
        for (Request* r : {&ours, &plain}) {
            r->request.primary_colour = primary;
            r->request.secondary_colour = secondary;
            if (rect) r->set_rect(rx, ry, rw, rh);
            if (masked) {
                r->set_mask(mask);
                r->request.flags |= FILTER_MASK_ON;
            }
        }
        p.filter(ours.get());
        OutlineByScan(plain.get());
        ASSERT_EQ(ours.target.rows(), plain.target.rows())
            << "round " << round << ": " << w << " x " << h << ", colours " << primary << ", " << secondary;
    }
}

}  // namespace
