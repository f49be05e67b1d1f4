// Pictoread: loads one image of a Windows icon file as an 8-bit image, the
// pixels its mask hides becoming index 255. A file of several images shows a
// list to pick one from, and may have the picked one removed from the file.
// Only 1-, 4- and 8-bit bitmap images lying whole inside the file are offered.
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

uint32_t u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// One image of the directory that can be loaded: where its parts lie.
struct IconImage {
    uint32_t entry = 0;         // its directory entry
    int64_t offset = 0;         // its header
    int32_t width = 0, height = 0;
    int bits = 0;               // 1, 4 or 8
    int colours = 0;            // 2^bits
    int64_t xor_stride = 0, and_stride = 0;
    int64_t xor_at = 0, and_at = 0;
};

// Reads the image at `offset`: a plain bitmap header of 40 bytes, 1, 4 or 8
// bits, sides 1 to 32767, its table, colour rows and mask rows inside the
// file. PNG images and anything else are not offered.
bool parse_image(const uint8_t* data, int64_t size, int64_t offset, IconImage& image) {
    if (offset < 0 || offset + 40 > size) return false;
    const uint8_t* h = data + offset;
    if (u32(h) != 40) return false;
    const int32_t width = static_cast<int32_t>(u32(h + 4));
    const int32_t both = static_cast<int32_t>(u32(h + 8));
    const int bits = u16(h + 14);
    if (bits != 1 && bits != 4 && bits != 8) return false;
    if (u32(h + 16) != 0) return false;   // compressed
    if (width < 1 || width > 32767 || both < 2 || both / 2 > 32767) return false;
    image.offset = offset;
    image.width = width;
    image.height = both / 2;
    image.bits = bits;
    image.colours = 1 << bits;
    image.xor_stride = ((static_cast<int64_t>(width) * bits + 31) / 32) * 4;
    image.and_stride = ((static_cast<int64_t>(width) + 31) / 32) * 4;
    image.xor_at = offset + 40 + 4 * image.colours;
    image.and_at = image.xor_at + image.xor_stride * image.height;
    return image.and_at + image.and_stride * image.height <= size;
}

struct IconFile {
    const uint8_t* data = nullptr;
    int64_t size = 0;
    uint32_t count = 0;                 // directory entries
    std::vector<IconImage> images;      // the ones that can be loaded
    bool contiguous = false;            // images follow the directory, in its order, to the end of the file
};

// Lists the directory. The images are taken to lie one after the other
// only when entry 0 starts right after the directory and every offset grows.
void read_directory(IconFile& file) {
    file.count = u16(file.data + 4);
    const int64_t directory_end = 6 + 16 * static_cast<int64_t>(file.count);
    bool contiguous = file.count >= 2 && directory_end <= file.size;
    int64_t previous = 0;
    for (uint32_t i = 0; i < file.count; ++i) {
        const int64_t at = 6 + 16 * static_cast<int64_t>(i);
        if (at + 16 > file.size) break;
        const int64_t offset = u32(file.data + at + 12);
        if (i == 0 ? offset != directory_end : offset <= previous) contiguous = false;
        if (offset >= file.size) contiguous = false;
        previous = offset;
        IconImage image;
        image.entry = i;
        if (parse_image(file.data, file.size, offset, image)) file.images.push_back(image);
    }
    file.contiguous = contiguous;
}

// The file without entry `c`: the header, the other entries with their
// offsets moved, the images before and after the removed one.
std::vector<uint8_t> without_image(const IconFile& file, uint32_t c) {
    const uint32_t n = file.count;
    auto offset_of = [&](uint32_t i) { return static_cast<int64_t>(u32(file.data + 6 + 16 * i + 12)); };
    const int64_t start = offset_of(0), from = offset_of(c), to = c + 1 < n ? offset_of(c + 1) : file.size;
    std::vector<uint8_t> out(file.data, file.data + 6);
    out[4] = static_cast<uint8_t>((n - 1) & 0xFF);
    out[5] = static_cast<uint8_t>((n - 1) >> 8);
    for (uint32_t i = 0; i < n; ++i) {
        if (i == c) continue;
        const uint8_t* entry = file.data + 6 + 16 * i;
        const size_t at = out.size();
        out.insert(out.end(), entry, entry + 16);
        const int64_t moved = offset_of(i) - (i < c ? 16 : (to - from) + 16);
        put32(out.data() + at + 12, static_cast<uint32_t>(moved));
    }
    out.insert(out.end(), file.data + start, file.data + from);
    out.insert(out.end(), file.data + to, file.data + file.size);
    return out;
}

// Writes through a replacement file, so a failure leaves the old file whole.
bool replace_file(const char* path, const std::vector<uint8_t>& bytes) {
    HANDLE out = CreateReplacementFileA(path);
    if (out == INVALID_HANDLE_VALUE || !out) return false;
    DWORD written = 0;
    if (!WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size()) {
        CommitReplacementFile(out, FALSE);
        return false;
    }
    return CommitReplacementFile(out, TRUE) != FALSE;
}

