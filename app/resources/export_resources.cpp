// EXPORTALL_DIALOG "Exporter tous les calques" and ICHIRAN_DIALOG "Catalogue".
#include "resources/export_resources.h"

#include "files/layer_export.h"

namespace {

// Describes two modal-style option dialogs as constant data. Each item array lists its controls in
// tab order, and the template at the end points to its array and sets caption, font and size.
// Labels carry id -1 because no code needs to address them, while the fields use named ids shared
// with the code that reads them.
constexpr DWORD kC = WS_CHILD | WS_VISIBLE;
// ES_AUTOHSCROLL lets the text grow past the visible width of the box; without it typing stops at
// the right edge.
constexpr DWORD kEdit = kC | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;

// WS_GROUP on the first radio button opens the group and WS_GROUP on the prefix field ends it, so
// choosing one of the two buttons clears the other. Moving rows across these marks changes the
// grouping.
const QlDialogItem kExportItems[] = {
    {"Button", "Utiliser le nom du calque comme nom de fichier", IDC_EXPORT_BY_LAYER,
     kC | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON, 0, 7, 7, 220, 10},
    {"Button", "Nom du fichier + numéro de la séquence", IDC_EXPORT_BY_NUMBER, kC | BS_AUTORADIOBUTTON, 0, 7, 20, 220,
     10},
    {"Static", "Nom du fichier:", -1, kC | SS_LEFT, 0, 17, 36, 70, 8},
    {"Edit", "", IDC_EXPORT_PREFIX, kEdit | WS_GROUP, 0, 90, 34, 137, 12},
    {"Static", "Numéro séquence", -1, kC | SS_LEFT, 0, 17, 52, 70, 8},
    {"Edit", "", IDC_EXPORT_DIGITS, kEdit | ES_NUMBER, 0, 90, 50, 30, 12},
    {"Button", "Couleur BMP", IDC_EXPORT_COLOUR, kC | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 7, 68, 120, 10},
    {"Button", "OK", IDOK, kC | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 0, 121, 84, 50, 14},
    {"Button", "Annuler", IDCANCEL, kC | WS_TABSTOP | BS_PUSHBUTTON, 0, 177, 84, 50, 14},
};

// ES_NUMBER blocks typed non-digits only. Pasted text, an empty field or zero can still reach the
// code that reads the row count.
const QlDialogItem kIchiranItems[] = {
    {"Static", "Rangées:", -1, kC | SS_LEFT, 0, 7, 9, 40, 8},
    {"Edit", "", IDC_CATALOGUE_ROWS, kEdit | ES_NUMBER, 0, 50, 7, 40, 12},
    {"Button", "OK", IDOK, kC | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 0, 7, 26, 50, 14},
    {"Button", "Annuler", IDCANCEL, kC | WS_TABSTOP | BS_PUSHBUTTON, 0, 63, 26, 50, 14},
};

}  // namespace

// Fields and buttons end at 227 (90 + 137, 177 + 50) and the buttons' lower edge is 98 (84 + 14),
// so 234 x 105 leaves a margin of 7.
extern const QlDialogTemplate kExportAllDialog = {DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                                  0,
                                                  0,
                                                  0,
                                                  234,
                                                  105,
                                                  "Exporter tous les calques",
                                                  "MS UI Gothic",
                                                  9,
                                                  QL_DIALOG_ITEMS(kExportItems),
                                                  nullptr,
                                                  nullptr};

// Same margin of 7: the cancel button ends at 113 (63 + 50) and 40 (26 + 14), giving 120 x 47.
extern const QlDialogTemplate kIchiranDialog = {DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                                0,
                                                0,
                                                0,
                                                120,
                                                47,
                                                "Catalogue",
                                                "MS UI Gothic",
                                                9,
                                                QL_DIALOG_ITEMS(kIchiranItems),
                                                nullptr,
                                                nullptr};
