// PostPet files built byte by byte from the file layout, independently of the
// program's writer: 8-bit and 1-bit BMP files, text fields, rooms and snacks.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/doc/document.h"

namespace pactest {

// Lets unique_ptr release a document through DocumentDelete rather than plain delete, so a test
// that stops early at a failed assertion still frees it.
struct DocDeleter {
    void operator()(ImageDocument* d) const { DocumentDelete(d, 1); }
};
using Doc = std::unique_ptr<ImageDocument, DocDeleter>;

// Stores the low byte first and drops the bits above 16. The vector must already reach at + 2,
// since nothing here grows it or checks the range.
inline void put16(std::vector<uint8_t>& v, size_t at, uint32_t value) {
    v[at] = uint8_t(value);
    v[at + 1] = uint8_t(value >> 8);
}
inline void put32(std::vector<uint8_t>& v, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) v[at + i] = uint8_t(value >> (8 * i));
}
// Each byte is widened to uint32_t before shifting; as a plain int, a top byte of 0x80 or more
// would be shifted into the sign bit.
inline uint32_t get32(const std::vector<uint8_t>& v, size_t at) {
    return uint32_t(v[at]) | uint32_t(v[at + 1]) << 8 | uint32_t(v[at + 2]) << 16 | uint32_t(v[at + 3]) << 24;
}

// The test palette: a distinct colour per index.
inline void colour_of(int i, uint8_t* rgb) {
    // Index 100 gives 100, 155, 188 (700 & 0xFF). Red alone already makes every colour distinct.
    rgb[0] = uint8_t(i);
    rgb[1] = uint8_t(255 - i);
    rgb[2] = uint8_t((i * 7) & 0xFF);
}

// A picture or mask, rows from the top.
struct Pixels {
    int w = 0, h = 0;
    std::vector<uint8_t> v;
    // Row-major without a range check, so v must hold w * h values.
    uint8_t at(int x, int y) const { return v[size_t(y) * w + x]; }
};

inline std::vector<uint8_t> bmp8(const Pixels& p) {
    // BMP rows are padded to a multiple of 4 bytes: a width of 5 takes 8.
    const size_t stride = (size_t(p.w) + 3) & ~size_t(3);
    // Pixels start at 1078: 54 bytes of headers plus 256 palette entries of 4 bytes. The zero fill
    // also supplies the row padding and the header fields not set below, such as no compression.
    std::vector<uint8_t> b(1078 + stride * p.h, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, uint32_t(b.size()));
    put32(b, 10, 1078);
    put32(b, 14, 40);
    put32(b, 18, uint32_t(p.w));
    put32(b, 22, uint32_t(p.h));
    put16(b, 26, 1);
    put16(b, 28, 8);
    put32(b, 34, uint32_t(stride * p.h));
    for (int i = 0; i < 256; ++i) {
        uint8_t rgb[3];
        colour_of(i, rgb);
        // Palette entries are stored blue, green, red, with the fourth byte left zero.
        b[54 + 4 * i] = rgb[2];
        b[55 + 4 * i] = rgb[1];
        b[56 + 4 * i] = rgb[0];
    }
    // A positive height means bottom-up rows, so the top row is written last.
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) b[1078 + (size_t(p.h - 1 - y)) * stride + x] = p.at(x, y);
    return b;
}

// 1-bit mask: entry 0 white, entry 1 black; a non-zero value sets the bit.
inline std::vector<uint8_t> bmp1(const Pixels& m) {
    // Rows of bits are padded to whole 32-bit words: a width of 33 takes 8 bytes.
    const size_t stride = ((size_t(m.w) + 31) / 32) * 4;
    std::vector<uint8_t> b(62 + stride * m.h, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, uint32_t(b.size()));
    put32(b, 10, 62);
    put32(b, 14, 40);
    put32(b, 18, uint32_t(m.w));
    put32(b, 22, uint32_t(m.h));
    put16(b, 26, 1);
    put16(b, 28, 1);
    put32(b, 34, uint32_t(stride * m.h));
    b[54] = b[55] = b[56] = 0xFF;
    // The leftmost pixel is the highest bit of its byte: x = 10 sets 0x20 in the row's second
    // byte.
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x)
            if (m.at(x, y)) b[62 + size_t(m.h - 1 - y) * stride + x / 8] |= uint8_t(0x80 >> (x % 8));
    return b;
}

// A length byte followed by the characters, with no terminator. Text must be at most 255 bytes,
// which keeps the count exact and fills the 256-byte spacing of the name fields.
inline void text_field(std::vector<uint8_t>& file, size_t at, const std::string& text) {
    file[at] = uint8_t(text.size());
    std::memcpy(file.data() + at + 1, text.data(), text.size());
}

