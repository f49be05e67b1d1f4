// Templates of the album window and the colour chooser.
#include "resources/image_command_resources.h"

namespace {

// Describes two dialogs as constant data: a window to browse and name stored entries, and a small
// prompt for a colour number. Their literal ids are the link to the dialog code and must match it.
constexpr DWORD kC = WS_CHILD | WS_VISIBLE;
constexpr DWORD kPush = kC | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kText = kC | SS_LEFT;

// The list has no LBS_SORT, so strings keep the order in which they are added, and LBS_NOTIFY is
// needed to hear of selection changes. "Fermer" is IDOK, so with standard dialog handling Enter in
// the name field closes the window.
const QlDialogItem kAlbumItems[] = {
    {"Static", "", 301, kC | SS_OWNERDRAW, 0, 6, 6, 120, 90},
    {"Static", "", 300, kText, 0, 6, 100, 120, 8},
    {"Button", "Copier", 102, kPush, 0, 132, 6, 50, 14},
    {"Button", "Coller", 104, kPush, 0, 132, 24, 50, 14},
    {"Button", "Supprimer", 105, kPush, 0, 132, 42, 50, 14},
    {"Static", "Nom", -1, kText, 0, 6, 114, 20, 8},
    {"Edit", "", 103, kC | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 0, 28, 112, 98, 12},
    {"ListBox", "", 101, kC | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, 0, 6, 130,
     120, 70},
    {"Button", "Fermer", IDOK, kPush, 0, 132, 186, 50, 14},
};

// The owner-drawn swatch is the sole item with id -1; a second one would make its WM_DRAWITEM
// ambiguous by id.
const QlDialogItem kSelectColourItems[] = {
    {"Edit", "", 101, kC | WS_BORDER | WS_TABSTOP | ES_NUMBER, 0, 8, 8, 40, 12},
    {"Static", "", -1, kC | SS_OWNERDRAW, 0, 60, 6, 24, 16},
    {"Button", "Pipette", 102, kPush, 0, 92, 6, 44, 14},
    {"Button", "OK", IDOK, kPush | BS_DEFPUSHBUTTON, 0, 38, 30, 44, 14},
    {"Button", "Annuler", IDCANCEL, kPush, 0, 92, 30, 44, 14},
};

}  // namespace

// WS_VISIBLE makes this window appear on creation; the colour chooser below leaves that to its
// caller.
extern const QlDialogTemplate kAlbumDialog = {WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 0, 0, 0, 188, 206,
                                              "Album", "MS UI Gothic", 9, QL_DIALOG_ITEMS(kAlbumItems), nullptr,
                                              nullptr};
extern const QlDialogTemplate kSelectColourDialog = {DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 0,
                                                     144, 52, "Sélectionner une Couleur", "MS UI Gothic", 9,
                                                     QL_DIALOG_ITEMS(kSelectColourItems), nullptr, nullptr};
