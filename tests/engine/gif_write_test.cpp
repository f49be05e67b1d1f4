// The GIF writer: the layout of what it writes, the LZW stream, and files
// that giflib and Pillow read back to the same pixels and animation data.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "copy_fixture.h"
#include "gif_fixture.h"

using namespace giftest;
using enginetest::Image;

namespace {

// An image with `depth`-bit values (and stray high bits the writer masks off).
Image pattern_image(int32_t width, int32_t height, int depth, int seed = 0) {
    Image image(width, height);
    image.paint([&](int x, int y) {
        // The value is cut to eight bits on return. At x=2, y=1, seed 0 it is 27 ^ 2 = 25 (0x19);
        // a 4-bit file keeps 9 of that and a 1-bit file keeps 1.
        uint32_t v = uint32_t(x * 7 + y * 13 + seed) ^ uint32_t((x * y + seed) % 5);
        return uint8_t(v);
    });
    // Blue runs down from 255, so no two entries are equal and a shifted or swapped table shows
    // up. The seed moves only red.
    for (int i = 0; i < 256; ++i) image.set_colour(i, (i * 3 + seed) & 255, (i * 17) & 255, (255 - i) & 255);
    (void)depth;
    return image;
}

// A noisy image: no long runs, so the code table fills many times.
Image noise_image(int32_t width, int32_t height, uint32_t seed) {
    Image image(width, height);
    uint32_t s = seed;
    image.paint([&](int, int) {
        // The unsigned product wraps modulo 2^32 by design, so a given seed repeats the same
        // sequence in every run.
        s = s * 1103515245u + 12345u;
        // Bits 16 to 23 are used because the low bits of such a generator repeat after short
        // periods, which would give LZW patterns to compress.
        return uint8_t(s >> 16);
    });
    for (int i = 0; i < 256; ++i) image.set_colour(i, i, 255 - i, (i * 5) & 255);
    return image;
}

// Gives the pixels a reader should return: each value cut to its low `depth` bits, row after row.
// Depth 4 masks with 15, so 0x19 becomes 9. The test images use all eight bits, so comparing with
// the unmasked pixels would fail at lower depths.
Bytes masked_pixels(Image& image, int depth) {
    Bytes out;
    for (const auto& row : image.rows())
        for (uint8_t v : row) out.push_back(uint8_t(v & ((1 << depth) - 1)));
    return out;
}

Bytes save_single(Image& image, int depth, bool interlace, int32_t transparent, const char* comment) {
    qltest::ScratchDir dir;
    const std::string path = dir.file("out.gif");
    // EXPECT is used because gtest's ASSERT macros return without a value and cannot stand in a
    // function that returns Bytes. After a failed save the caller still goes on with whatever was
    // read.
    EXPECT_EQ(_LumoSaveGIF(path.c_str(), image.info(), image.bits(), depth, interlace ? 1 : 0, transparent, comment),
              1);
    // The bytes are read before `dir` goes out of scope, so callers never depend on the scratch
    // file.
    return qltest::read_file(path);
}

std::map<std::string, std::string> pillow_describe(const std::string& path) {
    std::map<std::string, std::string> out;
    std::string text;
    const std::string python = qltest::python_with_pillow();
    // An empty map stands for both a missing Python and a script that failed. Looking up a key
    // then yields an empty string, so the caller's comparisons fail instead of crashing.
    if (python.empty()) return out;
    const std::string script = qltest::source_dir() + "/tests/engine/gif_pillow.py";
    if (qltest::run_command(python + " " + script + " describe '" + path + "'", &text) != 0) return out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // Only the first '=' splits the line, so a value may contain more of them; "size=19x11"
        // becomes key "size" with value "19x11". Lines without '=' are dropped.
        size_t eq = line.find('=');
        if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return out;
}

std::string hex(const Bytes& b) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (uint8_t v : b) {
        // High nibble first, in lower case: 0x5A gives "5a". The strings are compared exactly with
        // the script's output, so case and order matter.
        s += digits[v >> 4];
        s += digits[v & 15];
    }
    return s;
}

}  // namespace

