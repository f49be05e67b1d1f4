// The PNG codec against libpng, Pillow and pngcheck: files of every colour
// type and depth made at test time are read to libpng's pixels; files
// written here pass pngcheck and read back the same in libpng and Pillow.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "files/png.h"
#include "memory_stream.h"
#include "testutil.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Samples per pixel: colour type 2 gives 3 (RGB), 4 gives 2 (grey and alpha), 6 gives 4 (RGBA).
// Types 0 and 3 hold one sample, a grey level or a palette index, and fall to the final 1, as
// would an unknown type.
int ChannelsOf(int colour_type) {
    return colour_type == 2 ? 3 : colour_type == 4 ? 2 : colour_type == 6 ? 4 : 1;
}

// Bits are rounded up to whole bytes: 37 grey pixels at depth 1 give (37 + 7) / 8 = 5. The filter
// byte that leads a row in the PNG data is not counted, so hand-made rows add it themselves.
size_t RowBytes(int colour_type, int depth, int width) {
    return (size_t(width) * ChannelsOf(colour_type) * depth + 7) / 8;
}

// Rows of pixel-art-like bytes (runs, repeats from the row above); every bit
// pattern is a valid sample, and palettes get 2^depth entries.
Bytes SampleRows(size_t row_bytes, int height, unsigned seed) {
    // The generator's sequence is fixed by the C++ standard, so a seed gives the same rows on each
    // run and a failing case can be repeated.
    std::mt19937 rng(seed);
    Bytes rows(row_bytes * height);
    for (int y = 0; y < height; ++y) {
        for (size_t i = 0; i < row_bytes; ++i) {
            uint8_t& b = rows[y * row_bytes + i];
            // Of the eight values, 0 to 2 copy the byte above, 3 to 5 the byte to the left, and 6
            // and 7 draw a new one. In the first row 0 to 5 all copy from the left; the very first
            // byte is drawn whatever r is.
            unsigned r = rng() % 8;
            if (y > 0 && r < 3) b = rows[(y - 1) * row_bytes + i];
            else if (i > 0 && r < 6) b = rows[y * row_bytes + i - 1];
            else b = uint8_t(rng());
        }
    }
    return rows;
}

// One file for WriteWithLibpng to make. The tests fill it by position in braces, so a new or moved
// field changes what those lists mean; the last two fields may be left out.
struct PngCase {
    int colour_type, depth, interlace;
    bool trns, bkgd;
    int width, height;
    int filters;             // PNG_FILTER_* mask
    size_t idat_size = 0;    // libpng's compression buffer: small values split the data over many IDATs
    bool text_before = false;
};

std::string Describe(const PngCase& s) {
    return "type " + std::to_string(s.colour_type) + " depth " + std::to_string(s.depth) + " interlace " +
           std::to_string(s.interlace) + " size " + std::to_string(s.width) + "x" + std::to_string(s.height) +
           (s.trns ? " tRNS" : "") + (s.bkgd ? " bKGD" : "") + " filters " + std::to_string(s.filters);
}

