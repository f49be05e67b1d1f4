// Scrollmark: golden bytes of small MAG files, round trips through a MAG
// reader written here from the format, the size check on the chosen mode,
// the registry values and failed writes keeping the old file.
#include <gtest/gtest.h>

#include "format_fixture.h"
#include "registry_scratch.h"

using namespace formattest;
using filtertest::Image8;

namespace {

FormatPlugin& scrollmark() {
    static FormatPlugin p = load_format("Scrollmark");
    return p;
}

struct Outcome {
    int result = -1;
    bool offered256 = false;
    std::string author, comment;
};

// Saves with the dialog answered: mode -1 keeps the offered one.
Outcome save(const std::string& path, Picture& picture, int mode, const char* author = nullptr,
             const char* comment = nullptr, int close = IDOK) {
    EXPECT_TRUE(app_ready());
    Outcome out;
    DialogScript script;
    script.caption = "Ｓｃｒｏｌｌｍａｒｋ（v0.03）";
    script.close_id = close;
    script.act = [&](HWND d) {
        out.offered256 = IsDlgButtonChecked(d, 1001) == BST_CHECKED;
        char text[300] = {};
        GetDlgItemTextA(d, 1002, text, sizeof text);
        out.author = text;
        GetDlgItemTextA(d, 1007, text, sizeof text);
        out.comment = text;
        if (mode >= 0) click(d, mode ? 1001 : 1000);
        if (author) SetDlgItemTextA(d, 1002, author);
        if (comment) SetDlgItemTextA(d, 1007, comment);
    };
    out.result = run_scripted(script, [&] { return scrollmark().encode(path.c_str(), &picture.set); });
    EXPECT_TRUE(script.seen);
    return out;
}

// A MAG reader from the format: pixels as indexes, rows top first; the
// copy positions used are counted.
struct Decoded {
    bool ok = false;
    bool colours256 = false;
    int width = 0, height = 0;
    std::vector<std::vector<int>> pixels;
    std::string author_and_comment;
    std::vector<uint8_t> palette;
    int used[16] = {};
};
Decoded read_mag(const std::vector<uint8_t>& f) {
    static const int left[16] = {0, 1, 2, 4, 0, 1, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0};
    static const int above[16] = {0, 0, 0, 0, 1, 1, 2, 2, 2, 4, 4, 4, 8, 8, 8, 16};
    Decoded d;
    if (f.size() < 12 || std::memcmp(f.data(), "MAKI02  ", 8) != 0) return d;
    size_t h = 12;
    while (h < f.size() && f[h] != 0x1A) d.author_and_comment += char(f[h++]);
    ++h;
    if (h + 32 > f.size()) return d;
    auto u16 = [&](size_t at) { return int(f[at] | f[at + 1] << 8); };
    auto u32 = [&](size_t at) { return size_t(u16(at)) | size_t(u16(at + 2)) << 16; };
    d.colours256 = f[h + 3] & 0x80;
    d.width = u16(h + 8) - u16(h + 4) + 1;
    d.height = u16(h + 10) - u16(h + 6) + 1;
    const size_t colours = d.colours256 ? 256 : 16;
    d.palette.assign(f.begin() + long(h + 32), f.begin() + long(h + 32 + 3 * colours));
    size_t a = h + u32(h + 12), b = h + u32(h + 16), p = h + u32(h + 24);
    const int flag_bytes = d.colours256 ? (d.width - 1) / 4 + 1 : (d.width - 1) / 8 + 1, units = 2 * flag_bytes;
    const int per_unit = d.colours256 ? 2 : 4;
    std::vector<std::vector<uint16_t>> cells(size_t(d.height), std::vector<uint16_t>(size_t(units)));
    std::vector<uint8_t> flags(size_t(flag_bytes), 0);
    int bit = 0;
    for (int y = 0; y < d.height; ++y) {
        for (int i = 0; i < flag_bytes; ++i) {
            if (a >= f.size()) return d;
            const bool set = (f[a] >> (7 - bit)) & 1;
            if (++bit == 8) {
                bit = 0;
                ++a;
            }
            uint8_t v = 0;
            if (set) {
                if (b >= f.size()) return d;
                v = f[b++];
            }
            flags[size_t(i)] ^= v;
        }
        for (int u = 0; u < units; ++u) {
            const int k = u & 1 ? flags[size_t(u / 2)] & 15 : flags[size_t(u / 2)] >> 4;
            ++d.used[k];
            if (k == 0) {
                if (p + 2 > f.size()) return d;
                cells[size_t(y)][size_t(u)] = uint16_t(f[p] << 8 | f[p + 1]);
                p += 2;
            } else {
                if (u < left[k] || y < above[k]) return d;
                cells[size_t(y)][size_t(u)] = cells[size_t(y - above[k])][size_t(u - left[k])];
            }
        }
    }
    d.pixels.assign(size_t(d.height), std::vector<int>(size_t(units * per_unit)));
    for (int y = 0; y < d.height; ++y)
        for (int u = 0; u < units; ++u) {
            const uint16_t c = cells[size_t(y)][size_t(u)];
            auto& row = d.pixels[size_t(y)];
            if (d.colours256) {
                row[size_t(2 * u)] = c >> 8;
                row[size_t(2 * u + 1)] = c & 255;
            } else {
                for (int j = 0; j < 4; ++j) row[size_t(4 * u + j)] = (c >> (12 - 4 * j)) & 15;
            }
        }
    d.ok = true;
    return d;
}

TEST(Scrollmark, InfoRecord) {
    ASSERT_TRUE(scrollmark().info && scrollmark().encode);
    PluginInfo info{};
    EXPECT_EQ(scrollmark().info(&info), 1);
    EXPECT_EQ(info.flags, 0x2001u);
    EXPECT_STREQ(info.name, "MAG Saver");
    EXPECT_STREQ(info.file_type, "MAG File(*.mag)");
    EXPECT_STREQ(info.extension, "mag");
    EXPECT_STREQ(info.version, "0.03");
    EXPECT_STREQ(info.description, "ＭＡＧファイル 書き込み");
}

// A uniform 8 x 2 picture in 16 colours, byte for byte: one unit of pixel
// data, the rest copies.
TEST(Scrollmark, UniformGoldenBytes) {
    ASSERT_TRUE(scrollmark().encode);
    qltest::ScratchRegistry registry;
    qltest::ScratchDir dir;
    Picture picture({"33333333", "33333333"});
    const Outcome out = save(dir.file("a.mag"), picture, -1, "a", "b");
    ASSERT_EQ(out.result, 1);
    EXPECT_FALSE(out.offered256);
    EXPECT_EQ(out.author, "Quillet User");
    EXPECT_EQ(out.comment, "sample");
    Bytes expect;
    expect.raw({'M', 'A', 'K', 'I', '0', '2', ' ', ' ', 'Q', 'U', 'I', 'L', 'a', 'b', 0x1A});
    expect.u8(0).u8(0).u8(0).u8(0).u16(0).u16(0).u16(7).u16(1).u32(80).u32(82).u32(2).u32(84).u32(2);
    for (int i = 0; i < 16; ++i) expect.u8(255 - i).u8(i ^ 0x55).u8(i);   // green, red, blue of the fixture
    expect.u8(0xC0).u8(0x00);   // flag A: both flag bytes non-zero
    expect.u8(0x01).u8(0x40);   // flag B: row 0 "0 1", row 1 "4 1" XOR row 0
    expect.u8(0x33).u8(0x33);   // the first unit's pixels
    EXPECT_EQ(qltest::read_file(dir.file("a.mag")), expect.v);
}

// Round trips through the reader, in both modes, over pictures that use
// many copy positions; pixels past the width are 0 in the file.
TEST(Scrollmark, RoundTrips) {
    ASSERT_TRUE(scrollmark().encode);
    qltest::ScratchRegistry registry;
    auto pattern = [](int w, int h, int colours) {
        std::vector<std::string> rows;
        for (int y = 0; y < h; ++y) {
            std::string row;
            for (int x = 0; x < w; ++x) {
                const int v = ((x / 3) * 7 + (y % 5) * 3 + ((x * y) % 11 == 0 ? 5 : 0)) % colours;
                row += filtertest::letter_of(v);
            }
            rows.push_back(row);
        }
        return rows;
    };
    // Units of 2 pixels shifted one unit right on every row: copies from the left, the
    // left two and the diagonal.
    std::vector<std::string> shifted;
    for (int y = 0; y < 6; ++y) {
        std::string row;
        for (int x = 0; x < 16; ++x) row += filtertest::letter_of((((x / 2 - y) % 8 + 8) % 8) * 2 + (x & 1) + 1);
        shifted.push_back(row);
    }
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        int mode;
    } cases[] = {
        {"256 colours, repeating units", {"1212121212", "1234123412", "5555555555"}, 1},
        {"256 colours, shifted rows", shifted, 1},
        {"16 colours, width 5", pattern(5, 3, 16), 0},
        {"16 colours, 37 x 40", pattern(37, 40, 16), 0},
        {"256 colours, width 4", {"1#3z", "zz#1"}, 1},
        {"256 colours, 33 x 40", pattern(33, 40, 36), 1},
        {"16 colours forced on indexes above 15", pattern(16, 4, 36), 0},
    };
    int used[16] = {};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qltest::ScratchDir dir;
        Picture picture(c.rows);
        ASSERT_EQ(save(dir.file("a.mag"), picture, c.mode).result, 1);
        const Decoded d = read_mag(qltest::read_file(dir.file("a.mag")));
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.colours256, c.mode == 1);
        ASSERT_EQ(d.width, picture.image.width);
        ASSERT_EQ(d.height, picture.image.height);
        for (int y = 0; y < d.height; ++y) {
            const auto& row = d.pixels[size_t(y)];
            for (int x = 0; x < int(row.size()); ++x) {
                const int want = x < d.width ? picture.image.at(x, y) & (c.mode ? 255 : 15) : 0;
                EXPECT_EQ(row[size_t(x)], want) << x << "," << y;
            }
        }
        for (int k = 0; k < 16; ++k) used[k] += d.used[k];
    }
    for (int k : {0, 1, 2, 4, 5}) EXPECT_GT(used[k], 0) << "position " << k;
}