// What the single-image writer puts where.
TEST(GifWrite, SingleImageLayout) {
    struct Case {
        const char* name;
        int depth;
        int32_t transparent;
        bool interlace;
        const char* comment;
        // Expected flags byte of the screen descriptor: 0x80 for a global table, depth - 1 in bits
        // 4 to 6 and again in bits 0 to 2. Depth 4 gives 0x80 | 0x30 | 3 = 0xB3.
        uint8_t packed;
        int global_entries;
        // LZW minimum code size. It equals the depth except for 1-bit images, where GIF requires
        // 2.
        int min_size;
        // True only when the transparent index fits the table: 3 fits 16 entries at depth 4, while
        // 16 and -1 do not.
        bool control;
        // The transparent index when there is one, otherwise 0.
        uint8_t background;
        // Bytes expected in the comment block. Zero means that no block is written at all, for a
        // null pointer as well as for an empty string.
        size_t comment_length;
    };
    // Has to outlive `cases`, which keeps only its c_str() pointer. Its 300 characters are
    // expected to be cut to 255.
    const std::string long_comment(300, 'c');
    const Case cases[] = {
        {"1-bit", 1, -1, false, nullptr, 0x80, 2, 2, false, 0, 0},
        {"2-bit", 2, -1, false, "", 0x91, 4, 2, false, 0, 0},
        {"4-bit, transparent 16 is none", 4, 16, false, nullptr, 0xB3, 16, 4, false, 0, 0},
        {"8-bit, transparent 255", 8, 255, false, "hello", 0xF7, 256, 8, true, 255, 5},
        {"8-bit, transparent -1, interlaced", 8, -1, true, long_comment.c_str(), 0xF7, 256, 8, false, 0, 255},
        {"4-bit, transparent 3", 4, 3, true, nullptr, 0xB3, 16, 4, true, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image image = pattern_image(5, 3, c.depth);
        Bytes file = save_single(image, c.depth, c.interlace, c.transparent, c.comment);
        ParsedGif g = parse_gif(file);
        EXPECT_EQ(g.signature, "GIF89a");
        EXPECT_EQ(g.width, 5u);
        EXPECT_EQ(g.height, 3u);
        EXPECT_EQ(g.packed, c.packed);
        EXPECT_EQ(g.global_entries, c.global_entries);
        EXPECT_EQ(g.background, c.background);
        EXPECT_EQ(g.aspect, 0);
        EXPECT_TRUE(g.trailer_last);
        ASSERT_EQ(g.count('I'), 1);
        EXPECT_EQ(g.count('G'), c.control ? 1 : 0);
        if (c.control) {
            EXPECT_EQ(g.blocks[0].kind, 'G');   // before the image
            EXPECT_EQ(g.blocks[0].length, 4);
            // Only the transparency flag is set; disposal and user input stay 0 for a single
            // image.
            EXPECT_EQ(g.blocks[0].packed, 0x01);
            EXPECT_EQ(g.blocks[0].delay, 0u);
            EXPECT_EQ(g.blocks[0].index, uint8_t(c.transparent));
        }
        const ParsedBlock* im = g.first('I');
        // 0x40 is the interlace bit. Bit 7 stays clear, so the image uses the global table.
        EXPECT_EQ(im->packed, c.interlace ? 0x40 : 0x00);
        EXPECT_EQ(im->min_size, c.min_size);
        EXPECT_EQ(im->left, 0u);
        EXPECT_EQ(im->top, 0u);
        // The first code is a clear code at width m + 1.
        std::vector<ListedCode> codes = list_codes(im->data, c.min_size);
        ASSERT_FALSE(codes.empty());
        // With m = 2 the clear code is 4, written in 3 bits, and the end code is 5; with m = 8
        // they are 256, in 9 bits, and 257.
        EXPECT_EQ(codes[0].code, 1u << c.min_size);
        EXPECT_EQ(codes[0].width, c.min_size + 1);
        EXPECT_EQ(codes.back().code, (1u << c.min_size) + 1);
        // The global table holds the image's first entries.
        EXPECT_EQ(file[13], image.colour(0).rgbRed);
        EXPECT_EQ(file[14], image.colour(0).rgbGreen);
        EXPECT_EQ(file[15], image.colour(0).rgbBlue);
        // The table starts at byte 13, after the 6-byte signature and the 7-byte screen
        // descriptor, with three bytes per entry. The last of 16 entries is at 13 + 15 * 3 = 58.
        EXPECT_EQ(file[13 + size_t(c.global_entries - 1) * 3], image.colour(c.global_entries - 1).rgbRed);
        const ParsedBlock* comment = g.first('C');
        if (c.comment_length == 0) {
            EXPECT_EQ(comment, nullptr);
        } else {
            ASSERT_NE(comment, nullptr);
            EXPECT_EQ(comment->length, c.comment_length);
            EXPECT_EQ(std::string(comment->data.begin(), comment->data.end()),
                      std::string(c.comment, c.comment_length));
            EXPECT_EQ(g.blocks.back().kind, 'C');   // after the image, before the trailer
        }
    }
}

// A comment is measured within 255 bytes and the caller's buffer is only
// read: a buffer of 300 bytes without any terminating zero stays as it was.
TEST(GifWrite, CommentIsReadOnlyAndBounded) {
    char* comment = static_cast<char*>(std::malloc(300));
    // No byte is zero, so an unbounded strlen would run past the allocation.
    std::memset(comment, 'k', 300);
    Image image = pattern_image(4, 4, 8);
    Bytes file = save_single(image, 8, false, -1, comment);
    for (int i = 0; i < 300; ++i) ASSERT_EQ(comment[i], 'k') << i;
    std::free(comment);
    ParsedGif parsed = parse_gif(file);
    const ParsedBlock* c = parsed.first('C');
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->data, Bytes(255, 'k'));

    // The same for an animation's comment field filled to the end.
    GifAnimation a{};
    RGBQUAD palette[256] = {};
    // The values after the pixel pointer are left, top, transparent index, delay, disposal and
    // user input flag.
    GifFrame frame{image.info(), image.bits(), 0, 0, -1, 0, 0, 0};
    GifFrame* frames[] = {&frame};
    a.frame_count = 1;
    a.width = 4;
    a.height = 4;
    a.bits_per_pixel = 8;
    a.palette = palette;
    a.frames = frames;
    // Fills the whole array, leaving no terminator inside the field, so the writer has to stop by
    // count.
    std::memset(a.comment, 'z', sizeof a.comment);
    qltest::ScratchDir dir;
    ASSERT_EQ(_LumoSaveGIFEx(dir.file("a.gif").c_str(), &a), 1);
    for (char ch : a.comment) ASSERT_EQ(ch, 'z');
    parsed = parse_gif(qltest::read_file(dir.file("a.gif")));
    // Looked up again because `parsed` has just been replaced, and the earlier pointer belonged to
    // the previous result.
    c = parsed.first('C');
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->data, Bytes(255, 'z'));
}

