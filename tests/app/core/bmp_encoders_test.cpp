// BMP files from independent encoders (Pillow, ImageMagick, netpbm) read with
// the same pixels, and BMP files written here decode in Pillow.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/image/dib_image.h"
#include "testutil.h"

namespace {

// A width of 13 exercises the unused bits and row padding: at 1 bit a row ends inside its second
// byte, and at 24 bits its 39 bytes are padded to 40.
constexpr int kW = 13, kH = 7;

// The test picture of a case: `colours` distinct colours (0: full colour).
uint32_t PictureRgb(int colours, int x, int y) {
    // No channel overflows: the largest x, 12, gives red 231 and the largest y, 6, gives green
    // 217, while blue is cut to eight bits.
    if (colours == 0) return uint32_t(x * 19 + 3) << 16 | uint32_t(y * 36 + 1) << 8 | uint32_t((x * y * 7) & 255);
    // With 200 colours the index never wraps, since its largest value is 36 + 30 + 72 = 138. That
    // still gives more than 16 colours, so the file needs 8 bits.
    const int i = (x * 3 + y * 5 + x * y) % colours;
    // Black and white only, so that converting to a 1-bit image without dithering loses nothing.
    if (colours == 2) return i ? 0xFFFFFFu : 0;
    // Green alone differs for every index, so two indices never share a colour.
    return uint32_t(i * 37 % 256) << 16 | uint32_t(255 - i) << 8 | uint32_t(i * 11 % 256);
}

// Writes a binary PPM, top row first with three bytes per pixel. The name depends only on the
// colour count, so cases with the same count rewrite the same file with the same content. A failed
// write uses EXPECT because ASSERT cannot be used in a function that returns a value.
std::string WritePpm(const qltest::ScratchDir& dir, int colours) {
    std::string ppm = "P6\n" + std::to_string(kW) + " " + std::to_string(kH) + "\n255\n";
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const uint32_t c = PictureRgb(colours, x, y);
            ppm += char(c >> 16);
            ppm += char(c >> 8);
            ppm += char(c);
        }
    const std::string path = dir.file("src" + std::to_string(colours) + ".ppm");
    EXPECT_TRUE(qltest::write_file(path, std::vector<uint8_t>(ppm.begin(), ppm.end())));
    return path;
}

// The palette mode builds its table from the exact colours present and maps each pixel to its
// entry, because a plain conversion could choose approximate colours. RGB has no branch since the
// image is already in that mode.
const char* kPillowEncode = R"(
import sys
from PIL import Image
src, dst, mode = sys.argv[1:4]
im = Image.open(src).convert('RGB')
if mode == '1':
    im = im.convert('1', dither=Image.Dither.NONE)
elif mode == 'P':
    cols = sorted(set(im.getdata()))
    index = {c: i for i, c in enumerate(cols)}
    p = Image.new('P', im.size)
    p.putpalette([v for c in cols for v in c])
    p.putdata([index[c] for c in im.getdata()])
    im = p
elif mode == 'RGBA':
    im = im.convert('RGBA')
im.save(dst, 'BMP')
)";

// Writes bare RGB triples, top row first and without padding, which is the layout the test builds
// for comparison.
const char* kPillowDecode = R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1])
open(sys.argv[2], 'wb').write(im.convert('RGB').tobytes())
)";

// Gives 0 when the file cannot be opened, otherwise the result of the read; the tests expect 1.
int ReadFile(const std::string& path, DibImage& img) {
    StreamFilter f(NewFileStream());
    if (!f.Open(path.c_str(), STREAM_READ)) return 0;
    return img.ReadBmp(f);
}