// The program's window, active while the saver runs.
struct ProgramWindow {
    HWND window = nullptr;
    ProgramWindow() {
        static const bool registered = [] {
            WNDCLASSA wc{};
            wc.lpfnWndProc = DefWindowProcA;
            wc.lpszClassName = "Scrollmark test frame";
            return RegisterClassA(&wc) != 0;
        }();
        EXPECT_TRUE(registered);
        window = CreateWindowExA(0, "Scrollmark test frame", "frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                                 nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(GetActiveWindow(), window);
    }
    ~ProgramWindow() { DestroyWindow(window); }
};

// The size check comes before the dialog, on the offered mode, and again
// after it on the mode chosen: 4 pixels wide goes in 256 colours, not in
// 16. The program's window owns the dialog and the boxes.
TEST(Scrollmark, SizeCheckBeforeTheDialogAndOnTheChosenMode) {
    ASSERT_TRUE(scrollmark().encode);
    ASSERT_TRUE(app_ready());
    qltest::ScratchRegistry registry;
    qltest::ScratchDir dir;
    ProgramWindow program;
    {
        // Offered 16 colours at 4 pixels wide: refused with no dialog.
        Picture picture({"1234"});
        qltest::MessageBoxRecorder boxes;
        DialogScript script;
        script.caption = "Ｓｃｒｏｌｌｍａｒｋ（v0.03）";
        script.close_id = IDOK;
        EXPECT_EQ(run_scripted(script, [&] { return scrollmark().encode(dir.file("a.mag").c_str(), &picture.set); }),
                  0);
        EXPECT_FALSE(script.seen);
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].text, "画像が小さすぎます！");
        EXPECT_EQ(boxes.boxes()[0].caption, "Scrollmark");
        EXPECT_EQ(boxes.boxes()[0].owner, program.window);
        EXPECT_FALSE(qltest::file_exists(dir.file("a.mag")));
    }
    Picture deep({"1#34"});
    {
        // Offered 256 colours: the dialog, owned by the program; the user
        // forcing 16 colours is refused after it, and nothing is kept.
        qltest::MessageBoxRecorder boxes;
        HWND owner = nullptr;
        DialogScript script;
        script.caption = "Ｓｃｒｏｌｌｍａｒｋ（v0.03）";
        script.close_id = IDOK;
        script.act = [&](HWND d) {
            owner = GetWindow(d, GW_OWNER);
            EXPECT_TRUE(filtertest::checked(d, 1001));
            click(d, 1000);
            SetDlgItemTextA(d, 1002, "Moi");
        };
        EXPECT_EQ(run_scripted(script, [&] { return scrollmark().encode(dir.file("b.mag").c_str(), &deep.set); }), 0);
        EXPECT_TRUE(script.seen);
        EXPECT_EQ(owner, program.window);
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].text, "画像が小さすぎます！");
        EXPECT_EQ(boxes.boxes()[0].owner, program.window);
        EXPECT_FALSE(qltest::file_exists(dir.file("b.mag")));
        EXPECT_EQ(registry.text().find("Moi"), std::string::npos);
    }
    Outcome wide = save(dir.file("b.mag"), deep, 1);
    EXPECT_EQ(wide.result, 1);
    EXPECT_EQ(wide.author, "Quillet User");
    EXPECT_EQ(read_mag(qltest::read_file(dir.file("b.mag"))).width, 4);
}