// Interlaced output takes the rows in pass order: read line by line,
// giflib returns them as stored.
TEST(GifWrite, InterlacedRowOrder) {
    Image image(3, 10);
    // Every pixel holds its row number, so one pixel per line tells which row was written. Rows 0
    // to 9 fit the 4-bit depth used below.
    image.paint([](int, int y) { return y; });
    qltest::ScratchDir dir;
    const std::string path = dir.file("i.gif");
    ASSERT_EQ(_LumoSaveGIF(path.c_str(), image.info(), image.bits(), 4, 1, -1, nullptr), 1);
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    ASSERT_NE(gif, nullptr);
    GifRecordType type;
    do {
        ASSERT_EQ(DGifGetRecordType(gif, &type), GIF_OK);
        if (type == EXTENSION_RECORD_TYPE) {
            int code;
            GifByteType* ext;
            // An extension is a chain of sub-blocks that must be read to its end, where giflib
            // sets `ext` to null, before the next record type can be read.
            ASSERT_EQ(DGifGetExtension(gif, &code, &ext), GIF_OK);
            while (ext) ASSERT_EQ(DGifGetExtensionNext(gif, &ext), GIF_OK);
        }
    } while (type != IMAGE_DESC_RECORD_TYPE);
    ASSERT_EQ(DGifGetImageDesc(gif), GIF_OK);
    EXPECT_TRUE(gif->Image.Interlace);
    std::vector<int> order;
    GifPixelType line[3];
    for (int i = 0; i < 10; ++i) {
        // DGifGetLine hands out lines in file order and does not undo interlacing, which is what
        // makes the stored order visible.
        ASSERT_EQ(DGifGetLine(gif, line, 3), GIF_OK);
        order.push_back(line[0]);
    }
    DGifCloseFile(gif, &error);
    // Four passes: from row 0 in steps of 8 (0, 8), from 4 in steps of 8 (4), from 2 in steps of 4
    // (2, 6), from 1 in steps of 2 (1, 3, 5, 7, 9).
    EXPECT_EQ(order, (std::vector<int>{0, 8, 4, 2, 6, 1, 3, 5, 7, 9}));
}

