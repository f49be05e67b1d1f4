// GIF89a writer: single images and animations, through an LZW encoder whose
// string table is a trie with child lists.
#include <cstdlib>
#include <cstring>

#include "engine_internal.h"
#include "gif_io.h"
#include "qlrules/replacement_file.h"

namespace lumo {
namespace {

// The encoder's string trie. A node's index is its code: the roots are the
// codes 0 .. clear - 1, new nodes take the next free code. Index 0 never is a
// child, so 0 ends a list.
struct LzwTrie {
    // Codes have at most 12 bits, hence 4096 entries. A root's sibling and value are never read,
    // because the search only visits children, so those slots stay uninitialised.
    uint16_t first_child[4096];
    uint16_t sibling[4096];
    uint8_t value[4096];
};

// Codes packed least significant bit first into sub-blocks of 254 bytes.
class CodeWriter {
public:
    explicit CodeWriter(GifSink& sink) : sink_(sink) {}
    // Fewer than 8 bits are pending on entry, so a 12-bit code always fits the accumulator. The
    // code must not exceed its width, or it would spill into the next one. With 3-bit codes 4, 1,
    // 5 the accumulator reaches 0x14C: byte 0x4C goes out and one bit, 1, stays for later.
    void put(uint32_t code, int width) {
        accumulator_ |= static_cast<uint64_t>(code) << bits_;
        bits_ += width;
        while (bits_ >= 8) {
            byte(static_cast<uint8_t>(accumulator_));
            accumulator_ >>= 8;
            bits_ -= 8;
        }
    }
    // Writes the partial byte, the last sub-block and the block terminator.
    void finish() {
        if (bits_ > 0) byte(static_cast<uint8_t>(accumulator_));
        accumulator_ = 0;
        bits_ = 0;
        // The partial byte may just have filled and flushed the block. Writing an empty block here
        // would then put out a length of 0, which readers take as the terminator.
        if (used_ > 0) {
            sink_.put(static_cast<uint8_t>(used_));
            sink_.put_bytes(block_, used_);
        }
        sink_.put(0);
    }

private:
    void byte(uint8_t b) {
        block_[used_++] = b;
        // Flushing as soon as the block is full keeps used_ below kBlock on entry, so the store
        // above stays in bounds.
        if (used_ == kBlock) {
            sink_.put(kBlock);
            sink_.put_bytes(block_, kBlock);
            used_ = 0;
        }
    }
    static constexpr uint8_t kBlock = 254;
    GifSink& sink_;
    uint64_t accumulator_ = 0;
    int bits_ = 0;
    uint8_t block_[kBlock];
    uint32_t used_ = 0;
};

// Image data of a bottom-up 8-bit image with depth `depth`: the minimum
// code size, the LZW codes in sub-blocks and the terminator. False when a
// buffer cannot be allocated (nothing of the data is written then).
bool write_image_data(GifSink& sink, const BITMAPINFOHEADER* info, const BYTE* bits, int depth, bool interlace) {
    const int32_t width = info->biWidth;
    const int32_t height = info->biHeight;
    // Callers pass sizes that went through image_fits, so neither side is negative and the product
    // is at most 65535 * 65535, which still fits 32 bits.
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    const int64_t stride = stride_of(width);
    // Stray high bits must go, since a pixel is used directly as a root index of the trie. Depth 4
    // gives the mask 15.
    const uint8_t mask = static_cast<uint8_t>((1u << depth) - 1);

    // malloc(0) may return null, which would look like a failed allocation, so an image without
    // pixels asks for one byte.
    uint8_t* pixels = static_cast<uint8_t*>(std::malloc(count > 0 ? count : 1));
    LzwTrie* trie = static_cast<LzwTrie*>(std::malloc(sizeof(LzwTrie)));
    if (!pixels || !trie) {
        std::free(pixels);
        std::free(trie);
        return false;
    }

    // All pixels in output order (top to bottom, or the four interlace passes).
    if (count > 0) {
        // For a height of 10 the passes take rows 0 8, then 4, then 2 6, then 1 3 5 7 9. A pass
        // that starts beyond the last row adds nothing.
        static const int kStart[4] = {0, 4, 2, 1};
        static const int kStep[4] = {8, 8, 4, 2};
        uint8_t* out = pixels;
        for (int pass = 0; pass < (interlace ? 4 : 1); ++pass) {
            int start = interlace ? kStart[pass] : 0;
            int step = interlace ? kStep[pass] : 1;
            for (int32_t y = start; y < height; y += step) {
                const BYTE* row = bits + qlrules::BottomUpRowOffset(height, y, stride);
                for (int32_t x = 0; x < width; ++x) out[x] = row[x] & mask;
                // Advances by width and not by stride, so the row padding is dropped and the
                // encoder sees one unbroken run of pixels.
                out += width;
            }
        }
    }

    // GIF requires a minimum code size of 2 even for two colours. Depth 1 thus gets clear 4, end 5
    // and first free code 6; depth 8 gets 256, 257 and 258.
    const int min_size = depth < 2 ? 2 : depth;
    const uint32_t clear = 1u << min_size;
    const uint32_t end_code = clear + 1;
    sink.put(static_cast<uint8_t>(min_size));

    CodeWriter codes(sink);
    int code_width = min_size + 1;
    uint32_t next = clear + 2;
    // Clearing the roots is enough to empty the trie: every other node has its child list reset
    // when it is created, so stale entries cannot be reached.
    std::memset(trie->first_child, 0, clear * sizeof(uint16_t));
    codes.put(clear, code_width);

    if (count > 0) {
        const uint8_t* p = pixels;
        const uint8_t* const last = pixels + count;
        // node is the code of the longest string matched so far. It starts as the first pixel,
        // which is its own root code.
        uint32_t node = *p++;
        while (p < last) {
            const uint8_t pixel = *p;
            uint32_t child = trie->first_child[node];
            while (child != 0 && trie->value[child] != pixel) child = trie->sibling[child];
            if (child != 0) {
                node = child;
                ++p;
                continue;
            }
            // No child continues the string with this pixel, so the longer string becomes a new
            // node. It goes to the head of the parent's list, and its sibling must take the old
            // head before that is overwritten.
            trie->value[next] = pixel;
            trie->first_child[next] = 0;
            trie->sibling[next] = trie->first_child[node];
            trie->first_child[node] = static_cast<uint16_t>(next);
            ++next;
            codes.put(node, code_width);
            // Code 4095 has just been assigned and a 13th bit is not allowed. The clear code still
            // goes out at the old width; only then do table and width start over.
            if (next == 4096) {
                codes.put(clear, code_width);
                std::memset(trie->first_child, 0, clear * sizeof(uint16_t));
                code_width = min_size + 1;
                next = clear + 2;
            } else if (next > (1u << code_width)) {
                // The decoder adds its entries one code later than this loop, so the width grows
                // only once next has passed the power of two. At depth 8, 9 bits last until code
                // 512 is assigned and next is 513.
                ++code_width;
            }
            // The pixel that broke the match has not been written yet, so it starts the next
            // string.
            node = pixel;
            ++p;
        }
        // The loop writes a string only when a pixel breaks it, so the last one is still pending
        // here.
        codes.put(node, code_width);
    }
    codes.put(end_code, code_width);
    codes.finish();

    std::free(pixels);
    std::free(trie);
    return true;
}

// Channels are written one by one because RGBQUAD stores blue first and has a fourth byte, while
// GIF wants red, green, blue.
void write_colour_table(GifSink& sink, const RGBQUAD* table, uint32_t entries) {
    for (uint32_t i = 0; i < entries; ++i) {
        sink.put(table[i].rgbRed);
        sink.put(table[i].rgbGreen);
        sink.put(table[i].rgbBlue);
    }
}

// The comment extension, cut to 255 bytes; the caller's text is only read.
void write_comment(GifSink& sink, const char* comment) {
    if (!comment) return;
    // The bounded scan never reads past byte 255, and the result fits the single length byte of
    // one sub-block.
    size_t length = strnlen(comment, 255);
    if (length == 0) return;
    sink.put(0x21);
    sink.put(0xFE);
    sink.put(static_cast<uint8_t>(length));
    sink.put_bytes(comment, length);
    sink.put(0);
}

// Sizes the GIF format can hold; an image without pixels is allowed.
bool image_fits(const BITMAPINFOHEADER* info) {
    // Negative heights, which mark top-down bitmaps, are refused as well: the row lookup assumes
    // bottom-up storage.
    return info && info->biWidth >= 0 && info->biWidth <= 0xFFFF && info->biHeight >= 0 &&
           info->biHeight <= 0xFFFF;
}

// Flags a global colour table and stores the depth minus one twice, as colour resolution and as
// table size. Depth 8 gives 0xF7, depth 4 gives 0xB3.
uint8_t screen_packed(int bits_per_pixel) {
    return static_cast<uint8_t>(0x80 | (bits_per_pixel - 1) << 4 | (bits_per_pixel - 1));
}

const RGBQUAD* table_of(const BITMAPINFOHEADER* info) {
    return reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(info) + info->biSize);
}

// The pixels of a frame: its own pointer, else those of a new block.
const BYTE* frame_bits(const GifFrame* frame) {
    if (frame->bits) return frame->bits;
    // The colour table takes 1024 bytes, 256 entries of 4, even when the animation uses fewer
    // colours.
    return reinterpret_cast<const BYTE*>(frame->dib) + frame->dib->biSize + 1024;
}

}  // namespace
}  // namespace lumo

