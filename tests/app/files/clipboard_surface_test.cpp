// Surfaces and the clipboard: the copy rectangle, the album's paste and the
// checked reader of clipboard DIBs of every depth, with malformed blocks.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "../core/doc_fixture.h"
#include "core/image/dib_image.h"
#include "files/clipboard_surface.h"

using doctest::rows_of;

namespace {

using Bytes = std::vector<uint8_t>;
using Rows = std::vector<std::string>;

// Stores the low byte first, as DIB fields are little-endian, and drops bits above the low 16:
// 0x7C00 becomes 00 7C.
void put16(Bytes& b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void put32(Bytes& b, uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// A packed DIB: header of `header_size` bytes (masks inside when 52 or
// more), then the masks after a 40-byte header with bitfields, the table
// and the rows as given (rows listed top first, written in the header's order).
struct Dib {
    // The test cases fill these fields by position, so a new or moved field shifts the values in
    // each braced list below.
    int bits = 8;
    int width = 1;
    int height = 1;  // negative: top-down
    uint32_t header_size = 40;
    uint32_t compression = 0;
    // Written as given and not checked against the table: 0 stands for the full table of the
    // depth, so a 4-bit case with 0 must list 16 colours.
    uint32_t used = 0;
    std::vector<uint32_t> masks;
    std::vector<uint32_t> table;  // 0x00RRGGBB
    std::vector<std::vector<uint32_t>> rows;  // pixel values, top row first

    // Lays the fields out at the standard offsets: size 0, width 4, height 8, bits 14, compression
    // 16, colours used 32. The refusal test patches blocks at these offsets, so the order here
    // must stay.
    Bytes bytes() const
    {
        Bytes b;
        put32(b, header_size);
        put32(b, uint32_t(width));
        put32(b, uint32_t(height));
        put16(b, 1);
        put16(b, uint32_t(bits));
        put32(b, compression);
        put32(b, 0);
        put32(b, 0);
        put32(b, 0);
        put32(b, used);
        put32(b, 0);
        // In a longer header the masks sit at offset 40, inside its size. Three of them end at 52,
        // and the resize zero-fills the rest, up to 124 for a V5 header.
        if (header_size > 40) {
            for (uint32_t m : masks) put32(b, m);
            b.resize(header_size, 0);
        } else {
            for (uint32_t m : masks) put32(b, m);
        }
        // Low byte first, 0x00RRGGBB comes out as blue, green, red, 0, which is the byte order of
        // an RGBQUAD.
        for (uint32_t c : table) put32(b, c);
        // Rows are padded to whole 4-byte units: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 =
        // 3 units, so 12 bytes of which 9 carry pixels.
        const size_t stride = size_t((bits * width + 31) / 32) * 4;
        const int h = height < 0 ? -height : height;
        for (int k = 0; k < h; ++k) {
            // A positive height means bottom-up storage: with height 2, the first row written is
            // rows[1]. A negative height keeps the listed order.
            const auto& row = rows[size_t(height < 0 ? k : h - 1 - k)];
            Bytes r(stride, 0);
            for (int x = 0; x < width; ++x) {
                const uint32_t v = row[size_t(x)];
                switch (bits) {
                // The leftmost pixel takes the highest bit, so 1, 0, 1 packs to 0xA0.
                case 1: r[size_t(x / 8)] |= uint8_t(v << (7 - x % 8)); break;
                // The even pixel takes the high half of the byte: 0, 1, 2, 1, 0 packs to 01 21 00.
                case 4: r[size_t(x / 2)] |= uint8_t(x % 2 ? v : v << 4); break;
                case 8: r[size_t(x)] = uint8_t(v); break;
                case 16: r[size_t(2 * x)] = uint8_t(v), r[size_t(2 * x + 1)] = uint8_t(v >> 8); break;
                case 24:
                    for (int k2 = 0; k2 < 3; ++k2) r[size_t(3 * x + k2)] = uint8_t(v >> (8 * k2));
                    break;
                case 32:
                    for (int k2 = 0; k2 < 4; ++k2) r[size_t(4 * x + k2)] = uint8_t(v >> (8 * k2));
                    break;
                }
            }
            b.insert(b.end(), r.begin(), r.end());
        }
        return b;
    }
};

// Index 0 black, 1 red, 2 green, 3 blue, 4 white, the rest grey.
std::vector<RGBQUAD> layer_table()
{
    // RGBQUAD lists blue first, so {0, 0, 255, 0} below is red.
    std::vector<RGBQUAD> t(256, RGBQUAD{128, 128, 128, 0});
    t[0] = {0, 0, 0, 0};
    t[1] = {0, 0, 255, 0};
    t[2] = {0, 255, 0, 0};
    t[3] = {255, 0, 0, 0};
    t[4] = {255, 255, 255, 0};
    return t;
}

// Turns dithering off for one scope, so that a deep pixel's expected index depends on its own
// colour alone. The destructor clears the query even when an ASSERT leaves the test early, so
// later tests are not affected.
struct NoDither {
    NoDither() { SetQuantDitherMethodQuery([] { return int(DITHER_NONE); }); }
    ~NoDither() { SetQuantDitherMethodQuery(nullptr); }
};

// Up to 8 bits the pixels keep their indexes and the block's own colours become the table. Deeper
// pixels are matched to the caller's table, so pure red reads as 1 and white as 4.
TEST(ClipboardDib, ReadsEveryDepthOntoEightBits)
{
    NoDither no_dither;
    const uint32_t R = 0xFF0000, G = 0x00FF00, B = 0x0000FF, W = 0xFFFFFF;
    struct Case {
        const char* name;
        Dib dib;
        Rows rows;
        std::vector<uint32_t> table;  // expected first entries, 0x00RRGGBB
    };
    // With 3 colours used, the expected fourth entry is 0: unused entries read as black. In the V5
    // case the masks put red in the low byte, so 0xFF is red and the row is "13"; a reader that
    // ignored the masks would give "31".
    const Case cases[] = {
        {"1 bit, odd width", {1, 3, 2, 40, 0, 0, {}, {0x000000, 0xFFFFFF}, {{1, 0, 1}, {0, 1, 0}}},
         {"101", "010"}, {0x000000, 0xFFFFFF}},
        {"4 bits, 3 colours used, width 5", {4, 5, 2, 40, 0, 3, {}, {R, G, B}, {{0, 1, 2, 1, 0}, {2, 2, 1, 1, 0}}},
         {"01210", "22110"}, {R, G, B, 0}},
        {"4 bits, all 16 colours", {4, 2, 1, 40, 0, 0, {}, std::vector<uint32_t>(16, 0x123456), {{15, 7}}},
         {"f7"}, {0x123456, 0x123456}},
        {"8 bits top-down", {8, 2, -2, 40, 0, 0, {}, std::vector<uint32_t>(256, 0), {{1, 2}, {3, 4}}},
         {"12", "34"}, {}},
        {"8 bits, V5 header", {8, 3, 1, 124, 0, 2, {}, {G, B}, {{1, 0, 1}}}, {"101"}, {G, B}},
        {"16 bits 5-5-5", {16, 3, 1, 40, 0, 0, {}, {}, {{0x7C00, 0x03E0, 0x001F}}}, {"123"}, {}},
        {"16 bits 5-6-5 fields", {16, 2, 1, 40, 3, 0, {0xF800, 0x07E0, 0x001F}, {}, {{0xFFFF, 0xF800}}}, {"41"}, {}},
        {"24 bits, odd width", {24, 3, 2, 40, 0, 0, {}, {}, {{R, G, B}, {W, 0, R}}}, {"123", "401"}, {}},
        {"24 bits top-down", {24, 1, -2, 40, 0, 0, {}, {}, {{R}, {B}}}, {"1", "3"}, {}},
        {"32 bits", {32, 2, 1, 40, 0, 0, {}, {}, {{G, W}}}, {"24"}, {}},
        {"32 bits, V5 fields", {32, 2, 1, 124, 3, 0, {0xFF, 0xFF00, 0xFF0000}, {}, {{0xFF, 0xFF0000}}},
         {"13"}, {}},
    };
    const std::vector<RGBQUAD> table = layer_table();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes block = c.dib.bytes();
        DibSurface* s = SurfaceFromClipboardDib(block.data(), block.size(), table.data());
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(rows_of(s), c.rows);
        const RGBQUAD* got = SurfaceColours(s);
        // A deep image brings no colours of its own, so all 256 entries of 4 bytes must equal the
        // table passed in.
        if (c.dib.bits > 8) {
            EXPECT_EQ(std::memcmp(got, table.data(), 1024), 0);
        }
        // An empty expected table checks nothing here; a short one checks just its first entries.
        for (size_t i = 0; i < c.table.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(uint32_t(got[i].rgbRed) << 16 | uint32_t(got[i].rgbGreen) << 8 | got[i].rgbBlue, c.table[i]);
        }
        // The logical palette follows the table.
        EXPECT_EQ(s->logpal->palPalEntry[1].peRed, got[1].rgbRed);
        SurfaceDelete(s, 1);
    }
}

TEST(ClipboardDib, RefusesMalformedBlocks)
{
    // A valid block of 56 bytes: 40 of header, 2 colours of 4 bytes, 2 rows of 4 bytes. Most cases
    // below change one thing in a copy of it.
    const Dib good{8, 4, 2, 40, 0, 2, {}, {0, 0xFFFFFF}, {{0, 1, 0, 1}, {1, 0, 1, 0}}};
    auto with = [&](auto change) {
        Bytes b = good.bytes();
        change(b);
        return b;
    };
    auto set32 = [](Bytes& b, size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k) b[at + size_t(k)] = uint8_t(v >> (8 * k));
    };
    struct Case {
        const char* name;
        Bytes block;
    };
    // 256 colours would need 40 + 1024 bytes, far past the 56 there. 0x80000000 is the one height
    // whose negation does not fit 32 bits. The last block has 44 bytes, too few for three masks
    // after its header.
    const Case cases[] = {
        {"empty", {}},
        {"shorter than a header", Bytes(39, 0)},
        {"core header", with([&](Bytes& b) { set32(b, 0, 12); })},
        {"header past the block", with([&](Bytes& b) { set32(b, 0, 4000); })},
        {"colours used past the depth", with([&](Bytes& b) { set32(b, 32, 257); })},
        {"table past the block", with([&](Bytes& b) { set32(b, 32, 256); })},
        {"rows cut short", with([](Bytes& b) { b.resize(b.size() - 1); })},
        {"width 0", with([&](Bytes& b) { set32(b, 4, 0); })},
        {"width over 32767", with([&](Bytes& b) { set32(b, 4, 32768); })},
        {"height 0", with([&](Bytes& b) { set32(b, 8, 0); })},
        {"most negative height", with([&](Bytes& b) { set32(b, 8, 0x80000000u); })},
        {"2 bits", with([](Bytes& b) { b[14] = 2; })},
        {"run-length", with([&](Bytes& b) { set32(b, 16, 1); })},
        {"bit fields on 8 bits", with([&](Bytes& b) { set32(b, 16, 3); })},
        {"bit fields without their masks", Dib{16, 1, 1, 40, 3, 0, {}, {}, {{0}}}.bytes()},
    };
    const std::vector<RGBQUAD> table = layer_table();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An exact-size heap copy, so a read past the end is caught.
        std::vector<uint8_t> block(c.block);
        EXPECT_EQ(SurfaceFromClipboardDib(block.empty() ? nullptr : block.data(), block.size(), table.data()),
                  nullptr);
    }
    // The unchanged block must be accepted; otherwise the patched copies might be refused for some
    // fault they share.
    const Bytes ok = good.bytes();
    DibSurface* s = SurfaceFromClipboardDib(ok.data(), ok.size(), table.data());
    ASSERT_NE(s, nullptr);
    SurfaceDelete(s, 1);
}

