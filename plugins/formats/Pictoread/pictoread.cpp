// Pictoread: loads one image of a Windows icon file as an 8-bit image, the
// pixels its mask hides becoming index 255. A file of several images shows a
// list to pick one from, and may have the picked one removed from the file.
// The file is read piece by piece: its header and directory first, then
// each image's header, and the picked image's bytes only, every read within
// the file's size. 1-, 4- and 8-bit images come as they are; 24- and 32-bit
// ones go to the host's colour reduction with their see-through pixels
// keyed (alpha below 128, or the mask where the alpha is all 0).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <vector>

#include "quillet_plugin.h"
#include "qlwin.h"
#include "pictoread_icon.h"

#define IDC_PREVIEW 9473
#define IDC_LIST 9474
#define IDC_REMOVE 9475
#define IDC_LOAD 9486
#define IDC_CANCEL 9487

#define IDI_PLUGIN 131

namespace {

const char kCaption[] = "ICON Loader ";
const char kNotIcon[] = "ICON ﾌｧｲﾙ ではありません。";
const char kReadError[] = "読み込みエラーを検出。";
constexpr int64_t kTableBytes = 40 + 256 * 4;
// An image whose bytes reach this is not taken (the host's limit too).
constexpr int64_t kMaxImageBytes = int64_t(1) << 31;

uint32_t u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The open file: reads at an offset, exactly, inside the file's size.
class IconSource {
public:
    ~IconSource() {
        if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    }
    // 1 open, 0 cannot be opened, -1 its size cannot be known.
    int open(const char* path) {
        file_ =
            CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file_ == INVALID_HANDLE_VALUE) return 0;
        DWORD high = 0;
        const DWORD low = GetFileSize(file_, &high);
        if (low == INVALID_FILE_SIZE && high == 0) return -1;
        size_ = static_cast<int64_t>(static_cast<uint64_t>(high) << 32 | low);
        return 1;
    }
    int64_t size() const { return size_; }
    bool inside(int64_t offset, int64_t count) const {
        return offset >= 0 && count >= 0 && offset <= size_ && count <= size_ - offset;
    }
    // False past the end or on a short read; `failed` tells the two apart.
    bool read(int64_t offset, void* into, int64_t count) {
        if (!inside(offset, count)) return false;
        LONG high = static_cast<LONG>(offset >> 32);
        if (SetFilePointer(file_, static_cast<LONG>(offset & 0xFFFFFFFF), &high, FILE_BEGIN) ==
                INVALID_SET_FILE_POINTER &&
            GetLastError() != ERROR_SUCCESS) {
            failed = true;
            return false;
        }
        auto* out = static_cast<uint8_t*>(into);
        while (count > 0) {
            const DWORD chunk = static_cast<DWORD>(std::min<int64_t>(count, 1 << 30));
            DWORD got = 0;
            if (!ReadFile(file_, out, chunk, &got, nullptr) || got != chunk) {
                failed = true;
                return false;
            }
            out += chunk;
            count -= chunk;
        }
        return true;
    }
    bool failed = false;

private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
    int64_t size_ = 0;
};

// One image of the directory that can be loaded: where its parts lie.
struct IconImage {
    uint32_t entry = 0;         // its directory entry
    int64_t offset = 0;         // its header
    int32_t width = 0, height = 0;
    int bits = 0;     // 1, 4, 8, 24 or 32
    int colours = 0;  // table entries: 2^bits, none above 8 bits
    int64_t xor_stride = 0, and_stride = 0;
    int64_t xor_at = 0, and_at = 0;  // from the image's header
    int64_t bytes = 0;               // header to the end of the mask
};

// Reads the header of the image at `offset`: a plain bitmap header of 40
// bytes, 1, 4, 8, 24 or 32 bits, sides 1 to 32767, its table, colour rows
// and mask rows inside the file. PNG images and anything else are not
// offered.
bool parse_image(IconSource& file, int64_t offset, IconImage& image) {
    uint8_t h[40];
    if (!file.read(offset, h, sizeof h)) return false;
    if (u32(h) != 40) return false;
    const int32_t width = static_cast<int32_t>(u32(h + 4));
    const int32_t both = static_cast<int32_t>(u32(h + 8));
    const int bits = u16(h + 14);
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
    if (u32(h + 16) != 0) return false;   // compressed
    if (width < 1 || width > 32767 || both < 2 || both / 2 > 32767) return false;
    image.offset = offset;
    image.width = width;
    image.height = both / 2;
    image.bits = bits;
    image.colours = bits <= 8 ? 1 << bits : 0;
    image.xor_stride = ((static_cast<int64_t>(width) * bits + 31) / 32) * 4;
    image.and_stride = ((static_cast<int64_t>(width) + 31) / 32) * 4;
    image.xor_at = 40 + 4 * image.colours;
    image.and_at = image.xor_at + image.xor_stride * image.height;
    image.bytes = image.and_at + image.and_stride * image.height;
    return image.bytes < kMaxImageBytes && file.inside(offset, image.bytes);
}