struct RoomPart {
    Pixels picture, mask;
    int32_t x, y;  // as stored (x with its 65)
};

inline const uint8_t kSignature[28] = {'P', 'G', 'A', 'C', 1, 0, 0, 0, 0, 0, 0, 0, 1, 0,
                                       0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

// Builds a fixed 1056-byte header followed by the BMP files. The position table at 896 takes 8
// bytes per part, so exactly 20 parts fill it and more would run past the header.
inline std::vector<uint8_t> room_bytes(const std::string& name, const std::string& info, const std::string& creator,
                                       const std::vector<RoomPart>& parts) {
    std::vector<uint8_t> f(1056, 0);
    put32(f, 0, 0xFFFFFFFF);
    std::memcpy(f.data() + 4, kSignature, 28);
    text_field(f, 32, name);
    text_field(f, 288, info);
    text_field(f, 544, creator);
    std::memcpy(f.data() + 800, "INTR", 4);
    f[808] = 1;
    f[875] = 1;
    put32(f, 876, 880);
    put32(f, 884, 40);
    for (size_t c = 0; c < parts.size(); ++c) {
        put32(f, 896 + 8 * c, uint32_t(parts[c].x));
        put32(f, 900 + 8 * c, uint32_t(parts[c].y));
    }
    // Appends a 32-bit size and then the BMP. The resize must come first because put32 only writes
    // into existing bytes.
    auto add = [&](const std::vector<uint8_t>& bmp) {
        const size_t at = f.size();
        f.resize(at + 4);
        put32(f, at, uint32_t(bmp.size()));
        f.insert(f.end(), bmp.begin(), bmp.end());
    };
    // All pictures come before all masks, so with 20 parts the mask of part c is file 20 + c.
    for (const RoomPart& p : parts) add(bmp8(p.picture));
    for (const RoomPart& p : parts) add(bmp1(p.mask));
    return f;
}

struct Snack {
    int32_t number = 0;
    std::string name, comment, creator;
    uint8_t taste = 4;
    uint16_t count = 0xFFFF, freshness = 0xFFFF, calories = 500;
    uint8_t sound = 0;
    Pixels picture, mask;
};

inline std::vector<uint8_t> snack_bytes(const Snack& s) {
    std::vector<uint8_t> f(904, 0);
    put32(f, 0, 0xFFFFFFFF);
    // Only the first 8 signature bytes are shared with rooms; the snack's number follows at 12.
    std::memcpy(f.data() + 4, kSignature, 8);
    put32(f, 12, uint32_t(s.number));
    text_field(f, 32, s.name);
    text_field(f, 288, s.comment);
    text_field(f, 544, s.creator);
    std::memcpy(f.data() + 800, "----", 4);
    f[808] = 2;
    put32(f, 872, 1);
    put32(f, 876, 880);
    f[880] = s.taste;
    put16(f, 881, s.count);
    put16(f, 883, s.freshness);
    put16(f, 885, s.calories);
    f[903] = s.sound;
    // Unlike in a room, no size word precedes either BMP: the picture starts at 904 and the mask
    // directly after it.
    const auto picture = bmp8(s.picture), mask = bmp1(s.mask);
    f.insert(f.end(), picture.begin(), picture.end());
    f.insert(f.end(), mask.begin(), mask.end());
    return f;
}

// The test room: piece 4 (12 x 8) is the background with no see-through
// pixel; piece c has pixels 20 + c and see-through pixels of index 200 where
// (x + y + c) % 3 == 0, except piece 7, which has none.
inline std::vector<RoomPart> test_room_parts() {
    std::vector<RoomPart> parts(20);
    for (int c = 0; c < 20; ++c) {
        RoomPart& p = parts[size_t(c)];
        if (c == 4) {
            p.picture = {12, 8, {}};
            p.mask = {12, 8, std::vector<uint8_t>(96, 1)};
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 12; ++x) p.picture.v.push_back(uint8_t((x + y) % 8 + 1));
            p.x = 65;
            p.y = 0;
            continue;
        }
        // Sizes vary from 2 x 1 to 4 x 2, so both row paddings are exercised; piece 5 is 4 x 2.
        const int w = 2 + c % 3, h = 1 + c % 2;
        p.picture = {w, h, {}};
        p.mask = {w, h, {}};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Index 200 can't clash with the part pixels, which reach at most 39.
                const bool see_through = c != 7 && (x + y + c) % 3 == 0;
                p.picture.v.push_back(uint8_t(see_through ? 200 : 20 + c));
                p.mask.v.push_back(see_through ? 0 : 1);
            }
        // Piece 8 is stored as x = 67, y = 3, which is column 2 once the 65 is taken off.
        p.x = 65 + c % 6;
        p.y = c % 5;
    }
    return parts;
}

}  // namespace pactest
