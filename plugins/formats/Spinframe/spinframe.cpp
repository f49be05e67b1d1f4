// Spinframe: loads a Windows animated cursor (RIFF "ACON") as one 32 x 32
// 8-bit image per animation step, or per frame when the file has no step
// data. The colours of all frames share one palette whose index 0 is the
// transparent colour. The file is read chunk by chunk as its headers lead,
// never more than they name; every read is bounded by the file and by its
// chunk.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <strings.h>
#include <vector>

#include "quillet_plugin.h"
#include "qlwin.h"
#include "spinframe_icon.h"

#define IDI_PLUGIN 131

namespace {

const char kCaption[] = "Animation Cursor 16 Loader";
const char kMissing[] = "ファイルが存在しません";
const char kExtension[] = "拡張子が違います";
const char kTooManyColours[] = "使用されている色数が多すぎます。";
const char kNoFrames[] = "読み込めるフレームがありません";
constexpr size_t kMaxList = 255;

int fail(const char* text) {
    MessageBoxA(GetActiveWindow(), text, kCaption, MB_OK);
    return 0;
}

// A byte stream over the file, read through a small window: reads past the
// end give 0, matches move on whether or not they match. Only the bytes
// looked at are read, so a large file costs no more than its chunks.
class Stream {
public:
    explicit Stream(const char* path) {
        file_ =
            CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file_ == INVALID_HANDLE_VALUE) return;
        DWORD high = 0;
        const DWORD low = GetFileSize(file_, &high);
        if (!(low == INVALID_FILE_SIZE && high == 0)) size = static_cast<uint64_t>(high) << 32 | low;
    }
    ~Stream() {
        if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    uint64_t size = 0;
    uint64_t at = 0;

    void seek(uint64_t to) { at = to < size ? to : size; }
    uint16_t word() {
        uint8_t b[2];
        if (size - at < 2 || !bytes(at, b, 2)) return 0;
        at += 2;
        return static_cast<uint16_t>(b[0] | b[1] << 8);
    }
    uint32_t dword() {
        const uint32_t low = word();
        return low | static_cast<uint32_t>(word()) << 16;
    }
    bool peek(const char* text, size_t n) {
        uint8_t b[4];
        return n <= sizeof b && size - at >= n && bytes(at, b, n) && std::memcmp(b, text, n) == 0;
    }
    bool match(const char* text) {
        const bool ok = peek(text, 4);
        seek(at + 4);
        return ok;
    }
    // `n` bytes at `from` (all inside the file), through the window.
    bool bytes(uint64_t from, uint8_t* into, size_t n) {
        if (from > size || n > size - from) return false;
        if (n == 0) return true;
        if (from < window_at || from + n > window_at + window_.size()) {
            const uint64_t take = std::min<uint64_t>(size - from, std::max<size_t>(n, kWindow));
            window_.resize(static_cast<size_t>(take));
            window_at = from;
            LONG high = static_cast<LONG>(from >> 32);
            DWORD got = 0;
            if ((SetFilePointer(file_, static_cast<LONG>(from & 0xFFFFFFFF), &high, FILE_BEGIN) ==
                     INVALID_SET_FILE_POINTER &&
                 GetLastError() != ERROR_SUCCESS) ||
                !ReadFile(file_, window_.data(), static_cast<DWORD>(take), &got, nullptr) || got != take) {
                window_.clear();
                return false;
            }
        }
        std::memcpy(into, window_.data() + (from - window_at), n);
        return true;
    }

private:
    static constexpr size_t kWindow = 64 * 1024;
    HANDLE file_ = INVALID_HANDLE_VALUE;
    std::vector<uint8_t> window_;
    uint64_t window_at = 0;
};

// One kept 32 x 32 frame: its palette (256 entries, 0 past its own), its
// colour bits and its mask.
struct Frame {
    int bits = 0;
    uint32_t palette[256] = {};   // red in the low byte, then green, then blue
    uint8_t colour[1024] = {};
    uint8_t mask[128] = {};

