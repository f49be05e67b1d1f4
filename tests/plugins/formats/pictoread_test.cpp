// Pictoread: icons built field by field and by icotool, the picking dialog
// answered offscreen, masked pixels 255, removal of an image through a new
// file, and files that point outside themselves refused.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "format_fixture.h"

using namespace formattest;

namespace {

// Builds icon files, in memory or with icotool, has the plug-in decode them and compares the image
// set with the pixels that went in. image_bytes and deep_image_bytes make one image, and make_icon
// joins such images behind a directory. decode calls the plug-in directly; decode_scripted does
// the same while a script answers the picking dialog that a file of no image or of several brings
// up. The plug-in is loaded once and shared by the tests, which first check that its decode entry
// is there. A set that came back filled is released with free_set before it is used again.
FormatPlugin& pictoread() {
    static FormatPlugin p = load_format("Pictoread");
    return p;
}

const char kDialogCaption[] = "複数の ICON 画像を含んでいます。";

// One image of an icon: pixels as indexes (rows top first), mask as '1'
// letters in `hidden` rows (empty: nothing hidden).
struct IconPicture {
    // image_bytes packs depths 1, 4 and 8; another depth would leave the colour rows 0. Indexes go
    // in without masking, so they must stay below 1 << bits or they spill into neighbouring
    // pixels.
    int width, height, bits;
    std::vector<std::vector<int>> pixels;
    std::vector<std::string> hidden;
};

// Lays out one image as it stands inside an icon: a 40-byte header, the colour table, the colour
// rows, then the mask rows. make_icon puts the result behind a directory entry.
std::vector<uint8_t> image_bytes(const IconPicture& p) {
    Bytes b;
    // The height in an icon's header counts colour rows and mask rows together, so a picture of 2
    // rows is written as 4.
    b.u32(40).u32(static_cast<uint32_t>(p.width)).u32(static_cast<uint32_t>(2 * p.height)).u16(1).u16(
        static_cast<uint32_t>(p.bits));
    b.u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
    // The table is written in full, 1 << bits entries, since the colour rows are found behind it.
    // Green falls as the index rises, which lets a test tell entries apart: entry 15 of 16 has
    // green 240.
    for (int i = 0; i < (1 << p.bits); ++i) b.u8(i).u8(255 - i).u8(i * 7).u8(0);   // blue, green, red, 0
    // Rows are padded to 4 bytes. Nine pixels at 1 bit give (9 + 31) / 32 = 1 unit, so 4 bytes;
    // 120 pixels at 8 bits take 120 bytes for colour and 16 for the mask.
    const int xor_stride = ((p.width * p.bits + 31) / 32) * 4, and_stride = ((p.width + 31) / 32) * 4;
    // Rows are stored bottom-up while `pixels` has the top row first, hence the count down.
    for (int y = p.height - 1; y >= 0; --y) {
        std::vector<uint8_t> row(static_cast<size_t>(xor_stride), 0);
        for (int x = 0; x < p.width; ++x) {
            const int v = p.pixels[static_cast<size_t>(y)][static_cast<size_t>(x)];
            if (p.bits == 8) row[static_cast<size_t>(x)] = static_cast<uint8_t>(v);
            // The left pixel of a pair takes the high half: 1, 2, 3, 4, 15 becomes 0x12 0x34 0xF0.
            if (p.bits == 4) row[static_cast<size_t>(x / 2)] |= static_cast<uint8_t>(x & 1 ? v : v << 4);
            // The leftmost pixel is bit 7: 1,0,1,1,0,0,1,0 becomes 0xB2, and a ninth pixel of 1
            // starts the next byte as 0x80.
            if (p.bits == 1) row[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(v << (7 - x % 8));
        }
        b.raw(row);
    }
    // The mask rows are written even when nothing is hidden, because the doubled height promises
    // them; they are then all 0.
    for (int y = p.height - 1; y >= 0; --y) {
        std::vector<uint8_t> row(static_cast<size_t>(and_stride), 0);
        for (int x = 0; x < p.width; ++x)
            if (!p.hidden.empty() && p.hidden[static_cast<size_t>(y)][static_cast<size_t>(x)] == '1')
                row[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
        b.raw(row);
    }
    return b.v;
}

// An icon file with its images one after the other in directory order.
std::vector<uint8_t> make_icon(const std::vector<std::vector<uint8_t>>& images, uint16_t type = 1) {
    Bytes b;
    b.u16(0).u16(type).u16(static_cast<uint32_t>(images.size()));
    // Data starts behind the 6-byte file header and the 16-byte entries: with three images the
    // first one is at 6 + 48 = 54.
    uint32_t offset = 6 + 16 * static_cast<uint32_t>(images.size());
    for (const auto& image : images) {
        // Width, height, colour count and bit depth stay 0 in the entry. The sizes and depths the
        // tests expect can therefore come from nowhere but the image's own header.
        b.u8(0).u8(0).u8(0).u8(0).u16(1).u16(0).u32(static_cast<uint32_t>(image.size())).u32(offset);
        offset += static_cast<uint32_t>(image.size());
    }
    for (const auto& image : images) b.raw(image);
    return b.v;
}

// Returns the plug-in's result, which the tests expect to be 1 for a loaded image and 0 for none.
// The set is cleared first, so what an earlier call left in it must be freed before; afterwards
// null pointers mean that the plug-in handed nothing back.
int decode(const std::string& path, PluginImageSet& set) {
    set = PluginImageSet{};
    set.size = sizeof set;
    return pictoread().decode(path.c_str(), &set);
}

// Decodes under a dialog script; `act` picks and ticks, `close` ends it.
int decode_scripted(const std::string& path, PluginImageSet& set, const std::function<void(HWND)>& act, int close) {
    EXPECT_TRUE(app_ready());
    DialogScript script;
    script.caption = kDialogCaption;
    script.act = act;
    script.close_id = close;
    // The dialog comes up inside the decode call, so the script has to be complete before the call
    // starts.
    const int result = run_scripted(script, [&] { return decode(path, set); });
    // Without this check a file that loaded with no dialog could give the expected result although
    // `act` never ran.
    EXPECT_TRUE(script.seen);
    return result;
}
// Selects a line as a user would. LB_SETCURSEL sends the parent no notification, so the WM_COMMAND
// a real click causes is sent by hand, with the list's id in the low word and the notification
// code in the high word.
void pick(HWND dialog, int line, int code = LBN_SELCHANGE) {
    HWND list = GetDlgItem(dialog, 9474);
    SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(line), 0);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(9474, code), reinterpret_cast<LPARAM>(list));
}
std::vector<std::string> lines(HWND dialog) {
    std::vector<std::string> out;
    HWND list = GetDlgItem(dialog, 9474);
    const LRESULT n = SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        // LB_GETTEXT is not told the size of the buffer, so a line has to stay below 128 bytes.
        char text[128] = {};
        SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        out.push_back(text);
    }
    return out;
}

