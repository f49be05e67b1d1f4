// Spiloader and the MAG viewer plug-in beside the program: pictures saved by
// Scrollmark come back through the viewer and the loader with their pixels
// and colours, every copy position in use; bad files get their boxes, and
// broken MAG data is refused by the viewer without a read past its end.
#include <gtest/gtest.h>

#include "format_fixture.h"
#include "registry_scratch.h"

using namespace formattest;
using filtertest::Image8;

namespace {

FormatPlugin& spiloader() {
    static FormatPlugin p = load_format("Spiloader");
    return p;
}
FormatPlugin& scrollmark() {
    static FormatPlugin p = load_format("Scrollmark");
    return p;
}

// Saves a picture as MAG with the mode chosen in the dialog (1: 256 colours).
int save_mag(const std::string& path, Picture& picture, int mode) {
    EXPECT_TRUE(app_ready());
    DialogScript script;
    script.caption = "Ｓｃｒｏｌｌｍａｒｋ（v0.03）";
    script.close_id = IDOK;
    script.act = [&](HWND d) { click(d, mode ? 1001 : 1000); };
    const int result = run_scripted(script, [&] { return scrollmark().encode(path.c_str(), &picture.set); });
    EXPECT_TRUE(script.seen);
    return result;
}

int load(const std::string& path, PluginImageSet& set) {
    set = PluginImageSet{};
    set.size = sizeof set;
    return spiloader().decode(path.c_str(), &set);
}

// A picture whose units (2 pixels in 256 colours, 4 in 16) all differ, but
// for one unit per copy position that repeats exactly that position's
// source: only that position can code it.
constexpr int kLeft[16] = {0, 1, 2, 4, 0, 1, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0};
constexpr int kAbove[16] = {0, 0, 0, 0, 1, 1, 2, 2, 2, 4, 4, 4, 8, 8, 8, 16};
constexpr int kUnits = 76, kRows = 18;
Image8 every_position_picture(bool full) {
    const int per_unit = full ? 2 : 4;
    std::vector<std::vector<int>> unit(kRows, std::vector<int>(kUnits));
    for (int y = 0; y < kRows; ++y)
        for (int u = 0; u < kUnits; ++u) unit[size_t(y)][size_t(u)] = y * kUnits + u + 1;
    for (int k = 1; k < 16; ++k) {
        const int u = 4 + 5 * (k - 1), y = kRows - 1;
        unit[size_t(y)][size_t(u)] = unit[size_t(y - kAbove[k])][size_t(u - kLeft[k])];
    }
    Image8 image = Image8::from_rows(std::vector<std::string>(kRows, std::string(kUnits * per_unit, '0')));
    for (int y = 0; y < kRows; ++y)
        for (int u = 0; u < kUnits; ++u) {
            const int v = unit[size_t(y)][size_t(u)];
            for (int j = 0; j < per_unit; ++j)
                image.at(u * per_unit + j, y) =
                    static_cast<uint8_t>(full ? (j ? v & 255 : v >> 8) : (v >> (12 - 4 * j)) & 15);
        }
    return image;
}

uint32_t u32_at(const std::vector<uint8_t>& f, size_t at) {
    return uint32_t(f[at]) | uint32_t(f[at + 1]) << 8 | uint32_t(f[at + 2]) << 16 | uint32_t(f[at + 3]) << 24;
}
size_t header_of(const std::vector<uint8_t>& f) {
    size_t h = 8;
    while (h < f.size() && f[h] != 0x1A) ++h;
    return h + 1;
}

}  // namespace

TEST(Spiloader, InfoRecord) {
    ASSERT_TRUE(spiloader().info && spiloader().decode);
    PluginInfo info{};
    EXPECT_EQ(spiloader().info(&info), 1);
    EXPECT_EQ(info.flags, 0x2u);
    EXPECT_STREQ(info.name, "MAG loader");
    EXPECT_STREQ(info.file_type, "MAG File(*.mag)");
    EXPECT_STREQ(info.extension, "mag");
    EXPECT_STREQ(info.version, "1.00");
    EXPECT_STREQ(info.description, "using Susie Plug-in(ifmag.spi)");
}

