// Spinframe: animated cursors built chunk by chunk (and from icotool's
// cursors) become one 32 x 32 image per step over one shared palette;
// malformed chunks, steps and frames are left out, never read past.
#include <gtest/gtest.h>

#include <sstream>

#include "format_fixture.h"

using namespace formattest;

namespace {

FormatPlugin& spinframe() {
    static FormatPlugin p = load_format("Spinframe");
    return p;
}

// A 32 x 32 cursor resource: `bits` per pixel, a palette of (r, g, b), the
// pixel value and mask bit of every (x, y) from functions.
struct CursorSpec {
    int bits = 4;
    std::vector<uint32_t> palette;   // 0xBBGGRR
    std::function<int(int, int)> value;
    std::function<bool(int, int)> masked = [](int, int) { return false; };
    int side = 32;
};
std::vector<uint8_t> cursor(const CursorSpec& c) {
    const int colours = 1 << c.bits, stride = ((c.side * c.bits + 31) / 32) * 4, mstride = ((c.side + 31) / 32) * 4;
    Bytes image;
    image.u32(40).u32(static_cast<uint32_t>(c.side)).u32(static_cast<uint32_t>(2 * c.side)).u16(1).u16(
        static_cast<uint32_t>(c.bits));
    image.u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
    for (int i = 0; i < colours; ++i) {
        const uint32_t p = i < static_cast<int>(c.palette.size()) ? c.palette[size_t(i)] : 0;
        image.u8(p >> 16).u8(p >> 8).u8(p).u8(0);
    }
    for (int y = c.side - 1; y >= 0; --y) {
        std::vector<uint8_t> row(size_t(stride), 0);
        for (int x = 0; x < c.side; ++x) {
            const int v = c.value(x, y);
            if (c.bits == 8) row[size_t(x)] = uint8_t(v);
            if (c.bits == 4) row[size_t(x / 2)] |= uint8_t(x & 1 ? v : v << 4);
            if (c.bits == 1) row[size_t(x / 8)] |= uint8_t(v << (7 - x % 8));
        }
        image.raw(row);
    }
    for (int y = c.side - 1; y >= 0; --y) {
        std::vector<uint8_t> row(size_t(mstride), 0);
        for (int x = 0; x < c.side; ++x)
            if (c.masked(x, y)) row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
        image.raw(row);
    }
    Bytes b;
    b.u16(0).u16(2).u16(1).u8(c.side).u8(c.side).u8(0).u8(0).u16(0).u16(0).u32(uint32_t(image.v.size())).u32(22);
    b.raw(image.v);
    return b.v;
}

struct AniLayout {
    std::vector<std::vector<uint8_t>> frames;
    uint32_t header_frames = 0xFFFFFFFF;   // the frame count written, default: frames.size()
    std::vector<uint32_t> rates, sequence;
    uint32_t steps = 0;
    uint32_t flags = 1;                    // 1: frames are icons; 2: a "seq " chunk orders them
    bool info = false;
};
std::vector<uint8_t> ani(const AniLayout& a) {
    Bytes body;
    body.raw({'A', 'C', 'O', 'N'});
    if (a.info) {
        Bytes list;
        list.raw({'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M'}).u32(6).raw({'t', 'i', 't', 'l', 'e', 0});
        list.raw({'I', 'A', 'R', 'T'}).u32(4).raw({'m', 'e', 0, 0});
        body.raw({'L', 'I', 'S', 'T'}).u32(uint32_t(list.v.size())).raw(list.v);
    }
    const uint32_t frames = a.header_frames == 0xFFFFFFFF ? uint32_t(a.frames.size()) : a.header_frames;
    body.raw({'a', 'n', 'i', 'h'}).u32(36).u32(36).u32(frames).u32(a.steps);
    body.u32(0).u32(0).u32(0).u32(0).u32(10).u32(a.flags);
    if (!a.rates.empty()) {
        body.raw({'r', 'a', 't', 'e'}).u32(uint32_t(4 * a.rates.size()));
        for (uint32_t r : a.rates) body.u32(r);
    }
    if (!a.sequence.empty()) {
        body.raw({'s', 'e', 'q', ' '}).u32(uint32_t(4 * a.sequence.size()));
        for (uint32_t s : a.sequence) body.u32(s);
    }
    Bytes fram;
    fram.raw({'f', 'r', 'a', 'm'});
    for (const auto& f : a.frames) fram.raw({'i', 'c', 'o', 'n'}).u32(uint32_t(f.size())).raw(f);
    body.raw({'L', 'I', 'S', 'T'}).u32(uint32_t(fram.v.size())).raw(fram.v);
    Bytes file;
    file.raw({'R', 'I', 'F', 'F'}).u32(uint32_t(body.v.size())).raw(body.v);
    return file.v;
}

AniLayout only(std::vector<std::vector<uint8_t>> frames) {
    AniLayout a;
    a.frames = std::move(frames);
    return a;
}

int decode(const std::vector<uint8_t>& file, PluginImageSet& set, const char* name = "a.ani") {
    qltest::ScratchDir dir;
    EXPECT_TRUE(qltest::write_file(dir.file(name), file));
    set = PluginImageSet{};
    set.size = sizeof set;
    return spinframe().decode(dir.file(name).c_str(), &set);
}
uint32_t rgb_of(const PluginImageSet& set, uint32_t i, int x, int y) {
    const RGBQUAD& q = colours(set, i)[pixel(set, i, x, y)];
    return uint32_t(q.rgbRed) | uint32_t(q.rgbGreen) << 8 | uint32_t(q.rgbBlue) << 16;
}

const std::vector<uint32_t> kPalette16 = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, 0x808080};