// Fixes the texts to the byte, spaces at the ends included; the name with its trailing space is
// also the caption of the error box checked further down.
TEST(Pictoread, InfoRecord) {
    ASSERT_TRUE(pictoread().info && pictoread().decode);
    PluginInfo info{};
    EXPECT_EQ(pictoread().info(&info), 1);
    EXPECT_EQ(info.flags, 0x2002u);
    EXPECT_STREQ(info.name, "ICON Loader ");
    EXPECT_STREQ(info.file_type, "ICON ｲﾒｰｼﾞ(*.ICO)");
    EXPECT_STREQ(info.extension, "ico");
    EXPECT_STREQ(info.version, " 1.0p ");
    EXPECT_STREQ(info.description, "ICONファイル読み込み");
}

// One image loads without a dialog at every depth; hidden pixels are 255.
TEST(Pictoread, SingleImageEveryDepth) {
    ASSERT_TRUE(pictoread().decode);
    // The widths 9, 5 and 3 do not fill their last byte or their 4-byte row, so a wrong stride or
    // a wrong order inside a byte shows up as a wrong pixel.
    struct Case {
        IconPicture picture;
        bool masked;
    } cases[] = {
        {{9, 2, 1, {{1, 0, 1, 1, 0, 0, 1, 0, 1}, {0, 1, 0, 0, 1, 1, 0, 1, 0}}, {}}, false},
        {{5, 2, 4, {{1, 2, 3, 4, 15}, {0, 9, 8, 7, 6}}, {"10000", "00001"}}, true},
        {{3, 3, 8, {{200, 1, 2}, {3, 255, 4}, {5, 6, 128}}, {"000", "010", "000"}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture.bits);
        qltest::ScratchDir dir;
        ASSERT_TRUE(qltest::write_file(dir.file("a.ico"), make_icon({image_bytes(c.picture)})));
        qltest::MessageBoxRecorder boxes;
        PluginImageSet set{};
        ASSERT_EQ(decode(dir.file("a.ico"), set), 1);
        EXPECT_TRUE(boxes.boxes().empty());
        ASSERT_EQ(set.count, 1u);
        // The background flag and index 255 come together; without a hidden pixel both fields are
        // 0.
        EXPECT_EQ(set.flags, c.masked ? IMAGESET_HAS_BACKGROUND : 0u);
        EXPECT_EQ(set.background_index, c.masked ? 255 : 0);
        const BITMAPINFOHEADER* h = set.headers[0];
        EXPECT_EQ(h->biWidth, c.picture.width);
        EXPECT_EQ(h->biHeight, c.picture.height);
        EXPECT_EQ(h->biBitCount, 8);
        // 1064 is the 40-byte header plus 256 colours of 4 bytes: the table has full length even
        // for an image of 2 or 16 colours.
        EXPECT_EQ(set.bits[0], reinterpret_cast<BYTE*>(set.headers[0]) + 1064);
        for (int y = 0; y < c.picture.height; ++y)
            for (int x = 0; x < c.picture.width; ++x) {
                // A hidden pixel loses its own index: the 4-bit case stores 1 at the top left, yet
                // 255 has to come back.
                const bool hidden = !c.picture.hidden.empty() && c.picture.hidden[size_t(y)][size_t(x)] == '1';
                EXPECT_EQ(pixel(set, 0, x, y), hidden ? 255 : c.picture.pixels[size_t(y)][size_t(x)]) << x << "," << y;
            }
        const int used = 1 << c.picture.bits;
        // The last colour of the source has green 255 - (used - 1): 254 for 2 colours, 240 for 16
        // and 0 for 256.
        EXPECT_EQ(colours(set, 0)[used - 1].rgbGreen, 256 - used);
        // Entries behind the source's colours must be 0. At 8 bits there are none, and index 256
        // would lie past the table.
        if (used < 256) {
            EXPECT_EQ(colours(set, 0)[used].rgbGreen, 0);
        }
        free_set(set);
    }
}

// What is not a loadable icon: the first message, no image, nothing leaked.
TEST(Pictoread, RefusesWhatItCannotRead) {
    ASSERT_TRUE(pictoread().decode);
    const IconPicture small{2, 2, 4, {{1, 2}, {3, 4}}, {}};
    const std::vector<uint8_t> good = image_bytes(small);
    // Writes the low `bytes` bytes of the value, lowest first, at the given offset. The file is
    // taken by value, so `one` stays whole for the next case and calls can be nested, as the
    // directory case does.
    auto with = [&](std::vector<uint8_t> file, size_t at, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) file[at + size_t(i)] = static_cast<uint8_t>(value >> (8 * i));
        return file;
    };
    // The offsets patched below rest on this layout: the image count at 4, the entry's data offset
    // at 6 + 12 = 18 and the image itself at 6 + 16 = 22, with its width at 22 + 4 and its doubled
    // height at 22 + 8.
    const std::vector<uint8_t> one = make_icon({good});
    std::vector<uint8_t> cut = one;
    cut.pop_back();   // the last mask byte missing
    std::vector<uint8_t> png = one;
    const uint8_t signature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // The signature replaces the first 8 bytes of the image's header, so the entry stays valid and
    // the image alone is refused.
    std::memcpy(png.data() + 22, signature, sizeof signature);
    const std::string not_icon = "ICON ﾌｧｲﾙ ではありません。";
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
    } cases[] = {
        {"five bytes", {0, 0, 1, 0, 1}},
        {"a cursor", make_icon({good}, 2)},
        {"reserved not 0", with(one, 0, 1, 1)},
        {"offset past the end", with(one, 18, 0xFFFFFF00u, 4)},
        {"rows past the end", cut},
        {"a PNG image", png},
        {"height 0", with(one, 22 + 8, 0, 4)},
        {"width 0", with(one, 22 + 4, 0, 4)},
        {"negative height", with(one, 22 + 8, 0xFFFFFFFCu, 4)},
        {"directory past the end", with(with(one, 4, 3000, 2), 18, 0xFFFFFF00u, 4)},
    };
    // A refusal means result 0, an untouched set and exactly one box, whichever check of the
    // plug-in the file fails.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qltest::ScratchDir dir;
        ASSERT_TRUE(qltest::write_file(dir.file("a.ico"), c.file));
        qltest::MessageBoxRecorder boxes;
        PluginImageSet set{};
        EXPECT_EQ(decode(dir.file("a.ico"), set), 0);
        EXPECT_EQ(set.headers, nullptr);
        EXPECT_EQ(set.bits, nullptr);
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].text, not_icon);
        EXPECT_EQ(boxes.boxes()[0].caption, "ICON Loader ");
        EXPECT_EQ(boxes.boxes()[0].type, static_cast<UINT>(MB_OK | MB_ICONERROR));
    }
    qltest::ScratchDir dir;
    qltest::MessageBoxRecorder boxes;
    PluginImageSet set{};
    // A file that does not exist is refused too, but without a box.
    EXPECT_EQ(decode(dir.file("none.ico"), set), 0);
    EXPECT_TRUE(boxes.boxes().empty());
}

