// SETUP_DIALOG "Préférences": the dither choice and five switches. Control
// ids are those of state/settings.h.
#include "resources/settings_resources.h"

#include "state/settings.h"

namespace {

// Builds the preferences dialog from one array of controls and one template. The controls carry no
// starting state, so the dialog's code has to set the check marks when it opens and read them back
// by id.
constexpr DWORD kC = WS_CHILD | WS_VISIBLE;
// The automatic style toggles the mark on each click without help from the dialog's code.
constexpr DWORD kCheck = kC | WS_TABSTOP | BS_AUTOCHECKBOX;

// The three dither buttons form a radio group that opens at the diffusion button and ends at the
// WS_GROUP of the check box for IDC_SETUP_ASK_SAVE. Removing either flag would change which
// controls belong together. Just the first of the three is a tab stop; the arrow keys reach the
// others.
const QlDialogItem kSetupItems[] = {
    {"Button", "Tramage", -1, kC | BS_GROUPBOX, 0, 7, 4, 236, 58},
    {"Button", "Demander la méthode de tramage", IDC_SETUP_ASK_DITHER, kCheck | WS_GROUP, 0, 14, 15, 220, 10},
    {"Button", "Erreur diffusion", IDC_SETUP_DIFFUSION, kC | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 0, 14, 29,
     220, 10},
    {"Button", "Trame", IDC_SETUP_ORDERED, kC | BS_AUTORADIOBUTTON, 0, 14, 40, 220, 10},
    {"Button", "Rien", IDC_SETUP_NO_DITHER, kC | BS_AUTORADIOBUTTON, 0, 14, 51, 220, 10},
    {"Button", "Demander si réécriture", IDC_SETUP_ASK_SAVE, kCheck | WS_GROUP, 0, 7, 68, 236, 10},
    {"Button", "Espace autour de l'image", IDC_SETUP_USE_SPACE, kCheck, 0, 7, 81, 236, 10},
    {"Button", "Image au démarrage", IDC_SETUP_STARTUP_DISP, kCheck, 0, 7, 94, 236, 10},
    {"Button", "Menu des calques ( non coché = menu Animation )", IDC_SETUP_LAYER_MANAGER, kCheck, 0, 7, 107, 236,
     10},
    {"Button", "Utiliser les instructions MMX", IDC_SETUP_MMX, kCheck, 0, 7, 120, 236, 10},
    {"Static", "# Ne pas cocher si votre PC ne gère pas la téchnologie MMX.", -1, kC | SS_LEFT, 0, 17, 132, 226, 8},
    {"Button", "OK", IDOK, kC | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 0, 137, 148, 50, 14},
    {"Button", "Annuler", IDCANCEL, kC | WS_TABSTOP | BS_PUSHBUTTON, 0, 193, 148, 50, 14},
};

}  // namespace

// Sized for a margin of 7: 193 + 50 + 7 = 250 and 148 + 14 + 7 = 169.
extern const QlDialogTemplate kSetupDialog = {DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                              0,
                                              0,
                                              0,
                                              250,
                                              169,
                                              "Préférences",
                                              "MS UI Gothic",
                                              9,
                                              QL_DIALOG_ITEMS(kSetupItems),
                                              nullptr,
                                              nullptr};
