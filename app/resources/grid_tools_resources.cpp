// GRID_DIALOG "Grille", FRAME_DIALOG "Création de cases" and BOKASI_DIALOG
// "Intensité": modeless option dialogs owned by the frame.
#include "resources/grid_tools_resources.h"

namespace {

// Describes three tool option windows as constant data that stay open while the user works. The
// item arrays give the controls literal ids, so the window code must use the same numbers; a
// change on one side alone disconnects the control without a compile error. Each template then
// points to its array and sets caption and size.
constexpr DWORD kC = WS_CHILD | WS_VISIBLE;
// WS_VISIBLE shows the window as soon as it is created, without a ShowWindow call. Without
// WS_SYSMENU the caption has no close box.
constexpr DWORD kModeless = WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_MODALFRAME;
constexpr DWORD kRadio = kC | WS_TABSTOP | BS_AUTORADIOBUTTON;
constexpr DWORD kCheck = kC | WS_TABSTOP | BS_AUTOCHECKBOX;
constexpr DWORD kPush = kC | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kNumber = kC | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | ES_NUMBER;

// The first three buttons form one radio group, ended by WS_GROUP on the width field. The combo
// box height of 60 includes its drop-down list, so it may reach past the window's lower edge (148
// + 60 = 208 against 170).
const QlDialogItem kGridItems[] = {
    {"Button", "Déplacer", 1006, kRadio | WS_GROUP, 0, 7, 6, 100, 10},
    {"Button", "Grille verticale", 1007, kRadio, 0, 7, 18, 100, 10},
    {"Button", "Grille horizontale", 1008, kRadio, 0, 7, 30, 100, 10},
    {"Static", "Largeur:", -1, kC | SS_LEFT, 0, 7, 48, 40, 8},
    {"Edit", "", 1003, kNumber | WS_GROUP, 0, 50, 46, 36, 12},
    {"Static", "Hauteur:", -1, kC | SS_LEFT, 0, 7, 64, 40, 8},
    {"Edit", "", 1004, kNumber, 0, 50, 62, 36, 12},
    {"Button", "Créer une grille uniforme", 1002, kPush, 0, 7, 80, 110, 14},
    {"Button", "Effacer la grille", 1001, kPush, 0, 7, 97, 110, 14},
    {"Button", "Importer une grille", 1009, kPush, 0, 7, 114, 110, 14},
    {"Button", "Exporter une grille", 1010, kPush, 0, 7, 131, 110, 14},
    {"Static", "Type de grille :", -1, kC | SS_LEFT, 0, 7, 150, 60, 8},
    {"ComboBox", "", 1013, kC | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 67, 148, 50, 60},
};

// The two BS_OWNERDRAW buttons are painted by the dialog through WM_DRAWITEM, and without
// WS_TABSTOP the Tab key passes them by. "Annuler" has id 1017 rather than IDCANCEL, so Esc does
// not press it and needs its own handling.
const QlDialogItem kFrameItems[] = {
    {"Button", "Déplacer", 1014, kRadio | WS_GROUP, 0, 7, 6, 60, 10},
    {"Button", "Créer", 1015, kRadio, 0, 70, 6, 60, 10},
    {"Static", "Contour", -1, kC | SS_LEFT, 0, 7, 22, 40, 8},
    {"Button", "", 1019, kC | BS_OWNERDRAW, 0, 7, 32, 24, 24},
    {"Static", "Point", -1, kC | SS_LEFT, 0, 50, 22, 40, 8},
    {"Button", "", 1020, kC | BS_OWNERDRAW, 0, 50, 32, 24, 24},
    {"Button", "Générer un masque", 1018, kCheck | WS_GROUP, 0, 7, 62, 140, 10},
    {"Button", "Pas de contour", 1022, kCheck, 0, 7, 74, 140, 10},
    {"Button", "Pas de contour au coin de l'image", 1021, kCheck, 0, 7, 86, 140, 10},
    {"Button", "Point généré au nouveau calque", 1055, kCheck, 0, 7, 98, 140, 10},
    {"Button", "Générer", 1016, kPush | WS_GROUP, 0, 7, 114, 60, 14},
    {"Button", "Annuler", 1017, kPush, 0, 80, 114, 60, 14},
};

// With no OK button, nothing marks the end of input: the values have to be taken from the fields
// while the window is open. Ids 101 and 102 also occur in other dialogs, which is fine as an id
// need only be unique within its own window.
const QlDialogItem kBokasiItems[] = {
    {"Static", "Intensité", -1, kC | SS_LEFT, 0, 7, 8, 40, 8},
    {"Edit", "", 101, kNumber | WS_GROUP, 0, 50, 6, 40, 12},
    {"Static", "Adoucir", -1, kC | SS_LEFT, 0, 7, 26, 40, 8},
    {"Edit", "", 102, kNumber, 0, 50, 24, 40, 12},
};

}  // namespace

extern const QlDialogTemplate kGridDialog = {
    kModeless, 0, 0, 0, 124, 170, "Grille", "MS UI Gothic", 9, QL_DIALOG_ITEMS(kGridItems), nullptr, nullptr};
extern const QlDialogTemplate kFrameDialog = {
    kModeless, 0, 0, 0, 154, 136, "Création de cases", "MS UI Gothic", 9, QL_DIALOG_ITEMS(kFrameItems),
    nullptr, nullptr};
extern const QlDialogTemplate kBokasiDialog = {
    kModeless, 0, 0, 0, 110, 44, "Intensité", "MS UI Gothic", 9, QL_DIALOG_ITEMS(kBokasiItems), nullptr, nullptr};
