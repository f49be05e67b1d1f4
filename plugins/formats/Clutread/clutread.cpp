// Clutread: loads a 4-bit or 8-bit TIM image with a colour table as one
// 8-bit image. Every block is checked against its length and the file's size
// before it is used; the pixel rows are read in slices straight into the
// image made.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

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

// The file, closed with the object unless closed before.
struct OpenFile {
    HANDLE handle = INVALID_HANDLE_VALUE;
    ~OpenFile() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
    bool close() {
        const BOOL closed = CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
        return closed != 0;
    }
};

bool read_exact(HANDLE file, uint8_t* buffer, int64_t bytes) {
    DWORD got = 0;
    return bytes == 0 || (ReadFile(file, buffer, static_cast<DWORD>(bytes), &got, nullptr) &&
                          got == static_cast<DWORD>(bytes));
}

// Opens the file and reads its size; shows the message of the step that failed.
bool open_file(const char* path, OpenFile& file, int64_t& size) {
    file.handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file.handle == INVALID_HANDLE_VALUE) return fail(kCannotOpen);
    DWORD high = 0;
    const DWORD low = GetFileSize(file.handle, &high);
    if (low == INVALID_FILE_SIZE && high == 0) return fail(kCannotOpen);
    size = static_cast<int64_t>(static_cast<uint64_t>(high) << 32 | low);
    // No image this loader can make comes from a file of 2 GB or more.
    if (size >= INT64_C(0x80000000)) return fail(kNoMemory);
    return true;
}

// The global blocks handed to the host, freed with the object unless taken.
struct Blocks {
    HGLOBAL image = nullptr, headers = nullptr, bits = nullptr;
    ~Blocks() {
        if (image) GlobalFree(image);
        if (headers) GlobalFree(headers);
        if (bits) GlobalFree(bits);
    }
    void release() { image = headers = bits = nullptr; }
};

// Reads height rows of row_bytes from the file into the bottom-up image
// rows, a slice of rows at a time; pad bytes become 0.
bool read_rows(HANDLE file, int64_t row_bytes, int64_t width, int64_t height, bool four_bit, uint8_t* pixels) {
    const int64_t stride = (width + 3) & ~int64_t(3);
    const int64_t slice_rows = std::max<int64_t>(1, std::min<int64_t>(height, (int64_t(1) << 18) / row_bytes));
    std::vector<uint8_t> slice;
    try {
        slice.resize(static_cast<size_t>(slice_rows * row_bytes));
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int64_t y0 = 0; y0 < height; y0 += slice_rows) {
        const int64_t rows = std::min(slice_rows, height - y0);
        if (!read_exact(file, slice.data(), rows * row_bytes)) return false;
        for (int64_t r = 0; r < rows; ++r) {
            const uint8_t* in = slice.data() + r * row_bytes;
            uint8_t* out = pixels + (height - 1 - (y0 + r)) * stride;
            if (four_bit) {
                for (int64_t x = 0; x < width; x += 2) {
                    out[x] = in[x >> 1] & 0x0F;
                    out[x + 1] = in[x >> 1] >> 4;
                }
            } else {
                std::memcpy(out, in, static_cast<size_t>(width));
            }
            std::memset(out + width, 0, static_cast<size_t>(stride - width));
        }
    }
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
    OpenFile file;
    int64_t size = 0;
    if (!open_file(path, file, size)) return 0;

    // The file header, the colour block's header and the entries used.
    uint8_t head[20 + 2 * 256];
    const int64_t head_bytes = std::min<int64_t>(size, sizeof head);
    if (!read_exact(file.handle, head, head_bytes)) return fail(kCannotOpen);
    if (size < 8 || u32(head) != 0x10) return fail(kNotTim);
    const uint32_t flags = u32(head + 4);
    if (flags != 8 && flags != 9) return fail(kDirectColour);
    const bool four_bit = flags == 8;

    // The colour table block: its length counts its own 12-byte header, and
    // the image block's 12-byte header must follow it inside the file.
    if (size < 12) return fail(kNotTim);
    const int64_t clut_length = u32(head + 8);
    if (clut_length < 12 || 8 + clut_length + 12 > size) return fail(kNotTim);
    const int64_t image_at = 8 + clut_length;
    uint8_t image_head[12];
    if (SetFilePointer(file.handle, static_cast<LONG>(image_at), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
        !read_exact(file.handle, image_head, sizeof image_head))
        return fail(kCannotOpen);
    const int64_t row_words = u16(image_head + 8);
    const int64_t height = u16(image_head + 10);
    const int64_t width = row_words * (four_bit ? 4 : 2);
    if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide) return fail(kNotTim);
    const int64_t row_bytes = row_words * 2;
    if (image_at + 12 + row_bytes * height > size) return fail(kNotTim);
    const int64_t colours = (clut_length - 12) / 2;

    const int64_t stride = (width + 3) & ~int64_t(3);
    Blocks blocks;
    // The rows are all written by read_rows; only the header and table start zeroed.
    blocks.image = GlobalAlloc(GMEM_FIXED, static_cast<SIZE_T>(kTableBytes + stride * height));
    blocks.headers = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, sizeof(BITMAPINFOHEADER*));
    blocks.bits = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, sizeof(BYTE*));
    if (!blocks.image || !blocks.headers || !blocks.bits) return fail(kNoMemory);

    auto* base = static_cast<uint8_t*>(blocks.image);
    std::memset(base, 0, static_cast<size_t>(kTableBytes));
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(base);
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = static_cast<LONG>(width);
    header->biHeight = static_cast<LONG>(height);
    header->biPlanes = 1;
    header->biBitCount = 8;
    RGBQUAD* table = reinterpret_cast<RGBQUAD*>(base + sizeof(BITMAPINFOHEADER));
    for (int64_t i = 0; i < colours && i < 256; ++i) {
        const uint16_t c = u16(head + 20 + 2 * i);
        table[i].rgbBlue = static_cast<BYTE>(((c >> 10) & 31) * 8);
        table[i].rgbGreen = static_cast<BYTE>(((c >> 5) & 31) * 8);
        table[i].rgbRed = static_cast<BYTE>((c & 31) * 8);
        table[i].rgbReserved = 0;
    }

    uint8_t* pixels = base + kTableBytes;
    if (!read_rows(file.handle, row_bytes, width, height, four_bit, pixels)) return fail(kCannotOpen);
    if (!file.close()) return fail(kCannotClose);

    static_cast<BITMAPINFOHEADER**>(blocks.headers)[0] = header;
    static_cast<BYTE**>(blocks.bits)[0] = pixels;
    set->flags = 0;
    set->transparent_index = 0;
    set->background_index = 0;
    set->count = 1;
    set->headers = static_cast<BITMAPINFOHEADER**>(blocks.headers);
    set->bits = static_cast<BYTE**>(blocks.bits);
    blocks.release();
    return 1;
}