// Works for 32-bit images only, as it steps four bytes per pixel. Rows are stored bottom up, so y
// = 0 is found at stored row 6 of 7, and the bytes lie in the order blue, green, red.
uint32_t PixelRgb(const DibImage& img, int x, int y) {
    const uint8_t* p = img.pixels + size_t(img.Height() - 1 - y) * img.Stride() + 4 * x;
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

TEST(BmpEncoders, FilesFromOtherEncodersReadWithTheSamePixels) {
    const std::string python = qltest::python_with_pillow();
    ASSERT_FALSE(python.empty()) << "Pillow is needed (python3-pil)";
    ASSERT_EQ(qltest::run_command("command -v ppmtobmp >/dev/null"), 0) << "netpbm is needed";
    qltest::ScratchDir dir;
    ASSERT_TRUE(qltest::write_file(dir.file("enc.py"), std::vector<uint8_t>(kPillowEncode, kPillowEncode + strlen(kPillowEncode))));
    struct Case {
        const char* encoder;
        int colours, bits;
        std::string command;   // %s: source, %d: destination
    } cases[] = {
        {"Pillow", 2, 1, python + " {dir}/enc.py {src} {dst} 1"},
        {"Pillow", 200, 8, python + " {dir}/enc.py {src} {dst} P"},
        {"Pillow", 0, 24, python + " {dir}/enc.py {src} {dst} RGB"},
        {"Pillow", 0, 32, python + " {dir}/enc.py {src} {dst} RGBA"},
        {"ImageMagick", 2, 1, "/usr/bin/convert {src} -type Palette BMP3:{dst}"},
        {"ImageMagick", 16, 4, "/usr/bin/convert {src} -type Palette BMP3:{dst}"},
        {"ImageMagick", 200, 8, "/usr/bin/convert {src} -type Palette BMP3:{dst}"},   // run-length
        {"ImageMagick", 200, 8, "/usr/bin/convert {src} -type Palette -compress None BMP3:{dst}"},
        {"ImageMagick", 16, 4, "/usr/bin/convert {src} -type Palette -compress None BMP3:{dst}"},
        {"ImageMagick", 0, 24, "/usr/bin/convert {src} -type TrueColor BMP3:{dst}"},
        {"ImageMagick", 0, 32, "/usr/bin/convert {src} -alpha on -define bmp3:alpha=true BMP3:{dst}"},
        {"netpbm", 2, 1, "ppmtobmp -bpp=1 {src} > {dst}"},
        {"netpbm", 16, 4, "ppmtobmp -bpp=4 {src} > {dst}"},
        {"netpbm", 200, 8, "ppmtobmp -bpp=8 {src} > {dst}"},
        {"netpbm", 0, 24, "ppmtobmp -bpp=24 {src} > {dst}"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string src = WritePpm(dir, c.colours);
        const std::string dst = dir.file("out" + std::to_string(n++) + ".bmp");
        std::string cmd = c.command;
        // Each placeholder is replaced until none is left, as {dir} and the others may stand
        // anywhere in the command. A path must not contain its own placeholder, or the loop would
        // not end.
        for (auto [key, value] : {std::pair<std::string, std::string>{"{src}", src}, {"{dst}", dst}, {"{dir}", dir.path()}})
            for (size_t at; (at = cmd.find(key)) != std::string::npos;) cmd.replace(at, key.size(), value);
        ASSERT_EQ(qltest::run_command(cmd + " 2>/dev/null"), 0) << cmd;
        const std::string what = std::string(c.encoder) + " " + std::to_string(c.bits) + " bits";

        // Depth 0 keeps the depth of the file, which also proves that the encoder wrote the format
        // this case is meant to cover.
        DibImage own_depth(0);
        ASSERT_EQ(ReadFile(dst, own_depth), 1) << what;
        EXPECT_EQ(own_depth.Depth(), c.bits) << what;
        DibImage rgba(32);
        ASSERT_EQ(ReadFile(dst, rgba), 1) << what;
        // Counting mismatches gives one failure per file instead of up to 91, one for each pixel.
        int wrong = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) wrong += PixelRgb(rgba, x, y) != PictureRgb(c.colours, x, y);
        EXPECT_EQ(wrong, 0) << what;
        if (c.bits <= 8) {
            DibImage eight(8);   // through the colour table at 8 bits
            ASSERT_EQ(ReadFile(dst, eight), 1) << what;
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    // Goes from the stored index through the image's own colour table, so a wrong
                    // index and a wrong table entry both show up.
                    const RGBQUAD q = eight.colours[eight.pixels[size_t(kH - 1 - y) * eight.Stride() + x]];
                    wrong += (uint32_t(q.rgbRed) << 16 | q.rgbGreen << 8 | q.rgbBlue) != PictureRgb(c.colours, x, y);
                }
            EXPECT_EQ(wrong, 0) << what << " read at 8 bits";
        }
    }
}

