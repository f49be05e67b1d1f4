// PPROOM_DIALOG "Room data pour PostPet" and OYATSU_DIALOG "Casse-croûte:
// pour PostPet".
#include "resources/pac_resources.h"

#include "files/pac_dialogs.h"

namespace {

// Holds the controls and templates of two modal dialogs, one for room data and one for snack data.
// Both build their rows from the same few styles and finish with an IDOK and an IDCANCEL button.
// Control ids come from the included header, so dialog code can find a control whatever its
// caption or position. Labels and group boxes use -1, as they are not meant to be looked up.
constexpr DWORD kC = WS_CHILD | WS_VISIBLE;
constexpr DWORD kEdit = kC | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
// Without ES_AUTOHSCROLL the field stops taking characters once its visible width is full, so
// narrowing a number field also shortens what can be typed.
constexpr DWORD kNumber = kC | WS_TABSTOP | WS_BORDER | ES_NUMBER;
// For a drop-down list the height in the row includes the opened list. The 120 units of the room
// combos are therefore mostly list, not the closed box.
constexpr DWORD kCombo = kC | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
constexpr DWORD kCheck = kC | WS_TABSTOP | BS_AUTOCHECKBOX;
// There is no WS_TABSTOP here: the first button of each group adds it together with WS_GROUP. Tab
// then enters the group once and the arrow keys move inside it.
constexpr DWORD kRadio = kC | BS_AUTORADIOBUTTON;

// The colour and mask buttons form one radio group, closed by WS_GROUP on the automatic clipping
// check box. The group box around them is just a drawn frame and does not make them exclusive.
const QlDialogItem kRoomItems[] = {
    {"Static", "Partie", -1, kC | SS_LEFT, 0, 7, 9, 40, 8},
    {"ComboBox", "", IDC_ROOM_PART, kCombo, 0, 50, 7, 120, 120},
    {"Static", "Calque", -1, kC | SS_LEFT, 0, 7, 27, 40, 8},
    {"ComboBox", "", IDC_ROOM_LAYER, kCombo, 0, 50, 25, 120, 120},
    {"Button", "Auto", IDC_ROOM_AUTO, kC | WS_TABSTOP | BS_PUSHBUTTON, 0, 176, 24, 40, 14},
    {"Button", "Transparence", -1, kC | BS_GROUPBOX, 0, 7, 44, 209, 38},
    {"Button", "Couleur transparente", IDC_ROOM_BY_COLOUR, kRadio | WS_GROUP | WS_TABSTOP, 0, 14, 55, 190, 10},
    {"Button", "Utiliser les données des masques", IDC_ROOM_BY_MASK, kRadio, 0, 14, 67, 190, 10},
    {"Button", "Auto clipping", IDC_ROOM_AUTO_CLIP, kCheck | WS_GROUP, 0, 7, 87, 120, 10},
    {"Static", "Nom", -1, kC | SS_LEFT, 0, 7, 104, 40, 8},
    {"Edit", "", IDC_ROOM_NAME, kEdit, 0, 50, 102, 166, 12},
    {"Static", "Créateur", -1, kC | SS_LEFT, 0, 7, 120, 40, 8},
    {"Edit", "", IDC_ROOM_CREATOR, kEdit, 0, 50, 118, 166, 12},
    {"Button", "OK", IDOK, kC | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 0, 110, 138, 50, 14},
    {"Button", "Annuler", IDCANCEL, kC | WS_TABSTOP | BS_PUSHBUTTON, 0, 166, 138, 50, 14},
};

// The first five tastes use consecutive ids, IDC_SNACK_SWEET to IDC_SNACK_SWEET + 4, so a choice
// can be handled as an offset; their order here and the numbering belong together. The secret
// taste has an id of its own but sits in the same radio group, which ends at the WS_GROUP of the
// number field beside it. That button is 40 wide where the others are 90: it ends at 14 + 40 = 54
// and leaves room for the field at 58.
const QlDialogItem kSnackItems[] = {
    {"Static", "Nom:", -1, kC | SS_LEFT, 0, 7, 9, 50, 8},
    {"Edit", "", IDC_SNACK_NAME, kEdit, 0, 60, 7, 176, 12},
    {"Static", "Créateur:", -1, kC | SS_LEFT, 0, 7, 25, 50, 8},
    {"Edit", "", IDC_SNACK_CREATOR, kEdit, 0, 60, 23, 176, 12},
    {"Static", "Commentaire:", -1, kC | SS_LEFT, 0, 7, 41, 50, 8},
    {"Edit", "", IDC_SNACK_COMMENT, kEdit, 0, 60, 39, 176, 12},
    {"Button", "Goût", -1, kC | BS_GROUPBOX, 0, 7, 56, 110, 88},
    {"Button", "Doux", IDC_SNACK_SWEET, kRadio | WS_GROUP | WS_TABSTOP, 0, 14, 67, 90, 10},
    {"Button", "Amer", IDC_SNACK_SWEET + 1, kRadio, 0, 14, 79, 90, 10},
    {"Button", "Etrange", IDC_SNACK_SWEET + 2, kRadio, 0, 14, 91, 90, 10},
    {"Button", "Chaud", IDC_SNACK_SWEET + 3, kRadio, 0, 14, 103, 90, 10},
    {"Button", "Autre", IDC_SNACK_SWEET + 4, kRadio, 0, 14, 115, 90, 10},
    {"Button", "Secret", IDC_SNACK_SECRET, kRadio, 0, 14, 127, 40, 10},
    {"Edit", "", IDC_SNACK_SECRET_TASTE, kNumber | WS_GROUP, 0, 58, 126, 40, 12},
    {"Static", "Fraîcheur", -1, kC | SS_LEFT, 0, 124, 60, 50, 8},
    {"Edit", "", IDC_SNACK_FRESHNESS, kNumber, 0, 178, 58, 44, 12},
    {"Button", "Toujours frais", IDC_SNACK_ALWAYS_FRESH, kCheck, 0, 124, 72, 110, 10},
    {"Static", "Nombre", -1, kC | SS_LEFT, 0, 124, 88, 50, 8},
    {"Edit", "", IDC_SNACK_COUNT, kNumber, 0, 178, 86, 44, 12},
    {"Button", "Fenite num", IDC_SNACK_NO_LIMIT, kCheck, 0, 124, 100, 110, 10},
    {"Static", "Numéro", -1, kC | SS_LEFT, 0, 124, 116, 50, 8},
    {"Edit", "", IDC_SNACK_NUMBER, kNumber, 0, 178, 114, 44, 12},
    {"Static", "Calories", -1, kC | SS_LEFT, 0, 124, 132, 50, 8},
    {"Edit", "", IDC_SNACK_CALORIES, kNumber, 0, 178, 130, 44, 12},
    {"Static", "Son", -1, kC | SS_LEFT, 0, 124, 148, 50, 8},
    {"Edit", "", IDC_SNACK_SOUND, kNumber, 0, 178, 146, 44, 12},
    {"Button", "Masque automatique", IDC_SNACK_AUTO_MASK, kCheck, 0, 7, 150, 110, 10},
    {"Button", "OK", IDOK, kC | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 0, 130, 166, 50, 14},
    {"Button", "Annuler", IDCANCEL, kC | WS_TABSTOP | BS_PUSHBUTTON, 0, 186, 166, 50, 14},
};

}  // namespace

// The size leaves a margin of 7 after the last button: 166 + 50 + 7 = 223 across and 138 + 14 + 7
// = 159 down.
extern const QlDialogTemplate kPpRoomDialog = {DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                               0,
                                               0,
                                               0,
                                               223,
                                               159,
                                               "Room data pour PostPet",
                                               "MS UI Gothic",
                                               9,
                                               QL_DIALOG_ITEMS(kRoomItems),
                                               nullptr,
                                               nullptr};

// The same margin of 7 applies: 186 + 50 + 7 = 243 and 166 + 14 + 7 = 187. A row added at the
// bottom needs a taller template.
extern const QlDialogTemplate kOyatsuDialog = {DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                               0,
                                               0,
                                               0,
                                               243,
                                               187,
                                               "Casse-croûte: pour PostPet",
                                               "MS UI Gothic",
                                               9,
                                               QL_DIALOG_ITEMS(kSnackItems),
                                               nullptr,
                                               nullptr};
