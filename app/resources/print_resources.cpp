// PRINT_DIALOG "Imprimer l'image".
#include "resources/print_resources.h"

#include "files/print_image.h"

namespace {

// Lays out the print dialog: printer choice, an owner-drawn preview, placement buttons,
// orientation and the closing buttons. The rows carry ids from the included header, and the
// template at the end joins them to a caption, a font and a size.
constexpr DWORD kC = WS_CHILD | WS_VISIBLE;
constexpr DWORD kPush = kC | WS_TABSTOP | BS_PUSHBUTTON;

// The nine position buttons form a grid with columns at 176, 201 and 226 and rows at 71, 85 and
// 99, each button 20 by 12. The preview is 150 by 150 dialog units, but horizontal and vertical
// units scale separately with the font, so drawing code must measure the real pixel rectangle. The
// two orientation buttons are one radio group, ended by WS_GROUP on the print button.
const QlDialogItem kPrintItems[] = {
    {"Static", "Source:", -1, kC | SS_LEFT, 0, 7, 9, 30, 8},
    {"ComboBox", "", IDC_PRINT_PRINTER, kC | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 40, 7, 150, 80},
    {"Button", "Propriétés", IDC_PRINT_PROPERTIES, kPush, 0, 196, 6, 60, 14},
    {"Static", "", IDC_PRINT_PREVIEW, kC | SS_OWNERDRAW, 0, 7, 26, 150, 150},
    {"Button", "Maximum", IDC_PRINT_FIT, kPush, 0, 166, 26, 90, 14},
    {"Button", "Taille réelle", IDC_PRINT_ACTUAL, kPush, 0, 166, 43, 90, 14},
    {"Button", "Position", -1, kC | BS_GROUPBOX, 0, 166, 60, 90, 56},
    {"Button", "↖", IDC_PRINT_TOP_LEFT, kPush, 0, 176, 71, 20, 12},
    {"Button", "↑", IDC_PRINT_TOP, kPush, 0, 201, 71, 20, 12},
    {"Button", "↗", IDC_PRINT_TOP_RIGHT, kPush, 0, 226, 71, 20, 12},
    {"Button", "←", IDC_PRINT_LEFT, kPush, 0, 176, 85, 20, 12},
    {"Button", "●", IDC_PRINT_CENTRE, kPush, 0, 201, 85, 20, 12},
    {"Button", "→", IDC_PRINT_RIGHT, kPush, 0, 226, 85, 20, 12},
    {"Button", "↙", IDC_PRINT_BOTTOM_LEFT, kPush, 0, 176, 99, 20, 12},
    {"Button", "↓", IDC_PRINT_BOTTOM, kPush, 0, 201, 99, 20, 12},
    {"Button", "↘", IDC_PRINT_BOTTOM_RIGHT, kPush, 0, 226, 99, 20, 12},
    {"Button", "Garder proportion", IDC_PRINT_KEEP_RATIO, kC | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 166, 120, 90, 10},
    {"Button", "Orientation", -1, kC | BS_GROUPBOX, 0, 166, 133, 90, 26},
    {"Button", "Vert", IDC_PRINT_PORTRAIT, kC | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON, 0, 172, 144, 36, 10},
    {"Button", "Horz", IDC_PRINT_LANDSCAPE, kC | BS_AUTORADIOBUTTON, 0, 212, 144, 36, 10},
    {"Button", "Imprimer", IDOK, kC | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 0, 150, 182, 50, 14},
    {"Button", "Annuler", IDCANCEL, kPush, 0, 206, 182, 50, 14},
};

}  // namespace

// The right and bottom margins are 7: 206 + 50 + 7 = 263 and 182 + 14 + 7 = 203.
extern const QlDialogTemplate kPrintDialog = {DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                              0,
                                              0,
                                              0,
                                              263,
                                              203,
                                              "Imprimer l'image",
                                              "MS UI Gothic",
                                              9,
                                              QL_DIALOG_ITEMS(kPrintItems),
                                              nullptr,
                                              nullptr};