// Takes rows packed without filter bytes, RowBytes() apart, and lets libpng filter, interlace and
// compress them. Gives false if the file cannot be opened, libpng reports an error or the closing
// flush fails.
bool WriteWithLibpng(const std::string& path, const PngCase& s, const Bytes& rows) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(p);
    // libpng reports an error by jumping back here, where setjmp then returns non-zero. The libpng
    // structures and the file are released in this branch because the normal ending is not
    // reached.
    if (setjmp(png_jmpbuf(p))) {
        png_destroy_write_struct(&p, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(p, f);
    png_set_IHDR(p, info, s.width, s.height, s.depth, s.colour_type,
                 s.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    if (s.colour_type == 3) {
        // With 2^depth entries no index in the sample rows can fall outside the palette. The casts
        // wrap at 256: entry 7 has red 7 * 37 + 5 = 264, stored as 8.
        for (int i = 0; i < (1 << s.depth); ++i)
            palette.push_back({png_byte(i * 37 + 5), png_byte(i * 91 + 1), png_byte(255 - i)});
        png_set_PLTE(p, info, palette.data(), int(palette.size()));
    }
    // Index 2 is the first fully transparent entry, so it is the key expected from the reader. At
    // depth 1 only two entries are written, both opaque, and no key is expected.
    png_byte alphas[4] = {255, 255, 0, 128};
    png_color_16 trans{};
    if (s.trns) {
        // Below 16 bits the grey key is the highest sample, such as 3 at depth 2 or 255 at depth
        // 8. At 16 bits the two bytes differ, so taking the low byte 0x34 in place of 0x12 would
        // show.
        trans.gray = s.depth == 16 ? 0x1234 : png_uint_16((1 << s.depth) - 1);
        trans.red = s.depth == 16 ? 0xAB01 : 200;
        trans.green = 17;
        trans.blue = s.depth == 16 ? 0x0203 : 3;
        // A palette file takes a list of alphas, grey and RGB files a single colour. Types 4 and 6
        // carry their own alpha and PNG forbids tRNS there, so nothing is set for them even when
        // trns is true.
        if (s.colour_type == 3) png_set_tRNS(p, info, alphas, std::min(4, 1 << s.depth), nullptr);
        else if (s.colour_type == 0 || s.colour_type == 2) png_set_tRNS(p, info, nullptr, 0, &trans);
    }
    png_color_16 background{};
    if (s.bkgd) {
        // All fields are filled and libpng writes those that suit the colour type. Index 1 exists
        // even in the two-entry palette of depth 1.
        background.index = 1;
        background.gray = s.depth == 16 ? 0x8000 : png_uint_16((1 << s.depth) / 2);
        background.red = s.depth == 16 ? 0x4000 : 64;
        background.green = s.depth == 16 ? 0x2000 : 32;
        background.blue = s.depth == 16 ? 0x1000 : 16;
        png_set_bKGD(p, info, &background);
    }
    png_text text{};
    char key[] = "Comment", words[] = "avant les donnees";
    // The text has to be set before png_write_info, which writes it ahead of the image data; a
    // reader must then step over an unrelated chunk to reach IDAT.
    if (s.text_before) {
        text.compression = PNG_TEXT_COMPRESSION_NONE;
        text.key = key;
        text.text = words;
        png_set_text(p, info, &text, 1);
    }
    png_set_filter(p, 0, s.filters);
    if (s.idat_size) png_set_compression_buffer_size(p, s.idat_size);
    png_write_info(p, info);
    // libpng now splits whole rows into the Adam7 passes itself, so the caller passes complete
    // rows for interlaced and plain files alike.
    png_set_interlace_handling(p);
    size_t rb = RowBytes(s.colour_type, s.depth, s.width);
    std::vector<png_bytep> pointers(s.height);
    for (int y = 0; y < s.height; ++y) pointers[y] = const_cast<png_bytep>(rows.data() + y * rb);
    png_write_image(p, pointers.data());
    png_write_end(p, nullptr);
    png_destroy_write_struct(&p, &info);
    // Buffered bytes may reach the disk only at fclose, so its result decides whether the file
    // counts as written.
    return std::fclose(f) == 0;
}

// What libpng makes of a file: RGB(A) pixels with 16-bit samples cut to
// their high byte, or the raw indexes of a palette file; its palette and
// keys.
struct Decoded {
    // Stays false on each early return and turns true only after the last row is read, so the
    // other fields are to be used only when it is set.
    bool ok = false;
    int width = 0, height = 0, colour_type = 0, depth = 0;
    Bytes rgb, alpha, indexes;
    std::vector<png_color> palette;
    // -1 stands for no key, which is also what the tests expect from the codec's transparent_key
    // and background_key when an indexed or grey file has none.
    int trns_index = -1, trns_gray = -1, bkgd_index = -1;
};

// With raw_indexes the rows are left as stored and one byte is taken per pixel, which fits only
// 8-bit palette files such as those PngSave writes. Otherwise transforms bring each file to 8-bit
// RGB or RGBA.
Decoded ReadWithLibpng(const std::string& path, bool raw_indexes = false) {
    Decoded d;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return d;
    png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(p);
    // Errors in any later libpng call land here. Both structures and the file are released, and
    // the caller gets a result with ok false.
    if (setjmp(png_jmpbuf(p))) {
        png_destroy_read_struct(&p, &info, nullptr);
        std::fclose(f);
        d.ok = false;
        return d;
    }
    png_init_io(p, f);
    png_read_info(p, info);
    // Size, colour type and depth are taken before the transforms are applied, so they describe
    // the file and not the converted rows.
    d.width = int(png_get_image_width(p, info));
    d.height = int(png_get_image_height(p, info));
    d.colour_type = png_get_color_type(p, info);
    d.depth = png_get_bit_depth(p, info);
    png_colorp pal = nullptr;
    int npal = 0;
    if (png_get_PLTE(p, info, &pal, &npal)) d.palette.assign(pal, pal + npal);
    png_bytep talpha = nullptr;
    int ntrans = 0;
    png_color_16p tcolour = nullptr;
    if (png_get_tRNS(p, info, &talpha, &ntrans, &tcolour)) {
        // The first entry with alpha 0 becomes the key; partly transparent entries are passed
        // over. Alphas 255, 255, 0, 128 give 2.
        if (d.colour_type == 3)
            for (int i = 0; i < ntrans; ++i)
                if (talpha[i] == 0) {
                    d.trns_index = i;
                    break;
                }
        // A 16-bit key is cut to its high byte like the samples: 0x1234 gives 0x12. At lower
        // depths it stays the raw sample and is not spread to 255.
        if (d.colour_type == 0) d.trns_gray = d.depth == 16 ? tcolour->gray >> 8 : tcolour->gray;
    }
    png_color_16p bg = nullptr;
    if (png_get_bKGD(p, info, &bg) && d.colour_type == 3) d.bkgd_index = bg->index;
    if (!raw_indexes) {
        // Drops the low byte without rounding, so 0xAB01 becomes 0xAB.
        png_set_strip_16(p);
        if (d.colour_type == 3) png_set_palette_to_rgb(p);
        // Low depths are spread over 0 to 255, so sample 1 of depth 2 becomes 85, and then
        // tripled. That makes px[0] to px[2] valid below for grey files too.
        if (d.colour_type == 0 || d.colour_type == 4) {
            png_set_expand_gray_1_2_4_to_8(p);
            png_set_gray_to_rgb(p);
        }
    }
    png_set_interlace_handling(p);
    // Channels and row size must be asked after this call, since the transforms change them: a
    // 1-bit grey row of 37 pixels grows from 5 bytes to 111. Sizes taken earlier would make the
    // row buffer too small.
    png_read_update_info(p, info);
    const int channels = png_get_channels(p, info);
    const size_t rb = png_get_rowbytes(p, info);
    Bytes rows(rb * d.height);
    std::vector<png_bytep> pointers(d.height);
    for (int y = 0; y < d.height; ++y) pointers[y] = rows.data() + y * rb;
    // Reads the whole image into the buffer, going over the rows once per pass when the file is
    // interlaced.
    png_read_image(p, pointers.data());
    png_read_end(p, nullptr);
    png_destroy_read_struct(&p, &info, nullptr);
    std::fclose(f);
    for (int y = 0; y < d.height; ++y) {
        for (int x = 0; x < d.width; ++x) {
            const uint8_t* px = rows.data() + y * rb + size_t(x) * channels;
            if (raw_indexes) {
                d.indexes.push_back(px[0]);
                continue;
            }
            d.rgb.insert(d.rgb.end(), {px[0], px[1], px[2]});
            // Pixels that come out with three channels count as opaque, so alpha has one entry per
            // pixel whatever the file type.
            d.alpha.push_back(channels == 4 ? px[3] : 255);
        }
    }
    d.ok = true;
    return d;
}

// The colours the program shows for our image: palette colours of the
// indexes for 8-bit images, the pixels of 32-bit images.
Bytes ShownColours(RasterImage& image) {
    // Three bytes per pixel, row by row from the top, which is the layout of Decoded::rgb; the two
    // can be compared byte by byte.
    Bytes rgb;
    Palette palette;
    image.GetPalette(palette);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (image.bytes_per_pixel == 1) {
                const RGBQUAD& e = palette.entries[image.GetIndex(x, y)];
                rgb.insert(rgb.end(), {e.rgbRed, e.rgbGreen, e.rgbBlue});
            } else {
                int r, g, b;
                image.GetRgb(x, y, &r, &g, &b);
                rgb.insert(rgb.end(), {uint8_t(r), uint8_t(g), uint8_t(b)});
            }
        }
    }
    return rgb;
}

