// Clutread: loads a 4-bit or 8-bit TIM image with a colour table as one
// 8-bit image. Every block is checked against its length and the file's size
// before it is used; the pixel rows are read in slices straight into the
// image made.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "../kit/format_kit.h"
#include "clutread_icon.h"
#include "qlrules/le_bytes.h"

// The flags and texts of _QLGetInfo.
constexpr plugkit::FormatInfo kInfo = {
    plugkit::CurrentFlags(PLUGIN_KIND_DECODER), "TIM Loader", "TIM File(*.tim)",    "tim",
    "Clutread by the Quillet authors",          "0.0.2",      "TIMファイル読み込み"};

namespace {

const char kCaption[] = "Error";
const char kCannotOpen[] = "ファイルが開けません(泣)。";
const char kNoMemory[] = "メモリーが足りません(泣)。";
const char kCannotClose[] = "ファイルが閉じれません(泣)。";
const char kNotTim[] = "TIMファイルではありません(泣)。";
const char kDirectColour[] = "16Bit,24BitのTIMには対応していません(泣)。";

constexpr int64_t kTableBytes = 40 + 256 * 4;   // header and colour table before the rows

int fail(const char* text) { return fmtkit::Fail(text, kCaption); }

using qlrules::GetLE16;
using qlrules::GetLE32;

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

// Opens the file and reads its size; shows the message of the step that failed.
bool open_file(const char* path, OpenFile& file, int64_t& size) {
    file.handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file.handle == INVALID_HANDLE_VALUE) return fail(kCannotOpen);
    size = fmtkit::FileSize(file.handle);
    if (size < 0) return fail(kCannotOpen);
    // No image this loader can make comes from a file of 2 GB or more.
    if (size >= INT64_C(0x80000000)) return fail(kNoMemory);
    return true;
}

// The image block handed to the host, freed with the object unless taken.
struct ImageBlock {
    HGLOBAL image = nullptr;
    ~ImageBlock() {
        if (image) GlobalFree(image);
    }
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
        if (!fmtkit::ReadExact(file, slice.data(), rows * row_bytes)) return false;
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

PLUGKIT_RESOURCES_AND_INFO(kInfo, QL_PLUGIN_ICON)

QL_PLUGIN_EXPORT int _QLDecode(const char* path, PluginImageSet* set) {
    if (!path || !set) return 0;
    OpenFile file;
    int64_t size = 0;
    if (!open_file(path, file, size)) return 0;

    // The file header, the colour block's header and the entries used.
    uint8_t head[20 + 2 * 256];
    const int64_t head_bytes = std::min<int64_t>(size, sizeof head);
    if (!fmtkit::ReadExact(file.handle, head, head_bytes)) return fail(kCannotOpen);
    if (size < 8 || GetLE32(head) != 0x10) return fail(kNotTim);
    const uint32_t flags = GetLE32(head + 4);
    if (flags != 8 && flags != 9) return fail(kDirectColour);
    const bool four_bit = flags == 8;

    // The colour table block: its length counts its own 12-byte header, and
    // the image block's 12-byte header must follow it inside the file.
    if (size < 12) return fail(kNotTim);
    const int64_t clut_length = GetLE32(head + 8);
    if (clut_length < 12 || 8 + clut_length + 12 > size) return fail(kNotTim);
    const int64_t image_at = 8 + clut_length;
    uint8_t image_head[12];
    if (SetFilePointer(file.handle, static_cast<LONG>(image_at), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
        !fmtkit::ReadExact(file.handle, image_head, sizeof image_head))
        return fail(kCannotOpen);
    const int64_t row_words = GetLE16(image_head + 8);
    const int64_t height = GetLE16(image_head + 10);
    const int64_t width = row_words * (four_bit ? 4 : 2);
    if (!qlrules::ImageSideOk(width) || !qlrules::ImageSideOk(height)) return fail(kNotTim);
    const int64_t row_bytes = row_words * 2;
    if (image_at + 12 + row_bytes * height > size) return fail(kNotTim);
    const int64_t colours = (clut_length - 12) / 2;

    const int64_t stride = (width + 3) & ~int64_t(3);
    ImageBlock block;
    fmtkit::SetArrays arrays;
    // The rows are all written by read_rows; only the header and table start zeroed.
    block.image = GlobalAlloc(GMEM_FIXED, static_cast<SIZE_T>(kTableBytes + stride * height));
    if (!arrays.make(1) || !block.image) return fail(kNoMemory);

    auto* base = static_cast<uint8_t*>(block.image);
    std::memset(base, 0, static_cast<size_t>(kTableBytes));
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(base);
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = static_cast<LONG>(width);
    header->biHeight = static_cast<LONG>(height);
    header->biPlanes = 1;
    header->biBitCount = 8;
    RGBQUAD* table = reinterpret_cast<RGBQUAD*>(base + sizeof(BITMAPINFOHEADER));
    for (int64_t i = 0; i < colours && i < 256; ++i) {
        const uint16_t c = GetLE16(head + 20 + 2 * i);
        table[i].rgbBlue = static_cast<BYTE>(((c >> 10) & 31) * 8);
        table[i].rgbGreen = static_cast<BYTE>(((c >> 5) & 31) * 8);
        table[i].rgbRed = static_cast<BYTE>((c & 31) * 8);
        table[i].rgbReserved = 0;
    }

    uint8_t* pixels = base + kTableBytes;
    if (!read_rows(file.handle, row_bytes, width, height, four_bit, pixels)) return fail(kCannotOpen);
    if (!file.close()) return fail(kCannotClose);

    arrays.headers[0] = header;
    arrays.bits[0] = pixels;
    set->flags = 0;
    set->transparent_index = 0;
    set->background_index = 0;
    arrays.hand_to(set, 1);
    block.image = nullptr;
    return 1;
}
