// FONT_DIALOG: the font family list, size, angle, spacing, bold and italic.
#include "resources/text_tool_resources.h"

namespace {
// Each set starts from kC, so a control is a visible child as soon as the dialog exists. kNumber
// scrolls sideways but has no ES_NUMBER, so the boxes also take a minus sign or a decimal point,
// and whoever reads them must parse free text.
constexpr DWORD kC = WS_CHILD | WS_VISIBLE;
constexpr DWORD kNumber = kC | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
constexpr DWORD kCheck = kC | WS_TABSTOP | BS_AUTOCHECKBOX;

// LBS_SORT orders the families alphabetically, so a list index does not tell in which order they
// were added.
const QlDialogItem kFontItems[] = {
    {"Static", "Choisir une police", -1, kC | SS_LEFT, 0, 4, 4, 100, 8},
    {"ListBox", "", 101, kC | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_SORT, 0, 4, 14, 110, 90},
    {"Static", "Taille", -1, kC | SS_LEFT, 0, 120, 14, 40, 8},
    {"Edit", "", 102, kNumber, 0, 120, 24, 40, 12},
    {"Static", "Angle", -1, kC | SS_LEFT, 0, 120, 40, 40, 8},
    {"Edit", "", 103, kNumber, 0, 120, 50, 40, 12},
    {"Static", "Espacement", -1, kC | SS_LEFT, 0, 120, 66, 46, 8},
    {"Edit", "", 104, kNumber, 0, 120, 76, 40, 12},
    {"Button", "Gras", 107, kCheck, 0, 4, 108, 40, 10},
    {"Button", "Italique", 108, kCheck, 0, 50, 108, 44, 10},
};
}  // namespace

// The lowest row ends at 108 + 10 = 118 of the 122 units.
extern const QlDialogTemplate kFontDialog = {WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_MODALFRAME, 0, 0, 0, 172, 122,
                                             "Insérer du texte", "MS UI Gothic", 9, QL_DIALOG_ITEMS(kFontItems),
                                             nullptr, nullptr};
