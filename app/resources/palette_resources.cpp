// PALETTE_MENU and LOADPAL_DIALOG ("from", "to" and "placed at" of a range load).
#include "resources/palette_resources.h"

namespace {
// Supplies the palette window's menu, the range-load dialog and the colour editor as constant
// tables. The menu is a flat list whose flags carry the nesting, while each dialog is an item
// array plus a template that points to it. Ids are unique just within a dialog: 101 is the start
// of the range in one and the first colour component in the other.
constexpr UINT kSep = MF_SEPARATOR;
constexpr DWORD kC = WS_CHILD | WS_VISIBLE;
constexpr DWORD kNumber = kC | WS_BORDER | WS_TABSTOP | ES_NUMBER;
constexpr DWORD kPush = kC | WS_TABSTOP | BS_PUSHBUTTON;

const QlDialogItem kLoadItems[] = {
    {"Static", "De", -1, kC | SS_LEFT, 0, 6, 8, 30, 8},
    {"Edit", "", 101, kNumber, 0, 40, 6, 30, 12},
    {"Static", "à", -1, kC | SS_LEFT, 0, 76, 8, 10, 8},
    {"Edit", "", 102, kNumber, 0, 88, 6, 30, 12},
    {"Static", "Placer en", -1, kC | SS_LEFT, 0, 6, 26, 34, 8},
    {"Edit", "", 104, kNumber, 0, 40, 24, 30, 12},
    {"Button", "Tous", 103, kPush, 0, 88, 23, 30, 14},
    {"Button", "OK", IDOK, kPush | BS_DEFPUSHBUTTON, 0, 128, 6, 44, 14},
    {"Button", "Annuler", IDCANCEL, kPush, 0, 128, 24, 44, 14},
};
}  // namespace

// MF_POPUP opens a submenu and MF_END marks the last entry of a level. The Mode menu, for example,
// runs from 40009 to 40015, and the last top-level popup carries both flags. An entry appended to
// a menu must take MF_END over from the one before it, or the nesting breaks.
extern const QlMenuItem kPaletteMenu[] = {
    {MF_POPUP, 0, "Fichier"},
    {0, 281, "Charger une palette..."},
    {0, 283, "Importer des couleurs à partir d'une image..."},
    {0, 282, "Enregistrer la palette..."},
    {kSep, 0, nullptr},
    {MF_END, 274, "Fermer"},
    {MF_POPUP, 0, "Edition"},
    {0, 275, "Copier"},
    {0, 276, "Coller"},
    {0, 284, "Changer la couleur collée"},
    {kSep, 0, nullptr},
    {0, 285, "Changer la couleur d'un index"},
    {0, 288, "Créer une palette de couleurs web"},
    {0, 289, "Inverser l'ordre des indexs"},
    {0, 290, "Rotation de l'ordre des indexs"},
    {0, 291, "Supprimer les couleurs inutilisées"},
    {0, 292, "Supprimer les couleurs dupliquées"},
    {0, 294, "15bit Couleur"},
    {MF_END, 295, "16bit Couleur"},
    {MF_POPUP, 0, "Mode"},
    {MF_CHECKED, 40009, "Sélection de la couleur"},
    {0, 40010, "Couleur du masque"},
    {kSep, 0, nullptr},
    {0, 40013, "Masquer toutes les couleurs"},
    {0, 40014, "Effacer la couleur du masque"},
    {MF_END, 40015, "Inverser la couleur du masque"},
    {MF_POPUP | MF_END, 0, "Affichage"},
    {MF_END, 286, "Valeur en héxadécimale"},
};
// Counts bytes, not entries, and has to be computed here, where the array's bound is known.
extern const unsigned kPaletteMenuSize = sizeof kPaletteMenu;

extern const QlDialogTemplate kLoadPaletteDialog = {DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 0, 178,
                                                   44, "Charger une palette", "MS UI Gothic", 9,
                                                   QL_DIALOG_ITEMS(kLoadItems), nullptr, nullptr};

namespace {
// An unnamed namespace reopened in the same source file is the same namespace, so kC, kNumber and
// kPush from above remain usable.
constexpr DWORD kRadio = kC | WS_TABSTOP | BS_AUTORADIOBUTTON;
constexpr DWORD kCheck = kC | WS_TABSTOP | BS_AUTOCHECKBOX;
// No WS_TABSTOP, so Tab goes from one number field to the next and skips the bars.
constexpr DWORD kScroll = kC | SBS_HORZ;

// Each component row ties its controls together by number: label 300, field 101 and bar 201, then
// 301, 102 and 202, and so on. The labels have real ids so that they can be reached at run time.
// The colour model buttons 105, 106 and 112 are a group by position, closed by WS_GROUP on 114;
// the id range 105 to 112 would also take in unrelated controls. The scroll bars get no range from
// the template, so code has to set it.
const QlDialogItem kEditItems[] = {
    {"Button", "", 107, kC | BS_OWNERDRAW, 0, 6, 6, 24, 16},
    {"Edit", "", 110, kNumber, 0, 32, 8, 30, 12},
    {"Button", "Faire le dégradé", 109, kPush, 0, 68, 6, 66, 14},
    {"Edit", "", 111, kNumber, 0, 138, 8, 30, 12},
    {"Button", "", 108, kC | BS_OWNERDRAW, 0, 176, 6, 24, 16},
    {"Button", "RVB", 105, kRadio | WS_GROUP, 0, 6, 28, 30, 10},
    {"Button", "TSV", 106, kRadio, 0, 40, 28, 30, 10},
    {"Button", "JMC", 112, kRadio, 0, 74, 28, 30, 10},
    {"Button", "Sync", 114, kCheck | WS_GROUP, 0, 120, 28, 36, 10},
    {"Static", "R:", 300, kC | SS_LEFT, 0, 6, 46, 14, 8},
    {"Edit", "", 101, kNumber, 0, 22, 44, 30, 12},
    {"ScrollBar", "", 201, kScroll, 0, 58, 45, 140, 10},
    {"Static", "V:", 301, kC | SS_LEFT, 0, 6, 62, 14, 8},
    {"Edit", "", 102, kNumber, 0, 22, 60, 30, 12},
    {"ScrollBar", "", 202, kScroll, 0, 58, 61, 140, 10},
    {"Static", "B:", 302, kC | SS_LEFT, 0, 6, 78, 14, 8},
    {"Edit", "", 103, kNumber, 0, 22, 76, 30, 12},
    {"ScrollBar", "", 203, kScroll, 0, 58, 77, 140, 10},
    {"Button", "Transparence", 104, kCheck, 0, 6, 96, 60, 10},
    {"Button", "AR-P", 113, kCheck, 0, 70, 96, 40, 10},
    {"Button", "Appliquer", 115, kPush, 0, 150, 94, 48, 14},
};
}  // namespace

// Unlike the range dialog, this one has WS_VISIBLE and appears on creation.
extern const QlDialogTemplate kPaletteEditDialog = {WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 0, 0, 0, 206,
                                                   114, "Changer la couleur d'un index", "MS UI Gothic", 9,
                                                   QL_DIALOG_ITEMS(kEditItems), nullptr, nullptr};
