/*
 * Turns text of unknown encoding into UTF-8 and fits it into fixed byte fields. File bytes are
 * first tested strictly as UTF-8, and go through the CP932 converter just when that test fails.
 * The field copy expects UTF-8, so file text has to be converted before it is stored.
 */
#include "core/base/text.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iconv.h>

bool TextIsUtf8(const char* bytes, size_t length) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes);
    size_t i = 0;
    while (i < length) {
        unsigned char c = s[i];
        size_t extra;
        uint32_t code;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        for (size_t k = 1; k <= extra; ++k) {
            if (i + k >= length || (s[i + k] & 0xC0) != 0x80) return false;
            code = (code << 6) | (s[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        static const uint32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        // The bytes C0 80 decode to 0, below the two-byte minimum of 0x80, and are refused as
        // overlong.
        if (code < minimum[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

std::string TextFromFile(const char* bytes, size_t length) {
    if (TextIsUtf8(bytes, length)) return std::string(bytes, length);
    std::string out;
    iconv_t cd = iconv_open("UTF-8", "CP932");
    // Without a converter the ASCII bytes survive and each other byte becomes one '?'.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        for (size_t i = 0; i < length; ++i) out += (static_cast<unsigned char>(bytes[i]) < 0x80) ? bytes[i] : '?';
        return out;
    }
    char buffer[256];
    char* in = const_cast<char*>(bytes);
    size_t in_left = length;
    while (in_left > 0) {
        char* o = buffer;
        size_t o_left = sizeof(buffer);
        size_t r = iconv(cd, &in, &in_left, &o, &o_left);
        // Output made before an error is kept, so the append comes before the error check. E2BIG
        // just means the buffer is full, and the loop goes on from the advanced input.
        out.append(buffer, static_cast<size_t>(o - buffer));
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            // An undecodable byte: mark it and go on after it.
            out += '?';
            ++in;
            --in_left;
            // Puts the converter back into its initial state after the skipped byte.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

size_t TextCopyField(char* field, size_t capacity, const std::string& text) {
    if (!field || capacity == 0) return 0;
    // One byte is kept for the terminator. The four bytes of "abé" in a field of 4 start with n =
    // 3; byte 3 continues the é, so n drops to 2 and "ab" is stored.
    size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
    // Step back over continuation bytes so no character is cut in two.
    if (n < text.size()) {
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    }
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, capacity - n);
    return n;
}
