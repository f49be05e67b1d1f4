// PALETTE_MENU and LOADPAL_DIALOG ("from", "to" and "placed at" of a range load).
#include "resources/palette_resources.h"

namespace {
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
extern const unsigned kPaletteMenuSize = sizeof kPaletteMenu;

extern const QlDialogTemplate kLoadPaletteDialog = {DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 0, 178,
                                                   44, "Charger une palette", "MS UI Gothic", 9,
                                                   QL_DIALOG_ITEMS(kLoadItems), nullptr, nullptr};
