// Templates of the file commands' option dialogs. Control ids are those of
// files/format_dialogs.h.
#include "resources/file_resources.h"

#include "files/format_dialogs.h"

namespace {

// Holds four option dialogs as constant data, built from a small set of shared style constants.
// Each item array fixes the position, id and tab order of its controls, and the template below it
// ties the array to a caption and a size. Starting values, limits and enabled states are not part
// of the data, so the dialog code has to supply them.
constexpr DWORD kC = WS_CHILD | WS_VISIBLE;
constexpr DWORD kCheck = kC | WS_TABSTOP | BS_AUTOCHECKBOX;
// Has no WS_TABSTOP: the first button of a group adds it together with WS_GROUP, and the arrow
// keys reach the others.
constexpr DWORD kRadio = kC | BS_AUTORADIOBUTTON;
constexpr DWORD kEdit = kC | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
// Digits only while typing; pasted text and numbers of any size still get in, so the reader of the
// field must check the range.
constexpr DWORD kNumber = kEdit | ES_NUMBER;
// WS_GROUP closes whatever group comes before the button, which is what ends the radio group in
// the BMP dialog.
constexpr DWORD kOk = kC | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON;
constexpr DWORD kButton = kC | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kDialog = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;

const QlDialogItem kNewItems[] = {
    {"Static", "Largeur", -1, kC | SS_LEFT, 0, 10, 12, 40, 8},
    {"Edit", "", IDC_NEW_WIDTH, kNumber | WS_GROUP, 0, 54, 10, 50, 12},
    {"Static", "Hauteur", -1, kC | SS_LEFT, 0, 10, 30, 40, 8},
    {"Edit", "", IDC_NEW_HEIGHT, kNumber, 0, 54, 28, 50, 12},
    {"Button", "OK", IDOK, kOk, 0, 130, 8, 50, 14},
    {"Button", "Annuler", IDCANCEL, kButton, 0, 130, 26, 50, 14},
};

// There is no cancel button here, nor in the GIF dialog. With standard Windows dialog handling,
// Esc and the close box still arrive as IDCANCEL.
const QlDialogItem kBmpItems[] = {
    {"Button", "Couleurs", -1, kC | BS_GROUPBOX, 0, 7, 4, 90, 44},
    {"Button", "16", IDC_BMP_16, kRadio | WS_TABSTOP | WS_GROUP, 0, 14, 16, 60, 10},
    {"Button", "256", IDC_BMP_256, kRadio, 0, 14, 30, 60, 10},
    {"Button", "OK", IDOK, kOk, 0, 110, 8, 50, 14},
};

// The three boxes are independent; WS_GROUP on the first only affects movement with the arrow
// keys.
const QlDialogItem kPngItems[] = {
    {"Button", "Interlacé", IDC_PNG_INTERLACE, kCheck | WS_GROUP, 0, 10, 10, 100, 10},
    {"Button", "Transparence", IDC_PNG_TRANSPARENT, kCheck, 0, 10, 24, 100, 10},
    {"Button", "Couleur AR-P", IDC_PNG_BACKGROUND, kCheck, 0, 10, 38, 100, 10},
    {"Button", "OK", IDOK, kOk, 0, 125, 8, 50, 14},
    {"Button", "Annuler", IDCANCEL, kButton, 0, 125, 26, 50, 14},
};

// The eight radio ids must stay consecutive: offset n stands for n + 1 bits, so the label is 2 to
// the power n + 1. Offset 3 gives 4 bits and "16", offset 7 gives 8 bits and "256". WS_GROUP on
// the interlace box ends the radio group. The swatch is SS_OWNERDRAW, so it stays blank unless the
// dialog answers WM_DRAWITEM for its id.
const QlDialogItem kGifItems[] = {
    {"Button", "Couleurs", -1, kC | BS_GROUPBOX, 0, 7, 4, 70, 118},
    {"Button", "2", IDC_GIF_BITS_FIRST + 0, kRadio | WS_TABSTOP | WS_GROUP, 0, 14, 16, 50, 10},
    {"Button", "4", IDC_GIF_BITS_FIRST + 1, kRadio, 0, 14, 29, 50, 10},
    {"Button", "8", IDC_GIF_BITS_FIRST + 2, kRadio, 0, 14, 42, 50, 10},
    {"Button", "16", IDC_GIF_BITS_FIRST + 3, kRadio, 0, 14, 55, 50, 10},
    {"Button", "32", IDC_GIF_BITS_FIRST + 4, kRadio, 0, 14, 68, 50, 10},
    {"Button", "64", IDC_GIF_BITS_FIRST + 5, kRadio, 0, 14, 81, 50, 10},
    {"Button", "128", IDC_GIF_BITS_FIRST + 6, kRadio, 0, 14, 94, 50, 10},
    {"Button", "256", IDC_GIF_BITS_FIRST + 7, kRadio, 0, 14, 107, 50, 10},
    {"Button", "Interlacé", IDC_GIF_INTERLACE, kCheck | WS_GROUP, 0, 86, 8, 90, 10},
    {"Button", "Transparence", IDC_GIF_TRANSPARENT, kCheck, 0, 86, 22, 90, 10},
    {"Edit", "", IDC_GIF_COLOUR, kNumber, 0, 96, 36, 36, 12},
    {"Static", "", IDC_GIF_SWATCH, kC | SS_OWNERDRAW, 0, 150, 36, 14, 12},
    {"Button", "Pipette...", IDC_GIF_EYEDROPPER, kButton, 0, 170, 35, 50, 14},
    {"Button", "Animé", IDC_GIF_ANIMATED, kCheck, 0, 86, 56, 90, 10},
    {"Static", "Répétition", -1, kC | SS_LEFT, 0, 96, 72, 44, 8},
    {"Edit", "", IDC_GIF_LOOPS, kNumber, 0, 142, 70, 40, 12},
    {"Button", "Commentaire", IDC_GIF_COMMENT_ON, kCheck, 0, 86, 90, 90, 10},
    {"Edit", "", IDC_GIF_COMMENT, kEdit, 0, 86, 104, 150, 12},
    {"Button", "OK", IDOK, kOk, 0, 186, 126, 50, 14},
};

}  // namespace

extern const QlDialogTemplate kNewDialog = {
    kDialog, 0, 0, 0, 190, 50, "Nouveau", "MS UI Gothic", 9, QL_DIALOG_ITEMS(kNewItems), nullptr, nullptr};
extern const QlDialogTemplate kBmpDialog = {
    kDialog, 0, 0, 0, 170, 56, "Bitmap", "MS UI Gothic", 9, QL_DIALOG_ITEMS(kBmpItems), nullptr, nullptr};
extern const QlDialogTemplate kPngDialog = {
    kDialog, 0, 0, 0, 185, 56, "PNG", "MS UI Gothic", 9, QL_DIALOG_ITEMS(kPngItems), nullptr, nullptr};
// The comment field and OK both end at 236 (86 + 150, 186 + 50), and OK's lower edge is 140,
// inside 244 x 146.
extern const QlDialogTemplate kGifDialog = {
    kDialog, 0, 0, 0, 244, 146, "GIF", "MS UI Gothic", 9, QL_DIALOG_ITEMS(kGifItems), nullptr, nullptr};