TEST(Spinframe, InfoRecord) {
    ASSERT_TRUE(spinframe().info && spinframe().decode);
    PluginInfo info{};
    EXPECT_EQ(spinframe().info(&info), 1);
    EXPECT_EQ(info.flags, 0x2002u);
    EXPECT_STREQ(info.name, "Animation Cursor 16 Loader");
    EXPECT_STREQ(info.file_type, "ｱﾆﾒｰｼｮﾝ ｶｰｿﾙ(*.Ani)");
    EXPECT_STREQ(info.extension, "Ani");
    EXPECT_STREQ(info.version, "0.1");
    EXPECT_STREQ(info.description, "ｱﾆﾒｰｼｮﾝ ｶｰｿﾙを読み込みます");
}

// Steps, frames and the shared palette: transparent black, the marker
// colour for inverted white, the first frame's palette for every frame.
TEST(Spinframe, StepsFramesAndPalette) {
    ASSERT_TRUE(spinframe().decode);
    CursorSpec a;   // left half red, right half masked black (transparent), corner inverted white
    a.palette = kPalette16;
    a.value = [](int x, int y) { return x < 16 ? 1 : (x == 31 && y == 0 ? 4 : 0); };
    a.masked = [](int x, int) { return x >= 16; };
    CursorSpec b;   // green, its own palette differs: the first frame's colours are used
    b.palette = {0, 0x111111, 0x222222};
    b.value = [](int, int) { return 2; };
    const std::vector<uint8_t> fa = cursor(a), fb = cursor(b);
    struct Case {
        const char* name;
        AniLayout layout;
        std::vector<int> frames;   // frame of each image: 0 a, 1 b
    } cases[] = {
        {"sequence 0 1 0 1", {{fa, fb}, 0xFFFFFFFF, {}, {0, 1, 0, 1}, 4, true}, {0, 1, 0, 1}},
        {"no rate, no sequence", {{fa, fb}, 0xFFFFFFFF, {}, {}, 2, false}, {0, 1}},
        {"rates only", {{fa, fb}, 0xFFFFFFFF, {5, 6, 7}, {}, 3, false}, {0, 1}},   // step 2 names no frame
        {"a step past the frames", {{fa, fb}, 0xFFFFFFFF, {}, {1, 9, 0}, 3, false}, {1, 0}},
        {"a 48 x 48 frame skipped", {{fa, [&] { CursorSpec c = b; c.side = 48; return cursor(c); }(), fb}, 0xFFFFFFFF, {}, {}, 0, false}, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qltest::MessageBoxRecorder boxes;
        PluginImageSet set{};
        ASSERT_EQ(decode(ani(c.layout), set), 1);
        EXPECT_TRUE(boxes.boxes().empty());
        ASSERT_EQ(set.count, c.frames.size());
        EXPECT_EQ(set.flags, IMAGESET_HAS_TRANSPARENT);
        EXPECT_EQ(set.transparent_index, 0);
        for (uint32_t i = 0; i < set.count; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(set.headers[i]->biWidth, 32);
            EXPECT_EQ(set.headers[i]->biClrUsed, 256u);
            EXPECT_EQ(set.bits[i], reinterpret_cast<BYTE*>(set.headers[i]) + 1064);
            if (c.frames[i] == 0) {
                EXPECT_EQ(pixel(set, i, 0, 5), 1);          // first used key after the transparent 0
                EXPECT_EQ(rgb_of(set, i, 0, 5), 0x0000FFu);
                EXPECT_EQ(pixel(set, i, 20, 5), 0);         // masked black
                EXPECT_EQ(rgb_of(set, i, 31, 0), 0x5050F0u);
            } else {
                EXPECT_EQ(rgb_of(set, i, 3, 3), 0x00FF00u);  // value 2 in the first frame's palette
            }
        }
        free_set(set);
    }
}

// A 1-bit and an 8-bit frame; pixels go bottom-up.
TEST(Spinframe, OneAndEightBitFrames) {
    ASSERT_TRUE(spinframe().decode);
    CursorSpec one;
    one.bits = 1;
    one.palette = {0x000000, 0xFFFFFF};
    one.value = [](int x, int y) { return (x + y) & 1; };
    CursorSpec eight;
    eight.bits = 8;
    for (int i = 0; i < 256; ++i) eight.palette.push_back(uint32_t(i) * 0x010101u);
    eight.value = [](int x, int y) { return (x * 8 + y) & 255; };
    PluginImageSet set{};
    qltest::MessageBoxRecorder boxes;
    ASSERT_EQ(decode(ani(only({cursor(one), cursor(eight)})), set), 1);
    ASSERT_EQ(set.count, 2u);
    EXPECT_EQ(rgb_of(set, 0, 0, 0), 0x000000u);
    EXPECT_EQ(rgb_of(set, 0, 1, 0), 0xFFFFFFu);
    EXPECT_EQ(rgb_of(set, 0, 0, 31), 0xFFFFFFu);
    // The 8-bit frame is coloured by the first frame's palette: values 0 and
    // 1 keep their colours, the others find 0 past its two entries.
    EXPECT_EQ(rgb_of(set, 1, 0, 1), 0xFFFFFFu);
    EXPECT_EQ(rgb_of(set, 1, 5, 5), 0u);
    free_set(set);
}

// Files without a frame to show, wrong names and too many colours: a box
// and 0.
TEST(Spinframe, RefusesWithABox) {
    ASSERT_TRUE(spinframe().decode);
    CursorSpec c;
    c.palette = kPalette16;
    c.value = [](int x, int) { return x & 15; };
    const std::vector<uint8_t> good = ani(only({cursor(c)}));
    std::vector<uint8_t> cut = good;
    cut.resize(good.size() - 10);   // the frame's mask runs past its chunk and the file
    std::vector<uint8_t> deep = good;
    for (size_t i = 0; i + 4 < deep.size(); ++i)   // the frame claims 24 bits
        if (std::memcmp(&deep[i], "icon", 4) == 0) deep[i + 8 + 22 + 14] = 24;
    CursorSpec many;   // 256 opaque values and 256 masked non-black ones: 512 colours
    many.bits = 8;
    for (int i = 0; i < 256; ++i) many.palette.push_back(0x010101u * uint32_t(i) + 1);
    many.value = [](int x, int y) { return (y * 32 + x) & 255; };
    many.masked = [](int, int y) { return y >= 8; };
    const std::string none = "読み込めるフレームがありません";
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        const char* file_name;
        std::string text;
    } cases[] = {
        {"no frames", ani(AniLayout{}), "a.ani", none},
        {"not RIFF", {'R', 'I', 'F', 'X', 0, 0, 0, 0}, "a.ani", none},
        {"empty", {}, "a.ani", none},
        {"frame cut short", cut, "a.ani", none},
        {"24-bit frame", deep, "a.ani", none},
        {"a .cur name", good, "a.cur", "拡張子が違います"},
        {"512 colours", ani(only({cursor(many)})), "a.ani", "使用されている色数が多すぎます。"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        qltest::MessageBoxRecorder boxes;
        PluginImageSet set{};
        EXPECT_EQ(decode(k.file, set, k.file_name), 0);
        EXPECT_EQ(set.headers, nullptr);
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].text, k.text);
    }
    qltest::MessageBoxRecorder boxes;
    PluginImageSet set{};
    set.size = sizeof set;
    EXPECT_EQ(spinframe().decode("/nonexistent/a.ani", &set), 0);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "ファイルが存在しません");
    PluginImageSet upper{};
    EXPECT_EQ(decode(good, upper, "A.ANI"), 1);
    free_set(upper);
}

