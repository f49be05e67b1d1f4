// NEW_DIALOG, BMP_DIALOG, PNG_DIALOG and GIF_DIALOG.
#include "files/format_dialogs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "files/file_commands.h"
#include "qlrules/image_limits.h"
#include "state/globals.h"
#include "state/settings.h"

namespace {

// Empty or non-numeric text comes back as 0, since atoi stops at the first character that is no
// digit. Callers reject or clamp the result themselves.
int NumberOf(HWND dialog, int id) {
    char text[32] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return std::atoi(text);
}

// Attaches an up-down control to an existing edit and writes the starting value. The spin's range
// binds its arrows, not what is typed, so the dialogs check the number again when they read it.
void AddSpin(HWND dialog, int edit, int spin, int low, int high, int value) {
    HWND buddy = GetDlgItem(dialog, edit);
    // UDS_NOTHOUSANDS keeps NumberOf correct: with a separator, 1024 could appear as "1,024",
    // which atoi would read as 1. The upper limit comes before the lower one in this call.
    CreateUpDownControl(WS_CHILD | WS_VISIBLE | WS_BORDER | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS |
                            UDS_NOTHOUSANDS,
                        0, 0, 0, 0, dialog, spin, program_instance, buddy, high, low, value);
    SetDlgItemInt(dialog, edit, static_cast<UINT>(value), TRUE);
}

// ---- GIF dialog state: one dialog at a time ----
struct GifDialogState {
    // Borrowed from the caller of GifDialog, and written to only when OK is pressed.
    ImageDocument* document = nullptr;
    // True from the eyedropper button until a colour is taken, a right click, OK or Cancel.
    // Meanwhile the dialog holds the mouse capture.
    bool picking = false;
    HCURSOR previous_cursor = nullptr;
    int shown_colour = 0;   // the edit's number, clamped; stored on OK only
};
// File-wide because the dialog procedure and its helpers share it. WM_INITDIALOG and WM_DESTROY
// both reset it, so no document pointer outlives the dialog.
GifDialogState gif_state;

// Finds the document's window through its view DC. Null means there is no view to pick from, which
// EyedropperColour answers with -1.
HWND ViewOf(const ImageDocument* document) {
    return document && document->view_dc ? WindowFromDC(document->view_dc) : nullptr;
}

// Safe to call when nothing is being picked, so OK and Cancel call it unconditionally. The early
// return also keeps a cursor that was never saved from being set.
void EndEyedropper(HWND dialog) {
    if (!gif_state.picking) return;
    gif_state.picking = false;
    // Another window may have taken the capture meanwhile; it is released only if this dialog
    // still holds it.
    if (GetCapture() == dialog) ReleaseCapture();
    SetCursor(gif_state.previous_cursor);
}

// Fills the swatch with the current layer's colour at the shown index, or with black when there is
// no document, layer, image or colour table.
void DrawSwatch(const DRAWITEMSTRUCT* item) {
    const ImageDocument* document = gif_state.document;
    const LayerRecord* layer = document ? DocumentGetCurrentLayer(document) : nullptr;
    const RGBQUAD* table = layer && layer->image ? SurfaceColours(layer->image) : nullptr;
    const int index = std::clamp(gif_state.shown_colour, 0, 255);
    // The layer's own palette is realized first so that a palette-based display can show its
    // colours. Without a logpal the DC is used as it is.
    HPALETTE palette = layer && layer->image && layer->image->logpal ? CreatePalette(layer->image->logpal) : nullptr;
    HPALETTE old = palette ? SelectPalette(item->hDC, palette, FALSE) : nullptr;
    if (palette) RealizePalette(item->hDC);
    const COLORREF colour = table ? RGB(table[index].rgbRed, table[index].rgbGreen, table[index].rgbBlue) : 0;
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(item->hDC, &item->rcItem, brush);
    DeleteObject(brush);
    if (palette) {
        // A palette cannot be deleted while it is selected into a DC, so the old one goes back
        // first.
        SelectPalette(item->hDC, old, FALSE);
        DeleteObject(palette);
    }
}

}  // namespace

