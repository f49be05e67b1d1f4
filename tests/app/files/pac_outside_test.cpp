// PostPet files against outside tools: the BMP files inside a written room
// decode in Pillow and netpbm with the layers' colours, and rooms assembled
// from BMP files that Pillow and ImageMagick wrote read right.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/doc/layers.h"
#include "files/pac_file.h"
#include "pac_fixture.h"
#include "testutil.h"

namespace {

using namespace pactest;

// One decoded picture: size and values (RGB triples or indexes).
struct Decoded {
    int w = 0, h = 0;
    std::vector<int> values;
};

// Runs a Python script with Pillow whose output is, per line, "w h v v v ...".
std::vector<Decoded> RunDecoder(const qltest::ScratchDir& dir, const std::string& script,
                                const std::vector<std::string>& args) {
    const std::string python = qltest::python_with_pillow();
    EXPECT_FALSE(python.empty()) << "Pillow is needed (/usr/bin/python3 with python3-pil)";
    std::vector<Decoded> out;
    if (python.empty()) return out;
    qltest::write_file(dir.file("decode.py"), {script.begin(), script.end()});
    std::string command = python + " " + dir.file("decode.py");
    for (const std::string& a : args) command += " '" + a + "'";
    std::string text;
    EXPECT_EQ(qltest::run_command(command, &text), 0) << command;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        Decoded d;
        in >> d.w >> d.h;
        int v;
        while (in >> v) d.values.push_back(v);
        out.push_back(d);
    }
    return out;
}

const char kRgbDump[] = R"PY(
import sys
from PIL import Image
for path in sys.argv[1:]:
    im = Image.open(path).convert('RGB')
    print(im.size[0], im.size[1], ' '.join('%d' % (r * 65536 + g * 256 + b) for r, g, b in im.getdata()))
)PY";

// A room written from the document with its parts mapped by layer name and
// transparency by colour; the export state is left as it was at start.
std::vector<uint8_t> WrittenRoom(ImageDocument* d, int auto_clip) {
    pac_export_state = PacExportState{};
    PacAutoMap(d);
    pac_export_state.auto_clip = auto_clip;
    pac_export_state.transparent_colour = 1;
    std::vector<uint8_t> f;
    EXPECT_TRUE(PacBuildRoom(d, &f));
    pac_export_state = PacExportState{};
    return f;
}

// The 40 BMP files of a written room (their size words are exact), as
// files "part<i>.bmp" in `dir`.
std::vector<std::string> RoomParts(const qltest::ScratchDir& dir, const std::vector<uint8_t>& f) {
    std::vector<std::string> files;
    size_t at = 1056;
    for (int i = 0; i < 40 && at + 4 <= f.size(); ++i) {
        const uint32_t n = get32(f, at);
        files.push_back(dir.file("part" + std::to_string(i) + ".bmp"));
        EXPECT_TRUE(qltest::write_file(files.back(),
                                       std::vector<uint8_t>(f.begin() + long(at) + 4, f.begin() + long(at + 4 + n))));
        at += 4 + n;
    }
    EXPECT_EQ(files.size(), 40u);
    return files;
}