// The result of PngLoad is owned by the returned pointer and is null when the load fails. The
// codec belongs to the caller, who can read the keys from it afterwards.
std::unique_ptr<RasterImage> LoadFile(PngCodec& codec, const std::string& path) {
    return std::unique_ptr<RasterImage>(PngLoad(codec, path.c_str(), nullptr));
}

std::unique_ptr<RasterImage> LoadBytes(PngCodec& codec, const Bytes& bytes) {
    // The stream has to be attached before PngLoad, which then takes its bytes from it. A codec
    // used for several loads gets a new stream each time.
    codec.Attach(new MemoryStream(bytes));
    return std::unique_ptr<RasterImage>(PngLoad(codec, "memory", nullptr));
}

// Checks our reading of a file against libpng's.
void ExpectSameAsLibpng(const std::string& path, const std::string& what) {
    // An ASSERT in here leaves only this helper, not the test that called it, so a loop over many
    // files goes on after a mismatch and reports the later ones too.
    Decoded ref = ReadWithLibpng(path);
    ASSERT_TRUE(ref.ok) << what;
    PngCodec codec;
    auto image = LoadFile(codec, path);
    ASSERT_NE(image, nullptr) << what;
    ASSERT_EQ(image->width, ref.width) << what;
    ASSERT_EQ(image->height, ref.height) << what;
    const int ct = ref.colour_type;
    // RGB and RGBA files become 32-bit images. Grey, palette and also grey-alpha files become
    // 8-bit indexed ones, so the alpha of type 4 is not compared below.
    EXPECT_EQ(image->bytes_per_pixel, ct == 2 || ct == 6 ? 4 : 1) << what;
    Bytes shown = ShownColours(*image);
    // Sizes were asserted equal above, so both arrays hold 3 * width * height bytes and i is valid
    // in each. In an image 37 wide, i = 115 is reported as pixel 38, x 1, y 1, channel 1.
    for (size_t i = 0; i < shown.size(); ++i)
        ASSERT_EQ(shown[i], ref.rgb[i]) << what << " pixel " << i / 3 << " (x " << (i / 3) % ref.width << ", y "
                                       << (i / 3) / ref.width << ") channel " << i % 3;
    if (ct == 6) {
        for (int y = 0; y < ref.height; ++y)
            for (int x = 0; x < ref.width; ++x)
                ASSERT_EQ(image->GetAlpha(x, y), ref.alpha[size_t(y) * ref.width + x]) << what;
    }
    if (ct == 3) {
        // Both sides use -1 for a missing chunk, so this also catches a key reported where the
        // file has none.
        EXPECT_EQ(codec.transparent_key, ref.trns_index) << what;
        EXPECT_EQ(codec.background_key, ref.bkgd_index) << what;
    }
    if (ct == 0) {
        EXPECT_EQ(codec.transparent_key, ref.trns_gray) << what;
    }
}

// A PNG assembled by hand: chunks with their CRCs.
void AddChunk(Bytes& png, const char* type, const Bytes& data) {
    // The length field counts the data alone, while the CRC covers type and data. That is why
    // start is taken after the length bytes; PNG stores both numbers with the high byte first.
    uint32_t n = uint32_t(data.size());
    png.insert(png.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
    size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    uint32_t crc = uint32_t(crc32(0, png.data() + start, uInt(png.size() - start)));
    png.insert(png.end(), {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)});
}

Bytes Ihdr(uint32_t w, uint32_t h, int depth, int type, int interlace = 0) {
    // Width, height, depth, colour type, compression 0, filter method 0 and interlace, 13 bytes in
    // all. Values are not checked, so the tests can build headers a reader has to refuse.
    return {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w), uint8_t(h >> 24), uint8_t(h >> 16),
            uint8_t(h >> 8),  uint8_t(h),       uint8_t(depth),  uint8_t(type), 0, 0, uint8_t(interlace)};
}

Bytes Zlib(const Bytes& raw) {
    // compressBound gives the worst-case size, so the output fits even when the data does not
    // shrink. n goes in as the room available and comes back as the length used, to which the
    // buffer is then cut.
    uLongf n = compressBound(uLong(raw.size()));
    Bytes out(n);
    compress2(out.data(), &n, raw.data(), uLong(raw.size()), 6);
    out.resize(n);
    return out;
}