// Frames made by icotool as cursors, wrapped in RIFF here: the layers show
// the source pictures' colours.
TEST(Spinframe, IcotoolCursors) {
    ASSERT_TRUE(spinframe().decode);
    const std::string python = qltest::python_with_pillow();
    ASSERT_FALSE(python.empty()) << "Pillow is needed (scripts/packages-test.txt)";
    ASSERT_EQ(qltest::run_command("command -v icotool >/dev/null"), 0) << "icotool is needed (icoutils)";
    qltest::ScratchDir dir;
    // Both pictures start with red, blue and green, so icotool gives them one palette.
    for (int i = 0; i < 2; ++i) {
        const std::string png = dir.file(std::string("f").append(std::to_string(i)) + ".png");
        ASSERT_EQ(qltest::run_command(python + " -c \"from PIL import Image; im = Image.new('RGB', (32, 32), (" +
                                          (i ? "0, 0, 255" : "255, 0, 0") +
                                          ")); im.putpixel((0, 0), (255, 0, 0)); im.putpixel((1, 0), (0, 0, 255)); "
                                          "im.putpixel((2, 0), (0, 255, 0)); im.save('" + png + "')\""),
                  0);
        const std::string cur = dir.file(std::string("f").append(std::to_string(i)) + ".cur");
        ASSERT_EQ(qltest::run_command("icotool -c --cursor -X 1 -Y 2 -b 4 -o " + cur + " " + png),
                  0);
    }
    AniLayout layout;
    layout.frames = {qltest::read_file(dir.file("f0.cur")), qltest::read_file(dir.file("f1.cur"))};
    layout.sequence = {1, 0};
    layout.steps = 2;
    PluginImageSet set{};
    qltest::MessageBoxRecorder boxes;
    ASSERT_EQ(decode(ani(layout), set), 1);
    ASSERT_EQ(set.count, 2u);
    EXPECT_EQ(rgb_of(set, 0, 5, 5), 0xFF0000u);   // step 0 shows frame 1: blue
    EXPECT_EQ(rgb_of(set, 1, 5, 5), 0x0000FFu);   // step 1 shows frame 0: red
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(rgb_of(set, i, 0, 0), 0x0000FFu);
        EXPECT_EQ(rgb_of(set, i, 1, 0), 0xFF0000u);
        EXPECT_EQ(rgb_of(set, i, 2, 0), 0x00FF00u);
    }
    free_set(set);
}