TEST(PacOutside, PartsOfAWrittenRoomDecodeInPillowAndNetpbm) {
    if (qltest::run_command("which bmptopnm >/dev/null") != 0) GTEST_SKIP() << "netpbm is needed";
    Doc d(DocumentCreate());
    const auto source = room_bytes("n", "i", "c", test_room_parts());
    ASSERT_TRUE(PacReadRoom(d.get(), source.data(), source.size()));
    const std::vector<uint8_t> f = WrittenRoom(d.get(), 1);
    qltest::ScratchDir dir;
    std::vector<std::string> files;
    for (const std::string& bmp : RoomParts(dir, f)) {
        const std::string pnm = bmp.substr(0, bmp.size() - 4) + ".pnm";
        ASSERT_EQ(qltest::run_command("bmptopnm '" + bmp + "' > '" + pnm + "' 2>/dev/null"), 0) << bmp;
        files.push_back(bmp);
        files.push_back(pnm);
    }
    const auto decoded = RunDecoder(dir, kRgbDump, files);
    ASSERT_EQ(decoded.size(), 80u);
    for (int i = 0; i < 40; ++i) {
        const int c = i % 20;
        const bool is_mask = i >= 20;
        SCOPED_TRACE("file " + std::to_string(i));
        const RoomPart p = test_room_parts()[size_t(c)];
        // Auto clipping: the box of the part pixels inside the part's picture.
        int left = p.picture.w, top = p.picture.h, right = -1, bottom = -1;
        for (int y = 0; y < p.picture.h; ++y)
            for (int x = 0; x < p.picture.w; ++x)
                if (p.mask.at(x, y)) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        const int w = right - left + 1, h = bottom - top + 1;
        std::vector<int> expected;
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x) {
                if (is_mask) {
                    expected.push_back(p.mask.at(x, y) ? 0 : 0xFFFFFF);
                } else {
                    uint8_t rgb[3];
                    colour_of(p.picture.at(x, y), rgb);
                    expected.push_back(rgb[0] * 65536 + rgb[1] * 256 + rgb[2]);
                }
            }
        for (int tool = 0; tool < 2; ++tool) {
            SCOPED_TRACE(tool == 0 ? "Pillow" : "bmptopnm");
            const Decoded& got = decoded[size_t(2 * i + tool)];
            EXPECT_EQ(got.w, w);
            EXPECT_EQ(got.h, h);
            EXPECT_EQ(got.values, expected);
        }
    }
}

// Makes the parts with Pillow (8-bit pictures with the test palette, 1-bit
// masks), optionally passes them through ImageMagick, then prints for each
// final file its size and indexes.
const char kMakeParts[] = R"PY(
import subprocess, sys
from PIL import Image
out, tool = sys.argv[1], sys.argv[2]
palette = []
for i in range(256):
    palette += [i, 255 - i, (i * 7) & 255]
def part_size(c):
    return (30, 20) if c == 4 else (3 + c % 4, 2 + c % 3)
for c in range(20):
    w, h = part_size(c)
    pic = Image.new('P', (w, h))
    pic.putpalette(palette)
    pic.putdata([(c * 11 + x * 5 + y * 3) % 250 + 1 for y in range(h) for x in range(w)])
    mask = Image.new('1', (w, h))
    mask.putdata([255 if c == 4 or (x + 2 * y + c) % 4 else 0 for y in range(h) for x in range(w)])
    pic.save('%s/p%d.bmp' % (out, c))
    mask.save('%s/m%d.bmp' % (out, c))
if tool == 'magick':
    # One run per kind: ImageMagick reads the numbered files and writes each again.
    for kind, extra in (('p', ['-type', 'Palette']), ('m', [])):
        subprocess.check_call(['convert', '%s/%s%%d.bmp[0-19]' % (out, kind)] + extra +
                              ['+adjoin', 'BMP3:%s/%s%%d.bmp' % (out, kind)])
for kind in ('p', 'm'):
    for c in range(20):
        im = Image.open('%s/%s%d.bmp' % (out, kind, c))
        data = list(im.getdata())
        if im.mode == '1':
            data = [v // 255 for v in data]
        elif im.mode not in ('P', 'L'):
            raise SystemExit('unexpected mode ' + im.mode)
        print(im.size[0], im.size[1], ' '.join(str(v) for v in data))
)PY";