Bytes Signature() {
    return {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
}

// An 8-bit grey image w x h whose rows (filter 0) hold x + y.
Bytes GreyPng(int w, int h, const std::vector<std::pair<const char*, Bytes>>& before_data = {}) {
    Bytes png = Signature();
    AddChunk(png, "IHDR", Ihdr(w, h, 8, 0));
    // The extra chunks land between the header and the image data; IgnoresSecondHeader uses this
    // to slip in another IHDR.
    for (const auto& c : before_data) AddChunk(png, c.first, c.second);
    Bytes raw;
    for (int y = 0; y < h; ++y) {
        // Each row starts with its filter byte, 0 for none, so the samples after it are stored as
        // they are. The sum wraps at 256 in larger images.
        raw.push_back(0);
        for (int x = 0; x < w; ++x) raw.push_back(uint8_t(x + y));
    }
    AddChunk(png, "IDAT", Zlib(raw));
    AddChunk(png, "IEND", {});
    return png;
}

std::unique_ptr<RasterImage> IndexedImageOf(int w, int h, unsigned seed, Palette* palette_out = nullptr) {
    std::unique_ptr<RasterImage> image(NewRasterImage(8, 0));
    // EXPECT and not ASSERT, because an ASSERT returns without a value and can only stand in a
    // function returning void.
    EXPECT_EQ(image->Create(w, h, -1), 1);
    Palette palette;
    // Green is 255 - i and so differs in all 256 entries: no two indexes share a colour, and a
    // swapped or shifted palette entry shows up.
    for (int i = 0; i < 256; ++i) palette.entries[i] = {uint8_t(i * 3), uint8_t(255 - i), uint8_t(i * 7 + 1), 0};
    image->SetPalette(palette);
    Bytes rows = SampleRows(size_t(w), h, seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image->SetIndex(x, y, rows[size_t(y) * w + x]);
    if (palette_out) palette_out->CopyFrom(palette);
    return image;
}

struct ChunkInfo {
    std::string type;
    uint32_t length;
    bool crc_ok;
};

// Starts behind the 8 signature bytes without checking them, and stops at the first chunk that
// does not fit in the data. A cut-off tail is left out silently, so a caller who cares must add up
// the lengths.
std::vector<ChunkInfo> ListChunks(const Bytes& png) {
    std::vector<ChunkInfo> chunks;
    size_t at = 8;
    while (at + 12 <= png.size()) {
        // A chunk takes 12 bytes besides its data: 4 for the length, 4 for the type and 4 for the
        // CRC. The CRC is computed over n + 4 bytes from the type on.
        uint32_t n = uint32_t(png[at]) << 24 | uint32_t(png[at + 1]) << 16 | uint32_t(png[at + 2]) << 8 | png[at + 3];
        if (at + 12 + n > png.size()) break;
        uint32_t crc = uint32_t(crc32(0, png.data() + at + 4, uInt(n + 4)));
        const uint8_t* c = png.data() + at + 8 + n;
        uint32_t stored = uint32_t(c[0]) << 24 | uint32_t(c[1]) << 16 | uint32_t(c[2]) << 8 | c[3];
        chunks.push_back({std::string(png.begin() + at + 4, png.begin() + at + 8), n, crc == stored});
        at += 12 + n;
    }
    return chunks;
}

}  // namespace

// Every colour type and depth the standard allows, plain and interlaced,
// with and without tRNS and bKGD, with every row filter.
TEST(PngLoad, ReadsLibpngFilesLikeLibpng) {
    qltest::ScratchDir dir;
    const int combos[][2] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1}, {3, 2},
                             {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
    const int filters[] = {PNG_ALL_FILTERS, PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG,
                           PNG_FILTER_PAETH};
    // The small sizes leave some Adam7 passes without pixels: at 3x3 the second pass, which starts
    // at column 4, and the third, which starts at row 4, are both empty and have no bytes in the
    // data.
    const int sizes[][2] = {{37, 23}, {3, 3}, {1, 9}, {10, 1}};
    unsigned seed = 1;
    // 15 combinations, two interlace modes and six variants make 180 files, each with rows from
    // its own seed.
    for (const auto& combo : combos) {
        for (int interlace : {0, 1}) {
            for (int variant = 0; variant < 6; ++variant) {
                // Odd variants have tRNS and variants 1 and 4 have bKGD, so both, either and
                // neither occur. Sizes repeat after four: variant 4 is 37x23 again, with bKGD
                // alone and the average filter.
                PngCase s{combo[0], combo[1], interlace, variant % 2 == 1, variant % 3 == 1, sizes[variant % 4][0],
                       sizes[variant % 4][1], filters[variant]};
                std::string path = dir.file("in.png");
                Bytes rows = SampleRows(RowBytes(s.colour_type, s.depth, s.width), s.height, seed++);
                ASSERT_TRUE(WriteWithLibpng(path, s, rows)) << Describe(s);
                ExpectSameAsLibpng(path, Describe(s));
            }
        }
    }
}

TEST(PngLoad, ImageDataOverManyIdatChunksAfterOtherChunks) {
    qltest::ScratchDir dir;
    for (int interlace : {0, 1}) {
        PngCase one{2, 8, interlace, false, false, 61, 47, PNG_ALL_FILTERS};
        PngCase many = one;
        // The rows are 183 bytes each, 8601 in all, and go through a 37-byte output buffer, so the
        // compressed stream is spread over many chunks.
        many.idat_size = 37;
        many.text_before = true;
        Bytes rows = SampleRows(RowBytes(2, 8, 61), 47, 77);
        ASSERT_TRUE(WriteWithLibpng(dir.file("one.png"), one, rows));
        ASSERT_TRUE(WriteWithLibpng(dir.file("many.png"), many, rows));
        int idats = 0;
        for (const auto& c : ListChunks(qltest::read_file(dir.file("many.png")))) idats += c.type == "IDAT";
        // Makes sure the second file really is split; otherwise the comparison below would pass
        // without testing the step from one IDAT to the next.
        ASSERT_GT(idats, 20);
        PngCodec a, b;
        auto ia = LoadFile(a, dir.file("one.png"));
        auto ib = LoadFile(b, dir.file("many.png"));
        ASSERT_TRUE(ia && ib);
        EXPECT_EQ(ShownColours(*ia), ShownColours(*ib));
        ExpectSameAsLibpng(dir.file("many.png"), "many IDAT chunks");
    }
}

// Files written by Pillow (its own choices of filters and chunk sizes).
TEST(PngLoad, ReadsPillowFilesLikeLibpng) {
    std::string python = qltest::python_with_pillow();
    // Without Pillow the test fails and is not skipped, so a missing tool cannot pass for a good
    // result.
    ASSERT_FALSE(python.empty()) << "Pillow is needed (/usr/bin/python3 with python3-pil)";
    qltest::ScratchDir dir;
    std::string script = dir.file("make.py");
    // The seed is fixed, so the pixels are the same on each run. values() draws a new value about
    // three times in ten and otherwise repeats the last, which gives runs. The script takes the
    // output folder as its only argument.
    const char* text = R"PY(
import sys, random
from PIL import Image
out = sys.argv[1]
random.seed(3)
W, H = 45, 29
def values(mod):
    v, last = [], 0
    for i in range(W * H):
        if random.random() < 0.3:
            last = random.randrange(mod)
        v.append(last)
    return v
def save(im, name, **kw):
    im.save(out + '/' + name + '.png', **kw)
im = Image.new('1', (W, H)); im.putdata([x * 255 for x in values(2)]); save(im, 'mode1')
im = Image.new('L', (W, H)); im.putdata(values(256)); save(im, 'grey', transparency=7)
im = Image.new('L', (W, H)); im.putdata(values(256)); save(im, 'grey_opt', optimize=True)
im = Image.new('I;16', (W, H)); im.putdata([v * 257 + 3 for v in values(256)]); save(im, 'grey16')
im = Image.new('LA', (W, H)); im.putdata([(v, 255 - v) for v in values(256)]); save(im, 'grey_alpha')
im = Image.new('RGB', (W, H)); im.putdata([(v, v * 3 % 256, 255 - v) for v in values(256)]); save(im, 'rgb', transparency=(10, 20, 30))
im = Image.new('RGBA', (W, H)); im.putdata([(v, v * 5 % 256, 9, v * 7 % 256) for v in values(256)]); save(im, 'rgba')
for bits in (1, 2, 4, 8):
    im = Image.new('P', (W, H))
    im.putpalette([c for i in range(256) for c in (i, 255 - i, i * 3 % 256)])
    im.putdata(values(1 << bits))
    save(im, 'palette%d' % bits, bits=bits, transparency=1)
im = Image.new('P', (W, H)); im.putpalette([c for i in range(256) for c in (i * 5 % 256, i, 7)]); im.putdata(values(16)); save(im, 'palette_opt', optimize=True)
)PY";
    ASSERT_TRUE(qltest::write_file(script, Bytes(text, text + std::strlen(text))));
    ASSERT_EQ(qltest::run_command(python + " " + script + " " + dir.path()), 0);
    const char* names[] = {"mode1",  "grey",     "grey_opt", "grey16",   "grey_alpha", "rgb",        "rgba",
                           "palette1", "palette2", "palette4", "palette8", "palette_opt"};
    for (const char* name : names) {
        std::string path = dir.file(std::string(name) + ".png");
        ASSERT_TRUE(qltest::file_exists(path)) << name;
        ExpectSameAsLibpng(path, name);
    }
}