// Saver, viewer and loader agree on every pixel and colour, in both modes,
// over all 16 copy positions, odd widths and indexes cut to 4 bits.
TEST(Spiloader, RoundTripsThroughTheViewer) {
    ASSERT_TRUE(spiloader().decode && scrollmark().encode);
    qltest::ScratchRegistry registry;
    auto pattern = [](int w, int h, int colours) {
        Image8 image = Image8::from_rows(std::vector<std::string>(size_t(h), std::string(size_t(w), '0')));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) image.at(x, y) = uint8_t((x * 5 + y * 3 + (x * y) % 7) % colours);
        return image;
    };
    struct Case {
        const char* name;
        Image8 image;
        int mode;
        bool every_position;
    } cases[] = {
        {"256 colours, every copy position", every_position_picture(true), 1, true},
        {"16 colours, every copy position", every_position_picture(false), 0, true},
        {"256 colours, width 5", pattern(5, 3, 40), 1, false},
        {"16 colours, width 9, odd", pattern(9, 4, 16), 0, false},
        {"16 colours, width 8", pattern(8, 2, 16), 0, false},
        {"16 colours forced on indexes above 15", pattern(13, 5, 40), 0, false},
        {"uniform", Image8::from_rows(std::vector<std::string>(6, std::string(12, '7'))), 1, false},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        qltest::ScratchDir dir;
        const std::string path = dir.file("a.mag");
        Picture picture(c.image);
        ASSERT_EQ(save_mag(path, picture, c.mode), 1);
        if (c.every_position) {
            // One unit in 76 x 18 per position 1 to 15 is a copy, the rest is stored.
            const std::vector<uint8_t> f = qltest::read_file(path);
            EXPECT_EQ(u32_at(f, header_of(f) + 28), 2u * (kUnits * kRows - 15));
        }
        qltest::MessageBoxRecorder boxes;
        PluginImageSet set{};
        ASSERT_EQ(load(path, set), 1);
        EXPECT_TRUE(boxes.boxes().empty());
        ASSERT_EQ(set.count, 1u);
        EXPECT_EQ(set.flags, 0u);
        const BITMAPINFOHEADER* h = set.headers[0];
        ASSERT_EQ(h->biWidth, picture.image.width);
        ASSERT_EQ(h->biHeight, picture.image.height);
        EXPECT_EQ(h->biBitCount, 8);
        EXPECT_EQ(set.bits[0], reinterpret_cast<const BYTE*>(h) + h->biSize + 1024);
        const int mask = c.mode ? 255 : 15;
        int wrong = 0;
        for (int y = 0; y < h->biHeight; ++y)
            for (int x = 0; x < h->biWidth; ++x)
                if (pixel(set, 0, x, y) != (picture.image.at(x, y) & mask) && wrong++ < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y;
        const RGBQUAD* got = colours(set, 0);
        for (int i = 0; i < (c.mode ? 256 : 16); ++i) {
            const RGBQUAD want = picture.image.colours()[i];
            EXPECT_EQ(std::vector<int>({got[i].rgbRed, got[i].rgbGreen, got[i].rgbBlue}),
                      std::vector<int>({want.rgbRed, want.rgbGreen, want.rgbBlue}))
                << "colour " << i;
        }
        free_set(set);
    }
}

// Files the loader cannot take: a missing file, a file that is no MAG
// picture, and MAG files whose data is cut or points outside the file.
TEST(Spiloader, BadFilesAreRefused) {
    ASSERT_TRUE(spiloader().decode && scrollmark().encode);
    qltest::ScratchRegistry registry;
    qltest::ScratchDir dir;
    Picture picture(Image8::from_rows({"12345678", "23456781", "34567812"}));
    ASSERT_EQ(save_mag(dir.file("good.mag"), picture, 1), 1);
    const std::vector<uint8_t> good = qltest::read_file(dir.file("good.mag"));
    const size_t h = header_of(good);
    auto with_u32 = [&](size_t at, uint32_t v) {
        std::vector<uint8_t> f = good;
        for (int i = 0; i < 4; ++i) f[h + at + size_t(i)] = uint8_t(v >> (8 * i));
        return f;
    };
    std::vector<uint8_t> inverted = good;   // right edge left of the left edge
    inverted[h + 4] = 9;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;   // empty: no file at all
        const char* box;              // nullptr: refused without a box
    } cases[] = {
        {"missing file", {}, "ファイルが見つかりません．"},
        {"not a MAG file", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0}, "サポートされていない形式です．"},
        {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + long(h + 20)), nullptr},
        {"pixel data cut", std::vector<uint8_t>(good.begin(), good.end() - 2), nullptr},
        {"flag A past the end", with_u32(12, 0x7FFFFFF0), nullptr},
        {"flag B longer than the file", with_u32(20, 0xFFFFFFFF), nullptr},
        {"pixel data offset past the end", with_u32(24, uint32_t(good.size())), nullptr},
        {"inverted edges", inverted, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("bad.mag");
        if (c.bytes.empty())
            DeleteFileA(path.c_str());
        else
            ASSERT_TRUE(qltest::write_file(path, c.bytes));
        qltest::MessageBoxRecorder boxes;
        PluginImageSet set{};
        EXPECT_EQ(load(path, set), 0);
        EXPECT_EQ(set.count, 0u);
        EXPECT_EQ(set.headers, nullptr);
        if (c.box) {
            ASSERT_EQ(boxes.boxes().size(), 1u);
            EXPECT_EQ(boxes.boxes()[0].text, c.box);
            EXPECT_EQ(boxes.boxes()[0].caption, "Error");
        } else {
            EXPECT_TRUE(boxes.boxes().empty());
        }
    }
}
