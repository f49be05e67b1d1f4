// Trackbar settings dialogs of the pens.
#include "pen_values.h"

#include <algorithm>

namespace nib {

namespace {

// Window property that ties a dialog to its ValueDialog: on_init sets it and ValueDlgProc reads it
// back at each message, so the ValueDialog must outlive the window.
constexpr const char* kOwnerProp = "QL pen values";

void on_init(HWND dialog, ValueDialog* v)
{
    SetPropA(dialog, kOwnerProp, reinterpret_cast<HANDLE>(v));
    v->dialog = dialog;
    plugkit::PlaceOptionWindow(dialog, v->position_valid, v->wnd_left, v->wnd_top);
    for (int i = 0; i < v->count; ++i) {
        const PenValue& p = v->values[i];
        // The range goes in before the position, since a trackbar cuts a position to its current
        // range: a setting of 255 would stop at the default maximum of 100. MAKELPARAM keeps 16
        // bits of each bound, so low and high must fit in them.
        SendDlgItemMessageA(dialog, p.control, TBM_SETRANGE, TRUE, MAKELPARAM(p.low, p.high));
        SendDlgItemMessageA(dialog, p.control, TBM_SETPOS, TRUE, *p.setting);
        if (p.tablet_only && !v->tablet) EnableWindow(GetDlgItem(dialog, p.control), FALSE);
    }
}

void on_scroll(ValueDialog* v, HWND bar)
{
    // A window's own scroll bar sends these messages with no control handle.
    if (!bar) return;
    const int id = GetDlgCtrlID(bar);
    for (int i = 0; i < v->count; ++i) {
        const PenValue& p = v->values[i];
        if (p.control != id) continue;
        *p.setting = std::clamp(static_cast<int32_t>(SendMessageA(bar, TBM_GETPOS, 0, 0)), p.low, p.high);
        // Runs after the store, so the callback sees the clamped setting.
        if (v->changed) v->changed(v, id);
        return;
    }
}

}  // namespace

void ReadValues(ValueDialog* v)
{
    const plugkit::SettingsKey key(v->registry_key);
    if (!ReadStoredPlace(key, v)) return;
    for (int i = 0; i < v->count; ++i) {
        const PenValue& p = v->values[i];
        if (!p.name) continue;
        *p.setting = std::clamp(key.read(p.name, *p.setting), p.low, p.high);
    }
}

void WriteValues(const ValueDialog* v)
{
    const plugkit::SettingsKey key(v->registry_key);
    if (!key) return;
    WriteStoredPlace(key, v);
    for (int i = 0; i < v->count; ++i)
        if (v->values[i].name) key.write(v->values[i].name, *v->values[i].setting);
}

void OpenValueDialog(ValueDialog* v, HWND view, HMODULE module, const char* name)
{
    if (v->dialog && IsWindow(v->dialog)) return;
    v->dialog = nullptr;
    // The returned handle can be dropped: WM_INITDIALOG arrives before this call returns, and
    // on_init records the window in v->dialog.
    CreateDialogParamA(module, name, plugkit::FrameOf(view), ValueDlgProc, reinterpret_cast<LPARAM>(v));
}

void CloseValueDialog(ValueDialog* v)
{
    // DestroyWindow sends WM_DESTROY before it returns, so the dialog's last work is done by the
    // time the handle is cleared.
    if (v->dialog && IsWindow(v->dialog)) DestroyWindow(v->dialog);
    v->dialog = nullptr;
}

INT_PTR CALLBACK ValueDlgProc(HWND dialog, UINT message, WPARAM, LPARAM lparam)
{
    // Null for messages that come before WM_INITDIALOG, such as WM_SETFONT.
    auto* v = static_cast<ValueDialog*>(GetPropA(dialog, kOwnerProp));
    switch (message) {
    case WM_INITDIALOG:
        if (!lparam) return FALSE;
        on_init(dialog, reinterpret_cast<ValueDialog*>(lparam));
        return TRUE;
    case WM_HSCROLL:
    case WM_VSCROLL:
        if (v) on_scroll(v, reinterpret_cast<HWND>(lparam));
        return TRUE;
    case WM_DESTROY:
        OptionDialogGone(dialog, v, kOwnerProp, [](const ValueDialog* owner) {
            if (owner->stores) WriteValues(owner);
        });
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace nib
