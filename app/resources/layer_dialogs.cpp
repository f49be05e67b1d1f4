// The layer windows' dialog templates: the manager with its button bar and
// properties, the classic layer dialog and the modal layer picker. The
// field ids are shared by the classic dialog and the properties.
#include "resources/layer_resources.h"

namespace {

// Describes the layer windows as constant data: shared style sets go into arrays of control rows,
// and each array feeds one dialog template at the end. The properties window and the classic
// dialog splice in the same rows through QL_LAYER_FIELDS, at different offsets. The button bar and
// the classic dialog also agree on ids 107 to 110 for new, delete and the two ordering buttons, so
// a changed id has to change in both. Row order matters as well, because Windows takes tab order
// and radio groups from the order of the controls.
constexpr DWORD kC = WS_CHILD | WS_VISIBLE;
constexpr DWORD kEdit = kC | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
// ES_NUMBER refuses typed characters other than digits, but pasted text can still hold others, so
// a reader of the field has to check the value. The four zone fields use kEdit instead and
// therefore accept a minus sign.
constexpr DWORD kNumber = kEdit | ES_NUMBER;
constexpr DWORD kCheck = kC | WS_TABSTOP | BS_AUTOCHECKBOX;
// An automatic radio button clears the others of its group. The group runs from a control with
// WS_GROUP to the next one that has it: 150 opens it and check box 123 closes it, leaving 150 to
// 153 exclusive.
constexpr DWORD kRadio = kC | WS_TABSTOP | BS_AUTORADIOBUTTON;
constexpr DWORD kPush = kC | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kText = kC | SS_LEFT;
// WS_VISIBLE makes a modeless window appear as soon as it is created, without a separate call to
// show it.
constexpr DWORD kModeless = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;

// The fields, placed from (x, y); kept one control a line.
// clang-format off
#define QL_LAYER_FIELDS(x, y)                                                              \
    {"Static", "Nom du calque", -1, kText, 0, x, y + 2, 54, 8},                            \
    {"Edit", "", 102, kEdit, 0, x + 56, y, 86, 12},                                        \
    {"Button", "Activé", 103, kCheck, 0, x + 148, y + 1, 40, 10},                          \
    {"Static", "Trans coul.", -1, kText, 0, x, y + 18, 40, 8},                             \
    {"Edit", "", 104, kNumber, 0, x + 42, y + 16, 34, 12},                                 \
    {"Static", "AR-P coul.", -1, kText, 0, x + 82, y + 18, 40, 8},                         \
    {"Edit", "", 106, kNumber, 0, x + 124, y + 16, 34, 12},                                \
    {"Button", "Toujours", 112, kCheck, 0, x + 162, y + 17, 46, 10},                       \
    {"Static", "Opacité", -1, kText, 0, x, y + 34, 40, 8},                                 \
    {"Edit", "", 105, kNumber, 0, x + 42, y + 32, 34, 12},                                 \
    {"Button", "Utiliser un masque pendant le rendu", 111, kCheck, 0, x + 82, y + 33, 146, 10}, \
    {"Static", "Intervalle", -1, kText, 0, x, y + 50, 40, 8},                              \
    {"Edit", "", 113, kNumber, 0, x + 42, y + 48, 34, 12},                                 \
    {"Static", "[ms]", -1, kText, 0, x + 80, y + 50, 20, 8},                               \
    {"Static", "Zone:", -1, kText, 0, x, y + 66, 24, 8},                                   \
    {"Edit", "", 117, kEdit, 0, x + 26, y + 64, 30, 12},                                   \
    {"Edit", "", 118, kEdit, 0, x + 58, y + 64, 30, 12},                                   \
    {"Static", "Surf", -1, kText, 0, x + 92, y + 66, 20, 8},                               \
    {"Edit", "", 119, kEdit, 0, x + 114, y + 64, 30, 12},                                  \
    {"Edit", "", 120, kEdit, 0, x + 146, y + 64, 30, 12},                                  \
    {"Button", "Rien", 150, kRadio | WS_GROUP, 0, x, y + 82, 34, 10},                      \
    {"Button", "Empiler", 151, kRadio, 0, x + 36, y + 82, 42, 10},                         \
    {"Button", "Redessiner", 152, kRadio, 0, x + 80, y + 82, 54, 10},                      \
    {"Button", "Redessiner précédente", 153, kRadio, 0, x + 136, y + 82, 98, 10},          \
    {"Button", "Entrée d'utilisateur", 123, kCheck | WS_GROUP, 0, x, y + 96, 80, 10},      \
    {"Button", "Activer la transparence", 124, kCheck, 0, x + 84, y + 96, 100, 10}
// clang-format on

const QlDialogItem kManagerItems[] = {
    {WC_LISTVIEWA, "", 101,
     kC | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDRAWFIXED |
         LVS_NOCOLUMNHEADER,
     0, 0, 0, 160, 160},
};

// Two rows of buttons, at y 2 and y 18. The lower row ends at 18 + 14 = 32, inside the bar's
// height of 34.
const QlDialogItem kButtonItems[] = {
    {"Button", "Nouveau Calque", 107, kPush, 0, 2, 2, 66, 14},
    {"Button", "Supprimer", 108, kPush, 0, 70, 2, 50, 14},
    {"Button", "Fusion ci-dessous", 1086, kPush, 0, 122, 2, 72, 14},
    {"Button", "Propriétés", 1088, kPush, 0, 2, 18, 56, 14},
    {"Button", "En haut", 109, kPush, 0, 60, 18, 36, 14},
    {"Button", "En bas", 110, kPush, 0, 98, 18, 36, 14},
    {"Button", "Révéler/Cacher", 1087, kPush, 0, 136, 18, 58, 14},
};

// The field macro has no trailing comma, so the caller supplies it. With y = 6 the last field row
// ends at 6 + 96 + 10 = 112, just above the close button at 116.
const QlDialogItem kPropItems[] = {
    QL_LAYER_FIELDS(6, 6),
    {"Button", "Fermer", IDOK, kPush | BS_DEFPUSHBUTTON, 0, 190, 116, 44, 14},
};

// The list and the owner-drawn area 200 share top 14 and height 80, so they line up.
// LBS_NOINTEGRALHEIGHT keeps that height exact where the list box would otherwise shrink to whole
// rows. The fields start at 118 and end at 224, above the close button at 228, which has its own
// id 1069 here and not IDOK.
const QlDialogItem kLayerItems[] = {
    {"Static", "Calque actuel", -1, kText, 0, 6, 4, 60, 8},
    {"ListBox", "", 101, kC | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, 0, 6, 14, 90,
     80},
    {"Static", "", 200, kC | SS_OWNERDRAW, 0, 102, 14, 134, 80},
    {"Button", "Nouveau Calque", 107, kPush, 0, 6, 98, 66, 14},
    {"Button", "Supprimer", 108, kPush, 0, 74, 98, 50, 14},
    {"Button", "En haut", 109, kPush, 0, 126, 98, 36, 14},
    {"Button", "En bas", 110, kPush, 0, 164, 98, 36, 14},
    QL_LAYER_FIELDS(6, 118),
    {"Button", "Fermer", 1069, kPush, 0, 192, 228, 44, 14},
};

// LBS_NOTIFY is what makes the list report selection changes and double clicks to the dialog.
const QlDialogItem kSelectItems[] = {
    {"ListBox", "", 101, kC | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, 0, 6, 6, 110,
     80},
    {"Button", "OK", IDOK, kPush | BS_DEFPUSHBUTTON, 0, 122, 6, 44, 14},
    {"Button", "Annuler", IDCANCEL, kPush, 0, 122, 24, 44, 14},
};

}  // namespace

