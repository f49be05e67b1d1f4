// The 4 x 4 tone patterns: level k of 0 to 16 sets the cells whose Bayer
// threshold is below k, and a set cell takes the secondary colour.
#pragma once

#include <cstdint>

namespace qlrules {

inline constexpr uint16_t kTonePatterns[17] = {0x0000, 0x0001, 0x0401, 0x0405, 0x0505, 0x0525, 0x8525, 0x85A5, 0xA5A5,
                                               0xA5A7, 0xADA7, 0xADAF, 0xAFAF, 0xAFBF, 0xEFBF, 0xEFFF, 0xFFFF};

// A level clamped to 0..16.
constexpr int32_t ToneLevel(int32_t level) { return level < 0 ? 0 : level > 16 ? 16 : level; }

// The four pattern bits of image row y (bit c belongs to column c & 3).
constexpr unsigned TonePatternRow(uint16_t pattern, int64_t y) { return (pattern >> ((y & 3) * 4)) & 0xFu; }

// Whether the pattern's cell at image position (x, y) is set.
constexpr bool TonePatternBit(uint16_t pattern, int64_t x, int64_t y) {
    return (TonePatternRow(pattern, y) >> (x & 3)) & 1u;
}

// The pattern row of image row y as a byte that rotates one place per pixel
// (RotateToneByte): bit 0 belongs to column x. The row's four bits are
// doubled, so the rotation keeps the 4-pixel period.
constexpr uint8_t ToneByte(uint16_t pattern, int64_t y, int64_t x) {
    const unsigned doubled = TonePatternRow(pattern, y) * 0x11u;
    const unsigned k = static_cast<unsigned>(x) & 3u;
    return static_cast<uint8_t>((doubled >> k) | (doubled << (8 - k)));
}
constexpr uint8_t RotateToneByte(uint8_t m) { return static_cast<uint8_t>((m >> 1) | (m << 7)); }

}  // namespace qlrules
