// A loader (FC_DECODER) or saver (FC_ENCODER) plug-in for the file command
// tests. The loader reads a scenario word from the file it is given and
// hands back the images of that scenario; the saver dumps the set it gets
// into the file and returns 2 for names with "ret2", 0 with "ret0".
#include <cstdio>
#include <cstring>
#include <string>

#include "quillet_plugin.h"
#include "qlwin/memory.h"

namespace {

// Compiles into a loader when FC_DECODER is defined and into a saver when FC_ENCODER is, with
// _QLGetInfo describing either to the host. The loader picks a scenario by the word in the file
// and builds its images with the helpers, in GlobalAlloc blocks that pass to the host unless
// IMAGESET_PLUGIN_OWNS is set. In that case the set is remembered in kept, so "owns" has to be
// loaded before "owns_check". The saver writes the set out raw, in a layout the tests parse.
const int kWidth = 5, kHeight = 3;

// The colour table follows the 40-byte header directly. The attribute is there because a build
// without the loader never calls this helper.
[[maybe_unused]] RGBQUAD* colours_of(BITMAPINFOHEADER* header) {
    return reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(header) + 40);
}

[[maybe_unused]] BITMAPINFOHEADER* make_header(int width, int height, int depth, size_t extra) {
    // A depth of 8 gives 256 colours and 4 gives 16; 24-bit images have no table.
    const int entries = depth <= 8 ? 1 << depth : 0;
    // GPTR returns zeroed memory, so header fields not set below stay 0. The extra bytes make room
    // for pixels behind the table in the same block.
    auto* header = static_cast<BITMAPINFOHEADER*>(GlobalAlloc(GPTR, 40 + entries * 4 + extra));
    header->biSize = 40;
    header->biWidth = width;
    header->biHeight = height;
    header->biPlanes = 1;
    header->biBitCount = static_cast<WORD>(depth);
    for (int i = 0; i < entries; ++i) {
        RGBQUAD* c = colours_of(header) + i;
        c->rgbRed = static_cast<BYTE>(i);
        c->rgbGreen = static_cast<BYTE>(255 - i);
        // Blue wraps at 256: colour 40 gets 280 - 256 = 24.
        c->rgbBlue = static_cast<BYTE>(i * 7);
    }
    return header;
}

// Rows are padded to whole 32-bit words. A width of 5 takes 8 bytes at 8 bits, 4 bytes at 4 bits
// and 16 bytes at 24 bits.
size_t row_bytes(int width, int depth) { return ((static_cast<size_t>(width) * depth + 31) / 32) * 4; }