// When the table fills, a clear code at width 12 follows the code that made
// entry 4095, and the codes restart at width m + 1.
TEST(GifWrite, FullTableWritesClearAtWidth12) {
    Image image = noise_image(200, 100, 7);
    Bytes file = save_single(image, 8, false, -1, nullptr);
    ParsedGif parsed = parse_gif(file);
    const ParsedBlock* im = parsed.first('I');
    ASSERT_NE(im, nullptr);
    std::vector<ListedCode> codes = list_codes(im->data, 8);
    // After the opening clear, codes 258 .. 4095 are made by 3838 codes.
    const size_t per_table = 4096 - 258;
    // Guards the fixed indexes below. Index 0 is the opening clear, 1 to 3838 fill the first
    // table, 3839 clears it, 3840 to 7677 fill the second and 7678 clears again.
    ASSERT_GT(codes.size(), 2 * per_table + 3);
    EXPECT_EQ(codes[0].code, 256u);
    // A clear before the table is full would also decode correctly, so only this loop notices one.
    for (size_t i = 1; i <= per_table; ++i) ASSERT_NE(codes[i].code, 256u) << i;
    EXPECT_EQ(codes[per_table].width, 12);
    EXPECT_EQ(codes[per_table + 1].code, 256u);
    EXPECT_EQ(codes[per_table + 1].width, 12);
    // Width 9 is m + 1 for 8-bit data. A decoder resets its width at the clear code, so a writer
    // that stayed at 12 bits would lose step here.
    EXPECT_EQ(codes[per_table + 2].width, 9);
    EXPECT_EQ(codes[2 * per_table + 2].code, 256u);
}