TEST(PacOutside, RoomsAssembledFromPillowAndImageMagickFilesReadRight) {
    for (const char* tool : {"pillow", "magick"}) {
        SCOPED_TRACE(tool);
        if (std::string(tool) == "magick" && qltest::run_command("which convert >/dev/null") != 0) continue;
        qltest::ScratchDir dir;
        const auto decoded = RunDecoder(dir, kMakeParts, {dir.path(), tool});
        ASSERT_EQ(decoded.size(), 40u);
        std::vector<uint8_t> f(1056, 0);
        put32(f, 0, 0xFFFFFFFF);
        std::memcpy(f.data() + 4, kSignature, 28);
        std::memcpy(f.data() + 800, "INTR", 4);
        for (int c = 0; c < 20; ++c) {
            put32(f, 896 + 8 * size_t(c), uint32_t(65 + c));
            put32(f, 900 + 8 * size_t(c), uint32_t(c % 7));
        }
        for (const char* kind : {"p", "m"})
            for (int c = 0; c < 20; ++c) {
                const auto bmp = qltest::read_file(dir.file(std::string(kind) + std::to_string(c) + ".bmp"));
                ASSERT_FALSE(bmp.empty());
                const size_t at = f.size();
                f.resize(at + 4);
                put32(f, at, uint32_t(bmp.size()));
                f.insert(f.end(), bmp.begin(), bmp.end());
            }
        Doc d(DocumentCreate());
        ASSERT_TRUE(PacReadRoom(d.get(), f.data(), f.size()));
        int k = 0;
        for (LayerNode* node = d->layers->next; node != d->layers; node = node->next, ++k) {
            const int c = kPacRoomLayerOrder[k];
            SCOPED_TRACE(c);
            const LayerRecord* layer = node->layer;
            const Decoded& pic = decoded[size_t(c)];
            const Decoded& mask = decoded[size_t(20 + c)];
            ASSERT_EQ(pic.w, mask.w);
            const int left = c - 4, top = c % 7;
            int wrong = 0;
            for (int y = 0; y < pic.h; ++y)
                for (int x = 0; x < pic.w; ++x) {
                    const int lx = left + x, ly = top + y;
                    if (lx < 0 || ly < 0 || lx >= 30 || ly >= 20) continue;
                    const size_t i = size_t(y) * pic.w + x;
                    wrong += SurfaceRow(layer->image, ly)[lx] != pic.values[i];
                    wrong += SurfaceRow(layer->mask, ly)[lx] != (mask.values[i] == 1 ? 255 : 0);
                }
            EXPECT_EQ(wrong, 0);
        }
    }
}

const char kIndexDump[] = R"PY(
import sys
from PIL import Image
for path in sys.argv[1:]:
    im = Image.open(path)
    data = list(im.getdata())
    if im.mode == '1':
        data = [v // 255 for v in data]
    print(im.size[0], im.size[1], ' '.join(str(v) for v in data))
)PY";