INT_PTR CALLBACK NewDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG: {
        // The options live in NewDialog's frame. Keeping the pointer is sound because the dialog
        // is modal and that frame outlasts it.
        SetWindowLongPtrA(dialog, GWLP_USERDATA, lparam);
        auto* options = reinterpret_cast<NewImageOptions*>(lparam);
        AddSpin(dialog, IDC_NEW_WIDTH, IDC_NEW_WIDTH_SPIN, 1, qlrules::kMaxImageSide,
                std::clamp(options->width, 1, qlrules::kMaxImageSide));
        AddSpin(dialog, IDC_NEW_HEIGHT, IDC_NEW_HEIGHT_SPIN, 1, qlrules::kMaxImageSide,
                std::clamp(options->height, 1, qlrules::kMaxImageSide));
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wparam) == IDOK) {
            auto* options = reinterpret_cast<NewImageOptions*>(GetWindowLongPtrA(dialog, GWLP_USERDATA));
            const int width = NumberOf(dialog, IDC_NEW_WIDTH);
            // Zero, negative or unreadable sizes leave the dialog open with nothing stored. Both
            // numbers are checked before either is written, so the options never hold half an
            // answer.
            if (width <= 0) return TRUE;
            const int height = NumberOf(dialog, IDC_NEW_HEIGHT);
            if (height <= 0) return TRUE;
            // Sizes above the largest image are taken as the largest.
            options->width = std::min(width, qlrules::kMaxImageSide);
            options->height = std::min(height, qlrules::kMaxImageSide);
            EndDialog(dialog, 1);
            return TRUE;
        }
        if (LOWORD(wparam) == IDCANCEL) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

// The dialog result is the bit depth itself, 4 or 8, with 0 for Cancel. OK with neither button
// checked leaves the dialog open.
INT_PTR CALLBACK BmpDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        CheckRadioButton(dialog, IDC_BMP_16, IDC_BMP_256, IDC_BMP_256);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wparam) == IDOK) {
            if (IsDlgButtonChecked(dialog, IDC_BMP_16) == BST_CHECKED) EndDialog(dialog, 4);
            else if (IsDlgButtonChecked(dialog, IDC_BMP_256) == BST_CHECKED) EndDialog(dialog, 8);
            return TRUE;
        }
        if (LOWORD(wparam) == IDCANCEL) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

INT_PTR CALLBACK PngDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        CheckDlgButton(dialog, IDC_PNG_INTERLACE, pngInterlace ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog, IDC_PNG_TRANSPARENT, pngTransparent ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog, IDC_PNG_BACKGROUND, pngBackground ? BST_CHECKED : BST_UNCHECKED);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wparam) == IDOK) {
            // The three settings change only here, so Cancel leaves them as they were.
            pngInterlace = IsDlgButtonChecked(dialog, IDC_PNG_INTERLACE) == BST_CHECKED;
            pngTransparent = IsDlgButtonChecked(dialog, IDC_PNG_TRANSPARENT) == BST_CHECKED;
            pngBackground = IsDlgButtonChecked(dialog, IDC_PNG_BACKGROUND) == BST_CHECKED;
            EndDialog(dialog, 1);
            return TRUE;
        }
        if (LOWORD(wparam) == IDCANCEL) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