struct IconFile {
    IconSource* source = nullptr;
    uint32_t count = 0;                 // directory entries
    std::vector<IconImage> images;      // the ones that can be loaded
    std::vector<uint32_t> offsets;      // of every entry the file holds
    bool contiguous = false;            // images follow the directory, in its order, to the end of the file
};

// Lists the directory. The images are taken to lie one after the other
// only when entry 0 starts right after the directory and every offset grows.
bool read_directory(IconFile& file, const uint8_t* header) {
    IconSource& source = *file.source;
    file.count = u16(header + 4);
    const int64_t directory_end = 6 + 16 * static_cast<int64_t>(file.count);
    // The entries the file holds.
    const int64_t whole = std::min<int64_t>(file.count, (source.size() - 6) / 16);
    std::vector<uint8_t> entries(static_cast<size_t>(16 * whole));
    if (whole > 0 && !source.read(6, entries.data(), 16 * whole)) return false;
    bool contiguous = file.count >= 2 && whole == file.count;
    int64_t previous = 0;
    for (int64_t i = 0; i < whole; ++i) {
        const int64_t offset = u32(entries.data() + 16 * i + 12);
        if (i == 0 ? offset != directory_end : offset <= previous) contiguous = false;
        if (offset >= source.size()) contiguous = false;
        previous = offset;
        file.offsets.push_back(static_cast<uint32_t>(offset));
        IconImage image;
        image.entry = static_cast<uint32_t>(i);
        if (parse_image(source, offset, image)) file.images.push_back(image);
        if (source.failed) return false;
    }
    file.contiguous = contiguous;
    return true;
}

// The file without entry `c`: the header and the other entries with their
// offsets moved, then the bytes of the old file from start to from and from
// to to its end (the images before and after the removed one).
struct Removal {
    std::vector<uint8_t> head;
    int64_t pieces[2][2];  // [begin, end) in the old file
};

bool plan_removal(IconFile& file, uint32_t c, Removal& plan) {
    const uint32_t n = file.count;
    IconSource& source = *file.source;
    if (n < 2 || c >= n || file.offsets.size() != n) return false;
    const int64_t start = file.offsets[0], from = file.offsets[c], to = c + 1 < n ? file.offsets[c + 1] : source.size();
    if (!(start <= from && from <= to && to <= source.size())) return false;
    std::vector<uint8_t> entries(16 * static_cast<size_t>(n));
    if (!source.read(6, entries.data(), static_cast<int64_t>(entries.size()))) return false;
    plan.head.assign(6, 0);
    plan.head[2] = 1;
    plan.head[4] = static_cast<uint8_t>((n - 1) & 0xFF);
    plan.head[5] = static_cast<uint8_t>((n - 1) >> 8);
    for (uint32_t i = 0; i < n; ++i) {
        if (i == c) continue;
        const size_t at = plan.head.size();
        plan.head.insert(plan.head.end(), entries.begin() + 16 * i, entries.begin() + 16 * (i + 1));
        const int64_t moved = file.offsets[i] - (i < c ? 16 : (to - from) + 16);
        put32(plan.head.data() + at + 12, static_cast<uint32_t>(moved));
    }
    plan.pieces[0][0] = start;
    plan.pieces[0][1] = from;
    plan.pieces[1][0] = to;
    plan.pieces[1][1] = source.size();
    return true;
}

// Writes the planned file through a replacement file, so a failure leaves
// the old file whole; the images are copied a piece at a time.
bool remove_image(const char* path, IconFile& file, uint32_t c) {
    Removal plan;
    if (!plan_removal(file, c, plan)) return false;
    HANDLE out = CreateReplacementFileA(path);
    if (out == INVALID_HANDLE_VALUE || !out) return false;
    auto write = [&](const uint8_t* bytes, int64_t count) {
        DWORD written = 0;
        return WriteFile(out, bytes, static_cast<DWORD>(count), &written, nullptr) && written == count;
    };
    bool ok = write(plan.head.data(), static_cast<int64_t>(plan.head.size()));
    std::vector<uint8_t> buffer(1 << 20);
    for (const auto& piece : plan.pieces)
        for (int64_t at = piece[0]; ok && at < piece[1];) {
            const int64_t count = std::min<int64_t>(piece[1] - at, static_cast<int64_t>(buffer.size()));
            ok = file.source->read(at, buffer.data(), count) && write(buffer.data(), count);
            at += count;
        }
    return CommitReplacementFile(out, ok ? TRUE : FALSE) != FALSE && ok;
}

