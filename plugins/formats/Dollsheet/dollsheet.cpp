// Dollsheet: writes the flattened picture as a KiSS cel and, when asked, its
// colour table as a KiSS palette beside it. Each file is built in memory and
// written through a replacement file, so a failed save keeps the old one.
#include <cstdint>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "../kit/format_kit.h"
#include "dollsheet_icon.h"
#include "qlrules/dib_rows.h"

#define IDD_OPTIONS 129
#define IDD_ERROR 130
#define IDC_MODE_16 1000
#define IDC_MODE_256 1001
#define IDC_SAVE_PALETTE 1002
#define IDC_PALETTE_GROUP 1003
#define IDC_OLD_CEL 1005
// The three form ids must stay consecutive and in this order. OptionsDialogProc adds palette_form
// to IDC_FORM_12 to check a button and tries IDC_FORM_12 + 0 to 2 to read it back, so form 1 is id
// 1007. CheckRadioButton also treats the first and last id as a range, here and for the two mode
// ids.
#define IDC_FORM_12 1006
#define IDC_FORM_24 1007
#define IDC_FORM_OLD 1008
#define IDC_NAME_GROUP 1009
#define IDC_NAME 1011
#define IDC_BROWSE 1012
#define IDC_REASON 1015

// The flags and texts of _QLGetInfo.
constexpr plugkit::FormatInfo kInfo = {
    plugkit::CurrentFlags(PLUGIN_KIND_ENCODER), "CEL Sever", "CEL File(*.cel)",         "cel",
    "Dollsheet by the Quillet authors",         "0.0.1",     "Kiss CELファイル書き出し"};

namespace {

// Longest palette path in bytes, without the closing null; the buffer that reads the box back is
// one byte larger.
constexpr int kMaxName = 1024;

// The choices of one save. _QLEncode owns the record on its stack, the modal dialog fills it, and
// cel_bytes and palette_bytes read it afterwards.
struct Options {
    int save_mode = 0;          // 0: 16 colours, 1: 256 colours
    bool save_palette = false;
    bool old_cel = false;
    int palette_form = 0;       // 0: 12-bit, 1: 24-bit, 2: old form
    std::string palette_name;
};

// Controls that matter only while a palette is to be saved. IDC_SAVE_PALETTE must stay out of this
// list: once disabled, it could not be checked again.
const int kPaletteControls[] = {IDC_PALETTE_GROUP, IDC_FORM_12, IDC_FORM_24, IDC_FORM_OLD,
                                IDC_NAME_GROUP,    IDC_NAME,    IDC_BROWSE};

void enable_palette_controls(HWND dialog, bool on) {
    for (int id : kPaletteControls) EnableWindow(GetDlgItem(dialog, id), on);
}

// Puts `path` at the top of the name list when missing, and selects it.
void choose_name(HWND dialog, const char* path) {
    HWND combo = GetDlgItem(dialog, IDC_NAME);
    // A start index of -1 searches the whole list. The match ignores case, so a path differing
    // only in case selects the existing line instead of adding a second one.
    LRESULT at = SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(path));
    if (at == CB_ERR) {
        at = SendMessageA(combo, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(path));
    }
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
}

void browse(HWND dialog) {
    // The buffer works both ways: it offers the pattern at first and holds the chosen path when
    // the call succeeds.
    char file[MAX_PATH] = "*.kcf";
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = dialog;
    // The filter list must end in two nulls: the one written here and the one that closes the
    // literal.
    ofn.lpstrFilter = "KiSS Palette File(*.kcf)\0*.kcf\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrDefExt = "kcf";
    ofn.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    if (GetSaveFileNameA(&ofn)) choose_name(dialog, file);
}