// Gathers the controls into a plain value and touches no document; ApplyGifOptions does the
// storing. An entry of 300 for the colour becomes 255, and -5 becomes 0.
GifOptions ReadGifOptions(HWND dialog) {
    GifOptions options{};
    options.transparent_colour = std::clamp(NumberOf(dialog, IDC_GIF_COLOUR), 0, 255);
    options.loops = std::max(NumberOf(dialog, IDC_GIF_LOOPS), 0);
    options.bits = 8;
    // The eight radio buttons have consecutive ids, so the first plus bits - 1 is the button for
    // that depth. With none checked, the 8 set above stands.
    for (int bits = 1; bits <= 8; ++bits)
        if (IsDlgButtonChecked(dialog, IDC_GIF_BITS_FIRST + bits - 1) == BST_CHECKED) options.bits = bits;
    // Packs the boxes into the document's bits: interlaced and animated without transparency give
    // 0x1 | 0x4 = 0x5.
    options.flags = (IsDlgButtonChecked(dialog, IDC_GIF_INTERLACE) == BST_CHECKED ? GIF_INTERLACED : 0) |
                    (IsDlgButtonChecked(dialog, IDC_GIF_TRANSPARENT) == BST_CHECKED ? GIF_TRANSPARENT : 0) |
                    (IsDlgButtonChecked(dialog, IDC_GIF_ANIMATED) == BST_CHECKED ? GIF_ANIMATED : 0);
    // With the box unchecked the comment stays empty, and ApplyGifOptions then stores that empty
    // text.
    if (IsDlgButtonChecked(dialog, IDC_GIF_COMMENT_ON) == BST_CHECKED) {
        char text[1024] = {};
        GetDlgItemTextA(dialog, IDC_GIF_COMMENT, text, sizeof text);
        // At most 255 bytes, cut before a character that would not fit.
        size_t n = strnlen(text, sizeof options.comment - 1);
        while (n > 0 && n < std::strlen(text) && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
        // If byte 255 is the second byte of a two-byte UTF-8 character, the loop has stepped n
        // back to 254 and the whole character is dropped. Text that fits is copied whole.
        std::memcpy(options.comment, text, n);
        options.comment[n] = '\0';
    }
    return options;
}

// The transparent colour goes to the global shared with the callers, while the loops, flags, bits
// and comment belong to the document.
void ApplyGifOptions(ImageDocument* document, const GifOptions& options) {
    gif_transparent_colour = options.transparent_colour;
    document->gif_loops = options.loops;
    document->gif_flags = options.flags;
    document->gif_bits = options.bits;
    std::snprintf(document->gif_comment, sizeof document->gif_comment, "%s", options.comment);
}

// Returns the pixel value under a screen point, or -1 when there is no document or view or the
// point lies outside the image.
int EyedropperColour(const ImageDocument* document, HWND view, POINT screen) {
    if (!document || !view) return -1;
    POINT p = screen;
    ScreenToClient(view, &p);
    // Points left of or above the view would truncate onto its first column or row.
    if (p.x < 0 || p.y < 0) return -1;
    int32_t x = 0, y = 0;
    DocumentViewToImage(document, p.x, p.y, &x, &y);
    if (x < 0 || y < 0 || x >= DocumentWidth(document) || y >= DocumentHeight(document)) return -1;
    return DocumentPixelAt(document, x, y);
}

INT_PTR CALLBACK GifDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG: {
        // Must come before the spins are added: filling the colour edit sends EN_CHANGE, whose
        // handler writes shown_colour.
        gif_state = GifDialogState{};
        gif_state.document = reinterpret_cast<ImageDocument*>(lparam);
        ImageDocument* document = gif_state.document;
        gif_state.shown_colour = std::clamp(gif_transparent_colour, 0, 255);
        AddSpin(dialog, IDC_GIF_COLOUR, IDC_GIF_COLOUR_SPIN, 0, 255, std::clamp(gif_transparent_colour, 0, 255));
        AddSpin(dialog, IDC_GIF_LOOPS, IDC_GIF_LOOPS_SPIN, 0, 32767,
                document ? std::clamp(document->gif_loops, 0, 32767) : 0);
        CheckRadioButton(dialog, IDC_GIF_BITS_FIRST, IDC_GIF_BITS_FIRST + 7, IDC_GIF_BITS_FIRST + 7);
        const uint32_t flags = document ? document->gif_flags : 0;
        CheckDlgButton(dialog, IDC_GIF_INTERLACE, (flags & GIF_INTERLACED) ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog, IDC_GIF_TRANSPARENT, (flags & GIF_TRANSPARENT) ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog, IDC_GIF_ANIMATED, (flags & GIF_ANIMATED) ? BST_CHECKED : BST_UNCHECKED);
        SetDlgItemTextA(dialog, IDC_GIF_COMMENT, document ? document->gif_comment : "");
        CheckDlgButton(dialog, IDC_GIF_COMMENT_ON, BST_UNCHECKED);
        return TRUE;
    }
    case WM_DRAWITEM:
        if (wparam == static_cast<WPARAM>(IDC_GIF_SWATCH)) {
            DrawSwatch(reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
            return TRUE;
        }
        break;
    case WM_LBUTTONDOWN:
        if (gif_state.picking) {
            // The position in lparam is relative to the dialog, but the click is meant for the
            // image's window, so the screen position is used instead.
            POINT screen{};
            GetCursorPos(&screen);
            const int colour = EyedropperColour(gif_state.document, ViewOf(gif_state.document), screen);
            // A click that misses the image keeps the eyedropper active for another try.
            if (colour >= 0) {
                EndEyedropper(dialog);
                // Changing the edit raises EN_CHANGE, which updates shown_colour and repaints the
                // swatch.
                SetDlgItemInt(dialog, IDC_GIF_COLOUR, static_cast<UINT>(colour), TRUE);
            }
            return TRUE;
        }
        break;
    case WM_RBUTTONDOWN:
        if (gif_state.picking) {
            EndEyedropper(dialog);
            return TRUE;
        }
        break;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case IDC_GIF_COLOUR:
            if (HIWORD(wparam) == EN_CHANGE) {
                // Clamped just as ReadGifOptions does, so the swatch shows the colour that OK
                // would store.
                gif_state.shown_colour = std::clamp(NumberOf(dialog, IDC_GIF_COLOUR), 0, 255);
                InvalidateRect(GetDlgItem(dialog, IDC_GIF_SWATCH), nullptr, FALSE);
            }
            return TRUE;
        case IDC_GIF_EYEDROPPER: {
            HCURSOR spoit = LoadCursorA(program_instance, "SPOIT_CURSOR");
            // SetCursor returns the cursor it replaces, which EndEyedropper puts back. A plain
            // cross stands in if the resource cannot be loaded.
            gif_state.previous_cursor = SetCursor(spoit ? spoit : LoadCursorA(nullptr, IDC_CROSS));
            gif_state.picking = true;
            // Capture brings clicks over the image's window to this dialog, where the button
            // handlers above deal with them.
            SetCapture(dialog);
            return TRUE;
        }
        case IDOK:
            EndEyedropper(dialog);
            if (gif_state.document) ApplyGifOptions(gif_state.document, ReadGifOptions(dialog));
            EndDialog(dialog, 1);
            return TRUE;
        case IDCANCEL:
            EndEyedropper(dialog);
            EndDialog(dialog, 0);
            return TRUE;
        }
        break;
    case WM_DESTROY:
        gif_state = GifDialogState{};
        break;
    }
    return FALSE;
}