// The clipboard's DIB read back as rows.
Rows clipboard_rows()
{
    // Stays empty when the clipboard can't be opened, holds no DIB or holds one the reader
    // refuses, so an empty result also serves as "nothing was copied".
    Rows rows;
    if (!OpenClipboard(nullptr)) return rows;
    // The handle still belongs to the clipboard: it is locked and unlocked here but must not be
    // freed.
    if (HANDLE block = GetClipboardData(CF_DIB)) {
        const auto* data = static_cast<const uint8_t*>(GlobalLock(block));
        if (DibSurface* s = SurfaceFromClipboardDib(data, GlobalSize(block), nullptr)) {
            rows = rows_of(s);
            SurfaceDelete(s, 1);
        }
        GlobalUnlock(block);
    }
    CloseClipboard();
    return rows;
}

// The pattern changes by 1 per column and 7 per row, so a rectangle read one pixel off shows up.
// Values stay below 36 to fit one character each.
TEST(ClipboardSurface, CopiesTheRectangleCutToTheSurface)
{
    DibSurface* s = SurfaceNewSized(100, 50);
    ASSERT_NE(s, nullptr);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x) SurfaceRow(s, y)[x] = uint8_t((x + 7 * y) % 36);
    struct Case {
        const char* name;
        BoxRect rect;
        int result;
        int x, y, w, h;  // expected source rectangle
    };
    // Rectangles are x, y, width, height. From {-5, -3, 8, 5}, 5 columns and 3 rows fall outside,
    // which leaves 3 x 2 at 0, 0; {90, 45, 30, 10} is cut to 100 - 90 by 50 - 45.
    const Case cases[] = {
        {"inside", {10, 20, 30, 5}, 1, 10, 20, 30, 5},
        {"over the right and bottom edges", {90, 45, 30, 10}, 1, 90, 45, 10, 5},
        {"over the left and top edges", {-5, -3, 8, 5}, 1, 0, 0, 3, 2},
        {"wholly outside", {200, 0, 10, 10}, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied before each copy, so the block of the previous case can't pass for this one's
        // result. The case wholly outside relies on it: it expects no rows.
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        CloseClipboard();
        EXPECT_EQ(SurfaceCopyToClipboard(s, nullptr, &c.rect), c.result);
        Rows expected;
        for (int y = c.y; y < c.y + c.h; ++y) {
            std::string row;
            for (int x = c.x; x < c.x + c.w; ++x) row += doctest::value_char(SurfaceRow(s, y)[x]);
            expected.push_back(row);
        }
        EXPECT_EQ(clipboard_rows(), expected);
    }
    // Without a rectangle: the whole surface.
    EXPECT_EQ(SurfaceCopyToClipboard(s, nullptr, nullptr), 1);
    EXPECT_EQ(clipboard_rows().size(), 50u);
    SurfaceDelete(s, 1);
}

