// Spiloader: opens MAG pictures through the outside viewer plug-in
// "ifmag.spi", looked for in the program's folder only and loaded for each
// call, and turns the picture it returns into one engine image. Only 4- and
// 8-bit bottom-up pictures are taken, and the colour table is copied only as
// far as the returned block holds it.
#include <cstdint>
#include <cstring>
#include <string>

#include "../kit/format_kit.h"
#include "qlwin/search_path.h"
#include "spiloader_icon.h"

// The flags and texts of _QLGetInfo.
constexpr plugkit::FormatInfo kInfo = {PLUGIN_KIND_DECODER,
                                       "MAG loader",
                                       "MAG File(*.mag)",
                                       "mag",
                                       "Spiloader by the Quillet authors",
                                       "1.00",
                                       "using Susie Plug-in(ifmag.spi)"};

namespace {

const char kCaption[] = "Error";
const char kLoadFailed[] = "Susieプラグインのロードに失敗しました．";
const char kNotFound[] = "ファイルが見つかりません．";
const char kUnsupported[] = "サポートされていない形式です．";

using IsSupportedProc = int (*)(const char*, DWORD_PTR);
using GetPictureProc = int (*)(const char*, long, unsigned, HLOCAL*, HLOCAL*, void*, long);
using CreateDIBProc = BITMAPINFOHEADER* (*)(int32_t, int32_t);
using CopyPaletteProc = void (*)(BITMAPINFOHEADER*, BITMAPINFOHEADER*);
using CopyDIBBitsProc = void (*)(BITMAPINFOHEADER*, BYTE*, int32_t, int32_t, int32_t, int32_t, BITMAPINFOHEADER*,
                                 BYTE*, int32_t, int32_t);

constexpr size_t kEngineTable = 256 * sizeof(RGBQUAD);

int fail(const char* text) { return fmtkit::Fail(text, kCaption); }

template <class T>
T bind(HMODULE module, const char* name) {
    return module ? reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

// The engine's three calls, bound by name.
struct Engine {
    CreateDIBProc create = nullptr;
    CopyPaletteProc copy_palette = nullptr;
    CopyDIBBitsProc copy_bits = nullptr;
    bool bound() const { return create && copy_palette && copy_bits; }
};
Engine bind_engine() {
    HMODULE lumo = GetModuleHandleA("lumo32");
    if (!lumo) lumo = GetModuleHandleA("lumo32ql");
    Engine e;
    e.create = bind<CreateDIBProc>(lumo, "_LumoCreateDIB");
    e.copy_palette = bind<CopyPaletteProc>(lumo, "_LumoCopyPalette");
    e.copy_bits = bind<CopyDIBBitsProc>(lumo, "_LumoCopyDIBBits");
    return e;
}

// The viewer plug-in's full path in the program's folder; empty when absent.
std::string viewer_path() {
    char program[1024] = {};
    const DWORD n = GetModuleFileNameA(nullptr, program, sizeof program);
    if (n == 0 || n >= sizeof program - 1) return {};
    std::string folder(program, n);
    const size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
    char found[1024] = {};
    const DWORD len = SearchPathA(folder.c_str(), "ifmag.spi", nullptr, sizeof found, found, nullptr);
    if (len == 0 || len >= sizeof found) return {};
    return found;
}

// The two blocks the viewer handed over, unlocked and freed on every path.
struct Picture {
    HLOCAL info = nullptr;
    HLOCAL pixels = nullptr;
    BITMAPINFOHEADER* header = nullptr;
    BYTE* rows = nullptr;
    ~Picture() {
        if (header) LocalUnlock(info);
        if (rows) LocalUnlock(pixels);
        if (info) LocalFree(info);
        if (pixels) LocalFree(pixels);
    }
};

// Builds the engine image from a locked picture; 0 after a message when the
// picture is one the loader cannot take.
int convert(const Engine& engine, Picture& picture, PluginImageSet* set) {
    const size_t info_size = LocalSize(picture.info);
    const size_t pixel_size = LocalSize(picture.pixels);
    const BITMAPINFOHEADER* h = picture.header;
    if (!h || !picture.rows || info_size < sizeof(BITMAPINFOHEADER) || h->biSize < sizeof(BITMAPINFOHEADER) ||
        h->biSize > info_size)
        return fail(kUnsupported);
    const int bits = h->biBitCount;
    if ((bits != 4 && bits != 8) || !qlrules::ImageSideOk(h->biWidth) || !qlrules::ImageSideOk(h->biHeight) ||
        (h->biCompression != BI_RGB))
        return fail(kUnsupported);
    const int32_t width = h->biWidth, height = h->biHeight;
    const size_t source_stride = ((static_cast<size_t>(width) * static_cast<size_t>(bits) + 31) / 32) * 4;
    if (pixel_size / static_cast<size_t>(height) < source_stride) return fail(kUnsupported);

    // Colour entries: the count given (16 or 256 when 0), at most what the
    // depth allows and what the block holds after its header.
    const size_t depth_limit = bits == 4 ? 16 : 256;
    size_t count = h->biClrUsed ? h->biClrUsed : depth_limit;
    if (count > depth_limit) count = depth_limit;
    const size_t held = (info_size - h->biSize) / sizeof(RGBQUAD);
    if (count > held) count = held;

    BITMAPINFOHEADER* image = engine.create(width, height);
    if (!image) return 0;   // the engine has said why
    fmtkit::SetArrays arrays;
    if (!arrays.make(1)) {
        GlobalFree(image);
        return 0;
    }
    BYTE* image_bits = reinterpret_cast<BYTE*>(image) + image->biSize + kEngineTable;
    const BYTE* source_table = reinterpret_cast<const BYTE*>(h) + h->biSize;
    RGBQUAD* table = reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(image) + image->biSize);
    if (bits == 8 && count == 256 && h->biSize == sizeof(BITMAPINFOHEADER))
        engine.copy_palette(image, picture.header);
    else
        std::memcpy(table, source_table, count * sizeof(RGBQUAD));

    if (bits == 4) {
        const size_t stride = (static_cast<size_t>(width) + 3) & ~size_t(3);
        for (int32_t y = 0; y < height; ++y) {
            const BYTE* in = picture.rows + static_cast<size_t>(y) * source_stride;
            BYTE* out = image_bits + static_cast<size_t>(y) * stride;
            for (int32_t x = 0; x < width; ++x) out[x] = (x & 1) ? in[x / 2] & 15 : in[x / 2] >> 4;
        }
    } else {
        // The engine reads the source rows through a header of its own kind.
        BITMAPINFOHEADER source = *h;
        source.biSize = sizeof(BITMAPINFOHEADER);
        engine.copy_bits(image, image_bits, 0, 0, width, height, &source, picture.rows, 0, 0);
    }

    arrays.headers[0] = image;
    arrays.bits[0] = image_bits;
    set->flags = 0;
    arrays.hand_to(set, 1);
    return 1;
}

}  // namespace