// Samples of 1- and 2-bit grey files spread to white (not 192 or 240).
TEST(PngLoad, LowDepthGreyReachesWhite) {
    struct Case {
        int depth;
        std::vector<int> levels;
    } cases[] = {{1, {0, 255}}, {2, {0, 85, 170, 255}}, {4, {0, 17, 34, 51, 68, 85, 102, 119, 136, 153, 170, 187, 204, 221, 238, 255}}};
    // A sample v is shown as v * 255 / (2^depth - 1): at depth 2 the step is 255 / 3 = 85, at
    // depth 4 it is 17.
    for (const auto& c : cases) {
        // One row of 10 pixels: 2 bytes at depth 1 holding 1 0 1 1 0 0 0 0 1 1.
        Bytes png = Signature();
        AddChunk(png, "IHDR", Ihdr(10, 1, c.depth, 0));
        size_t rb = RowBytes(0, c.depth, 10);
        // One filter byte, then rb bytes with all bits set, so each of the 10 pixels holds the
        // highest sample: 1, 3 or 15. raw[0] must go back to 0, as 0xFF is no filter type.
        Bytes raw(1 + rb, 0xFF);
        raw[0] = 0;
        AddChunk(png, "IDAT", Zlib(raw));
        AddChunk(png, "IEND", {});
        PngCodec codec;
        auto image = LoadBytes(codec, png);
        ASSERT_NE(image, nullptr);
        Palette palette;
        image->GetPalette(palette);
        for (size_t k = 0; k < c.levels.size(); ++k) {
            EXPECT_EQ(palette.entries[k].rgbRed, c.levels[k]) << "depth " << c.depth << " entry " << k;
            EXPECT_EQ(palette.entries[k].rgbBlue, c.levels[k]);
        }
        // The index stays the raw sample, and the spreading to white is done by the palette entry
        // it points to.
        for (int x = 0; x < 10; ++x) EXPECT_EQ(image->GetIndex(x, 0), (1 << c.depth) - 1) << "depth " << c.depth;
        // Byte 27 is the red of pixel 9, the last in the row (9 * 3).
        EXPECT_EQ(ShownColours(*image)[27], 255);
    }
}

TEST(PngLoad, RefusesHeadersOutsideTheStandard) {
    // Width 32768 is one above the largest signed 16-bit value, and the short header has 12 bytes
    // where 13 are needed. The last entry would hold 32767 * 32767 * 8 bytes of samples, over 8
    // thousand million, against 100 bytes of data.
    struct Case {
        const char* name;
        Bytes ihdr;
    } cases[] = {
        {"width 0", Ihdr(0, 5, 8, 0)},
        {"height 0", Ihdr(5, 0, 8, 0)},
        {"width 32768", Ihdr(32768, 5, 8, 3)},
        {"height 2^31", Ihdr(5, 0x80000000u, 8, 3)},
        {"depth 3", Ihdr(5, 5, 3, 0)},
        {"depth 0", Ihdr(5, 5, 0, 3)},
        {"colour type 5", Ihdr(5, 5, 8, 5)},
        {"colour type 1", Ihdr(5, 5, 8, 1)},
        {"palette of 16 bits", Ihdr(5, 5, 16, 3)},
        {"RGB of 4 bits", Ihdr(5, 5, 4, 2)},
        {"grey alpha of 1 bit", Ihdr(5, 5, 1, 4)},
        {"short header", Bytes{0, 0, 0, 5, 0, 0, 0, 5, 8, 0, 0, 0}},
        {"too large", Ihdr(32767, 32767, 16, 6)},
    };
    qltest::MessageBoxRecorder boxes;  // a size the data cannot fill has its box
    for (const auto& c : cases) {
        Bytes png = Signature();
        AddChunk(png, "IHDR", c.ihdr);
        AddChunk(png, "IDAT", Zlib(Bytes(100, 0)));
        AddChunk(png, "IEND", {});
        PngCodec codec;
        EXPECT_EQ(LoadBytes(codec, png), nullptr) << c.name;
    }
    // No header, no signature.
    PngCodec codec;
    // These three loads share one codec, so a refused file must not upset the next attempt.
    Bytes no_header = Signature();
    AddChunk(no_header, "IEND", {});
    EXPECT_EQ(LoadBytes(codec, no_header), nullptr);
    Bytes bad_signature = GreyPng(2, 2);
    bad_signature[1] = 'Q';
    EXPECT_EQ(LoadBytes(codec, bad_signature), nullptr);
    EXPECT_EQ(LoadFile(codec, "/nonexistent/none.png"), nullptr);
}

