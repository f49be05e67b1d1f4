// The GIF readers: files written by giflib, Pillow and the engine itself,
// the reader's edge cases, and a table of malformed files.
#include <gtest/gtest.h>

#include <functional>

#include "copy_fixture.h"
#include "gif_fixture.h"

using namespace giftest;

namespace {

// Repeatable test pixels in the range 0 to colours - 1, so they fit a table of that size. The x *
// y term keeps the rows from being shifted copies of one another.
Bytes pattern(int width, int height, int colours, int seed = 0) {
    Bytes out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) out.push_back(uint8_t(((x * 5 + y * 3 + seed) ^ (x * y)) % colours));
    return out;
}

// A linear congruential generator on wrapping 32-bit numbers: the same seed gives the same bytes
// on each run. The pixel comes from the bits above the sixteenth, because the low bits of such a
// generator repeat after short periods.
Bytes noise(size_t count, uint32_t seed, int colours = 256) {
    Bytes out;
    for (size_t i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        out.push_back(uint8_t((seed >> 16) % uint32_t(colours)));
    }
    return out;
}

// Rows of one image in interlace pass order.
Bytes interlaced(const Bytes& rows, int width, int height) {
    // Takes rows in display order and gives the order in which an interlaced file stores them. The
    // encoder needs this order, while the readers are expected to give display order back.
    Bytes out;
    static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = kStart[pass]; y < height; y += kStep[pass])
            out.insert(out.end(), rows.begin() + y * width, rows.begin() + (y + 1) * width);
    return out;
}

void expect_table(const Animation& a, uint32_t frame, const std::vector<RGBQUAD>& table) {
    // Compares only the entries the file's table has; what the engine keeps in the rest of its 256
    // is left open. An ASSERT in a helper leaves the helper only, so the calling test carries on.
    for (size_t i = 0; i < table.size(); ++i) {
        RGBQUAD c = a.colour(frame, int(i));
        ASSERT_TRUE(c.rgbRed == table[i].rgbRed && c.rgbGreen == table[i].rgbGreen && c.rgbBlue == table[i].rgbBlue &&
                    c.rgbReserved == 0)
            << "frame " << frame << " entry " << i;
    }
}

// The engine's frames equal what giflib reads from the same file.
void expect_same_as_giflib(const std::string& path) {
    // giflib serves as the reference, so a file it cannot read fails the test before the engine is
    // asked.
    GiflibFile lib = giflib_read(path);
    ASSERT_TRUE(lib.ok);
    Animation a;
    a.result = _LumoOpenGIFEx(path.c_str(), &a.record);
    ASSERT_EQ(a.result, 1);
    // The loop below indexes giflib's frames with the engine's count, so the two must agree first.
    ASSERT_EQ(a.record.frame_count, lib.frames.size());
    EXPECT_EQ(a.record.width, uint32_t(lib.width));
    EXPECT_EQ(a.record.height, uint32_t(lib.height));
    for (uint32_t i = 0; i < a.record.frame_count; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const GiflibFrame& f = lib.frames[i];
        const GifFrame& e = a.frame(i);
        EXPECT_EQ(e.left, uint32_t(f.left));
        EXPECT_EQ(e.top, uint32_t(f.top));
        EXPECT_EQ(e.dib->biWidth, f.width);
        EXPECT_EQ(e.dib->biHeight, f.height);
        EXPECT_EQ(a.pixels(i), f.raster);
        expect_table(a, i, f.colours);
        if (f.has_control) {
            // Both sides use -1 for no transparent colour, so the values compare directly.
            EXPECT_EQ(e.transparent_index, f.control.TransparentColor);
            EXPECT_EQ(int(e.delay), f.control.DelayTime);
            EXPECT_EQ(int(e.disposal), f.control.DisposalMode);
            // giflib gives a bool and the engine a number, hence the comparison with 0.
            EXPECT_EQ(e.user_input != 0, f.control.UserInputFlag);
        } else {
            EXPECT_EQ(e.transparent_index, -1);
        }
    }
    // The first image alone, through the single-image reader.
    if (!lib.frames.empty()) {
        // The single-image reader has to find the same first frame, at the frame's own size and
        // not that of the screen.
        Block first(_LumoOpenGIF(path.c_str()));
        ASSERT_TRUE(first);
        EXPECT_EQ(first.width(), lib.frames[0].width);
        EXPECT_EQ(first.height(), lib.frames[0].height);
        EXPECT_EQ(first.pixels(), lib.frames[0].raster);
    }
}

}  // namespace