// The author and comment typed are kept only when the file was written: not
// after Cancel, a refused size or a failed write.
TEST(Scrollmark, SettingsKeptOnlyForAWrittenFile) {
    ASSERT_TRUE(scrollmark().encode);
    qltest::ScratchRegistry registry;
    qltest::ScratchDir dir;
    Picture picture({std::string(64, '1'), std::string(64, '#')});
    {
        qltest::MessageBoxRecorder boxes;
        EXPECT_EQ(save(dir.file("a.mag"), picture, -1, "Annulé", nullptr, IDCANCEL).result, 0);
        Outcome failed;
        ASSERT_TRUE(qltest::with_file_size_limit(
            100, [&] { failed = save(dir.file("a.mag"), picture, 1, "Raté", "pas écrit"); }));
        EXPECT_EQ(failed.result, 0);
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].text, "ファイルオープンエラー");
    }
    Outcome next = save(dir.file("a.mag"), picture, -1, "Écrit", "gardé");
    EXPECT_EQ(next.result, 1);
    EXPECT_EQ(next.author, "Quillet User");
    EXPECT_EQ(next.comment, "sample");
    next = save(dir.file("a.mag"), picture, -1, nullptr, nullptr, IDCANCEL);
    EXPECT_EQ(next.author, "Écrit");
    EXPECT_EQ(next.comment, "gardé");
}