PLUGKIT_RESOURCES_AND_INFO(kInfo, QL_PLUGIN_ICON)

QL_PLUGIN_EXPORT int _QLDecode(const char* path, PluginImageSet* set) {
    if (!path || !set) return 0;
    const std::string viewer = viewer_path();
    if (viewer.empty()) return 0;
    HMODULE module = LoadLibraryA(viewer.c_str());
    if (!module) return 0;
    const auto is_supported = bind<IsSupportedProc>(module, "IsSupported");
    const auto get_info = bind<void*>(module, "GetPictureInfo");
    const auto get_picture = bind<GetPictureProc>(module, "GetPicture");
    const Engine engine = bind_engine();
    if (!is_supported || !get_info || !get_picture || !engine.bound()) {
        FreeLibrary(module);
        return fail(kLoadFailed);
    }
    HANDLE file = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_ARCHIVE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        FreeLibrary(module);
        return fail(kNotFound);
    }
    if (!is_supported(path, reinterpret_cast<DWORD_PTR>(file))) {
        CloseHandle(file);
        FreeLibrary(module);
        return fail(kUnsupported);
    }
    CloseHandle(file);

    int result = 0;
    {
        Picture picture;
        if (get_picture(path, 0, 0, &picture.info, &picture.pixels, nullptr, 0) == 0) {
            picture.header = picture.info ? static_cast<BITMAPINFOHEADER*>(LocalLock(picture.info)) : nullptr;
            picture.rows = picture.pixels ? static_cast<BYTE*>(LocalLock(picture.pixels)) : nullptr;
            result = convert(engine, picture, set);
        }
    }
    FreeLibrary(module);
    return result;
}
