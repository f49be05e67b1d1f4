// Feeds a loader plug-in's image set, built from any bytes, to the host's
// intake: the checks of every image, the layers made from the set, the flat
// read, and the freeing of the set by its rules.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/doc/document.h"
#include "files/file_commands.h"
#include "quillet_plugin.h"
#include "qlwin.h"

namespace {

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint32_t Take(int bytes) {
        uint32_t value = 0;
        for (int i = 0; i < bytes; ++i) value |= uint32_t(at < size ? data[at++] : 0) << (8 * i);
        return value;
    }
};

const uint16_t kDepths[8] = {1, 4, 8, 24, 32, 8, 16, 0};

}  // namespace

// Layout: count (1 byte, 1-4), flags, transparent, background (1 byte
// each); per image: width, height (2 bytes each, signed), depth code,
// compression, header-block bytes (2, 0: none), bits-block bytes (4), then
// the blocks' contents from the rest.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in{data, size};
    PluginImageSet set{};
    set.size = sizeof set;
    set.count = 1 + in.Take(1) % 4;
    set.flags = in.Take(1) & (IMAGESET_SEPARATE_BITS | IMAGESET_HAS_TRANSPARENT | IMAGESET_HAS_BACKGROUND);
    set.transparent_index = static_cast<int8_t>(in.Take(1));
    set.background_index = static_cast<int8_t>(in.Take(1));
    set.headers = static_cast<BITMAPINFOHEADER**>(GlobalAlloc(GPTR, sizeof(void*) * set.count));
    set.bits = static_cast<BYTE**>(GlobalAlloc(GPTR, sizeof(void*) * set.count));
    for (uint32_t k = 0; k < set.count; ++k) {
        const int16_t width = static_cast<int16_t>(in.Take(2)), height = static_cast<int16_t>(in.Take(2));
        const uint16_t depth = kDepths[in.Take(1) % 8];
        const uint32_t compression = in.Take(1) % 3 == 0 ? 1 : 0;
        size_t header_bytes = in.Take(2) % 4096;
        size_t bits_bytes = in.Take(4) % (1 << 16);
        if (!(set.flags & IMAGESET_SEPARATE_BITS)) {
            header_bytes += bits_bytes;
            bits_bytes = 0;
        }
        if (header_bytes == 0) continue;
        auto* header = static_cast<BITMAPINFOHEADER*>(GlobalAlloc(GPTR, header_bytes));
        set.headers[k] = header;
        auto* block = reinterpret_cast<uint8_t*>(header);
        for (size_t i = 0; i < header_bytes && in.at < size; ++i) block[i] = static_cast<uint8_t>(in.Take(1));
        if (header_bytes >= 40) {
            header->biSize = 40;
            header->biWidth = width;
            header->biHeight = height;
            header->biPlanes = 1;
            header->biBitCount = depth;
            header->biCompression = compression;
        }
        if (set.flags & IMAGESET_SEPARATE_BITS) {
            if (bits_bytes) {
                set.bits[k] = static_cast<BYTE*>(GlobalAlloc(GPTR, bits_bytes));
                for (size_t i = 0; i < bits_bytes && in.at < size; ++i) set.bits[k][i] = static_cast<BYTE>(in.Take(1));
            }
        } else {
            // Pixels somewhere inside the header's block.
            const size_t offset = 40 + (depth <= 8 ? size_t(4) << depth : 0);
            set.bits[k] = offset < header_bytes ? block + offset : block + header_bytes / 2;
        }
    }
    ImageDocument* document = DocumentCreate();
    if (document) {
        DocumentFromImageSet(document, &set);
        DocumentDelete(document, 1);
    }
    for (uint32_t k = 0; k < set.count; ++k) ImageSetImageUsable(&set, k);
    FreeImageSet(&set);
    return 0;
}
