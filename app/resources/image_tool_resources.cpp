// STRETCH_DIALOG, RESIZE_DIALOG (the up-downs are made by the dialogs),
// DECREASE_DIALOG, BINARY_DIALOG and AA_DIALOG.
#include "resources/image_tool_resources.h"

namespace {
// Describes five modal-style dialogs for image operations as constant data. Shared style constants
// come first, then one item array per dialog, then the templates that point to the arrays. The
// literal ids connect the controls to the dialog code, and ids such as 101 to 105 come back in
// several dialogs with different meanings, so a number must be read together with its dialog.
// Ranges, starting values and the empty texts are filled in at run time.
constexpr DWORD kC = WS_CHILD | WS_VISIBLE;
// Without ES_AUTOHSCROLL, typing stops when the digits fill the visible width of the box.
constexpr DWORD kNumber = kC | WS_BORDER | WS_TABSTOP | ES_NUMBER;
// BS_PUSHBUTTON is 0, so OR-ing in BS_DEFPUSHBUTTON for the OK rows gives a proper default button.
constexpr DWORD kPush = kC | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kCheck = kC | WS_TABSTOP | BS_AUTOCHECKBOX;
// Carries no WS_GROUP, so the first button of a set has to add it.
constexpr DWORD kRadio = kC | WS_TABSTOP | BS_AUTORADIOBUTTON;
constexpr DWORD kFrame = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;

// Static 300 starts empty and is a line of text for the dialog to fill, which is why it has an id
// while the fixed labels have -1.
const QlDialogItem kStretchItems[] = {
    {"Static", "", 300, kC | SS_LEFT, 0, 8, 6, 120, 8},
    {"Static", "Largeur:", -1, kC | SS_LEFT, 0, 8, 22, 36, 8},
    {"Edit", "", 101, kNumber, 0, 46, 20, 40, 12},
    {"Static", "Hauteur:", -1, kC | SS_LEFT, 0, 8, 38, 36, 8},
    {"Edit", "", 102, kNumber, 0, 46, 36, 40, 12},
    {"Static", "X", -1, kC | SS_LEFT, 0, 8, 54, 36, 8},
    {"Edit", "", 103, kNumber, 0, 46, 52, 40, 12},
    {"Static", "%", -1, kC | SS_LEFT, 0, 100, 54, 10, 8},
    {"Button", "Garder la proportion", 104, kCheck, 0, 8, 70, 100, 10},
    {"Button", "OK", IDOK, kPush | BS_DEFPUSHBUTTON, 0, 126, 6, 50, 14},
    {"Button", "Annuler", IDCANCEL, kPush, 0, 126, 24, 50, 14},
};

// Ids 300 and 101 to 104 match the controls of kStretchItems; 105 is extra. Its row at 84 makes
// this dialog 14 taller (102 against 88).
const QlDialogItem kResizeItems[] = {
    {"Static", "", 300, kC | SS_LEFT, 0, 8, 6, 120, 8},
    {"Static", "Largeur:", -1, kC | SS_LEFT, 0, 8, 22, 36, 8},
    {"Edit", "", 101, kNumber, 0, 46, 20, 40, 12},
    {"Static", "Hauteur:", -1, kC | SS_LEFT, 0, 8, 38, 36, 8},
    {"Edit", "", 102, kNumber, 0, 46, 36, 40, 12},
    {"Static", "X", -1, kC | SS_LEFT, 0, 8, 54, 36, 8},
    {"Edit", "", 103, kNumber, 0, 46, 52, 40, 12},
    {"Static", "%", -1, kC | SS_LEFT, 0, 100, 54, 10, 8},
    {"Button", "Garder la proportion", 104, kCheck, 0, 8, 70, 100, 10},
    {"Button", "Zoom sur l'image", 105, kCheck, 0, 8, 84, 100, 10},
    {"Button", "OK", IDOK, kPush | BS_DEFPUSHBUTTON, 0, 126, 6, 50, 14},
    {"Button", "Annuler", IDCANCEL, kPush, 0, 126, 24, 50, 14},
};

// The ids do not run in sequence. For 110 to 116 the count is 128 >> (id - 110), so 114 gives 8
// and 116 gives 2, but "16" has id 102 where 113 would be expected. Code that walks the range 110
// to 116, such as a CheckRadioButton call, misses that button. WS_GROUP on "Tramage" ends the
// radio group.
const QlDialogItem kDecreaseItems[] = {
    {"Button", "128", 110, kRadio | WS_GROUP, 0, 8, 6, 40, 10},
    {"Button", "64", 111, kRadio, 0, 8, 18, 40, 10},
    {"Button", "32", 112, kRadio, 0, 8, 30, 40, 10},
    {"Button", "16", 102, kRadio, 0, 8, 42, 40, 10},
    {"Button", "8", 114, kRadio, 0, 8, 54, 40, 10},
    {"Button", "4", 115, kRadio, 0, 8, 66, 40, 10},
    {"Button", "2", 116, kRadio, 0, 8, 78, 40, 10},
    {"Button", "Tramage", 103, kCheck | WS_GROUP, 0, 56, 6, 110, 10},
    {"Button", "Utiliser la palette du presse-papiers", 105, kCheck, 0, 56, 20, 150, 10},
    {"Button", "OK", IDOK, kPush | BS_DEFPUSHBUTTON, 0, 156, 60, 50, 14},
    {"Button", "Annuler", IDCANCEL, kPush, 0, 156, 78, 50, 14},
};

// The trackbar class comes from the common controls library and must be registered before the
// dialog is created, or creation fails. Its range is not set here and has to come from the dialog
// code. The letters 1149 to 1154 are check boxes, so several can be on at once; white and black,
// named in the note, have no box of their own.
const QlDialogItem kBinaryItems[] = {
    {"Static", "Seuil:", -1, kC | SS_LEFT, 0, 8, 8, 30, 8},
    {TRACKBAR_CLASSA, "", 1146, kC | WS_TABSTOP | TBS_AUTOTICKS, 0, 40, 4, 150, 18},
    {"Button", "Aperçu", 1147, kCheck, 0, 8, 28, 60, 10},
    {"Button", "Séparation couleur", 1148, kCheck, 0, 8, 42, 90, 10},
    {"Button", "Couleur à séparer", -1, kC | BS_GROUPBOX, 0, 8, 56, 182, 28},
    {"Button", "R", 1149, kCheck, 0, 16, 68, 24, 10},
    {"Button", "V", 1150, kCheck, 0, 44, 68, 24, 10},
    {"Button", "B", 1151, kCheck, 0, 72, 68, 24, 10},
    {"Button", "J", 1152, kCheck, 0, 100, 68, 24, 10},
    {"Button", "M", 1153, kCheck, 0, 128, 68, 24, 10},
    {"Button", "C", 1154, kCheck, 0, 156, 68, 24, 10},
    {"Static", "# La séparation de couleur séparera l'image en R,V,B,J,M,C,blanc et noir", -1, kC | SS_LEFT, 0, 8,
     90, 182, 18},
    {"Button", "OK", IDOK, kPush | BS_DEFPUSHBUTTON, 0, 198, 6, 50, 14},
    {"Button", "Annuler", IDCANCEL, kPush, 0, 198, 24, 50, 14},
};

// Windows does not paint the caption of a BS_OWNERDRAW button, so the repeated label text on 1071
// stays unseen unless the WM_DRAWITEM handler draws it.
const QlDialogItem kSmoothItems[] = {
    {"Static", "Taille:", -1, kC | SS_LEFT, 0, 8, 8, 60, 8},
    {"Edit", "", 1070, kNumber, 0, 80, 6, 30, 12},
    {"Static", "Couleur de la ligne:", -1, kC | SS_LEFT, 0, 8, 26, 70, 8},
    {"Button", "Couleur de la ligne:", 1071, kC | WS_TABSTOP | BS_OWNERDRAW, 0, 80, 23, 30, 14},
    {"Button", "Utiliser l'image avec tous les calques", 1072, kCheck, 0, 8, 44, 150, 10},
    {"Button", "OK", IDOK, kPush | BS_DEFPUSHBUTTON, 0, 164, 6, 50, 14},
    {"Button", "Annuler", IDCANCEL, kPush, 0, 164, 24, 50, 14},
};
}  // namespace

