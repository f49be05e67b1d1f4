/*
 * Packs and unpacks layer pixels and masks with one run-length scheme, in which a symbol written
 * twice in a row announces that a count follows. encode_runs decides where literals, pairs and
 * counts go; the packers differ only in the sinks they hand it, bytes for pixels and nibbles for
 * masks. Both unpackers repeat the pairing rule on their own, so a change to when a pair may open
 * has to be made in the encoder and in both of them. Block sizes come from QlxRawBytes on either
 * side.
 */
#include "files/qlx_pack.h"

#include <cstring>
#include <vector>

namespace {

// The literal / pair / count encoder shared by both codes. The sinks take a
// symbol (byte or nibble) or a count, and say false when packing must stop.
template <class SymbolSink, class CountSink>
bool encode_runs(const BYTE* input, uint64_t count, SymbolSink&& put_symbol, CountSink&& put_count) {
    // Set when the last symbol was a literal that an equal one may pair with. The decoders keep
    // the same flag and clear it after a count, so both sides agree on which symbols open a run.
    bool pairable = false;
    unsigned run = 0;   // 0: no run open
    BYTE previous = 0;
    for (uint64_t i = 0; i < count; ++i) {
        BYTE value = input[i];
        if (run == 0) {
            if (!put_symbol(value)) return false;
            if (pairable && value == previous) {
                // The second equal symbol is written too and opens the run, whose count includes
                // both: A A A B becomes A A 3 B, and A A B becomes A A 2 B.
                run = 2;
                pairable = false;
            } else {
                pairable = true;
            }
            previous = value;
        } else if (value == previous) {
            if (run < 254) {
                ++run;
            } else {
                // This value is the 255th of the run, the largest count a byte or two nibbles can
                // hold. The run closes and the next symbol starts afresh: 300 equal symbols become
                // A A 255 A A 45.
                if (!put_count(255)) return false;
                run = 0;
                pairable = false;
            }
        } else {
            if (!put_count(static_cast<BYTE>(run)) || !put_symbol(value)) return false;
            run = 0;
            pairable = true;
            previous = value;
        }
    }
    return run == 0 || put_count(static_cast<BYTE>(run));
}

// Symbols of a mask: one nibble per four mask bytes, bit j for byte j.
std::vector<BYTE> mask_nibbles(const BYTE* mask, uint64_t raw) {
    std::vector<BYTE> nibbles(raw / 4);
    for (uint64_t g = 0; g < raw / 4; ++g) {
        const BYTE* group = mask + g * 4;
        // Any nonzero mask byte counts as set, so 255 0 0 128 gives 1 + 8 = 9 and unpacks as 255 0
        // 0 255.
        nibbles[g] = static_cast<BYTE>((group[0] ? 1 : 0) | (group[1] ? 2 : 0) | (group[2] ? 4 : 0) | (group[3] ? 8 : 0));
    }
    return nibbles;
}

}  // namespace

uint64_t QlxRawBytes(const BITMAPINFOHEADER* header) {
    if (!header || header->biWidth <= 0 || header->biHeight == 0) return 0;
    int64_t height = header->biHeight < 0 ? -int64_t(header->biHeight) : header->biHeight;
    // One byte per pixel, rows padded to a multiple of four: width 5 and height -3 give 8 x 3 =
    // 24.
    return static_cast<uint64_t>(((int64_t(header->biWidth) + 3) & ~int64_t(3)) * height);
}

HGLOBAL PackPixelRuns(const BITMAPINFOHEADER* header, const BYTE* pixels, DWORD* out_length) {
    if (out_length) *out_length = 0;
    uint64_t raw = QlxRawBytes(header);
    // The length is reported in a DWORD, so a larger raw size is refused.
    if (raw == 0 || raw > 0xFFFFFFFFu) return nullptr;
    HGLOBAL block = GlobalAlloc(GMEM_FIXED, raw);
    if (!block) return nullptr;
    auto* out = static_cast<BYTE*>(block);
    uint64_t used = 0;
    // Packing is abandoned as soon as the output would reach the raw size.
    auto put = [&](BYTE b) {
        if (used + 1 >= raw) return false;
        out[used++] = b;
        return true;
    };
    if (!encode_runs(pixels, raw, put, put)) {
        GlobalFree(block);
        return nullptr;
    }
    if (out_length) *out_length = static_cast<DWORD>(used);
    return block;
}