INT_PTR CALLBACK OptionsDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* options = fmtkit::DialogRecord<Options>(dialog, message, lparam);
    switch (message) {
    case WM_INITDIALOG:
        CheckRadioButton(dialog, IDC_MODE_16, IDC_MODE_256, options->save_mode ? IDC_MODE_256 : IDC_MODE_16);
        CheckDlgButton(dialog, IDC_SAVE_PALETTE, options->save_palette ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog, IDC_OLD_CEL, options->old_cel ? BST_CHECKED : BST_UNCHECKED);
        CheckRadioButton(dialog, IDC_FORM_12, IDC_FORM_OLD, IDC_FORM_12 + options->palette_form);
        SendDlgItemMessageA(dialog, IDC_NAME, CB_LIMITTEXT, kMaxName, 0);
        SetDlgItemTextA(dialog, IDC_NAME, options->palette_name.c_str());
        enable_palette_controls(dialog, options->save_palette);
        return TRUE;
    case WM_COMMAND:
        // Controls can send commands before the record is attached, so a null record is passed
        // over.
        if (!options) break;
        switch (LOWORD(wparam)) {
        case IDC_SAVE_PALETTE:
            // The box is an automatic one and has already flipped when this arrives, so the state
            // read here is the new one.
            enable_palette_controls(dialog, IsDlgButtonChecked(dialog, IDC_SAVE_PALETTE) == BST_CHECKED);
            return TRUE;
        case IDC_BROWSE:
            browse(dialog);
            return TRUE;
        }
        return plugkit::OkOrCancel(dialog, wparam, IDOK, IDCANCEL, [dialog, options] {
            options->save_mode = IsDlgButtonChecked(dialog, IDC_MODE_256) == BST_CHECKED ? 1 : 0;
            options->save_palette = IsDlgButtonChecked(dialog, IDC_SAVE_PALETTE) == BST_CHECKED;
            options->old_cel = IsDlgButtonChecked(dialog, IDC_OLD_CEL) == BST_CHECKED;
            // Falls back to the 12-bit form if none of the three buttons is checked.
            options->palette_form = 0;
            for (int form = 0; form < 3; ++form)
                if (IsDlgButtonChecked(dialog, IDC_FORM_12 + form) == BST_CHECKED) options->palette_form = form;
            char name[kMaxName + 1] = {};
            GetDlgItemTextA(dialog, IDC_NAME, name, sizeof name);
            options->palette_name = name;
            return true;
        });
    }
    return FALSE;
}

