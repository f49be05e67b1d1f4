// Feeds any bytes to the inflater as a zlib stream, in calls of varying
// sizes, with the input arriving in pieces.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "files/deflate.h"
#include "fuzz_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The last byte, when there is one, chooses the call and piece sizes.
    const uint8_t choice = size ? data[size - 1] : 0;
    const size_t call = 1 + size_t(choice & 0x0F) * 97;
    const uint32_t piece = choice >> 4;
    StreamFilter stream(new FuzzStream(data, size, piece));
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