uint64_t UnpackPixelRuns(const BITMAPINFOHEADER* header, BYTE* pixels, const BYTE* packed, DWORD packed_length) {
    uint64_t raw = QlxRawBytes(header);
    uint64_t produced = 0, read = 0;
    bool pairable = false;
    BYTE previous = 0;
    while (produced < raw && read < packed_length) {
        BYTE b = packed[read++];
        if (pairable && b == previous) {
            if (read >= packed_length) break;
            unsigned n = packed[read++];
            // The count covers the whole run and its first symbol is already out, so A A 3 adds
            // two more. Counts of 0 and 1 add nothing, which keeps the subtraction from wrapping.
            uint64_t extra = n > 1 ? n - 1 : 0;
            if (extra > raw - produced) extra = raw - produced;
            std::memset(pixels + produced, b, extra);
            produced += extra;
            pairable = false;
        } else {
            pixels[produced++] = b;
            previous = b;
            pairable = true;
        }
    }
    return produced;
}

HGLOBAL PackMaskNibbles(const BITMAPINFOHEADER* header, const BYTE* mask, DWORD* out_length) {
    if (out_length) *out_length = 0;
    uint64_t raw = QlxRawBytes(header);
    if (raw == 0 || raw > 0xFFFFFFFFu) return nullptr;
    uint64_t capacity = raw / 4;
    // The block must start zeroed because put_nibble ORs each half into its byte.
    HGLOBAL block = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, capacity);
    if (!block) return nullptr;
    auto* out = static_cast<BYTE*>(block);
    uint64_t nibble_count = 0;
    auto put_nibble = [&](BYTE nibble) {
        uint64_t byte = nibble_count / 2;
        if (byte >= capacity) return false;   // cannot happen: at most two nibbles per group
        out[byte] = static_cast<BYTE>(out[byte] | ((nibble & 15) << ((nibble_count & 1) ? 4 : 0)));
        ++nibble_count;
        return true;
    };
    auto put_symbol = [&](BYTE nibble) { return put_nibble(nibble); };
    // Low nibble first, as UnpackMaskNibbles reads it: 45 (0x2D) is written as 13, then 2.
    auto put_count = [&](BYTE count) { return put_nibble(count & 15) && put_nibble(count >> 4); };
    std::vector<BYTE> nibbles = mask_nibbles(mask, raw);
    if (!encode_runs(nibbles.data(), nibbles.size(), put_symbol, put_count)) {
        GlobalFree(block);
        return nullptr;
    }
    // An odd nibble count leaves the last high half zero; the decoder ignores it because the mask
    // is complete by then.
    if (out_length) *out_length = static_cast<DWORD>((nibble_count + 1) / 2);
    return block;
}

uint64_t UnpackMaskNibbles(const BITMAPINFOHEADER* header, BYTE* mask, const BYTE* packed, DWORD packed_length) {
    uint64_t raw = QlxRawBytes(header);
    uint64_t total_nibbles = uint64_t(packed_length) * 2, next = 0, produced = 0;
    auto get = [&]() { BYTE b = packed[next / 2]; BYTE n = (next & 1) ? (b >> 4) : (b & 15); ++next; return n; };
    auto emit = [&](BYTE nibble) {
        for (int j = 0; j < 4 && produced < raw; ++j) mask[produced++] = (nibble >> j) & 1 ? 255 : 0;
    };
    bool pairable = false;
    BYTE previous = 0;
    while (produced < raw && next < total_nibbles) {
        BYTE nibble = get();
        if (pairable && nibble == previous) {
            // A count takes two nibbles; a block that ends inside one stops the decoding here.
            if (next + 2 > total_nibbles) break;
            unsigned low = get();
            unsigned n = low | (unsigned(get()) << 4);
            for (unsigned k = 1; k < n && produced < raw; ++k) emit(nibble);
            pairable = false;
        } else {
            emit(nibble);
            previous = nibble;
            pairable = true;
        }
    }
    return produced;
}
