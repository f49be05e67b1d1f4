// Feeds any bytes to the PNG reader as a file.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "files/png.h"
#include "fuzz_stream.h"

namespace {

uint32_t BigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Images the reader accepts may take up to 2 GB; keep the fuzzer's to 64
    // million pixels so that memory limits report real faults only.
    for (size_t at = 8; at + 16 <= size; ++at) {
        if (std::memcmp(data + at, "IHDR", 4) == 0 &&
            uint64_t(BigEndian32(data + at + 4)) * BigEndian32(data + at + 8) > (uint64_t(1) << 26))
            return 0;
    }
    PngCodec codec;
    codec.Attach(new FuzzStream(data, size));
    RasterImage* image = PngLoad(codec, "fuzz.png", nullptr);
    delete image;
    return 0;
}