struct Boxes {
    std::vector<std::string> seen;
    // Static because the handler is a plain function with a user pointer; that pointer brings back
    // the recorder. IDOK answers the box as a user would.
    static int box(HWND, const char* text, const char* caption, UINT, void* self)
    {
        static_cast<Boxes*>(self)->seen.push_back(std::string(caption) + "|" + text);
        return IDOK;
    }
};

TEST(ClipboardSurface, PasteTakesAFourBitImageAndSaysWhenThereIsNone)
{
    Dib four{4, 3, 2, 40, 0, 0, {}, {}, {{0, 15, 3}, {7, 1, 0}}};
    // Grey steps of 15, so entry 15 is 15 * 15 = 225, the 0xE1 expected after the paste.
    for (uint32_t i = 0; i < 16; ++i) four.table.push_back(i * 0x0F0F0F);
    const Bytes bytes = four.bytes();
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    // SetClipboardData needs movable memory. Once it succeeds the clipboard owns the block, so
    // this test doesn't free it.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    SetClipboardData(CF_DIB, block);
    CloseClipboard();

    // Made without a size: the paste has to give it the 3 x 2 of the image.
    DibSurface* s = SurfaceNew();
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(SurfacePasteFromClipboard(s, nullptr), 1);
    EXPECT_EQ(rows_of(s), (Rows{"0f3", "710"}));
    EXPECT_EQ(SurfaceColours(s)[15].rgbRed, 0xE1);
    EXPECT_EQ(s->logpal->palPalEntry[15].peRed, 0xE1);

    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    Boxes boxes;
    // The recorder is a local, so the handler is removed right after the call, before the pointer
    // can outlive it.
    QlSetMessageBoxHandler(&Boxes::box, &boxes);
    EXPECT_EQ(SurfacePasteFromClipboard(s, nullptr), 0);
    QlSetMessageBoxHandler(nullptr, nullptr);
    EXPECT_EQ(boxes.seen, std::vector<std::string>{"error|can't open clipboard"});
    // A failed paste must leave the earlier pixels in place.
    EXPECT_EQ(rows_of(s), (Rows{"0f3", "710"}));
    SurfaceDelete(s, 1);
}

}  // namespace
