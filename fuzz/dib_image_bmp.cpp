// Feeds the DIB image class's BMP reader at each wanted depth.
#include <cstdint>

#include "core/dib_image.h"
#include "fuzz_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A run-length file may rightly describe an image of a gigabyte in a few
    // bytes; keep the fuzzer within its memory limit.
    if (size >= 26) {
        auto i32 = [&](size_t at) {
            const uint32_t v = data[at] | data[at + 1] << 8 | data[at + 2] << 16 | uint32_t(data[at + 3]) << 24;
            return static_cast<int32_t>(v);
        };
        const int64_t width = i32(18), height = i32(22);
        if (width * (height < 0 ? -height : height) > (int64_t(1) << 24)) return 0;
    }
    // Full-colour files read at 8 bits go through the quantizer, whose cost is
    // the same for any content: only palette files are read at 8 bits here.
    const bool full_colour = size > 28 && data[28] > 8;
    for (uint32_t flags : {0u, 8u, 32u}) {
        if (flags == 8 && full_colour) continue;
        StreamFilter stream(new FuzzStream(data, size));
        DibImage image(flags);
        if (image.ReadBmp(stream)) {
            // A read image must be whole: touch its last row byte.
            volatile uint8_t last = image.pixels[size_t(image.Stride()) * image.Height() - 1];
            (void)last;
        }
    }
    return 0;
}
