// Helpers of the GIF tests: a byte builder for hand-made files, an LZW
// encoder written independently of the engine (with an optional deferred
// clear), a lister of the codes of a data stream, owners for what the
// engine's readers return, and giflib reading and writing.
#pragma once
#include <gif_lib.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "lumo32.h"
#include "testutil.h"

namespace giftest {

using Bytes = std::vector<uint8_t>;

// GIF stores 16-bit numbers low byte first: 300 (0x012C) becomes 0x2C, 0x01. Bits above the
// sixteenth are dropped.
inline void add16(Bytes& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// RGBQUAD keeps blue first in memory, so the arguments are turned round here. Each value is cut to
// its low 8 bits.
inline RGBQUAD rgb(int r, int g, int b) { return RGBQUAD{uint8_t(b), uint8_t(g), uint8_t(r), 0}; }

// Splits data into sub-blocks of up to `size` bytes, then the terminator.
inline Bytes sub_blocks(const Bytes& data, size_t size = 255) {
    // 600 bytes become blocks of 255, 255 and 90. Empty data gives the terminator alone. The size
    // has to lie in 1 to 255, because it is written as one byte and is also the step of the loop.
    Bytes out;
    for (size_t at = 0; at < data.size(); at += size) {
        size_t n = std::min(size, data.size() - at);
        out.push_back(uint8_t(n));
        out.insert(out.end(), data.begin() + long(at), data.begin() + long(at + n));
    }
    out.push_back(0);
    return out;
}

// LZW codes of a pixel string: the usual encoder with a hashed table. With
// `deferred_clear` a full table is kept (no clear code) until the end.
struct LzwResult {
    Bytes data;                    // packed codes, without sub-blocks
    std::vector<uint32_t> codes;   // every code written
    bool used_last_entry_when_full = false;   // code 4095 written after the table filled
};
// Greedy encoding: the longest string already in the table is held in prefix, and a code goes out
// only when the next pixel would make a string the table lacks. That new string then becomes the
// next entry. The pixels must be below 1 << min_size, or they would collide with the clear and end
// codes.
inline LzwResult lzw_encode(const Bytes& pixels, int min_size, bool deferred_clear = false) {
    LzwResult r;
    const uint32_t clear = 1u << min_size;
    // Two codes are reserved above the pixel values: clear, and clear + 1 for the end. With
    // min_size 2 these are 4 and 5, the first table entry is 6, and codes start 3 bits wide.
    uint32_t next = clear + 2;
    int width = min_size + 1;
    uint64_t acc = 0;
    int bits = 0;
    // Codes are packed from the lowest bit up. Fewer than 8 bits stay in acc between calls, so a
    // 12-bit code always fits.
    auto emit = [&](uint32_t code) {
        r.codes.push_back(code);
        // next reaches 4096 only once entry 4095 exists. Without deferred_clear the table is reset
        // right after it fills, so the flag can become true only in deferred mode.
        if (code == 4095 && next == 4096) r.used_last_entry_when_full = true;
        acc |= uint64_t(code) << bits;
        bits += width;
        while (bits >= 8) {
            r.data.push_back(uint8_t(acc));
            acc >>= 8;
            bits -= 8;
        }
    };
    std::map<uint32_t, uint32_t> table;
    emit(clear);
    if (!pixels.empty()) {
        uint32_t prefix = pixels[0];
        for (size_t i = 1; i < pixels.size(); ++i) {
            // The pixel takes the low 8 bits and the prefix code the bits above, so two different
            // pairs never share a key.
            const uint32_t key = prefix << 8 | pixels[i];
            auto it = table.find(key);
            if (it != table.end()) {
                prefix = it->second;
                continue;
            }
            emit(prefix);
            // A full table takes no more entries. In deferred mode encoding then goes on with the
            // 4096 codes it has, at 12 bits.
            if (next < 4096) {
                table[key] = next++;
                if (next == 4096 && !deferred_clear) {
                    // The clear code must go out before the width is reset, since a decoder still
                    // reads it at the old width.
                    emit(clear);
                    table.clear();
                    next = clear + 2;
                    width = min_size + 1;
                } else if (next > (1u << width) && width < 12) {
                    // The width grows once the entry just made no longer fits. With min_size 2,
                    // making entry 8 sets next to 9, which is above 1 << 3, so the following codes
                    // take 4 bits. A decoder makes its entries one code later and reaches the same
                    // point when its own next is 8.
                    ++width;
                }
            }
            prefix = pixels[i];
        }
        // The string still held in prefix has not been written yet; without this the last pixels
        // would be lost.
        emit(prefix);
    }
    emit(clear + 1);
    // The bits left over go out as a last byte whose upper bits are zero.
    if (bits > 0) r.data.push_back(uint8_t(acc));
    return r;
}

// The codes of a data stream (sub-blocks removed), read with the usual
// decoder's width rule; stops after the end code.
struct ListedCode {
    uint32_t code;
    // The number of bits this code was read with, before any widening that follows it.
    int width;
};
// Follows only the number of entries, not the strings behind them, so it can list the codes of a
// stream without decoding pixels. Clear and end codes are listed too.
inline std::vector<ListedCode> list_codes(const Bytes& data, int min_size) {
    std::vector<ListedCode> out;
    const uint32_t clear = 1u << min_size;
    uint32_t next = clear + 2;
    int width = min_size + 1;
    uint64_t acc = 0;
    int bits = 0;
    size_t at = 0;
    for (;;) {
        while (bits < width && at < data.size()) {
            acc |= uint64_t(data[at++]) << bits;
            bits += 8;
        }
        // The data ran out before an end code; the few bits left cannot make a whole code and are
        // dropped.
        if (bits < width) break;
        uint32_t code = uint32_t(acc & ((1u << width) - 1));
        acc >>= width;
        bits -= width;
        out.push_back({code, width});
        if (code == clear + 1) break;
        if (code == clear) {
            next = clear + 2;
            width = min_size + 1;
            continue;
        }
        // A real decoder makes no entry for the first code after a clear, but this count does, so
        // it runs one ahead and the test below uses > instead of ==. With min_size 2 the third
        // code brings next to 9 and the width to 4, at the point where a decoder has made entries
        // 6 and 7.
        if (next < 4096) ++next;
        if (next > (1u << width) && width < 12) ++width;
    }
    return out;
}

// Joins the sub-blocks starting at `at` (a length byte); `at` ends past the terminator.
inline Bytes join_sub_blocks(const Bytes& file, size_t& at) {
    // The caller's position moves along with the blocks, so parsing can go on right behind them. A
    // lone zero byte gives empty data and moves it by one.
    Bytes out;
    while (at < file.size() && file[at] != 0) {
        size_t n = file[at];
        out.insert(out.end(), file.begin() + long(at + 1), file.begin() + long(at + 1 + n));
        at += n + 1;
    }
    ++at;
    return out;
}

// The blocks of a well-formed file, for checks of what the writer put where.
// Reads through at(), so a malformed file fails the test instead of reading
// out of bounds.
struct ParsedBlock {
    char kind;            // 'G' graphic control, 'I' image, 'C' comment, 'A' application, 'X' other
    uint8_t length = 0;   // first sub-block length of an extension
    // The flag byte of an image descriptor or of a graphic control; it stays 0 for the other
    // kinds.
    uint8_t packed = 0;
    uint32_t delay = 0;
    uint8_t index = 0;    // transparent index of a graphic control
    uint32_t left = 0, top = 0, width = 0, height = 0;
    int local_entries = 0;
    int min_size = 0;
    Bytes data;           // image data without sub-blocks, or the extension's bytes
};
struct ParsedGif {
    std::string signature;
    uint32_t width = 0, height = 0;
    uint8_t packed = 0, background = 0, aspect = 0;
    int global_entries = 0;
    std::vector<ParsedBlock> blocks;
    // True only if the trailer is the very last byte. A missing trailer and bytes behind the
    // trailer both leave it false.
    bool trailer_last = false;
    int count(char kind) const {
        int n = 0;
        for (const ParsedBlock& b : blocks) n += b.kind == kind;
        return n;
    }
    // Points into blocks, so it holds only while this object lives and its blocks are unchanged;
    // nullptr if there is none of that kind.
    const ParsedBlock* first(char kind) const {
        for (const ParsedBlock& b : blocks)
            if (b.kind == kind) return &b;
        return nullptr;
    }
};
inline ParsedGif parse_gif(const Bytes& f) {
    ParsedGif g;
    g.signature.assign(f.begin(), f.begin() + 6);
    g.width = f.at(6) | f.at(7) << 8;
    g.height = f.at(8) | f.at(9) << 8;
    g.packed = f.at(10);
    g.background = f.at(11);
    g.aspect = f.at(12);
    // Six signature bytes and seven of screen descriptor come before the global table or the first
    // block.
    size_t at = 13;
    if (g.packed & 0x80) {
        // The low three bits n stand for 2 << n entries, from 2 up to 256. Packed 0x91 has n = 1:
        // 4 entries, so 12 bytes are skipped. The colours themselves are not kept.
        g.global_entries = 2 << (g.packed & 7);
        at += size_t(g.global_entries) * 3;
    }
    while (at < f.size()) {
        uint8_t type = f.at(at++);
        if (type == 0x3B) {
            g.trailer_last = at == f.size();
            break;
        }
        ParsedBlock b;
        if (type == 0x2C) {
            b.kind = 'I';
            b.left = f.at(at) | f.at(at + 1) << 8;
            b.top = f.at(at + 2) | f.at(at + 3) << 8;
            b.width = f.at(at + 4) | f.at(at + 5) << 8;
            b.height = f.at(at + 6) | f.at(at + 7) << 8;
            b.packed = f.at(at + 8);
            at += 9;
            if (b.packed & 0x80) {
                b.local_entries = 2 << (b.packed & 7);
                at += size_t(b.local_entries) * 3;
            }
            b.min_size = f.at(at++);
            b.data = join_sub_blocks(f, at);
        } else if (type == 0x21) {
            uint8_t label = f.at(at++);
            b.kind = label == 0xF9 ? 'G' : label == 0xFE ? 'C' : label == 0xFF ? 'A' : 'X';
            // The position stays on the length byte, because join_sub_blocks below has to start
            // there. The first sub-block therefore also appears in data, even for a graphic
            // control whose fields are taken out here.
            b.length = f.at(at);
            if (label == 0xF9) {
                b.packed = f.at(at + 1);
                b.delay = f.at(at + 2) | f.at(at + 3) << 8;
                b.index = f.at(at + 4);
            }
            b.data = join_sub_blocks(f, at);
        } else {
            // A byte that starts no known block becomes an entry of its own, and parsing goes on
            // with the next byte.
            b.kind = '?';
        }
        g.blocks.push_back(std::move(b));
    }
    return g;
}

// A GIF file put together block by block.
struct GifBuilder {
    // The methods append to this and return the builder, so calls can be chained. Nothing checks
    // their order or their sense: a sound file needs screen() first, control() ahead of its image
    // and trailer() last, and the tests leave this order on purpose to make broken files.
    Bytes bytes;
    GifBuilder& screen(uint32_t width, uint32_t height, const std::vector<RGBQUAD>& global = {},
                       uint8_t background = 0, uint8_t aspect = 0, const char* signature = "GIF89a") {
        bytes.insert(bytes.end(), signature, signature + 6);
        add16(bytes, width);
        add16(bytes, height);
        uint8_t packed = 0;
        // The table size goes into the low three bits and again into bits 4 to 6, the colour
        // resolution. Four colours give 0x91, 256 give 0xF7. An empty table leaves the byte 0 and
        // writes no colours.
        if (!global.empty()) packed = uint8_t(0x80 | size_bits(global.size()) << 4 | size_bits(global.size()));
        bytes.push_back(packed);
        bytes.push_back(background);
        bytes.push_back(aspect);
        table(global);
        return *this;
    }
    GifBuilder& control(uint8_t packed, uint32_t delay, uint8_t transparent, uint8_t length = 4) {
        bytes.insert(bytes.end(), {0x21, 0xF9, length, packed});
        add16(bytes, delay);
        bytes.push_back(transparent);
        // Lengths above 4 are filled up so that the length byte stays true. The four field bytes
        // are written in any case, so a shorter control has to be made with raw().
        for (int i = 4; i < length; ++i) bytes.push_back(0xEE);
        bytes.push_back(0);
        return *this;
    }
    // Each part has to fit a length byte, so at most 255 bytes. An empty part in `more` would
    // write a zero length and end the extension early.
    GifBuilder& extension(uint8_t label, const Bytes& first, const std::vector<Bytes>& more = {}) {
        bytes.insert(bytes.end(), {0x21, label, uint8_t(first.size())});
        bytes.insert(bytes.end(), first.begin(), first.end());
        for (const Bytes& b : more) {
            bytes.push_back(uint8_t(b.size()));
            bytes.insert(bytes.end(), b.begin(), b.end());
        }
        bytes.push_back(0);
        return *this;
    }
    GifBuilder& comment(const std::string& text) { return extension(0xFE, Bytes(text.begin(), text.end())); }
    // Image descriptor, local table, then the data: `data` are packed codes
    // (sub-blocks are added here) with `min_size` in front.
    GifBuilder& image(uint32_t left, uint32_t top, uint32_t width, uint32_t height, int min_size, const Bytes& data,
                      bool interlace = false, const std::vector<RGBQUAD>& local = {}) {
        descriptor(left, top, width, height, interlace, local);
        bytes.push_back(uint8_t(min_size));
        Bytes blocks = sub_blocks(data);
        bytes.insert(bytes.end(), blocks.begin(), blocks.end());
        return *this;
    }
    GifBuilder& descriptor(uint32_t left, uint32_t top, uint32_t width, uint32_t height, bool interlace = false,
                           const std::vector<RGBQUAD>& local = {}) {
        bytes.push_back(0x2C);
        add16(bytes, left);
        add16(bytes, top);
        add16(bytes, width);
        add16(bytes, height);
        uint8_t packed = interlace ? 0x40 : 0;
        // Bit 7 announces the table and the low bits give its size: 16 colours give 0x83, or 0xC3
        // with interlace.
        if (!local.empty()) packed |= uint8_t(0x80 | size_bits(local.size()));
        bytes.push_back(packed);
        table(local);
        return *this;
    }
    GifBuilder& raw(const Bytes& b) {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    GifBuilder& trailer() {
        bytes.push_back(0x3B);
        return *this;
    }

private:
    // Finds the smallest b for which 2 << b holds the entries. Tables should have a power of two
    // colours: for 3 it gives 1, which announces 4 entries while table() writes only 3.
    static uint8_t size_bits(size_t entries) {
        uint8_t b = 0;
        while ((2u << b) < entries) ++b;
        return b;
    }
    void table(const std::vector<RGBQUAD>& t) {
        for (const RGBQUAD& q : t) bytes.insert(bytes.end(), {q.rgbRed, q.rgbGreen, q.rgbBlue});
    }
};

// A palette of `entries` distinct colours.
inline std::vector<RGBQUAD> test_palette(int entries, int seed = 0) {
    std::vector<RGBQUAD> t;
    // 37 is odd, so i * 37 takes 256 different values in the low 8 bits and no two entries share a
    // red value. Entry 1 with seed 0 is (37, 11, 254).
    for (int i = 0; i < entries; ++i) t.push_back(rgb((i * 37 + seed) & 255, (i * 11 + 3 * seed) & 255, (255 - i + seed) & 255));
    return t;
}

// Owns a block made by the engine.
class Block {
public:
    explicit Block(LumoInfo info = nullptr) : info_(info) {}
    // A null block is a normal state here, the result of a refused file, and nothing is released
    // for it.
    ~Block() {
        if (info_) _LumoDestroyDIB(info_);
    }
    // A copy would release the same block a second time.
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    LumoInfo info() const { return info_; }
    explicit operator bool() const { return info_ != nullptr; }
    // The accessors from here on read through the pointer, so test the block for null first.
    int32_t width() const { return info_->biWidth; }
    int32_t height() const { return info_->biHeight; }
    // The colour table starts right behind the header, whose size the header itself gives.
    RGBQUAD colour(int i) const { return reinterpret_cast<const RGBQUAD*>(reinterpret_cast<BYTE*>(info_) + info_->biSize)[i]; }
    // Pixels from the top row down, each row `width` bytes.
    Bytes pixels() const { return pixels_of(info_, reinterpret_cast<BYTE*>(info_) + info_->biSize + 1024); }

    // Takes the pixel pointer separately, so that Animation can pass the one stored in a frame.
    static Bytes pixels_of(const BITMAPINFOHEADER* info, const BYTE* bits) {
        Bytes out;
        // Rows are padded to a multiple of 4 bytes: a width of 5 takes 8. The padding is left out
        // of the result.
        const int64_t stride = (int64_t(info->biWidth) + 3) & ~int64_t(3);
        for (int32_t y = 0; y < info->biHeight; ++y) {
            // The bottom row comes first in memory, so row y from the top lies at height - 1 - y.
            const BYTE* row = bits + (int64_t(info->biHeight) - 1 - y) * stride;
            out.insert(out.end(), row, row + info->biWidth);
        }
        return out;
    }

private:
    LumoInfo info_;
};

// Owns what _LumoOpenGIFHandleEx filled in.
struct Animation {
    // Starts out zeroed, so after a refused file the destructor finds frame_count 0 and walks no
    // frames.
    GifAnimation record{};
    int32_t result = 0;
    Animation() = default;
    Animation(const Animation&) = delete;
    Animation& operator=(const Animation&) = delete;
    ~Animation() {
        for (uint32_t i = 0; i < record.frame_count; ++i) {
            // The frame's bits are not released on their own, as they lie inside the dib's block.
            // The frame record goes after its dib and the array after the loop, because each is
            // still read to reach the one before.
            _LumoDestroyDIB(record.frames[i]->dib);
            GlobalFree(record.frames[i]);
        }
        GlobalFree(record.frames);
        GlobalFree(record.palette);
    }
    const GifFrame& frame(uint32_t i) const { return *record.frames[i]; }
    Bytes pixels(uint32_t i) const { return Block::pixels_of(frame(i).dib, frame(i).bits); }
    RGBQUAD colour(uint32_t i, int entry) const {
        return reinterpret_cast<const RGBQUAD*>(reinterpret_cast<BYTE*>(frame(i).dib) + frame(i).dib->biSize)[entry];
    }
};

inline std::string write_temp(const qltest::ScratchDir& dir, const Bytes& bytes, const char* name = "in.gif") {
    std::string path = dir.file(name);
    qltest::write_file(path, bytes);
    return path;
}

inline LumoInfo open_first(const Bytes& bytes) {
    qltest::ScratchDir dir;
    // The path string is a temporary that lives until the call returns, so its c_str() stays
    // valid. The caller owns the block and should hand it to a Block.
    return _LumoOpenGIF(write_temp(dir, bytes).c_str());
}

inline void open_all(const Bytes& bytes, Animation& animation) {
    qltest::ScratchDir dir;
    animation.result = _LumoOpenGIFEx(write_temp(dir, bytes).c_str(), &animation.record);
}

// What giflib reads from a file: the frames' rasters in row order, their
// colour maps, graphic control blocks, comments and the loop count.
struct GiflibFrame {
    int left, top, width, height;
    bool interlace;
    std::vector<RGBQUAD> colours;   // the frame's own map, else the global one
    Bytes raster;
    bool has_control = false;
    GraphicsControlBlock control{};
};
struct GiflibFile {
    bool ok = false;
    int width = 0, height = 0, background = 0;
    int aspect = 0;
    std::vector<RGBQUAD> global;
    std::vector<GiflibFrame> frames;
    std::vector<std::string> comments;
    // -1 means that no loop extension was found, which differs from a stored count of 0.
    int loop_count = -1;
};

inline std::vector<RGBQUAD> colours_of(const ColorMapObject* map) {
    std::vector<RGBQUAD> out;
    if (!map) return out;
    for (int i = 0; i < map->ColorCount; ++i)
        out.push_back(rgb(map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue));
    return out;
}

inline void collect_extensions(GiflibFile& file, int count, const ExtensionBlock* blocks) {
    for (int i = 0; i < count; ++i) {
        const ExtensionBlock& b = blocks[i];
        // giflib keeps the further sub-blocks of an extension as separate blocks with a
        // continuation code, so only the first sub-block of a comment is collected. For the same
        // reason the loop count below is looked up in block i + 1: bytes 1, 3, 0 there give a
        // count of 3.
        if (b.Function == COMMENT_EXT_FUNC_CODE)
            file.comments.emplace_back(reinterpret_cast<const char*>(b.Bytes), size_t(b.ByteCount));
        if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
            std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0 && i + 1 < count && blocks[i + 1].ByteCount == 3)
            file.loop_count = blocks[i + 1].Bytes[1] | blocks[i + 1].Bytes[2] << 8;
    }
}

inline GiflibFile giflib_read(const std::string& path) {
    GiflibFile out;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) return out;
    // DGifSlurp puts interlaced rows back into display order. If it fails, ok stays false and no
    // frames are copied.
    if (DGifSlurp(gif) == GIF_OK) {
        out.ok = true;
        out.width = gif->SWidth;
        out.height = gif->SHeight;
        out.background = gif->SBackGroundColor;
        out.aspect = gif->AspectByte;
        out.global = colours_of(gif->SColorMap);
        for (int i = 0; i < gif->ImageCount; ++i) {
            const SavedImage& s = gif->SavedImages[i];
            GiflibFrame f;
            f.left = s.ImageDesc.Left;
            f.top = s.ImageDesc.Top;
            f.width = s.ImageDesc.Width;
            f.height = s.ImageDesc.Height;
            f.interlace = s.ImageDesc.Interlace;
            f.colours = s.ImageDesc.ColorMap ? colours_of(s.ImageDesc.ColorMap) : out.global;
            f.raster.assign(s.RasterBits, s.RasterBits + size_t(f.width) * size_t(f.height));
            f.has_control = DGifSavedExtensionToGCB(gif, i, &f.control) == GIF_OK;
            collect_extensions(out, s.ExtensionBlockCount, s.ExtensionBlocks);
            out.frames.push_back(std::move(f));
        }
        // giflib attaches extensions to the image that follows them; those behind the last image
        // hang on the file and need this second call.
        collect_extensions(out, gif->ExtensionBlockCount, gif->ExtensionBlocks);
    }
    // Closing frees giflib's rasters and maps, so everything returned has been copied before this.
    DGifCloseFile(gif, &error);
    return out;
}

// giflib writes a file; the rasters are given in row order.
struct GiflibWriteFrame {
    int left, top, width, height;
    bool interlace;
    std::vector<RGBQUAD> local;   // empty: none
    Bytes raster;
    int delay = 0, disposal = 0, transparent = -1;
};
inline ColorMapObject* make_map(const std::vector<RGBQUAD>& t) {
    std::vector<GifColorType> c;
    for (const RGBQUAD& q : t) c.push_back(GifColorType{q.rgbRed, q.rgbGreen, q.rgbBlue});
    // giflib copies the colours, so the local vector may go. It gives null unless the count is a
    // power of two. The caller frees the map.
    return GifMakeMapObject(int(c.size()), c.data());
}
inline bool giflib_write(const std::string& path, int width, int height, const std::vector<RGBQUAD>& global,
                         const std::vector<GiflibWriteFrame>& frames) {
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    if (!gif) return false;
    // Graphic control extensions belong to GIF89a, and the version has to be set before the screen
    // descriptor is written with the signature.
    EGifSetGifVersion(gif, true);
    ColorMapObject* global_map = global.empty() ? nullptr : make_map(global);
    bool ok = EGifPutScreenDesc(gif, width, height, 8, 0, global_map) == GIF_OK;
    for (const GiflibWriteFrame& f : frames) {
        // Leaves the loop without returning, so the map and the file are still released below.
        if (!ok) break;
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = f.disposal;
        gcb.DelayTime = f.delay;
        gcb.TransparentColor = f.transparent;
        GifByteType ext[4];
        size_t n = EGifGCBToExtension(&gcb, ext);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(n), ext) == GIF_OK;
        ColorMapObject* local = f.local.empty() ? nullptr : make_map(f.local);
        if (!local && gif->Image.ColorMap) {   // giflib drops the previous local map without freeing it
            GifFreeMapObject(gif->Image.ColorMap);
            gif->Image.ColorMap = nullptr;
        }
        ok = ok && EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlace, local) == GIF_OK;
        // The image descriptor keeps its own copy of the map, so this one can go at once.
        GifFreeMapObject(local);
        // giflib writes lines in the order it gets them, so the interlace passes are made here.
        // For a height of 10 the rows go out as 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
        static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < (f.interlace ? 4 : 1) && ok; ++pass)
            for (int y = f.interlace ? kStart[pass] : 0; y < f.height && ok; y += f.interlace ? kStep[pass] : 1)
                ok = EGifPutLine(gif, const_cast<GifPixelType*>(&f.raster[size_t(y) * size_t(f.width)]), f.width) ==
                     GIF_OK;
    }
    GifFreeMapObject(global_map);
    // Closing is also part of the result, since a failure here can mean that the end of the file
    // was not written.
    if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
    return ok;
}

}  // namespace giftest
