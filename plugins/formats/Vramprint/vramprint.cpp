// Vramprint: writes the flattened picture as a TIM file with a colour table.
// A dialog asks for the colour mode and the two frame-buffer positions; an
// existing TIM at the path proposes its own. The positions are kept from one
// save to the next while the library is loaded.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <vector>

#include "quillet_plugin.h"
#include "qlrules/replacement_file.h"
#include "qlwin.h"
#include "vramprint_icon.h"

// _QLEncode drives a save in a fixed order: read_proposal looks at the target path, the dialog
// edits the values, build_file lays out the bytes in memory, and write_file puts them in place.
// The block positions do not travel as arguments: they pass through clut_state and image_state,
// which read_proposal fills before the dialog and _QLEncode fills again after OK. build_file reads
// them from there, so it must run after that second step. Only the colour mode is handed on as a
// value.
#define IDD_TIM_SAVE 130
#define IDC_MODE_16 1000
#define IDC_MODE_256 1001
#define IDC_MODE_16X16 1002
#define IDC_CLUT_X 1007
#define IDC_CLUT_Y 1008
#define IDC_IMAGE_X 1009
#define IDC_IMAGE_Y 1010

#define IDI_PLUGIN 131

namespace {

// A block header of the file: length, frame-buffer position and size.
struct BlockHeader {
    // Counts the 12 header bytes as well as the data behind them.
    uint32_t length = 0;
    // w counts 16-bit words, not pixels; an image 32 pixels wide has w 8 at four bits per pixel
    // and 16 at eight.
    uint16_t x = 0, y = 0, w = 0, h = 0;
};

// Kept while the library is loaded; zero at load.
BlockHeader clut_state, image_state;

// Carries the mode only; read_proposal leaves the positions in clut_state and image_state.
struct Proposal {
    int mode = 1;   // 0: 16 colours, 1: 256 colours, 2: 16 x 16 colours
};

uint32_t u32(const uint8_t* p) {
    // Each byte is widened to unsigned before the shift, since a top byte of 0x80 or more would
    // not fit a signed int once shifted by 24.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

BlockHeader parse_header(const uint8_t* p) {
    BlockHeader h;
    h.length = u32(p);
    h.x = u16(p + 4);
    h.y = u16(p + 6);
    h.w = u16(p + 8);
    h.h = u16(p + 10);
    return h;
}

bool read_exact(HANDLE file, uint8_t* buffer, DWORD bytes) {
    // ReadFile also succeeds at the end of the file with fewer bytes, so the count has to be
    // compared too.
    DWORD got = 0;
    return ReadFile(file, buffer, bytes, &got, nullptr) && got == bytes;
}

// What an existing file at the path proposes. A file that is not a
// well-formed TIM (short headers, a colour block shorter than its own header
// or running past the end) counts as absent, as does one that cannot be read.
Proposal read_proposal(const char* path) {
    Proposal proposal;
    // Overwrites both kept positions, so a save to a new path starts from these defaults and not
    // from the previous save.
    auto absent = [&] {
        clut_state.x = 0;
        clut_state.y = 480;
        image_state.x = 640;
        image_state.y = 0;
        proposal.mode = 1;
        return proposal;
    };
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return absent();
    DWORD high = 0;
    const DWORD low = GetFileSize(file, &high);
    // A size that cannot be told becomes -1, which fails the minimum test below.
    const int64_t size = low == INVALID_FILE_SIZE && high == 0 ? -1 : static_cast<int64_t>(uint64_t(high) << 32 | low);
    uint8_t head[8], block[12];
    // The && order matters: head is read only when the file can hold it and one block header, and
    // is tested only once it is filled.
    bool ok = size >= 8 + 12 && read_exact(file, head, 8) && u32(head) == 0x10;
    const uint32_t flags = ok ? u32(head + 4) : 0;
    BlockHeader clut{}, image{};
    int mode = 1;
    // Bit 3 of the flags says that a colour block stands before the image block.
    if (ok && (flags & 8)) {
        ok = read_exact(file, block, 12);
        if (ok) {
            clut = parse_header(block);
            // With the low three flag bits zero, the block length tells the two 16-colour modes
            // apart: 12 + 2 * 16 = 44 bytes is a single row of colours, while the 524 bytes
            // build_file writes for 16 x 16 give mode 2.
            mode = (flags & 7) ? 1 : clut.length <= 44 ? 0 : 2;
            // Added in 64 bits so a huge length cannot wrap round. The INT32_MAX test is needed
            // because SetFilePointer gets no high part here and takes the distance as a signed
            // 32-bit number.
            const int64_t image_at = 8 + static_cast<int64_t>(clut.length);
            ok = clut.length >= 12 && image_at + 12 <= size && image_at <= INT32_MAX &&
                 SetFilePointer(file, static_cast<LONG>(image_at), nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER;
        }
    }
    // Without a colour block the file position is still 8, just where the image header then
    // starts.
    if (ok) ok = read_exact(file, block, 12);
    if (ok) image = parse_header(block);
    CloseHandle(file);
    if (!ok) return absent();
    // The kept positions change only after both headers were read whole. A file without a colour
    // block leaves clut_state as it was.
    if (flags & 8) {
        clut_state.x = clut.x;
        clut_state.y = clut.y;
    }
    image_state.x = image.x;
    image_state.y = image.y;
    proposal.mode = mode;
    return proposal;
}

// The dialog's values.
struct DialogData {
    int mode = 1;
    int clut_x = 0, clut_y = 0, image_x = 0, image_y = 0;
};

// Indexed by mode. The dialog shows 16 x 16 above 256, so the order on screen is not the order of
// the modes.
const int kModeRadios[3] = {IDC_MODE_16, IDC_MODE_256, IDC_MODE_16X16};

// Reads a whole number from 0 to 1023 from an edit; on anything else the
// standard validation box is shown and the edit gets the focus.
bool exchange_int(HWND dialog, int id, int& value) {
    char text[64] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    // The pointer steps past either sign, but only a minus sets the flag.
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    int64_t number = 0;
    int digits = 0;
    // Twelve digits fit easily in 64 bits. A thirteenth stays unread, so the end test below
    // rejects the text as not an integer.
    while (std::isdigit(static_cast<unsigned char>(*p)) && digits < 12) {
        number = number * 10 + (*p++ - '0');
        ++digits;
    }
    while (*p == ' ' || *p == '\t') ++p;
    const char* message = nullptr;
    if (digits == 0 || *p != '\0') {
        message = "Please enter an integer.";
    } else {
        // The sign is applied before the range test, so "-0" passes as 0 and "-5" gets the range
        // message.
        if (negative) number = -number;
        if (number < 0 || number > 1023) message = "Please enter an integer between 0 and 1023.";
    }
    if (message) {
        MessageBoxA(dialog, message, "TIM Saver", MB_OK | MB_ICONEXCLAMATION);
        HWND edit = GetDlgItem(dialog, id);
        SetFocus(edit);
        // Selects the whole text, so typing replaces the rejected entry.
        SendMessageA(edit, EM_SETSEL, 0, -1);
        return false;
    }
    value = static_cast<int>(number);
    return true;
}

INT_PTR CALLBACK TimDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG: {
        // The pointer stays valid because _QLEncode's record outlives the modal dialog.
        SetWindowLongPtrA(dialog, GWLP_USERDATA, lparam);
        const auto* data = reinterpret_cast<const DialogData*>(lparam);
        CheckRadioButton(dialog, IDC_MODE_16, IDC_MODE_16X16, kModeRadios[data->mode]);
        // Positions proposed by a file may go up to 65535 and are shown as they are; the limit of
        // 1023 applies when OK is pressed.
        SetDlgItemInt(dialog, IDC_CLUT_X, static_cast<UINT>(data->clut_x), FALSE);
        SetDlgItemInt(dialog, IDC_CLUT_Y, static_cast<UINT>(data->clut_y), FALSE);
        SetDlgItemInt(dialog, IDC_IMAGE_X, static_cast<UINT>(data->image_x), FALSE);
        SetDlgItemInt(dialog, IDC_IMAGE_Y, static_cast<UINT>(data->image_y), FALSE);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case IDOK: {
            auto* data = reinterpret_cast<DialogData*>(GetWindowLongPtrA(dialog, GWLP_USERDATA));
            // Edits go to a copy, so a rejected field leaves the caller's record untouched.
            DialogData next = *data;
            for (int mode = 0; mode < 3; ++mode)
                if (IsDlgButtonChecked(dialog, kModeRadios[mode]) == BST_CHECKED) next.mode = mode;
            // The tests stop at the first bad field, so one press of OK shows at most one message.
            if (!exchange_int(dialog, IDC_CLUT_X, next.clut_x) || !exchange_int(dialog, IDC_CLUT_Y, next.clut_y) ||
                !exchange_int(dialog, IDC_IMAGE_X, next.image_x) || !exchange_int(dialog, IDC_IMAGE_Y, next.image_y))
                return TRUE;   // stays open
            *data = next;
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

const DWORD kRadio = WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON;
const DWORD kEdit = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
const DWORD kLabel = WS_CHILD | WS_VISIBLE | SS_LEFT;
// The order is also the tab order. WS_GROUP on the first radio button opens the group in which
// checking one clears the others, and on the first edit it closes that group.
const QlDialogItem kItems[] = {
    {"Button", "Number of colors", -1, WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 0, 7, 7, 70, 56},
    {"Button", "16 colors", IDC_MODE_16, kRadio | WS_GROUP | WS_TABSTOP, 0, 14, 19, 58, 10},
    {"Button", "16x16 colors", IDC_MODE_16X16, kRadio, 0, 14, 33, 58, 10},
    {"Button", "256 colors", IDC_MODE_256, kRadio, 0, 14, 47, 58, 10},
    {"Static", "CLUT coordinates", -1, kLabel, 0, 130, 7, 68, 8},
    {"Static", "Image coordinates", -1, kLabel, 0, 202, 7, 68, 8},
    {"Static", "X coordinate", -1, kLabel, 0, 80, 22, 48, 8},
    {"Static", "Y coordinate", -1, kLabel, 0, 80, 40, 48, 8},
    {"Edit", "", IDC_CLUT_X, kEdit | WS_GROUP, 0, 130, 20, 50, 12},
    {"Edit", "", IDC_CLUT_Y, kEdit, 0, 130, 38, 50, 12},
    {"Edit", "", IDC_IMAGE_X, kEdit, 0, 202, 20, 50, 12},
    {"Edit", "", IDC_IMAGE_Y, kEdit, 0, 202, 38, 50, 12},
    {"Button", "OK", IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 0, 150, 62, 50, 14},
    {"Button", "Cancel", IDCANCEL, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 210, 62, 50, 14},
};
const QlDialogTemplate kDialog = {DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                  0,
                                  0,
                                  0,
                                  276,
                                  84,
                                  "TIM psx save",
                                  "ＭＳ Ｐゴシック",
                                  9,
                                  QL_DIALOG_ITEMS(kItems),
                                  nullptr,
                                  nullptr};

// Only its address matters: it lies inside this library, which lets dladdr find the file.
const char kModuleAnchor = 0;

// This library's instance handle, from the file it was loaded from.
HMODULE own_module() {
    Dl_info info{};
    if (!::dladdr(&kModuleAnchor, &info) || !info.dli_fname) return nullptr;
    return GetModuleHandleA(info.dli_fname);
}

// Low byte first; bits above the sixteenth are dropped.
void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
// Writes the same 12 bytes, in the same order, that parse_header reads.
void put_header(std::vector<uint8_t>& out, const BlockHeader& h) {
    put32(out, h.length);
    put16(out, h.x);
    put16(out, h.y);
    put16(out, h.w);
    put16(out, h.h);
}

// The whole file for picture `header`/`bits` in `mode`; empty when the
// picture is not an 8-bit image of a size a TIM can hold.
std::vector<uint8_t> build_file(const BITMAPINFOHEADER* header, const BYTE* bits, int mode) {
    std::vector<uint8_t> out;
    // The side limit keeps the sizes within their fields: at most 16384 words per row, and about 1
    // GiB for the block length. A height below 1 also turns away top-down pictures.
    if (!header || !bits || header->biBitCount != 8 || header->biWidth < 1 || header->biWidth > 32767 ||
        header->biHeight < 1 || header->biHeight > 32767)
        return out;
    const int64_t width = header->biWidth, height = header->biHeight;
    // Rows in memory are padded to a multiple of four bytes: width 33 gives a stride of 36.
    const int64_t stride = (width + 3) & ~int64_t(3);
    const bool four_bit = mode != 1;
    // Rounded up to whole words: width 33 takes 9 words at four bits and 17 at eight.
    const int64_t words = four_bit ? (width + 3) / 4 : (width + 1) / 2;
    const int entries = mode == 0 ? 16 : 256;
    // The colours start right behind the header, and biClrUsed is not consulted, so the table must
    // hold all `entries` colours.
    const RGBQUAD* table =
        reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uint8_t*>(header) + header->biSize);

    // Copies, so the kept states supply x and y and do not take on this picture's sizes.
    BlockHeader clut = clut_state, image = image_state;
    clut.length = 12 + 2 * static_cast<uint32_t>(entries);
    clut.w = mode == 1 ? 256 : 16;
    clut.h = mode == 2 ? 16 : 1;
    image.length = static_cast<uint32_t>(12 + 2 * words * height);
    image.w = static_cast<uint16_t>(words);
    image.h = static_cast<uint16_t>(height);

    out.reserve(static_cast<size_t>(8 + clut.length + image.length));
    put32(out, 0x10);
    // Bit 3 announces the colour block and the low bits give the pixel depth: 0 for four bits, 1
    // for eight. Modes 0 and 2 both write 8 and differ only in their colour block.
    put32(out, four_bit ? 8 : 9);
    put_header(out, clut);
    // Each channel keeps its top five bits, red lowest: red 255, green 128, blue 0 gives 31 | 16
    // << 5 = 0x021F, stored as 1F 02. Bit 15 stays 0.
    for (int i = 0; i < entries; ++i)
        put16(out, static_cast<uint32_t>(table[i].rgbRed >> 3) | static_cast<uint32_t>(table[i].rgbGreen >> 3) << 5 |
                       static_cast<uint32_t>(table[i].rgbBlue >> 3) << 10);
    put_header(out, image);
    // Counts the filler pixels up to the word boundary; width 33 gives 36 pixels at four bits, so
    // the pairs below always come out even.
    const int64_t pixels_per_row = words * (four_bit ? 4 : 2);
    for (int64_t y = 0; y < height; ++y) {
        // The picture is stored bottom row first and the file top row first.
        const BYTE* row = bits + (height - 1 - y) * stride;
        // Pixels beyond the width are written as 0 instead of whatever the row padding holds.
        auto at = [&](int64_t x) { return x < width ? row[x] : 0; };
        if (four_bit) {
            // The left pixel goes into the low half: indexes 3 and 10 give 0xA3. Only the low four
            // bits of an index survive, so in 16 x 16 mode the file does not record which row of
            // colours a pixel used.
            for (int64_t x = 0; x < pixels_per_row; x += 2)
                out.push_back(static_cast<uint8_t>((at(x) & 0xF) | (at(x + 1) & 0xF) << 4));
        } else {
            for (int64_t x = 0; x < pixels_per_row; ++x) out.push_back(static_cast<uint8_t>(at(x)));
        }
    }
    return out;
}

// Writes the file through a replacement file: the old one stays unless every
// byte reached the disk.
bool write_file(const char* path, const std::vector<uint8_t>& bytes) {
    return qlrules::WriteBytesReplacing(path, bytes.data(), bytes.size()) != 0;
}

}  // namespace

QL_RESOURCE_TABLE{
    {RT_DIALOG, MAKEINTRESOURCEA(IDD_TIM_SAVE), &kDialog, sizeof kDialog},
    {RT_GROUP_ICON, MAKEINTRESOURCEA(IDI_PLUGIN), kPluginIcon, sizeof kPluginIcon},
    {},
};

QL_PLUGIN_EXPORT int _QLGetInfo(PluginInfo* info) {
    info->flags = PLUGIN_KIND_ENCODER | (PLUGIN_INTERFACE_VERSION << PLUGIN_VERSION_SHIFT);
    info->name = "TIM Saver";
    info->file_type = "TIM File(*.tim)";
    info->extension = "tim";
    info->credit_line = "Vramprint by the Quillet authors";
    info->version = "0.1.1";
    info->description = "TIMファイル書き込み";
    return 1;
}

QL_PLUGIN_EXPORT int _QLEncode(const char* path, PluginImageSet* set) {
    // Only the first picture of the set is saved.
    if (!path || !set || set->count < 1 || !set->headers || !set->bits) return 0;
    // Has to run before the record is filled, because it sets the positions copied below.
    const Proposal proposal = read_proposal(path);
    DialogData data;
    data.mode = proposal.mode;
    data.clut_x = clut_state.x;
    data.clut_y = clut_state.y;
    data.image_x = image_state.x;
    data.image_y = image_state.y;
    // Cancel and a dialog that could not be opened both end here with nothing written, though the
    // positions set by read_proposal remain.
    if (DialogBoxParamA(own_module(), MAKEINTRESOURCEA(IDD_TIM_SAVE), GetActiveWindow(), TimDialogProc,
                        reinterpret_cast<LPARAM>(&data)) != IDOK)
        return 0;
    // The dialog lets only 0 to 1023 through, so the casts lose nothing.
    clut_state.x = static_cast<uint16_t>(data.clut_x);
    clut_state.y = static_cast<uint16_t>(data.clut_y);
    image_state.x = static_cast<uint16_t>(data.image_x);
    image_state.y = static_cast<uint16_t>(data.image_y);
    const std::vector<uint8_t> bytes = build_file(set->headers[0], set->bits[0], data.mode);
    // Stops before write_file, so an unsuitable picture does not replace an existing file with an
    // empty one.
    if (bytes.empty()) return 0;
    return write_file(path, bytes) ? 1 : 0;
}
