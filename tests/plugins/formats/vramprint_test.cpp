// Vramprint: the dialog answered offscreen, the bytes of every mode, the
// proposal of an existing file (well-formed or not), positions kept between
// saves, and saves that fail keeping the old file.
#include <gtest/gtest.h>

#include "format_fixture.h"

using namespace formattest;
using filtertest::Image8;

namespace {

FormatPlugin& vramprint() {
    static FormatPlugin p = load_format("Vramprint");
    return p;
}

// The dialog's state as the user sees it.
struct Shown {
    int mode = -1;
    std::string clut_x, clut_y, image_x, image_y;
};
std::string text_of(HWND dialog, int id) {
    char buffer[64] = {};
    GetDlgItemTextA(dialog, id, buffer, sizeof buffer);
    return buffer;
}
Shown read_dialog(HWND dialog) {
    Shown s;
    const int radios[3] = {1000, 1001, 1002};
    for (int m = 0; m < 3; ++m)
        if (IsDlgButtonChecked(dialog, radios[m]) == BST_CHECKED) s.mode = m;
    s.clut_x = text_of(dialog, 1007);
    s.clut_y = text_of(dialog, 1008);
    s.image_x = text_of(dialog, 1009);
    s.image_y = text_of(dialog, 1010);
    return s;
}

// A picture, as the host hands it: image 0 of a set with separate bits.
// Saves under a script: `act` may read or change the dialog, then the
// button `close` is pressed.
int save(const std::string& path, Picture& picture, const std::function<void(HWND)>& act, int close = IDOK) {
    EXPECT_TRUE(app_ready());
    DialogScript script;
    script.caption = "TIM psx save";
    script.act = act;
    script.close_id = close;
    const int result = run_scripted(script, [&] { return vramprint().encode(path.c_str(), &picture.set); });
    EXPECT_TRUE(script.seen);
    return result;
}
std::function<void(HWND)> choose(int mode) {
    return [mode](HWND d) { click(d, mode == 0 ? 1000 : mode == 1 ? 1001 : 1002); };
}

uint16_t at16(const std::vector<uint8_t>& f, size_t i) { return static_cast<uint16_t>(f[i] | f[i + 1] << 8); }
uint32_t at32(const std::vector<uint8_t>& f, size_t i) { return at16(f, i) | uint32_t(at16(f, i + 2)) << 16; }

TEST(Vramprint, InfoRecord) {
    ASSERT_TRUE(vramprint().info && vramprint().encode);
    PluginInfo info{};
    EXPECT_EQ(vramprint().info(&info), 1);
    EXPECT_EQ(info.flags, 0x2001u);
    EXPECT_STREQ(info.name, "TIM Saver");
    EXPECT_STREQ(info.file_type, "TIM File(*.tim)");
    EXPECT_STREQ(info.extension, "tim");
    EXPECT_STREQ(info.version, "0.1.1");
    EXPECT_STREQ(info.description, "TIMファイル書き込み");
}

// Mode 0 at 5 x 2, byte for byte: 72 bytes, two words a row, three pad
// pixels of 0, only the low four bits of each index.
TEST(Vramprint, SixteenColoursGoldenBytes) {
    ASSERT_TRUE(vramprint().encode);
    qltest::ScratchDir dir;
    Picture picture({"12345", "abc#0"});
    Shown shown;
    ASSERT_EQ(save(dir.file("a.tim"), picture, [&](HWND d) { shown = read_dialog(d); click(d, 1000); }), 1);
    EXPECT_EQ(shown.mode, 1);   // no file: 256 colours and the default positions
    EXPECT_EQ(shown.clut_x, "0");
    EXPECT_EQ(shown.clut_y, "480");
    EXPECT_EQ(shown.image_x, "640");
    EXPECT_EQ(shown.image_y, "0");
    const std::vector<uint8_t> f = qltest::read_file(dir.file("a.tim"));
    ASSERT_EQ(f.size(), 72u);
    Bytes expect;
    expect.u32(0x10).u32(8).u32(44).u16(0).u16(480).u16(16).u16(1);
    for (int i = 0; i < 16; ++i) {
        const int r = i ^ 0x55, g = 255 - i, b = i;   // the fixture's colours
        expect.u16(static_cast<uint32_t>((r >> 3) | (g >> 3) << 5 | (b >> 3) << 10));
    }
    expect.u32(20).u16(640).u16(0).u16(2).u16(2);
    expect.u8(0x21).u8(0x43).u8(0x05).u8(0x00);   // 1 2 3 4 | 5 pad pad pad
    expect.u8(0xBA).u8(0xFC).u8(0x00).u8(0x00);   // 10 11 12 255->15 | 0 pad pad pad
    EXPECT_EQ(f, expect.v);
}

// Every mode's layout, and ImageMagick reads what was written to the
// picture's colours.
TEST(Vramprint, ModesAndImageMagick) {
    ASSERT_TRUE(vramprint().encode);
    struct Case {
        int mode;
        size_t length;
        uint32_t flags, clut_length, clut_w, clut_h, image_length, words;
        bool magick;
    } cases[] = {
        {0, 72, 8, 44, 16, 1, 20, 2, true},
        {1, 556, 9, 524, 256, 1, 24, 3, true},
        {2, 552, 8, 524, 16, 16, 20, 2, false},
    };
    const std::vector<std::string> rows = {"12345", "6789a"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        qltest::ScratchDir dir;
        Picture picture(rows);
        const std::string path = dir.file("a.tim");
        ASSERT_EQ(save(path, picture, choose(c.mode)), 1);
        const std::vector<uint8_t> f = qltest::read_file(path);
        ASSERT_EQ(f.size(), c.length);
        EXPECT_EQ(at32(f, 0), 0x10u);
        EXPECT_EQ(at32(f, 4), c.flags);
        EXPECT_EQ(at32(f, 8), c.clut_length);
        EXPECT_EQ(at16(f, 16), c.clut_w);
        EXPECT_EQ(at16(f, 18), c.clut_h);
        const size_t image_at = 8 + c.clut_length;
        EXPECT_EQ(at32(f, image_at), c.image_length);
        EXPECT_EQ(at16(f, image_at + 8), c.words);
        EXPECT_EQ(at16(f, image_at + 10), 2u);
        if (!c.magick) continue;
        int w = 0, h = 0;
        std::vector<uint8_t> rgb;
        ASSERT_TRUE(magick_rgb(path, dir.path(), w, h, rgb)) << "ImageMagick is needed (scripts/packages-test.txt)";
        ASSERT_EQ(w, static_cast<int>(c.words) * (c.flags == 8 ? 4 : 2));
        ASSERT_EQ(h, 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 5; ++x) {
                const RGBQUAD& q = picture.image.colours()[picture.image.at(x, y)];
                const uint8_t* m = &rgb[static_cast<size_t>((y * w + x) * 3)];
                EXPECT_EQ(m[0] >> 3, q.rgbRed >> 3) << x << "," << y;
                EXPECT_EQ(m[1] >> 3, q.rgbGreen >> 3) << x << "," << y;
                EXPECT_EQ(m[2] >> 3, q.rgbBlue >> 3) << x << "," << y;
            }
    }
}

// An existing file proposes its mode and positions; a malformed one counts
// as absent and the save still writes a whole file.
TEST(Vramprint, ProposalFromTheExistingFile) {
    ASSERT_TRUE(vramprint().encode);
    auto tim = [](uint32_t flags, uint32_t clut_length, uint16_t cx, uint16_t cy, uint16_t ix, uint16_t iy) {
        Bytes b;
        b.u32(0x10).u32(flags).u32(clut_length).u16(cx).u16(cy).u16(16).u16(1);
        for (uint32_t i = 12; i < clut_length && i < 4096; i += 2) b.u16(0);
        b.u32(16).u16(ix).u16(iy).u16(1).u16(2).u32(0);
        return b.v;
    };
    std::vector<uint8_t> cut = tim(8, 44, 1, 2, 3, 4);
    cut.resize(8 + 44 + 6);
    std::vector<uint8_t> backwards = tim(8, 44, 1, 2, 3, 4);
    backwards[8] = 4;   // colour block length 4: would step back into the header
    std::vector<uint8_t> past_end = tim(8, 44, 1, 2, 3, 4);
    past_end[11] = 0x40;
    std::vector<uint8_t> wrong_id = tim(8, 44, 1, 2, 3, 4);
    wrong_id[0] = 0x11;
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        Shown expect;
    } cases[] = {
        {"4-bit, 16 entries", tim(8, 44, 16, 500, 700, 8), {0, "16", "500", "700", "8"}},
        {"4-bit, 256 entries", tim(8, 524, 32, 510, 320, 256), {2, "32", "510", "320", "256"}},
        {"8-bit", tim(9, 524, 0, 511, 768, 1), {1, "0", "511", "768", "1"}},
        {"cut inside the image header", cut, {1, "0", "480", "640", "0"}},
        {"colour block shorter than its header", backwards, {1, "0", "480", "640", "0"}},
        {"colour block past the end", past_end, {1, "0", "480", "640", "0"}},
        {"not a TIM", wrong_id, {1, "0", "480", "640", "0"}},
        {"empty file", {}, {1, "0", "480", "640", "0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qltest::ScratchDir dir;
        const std::string path = dir.file("a.tim");
        ASSERT_TRUE(qltest::write_file(path, c.file));
        Picture picture({"12", "34"});
        Shown shown;
        ASSERT_EQ(save(path, picture, [&](HWND d) { shown = read_dialog(d); }), 1);
        EXPECT_EQ(shown.mode, c.expect.mode);
        EXPECT_EQ(shown.clut_x, c.expect.clut_x);
        EXPECT_EQ(shown.clut_y, c.expect.clut_y);
        EXPECT_EQ(shown.image_x, c.expect.image_x);
        EXPECT_EQ(shown.image_y, c.expect.image_y);
        const std::vector<uint8_t> f = qltest::read_file(path);
        ASSERT_GE(f.size(), 20u);
        EXPECT_EQ(at32(f, 0), 0x10u);
        EXPECT_EQ(at32(f, 4), c.expect.mode == 1 ? 9u : 8u);
        EXPECT_EQ(at16(f, 12), static_cast<uint16_t>(std::stoi(c.expect.clut_x)));
    }
}

// The positions chosen stay while the library is loaded: a file without a
// colour table proposes only its image position.
TEST(Vramprint, PositionsKeptBetweenSaves) {
    ASSERT_TRUE(vramprint().encode);
    qltest::ScratchDir dir;
    Picture picture({"1"});
    ASSERT_EQ(save(dir.file("a.tim"), picture, [](HWND d) {
                  SetDlgItemTextA(d, 1007, "5");
                  SetDlgItemTextA(d, 1008, "6");
              }),
              1);
    Bytes direct;   // a 16-bit TIM: no colour table
    direct.u32(0x10).u32(2).u32(14).u16(7).u16(8).u16(1).u16(1).u16(0);
    ASSERT_TRUE(qltest::write_file(dir.file("b.tim"), direct.v));
    Shown shown;
    ASSERT_EQ(save(dir.file("b.tim"), picture, [&](HWND d) { shown = read_dialog(d); }), 1);
    EXPECT_EQ(shown.clut_x, "5");
    EXPECT_EQ(shown.clut_y, "6");
    EXPECT_EQ(shown.image_x, "7");
    EXPECT_EQ(shown.image_y, "8");
    const std::vector<uint8_t> f = qltest::read_file(dir.file("b.tim"));
    ASSERT_GE(f.size(), 16u);
    EXPECT_EQ(at16(f, 12), 5u);
    EXPECT_EQ(at16(f, 14), 6u);
}

// Values the edits refuse keep the dialog open with the validation box;
// a value in range then saves.
TEST(Vramprint, EditsTakeZeroTo1023) {
    ASSERT_TRUE(vramprint().encode);
    const char* refused[] = {"1024", "-1", "", "12a", "99999999999999"};
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        qltest::ScratchDir dir;
        Picture picture({"1"});
        qltest::MessageBoxRecorder boxes;
        bool stayed = false;
        ASSERT_EQ(save(dir.file("a.tim"), picture, [&](HWND d) {
                      SetDlgItemTextA(d, 1009, text);
                      click(d, IDOK);
                      stayed = IsWindow(d) && IsWindowVisible(d);
                      SetDlgItemTextA(d, 1009, "1023");
                  }),
                  1);
        EXPECT_TRUE(stayed);
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_NE(boxes.boxes()[0].text.find("integer"), std::string::npos);
        const std::vector<uint8_t> f = qltest::read_file(dir.file("a.tim"));
        ASSERT_GE(f.size(), 8u + 524 + 12);
        EXPECT_EQ(at16(f, 8 + 524 + 4), 1023u);
    }
}

TEST(Vramprint, CancelWritesNothing) {
    ASSERT_TRUE(vramprint().encode);
    qltest::ScratchDir dir;
    Picture picture({"1"});
    ASSERT_TRUE(qltest::write_file(dir.file("a.tim"), {1, 2, 3}));
    EXPECT_EQ(save(dir.file("a.tim"), picture, nullptr, IDCANCEL), 0);
    EXPECT_EQ(qltest::read_file(dir.file("a.tim")), (std::vector<uint8_t>{1, 2, 3}));
}

// A longer file is replaced whole; a save that cannot be written whole
// returns 0 and leaves the old file as it was.
TEST(Vramprint, ReplacesWholeOrNotAtAll) {
    ASSERT_TRUE(vramprint().encode);
    qltest::ScratchDir dir;
    const std::string path = dir.file("a.tim");
    const std::vector<uint8_t> old(4000, 0x5A);
    ASSERT_TRUE(qltest::write_file(path, old));
    Picture picture({"12345", "abc#0"});
    ASSERT_EQ(save(path, picture, choose(0)), 1);
    EXPECT_EQ(qltest::read_file(path).size(), 72u);

    ASSERT_TRUE(qltest::write_file(path, old));
    int result = -1;
    ASSERT_TRUE(qltest::with_file_size_limit(300, [&] { result = save(path, picture, choose(1)); }));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(qltest::read_file(path), old);

    const std::string nowhere = dir.file("missing/a.tim");
    EXPECT_EQ(save(nowhere, picture, choose(1)), 0);
    EXPECT_FALSE(qltest::file_exists(nowhere));
}

}  // namespace