    int value(int x, int y) const {
        switch (bits) {
        case 1: return (colour[(31 - y) * 4 + x / 8] >> (7 - (x & 7))) & 1;
        case 4: {
            const uint8_t b = colour[(31 - y) * 16 + x / 2];
            return (x & 1) ? b & 0x0F : b >> 4;
        }
        default: return colour[(31 - y) * 32 + x];
        }
    }
    bool masked(int x, int y) const { return (mask[(31 - y) * 4 + x / 8] >> (7 - (x & 7))) & 1; }
};

uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// Reads the first image of an icon or cursor resource of `size` bytes; keeps
// it when it is 32 x 32 with 1, 4 or 8 bits and lies whole inside the chunk.
bool read_frame(const uint8_t* resource, size_t size, Frame& frame) {
    if (size < 6 + 16) return false;
    const uint8_t* entry = resource + 6;
    if (entry[0] != 32 || entry[1] != 32) return false;
    const uint64_t offset = le32(entry + 12);
    if (offset + 40 > size) return false;
    const uint8_t* image = resource + offset;
    const int bits = image[14] | image[15] << 8;
    if (bits != 1 && bits != 4 && bits != 8) return false;
    const uint64_t colours = uint64_t(1) << bits;
    const uint64_t colour_bytes = 32 * ((32 * static_cast<uint64_t>(bits) + 31) / 32) * 4;
    if (offset + 40 + 4 * colours + colour_bytes + 128 > size) return false;
    frame.bits = bits;
    const uint8_t* table = image + 40;
    for (uint64_t i = 0; i < colours; ++i)
        frame.palette[i] = static_cast<uint32_t>(table[4 * i + 2]) | static_cast<uint32_t>(table[4 * i + 1]) << 8 |
                           static_cast<uint32_t>(table[4 * i]) << 16;
    std::memcpy(frame.colour, table + 4 * colours, static_cast<size_t>(colour_bytes));
    std::memcpy(frame.mask, table + 4 * colours + colour_bytes, sizeof frame.mask);
    return true;
}

struct Step {
    uint32_t frame;
    uint32_t rate;
};

struct Animation {
    std::vector<Frame> frames;
    std::vector<Step> steps;
};

// Reads what it can; stops at the first test that fails, keeping what was
// read before it.
void load(Stream& s, Animation& out) {
    if (!s.match("RIFF")) return;
    if ((s.dword() & 0xFFFF) > s.size) return;  // sizes are taken as their low 16 bits
    if (!s.match("ACON")) return;
    if (s.peek("LIST", 4)) {
        s.match("LIST");
        const uint32_t list_size = s.dword() & 0xFFFF;
        // The title and artist texts are not used: the reading goes on after the list.
        s.seek(20 + static_cast<uint64_t>(list_size));
    }
    if (!s.match("anih")) return;
    s.dword();   // chunk size
    const uint32_t header_size = s.dword();
    if ((header_size & 0xFFFF) != 36 || (header_size >> 16) != 0) return;
    const uint32_t frame_count = s.dword();
    if ((frame_count >> 16) != 0) return;
    const uint32_t step_count = s.dword();
    s.seek(s.at + 16);   // width, height, bit count, planes
    const uint32_t rate = s.dword();
    s.dword();           // flags
    std::vector<Step> steps;
    for (uint32_t i = 0; i < step_count && i < kMaxList; ++i) steps.push_back({i, rate});
    bool have_rate = false, have_sequence = false;
    if (s.peek("rate", 4)) {
        have_rate = true;
        s.match("rate");
        const uint32_t chunk = s.dword() & 0xFFFF;
        const uint64_t next = s.at + chunk;
        for (size_t i = 0; i < steps.size() && s.at + 4 <= next; ++i) steps[i].rate = s.dword();
        s.seek(next);
    }
    if (s.peek("seq", 3)) {
        have_sequence = true;
        s.seek(s.at + 4);
        const uint32_t chunk = s.dword() & 0xFFFF;
        const uint64_t next = s.at + chunk;
        for (size_t i = 0; i < steps.size() && s.at + 4 <= next; ++i) steps[i].frame = s.dword();
        s.seek(next);
    }
    if (have_rate || have_sequence) out.steps = steps;
    if (!s.match("LIST")) return;
    s.dword();
    if (!s.match("fram")) return;
    std::vector<uint8_t> resource;
    for (uint32_t i = 0; i < frame_count; ++i) {
        if (!s.match("icon")) return;
        const size_t chunk = s.dword() & 0xFFFF;
        if (chunk > s.size - s.at) return;
        // Frames past the list's capacity are passed over unread.
        if (out.frames.size() < kMaxList) {
            resource.resize(chunk);
            if (!s.bytes(s.at, resource.data(), chunk)) return;
            Frame frame;
            if (read_frame(resource.data(), chunk, frame)) out.frames.push_back(frame);
        }
        s.seek(s.at + chunk);
    }
}

}  // namespace

QL_RESOURCE_TABLE{
    {RT_GROUP_ICON, MAKEINTRESOURCEA(IDI_PLUGIN), kPluginIcon, sizeof kPluginIcon},
    {},
};