// Single images in every depth decode in giflib to the same pixels, table,
// transparency and comment.
TEST(GifWrite, SingleImagesDecodeInGiflib) {
    struct Case {
        int32_t width, height;
        int depth;
        bool interlace;
        int32_t transparent;
        const char* comment;
        bool noise;
    };
    // The sizes reach edge cases: a single pixel, a 3-row interlaced image whose second pass (from
    // row 4) has no rows, and noise large enough to refill the code table. Each transparent index
    // is -1 or fits its table.
    const Case cases[] = {
        {1, 1, 1, false, -1, nullptr, false},   {5, 3, 1, true, 1, "one bit", false},
        {13, 10, 2, true, -1, nullptr, false},  {17, 9, 4, false, 7, "x", false},
        {64, 33, 8, true, 200, "interlaced", false}, {300, 200, 8, false, -1, nullptr, true},
        {257, 131, 8, true, 0, nullptr, true},  {123, 77, 4, false, -1, nullptr, true},
        {1000, 3, 1, false, -1, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " depth " + std::to_string(c.depth));
        Image image = c.noise ? noise_image(c.width, c.height, uint32_t(c.width)) : pattern_image(c.width, c.height, c.depth);
        qltest::ScratchDir dir;
        const std::string path = dir.file("s.gif");
        ASSERT_EQ(_LumoSaveGIF(path.c_str(), image.info(), image.bits(), c.depth, c.interlace, c.transparent, c.comment), 1);
        GiflibFile g = giflib_read(path);
        ASSERT_TRUE(g.ok);
        ASSERT_EQ(g.frames.size(), 1u);
        EXPECT_EQ(g.width, c.width);
        EXPECT_EQ(g.height, c.height);
        const GiflibFrame& f = g.frames[0];
        EXPECT_EQ(f.interlace, c.interlace);
        // Interlaced cases are compared in the same way, so both sides must list the rows from top
        // to bottom.
        EXPECT_EQ(f.raster, masked_pixels(image, c.depth));
        ASSERT_EQ(g.global.size(), size_t(1) << c.depth);
        for (size_t i = 0; i < g.global.size(); ++i) {
            EXPECT_EQ(g.global[i].rgbRed, image.colour(int(i)).rgbRed);
            EXPECT_EQ(g.global[i].rgbGreen, image.colour(int(i)).rgbGreen);
            EXPECT_EQ(g.global[i].rgbBlue, image.colour(int(i)).rgbBlue);
        }
        // A plain sign test is enough because no case here has an index beyond its table.
        EXPECT_EQ(f.has_control, c.transparent >= 0);
        if (f.has_control) {
            EXPECT_EQ(f.control.TransparentColor, c.transparent);
        }
        if (c.comment && *c.comment) {
            EXPECT_EQ(g.comments, std::vector<std::string>{c.comment});
        } else {
            EXPECT_TRUE(g.comments.empty());
        }
    }
}

namespace {

// Three frames: the second with its own colours (a local table), varied
// positions, delays, disposals (one needing the mask), input flag and
// transparency.
struct AnimationSource {
    // The record points into this object: at its frames, its palette and, through the frames, its
    // images. A copy would still point into the original, so use it where it was built.
    Image f0 = pattern_image(20, 12, 8, 0);
    Image f1 = pattern_image(7, 5, 8, 9);
    Image f2 = noise_image(16, 16, 3);
    std::vector<RGBQUAD> palette;
    GifFrame frames[3];
    GifFrame* pointers[3];
    GifAnimation record{};

    explicit AnimationSource(bool interlace) {
        for (int i = 0; i < 256; ++i) palette.push_back(f0.colour(i));
        // f2 takes over f0's colours and keeps its noise pixels, so it needs no local table.
        for (int i = 0; i < 256; ++i) f2.colour(i) = palette[size_t(i)];
        f1.colour(77) = rgb(1, 2, 3);   // differs from the palette: local table
        frames[0] = GifFrame{f0.info(), f0.bits(), 0, 0, -1, 10, 1, 0};
        // Seed 9 also shifts every red in f1 by 9 against the palette. Index 77 is the transparent
        // one here.
        frames[1] = GifFrame{f1.info(), f1.bits(), 5, 3, 77, 25, 2, 1};
        // Without a pixel pointer the writer must find the pixels through info(); the raster check
        // below still expects f2's own. The 16 rows from top 1 reach beyond the 12-row screen, and
        // position and size must be kept as given.
        frames[2] = GifFrame{f2.info(), nullptr, 2, 1, 300, 65535, 9, 0};   // 300: no transparency
        for (int i = 0; i < 3; ++i) pointers[i] = &frames[i];
        record.frame_count = 3;
        record.width = 20;
        record.height = 12;
        record.background_index = 4;
        record.aspect = 49;
        record.bits_per_pixel = 8;
        record.interlace = interlace;
        record.loop_count = 3;
        record.palette = palette.data();
        record.frames = pointers;
        std::strcpy(record.comment, "made by the engine");
    }
};

}  // namespace

