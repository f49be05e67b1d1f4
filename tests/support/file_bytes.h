// Building files byte by byte in tests, and whether AddressSanitizer runs
// (its shadow memory takes terabytes of address space, so tests that limit
// the address space use a resident-memory limit under it instead).
#pragma once

#include <cstdint>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define QL_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QL_TEST_ASAN 1
#endif
#endif

namespace qltest {

using Bytes = std::vector<uint8_t>;

inline void le16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void le32(Bytes& b, uint32_t v) {
    le16(b, v & 0xFFFF);
    le16(b, v >> 16);
}
inline void be32(Bytes& b, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(uint8_t(v >> shift));
}

// The PNG signature, then png_chunk for each chunk (a CRC of 0: the
// program's reader does not check it).
inline Bytes png_signature() { return {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}; }
inline void png_chunk(Bytes& b, const char* type, const Bytes& data) {
    be32(b, uint32_t(data.size()));
    b.insert(b.end(), type, type + 4);
    b.insert(b.end(), data.begin(), data.end());
    be32(b, 0);
}

}  // namespace qltest