// A second header changes nothing: the image keeps the first one's kind and size.
TEST(PngLoad, IgnoresSecondHeader) {
    // The second header asks for 300x200 RGBA while the data fits only the first one's 4x3 grey.
    // Taking over any of its values would make the checks on size or pixel kind fail.
    Bytes png = GreyPng(4, 3, {{"IHDR", Ihdr(300, 200, 8, 6)}});
    PngCodec codec;
    auto image = LoadBytes(codec, png);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 4);
    EXPECT_EQ(image->height, 3);
    EXPECT_EQ(image->bytes_per_pixel, 1);
    // The last pixel holds x + y = 3 + 2.
    EXPECT_EQ(image->GetIndex(3, 2), 5);
}

TEST(PngLoad, KeysOfPaletteGreyAndRgb) {
    // Palette tRNS FF FF 00 80 gives key 2; bKGD its byte.
    Bytes png = Signature();
    AddChunk(png, "IHDR", Ihdr(2, 1, 8, 3));
    // Twelve bytes make four palette entries, so both keys, 2 and 3, name entries that exist.
    AddChunk(png, "PLTE", Bytes(12, 9));
    AddChunk(png, "tRNS", {0xFF, 0xFF, 0x00, 0x80});
    AddChunk(png, "bKGD", {3});
    // The row's filter byte 0, followed by the indexes 1 and 2.
    AddChunk(png, "IDAT", Zlib({0, 1, 2}));
    AddChunk(png, "IEND", {});
    PngCodec codec;
    auto image = LoadBytes(codec, png);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(codec.transparent_key, 2);
    EXPECT_EQ(codec.background_key, 3);

    // 16-bit grey: high byte. RGB: a colour apart from the index keys.
    Bytes grey = Signature();
    AddChunk(grey, "IHDR", Ihdr(1, 1, 16, 0));
    AddChunk(grey, "tRNS", {0x12, 0x34});
    AddChunk(grey, "bKGD", {0xAB, 0xCD});
    AddChunk(grey, "IDAT", Zlib({0, 0, 0}));
    AddChunk(grey, "IEND", {});
    // The codec is the one used for the palette file, so its keys 2 and 3 must give way to those
    // of this file.
    image = LoadBytes(codec, grey);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(codec.transparent_key, 0x12);
    EXPECT_EQ(codec.background_key, 0xAB);

    Bytes rgb = Signature();
    AddChunk(rgb, "IHDR", Ihdr(1, 1, 16, 2));
    AddChunk(rgb, "tRNS", {0x10, 0x01, 0x20, 0x02, 0x30, 0x03});
    AddChunk(rgb, "bKGD", {0x40, 0, 0x50, 0, 0x60, 0});
    AddChunk(rgb, "IDAT", Zlib({0, 0xAA, 0x01, 0xBB, 0x02, 0xCC, 0x03}));
    AddChunk(rgb, "IEND", {});
    image = LoadBytes(codec, rgb);
    ASSERT_NE(image, nullptr);
    // The grey file left 0x12 and 0xAB in these keys. A load of an RGB file has to set them back
    // to -1, or an old index would pass for a key of this image.
    EXPECT_EQ(codec.transparent_key, -1);
    EXPECT_EQ(codec.background_key, -1);
    // The high bytes of the three 16-bit samples, packed with red on top: 0x1001, 0x2002, 0x3003
    // give 0x102030.
    EXPECT_EQ(codec.transparent_colour, 0x102030);
    EXPECT_EQ(codec.background_colour, 0x405060);
    int r, g, b;
    image->GetRgb(0, 0, &r, &g, &b);
    EXPECT_EQ(r, 0xAA);
    EXPECT_EQ(g, 0xBB);
    EXPECT_EQ(b, 0xCC);
}