// The same file is checked twice, first byte by byte through parse_gif and then through giflib, so
// a mistake shared by writer and parser would still show.
TEST(GifWrite, AnimationLayoutAndGiflib) {
    for (bool interlace : {false, true}) {
        SCOPED_TRACE(interlace ? "interlaced" : "plain");
        AnimationSource src(interlace);
        qltest::ScratchDir dir;
        const std::string path = dir.file("anim.gif");
        ASSERT_EQ(_LumoSaveGIFEx(path.c_str(), &src.record), 1);
        Bytes file = qltest::read_file(path);

        ParsedGif g = parse_gif(file);
        EXPECT_EQ(g.packed, 0xF7);
        EXPECT_EQ(g.background, 4);
        EXPECT_EQ(g.aspect, 49);
        ASSERT_EQ(g.blocks[0].kind, 'A');
        // The application name, then sub-block id 1 and the loop count 3 as a little-endian 16-bit
        // value. The sub-block length bytes are not part of `data`.
        EXPECT_EQ(g.blocks[0].data, (Bytes{'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 1, 3, 0}));
        ASSERT_EQ(g.count('G'), 3);
        ASSERT_EQ(g.count('I'), 3);
        std::vector<const ParsedBlock*> controls, images;
        for (const ParsedBlock& b : g.blocks) {
            if (b.kind == 'G') controls.push_back(&b);
            if (b.kind == 'I') images.push_back(&b);
        }
        // Disposal 9 is written masked: (9 & 7) << 2; reserved bits stay clear.
        EXPECT_EQ(controls[0]->packed, 0x04);
        // Disposal 2 << 2 = 8, user input 2 and transparency 1, together 0x0B.
        EXPECT_EQ(controls[1]->packed, 0x08 | 0x02 | 0x01);
        EXPECT_EQ(controls[1]->index, 77);
        EXPECT_EQ(controls[2]->packed, 0x04);
        EXPECT_EQ(controls[2]->delay, 65535u);
        EXPECT_EQ(images[0]->local_entries, 0);
        EXPECT_EQ(images[1]->local_entries, 256);
        // 0x80 marks a local table and the low bits 7 give its size, 2^(7 + 1) = 256 entries. With
        // interlacing the byte is 0xC7.
        EXPECT_EQ(images[1]->packed, (interlace ? 0x40 : 0) | 0x87);
        EXPECT_EQ(images[2]->local_entries, 0);
        EXPECT_EQ(images[1]->left, 5u);
        EXPECT_EQ(images[1]->top, 3u);
        EXPECT_EQ(g.blocks.back().kind, 'C');
        EXPECT_TRUE(g.trailer_last);

        GiflibFile lib = giflib_read(path);
        ASSERT_TRUE(lib.ok);
        ASSERT_EQ(lib.frames.size(), 3u);
        EXPECT_EQ(lib.loop_count, 3);
        EXPECT_EQ(lib.comments, std::vector<std::string>{"made by the engine"});
        Image* images_src[] = {&src.f0, &src.f1, &src.f2};
        // The third value is what remains of disposal 9 after masking: 9 & 7 = 1.
        const int disposal[] = {1, 2, 1};
        const int delay[] = {10, 25, 65535};
        // giflib reports -1 when the transparency flag is clear, so both the given -1 and the
        // out-of-range 300 come back as -1.
        const int transparent[] = {-1, 77, -1};
        const bool input[] = {false, true, false};
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            const GiflibFrame& f = lib.frames[size_t(i)];
            EXPECT_EQ(f.left, int(src.frames[i].left));
            EXPECT_EQ(f.top, int(src.frames[i].top));
            EXPECT_EQ(f.width, images_src[i]->width());
            EXPECT_EQ(f.height, images_src[i]->height());
            EXPECT_EQ(f.raster, masked_pixels(*images_src[i], 8));
            // These are the colours in force for the frame. Frames 0 and 2 have no local table, so
            // theirs come from the global one.
            ASSERT_EQ(f.colours.size(), 256u);
            for (int e = 0; e < 256; ++e) {
                EXPECT_EQ(f.colours[size_t(e)].rgbRed, images_src[i]->colour(e).rgbRed);
                EXPECT_EQ(f.colours[size_t(e)].rgbBlue, images_src[i]->colour(e).rgbBlue);
            }
            // Unlike a single image, an animation frame has a control extension even without
            // transparency.
            ASSERT_TRUE(f.has_control);
            EXPECT_EQ(f.control.DisposalMode, disposal[i]);
            EXPECT_EQ(f.control.DelayTime, delay[i]);
            EXPECT_EQ(f.control.TransparentColor, transparent[i]);
            EXPECT_EQ(f.control.UserInputFlag, input[i]);
        }
    }
}

// A one-frame animation carries the loop extension and a control extension
// without disposal or delay.
TEST(GifWrite, OneFrameAnimation) {
    Image image = pattern_image(6, 6, 4);
    std::vector<RGBQUAD> palette(256);
    for (int i = 0; i < 256; ++i) palette[size_t(i)] = image.colour(i);
    // Delay 50, disposal 3 and the input flag are set on purpose: the checks below expect all
    // three to be written as 0 when there is only one frame.
    GifFrame frame{image.info(), image.bits(), 0, 0, -1, 50, 3, 1};
    GifFrame* frames[] = {&frame};
    GifAnimation a{};
    a.frame_count = 1;
    a.width = 6;
    a.height = 6;
    a.bits_per_pixel = 4;
    a.palette = palette.data();
    a.frames = frames;
    qltest::ScratchDir dir;
    ASSERT_EQ(_LumoSaveGIFEx(dir.file("one.gif").c_str(), &a), 1);
    ParsedGif g = parse_gif(qltest::read_file(dir.file("one.gif")));
    EXPECT_EQ(g.packed, 0xB3);
    EXPECT_EQ(g.global_entries, 16);
    // Loop, control and image only. `a` was zero-initialised, so its comment is empty and adds no
    // block.
    ASSERT_EQ(g.blocks.size(), 3u);
    EXPECT_EQ(g.blocks[0].kind, 'A');
    EXPECT_EQ(g.blocks[1].kind, 'G');
    EXPECT_EQ(g.blocks[1].packed, 0);
    EXPECT_EQ(g.blocks[1].delay, 0u);
    EXPECT_EQ(g.blocks[2].kind, 'I');
    EXPECT_EQ(g.blocks[2].local_entries, 0);   // the first 16 entries match
    EXPECT_EQ(g.blocks[2].min_size, 4);
}

// Pillow reads the engine's files to the same pixels, table, transparency,
// loop, delays and disposals.
TEST(GifWrite, PillowReadsEngineFiles) {
    if (qltest::python_with_pillow().empty()) GTEST_SKIP() << "no Python with Pillow";
    {
        Image image = pattern_image(19, 11, 8, 4);
        qltest::ScratchDir dir;
        const std::string path = dir.file("p.gif");
        ASSERT_EQ(_LumoSaveGIF(path.c_str(), image.info(), image.bits(), 8, 1, 42, "pillow check"), 1);
        auto d = pillow_describe(path);
        EXPECT_EQ(d["n_frames"], "1");
        EXPECT_EQ(d["size"], "19x11");
        EXPECT_EQ(d["mode0"], "P");
        // The file is interlaced, so this also shows that Pillow puts the rows back in display
        // order.
        EXPECT_EQ(d["pixels0"], hex(masked_pixels(image, 8)));
        Bytes palette;
        for (int i = 0; i < 256; ++i)
            palette.insert(palette.end(), {image.colour(i).rgbRed, image.colour(i).rgbGreen, image.colour(i).rgbBlue});
        EXPECT_EQ(d["palette0"], hex(palette));
        // Pillow keeps no comment that follows the image; giflib checks it above.
        EXPECT_EQ(d["frame0"], "duration:0,disposal:0,transparency:42");
    }
    {
        AnimationSource src(true);
        qltest::ScratchDir dir;
        const std::string path = dir.file("a.gif");
        ASSERT_EQ(_LumoSaveGIFEx(path.c_str(), &src.record), 1);
        auto d = pillow_describe(path);
        EXPECT_EQ(d["n_frames"], "3");
        EXPECT_EQ(d["loop"], "3");
        EXPECT_EQ(d["pixels0"], hex(masked_pixels(src.f0, 8)));
        // GIF delays count hundredths of a second and Pillow reports milliseconds: 10 becomes 100,
        // and 65535 becomes 655350.
        EXPECT_EQ(d["frame0"], "duration:100,disposal:1,transparency:none");
        // The first 25 characters end at the "t" of "transparency", so the value Pillow reports
        // for later frames is left open.
        EXPECT_EQ(d["frame1"].substr(0, 25), "duration:250,disposal:2,t");
        EXPECT_EQ(d["frame2"].substr(0, 27), "duration:655350,disposal:1,");
    }
}

// A failed write is reported and never replaces the old file.
TEST(GifWrite, FailedWritesReportZero) {
    // 90000 noise pixels hardly compress, so the output runs well past the 4096-byte limit set
    // below.
    Image image = noise_image(300, 300, 1);
    std::vector<RGBQUAD> palette(256);
    GifFrame frame{image.info(), image.bits(), 0, 0, -1, 0, 0, 0};
    GifFrame* frames[] = {&frame};
    GifAnimation a{};
    a.frame_count = 1;
    a.width = 300;
    a.height = 300;
    a.bits_per_pixel = 8;
    a.palette = palette.data();
    a.frames = frames;

    // A device that refuses every write.
    HANDLE full = CreateFileA("/dev/full", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(full, INVALID_HANDLE_VALUE);
    EXPECT_EQ(_LumoSaveGIFHandle(full, image.info(), image.bits(), 8, 0, -1, nullptr), 0);
    // The handle must still be open after the first failure, and it is the caller who closes it
    // below.
    EXPECT_EQ(_LumoSaveGIFHandleEx(full, &a), 0);
    CloseHandle(full);

    // Writes that stop part-way (a file size limit): the old file survives
    // and no temporary file is left beside it.
    qltest::ScratchDir dir;
    const std::string path = dir.file("old.gif");
    // 100 bytes that are not a GIF, so any replacement or truncation shows in the comparison.
    const Bytes old_bytes(100, 0x5A);
    ASSERT_TRUE(qltest::write_file(path, old_bytes));
    // Starting at -1 keeps a save that never ran from passing as a reported failure, which is 0.
    int32_t single = -1, animation = -1;
    // The lambda only stores the results; they are checked after the call, outside the size limit.
    ASSERT_TRUE(qltest::with_file_size_limit(4096, [&] {
        single = _LumoSaveGIF(path.c_str(), image.info(), image.bits(), 8, 0, -1, nullptr);
        animation = _LumoSaveGIFEx(path.c_str(), &a);
    }));
    EXPECT_EQ(single, 0);
    EXPECT_EQ(animation, 0);
    EXPECT_EQ(qltest::read_file(path), old_bytes);
    size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        (void)e;
        ++entries;
    }
    // Only old.gif may remain; a leftover temporary file would make the count 2.
    EXPECT_EQ(entries, 1u);

    // Arguments no GIF can hold fail before the old file is touched.
    EXPECT_EQ(_LumoSaveGIF(path.c_str(), image.info(), image.bits(), 9, 0, -1, nullptr), 0);
    EXPECT_EQ(_LumoSaveGIF(path.c_str(), image.info(), image.bits(), 0, 0, -1, nullptr), 0);
    // The animation writer has to refuse depth 0 as well. The record is otherwise the one used
    // above, so the depth is the only new reason to fail.
    a.bits_per_pixel = 0;
    EXPECT_EQ(_LumoSaveGIFEx(path.c_str(), &a), 0);
    EXPECT_EQ(qltest::read_file(path), old_bytes);

    // A folder that does not exist: nothing can be created.
    EXPECT_EQ(_LumoSaveGIF(dir.file("missing/x.gif").c_str(), image.info(), image.bits(), 8, 0, -1, nullptr), 0);
}
