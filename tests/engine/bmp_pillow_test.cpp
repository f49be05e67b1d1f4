// BMP files against Pillow: what the engine writes Pillow decodes to the same
// pixels and colours, and what Pillow writes the engine reads the same.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sstream>

#include "dib_fixture.h"

using dibtest::Dib;

namespace {

// What a decoder saw: size, colour table (r, g, b) and indexes from the top row down.
struct Decoded {
    int32_t width = 0, height = 0;
    std::vector<int> palette;   // 3 values an entry
    // One index for each pixel, row by row, so pixel (x, y) is at y * width + x.
    std::vector<int> pixels;
};

// Reads words in the order mode, width, height, number of colours, colours, pixels. The mode is
// only stepped over: nothing compares it.
bool parse_dump(const std::string& text, Decoded& out) {
    std::istringstream in(text);
    std::string mode;
    int entries = 0;
    // Must succeed before the sizes are used for the two resizes below.
    if (!(in >> mode >> out.width >> out.height >> entries)) return false;
    out.palette.resize(size_t(entries) * 3);
    for (int& v : out.palette) in >> v;
    out.pixels.resize(size_t(out.width) * out.height);
    for (int& v : out.pixels) in >> v;
    // Once one read fails the stream stays failed and later reads do nothing, so this one check
    // covers every number above.
    return static_cast<bool>(in);
}

std::string script() { return qltest::source_dir() + "/tests/engine/bmp_pillow.py"; }

bool pillow_dump(const std::string& path, Decoded& out) {
    std::string text;
    // The paths are quoted so that one with spaces stays a single argument. A non-zero exit of the
    // script counts as failure, and its text is then not parsed.
    if (qltest::run_command(qltest::python_with_pillow() + " '" + script() + "' dump '" + path + "'", &text) != 0)
        return false;
    return parse_dump(text, out);
}

// Only the first entries colours are taken, because a file may hold fewer than the 256 of the
// image in memory.
Decoded engine_view(const Dib& dib, int entries) {
    Decoded d;
    d.width = dib.width();
    d.height = dib.height();
    for (int i = 0; i < entries; ++i) {
        const RGBQUAD& c = dib.colour(i);
        // RGBQUAD keeps blue first, while the dump lists red, green, blue.
        d.palette.insert(d.palette.end(), {c.rgbRed, c.rgbGreen, c.rgbBlue});
    }
    for (int32_t y = 0; y < dib.height(); ++y)
        for (int32_t x = 0; x < dib.width(); ++x) d.pixels.push_back(dib.at(x, y));
    return d;
}

void expect_same(const Decoded& seen, const Decoded& want) {
    EXPECT_EQ(seen.width, want.width);
    EXPECT_EQ(seen.height, want.height);
    EXPECT_EQ(seen.palette, want.palette);
    EXPECT_EQ(seen.pixels, want.pixels);
}

// Pixels take indexes from 0 to values - 1, while all 256 colours are random in any case. Passing
// 16 gives an image that fits 4 bits a pixel.
Dib random_image(int32_t width, int32_t height, std::mt19937& rng, int values) {
    Dib dib(_LumoCreateDIB(width, height));
    for (int i = 0; i < 256; ++i)
        dib.colour(i) = RGBQUAD{BYTE(rng()), BYTE(rng()), BYTE(rng()), 0};
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) dib.at(x, y) = BYTE(rng() % values);
    return dib;
}

class PillowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A missing Pillow is a failure, not a skip, and after a fatal failure in SetUp gtest
        // doesn't run the test body.
        ASSERT_FALSE(qltest::python_with_pillow().empty()) << "Pillow (python3-pil) is needed";
    }
    qltest::ScratchDir dir_;
};

TEST_F(PillowTest, EightBitFilesOfTheEngineDecodeTheSame) {
    std::mt19937 rng(11);
    // Widths 1, 5 and 13 each need 3 bytes of padding to fill out a row to a multiple of 4, and 64
    // needs none.
    const int32_t sizes[][2] = {{1, 1}, {5, 3}, {13, 7}, {64, 2}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size[0]) + "x" + std::to_string(size[1]));
        Dib image = random_image(size[0], size[1], rng, 256);
        const std::string path = dir_.file("e8.bmp");
        ASSERT_EQ(_LumoSaveDIB(path.c_str(), image.info(), image.bits()), 1);
        Decoded seen;
        ASSERT_TRUE(pillow_dump(path, seen));
        expect_same(seen, engine_view(image, 256));
    }
}

