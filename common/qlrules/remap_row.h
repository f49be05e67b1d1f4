// Renumbering the pixels of an 8-bit row through a 256-entry table, eight
// pixels a load and a store.
#pragma once

#include <cstdint>
#include <cstring>

namespace qlrules {

inline void RemapRow(uint8_t* row, int64_t width, const uint8_t map[256]) {
    int64_t x = 0;
    for (; x + 8 <= width; x += 8) {
        uint64_t in;
        std::memcpy(&in, row + x, 8);
        uint64_t out = 0;
        for (int k = 0; k < 8; ++k) out |= uint64_t(map[(in >> (8 * k)) & 0xFF]) << (8 * k);
        std::memcpy(row + x, &out, 8);
    }
    for (; x < width; ++x) row[x] = map[row[x]];
}

}  // namespace qlrules
