// The version picture and the plug-in list.
#include "shell/about.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "core/base/text.h"
#include "state/globals.h"
#include "state/tables.h"

namespace {

constexpr size_t kDibHeaderSize = 40;
// 256 colours of four bytes each, 1024 bytes, directly after the header.
constexpr size_t kColourTableSize = 256 * 4;

// The picture's block when it is the 8-bit 320 x 200 packed DIB it should be.
const BITMAPINFO* VersionPicture() {
    // The pointer returned leads into the module's own resource data, so the caller must neither
    // free it nor write to it.
    HRSRC res = FindResourceA(program_instance, "QUILLET_VERSION_BITMAP", RT_BITMAP);
    if (!res) return nullptr;
    const void* data = LockResource(LoadResource(program_instance, res));
    const size_t size = SizeofResource(program_instance, res);
    // 40 + 1024 + 320 * 200 = 65064 bytes. A row of 320 bytes is already a multiple of four, so no
    // padding has to be counted.
    const size_t need = kDibHeaderSize + kColourTableSize + static_cast<size_t>(kVersionWidth) * kVersionHeight;
    if (!data || size < need) return nullptr;
    auto* info = static_cast<const BITMAPINFO*>(data);
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // The painter uses fixed offsets for the colours and rows, which hold only for exactly this
    // header. The positive height also means that the rows run from the bottom up.
    if (h.biSize != kDibHeaderSize || h.biWidth != kVersionWidth || h.biHeight != kVersionHeight ||
        h.biBitCount != 8 || h.biCompression != BI_RGB)
        return nullptr;
    return info;
}

}  // namespace

void PaintVersionWindow(HWND window, bool starting) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    if (!dc) return;
    // Also clears the strip below the 200 picture rows, where the start-up line is drawn at y =
    // 208.
    FillRect(dc, &ps.rcPaint, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    if (const BITMAPINFO* info = VersionPicture()) {
        // LOGPALETTE already contains one entry, so 255 more make 256.
        const size_t bytes = sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY);
        // Without memory the palette stays null and the picture is still drawn, only without its
        // own palette.
        std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[bytes]());
        HPALETTE palette = nullptr;
        if (block) {
            auto* logical = reinterpret_cast<LOGPALETTE*>(block.get());
            logical->palVersion = 0x300;
            logical->palNumEntries = 256;
            for (int i = 0; i < 256; ++i) {
                const RGBQUAD& q = info->bmiColors[i];
                // Copied field by field because RGBQUAD stores blue first and PALETTEENTRY red
                // first.
                logical->palPalEntry[i] = PALETTEENTRY{q.rgbRed, q.rgbGreen, q.rgbBlue, 0};
            }
            palette = CreatePalette(logical);
        }
        // The palette has to be selected and realized before the pixels are drawn, or a 256-colour
        // screen maps them to the colours it already has.
        HPALETTE old = palette ? SelectPalette(dc, palette, FALSE) : nullptr;
        if (palette) RealizePalette(dc);
        const auto* rows = reinterpret_cast<const unsigned char*>(info) + kDibHeaderSize + kColourTableSize;
        StretchDIBits(dc, 0, 0, kVersionWidth, kVersionHeight, 0, 0, kVersionWidth, kVersionHeight, rows, info,
                      DIB_RGB_COLORS, SRCCOPY);
        if (starting) {
            static const char kText[] = "Initialisation des Plug-ins...";
            TextOutA(dc, 20, 208, kText, static_cast<int>(sizeof kText - 1));
        }
        if (palette) {
            // A palette must be out of the device context before it can be deleted, so the old one
            // goes back first.
            SelectPalette(dc, old, FALSE);
            DeleteObject(palette);
        }
    } else if (starting) {
        static const char kText[] = "Initialisation des Plug-ins...";
        TextOutA(dc, 20, 208, kText, static_cast<int>(sizeof kText - 1));
    }
    EndPaint(window, &ps);
}

std::string PluginListLine(const PluginInfo& info) {
    std::string line = info.name ? info.name : "???";
    line += " : ";
    if (info.credit_line) line += info.credit_line;
    if (info.version) line += std::string("(") + info.version + ") ";
    if (info.description) line += std::string("[") + info.description + "]";
    char cut[kPluginLineMax + 1];
    TextCopyField(cut, sizeof cut, line);
    return cut;
}

namespace {

// The list scrolls sideways as far as its longest line reaches.
void SetListExtent(HWND list) {
    HDC dc = GetDC(list);
    if (!dc) return;
    // A fresh device context holds the system font. Without the list's own font the widths would
    // be measured in the wrong face.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(list, WM_GETFONT, 0, 0)));
    LONG widest = 0;
    const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        const LRESULT n = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
        if (n <= 0) continue;
        // LB_GETTEXT also writes the terminator, which LB_GETTEXTLEN does not count.
        std::string text(static_cast<size_t>(n) + 1, '\0');
        SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
        SIZE size{};
        GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(n), &size);
        widest = std::max(widest, size.cx);
    }
    SelectObject(dc, old);
    ReleaseDC(list, dc);
    // The face's margin on each side of a row's text.
    SendMessageA(list, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(widest + 8), 0);
}

}  // namespace

INT_PTR CALLBACK AddinAboutDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: {
        HWND list = GetDlgItem(dialog, 101);
        if (plugin_libraries.count <= 0 || !plugin_libraries.handles) {
            SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Pas de Plug-ins     "));
            return TRUE;
        }
        for (int i = 0; i < plugin_libraries.count; ++i) {
            // A library without this export is left out of the list.
            auto get_info = ProcCast<QLGetInfoProc>(GetProcAddress(plugin_libraries.handles[i], QL_EXPORT_GET_INFO));
            if (!get_info) continue;
            PluginInfo info;
            // Fields the plug-in does not fill in stay null, which is what PluginListLine tests
            // for.
            std::memset(&info, 0, sizeof info);
            get_info(&info);
            const std::string line = PluginListLine(info);
            SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
        }
        SetListExtent(list);
        return TRUE;
    }
    case WM_COMMAND:
        // Both Enter and Escape close the dialog, with the same result.
        if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) {
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}