// Whether a 32-bit image has any alpha at all (old icons leave it 0 and
// keep their transparency in the mask).
bool has_alpha(const IconImage& image, const uint8_t* bytes) {
    if (image.bits != 32) return false;
    for (int64_t y = 0; y < image.height; ++y) {
        const uint8_t* row = bytes + image.xor_at + y * image.xor_stride;
        for (int64_t x = 0; x < image.width; ++x)
            if (row[4 * x + 3]) return true;
    }
    return false;
}

// The chosen image as the host's block: header, then for 1, 4 and 8 bits a
// 256-entry table and 8-bit rows; for 24 and 32 bits 32-bit rows whose
// fourth byte is 0 for a see-through pixel, 255 otherwise. `bytes` holds the
// image from its header on.
HGLOBAL convert(const IconImage& image, const uint8_t* bytes, bool& masked) {
    const bool deep = image.bits > 8;
    const int64_t stride =
        deep ? 4 * static_cast<int64_t>(image.width) : (static_cast<int64_t>(image.width) + 3) & ~int64_t(3);
    const int64_t table = deep ? 40 : kTableBytes;
    HGLOBAL block = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, static_cast<SIZE_T>(table + stride * image.height));
    if (!block) return nullptr;
    auto* base = static_cast<uint8_t*>(block);
    std::memcpy(base, bytes, 40);
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(base);
    header->biHeight = image.height;
    header->biBitCount = deep ? 32 : 8;
    header->biSizeImage = 0;
    header->biClrUsed = 0;   // the table always has its 256 entries, 255 among them
    header->biClrImportant = 0;
    if (!deep) std::memcpy(base + 40, bytes + 40, static_cast<size_t>(4 * image.colours));
    const bool by_alpha = has_alpha(image, bytes);
    uint8_t* pixels = base + table;
    masked = false;
    for (int64_t y = 0; y < image.height; ++y) {
        const uint8_t* in = bytes + image.xor_at + y * image.xor_stride;
        const uint8_t* mask = bytes + image.and_at + y * image.and_stride;
        uint8_t* out = pixels + y * stride;
        for (int64_t x = 0; x < image.width; ++x) {
            const bool hidden = by_alpha ? in[4 * x + 3] < 128 : ((mask[x >> 3] >> (7 - (x & 7))) & 1) != 0;
            masked = masked || hidden;
            switch (image.bits) {
            case 1: out[x] = (in[x >> 3] >> (7 - (x & 7))) & 1; break;
            case 4: out[x] = (x & 1) ? in[x >> 1] & 0x0F : in[x >> 1] >> 4; break;
            case 8: out[x] = in[x]; break;
            default: {
                const uint8_t* p = in + x * (image.bits / 8);
                uint8_t* q = out + 4 * x;
                q[0] = p[0];
                q[1] = p[1];
                q[2] = p[2];
                q[3] = hidden ? 0 : 255;
                continue;
            }
            }
            if (hidden) out[x] = 255;
        }
    }
    return block;
}

// ---- The picking dialog ----

struct DialogState {
    IconFile* file = nullptr;
    int picked = -1;            // index into file->images
    bool remove = false;
    bool can_remove = false;
    int shown = -1;  // the image whose bytes `bytes` holds
    std::vector<uint8_t> bytes;
};

// The bytes of image `i` from its header on, read once for the preview.
const uint8_t* picked_bytes(DialogState& state, int i) {
    if (state.shown != i) {
        const IconImage& image = state.file->images[static_cast<size_t>(i)];
        state.shown = -1;
        state.bytes.assign(static_cast<size_t>(image.bytes), 0);
        if (!state.file->source->read(image.offset, state.bytes.data(), image.bytes)) return nullptr;
        state.shown = i;
    }
    return state.bytes.data();
}

