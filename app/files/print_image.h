// Printing the composite of the active document on one page: PRINT_DIALOG
// picks the printer and places the image on the page with a live preview;
// "Imprimer" draws it through the printer's device context. Nothing is
// previewed, dragged or printed until a printer gives its page metrics.
#pragma once

#include "core/doc/document.h"
#include "qlwin.h"

// PRINT_DIALOG controls.
constexpr int IDC_PRINT_PRINTER = 1126, IDC_PRINT_PROPERTIES = 1127, IDC_PRINT_PREVIEW = 1128,
              IDC_PRINT_KEEP_RATIO = 1131, IDC_PRINT_FIT = 1132, IDC_PRINT_ACTUAL = 1133, IDC_PRINT_TOP_LEFT = 1134,
              IDC_PRINT_TOP = 1135, IDC_PRINT_TOP_RIGHT = 1136, IDC_PRINT_BOTTOM_LEFT = 1137,
              IDC_PRINT_BOTTOM = 1138, IDC_PRINT_BOTTOM_RIGHT = 1139, IDC_PRINT_LEFT = 1140,
              IDC_PRINT_CENTRE = 1141, IDC_PRINT_RIGHT = 1142, IDC_PRINT_PORTRAIT = 1143,
              IDC_PRINT_LANDSCAPE = 1144;

// The image rectangle on the page, in printer pixels.
struct PrintRect {
    int x, y, width, height;
    bool operator==(const PrintRect&) const = default;
};

// ---- Page geometry (pure) ----
// The largest rectangle of the image's proportions that fits the page, centred.
PrintRect PrintFitRect(int page_w, int page_h, int image_w, int image_h);
// "Taille réelle": the image size at the current place; x = W - w when the
// image is wider than the page, y = H - h when it is taller.
PrintRect PrintActualRect(int page_w, int page_h, int image_w, int image_h, PrintRect current);
// A placement button (1134-1142) keeps the size and moves the rectangle.
PrintRect PrintPlaceRect(int button, int page_w, int page_h, PrintRect r);
// The page drawn in a control of cw x ch: the largest rectangle of the
// page's shape (its pixels weighted by the aspect values), centred.
RECT PrintPreviewPage(int cw, int ch, int page_w, int page_h, int aspect_x, int aspect_y);
// Drag modes: which corner moves, or the whole rectangle.
enum PrintDrag { kDragNone, kDragTopLeft, kDragTopRight, kDragBottomLeft, kDragBottomRight, kDragMove };
// The drag mode for a press at (px, py) on a preview where the rectangle is `shown`.
PrintDrag PrintDragAt(const RECT& shown, int px, int py);
// The rectangle after moving the mouse by (dx, dy) printer pixels since the
// press, from `start`. With `keep`, the height follows the width in the
// image's proportions.
PrintRect PrintDragRect(PrintDrag mode, PrintRect start, int dx, int dy, bool keep, int page_w, int page_h,
                        int image_w, int image_h);

// "Garder proportion", kept until the program ends.
extern int print_keep_ratio;

INT_PTR CALLBACK PrintDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// How the command runs the dialog; tests replace it. 1: "Imprimer".
struct PrintUi {
    int (*dialog)(HWND owner);
};
PrintUi DefaultPrintUi();
extern PrintUi print_ui;

// Frame command 40021: 1 printed; 0 without a printer, cancelled, or when
// the spooler failed (said once in a message box).
int PrintImage(ImageDocument* document);

// The job state, for tests: the page in printer pixels and the rectangle.
struct PrintJobView {
    bool ready;  // a printer with page metrics is selected
    int page_w, page_h;
    PrintRect rect;
};
PrintJobView PrintCurrentJob();