TEST(BmpEncoders, FilesWrittenHereDecodeInPillow) {
    const std::string python = qltest::python_with_pillow();
    ASSERT_FALSE(python.empty()) << "Pillow is needed (python3-pil)";
    qltest::ScratchDir dir;
    ASSERT_TRUE(qltest::write_file(dir.file("dec.py"), std::vector<uint8_t>(kPillowDecode, kPillowDecode + strlen(kPillowDecode))));
    for (int bits : {1, 4, 8, 24, 32}) {
        DibImage img{uint32_t(bits)};
        ASSERT_EQ(img.Create(kW, kH), 1);
        std::vector<uint8_t> expected;
        for (int y = 0; y < kH; ++y) {
            uint8_t* row = img.pixels + size_t(kH - 1 - y) * img.Stride();
            for (int x = 0; x < kW; ++x) {
                uint32_t rgb;
                if (bits <= 8) {
                    // The remainder keeps the index within the depth: 0 or 1 at 1 bit, 0 to 15 at
                    // 4 bits. At 8 bits it reaches at most 84 + 18 = 102.
                    const int i = (x * 7 + y * 3) % (1 << bits);
                    // The leftmost pixel takes the highest bit, so x = 9 lands in byte 1 shifted
                    // by 6. Packing with OR needs bytes that start at zero.
                    if (bits == 1) row[x >> 3] |= uint8_t(i << (7 - (x & 7)));
                    // An even x fills the high half of the byte and an odd x the low half.
                    if (bits == 4) row[x >> 1] |= uint8_t(i << ((x & 1) ? 0 : 4));
                    if (bits == 8) row[x] = uint8_t(i);
                    // RGBQUAD starts with blue, so index 3 gives blue 15, green 199 and red 166.
                    // An index met again just writes the same entry once more.
                    img.colours[i] = RGBQUAD{uint8_t(i * 5), uint8_t(200 - i / 2), uint8_t(i ^ 0xA5), 0};
                    rgb = uint32_t(img.colours[i].rgbRed) << 16 | img.colours[i].rgbGreen << 8 | img.colours[i].rgbBlue;
                } else {
                    rgb = PictureRgb(0, x, y);
                    // The step is 3 or 4 bytes. At 32 bits the fourth byte is left as Create made
                    // it, and the comparison covers only the three colours.
                    uint8_t* p = row + x * (bits / 8);
                    p[0] = uint8_t(rgb);
                    p[1] = uint8_t(rgb >> 8);
                    p[2] = uint8_t(rgb >> 16);
                }
                // Collected top row first as red, green, blue, while the image itself is filled
                // bottom up as blue, green, red.
                expected.push_back(uint8_t(rgb >> 16));
                expected.push_back(uint8_t(rgb >> 8));
                expected.push_back(uint8_t(rgb));
            }
        }
        const std::string bmp = dir.file(std::string("w") + std::to_string(bits) + ".bmp");
        {
            // The scope ends the stream before Pillow opens the file, and Close is checked because
            // a write error may only come out there.
            StreamFilter f(NewFileStream());
            ASSERT_EQ(f.Open(bmp.c_str(), STREAM_WRITE), 1);
            ASSERT_EQ(img.WriteBmp(f), 1);
            ASSERT_EQ(f.Close(), 1);
        }
        const std::string raw = dir.file(std::string("w") + std::to_string(bits) + ".raw");
        ASSERT_EQ(qltest::run_command(python + " " + dir.file("dec.py") + " " + bmp + " " + raw + " 2>&1"), 0) << bits;
        EXPECT_EQ(qltest::read_file(raw), expected) << bits << " bits";
    }
}

}  // namespace