// Image data that ends early, is missing, or could not fill the size the
// header declares: no half-read image, the read error instead.
TEST(PngLoad, ShortImageDataIsRefusedWithTheReadError) {
    // 40 rows of 51 bytes. The samples run from 7 to 206, so no pixel is 0 and one that was left
    // unfilled would differ.
    Bytes raw;
    for (int y = 0; y < 40; ++y) {
        raw.push_back(0);
        for (int x = 0; x < 50; ++x) raw.push_back(uint8_t(7 + (x * y) % 200));
    }
    const Bytes z = Zlib(raw);
    struct Case {
        const char* name;
        Bytes ihdr;
        std::vector<Bytes> idat;  // none: no IDAT chunk
    };
    const Case cases[] = {
        {"data cut in half", Ihdr(50, 40, 8, 0), {Bytes(z.begin(), z.begin() + z.size() / 2)}},
        {"interlaced data cut in half",
         [] {
             Bytes h = Ihdr(50, 40, 8, 0);
             // The last header byte is the interlace method; 1 selects Adam7.
             h.back() = 1;
             return h;
         }(),
         {Bytes(z.begin(), z.begin() + z.size() / 2)}},
        {"no image data", Ihdr(50, 40, 8, 0), {}},
        {"30000 x 30000 from 100 bytes", Ihdr(30000, 30000, 8, 0), {Bytes(100, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes png = Signature();
        AddChunk(png, "IHDR", c.ihdr);
        for (const Bytes& data : c.idat) AddChunk(png, "IDAT", data);
        AddChunk(png, "IEND", {});
        // A new recorder for each case, so the count below is for this load alone: one box per
        // failure, neither none nor two.
        qltest::MessageBoxRecorder boxes;
        PngCodec codec;
        EXPECT_EQ(LoadBytes(codec, png), nullptr);
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].caption, "Read Error");
        EXPECT_EQ(boxes.boxes()[0].text, "Failed to open file");
    }
    // The same data whole opens.
    Bytes png = Signature();
    AddChunk(png, "IHDR", Ihdr(50, 40, 8, 0));
    AddChunk(png, "IDAT", z);
    AddChunk(png, "IEND", {});
    qltest::MessageBoxRecorder boxes;
    PngCodec codec;
    auto image = LoadBytes(codec, png);
    ASSERT_NE(image, nullptr);
    // The last pixel, 7 + 1911 % 200 = 118, shows that the data was used to its end.
    EXPECT_EQ(image->GetIndex(49, 39), uint8_t(7 + (49 * 39) % 200));
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST(PngSave, WritesFilesThatOtherReadersRead) {
    std::string python = qltest::python_with_pillow();
    ASSERT_FALSE(python.empty());
    ASSERT_EQ(qltest::run_command("command -v pngcheck >/dev/null"), 0) << "pngcheck is needed";
    qltest::ScratchDir dir;
    // -1 leaves the key out. The keys 0 and 255 are the ends of the index range, and 3x3, 17x5 and
    // 2x700 are sizes at which interlacing leaves short or empty passes.
    struct Case {
        int w, h, interlace, trns, bkgd;
    } cases[] = {{300, 200, 0, 5, 9}, {300, 200, 1, -1, -1}, {3, 3, 1, 0, -1}, {1, 1, 0, -1, 255}, {17, 5, 1, 255, 0},
                 {1000, 3, 0, -1, -1}, {2, 700, 1, -1, -1}};
    unsigned seed = 40;
    for (const auto& c : cases) {
        std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) + " interlace " + std::to_string(c.interlace);
        Palette palette;
        auto image = IndexedImageOf(c.w, c.h, seed++, &palette);
        PngCodec codec;
        // PngSave takes interlacing and keys from the codec, so they have to be set before the
        // call.
        codec.wanted_interlace = c.interlace;
        codec.transparent_key = c.trns;
        codec.background_key = c.bkgd;
        std::string path = dir.file("out.png");
        ASSERT_EQ(PngSave(codec, path.c_str(), image.get()), 1) << what;

        std::string report;
        EXPECT_EQ(qltest::run_command("pngcheck -v " + path + " 2>&1", &report), 0) << what << "\n" << report;

        // The raw indexes are read, because colours alone would not show whether the palette order
        // was kept.
        Decoded ref = ReadWithLibpng(path, true);
        ASSERT_TRUE(ref.ok) << what;
        // All 256 entries are written whatever the image uses, even for the 1x1 case.
        ASSERT_EQ(ref.palette.size(), 256u);
        for (int i = 0; i < 256; ++i) {
            EXPECT_EQ(ref.palette[i].red, palette.entries[i].rgbRed);
            EXPECT_EQ(ref.palette[i].green, palette.entries[i].rgbGreen);
            EXPECT_EQ(ref.palette[i].blue, palette.entries[i].rgbBlue);
        }
        Bytes ours;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) ours.push_back(uint8_t(image->GetIndex(x, y)));
        EXPECT_EQ(ref.indexes, ours) << what;
        // ReadWithLibpng returns the first entry with alpha 0, so equality also means that no
        // entry before the key was written as fully transparent.
        EXPECT_EQ(ref.trns_index, c.trns) << what;
        EXPECT_EQ(ref.bkgd_index, c.bkgd) << what;

        // Pillow: indexes and palette.
        std::string dump = dir.file("dump.bin");
        // The dump holds 768 palette bytes, 256 times RGB, followed by one index byte per pixel.
        // The Python code uses single quotes only, since the shell argument is wrapped in double
        // ones.
        std::string cmd = python + " -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
                                   "assert im.mode == 'P'; open(sys.argv[2], 'wb').write(bytes(im.getpalette()[:768]) + im.tobytes())\" " +
                          path + " " + dump;
        ASSERT_EQ(qltest::run_command(cmd), 0) << what;
        Bytes pil = qltest::read_file(dump);
        // Must stop the test on a mismatch, as the comparisons below index into pil up to this
        // size.
        ASSERT_EQ(pil.size(), 768 + ours.size()) << what;
        for (int i = 0; i < 256; ++i) EXPECT_EQ(pil[3 * i], palette.entries[i].rgbRed);
        EXPECT_TRUE(std::equal(ours.begin(), ours.end(), pil.begin() + 768)) << what;

        // And our own reader.
        PngCodec back;
        auto again = LoadFile(back, path);
        ASSERT_NE(again, nullptr);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) ASSERT_EQ(again->GetIndex(x, y), image->GetIndex(x, y)) << what;
        EXPECT_EQ(back.transparent_key, c.trns);
        EXPECT_EQ(back.background_key, c.bkgd);
    }
}

TEST(PngSave, ChunkOrderAndCrcs) {
    qltest::ScratchDir dir;
    auto image = IndexedImageOf(300, 200, 5);
    PngCodec codec;
    codec.transparent_key = 4;
    codec.background_key = 6;
    std::string path = dir.file("keys.png");
    ASSERT_EQ(PngSave(codec, path.c_str(), image.get()), 1);
    Bytes file = qltest::read_file(path);
    ASSERT_TRUE(std::equal(file.begin(), file.begin() + 8, Signature().begin()));
    std::vector<ChunkInfo> chunks = ListChunks(file);
    std::vector<std::string> types;
    size_t total = 8;
    for (const auto& c : chunks) {
        types.push_back(c.type);
        EXPECT_TRUE(c.crc_ok) << c.type;
        // ListChunks stops quietly at a broken chunk. Only the sum of signature and chunks
        // matching the file size shows that nothing is cut off or trails behind IEND.
        total += 12 + c.length;
    }
    // PNG wants bKGD and tRNS after PLTE and before the first IDAT, so the order matters as much
    // as the presence.
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "PLTE", "bKGD", "tRNS", "IDAT", "IEND"}));
    EXPECT_EQ(total, file.size());
    // The image data: one fixed block of our deflater, rows with filter 0.
    const ChunkInfo& idat = chunks[4];
    EXPECT_GT(idat.length, 10u);
    // The tRNS chunk holds one alpha for each of the 256 palette entries, though the key is only
    // 4.
    EXPECT_EQ(chunks[3].length, 256u);
}