// A list line: width, height and colour count right-aligned in three
// places; images of more than 8 bits give their depth in place of the count.
std::string list_line(const IconImage& image) {
    char line[96];
    if (image.bits > 8)
        std::snprintf(line, sizeof line, " %3d \xC3\x97 %3d  %2d bits", image.width, image.height, image.bits);
    else
        std::snprintf(line, sizeof line, " %3d \xC3\x97 %3d  %3d \xE8\x89\xB2", image.width, image.height,
                      image.colours);
    return line;
}

void paint_preview(HWND dialog, DialogState& state) {
    HWND preview = GetDlgItem(dialog, IDC_PREVIEW);
    if (!preview) return;
    InvalidateRect(preview, nullptr, TRUE);
    UpdateWindow(preview);
    if (state.picked < 0) return;
    const IconImage& image = state.file->images[static_cast<size_t>(state.picked)];
    const uint8_t* bytes = picked_bytes(state, state.picked);
    if (!bytes) return;
    std::vector<uint8_t> info(40 + 4 * 256, 0);
    std::memcpy(info.data(), bytes, 40 + 4 * static_cast<size_t>(image.colours));
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
    header->biHeight = image.height;
    header->biClrUsed = 0;
    header->biSizeImage = 0;
    RECT client{};
    GetClientRect(preview, &client);
    const int x = std::max(0, static_cast<int>((client.right - image.width) / 2));
    const int y = std::max(0, static_cast<int>((client.bottom - image.height) / 2));
    const int w = std::min(static_cast<int>(client.right), image.width);
    const int h = std::min(static_cast<int>(client.bottom), image.height);
    HDC dc = GetDC(preview);
    if (!dc) return;
    // The top rows of the picture, clipped to the control.
    SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(w), static_cast<DWORD>(h), 0, image.height - h, 0,
                      static_cast<UINT>(image.height), bytes + image.xor_at, reinterpret_cast<BITMAPINFO*>(info.data()),
                      DIB_RGB_COLORS);
    ReleaseDC(preview, dc);
}

INT_PTR CALLBACK IconDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrA(dialog, GWLP_USERDATA));
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowLongPtrA(dialog, GWLP_USERDATA, lparam);
        state = reinterpret_cast<DialogState*>(lparam);
        SetWindowTextA(dialog, "複数の ICON 画像を含んでいます。");
        for (const IconImage& image : state->file->images)
            SendDlgItemMessageA(dialog, IDC_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(list_line(image).c_str()));
        EnableWindow(GetDlgItem(dialog, IDC_REMOVE), state->can_remove);
        EnableWindow(GetDlgItem(dialog, IDC_LOAD), FALSE);
        return TRUE;
    }
    case WM_PAINT:
        if (state) paint_preview(dialog, *state);
        return FALSE;
    case WM_COMMAND: {
        if (!state) break;
        const int id = LOWORD(wparam), code = HIWORD(wparam);
        switch (id) {
        case IDC_LIST:
            if (code == LBN_SELCHANGE || code == LBN_DBLCLK) {
                const LRESULT pick = SendDlgItemMessageA(dialog, IDC_LIST, LB_GETCURSEL, 0, 0);
                state->picked = pick >= 0 && pick < static_cast<LRESULT>(state->file->images.size())
                                    ? static_cast<int>(pick)
                                    : -1;
                if (state->picked >= 0) {
                    paint_preview(dialog, *state);
                    EnableWindow(GetDlgItem(dialog, IDC_LOAD), TRUE);
                    if (code == LBN_DBLCLK) PostMessageA(dialog, WM_COMMAND, IDC_LOAD, 0);
                }
            }
            return TRUE;
        case IDC_REMOVE:
            state->remove = !state->remove;
            CheckDlgButton(dialog, IDC_REMOVE, state->remove ? BST_CHECKED : BST_UNCHECKED);
            return TRUE;
        case IDC_LOAD:
            if (state->picked >= 0) EndDialog(dialog, 1);
            return TRUE;
        case IDC_CANCEL:
        case IDCANCEL:  // Escape, and the close box, cancel as the button does
            state->picked = -1;
            EndDialog(dialog, 0);
            return TRUE;
        }
        return TRUE;  // other commands do nothing
    }
    }
    return FALSE;
}

const QlDialogItem kItems[] = {
    {"Static", "", IDC_PREVIEW, WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 8, 12, 60, 60},
    {"Static", "１つを選択", -1, WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 76, 2, 80, 8},
    {"ListBox", "", IDC_LIST, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY, 0, 76, 12, 80,
     60},
    {"Button", "ﾌｧｲﾙから取り除く", IDC_REMOVE, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_CHECKBOX, 0, 8, 76, 100, 10},
    {"Button", "読込", IDC_LOAD, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 46, 88, 50, 14},
    {"Button", "ｷｬﾝｾﾙ", IDC_CANCEL, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 104, 88, 50, 14},
};
const QlDialogTemplate kDialog = {DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 60, 60, 160, 106,
                                  "ICON", nullptr, 0, QL_DIALOG_ITEMS(kItems), nullptr, nullptr};

