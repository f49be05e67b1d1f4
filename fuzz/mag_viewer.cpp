// Feeds any bytes to the MAG viewer plug-in's decoder, in memory and as a
// file through GetPicture, and frees the blocks it hands back.
#include <cstddef>
#include <cstdint>

#include "../platform/spi/ifmag.cpp"
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzFile file("mag_viewer");
    MagPicture picture;
    mag_decode(data, size, picture);
    if (!file.fill(data, size)) return 0;
    HLOCAL info = nullptr, pixels = nullptr;
    if (GetPicture(file.path.c_str(), 0, 0, &info, &pixels, nullptr, 0) == 0) {
        LocalFree(info);
        LocalFree(pixels);
    }
    return 0;
}
