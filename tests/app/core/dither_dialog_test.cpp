/*
 * Runs the dither-method dialog procedure in a real modal dialog and checks which radio button a
 * stored method presets and which method OK returns. DialogBoxIndirectParamA blocks until the
 * dialog closes, so Driver wraps the procedure and plays the user's part from inside, steered by a
 * Script that also carries its finding back to the test.
 */
#include <gtest/gtest.h>

#include "core/image/dib_image.h"
#include "core/ui/dither_dialog.h"
#include "qlwin.h"
#include "testutil.h"

namespace {

bool AppReady() { return qltest::start_application("test_app_core"); }

const QlDialogItem kItems[] = {
    {"Button", "Erreur diffusion", 1000, WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON | WS_GROUP, 0, 7, 7, 80, 10},
    {"Button", "Trame", 1001, WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, 0, 7, 19, 80, 10},
    {"Button", "Rien", 1002, WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, 0, 7, 31, 80, 10},
    {"Button", "OK", IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 7, 45, 50, 14},
};
const QlDialogTemplate kDialog = {DS_MODALFRAME | WS_POPUP | WS_CAPTION, 0, 0, 0, 120, 64,
                                  "Image pleine couleur -> 8 bit couleurs", nullptr, 0, QL_DIALOG_ITEMS(kItems),
                                  nullptr, nullptr};

// What the test does inside the running dialog.
struct Script {
    int preset;
    int click;          // radio to check before OK, or 0
    int checked_at_start = 0;
};
// The dialog's init parameter already carries the preset, so Driver gets its script through this
// pointer, which must be set before the dialog opens.
Script* script;

INT_PTR CALLBACK Driver(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    const INT_PTR r = DitherMethodDlgProc(dialog, message, wparam, lparam);
    // The real procedure has already handled the message, so its preset can be read here before
    // the scripted click changes it.
    if (message == WM_INITDIALOG) {
        for (int id = 1000; id <= 1002; ++id)
            if (IsDlgButtonChecked(dialog, id) == BST_CHECKED) script->checked_at_start = id;
        if (script->click) CheckRadioButton(dialog, 1000, 1002, script->click);
        // Posted messages wait until initialisation is over and then arrive in order. If IDCANCEL
        // closed the dialog, its result would reach the test instead of the one from OK.
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);   // closing otherwise does nothing
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    }
    return r;
}

TEST(DitherMethodDialog, PresetAndResult) {
    if (!AppReady()) GTEST_SKIP() << "no display backend";
    struct Case {
        int preset, click, checked_at_start, result;
    } cases[] = {
        {DITHER_DIFFUSION, 0, 1000, DITHER_DIFFUSION},
        {DITHER_NONE, 0, 1002, DITHER_NONE},
        {DITHER_ORDERED, 0, 1001, DITHER_ORDERED},
        {7, 0, 1001, DITHER_ORDERED},   // any other stored value: "Trame"
        {DITHER_ORDERED, 1000, 1001, DITHER_DIFFUSION},
        {DITHER_DIFFUSION, 1002, 1000, DITHER_NONE},
    };
    for (const Case& c : cases) {
        Script s{c.preset, c.click};
        script = &s;
        const INT_PTR r = DialogBoxIndirectParamA(GetModuleHandleA(nullptr), &kDialog, nullptr, Driver, c.preset);
        EXPECT_EQ(s.checked_at_start, c.checked_at_start) << c.preset;
        EXPECT_EQ(r, c.result) << c.preset << " click " << c.click;
    }
}

}  // namespace
