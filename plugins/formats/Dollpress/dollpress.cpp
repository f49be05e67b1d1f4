// Dollpress: writes a layered picture as a KiSS paper-doll set: the
// configuration text the user named, one palette beside it and one cel per
// layer, each cut to the box of its non-background pixels. Layers named "#n"
// with the same n become cels of one object. Layer names come from the
// frame's layer list. Every file is built in memory and written through a
// replacement file; any failed write makes the save fail.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "../kit/format_kit.h"
#include "dollpress_icon.h"
#include "qlrules/dib_rows.h"

// The flags and texts of _QLGetInfo.
constexpr plugkit::FormatInfo kInfo = {
    plugkit::CurrentFlags(PLUGIN_KIND_ENCODER), "KISS Encoder", "KISS CNF File (*.cnf)", "cnf",
    "Dollpress by the Quillet authors",         "0.03",         "KISS Encoder"};

namespace {

constexpr int kLayerListId = 110;

struct Cel {
    int x = 0, y = 0;           // top-left corner of the box in the image
    int width = 0, height = 0;
    int x_offset = 0, y_offset = 0;
    std::vector<uint8_t> pixels;   // top row first
    bool valid = false;
    long tag = -1;
    int object = 0;
};

struct Object {
    int x = 0, y = 0;
};

// ---- Windows consulted: the frame among the thread's windows, its layer list ----

BOOL CALLBACK find_frame(HWND window, LPARAM param) {
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    if (strcasecmp(name, "Quillet frame Window") != 0) return TRUE;
    *reinterpret_cast<HWND*>(param) = window;
    return FALSE;
}
BOOL CALLBACK find_layer_list(HWND window, LPARAM param) {
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    if (strcasecmp(name, "ComboBox") != 0 || GetDlgCtrlID(window) != kLayerListId) return TRUE;
    *reinterpret_cast<HWND*>(param) = window;
    return FALSE;
}

// ---- Cels ----

// Builds a cel from an 8-bit image; `palette` and `map` take the image's
// colours with entries 0 and the background exchanged. False when every
// pixel is the background.
bool build_cel(const BITMAPINFOHEADER* h, const BYTE* bits, Cel& cel, uint8_t palette[768]) {
    if (!h || !bits || h->biPlanes != 1 || h->biBitCount != 8 || h->biCompression != BI_RGB) return true;
    const int64_t width = h->biWidth, height = h->biHeight < 0 ? -int64_t(h->biHeight) : h->biHeight;
    if (!qlrules::ImageSideOk(width) || !qlrules::ImageSideOk(height)) return true;
    const int64_t stride = qlrules::RowStride8(width);
    auto row = [&](int64_t y) { return bits + qlrules::RowOffset(h->biHeight, y, stride); };
    const uint8_t b = row(0)[0];
    uint8_t map[256];
    const RGBQUAD* table = fmtkit::ColoursOf(h);
    for (int i = 0; i < 256; ++i) {
        const int from = i == 0 ? b : i == b ? 0 : i;
        map[i] = static_cast<uint8_t>(i == 0 ? b : i == b ? 0 : i);
        palette[3 * i] = table[from].rgbRed;
        palette[3 * i + 1] = table[from].rgbGreen;
        palette[3 * i + 2] = table[from].rgbBlue;
    }
    int64_t top = height, bottom = -1, left = width, right = -1;
    for (int64_t y = 0; y < height; ++y) {
        const BYTE* r = row(y);
        for (int64_t x = 0; x < width; ++x)
            if (r[x] != b) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
    }
    if (bottom < 0) return false;
    cel.x = static_cast<int>(left);
    cel.y = static_cast<int>(top);
    cel.width = static_cast<int>(right - left + 1);
    cel.height = static_cast<int>(bottom - top + 1);
    cel.pixels.reserve(static_cast<size_t>(cel.width) * static_cast<size_t>(cel.height));
    for (int64_t y = top; y <= bottom; ++y)
        for (int64_t x = left; x <= right; ++x) cel.pixels.push_back(map[row(y)[x]]);
    cel.valid = true;
    std::printf("cel: %d x %d at (%d, %d)\n", cel.width, cel.height, cel.x, cel.y);
    return true;
}

using fmtkit::Put16;

std::vector<uint8_t> cel_file(const Cel& cel) {
    std::vector<uint8_t> out = {'K', 'i', 'S', 'S', 0x20, 8, 0, 0};
    Put16(out, static_cast<uint32_t>(cel.width));
    Put16(out, static_cast<uint32_t>(cel.height));
    Put16(out, static_cast<uint32_t>(cel.x_offset) & 0xFFFF);
    Put16(out, static_cast<uint32_t>(cel.y_offset) & 0xFFFF);
    out.resize(32, 0);
    out.insert(out.end(), cel.pixels.begin(), cel.pixels.end());
    return out;
}

std::vector<uint8_t> palette_file(const uint8_t palette[768]) {
    std::vector<uint8_t> out = {'K', 'i', 'S', 'S', 0x10, 24, 0, 0};
    Put16(out, 256);
    Put16(out, 1);
    out.resize(32, 0);
    out.insert(out.end(), palette, palette + 768);
    return out;
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    return fmtkit::WriteWhole(path.c_str(), bytes);
}
bool write_file(const std::string& path, const std::string& text) {
    return write_file(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Cuts a UTF-8 name to at most `limit` bytes on a character boundary.
std::string cut_name(const std::string& name, size_t limit) {
    if (name.size() <= limit) return name;
    size_t n = limit;
    while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
    return name.substr(0, n);
}

// Reads the "#n ;comment" tag of a layer name into the cel; returns the comment.
std::string read_tag(const char* name, Cel& cel) {
    if (name[0] != '#') return std::string(name[0] == ';' ? name + 1 : name);
    char* end = nullptr;
    const long tag = std::strtol(name + 1, &end, 10);
    if (end == name + 1) return std::string(name + 1);
    cel.tag = tag;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end == ';') ++end;
    return std::string(end);
}

}  // namespace

PLUGKIT_RESOURCES_AND_INFO(kInfo, QL_PLUGIN_ICON)

QL_PLUGIN_EXPORT int _QLEncode(const char* path, PluginImageSet* set) {
    if (!fmtkit::EncodeArgsOk(path, set) || !set->headers[0]) return 0;
    HWND frame = nullptr, layers = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), find_frame, reinterpret_cast<LPARAM>(&frame));
    if (!frame) return 0;
    EnumChildWindows(frame, find_layer_list, reinterpret_cast<LPARAM>(&layers));

    // The folder and the palette's name: the configuration's name without
    // its extension, cut to 8 bytes.
    const std::string full(path);
    const size_t slash = full.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : full.substr(0, slash + 1);
    std::string base = full.substr(folder.size());
    const size_t dot = base.rfind('.');
    if (dot != std::string::npos) base.erase(dot);
    const std::string palette_name = cut_name(base, 8) + ".kcf";

    const int width = set->headers[0]->biWidth, height = set->headers[0]->biHeight;
    std::printf("image: %d x %d\n", width, height < 0 ? -height : height);
    std::string text = ";(generated by Quillet KISS Saver)\r\n";
    char line[700];
    std::snprintf(line, sizeof line, "(%d,%d)\r\n%%%s\r\n", width, height < 0 ? -height : height,
                  palette_name.c_str());
    text += line;

    // With one image (a selection) that image is the cel; otherwise the
    // layers, top layer first.
    const uint32_t cels = set->count > 1 ? set->count - 1 : 1;
    std::vector<Cel> cel(cels + 1);
    std::vector<Object> objects(cels + 1);
    uint8_t palette[768] = {};
    bool have_palette = false, ok = true;
    int next_object = 0;
    for (uint32_t i = 1; i <= cels && ok; ++i) {
        const uint32_t image = set->count > 1 ? set->count - i : 0;
        Cel& c = cel[i];
        uint8_t cel_palette[768];
        ok = build_cel(set->headers[image], set->bits[image], c, cel_palette);
        if (ok && c.valid) {
            std::memcpy(palette, cel_palette, sizeof palette);
            have_palette = true;
        }
        std::string comment;
        c.object = next_object;
        char name[512] = {};
        if (layers && set->count > 1 &&
            SendMessageA(layers, CB_GETLBTEXTLEN, i - 1, 0) < static_cast<LRESULT>(sizeof name) &&
            SendMessageA(layers, CB_GETLBTEXT, i - 1, reinterpret_cast<LPARAM>(name)) != CB_ERR)
            comment = read_tag(name, c);
        bool joined = false;
        if (c.tag != -1)
            for (uint32_t j = 1; j < i && !joined; ++j)
                if (cel[j].tag == c.tag) {
                    c.object = cel[j].object;
                    objects[static_cast<size_t>(c.object)].x = std::min(objects[static_cast<size_t>(c.object)].x, c.x);
                    objects[static_cast<size_t>(c.object)].y = std::min(objects[static_cast<size_t>(c.object)].y, c.y);
                    joined = true;
                }
        if (!joined) objects[static_cast<size_t>(c.object)] = {c.x, c.y};
        if (c.object == next_object) ++next_object;
        std::snprintf(line, sizeof line, "#%d %04u.cel", c.object, i);
        text += line;
        if (!comment.empty()) text += " ;" + comment;
        text += "\r\n";
    }

    bool written = true;
    text += "$0";
    if (ok) {
        int count = 2, highest = -1;
        for (uint32_t i = 1; i <= cels; ++i) {
            Cel& c = cel[i];
            if (count >= 72) {
                text += "\r\n";
                count = 0;
            }
            const Object& o = objects[static_cast<size_t>(c.object)];
            c.x_offset = c.x - o.x;
            c.y_offset = c.y - o.y;
            if (c.valid) {
                char cel_name[16];
                std::snprintf(cel_name, sizeof cel_name, "%04u.cel", i);
                std::printf("%s: 8 bits, offsets (%d, %d), %d x %d\n", cel_name, c.x_offset, c.y_offset, c.width,
                            c.height);
                written = write_file(folder + cel_name, cel_file(c)) && written;
            }
            if (c.object > highest) {
                highest = c.object;
                if (o.x == 0 && o.y == 0) {
                    std::snprintf(line, sizeof line, " *");
                } else {
                    std::snprintf(line, sizeof line, " %d,%d", o.x, o.y);
                }
                std::printf("object %d at (%d, %d)\n", c.object, o.x, o.y);
                text += line;
                count += static_cast<int>(std::strlen(line));
            }
        }
    }
    text += "\r\n";
    if (have_palette) written = write_file(folder + palette_name, palette_file(palette)) && written;
    written = write_file(full, text) && written;
    std::fflush(stdout);
    return ok && written ? 1 : 0;
}
