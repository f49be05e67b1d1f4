// The option dialogs of the file commands: NEW_DIALOG, BMP_DIALOG,
// PNG_DIALOG and GIF_DIALOG, each modal and owned by the frame.
#pragma once
#include <cstdint>

#include "core/doc/document.h"
#include "qlwin.h"

// Control ids.
constexpr int IDC_NEW_WIDTH = 101, IDC_NEW_HEIGHT = 102;
constexpr int IDC_BMP_16 = 102, IDC_BMP_256 = 103;
constexpr int IDC_PNG_INTERLACE = 1144, IDC_PNG_TRANSPARENT = 1145, IDC_PNG_BACKGROUND = 1146;
constexpr int IDC_GIF_INTERLACE = 105, IDC_GIF_TRANSPARENT = 106, IDC_GIF_COLOUR = 107, IDC_GIF_EYEDROPPER = 108,
              IDC_GIF_ANIMATED = 109, IDC_GIF_LOOPS = 113, IDC_GIF_COMMENT = 117, IDC_GIF_COMMENT_ON = 118,
              IDC_GIF_SWATCH = 200;
// The depth radios "2" to "256": id IDC_GIF_BITS_FIRST + bits - 1.
constexpr int IDC_GIF_BITS_FIRST = 120;
// The up-down controls beside the number edits.
constexpr int IDC_NEW_WIDTH_SPIN = 1101, IDC_NEW_HEIGHT_SPIN = 1102, IDC_GIF_COLOUR_SPIN = 1107,
              IDC_GIF_LOOPS_SPIN = 1113;

// What the dialogs return through their runners.
struct NewImageOptions {
    int width, height;
};
struct GifOptions {
    int transparent_colour;   // 0-255
    int loops;                // 0 and up
    int bits;                 // 1-8
    uint32_t flags;           // interlaced | transparency << 1 | animated << 2
    char comment[256];
};

// The procedures, for DialogBoxParamA. NEW_DIALOG's parameter is a
// NewImageOptions* (in: the preset size; out: the chosen one); GIF_DIALOG's
// is the document whose options it shows and whose view the eyedropper
// reads.
INT_PTR CALLBACK NewDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK BmpDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK PngDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK GifDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// Runners: true/1 on OK (the results stored), false/0 on cancel.
bool NewDialog(HWND owner, int* width, int* height);
int BmpDialog(HWND owner);
int PngDialog(HWND owner);
int GifDialog(HWND owner, ImageDocument* document);

// The GIF dialog's OK: the options read from its controls.
GifOptions ReadGifOptions(HWND dialog);
// Stores them in the document and the shared transparent colour.
void ApplyGifOptions(ImageDocument* document, const GifOptions& options);
// The eyedropper's click at a screen point: the colour of the document's
// pixel there, or -1 when the point is outside the image.
int EyedropperColour(const ImageDocument* document, HWND view, POINT screen);
