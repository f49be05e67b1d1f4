// Reelwrite: writes the layers of a picture as the frames of an uncompressed
// AVI video, bottom layer first, every frame shown with the flattened
// picture's palette, at a frame rate the user chooses (15 at every save).
// Given one image alone (a selection), that image is the one frame. The AVI
// file functions write through a replacement file: the old file stays unless
// every frame was written.
#include <cstdint>

#include "../kit/format_kit.h"
#include "qlwin/vfw.h"
#include "reelwrite_icon.h"

#define IDD_AVI_SAVE 101
#define IDC_RATE 1000

// The flags and texts of _QLGetInfo.
constexpr plugkit::FormatInfo kInfo = {
    plugkit::CurrentFlags(PLUGIN_KIND_ENCODER), "AVI Saver", "AVI File(*.avi)",     "avi",
    "Reelwrite by the Quillet authors",         "1.00",      "AVIファイル 書き込み"};

namespace {

constexpr int kFirstRate = 15;
constexpr int kLowestRate = 1;
constexpr int kHighestRate = 300;
// The stream format: a BITMAPINFOHEADER and its 256 colours.
constexpr LONG kFormatBytes = 40 + 256 * 4;
// The stream's name, "ﾋﾞﾃﾞｵ" in its code-page 932 bytes.
constexpr char kStreamName[] = "\xCB\xDE\xC3\xDE\xB5";

// The dialog's state: the caller's frame rate and the rate as last read.
struct RateDialog {
    int* target = nullptr;
    int rate = kFirstRate;
};

// Takes the edit's number as the rate, bringing it into 1 to 300: 0, an
// empty field or text that is no number becomes 1, anything above 300 (a
// negative number too, as unsigned) becomes 300, written back into the edit.
void reread_rate(HWND dialog, RateDialog& state) {
    BOOL translated = FALSE;
    const UINT value = GetDlgItemInt(dialog, IDC_RATE, &translated, TRUE);
    if (!translated || value == 0) {
        state.rate = kLowestRate;
        SetDlgItemInt(dialog, IDC_RATE, kLowestRate, TRUE);
    } else if (value > static_cast<UINT>(kHighestRate)) {
        state.rate = kHighestRate;
        SetDlgItemInt(dialog, IDC_RATE, kHighestRate, TRUE);
    } else {
        state.rate = static_cast<int>(value);
    }
}

INT_PTR CALLBACK RateDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* state = fmtkit::DialogRecord<RateDialog>(dialog, message, lparam);
    switch (message) {
    case WM_INITDIALOG: {
        state->rate = *state->target;
        SendDlgItemMessageA(dialog, IDC_RATE, EM_LIMITTEXT, 4, 0);
        SetDlgItemInt(dialog, IDC_RATE, static_cast<UINT>(state->rate), TRUE);
        return TRUE;
    }
    case WM_COMMAND: {
        if (!state) return FALSE;
        const int id = LOWORD(wparam);
        if (id == IDOK) {
            *state->target = state->rate;
            EndDialog(dialog, IDOK);
        } else if (id == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
        }
        if (id == IDC_RATE || id == IDOK || id == IDCANCEL) reread_rate(dialog, *state);
        return TRUE;
    }
    }
    return FALSE;
}

const DWORD kLabel = WS_CHILD | WS_VISIBLE | SS_LEFT;
const QlDialogItem kItems[] = {
    {"Static", "Ajuster la vitesse de lecture:", -1, kLabel, 0, 7, 7, 120, 8},
    {"Edit", "", IDC_RATE, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_RIGHT | ES_NUMBER | ES_AUTOHSCROLL, 0, 7,
     20, 32, 12},
    {"Static", "Frames par seconde", -1, kLabel, 0, 44, 22, 80, 8},
    plugkit::OkButton(28, 40),
    plugkit::CancelButton("Annuler", 84, 40),
};
constexpr QlDialogTemplate kDialog =
    plugkit::ModalDialog(142, 61, "Enregistrer en AVI", "ＭＳ Ｐゴシック", 9, kItems, DS_CENTER);

