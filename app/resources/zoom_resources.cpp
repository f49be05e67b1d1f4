// ZOOM_WINDOW_MENU, ZOOM_DIALOG (magnification, swatch, "Actuel") and
// ANIME_DIALOG (the sprite sheet, the cell list and its buttons).
#include "resources/zoom_resources.h"

namespace {
constexpr UINT kSep = MF_SEPARATOR;
constexpr DWORD kC = WS_CHILD | WS_VISIBLE;
// ES_NUMBER lets only digits be typed, so no minus sign can be entered, but the box can still be
// empty when it is read.
constexpr DWORD kNumber = kC | WS_BORDER | WS_TABSTOP | ES_NUMBER;
constexpr DWORD kPush = kC | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kCheck = kC | WS_TABSTOP | BS_AUTOCHECKBOX;

// The swatch, 102, is SS_OWNERDRAW: it stays blank unless the dialog answers WM_DRAWITEM for it.
const QlDialogItem kZoomItems[] = {
    {"Edit", "", 101, kNumber, 0, 2, 2, 28, 12},
    {"Static", "", 102, kC | SS_OWNERDRAW, 0, 40, 2, 12, 12},
    {"Button", "Actuel", 103, kCheck, 0, 58, 3, 36, 10},
};

// SS_NOTIFY makes the sheet, 200, report mouse clicks, which a static control otherwise does not.
// The cell list has no LBS_SORT, so its rows keep the order in which they are inserted.
const QlDialogItem kAnimeItems[] = {
    {"Static", "", 200, kC | SS_OWNERDRAW | SS_NOTIFY, 0, 6, 6, 160, 160},
    {"ListBox", "", 103, kC | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY, 0, 172, 6, 70, 100},
    {"Button", "Commencer", 104, kPush, 0, 172, 110, 70, 14},
    {"Button", "Nettoyer", 107, kPush, 0, 172, 128, 70, 14},
    {"Button", "Répéter", 105, kCheck, 0, 172, 146, 50, 10},
    {"Static", "Intervalle", -1, kC | SS_LEFT, 0, 6, 174, 36, 8},
    {"Edit", "", 106, kNumber, 0, 44, 172, 30, 12},
    {"Static", "ms", -1, kC | SS_LEFT, 0, 76, 174, 12, 8},
    {"Static", "Largeur", -1, kC | SS_LEFT, 0, 6, 190, 36, 8},
    {"Edit", "", 101, kNumber, 0, 44, 188, 36, 12},
    {"Static", "Hauteur", -1, kC | SS_LEFT, 0, 92, 190, 30, 8},
    {"Edit", "", 102, kNumber, 0, 124, 188, 36, 12},
    {"Button", "Exporter en GIF", 108, kPush, 0, 172, 168, 70, 14},
    {"Button", "Trans.", 109, kCheck, 0, 172, 186, 34, 10},
    {"Button", "Interlacé", 110, kCheck, 0, 208, 186, 46, 10},
    {"Button", "Fermer", IDOK, kPush | BS_DEFPUSHBUTTON, 0, 172, 202, 70, 14},
};
}  // namespace

// The tree is written flat: MF_POPUP opens a submenu whose items follow, and MF_END marks the last
// item of a level. "Fichier" therefore holds only 251, "Edition" runs to 117, and "Affichage"
// carries MF_END itself because it closes the menu bar. When an item is added at the end of a
// level, MF_END must move to it.
extern const QlMenuItem kZoomWindowMenu[] = {
    {MF_POPUP, 0, "Fichier"},
    {MF_END, 251, "Fermer"},
    {MF_POPUP, 0, "Edition"},
    {0, 108, "Copier"},
    {0, 109, "Coller"},
    {0, 110, "Couper"},
    {0, 111, "Supprimer"},
    {kSep, 0, nullptr},
    {0, 128, "Inv. Horz."},
    {0, 157, "Inv. Vert."},
    {kSep, 0, nullptr},
    {MF_END, 117, "Sélectionner une Position"},
    {MF_POPUP | MF_END, 0, "Affichage"},
    {0, 146, "Libre"},
    {0, 147, "10x10"},
    {0, 148, "16x16"},
    {kSep, 0, nullptr},
    {0, 249, "Position actuelle"},
    {0, 250, "Affichage grille"},
    {kSep, 0, nullptr},
    {0, 264, "Mosaïque"},
    {MF_END, 265, "Animation..."},
};
// Size in bytes, not in rows. It is taken here because only this file sees the array's bound.
extern const unsigned kZoomWindowMenuSize = sizeof kZoomWindowMenu;

// DS_CONTROL with WS_CHILD lets the dialog sit inside another window.
extern const QlDialogTemplate kZoomDialog = {DS_CONTROL | WS_CHILD | WS_VISIBLE, 0, 0, 0, 100, 16, nullptr,
                                             "MS UI Gothic", 9, QL_DIALOG_ITEMS(kZoomItems), nullptr, nullptr};

// There is no WS_VISIBLE: a modal call shows the dialog by itself, a modeless one needs
// ShowWindow.
extern const QlDialogTemplate kAnimeDialog = {DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                              0,
                                              0,
                                              0,
                                              258,
                                              222,
                                              "Test d'animation",
                                              "MS UI Gothic",
                                              9,
                                              QL_DIALOG_ITEMS(kAnimeItems),
                                              nullptr,
                                              nullptr};
