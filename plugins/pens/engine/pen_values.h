// The settings dialog of a pen built from a table of trackbars, each bound
// to one setting, with the settings and the dialog's place in the registry
// (HKEY_CURRENT_USER\<key>, REG_DWORD "wnd_left", "wnd_top" and one value
// per stored setting). Values read are clamped to their ranges. Opening
// twice keeps one dialog; closing twice is harmless.
#pragma once

#include <cstdint>

#include "plugin_kit.h"
#include "qlwin.h"

namespace nib {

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

// The place of the option dialog of `owner` (an Engine or a ValueDialog)
// stored in its settings key as "wnd_left" and "wnd_top". A key without any
// value leaves the owner as it is and gives false; otherwise the place
// becomes valid and each value there is taken.
template <typename Owner>
bool ReadStoredPlace(const plugkit::SettingsKey& key, Owner* owner) {
    if (!key || plugkit::KeyHasNoValues(key.get())) return false;
    owner->position_valid = true;
    plugkit::ReadDword(key.get(), "wnd_left", &owner->wnd_left);
    plugkit::ReadDword(key.get(), "wnd_top", &owner->wnd_top);
    return true;
}
template <typename Owner>
void WriteStoredPlace(const plugkit::SettingsKey& key, const Owner* owner) {
    key.write("wnd_left", owner->wnd_left);
    key.write("wnd_top", owner->wnd_top);
}

// WM_DESTROY of a pen's option dialog whose owner (an Engine or a
// ValueDialog) is kept as the window property `prop`: the owner takes the
// window's place and stores its settings (store(owner)), and the dialog is
// no longer its.
template <typename Owner, typename Store>
void OptionDialogGone(HWND dialog, Owner* owner, const char* prop, Store store) {
    if (owner) {
        const POINT place = plugkit::PlaceOf(dialog);
        owner->wnd_left = place.x;
        owner->wnd_top = place.y;
        owner->position_valid = true;
        store(owner);
        if (owner->dialog == dialog) owner->dialog = nullptr;
    }
    RemovePropA(dialog, prop);
}

}  // namespace nib
