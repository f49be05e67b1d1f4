// Clutread: loads a 4-bit or 8-bit TIM image with a colour table as one
// 8-bit image. The whole file is read into memory and every block is checked
// against its length before it is used.
#include <cstdint>
#include <cstring>

#include "quillet_plugin.h"
#include "qlwin.h"
#include "clutread_icon.h"

#define IDI_PLUGIN 131

namespace {

const char kCaption[] = "Error";
const char kCannotOpen[] = "ファイルが開けません(泣)。";
const char kNoMemory[] = "メモリーが足りません(泣)。";
const char kCannotClose[] = "ファイルが閉じれません(泣)。";
const char kNotTim[] = "TIMファイルではありません(泣)。";
const char kDirectColour[] = "16Bit,24BitのTIMには対応していません(泣)。";

constexpr int64_t kMaxSide = 32767;
constexpr int64_t kTableBytes = 40 + 256 * 4;   // header and colour table before the rows

int fail(const char* text) {
    MessageBoxA(nullptr, text, kCaption, MB_OK);
    return 0;
}

uint32_t u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The file's contents in a global block, freed with the object.
struct FileBuffer {
    HGLOBAL block = nullptr;
    uint8_t* data = nullptr;
    int64_t size = 0;
    ~FileBuffer() {
        if (block) GlobalFree(block);
    }
};

// Reads the whole file; shows the message of the step that failed.
bool read_file(const char* path, FileBuffer& buffer) {
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return fail(kCannotOpen);
    DWORD high = 0;
    const DWORD low = GetFileSize(file, &high);
    if (low == INVALID_FILE_SIZE && high == 0) {
        CloseHandle(file);
        return fail(kCannotOpen);
    }
    const int64_t size = static_cast<int64_t>(static_cast<uint64_t>(high) << 32 | low);
    // No image this loader can make comes from a file of 2 GB or more.
    if (size >= INT64_C(0x80000000)) {
        CloseHandle(file);
        return fail(kNoMemory);
    }
    buffer.block = GlobalAlloc(GMEM_FIXED, static_cast<SIZE_T>(size > 0 ? size : 1));
    if (!buffer.block) {
        CloseHandle(file);
        return fail(kNoMemory);
    }
    buffer.data = static_cast<uint8_t*>(buffer.block);
    buffer.size = size;
    DWORD got = 0;
    const bool read_ok = size == 0 || (ReadFile(file, buffer.data, static_cast<DWORD>(size), &got, nullptr) &&
                                       got == static_cast<DWORD>(size));
    if (!read_ok) {
        CloseHandle(file);
        return fail(kCannotOpen);
    }
    if (!CloseHandle(file)) return fail(kCannotClose);
    return true;
}

}  // namespace

QL_RESOURCE_TABLE{
    {RT_GROUP_ICON, MAKEINTRESOURCEA(IDI_PLUGIN), kPluginIcon, sizeof kPluginIcon},
    {},
};

QL_PLUGIN_EXPORT int _QLGetInfo(PluginInfo* info) {
    info->flags = PLUGIN_KIND_DECODER | (PLUGIN_INTERFACE_VERSION << PLUGIN_VERSION_SHIFT);
    info->name = "TIM Loader";
    info->file_type = "TIM File(*.tim)";
    info->extension = "tim";
    info->credit_line = "Clutread by the Quillet authors";
    info->version = "0.0.2";
    info->description = "TIMファイル読み込み";
    return 1;
}

QL_PLUGIN_EXPORT int _QLDecode(const char* path, PluginImageSet* set) {
    if (!path || !set) return 0;
    FileBuffer file;
    if (!read_file(path, file)) return 0;
    const uint8_t* data = file.data;
    const int64_t size = file.size;

    if (size < 8 || u32(data) != 0x10) return fail(kNotTim);
    const uint32_t flags = u32(data + 4);
    if (flags != 8 && flags != 9) return fail(kDirectColour);
    const bool four_bit = flags == 8;

    // The colour table block: its length counts its own 12-byte header, and
    // the image block's 12-byte header must follow it inside the file.
    if (size < 12) return fail(kNotTim);
    const int64_t clut_length = u32(data + 8);
    if (clut_length < 12 || 8 + clut_length + 12 > size) return fail(kNotTim);
    const int64_t image_at = 8 + clut_length;
    const int64_t row_words = u16(data + image_at + 8);
    const int64_t height = u16(data + image_at + 10);
    const int64_t width = row_words * (four_bit ? 4 : 2);
    if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide) return fail(kNotTim);
    const int64_t row_bytes = row_words * 2;
    if (image_at + 12 + row_bytes * height > size) return fail(kNotTim);
    const int64_t colours = (clut_length - 12) / 2;

    const int64_t stride = (width + 3) & ~int64_t(3);
    HGLOBAL image = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, static_cast<SIZE_T>(kTableBytes + stride * height));
    HGLOBAL headers = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, sizeof(BITMAPINFOHEADER*));
    HGLOBAL bits = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, sizeof(BYTE*));
    if (!image || !headers || !bits) {
        if (image) GlobalFree(image);
        if (headers) GlobalFree(headers);
        if (bits) GlobalFree(bits);
        return fail(kNoMemory);
    }

    auto* base = static_cast<uint8_t*>(image);
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(base);
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = static_cast<LONG>(width);
    header->biHeight = static_cast<LONG>(height);
    header->biPlanes = 1;
    header->biBitCount = 8;
    RGBQUAD* table = reinterpret_cast<RGBQUAD*>(base + sizeof(BITMAPINFOHEADER));
    for (int64_t i = 0; i < colours && i < 256; ++i) {
        const uint16_t c = u16(data + 20 + 2 * i);
        table[i].rgbBlue = static_cast<BYTE>(((c >> 10) & 31) * 8);
        table[i].rgbGreen = static_cast<BYTE>(((c >> 5) & 31) * 8);
        table[i].rgbRed = static_cast<BYTE>((c & 31) * 8);
        table[i].rgbReserved = 0;
    }

    uint8_t* pixels = base + kTableBytes;
    const uint8_t* source = data + image_at + 12;
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* in = source + y * row_bytes;
        uint8_t* out = pixels + (height - 1 - y) * stride;
        if (four_bit) {
            for (int64_t x = 0; x < width; ++x) out[x] = (x & 1) ? in[x >> 1] >> 4 : in[x >> 1] & 0x0F;
        } else {
            std::memcpy(out, in, static_cast<size_t>(width));
        }
    }

    static_cast<BITMAPINFOHEADER**>(headers)[0] = header;
    static_cast<BYTE**>(bits)[0] = pixels;
    set->flags = 0;
    set->transparent_index = 0;
    set->background_index = 0;
    set->count = 1;
    set->headers = static_cast<BITMAPINFOHEADER**>(headers);
    set->bits = static_cast<BYTE**>(bits);
    return 1;
}