// The chosen image as the host's block: header, 256-entry table, 8-bit rows.
HGLOBAL convert(const IconFile& file, const IconImage& image, bool& masked) {
    const int64_t stride = (static_cast<int64_t>(image.width) + 3) & ~int64_t(3);
    HGLOBAL block = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, static_cast<SIZE_T>(kTableBytes + stride * image.height));
    if (!block) return nullptr;
    auto* base = static_cast<uint8_t*>(block);
    std::memcpy(base, file.data + image.offset, 40);
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(base);
    header->biHeight = image.height;
    header->biBitCount = 8;
    header->biSizeImage = 0;
    header->biClrUsed = 0;   // the table always has its 256 entries, 255 among them
    header->biClrImportant = 0;
    std::memcpy(base + 40, file.data + image.offset + 40, static_cast<size_t>(4 * image.colours));
    uint8_t* pixels = base + kTableBytes;
    masked = false;
    for (int64_t y = 0; y < image.height; ++y) {
        const uint8_t* in = file.data + image.xor_at + y * image.xor_stride;
        const uint8_t* mask = file.data + image.and_at + y * image.and_stride;
        uint8_t* out = pixels + y * stride;
        for (int64_t x = 0; x < image.width; ++x) {
            switch (image.bits) {
            case 1: out[x] = (in[x >> 3] >> (7 - (x & 7))) & 1; break;
            case 4: out[x] = (x & 1) ? in[x >> 1] & 0x0F : in[x >> 1] >> 4; break;
            default: out[x] = in[x]; break;
            }
            if ((mask[x >> 3] >> (7 - (x & 7))) & 1) {
                out[x] = 255;
                masked = true;
            }
        }
    }
    return block;
}

// ---- The picking dialog ----

struct DialogState {
    const IconFile* file = nullptr;
    int picked = -1;            // index into file->images
    bool remove = false;
    bool can_remove = false;
};

// A list line: width, height and colour count right-aligned in three places.
std::string list_line(const IconImage& image) {
    char line[96];
    std::snprintf(line, sizeof line, " %3d \xC3\x97 %3d  %3d \xE8\x89\xB2", image.width, image.height, image.colours);
    return line;
}

void paint_preview(HWND dialog, const DialogState& state) {
    HWND preview = GetDlgItem(dialog, IDC_PREVIEW);
    if (!preview) return;
    InvalidateRect(preview, nullptr, TRUE);
    UpdateWindow(preview);
    if (state.picked < 0) return;
    const IconImage& image = state.file->images[static_cast<size_t>(state.picked)];
    std::vector<uint8_t> info(40 + 4 * 256, 0);
    std::memcpy(info.data(), state.file->data + image.offset, 40 + 4 * static_cast<size_t>(image.colours));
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
                      static_cast<UINT>(image.height), state.file->data + image.xor_at,
                      reinterpret_cast<BITMAPINFO*>(info.data()), DIB_RGB_COLORS);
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

// The whole file in memory.
struct Contents {
    std::vector<uint8_t> bytes;
};

// 1 read, 0 cannot be opened (no message), -1 read error.
int read_whole(const char* path, Contents& contents) {
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    DWORD high = 0;
    const DWORD low = GetFileSize(file, &high);
    const uint64_t size = static_cast<uint64_t>(high) << 32 | low;
    int result = 1;
    if ((low == INVALID_FILE_SIZE && high == 0) || size >= 0x80000000u) {
        result = -1;
    } else if (size >= 6) {
        contents.bytes.resize(static_cast<size_t>(size));
        DWORD got = 0;
        if (!ReadFile(file, contents.bytes.data(), static_cast<DWORD>(size), &got, nullptr) || got != size)
            result = -1;
    }
    CloseHandle(file);
    return result;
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

    Contents contents;
    const int read = read_whole(path, contents);
    if (read == 0) return failed(0);
    if (read < 0) return failed(message(kReadError));
    const std::vector<uint8_t>& bytes = contents.bytes;
    if (bytes.size() < 6 || bytes[0] != 0 || bytes[1] != 0 || bytes[2] != 1 || bytes[3] != 0)
        return failed(message(kNotIcon));

    IconFile file;
    file.data = bytes.data();
    file.size = static_cast<int64_t>(bytes.size());
    read_directory(file);
    if (file.images.empty()) return failed(message(kNotIcon));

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
    bool masked = false;
    HGLOBAL block = convert(file, chosen, masked);
    if (!block) return failed(0);
    if (state.remove && state.can_remove) replace_file(path, without_image(file, chosen.entry));

    set->headers[0] = static_cast<BITMAPINFOHEADER*>(block);
    set->bits[0] = static_cast<BYTE*>(block) + kTableBytes;
    if (masked) {
        set->flags = IMAGESET_HAS_BACKGROUND;
        set->background_index = 255;
    }
    return 1;
}