// A failed write gives 0 and abandons the file (the old one stays); an image
// the writer cannot take is refused before anything is written.
TEST(PngSave, FailuresAreReported) {
    auto image = IndexedImageOf(120, 90, 8);
    // The signature ends at byte 8, IHDR at 33 and the 256-entry PLTE at 813. So 0 and 7 stop in
    // the signature, 20 in the header, 40 in the palette, and the other three in the chunks after
    // it.
    for (int64_t limit : {0, 7, 20, 40, 820, 1100, 2000}) {
        auto* mem = new MemoryStream();
        mem->write_limit = limit;
        PngCodec codec;
        codec.Attach(mem);
        codec.transparent_key = 3;
        EXPECT_EQ(PngSave(codec, "memory", image.get()), 0) << "limit " << limit;
        EXPECT_TRUE(mem->abandoned) << "limit " << limit;
    }
    // Without a limit, the same writes succeed into memory.
    auto* mem = new MemoryStream();
    PngCodec codec;
    codec.Attach(mem);
    EXPECT_EQ(PngSave(codec, "memory", image.get()), 1);
    EXPECT_FALSE(mem->abandoned);
    size_t full = mem->data.size();
    auto* almost = new MemoryStream();
    // One byte less than the whole file: even a failure at the very end, in the CRC of the last
    // chunk, has to be reported. Both codecs keep their default keys, so the two files would have
    // the same length.
    almost->write_limit = int64_t(full) - 1;
    PngCodec codec2;
    codec2.Attach(almost);
    EXPECT_EQ(PngSave(codec2, "memory", image.get()), 0);

    qltest::ScratchDir dir;
    std::string path = dir.file("old.png");
    ASSERT_TRUE(qltest::write_file(path, Bytes{1, 2, 3}));
    // A 32-bit image has no palette indexes to write. The old three bytes must still be there
    // afterwards, which shows the refusal comes before the target is replaced.
    std::unique_ptr<RasterImage> rgba(NewRasterImage(32, 0));
    rgba->Create(4, 4, -1);
    PngCodec refused;
    EXPECT_EQ(PngSave(refused, path.c_str(), rgba.get()), 0);
    EXPECT_EQ(qltest::read_file(path), (Bytes{1, 2, 3}));
    PngCodec nowhere;
    EXPECT_EQ(PngSave(nowhere, "/nonexistent-folder/x.png", image.get()), 0);
    // A successful save replaces the old file.
    PngCodec good;
    EXPECT_EQ(PngSave(good, path.c_str(), image.get()), 1);
    EXPECT_GT(qltest::read_file(path).size(), 100u);
}

// The chunk stream never reads past a chunk; image data runs on into the
// next IDAT chunk over other chunks, any other chunk ends its data.
TEST(PngStream, ReadsStayInsideChunks) {
    // The data "abcd" is split over two IDAT chunks with a text chunk and an empty IDAT between
    // them, so one read has to step over both.
    Bytes png = Signature();
    AddChunk(png, "IDAT", {'a', 'b'});
    AddChunk(png, "tEXt", {'z', 'z', 'z'});
    AddChunk(png, "IDAT", {});
    AddChunk(png, "IDAT", {'c', 'd'});
    AddChunk(png, "IEND", {});
    PngStream stream;
    stream.Attach(new MemoryStream(png));
    ASSERT_EQ(stream.Open("memory", STREAM_READ), 1);
    // The stream does not skip the signature by itself; these 8 bytes must be read before the
    // first chunk header.
    Bytes sig(8);
    ASSERT_EQ(stream.Read(sig.data(), 8), 8u);
    ASSERT_EQ(stream.ReadChunkHeader(), 1);
    EXPECT_EQ(stream.chunk_type, PngChunkType("IDAT"));
    std::string got;
    // Bytes 1 and 2 come from the first IDAT. The third read passes tEXt and the empty chunk and
    // goes on in the last IDAT.
    for (int i = 0; i < 4; ++i) got.push_back(char(stream.ReadByte()));
    EXPECT_EQ(got, "abcd");
    // Taking the last byte does not yet mean the end. Only the next read finds no further data; it
    // gives 0 and leaves the stream at the IEND header.
    EXPECT_FALSE(stream.AtEnd());
    EXPECT_EQ(stream.ReadByte(), 0);
    EXPECT_TRUE(stream.AtEnd());
    EXPECT_EQ(stream.chunk_type, PngChunkType("IEND"));

    // The signature (8), then the first chunk's frame (12) and data (2): offset 22 is where the
    // tEXt chunk begins.
    ASSERT_EQ(stream.Seek(8 + 12 + 2, STREAM_SEEK_BEGIN), 1);
    ASSERT_EQ(stream.ReadChunkHeader(), 1);
    EXPECT_EQ(stream.chunk_type, PngChunkType("tEXt"));
    Bytes text(10);
    // Ten bytes are asked for and three come back; a chunk other than IDAT is not continued into
    // the next one.
    EXPECT_EQ(stream.Read(text.data(), 10), 3u);
    // Needed even when the data has been read in full, since the CRC still lies before the next
    // header.
    ASSERT_EQ(stream.SkipChunk(), 1);
    ASSERT_EQ(stream.ReadChunkHeader(), 1);
    EXPECT_EQ(stream.chunk_length, 0u);
    ASSERT_EQ(stream.SkipChunk(), 1);
    ASSERT_EQ(stream.ReadChunkHeader(), 1);
    EXPECT_EQ(stream.Read(text.data(), 10), 2u);   // then IEND: the data ends
    EXPECT_EQ(stream.Close(), 1);
}

// A write that the file system refuses (here the file size limit) fails the
// save and leaves the old file whole, with no temporary file behind.
TEST(PngSave, RefusedWriteKeepsTheOldFile) {
    qltest::ScratchDir dir;
    std::string path = dir.file("old.png");
    const Bytes old = {9, 8, 7, 6};
    ASSERT_TRUE(qltest::write_file(path, old));
    auto image = IndexedImageOf(300, 200, 12);
    for (uint64_t limit : {0, 600, 3000}) {
        // The size limit applies to a whole process, so the save runs in a child and the parent
        // can go on writing files.
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Starts at -1, so the child reports success only if PngSave really ran and returned
            // 0.
            int saved = -1;
            qltest::with_file_size_limit(limit, [&] {
                PngCodec codec;
                saved = PngSave(codec, path.c_str(), image.get());
            });
            // _exit leaves without running the exit handlers and stream flushes inherited from the
            // test program, which belong to the parent.
            _exit(saved == 0 ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // WIFEXITED rules out a child ended by a signal, which is what the system sends by default
        // when a write passes the file size limit.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "limit " << limit;
        EXPECT_EQ(qltest::read_file(path), old) << "limit " << limit;
        size_t files = 0;
        // Only old.png may be left in the folder; a forgotten temporary file would make the count
        // 2.
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) files += entry.is_regular_file();
        EXPECT_EQ(files, 1u) << "limit " << limit;
    }
}