INT_PTR CALLBACK ErrorDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG:
        // SetDlgItemTextA copies the text, so the pointer given to refuse is needed only while the
        // dialog is up.
        SetDlgItemTextA(dialog, IDC_REASON, reinterpret_cast<const char*>(lparam));
        return TRUE;
    case WM_COMMAND:
        // IDCANCEL comes from Escape or the close box. Both ways out end alike, as refuse ignores
        // the result.
        if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) {
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

// Automatic radio buttons clear the others of their group, and a group runs until the next control
// with WS_GROUP. That is why the first button of each set and the palette check box add it;
// without it, choosing a palette form would clear the mode.
const DWORD kRadio = WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON;
const DWORD kCheck = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
const DWORD kGroup = WS_CHILD | WS_VISIBLE | BS_GROUPBOX;
const QlDialogItem kOptionItems[] = {
    {"Button", "セーブモード選択", -1, kGroup, 0, 7, 4, 100, 40},
    {"Button", "16色", IDC_MODE_16, kRadio | WS_GROUP | WS_TABSTOP, 0, 14, 16, 80, 10},
    {"Button", "256色", IDC_MODE_256, kRadio, 0, 14, 29, 80, 10},
    {"Button", "パレットデータ保存", IDC_SAVE_PALETTE, kCheck | WS_GROUP, 0, 7, 50, 100, 10},
    {"Button", "セルデータ", -1, kGroup, 0, 114, 4, 100, 40},
    {"Button", "旧形式で保存する", IDC_OLD_CEL, kCheck, 0, 121, 20, 88, 10},
    {"Button", "パレットデータ", IDC_PALETTE_GROUP, kGroup, 0, 7, 64, 207, 52},
    {"Button", "12Bitカラー", IDC_FORM_12, kRadio | WS_GROUP | WS_TABSTOP, 0, 14, 76, 90, 10},
    {"Button", "24Bitカラー", IDC_FORM_24, kRadio, 0, 14, 88, 90, 10},
    {"Button", "旧形式(12Bitヘッダー無し)", IDC_FORM_OLD, kRadio, 0, 14, 100, 190, 10},
    {"Button", "パレットファイル名", IDC_NAME_GROUP, kGroup, 0, 7, 120, 207, 48},
    {"ComboBox", "", IDC_NAME, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL, 0, 14,
     132, 193, 80},
    {"Button", "パレットファイル指定", IDC_BROWSE, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 117, 149, 90,
     14},
    plugkit::OkButton(100, 174, 54),
    plugkit::CancelButton("ｷｬﾝｾﾙ", 160, 174, 54),
};
constexpr QlDialogTemplate kOptions =
    plugkit::ModalDialog(221, 195, "Kiss CEL Sever", "ＭＳ Ｐゴシック", 9, kOptionItems);
const QlDialogItem kErrorItems[] = {
    {"Static", "#131", -1, WS_CHILD | WS_VISIBLE | SS_ICON, 0, 12, 10, 21, 20},   // the library's icon
    {"Static", "下記の理由により、セーブ出来ません。", -1, WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 44, 10, 170, 10},
    {"Static", "", IDC_REASON, WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 44, 26, 170, 20},
    {"Button", "OK", IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 86, 52, 50, 14},
};
constexpr QlDialogTemplate kError = plugkit::ModalDialog(222, 74, "エラー", "ＭＳ Ｐゴシック", 9, kErrorItems);

// Shows the reason and returns 0, the failure result of _QLEncode, so that a caller can return
// this call directly.
int refuse(const char* reason) {
    DialogBoxParamA(plugkit::OwnModule(), MAKEINTRESOURCEA(IDD_ERROR), GetActiveWindow(), ErrorDialogProc,
                    reinterpret_cast<LPARAM>(reason));
    return 0;
}

using fmtkit::Put16;

// Rows top first: 4-bit (high nibble left, low four bits of each index) or 8-bit.
void put_rows(std::vector<uint8_t>& out, const BITMAPINFOHEADER* h, const BYTE* bits, bool four_bit) {
    const int64_t width = h->biWidth, height = h->biHeight, stride = qlrules::RowStride8(width);
    for (int64_t y = 0; y < height; ++y) {
        const BYTE* row = bits + qlrules::BottomUpRowOffset(height, y, stride);
        if (four_bit) {
            // Two pixels go into each byte, and an odd width leaves the last low nibble 0. Indices
            // 1, 2, 0x13 become 0x12, 0x30: the third loses its high bits.
            for (int64_t x = 0; x < width; x += 2)
                out.push_back(static_cast<uint8_t>((row[x] & 0x0F) << 4 | (x + 1 < width ? row[x + 1] & 0x0F : 0)));
        } else {
            // Copies width bytes, not stride, so the row padding of the bitmap stays out of the
            // cel: a row 5 pixels wide gives 5 bytes, not 8.
            out.insert(out.end(), row, row + width);
        }
    }
}

std::vector<uint8_t> cel_bytes(const BITMAPINFOHEADER* h, const BYTE* bits, const Options& o) {
    std::vector<uint8_t> out;
    // The old form has no signature, only width and height before the rows. With nowhere to state
    // a depth, it is written as 4-bit whatever save_mode says. A 3 by 2 picture takes 4 + 2 * 2 =
    // 8 bytes.
    if (o.old_cel) {
        Put16(out, static_cast<uint32_t>(h->biWidth));
        Put16(out, static_cast<uint32_t>(h->biHeight));
        put_rows(out, h, bits, true);
        return out;
    }
    out = {'K', 'i', 'S', 'S', 0x20, static_cast<uint8_t>(o.save_mode ? 8 : 4), 0, 0};
    Put16(out, static_cast<uint32_t>(h->biWidth));
    Put16(out, static_cast<uint32_t>(h->biHeight));
    // Pads the header with zeros to 32 bytes. This must come before put_rows, since the pixels are
    // appended at the current end.
    out.resize(32, 0);
    put_rows(out, h, bits, o.save_mode == 0);
    return out;
}

std::vector<uint8_t> palette_bytes(const BITMAPINFOHEADER* h, const Options& o) {
    const RGBQUAD* table = fmtkit::ColoursOf(h);
    std::vector<uint8_t> out;
    // Packs a colour into two bytes, red and blue in the first and green in the second, keeping
    // the high four bits of each. Red 0xAB, green 0xCD, blue 0xEF become 0xAE, 0x0C.
    auto twelve = [&](int i) {
        out.push_back(static_cast<uint8_t>((table[i].rgbRed & 0xF0) | (table[i].rgbBlue >> 4)));
        out.push_back(static_cast<uint8_t>(table[i].rgbGreen >> 4));
    };
    // The old form is bare colours without a header, a fixed 160 entries or 320 bytes whatever the
    // mode.
    if (o.palette_form == 2) {
        for (int i = 0; i < 160; ++i) twelve(i);
        return out;
    }
    // The count follows save_mode alone. After the 32-byte header, 16 colours in 12 bits make a
    // file of 64 bytes, and 256 in 24 bits one of 800.
    const int colours = o.save_mode ? 256 : 16;
    out = {'K', 'i', 'S', 'S', 0x10, static_cast<uint8_t>(o.palette_form ? 24 : 12), 0, 0};
    Put16(out, static_cast<uint32_t>(colours));
    Put16(out, 1);
    out.resize(32, 0);
    for (int i = 0; i < colours; ++i) {
        if (o.palette_form == 0) {
            twelve(i);
        } else {
            out.push_back(table[i].rgbRed);
            out.push_back(table[i].rgbGreen);
            out.push_back(table[i].rgbBlue);
        }
    }
    return out;
}

// Writes through a replacement file; false when any step failed.
bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    // An empty path counts as a failure, which is how a palette save without a name ends in the
    // error dialog.
    return !path.empty() && fmtkit::WriteWhole(path.c_str(), bytes);
}

}  // namespace