// An 8-bit bottom-up picture of the given size, with its colour table after
// a 40-byte header.
bool frame_usable(const BITMAPINFOHEADER* header, const BYTE* bits, LONG width, LONG height) {
    return header && bits && header->biSize == 40 && header->biBitCount == 8 && header->biCompression == BI_RGB &&
           header->biWidth == width && header->biHeight == height;
}

// Writes the frames; false at the first call that fails. The stream and the
// file are released and AVIFileExit called whatever happens.
bool write_video(const char* path, const PluginImageSet& set, const AVISTREAMINFOA& info, LONG frame_bytes) {
    AVIFileInit();
    PAVIFILE file = nullptr;
    if (AVIFileOpenA(&file, path, OF_CREATE | OF_WRITE | OF_SHARE_DENY_NONE, nullptr) != AVIERR_OK) {
        AVIFileExit();
        return false;
    }
    PAVISTREAM stream = nullptr;
    if (AVIFileCreateStreamA(file, &stream, &info) != AVIERR_OK) {
        AVIFileRelease(file);
        AVIFileExit();
        return false;
    }
    bool ok = AVIStreamSetFormat(stream, 0, set.headers[0], kFormatBytes) == AVIERR_OK;
    // One image alone is the frame; otherwise images 1 and up, bottom layer first.
    const uint32_t first = set.count == 1 ? 0 : 1;
    for (uint32_t i = first; ok && i < set.count; ++i)
        ok = AVIStreamWrite(stream, static_cast<LONG>(i - first), 1, set.bits[i], frame_bytes, AVIIF_KEYFRAME, nullptr,
                            nullptr) == AVIERR_OK;
    ok = AVIStreamRelease(stream) == 0 && ok;
    // The file is finished (or removed, when a frame failed) by its release.
    ok = AVIFileRelease(file) == 0 && ok;
    AVIFileExit();
    return ok;
}

}  // namespace

PLUGKIT_RESOURCES_AND_INFO(kInfo, PLUGKIT_DIALOG_ROW(MAKEINTRESOURCEA(IDD_AVI_SAVE), kDialog) QL_PLUGIN_ICON)

QL_PLUGIN_EXPORT int _QLEncode(const char* path, PluginImageSet* set) {
    if (!fmtkit::EncodeArgsOk(path, set)) return 0;
    const BITMAPINFOHEADER* picture = set->headers[0];
    if (!picture) return 0;
    const LONG width = picture->biWidth, height = picture->biHeight;
    if (!qlrules::ImageSideOk(width) || !qlrules::ImageSideOk(height)) return 0;
    for (uint32_t i = 0; i < set->count; ++i)
        if (!frame_usable(set->headers[i], set->bits[i], width, height)) return 0;
    // Below 2^31: the largest image's bytes fit a LONG.
    const LONG frame_bytes = ((width + 3) & ~LONG(3)) * height;

    AVISTREAMINFOA info{};
    info.fccType = streamtypeVIDEO;
    info.fccHandler = mmioFOURCC('D', 'I', 'B', ' ');
    info.dwScale = 1;
    info.dwLength = set->count == 1 ? 1 : set->count - 1;
    info.dwQuality = 0xFFFFFFFFu;
    info.rcFrame = RECT{0, 0, width, height};
    for (size_t i = 0; i < sizeof kStreamName; ++i) info.szName[i] = kStreamName[i];
    int rate = kFirstRate;

    HMODULE module = GetModuleHandleA("REELWRITE.DLL");
    if (!module) {
        MessageBoxA(nullptr, "モジュールのハンドルを取得できません", "Reelwrite.dll", MB_ICONWARNING);
        return 0;
    }
    RateDialog state;
    state.target = &rate;
    if (DialogBoxParamA(module, MAKEINTRESOURCEA(IDD_AVI_SAVE), nullptr, RateDlgProc,
                        reinterpret_cast<LPARAM>(&state)) != IDOK)
        return 0;
    info.dwRate = static_cast<DWORD>(rate);
    return write_video(path, *set, info, frame_bytes) ? 1 : 0;
}