using namespace lumo;

LUMO_API int32_t _LumoSaveGIFHandle(HANDLE file, LumoInfo info, LumoBits bits, int32_t bits_per_pixel,
                                    int32_t interlace, int32_t transparent_index, LPCSTR comment) {
    // All arguments are checked before the sink exists, so a refused call writes no GIF data.
    if (!image_fits(info) || bits_per_pixel < 1 || bits_per_pixel > 8) return 0;
    if (!bits && info->biWidth > 0 && info->biHeight > 0) return 0;
    const int32_t n = 1 << bits_per_pixel;
    // An index outside the table, such as -1, means no transparency, and the control extension is
    // left out.
    const bool transparent = transparent_index >= 0 && transparent_index < n;

    GifSink sink(file);
    sink.put_bytes("GIF89a", 6);
    sink.put16(static_cast<uint32_t>(info->biWidth));
    sink.put16(static_cast<uint32_t>(info->biHeight));
    sink.put(screen_packed(bits_per_pixel));
    sink.put(transparent ? static_cast<uint8_t>(transparent_index) : 0);
    sink.put(0);
    write_colour_table(sink, table_of(info), static_cast<uint32_t>(n));
    if (transparent) {
        const uint8_t control[] = {0x21, 0xF9, 0x04, 0x01, 0, 0, static_cast<uint8_t>(transparent_index), 0};
        sink.put_bytes(control, sizeof control);
    }
    sink.put(0x2C);
    sink.put16(0);
    sink.put16(0);
    sink.put16(static_cast<uint32_t>(info->biWidth));
    sink.put16(static_cast<uint32_t>(info->biHeight));
    sink.put(interlace ? 0x40 : 0);
    if (!write_image_data(sink, info, bits, bits_per_pixel, interlace != 0)) sink.fail();
    write_comment(sink, comment);
    sink.put(0x3B);
    return sink.finish() ? 1 : 0;
}