// The ids here must match those given to DialogBoxParamA, which finds each dialog by them.
PLUGKIT_RESOURCES_AND_INFO(kInfo, PLUGKIT_DIALOG_ROW(MAKEINTRESOURCEA(IDD_OPTIONS), kOptions)
                                      PLUGKIT_DIALOG_ROW(MAKEINTRESOURCEA(IDD_ERROR), kError) QL_PLUGIN_ICON)

QL_PLUGIN_EXPORT int _QLEncode(const char* path, PluginImageSet* set) {
    if (!fmtkit::EncodeArgsOk(path, set)) return 0;
    const BITMAPINFOHEADER* h = set->headers[0];
    const BYTE* bits = set->bits[0];
    if (!fmtkit::Picture8Ok(h, bits)) return 0;
    Options options;
    const size_t length = std::strlen(path);
    // Suggests a palette beside the cel: "doll.CEL" gives "doll.kcf". The length test comes first
    // so that the pointer never moves before the start of a short path. Any other ending leaves
    // the name empty.
    if (length >= 4 && strcasecmp(path + length - 4, ".cel") == 0)
        options.palette_name = std::string(path, length - 4) + ".kcf";
    // A name too long for the box is dropped whole, because one cut short would point to a
    // different file.
    if (options.palette_name.size() > kMaxName) options.palette_name.clear();
    // Any result but IDOK, a dialog that could not be created included, ends here before a file is
    // touched.
    if (DialogBoxParamA(plugkit::OwnModule(), MAKEINTRESOURCEA(IDD_OPTIONS), GetActiveWindow(), OptionsDialogProc,
                        reinterpret_cast<LPARAM>(&options)) != IDOK)
        return 0;
    // The cel goes first. If the palette then fails, the result is 0 but the new cel stays on
    // disk.
    if (!write_file(path, cel_bytes(h, bits, options))) return refuse("CELファイルの作成に失敗しました");
    if (options.save_palette && !write_file(options.palette_name, palette_bytes(h, options)))
        return refuse("KCFファイルの作成に失敗しました");
    return 1;
}
