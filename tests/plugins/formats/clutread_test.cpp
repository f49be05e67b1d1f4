// Clutread: TIM files built field by field become one bottom-up 8-bit
// image; malformed files are refused with their box, never read past.
#include <gtest/gtest.h>

#include "format_fixture.h"

using namespace formattest;

namespace {

// The library is loaded on the first call and the same record is shared by every test after that.
// A failed load leaves the function pointers null, so each test asserts the ones it needs before
// it goes through them.
FormatPlugin& clutread() {
    static FormatPlugin p = load_format("Clutread");
    return p;
}

// Writes the bytes to a scratch file and hands its path to the loader. The set is overwritten
// without being freed, so release an earlier result with free_set first. The recorder is not read
// here; asking for it makes the caller have one in place before the loader can show a box.
int decode(const std::vector<uint8_t>& file, PluginImageSet& set, qltest::MessageBoxRecorder& boxes) {
    qltest::ScratchDir dir;
    const std::string path = dir.file("a.tim");
    // EXPECT rather than ASSERT, because gtest's fatal checks can only be used in functions that
    // return void.
    EXPECT_TRUE(qltest::write_file(path, file));
    set = PluginImageSet{};
    set.size = sizeof set;
    const int result = clutread().decode(path.c_str(), &set);
    (void)boxes;
    return result;
}

TEST(Clutread, InfoRecord) {
    ASSERT_TRUE(clutread().info && clutread().decode);
    PluginInfo info{};
    EXPECT_EQ(clutread().info(&info), 1);
    EXPECT_EQ(info.flags, 0x2002u);
    EXPECT_STREQ(info.name, "TIM Loader");
    EXPECT_STREQ(info.file_type, "TIM File(*.tim)");
    EXPECT_STREQ(info.extension, "tim");
    EXPECT_STREQ(info.version, "0.0.2");
    EXPECT_STREQ(info.description, "TIMファイル読み込み");
}

TEST(Clutread, FourBitRowsLowNibbleFirstTopRowLast) {
    ASSERT_TRUE(clutread().decode);
    std::vector<uint16_t> clut(16, 0);
    // Five bits a channel, red lowest: 31 becomes 31 * 8 = 248, which is the full brightness
    // expected below.
    clut[0] = 0x7FFF;   // white
    clut[1] = 0xFFFF;   // white, bit 15 ignored
    clut[2] = 0x001F;   // red
    clut[3] = 0x7C00;   // blue
    std::vector<uint8_t> pixels(16, 0);
    pixels[0] = 0x21;   // top row: 1, 2
    pixels[15] = 0x3F;  // bottom row's last byte: 15, 3
    qltest::MessageBoxRecorder boxes;
    PluginImageSet set{};
    // The row length counts 16-bit words: 4 words are 8 bytes, or 16 pixels of 4 bits, so the 16
    // pixel bytes make 2 rows.
    ASSERT_EQ(decode(make_tim(8, clut, 4, 2, pixels), set, boxes), 1);
    EXPECT_TRUE(boxes.boxes().empty());
    ASSERT_EQ(set.count, 1u);
    EXPECT_EQ(set.flags, 0u);
    const BITMAPINFOHEADER* h = set.headers[0];
    EXPECT_EQ(h->biSize, 40u);
    EXPECT_EQ(h->biWidth, 16);
    EXPECT_EQ(h->biHeight, 2);
    EXPECT_EQ(h->biBitCount, 8);
    EXPECT_EQ(h->biClrUsed, 0u);
    // 40 bytes of header plus 256 colours of 4 bytes put the pixels at 1064, even though the file
    // gives only 16 colours. They share the header's block, which fits the flags of 0: free_set
    // then frees the header alone.
    EXPECT_EQ(set.bits[0], reinterpret_cast<BYTE*>(set.headers[0]) + 1064);
    EXPECT_EQ(pixel(set, 0, 0, 0), 1);
    EXPECT_EQ(pixel(set, 0, 1, 0), 2);
    // pixel() counts y from the top and flips it for a positive height, so y = 1 reads the first
    // row in memory. Byte 0x3F gives its low nibble 15 at x = 14 and its high nibble 3 at x = 15.
    EXPECT_EQ(pixel(set, 0, 14, 1), 15);
    EXPECT_EQ(pixel(set, 0, 15, 1), 3);
    const RGBQUAD* c = colours(set, 0);
    for (int i : {0, 1}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(c[i].rgbRed, 248);
        EXPECT_EQ(c[i].rgbGreen, 248);
        EXPECT_EQ(c[i].rgbBlue, 248);
        EXPECT_EQ(c[i].rgbReserved, 0);
    }
    EXPECT_EQ(c[2].rgbRed, 248);
    EXPECT_EQ(c[2].rgbBlue, 0);
    EXPECT_EQ(c[3].rgbBlue, 248);
    EXPECT_EQ(c[3].rgbRed, 0);
    free_set(set);
}

TEST(Clutread, EightBitRowsAndSeveralTablesInFileOrder) {
    ASSERT_TRUE(clutread().decode);
    // 32 colour entries: both 16-colour tables land in entries 0 to 31.
    std::vector<uint16_t> clut(32);
    // Entry i holds just i, so its red is i * 8: entry 31 must come out as 248, and entry 32, past
    // the table, as 0.
    for (int i = 0; i < 32; ++i) clut[static_cast<size_t>(i)] = static_cast<uint16_t>(i);
    // Rows of 6 pixels are stored 8 bytes apart, so a loader that forgot the padding would shift
    // the second row.
    const std::vector<uint8_t> pixels = {0, 1, 2, 3, 4, 31, 9, 8, 7, 6, 5, 30};   // 3 words, 2 rows
    qltest::MessageBoxRecorder boxes;
    PluginImageSet set{};
    ASSERT_EQ(decode(make_tim(9, clut, 3, 2, pixels), set, boxes), 1);
    ASSERT_EQ(set.headers[0]->biWidth, 6);
    for (int x = 0; x < 6; ++x) {
        SCOPED_TRACE(x);
        EXPECT_EQ(pixel(set, 0, x, 0), pixels[static_cast<size_t>(x)]);
        EXPECT_EQ(pixel(set, 0, x, 1), pixels[static_cast<size_t>(6 + x)]);
    }
    EXPECT_EQ(colours(set, 0)[31].rgbRed, 248);
    EXPECT_EQ(colours(set, 0)[32].rgbRed, 0);
    free_set(set);
}

// Pictures taller than one read of the file: every row lands in its place,
// bottom-up, and the bytes the file does not give are 0 (row pads, the
// table past the file's colours).
TEST(Clutread, LargePicturesRowByRowWithZeroPads) {
    ASSERT_TRUE(clutread().decode);
    struct Case {
        const char* name;
        uint32_t flags;
        uint16_t words, rows;
    } cases[] = {
        {"8-bit, width 1030 (2 pad bytes), 300 rows", 9, 515, 300},
        {"4-bit, width 2044, 700 rows", 8, 511, 700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool four_bit = c.flags == 8;
        const int width = c.words * (four_bit ? 4 : 2), height = c.rows;
        const size_t row_bytes = size_t(c.words) * 2;
        std::vector<uint8_t> bytes(row_bytes * height);
        // The i * 7 term alone repeats every 256 bytes; the row number and i >> 9 break that up,
        // so a misplaced row or block shows. At width 1030, row 1 starts with (7210 + 13) ^ 2, cut
        // to 8 bits: 53, where row 0 starts with 0.
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t((i * 7 + i / row_bytes * 13) ^ (i >> 9));
        const std::vector<uint16_t> clut(16, 0x1234);
        qltest::MessageBoxRecorder boxes;
        PluginImageSet set{};
        ASSERT_EQ(decode(make_tim(c.flags, clut, c.words, c.rows, bytes), set, boxes), 1);
        ASSERT_EQ(set.headers[0]->biWidth, width);
        ASSERT_EQ(set.headers[0]->biHeight, height);
        // Shared by the three loops below and raised only on a mismatch, so a badly broken picture
        // reports five failures instead of hundreds of thousands.
        int wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // In 4-bit files two pixels share a byte, the left one in the low nibble: x = 5 is
                // the high nibble of byte 2.
                const uint8_t b = bytes[size_t(y) * row_bytes + size_t(four_bit ? x / 2 : x)];
                const int want = four_bit ? ((x & 1) ? b >> 4 : b & 15) : b;
                if (pixel(set, 0, x, y) != want && wrong++ < 5) ADD_FAILURE() << "pixel " << x << "," << y;
            }
        // Rounds up to a multiple of 4: 1030 becomes 1032, while 2044 stays as it is and leaves
        // the pad loop nothing to check.
        const size_t stride = (size_t(width) + 3) & ~size_t(3);
        for (int y = 0; y < height; ++y)
            for (size_t x = size_t(width); x < stride; ++x)
                if (set.bits[0][size_t(y) * stride + x] != 0 && wrong++ < 5) ADD_FAILURE() << "pad of row " << y;
        const RGBQUAD* table = colours(set, 0);
        // 0x1234 & 31 is 20, so the file's last colour has red 160.
        EXPECT_EQ(table[15].rgbRed, (0x1234 & 31) * 8);
        for (int i = 16; i < 256; ++i)
            if ((table[i].rgbRed || table[i].rgbGreen || table[i].rgbBlue || table[i].rgbReserved) && wrong++ < 5)
                ADD_FAILURE() << "colour " << i;
        free_set(set);
    }
}

// Files this loader refuses, each with its box and no image.
TEST(Clutread, RefusesMalformedFiles) {
    ASSERT_TRUE(clutread().decode);
    const std::vector<uint16_t> clut(16, 0);
    const std::vector<uint8_t> rows(16, 0x11);
    const std::string not_tim = "TIMファイルではありません(泣)。";
    const std::string direct = "16Bit,24BitのTIMには対応していません(泣)。";
    // Starts from a valid file and overwrites the low bytes of one field, lowest first, so each
    // case built with it is wrong in that field only.
    auto with = [&](size_t at, uint32_t value, int bytes) {
        std::vector<uint8_t> f = make_tim(8, clut, 4, 2, rows);
        for (int i = 0; i < bytes; ++i) f[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
        return f;
    };
    // 8 bytes of identifier and flags, then a colour block of 12 + 16 * 2 = 44. From here the row
    // length is at +8, the row count at +10 and the pixels at +12.
    const size_t image_at = 8 + 44;
    // One pixel byte is missing while the header still promises 2 rows of 8.
    std::vector<uint8_t> short_rows = make_tim(8, clut, 4, 2, rows);
    short_rows.pop_back();
    std::vector<uint8_t> no_image_header = make_tim(8, clut, 4, 2, rows);
    // One byte less than the 12 of the image block's header.
    no_image_header.resize(image_at + 11);
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        std::string text;
    } cases[] = {
        {"empty file", {}, not_tim},
        {"identifier only", {0x10, 0, 0, 0}, not_tim},
        {"identifier 0x11", with(0, 0x11, 4), not_tim},
        {"15-bit direct colour", with(4, 2, 4), direct},
        {"24-bit direct colour", with(4, 3, 4), direct},
        {"flags without length", {0x10, 0, 0, 0, 8, 0, 0, 0}, not_tim},
        {"colour block length 0", with(8, 0, 4), not_tim},
        {"colour block length 11", with(8, 11, 4), not_tim},
        {"colour block length past the end", with(8, 0xFFFFFFF0u, 4), not_tim},
        {"image header cut short", no_image_header, not_tim},
        {"no rows", with(image_at + 10, 0, 2), not_tim},
        {"row length 0", with(image_at + 8, 0, 2), not_tim},
        {"rows past the end", short_rows, not_tim},
        {"height beyond the file", with(image_at + 10, 0xFFFF, 2), not_tim},
        {"width 32768", with(image_at + 8, 8192, 2), not_tim},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qltest::MessageBoxRecorder boxes;
        PluginImageSet set{};
        EXPECT_EQ(decode(c.file, set, boxes), 0);
        EXPECT_EQ(set.count, 0u);
        EXPECT_EQ(set.headers, nullptr);
        // Must be fatal: the lines below index the first box, which would not exist if none was
        // shown.
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].text, c.text);
        EXPECT_EQ(boxes.boxes()[0].caption, "Error");
        EXPECT_EQ(boxes.boxes()[0].type, static_cast<UINT>(MB_OK));
    }
}

