// The settings dialog of a pen built from a table of trackbars, each bound
// to one setting, with the settings and the dialog's place in the registry
// (HKEY_CURRENT_USER\<key>, REG_DWORD "wnd_left", "wnd_top" and one value
// per stored setting). Values read are clamped to their ranges. Opening
// twice keeps one dialog; closing twice is harmless.
#pragma once

#include <cstdint>

#include "qlwin.h"

namespace nib {

// One stored DWORD into *value when it is there and 4 bytes long.
LONG ReadDword(HKEY key, const char* name, int32_t* value);
// Moves a pen's option dialog to where it opens: its stored place (`known`),
// else beside the program's tool window (see qlrules/window_place.h).
void PlaceOptionDialog(HWND dialog, bool known, int32_t left, int32_t top);

struct PenValue {
    const char* name;      // registry value; null for a setting kept in memory only
    int control;           // its trackbar
    int32_t low, high;
    int32_t* setting;
    bool tablet_only;      // the trackbar is disabled without the tablet interface
};

struct ValueDialog {
    const char* registry_key = nullptr;
    const PenValue* values = nullptr;
    int count = 0;
    bool stores = true;    // false: the dialog never writes the registry
    bool tablet = false;   // the tablet interface is there
    int32_t wnd_left = 0, wnd_top = 0;
    bool position_valid = false;
    HWND dialog = nullptr;
    // After a trackbar changed its setting.
    void (*changed)(ValueDialog* owner, int control) = nullptr;
};

// Reads the key: one without any value leaves everything as it is;
// otherwise the position becomes valid and each value there is taken,
// clamped to its range.
void ReadValues(ValueDialog* owner);
void WriteValues(const ValueDialog* owner);
// The dialog `name` of `module`, owned by the frame (the view's third
// ancestor), at the remembered position kept on the screen.
void OpenValueDialog(ValueDialog* owner, HWND view, HMODULE module, const char* name);
// Destroys the dialog; it records its place (and stores it when it stores).
void CloseValueDialog(ValueDialog* owner);
INT_PTR CALLBACK ValueDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace nib