// The buttons end at 176 (126 + 50) and the check box at 80 (70 + 10), so 184 x 88 leaves a margin
// of 8.
extern const QlDialogTemplate kStretchDialog = {kFrame, 0, 0, 0, 184, 88, "Agrandir l'image", "MS UI Gothic", 9,
                                                QL_DIALOG_ITEMS(kStretchItems), nullptr, nullptr};
extern const QlDialogTemplate kResizeDialog = {kFrame, 0, 0, 0, 184, 102, "Redimensionner l'image", "MS UI Gothic", 9,
                                               QL_DIALOG_ITEMS(kResizeItems), nullptr, nullptr};
// The height comes from the cancel button, which ends at 92 (78 + 14), below the last radio button
// at 88.
extern const QlDialogTemplate kDecreaseDialog = {kFrame, 0, 0, 0, 214, 96, "Diminuer le nombre de couleurs",
                                                 "MS UI Gothic", 9, QL_DIALOG_ITEMS(kDecreaseItems), nullptr, nullptr};
// The note may wrap within its height of 18 and ends at 108 (90 + 18); a longer text needs a
// taller item and dialog.
extern const QlDialogTemplate kBinaryDialog = {kFrame, 0, 0, 0, 256, 114, "Séparation des couleurs", "MS UI Gothic", 9,
                                               QL_DIALOG_ITEMS(kBinaryItems), nullptr, nullptr};
// Buttons end at 214 (164 + 50) and the check box at 54 (44 + 10), again a margin of 8.
extern const QlDialogTemplate kSmoothDialog = {kFrame, 0, 0, 0, 222, 62, "Adoucir les contours", "MS UI Gothic", 9,
                                               QL_DIALOG_ITEMS(kSmoothItems), nullptr, nullptr};
