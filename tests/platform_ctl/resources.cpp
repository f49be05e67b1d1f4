// The resource table of the control tests: a dialog with every control
// kind (below the toolbar along its top), a menu, accelerators, strings and a small bitmap.
#include "ctl_resources.h"

namespace {

const DWORD kC = WS_CHILD | WS_VISIBLE;

// Order matters here. UDS_AUTOBUDDY takes the control just before the up-down as its buddy, so the
// kWidth edit must stay directly above it. WS_GROUP on kRadio16 opens the radio group and the one
// on kSwatch ends it; a control put between them would join it. Labels and frames that no code
// looks up have id -1. The toolbar and status bar have no size because they place themselves.
const QlDialogItem kAllItems[] = {
    {"Static", "Largeur", -1, kC | SS_LEFT, 0, 7, 26, 40, 8},
    {"Edit", "16", ctlres::kWidth, kC | WS_BORDER | WS_TABSTOP | ES_NUMBER, 0, 50, 24, 40, 12},
    {UPDOWN_CLASSA, "", ctlres::kWidthSpin, kC | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_NOTHOUSANDS, 0, 90, 24, 10, 12},
    {"Button", "Options", -1, kC | BS_GROUPBOX, 0, 110, 20, 100, 56},
    {"Button", "Interlacé", ctlres::kCheck, kC | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 116, 30, 80, 10},
    {"Button", "16", ctlres::kRadio16, kC | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 0, 116, 44, 40, 10},
    {"Button", "256", ctlres::kRadio256, kC | BS_AUTORADIOBUTTON, 0, 160, 44, 40, 10},
    {"Button", "Couleur", ctlres::kSwatch, kC | WS_TABSTOP | WS_GROUP | BS_OWNERDRAW, 0, 116, 58, 40, 14},
    {"Edit", "ligne un\r\nligne deux", ctlres::kNotes, kC | WS_BORDER | WS_TABSTOP | ES_MULTILINE, 0, 7, 42, 90, 30},
    {"ListBox", "", ctlres::kList, kC | WS_BORDER | WS_TABSTOP | LBS_NOTIFY, 0, 7, 78, 60, 40},
    {"ComboBox", "", ctlres::kZoom, kC | WS_TABSTOP | CBS_DROPDOWNLIST, 0, 74, 78, 60, 60},
    {"ComboBox", "", ctlres::kFace, kC | WS_TABSTOP | CBS_DROPDOWN, 0, 140, 78, 70, 60},
    {"ScrollBar", "", ctlres::kScroll, kC | SBS_HORZ, 0, 74, 96, 60, 10},
    {TRACKBAR_CLASSA, "", ctlres::kTrack, kC | WS_TABSTOP, 0, 140, 94, 70, 16},
    {"Static", "", ctlres::kPicture, kC | SS_BITMAP, 0, 74, 110, 20, 10},
    {"Static", "", -1, kC | SS_ETCHEDFRAME, 0, 100, 110, 30, 10},
    {WC_LISTVIEWA, "", ctlres::kLayers, kC | WS_BORDER | LVS_REPORT | LVS_SINGLESEL, 0, 7, 122, 110, 36},
    {RICHEDIT_CLASSA, "", ctlres::kRich, kC | WS_BORDER | ES_MULTILINE, 0, 120, 122, 90, 36},
    {TOOLBARCLASSNAMEA, "", ctlres::kTools, kC, 0, 0, 0, 0, 0},
    {"Button", "OK", IDOK, kC | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 0, 100, 164, 50, 14},
    {"Button", "Annuler", IDCANCEL, kC | WS_TABSTOP | BS_PUSHBUTTON, 0, 156, 164, 50, 14},
    {STATUSCLASSNAMEA, "", ctlres::kStatus, kC, 0, 0, 0, 0, 0},
};

// Sizes are in dialog units. The OK row ends at 164 + 14 = 178, which leaves 16 of the 194 units
// below it for the status bar.
const QlDialogTemplate kAll = {DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                               0,
                               0,
                               0,
                               220,
                               194,
                               "Toutes les commandes",
                               "MS UI Gothic",
                               10,
                               QL_DIALOG_ITEMS(kAllItems),
                               nullptr,
                               nullptr};

// The tree is written flat, depth first: MF_POPUP opens a level whose items follow at once, and
// MF_END marks the last item of a level. So 145 ends Calques, 110 ends "&Image", and "Fe&nêtre"
// carries both flags: it is the bar's last item and opens a level that 130 ends. A misplaced
// MF_END moves all later items to another level.
const QlMenuItem kMenu[] = {
    {MF_POPUP, 0, "&Fichier"},
    {0, 101, "&Nouveau...\tCtrl+N"},
    {MF_GRAYED, 103, "&Enregistrer\tCtrl+S"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_END, 106, "&Quitter"},
    {MF_POPUP, 0, "&Image"},
    {MF_POPUP, 0, "Calques"},
    {MF_CHECKED | MF_END, 145, "Afficher"},
    {MF_END, 110, "Inverser"},
    {MF_POPUP | MF_END, 0, "Fe&nêtre"},
    {MF_END, 130, "Cascade"},
};

// 103 is greyed in kMenu, while 134 and 111 are not in it at all; the accelerator test relies on
// both.
const ACCEL kAccel[] = {
    {FVIRTKEY | FCONTROL, 'N', 101},
    {FVIRTKEY | FCONTROL, 'S', 103},
    {FVIRTKEY, VK_F1, 134},
    {FVIRTKEY | FCONTROL | FSHIFT, 'Z', 111},
};

// These ids are also menu commands and toolbar buttons, which is how help texts and tooltips find
// them.
const QlStringEntry kStrings[] = {
    {101, "Crée une nouvelle image"},
    {106, "Quitte Quillet"},
};
// A second table, so that lookup has to go past the first one.
const QlStringEntry kMoreStrings[] = {
    {40021, "Imprime l'image"},
};

// A 2 x 2 24-bit BMP: red, green on the bottom row; blue, white on top.
const unsigned char kSwatchBmp[] = {
    'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,
    40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 16, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 255, 0, 255, 0, 0, 0,
    255, 0, 0, 255, 255, 255, 0, 0,
};

}  // namespace

// An entry is identified by type and name together, so the menu and the accelerators can both be
// QUILLET_MENU. The sizes are in bytes and need sizeof on the arrays themselves; on a pointer it
// would give the pointer's size. The empty entry ends the table and must stay last.
QL_RESOURCE_TABLE{
    {RT_DIALOG, "ALL_CONTROLS", &kAll, sizeof kAll},
    {RT_MENU, "QUILLET_MENU", kMenu, sizeof kMenu},
    {RT_ACCELERATOR, "QUILLET_MENU", kAccel, sizeof kAccel},
    {RT_BITMAP, "SWATCH", kSwatchBmp, sizeof kSwatchBmp},
    {RT_STRING, MAKEINTRESOURCEA(1), kStrings, sizeof kStrings},
    {RT_STRING, MAKEINTRESOURCEA(2), kMoreStrings, sizeof kMoreStrings},
    {},
};