// gdk-pixbuf's ANI loader, an outside reader, plays an animated cursor made
// of icotool's frames (with masked corners) step by step: each step's
// pixels are those of the layer Spinframe makes for it, masked ones
// transparent (index 0).
TEST(Spinframe, AgreesWithGdkPixbufStepByStep) {
    ASSERT_TRUE(spinframe().decode);
    const std::string python = qltest::python_with_pillow();
    ASSERT_FALSE(python.empty()) << "Pillow is needed (scripts/packages-test.txt)";
    ASSERT_EQ(qltest::run_command(python + " -c \"import gi; gi.require_version('GdkPixbuf', '2.0'); "
                                           "from gi.repository import GdkPixbuf\" 2>/dev/null"),
              0)
        << "python3-gi and gir1.2-gdkpixbuf-2.0 are needed (scripts/packages-test.txt)";
    ASSERT_EQ(qltest::run_command("command -v icotool >/dev/null"), 0) << "icotool is needed (icoutils)";
    qltest::ScratchDir dir;
    // Three frames over the same five colours (their first row fixes icotool's
    // palette order), each with its own shapes and a masked corner.
    const std::string draw = dir.file("draw.py");
    ASSERT_TRUE(qltest::write_file(draw, [] {
        const std::string s =
            "import sys\n"
            "from PIL import Image\n"
            "C = [(255, 0, 0), (0, 0, 255), (0, 255, 0), (255, 255, 255), (0, 0, 0)]\n"
            "for k in range(3):\n"
            "    im = Image.new('RGBA', (32, 32))\n"
            "    for y in range(32):\n"
            "        for x in range(32):\n"
            "            c = C[x % 5] if y == 0 else C[((x // (k + 2)) + (y // 3) * (k + 1)) % 5]\n"
            "            im.putpixel((x, y), c + ((0,) if x + y > 50 - 6 * k else (255,)))\n"
            "    im.save(sys.argv[1] + '/f%d.png' % k)\n";
        return std::vector<uint8_t>(s.begin(), s.end());
    }()));
    ASSERT_EQ(qltest::run_command(python + " " + draw + " " + dir.path()), 0);
    AniLayout layout;
    for (int k = 0; k < 3; ++k) {
        const std::string f = dir.file(std::string("f").append(std::to_string(k)));
        ASSERT_EQ(qltest::run_command("icotool -c --cursor -X 0 -Y 0 -b 4 -o " + f + ".cur " + f + ".png"), 0);
        layout.frames.push_back(qltest::read_file(f + ".cur"));
    }
    layout.sequence = {2, 0, 1, 0};
    layout.rates = {6, 6, 6, 6};
    layout.steps = 4;
    layout.flags = 3;
    const std::string file = dir.file("a.ani");
    ASSERT_TRUE(qltest::write_file(file, ani(layout)));

    // One line per step: the 32 x 32 pixels as rrggbbaa, advanced by each step's delay.
    const std::string play = dir.file("play.py");
    ASSERT_TRUE(qltest::write_file(play, [] {
        const std::string s =
            "import sys, gi\n"
            "gi.require_version('GdkPixbuf', '2.0')\n"
            "from gi.repository import GdkPixbuf, GLib\n"
            "a = GdkPixbuf.PixbufAnimation.new_from_file(sys.argv[1])\n"
            "t = GLib.TimeVal(); t.tv_sec = 1000; t.tv_usec = 0\n"
            "it = a.get_iter(t)\n"
            "for step in range(int(sys.argv[2])):\n"
            "    pb = it.get_pixbuf(); px = pb.get_pixels(); n = pb.get_n_channels(); rs = pb.get_rowstride()\n"
            "    out = []\n"
            "    for y in range(32):\n"
            "        for x in range(32):\n"
            "            p = px[y * rs + x * n:y * rs + x * n + n]\n"
            "            out.append('%02x%02x%02x%02x' % (p[0], p[1], p[2], p[3] if n == 4 else 255))\n"
            "    print(' '.join(out))\n"
            "    us = t.tv_sec * 1000000 + t.tv_usec + it.get_delay_time() * 1000\n"
            "    t.tv_sec = us // 1000000; t.tv_usec = us % 1000000\n"
            "    it.advance(t)\n";
        return std::vector<uint8_t>(s.begin(), s.end());
    }()));
    std::string out;
    ASSERT_EQ(qltest::run_command(python + " " + play + " " + file + " 4", &out), 0);

    PluginImageSet set{};
    qltest::MessageBoxRecorder boxes;
    ASSERT_EQ(decode(ani(layout), set), 1);
    EXPECT_TRUE(boxes.boxes().empty());
    ASSERT_EQ(set.count, 4u);
    std::istringstream lines(out);
    for (uint32_t step = 0; step < 4; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        std::string line;
        ASSERT_TRUE(std::getline(lines, line));
        std::istringstream words(line);
        int wrong = 0, masked = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                std::string word;
                ASSERT_TRUE(words >> word);
                const uint32_t v = uint32_t(std::stoul(word, nullptr, 16));
                const uint32_t rgb = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u);
                const bool clear = (v & 0xFF) == 0;
                masked += clear;
                const bool same = clear ? pixel(set, step, x, y) == 0
                                        : pixel(set, step, x, y) != 0 && rgb_of(set, step, x, y) == rgb;
                if (!same && wrong++ < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": gdk-pixbuf " << word << ", layer index "
                                  << pixel(set, step, x, y);
            }
        EXPECT_GT(masked, 0);
    }
    free_set(set);
}

}  // namespace
