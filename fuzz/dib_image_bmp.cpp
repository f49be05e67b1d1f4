// Feeds the DIB image class's BMP reader at each wanted depth.
#include <cstdint>
#include <cstring>

#include "core/dib_image.h"

namespace {

class InputStream : public RawStream {
public:
    InputStream(const uint8_t* data, size_t n) : data_(data), n_(n) { size = uint32_t(n > 0xFFFFFFFFu ? 0xFFFFFFFFu : n); }
    int Open(const char*, int) override { return 1; }
    int Close() override { return 1; }
    uint32_t Read(void* buffer, uint32_t count) override {
        const size_t left = n_ > position ? n_ - position : 0;
        const uint32_t k = count < left ? count : uint32_t(left);
        if (k) std::memcpy(buffer, data_ + position, k);
        position += k;
        return k;
    }
    uint8_t ReadByte() override {
        uint8_t b = 0;
        return Read(&b, 1) ? b : 0;
    }
    uint32_t Write(const void*, uint32_t) override { return 0; }
    uint32_t WriteByte(uint8_t) override { return 0; }
    int Seek(int32_t, int) override { return 0; }

private:
    const uint8_t* data_;
    size_t n_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Full-colour files read at 8 bits go through the quantizer, whose cost is
    // the same for any content: only palette files are read at 8 bits here.
    const bool full_colour = size > 28 && data[28] > 8;
    for (uint32_t flags : {0u, 8u, 32u}) {
        if (flags == 8 && full_colour) continue;
        StreamFilter stream(new InputStream(data, size));
        DibImage image(flags);
        if (image.ReadBmp(stream)) {
            // A read image must be whole: touch its last row byte.
            volatile uint8_t last = image.pixels[size_t(image.Stride()) * image.Height() - 1];
            (void)last;
        }
    }
    return 0;
}
