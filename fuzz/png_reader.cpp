// Feeds any bytes to the PNG reader as a file.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/file_stream.h"
#include "files/png.h"

namespace {

class BytesStream : public RawStream {
public:
    BytesStream(const uint8_t* data, size_t size) : data_(data), size_bytes_(size) {}
    int Open(const char*, int) override {
        at_ = 0;
        position = 0;
        size = uint32_t(size_bytes_);
        return 1;
    }
    int Close() override { return 1; }
    uint32_t Read(void* buffer, uint32_t count) override {
        size_t k = at_ < size_bytes_ ? size_bytes_ - at_ : 0;
        if (k > count) k = count;
        if (k) std::memcpy(buffer, data_ + at_, k);
        at_ += k;
        position = uint32_t(at_);
        return uint32_t(k);
    }
    uint8_t ReadByte() override {
        uint8_t b = 0;
        Read(&b, 1);
        return b;
    }
    uint32_t Write(const void*, uint32_t) override { return 0; }
    uint32_t WriteByte(uint8_t) override { return 0; }
    int Seek(int32_t offset, int origin) override {
        int64_t base = origin == 0 ? 0 : origin == 2 ? int64_t(size_bytes_) : int64_t(at_);
        int64_t target = base + offset;
        if (target < 0) return 0;
        at_ = size_t(target);
        position = uint32_t(target);
        return 1;
    }

private:
    const uint8_t* data_;
    size_t size_bytes_;
    size_t at_ = 0;
};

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
    codec.Attach(new BytesStream(data, size));
    RasterImage* image = PngLoad(codec, "fuzz.png", nullptr);
    delete image;
    return 0;
}