LUMO_API int32_t _LumoSaveGIF(LPCSTR path, LumoInfo info, LumoBits bits, int32_t bits_per_pixel, int32_t interlace,
                              int32_t transparent_index, LPCSTR comment) {
    return qlrules::WriteReplacing(path, [&](HANDLE file) {
        return _LumoSaveGIFHandle(file, info, bits, bits_per_pixel, interlace, transparent_index, comment);
    });
}

LUMO_API int32_t _LumoSaveGIFHandleEx(HANDLE file, GifAnimation* animation) {
    if (!animation || !animation->palette || animation->bits_per_pixel < 1 || animation->bits_per_pixel > 8)
        return 0;
    if (animation->frame_count > 0 && !animation->frames) return 0;
    // Checks every frame before the first byte is written, so a bad later frame cannot leave half
    // an animation. The main loop relies on this and does not test the pointers again.
    for (uint32_t f = 0; f < animation->frame_count; ++f) {
        const GifFrame* frame = animation->frames[f];
        if (!frame || !image_fits(frame->dib)) return 0;
    }
    const int bpp = static_cast<int>(animation->bits_per_pixel);
    const uint32_t n = 1u << bpp;
    const RGBQUAD* palette = animation->palette;

    GifSink sink(file);
    sink.put_bytes("GIF89a", 6);
    sink.put16(animation->width);
    sink.put16(animation->height);
    sink.put(screen_packed(bpp));
    sink.put(static_cast<uint8_t>(animation->background_index));
    sink.put(static_cast<uint8_t>(animation->aspect));
    write_colour_table(sink, palette, n);

    // The length 16 is 3 introducer bytes, 11 of application name and 2 that open the loop
    // sub-block. The count and a terminator must follow.
    sink.put_bytes("\x21\xFF\x0BNETSCAPE2.0\x03\x01", 16);
    sink.put16(animation->loop_count);
    sink.put(0);

    for (uint32_t f = 0; f < animation->frame_count; ++f) {
        const GifFrame* frame = animation->frames[f];
        const BITMAPINFOHEADER* info = frame->dib;
        uint8_t packed = 0;
        uint32_t delay = 0;
        // A lone frame keeps disposal, user input and delay at zero; only its transparency is
        // honoured.
        if (animation->frame_count > 1) {
            // Disposal occupies bits 2 to 4. Disposal 2 gives 0x08, and with user input and
            // transparency the byte becomes 0x0B.
            packed = static_cast<uint8_t>((frame->disposal & 7) << 2);
            if (frame->user_input) packed |= 0x02;
            delay = frame->delay;
        }
        const bool transparent = frame->transparent_index >= 0 && frame->transparent_index < static_cast<int32_t>(n);
        if (transparent) packed |= 0x01;
        sink.put(0x21);
        sink.put(0xF9);
        sink.put(0x04);
        sink.put(packed);
        sink.put16(delay);
        sink.put(transparent ? static_cast<uint8_t>(frame->transparent_index) : 0);
        sink.put(0);

        const RGBQUAD* table = table_of(info);
        // A frame gets its own table only if one of the first n colours differs from the global
        // palette; the reserved byte is not compared.
        bool same = true;
        for (uint32_t i = 0; i < n && same; ++i)
            same = table[i].rgbRed == palette[i].rgbRed && table[i].rgbGreen == palette[i].rgbGreen &&
                   table[i].rgbBlue == palette[i].rgbBlue;
        uint8_t image_packed = animation->interlace ? 0x40 : 0;
        // The low bits hold the table size as depth minus one: 0x87 at depth 8, or 0xC7 when
        // interlaced.
        if (!same) image_packed |= static_cast<uint8_t>(0x80 | (bpp - 1));
        sink.put(0x2C);
        sink.put16(frame->left);
        sink.put16(frame->top);
        sink.put16(static_cast<uint32_t>(info->biWidth));
        sink.put16(static_cast<uint32_t>(info->biHeight));
        sink.put(image_packed);
        if (!same) write_colour_table(sink, table, n);
        if (!write_image_data(sink, info, frame_bits(frame), bpp, animation->interlace != 0)) sink.fail();
        if (sink.failed()) break;
    }
    write_comment(sink, animation->comment);
    sink.put(0x3B);
    return sink.finish() ? 1 : 0;
}

// A null animation is not caught here but by the handle version, inside the callback.
LUMO_API int32_t _LumoSaveGIFEx(LPCSTR path, GifAnimation* animation) {
    return qlrules::WriteReplacing(path, [&](HANDLE file) { return _LumoSaveGIFHandleEx(file, animation); });
}
