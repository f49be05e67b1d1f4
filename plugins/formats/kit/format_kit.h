// What the loaders and savers share around their formats: exact reads of a
// file, little-endian fields appended to a file built in memory and written
// through a replacement file, the pictures a saver is handed, the arrays of
// a loader's image set, and the record a modal dialog works on. Header only:
// each plug-in library compiles its own copy, so no plug-in depends on
// another.
#pragma once

#include <cstdint>
#include <vector>

#include "plugin_kit.h"
#include "qlrules/image_limits.h"
#include "qlrules/replacement_file.h"
#include "qlwin.h"
#include "quillet_plugin.h"

namespace fmtkit {

// Shows `text` in a message box of `caption` over `owner`, with an OK
// button and the icon given (MB_ICON*, or none); returns 0, the failed
// result of every export.
inline int Fail(const char* text, const char* caption, HWND owner = nullptr, UINT icon = 0) {
    MessageBoxA(owner, text, caption, MB_OK | icon);
    return 0;
}

// ---- Reading ----

// Exactly `bytes` bytes (below 4 GiB) from the file's position; a short read is a failure.
inline bool ReadExact(HANDLE file, uint8_t* buffer, int64_t bytes) {
    DWORD got = 0;
    return bytes == 0 ||
           (ReadFile(file, buffer, static_cast<DWORD>(bytes), &got, nullptr) && got == static_cast<DWORD>(bytes));
}

// The size of an open file, or -1 when it cannot be told.
inline int64_t FileSize(HANDLE file) {
    DWORD high = 0;
    const DWORD low = GetFileSize(file, &high);
    if (low == INVALID_FILE_SIZE && high == 0) return -1;
    return static_cast<int64_t>(static_cast<uint64_t>(high) << 32 | low);
}

// ---- Writing ----

inline void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Writes the whole file through a replacement file: the old one stays
// unless every byte reached the disk.
inline bool WriteWhole(const char* path, const std::vector<uint8_t>& bytes) {
    return qlrules::WriteBytesReplacing(path, bytes.data(), bytes.size()) != 0;
}

// ---- A saver's pictures ----

// The arguments of _QLEncode hold a path and at least one picture.
inline bool EncodeArgsOk(const char* path, const PluginImageSet* set) {
    return path && set && set->count >= 1 && set->headers && set->bits;
}

// An 8-bit bottom-up picture with pixels, of sides 1 to the largest side.
inline bool Picture8Ok(const BITMAPINFOHEADER* h, const BYTE* bits) {
    return h && bits && h->biBitCount == 8 && qlrules::ImageSideOk(h->biWidth) && qlrules::ImageSideOk(h->biHeight);
}

// The colour table that follows a picture's header.
inline const RGBQUAD* ColoursOf(const BITMAPINFOHEADER* h) {
    return reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uint8_t*>(h) + h->biSize);
}

// ---- A loader's image set ----

// The header and bits arrays of a loader's image set (global memory,
// zeroed), freed with the object unless handed to the set.
class SetArrays {
public:
    SetArrays() = default;
    SetArrays(const SetArrays&) = delete;
    SetArrays& operator=(const SetArrays&) = delete;
    ~SetArrays() {
        if (headers) GlobalFree(headers);
        if (bits) GlobalFree(bits);
    }

    // False when either array could not be made.
    bool make(uint32_t count) {
        headers = static_cast<BITMAPINFOHEADER**>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, count * sizeof(void*)));
        bits = static_cast<BYTE**>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, count * sizeof(void*)));
        return headers && bits;
    }
    // The set takes the arrays, and the images their entries name.
    void hand_to(PluginImageSet* set, uint32_t count) {
        set->count = count;
        set->headers = headers;
        set->bits = bits;
        headers = nullptr;
        bits = nullptr;
    }

    BITMAPINFOHEADER** headers = nullptr;
    BYTE** bits = nullptr;
};

// ---- Modal dialogs ----

// The record a dialog procedure was handed by DialogBoxParamA: kept with the
// window at WM_INITDIALOG and read back at every later message; null before.
template <typename T>
T* DialogRecord(HWND dialog, UINT message, LPARAM lparam) {
    if (message == WM_INITDIALOG) SetWindowLongPtrA(dialog, GWLP_USERDATA, lparam);
    return reinterpret_cast<T*>(GetWindowLongPtrA(dialog, GWLP_USERDATA));
}

}  // namespace fmtkit