// Author and comment are stored as REG_SZ of their whole buffers and come
// back the next time; an empty author leaves only the comment.
TEST(Scrollmark, AuthorAndCommentKept) {
    ASSERT_TRUE(scrollmark().encode);
    qltest::ScratchRegistry registry;
    qltest::ScratchDir dir;
    Picture picture({"12345678"});
    ASSERT_EQ(save(dir.file("a.mag"), picture, -1, "", "ねこ").result, 1);
    EXPECT_EQ(read_mag(qltest::read_file(dir.file("a.mag"))).author_and_comment, "ねこ");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Marrowick\\Scrollmark\\DialogBox", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    struct Value {
        const char* name;
        DWORD size;
    } values[] = {{"user", 21}, {"comment", 201}};
    for (const Value& v : values) {
        SCOPED_TRACE(v.name);
        DWORD type = 0, size = 0;
        EXPECT_EQ(RegQueryValueExA(key, v.name, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
        EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
        EXPECT_EQ(size, v.size);
    }
    RegCloseKey(key);
    // A 21-character author is cut to 20 bytes on a character boundary.
    const Outcome next = save(dir.file("a.mag"), picture, -1, "ああああああああ", nullptr);
    EXPECT_EQ(next.author, "");
    EXPECT_EQ(next.comment, "ねこ");
    const Outcome third = save(dir.file("a.mag"), picture, -1, nullptr, nullptr, IDCANCEL);
    EXPECT_EQ(third.author, "ああああああ");   // 18 bytes: the seventh character would pass 20
}

TEST(Scrollmark, FailedWriteKeepsTheOldFile) {
    ASSERT_TRUE(scrollmark().encode);
    qltest::ScratchRegistry registry;
    qltest::ScratchDir dir;
    const std::vector<uint8_t> old(3000, 0x42);
    ASSERT_TRUE(qltest::write_file(dir.file("a.mag"), old));
    Picture picture({std::string(64, '1'), std::string(64, '#')});
    qltest::MessageBoxRecorder boxes;
    Outcome out;
    ASSERT_TRUE(qltest::with_file_size_limit(100, [&] { out = save(dir.file("a.mag"), picture, 1); }));
    EXPECT_EQ(out.result, 0);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "ファイルオープンエラー");
    EXPECT_EQ(qltest::read_file(dir.file("a.mag")), old);
}

}  // namespace