TEST_F(PillowTest, TopDownFileOfTheEngineDecodesTheSame) {
    std::mt19937 rng(12);
    Dib image = random_image(6, 4, rng, 256);
    Dib top_down(_LumoCreateDIB(6, 4));
    // Brings over the colours along with the header, so only the row order will differ from the
    // first image.
    std::memcpy(top_down.info(), image.info(), kLumoHeaderBytes);
    // A negative height marks rows stored from the top down. It is set before the pixels are
    // copied, so they go into an image that already has that order.
    top_down.info()->biHeight = -4;
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x) top_down.at(x, y) = image.at(x, y);
    const std::string path = dir_.file("top.bmp");
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ASSERT_EQ(_LumoSaveDIBHandle(file, top_down.info(), top_down.bits()), 1);
    // The file was opened without sharing, so it is closed before another process reads it.
    CloseHandle(file);
    Decoded seen;
    ASSERT_TRUE(pillow_dump(path, seen));
    // Compared with the bottom-up original: the stored order must make no difference to what is
    // seen.
    expect_same(seen, engine_view(image, 256));
}

TEST_F(PillowTest, SixteenColourFilesOfTheEngineDecodeTheSame) {
    std::mt19937 rng(13);
    // The odd widths 1, 7 and 9 end in half a byte at 4 bits a pixel, and 16 fills its 8 bytes
    // exactly.
    const int32_t sizes[][2] = {{1, 1}, {7, 3}, {9, 5}, {16, 2}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size[0]) + "x" + std::to_string(size[1]));
        Dib image = random_image(size[0], size[1], rng, 16);
        // Entry 100 repeats entry 5 exactly: its pixels are written as 5.
        image.colour(100) = image.colour(5);
        // Index 100 doesn't fit in 4 bits, so the writer has to find an equal colour among the
        // first 16.
        image.at(0, 0) = 100;
        const std::string path = dir_.file("e4.bmp");
        ASSERT_EQ(_LumoSaveDIB4bit(path.c_str(), image.info(), image.bits()), 1);
        Decoded seen;
        ASSERT_TRUE(pillow_dump(path, seen));
        // This view still has 100 at the top left pixel, so the expected value is changed to the 5
        // that the file holds.
        Decoded want = engine_view(image, 16);
        want.pixels[0] = 5;
        expect_same(seen, want);
    }
}

TEST_F(PillowTest, FilesWrittenByPillowOpenWithTheSamePixels) {
    const std::string folder = dir_.file("pillow");
    std::filesystem::create_directory(folder);
    ASSERT_EQ(qltest::run_command(qltest::python_with_pillow() + " '" + script() + "' make '" + folder + "'"), 0);
    // Counted so that an empty or half-filled folder can't pass just because the loop had little
    // to do.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // The folder also holds a .txt dump of each image, read below as the expected result.
        if (entry.path().extension() != ".bmp") continue;
        ++files;
        const std::string name = entry.path().stem().string();
        SCOPED_TRACE(name);
        Decoded want;
        ASSERT_TRUE(parse_dump(
            [&] {
                const auto bytes = qltest::read_file(folder + "/" + name + ".txt");
                return std::string(bytes.begin(), bytes.end());
            }(),
            want));
        // Stands before the open so that it catches message boxes shown while the file is read. A
        // good file must raise none.
        qltest::MessageBoxRecorder boxes;
        Dib image = dibtest::open_file(entry.path().string());
        ASSERT_TRUE(image);
        EXPECT_TRUE(boxes.boxes().empty());
        // The dump lists three values for each colour, so this is the number of colours Pillow
        // reported for the file.
        const int entries = static_cast<int>(want.palette.size() / 3);
        expect_same(engine_view(image, entries), want);
        // Entries the file does not hold are black.
        for (int i = entries; i < 256; ++i) {
            const RGBQUAD& c = image.colour(i);
            EXPECT_EQ(c.rgbRed | c.rgbGreen | c.rgbBlue, 0) << "entry " << i;
        }
    }
    // 1-, 4- and 8-bit, with and without colour counts, both row orders,
    // Pillow's black-and-white writer, and two run-length files.
    EXPECT_EQ(files, 16);
}

}  // namespace