// The caller's width and height supply the starting values and are overwritten only on OK; on
// Cancel or a failed dialog they keep their values.
bool NewDialog(HWND owner, int* width, int* height) {
    NewImageOptions options{*width, *height};
    if (DialogBoxParamA(program_instance, "NEW_DIALOG", owner, NewDlgProc, reinterpret_cast<LPARAM>(&options)) != 1)
        return false;
    *width = options.width;
    *height = options.height;
    return true;
}

int BmpDialog(HWND owner) {
    const INT_PTR result = DialogBoxParamA(program_instance, "BMP_DIALOG", owner, BmpDlgProc, 0);
    // DialogBoxParam gives -1 when the dialog cannot be created; that is reported as 0, the same
    // as Cancel.
    return result == 4 || result == 8 ? static_cast<int>(result) : 0;
}

int PngDialog(HWND owner) { return DialogBoxParamA(program_instance, "PNG_DIALOG", owner, PngDlgProc, 0) == 1; }

int GifDialog(HWND owner, ImageDocument* document) {
    // Without a document there is nowhere to store the options, so no dialog is shown and the
    // answer equals Cancel.
    if (!document) return 0;
    return DialogBoxParamA(program_instance, "GIF_DIALOG", owner, GifDlgProc, reinterpret_cast<LPARAM>(document)) ==
           1;
}