// A 24- or 32-bit image: pixels 0xAARRGGBB, rows top first (24 bits drops
// the alpha), the mask as '1' letters.
std::vector<uint8_t> deep_image_bytes(int width, int height, int bits, const std::vector<uint32_t>& argb,
                                      const std::vector<std::string>& hidden) {
    // No colour table is written: at these depths the pixels follow the header directly.
    Bytes b;
    b.u32(40)
        .u32(static_cast<uint32_t>(width))
        .u32(static_cast<uint32_t>(2 * height))
        .u16(1)
        .u16(static_cast<uint32_t>(bits));
    b.u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
    // Three pixels take 12 bytes a row at both depths: 9 bytes padded at 24 bits, exactly 12 at
    // 32.
    const int xor_stride = ((width * bits + 31) / 32) * 4, and_stride = ((width + 31) / 32) * 4;
    for (int y = height - 1; y >= 0; --y) {
        std::vector<uint8_t> row(static_cast<size_t>(xor_stride), 0);
        for (int x = 0; x < width; ++x) {
            const uint32_t c = argb[size_t(y * width + x)];
            uint8_t* p = row.data() + x * (bits / 8);
            // Blue comes first: 0xFF102030 is stored as 30 20 10 FF, and at 24 bits the last byte
            // is left out.
            p[0] = uint8_t(c);
            p[1] = uint8_t(c >> 8);
            p[2] = uint8_t(c >> 16);
            if (bits == 32) p[3] = uint8_t(c >> 24);
        }
        b.raw(row);
    }
    for (int y = height - 1; y >= 0; --y) {
        std::vector<uint8_t> row(static_cast<size_t>(and_stride), 0);
        for (int x = 0; x < width; ++x)
            if (!hidden.empty() && hidden[size_t(y)][size_t(x)] == '1')
                row[size_t(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
        b.raw(row);
    }
    return b.v;
}

// Images of 24 and 32 bits load as 32-bit rows for the host's colour
// reduction: the fourth byte 0 where the pixel is see-through (the alpha
// below 128; the mask when every alpha is 0, and always for 24 bits), 255
// elsewhere; the set asks for the keyed reduction.
TEST(Pictoread, FullColourImagesComeKeyedForTheHost) {
    ASSERT_TRUE(pictoread().decode);
    // The alphas lie on both sides of the limit: 0x80 still counts as solid, 0x7F and 0x01 as
    // see-through. `no_alpha` has the same colours with every alpha 0, which makes the mask
    // decide.
    const std::vector<uint32_t> alpha = {0xFF102030u, 0x80405060u, 0x7F708090u, 0x00A0B0C0u, 0xFFFFFFFFu, 0x01000000u};
    const std::vector<uint32_t> no_alpha = {0x00102030u, 0x00405060u, 0x00708090u,
                                            0x00A0B0C0u, 0x00FFFFFFu, 0x00000000u};
    struct Case {
        const char* name;
        int bits;
        std::vector<uint32_t> pixels;
        std::vector<std::string> hidden;
        std::vector<bool> see_through;
    } cases[] = {
        {"32 bits by alpha, the mask ignored", 32, alpha, {"111", "000"}, {false, false, true, true, false, true}},
        {"32 bits without alpha: the mask", 32, no_alpha, {"010", "001"}, {false, true, false, false, false, true}},
        {"24 bits: the mask", 24, alpha, {"100", "010"}, {true, false, false, false, true, false}},
        {"nothing hidden", 24, alpha, {}, {false, false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qltest::ScratchDir dir;
        ASSERT_TRUE(
            qltest::write_file(dir.file("a.ico"), make_icon({deep_image_bytes(3, 2, c.bits, c.pixels, c.hidden)})));
        qltest::MessageBoxRecorder boxes;
        PluginImageSet set{};
        ASSERT_EQ(decode(dir.file("a.ico"), set), 1);
        EXPECT_TRUE(boxes.boxes().empty());
        ASSERT_EQ(set.count, 1u);
        const bool any = std::count(c.see_through.begin(), c.see_through.end(), true) > 0;
        // The keyed flag is expected in all cases; the background flag and index 255 join it only
        // if some pixel is see-through.
        EXPECT_EQ(set.flags, IMAGESET_ALPHA_KEYED | (any ? IMAGESET_HAS_BACKGROUND : 0u));
        EXPECT_EQ(set.background_index, any ? 255 : 0);
        const BITMAPINFOHEADER* h = set.headers[0];
        EXPECT_EQ(h->biWidth, 3);
        EXPECT_EQ(h->biHeight, 2);
        EXPECT_EQ(h->biBitCount, 32);
        EXPECT_EQ(set.bits[0], reinterpret_cast<BYTE*>(set.headers[0]) + 40);
        // Header and pixels share one block without a colour table: 40 + 24 = 64 bytes.
        EXPECT_EQ(GlobalSize(set.headers[0]), 40u + 3 * 2 * 4);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
                // The rows come back bottom-up, 12 bytes each, so the top row of the picture
                // starts at byte 12.
                const uint8_t* p = set.bits[0] + (1 - y) * 12 + x * 4;
                const uint32_t want = c.pixels[size_t(y * 3 + x)];
                // The colour has to survive under a see-through pixel as well; the fourth byte
                // alone tells the two kinds apart.
                EXPECT_EQ(uint32_t(p[0] | p[1] << 8 | p[2] << 16), want & 0xFFFFFF);
                EXPECT_EQ(p[3], c.see_through[size_t(y * 3 + x)] ? 0 : 255);
            }
        free_set(set);
    }
}

// A file of no image shows the list empty; "読込" does nothing there and
// "ｷｬﾝｾﾙ" ends it, quietly.
TEST(Pictoread, AnEmptyIconShowsTheEmptyList) {
    ASSERT_TRUE(pictoread().decode);
    qltest::ScratchDir dir;
    ASSERT_TRUE(qltest::write_file(dir.file("a.ico"), make_icon({})));
    qltest::MessageBoxRecorder boxes;
    // These start out as the opposite of what is expected, so a script that never ran cannot pass.
    std::vector<std::string> shown = {"?"};
    bool load_enabled = true, stayed = false;
    PluginImageSet set{};
    EXPECT_EQ(decode_scripted(
                  dir.file("a.ico"), set,
                  [&](HWND d) {
                      shown = lines(d);
                      load_enabled = IsWindowEnabled(GetDlgItem(d, 9486));
                      // The command goes straight to the dialog, past the disabled button, so it
                      // is the dialog's handling of it that must do nothing.
                      SendMessageA(d, WM_COMMAND, 9486, 0);
                      stayed = IsWindowVisible(d);
                  },
                  9487),
              0);
    EXPECT_TRUE(shown.empty());
    EXPECT_FALSE(load_enabled);
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(set.headers, nullptr);
}

// Several images: the list lines, "読込" enabled only after a pick, a double
// click loading at once; "ｷｬﾝｾﾙ" and Escape (IDCANCEL) cancel.
TEST(Pictoread, PickingDialog) {
    ASSERT_TRUE(pictoread().decode);
    // The five images differ in size, so the list lines and the width of the loaded image tell
    // which one was meant.
    std::vector<std::vector<int>> p32(32, std::vector<int>(32, 3)), p16(16, std::vector<int>(16, 1));
    std::vector<std::vector<int>> p7(7, std::vector<int>(120, 200));
    const std::vector<uint8_t> file = make_icon(
        {image_bytes({32, 32, 4, p32, {}}), image_bytes({16, 16, 1, p16, {}}), image_bytes({120, 7, 8, p7, {}}),
         deep_image_bytes(48, 2, 32, std::vector<uint32_t>(96, 0xFF112233u), {}),
         deep_image_bytes(256, 1, 24, std::vector<uint32_t>(256, 7), {})});
    qltest::ScratchDir dir;
    ASSERT_TRUE(qltest::write_file(dir.file("a.ico"), file));
    std::vector<std::string> shown;
    bool load_enabled_at_start = true, load_enabled_after_pick = false;
    PluginImageSet set{};
    const int result = decode_scripted(
        dir.file("a.ico"), set,
        [&](HWND d) {
            shown = lines(d);
            load_enabled_at_start = IsWindowEnabled(GetDlgItem(d, 9486));
            pick(d, 0);
            load_enabled_after_pick = IsWindowEnabled(GetDlgItem(d, 9486));
            pick(d, 2, LBN_DBLCLK);
        },
        -1);   // no button: the double click alone ends the dialog
    ASSERT_EQ(result, 1);
    // Lines follow the directory. Up to 8 bits they give the number of colours, above that the
    // bits.
    EXPECT_EQ(shown, (std::vector<std::string>{"  32 ×  32   16 色", "  16 ×  16    2 色", " 120 ×   7  256 色",
                                               "  48 ×   2  32 bits", " 256 ×   1  24 bits"}));
    EXPECT_FALSE(load_enabled_at_start);
    EXPECT_TRUE(load_enabled_after_pick);
    EXPECT_EQ(set.headers[0]->biWidth, 120);
    EXPECT_EQ(pixel(set, 0, 119, 6), 200);
    free_set(set);

    // "ｷｬﾝｾﾙ", and the Escape key through the dialog's own loop.
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "cancel button");
        PluginImageSet cancelled{};
        const auto act = [escape](HWND d) {
            pick(d, 1);
            // The key is posted, not sent: a sent message would go straight to the window
            // procedure and miss the message loop that turns Escape into IDCANCEL. Without a
            // focused control the dialog itself receives it.
            if (escape) PostMessageA(GetFocus() ? GetFocus() : d, WM_KEYDOWN, VK_ESCAPE, 0);
        };
        EXPECT_EQ(decode_scripted(dir.file("a.ico"), cancelled, act, escape ? -1 : 9487), 0);
        EXPECT_EQ(cancelled.headers, nullptr);
        // Cancelling after a pick must leave the file as it was.
        EXPECT_EQ(qltest::read_file(dir.file("a.ico")), file);
    }
}

// Removal writes a new file without the picked image; offsets move by the
// removed entry and bytes.
TEST(Pictoread, RemovesThePickedImage) {
    ASSERT_TRUE(pictoread().decode);
    // The images take 136, 1160 and 64 bytes, so an offset moved by the wrong image's size cannot
    // match.
    std::vector<std::vector<uint8_t>> images = {
        image_bytes({4, 4, 4, std::vector<std::vector<int>>(4, std::vector<int>(4, 1)), {}}),
        image_bytes({8, 8, 8, std::vector<std::vector<int>>(8, std::vector<int>(8, 2)), {}}),
        image_bytes({2, 2, 1, std::vector<std::vector<int>>(2, std::vector<int>(2, 1)), {}}),
    };
    qltest::ScratchDir dir;
    const std::string path = dir.file("a.ico");
    ASSERT_TRUE(qltest::write_file(path, make_icon(images)));
    bool box_enabled = false;
    PluginImageSet set{};
    ASSERT_EQ(decode_scripted(path, set,
                              [&](HWND d) {
                                  // The state is read before the click and the pick, as the dialog
                                  // offers it at the start.
                                  box_enabled = IsWindowEnabled(GetDlgItem(d, 9475));
                                  click(d, 9475);
                                  pick(d, 1);
                              },
                              9486),
              1);
    EXPECT_TRUE(box_enabled);
    // The removed image is still the one handed to the host.
    EXPECT_EQ(set.headers[0]->biWidth, 8);
    free_set(set);
    // Compared with an icon built from the other two. The last image moves from 1350 to 174, by
    // its 16-byte entry and 1160 bytes of data, and the first from 54 to 38.
    EXPECT_EQ(qltest::read_file(path), make_icon({images[0], images[2]}));
}

// Removal is not offered when the images do not follow the directory, and
// a removal that cannot be written leaves the file whole; the image loads.
TEST(Pictoread, RemovalOnlyWhenSafe) {
    ASSERT_TRUE(pictoread().decode);
    const std::vector<uint8_t> a = image_bytes({4, 4, 4, std::vector<std::vector<int>>(4, std::vector<int>(4, 1)), {}});
    const std::vector<uint8_t> b = image_bytes({2, 2, 1, std::vector<std::vector<int>>(2, std::vector<int>(2, 1)), {}});
    std::vector<uint8_t> swapped = make_icon({a, b});
    // Entries name the images in the reverse order of the data.
    const uint32_t first = 6 + 32, second = first + static_cast<uint32_t>(a.size());
    // The offset field is 12 bytes into an entry, and the entries start at 6 and 22. Entry 0 now
    // gets 38 + 136 = 174 and entry 1 gets 38.
    for (int i = 0; i < 4; ++i) {
        swapped[6 + 12 + size_t(i)] = static_cast<uint8_t>(second >> (8 * i));
        swapped[22 + 12 + size_t(i)] = static_cast<uint8_t>(first >> (8 * i));
    }
    qltest::ScratchDir dir;
    ASSERT_TRUE(qltest::write_file(dir.file("s.ico"), swapped));
    bool enabled = true;
    PluginImageSet set{};
    ASSERT_EQ(decode_scripted(dir.file("s.ico"), set,
                              [&](HWND d) {
                                  enabled = IsWindowEnabled(GetDlgItem(d, 9475));
                                  pick(d, 0);
                              },
                              9486),
              1);
    EXPECT_FALSE(enabled);
    EXPECT_EQ(set.headers[0]->biWidth, 2);   // entry 0 names the second data block
    free_set(set);

    const std::vector<uint8_t> file = make_icon({a, b});
    ASSERT_TRUE(qltest::write_file(dir.file("f.ico"), file));
    // Neither result of decode, so a call that never happened would show.
    int result = -1;
    // Without its first image the file would need 6 + 16 + 64 = 86 bytes, which the limit does not
    // let through. The load must succeed all the same, and the old content must still be there.
    ASSERT_TRUE(qltest::with_file_size_limit(20, [&] {
        result = decode_scripted(dir.file("f.ico"), set,
                                 [](HWND d) {
                                     click(d, 9475);
                                     pick(d, 0);
                                 },
                                 9486);
    }));
    EXPECT_EQ(result, 1);
    free_set(set);
    EXPECT_EQ(qltest::read_file(dir.file("f.ico")), file);

}

// A read-only file with several images: the removal box is disabled.
TEST(Pictoread, ReadOnlyFileOffersNoRemoval) {
    ASSERT_TRUE(pictoread().decode);
    const std::vector<uint8_t> a = image_bytes({4, 4, 4, std::vector<std::vector<int>>(4, std::vector<int>(4, 1)), {}});
    // Two images are needed, because a single one loads without the dialog that holds the box.
    const std::vector<uint8_t> file = make_icon({a, a});
    qltest::ScratchDir dir;
    ASSERT_TRUE(qltest::write_file(dir.file("r.ico"), file));
    ASSERT_EQ(chmod(dir.file("r.ico").c_str(), 0444), 0);
    // Such a user, root for one, passes the write check in spite of mode 0444, and the case cannot
    // be set up.
    if (access(dir.file("r.ico").c_str(), W_OK) == 0) GTEST_SKIP() << "files are writable for this user whatever their mode";
    bool enabled = true;
    PluginImageSet set{};
    ASSERT_EQ(decode_scripted(dir.file("r.ico"), set,
                              [&](HWND d) {
                                  enabled = IsWindowEnabled(GetDlgItem(d, 9475));
                                  pick(d, 0);
                              },
                              9486),
              1);
    EXPECT_FALSE(enabled);
    free_set(set);
}

// Icons made by icotool from pictures made by Pillow: every image, picked
// in turn, shows the source's colours, its transparent pixels 255; after
// removing one, icotool and Pillow read the rest.
TEST(Pictoread, IcotoolIconsAndPillow) {
    ASSERT_TRUE(pictoread().decode);
    const std::string python = qltest::python_with_pillow();
    ASSERT_FALSE(python.empty()) << "Pillow is needed (scripts/packages-test.txt)";
    ASSERT_EQ(qltest::run_command("command -v icotool >/dev/null"), 0) << "icotool is needed (icoutils)";
    qltest::ScratchDir dir;
    // Three pictures: 2, 16 and 200 colours, with a transparent corner.
    const std::string script = dir.file("make.py");
    // The script gives k its own colour for each value, since 53 is odd and k stays below 256;
    // picture c thus really has 200 colours. The six pixels with x + y < 3 are transparent.
    ASSERT_TRUE(qltest::write_file(script, [] {
        const std::string s =
            "import sys\n"
            "from PIL import Image\n"
            "out = sys.argv[1]\n"
            "for name, size, colours in (('a', 16, 2), ('b', 32, 16), ('c', 24, 200)):\n"
            "    im = Image.new('RGBA', (size, size))\n"
            "    for y in range(size):\n"
            "        for x in range(size):\n"
            "            k = (x * 7 + y * 3) % colours\n"
            "            a = 0 if x + y < 3 else 255\n"
            "            im.putpixel((x, y), ((k * 53) % 256, (k * 91) % 256, (k * 17) % 256, a))\n"
            "    im.save(out + '/' + name + '.png')\n"
            "    im.save(out + '/' + name + '.rgba.png')\n";
        return std::vector<uint8_t>(s.begin(), s.end());
    }()));
    ASSERT_EQ(qltest::run_command(python + " " + script + " " + dir.path()), 0);
    const std::string icon = dir.file("three.ico");
    // The order of the files here is the order of the images, which the loop below relies on when
    // it picks line i for sources[i].
    ASSERT_EQ(qltest::run_command("icotool -c -o " + icon + " -b 1 " + dir.file("a.png") + " -b 4 " + dir.file("b.png") +
                                  " -b 8 " + dir.file("c.png")),
              0);
    const char* sources[] = {"a.png", "b.png", "c.png"};
    const int sizes[] = {16, 32, 24};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(sources[i]);
        // The source picture's pixels, via Pillow, as text.
        std::string dump;
        // Pillow lists the pixels row by row from the top, the same order in which the loops below
        // read the tokens.
        ASSERT_EQ(qltest::run_command(python + " -c \"from PIL import Image; im = Image.open('" + dir.file(sources[i]) +
                                          "').convert('RGBA'); print(' '.join('%d,%d,%d,%d' % p for p in "
                                          "im.getdata()))\"",
                                      &dump),
                  0);
        PluginImageSet set{};
        ASSERT_EQ(decode_scripted(icon, set, [i](HWND d) { pick(d, i); }, 9486), 1);
        ASSERT_EQ(set.headers[0]->biWidth, sizes[i]);
        std::istringstream in(dump);
        for (int y = 0; y < sizes[i]; ++y)
            for (int x = 0; x < sizes[i]; ++x) {
                std::string token;
                in >> token;
                int r = 0, g = 0, b = 0, a = 0;
                ASSERT_EQ(std::sscanf(token.c_str(), "%d,%d,%d,%d", &r, &g, &b, &a), 4);
                const int v = pixel(set, 0, x, y);
                // For a transparent pixel the index alone counts; its colour is not compared.
                if (a == 0) {
                    EXPECT_EQ(v, 255) << x << "," << y;
                    continue;
                }
                // Compared by colour, not by index, because icotool makes the colour table and may
                // order it as it likes.
                const RGBQUAD& q = colours(set, 0)[v];
                EXPECT_EQ((std::vector<int>{q.rgbRed, q.rgbGreen, q.rgbBlue}), (std::vector<int>{r, g, b}))
                    << x << "," << y;
            }
        EXPECT_EQ(set.flags, IMAGESET_HAS_BACKGROUND);
        free_set(set);
    }
    // Remove the middle image.
    PluginImageSet set{};
    ASSERT_EQ(decode_scripted(icon, set,
                              [](HWND d) {
                                  click(d, 9475);
                                  pick(d, 1);
                              },
                              9486),
              1);
    free_set(set);
    std::string listing;
    ASSERT_EQ(qltest::run_command("icotool -l " + icon, &listing), 0);
    EXPECT_NE(listing.find("--width=16"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("--width=32"), std::string::npos) << listing;
    EXPECT_NE(listing.find("--width=24"), std::string::npos) << listing;
    std::string sizes_read;
    // Sorted, so that the order in which Pillow gives the sizes does not matter.
    ASSERT_EQ(qltest::run_command(python + " -c \"from PIL import Image; im = Image.open('" + icon +
                                      "'); print(sorted(im.info['sizes']))\"",
                                  &sizes_read),
              0);
    EXPECT_EQ(sizes_read, "[(16, 16), (24, 24)]\n");
}

}  // namespace
