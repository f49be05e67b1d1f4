// Feeds any bytes to the inflater as a zlib stream, in calls of varying
// sizes, with the input arriving in pieces.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/file_stream.h"
#include "files/deflate.h"

namespace {

class BytesStream : public RawStream {
public:
    BytesStream(const uint8_t* data, size_t size, uint32_t piece) : data_(data), size_(size), piece_(piece) {}
    int Open(const char*, int) override { return 1; }
    int Close() override { return 1; }
    uint32_t Read(void* buffer, uint32_t count) override {
        size_t k = size_ - at_;
        if (k > count) k = count;
        if (piece_ && k > piece_) k = piece_;
        if (k) std::memcpy(buffer, data_ + at_, k);
        at_ += k;
        return uint32_t(k);
    }
    uint8_t ReadByte() override {
        uint8_t b = 0;
        Read(&b, 1);
        return b;
    }
    uint32_t Write(const void*, uint32_t) override { return 0; }
    uint32_t WriteByte(uint8_t) override { return 0; }
    int Seek(int32_t, int) override { return 0; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
    uint32_t piece_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The last byte, when there is one, chooses the call and piece sizes.
    const uint8_t choice = size ? data[size - 1] : 0;
    const size_t call = 1 + size_t(choice & 0x0F) * 97;
    const uint32_t piece = choice >> 4;
    StreamFilter stream(new BytesStream(data, size, piece));
    DeflateCodec codec(&stream);
    std::vector<uint8_t> out(call);
    size_t total = 0;
    // Bounded output: a small stream can describe a great deal of data.
    while (total < (size_t(8) << 20)) {
        size_t got = codec.Inflate(out.data(), out.size());
        total += got;
        if (got < out.size()) break;
    }
    return 0;
}