// The list view class comes from the common controls library, which must be loaded before this
// dialog is created. The thick frame lets the user resize the window, so the list's 160 by 160 is
// just its starting size.
extern const QlDialogTemplate kLayerManagerDialog = {kModeless | WS_THICKFRAME, 0, 0, 0, 196, 200, "Calques",
                                                     "MS UI Gothic", 9, QL_DIALOG_ITEMS(kManagerItems), nullptr,
                                                     nullptr};
// A child dialog as wide as the manager's 196 units. DS_CONTROL lets the keyboard move through its
// buttons as part of the parent dialog.
extern const QlDialogTemplate kLayerButtonDialog = {WS_CHILD | WS_VISIBLE | DS_CONTROL, 0, 0, 0, 196, 34, "",
                                                    "MS UI Gothic", 9, QL_DIALOG_ITEMS(kButtonItems), nullptr,
                                                    nullptr};
extern const QlDialogTemplate kLayerPropDialog = {
    kModeless, 0, 0, 0, 242, 136, "Propriétés", "MS UI Gothic", 9, QL_DIALOG_ITEMS(kPropItems), nullptr, nullptr};
extern const QlDialogTemplate kLayerDialog = {
    kModeless, 0, 0, 0, 242, 248, "Calques", "MS UI Gothic", 9, QL_DIALOG_ITEMS(kLayerItems), nullptr, nullptr};
// No WS_VISIBLE is needed here, since the modal dialog functions show the window themselves.
extern const QlDialogTemplate kSelectLayerDialog = {DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 0, 172,
                                                    92, "Choisir un calque", "MS UI Gothic", 9,
                                                    QL_DIALOG_ITEMS(kSelectItems), nullptr, nullptr};