// Files written by giflib: global and local tables, interlace, positions,
// delays, disposal and transparency.
TEST(GifRead, GiflibFiles) {
    const std::vector<RGBQUAD> global = test_palette(256, 1);
    struct Case {
        const char* name;
        int width, height;
        std::vector<RGBQUAD> global;
        std::vector<GiflibWriteFrame> frames;
    };
    // The animation case mixes what a reader could carry over from one frame to the next: local
    // tables of 16 and 4 colours between frames on the global table, plain and interlaced rows,
    // and another disposal value each time. Its third frame reaches the right and bottom edges
    // exactly (3 + 61 = 64, 40 + 8 = 48). Pixel values stay below the size of the table their
    // frame uses.
    const Case cases[] = {
        {"single 8-bit", 40, 30, global, {{0, 0, 40, 30, false, {}, pattern(40, 30, 256), 0, 0, -1}}},
        {"single interlaced 2-colour", 33, 21, test_palette(2, 5),
         {{0, 0, 33, 21, true, {}, pattern(33, 21, 2), 0, 0, 1}}},
        {"animation with local tables",
         64, 48, global,
         {{0, 0, 64, 48, false, {}, noise(64 * 48, 1), 5, 1, -1},
          {10, 7, 20, 13, true, test_palette(16, 9), pattern(20, 13, 16, 2), 12, 2, 4},
          {3, 40, 61, 8, false, test_palette(4, 3), pattern(61, 8, 4, 1), 300, 3, 0},
          {0, 0, 64, 48, true, {}, noise(64 * 48, 2), 0, 0, 255}}},
        {"no global table", 16, 16, {},
         {{0, 0, 16, 16, false, test_palette(8, 7), pattern(16, 16, 8), 1, 0, -1},
          {4, 4, 8, 8, false, test_palette(32, 8), pattern(8, 8, 32, 3), 1, 0, -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qltest::ScratchDir dir;
        const std::string path = dir.file("lib.gif");
        ASSERT_TRUE(giflib_write(path, c.width, c.height, c.global, c.frames));
        expect_same_as_giflib(path);
        // And against the source itself.
        Animation a;
        // The comparison with giflib alone would miss a mistake made by both its writer and its
        // reader, so the frames are also held against the rasters that went in.
        open_all(qltest::read_file(path), a);
        ASSERT_EQ(a.record.frame_count, c.frames.size());
        for (uint32_t i = 0; i < a.record.frame_count; ++i) EXPECT_EQ(a.pixels(i), c.frames[i].raster);
        // The record has one interlace flag for the whole file, expected to be 1 as soon as one
        // frame is interlaced. In the animation case that is two frames of four.
        bool any_interlaced = false;
        for (const auto& f : c.frames) any_interlaced |= f.interlace;
        EXPECT_EQ(a.record.interlace, any_interlaced ? 1u : 0u);
        // Without a global table the palette is a copy of the first frame's table.
        ASSERT_NE(a.record.palette, nullptr);
        const std::vector<RGBQUAD>& expected = c.global.empty() ? c.frames[0].local : c.global;
        for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(a.record.palette[i].rgbRed, expected[i].rgbRed);
    }
}

// Files written by Pillow: interlaced single image, animation with local
// tables and cropped later frames.
TEST(GifRead, PillowFiles) {
    const std::string python = qltest::python_with_pillow();
    // Pillow is optional on the machine that runs the tests; without it the test is reported as
    // skipped and not as failed.
    if (python.empty()) GTEST_SKIP() << "no Python with Pillow";
    const std::string script = qltest::source_dir() + "/tests/engine/gif_pillow.py";
    for (const char* kind : {"interlaced", "animation"}) {
        SCOPED_TRACE(kind);
        qltest::ScratchDir dir;
        const std::string path = dir.file("pil.gif");
        ASSERT_EQ(qltest::run_command(python + " " + script + " make " + kind + " '" + path + "'"), 0);
        expect_same_as_giflib(path);
        GiflibFile lib = giflib_read(path);
        // kind is a plain char pointer, so it is wrapped in a string to compare the text and not
        // the address.
        if (std::string(kind) == "interlaced") {
            ASSERT_EQ(lib.frames.size(), 1u);
            EXPECT_TRUE(lib.frames[0].interlace);
            Bytes expected;
            // The expected pixels are worked out from a formula that must stay equal to the one
            // the script paints with. Its largest value, at x = 60 and y = 36, is (300 + 396) / 3
            // = 232, so the remainder by 256 changes nothing.
            for (int y = 0; y < 37; ++y)
                for (int x = 0; x < 61; ++x) expected.push_back(uint8_t(((x * 5 + y * 11) / 3) % 256));
            Block first(_LumoOpenGIF(path.c_str()));
            ASSERT_TRUE(first);
            EXPECT_EQ(first.pixels(), expected);
            Animation a;
            open_all(qltest::read_file(path), a);
            EXPECT_STREQ(a.record.comment, "pillow");
        } else {
            ASSERT_EQ(lib.frames.size(), 3u);
            Animation a;
            open_all(qltest::read_file(path), a);
            EXPECT_EQ(a.record.loop_count, 3);
            // The lengths 8 and 3 are given outright, so the comparison does not depend on a zero
            // byte behind either field.
            EXPECT_EQ(std::string(a.record.app_id, 8), "NETSCAPE");
            EXPECT_EQ(std::string(a.record.app_auth, 3), "2.0");
            EXPECT_EQ(a.frame(1).delay, 12u);
            EXPECT_EQ(a.frame(1).disposal, 2u);
        }
    }
}

// Streams whose table fills without a clear (deferred clear), in which
// code 4095 is used after the table is full.
TEST(GifRead, DeferredClear) {
    // A noisy strip repeated: its strings recur once the table is full. The
    // first strip (of a fixed list) whose stream uses code 4095 after the
    // table filled is taken.
    const int width = 300, height = 100;
    Bytes pixels;
    LzwResult lzw;
    // Each seed changes the content, the length and the number of colours of the strip: seed 1
    // gives 1007 pixels of 8 colours, seed 4 gives 1028 of 4. The loop ends at the first seed that
    // sets the flag, so the same strip is found on each run.
    for (uint32_t seed = 1; seed < 400 && !lzw.used_last_entry_when_full; ++seed) {
        Bytes strip = noise(1000 + seed * 7, seed, 4 << (seed % 4));
        pixels.clear();
        while (pixels.size() < size_t(width) * height) pixels.insert(pixels.end(), strip.begin(), strip.end());
        // Whole strips are appended until the image is full, which runs past the end; the surplus
        // is cut off so that exactly 30000 pixels are encoded.
        pixels.resize(size_t(width) * size_t(height));
        lzw = lzw_encode(pixels, 8, true);
    }
    // If the encoder or the generator changes and no seed qualifies any more, the test stops here
    // instead of passing without its special case.
    ASSERT_TRUE(lzw.used_last_entry_when_full);
    for (bool interlace : {false, true}) {
        SCOPED_TRACE(interlace ? "interlaced" : "plain");
        // The interlaced image stores the same rows in another order, which makes other strings,
        // so it needs an encoding of its own.
        LzwResult data = interlace ? lzw_encode(interlaced(pixels, width, height), 8, true) : lzw;
        GifBuilder b;
        b.screen(uint32_t(width), uint32_t(height), test_palette(256)).image(0, 0, uint32_t(width), uint32_t(height), 8,
                                                                            data.data, interlace).trailer();
        qltest::ScratchDir dir;
        const std::string path = write_temp(dir, b.bytes);
        // giflib agrees on the fixture.
        GiflibFile lib = giflib_read(path);
        ASSERT_TRUE(lib.ok);
        ASSERT_EQ(lib.frames.size(), 1u);
        // Checked before the engine reads the file, so a mistake in the encoder shows up as such
        // and is not blamed on the engine.
        ASSERT_EQ(lib.frames[0].raster, pixels);
        Block first(_LumoOpenGIF(path.c_str()));
        ASSERT_TRUE(first);
        EXPECT_EQ(first.pixels(), pixels);
    }
}

// What the engine writes reads back with every field.
TEST(GifRead, EngineRoundTrip) {
    for (bool interlace : {false, true}) {
        SCOPED_TRACE(interlace ? "interlaced" : "plain");
        enginetest::Image f0(30, 20), f1(9, 4), f2(30, 20);
        f0.paint([](int x, int y) { return (x * 3 + y) & 15; });
        f1.paint([](int x, int y) { return (x + y * 2) & 15; });
        f2.paint([](int x, int y) { return (x ^ y) & 15; });
        std::vector<RGBQUAD> palette = test_palette(256, 2);
        // The first and third frames use the file's palette, the second one colours of its own.
        // The second must come back with its own table and the third must not inherit it.
        for (int i = 0; i < 256; ++i) f0.colour(i) = f2.colour(i) = palette[size_t(i)];
        for (int i = 0; i < 256; ++i) f1.colour(i) = test_palette(256, 6)[size_t(i)];
        // The transparent index is absent (-1) in the first frame, 9 in the second and 0 in the
        // third, so index 0 has to survive as a real index and not be taken for none.
        GifFrame frames[3] = {{f0.info(), f0.bits(), 0, 0, -1, 7, 0, 0},
                              {f1.info(), f1.bits(), 11, 13, 9, 150, 2, 1},
                              {f2.info(), f2.bits(), 0, 0, 0, 3, 3, 0}};
        GifFrame* pointers[3] = {&frames[0], &frames[1], &frames[2]};
        // A plain record and not an Animation: its palette, frames and pixels belong to this test,
        // and the Animation destructor would try to release them.
        GifAnimation out{};
        out.frame_count = 3;
        out.width = 30;
        out.height = 20;
        out.background_index = 6;
        out.aspect = 17;
        // Four bits give 16 colours. The painters keep pixels in 0 to 15 for that reason, and the
        // colour checks below stop after 16 entries.
        out.bits_per_pixel = 4;
        out.interlace = interlace;
        // 513 is 0x0201, so its two bytes differ; if they were swapped, it would read back as 258.
        out.loop_count = 513;
        out.palette = palette.data();
        out.frames = pointers;
        std::strcpy(out.comment, "round trip");
        qltest::ScratchDir dir;
        const std::string path = dir.file("rt.gif");
        ASSERT_EQ(_LumoSaveGIFEx(path.c_str(), &out), 1);

        Animation a;
        a.result = _LumoOpenGIFEx(path.c_str(), &a.record);
        ASSERT_EQ(a.result, 1);
        EXPECT_EQ(a.record.frame_count, 3u);
        EXPECT_EQ(a.record.width, 30u);
        EXPECT_EQ(a.record.height, 20u);
        EXPECT_EQ(a.record.background_index, 6u);
        EXPECT_EQ(a.record.aspect, 17u);
        EXPECT_EQ(a.record.bits_per_pixel, 4u);
        EXPECT_EQ(a.record.interlace, interlace ? 1u : 0u);
        EXPECT_EQ(a.record.loop_count, 513);
        EXPECT_STREQ(a.record.comment, "round trip");
        EXPECT_EQ(std::string(a.record.app_id, 8), "NETSCAPE");
        enginetest::Image* src[] = {&f0, &f1, &f2};
        for (uint32_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            const GifFrame& e = a.frame(i);
            EXPECT_EQ(e.left, frames[i].left);
            EXPECT_EQ(e.top, frames[i].top);
            EXPECT_EQ(e.delay, frames[i].delay);
            EXPECT_EQ(e.disposal, frames[i].disposal);
            EXPECT_EQ(e.user_input, frames[i].user_input);
            EXPECT_EQ(e.transparent_index, frames[i].transparent_index);
            // The pixels begin behind a full table of 256 entries of 4 bytes, even though this
            // file has 16 colours. Block::pixels relies on that same offset.
            EXPECT_EQ(e.bits, reinterpret_cast<BYTE*>(e.dib) + e.dib->biSize + 1024);
            Bytes expected;
            for (const auto& row : src[i]->rows()) expected.insert(expected.end(), row.begin(), row.end());
            EXPECT_EQ(a.pixels(i), expected);
            for (int c = 0; c < 16; ++c) EXPECT_EQ(a.colour(i, c).rgbGreen, src[i]->colour(c).rgbGreen);
        }
        for (int c = 0; c < 16; ++c) EXPECT_EQ(a.record.palette[c].rgbBlue, palette[size_t(c)].rgbBlue);
    }
}

// The reader's own edge cases.
TEST(GifRead, EdgeCases) {
    const std::vector<RGBQUAD> two = {rgb(10, 20, 30), rgb(200, 100, 50)};
    const Bytes px = {1, 0, 1, 1, 0, 0};
    // Two colours would need one bit, but 2 is the smallest code size GIF allows, so codes start
    // at 3 bits.
    const LzwResult lzw = lzw_encode(px, 2);

    // A control extension whose transparent index is 44, the image separator.
    {
        GifBuilder b;
        // The byte 44 sits inside the control block. A reader that searched for the separator
        // byte, and did not step over the block by its length, would start the image there and
        // read a wrong size.
        b.screen(3, 2, two).control(0x01, 0, 44).image(0, 0, 3, 2, 2, lzw.data).trailer();
        Block first(open_first(b.bytes));
        ASSERT_TRUE(first);
        EXPECT_EQ(first.pixels(), px);
    }
    // Only a global table: a blank image of the screen size with that table;
    // entries 2-255 stay as a new block has them.
    {
        GifBuilder b;
        b.screen(5, 4, two).trailer();
        Block first(open_first(b.bytes));
        ASSERT_TRUE(first);
        EXPECT_EQ(first.width(), 5);
        EXPECT_EQ(first.height(), 4);
        // Round brackets matter here: they give twenty zero bytes, where braces would give the two
        // bytes 20 and 0.
        EXPECT_EQ(first.pixels(), Bytes(20, 0));
        EXPECT_EQ(first.colour(1).rgbRed, 200);
        EXPECT_EQ(first.colour(1).rgbBlue, 50);
        // The default colours are taken from a new block, so the test does not depend on what they
        // are.
        Block fresh(_LumoCreateDIB(1, 1));
        ASSERT_TRUE(fresh);
        for (int i = 2; i < 256; ++i) {
            RGBQUAD a = first.colour(i), e = fresh.colour(i);
            ASSERT_TRUE(a.rgbRed == e.rgbRed && a.rgbGreen == e.rgbGreen && a.rgbBlue == e.rgbBlue) << i;
        }
        Animation a;
        open_all(b.bytes, a);
        // The reader of all frames makes no blank image for such a file. It succeeds with no
        // frames and still hands over the global table.
        EXPECT_EQ(a.result, 1);
        EXPECT_EQ(a.record.frame_count, 0u);
        ASSERT_NE(a.record.palette, nullptr);
        EXPECT_EQ(a.record.palette[1].rgbGreen, 100);
    }
    // No image and no global table: no palette.
    {
        GifBuilder b;
        b.screen(5, 4).trailer();
        Animation a;
        open_all(b.bytes, a);
        EXPECT_EQ(a.result, 1);
        EXPECT_EQ(a.record.frame_count, 0u);
        EXPECT_EQ(a.record.palette, nullptr);
    }
    // An image smaller than the screen gives an image of its own size.
    {
        GifBuilder b;
        // The position 7, 9 must not move or pad the pixels in the result.
        b.screen(50, 40, two).image(7, 9, 3, 2, 2, lzw.data).trailer();
        Block first(open_first(b.bytes));
        ASSERT_TRUE(first);
        EXPECT_EQ(first.width(), 3);
        EXPECT_EQ(first.height(), 2);
        EXPECT_EQ(first.pixels(), px);
        EXPECT_EQ(first.colour(0).rgbGreen, 20);
    }
    // A control extension with packed 0x09: disposal 2 and a transparent index.
    // A local table replaces the global one for the first image.
    {
        GifBuilder b;
        // 0x09 is binary 00001001: bit 0 switches the transparent index on, and bits 2 to 4 hold
        // 2, the disposal.
        b.screen(3, 2, two).control(0x09, 33, 1).image(0, 0, 3, 2, 2, lzw.data, false, {rgb(1, 1, 1), rgb(2, 2, 2)})
            .trailer();
        Animation a;
        open_all(b.bytes, a);
        ASSERT_EQ(a.record.frame_count, 1u);
        EXPECT_EQ(a.frame(0).disposal, 2u);
        EXPECT_EQ(a.frame(0).transparent_index, 1);
        EXPECT_EQ(a.frame(0).delay, 33u);
        EXPECT_EQ(a.frame(0).user_input, 0u);
        EXPECT_EQ(a.colour(0, 1).rgbRed, 2);
        EXPECT_EQ(a.record.palette[1].rgbRed, 200);   // the global table
        Block first(open_first(b.bytes));
        ASSERT_TRUE(first);
        EXPECT_EQ(first.colour(1).rgbRed, 2);
    }
    // Disposal values above 3 are kept in three bits; reserved bits are not disposal.
    {
        GifBuilder b;
        // 0xFC is binary 11111100: bits 2 to 4 are all set, which gives 7, and bits 5 to 7 must
        // not leak into it. Bit 0 is clear, so the index byte 0 is ignored and the result is -1.
        b.screen(3, 2, two).control(0xFC, 0, 0).image(0, 0, 3, 2, 2, lzw.data).trailer();
        Animation a;
        open_all(b.bytes, a);
        ASSERT_EQ(a.record.frame_count, 1u);
        EXPECT_EQ(a.frame(0).disposal, 7u);
        EXPECT_EQ(a.frame(0).transparent_index, -1);
    }
}

namespace {

// Codes packed at explicit widths, for streams no encoder would make.
Bytes pack_codes(const std::vector<std::pair<uint32_t, int>>& codes) {
    // Does no counting of entries: the caller states each width and has to follow the decoder's
    // widening itself. Codes 4, 1 and 7 at 3 bits give the byte 0xCC and carry one bit over.
    Bytes out;
    uint64_t acc = 0;
    int bits = 0;
    for (auto [code, width] : codes) {
        acc |= uint64_t(code) << bits;
        bits += width;
        while (bits >= 8) {
            out.push_back(uint8_t(acc));
            acc >>= 8;
            bits -= 8;
        }
    }
    if (bits) out.push_back(uint8_t(acc));
    return out;
}

struct Malformed {
    const char* name;
    Bytes file;
    bool first_opens;              // _LumoOpenGIF gives an image
    // Empty also for a file that is refused, as there is nothing to compare.
    Bytes first_pixels;            // checked when not empty
    int32_t all_result;            // _LumoOpenGIFEx
    uint32_t frames;               // frames read when it succeeds
    // Runs only if the number of frames is as expected, so it may index them without a check.
    std::function<void(const Animation&)> check;
};

}  // namespace

// Malformed files: refused, or read as far as they are sound, never read or
// written out of bounds (the tests run under the sanitizers).
TEST(GifRead, MalformedFiles) {
    // Most cases put a sound frame behind the damaged part. Reading it correctly shows that the
    // reader found the end of the damage and did not lose its place in the file.
    const std::vector<RGBQUAD> four = test_palette(4, 3);
    const Bytes good_px = {3, 2, 1, 0, 1, 2};
    const Bytes good = lzw_encode(good_px, 2).data;
    // Gives back the builder it was passed, so a trailer can be chained on. The pixels are
    // good_px, 3 by 2.
    auto good_frame = [&](GifBuilder& b) -> GifBuilder& { return b.image(0, 0, 3, 2, 2, good); };
    // Returns a new builder each time, so the cases share no bytes.
    auto screen = [&]() {
        GifBuilder b;
        b.screen(3, 2, four);
        return b;
    };
    std::vector<Malformed> cases;

    // GIF allows code sizes 2 to 8. With another size the frame is dropped: the single-image
    // reader gives nothing, while the reader of all frames goes on to the sound frame.
    for (int size : {0, 9, 11, 255}) {
        GifBuilder b = screen();
        b.image(0, 0, 3, 2, size, good);
        good_frame(b).trailer();
        cases.push_back({"minimum code size out of range", b.bytes, false, {}, 1, 1,
                         [&](const Animation& a) { EXPECT_EQ(a.pixels(0), good_px); }});
    }
    {
        // Ten pixels of data for a 2 x 2 image, then another frame.
        GifBuilder b;
        // The image takes its four pixels and the other six are ignored. The frame behind it is 3
        // wide on a screen 2 wide and is still read at its full size.
        b.screen(2, 2, four).image(0, 0, 2, 2, 2, lzw_encode({1, 2, 3, 1, 2, 3, 1, 2, 3, 3}, 2).data);
        b.image(0, 0, 3, 2, 2, good).trailer();
        cases.push_back({"more pixels than the image", b.bytes, true, {1, 2, 3, 1}, 1, 2,
                         [&](const Animation& a) { EXPECT_EQ(a.pixels(1), good_px); }});
    }
    {
        // A long string run past the end: the copy is cut at the last pixel.
        // Strings of 1, 2, 3 and 4 pixels: the fourth is cut after 2.
        Bytes px(8, 2);
        // The codes after the clear are 2, 6, 7, 8 and so on. From 6 on each one names the entry
        // the decoder is only just making, so the case also covers a code equal to the next free
        // entry.
        Bytes data = lzw_encode(Bytes(40, 2), 2).data;
        GifBuilder b;
        b.screen(4, 2, four).image(0, 0, 4, 2, 2, data).trailer();
        cases.push_back({"a string that runs past the end", b.bytes, true, px, 1, 1, nullptr});
    }
    {
        // clear, 1, then 7 while the next entry is 7 (only 6 exists).
        Bytes data = pack_codes({{4, 3}, {1, 3}, {7, 3}, {1, 3}, {1, 3}, {5, 3}});
        GifBuilder b = screen();
        // Decoding of this image stops at the bad code: the pixel before it stays, and the two
        // valid codes behind it are not drawn. The image still counts as a frame.
        b.image(0, 0, 3, 2, 2, data);
        good_frame(b).trailer();
        cases.push_back({"a code not defined yet", b.bytes, true, {1, 0, 0, 0, 0, 0}, 1, 2,
                         [&](const Animation& a) { EXPECT_EQ(a.pixels(1), good_px); }});
    }
    {
        // The first code after a clear cannot be a table entry.
        Bytes data = pack_codes({{4, 3}, {6, 3}, {5, 3}});
        // Code 6 is the first entry that could exist, and nothing has been added since the clear.
        // No pixel is written, yet the image opens with zeros throughout.
        GifBuilder b = screen();
        b.image(0, 0, 3, 2, 2, data).trailer();
        cases.push_back({"a table code right after clear", b.bytes, true, Bytes(6, 0), 1, 1, nullptr});
    }
    {
        // Data that ends at the terminator without an end code.
        Bytes data = pack_codes({{4, 3}, {3, 3}, {2, 3}});
        GifBuilder b = screen();
        // The two pixels that were stored are kept and the other four stay 0. No end code is
        // needed for the next frame to be found.
        b.image(0, 0, 3, 2, 2, data);
        good_frame(b).trailer();
        cases.push_back({"no end code", b.bytes, true, {3, 2, 0, 0, 0, 0}, 1, 2, nullptr});
    }
    for (uint8_t length : {uint8_t(3), uint8_t(5), uint8_t(0)}) {
        // A control extension of another length is stepped over whole; the
        // next image gets no control data from it.
        GifBuilder b = screen();
        // These two are written byte by byte because control() puts out four field bytes whatever
        // the length. The packed byte 0x09 and the delay 5 would show up as disposal 2 and delay 5
        // if the block were taken after all.
        if (length == 0) b.raw({0x21, 0xF9, 0x00});
        else if (length == 3) b.raw({0x21, 0xF9, 0x03, 0x09, 0x05, 0x00, 0x00});
        else b.control(0x09, 5, 2, length);
        good_frame(b).trailer();
        cases.push_back({"control extension of another length", b.bytes, true, good_px, 1, 1, [](const Animation& a) {
                             EXPECT_EQ(a.frame(0).transparent_index, -1);
                             EXPECT_EQ(a.frame(0).disposal, 0u);
                             EXPECT_EQ(a.frame(0).delay, 0u);
                         }});
    }
    {
        GifBuilder b = screen();
        // The name is one byte short, so the count of 9 in its data must not be taken.
        b.extension(0xFF, {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.'}, {{1, 9, 0}});
        // The name is right, but the sub-block has 5 bytes where a loop count has 3, so the count
        // stays 0 while the name is kept. The last sub-block holds the bytes of an image separator
        // and a trailer, which must be passed over as data.
        b.extension(0xFF, {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'}, {{1, 7, 0, 0, 0}, {0x2C, 0x3B}});
        good_frame(b).trailer();
        cases.push_back({"application extensions of other lengths", b.bytes, true, good_px, 1, 1,
                         [](const Animation& a) {
                             EXPECT_EQ(a.record.loop_count, 0);
                             EXPECT_EQ(std::string(a.record.app_id, 8), "NETSCAPE");
                         }});
    }
    {
        GifBuilder b = screen();
        // The second comment replaces the first completely; leftover characters behind "xy" would
        // fail the comparison.
        b.comment("a longer first comment").comment("xy");
        good_frame(b).trailer();
        cases.push_back({"a shorter comment after a longer one", b.bytes, true, good_px, 1, 1,
                         [](const Animation& a) { EXPECT_STREQ(a.record.comment, "xy"); }});
    }
    {
        GifBuilder b = screen();
        // Only the first sub-block is kept. At 255 characters it is as long as a sub-block can be,
        // and the string read below ends there only if a zero byte follows it.
        b.extension(0xFE, Bytes(255, 'q'), {Bytes(255, 'r')});
        good_frame(b).trailer();
        cases.push_back({"a comment of 255 bytes and more", b.bytes, true, good_px, 1, 1, [](const Animation& a) {
                             EXPECT_EQ(std::string(a.record.comment), std::string(255, 'q'));
                         }});
    }
    {
        GifBuilder b;
        b.screen(3, 2, four, 0, 0, "PNG89a");
        good_frame(b).trailer();
        cases.push_back({"not a GIF signature", b.bytes, false, {}, 0, 0, nullptr});
        // Ten of the thirteen header bytes, with the signature put right again so that the missing
        // bytes are the only reason to refuse the file.
        Bytes header(b.bytes.begin(), b.bytes.begin() + 10);
        header[0] = 'G', header[1] = 'I', header[2] = 'F';
        cases.push_back({"a short header", header, false, {}, 0, 0, nullptr});
        cases.push_back({"an empty file", {}, false, {}, 0, 0, nullptr});
    }
    // Tries each side on its own, both together and zero; 32768 is one more than a signed 16-bit
    // number holds. The image inside is a sound one, so the refusal comes from the screen size
    // alone.
    for (auto [w, h] : {std::pair{40000u, 2u}, std::pair{3u, 32768u}, std::pair{0u, 2u}, std::pair{65535u, 65535u}}) {
        GifBuilder b;
        b.screen(w, h, four);
        good_frame(b).trailer();
        cases.push_back({"a screen size the engine does not take", b.bytes, false, {}, 0, 0, nullptr});
    }
    {
        // The data of the dropped frame holds a whole image block: read as
        // blocks it would become an extra frame.
        GifBuilder inner;
        inner.image(0, 0, 3, 2, 2, good);
        Bytes hidden = inner.bytes;
        GifBuilder b = screen();
        // Written from its parts, because image() would put real pixel data here: descriptor, code
        // size 2, then the hidden block as data.
        b.descriptor(0, 0, 40000, 1).raw({2}).raw(sub_blocks(hidden));
        good_frame(b);
        // A width of 0 is dropped in the same way. As the first image of the file is already one
        // of the dropped ones, the single-image reader gives nothing at all.
        b.descriptor(0, 0, 0, 5).raw({2}).raw(sub_blocks(hidden));
        b.trailer();
        cases.push_back({"frames larger than the engine takes", b.bytes, false, {}, 1, 1, [&](const Animation& a) {
                             EXPECT_EQ(a.pixels(0), good_px);
                         }});
    }
    {
        GifBuilder b = screen();
        good_frame(b);
        Bytes cut = b.bytes;
        b.image(0, 0, 3, 2, 2, lzw_encode(Bytes(6, 1), 2).data).trailer();
        // Twelve bytes of the second frame: ten of descriptor, the code size and the length of the
        // first sub-block, so the file stops before the first data byte. The unfinished frame is
        // not counted, and the one before it stays.
        cut.insert(cut.end(), b.bytes.begin() + long(cut.size()), b.bytes.begin() + long(cut.size()) + 12);
        cases.push_back({"ends inside the second frame's data", cut, true, good_px, 1, 1, nullptr});
        // Thirteen header bytes, twelve for four colours, ten of descriptor and two more, 37 in
        // all. With no complete frame the reader of all frames still succeeds, with a count of 0.
        Bytes first_cut(b.bytes.begin(), b.bytes.begin() + 13 + 12 + 10 + 2);
        cases.push_back({"ends inside the first frame's data", first_cut, false, {}, 1, 0, nullptr});
        // Seven of the twelve table bytes are there. Unlike a cut inside a frame, this makes both
        // readers refuse the file.
        Bytes table_cut(b.bytes.begin(), b.bytes.begin() + 20);
        cases.push_back({"ends inside the global table", table_cut, false, {}, 0, 0, nullptr});
    }
    {
        GifBuilder b = screen();
        good_frame(b);
        // The byte that should name the kind of extension is absent; what was read before it is
        // kept.
        b.raw({0x21});
        cases.push_back({"ends after an extension introducer", b.bytes, true, good_px, 1, 1, nullptr});
        GifBuilder c = screen();
        good_frame(c);
        // descriptor() runs before the argument of resize is worked out, as C++17 orders it, so
        // the 100 bytes come off the end of the new 768-byte table.
        c.descriptor(0, 0, 3, 2, false, test_palette(256)).bytes.resize(c.bytes.size() - 100);
        cases.push_back({"ends inside a local table", c.bytes, true, good_px, 1, 1, nullptr});
    }
    {
        // Noise bytes between blocks are passed over.
        GifBuilder b = screen();
        // None of the three is an extension introducer, an image separator or a trailer. A fourth
        // such byte follows the frame.
        b.raw({0x00, 0x17, 0x99});
        good_frame(b).raw({0x42}).trailer();
        cases.push_back({"stray bytes between blocks", b.bytes, true, good_px, 1, 1, nullptr});
    }

    for (const Malformed& c : cases) {
        SCOPED_TRACE(c.name);
        Block first(open_first(c.file));
        EXPECT_EQ(bool(first), c.first_opens);
        // An empty list means that the pixels are not compared, so the block has to be present and
        // the list filled.
        if (first && !c.first_pixels.empty()) {
            EXPECT_EQ(first.pixels(), c.first_pixels);
        }
        Animation a;
        open_all(c.file, a);
        EXPECT_EQ(a.result, c.all_result);
        if (a.result == 1) {
            EXPECT_EQ(a.record.frame_count, c.frames);
            // The count is tested again because EXPECT_EQ does not stop the test, and a check may
            // read a frame that is not there.
            if (c.check && a.record.frame_count == c.frames) c.check(a);
        } else {
            // A refused file leaves the record untouched.
            GifAnimation zero{};
            EXPECT_EQ(std::memcmp(&a.record, &zero, sizeof zero), 0);
        }
    }
}

// Reading through a handle leaves the file just past what was read.
TEST(GifRead, HandleLeftAfterTrailer) {
    GifBuilder b;
    b.screen(3, 2, test_palette(4)).image(0, 0, 3, 2, 2, lzw_encode({0, 1, 2, 3, 0, 1}, 2).data).trailer();
    // Four bytes behind the trailer give the position something to differ by: a reader that went
    // on to the end of the file would stop 4 bytes too far.
    b.raw({'t', 'a', 'i', 'l'});
    qltest::ScratchDir dir;
    const std::string path = write_temp(dir, b.bytes);
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    Animation a;
    EXPECT_EQ(_LumoOpenGIFHandleEx(file, &a.record), 1);
    // Moving by 0 from the current position changes nothing and returns where the handle stands.
    // The reader must not have closed it, as it stays with the caller, who closes it below.
    EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_CURRENT), DWORD(b.bytes.size() - 4));
    CloseHandle(file);
}

// Data that stops early, for images whose rows carry filler: the decoded
// pixels land in the top rows, every other pixel and every filler byte is 0.
TEST(GifRead, PartialImagesKeepZeroElsewhere) {
    // The widths give different amounts of filler: 3 bytes a row for 5, 13 and 1, 2 for 6, and
    // none for 8.
    for (auto [w, h] : {std::pair{5, 7}, std::pair{8, 3}, std::pair{13, 13}, std::pair{1, 9}, std::pair{6, 1}}) {
        const int total = w * h;
        for (int n : {1, w, w + 1, total / 2, total / 2 + 1, total - 1, total}) {
            // For 6 x 1 the value w + 1 is 7, more than the image holds, and is left out.
            if (n < 1 || n > total) continue;
            for (bool interlace : {false, true}) {
                SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " with " + std::to_string(n) + " pixels" +
                             (interlace ? ", interlaced" : ""));
                Bytes stored;   // in file order
                // Values run from 1 to 15 and are never 0, so a pixel that was written can be told
                // from one left alone.
                for (int i = 0; i < n; ++i) stored.push_back(uint8_t(1 + (i * 7) % 15));
                GifBuilder b;
                b.screen(uint32_t(w), uint32_t(h), test_palette(16))
                    .image(0, 0, uint32_t(w), uint32_t(h), 4, lzw_encode(stored, 4).data, interlace)
                    .trailer();
                // Expected memory: bottom-up rows of stride bytes.
                const int stride = (w + 3) & ~3;
                // order[k] is the display row of the k-th row in the file; without interlace the
                // two are equal.
                std::vector<int> order;
                static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
                for (int pass = 0; pass < (interlace ? 4 : 1); ++pass)
                    for (int y = interlace ? kStart[pass] : 0; y < h; y += interlace ? kStep[pass] : 1)
                        order.push_back(y);
                Bytes expected(size_t(stride) * size_t(h), 0);
                // Pixel i lies in file row i / w and column i % w, and the display row is then
                // turned upside down. For 5 x 7 with interlace, pixel 6 is in file row 1, which is
                // display row 4 and so memory row 2; with column 1 its offset is 2 * 8 + 1 = 17.
                for (int i = 0; i < n; ++i)
                    expected[size_t(h - 1 - order[size_t(i / w)]) * size_t(stride) + size_t(i % w)] = stored[size_t(i)];
                Block first(open_first(b.bytes));
                ASSERT_TRUE(first);
                // Reads the memory directly, because pixels() leaves out the filler bytes that
                // this test also wants to see as 0.
                const BYTE* bits = reinterpret_cast<BYTE*>(first.info()) + first.info()->biSize + 1024;
                EXPECT_EQ(Bytes(bits, bits + expected.size()), expected);
            }
        }
    }
}
