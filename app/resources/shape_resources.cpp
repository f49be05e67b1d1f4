// SHAPE_DIALOG (list, mode, kind picker, colours, outline, order, groups,
// painting into the image) and SHAPE_TEXT_DIALOG (the formatted-text editor).
#include "resources/shape_resources.h"

namespace {
// Provides two dialogs for the shape tool: a visible, modeless one with the shape list and its
// properties, and a modal text editor. Both draw on the same styles, and their owner-drawn buttons
// show nothing until the dialog's code paints them.
constexpr DWORD kC = WS_CHILD | WS_VISIBLE;
constexpr DWORD kPush = kC | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kRadio = kC | WS_TABSTOP | BS_AUTORADIOBUTTON;
// BS_CHECKBOX does not toggle by itself, unlike the automatic style. A click just notifies the
// dialog, whose code has to set the mark.
constexpr DWORD kCheck = kC | WS_TABSTOP | BS_CHECKBOX;
constexpr DWORD kOwner = kC | WS_TABSTOP | BS_OWNERDRAW;
// Despite the name there is no ES_NUMBER, so the field accepts signs, points and letters, and the
// reader has to parse and check the text.
constexpr DWORD kNumber = kC | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;

// LBS_EXTENDEDSEL allows several shapes to be selected with Shift and Ctrl, so code must ask for
// the set of selected items rather than a single index. WS_GROUP on field 1028 ends the group
// opened by radio button 1025.
const QlDialogItem kShapeItems[] = {
    {"ListBox", "", 1023, kC | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_EXTENDEDSEL, 0, 4, 4, 84, 120},
    {"Button", "Modifier", 1025, kRadio | WS_GROUP, 0, 94, 4, 44, 10},
    {"Button", "Nouveau", 1026, kRadio, 0, 140, 4, 44, 10},
    {"Button", "", 1027, kOwner, 0, 94, 16, 64, 64},
    {"Static", "Nbre de Pts", -1, kC | SS_LEFT, 0, 94, 84, 44, 8},
    {"Edit", "", 1028, kNumber | WS_GROUP, 0, 140, 82, 30, 12},
    {"Static", "AR-P", -1, kC | SS_LEFT, 0, 162, 16, 24, 8},
    {"Button", "", 1030, kOwner, 0, 162, 26, 20, 16},
    {"Static", "Contour", -1, kC | SS_LEFT, 0, 162, 44, 30, 8},
    {"Button", "", 1031, kOwner, 0, 162, 54, 20, 16},
    {"Static", "Epaisseur", -1, kC | SS_LEFT, 0, 94, 100, 44, 8},
    {"Edit", "", 1032, kNumber, 0, 140, 98, 30, 12},
    {"Static", "Transparence", -1, kC | SS_LEFT, 0, 94, 116, 50, 8},
    {"Button", "", 1034, kOwner, 0, 146, 112, 20, 16},
    {"Button", "Haut", 1035, kPush, 0, 4, 128, 40, 14},
    {"Button", "Bas", 1036, kPush, 0, 48, 128, 40, 14},
    {"Button", "Grouper", 1037, kPush, 0, 4, 146, 38, 14},
    {"Button", "Dégrouper", 1038, kPush, 0, 44, 146, 44, 14},
    {"Button", "Suppr", 1039, kPush, 0, 94, 130, 40, 14},
    {"Button", "Insérer du texte", 1042, kPush, 0, 136, 130, 62, 14},
    {"Button", "à une image", 1040, kPush, 0, 94, 146, 50, 14},
    {"Button", "à un calque", 1041, kPush, 0, 146, 146, 50, 14},
};

// The RICHEDIT class is registered by the rich edit library, which must be loaded first or the
// dialog cannot be created. ES_WANTRETURN makes Enter start a new line in the text instead of
// pressing OK. CBS_SORT reorders the combo's strings as they are added, so an index does not
// follow insertion order.
const QlDialogItem kShapeTextItems[] = {
    {"RICHEDIT", "", 1044, kC | WS_BORDER | WS_VSCROLL | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN, 0,
     4, 4, 200, 90},
    {"ComboBox", "", 1045, kC | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST | CBS_SORT, 0, 4, 100, 110, 120},
    {"Static", "Taille", -1, kC | SS_LEFT, 0, 120, 102, 24, 8},
    {"Edit", "", 1046, kNumber, 0, 146, 100, 30, 12},
    {"Button", "Couleur", 1048, kOwner, 0, 182, 98, 22, 16},
    {"Button", "Gras", 1049, kCheck, 0, 4, 118, 36, 10},
    {"Button", "Italique", 1050, kCheck, 0, 44, 118, 40, 10},
    {"Button", "Verticale", 1051, kCheck, 0, 88, 118, 44, 10},
    {"Static", "Espace : col.", -1, kC | SS_LEFT, 0, 4, 134, 48, 8},
    {"Edit", "", 1052, kNumber, 0, 54, 132, 30, 12},
    {"Static", "Espacement", -1, kC | SS_LEFT, 0, 96, 134, 45, 8},
    {"Edit", "", 1053, kNumber, 0, 142, 132, 30, 12},
    {"Button", "Gauche", 1054, kRadio | WS_GROUP, 0, 4, 150, 40, 10},
    {"Button", "Centre", 1055, kRadio, 0, 48, 150, 40, 10},
    {"Button", "Droite", 1056, kRadio, 0, 92, 150, 40, 10},
    {"Button", "OK", IDOK, kPush | BS_DEFPUSHBUTTON, 0, 112, 166, 44, 14},
    {"Button", "Annuler", IDCANCEL, kPush, 0, 160, 166, 44, 14},
};
}  // namespace

// Modeless: shown as it is made, beside the frame.
extern const QlDialogTemplate kShapeDialog = {WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | DS_MODALFRAME,
                                              0, 0, 0, 204, 166, "Outil Forme", "MS UI Gothic", 9,
                                              QL_DIALOG_ITEMS(kShapeItems), nullptr, nullptr};
// Margins are 6 here: 160 + 44 + 6 = 210 and 166 + 14 + 6 = 186.
extern const QlDialogTemplate kShapeTextDialog = {DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 0, 210,
                                                  186, "Insérer du texte", "MS UI Gothic", 9,
                                                  QL_DIALOG_ITEMS(kShapeTextItems), nullptr, nullptr};
