// Feeds bytes to the engine's BMP reader (as a file) and to its clipboard
// paste (the same bytes after the 14-byte file header, as a CF_DIB block).
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "fuzz_file.h"
#include "lumo32.h"

namespace {

int quiet_box(HWND, const char*, const char*, UINT, void*) { return IDOK; }

uint32_t u32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzFile file("bmp_reader");
    QlSetMessageBoxHandler(&quiet_box, nullptr);
    // A run-length file may rightly describe a huge image in a few bytes;
    // keep the fuzzer within its memory limit.
    if (size >= 26) {
        const int64_t width = static_cast<int32_t>(u32(data + 18)), height = static_cast<int32_t>(u32(data + 22));
        if (width * (height < 0 ? -height : height) > (int64_t(1) << 24)) return 0;
    }
    if (file.fill(data, size)) {
        HANDLE handle = CreateFileA(file.path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            if (LumoInfo image = _LumoOpenDIBfromHandle(handle)) _LumoDestroyDIB(image);
            CloseHandle(handle);
        }
    }
    if (size > 14) {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size - 14);
        if (!block) return 0;
        std::memcpy(GlobalLock(block), data + 14, size - 14);
        GlobalUnlock(block);
        if (OpenClipboard(nullptr)) {
            EmptyClipboard();
            if (!SetClipboardData(CF_DIB, block)) GlobalFree(block);
            CloseClipboard();
            if (LumoInfo image = _LumoPasteDIB(nullptr)) _LumoDestroyDIB(image);
        } else {
            GlobalFree(block);
        }
    }
    return 0;
}
