#include "core/ui/dither_dialog.h"

#include "core/image/dib_image.h"

// Dialog 101 "Image pleine couleur -> 8 bit couleurs": radios 1000 "Erreur
// diffusion", 1001 "Trame", 1002 "Rien"; the parameter is the stored choice.
INT_PTR CALLBACK DitherMethodDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG: {
        const int preset = int(lparam);
        CheckRadioButton(dialog, 1000, 1002, preset == DITHER_DIFFUSION ? 1000 : preset == DITHER_NONE ? 1002 : 1001);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wparam) == IDOK) {
            int method = DITHER_NONE;
            if (IsDlgButtonChecked(dialog, 1000) == BST_CHECKED)
                method = DITHER_DIFFUSION;
            else if (IsDlgButtonChecked(dialog, 1001) == BST_CHECKED)
                method = DITHER_ORDERED;
            EndDialog(dialog, method);
            return TRUE;
        }
        break;
    }
    return FALSE;  // only OK ends it
}

int AskDitherMethod(HINSTANCE instance, HWND owner, int preset) {
    const INT_PTR r = DialogBoxParamA(instance, MAKEINTRESOURCEA(101), owner, DitherMethodDlgProc, LPARAM(preset));
    return r == DITHER_DIFFUSION || r == DITHER_ORDERED ? int(r) : r == DITHER_NONE ? DITHER_NONE : preset;
}
