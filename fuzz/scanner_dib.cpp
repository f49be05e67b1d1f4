// A scanner's packed DIB as outside input to the import: read within its
// block only, giving a whole 8-bit image of the header's size or nothing.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "files/scanner_import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A block of exactly the given size, so that a read past it is caught.
    std::vector<uint8_t> block(data, data + size);
    DibImage image(8);
    if (!CopyPackedDib(block.empty() ? nullptr : block.data(), block.size(), image)) return 0;
    if (image.Depth() != 8 || image.Width() < 1 || image.Height() < 1 || !image.pixels || !image.colours)
        std::abort();
    return 0;
}
