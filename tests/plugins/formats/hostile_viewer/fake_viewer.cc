// A stand-in for the MAG viewer plug-in that hands back hostile pictures:
// the first byte of the file picks one (see spiloader_hostile_test.cpp).
// Kept as .cc so that it is built as its own library, not into the tests.
#include <cstdint>
#include <cstring>

#include "qlwin.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

HLOCAL block(size_t bytes, const void* data) {
    HLOCAL h = LocalAlloc(LMEM_MOVEABLE | LMEM_ZEROINIT, bytes);
    if (h && data) {
        std::memcpy(LocalLock(h), data, bytes);
        LocalUnlock(h);
    }
    return h;
}

}  // namespace

FAKE_EXPORT int IsSupported(const char*, DWORD_PTR) { return 1; }
FAKE_EXPORT int GetPictureInfo(const char*, long, unsigned, void*) { return 0; }

FAKE_EXPORT int GetPicture(const char* path, long, unsigned, HLOCAL* info, HLOCAL* pixels, void*, long) {
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 6;
    uint8_t pick = 0;
    DWORD got = 0;
    ReadFile(file, &pick, 1, &got, nullptr);
    CloseHandle(file);

    uint8_t head[40 + 256 * 4] = {};
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(head);
    h->biSize = 40;
    h->biWidth = 3;
    h->biHeight = 2;
    h->biPlanes = 1;
    h->biBitCount = 4;
    auto* table = reinterpret_cast<RGBQUAD*>(head + 40);
    for (int i = 0; i < 256; ++i) table[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(200), 0};
    size_t head_bytes = 40 + 16 * 4;
    size_t pixel_bytes = 8;
    const uint8_t rows[8] = {0x12, 0x30, 0, 0, 0xAB, 0xC0, 0, 0};   // bottom row 1 2 3, top row 10 11 12
    switch (pick) {
    case 1: h->biClrUsed = 1000; break;                            // more colours than the depth has
    case 2: h->biBitCount = 8; head_bytes = 40 + 4 * 4; break;     // 256 colours, 4 in the block
    case 3: h->biHeight = -2; break;                               // top-down
    case 4: h->biBitCount = 24; break;                             // other depth
    case 5: pixel_bytes = 4; break;                                // rows cut short
    case 6: h->biClrUsed = 2; break;                               // fewer colours given
    default: break;                                                // a sound 16-colour picture
    }
    uint8_t pixel_data[8];
    std::memcpy(pixel_data, rows, 8);
    if (pick == 2) {   // 8 bits: one byte a pixel, 3 of 4 used
        const uint8_t wide[8] = {1, 2, 3, 0, 10, 11, 12, 0};
        std::memcpy(pixel_data, wide, 8);
    }
    *info = block(head_bytes, head);
    *pixels = block(pixel_bytes, pixel_data);
    return 0;
}