TEST(Clutread, MissingFileCannotBeOpened) {
    ASSERT_TRUE(clutread().decode);
    qltest::ScratchDir dir;
    qltest::MessageBoxRecorder boxes;
    PluginImageSet set{};
    // Filled in by hand because decode() above would create the very file that has to be missing.
    set.size = sizeof set;
    EXPECT_EQ(clutread().decode(dir.file("none.tim").c_str(), &set), 0);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "ファイルが開けません(泣)。");
}

// ImageMagick reads the same files to the same colours.
TEST(Clutread, AgreesWithImageMagick) {
    ASSERT_TRUE(clutread().decode);
    std::vector<uint16_t> clut16(16), clut256(256);
    // The multiplier puts i in all three channels and the shift adds 2 * i to blue, so a red and
    // blue swap is noticed. From i = 11 on, blue passes 31 and carries into bit 15: i = 15 gives
    // 45, leaving blue 13 with bit 15 set.
    for (int i = 0; i < 16; ++i) clut16[static_cast<size_t>(i)] = static_cast<uint16_t>(i * 0x0421 + (i << 11));
    // The largest value is 255 * 131 + 7 = 33412, which still fits 16 bits; entries from 251 on
    // have bit 15 set.
    for (int i = 0; i < 256; ++i) clut256[static_cast<size_t>(i)] = static_cast<uint16_t>(i * 131 + 7);
    std::vector<uint8_t> px4(2 * 3 * 2), px8(2 * 3 * 3);
    for (size_t i = 0; i < px4.size(); ++i) px4[i] = static_cast<uint8_t>(i * 37 + 5);
    for (size_t i = 0; i < px8.size(); ++i) px8[i] = static_cast<uint8_t>(i * 71 + 3);
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
    } cases[] = {{"4-bit", make_tim(8, clut16, 3, 2, px4)}, {"8-bit", make_tim(9, clut256, 3, 3, px8)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qltest::ScratchDir dir;
        const std::string path = dir.file("a.tim");
        ASSERT_TRUE(qltest::write_file(path, c.file));
        int w = 0, h = 0;
        std::vector<uint8_t> rgb;
        // A missing converter fails the test rather than skipping it.
        ASSERT_TRUE(magick_rgb(path, dir.path(), w, h, rgb)) << "ImageMagick is needed (scripts/packages-test.txt)";
        qltest::MessageBoxRecorder boxes;
        PluginImageSet set{};
        set.size = sizeof set;
        ASSERT_EQ(clutread().decode(path.c_str(), &set), 1);
        ASSERT_EQ(set.headers[0]->biWidth, w);
        ASSERT_EQ(set.headers[0]->biHeight, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Only the top five bits are compared: a channel of 20 is 160 here and 165 with
                // its high bits repeated, and both shift down to 20.
                const RGBQUAD& q = colours(set, 0)[pixel(set, 0, x, y)];
                // These rows run top first with 3 bytes a pixel and no padding, unlike the
                // loader's image.
                const uint8_t* m = &rgb[static_cast<size_t>((y * w + x) * 3)];
                // ImageMagick scales 5 bits to 8 by repeating the high bits.
                EXPECT_EQ(q.rgbRed >> 3, m[0] >> 3) << x << "," << y;
                EXPECT_EQ(q.rgbGreen >> 3, m[1] >> 3) << x << "," << y;
                EXPECT_EQ(q.rgbBlue >> 3, m[2] >> 3) << x << "," << y;
            }
        free_set(set);
    }
}

}  // namespace