// Pixel (x, y from the top) of 8-bit image k: k * 50 + y * width + x.
[[maybe_unused]] BYTE* make_bits8(int k, int width, int height) {
    const size_t stride = row_bytes(width, 8);
    auto* bits = static_cast<BYTE*>(GlobalAlloc(GPTR, stride * height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) bits[(height - 1 - y) * stride + x] = static_cast<BYTE>(k * 50 + y * width + x);
    return bits;
}

[[maybe_unused]] void arrays(PluginImageSet* set, unsigned count) {
    set->count = count;
    set->headers = static_cast<BITMAPINFOHEADER**>(GlobalAlloc(GPTR, sizeof(void*) * count));
    set->bits = static_cast<BYTE**>(GlobalAlloc(GPTR, sizeof(void*) * count));
}

// Blocks handed over with IMAGESET_PLUGIN_OWNS, kept until "owns_check".
[[maybe_unused]] PluginImageSet kept{};

[[maybe_unused]] bool alive(void* block, size_t at_least) { return block && GlobalSize(block) >= at_least; }

// An unreadable file gives an empty word, which matches no scenario, so the loader then returns 0.
[[maybe_unused]] std::string scenario_of(const char* path) {
    char word[64] = {};
    FILE* file = std::fopen(path, "rb");
    if (!file) return std::string();
    size_t n = std::fread(word, 1, sizeof word - 1, file);
    std::fclose(file);
    std::string s(word, n);
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

}  // namespace

extern "C" int _QLGetInfo(PluginInfo* info) {
    info->flags = FC_FLAGS;
    info->file_type = FC_FILE_TYPE;
    info->extension = "tst";
    info->name = "test";
    info->credit_line = "tests";
    info->version = "1";
    info->description = "file command tests";
    return 1;
}

#ifdef FC_DECODER
extern "C" int _QLDecode(const char* path, PluginImageSet* set) {
    // The set must arrive empty and with the size this plug-in was built for; otherwise its fields
    // could not be filled in at the right places.
    if (!set || set->size != sizeof(PluginImageSet) || set->count != 0 || set->headers) return 0;
    const std::string s = scenario_of(path);
    if (s == "two8" || s == "owns" || s == "opaque") {
        // "opaque": an index that image 1 uses, without IMAGESET_HAS_TRANSPARENT.
        arrays(set, 2);
        set->flags = IMAGESET_SEPARATE_BITS | IMAGESET_HAS_BACKGROUND;
        if (s != "opaque") set->flags |= IMAGESET_HAS_TRANSPARENT;
        // Pixel (1, 0) of image 1 is 50 + 1 = 51, so keying that index would show. Index 3 occurs
        // in image 0 only, since image 1 runs from 50 to 64.
        set->transparent_index = s == "opaque" ? 51 : 3;
        set->background_index = 9;
        for (int k = 0; k < 2; ++k) {
            set->headers[k] = make_header(kWidth, kHeight, 8, 0);
            set->bits[k] = make_bits8(k, kWidth, kHeight);
        }
        if (s == "owns") {
            set->flags |= IMAGESET_PLUGIN_OWNS;
            // This copies pointers and not blocks: kept and the host's set name the same memory.
            kept = *set;
        }
        return 1;
    }
    if (s == "owns_check") {
        // 1 when every block handed over with IMAGESET_PLUGIN_OWNS is still
        // there; then they are freed here.
        bool all = alive(kept.headers, 2 * sizeof(void*)) && alive(kept.bits, 2 * sizeof(void*));
        // The scan stops at the first missing block. A header block must hold 40 bytes plus 256
        // colours of 4 bytes.
        for (unsigned k = 0; all && k < kept.count; ++k)
            all = alive(kept.headers[k], 40 + 1024) && alive(kept.bits[k], row_bytes(kWidth, 8) * kHeight);
        for (unsigned k = 0; all && k < kept.count; ++k) {
            GlobalFree(kept.headers[k]);
            GlobalFree(kept.bits[k]);
        }
        // The two pointer arrays go last, because the loop above reads the block addresses from
        // them.
        if (all) {
            GlobalFree(kept.headers);
            GlobalFree(kept.bits);
        }
        // Clearing the pointers makes a second check without a new "owns" return -1 and prevents a
        // double free.
        kept = PluginImageSet{};
        return all ? 0 : -1;   // fills nothing either way
    }
    if (s == "deep" || s == "packed") {
        // Image 0 of 24 bits (s == "deep") or 8 bits in one block with its
        // header, images 1 and 2 of 4 bits.
        const bool deep = s == "deep";
        arrays(set, 3);
        set->flags = deep ? IMAGESET_SEPARATE_BITS : 0;
        const int depths[3] = {deep ? 24 : 8, 4, 4};
        for (int k = 0; k < 3; ++k) {
            const size_t rows = row_bytes(kWidth, depths[k]) * kHeight;
            const int entries = depths[k] <= 8 ? 1 << depths[k] : 0;
            // In the packed form the pixels lie inside the header's block, so bits[k] is no
            // allocation of its own and must not be freed separately.
            set->headers[k] = make_header(kWidth, kHeight, depths[k], deep ? 0 : rows);
            BYTE* bits = deep ? static_cast<BYTE*>(GlobalAlloc(GPTR, rows))
                              : reinterpret_cast<BYTE*>(set->headers[k]) + 40 + entries * 4;
            set->bits[k] = bits;
            const size_t stride = row_bytes(kWidth, depths[k]);
            for (int y = 0; y < kHeight; ++y) {
                BYTE* row = bits + (kHeight - 1 - y) * stride;
                for (int x = 0; x < kWidth; ++x) {
                    if (depths[k] == 24) {
                        // Grey levels 0, 255 and 7 (index 7 of the 4-bit tables is (7, 248, 49)).
                        const BYTE v = static_cast<BYTE>(x == 0 ? 0 : 255);
                        row[x * 3] = row[x * 3 + 1] = row[x * 3 + 2] = v;
                    } else if (depths[k] == 8) {
                        row[x] = static_cast<BYTE>(y * kWidth + x);
                    } else {
                        const int v = (k + x + y) & 15;
                        // Two pixels share a byte, the even x in the high half. Each write keeps
                        // the other half: for k = 1, y = 0, x = 2 the value 3 goes into the upper
                        // bits of row[1].
                        row[x / 2] = static_cast<BYTE>(x % 2 ? (row[x / 2] & 0xF0) | v : (row[x / 2] & 0x0F) | v << 4);
                    }
                }
            }
        }
        return 1;
    }
    if (s == "short" || s == "short_bits" || s == "huge" || s == "empty_width") {
        arrays(set, 2);
        set->flags = IMAGESET_SEPARATE_BITS;
        // Image 0 is sound in all four cases and only image 1 is bad, so a host that checks just
        // the first image would accept the set.
        set->headers[0] = make_header(kWidth, kHeight, 8, 0);
        set->bits[0] = make_bits8(0, kWidth, kHeight);
        if (s == "short") {
            // An 8-bit header without its colour table.
            set->headers[1] = static_cast<BITMAPINFOHEADER*>(GlobalAlloc(GPTR, 40));
            *set->headers[1] = *set->headers[0];
            set->bits[1] = make_bits8(1, kWidth, kHeight);
        } else if (s == "short_bits") {
            set->headers[1] = make_header(kWidth, kHeight, 8, 0);
            // One row is missing, so the block ends before the size given in the header.
            set->bits[1] = static_cast<BYTE*>(GlobalAlloc(GPTR, row_bytes(kWidth, 8) * (kHeight - 1)));
        } else {
            // Only the header claims the odd width. The pixel block is still made for a width of
            // 5, and a host relying on 40000 would read far beyond it.
            set->headers[1] = make_header(s == "huge" ? 40000 : 0, kHeight, 8, 0);
            set->bits[1] = make_bits8(1, kWidth, kHeight);
        }
        return 1;
    }
    // Words without a scenario, such as "zero", end here as a plain refusal.
    return 0;
}
#endif

#ifdef FC_ENCODER
extern "C" int _QLEncode(const char* path, PluginImageSet* set) {
    if (!set || set->size != sizeof(PluginImageSet)) return 0;
    FILE* file = std::fopen(path, "wb");
    if (!file) return 0;
    // Four 32-bit words in the machine's own byte order, 16 bytes in all, come before the images.
    const uint32_t head[4] = {set->count, set->flags, static_cast<uint32_t>(set->transparent_index),
                              static_cast<uint32_t>(set->background_index)};
    std::fwrite(head, 4, 4, file);
    for (uint32_t k = 0; k < set->count; ++k) {
        const BITMAPINFOHEADER* h = set->headers[k];
        std::fwrite(h, 40, 1, file);
        // A full table of 256 colours is assumed, so the images must be 8-bit. Header and table
        // together take 1064 bytes.
        std::fwrite(reinterpret_cast<const BYTE*>(h) + 40, 1024, 1, file);
        // A negative height marks rows stored top-down in a bitmap header; the byte count needs
        // its absolute value.
        std::fwrite(set->bits[k], row_bytes(h->biWidth, 8) * (h->biHeight < 0 ? -h->biHeight : h->biHeight), 1,
                    file);
    }
    std::fclose(file);
    // The answer is chosen after the file is closed, so the dump can be read even when the save is
    // reported as failed. The whole path is searched, folder names included.
    if (std::strstr(path, "ret2")) return 2;
    if (std::strstr(path, "ret0")) return 0;
    return 1;
}
#endif