QL_PLUGIN_EXPORT int _QLGetInfo(PluginInfo* info) {
    info->flags = PLUGIN_KIND_DECODER | (PLUGIN_INTERFACE_VERSION << PLUGIN_VERSION_SHIFT);
    info->name = "Animation Cursor 16 Loader";
    info->file_type = "ｱﾆﾒｰｼｮﾝ ｶｰｿﾙ(*.Ani)";
    info->extension = "Ani";
    info->credit_line = "Spinframe by the Quillet authors";
    info->version = "0.1";
    info->description = "ｱﾆﾒｰｼｮﾝ ｶｰｿﾙを読み込みます";
    return 1;
}

QL_PLUGIN_EXPORT int _QLDecode(const char* path, PluginImageSet* set) {
    if (!path || !set) return 0;
    if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) return fail(kMissing);
    const size_t length = std::strlen(path);
    if (length < 4 || strcasecmp(path + length - 4, ".ani") != 0) return fail(kExtension);

    Stream stream(path);
    Animation animation;
    load(stream, animation);

    // Steps naming a frame that was not kept show nothing: they are dropped.
    std::vector<uint32_t> shown;
    for (const Step& step : animation.steps)
        if (step.frame < animation.frames.size()) shown.push_back(step.frame);
    if (shown.empty())
        for (uint32_t i = 0; i < animation.frames.size(); ++i) shown.push_back(i);
    if (shown.empty()) return fail(kNoFrames);

    // The shared palette: keys in order of first appearance, every masked
    // black key transparent (index 0).
    int index_of[512];
    for (int& v : index_of) v = -1;
    std::vector<int> used;
    bool transparent = false;
    std::vector<bool> is_transparent(512, false);
    for (const Frame& f : animation.frames)
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const int v = f.value(x, y);
                const bool masked = f.masked(x, y);
                const int key = v + (masked ? 256 : 0);
                if (index_of[key] != -1 || is_transparent[static_cast<size_t>(key)]) continue;
                if (masked && f.palette[v] == 0) {
                    is_transparent[static_cast<size_t>(key)] = true;
                    transparent = true;
                    continue;
                }
                index_of[key] = -2;   // seen, numbered below
                used.push_back(key);
            }
    const size_t entries = used.size() + (transparent ? 1 : 0);
    if (entries > 256) return fail(kTooManyColours);
    uint32_t palette[256] = {};
    const int first = transparent ? 1 : 0;
    const Frame& base = animation.frames.front();
    for (size_t i = 0; i < used.size(); ++i) {
        const int key = used[i];
        uint32_t colour = base.palette[key & 255];
        if (key >= 256 && colour == 0xFFFFFF) colour = 0x5050F0;   // inverted white shows as the marker colour
        palette[first + i] = colour;
        index_of[key] = first + static_cast<int>(i);
    }
    for (int key = 0; key < 512; ++key)
        if (is_transparent[static_cast<size_t>(key)]) index_of[key] = 0;

    const uint32_t count = static_cast<uint32_t>(shown.size());
    auto** headers = static_cast<BITMAPINFOHEADER**>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, count * sizeof(void*)));
    auto** bits = static_cast<BYTE**>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, count * sizeof(void*)));
    auto release = [&](uint32_t made) {
        for (uint32_t i = 0; i < made; ++i) GlobalFree(headers[i]);
        if (headers) GlobalFree(headers);
        if (bits) GlobalFree(bits);
    };
    if (!headers || !bits) {
        release(0);
        return 0;
    }
    for (uint32_t i = 0; i < count; ++i) {
        auto* block = static_cast<uint8_t*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, 2092));
        if (!block) {
            release(i);
            return 0;
        }
        auto* h = reinterpret_cast<BITMAPINFOHEADER*>(block);
        h->biSize = 40;
        h->biWidth = 32;
        h->biHeight = 32;
        h->biPlanes = 1;
        h->biBitCount = 8;
        h->biSizeImage = 1024;
        h->biClrUsed = 256;
        auto* table = reinterpret_cast<RGBQUAD*>(block + 40);
        for (size_t e = 0; e < entries; ++e) {
            table[e].rgbRed = static_cast<BYTE>(palette[e]);
            table[e].rgbGreen = static_cast<BYTE>(palette[e] >> 8);
            table[e].rgbBlue = static_cast<BYTE>(palette[e] >> 16);
        }
        const Frame& f = animation.frames[shown[i]];
        uint8_t* pixels = block + 1064;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                pixels[(31 - y) * 32 + x] = static_cast<uint8_t>(index_of[f.value(x, y) + (f.masked(x, y) ? 256 : 0)]);
        headers[i] = h;
        bits[i] = pixels;
    }
    set->flags = IMAGESET_HAS_TRANSPARENT;
    set->transparent_index = 0;
    set->background_index = 0;
    set->count = count;
    set->headers = headers;
    set->bits = bits;
    return 1;
}