// Rooms written from drawings placed anywhere on a 64 x 48 image (at the
// corner, on rows 5 to 25, against the right and bottom edges, one pixel,
// nothing at all), with auto clipping on and off, saved and opened again:
// every part pixel comes back at its place and everything else is
// see-through; each BMP file in the saved room reads in Pillow as the layer's
// pixels under the part's box.
TEST(PacOutside, RoomRoundTripsKeepEveryPixel) {
    constexpr int kW = 64, kH = 48, kSee = 0;
    struct Drawing {
        int left, top, right, bottom;  // the box of the strokes, right and bottom excluded
    };
    // Part c's drawing; the room part fills the whole image.
    auto drawing_of = [](int c) -> Drawing {
        switch (c) {
        case 4: return {0, 0, kW, kH};
        case 0: return {0, 0, 7, 3};
        case 1: return {10, 5, 39, 26};   // strokes on rows 5 to 25
        case 2: return {50, 40, kW, kH};  // against the right and bottom edges
        case 3: return {63, 47, 64, 48};  // one pixel
        case 5: return {0, 0, 0, 0};      // nothing drawn
        default: return {c, c % 9 + 1, c + 5 + c % 4, c % 9 + 3 + c % 5};
        }
    };
    // A stroke pixel: set inside the box but for holes, value by place.
    auto stroke = [](int c, const Drawing& b, int x, int y) {
        if (x < b.left || x >= b.right || y < b.top || y >= b.bottom) return 0;
        if (c != 4 && (x + 2 * y) % 5 == 0 && !(x == b.left || y == b.top || x == b.right - 1 || y == b.bottom - 1))
            return 0;
        return 1 + (x * 7 + y * 3 + c * 11) % 250;
    };
    for (int auto_clip : {1, 0}) {
        SCOPED_TRACE(auto_clip ? "auto clipping" : "frames");
        Doc d(DocumentCreate());
        ASSERT_TRUE(DocumentInitBlank(d.get(), kW, kH));
        for (int c = 1; c < 20; ++c) ASSERT_TRUE(DocumentAddLayer(d.get()));
        std::vector<LayerRecord*> layers;
        for (LayerNode* n = d->layers->next; n != d->layers; n = n->next) layers.push_back(n->layer);
        ASSERT_EQ(layers.size(), 20u);
        for (int c = 0; c < 20; ++c) {
            LayerRecord* l = layers[size_t(c)];
            std::snprintf(l->name, sizeof l->name, "%d:%s", c, kPacPartNames[c]);
            l->transparent = kSee;
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) SurfaceRow(l->image, y)[x] = uint8_t(stroke(c, drawing_of(c), x, y));
        }
        const std::vector<uint8_t> f = WrittenRoom(d.get(), auto_clip);

        // Each BMP file through Pillow: the layer under the part's box.
        qltest::ScratchDir dir;
        const std::vector<std::string> files = RoomParts(dir, f);
        std::vector<std::pair<int, int>> places;
        for (int c = 0; c < 20; ++c)
            places.emplace_back(int(get32(f, 896 + 8 * size_t(c))) - 65, int(get32(f, 900 + 8 * size_t(c))));
        const auto decoded = RunDecoder(dir, kIndexDump, files);
        ASSERT_EQ(decoded.size(), 40u);
        for (int i = 0; i < 40; ++i) {
            const int c = i % 20;
            SCOPED_TRACE("file " + std::to_string(i));
            const Decoded& got = decoded[size_t(i)];
            int wrong = 0;
            for (int y = 0; y < got.h; ++y)
                for (int x = 0; x < got.w; ++x) {
                    const int v = stroke(c, drawing_of(c), places[size_t(c)].first + x, places[size_t(c)].second + y);
                    wrong += got.values[size_t(y) * got.w + x] != (i < 20 ? v : v != kSee);
                }
            EXPECT_EQ(wrong, 0);
            // The part pixels all lie inside the box written.
            const Drawing b = drawing_of(c);
            if (b.right > b.left && c != 5) {
                EXPECT_LE(places[size_t(c)].first, b.left);
                EXPECT_LE(places[size_t(c)].second, b.top);
                EXPECT_GE(places[size_t(c)].first + got.w, b.right);
                EXPECT_GE(places[size_t(c)].second + got.h, b.bottom);
            }
        }

        // Opened again: the image size, and each layer's pixels.
        Doc again(DocumentCreate());
        ASSERT_TRUE(PacReadRoom(again.get(), f.data(), f.size()));
        int k = 0;
        for (LayerNode* n = again->layers->next; n != again->layers; n = n->next, ++k) {
            const int c = kPacRoomLayerOrder[k];
            SCOPED_TRACE("part " + std::to_string(c));
            const LayerRecord* l = n->layer;
            ASSERT_EQ(SurfaceWidth(l->image), kW);
            ASSERT_EQ(SurfaceHeight(l->image), kH);
            int lost = 0, stray = 0;
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    const int want = stroke(c, drawing_of(c), x, y);
                    const int got = SurfaceRow(l->image, y)[x];
                    if (want != kSee)
                        lost += got != want || SurfaceRow(l->mask, y)[x] != 255;
                    else
                        stray += got != l->transparent || SurfaceRow(l->mask, y)[x] != 0;
                }
            EXPECT_EQ(lost, 0);
            EXPECT_EQ(stray, 0);
        }
    }
}

}  // namespace