const char kModuleAnchor = 0;

HMODULE own_module() {
    Dl_info info{};
    if (!::dladdr(&kModuleAnchor, &info) || !info.dli_fname) return nullptr;
    return GetModuleHandleA(info.dli_fname);
}

int message(const char* text) {
    MessageBoxA(GetActiveWindow(), text, kCaption, MB_OK | MB_ICONERROR);
    return 0;
}

}  // namespace

QL_RESOURCE_TABLE{
    {RT_DIALOG, "DlgIcon", &kDialog, sizeof kDialog},
    {RT_GROUP_ICON, MAKEINTRESOURCEA(IDI_PLUGIN), kPluginIcon, sizeof kPluginIcon},
    {},
};

QL_PLUGIN_EXPORT int _QLGetInfo(PluginInfo* info) {
    info->flags = PLUGIN_KIND_DECODER | (PLUGIN_INTERFACE_VERSION << PLUGIN_VERSION_SHIFT);
    info->name = "ICON Loader ";
    info->file_type = "ICON ｲﾒｰｼﾞ(*.ICO)";
    info->extension = "ico";
    info->credit_line = "Pictoread by the Quillet authors";
    info->version = " 1.0p ";
    info->description = "ICONファイル読み込み";
    return 1;
}

QL_PLUGIN_EXPORT int _QLDecode(const char* path, PluginImageSet* set) {
    if (!path || !set) return 0;
    const DWORD attributes = GetFileAttributesA(path);
    const bool read_only = attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY);
    set->flags = 0;
    set->transparent_index = 0;
    set->background_index = 0;
    set->count = 1;
    set->headers = static_cast<BITMAPINFOHEADER**>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, sizeof(void*)));
    set->bits = static_cast<BYTE**>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, sizeof(void*)));
    auto failed = [&](int result) {
        if (set->headers) GlobalFree(set->headers);
        if (set->bits) GlobalFree(set->bits);
        set->headers = nullptr;
        set->bits = nullptr;
        set->count = 0;
        return result;
    };
    if (!set->headers || !set->bits) return failed(0);

    IconSource source;
    const int opened = source.open(path);
    if (opened == 0) return failed(0);
    if (opened < 0) return failed(message(kReadError));
    uint8_t header[6] = {};
    if (source.size() < 6) return failed(message(kNotIcon));
    if (!source.read(0, header, sizeof header)) return failed(message(kReadError));
    if (header[0] != 0 || header[1] != 0 || header[2] != 1 || header[3] != 0) return failed(message(kNotIcon));

    IconFile file;
    file.source = &source;
    if (!read_directory(file, header)) return failed(message(kReadError));
    // No entry at all: the list is shown empty, and only Cancel ends it.
    if (file.count > 0 && file.images.empty()) return failed(message(kNotIcon));

    DialogState state;
    state.file = &file;
    if (file.count == 1) {
        state.picked = 0;
    } else {
        state.can_remove = !read_only && file.contiguous;
        const INT_PTR result = DialogBoxParamA(own_module(), "DlgIcon", GetActiveWindow(), IconDialogProc,
                                               reinterpret_cast<LPARAM>(&state));
        if (result != 1 || state.picked < 0) return failed(0);
    }
    const IconImage& chosen = file.images[static_cast<size_t>(state.picked)];
    const uint8_t* bytes = picked_bytes(state, state.picked);
    if (!bytes) return failed(message(kReadError));
    bool masked = false;
    HGLOBAL block = convert(chosen, bytes, masked);
    state.bytes.clear();
    state.bytes.shrink_to_fit();
    if (!block) return failed(0);
    if (state.remove && state.can_remove) remove_image(path, file, chosen.entry);

    set->headers[0] = static_cast<BITMAPINFOHEADER*>(block);
    set->bits[0] = static_cast<BYTE*>(block) + (chosen.bits > 8 ? 40 : kTableBytes);
    if (chosen.bits > 8) set->flags |= IMAGESET_ALPHA_KEYED;
    if (masked) {
        set->flags |= IMAGESET_HAS_BACKGROUND;
        set->background_index = 255;
    }
    return 1;
}
