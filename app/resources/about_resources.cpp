// ADDIN_ABOUT_DIALOG "A propos des Plug-Ins...": the sorted list of loaded
// plug-ins (101), which scrolls sideways to show its long lines, and OK.
#include "resources/about_resources.h"

namespace {

// Lays out one fixed-size dialog as constant data: the item array holds the controls, and the
// exported template points to it and adds caption, font and size.
constexpr DWORD kC = WS_CHILD | WS_VISIBLE;

// LBS_SORT places each added string alphabetically, so a list index says nothing about the order
// of adding. WS_HSCROLL alone does not scroll: the dialog must also set a horizontal extent for
// the list.
const QlDialogItem kAddinAboutItems[] = {
    {"ListBox", "", 101, kC | WS_TABSTOP | WS_BORDER | WS_VSCROLL | WS_HSCROLL | LBS_SORT | LBS_NOINTEGRALHEIGHT, 0, 7,
     7, 286, 120},
    {"Button", "OK", IDOK, kC | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 243, 132, 50, 14},
};

}  // namespace

// The width follows from the items: list and button both end at 293 (7 + 286, 243 + 50), which
// leaves a margin of 7 in 300.
extern const QlDialogTemplate kAddinAboutDialog = {DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                                   0,
                                                   0,
                                                   0,
                                                   300,
                                                   153,
                                                   "A propos des Plug-Ins...",
                                                   "MS UI Gothic",
                                                   9,
                                                   QL_DIALOG_ITEMS(kAddinAboutItems),
                                                   nullptr,
                                                   nullptr};
